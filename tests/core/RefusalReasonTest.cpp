// Why a refused load was refused, on standard error: the facts the backend
// establishes (the fake answers them) and the rule of Windows' default range.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "display/RefusalReason.h"
#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

// ---- the default range: within 32768 of entry i at i * 257

struct RangeCase {
    const char* name;
    int plane;
    std::size_t entry;
    std::uint16_t level;  // in the linear ramp of step 257 otherwise
    bool within;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class DefaultRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DefaultRange, HoldsEveryEntryWithinHalfTheScaleOfTheLinearRamp)
{
    const RangeCase& c = GetParam();
    GammaRamp ramp = LinearRamp(257);
    PlaneOf(ramp, c.plane)[c.entry] = c.level;
    EXPECT_EQ(WithinDefaultRange(ramp), c.within);
}

// Entry 100 is 25700 in the linear ramp, entry 255 65535.
INSTANTIATE_TEST_SUITE_P(
    Entries, DefaultRange,
    ::testing::Values(RangeCase{"Linear", 0, 0, 0, true}, RangeCase{"FirstEntryAtTheBound", 0, 0, 32768, true},
                      RangeCase{"FirstEntryPastTheBound", 0, 0, 32769, false},
                      RangeCase{"LastRedAtTheBound", 0, 255, 32767, true},
                      RangeCase{"LastRedPastTheBound", 0, 255, 32766, false},
                      RangeCase{"GreenUpPastTheBound", 1, 100, 58469, false},
                      RangeCase{"GreenUpAtTheBound", 1, 100, 58468, true},
                      RangeCase{"LastBlueAtZero", 2, 255, 0, false},
                      RangeCase{"BlueDownAtTheBound", 2, 200, 18632, true},
                      RangeCase{"BlueDownPastTheBound", 2, 200, 18631, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the line after a refused load

// Entry 255 is 51000, within the default range.
GammaRamp WithinRange() { return LinearRamp(200); }
// Blue entry 0 is 65535, far outside it.
GammaRamp OutsideRange() { return DistinctRamp(); }

struct ReasonCase {
    const char* name;
    std::optional<RefusalFacts> facts;
    GammaRamp ramp;
    std::string line;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class Reason : public ::testing::TestWithParam<ReasonCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().refusalFacts = GetParam().facts;
        WriteBytes("ramp.dat", DumpBytes(GetParam().ramp));
    }

    // The run's standard error; standard output into `output`.
    std::string RunCapturingStderr(const std::vector<std::optional<NarrowText>>& arguments, std::string& output)
    {
        const RunResult run = RunWithFakes(arguments);
        output = run.output;
        return run.errors;
    }

    TempFolder folder;
};

TEST_P(Reason, FollowsASetThatFailedInOrderHdrGammaRangeUnknown)
{
    Display().setRampFails = true;
    std::string output;
    EXPECT_EQ(RunCapturingStderr({"/SET", "ramp.dat"}, output), GetParam().line);
    EXPECT_EQ(output, Head("/SET", "ramp.dat") + kSetRefused + kIcmOn + ExpectedListing(GetParam().ramp) + kEnd);
}

TEST_P(Reason, FollowsASetThatLeftTheOldRamp)
{
    Display().setRampIgnored = true;
    std::string output;
    EXPECT_EQ(RunCapturingStderr({"/SET", "ramp.dat"}, output), GetParam().line);
}

// What /KEEP says when it starts, before any refusal.
std::string KeepWarningOf(const std::optional<RefusalFacts>& facts)
{
    if (!facts || facts->advancedColor == AdvancedColor::off) {
        return "";
    }
    return facts->advancedColor == AdvancedColor::hdr ? kKeptInHdr : kKeptInAcm;
}

// Said with the line of the first restore that fails, not again while it goes on failing.
TEST_P(Reason, FollowsTheFirstFailedRestoreOfKeep)
{
    Wait().intervals = {[] {
                            Display().deviceRamp = LinearRamp(256);
                            Display().setRampFails = true;
                        },
                        [] {}};
    std::string output;
    EXPECT_EQ(RunCapturingStderr({"/KEEP", "ramp.dat"}, output), KeepWarningOf(GetParam().facts) + GetParam().line);
    EXPECT_EQ(output, Head("/KEEP", "ramp.dat") + kFakeSetLines + ExpectedListing(GetParam().ramp) + kEnd +
                          "2026-12-18 14:03:03 Could not restore Gamma Ramp to device!\r\n");
}

RefusalFacts Facts(AdvancedColor advancedColor, bool noGammaRamp, bool defaultRange)
{
    return {advancedColor, noGammaRamp, defaultRange};
}

constexpr AdvancedColor kOff = AdvancedColor::off;

INSTANTIATE_TEST_SUITE_P(
    Facts, Reason,
    ::testing::Values(ReasonCase{"BackendThatEstablishesNothing", std::nullopt, OutsideRange(), ""},
                      ReasonCase{"HdrFirst", Facts(AdvancedColor::hdr, true, true), OutsideRange(),
                                 kRefusedInAdvancedColor},
                      // Windows takes ramps under automatic colour management: the next reason is told.
                      ReasonCase{"ColourManagedSdrIsNoReason", Facts(AdvancedColor::wcg, true, true),
                                 OutsideRange(), kRefusedWithoutGamma},
                      ReasonCase{"ColourManagedSdrWithinTheRange", Facts(AdvancedColor::wcg, false, true),
                                 WithinRange(), kRefusedForNoKnownReason},
                      ReasonCase{"NoGammaRampBeforeTheRange", Facts(kOff, true, true), OutsideRange(),
                                 kRefusedWithoutGamma},
                      ReasonCase{"OutsideTheDefaultRange", Facts(kOff, false, true), OutsideRange(),
                                 kRefusedOutsideRange},
                      ReasonCase{"WithinTheDefaultRange", Facts(kOff, false, true), WithinRange(),
                                 kRefusedForNoKnownReason},
                      ReasonCase{"OutsideTheRangeWhileTheLimitIsLifted", Facts(kOff, false, false), OutsideRange(),
                                 kRefusedForNoKnownReason}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReasonOfALoad, NoneAfterALoadThatTook)
{
    ResetFakes();
    const TempFolder folder;
    Display().refusalFacts = RefusalFacts{AdvancedColor::hdr, true, true};
    WriteBytes("ramp.dat", DumpBytes(DistinctRamp()));
    ::testing::internal::CaptureStderr();
    const RunResult run = RunWithFakes({"/SET", "ramp.dat"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelvara::fake
