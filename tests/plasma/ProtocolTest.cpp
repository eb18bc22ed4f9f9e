// Our XML of KWin's output protocols against the published one: the
// messages the client sends and reads, at the places (opcodes), with the
// signatures and since-versions of plasma-wayland-protocols, spelled out
// here from its kde-output-device-v2.xml and kde-output-management-v2.xml.
// The test compositor is built from the same XML, so only this catches a
// message out of place; Debian's older XML (plasma-wayland-protocols 1.10)
// is compared in full in protocol-prefix.sh.
#include <gtest/gtest.h>

#include <string>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace kelvara::plasma {
namespace {

struct Message {
    const wl_interface* interface;
    bool request;
    int opcode;
    const char* name;
    const char* signature;  // wayland-scanner's: the since-version, then one letter an argument
};

void PrintTo(const Message& m, std::ostream* os) { *os << m.interface->name << "." << m.name; }

class PublishedMessage : public ::testing::TestWithParam<Message> {};

TEST_P(PublishedMessage, StandsAtItsPublishedPlace)
{
    const Message& m = GetParam();
    const int count = m.request ? m.interface->method_count : m.interface->event_count;
    ASSERT_LT(m.opcode, count);
    const wl_message& ours = (m.request ? m.interface->methods : m.interface->events)[m.opcode];
    EXPECT_EQ(std::string(ours.name), m.name);
    EXPECT_EQ(std::string(ours.signature), m.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PublishedMessage,
    ::testing::Values(Message{&kde_output_management_v2_interface, true, 0, "create_configuration", "n"},
                      Message{&kde_output_configuration_v2_interface, true, 5, "apply", ""},
                      Message{&kde_output_configuration_v2_interface, true, 6, "destroy", ""},
                      Message{&kde_output_configuration_v2_interface, true, 16, "set_icc_profile_path", "6os"},
                      Message{&kde_output_configuration_v2_interface, true, 19, "set_color_profile_source", "8ou"},
                      Message{&kde_output_configuration_v2_interface, false, 0, "applied", ""},
                      Message{&kde_output_configuration_v2_interface, false, 1, "failed", ""},
                      Message{&kde_output_device_v2_interface, false, 0, "geometry", "iiiiissi"},
                      Message{&kde_output_device_v2_interface, false, 1, "current_mode", "o"},
                      Message{&kde_output_device_v2_interface, false, 2, "mode", "n"},
                      Message{&kde_output_device_v2_interface, false, 6, "enabled", "i"},
                      Message{&kde_output_device_v2_interface, false, 14, "name", "2s"},
                      Message{&kde_output_device_v2_interface, false, 19, "icc_profile_path", "5s"},
                      Message{&kde_output_device_v2_interface, false, 20, "brightness_metadata", "6uuu"},
                      Message{&kde_output_device_v2_interface, false, 21, "brightness_overrides", "6iii"},
                      Message{&kde_output_device_v2_interface, false, 22, "sdr_gamut_wideness", "6u"},
                      Message{&kde_output_device_v2_interface, false, 23, "color_profile_source", "7u"},
                      Message{&kde_output_device_mode_v2_interface, false, 0, "size", "ii"},
                      Message{&kde_output_device_mode_v2_interface, false, 3, "removed", ""}));

// The client binds no further than our XML goes: past these versions the
// published protocol changed events that it does not keep.
TEST(OurXml, EndsAtTheVersionsTheClientBinds)
{
    EXPECT_EQ(kde_output_device_v2_interface.version, 7);
    EXPECT_EQ(kde_output_device_v2_interface.event_count, 24);
    EXPECT_EQ(kde_output_management_v2_interface.version, 8);
    EXPECT_EQ(kde_output_configuration_v2_interface.version, 8);
    EXPECT_EQ(kde_output_configuration_v2_interface.method_count, 20);
}

}  // namespace
}  // namespace kelvara::plasma
