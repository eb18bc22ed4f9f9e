#include "ramp/DisplayProfile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>

#include "common/RampResample.h"
#include "ramp/IccBytes.h"

namespace kelvara {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kTagEntryBytes = 12;  // signature, offset, size
constexpr std::uint32_t kVersion24 = 0x02400000;
constexpr std::size_t kSrgbCurveEntries = 1024;  // as the sRGB IEC61966-2.1 profile has it

// The profile connection space's illuminant, D50 as the ICC states it.
constexpr XyzNumber kD50 = {0.9642, 1.0, 0.8249};

void PutXyz(Bytes& bytes, const XyzNumber& xyz)
{
    PutS15Fixed16(bytes, xyz.X);
    PutS15Fixed16(bytes, xyz.Y);
    PutS15Fixed16(bytes, xyz.Z);
}

// textDescriptionType: the ASCII text with its terminator, then an empty
// Unicode and an empty ScriptCode description (a code, a count and 67 bytes).
Bytes DescriptionTag(const std::string& text)
{
    Bytes tag = TagOfType("desc");
    Put32(tag, static_cast<std::uint32_t>(text.size() + 1));
    tag.insert(tag.end(), text.begin(), text.end());
    tag.push_back(0);
    Put32(tag, 0);  // Unicode language
    Put32(tag, 0);  // Unicode count
    Put16(tag, 0);  // ScriptCode code
    tag.push_back(0);  // ScriptCode count
    tag.insert(tag.end(), 67, 0);
    return tag;
}

Bytes TextTag(const std::string& text)
{
    Bytes tag = TagOfType("text");
    tag.insert(tag.end(), text.begin(), text.end());
    tag.push_back(0);
    return tag;
}

Bytes XyzTag(const XyzNumber& xyz)
{
    Bytes tag = TagOfType("XYZ ");
    PutXyz(tag, xyz);
    return tag;
}

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : PowerOf((v + 0.055) / 1.055, 2.4); }

// curveType: one entry is a gamma in u8Fixed8; more are a table.
Bytes CurveTag(const std::optional<double>& gamma)
{
    Bytes tag = TagOfType("curv");
    if (gamma) {
        Put32(tag, 1);
        Put16(tag, static_cast<std::uint32_t>(RoundedToNearest(*gamma * 256)));
        return tag;
    }
    Put32(tag, kSrgbCurveEntries);
    for (std::size_t i = 0; i < kSrgbCurveEntries; ++i) {
        const double level = SrgbToLinear(static_cast<double>(i) / (kSrgbCurveEntries - 1));
        Put16(tag, EntryOf(level));
    }
    return tag;
}

// The table type: 3 channels of 16-bit entries, red first.
Bytes VcgtTag(const CurvePlanes& curves)
{
    const std::size_t entries = std::min(curves[0].size(), kLargestVcgtTable);
    Bytes tag = TagOfType("vcgt");
    Put32(tag, 0);  // gamma type: a table
    Put16(tag, 3);
    Put16(tag, static_cast<std::uint32_t>(entries));
    Put16(tag, 2);
    std::vector<std::uint16_t> resampled(entries);
    for (const std::vector<std::uint16_t>& curve : curves) {
        ResampleRamp(curve, resampled);
        for (const std::uint16_t level : resampled) {
            Put16(tag, level);
        }
    }
    return tag;
}

void PutDate(Bytes& bytes, const ProfileTime& time)
{
    for (const int field : {time.year, time.month, time.day, time.hour, time.minute, time.second}) {
        Put16(bytes, static_cast<std::uint32_t>(field));
    }
}

// The header, the tag table, then each tag's data from a 4-byte boundary,
// zeros between; the size counts the whole, itself a multiple of 4.
Bytes AssembleProfile(const ProfileTime& created, const std::vector<ProfileTag>& tags)
{
    const auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
    std::size_t size = kHeaderBytes + 4 + kTagEntryBytes * tags.size();
    std::vector<std::size_t> offsets;
    for (const ProfileTag& tag : tags) {
        offsets.push_back(size);
        size = padded(size + tag.data.size());
    }
    Bytes profile;
    profile.reserve(size);
    Put32(profile, static_cast<std::uint32_t>(size));
    Put32(profile, 0);  // preferred CMM: none
    Put32(profile, kVersion24);
    Put32(profile, Signature("mntr"));
    Put32(profile, Signature("RGB "));
    Put32(profile, Signature("XYZ "));
    PutDate(profile, created);
    Put32(profile, Signature("acsp"));
    profile.resize(64, 0);  // platform, flags, manufacturer, model, attributes: none
    Put32(profile, 0);      // rendering intent: perceptual
    PutXyz(profile, kD50);
    profile.resize(kHeaderBytes, 0);  // creator, profile ID and the reserved bytes
    Put32(profile, static_cast<std::uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Put32(profile, tags[i].signature);
        Put32(profile, static_cast<std::uint32_t>(offsets[i]));
        Put32(profile, static_cast<std::uint32_t>(tags[i].data.size()));
    }
    for (const ProfileTag& tag : tags) {
        profile.insert(profile.end(), tag.data.begin(), tag.data.end());
        profile.resize(padded(profile.size()), 0);
    }
    return profile;
}

