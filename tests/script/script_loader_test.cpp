// Loading script files as the engine does: the name or the name with ".iet",
// plain files before archive members, compiled scripts by their magic, and
// tag.ini read once until it is forgotten.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fs/pack_file.h"
#include "fs/pack_writer.h"
#include "script/compiled_script.h"
#include "script/script_loader.h"
#include "script_test_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace quorvel::test {
namespace {

class ScriptLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        ClearArchiveCaches();
    }

    void TearDown() override
    {
        fs::current_path(m_previous);
        SetPackPath("root.pfs");
        ClearArchiveCaches();
    }

    TempDir m_dir;
    fs::path m_previous;
    CScriptLoader m_loader{CScriptParser::CharRule::Utf8};
};

TEST_F(ScriptLoaderTest, NameThenNameWithExtension)
{
    WriteFile(m_dir / "main.iet", "*start\n[a]\n[&bad]\n");
    WriteFile(m_dir / "plain", "[b]\n");

    CLoadedScript script;
    std::string opened;
    ASSERT_FALSE(m_loader.Load("main", opened, script));
    EXPECT_EQ(opened, "main.iet");
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"2 a"}));
    EXPECT_EQ(script.labels, (ScriptLabels{{"start", 0}}));
    EXPECT_EQ(script.errors, std::vector<std::string>({"(3): 未知のプリプロセッサ &bad が見つかりました。無視されます。"}));

    ASSERT_FALSE(m_loader.Load("plain", opened, script));
    EXPECT_EQ(opened, "plain");
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 b"}));
    EXPECT_TRUE(script.errors.empty());

    opened = "untouched";
    EXPECT_TRUE(m_loader.Load("missing", opened, script));
    EXPECT_EQ(opened, "untouched");
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 b"}));
}

TEST_F(ScriptLoaderTest, CompiledScriptLoadsAsItsSource)
{
    const std::string source = "*l\n[if estimate=1]「x\n[/if]\n[lua]\nreturn 1\n[/lua]\n";
    WriteFile(m_dir / "source.iet", source);
    CLoadedScript fromSource;
    std::string opened;
    ASSERT_FALSE(m_loader.Load("source", opened, fromSource));
    WriteFile(m_dir / "compiled.iet", CCompiledScript::Write(fromSource.blocks, fromSource.labels));

    CLoadedScript fromCompiled;
    ASSERT_FALSE(m_loader.Load("compiled.iet", opened, fromCompiled));
    EXPECT_EQ(Describe(fromCompiled.blocks), Describe(fromSource.blocks));
    EXPECT_EQ(fromCompiled.labels, fromSource.labels);

    // A damaged compiled script does not load.
    const std::string compiled = ReadFile(m_dir / "compiled.iet");
    WriteFile(m_dir / "damaged.iet", compiled.substr(0, compiled.size() - 3));
    EXPECT_TRUE(m_loader.Load("damaged", opened, fromCompiled));
    EXPECT_EQ(Describe(fromCompiled.blocks), Describe(fromSource.blocks));
}

TEST_F(ScriptLoaderTest, PlainFileBeforeArchiveMember)
{
    auto member = [](const char* name, const char* text) {
        return CPackWriter::FromBytes(name, std::vector<uint8_t>(text, text + std::strlen(text)));
    };
    platform::CAtomicFileWriter out;
    ASSERT_FALSE(out.Open(m_dir / "root.pfs"));
    ASSERT_FALSE(CPackWriter::Write(out, 9, {member("packed.iet", "[inside]"), member("both.iet", "[archive]"),
                                             member("tag.ini", "[v]\n0=from\n")}));
    ASSERT_FALSE(out.Commit());
    WriteFile(m_dir / "both.iet", "[plain]");
    SetPackPath("root.pfs");
    ClearArchiveCaches();

    CLoadedScript script;
    std::string opened;
    ASSERT_FALSE(m_loader.Load("packed", opened, script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 inside"}));
    ASSERT_FALSE(m_loader.Load("both", opened, script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 plain"}));
    EXPECT_FALSE(m_loader.LoadFromMemory("v archive\n", script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 v from=archive"}));
}

TEST_F(ScriptLoaderTest, TagIniReadOnceUntilForgotten)
{
    CLoadedScript script;
    EXPECT_FALSE(m_loader.LoadFromMemory("v x\n", script));
    EXPECT_TRUE(script.blocks.empty());
    ASSERT_EQ(script.errors.size(), 1u);

    WriteFile(m_dir / "tag.ini", "[v]\n0=first\n");
    ClearArchiveCaches();
    EXPECT_FALSE(m_loader.LoadFromMemory("v x\n", script));
    EXPECT_TRUE(script.blocks.empty()) << "tag.ini was read again without being forgotten";

    m_loader.ForgetTagTable();
    EXPECT_FALSE(m_loader.LoadFromMemory("v x\n", script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 v first=x"}));

    WriteFile(m_dir / "tag.ini", "[v]\n0=second\n");
    EXPECT_FALSE(m_loader.LoadFromMemory("v x\n", script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 v first=x"}));
    m_loader.ForgetTagTable();
    EXPECT_FALSE(m_loader.LoadFromMemory("v x\n", script));
    EXPECT_EQ(Describe(script.blocks), std::vector<std::string>({"1 v second=x"}));
}

}  // namespace
}  // namespace quorvel::test
