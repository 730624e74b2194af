// A persisted string kept in an engine variable survives the variable store and
// the save serializer byte for byte, zero bytes included, and unpersists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_fixture.h"
#include "save/serializer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

TEST(PlutoVariables, PersistedStringSurvivesTheStoreAndTheSerializer)
{
    test::LuaState game;
    std::string message;
    ASSERT_EQ(game.run(R"lua(
      local function counter() local n = 0 return function() n = n + 1 return n end end
      local c = counter()
      c() c()
      state = {count = c, name = "a\0b", bits = {0/0, tonumber("-0"), 1/0}, [1] = "first"}
      state.self = state
      saved = pluto.persist({}, state)
    )lua", &message), 0) << message;
    std::string saved = game.global("saved");
    ASSERT_NE(saved.find('\0'), std::string::npos) << "the string has zero bytes to lose";

    CQuorvelVariables store;
    store.setString("luastate", saved);
    CSerializer writer(Framing::Tabled);
    writer.object(30, store);
    std::vector<uint8_t> payload = writer.finish();

    CSerializer reader;
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(payload), Framing::Tabled));
    CQuorvelVariables loaded;
    ASSERT_TRUE(reader.object(30, loaded));
    ASSERT_EQ(loaded.getString("luastate"), saved);

    test::LuaState later;
    ASSERT_EQ(later.unpersist(loaded.getString("luastate"), &message), 0) << message;
    EXPECT_EQ(later.run(R"lua(
      local s = result
      assert(s.self == s and s[1] == "first" and s.name == "a\0b")
      assert(s.bits[1] ~= s.bits[1] and 1/s.bits[2] == -1/0 and s.bits[3] == 1/0)
      assert(s.count() == 3 and s.count() == 4)
    )lua", &message), 0) << message;
}

}  // namespace
}  // namespace quorvel
