// The encoding functions of the var tag run by the engine: results land in the
// named variable, and a bad from or to is logged with its exact message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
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

class CharsetVarTest : public ::testing::Test {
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

TEST_F(CharsetVarTest, ConversionsStoreTheirResult)
{
    // あ in each set, written into the script as raw bytes.
    Run("[var name=f.sjis data=\"\x82\xA0\"]\n"
        "[var name=f.utf8 system=to_utf8 source=$f.sjis]\n"
        "[var name=f.back system=to_sjis source=$f.utf8]\n"
        "[var name=f.lost system=to_sjis source=\"e\xC3\xA9\xEE\x80\x80!\"]\n"
        "[var name=f.euc system=convert_encoding source=$f.utf8 from=utf8 to=euc]\n"
        "[var name=f.jis system=convert_encoding source=\"a\x82\xA0" "a\" from=sjis to=jis]\n"
        "[var name=f.ref system=character_reference_to_utf8 source=\"&#x41;B&#65x\"]\n");
    EXPECT_EQ(Var("f.utf8"), "\xE3\x81\x82");
    EXPECT_EQ(Var("f.back"), "\x82\xA0");
    EXPECT_EQ(Var("f.lost"), "e?!");
    EXPECT_EQ(Var("f.euc"), "\xA4\xA2");
    EXPECT_EQ(Var("f.jis"), "a\x1B$B\x24\x22\x1B(Ba");
    EXPECT_EQ(Var("f.ref"), "ABA");
    EXPECT_TRUE(m_log.empty());
}

TEST_F(CharsetVarTest, ConvertEncodingChecksItsNamesInOrder)
{
    Run("[var name=f.e data=keep]\n"
        "[var name=f.e system=convert_encoding source=a from=sjis]\n"
        "[var name=f.e system=convert_encoding source=a from=latin1 to=nope]\n"
        "[var name=f.e system=convert_encoding source=a from=utf8 to=utf8]\n"
        "[var name=f.e system=convert_encoding source=a from=euc to=ascii]\n");
    EXPECT_EQ(Var("f.e"), "keep");
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "変換元文字コード(from)または変換先文字コード(to)の指定がありません。"},
        {3, "変換元文字コード(from)に未知の文字コードが指定されています。"},
        {4, "変換先文字コード(to)に未知の文字コードが指定されています。"},
        {5, "変換先文字コード(to)に未知の文字コードが指定されています。"},
    };
    ASSERT_EQ(m_log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = m_log[i];
        EXPECT_EQ(line.rfind("main.iet(" + std::to_string(expected[i].first) + "): [var ", 0), 0u) << line;
        EXPECT_NE(line.find("] " + expected[i].second + "\n"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace quorvel
