#include "core/CalibrationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;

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
