// The configuration store: missing-key answers, replacement across types and
// the process-wide instance.
#include <gtest/gtest.h>

#include "app/dynamic_variables.h"

namespace quorvel {
namespace {

TEST(DynamicVariables, MissingKeysAnswerEmptyValues)
{
    CDynamicVariables store;
    EXPECT_EQ(store.GetInt("ini.Width"), 0);
    EXPECT_FALSE(store.GetBool("ini.Shader"));
    EXPECT_EQ(store.GetString("GameDataPath"), "");
    EXPECT_TRUE(store.GetStringMap("ApplicationArguments").empty());
}

TEST(DynamicVariables, SettersReplaceWhateverWasStored)
{
    CDynamicVariables store;
    store.SetInt("k", 5);
    store.SetInt("k", -7);
    EXPECT_EQ(store.GetInt("k"), -7);
    store.SetString("k", "text");
    EXPECT_EQ(store.GetString("k"), "text");
    store.SetBool("k", true);
    EXPECT_TRUE(store.GetBool("k"));
    store.SetStringMap("k", {{"b", "2"}, {"a", "1"}});
    const auto map = store.GetStringMap("k");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "a");  // ordered by key
    EXPECT_EQ(store.GetString("K"), "");  // keys are case-sensitive
}

TEST(DynamicVariablesDeathTest, ReadingAnotherTypeIsAProgrammingError)
{
    CDynamicVariables store;
    store.SetString("ini.Boot", "main.iet");
    // Builds without assertions answer as for a missing key instead.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(store.GetInt("ini.Boot"), 0), "another type");
}

}  // namespace
}  // namespace quorvel
