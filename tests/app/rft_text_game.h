// Message-text games with a font of the game's own: letters and digits 10
// pixels wide from .rft files in the game folder, so no installed font
// decides a layout. A line is size + rubysize = 18 pixels thick, so two lines
// fit in a height of 40 and four characters in a width of 45.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_harness.h"
#include "support/test_support.h"
#include "text/glyph_fixtures.h"
#include "text/rendered_font.h"

namespace quorvel::test {

class RftTextGame : public ::testing::Test {
protected:
    static constexpr const char* kPreamble =
        "[fontdefault face=fx rubyface=fx size=10 rubysize=8 width=45 height=40][fontinit]\n";

    void SetUp() override
    {
        std::map<uint32_t, std::vector<uint8_t>> records;
        for (uint32_t code = '0'; code <= '9'; ++code) records[code] = GreyPng(10, 10);
        for (uint32_t code = 'A'; code <= 'Z'; ++code) records[code] = GreyPng(10, 10);
        WriteFile(m_dir / "fx_10.rft", CRenderedFontFile::Build(1, false, records));
        WriteFile(m_dir / "fx_8.rft", CRenderedFontFile::Build(1, false, records));
    }

    // Writes main.iet (the preamble, then script), starts the game and runs
    // its first frame.
    CEngineHarness& Game(const std::string& script)
    {
        WriteFile(m_dir / "main.iet", std::string(kPreamble) + script);
        m_game.reset();
        m_game = std::make_unique<CEngineHarness>(m_dir.path(),
                                                  std::map<std::string, std::string>{{"ini.Charset", "UTF-8"}});
        EXPECT_FALSE(m_game->Start());
        m_game->Frame();
        return *m_game;
    }

    TempDir m_dir;
    std::unique_ptr<CEngineHarness> m_game;
};

}  // namespace quorvel::test
