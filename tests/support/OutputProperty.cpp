#include "support/OutputProperty.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kelvara::support {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct Free {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

class Client {
public:
    Client() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            throw std::runtime_error("no X display");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    xcb_connection_t* get() const { return connection_.get(); }

    xcb_atom_t Atom(const std::string& name) const
    {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            get(), xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
        if (!reply) {
            throw std::runtime_error("no atom " + name);
        }
        return reply->atom;
    }

    xcb_window_t root() const { return root_; }

    xcb_randr_output_t Output(const std::string& name) const
    {
        const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
            xcb_randr_get_screen_resources_current_reply(get(), xcb_randr_get_screen_resources_current(get(), root_),
                                                         nullptr));
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
            const Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
                get(), xcb_randr_get_output_info(get(), outputs[i], XCB_CURRENT_TIME), nullptr));
            const auto* bytes = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            if (std::string(bytes, xcb_randr_get_output_info_name_length(info.get())) == name) {
                return outputs[i];
            }
        }
        throw std::runtime_error("no output " + name);
    }

private:
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    xcb_window_t root_ = XCB_NONE;
};

}  // namespace

void SetOutputProperty(const std::string& output, const std::string& property, const std::vector<unsigned char>& bytes,
                       int format)
{
    const Client client;
    const Reply<xcb_generic_error_t> error(xcb_request_check(
        client.get(), xcb_randr_change_output_property_checked(
                          client.get(), client.Output(output), client.Atom(property), XCB_ATOM_INTEGER,
                          static_cast<std::uint8_t>(format), XCB_PROP_MODE_REPLACE,
                          static_cast<std::uint32_t>(bytes.size() * 8 / format), bytes.data())));
    if (error) {
        throw std::runtime_error("the server refused the property " + property + " on " + output);
    }
}

// RandR answers BadName for a property that is not there: no error is checked.
void DeleteOutputProperty(const std::string& output, const std::string& property)
{
    const Client client;
    xcb_randr_delete_output_property(client.get(), client.Output(output), client.Atom(property));
    std::free(xcb_get_input_focus_reply(client.get(), xcb_get_input_focus(client.get()), nullptr));
}

// Asked in full: a profile holds kilobytes, and the server sends what there is.
constexpr std::uint32_t kWholeProperty = 64 * 1024 * 1024;

bool GetOutputProperty(const std::string& output, const std::string& property, std::vector<unsigned char>& bytes)
{
    const Client client;
    const Reply<xcb_randr_get_output_property_reply_t> reply(xcb_randr_get_output_property_reply(
        client.get(),
        xcb_randr_get_output_property(client.get(), client.Output(output), client.Atom(property), XCB_ATOM_ANY, 0,
                                      kWholeProperty, 0, 0),
        nullptr));
    if (!reply || reply->format != 8) {
        return false;
    }
    const unsigned char* data = xcb_randr_get_output_property_data(reply.get());
    bytes.assign(data, data + xcb_randr_get_output_property_data_length(reply.get()));
    return true;
}

bool GetRootProperty(const std::string& property, std::vector<unsigned char>& bytes)
{
    const Client client;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        client.get(),
        xcb_get_property(client.get(), 0, client.root(), client.Atom(property), XCB_ATOM_ANY, 0, kWholeProperty),
        nullptr));
    if (!reply || reply->format != 8) {
        return false;
    }
    const auto* data = static_cast<const unsigned char*>(xcb_get_property_value(reply.get()));
    bytes.assign(data, data + xcb_get_property_value_length(reply.get()));
    return true;
}

}  // namespace kelvara::support
