// The backlog: opening the page view on a backlog of 100 pages (the newest
// page of four lines of Japanese prose rebuilt from its tags and drawn into a
// 1280 x 720 software frame), cold (a new font cache: every glyph rasterised
// again, as the first time a game opens it) and warm; and one frame of the
// scroll view holding 20 one-line pages while it moves a pixel a frame. The
// aim for the cold page view is one frame, 16 ms.
//
// Measured on a 2-core Debian VM (RelWithDebInfo, median of 3, wall time,
// while another build and a fuzzing campaign shared the machine):
//   page view, cold   10.5 ms (the glyphs of ~120 characters rasterised)
//   page view, warm   0.14 ms (the page replayed from its tags and drawn)
//   scroll frame      0.36 ms with 19 of the 20 pages in sight and moving
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/matrix_2d.h"
#include "layer/scene.h"
#include "render/software_renderer.h"
#include "text/backlog.h"
#include "text/font_cache.h"
#include "text/font_renderer.h"
#include "text/linkable_text_layer.h"

namespace {

using namespace quorvel;

const char* const kLines[] = {
    "雨の匂いがまだ残る石畳を、彼女は傘も差さずに歩いていた。",
    "街灯の光が水たまりに揺れて、遠くで電車の走る音が聞こえる。",
    "「もう帰らないの？」と私が尋ねると、彼女は少しだけ振り返り、",
    "困ったように笑った。「帰る場所なんて、最初からなかったのかもしれない」",
};

struct Scene {
    std::unique_ptr<CFontCache> fonts = std::make_unique<CFontCache>();
    CSoftwareRenderer frame;
    CScene scene{&frame};
    std::shared_ptr<CBackLog> backlog = std::make_shared<CBackLog>();

    Scene()
    {
        if (frame.initSize(1280, 720)) std::abort();
        backlog->setScene(&scene);
        backlog->setLayerMaker([this] { return MakeLayer(); });
        backlog->setViewArea([] { return CBackLog::CRect{0, 0, 1279, 719}; });
    }

    std::shared_ptr<CLinkableTextLayer> MakeLayer()
    {
        auto layer = std::make_shared<CLinkableTextLayer>(std::make_shared<CFontRenderer>(*fonts), &frame);
        layer->setScene(&scene);
        layer->setCharset(CFontRenderer::kUtf8);
        CFontProperty& p = layer->property();
        p.left = 90;
        p.top = 40;
        p.width = 1100;
        p.height = 640;
        p.size = 24;
        p.rubysize = 10;
        p.face = p.rubyface = "ＭＳ ゴシック";
        p.color = 0xFFFFFF;
        return layer;
    }

    // pages pages of lines lines each, recorded as rp hands them over.
    void Fill(int pages, int lines)
    {
        for (int i = 0; i < pages; ++i) {
            auto shown = MakeLayer();
            std::vector<CScriptBlock> tags;
            for (int l = 0; l < lines; ++l) {
                if (l > 0) {
                    tags.push_back(CScriptBlock("rt"));
                    shown->newLine(false);
                }
                tags.push_back(CScriptBlock("print", {{"data", kLines[l % 4]}}));
                shown->addText(kLines[l % 4]);
            }
            backlog->addPage({shown->property()}, tags, true, "", shown.get());
        }
    }

    void Draw(IDisplayObject& object)
    {
        frame.beginFrame();
        object.update(CMatrix2D(), 1.0f);
        object.draw(CMatrix2D(), 1.0f);
    }
};

void BM_OpenPageView(benchmark::State& state, bool cold)
{
    Scene scene;
    scene.Fill(100, 4);
    auto view = scene.MakeLayer();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            scene.fonts = std::make_unique<CFontCache>();
            view = scene.MakeLayer();
            state.ResumeTiming();
        }
        if (scene.backlog->openPageView(view)) std::abort();
        scene.Draw(*view);
        state.PauseTiming();
        scene.backlog->closeView();
        view->clearTextNow();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_OpenPageView, cold, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenPageView, warm, false)->Unit(benchmark::kMillisecond);

void BM_ScrollViewFrame(benchmark::State& state)
{
    Scene scene;
    scene.Fill(20, 1);
    scene.backlog->setMargins(10, 4, 10);
    if (scene.backlog->unbind()) std::abort();
    scene.Draw(*scene.backlog);  // laid out
    const float bottom = scene.backlog->scrollMax();
    float top = bottom;
    for (auto _ : state) {
        top = top >= 0 ? bottom : top + 1;
        scene.backlog->setY(top);
        scene.Draw(*scene.backlog);
    }
    state.counters["pages_shown"] = scene.backlog->lastShown() - scene.backlog->firstShown() + 1;
}
BENCHMARK(BM_ScrollViewFrame)->Unit(benchmark::kMillisecond);

}  // namespace
