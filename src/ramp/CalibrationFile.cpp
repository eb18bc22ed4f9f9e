#include "ramp/CalibrationFile.h"

#include <string>
#include <string_view>

#include "ramp/CalFile.h"
#include "ramp/ProfileCurves.h"

namespace kelvara {

namespace {

constexpr std::size_t kProfileSignatureAt = 36;
constexpr std::string_view kProfileSignature = "acsp";
constexpr std::string_view kCalWord = "CAL";

std::string_view TextOf(std::span<const unsigned char> bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The blanks and word ends of CGATS text, as DecodeCalFile takes them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool BeginsWithCalWord(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    if (text.substr(at, kCalWord.size()) != kCalWord) {
        return false;
    }
    at += kCalWord.size();
    return at == text.size() || IsBlank(text[at]) || text[at] == '#';
}

const char* NameOf(CalibrationKind kind)
{
    return kind == CalibrationKind::Profile ? "ICC profile" : "calibration file";
}

}  // namespace

CalibrationKind KindOfCalibration(std::span<const unsigned char> head)
{
    const std::string_view text = TextOf(head);
    if (text.size() >= kProfileSignatureAt + kProfileSignature.size() &&
        text.substr(kProfileSignatureAt, kProfileSignature.size()) == kProfileSignature) {
        return CalibrationKind::Profile;
    }
    if (BeginsWithCalWord(text)) {
        return CalibrationKind::CalFile;
    }
    return CalibrationKind::None;
}

CurvesOrRefusal DecodeCalibration(const ProfileCalls& profiles, CalibrationKind kind,
                                  std::span<const unsigned char> bytes)
{
    if (bytes.size() > kLargestCalibrationFile) {
        return Refusal{std::string(NameOf(kind)) + " larger than 16 MiB (" + std::to_string(kLargestCalibrationFile) +
                       " bytes)"};
    }
    if (kind == CalibrationKind::Profile) {
        return ReadProfileCurves(profiles, bytes);
    }
    return DecodeCalFile(TextOf(bytes));
}

}  // namespace kelvara
