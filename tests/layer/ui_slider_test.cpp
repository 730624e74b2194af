// Sliders on a stage: setting one up from its parameter map, where the knob
// starts, dragging it with the pointer of the stage's update pass (the
// arithmetic, pinning at the ends, presses off the track, movement across
// the axis), the cases with no room to slide, and the drawing above the tree.
#include "layer/ui_slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fs/file.h"
#include "layer/stage.h"
#include "render/software_renderer.h"
#include "support/png_file.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

class Slider : public ::testing::Test {
protected:
    Slider()
    {
        CStage::CSettings settings;
        settings.gameWidth = 320;
        settings.gameHeight = 120;
        stage = std::make_unique<CStage>(0, settings, std::make_shared<CFileFactory>(),
                                         std::make_unique<CSoftwareRenderer>());
        Image("track.png", 300, 4, 0xFF0000);
        Image("knob.png", 20, 4, 0xFFFFFF);
        Image("vtrack.png", 4, 100, 0x0000FF);
        Image("vknob.png", 4, 10, 0x00FF00);
    }

    // A PNG of one opaque colour in the scratch folder.
    void Image(const std::string& name, int32_t width, int32_t height, uint32_t color)
    {
        CSurface surface;
        ASSERT_FALSE(surface.create(width, height, ISurface::PIXEL_32, 0));
        surface.fill(0xFF000000 | color);
        test::WritePng(m_dir / name, surface);
    }

    // The map the slider tag makes: a horizontal 300-pixel track at 10, 2
    // with a 20-pixel knob, values 0..100, starting at 0.
    CUISlider::ParameterMap Parameters()
    {
        return {{"x", 10.0f},
                {"y", 2.0f},
                {"width", int32_t{0}},
                {"background_path", m_dir / "track.png"},
                {"controller_path", m_dir / "knob.png"},
                {"var_min", int32_t{0}},
                {"var_max", int32_t{100}},
                {"var_now", int32_t{0}},
                {"onslide", CUISlider::SlideHandler([this](int32_t v) { written.push_back(v); })}};
    }

    CUISlider::ParameterMap Vertical()
    {
        CUISlider::ParameterMap p = Parameters();
        p.erase("width");
        p["height"] = int32_t{5};
        p["background_path"] = m_dir / "vtrack.png";
        p["controller_path"] = m_dir / "vknob.png";
        return p;
    }

    // A slider set up from p and put on the stage; null when setup failed.
    std::shared_ptr<CUISlider> Make(const CUISlider::ParameterMap& p)
    {
        auto slider = std::make_shared<CUISlider>(stage->Renderer(), stage->Loaders());
        if (slider->setup(p)) return nullptr;
        stage->ExtraObjects()["s"] = slider;
        return slider;
    }

    // One update pass with the pointer at x, y (client and game points are
    // the same: the frame is the game's size).
    void Pointer(int x, int y, bool held, bool pressed = false)
    {
        CPointerState pointer;
        pointer.game = CPointF(static_cast<float>(x), static_cast<float>(y));
        pointer.client = CPoint(x, y);
        pointer.held = held;
        pointer.pressed = pressed;
        stage->Events().setPointer(pointer);
        stage->Update();
    }
    void Press(int x, int y) { Pointer(x, y, true, true); }
    void Drag(int x, int y) { Pointer(x, y, true); }
    void Release(int x, int y) { Pointer(x, y, false); }

    uint32_t FramePixel(int32_t x, int32_t y)
    {
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage->Renderer()).getPixel(CPoint(x, y))) &
               0xFFFFFF;
    }

    test::TempDir m_dir;
    std::unique_ptr<CStage> stage;
    std::vector<int32_t> written;
};

TEST_F(Slider, SetupPlacesTrackAndKnobFromTheStartValue)
{
    CUISlider::ParameterMap p = Parameters();
    p["var_now"] = int32_t{50};
    auto slider = Make(p);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getOrientation(), CUISlider::kHorizontal);
    EXPECT_EQ(slider->getTrack(), 280);
    EXPECT_EQ(slider->getBackground()->getX(), 10);
    EXPECT_EQ(slider->getBackground()->getY(), 2);
    EXPECT_EQ(slider->getController()->getX(), 10 + 140);
    EXPECT_EQ(slider->getController()->getY(), 2);
    EXPECT_TRUE(written.empty()) << "setting up writes nothing";

    // No clamping: a start value beyond the range puts the knob beyond the track.
    p["var_now"] = int32_t{200};
    EXPECT_EQ(Make(p)->getController()->getX(), 10 + 560);

    auto vertical = Make(Vertical());
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->getOrientation(), CUISlider::kVertical);
    EXPECT_EQ(vertical->getTrack(), 90);
}

