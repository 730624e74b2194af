// The starting game of quorvel -new: its script, its system.ini and its
// pictures, drawn here so that the game needs nothing else.
#include "app/new_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "gfx/surface.h"
#include "image/png.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

// Written as system.ini. WIDTH and HEIGHT match the 960x540 park pictures, and BOOT names the
// script written as main.iet.
const char* const kSystemIni =
    "[WINDOWS]\n"
    "; The game's size in pixels, its first script and the character set of\n"
    "; its scripts. DEBUG_MODE=1 with DEBUG_LEVEL=1 shows script errors on the\n"
    "; terminal.\n"
    "WIDTH=960\n"
    "HEIGHT=540\n"
    "BOOT=main.iet\n"
    "CHARSET=utf-8\n"
    "SAVEPATH=savedata\n"
    "DEBUG_MODE=1\n"
    "DEBUG_LEVEL=1\n";

// Written as main.iet. Its file= values name the pictures written below without their .png ending,
// and its text box sits inside the 880x150 window picture.
const char* const kMainScript =
    "; A starting game: two scenes, two characters, a choice and a transition.\n"
    "; Click or press Return to go on. Change anything and run it again.\n"
    "\n"
    "; The text sits inside the window picture (image/window.png, 880x150 at 40,370).\n"
    "[fontdefault face=\"ＭＳ ゴシック\" size=24 rubysize=10 left=70 top=390 width=820 height=120 color=FFFFFF]\n"
    "[chgmsg id=story stack=0]\n"
    "\n"
    "; ---- Scene 1: a park in the morning ----\n"
    "*scene1\n"
    "[lyc id=bg file=image/park_day]\n"
    "[lyc id=chara.aoi file=image/aoi]\n"
    "[lyprop id=chara.aoi left=160 top=60]\n"
    "[lyc id=chara.ren file=image/ren]\n"
    "[lyprop id=chara.ren left=600 top=60]\n"
    "[lyc id=window file=image/window]\n"
    "[lyprop id=window left=40 top=370]\n"
    "; Everything above was built on the back page; the transition shows it.\n"
    "[trans type=1 time=600]\n"
    "アオイ「おはよう、レン。今日はどこへ行く？」@\n"
    "[rp]\n"
    "レン「そうだな……」[rt]\n"
    "; A choice: each link jumps to its label when clicked. The game waits\n"
    "; with stop until then.\n"
    "　[link label=sea]「海へ行こう」[/link]　　[link label=hill]「丘へ行こう」[/link]\n"
    "[stop]\n"
    "\n"
    "*sea\n"
    "[var name=f.choice data=1]\n"
    "[jump label=scene2]\n"
    "*hill\n"
    "[var name=f.choice data=2]\n"
    "\n"
    "; ---- Scene 2: the same park in the evening ----\n"
    "*scene2\n"
    "[rp]\n"
    "[lyc id=bg file=image/park_evening]\n"
    "[lydel id=chara.ren]\n"
    "[lyprop id=chara.aoi left=380]\n"
    "[trans type=1 time=1000]\n"
    "[if estimate=\"$f.choice==1\"]\n"
    "アオイ「海は広かったね」@\n"
    "[else]\n"
    "アオイ「丘の上は、風が気持ちよかったね」@\n"
    "[/if]\n"
    "[rp]\n"
    "アオイ「また明日ね」@\n"
    "[rp]\n"
    "; The game ends when its script does.\n";

// Pixels as blue, green, red, alpha.
struct CColour {
    // The field order matches the byte order that WritePicture stores for each 32-bit pixel.
    uint8_t b, g, r, a;
};

CColour Mix(CColour from, CColour to, double t)
{
    // Blends each channel linearly and rounds the result; for example, 40 to 200 at t=0.25 gives
    // 40+160*0.25=80. The subtraction runs in int, so a channel can fall as well as rise.
    auto lerp = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return {lerp(from.b, to.b), lerp(from.g, to.g), lerp(from.r, to.r), lerp(from.a, to.a)};
}

bool WritePicture(const std::string& path, int32_t width, int32_t height,
                  const std::function<CColour(int32_t, int32_t)>& pixel)
{
    CSurface picture;
    // Every step reports failure as true, which is the convention the callers test.
    if (picture.create(width, height, ISurface::PIXEL_32_ALPHA, 0)) return true;
    picture.lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = picture.getRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const CColour c = pixel(x, y);
            // Each pixel's bytes go blue, green, red, alpha at offset 4*x in its row.
            row[4 * x] = c.b;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.r;
            row[4 * x + 3] = c.a;
        }
    }
    picture.commitPixels();
    picture.unlock();
    CPng png;
    CPng::CMemoryWriter buffer;
    // An encoding failure returns true at once; otherwise the result is that of the atomic write
    // of the PNG bytes.
    return png.encodeToMemory(picture, buffer) ||
           platform::WriteFileAtomic(path, buffer.data.get(), buffer.used, platform::NameMatch::Exact);
}

