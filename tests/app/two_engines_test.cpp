// Two engines in one process share nothing: what one game does to its
// variables, layers, tweens, picture and configuration leaves the other
// untouched.
#include <gtest/gtest.h>

#include "app/engine_harness.h"
#include "app/quorvel.h"
#include "layer/stage.h"
#include "text/font_cache.h"
#include "support/test_support.h"
#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

using test::CEngineHarness;
using test::TempDir;
using test::WriteFile;

TEST(TwoEngines, OneGameLeavesTheOtherUntouched)
{
    TempDir game;
    WriteFile(game / "system.ini", "[System]\nWidth=16\nHeight=8\nCharset=utf-8\n");
    // The first game builds a picture with a running tween and a page of
    // text; the second only sets a variable and waits.
    WriteFile(game / "first.iet",
              "[var name=f.who data=first]\n"
              "[lyc id=back width=16 height=8 color=FF0000]\n"
              "[flip]\n"
              "[lytween id=back param=left from=0 to=8 time=1000]\n"
              "あい\n"
              "[stop]\n");
    WriteFile(game / "second.iet", "[var name=f.who data=second]\n[stop]\n");

    CEngineHarness first(game.path(), {{"ini.Boot", "first.iet"}});
    CEngineHarness second(game.path(), {{"ini.Boot", "second.iet"}});
    ASSERT_FALSE(second.Start());
    second.Frame();
    CScene& secondScene = second.engine().Stage().Scene();
    const uint64_t secondChanges = secondScene.changeCount();

    ASSERT_FALSE(first.Start());
    for (int i = 0; i < 5; ++i) first.Frame();
    CScene& firstScene = first.engine().Stage().Scene();
    EXPECT_EQ(first.Var("f.who"), "first");
    EXPECT_EQ(firstScene.tweens().size(), 1u);
    EXPECT_NE(first.engine().Stage().Root()->findLayer("back"), nullptr);
    EXPECT_GT(first.engine().Fonts().CachedGlyphs(), 0u);

    // Nothing of that reached the second game.
    EXPECT_EQ(second.Var("f.who"), "second");
    EXPECT_EQ(secondScene.tweens().size(), 0u);
    EXPECT_EQ(secondScene.changeCount(), secondChanges) << "the first game's changes made the second compose again";
    EXPECT_EQ(second.engine().Stage().Root()->findLayer("back"), nullptr);
    EXPECT_EQ(second.engine().Fonts().CachedGlyphs(), 0u) << "the second game saw the first game's glyphs";
    EXPECT_EQ(second.engine().Configuration().GetString("ini.Boot"), "second.iet");
    EXPECT_NE(&first.engine().Configuration(), &second.engine().Configuration());

    // And the second game's frames do not move the first game's tween.
    const float left = first.engine().Stage().Root()->findLayer("back")->getX();
    second.Frame(first.Time() + 500);
    EXPECT_EQ(first.engine().Stage().Root()->findLayer("back")->getX(), left);
    EXPECT_EQ(firstScene.tweens().size(), 1u);
}

}  // namespace
}  // namespace quorvel
