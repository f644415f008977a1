// candytubes-art: writes every generated picture and sound to a folder, to look at and listen to.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/sdl/art/art.h"
#include "frontend/sdl/synth/synth.h"

namespace {

using namespace ct::art;

// Makes a solid backdrop. Alpha is set to 255 whatever c.a holds, so sheets built on it are
// opaque. Channels are expected in 0 to 1, and adding 0.5 before the cast rounds to the nearest
// byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
Image filled(int w, int h, Rgba c) {
    Image img = blankImage(w, h);
    // Four bytes per pixel in the order red, green, blue, alpha, hence the step of 4.
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = std::uint8_t(c.r * 255.f + 0.5f);
        img.rgba[i + 1] = std::uint8_t(c.g * 255.f + 0.5f);
        img.rgba[i + 2] = std::uint8_t(c.b * 255.f + 0.5f);
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Draws `img` centred on (cx, cy).
void place(Image& dst, const Image& img, int cx, int cy) {
    // Integer halves drop the odd pixel: an image 85 wide centred on 60 starts at 60 - 42 = 18.
    drawOver(dst, img, cx - img.width / 2, cy - img.height / 2);
}

// All 31 colours of one skin in an 8×4 grid.
Image candyBlock(int skin, int cell) {
    // The grid has 32 cells, so with 31 colours the bottom right one stays plain backdrop. Colour
    // 30 lands in column 30 % 8 = 6, row 30 / 8 = 3.
    Image block = filled(8 * cell, 4 * cell, fromHex(0xFFF3FA));
    for (int i = 0; i < kCandyColorCount; ++i)
        drawOver(block, candy(i, cell, skin), (i % 8) * cell, (i / 8) * cell);
    return block;
}

// A few candies large, one column per skin, to judge shading up close.
Image candyCloseUps() {
    const int cell = 200;
    const int colours[3] = {7, 1, 8};
    // The sheet grows in width with the number of skins, while its height is tied to the three
    // colour indices listed above.
    Image s = filled(kCandySkinCount * cell, 3 * cell, fromHex(0xFFF3FA));
    for (int skin = 0; skin < kCandySkinCount; ++skin)
        for (int k = 0; k < 3; ++k) drawOver(s, candy(colours[k], cell, skin), skin * cell, k * cell);
    return s;
}

Image candySheet() {
    const int cell = 80, pad = 16;
    // Two columns and four rows of blocks with a margin around each: 2 * (640 + 16) + 16 = 1328
    // wide and 4 * (320 + 16) + 16 = 1360 high. That is room for eight skins; a ninth would be
    // placed below the bottom edge, so the row count here has to follow kCandySkinCount.
    Image sheet = filled(2 * (8 * cell + pad) + pad, 4 * (4 * cell + pad) + pad, fromHex(0xE9DDF0));
    for (int skin = 0; skin < kCandySkinCount; ++skin)
        drawOver(sheet, candyBlock(skin, cell), pad + (skin % 2) * (8 * cell + pad),
                 pad + (skin / 2) * (4 * cell + pad));
    return sheet;
}

// The symbols alone, dark on light, and the colours as flat swatches: what a colour-blind player
// and a colour check see.
Image legendSheet() {
    const int cell = 72;
    // Eight rows of cells: the upper four hold the symbols, the lower four the swatches. A symbol
    // and its swatch share a column and lie exactly four rows apart.
    Image sheet = filled(8 * cell, 8 * cell, fromHex(0xFFFFFF));
    for (int i = 0; i < kCandyColorCount; ++i) {
        const int x = (i % 8) * cell, y = (i / 8) * cell;
        // The symbol is 16 px smaller than its cell and shifted by 8, which centres it; the swatch
        // below does the same with 8 and 4, leaving a white gap of 8 px between neighbours.
        drawOver(sheet, symbolImage(i, cell - 16, fromHex(0x303040)), x + 8, y + 8);
        drawOver(sheet, filled(cell - 8, cell - 8, candyDisplayColor(i)), x + 4, 4 * cell + y + 4);
    }
    return sheet;
}

// A mock game screen: background, tubes with candies, buttons, the gem counter, hand and confetti.
Image sceneMock(int skin) {
    const int W = 540, H = 960;
    Image s = background(W, H, fromHex(0xFFC4E1), fromHex(0xB9A4FF));
    // Top bar: back and restart buttons, gem counter.
    const Image button = panel(84, 84, 24, fromHex(0x8EE05A), fromHex(0x3FAE2A));
    place(s, button, 60, 64);
    place(s, icon(Icon::Back, 52), 60, 60);
    place(s, button, 480, 64);
    place(s, icon(Icon::Restart, 52), 480, 60);
    place(s, panel(190, 70, 30, fromHex(0x6B4FD8), fromHex(0x4A2FB0)), 270, 64);
    place(s, gem(54), 210, 60);
    // Tubes in two rows.
    const int tw = 96, th = 86 * 4 + 30;
    // Finds the image size at which a candy is as wide as the inside of the tube. The layout at
    // size 100 tells what share of the image the candy's diameter takes, and the inner width is
    // divided by that share: a radius of 40 would mean 0.8, so an inner width of 80 would need an
    // image of 100. This relies on the radius growing in proportion to the image size.
    const int candySize =
        int(tubeGeometry(tw, th).innerWidth() / (2.f * candyLayout(100, skin).radius / 100.f));
    // Each tube is listed from the top place to the bottom one, and -1 marks an empty place, so
    // the last tube is half full.
    const int colours[6][4] = {{0, 1, 2, 3}, {3, 2, 1, 0},     {4, 5, 6, 7},
                               {7, 4, 9, 8}, {10, 11, 12, 13}, {-1, -1, 14, 15}};
    for (int t = 0; t < 6; ++t) {
        // Three tubes to a row, 170 px apart, with the second row 400 px lower: tube 4 starts at x
        // = 40 + 170 + 2 = 212, y = 570.
        const int x = 40 + (t % 3) * 170 + 2, y = 170 + (t / 3) * 400;
        const Image back = tube(tw, th);
        const TubeGeometry g = tubeGeometry(tw, th);
        // The order gives the depth: the tube first, then its candies, then tubeFront over them.
        // Drawing the front earlier would put the candies on top of it.
        drawOver(s, back, x, y);
        for (int k = 0; k < 4; ++k) {
            const int c = colours[t][k];
            if (c < 0) continue;
            const CandyLayout l = candyLayout(candySize, skin);
            // Lower edge of the candy at place k. The bottom place, k = 3, rests on innerBottom,
            // and each place above is 2.02 radii higher, slightly more than a diameter, so
            // neighbours keep a thin gap.
            const float bottom = g.innerBottom - float(3 - k) * l.radius * 2.02f;
            // The candy need not sit in the middle of its own image, so the layout's centre is
            // subtracted to align the candy itself, not the image, with the tube's axis and with
            // the lower edge found above.
            drawOver(s, candy(c, candySize, skin), x + int(g.innerLeft + g.innerWidth() * 0.5f - l.centreX),
                     y + int(bottom - l.centreY - l.radius));
        }
        drawOver(s, tubeFront(tw, th), x, y);
    }
    // A lifted candy over the last tube, the tutorial hand, and some confetti.
    place(s, candy(16, candySize, skin), 40 + 2 * 170 + 50, 520);
    place(s, hand(150), 300, 860);
    // The multiplications and remainders scatter the pieces without a random source, so their
    // places are the same on every run. Piece 5 goes to x = 30 + 485 % 480 = 35 and y = 120 + 265
    // % 60 = 145.
    for (int i = 0; i < 24; ++i) place(s, confetti(i * 7, 26), 30 + (i * 97) % 480, 120 + (i * 53) % 60);
    return s;
}

// Shows the tubes on a dark left half and a light right half, to judge the glass against both.
// Each half has an empty tube drawn by tube() alone, and next to it one with its front and four
// candies.
Image tubesSheet() {
    Image s = filled(520, 520, fromHex(0x2C2250));
    drawOver(s, background(260, 520, fromHex(0xFFF0F8), fromHex(0xFFD1EA)), 260, 0);
    for (int side = 0; side < 2; ++side) {
        const int x0 = side * 260;
        drawOver(s, tube(80, 400), x0 + 20, 40);
        drawOver(s, tube(80, 400), x0 + 150, 40);
        drawOver(s, tubeFront(80, 400), x0 + 150, 40);
        const TubeGeometry g = tubeGeometry(80, 400);
        // Here k counts upwards from the bottom, the reverse of sceneMock. The centre of candy k
        // lies (2k + 1) radii above innerBottom, so candy 0 touches the bottom and each next one
        // touches the one below.
        for (int k = 0; k < 4; ++k) {
            const Image c = candy(k * 5, 72, 0);
            const CandyLayout l = candyLayout(72, 0);
            drawOver(s, c, x0 + 150 + int(g.innerLeft + g.innerWidth() * 0.5f - l.centreX),
                     40 + int(g.innerBottom - float(k + 1) * 2.f * l.radius - l.centreY + l.radius));
        }
        drawOver(s, tubeFront(80, 400), x0 + 150, 40);
    }
    return s;
}

// The same items in two rows, light backdrop above and dark below, each item once large and once
// small, so that outlines and small sizes can be compared on both.
Image itemsSheet() {
    Image s = filled(900, 560, fromHex(0xF3E8FF));
    drawOver(s, filled(900, 280, fromHex(0x3A2A70)), 0, 280);
    for (int row = 0; row < 2; ++row) {
        const int y = row * 280;
        place(s, gem(160), 100, y + 100);
        place(s, star(160), 280, y + 100);
        place(s, lock(160), 460, y + 100);
        place(s, hand(200), 660, y + 120);
        place(s, loadingSpinner(120), 830, y + 100);
        place(s, gem(40), 60, y + 230);
        place(s, star(40), 120, y + 230);
        place(s, lock(40), 180, y + 230);
        place(s, hand(60), 250, y + 230);
        place(s, loadingSpinner(40), 320, y + 230);
        for (int v = 0; v < kConfettiVariants; ++v)
            place(s, confetti(v, 24), 380 + (v % 15) * 34, y + 212 + (v / 15) * 36);
    }
    return s;
}

Image iconsSheet() {
    const int cell = 110;
    // Seven columns by three rows hold 21 icons; a larger kIconCount needs another row here.
    Image s = filled(7 * cell, 3 * cell, fromHex(0xFFE9F4));
    const Rgba tops[3] = {fromHex(0x5AC8FF), fromHex(0xFFB347), fromHex(0xFF6FA8)};
    const Rgba bottoms[3] = {fromHex(0x2D7FE0), fromHex(0xF07A10), fromHex(0xD93A7A)};
    for (int i = 0; i < kIconCount; ++i) {
        const int cx = (i % 7) * cell + cell / 2, cy = (i / 7) * cell + cell / 2;
        place(s, panel(96, 96, 26, tops[i % 3], bottoms[i % 3]), cx, cy);
        // The cast walks the enum by value, so the Icon values have to run from 0 to kIconCount -
        // 1 without gaps.
        place(s, icon(Icon(i), 60), cx, cy - 4);
    }
    return s;
}

Image panelsSheet() {
    Image s = background(540, 560, fromHex(0xA0E7FF), fromHex(0xFFB8E0));
    place(s, panel(460, 300, 40, fromHex(0xFFFFFF), fromHex(0xF1E4FF)), 270, 180);
    place(s, star(90), 170, 120);
    place(s, star(110), 270, 100);
    place(s, star(90), 370, 120);
    place(s, panel(200, 80, 36, fromHex(0x8EE05A), fromHex(0x3FAE2A)), 160, 260);
    place(s, icon(Icon::Play, 50), 160, 256);
    place(s, panel(200, 80, 36, fromHex(0xFFC94A), fromHex(0xF08A0C)), 380, 260);
    place(s, gem(50), 380, 256);
    place(s, panel(480, 90, 20, fromHex(0xFF8FC0), fromHex(0xE2457F)), 270, 400);
    place(s, panel(120, 60, 12, fromHex(0x6B4FD8), fromHex(0x4A2FB0)), 90, 500);
    place(s, panel(120, 60, 30, fromHex(0x5AC8FF), fromHex(0x2D7FE0)), 230, 500);
    place(s, panel(120, 60, 0, fromHex(0xDDDDDD), fromHex(0x999999)), 370, 500);
    return s;
}

// Runs f once and prints the wall time it took. Whatever the lambda does is counted, so for the
// pictures the figure includes saving the file. The steady clock is used because a change of the
// system time cannot disturb it.
template <class F>
void timed(const char* what, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("  %-28s %8.1f ms\n", what, ms);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the game's generated art (PNG) and sounds (WAV) to a folder"};
    std::string out = "art-preview";
    app.add_option("--out", out, "Folder to write into (created if missing)");
    CLI11_PARSE(app, argc, argv);
    std::error_code ec;
    // With the error code passed in, a failure is reported below instead of thrown, and a folder
    // that already exists is not an error.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    // The save stands to the left of && so that it runs even after an earlier failure; the other
    // way round, the first failed file would skip all later ones. ok stays false once it has
    // become false.
    auto save = [&](const Image& img, const std::string& name) { ok = savePng(img, out + "/" + name) && ok; };

    std::printf("pictures:\n");
    timed("candies.png", [&] { save(candySheet(), "candies.png"); });
    for (int skin = 0; skin < kCandySkinCount; ++skin)
        save(candyBlock(skin, 128), "candies-" + std::string(candySkinName(skin)) + ".png");
    save(candyCloseUps(), "candies-large.png");
    timed("legend.png", [&] { save(legendSheet(), "legend.png"); });
    timed("scene.png", [&] { save(sceneMock(0), "scene.png"); });
    save(sceneMock(int(CandySkin::Jelly)), "scene-jelly.png");
    timed("tubes.png", [&] { save(tubesSheet(), "tubes.png"); });
    timed("items.png", [&] { save(itemsSheet(), "items.png"); });
    timed("icons.png", [&] { save(iconsSheet(), "icons.png"); });
    timed("panels.png", [&] { save(panelsSheet(), "panels.png"); });
    timed("background 1080x1920",
          [&] { save(background(1080, 1920, fromHex(0xFFC4E1), fromHex(0xB9A4FF)), "background.png"); });
    // Draws the candies and throws them away, so this figure is drawing time with no file writing
    // in it.
    timed("31 candies at 128 px", [&] {
        for (int i = 0; i < kCandyColorCount; ++i) (void)candy(i, 128, 0);
    });

    std::printf("sounds:\n");
    // Times the synthesis alone; the conversion to WAV and the writing happen after the timer has
    // stopped.
    auto wav = [&](const char* name, ct::synth::Pcm (*make)()) {
        ct::synth::Pcm pcm;
        timed(name, [&] { pcm = make(); });
        const std::vector<std::uint8_t> bytes = ct::synth::toWav(pcm);
        // Binary mode keeps platforms that translate line ends from altering sample bytes that
        // happen to equal a newline.
        std::ofstream f(out + "/" + name, std::ios::binary);
        ok = bool(f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) && ok;
    };
    wav("ball_tick.wav", ct::synth::ballTick);
    wav("button_click.wav", ct::synth::buttonClick);
    wav("gem_count.wav", ct::synth::gemCount);
    wav("whoosh.wav", ct::synth::whoosh);
    wav("unlock.wav", ct::synth::unlock);
    wav("error.wav", ct::synth::error);
    wav("level_complete.wav", ct::synth::levelComplete);
    wav("menu_loop.wav", ct::synth::menuLoop);
    wav("gameplay_loop.wav", ct::synth::gameplayLoop);

    std::printf("wrote %s\n", out.c_str());
    return ok ? 0 : 1;
}