TEST_F(Slider, SetupFailsWithoutWhatItNeeds)
{
    struct Case {
        const char* what;
        std::function<void(CUISlider::ParameterMap&)> change;
    };
    const Case cases[] = {
        {"neither width nor height", [](auto& p) { p.erase("width"); }},
        {"no track image", [this](auto& p) { p["background_path"] = m_dir / "missing.png"; }},
        {"no knob image", [this](auto& p) { p["controller_path"] = m_dir / "missing.png"; }},
        {"a track image that is no image", [this](auto& p) {
             test::WriteFile(m_dir / "text.png", "not a picture");
             p["background_path"] = m_dir / "text.png";
         }},
        {"no var_now", [](auto& p) { p.erase("var_now"); }},
        {"no onslide", [](auto& p) { p.erase("onslide"); }},
        {"no x", [](auto& p) { p.erase("x"); }},
        {"a range that is not a number", [](auto& p) { p["var_max"] = std::string("100"); }},
    };
    for (const Case& c : cases) {
        CUISlider::ParameterMap p = Parameters();
        c.change(p);
        CUISlider slider(stage->Renderer(), stage->Loaders());
        EXPECT_TRUE(slider.setup(p)) << c.what;
    }
    CUISlider::ParameterMap p = Parameters();
    p["height"] = int32_t{1};
    CUISlider both(stage->Renderer(), stage->Loaders());
    ASSERT_FALSE(both.setup(p));
    EXPECT_EQ(both.getOrientation(), CUISlider::kHorizontal) << "width wins over height";
}

TEST_F(Slider, DraggingTheKnobCentreHalfwayWritesHalfTheRange)
{
    auto slider = Make(Parameters());
    ASSERT_NE(slider, nullptr);
    Press(25, 3);
    EXPECT_TRUE(slider->isDragging());
    EXPECT_TRUE(written.empty()) << "the press itself moves nothing";
    // The pointer's pixel centre 150.5 pixels right of the track's left
    // edge: the knob, centred on it, starts at 140.5 along the 280-pixel
    // track, and 140.5 * 100 / 280 truncates to 50.
    Drag(160, 3);
    EXPECT_EQ(slider->getController()->getX(), 10 + 140.5f);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.back(), 50);
    Release(160, 3);
    EXPECT_FALSE(slider->isDragging());
}

TEST_F(Slider, DraggingBeyondEitherEndPinsTheKnobAndWritesThatEnd)
{
    auto slider = Make(Parameters());
    Press(100, 3);
    struct Step {
        int x;
        float knob;
        int32_t value;
    };
    // The knob's left edge is the pointer's pixel centre less 10.
    for (const Step& s : {Step{319, 290, 100}, Step{-40, 10, 0}, Step{309, 290, 100}, Step{19, 10, 0},
                          Step{300, 290, 100}, Step{299, 289.5f, 99}, Step{20, 10.5f, 0}}) {
        Drag(s.x, 3);
        EXPECT_EQ(slider->getController()->getX(), s.knob) << "pointer at " << s.x;
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), s.value) << "pointer at " << s.x;
    }
}

TEST_F(Slider, APressOffTheTrackNeverDrags)
{
    auto slider = Make(Parameters());
    // Left of where the centred knob could start, right of where it could
    // end, below and above the track. The pixel centres of the track's last
    // row and of the pointer one past the knob's last start lie beyond the
    // inclusive bottom and right edges.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{12, 3}, {19, 3}, {319, 3}, {100, 6}, {100, 5}, {100, 1}}) {
        Press(x, y);
        Drag(150, 3);
        Drag(200, 4);
        Release(200, 4);
    }
    // A button held since before the slider saw it go down.
    Drag(150, 3);
    Drag(200, 3);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(slider->getController()->getX(), 10);
    // The corners that do count: the centred knob's left at 308.5 and at
    // 10.5, on the rows of centre 4.5 and 2.5.
    Press(318, 4);
    EXPECT_TRUE(slider->isDragging());
    Release(318, 4);
    Press(20, 2);
    EXPECT_TRUE(slider->isDragging());
}

