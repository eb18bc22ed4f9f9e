#include "core/CalibrationFixtures.h"

#include <filesystem>
#include <stdexcept>

#include "fake/TempFolder.h"
#include "fake/TestRamps.h"

namespace kelvara::fake {

std::string FixtureBytes(const std::string& name)
{
    const std::filesystem::path file = std::filesystem::path(KELVARA_CALIBRATION_FIXTURES) / name;
    if (!std::filesystem::is_regular_file(file)) {
        throw std::runtime_error("no fixture " + file.string());
    }
    return ReadBytes(file);
}

std::vector<unsigned char> FixtureData(const std::string& name)
{
    const std::string bytes = FixtureBytes(name);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

GammaRamp DispwinRamp(const std::string& source) { return RampOf(FixtureBytes(source + ".dispwin.dat")); }

::testing::AssertionResult RampsWithin(const GammaRamp& decoded, const GammaRamp& expected, int tolerance)
{
    const RampDifference difference = LargestDifference(decoded, expected);
    if (difference.amount <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    const RampPlane* decodedPlanes[] = {&decoded.red, &decoded.green, &decoded.blue};
    const RampPlane* expectedPlanes[] = {&expected.red, &expected.green, &expected.blue};
    const char* const names[] = {"red", "green", "blue"};
    return ::testing::AssertionFailure()
           << names[difference.plane] << " entry " << difference.entry << " is "
           << (*decodedPlanes[difference.plane])[difference.entry] << ", expected "
           << (*expectedPlanes[difference.plane])[difference.entry] << " (within " << tolerance << ")";
}

DecodedCurves CurvesOf(const CurvesOrRefusal& result)
{
    if (const Refusal* refusal = std::get_if<Refusal>(&result)) {
        ADD_FAILURE() << "refused: " << refusal->reason;
        return {};
    }
    return std::get<DecodedCurves>(result);
}

std::string ReasonOf(const CurvesOrRefusal& result)
{
    if (const Refusal* refusal = std::get_if<Refusal>(&result)) {
        return refusal->reason;
    }
    return "(decoded: " + std::get<DecodedCurves>(result).description + ")";
}

}  // namespace kelvara::fake
