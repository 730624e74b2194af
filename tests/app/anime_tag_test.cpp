// The anime tag in running games: a flip-book built frame by frame and shown
// by the virtual clock, its errors, its record for save data and a slot
// that loads with the animation running, animedel, and lyedit on every frame.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "app/engine_game.h"
#include "layer/animation_layer.h"
#include "layer/stage.h"
#include "render/software_renderer.h"
#include "support/png_file.h"

namespace quorvel::test {
namespace {

// Each colour is 0xRRGGBB without alpha, the form Pixel returns.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Frames at 0, 100 and 200 ms (red, green, blue), the end at 300, for ever.
const char* const kThreeFrames =
    "[anime id=a mode=init file=r.png]\n"
    "[anime id=a mode=add time=100 file=g.png]\n"
    "[anime id=a mode=add time=200 file=b.png]\n"
    "[anime id=a mode=end time=300 loop=-1]\n";

class AnimeTag : public EngineGame {
protected:
    void SetUp() override
    {
        // A window of 8 x 2 pixels holds two of the 4 x 2 pictures side by side, so x 0 and x 4
        // sample different layers.
        Write("system.ini", "[WINDOWS]\nWIDTH=8\nHEIGHT=2\n");
        Picture("r.png", kRed);
        Picture("g.png", kGreen);
        Picture("b.png", kBlue);
    }

    // An opaque picture of 4 x 2 pixels.
    void Picture(const std::string& name, uint32_t color, int32_t format = ISurface::PIXEL_32)
    {
        CSurface surface;
        // The test stops when create returns a true value.
        ASSERT_FALSE(surface.create(4, 2, format, 0));
        // The top byte sets alpha to opaque, so the composed pixel equals the colour.
        surface.fill(0xFF000000 | color);
        WritePng(m_dir / name, surface);
    }

    std::shared_ptr<CQuorvelLayer> Layer(const std::string& path)
    {
        // A null pointer when no layer has that path.
        return m_game->engine().Stage().Root()->findQuorvelLayer(path);
    }
    std::shared_ptr<CAnimationLayer> Animation(const std::string& path)
    {
        auto layer = Layer(path);
        // The animation is the layer's front object; any other kind of object, or no layer, gives
        // nullptr.
        return layer ? std::dynamic_pointer_cast<CAnimationLayer>(layer->getFrontObject()) : nullptr;
    }
    // The tag names of the record of path.
    std::vector<std::string> Record(const std::string& path)
    {
        std::vector<std::string> names;
        auto& records = m_game->engine().Stage().LayerRecords();
        if (auto it = records.find(path); it != records.end())
            for (const CScriptBlock& block : it->second) names.push_back(block.name + " " + block.Get("mode"));
        return names;
    }
    uint32_t Pixel(int x, int y)
    {
        CStage& stage = m_game->engine().Stage();
        // Composes the stage before reading, so the pixel reflects this frame's state.
        stage.Compose();
        // The mask drops the alpha byte so the value compares with the k-colours.
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage.Renderer()).getPixel(CPoint(x, y))) &
               0xFFFFFF;
    }
    // The colour at x, y in frames at start + each elapsed time.
    void ExpectColors(uint32_t start, const std::vector<std::pair<uint32_t, uint32_t>>& samples, int x = 0)
    {
        for (const auto& [elapsed, color] : samples) {
            // Frame takes the absolute virtual clock in milliseconds, not a step.
            m_game->Frame(start + elapsed);
            EXPECT_EQ(Pixel(x, 0), color) << elapsed << " ms after the start";
        }
    }
};

