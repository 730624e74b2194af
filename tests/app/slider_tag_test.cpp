// The slider and uidel tags in running games: a slider bound to a variable,
// replaced under its id, refused with the message when it lacks what it
// needs, removed by uidel (an unknown id is nothing), and not part of a
// saved slot.
#include <gtest/gtest.h>

#include <string>

#include "app/engine_game.h"
#include "layer/stage.h"
#include "layer/ui_slider.h"
#include "support/png_file.h"

namespace quorvel::test {
namespace {

// The log text counted once for each refused slider tag.
const char* const kRefused = "パラメータが不足しているか、間違っています。";

class SliderTag : public EngineGame {
protected:
    void SetUp() override
    {
        // The window is 320 by 16, wide enough for the 300-pixel track.
        Write("system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=16\n");
        // The horizontal track and knob are 300 and 20 wide; the vertical ones are 100 and 10
        // high.
        Picture("track.png", 300, 4);
        Picture("knob.png", 20, 4);
        Picture("vtrack.png", 4, 100);
        Picture("vknob.png", 4, 10);
    }

    void Picture(const std::string& name, int32_t width, int32_t height)
    {
        CSurface surface;
        // create returns false on success; a true result stops the test before the file is
        // written.
        ASSERT_FALSE(surface.create(width, height, ISurface::PIXEL_32, 0));
        surface.fill(0xFFFFFFFF);
        WritePng(m_dir / name, surface);
    }

    // Finds the object by id among the stage's extra objects; the result is null when the id is
    // absent or the object there is not a slider.
    std::shared_ptr<CUISlider> Slider(const std::string& id)
    {
        auto& objects = m_game->engine().Stage().ExtraObjects();
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : std::dynamic_pointer_cast<CUISlider>(it->second);
    }

    // Counts every log line that contains message, so each repeated report adds one.
    size_t Reports(const std::string& message)
    {
        size_t count = 0;
        for (const std::string& line : m_game->Log())
            if (line.find(message) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(SliderTag, ASliderStartsAtItsVariablesValue)
{
    Write("main.iet",
          "[var name=s.bgmvol data=500]\n"
          "[slider id=music x=10.5 y=2 width=300 background_path=track.png controller_path=knob.png "
          "var_min=0 var_max=1000 var_name=s.bgmvol]\n"
          "[slider id=down x=1 y=8 height=1 background_path=vtrack.png controller_path=vknob.png "
          "var_min=-10 var_max=10 var_name=f.none]\n"
          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    auto music = Slider("music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->getOrientation(), CUISlider::kHorizontal);
    EXPECT_EQ(music->getBackground()->getX(), 10.5f);
    // Value 500 of 0 to 1000 is halfway; the knob travels 300 - 20 = 280 pixels, so it sits 140
    // from the track's left edge.
    EXPECT_EQ(music->getController()->getX(), 10.5f + 140);
    auto down = Slider("down");
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->getOrientation(), CUISlider::kVertical);
    // The knob travels 100 - 10 = 90 pixels, and 0 in -10 to 10 is halfway, so it sits 45 below y
    // = 8.
    EXPECT_EQ(down->getController()->getY(), 8 + 45) << "an unset variable reads 0, halfway from -10 to 10";
    EXPECT_EQ(game.Int("s.bgmvol"), 500) << "making the slider writes nothing";
    EXPECT_TRUE(game.Log().empty());
}

TEST_F(SliderTag, ABadSliderIsReportedAndLeavesTheOneBefore)
{
    Write("main.iet",
          "[slider id=a x=0 y=0 width=1 background_path=track.png controller_path=knob.png var_max=10 var_name=f.v]\n"
          "[slider id=a x=5 y=0 background_path=track.png controller_path=knob.png var_max=10 var_name=f.v]\n"
          "[slider id=a x=5 y=0 width=1 background_path=missing.png controller_path=knob.png var_name=f.v]\n"
          "[slider id=a x=5 y=0 width=1 background_path=track.png var_name=f.v]\n"
          "[slider id=b x=5 y=0 height=1 background_path=track.png controller_path=missing.png]\n"
          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    // Four refusals: no width or height, a missing track picture, no controller_path, and a
    // missing knob picture.
    EXPECT_EQ(Reports(kRefused), 4u);
    ASSERT_NE(Slider("a"), nullptr);
    EXPECT_EQ(Slider("a")->getBackground()->getX(), 0) << "the first slider stays";
    EXPECT_EQ(Slider("b"), nullptr);
    // A refused tag does not stop the script, which still reaches its stop.
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
}

TEST_F(SliderTag, ASliderOfTheSameIdReplacesItAndUidelRemovesIt)
{
    Write("main.iet",
          "[slider id=a x=0 y=0 width=1 background_path=track.png controller_path=knob.png var_name=f.v]\n"
          "[slider id=b x=0 y=8 width=1 background_path=track.png controller_path=knob.png var_name=f.w]\n"
          "[slider id=a x=7 y=0 width=1 background_path=track.png controller_path=knob.png var_name=f.v]\n"
          "[uidel id=nothing]\n"
          "@\n"
          "[uidel id=a]\n"
          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    ASSERT_NE(Slider("a"), nullptr);
    EXPECT_EQ(Slider("a")->getBackground()->getX(), 7);
    // Two sliders, a and b, remain: replacing a kept one entry, and uidel with an unknown id
    // removes nothing.
    EXPECT_EQ(game.engine().Stage().ExtraObjects().size(), 2u) << "an unknown id takes nothing away";
    // Trigger 0 passes the click wait so the uidel after it runs.
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(Slider("a"), nullptr);
    EXPECT_NE(Slider("b"), nullptr);
    EXPECT_TRUE(game.Log().empty());
}

TEST_F(SliderTag, ALoadedSlotHasNoSliderUntilTheGameMakesOne)
{
    Write("main.iet",
          "[slider id=a x=0 y=0 width=1 background_path=track.png controller_path=knob.png var_name=f.v]\n"
          "[save file=slot.dat]\n"
          "@\n"
          "[load file=slot.dat]\n"
          "[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    ASSERT_NE(Slider("a"), nullptr);
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(Slider("a"), nullptr);
    // The slot holds no layer record, so after the load the stage has none.
    EXPECT_TRUE(game.engine().Stage().LayerRecords().empty());
}

}  // namespace
}  // namespace quorvel::test
