// Glyphs of a message layer: 400 distinct kanji from the installed Gothic
// font (24 pixels, with shadow and outline), rendered from nothing (every
// glyph rasterised, composed and packed into the atlas) and again from the
// shared cache, as a second page of the same text finds them.
#include <benchmark/benchmark.h>

#include <vector>

#include "text/font_cache.h"
#include "text/font_renderer.h"

namespace {

using namespace quorvel;

constexpr int kGlyphs = 400;

// The first kGlyphs Shift_JIS kanji of the first level, from 0x889F.
std::vector<uint32_t> Kanji()
{
    std::vector<uint32_t> codes;
    for (uint32_t lead = 0x88; codes.size() < kGlyphs; ++lead)
        for (uint32_t trail = 0x40; trail <= 0xFC && codes.size() < kGlyphs; ++trail)
            if (trail != 0x7F && (lead != 0x88 || trail >= 0x9F)) codes.push_back(lead * 256 + trail);
    return codes;
}

CFontRenderer MakeRenderer(CFontCache& fonts)
{
    CFontRenderer renderer(fonts);
    renderer.setShadow(true);
    renderer.setOutline(true);
    if (renderer.setFont("ＭＳ ゴシック", 24, false, false, false, false)) std::abort();
    return renderer;
}

void Cold(benchmark::State& state)
{
    CFontCache fonts;
    CFontRenderer renderer = MakeRenderer(fonts);
    const std::vector<uint32_t> codes = Kanji();
    for (auto _ : state) {
        state.PauseTiming();
        fonts.ResetCaches();
        state.ResumeTiming();
        for (uint32_t code : codes)
            benchmark::DoNotOptimize(renderer.renderGlyph(code, 0xFFFFFFFF, 0xFF000000, 0xFF204060));
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(Cold)->Unit(benchmark::kMillisecond);

void Warm(benchmark::State& state)
{
    CFontCache fonts;
    CFontRenderer renderer = MakeRenderer(fonts);
    const std::vector<uint32_t> codes = Kanji();
    fonts.ResetCaches();
    for (uint32_t code : codes) renderer.renderGlyph(code, 0xFFFFFFFF, 0xFF000000, 0xFF204060);
    for (auto _ : state)
        for (uint32_t code : codes)
            benchmark::DoNotOptimize(renderer.renderGlyph(code, 0xFFFFFFFF, 0xFF000000, 0xFF204060));
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(Warm)->Unit(benchmark::kMicrosecond);

}  // namespace