TEST_F(AnimeTag, FramesShowEachForAHundredMillisecondsForEverAfterTheFlip)
{
    Write("main.iet", std::string(kThreeFrames) + "@\n[flip]\n[stop]\n");
    CEngineHarness& game = Game();
    // The first frame runs the script up to the @ click wait; the anime tags draw on the back
    // page.
    game.Frame(1000);
    EXPECT_EQ(Pixel(0, 0), 0u) << "on the back page until the flip";
    // Passing the click wait lets [flip] bring the back page forward on the next frame.
    game.Trigger(0);
    game.Frame(1016);
    // The animation's clock starts at 1000 and wraps every 300 ms: 320 is 20 into a cycle (red),
    // 410 is 110 (green), 6050 is 50 (red).
    ExpectColors(1000, {{20, kRed}, {120, kGreen}, {220, kBlue}, {320, kRed}, {410, kGreen}, {6050, kRed}});
    auto animation = Animation("a");
    ASSERT_NE(animation, nullptr);
    // Three pictures plus the end entry make four frames.
    EXPECT_EQ(animation->getFrames().size(), 4u);
    // Half of the first frame's 4 x 2 size gives the anchor 2, 1.
    EXPECT_EQ(animation->getAnchorX(), 2) << "turned about the middle of its first frame";
    EXPECT_EQ(animation->getAnchorY(), 1);
    EXPECT_EQ(Record("a"), (std::vector<std::string>{"anime init", "anime add", "anime add", "anime end"}));
    EXPECT_TRUE(game.Log().empty());
}

TEST_F(AnimeTag, LoopZeroStopsOnTheLastFrameAndTimesAreAbsolute)
{
    // Frames given out of order land by their times, not by their order.
    Write("main.iet",
          "[anime id=a mode=init file=r.png]\n"
          "[anime id=a mode=add time=200 file=b.png]\n"
          "[anime id=a mode=add time=100 file=g.png]\n"
          "[anime id=a mode=end time=300]\n"
          "[flip]\n[stop]\n");
    Game().Frame(1000);
    // Once 300 ms pass with loop 0, the last picture, blue, stays.
    ExpectColors(1000, {{150, kGreen}, {250, kBlue}, {350, kBlue}, {5000, kBlue}});
    EXPECT_EQ(Animation("a")->getLoop(), 0) << "end without loop plays once";
}

TEST_F(AnimeTag, BadTagsAreReportedAndChangeNothing)
{
    const std::string notFound = "指定されたアニメーションが見つかりません。";
    const std::string noFile = "指定されたファイルは見つからないか、非対応形式です。";
    const std::string badTime = "timeパラメータが不正です。";
    const std::string badMode = "modeパラメータが不正です。";
    // A PNG whose header says 0 x 0.
    std::string zero = "\x89PNG\r\n\x1a\n";
    // An IHDR chunk with width and height 0; the CRC below covers its type and data, hence the +4
    // that skips the length field.
    const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    zero.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
    const uLong crc = crc32(0, ihdr + 4, sizeof ihdr - 4);
    for (int shift : {24, 16, 8, 0}) zero += static_cast<char>((crc >> shift) & 0xFF);
    // An IEND chunk of length zero closes the file.
    zero += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    WriteFile(m_dir / "zero.png", zero);
    // The mask=rgba.png case expects the file error, so a mask in this alpha format is refused.
    Picture("rgba.png", kRed, ISurface::PIXEL_32_ALPHA);

    struct Case {
        const char* script;
        std::string message;
        size_t framesLeft;  // of the animation "a" afterwards; 0: there is none
    };
    // Prefixed to cases starting with "INIT", so the animation exists with one frame before the
    // failing tag.
    const std::string init = "[anime id=a mode=init file=r.png]\n";
    const std::vector<Case> cases = {
        {"[anime id=a mode=add time=100 file=g.png]", notFound, 0},
        {"[anime id=a mode=end time=300 loop=-1]", notFound, 0},
        {"[lyc id=a width=2 height=2 color=FFFFFF][anime id=a mode=add time=100 file=g.png]", notFound, 0},
        {"[anime id=a mode=init file=missing.png]", noFile, 0},
        {"[anime id=a mode=init file=zero.png]", noFile, 0},
        {"[anime id=a mode=init file=r.png mask=rgba.png]", noFile, 0},
        {"[anime id=a mode=play file=r.png]", badMode, 0},
        {"[anime id=a file=r.png]", badMode, 0},
        {"INIT[anime id=a mode=add time=100 file=missing.png]", noFile, 1},
        {"INIT[anime id=a mode=add time=100 file=zero.png]", noFile, 1},
        {"INIT[anime id=a mode=add time=-5 file=g.png]", badTime, 1},
        {"INIT[anime id=a mode=end time=0 loop=-1]", badTime, 1},
        {"INIT[anime id=a mode=end time=-300]", badTime, 1},
        {"INIT[anime id=a mode=stop]", badMode, 1},
    };
    for (const Case& c : cases) {
        std::string script = c.script;
        // The four characters "INIT" are cut off and the init tag is put in their place.
        if (script.rfind("INIT", 0) == 0) script = init + script.substr(4);
        Write("main.iet", script + "\n[flip]\n[stop]\n");
        CEngineHarness& game = Game();
        game.Frame(1000);
        // Each bad tag logs exactly one message.
        ASSERT_EQ(game.Log().size(), 1u) << script;
        EXPECT_NE(game.Log()[0].find(c.message), std::string::npos) << script << "\n" << game.Log()[0];
        auto animation = Animation("a");
        // framesLeft 1 shows that the failing tag added nothing to the one frame from init.
        EXPECT_EQ(animation ? animation->getFrames().size() : 0u, c.framesLeft) << script;
        // The game goes on.
        game.Frame(1016);
        // After the error the script still reaches [stop].
        EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED) << script;
    }
}

