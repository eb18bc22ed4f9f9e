// What the built kelvara asks the server about the layout, seen through an
// XRelay that notes the RandR requests of the layout's batch (the run's
// fourth write: after the setup, the extensions and the screen resources).
// A run that needs monitor 1 only asks about the primary output (its info,
// and the gamma sizes of the CRTCs it may use); a run that lists the
// monitors or chooses one (by name or number) asks about every output and CRTC. Either
// way its output is that of the run without the relay. On this process's
// own Xorg dummy server (16 outputs, 16 CRTCs; DUMMY0 primary and on).
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "x11/XRelay.h"

namespace kelvara::x11 {

using namespace support;
namespace {

constexpr int kLayoutWrite = 4;
constexpr std::uint32_t kEveryOutput = 16;
constexpr std::uint32_t kEveryCrtc = 16;

// The RandR requests of one minor opcode in the layout's write, as the relay
// passes them on its own thread.
class Noted {
public:
    void Add(const std::string& request)
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    std::vector<std::string> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

std::uint32_t Get32(const std::string& packet, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{static_cast<std::uint8_t>(packet[at + i])} << (8 * i);
    }
    return value;
}

// The requests of `minorOpcode` in the layout's write of a run of `arguments`.
std::vector<std::string> Asked(const std::vector<std::string>& arguments, int minorOpcode, RunResult& run)
{
    const auto noted = std::make_shared<Noted>();
    {
        const XRelay relay(XRelay::Rewrite{XRelay::Rewrite::Of::RandrRequest, minorOpcode,
                                           [noted](std::string& request) { noted->Add(request); }},
                           kLayoutWrite);
        run = RunKelvara(arguments, relay.display());
    }
    return noted->requests();
}

xcb_randr_output_t PrimaryOutput()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_randr_get_output_primary_reply_t* reply =
        xcb_randr_get_output_primary_reply(connection, xcb_randr_get_output_primary(connection, root), nullptr);
    const xcb_randr_output_t primary = reply != nullptr ? reply->output : xcb_randr_output_t{XCB_NONE};
    std::free(reply);
    xcb_disconnect(connection);
    return primary;
}

struct QuestionsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool everyOutput;  // otherwise the primary's only
};

void PrintTo(const QuestionsCase& c, std::ostream* os) { *os << c.name; }

class LayoutQuestions : public ::testing::TestWithParam<QuestionsCase> {
protected:
    void SetUp() override
    {
        SetServerRamp(DistinctRamp());
        WriteBytes("loaded.dat", DumpBytes(DistinctRamp()));
    }
    TempFolder folder;
};

TEST_P(LayoutQuestions, AskAboutTheOutputsTheRunNeeds)
{
    const std::vector<std::string>& arguments = GetParam().arguments;
    const RunResult direct = RunKelvara(arguments);
    ASSERT_EQ(direct.status, 0) << direct.out << direct.err;

    RunResult run;
    const std::vector<std::string> outputs = Asked(arguments, XCB_RANDR_GET_OUTPUT_INFO, run);
    EXPECT_EQ(run.out, direct.out);
    EXPECT_EQ(run.err, direct.err);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> crtcs = Asked(arguments, XCB_RANDR_GET_CRTC_INFO, run);
    EXPECT_EQ(run.out, direct.out);
    const std::vector<std::string> gammaSizes = Asked(arguments, XCB_RANDR_GET_CRTC_GAMMA_SIZE, run);
    EXPECT_EQ(run.out, direct.out);

    if (GetParam().everyOutput) {
        EXPECT_EQ(outputs.size(), kEveryOutput);
        EXPECT_EQ(crtcs.size(), kEveryCrtc);
    } else {
        // The request: opcodes (2 bytes), length (2), the output (4), the configuration's time (4).
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(Get32(outputs[0], 4), PrimaryOutput());
        EXPECT_EQ(crtcs.size(), 0u);
    }
    EXPECT_EQ(gammaSizes.size(), kEveryCrtc);
}

INSTANTIATE_TEST_SUITE_P(
    Relayed, LayoutQuestions,
    ::testing::Values(QuestionsCase{"Write", {"/WRITE", "saved.dat"}, false},
                      QuestionsCase{"Check", {"/CHECK", "loaded.dat"}, false},
                      QuestionsCase{"Set", {"/SET", "loaded.dat"}, false},
                      QuestionsCase{"Reset", {"/RESET"}, false},
                      QuestionsCase{"Monitors", {"/MONITORS"}, true},
                      QuestionsCase{"WriteChosenByName", {"/WRITE", "/MONITOR:DUMMY0", "saved.dat"}, true},
                      QuestionsCase{"CheckChosenByNumber", {"/CHECK", "/MONITOR:1", "loaded.dat"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::x11
