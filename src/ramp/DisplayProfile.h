#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ramp/CalibrationCurves.h"
#include "ramp/Edid.h"

namespace kelvara {

// A colour in CIE XYZ, Y of the white 1.
struct XyzNumber {
    double X = 0;
    double Y = 0;
    double Z = 0;
};

// The display's colours as a matrix/TRC display profile states them.
struct DisplayColours {
    XyzNumber red, green, blue;   // the colorants, adapted to the profile connection space's D50 (Bradford)
    XyzNumber white;              // the display's own white
    std::optional<double> gamma;  // each channel's tone curve a pure power; none: sRGB's curve
};

// sRGB's, exactly as the sRGB IEC61966-2.1 profile of HP and Microsoft (the
// one Windows installs) holds them, as s15Fixed16 numbers.
DisplayColours SrgbColours();

// The colours of a monitor's EDID: its primaries and white adapted to D50,
// and the power of its gamma byte (none when the block leaves it to an
// extension). None, with the reason, when the chromaticities make no gamut
// (a coordinate of 0, a white outside the primaries' triangle).
std::optional<DisplayColours> ColoursOfEdid(const Edid& edid, std::string& reason);

// The date and time at which a profile was made.
struct ProfileTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The most entries a vcgt table holds: its count is 16 bits.
inline constexpr std::size_t kLargestVcgtTable = 65535;

// What a display profile is made of.
struct DisplayProfileFacts {
    CurvePlanes curves;  // the vcgt table's, at their own resolution (more than kLargestVcgtTable are resampled)
    DisplayColours colours;
    std::string description;  // printable ASCII
    ProfileTime created;      // in UTC, as the header keeps it
};

// A tag of a profile beyond those every display profile has: its signature,
// and its data from its type signature on.
struct ProfileTag {
    std::uint32_t signature;
    std::vector<unsigned char> data;
};

// An ICC version 2.4 display profile (class 'mntr', RGB to XYZ) of the
// matrix/TRC kind: the description, a copyright line, the white point, the
// three colorants and tone curves, and a vcgt tag of the table type holding
// the curves in 16-bit entries, then `moreTags` in their order. Big-endian
// throughout, each tag on a 4-byte boundary.
std::vector<unsigned char> MakeDisplayProfile(const DisplayProfileFacts& facts,
                                              std::span<const ProfileTag> moreTags = {});

// "Kelvara calibration of NAME, YYYY-MM-DD", or without a monitor
// "Kelvara calibration, YYYY-MM-DD"; `date` the user's own.
std::string ProfileDescription(const std::string& monitor, const ProfileTime& date);

// How a profile names the monitor of an EDID: its name descriptor, else its
// manufacturer and product code ("KLV 1234"); empty when it gives neither.
std::string MonitorNameOfEdid(const Edid& edid);

}  // namespace kelvara