TEST_F(AnimeTag, ASavedSlotLoadsWithTheAnimationRunning)
{
    Write("main.iet", std::string(kThreeFrames) +
                          "[lyprop id=a left=4]\n"
                          "[flip]\n"
                          "[save file=slot.dat]\n"
                          "@\n"
                          "[animedel id=a]\n"
                          "[flip]\n"
                          "@\n"
                          "[load file=slot.dat]\n"
                          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame(1000);
    // lyprop left=4 puts the red first frame at x 4.
    EXPECT_EQ(Pixel(4, 0), kRed);
    game.Trigger(0);
    // Passing the click wait runs animedel and the second flip.
    game.Frame(1150);
    EXPECT_EQ(Layer("a"), nullptr) << "animedel deletes the layer";
    EXPECT_TRUE(Record("a").empty()) << "and its record";
    EXPECT_EQ(Pixel(4, 0), 0u);

    game.Trigger(0);
    // The load restarts the animation on the clock of this frame, 5000.
    game.Frame(5000);  // the load: the animation starts again from its first frame
    auto animation = Animation("a");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getFrames().size(), 4u);
    EXPECT_EQ(animation->getLoop(), -1);
    EXPECT_EQ(animation->getX(), 4);
    // The record keeps the lyprop after the anime tags, so the load replays the position too.
    EXPECT_EQ(Record("a"), (std::vector<std::string>{"anime init", "anime add", "anime add", "anime end", "lyprop "}));
    // 330 is 30 into a cycle (red) and 3440 is 140 (green); the samples are taken at x 4 where the
    // layer sits.
    ExpectColors(5000, {{0, kRed}, {120, kGreen}, {220, kBlue}, {330, kRed}, {3440, kGreen}}, 4);
    // The left half stays empty because the layer starts at x 4.
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_TRUE(game.Log().empty());
}

TEST_F(AnimeTag, LyeditChangesEveryFrameAndIsReplayedAfterALoad)
{
    Write("main.iet", std::string(kThreeFrames) +
                          "[lyedit id=a mode=negative]\n"
                          "[flip]\n"
                          "[save file=slot.dat]\n"
                          "@\n"
                          "[load file=slot.dat]\n"
                          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame(1000);
    // Negative inverts each frame: red becomes 00FFFF, green FF00FF, blue FFFF00.
    ExpectColors(1000, {{50, 0x00FFFF}, {150, 0xFF00FF}, {250, 0xFFFF00}});
    EXPECT_EQ(Record("a").back(), "lyedit negative");
    game.Trigger(0);
    game.Frame(2000);
    // The same inverted colours after the load show the lyedit replayed on every frame.
    ExpectColors(2000, {{50, 0x00FFFF}, {150, 0xFF00FF}, {250, 0xFFFF00}});
    EXPECT_TRUE(game.Log().empty());
}

}  // namespace
}  // namespace quorvel::test
