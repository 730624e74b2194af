// get_font run by the engine: the installed Japanese families as an array.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/dynamic_variables.h"
#include "app/quorvel.h"
#include "fs/pack_file.h"
#include "support/test_support.h"
#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

using test::TempDir;
using test::WriteFile;

class FontVarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_savedCwd = cwd;
        ASSERT_EQ(chdir(m_game.path().c_str()), 0);
        ClearArchiveCaches();
        SetPackPath("root.pfs");
        CDynamicVariables& configuration = CDynamicVariables::Instance();
        configuration.SetString("ini.Boot", "main.iet");
        configuration.SetString("ini.Charset", "utf-8");
        configuration.SetInt("ini.DebugMode", 1);
        configuration.SetInt("ini.DebugLevel", 1);
        configuration.SetString("GameDataPath", m_game.path());
        configuration.SetString("SaveDataPath", m_save.path());
    }

    void TearDown() override
    {
        m_engine.reset();
        ClearArchiveCaches();
        CDynamicVariables::Release();
        EXPECT_EQ(chdir(m_savedCwd.c_str()), 0);
    }

    void Run(const std::string& script)
    {
        WriteFile(m_game / "main.iet", script);
        m_engine = std::make_unique<CQuorvel>();
        m_engine->SetLogSink([this](const std::string& line) { m_log.push_back(line); });
        ASSERT_FALSE(m_engine->Start(false));
        m_engine->Update(16);
    }

    std::string Var(const std::string& name) { return m_engine->Variables().getString(name); }
    bool Exists(const std::string& name) { return m_engine->Variables().find(name) != nullptr; }

    TempDir m_game;
    TempDir m_save;
    std::unique_ptr<CQuorvel> m_engine;
    std::vector<std::string> m_log;

private:
    std::string m_savedCwd;
};

TEST_F(FontVarTest, ListsJapaneseFamiliesOnceAndNarrowsToFixedPitch)
{
    Run("[var name=f.all system=get_font]\n"
        "[var name=f.mono system=get_font monospace=1]\n"
        "[var name=f.vert system=get_font vertical=1]\n"
        "[var name=f.plain system=get_font vertical=0]\n");
    auto names = [&](const std::string& array) {
        std::vector<std::string> list;
        for (int i = 0; i < m_engine->Variables().getInt(array + ".size"); ++i)
            list.push_back(Var(array + "." + std::to_string(i)));
        return list;
    };
    const std::vector<std::string> all = names("f.all");
    const std::set<std::string> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    for (const char* family : {"IPAGothic", "IPAMincho", "IPAPGothic", "IPAPMincho"})
        EXPECT_EQ(unique.count(family), 1u) << family;
    EXPECT_EQ(unique.count("DejaVu Sans"), 0u);  // installed, but without Japanese
    const std::vector<std::string> mono = names("f.mono");
    const std::set<std::string> fixed(mono.begin(), mono.end());
    EXPECT_EQ(fixed.count("IPAGothic"), 1u);
    EXPECT_EQ(fixed.count("IPAPGothic"), 0u);
    EXPECT_TRUE(Exists("f.vert.size"));
    EXPECT_EQ(m_engine->Variables().getInt("f.vert.size"), 0);
    EXPECT_EQ(names("f.plain"), all);
}

}  // namespace
}  // namespace quorvel
