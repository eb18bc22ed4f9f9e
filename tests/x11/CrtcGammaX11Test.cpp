// The X11 layer's mapping between a CRTC's gamma table of any size and the
// tool's 256 entries. The dummy server's CRTCs are 256 entries, so the other
// sizes are fed here as the replies a KMS driver's CRTC would give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/x11/CrtcGammaX11.h"

namespace kelvara::x11 {
namespace {

// A get_crtc_gamma reply as libxcb hands it over: 32 bytes of header, then
// the red, green and blue tables. `heldEntries` may fall short of `size`, as
// a faulty server's reply could.
class GammaReply {
public:
    GammaReply(std::uint16_t size, std::size_t heldEntries, std::uint16_t (*value)(int plane, std::size_t entry))
        : words_((32 + 6 * heldEntries + 3) / 4)
    {
        auto* bytes = reinterpret_cast<unsigned char*>(words_.data());
        const std::uint32_t length = static_cast<std::uint32_t>(words_.size() - 8);
        bytes[0] = 1;
        std::memcpy(bytes + 4, &length, sizeof length);
        std::memcpy(bytes + 8, &size, sizeof size);
        auto* tables = reinterpret_cast<std::uint16_t*>(bytes + 32);
        for (std::size_t i = 0; i < 3 * heldEntries; ++i) {
            tables[i] = value(static_cast<int>(i / heldEntries), i % heldEntries);
        }
    }

    const xcb_randr_get_crtc_gamma_reply_t& get() const
    {
        return *reinterpret_cast<const xcb_randr_get_crtc_gamma_reply_t*>(words_.data());
    }

private:
    std::vector<std::uint32_t> words_;
};

// Red rises by 64 an entry, green falls by 64, blue is a parabola.
std::uint16_t KmsTable(int plane, std::size_t entry)
{
    switch (plane) {
    case 0:
        return static_cast<std::uint16_t>(entry * 64);
    case 1:
        return static_cast<std::uint16_t>(65535 - entry * 64);
    default:
        return static_cast<std::uint16_t>(entry * entry / 16);
    }
}

TEST(CrtcGammaReply, Of1024EntriesIsSampledAtEvenlySpacedPoints)
{
    const GammaReply reply(1024, 1024, KmsTable);
    GammaRamp ramp;

    ASSERT_TRUE(RampFromCrtcGamma(reply.get(), ramp));

    // Entries 0, 85, 170 and 255 fall on table entries 0, 341, 682 and 1023.
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[85], 21824);
    EXPECT_EQ(ramp.red[170], 43648);
    EXPECT_EQ(ramp.red[255], 65472);
    EXPECT_EQ(ramp.green[0], 65535);
    EXPECT_EQ(ramp.green[85], 43711);
    EXPECT_EQ(ramp.green[170], 21887);
    EXPECT_EQ(ramp.green[255], 63);
    EXPECT_EQ(ramp.blue[85], 7267);
    EXPECT_EQ(ramp.blue[170], 29070);
    EXPECT_EQ(ramp.blue[255], 65408);
    // Between them, a straight table stays straight: entry i is 64 * i * 1023 / 255.
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        EXPECT_NEAR(ramp.red[i], 64.0 * static_cast<double>(i) * 1023 / 255, 1.0) << "red[" << i << "]";
    }
}

TEST(CrtcGammaReply, Of256EntriesIsTakenAsItIs)
{
    const GammaReply reply(256, 256, KmsTable);
    GammaRamp ramp;

    ASSERT_TRUE(RampFromCrtcGamma(reply.get(), ramp));

    EXPECT_EQ(ramp.red[1], 64);
    EXPECT_EQ(ramp.red[255], 16320);
    EXPECT_EQ(ramp.green[1], 65471);
    EXPECT_EQ(ramp.blue[255], 4064);
}

TEST(CrtcGammaReply, ShorterThanItsSizeIsRefused)
{
    const GammaReply reply(1024, 256, KmsTable);
    GammaRamp ramp;

    EXPECT_FALSE(RampFromCrtcGamma(reply.get(), ramp));
}

TEST(CrtcGammaReply, WithoutEntriesIsRefused)
{
    const GammaReply reply(0, 0, KmsTable);
    GammaRamp ramp;

    EXPECT_FALSE(RampFromCrtcGamma(reply.get(), ramp));
}

// Three planes that differ, so that a plane sent as another shows: entry i
// of red is i * 257 (0 to 65535), of green 65535 - i * 257, of blue i * 128.
GammaRamp ThreePlanes()
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(i * 257);
        ramp.green[i] = static_cast<std::uint16_t>(65535 - i * 257);
        ramp.blue[i] = static_cast<std::uint16_t>(i * 128);
    }
    return ramp;
}

TEST(CrtcGammaPlanes, Of1024EntriesSpreadTheRampOverTheTable)
{
    const CrtcGammaPlanes planes = PlanesForCrtc(ThreePlanes(), 1024);

    ASSERT_EQ(planes.red.size(), 1024u);
    ASSERT_EQ(planes.green.size(), 1024u);
    ASSERT_EQ(planes.blue.size(), 1024u);
    // Table entries 0, 341, 682 and 1023 fall on ramp entries 0, 85, 170 and 255.
    EXPECT_EQ(planes.red[0], 0);
    EXPECT_EQ(planes.red[341], 21845);
    EXPECT_EQ(planes.red[682], 43690);
    EXPECT_EQ(planes.red[1023], 65535);
    EXPECT_EQ(planes.green[0], 65535);
    EXPECT_EQ(planes.green[341], 43690);
    EXPECT_EQ(planes.green[682], 21845);
    EXPECT_EQ(planes.green[1023], 0);
    EXPECT_EQ(planes.blue[0], 0);
    EXPECT_EQ(planes.blue[341], 10880);
    EXPECT_EQ(planes.blue[682], 21760);
    EXPECT_EQ(planes.blue[1023], 32640);
    // Between them, entry j is j * 65535 / 1023.
    for (std::size_t j = 0; j < 1024; ++j) {
        EXPECT_NEAR(planes.red[j], static_cast<double>(j) * 65535 / 1023, 1.0) << "red[" << j << "]";
    }
}

TEST(CrtcGammaPlanes, Of256EntriesAreTheRamp)
{
    const CrtcGammaPlanes planes = PlanesForCrtc(ThreePlanes(), 256);

    ASSERT_EQ(planes.red.size(), 256u);
    ASSERT_EQ(planes.green.size(), 256u);
    ASSERT_EQ(planes.blue.size(), 256u);
    EXPECT_EQ(planes.red[1], 257);
    EXPECT_EQ(planes.red[254], 65278);
    EXPECT_EQ(planes.green[1], 65278);
    EXPECT_EQ(planes.green[254], 257);
    EXPECT_EQ(planes.blue[1], 128);
    EXPECT_EQ(planes.blue[254], 32512);
}

}  // namespace
}  // namespace kelvara::x11
