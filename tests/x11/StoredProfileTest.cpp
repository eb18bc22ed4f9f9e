// The report's profile line on the dummy Xorg without colord: the ICC
// profile that a client stored on the output (RandR output property
// _ICC_PROFILE) or on the root window (_ICC_PROFILE for the first Xinerama
// screen, _ICC_PROFILE_1 for the second), shown by its description. The
// test stores the profiles with an XCB client of its own. DUMMY0 (primary)
// and DUMMY1 side by side: the server's Xinerama screens 0 and 1.
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "support/TempFolder.h"
#include "support/KelvaraRun.h"
#include "x11/TwoOutputs.h"
#include "x11/XRelay.h"

namespace kelvara::x11 {

using namespace support;
namespace {

// The fixture's description, as `iccdump -v 3 -t desc` shows it.
const std::string kFixtureDescription = "Interchangeable with Adobe RGB (1998)";
// The same profile with the description's 37 characters overwritten in place.
const std::string kOtherDescription = "Stored elsewhere by the X11 test, 37.";

std::vector<unsigned char> Fixture()
{
    std::ifstream in(KELVARA_CALIBRATION_FIXTURES "/base.icc", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> OtherProfile()
{
    std::vector<unsigned char> bytes = Fixture();
    const auto at = std::search(bytes.begin(), bytes.end(), kFixtureDescription.begin(), kFixtureDescription.end());
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) {
        std::copy(kOtherDescription.begin(), kOtherDescription.end(), at);
    }
    return bytes;
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The test's own client, which stores and removes the properties.
class PropertyClient {
public:
    PropertyClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            throw std::runtime_error("no X display");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    xcb_atom_t Atom(const std::string& name)
    {
        auto* reply = xcb_intern_atom_reply(
            connection_.get(), xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(name.size()),
                                               name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    xcb_randr_output_t Output(const std::string& name)
    {
        auto* resources = xcb_randr_get_screen_resources_current_reply(
            connection_.get(), xcb_randr_get_screen_resources_current(connection_.get(), root_), nullptr);
        xcb_randr_output_t found = XCB_NONE;
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
        for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources); ++i) {
            auto* info = xcb_randr_get_output_info_reply(
                connection_.get(), xcb_randr_get_output_info(connection_.get(), outputs[i], XCB_CURRENT_TIME),
                nullptr);
            const auto* bytes = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info));
            if (std::string(bytes, xcb_randr_get_output_info_name_length(info)) == name) {
                found = outputs[i];
            }
            std::free(info);
        }
        std::free(resources);
        return found;
    }

    void StoreOnRoot(const std::string& atom, const std::vector<unsigned char>& profile)
    {
        Check(xcb_change_property_checked(connection_.get(), XCB_PROP_MODE_REPLACE, root_, Atom(atom),
                                          XCB_ATOM_CARDINAL, 8, static_cast<std::uint32_t>(profile.size()),
                                          profile.data()));
    }

    // In pieces of the server's largest request, appended one to another.
    void StoreLargeOnRoot(const std::string& atom, const std::vector<unsigned char>& profile)
    {
        const std::size_t piece = 4 * 1024 * 1024;
        for (std::size_t at = 0; at < profile.size(); at += piece) {
            const std::size_t length = std::min(piece, profile.size() - at);
            Check(xcb_change_property_checked(connection_.get(),
                                              at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, root_,
                                              Atom(atom), XCB_ATOM_CARDINAL, 8, static_cast<std::uint32_t>(length),
                                              profile.data() + at));
        }
    }

    void StoreOnOutput(const std::string& output, const std::vector<unsigned char>& profile)
    {
        Check(xcb_randr_change_output_property_checked(connection_.get(), Output(output), Atom("_ICC_PROFILE"),
                                                       XCB_ATOM_CARDINAL, 8, XCB_PROP_MODE_REPLACE,
                                                       static_cast<std::uint32_t>(profile.size()), profile.data()));
    }

    // RandR answers BadName for an output property that is not there: no error is checked.
    void RemoveAll()
    {
        for (const char* atom : {"_ICC_PROFILE", "_ICC_PROFILE_1"}) {
            xcb_delete_property(connection_.get(), root_, Atom(atom));
        }
        for (const char* output : {"DUMMY0", "DUMMY1"}) {
            xcb_randr_delete_output_property(connection_.get(), Output(output), Atom("_ICC_PROFILE"));
        }
        std::free(xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
    }

private:
    void Check(xcb_void_cookie_t cookie)
    {
        xcb_generic_error_t* error = xcb_request_check(connection_.get(), cookie);
        EXPECT_EQ(error, nullptr) << "X error " << (error != nullptr ? int{error->error_code} : 0);
        std::free(error);
    }

    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    xcb_window_t root_ = XCB_NONE;
};

struct Stored {
    const char* where;  // an output's name, or a root window atom
    bool other;         // the profile with kOtherDescription instead of the fixture
};

struct StoredCase {
    const char* name;
    std::vector<Stored> stored;
    std::vector<std::string> monitorOption;
    std::string profile;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredProfile : public ::testing::TestWithParam<StoredCase> {
protected:
    static void SetUpTestSuite()
    {
        AddSecondMode();
        LayOutTwoSideBySide();
    }
    void TearDown() override { client_.RemoveAll(); }

    support::TempFolder folder_;
    PropertyClient client_;
};

TEST_P(StoredProfile, TheLineShowsTheDescriptionOfTheProfileStoredForTheMonitor)
{
    for (const Stored& stored : GetParam().stored) {
        const std::vector<unsigned char> profile = stored.other ? OtherProfile() : Fixture();
        if (std::string(stored.where).starts_with("_ICC_PROFILE")) {
            client_.StoreOnRoot(stored.where, profile);
        } else {
            client_.StoreOnOutput(stored.where, profile);
        }
    }
    // A save, as the listing takes no monitor.
    std::vector<std::string> arguments{"/WRITE"};
    arguments.insert(arguments.end(), GetParam().monitorOption.begin(), GetParam().monitorOption.end());
    arguments.push_back("saved.dat");
    const RunResult run = RunKelvara(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(support::kIcmOff + support::ProfileLine(GetParam().profile)), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Places, StoredProfile,
    ::testing::Values(
        StoredCase{"NoneStored", {}, {}, support::kNoProfile},
        StoredCase{"OnTheRootWindow", {{"_ICC_PROFILE", false}}, {}, kFixtureDescription},
        StoredCase{"OnTheOutput", {{"DUMMY0", false}}, {}, kFixtureDescription},
        StoredCase{"TheOutputsBeforeTheRootWindows", {{"_ICC_PROFILE", false}, {"DUMMY0", true}}, {},
                   kOtherDescription},
        StoredCase{"AnotherOutputsIsNotThisOnes", {{"DUMMY1", false}}, {}, support::kNoProfile},
        StoredCase{"TheSecondScreenOnTheRootWindow", {{"_ICC_PROFILE", false}, {"_ICC_PROFILE_1", true}},
                   {"/MONITOR:DUMMY1"}, kOtherDescription},
        StoredCase{"TheFirstScreensIsNotTheSecondOnes", {{"_ICC_PROFILE", false}}, {"/MONITOR:DUMMY1"},
                   support::kNoProfile},
        StoredCase{"TheSecondOutputsOwn", {{"_ICC_PROFILE_1", false}, {"DUMMY1", true}}, {"/MONITOR:DUMMY1"},
                   kOtherDescription}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

class StoredProfileOfOthers : public StoredProfile {};

// The description's 37 bytes overwritten in place with a line of its own and
// a terminal escape, 25 bytes and 12 dots.
TEST_F(StoredProfileOfOthers, DescriptionWithALineEndAndAnEscapeIsShownEscaped)
{
    std::string hostile = "x\r\nCurrent profile: y\x1B[2J";
    hostile.resize(kFixtureDescription.size(), '.');
    std::vector<unsigned char> profile = Fixture();
    const auto at = std::search(profile.begin(), profile.end(), kFixtureDescription.begin(), kFixtureDescription.end());
    ASSERT_NE(at, profile.end());
    std::copy(hostile.begin(), hostile.end(), at);
    client_.StoreOnRoot("_ICC_PROFILE", profile);

    const RunResult run = RunKelvara({"/WRITE", "saved.dat"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string shown = "x\\x0D\\x0ACurrent profile: y\\x1B[2J............";
    EXPECT_NE(run.out.find(support::kIcmOff + support::ProfileLine(shown)), std::string::npos) << run.out;
}

// Its header says 64 MiB, and zeros follow the fixture's bytes up to there:
// its description lies within the first 4 MiB, which are all that is read.
TEST_F(StoredProfileOfOthers, ProfileOf64MiBIsReadOnlyAsFarAsItsFirst4MiB)
{
    constexpr std::size_t kSize = 64 * 1024 * 1024;
    std::vector<unsigned char> profile = Fixture();
    ASSERT_LT(profile.size(), std::size_t{4 * 1024 * 1024});
    profile.resize(kSize);
    for (std::size_t i = 0; i < 4; ++i) {
        profile[i] = static_cast<unsigned char>(kSize >> (8 * (3 - i)));
    }
    client_.StoreLargeOnRoot("_ICC_PROFILE", profile);
    const XRelay relay(XRelay::Fault::None, 0);

    const RunResult run = RunKelvara({"/WRITE", "saved.dat"}, relay.display());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(support::kIcmOff + support::ProfileLine(kFixtureDescription)), std::string::npos)
        << run.out.substr(0, 400);
    EXPECT_GT(relay.bytesAnswered(), std::size_t{4 * 1024 * 1024}) << "the first 4 MiB";
    EXPECT_LT(relay.bytesAnswered(), std::size_t{5 * 1024 * 1024}) << "and little more";
}

}  // namespace
}  // namespace kelvara::x11
