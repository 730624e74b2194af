// A whole game run headless by the quorvel program with an input script,
// and what the tests read back: screenshots as surfaces, their pixels and the
// variable dumps. The game folder is game/ in a temporary folder; files the
// input script names land in the temporary folder itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fs/file.h"
#include "gfx/surface.h"
#include "image/png.h"
#include "support/png_file.h"
#include "support/test_support.h"

namespace quorvel::test {

class HeadlessGame : public ::testing::Test {
protected:
    void WriteSystemIni(const std::string& text) { WriteFile(m_dir / "game/system.ini", text); }

    // Runs main.iet (written from script) for frames frames, feeding input
    // as the input script; the last variables go to vars.txt.
    void Run(const std::string& script, const std::string& input, const std::string& frames)
    {
        WriteFile(m_dir / "game/main.iet", script);
        WriteFile(m_dir / "input.txt", input);
        // Files named in the input script are relative to where the program starts.
        m_result = RunCommand({BinaryPath("quorvel"), "-headless", "-frames", frames, "-input", m_dir / "input.txt",
                               "-dumpvars", m_dir / "vars.txt", m_dir / "game"},
                              m_dir.path());
        ASSERT_EQ(m_result.exitCode, 0) << m_result.err;
    }

    // A screenshot (a path inside the temporary folder) as a surface of
    // format 1: blue, green, red bytes.
    CSurface Shot(const std::string& name)
    {
        CSurface surface;
        CFile file;
        EXPECT_FALSE(file.Open(m_dir / name)) << name;
        CPng png;
        EXPECT_FALSE(png.load(surface, file)) << name;
        return surface;
    }

    static uint32_t Pixel(CSurface& surface, int x, int y)
    {
        return static_cast<uint32_t>(surface.getPixel(CPoint(x, y))) & 0xFFFFFF;
    }

    // Whether a variable dump holds the line ("name=value\n").
    bool Has(const std::string& dump, const std::string& line)
    {
        return ReadFile(m_dir / dump).find(line) != std::string::npos;
    }

    TempDir m_dir;
    CommandResult m_result;
};

}  // namespace quorvel::test