XyzNumber XyzOf(const Chromaticity& point) { return {point.x / point.y, 1.0, (1 - point.x - point.y) / point.y}; }

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Vector Times(const Matrix& m, const Vector& v)
{
    Vector product{};
    for (int i = 0; i < 3; ++i) {
        product[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return product;
}

double Determinant(const Matrix& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Matrix Inverse(const Matrix& m, double determinant)
{
    Matrix inverse{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inverse[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / determinant;
        }
    }
    return inverse;
}

Vector VectorOf(const XyzNumber& xyz) { return {xyz.X, xyz.Y, xyz.Z}; }
XyzNumber XyzOf(const Vector& v) { return {v[0], v[1], v[2]}; }

// Bradford's cone response, with which the ICC adapts a display's colours to D50.
constexpr Matrix kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

// A colour seen under `white`, as it looks under D50: into cone responses,
// scaled by the two whites' responses, and back.
XyzNumber AdaptedToD50(const XyzNumber& colour, const XyzNumber& white)
{
    const Vector cone = Times(kBradford, VectorOf(colour));
    const Vector source = Times(kBradford, VectorOf(white));
    const Vector target = Times(kBradford, VectorOf(kD50));
    Vector scaled{};
    for (int i = 0; i < 3; ++i) {
        scaled[i] = cone[i] * target[i] / source[i];
    }
    return XyzOf(Times(Inverse(kBradford, Determinant(kBradford)), scaled));
}

bool IsCoordinate(const Chromaticity& point) { return point.x > 0 && point.y > 0 && point.x + point.y <= 1; }

std::string PointText(const Chromaticity& point)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f, %.4f", point.x, point.y);
    return text;
}

}  // namespace

DisplayColours SrgbColours()
{
    const auto fixed = [](std::int32_t x, std::int32_t y, std::int32_t z) {
        return XyzNumber{x / 65536.0, y / 65536.0, z / 65536.0};
    };
    return {fixed(0x6FA2, 0x38F5, 0x0390), fixed(0x6299, 0xB785, 0x18DA), fixed(0x24A0, 0x0F84, 0xB6CF),
            fixed(0xF351, 0x10000, 0x116CC), std::nullopt};
}

// The primaries' XYZ at unit luminance, as columns, each scaled so that the
// three add up to the white: the matrix from the display's RGB to XYZ.
std::optional<DisplayColours> ColoursOfEdid(const Edid& edid, std::string& reason)
{
    const std::pair<const char*, Chromaticity> points[] = {
        {"red", edid.red}, {"green", edid.green}, {"blue", edid.blue}, {"white", edid.white}};
    for (const auto& [name, point] : points) {
        if (!IsCoordinate(point)) {
            reason = "chromaticities that give no colour: " + std::string(name) + " " + PointText(point);
            return std::nullopt;
        }
    }
    const XyzNumber primaries[] = {XyzOf(edid.red), XyzOf(edid.green), XyzOf(edid.blue)};
    Matrix m{};
    for (int column = 0; column < 3; ++column) {
        const Vector v = VectorOf(primaries[column]);
        for (int row = 0; row < 3; ++row) {
            m[row][column] = v[row];
        }
    }
    const double determinant = Determinant(m);
    const XyzNumber white = XyzOf(edid.white);
    const Vector scale = std::abs(determinant) < 1e-9 ? Vector{} : Times(Inverse(m, determinant), VectorOf(white));
    if (scale[0] <= 0 || scale[1] <= 0 || scale[2] <= 0) {
        reason = "chromaticities that make no gamut: the white point " + PointText(edid.white) +
                 " lies outside the primaries' triangle";
        return std::nullopt;
    }
    DisplayColours colours;
    XyzNumber* const colorants[] = {&colours.red, &colours.green, &colours.blue};
    for (int i = 0; i < 3; ++i) {
        const XyzNumber& p = primaries[i];
        *colorants[i] = AdaptedToD50({p.X * scale[i], p.Y * scale[i], p.Z * scale[i]}, white);
    }
    colours.white = white;
    colours.gamma = edid.gamma;
    return colours;
}

std::vector<unsigned char> MakeDisplayProfile(const DisplayProfileFacts& facts, std::span<const ProfileTag> moreTags)
{
    const DisplayColours& colours = facts.colours;
    std::vector<ProfileTag> tags = {
        {Signature("desc"), DescriptionTag(facts.description)},
        {Signature("cprt"), TextTag("No copyright, use freely")},
        {Signature("wtpt"), XyzTag(colours.white)},
        {Signature("rXYZ"), XyzTag(colours.red)},
        {Signature("gXYZ"), XyzTag(colours.green)},
        {Signature("bXYZ"), XyzTag(colours.blue)},
        {Signature("rTRC"), CurveTag(colours.gamma)},
        {Signature("gTRC"), CurveTag(colours.gamma)},
        {Signature("bTRC"), CurveTag(colours.gamma)},
        {Signature("vcgt"), VcgtTag(facts.curves)},
    };
    tags.insert(tags.end(), moreTags.begin(), moreTags.end());
    return AssembleProfile(facts.created, tags);
}

std::string ProfileDescription(const std::string& monitor, const ProfileTime& date)
{
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", date.year % 10000, date.month % 100, date.day % 100);
    return monitor.empty() ? "Kelvara calibration, " + std::string(day)
                           : "Kelvara calibration of " + monitor + ", " + day;
}

std::string MonitorNameOfEdid(const Edid& edid)
{
    if (!edid.monitorName.empty()) {
        return edid.monitorName;
    }
    if (edid.manufacturer.empty()) {
        return "";
    }
    char product[8];
    std::snprintf(product, sizeof product, "%04X", edid.productCode);
    return edid.manufacturer + " " + product;
}

}  // namespace kelvara
