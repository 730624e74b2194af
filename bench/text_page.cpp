// A full page of a message layer: 400 body characters of Japanese prose with
// a ruby block about every twentieth unit, in the installed Gothic font at 24
// pixels, added, laid out and drawn into a 1280 x 720 software frame, plain
// or with every unit a link, and a frame of a page that stays. Cold
// rasterises every glyph of the page again (a new scene in a new font);
// warm finds them in the shared cache, as every later page of a game does.
//
// Measured on a 2-core Debian VM (Release, run from the repository root,
// median of 5, CPU time; a page is 468 glyphs: 400 body + 68 ruby, 160 distinct):
//   plain            cold 3.3 ms/page (142k chars/s)  warm 0.70 ms/page (660k chars/s)
//   shadow+outline   cold 5.5 ms/page  (85k chars/s)  warm 0.68 ms/page (690k chars/s)
// The font sources remember for 3 s which names the game data lacks, so a
// switch between the body and the ruby size costs no file-system calls and
// takes about 1% of a warm page. When every switch looked for the game-data
// font file and the .rft file again, the same page took 1.6 ms warm (plain)
// and 1.5 ms (shadow+outline), cold 3.7 and 5.3 ms.
//   missing face     0.8 ms/page: the layer asks for the face at every
// character; before installed-font answers were kept, every ask read the
// whole fontconfig configuration again (one fc-match run takes ~50 ms here).
// Links (every unit of the page a link of its own; median of 3, CPU time, in
// one run while another build shared the machine):
//   warm page        plain 0.41 ms, links 0.63 ms (1.5x: each character gets a
//                    box layer over the one white image of its size)
//   still frame      plain 0.13 ms, links 0.19 ms (1.4x: every box is
//                    hit-tested each frame and the lit link's boxes are drawn)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/software_renderer.h"
#include "base/matrix_2d.h"
#include "layer/layer_event.h"
#include "layer/scene.h"
#include "text/font_property.h"
#include "text/font_cache.h"
#include "text/font_renderer.h"
#include "text/linkable_text_layer.h"

namespace {

using namespace quorvel;

constexpr int kBodyCharacters = 400;
// Plain characters between two ruby blocks.
constexpr int kRunLength = 19;

struct Unit {
    std::string text;
    std::string ruby;  // empty: a plain run, added with addText
};

struct Page {
    std::vector<Unit> units;
    int32_t characters = 0;  // body and ruby: every glyph the layer draws
};

size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

std::vector<std::string> Utf8Characters(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); i += Utf8Length(static_cast<unsigned char>(text[i])))
        out.push_back(text.substr(i, Utf8Length(static_cast<unsigned char>(text[i]))));
    return out;
}

Page MakePage()
{
    static const char kProse[] =
        "雨の匂いがまだ残る石畳を、彼女は傘も差さずに歩いていた。街灯の光が水たまりに揺れて、"
        "遠くで電車の走る音が聞こえる。「もう帰らないの？」と私が尋ねると、彼女は少しだけ振り返り、"
        "困ったように笑った。「帰る場所なんて、最初からなかったのかもしれない」。その声は静かで、"
        "けれど不思議なほどはっきりと耳に届いた。古い本屋の軒先で雨宿りをしながら、私たちは昔の話をした。"
        "夏祭りの夜に見た花火のこと、川辺で拾った青い石のこと、二人で書きかけたまま終わらなかった手紙のこと。"
        "思い出は一つずつ灯りのように浮かんでは、また夜の中へ沈んでいった。";
    static const char* const kRuby[][2] = {
        {"漢字", "かんじ"}, {"物語", "ものがたり"}, {"黄昏", "たそがれ"}, {"紫陽花", "あじさい"},
        {"硝子", "がらす"}, {"陽炎", "かげろう"},   {"時雨", "しぐれ"},   {"蜻蛉", "とんぼ"},
        {"浴衣", "ゆかた"}, {"風鈴", "ふうりん"},   {"灯籠", "とうろう"}, {"細雪", "ささめゆき"},
    };
    const std::vector<std::string> prose = Utf8Characters(kProse);
    Page page;
    int32_t body = 0;
    size_t next = 0, ruby = 0;
    while (body < kBodyCharacters) {
        Unit run;
        for (int i = 0; i < kRunLength && body < kBodyCharacters; ++i, ++body) run.text += prose[next++ % prose.size()];
        page.characters += static_cast<int32_t>(Utf8Characters(run.text).size());
        page.units.push_back(std::move(run));
        const auto& word = kRuby[ruby++ % std::size(kRuby)];
        const int32_t base = static_cast<int32_t>(Utf8Characters(word[0]).size());
        if (body + base > kBodyCharacters) continue;
        page.units.push_back({word[0], word[1]});
        body += base;
        page.characters += base + static_cast<int32_t>(Utf8Characters(word[1]).size());
    }
    return page;
}

