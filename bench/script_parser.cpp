// Parsing a 20 MB Shift_JIS scenario (text lines, tags with parameters,
// labels, comments) against a plain scan of the same bytes, and loading its
// compiled form.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "script/compiled_script.h"
#include "script/quorvel_parser.h"

namespace {

using namespace quorvel;

constexpr size_t kScenarioBytes = 20u << 20;

// A Shift_JIS character: mostly hiragana, some kanji, now and then one whose
// second byte is '[', ']' or '\'.
void PutCharacter(std::string& out, std::mt19937& random)
{
    const uint32_t pick = random() % 100;
    if (pick < 60) {
        out += '\x82';
        out += static_cast<char>(0x9F + random() % 83);
    } else if (pick < 95) {
        out += static_cast<char>(0x88 + random() % 8);
        out += static_cast<char>(0x9F + random() % 90);
    } else {
        out += '\x83';
        out += "[]\\"[random() % 3];
    }
}

const std::string& Scenario()
{
    static const std::string scenario = [] {
        std::mt19937 random(1234);
        std::string out;
        out.reserve(kScenarioBytes + 256);
        int scene = 0;
        while (out.size() < kScenarioBytes) {
            const uint32_t kind = random() % 20;
            if (kind < 10) {
                out += "\x81\x75";  // an opening corner bracket
                const int length = 10 + static_cast<int>(random() % 30);
                for (int i = 0; i < length; ++i) PutCharacter(out, random);
                out += (random() % 3 == 0) ? "\x81\x76@\n" : "\x81\x76\n";
            } else if (kind < 15) {
                static const char* const tags[] = {
                    "[lyc layer=bg file=\"bg/room01.png\" x=0 y=0 opacity=255]\n",
                    "[font size=24 color=0xffffff bold=1]\n",
                    "[wait time=500 input=1]\n",
                    "[seplay ch=1 file=se\\door.ogg loop=0 volume=80]\n",
                    "[trans time=800 rule=rule01 vague=64]\n",
                };
                out += tags[random() % 5];
            } else if (kind < 16) {
                out += "*scene" + std::to_string(scene++) + "\n";
            } else if (kind < 18) {
                out += (kind == 16) ? "; a note for the writers\n" : "// another note\n";
            } else if (kind < 19) {
                out += "[if estimate=1]\n[jump label=next]\n[/if]\n";
            } else {
                out += "\n";
            }
        }
        return out;
    }();
    return scenario;
}

// The C allocator keeps small freed chunks aside and merges them all at the
// next large request. After a script's million blocks are freed that merge
// is the freeing's own cost: it is made to happen here, outside the timing,
// instead of in the next parse.
void SettleAllocator()
{
    void* large = std::malloc(4096);
    benchmark::DoNotOptimize(large);
    std::free(large);
}

// The ceiling: every byte looked at once, a Shift_JIS lead byte stepping over
// its trail byte, newlines and brackets counted. No parser can do less.
void BM_PlainScan(benchmark::State& state)
{
    const std::string& text = Scenario();
    for (auto _ : state) {
        size_t lines = 0, brackets = 0;
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                i += 2;
                continue;
            }
            lines += c == '\n';
            brackets += c == '[';
            ++i;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(brackets);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

// The scanner alone, configured as the engine's parser, with callbacks that
// keep nothing: what the syntax costs before any block is built.
class CScanOnly : public CScriptParser {
public:
    CScanOnly()
    {
        AddCharCommand('@');
        SetLineHeads("*");
        AddTagBrackets('[', ']');
        AddLineComment("//");
        AddLineComment(";");
        AddBlockComment("/*", "*/");
        SetLineTagsFromLetters(true);
        SetEscape('\\');
    }
};

void BM_ScanOnly(benchmark::State& state)
{
    const std::string& text = Scenario();
    for (auto _ : state) {
        CScanOnly scanner;
        scanner.SetText(text, CScriptParser::CharRule::ShiftJis);
        scanner.Parse();
        benchmark::DoNotOptimize(scanner.GetLine());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state)
{
    const std::string& text = Scenario();
    size_t blocks = 0;
    for (auto _ : state) {
        auto parser = std::make_unique<CQuorvelParser>();
        parser->SetText(text, CScriptParser::CharRule::ShiftJis);
        parser->Parse();
        blocks = parser->GetBlocks().size();
        benchmark::DoNotOptimize(blocks);
        // The engine keeps a parsed script until its caches are cleared:
        // freeing the blocks is no part of parsing.
        state.PauseTiming();
        parser.reset();
        SettleAllocator();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Loading the compiled form; bytes are those of the source it stands for, so
// the figure compares directly with parsing.
void BM_LoadCompiled(benchmark::State& state)
{
    const std::string& text = Scenario();
    const std::string compiled = [&text] {
        CQuorvelParser parser;
        parser.SetText(text, CScriptParser::CharRule::ShiftJis);
        parser.Parse();
        return CCompiledScript::Write(parser.GetBlocks(), parser.GetLabels());
    }();
    for (auto _ : state) {
        std::vector<CScriptBlock> blocks;
        ScriptLabels labels;
        if (CCompiledScript::Read(compiled, blocks, labels)) state.SkipWithError("compiled script did not read");
        benchmark::DoNotOptimize(blocks.data());
        state.PauseTiming();
        blocks = {};
        labels = {};
        SettleAllocator();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["compiled_MB"] = static_cast<double>(compiled.size()) / (1 << 20);
}
BENCHMARK(BM_LoadCompiled)->Unit(benchmark::kMillisecond);

}  // namespace