// A sky over a field, from top to bottom.
std::function<CColour(int32_t, int32_t)> Park(CColour skyTop, CColour skyBottom, CColour field)
{
    return [=](int32_t x, int32_t y) {
        // The field's edge waves 12 pixels around y=360, between 348 and 372. Below the edge the
        // field darkens toward black by (y-360)/600, which is about 30% on the bottom row, 539.
        if (y >= 360 + static_cast<int32_t>(12 * std::sin(x / 90.0))) return Mix(field, CColour{0, 0, 0, 255}, (y - 360) / 600.0);
        // The sky blends over 380 rows, so at the lowest sky row, y=371, it is nearly at
        // skyBottom.
        return Mix(skyTop, skyBottom, y / 380.0);
    };
}

// A figure: a round head over a rounded body, soft at the edges.
std::function<CColour(int32_t, int32_t)> Figure(CColour body)
{
    const CColour skin{200, 220, 250, 255};
    return [=](int32_t x, int32_t y) {
        // Signed distance to the head circle of radius 50 centred at (100,70); it is negative
        // inside.
        const double head = std::hypot(x - 100.0, y - 70.0) - 50.0;
        const double bodyX = std::max(std::abs(x - 100.0) - 50.0, 0.0);
        const double bodyY = std::max(130.0 - y, 0.0);
        // The body is a 100-wide band from y=130 grown by 20 on each side with rounded corners, so
        // it spans x 30 to 170 from y 110 down, and it is cut off below y 300.
        const double bodyDistance = y > 300 ? 1e9 : std::hypot(bodyX, bodyY) - 20.0;
        // Gives a one-pixel soft edge: full coverage from 0.5 inside the shape, half on the edge
        // (alpha 127), and none from 0.5 outside.
        auto cover = [](double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); };
        // The head is tested first, so it is drawn over the body where the two meet.
        if (cover(head) > 0) return CColour{skin.b, skin.g, skin.r, static_cast<uint8_t>(255 * cover(head))};
        if (cover(bodyDistance) > 0) return CColour{body.b, body.g, body.r, static_cast<uint8_t>(255 * cover(bodyDistance))};
        return CColour{0, 0, 0, 0};
    };
}

}  // namespace

bool WriteNewGame(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    // An existing empty folder is accepted; a file or a non-empty folder is refused.
    if (fs::exists(folder, code) && !(fs::is_directory(folder, code) && fs::is_empty(folder, code))) {
        error = folder + " exists and is not an empty folder: choose a new one";
        return true;
    }
    const std::string image = folder + "/image";
    // Makes the game folder and its image folder in one call, with any failure reported through
    // code.
    fs::create_directories(image, code);
    if (code) {
        error = "cannot make the folder " + image + ": " + code.message();
        return true;
    }
    struct CFile {
        std::string name;
        std::function<bool(const std::string&)> write;
    };
    // Each text file is written from its string constant with an atomic write.
    auto text = [](const char* content) {
        return [content](const std::string& path) { return platform::WriteFileAtomic(path, std::string_view(content)); };
    };
    const CFile files[] = {
        {"system.ini", text(kSystemIni)},
        {"main.iet", text(kMainScript)},
        {"image/park_day.png",
         [](const std::string& path) {
             return WritePicture(path, 960, 540, Park({250, 200, 120, 255}, {245, 230, 190, 255}, {90, 170, 90, 255}));
         }},
        {"image/park_evening.png",
         [](const std::string& path) {
             return WritePicture(path, 960, 540, Park({120, 60, 70, 255}, {90, 150, 240, 255}, {50, 90, 60, 255}));
         }},
        {"image/aoi.png", [](const std::string& path) { return WritePicture(path, 200, 320, Figure({160, 140, 40, 255})); }},
        {"image/ren.png", [](const std::string& path) { return WritePicture(path, 200, 320, Figure({60, 50, 150, 255})); }},
        {"image/window.png",
         [](const std::string& path) {
             return WritePicture(path, 880, 150, [](int32_t x, int32_t y) {
                 // A 2-pixel white frame around a dark, translucent (alpha 200) fill.
                 const bool edge = x < 2 || y < 2 || x >= 878 || y >= 148;
                 return edge ? CColour{255, 255, 255, 255} : CColour{60, 30, 30, 200};
             });
         }},
    };
    // Files are written in list order, and the first failure stops with that file's path in error;
    // files written before it stay on disk.
    for (const CFile& file : files) {
        if (file.write(folder + "/" + file.name)) {
            error = "cannot write " + folder + "/" + file.name;
            return true;
        }
    }
    // false means success, matching the convention the writers use.
    return false;
}

}  // namespace quorvel
