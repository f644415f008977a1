// Generated pictures: sizes, transparency where the game relies on it, determinism, bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "frontend/sdl/art/art.h"

namespace ct::art {
namespace {

// One picture to draw and the size it must come out at. The name only labels failures, except that
// a "tube" prefix selects the looser ink check.
struct Generator {
    std::string name;
    std::function<Image()> make;
    int width, height;
};

std::vector<Generator> generators() {
    std::vector<Generator> g{
        {"candy", [] { return candy(5, 64, 0); }, 64, 64},
        {"tube", [] { return tube(60, 260); }, 60, 260},
        {"tubeFront", [] { return tubeFront(60, 260); }, 60, 260},
        {"gem", [] { return gem(48); }, 48, 48},
        {"star", [] { return star(48); }, 48, 48},
        {"lock", [] { return lock(48); }, 48, 48},
        {"hand", [] { return hand(96); }, 96, 96},
        {"confetti", [] { return confetti(13, 20); }, 20, 20},
        {"panel", [] { return panel(200, 80, 24, fromHex(0x8EE05A), fromHex(0x3FAE2A)); }, 200, 80},
        {"background", [] { return background(90, 160, fromHex(0xFFC4E1), fromHex(0xB9A4FF)); }, 90, 160},
        {"loadingSpinner", [] { return loadingSpinner(48); }, 48, 48},
    };
    // Starts at 1 because the plain "candy" entry already covers skin 0. The lambda copies skin,
    // since it runs long after the loop variable is gone.
    for (int skin = 1; skin < kCandySkinCount; ++skin)
        g.push_back({"candy skin " + std::string(candySkinName(skin)), [skin] { return candy(12, 64, skin); },
                     64, 64});
    for (int i = 0; i < kIconCount; ++i)
        g.push_back({"icon " + std::string(iconName(Icon(i))), [i] { return icon(Icon(i), 48); }, 48, 48});
    return g;
}

// Counts pixels at least half opaque, so faint shadows and clear glass do not pass for drawing.
int inkedPixels(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) n += img.alphaAt(x, y) >= 128;
    return n;
}

TEST(Art, EveryGeneratorDrawsSomethingAtTheAskedSize) {
    for (const Generator& g : generators()) {
        const Image img = g.make();
        ASSERT_EQ(img.width, g.width) << g.name;
        ASSERT_EQ(img.height, g.height) << g.name;
        // Four bytes per pixel with no padding between rows; the pixel comparisons further down
        // rely on this.
        ASSERT_EQ(img.rgba.size(), std::size_t(g.width) * g.height * 4) << g.name;
        // Tubes are mostly clear glass; everything else must be solidly drawn.
        const bool glass = g.name.rfind("tube", 0) == 0;
        // A twentieth of the area: a 48x48 icon needs 115 inked pixels, while a tube passes with
        // one.
        EXPECT_GE(inkedPixels(img), glass ? 1 : g.width * g.height / 20) << g.name;
    }
}

TEST(Art, SameInputsGiveTheSamePixels) {
    // Each side draws afresh, so any state carried over from one call to the next would show as a
    // different hash.
    for (const Generator& g : generators()) EXPECT_EQ(imageHash(g.make()), imageHash(g.make())) << g.name;
}

TEST(Candy, EveryColourAndSkinHasAnOpaqueCentreAndClearCorners) {
    constexpr int kSize = 48;
    for (int skin = 0; skin < kCandySkinCount; ++skin)
        for (int colour = 0; colour < kCandyColorCount; ++colour) {
            const Image img = candy(colour, kSize, skin);
            ASSERT_FALSE(img.empty());
            // The probe point comes from the layout of this size and skin, not from the middle of
            // the image, so it follows the candy if a skin shifts it.
            const CandyLayout l = candyLayout(kSize, skin);
            // Jelly is see-through by design, but never so much that the candy fades into the tube.
            const int minCentre = skin == int(CandySkin::Jelly) ? 180 : 255;
            EXPECT_GE(img.alphaAt(int(l.centreX), int(l.centreY)), minCentre)
                << "colour " << colour << " skin " << skin;
            for (auto [x, y] : {std::pair{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}})
                EXPECT_EQ(img.alphaAt(x, y), 0) << "colour " << colour << " skin " << skin;
        }
}

TEST(Candy, DifferentColoursAndSkinsLookDifferent) {
    EXPECT_NE(imageHash(candy(0, 32, 0)), imageHash(candy(1, 32, 0)));
    for (int skin = 1; skin < kCandySkinCount; ++skin)
        EXPECT_NE(imageHash(candy(3, 32, 0)), imageHash(candy(3, 32, skin)));
}

TEST(Candy, BadArgumentsGiveAnEmptyImage) {
    // Colours run from 0 to kCandyColorCount - 1 and skins likewise, so these cases sit just
    // outside the ranges. The last two try a size of zero and one far too large.
    EXPECT_TRUE(candy(-1, 32).empty());
    EXPECT_TRUE(candy(kCandyColorCount, 32).empty());
    EXPECT_TRUE(candy(0, 32, kCandySkinCount).empty());
    EXPECT_TRUE(candy(0, 0).empty());
    EXPECT_TRUE(candy(0, 100000).empty());
}

TEST(Tube, BodyIsSeeThroughAndOutsideIsClear) {
    const int w = 80, h = 360;
    const Image back = tube(w, h), front = tubeFront(w, h);
    const TubeGeometry g = tubeGeometry(w, h);
    const int midX = w / 2, midY = int((g.innerTop + g.innerBottom) / 2);
    // The middle of the glass lets most of what is behind it through, on both layers together.
    EXPECT_GT(back.alphaAt(midX, midY), 0);
    // The plain sum is never less than the real combined opacity, so the bound is on the strict
    // side: two layers of alpha 50 sum to 100 but blend to about 90.
    EXPECT_LT(int(back.alphaAt(midX, midY)) + front.alphaAt(midX, midY), 110);
    // The walls are denser than the middle: that is what makes it read as glass.
    EXPECT_GT(back.alphaAt(int(g.innerLeft) - 1, midY), back.alphaAt(midX, midY));
    // Beyond the rounded bottom's sides nothing is drawn.
    EXPECT_EQ(back.alphaAt(0, h - 1), 0);
    EXPECT_EQ(back.alphaAt(w - 1, h - 1), 0);
    // The inside is wide enough for a candy and sits below the lip.
    EXPECT_GT(g.innerWidth(), w * 0.7f);
    // y grows downwards, so the inside must start at or below the lip's bottom edge and end above
    // the image's last row.
    EXPECT_GE(g.innerTop, g.lipHeight);
    EXPECT_LT(g.innerBottom, float(h));
}

TEST(Background, IsOpaqueEverywhere) {
    const Image img = background(120, 200, fromHex(0xFFC4E1), fromHex(0xB9A4FF));
    // ASSERT stops at the first bad pixel, where EXPECT could report thousands.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ASSERT_EQ(img.alphaAt(x, y), 255) << x << "," << y;
}

TEST(Background, PartsDrawnApartMakeTheSamePicture) {
    const Image whole = background(150, 97, fromHex(0xFFC4E1), fromHex(0xB9A4FF));
    Image joined = blankImage(150, 97);
    for (int y0 : {0, 31, 32, 70}) {
        // Each band ends where the next begins, giving heights of 31, 1, 38 and 27 rows, 97 in
        // all. The single-row band tests the smallest height.
        const int y1 = y0 == 0 ? 31 : y0 == 31 ? 32 : y0 == 32 ? 70 : 97;
        const Image band = background(150, 97, fromHex(0xFFC4E1), fromHex(0xB9A4FF), 0, y0, 150, y1);
        ASSERT_EQ(band.width, 150);
        ASSERT_EQ(band.height, y1 - y0);
        // Bands span the full width, so their rows are contiguous and one copy is enough; the band
        // at y0 = 31 starts at byte 31 * 150 * 4 = 18600.
        std::copy(band.rgba.begin(), band.rgba.end(), joined.rgba.begin() + std::ptrdiff_t(y0) * 150 * 4);
    }
    EXPECT_EQ(imageHash(joined), imageHash(whole));
    // A window in the middle: the same pixels as there in the whole.
    const Image part = background(150, 97, fromHex(0xFFC4E1), fromHex(0xB9A4FF), 40, 10, 95, 60);
    // The right and bottom bounds are exclusive: 95 - 40 = 55 columns and 60 - 10 = 50 rows.
    ASSERT_EQ(part.width, 55);
    ASSERT_EQ(part.height, 50);
    // Compared row by row because the two images have different row lengths; only 220 bytes of
    // each row of the whole belong to the window.
    for (int y = 0; y < 50; ++y)
        ASSERT_EQ(std::memcmp(part.pixel(0, y), whole.pixel(40, 10 + y), 55 * 4), 0) << "row " << y;
}

TEST(Confetti, ATurnedPieceIsTheUprightOneTurnedClockwise) {
    for (int variant = 0; variant < 5; ++variant) {
        const Image upright = confetti(variant, 24), turned = confetti(variant, 24, 90.f);
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                for (int ch = 0; ch < 4; ++ch)  // a quarter turn clockwise takes (y, 23 - x) to (x, y)
                    worst = std::max(
                        worst, std::abs(int(turned.pixel(x, y)[ch]) - int(upright.pixel(y, 23 - x)[ch])));
        // Allows two levels out of 255 per channel, since turning by a float angle need not land
        // on exactly the same values.
        EXPECT_LE(worst, 2) << "variant " << variant;
    }
    // Guards against an angle that is ignored, which a nearly symmetric piece could hide in the
    // quarter-turn check.
    EXPECT_NE(imageHash(confetti(0, 24, 30.f)), imageHash(confetti(0, 24)));
}

TEST(Panel, BodyIsSolidAndTheMarginHoldsOnlyShadow) {
    const Image img = panel(200, 100, 20, fromHex(0xFFFFFF), fromHex(0xDDDDDD));
    const PixelRect body = panelBody(200, 100);
    EXPECT_EQ(img.alphaAt(int(body.x + body.width / 2), int(body.y + body.height / 2)), 255);
    EXPECT_EQ(img.alphaAt(0, 0), 0);
    // Halfway down the left edge, away from the corners: shadow may fall here, but the body must
    // not reach it.
    EXPECT_LT(img.alphaAt(0, 50), 128);
}

TEST(Hand, FingertipIsInsideTheUpperLeftAndDrawn) {
    const int size = 120;
    const Image img = hand(size);
    // The tip is given as fractions of the image size, so 0.4 means 48 px here and the probe below
    // scales it back to pixels.
    const FingertipPoint tip = handFingertip();
    EXPECT_LT(tip.x, 0.4f);
    EXPECT_LT(tip.y, 0.4f);
    // Just inside the tip, along the finger (down-right of it), the hand is opaque.
    EXPECT_GE(img.alphaAt(int(tip.x * size + 4), int(tip.y * size + 5)), 200);
}

// Reads back our own PNG: the signature, the IHDR fields, and the stored-block pixel data.
TEST(Png, RoundTripsThePixels) {
    const Image img = candy(7, 40, 2);
    const std::vector<std::uint8_t> png = encodePng(img);
    // Must stop the test here, because the signature check reads the first eight bytes
    // unconditionally.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    // PNG stores its integers with the high byte first. The caller must leave four readable bytes
    // at the offset.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // IHDR comes first: 8 signature bytes, 4 of length and 4 of type put the width at 16 and the
    // height at 20.
    EXPECT_EQ(be32(16), 40u);
    EXPECT_EQ(be32(20), 40u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // RGBA
    // Walk the chunks, gather IDAT, unpack the stored deflate blocks.
    std::vector<std::uint8_t> z;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t len = be32(at);
        const std::string type(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8));
        // The IDAT payloads form one zlib stream even when split over several chunks, so they are
        // joined before unpacking.
        if (type == "IDAT")
            z.insert(z.end(), png.begin() + std::ptrdiff_t(at + 8),
                     png.begin() + std::ptrdiff_t(at + 8 + len));
        // Length, type and checksum take 4 bytes each on top of the payload.
        at += 12 + len;
    }
    std::vector<std::uint8_t> raw;
    // Skips the 2-byte zlib header and leaves out the 4-byte checksum at the end.
    for (std::size_t at = 2; at < z.size() - 4;) {
        const bool last = z[at] & 1;
        // The block length is stored low byte first, followed by its 2-byte complement. With the
        // leading flag byte that makes 5 bytes before the data.
        const std::size_t n = std::size_t(z[at + 1]) | std::size_t(z[at + 2]) << 8;
        raw.insert(raw.end(), z.begin() + std::ptrdiff_t(at + 5), z.begin() + std::ptrdiff_t(at + 5 + n));
        at += 5 + n;
        if (last) break;
    }
    // Each row is one filter byte and 160 bytes of pixels, so 40 rows give 40 * 161 = 6440 bytes.
    ASSERT_EQ(raw.size(), std::size_t(40) * (40 * 4 + 1));
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(raw[std::size_t(y) * 161], 0);  // filter: none
        ASSERT_TRUE(
            std::equal(img.pixel(0, y), img.pixel(0, y) + 160, raw.begin() + std::ptrdiff_t(y * 161 + 1)))
            << "row " << y;
    }
}

TEST(Image, DrawOverBlendsAndClips) {
    Image dst = blankImage(4, 4);
    Image src = blankImage(2, 2);
    for (std::size_t i = 0; i < src.rgba.size(); i += 4) {
        src.rgba[i] = 255;
        src.rgba[i + 3] = 128;
    }
    // The 2x2 source would cover (3, 3) to (4, 4), and the target ends at 3.
    drawOver(dst, src, 3, 3);  // only one pixel lands inside
    EXPECT_EQ(dst.alphaAt(3, 3), 128);
    // Red stays at 255 under alpha 128, so colour is stored unmultiplied by alpha.
    EXPECT_EQ(dst.pixel(3, 3)[0], 255);
    EXPECT_EQ(dst.alphaAt(2, 2), 0);
    drawOver(dst, src, 3, 3);  // half over half: 1 - 0.5 * 0.5
    // In bytes, 128 + 128 * 127 / 255 is about 191.7; the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(dst.alphaAt(3, 3), 192, 1);
}

}  // namespace
}  // namespace ct::art
