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

std::vector<unsigned char> EdidFixture(const std::string& name)
{
    const std::filesystem::path file = std::filesystem::path(KELVARA_EDID_FIXTURES) / name;
    if (!std::filesystem::is_regular_file(file)) {
        throw std::runtime_error("no fixture " + file.string());
    }
    const std::string bytes = ReadBytes(file);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<unsigned char> WideEdidWithHdrMetadata()
{
    std::vector<unsigned char> edid = EdidFixture("wide.edid");
    edid[126] = 1;
    edid[127] = static_cast<unsigned char>(edid[127] - 1);
    std::vector<unsigned char> cta = {0x02, 0x03, 11, 0x00, 0xE6, 0x06, 0x05, 0x01, 96, 64, 51};
    cta.resize(128, 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) {
        sum += cta[i];
    }
    cta[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    edid.insert(edid.end(), cta.begin(), cta.end());
    return edid;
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
