// Every script example in docs/ runs: each fenced block that reads as a
// script is played for a few frames in a game of its own (clicking at every
// click wait), and none may report an unknown tag, a parse error or a bad
// parameter. The pictures and sounds an example names are made for it (small
// plain ones); labels and files it only jumps to are not there, so the
// messages about missing targets (and the layers a fragment works on) are
// let through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/engine_game.h"
#include "gfx/surface.h"
#include "support/png_file.h"
#include "support/wave_file.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

struct CExample {
    std::string page;
    int line = 0;
    std::string script;
};

// A line a script may start with: a tag, a click wait, a label, a comment,
// or text that is not ASCII (the examples' text is Japanese).
bool ScriptLine(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return true;
    const unsigned char c = static_cast<unsigned char>(line[first]);
    return c == '[' || c == '@' || c == '*' || c == ';' || c >= 0x80;
}

std::vector<CExample> ScriptExamples()
{
    std::vector<CExample> examples;
    for (const auto& entry : fs::directory_iterator(SourcePath("docs"))) {
        if (entry.path().extension() != ".md") continue;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        bool inBlock = false, plain = false;
        CExample current;
        while (std::getline(in, line)) {
            ++number;
            if (line.rfind("```", 0) == 0) {
                if (!inBlock) {
                    inBlock = true;
                    plain = line == "```";  // sh, c, lua, ini blocks are not scripts
                    current = CExample{entry.path().filename().string(), number + 1, ""};
                    continue;
                }
                inBlock = false;
                if (plain && !current.script.empty()) examples.push_back(current);
                continue;
            }
            if (!inBlock || !plain) continue;
            if (!ScriptLine(line)) {
                plain = false;  // an input script, a log, a listing
                continue;
            }
            current.script += line + "\n";
        }
    }
    return examples;
}

bool Tolerated(const std::string& line)
{
    // An example may be a fragment that works on layers made before it.
    for (const char* message : {"指定された場所は見つかりません。", "指定されたfunctionが見つかりません",
                                "指定されたレイヤーが見つかりません。"})
        if (line.find(message) != std::string::npos) return true;
    return false;
}

class DocExamples : public EngineGame {
protected:
    // Writes an 8 x 8 picture for every image an example names, and a short
    // sound for every sound.
    void MakeNamedFiles(const std::string& script)
    {
        for (const char* key : {" file=", " mask=", " rule=", " src=", " background_path=", " controller_path="}) {
            for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + 1)) {
                size_t begin = at + std::string(key).size();
                const bool quoted = begin < script.size() && script[begin] == '"';
                if (quoted) ++begin;
                const size_t end = script.find_first_of(quoted ? "\"" : " ]", begin);
                std::string name = script.substr(begin, end - begin);
                if (name.empty() || name[0] == '$') continue;
                for (char& c : name)
                    if (c == '\\') c = '/';
                const std::string extension = fs::path(name).extension().string();
                if (extension == ".iet" || extension == ".lua" || extension == ".dat") continue;
                if (extension == ".txt") {
                    fs::create_directories(fs::path(m_dir / name).parent_path());
                    Write(name, "text");
                    continue;
                }
                if (extension == ".wav" || extension == ".ogg") {
                    Write(name, ConstantWave(1, 100, 1000));
                    continue;
                }
                CSurface image;
                ASSERT_FALSE(image.create(8, 8, std::string(key) == " mask=" || std::string(key) == " rule=" ? ISurface::PIXEL_8 : ISurface::PIXEL_32_ALPHA,
                                          0xFF808080));
                fs::create_directories(fs::path(m_dir / name).parent_path());
                WritePng(m_dir / (extension.empty() ? name + ".png" : name), image);
            }
        }
    }
};

TEST_F(DocExamples, EveryScriptExampleRunsWithoutAnError)
{
    const std::vector<CExample> examples = ScriptExamples();
    ASSERT_GT(examples.size(), 10u) << "the examples were not found";
    for (const CExample& example : examples) {
        SCOPED_TRACE(example.page + ":" + std::to_string(example.line) + "\n" + example.script);
        Write("main.iet", example.script);
        MakeNamedFiles(example.script);
        CEngineHarness& game = Game();
        for (int frame = 0; frame < 60 && !game.Ended(); ++frame) {
            if (game.engine().Runner().Status() == CCaret::STATUS_CLICK_WAIT) game.Trigger(0);
            game.Frame();
        }
        for (const std::string& line : game.Log()) EXPECT_TRUE(Tolerated(line)) << line;
    }
}

}  // namespace
}  // namespace quorvel::test