struct Scene {
    CFontCache fonts;
    CSoftwareRenderer frame;
    CScene scene{&frame};
    // The message layer as the engine makes it.
    std::unique_ptr<CLinkableTextLayer> layer;
    Page page = MakePage();
    // Every unit of the page is a link of its own.
    bool linked = false;

    explicit Scene(uint32_t style, bool links = false) : linked(links)
    {
        if (frame.initSize(1280, 720)) std::abort();
        layer = std::make_unique<CLinkableTextLayer>(std::make_shared<CFontRenderer>(fonts), &frame);
        layer->setScene(&scene);
        layer->setCharset(CFontRenderer::kUtf8);
        CFontProperty& p = layer->property();
        p.left = 90;
        p.top = 40;
        p.width = 1100;
        p.height = 640;
        p.size = 24;
        p.rubysize = 10;
        // A UTF-8 layer names its faces in UTF-8.
        p.face = p.rubyface = "ＭＳ ゴシック";
        p.color = 0xFFFFFF;
        p.shadowcolor = 0x000000;
        p.outlinecolor = 0x204060;
        p.style = style;
    }

    // One page as a game shows it: the old text goes, the new text is
    // placed, and the frame is drawn.
    void showPage()
    {
        layer->clearTextNow();
        for (const Unit& unit : page.units) {
            if (linked) layer->beginLink({});
            // Every unit must land on the page, or the figures would be for less text.
            const int32_t result = unit.ruby.empty() ? layer->addText(unit.text) : layer->addUnit(unit.text, unit.ruby);
            if (result < 0) std::abort();
            if (linked) layer->endLink();
        }
        layer->layout();
        frame.beginFrame();
        layer->update(CMatrix2D(), 1.0f);
        layer->draw(CMatrix2D(), 1.0f);
        frame.present();
        if (layer->charCount() != page.characters) std::abort();
    }
};

void Report(benchmark::State& state, const Scene& scene)
{
    state.SetItemsProcessed(state.iterations() * scene.page.characters);
    state.counters["glyphs"] = static_cast<double>(scene.fonts.CachedGlyphs());
}

void Cold(benchmark::State& state, uint32_t style)
{
    Scene scene(style);
    for (auto _ : state) {
        state.PauseTiming();
        scene.fonts.ResetCaches();
        state.ResumeTiming();
        scene.showPage();
    }
    Report(state, scene);
}

void Warm(benchmark::State& state, uint32_t style)
{
    Scene scene(style, state.range(0) != 0);
    scene.fonts.ResetCaches();
    scene.showPage();
    for (auto _ : state) scene.showPage();
    Report(state, scene);
}

// A page in a face no source has: the layer makes no characters, but asks
// the sources again at every character. Each installed-font answer is kept,
// so the page costs a lookup in that memo per character (the first ask of a
// family reads the fontconfig configuration: tens of milliseconds).
void MissingFace(benchmark::State& state)
{
    Scene scene(0);
    scene.layer->property().face = scene.layer->property().rubyface = "Quorvel No Such Face";
    for (auto _ : state) {
        scene.layer->clearTextNow();
        for (const Unit& unit : scene.page.units)
            if ((unit.ruby.empty() ? scene.layer->addText(unit.text) : scene.layer->addUnit(unit.text, unit.ruby)) < 0)
                std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kBodyCharacters);
}
BENCHMARK(MissingFace)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Cold, plain, 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Warm, plain, 0u)->Arg(0)->Arg(1)->ArgName("links")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cold, shadow_outline, uint32_t{CFontProperty::kShadow | CFontProperty::kOutline})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Warm, shadow_outline, uint32_t{CFontProperty::kShadow | CFontProperty::kOutline})
    ->Arg(0)
    ->ArgName("links")
    ->Unit(benchmark::kMillisecond);

// A frame of a page that stays: the tweens, the update pass with the pointer
// resting on the first unit, and the drawing. With links the update hit-tests
// every character's box and the first link pulses, its boxes drawn over its
// glyphs.
void StillFrame(benchmark::State& state)
{
    Scene scene(0, state.range(0) != 0);
    scene.fonts.ResetCaches();
    scene.showPage();
    CLayerEventContext context;
    CLayerEventContext::CScope scope(scene.scene, context);
    CPointerState pointer;
    scene.layer->update(CMatrix2D(), 1.0f);  // new boxes take the pointer as they find it
    pointer.game = CPointF(100, 60);
    context.setPointer(pointer);
    uint32_t now = 1000;
    for (auto _ : state) {
        scene.scene.tweens().update(now += 16);
        scene.layer->update(CMatrix2D(), 1.0f);
        scene.frame.beginFrame();
        scene.layer->draw(CMatrix2D(), 1.0f);
        scene.frame.present();
    }
    if (scene.linked && (scene.layer->links().empty() || !scene.layer->links()[0]->hovered)) std::abort();
    state.SetItemsProcessed(state.iterations() * scene.page.characters);
}
BENCHMARK(StillFrame)->Arg(0)->Arg(1)->ArgName("links")->Unit(benchmark::kMillisecond);

}  // namespace
