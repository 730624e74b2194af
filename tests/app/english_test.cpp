// The English of engine messages on the terminal: the longest message wins,
// several messages keep their order, and lines without one get none.
#include <gtest/gtest.h>

#include "app/english.h"

namespace quorvel::test {
namespace {

TEST(English, EachMessageOfALineIsRenderedOnceInOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"main.iet(3): [jump label=\"x\"] 指定された場所は見つかりません。", "the file or label to go to does not exist"},
        // "パラメータが不正です。" inside the longer message is not read again.
        {"main.iet(1): [anime mode=\"x\"] modeパラメータが不正です。", "the mode parameter is wrong"},
        {"  Lua: getScriptBlockの引数が不正です。指定されたブロックは見つかりません", "the block does not exist"},
        {"  Lua: varの引数が不正です", "bad argument to this Lua method"},
        {"対になるfontタグが見つかりません。 指定されたファイルが見つかりません", "/font without its font; the file does not exist"},
        {"main.iet(2): [debugprint data=\"hello\"]", ""},
        {"", ""},
    };
    for (const auto& [line, english] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(EnglishRendering(line), english);
    }
}

}  // namespace
}  // namespace quorvel::test
