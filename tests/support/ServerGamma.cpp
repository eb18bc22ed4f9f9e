#include "support/ServerGamma.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvara::support {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

class Connection {
public:
    Connection() : connection_(xcb_connect(nullptr, &screen_))
    {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            throw std::runtime_error("cannot open the X display of DISPLAY");
        }
    }
    ~Connection() { xcb_disconnect(connection_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }

    xcb_window_t Root() const
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_; ++i) {
            xcb_screen_next(&screens);
        }
        return screens.data->root;
    }

private:
    int screen_ = 0;
    xcb_connection_t* connection_;
};

template <typename T>
Owned<T> Must(T* reply, const char* what)
{
    if (reply == nullptr) {
        throw std::runtime_error(std::string("no reply to ") + what);
    }
    return Owned<T>(reply);
}

struct Output {
    std::string name;
    xcb_randr_output_t id = XCB_NONE;
    xcb_randr_crtc_t crtc = XCB_NONE;
    std::vector<xcb_randr_crtc_t> possibleCrtcs;
};

std::vector<Output> Outputs(const Connection& connection)
{
    xcb_connection_t* c = connection.get();
    const auto resources = Must(xcb_randr_get_screen_resources_current_reply(
                                    c, xcb_randr_get_screen_resources_current(c, connection.Root()), nullptr),
                                "get_screen_resources_current");
    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    std::vector<Output> outputs;
    for (int i = 0; i < resources->num_outputs; ++i) {
        const auto info = Must(xcb_randr_get_output_info_reply(
                                   c, xcb_randr_get_output_info(c, ids[i], resources->config_timestamp), nullptr),
                               "get_output_info");
        const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
        const xcb_randr_crtc_t* possible = xcb_randr_get_output_info_crtcs(info.get());
        outputs.push_back({std::string(name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))),
                           ids[i], info->crtc, {possible, possible + info->num_crtcs}});
    }
    return outputs;
}

xcb_randr_crtc_t CrtcOf(const Connection& connection, const std::string& output)
{
    for (const Output& o : Outputs(connection)) {
        if (o.name == output) {
            if (o.crtc == XCB_NONE) {
                throw std::runtime_error("output " + output + " has no CRTC");
            }
            return o.crtc;
        }
    }
    throw std::runtime_error("no output " + output);
}

xcb_randr_crtc_t OwnCrtcOf(const Connection& connection, const std::string& output)
{
    for (const Output& o : Outputs(connection)) {
        if (o.name == output) {
            if (o.possibleCrtcs.size() != 1) {
                throw std::runtime_error("output " + output + " may use " + std::to_string(o.possibleCrtcs.size()) +
                                         " CRTCs, not one");
            }
            return o.possibleCrtcs.front();
        }
    }
    throw std::runtime_error("no output " + output);
}

std::string PrimaryName(const Connection& connection)
{
    xcb_connection_t* c = connection.get();
    const auto primary = Must(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, connection.Root()), nullptr),
        "get_output_primary");
    for (const Output& o : Outputs(connection)) {
        if (o.id == primary->output) {
            return o.name;
        }
    }
    throw std::runtime_error("the X server has no primary output");
}

void RequireRampSize(int size)
{
    if (size != static_cast<int>(kRampEntries)) {
        throw std::runtime_error("a CRTC's gamma ramp is not 256 entries: " + std::to_string(size));
    }
}

GammaRamp ReadCrtc(const Connection& connection, xcb_randr_crtc_t crtc)
{
    xcb_connection_t* c = connection.get();
    const auto gamma =
        Must(xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtc), nullptr), "get_crtc_gamma");
    RequireRampSize(gamma->size);
    GammaRamp ramp;
    std::copy_n(xcb_randr_get_crtc_gamma_red(gamma.get()), kRampEntries, ramp.red.begin());
    std::copy_n(xcb_randr_get_crtc_gamma_green(gamma.get()), kRampEntries, ramp.green.begin());
    std::copy_n(xcb_randr_get_crtc_gamma_blue(gamma.get()), kRampEntries, ramp.blue.begin());
    return ramp;
}

void SetCrtc(const Connection& connection, xcb_randr_crtc_t crtc, const GammaRamp& ramp)
{
    xcb_connection_t* c = connection.get();
    const auto size = Must(xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, crtc), nullptr),
                           "get_crtc_gamma_size");
    RequireRampSize(size->size);
    const Owned<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_randr_set_crtc_gamma_checked(c, crtc, static_cast<std::uint16_t>(kRampEntries), ramp.red.data(),
                                            ramp.green.data(), ramp.blue.data())));
    if (error) {
        throw std::runtime_error("set_crtc_gamma failed: X error " + std::to_string(error->error_code));
    }
}

}  // namespace

GammaRamp ReadServerRamp()
{
    const Connection connection;
    return ReadCrtc(connection, CrtcOf(connection, PrimaryName(connection)));
}

void SetServerRamp(const GammaRamp& ramp)
{
    const Connection connection;
    SetCrtc(connection, CrtcOf(connection, PrimaryName(connection)), ramp);
}

GammaRamp ReadOutputRamp(const std::string& output)
{
    const Connection connection;
    return ReadCrtc(connection, CrtcOf(connection, output));
}

void SetOutputRamp(const std::string& output, const GammaRamp& ramp)
{
    const Connection connection;
    SetCrtc(connection, CrtcOf(connection, output), ramp);
}

void SetOwnCrtcRamp(const std::string& output, const GammaRamp& ramp)
{
    const Connection connection;
    SetCrtc(connection, OwnCrtcOf(connection, output), ramp);
}

std::map<std::string, GammaRamp> ReadEveryRamp()
{
    const Connection connection;
    std::map<std::string, GammaRamp> ramps;
    for (const Output& o : Outputs(connection)) {
        if (o.crtc != XCB_NONE) {
            ramps.emplace(o.name, ReadCrtc(connection, o.crtc));
        }
    }
    return ramps;
}

::testing::AssertionResult EveryCrtcHolds(const std::map<std::string, GammaRamp>& expected)
{
    const std::map<std::string, GammaRamp> actual = ReadEveryRamp();
    std::string outputs;
    for (const auto& [name, ramp] : actual) {
        outputs += " " + name;
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "the outputs with a CRTC are" << outputs;
    }
    constexpr const char* kPlanes[] = {"red", "green", "blue"};
    for (const auto& [name, ramp] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            return ::testing::AssertionFailure() << name << " has no CRTC; the outputs with one are" << outputs;
        }
        const RampPlane* want[] = {&ramp.red, &ramp.green, &ramp.blue};
        const RampPlane* have[] = {&found->second.red, &found->second.green, &found->second.blue};
        for (int plane = 0; plane < 3; ++plane) {
            for (std::size_t i = 0; i < kRampEntries; ++i) {
                if ((*want[plane])[i] != (*have[plane])[i]) {
                    return ::testing::AssertionFailure() << name << "'s CRTC holds " << (*have[plane])[i] << " in "
                                                         << kPlanes[plane] << "[" << i << "], expected "
                                                         << (*want[plane])[i];
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelvara::support
