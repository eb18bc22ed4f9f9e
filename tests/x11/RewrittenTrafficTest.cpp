// The built kelvara through an XRelay that changes one packet on its way to
// or from this process's Xorg dummy server: answers that a real server gives
// seldom, made on purpose. A /SET and a /WRITE send their gamma request in
// their fifth write (the setup, the extensions, the screen resources, the
// outputs and CRTCs, then the gamma).
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"
#include "x11/XRelay.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::DistinctRamp;
using support::LinearRamp;
using support::TempFolder;
using support::WriteBytes;

constexpr int kGammaWrite = 5;
const std::string kFile = "ramp.dat";

// Little-endian, as libxcb and the server speak on this machine.
std::uint32_t Get32(const std::string& packet, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{static_cast<std::uint8_t>(packet[at + i])} << (8 * i);
    }
    return value;
}

void Put(std::string& packet, std::size_t at, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        packet[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
    }
}

std::string SetLines() { return X11Head("/SET", kFile) + kSetLines + ExpectedListing(DistinctRamp()) + kEnd; }
std::string NotSetLines() { return X11Head("/SET", kFile) + kNotSet + ExpectedListing(DistinctRamp()) + kEnd; }

class Rewritten : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(kFile, DumpBytes(DistinctRamp())); }
    TempFolder folder;
};

struct SetErrorCase {
    const char* name;
    std::function<void(std::string& request)> change;
};

void PrintTo(const SetErrorCase& c, std::ostream* os) { *os << c.name; }

class SetAnsweredWithAnError : public Rewritten, public ::testing::WithParamInterface<SetErrorCase> {};

// The CRTC holds the file's ramp already, so a read back after a set whose
// error went unheeded would agree with the file.
TEST_P(SetAnsweredWithAnError, FailsTheLoadThoughTheCrtcHoldsTheFilesRamp)
{
    SetServerRamp(DistinctRamp());
    const XRelay relay(XRelay::Rewrite{XRelay::Rewrite::Of::RandrRequest, XCB_RANDR_SET_CRTC_GAMMA, GetParam().change},
                       kGammaWrite);

    const RunResult run = RunKelvara({"/SET", kFile}, relay.display());

    EXPECT_EQ(run.out, NotSetLines());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ExpectedListing(ReadServerRamp()), ExpectedListing(DistinctRamp()));
}

// The request: opcodes (2 bytes), length (2), CRTC (4), size (2), padding (2), the planes.
INSTANTIATE_TEST_SUITE_P(
    Relayed, SetAnsweredWithAnError,
    ::testing::Values(SetErrorCase{"NoSuchCrtc", [](std::string& request) { Put(request, 4, 0x1fffffff, 4); }},
                      SetErrorCase{"SizeOneShortOfThePlanes", [](std::string& request) { Put(request, 8, 255, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct MovedCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.name; }

class OutputMovedMeanwhile : public Rewritten, public ::testing::WithParamInterface<MovedCase> {};

// The dummy cannot move an output, so the reply to the output's question in
// the gamma's batch names the next CRTC (the dummy's CRTC ids follow one
// another): the output moved after the layout was read.
TEST_P(OutputMovedMeanwhile, FailsTheGammaCall)
{
    SetServerRamp(LinearRamp(256));
    // The reply: type, status, sequence (2), length (4), timestamp (4), CRTC (4), ...
    const XRelay relay(XRelay::Rewrite{XRelay::Rewrite::Of::ReplyToRandrRequest, XCB_RANDR_GET_OUTPUT_INFO,
                                       [](std::string& reply) { Put(reply, 12, Get32(reply, 12) + 1, 4); }},
                       kGammaWrite);

    const RunResult run = RunKelvara(GetParam().arguments, relay.display());

    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists("saved.dat"));
}

INSTANTIATE_TEST_SUITE_P(Relayed, OutputMovedMeanwhile,
                         ::testing::Values(MovedCase{"Set", {"/SET", kFile}, NotSetLines()},
                                           MovedCase{"Write", {"/WRITE", "saved.dat"}, X11Head("/WRITE", "saved.dat") +
                                                                                         kNotRead}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaximumCase {
    const char* name;
    std::uint32_t maximum;  // in 4-byte units, as the setup reply gives it
    bool fits;
};

void PrintTo(const MaximumCase& c, std::ostream* os) { *os << c.name; }

class MaximumRequestLength : public Rewritten, public ::testing::WithParamInterface<MaximumCase> {};

// The set of a 256-entry CRTC is 12 + 3 * 256 * 2 = 1548 bytes, 387 units. A
// longer request would need BIG-REQUESTS, which libxcb asks for without a
// deadline: one that does not fit fails without it.
TEST_P(MaximumRequestLength, SetGoesOutWhenItFitsAndFailsCleanlyWhenNot)
{
    SetServerRamp(LinearRamp(256));
    const std::uint32_t maximum = GetParam().maximum;
    // The setup reply holds the maximum in the 2 bytes at 26.
    const XRelay relay(XRelay::Rewrite{XRelay::Rewrite::Of::SetupReply, 0,
                                       [maximum](std::string& reply) { Put(reply, 26, maximum, 2); }},
                       1);

    const RunResult run = RunKelvara({"/SET", kFile}, relay.display());

    EXPECT_EQ(run.out, GetParam().fits ? SetLines() : NotSetLines());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, GetParam().fits ? 0 : 1);
    EXPECT_FALSE(relay.askedForExtension("BIG-REQUESTS"));
    EXPECT_EQ(ExpectedListing(ReadServerRamp()), ExpectedListing(GetParam().fits ? DistinctRamp() : LinearRamp(256)));
}

INSTANTIATE_TEST_SUITE_P(Relayed, MaximumRequestLength,
                         ::testing::Values(MaximumCase{"JustLongEnough", 387, true},
                                           MaximumCase{"OneUnitShort", 386, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Xwayland's outputs carry the "RANDR Emulation" property; its atom alone, as
// any client may make it on any server (-noreset keeps it), is no Xwayland.
TEST_F(Rewritten, EmulationAtomWithoutThePropertyIsNoWayland)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char kName[] = "RANDR Emulation";
    std::free(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    xcb_disconnect(connection);
    SetServerRamp(DistinctRamp());

    const RunResult run = RunKelvara({"/WRITE", "saved.dat"});

    EXPECT_EQ(run.out, X11Head("/WRITE", "saved.dat") + kWriteLines + ExpectedListing(DistinctRamp()) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(support::ReadBytes("saved.dat"), DumpBytes(DistinctRamp()));
}

// An output's name is whatever bytes the server gives: here DUMMY0's six
// become a line end and a terminal escape in its GetOutputInfo reply (the
// fourth write of a listing has one for each of the 16 outputs).
TEST_F(Rewritten, OutputNameWithALineEndAndAnEscapeIsListedEscaped)
{
    const std::string hostile = "D\r\n\x1B[m";
    XRelay::Rewrite rewrite{XRelay::Rewrite::Of::ReplyToRandrRequest, XCB_RANDR_GET_OUTPUT_INFO,
                            [&](std::string& packet) {
                                const std::size_t at = packet.find("DUMMY0");
                                if (at != std::string::npos) {
                                    packet.replace(at, hostile.size(), hostile);
                                }
                            }};
    const XRelay relay(rewrite, 4);

    const RunResult run = RunKelvara({"/MONITORS"}, relay.display());

    EXPECT_EQ(run.out, kBanner + "1: D\\x0D\\x0A\\x1B[m 1024x768+0+0 gamma 256 primary \r\n" + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelvara::x11