TEST_F(Slider, OnlyMovementAlongTheAxisWrites)
{
    auto slider = Make(Parameters());
    Press(100, 3);
    Drag(150, 3);
    ASSERT_EQ(written.size(), 1u);
    Drag(150, 40);
    Drag(150, 0);
    Drag(150, 3);
    EXPECT_EQ(written.size(), 1u) << "up and down changes nothing";
    Drag(151, 40);
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(Slider, AVerticalSliderWorksDownItsTrack)
{
    // Track 4 x 100 at 10, 2 and a knob 10 high: 90 pixels to slide.
    auto slider = Make(Vertical());
    Press(11, 10);
    Drag(11, 52);
    // Pointer centre 52.5, knob top 47.5: 45.5 * 100 / 90 truncates to 50.
    EXPECT_EQ(slider->getController()->getY(), 47.5f);
    EXPECT_EQ(slider->getController()->getX(), 10);
    EXPECT_EQ(written.back(), 50);
    Drag(11, 119);
    EXPECT_EQ(written.back(), 100);
    EXPECT_EQ(slider->getController()->getY(), 92);
    const size_t count = written.size();
    Drag(60, 119);
    EXPECT_EQ(written.size(), count) << "sideways changes nothing";
}

TEST_F(Slider, AnInvertedRangeRunsFromMinimumToMaximumAlongTheTrack)
{
    CUISlider::ParameterMap p = Parameters();
    p["var_min"] = int32_t{100};
    p["var_max"] = int32_t{0};
    p["var_now"] = int32_t{25};
    auto slider = Make(p);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getController()->getX(), 10 + 210) << "25 is three quarters from 100 to 0";
    Press(100, 3);
    Drag(319, 3);
    EXPECT_EQ(written.back(), 0);
    Drag(0, 3);
    EXPECT_EQ(written.back(), 100);
    Drag(160, 3);
    EXPECT_EQ(written.back(), 50) << "100 + trunc(140.5 * -100 / 280)";
}

TEST_F(Slider, NoRoomToSlideKeepsTheKnobAtTheStartAndWritesTheMinimum)
{
    // A range of 0, a knob as long as the track and one longer than it.
    CUISlider::ParameterMap none = Parameters();
    none["var_min"] = none["var_max"] = none["var_now"] = int32_t{7};
    Image("wide.png", 300, 4, 0xFFFFFF);
    Image("wider.png", 320, 4, 0xFFFFFF);
    CUISlider::ParameterMap full = Parameters();
    full["controller_path"] = m_dir / "wide.png";
    full["var_now"] = int32_t{60};
    full["var_min"] = int32_t{3};
    CUISlider::ParameterMap over = full;
    over["controller_path"] = m_dir / "wider.png";
    for (const auto& p : {none, full, over}) {
        written.clear();
        auto slider = Make(p);
        ASSERT_NE(slider, nullptr);
        const int32_t minimum = std::any_cast<int32_t>(p.at("var_min"));
        EXPECT_EQ(slider->getController()->getX(), 10);
        Press(200, 3);
        Drag(250, 3);
        Drag(20, 3);
        EXPECT_EQ(slider->getController()->getX(), 10);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], minimum);
        EXPECT_EQ(written[1], minimum);
        Release(20, 3);
    }
}

TEST_F(Slider, HugeRangesNeitherOverflowNorLoseTheirEnds)
{
    CUISlider::ParameterMap p = Parameters();
    p["var_min"] = int32_t{INT32_MIN};
    p["var_max"] = int32_t{INT32_MAX};
    p["var_now"] = int32_t{0};
    auto slider = Make(p);
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(slider->getController()->getX(), 10 + 140, 0.01);
    Press(100, 3);
    Drag(319, 3);
    EXPECT_EQ(written.back(), INT32_MAX);
    Drag(0, 3);
    EXPECT_EQ(written.back(), INT32_MIN);
}

TEST_F(Slider, IsDrawnAboveTheLayerTree)
{
    auto background = stage->Renderer().createSurface();
    ASSERT_FALSE(background->create(320, 120, ISurface::PIXEL_32, 0));
    background->fill(0x204060);
    auto layer = stage->Renderer().createLayer();
    layer->setSurface(background);
    ASSERT_FALSE(stage->Root()->setLayer("bg", stage->NewImageLayer(layer)));
    stage->Commit();
    Make(Parameters());
    stage->Draw();
    EXPECT_EQ(FramePixel(5, 3), 0x204060u);
    EXPECT_EQ(FramePixel(10, 2), 0xFFFFFFu) << "the knob at the start";
    EXPECT_EQ(FramePixel(29, 5), 0xFFFFFFu);
    EXPECT_EQ(FramePixel(30, 2), 0xFF0000u) << "the track beside it";
    EXPECT_EQ(FramePixel(309, 5), 0xFF0000u);
    EXPECT_EQ(FramePixel(310, 5), 0x204060u);
    Press(25, 3);
    Drag(200, 3);  // the knob's left edge at 190.5
    stage->Draw();
    EXPECT_EQ(FramePixel(10, 2), 0xFF0000u);
    EXPECT_EQ(FramePixel(191, 3), 0xFFFFFFu);
    EXPECT_EQ(FramePixel(209, 3), 0xFFFFFFu);
    EXPECT_EQ(FramePixel(211, 3), 0xFF0000u);
}

}  // namespace
}  // namespace quorvel
