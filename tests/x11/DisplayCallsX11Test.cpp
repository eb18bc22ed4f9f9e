// The X11 layer's display calls in this process, on an Xorg dummy server
// whose layout xrandr changes between the calls: each call sees the layout of
// the moment, and a screen whose output no longer shows a picture through
// its CRTC fails its gamma calls. The test's own RandR client sets the ramps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/x11/DisplayCallsX11.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "x11/TwoOutputs.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::LinearRamp;

const DisplayCalls& calls = x11DisplayCalls;

std::vector<std::string> ListedNames()
{
    std::vector<MonitorInfo> monitors;
    if (!calls.EnumDisplayDevicesW(monitors)) {
        ADD_FAILURE() << "EnumDisplayDevicesW failed";
    }
    std::vector<std::string> names;
    for (const MonitorInfo& monitor : monitors) {
        names.push_back(monitor.name);
    }
    return names;
}

// A screen from GetDC or CreateDCW, released however the test ends.
class Screen {
public:
    explicit Screen(ScreenHandle handle) : handle_(handle) {}
    ~Screen() { calls.ReleaseDC(handle_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ScreenHandle get() const { return handle_; }

    // Its ramp's red entry 1, which tells the tests' ramps apart; -1 when it cannot be read.
    int RedOne() const
    {
        GammaRamp ramp;
        return calls.GetDeviceGammaRamp(handle_, ramp) ? ramp.red[1] : -1;
    }

private:
    ScreenHandle handle_;
};

// DUMMY0's CRTC holds i * 2, DUMMY1's i * 3.
class Layer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddSecondMode(); }
    void SetUp() override
    {
        LayOutTwoSideBySide();
        SetOutputRamp("DUMMY0", LinearRamp(2));
        SetOutputRamp("DUMMY1", LinearRamp(3));
    }
};

TEST_F(Layer, EveryListShowsTheOutputsOfTheMoment)
{
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DUMMY0", "DUMMY1"}));
    TurnOff("DUMMY1");
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"DUMMY0"});
    TurnOn("DUMMY1");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DUMMY0", "DUMMY1"}));
}

TEST_F(Layer, CreateDCWFindsAnOutputOnlyWhileItShowsAPicture)
{
    EXPECT_EQ(Screen(calls.CreateDCW("DUMMY1")).RedOne(), 3);
    TurnOff("DUMMY1");
    EXPECT_EQ(Screen(calls.CreateDCW("DUMMY1")).get(), nullptr);
    TurnOn("DUMMY1");
    EXPECT_EQ(Screen(calls.CreateDCW("DUMMY1")).RedOne(), 3);
}

TEST_F(Layer, GetDCTakesThePrimaryOfTheMoment)
{
    EXPECT_EQ(Screen(calls.GetDC()).RedOne(), 2);
    RunTool({"xrandr", "--output", "DUMMY1", "--primary"});
    EXPECT_EQ(Screen(calls.GetDC()).RedOne(), 3);
}

TEST_F(Layer, ScreenOfAnOutputTurnedOffFailsUntilItIsBackOnItsCrtc)
{
    const Screen screen(calls.CreateDCW("DUMMY1"));
    ASSERT_EQ(screen.RedOne(), 3);

    TurnOff("DUMMY1");
    EXPECT_EQ(screen.RedOne(), -1);
    EXPECT_FALSE(calls.SetDeviceGammaRamp(screen.get(), LinearRamp(4)));

    TurnOn("DUMMY1");
    SetOutputRamp("DUMMY1", LinearRamp(5));
    EXPECT_EQ(screen.RedOne(), 5);
    EXPECT_TRUE(calls.SetDeviceGammaRamp(screen.get(), LinearRamp(6)));
    EXPECT_EQ(ReadOutputRamp("DUMMY1").red[1], 6);
    EXPECT_EQ(ReadOutputRamp("DUMMY0").red[1], 2);
}

}  // namespace
}  // namespace kelvara::x11
