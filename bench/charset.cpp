// Shift_JIS to UTF-8 throughput on scenario text (to_utf8 and the glyph path),
// against one call of the C library's converter over the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/iconv_converter.h"
#include "vars/charset_conversion.h"

namespace {

// A scene as authors write it: dialogue in kanji and kana with full-width
// punctuation, half-width katakana, tags and line breaks, about 1 MB in all.
const std::string& ScenarioText()
{
    static const std::string text = [] {
        const std::string scene =
            "[cm]\n[ruby text=\"さくら\"]桜の花びらが舞う坂道を、私はゆっくりと歩いていた。[r]\n"
            "「おはよう！　今日も早いね」[l][r]\n"
            "振り返ると、幼なじみの美咲が笑顔で手を振っている。ｺﾝﾋﾞﾆの袋を提げて。[p]\n"
            "[font size=24 color=0xFFFFFF]……昨日の約束、覚えてる？[resetfont]\n"
            "「もちろん。放課後、図書室で待ち合わせだったよね」[l][r]\n"
            "窓の外では、春の風が校庭の木々を揺らしていた。ＡＢＣ１２３、第３章。[p]\n";
        const std::string sjis = quorvel::charset::Utf8ToShiftJis(scene);
        std::string all;
        while (all.size() < (1u << 20)) all += sjis;
        return all;
    }();
    return text;
}

void ShiftJisToUtf8(benchmark::State& state)
{
    const std::string& text = ScenarioText();
    for (auto _ : state) benchmark::DoNotOptimize(quorvel::charset::ShiftJisToUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ShiftJisToUtf8);

// The two-step route through a UTF-16 string, which the direct loop replaces.
void ShiftJisToUtf16ToUtf8(benchmark::State& state)
{
    const std::string& text = ScenarioText();
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::charset::Utf16ToUtf8(quorvel::charset::ShiftJisToUtf16(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ShiftJisToUtf16ToUtf8);

void IconvReference(benchmark::State& state)
{
    const std::string& text = ScenarioText();
    quorvel::platform::CIconvConverter converter("UTF-8", "CP932");
    std::string out;
    for (auto _ : state) {
        if (converter.Convert(text, out)) state.SkipWithError("no CP932 converter");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(IconvReference);

}  // namespace
