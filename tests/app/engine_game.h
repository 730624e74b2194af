// A test that runs games in the engine harness from a folder of its own.
// The scripts are UTF-8, so that the log reads as the test writes it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/engine_harness.h"
#include "support/test_support.h"

namespace quorvel::test {

class EngineGame : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) { WriteFile(m_dir / name, text); }
    // A fresh engine for the folder, started; settings as CEngineHarness takes them.
    CEngineHarness& Game(std::map<std::string, std::string> settings = {})
    {
        settings.emplace("ini.Charset", "UTF-8");
        m_game.reset();
        m_game = std::make_unique<CEngineHarness>(m_dir.path(), settings);
        EXPECT_FALSE(m_game->Start());
        return *m_game;
    }

    TempDir m_dir;
    std::unique_ptr<CEngineHarness> m_game;
};

}  // namespace quorvel::test
