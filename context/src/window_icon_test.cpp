/*
 * Checks the icon pixels compiled into the program and the icon files in the bundle's icon folder.
 * The window icon tests sample single pixels through at() and judge them by thresholds, so they
 * pin the picture's layout and alpha format, not exact colours. The bundle test reads the PNG and
 * ICO headers byte by byte, without an image decoder.
 */
#include "ovrin/context/window_icon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace ovrin::context {
namespace {

struct Pixel {
    int r, g, b, a;
};

// Rows are stored one after another with four bytes per pixel, so at(16, 2) starts at byte 4 * (32
// * 2 + 16) = 320. There is no bounds check: x and y must be 0 to 31.
Pixel at(int x, int y) {
    const std::uint8_t* p = DEFAULT_WINDOW_ICON.pixels + 4 * (32 * y + x);
    return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIcon, Is32By32RgbaInConstantData) {
    EXPECT_EQ(sizeof DEFAULT_WINDOW_ICON_PIXELS, 4096u);
    // Comparing addresses shows that the icon points at the constant array itself and not at a
    // copy.
    EXPECT_EQ(DEFAULT_WINDOW_ICON.pixels, DEFAULT_WINDOW_ICON_PIXELS);
    EXPECT_EQ(DEFAULT_WINDOW_ICON.width, 32u);
    EXPECT_EQ(DEFAULT_WINDOW_ICON.height, 32u);
}

TEST(WindowIcon, HasStraightAlpha) {
    // The lavender background seen through its own anti-aliased rim: with straight alpha the
    // colour stays lavender; premultiplied bytes would darken towards black.
    const Pixel inside = at(16, 2);
    // This pixel is the reference colour for the rim, so it has to be opaque; otherwise the
    // comparisons below mean nothing.
    ASSERT_EQ(inside.a, 255);
    int rim = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel p = at(x, y);
            if (p.a == 0) {
                // Only partly transparent pixels in the six-pixel corner squares are compared.
                // Premultiplying would halve a channel of 220 at alpha 128 to about 110, far
                // beyond the tolerance of 12.
                EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
            } else if (p.a < 255 && (x < 6 || x > 25) && (y < 6 || y > 25)) {
                ++rim;
                EXPECT_NEAR(p.r, inside.r, 12) << x << "," << y << " alpha " << p.a;
                EXPECT_NEAR(p.g, inside.g, 12) << x << "," << y;
                EXPECT_NEAR(p.b, inside.b, 12) << x << "," << y;
            }
        }
    }
    // Without this the test would pass on an icon that has no soft rim at all.
    EXPECT_GT(rim, 4);
}

TEST(WindowIcon, ShowsTheProductPicture) {
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_EQ(at(x, y).a, 0) << "corner " << x << "," << y;
    }
    const Pixel background = at(16, 2);
    EXPECT_GT(background.r, 200);  // light lavender: light, blue a little above red and green
    EXPECT_GT(background.b, background.g);
    EXPECT_GE(background.b, background.r);

    // One sample from each feature of the picture. A redraw that moves a feature needs new
    // coordinates here.
    const Pixel top = at(15, 10), left = at(11, 17), right = at(18, 16);
    const Pixel badge = at(21, 27), plus = at(24, 24);
    EXPECT_TRUE(top.b > top.r && top.b > top.g && top.b < 160) << "dark blue top";
    EXPECT_TRUE(left.b > left.r + 60 && left.b > left.g && left.b > 160) << "blue left face";
    EXPECT_TRUE(right.g > right.r + 60 && right.g > right.b) << "green right face";
    EXPECT_TRUE(badge.r < 60 && badge.g < 60 && badge.b < 90) << "dark badge";
    EXPECT_TRUE(plus.r > 200 && plus.g > 200 && plus.b > 200) << "plus sign";
    for (const Pixel& p : {top, left, right, badge, plus}) EXPECT_EQ(p.a, 255);
}

// Gives an empty string when the file cannot be opened, which the callers' size checks then
// report.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into the
    // higher bits. The bytes 0, 0, 1, 0 give 256. The caller makes sure that four bytes are there.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

TEST(BundleIcons, AreDrawnAtTheirSizes) {
    const struct {
        const char* name;
        std::uint32_t size;
    } pngs[] = {
        {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
    for (const auto& png : pngs) {
        const std::string bytes = read_file(std::string(OVRIN_ICON_DIR "/") + png.name);
        // The signature takes 8 bytes and the IHDR chunk 25, so past this check the fixed offsets
        // below are in range.
        ASSERT_GT(bytes.size(), 33u) << png.name;
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << png.name;
        EXPECT_EQ(bytes.substr(12, 4), "IHDR") << png.name;
        // Width and height follow the signature, the chunk length and the chunk type: 8 + 4 + 4 =
        // 16, then 20.
        EXPECT_EQ(be32(bytes, 16), png.size) << png.name;
        EXPECT_EQ(be32(bytes, 20), png.size) << png.name;
        EXPECT_EQ(bytes[24], 8) << png.name;  // 8 bits per channel
        EXPECT_EQ(bytes[25], 6) << png.name;  // RGBA
    }

    const std::string ico = read_file(OVRIN_ICON_DIR "/icon.ico");
    ASSERT_GT(ico.size(), 6u);
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop.
    EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
    const std::size_t count = std::uint8_t(ico[4]) | std::uint8_t(ico[5]) << 8;
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        // A 6-byte header is followed by 16-byte directory entries, so the second entry starts at
        // 22.
        const std::size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, ico.size());
        auto le32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t(ico[at])) |
                   std::uint32_t(std::uint8_t(ico[at + 1])) << 8 |
                   std::uint32_t(std::uint8_t(ico[at + 2])) << 16 |
                   std::uint32_t(std::uint8_t(ico[at + 3])) << 24;
        };
        const std::uint32_t size = le32(entry + 8), offset = le32(entry + 12);
        // Widened before adding, so that with a 64-bit size_t a huge offset and size cannot wrap
        // round and pass.
        ASSERT_LE(std::size_t(offset) + size, ico.size()) << "image " << i;
        // The width field is a single byte, in which 0 stands for 256.
        const std::uint32_t side = std::uint8_t(ico[entry]) == 0 ? 256 : std::uint8_t(ico[entry]);
        EXPECT_EQ(ico.substr(offset, 8), "\x89PNG\r\n\x1a\n") << "image " << i;
        EXPECT_EQ(be32(ico, offset + 16), side) << "image " << i;
    }
}

}  // namespace
}  // namespace ovrin::context
