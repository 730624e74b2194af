// The variable tables: lookups, erasing arrays and records, scopes, globalDirty
// and the local tables of calls and macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

// Sorted names let the tests compare a table's contents regardless of storage order.
std::vector<std::string> Names(const CVariables& table)
{
    std::vector<std::string> names;
    for (const auto& entry : table.variables()) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
}

using List = std::vector<std::string>;

// A missing name reads as 0 or an empty string and is not created by the read. Names match
// case-sensitively, and setInt reads back as decimal text.
TEST(Variables, MissingNamesReadAsZeroAndEmpty)
{
    CVariables table;
    EXPECT_EQ(table.find("x"), nullptr);
    EXPECT_EQ(table.getInt("x"), 0);
    EXPECT_EQ(table.getString("x"), "");
    EXPECT_EQ(table.size(), 0u) << "reading creates nothing";
    table.setString("X", "a");
    EXPECT_EQ(table.getString("x"), "") << "names are case-sensitive";
    table.setInt("x", 5);
    EXPECT_EQ(table.getString("x"), "5");
}

// The same steps run on a plain CVariables and on the store through a base reference, so both must
// behave alike.
TEST(Variables, EraseTakesTheNameItselfBeforeItsMembers)
{
    for (bool store : {false, true}) {
        CQuorvelVariables quorvel;
        CVariables plain;
        CVariables& table = store ? quorvel : plain;
        for (const char* name : {"a", "a.0", "a.size", "a.", "ab", "a.x.y", "b.a.0"}) table.setInt(name, 1);
        // Erasing ab removes only that name: it is not a member of a.
        table.erase("ab");
        EXPECT_EQ(Names(table), (List{"a", "a.", "a.0", "a.size", "a.x.y", "b.a.0"}));
        // While a variable named exactly a exists, erase removes just that one and leaves a. and
        // every a.-prefixed member.
        table.erase("a");
        EXPECT_EQ(Names(table), (List{"a.", "a.0", "a.size", "a.x.y", "b.a.0"}));
        // With no variable a left, the same call removes every name starting with a., including
        // the bare a. and nested a.x.y. b.a.0 survives because its a is not at the start.
        table.erase("a");
        EXPECT_EQ(Names(table), (List{"b.a.0"}));
        // Erasing a name that matches nothing changes nothing.
        table.erase("zz");
        EXPECT_EQ(Names(table), (List{"b.a.0"}));
    }
}

// An empty name clears the plain table, but the store keeps its s. variables. sx has no dot after
// the s, so it is erased too.
TEST(Variables, EmptyNameErases)
{
    CVariables plain;
    CQuorvelVariables store;
    for (CVariables* table : {&plain, static_cast<CVariables*>(&store)})
        for (const char* name : {"s.a", "g.b", "t.c", "d", "sx"}) table->setInt(name, 1);
    plain.erase("");
    EXPECT_TRUE(Names(plain).empty());
    store.erase("");
    EXPECT_EQ(Names(store), (List{"s.a"})) << "the store keeps its system variables";
}

// Only names starting with g. or s. are kept, matched case-sensitively. So S.e, the bare g and s,
// and gx all go.
TEST(QuorvelVariables, EraseGameVariablesKeepsGlobalAndSystem)
{
    CQuorvelVariables store;
    for (const char* name : {"s.a", "g.b", "t.c", "d", "s", "g", "gx", "S.e"}) store.setInt(name, 1);
    store.eraseGameVariables();
    EXPECT_EQ(Names(store), (List{"g.b", "s.a"}));
}

// setInt with the number the stored text reads as is not a change: the text 05 and its string type
// stay, and globalDirty remains false. A different text, 5 instead of 05, is a change.
TEST(QuorvelVariables, StoringTheSameValueChangesNothing)
{
    CQuorvelVariables store;
    store.setString("g.v", "05");
    store.setGlobalDirty(false);

    store.setInt("g.v", 5);
    EXPECT_EQ(store.getString("g.v"), "05");
    EXPECT_TRUE(store.find("g.v")->isString());
    EXPECT_FALSE(store.globalDirty());

    store.setString("g.v", "05");
    EXPECT_FALSE(store.globalDirty());

    store.setString("g.v", "5");
    EXPECT_EQ(store.getString("g.v"), "5");
    EXPECT_TRUE(store.globalDirty());

    // A non-numeric text never equals an integer, even one it converts to.
    store.setString("h", "abc");
    // abc is not numeric, so setInt 0 counts as a change and replaces the text with an integer.
    store.setInt("h", 0);
    EXPECT_FALSE(store.find("h")->isString());
}

// Each case starts from a fresh store with globalDirty cleared, so it sees only its own change.
// Only changes to g. variables set the flag.
TEST(QuorvelVariables, OnlyGlobalChangesSetGlobalDirty)
{
    struct Case {
        const char* what;
        void (*change)(CQuorvelVariables&);
        bool dirty;
    };
    const Case cases[] = {
        {"new global", [](CQuorvelVariables& s) { s.setInt("g.new", 0); }, true},
        {"global changed", [](CQuorvelVariables& s) { s.setInt("g.n", 2); }, true},
        {"global to its value", [](CQuorvelVariables& s) { s.setInt("g.n", 1); }, false},
        {"global to its text", [](CQuorvelVariables& s) { s.setString("g.n", "1"); }, false},
        {"system changed", [](CQuorvelVariables& s) { s.setInt("s.n", 2); }, false},
        {"game changed", [](CQuorvelVariables& s) { s.setString("n", "x"); }, false},
        {"global erased", [](CQuorvelVariables& s) { s.erase("g.n"); }, true},
        {"global array erased", [](CQuorvelVariables& s) { s.erase("g.arr"); }, true},
        {"every global erased by g", [](CQuorvelVariables& s) { s.erase("g"); }, true},
        {"missing global erased", [](CQuorvelVariables& s) { s.erase("g.none"); }, false},
        {"erase all", [](CQuorvelVariables& s) { s.erase(""); }, true},
        {"game array erased", [](CQuorvelVariables& s) { s.erase("arr"); }, false},
        {"game variables erased", [](CQuorvelVariables& s) { s.eraseGameVariables(); }, false},
        {"read of a new global", [](CQuorvelVariables& s) { s.evaluate("g.fresh"); }, true},
        {"read of a global", [](CQuorvelVariables& s) { s.evaluate("g.n+1"); }, false},
    };
    // Evaluating an unknown g. name creates it, which counts as a change, while reading an
    // existing one does not. erase("") removes the globals too, but eraseGameVariables keeps them.
    for (const auto& c : cases) {
        CQuorvelVariables store;
        store.setInt("g.n", 1);
        store.setInt("g.arr.0", 1);
        store.setInt("s.n", 1);
        store.setInt("arr.0", 1);
        store.setGlobalDirty(false);
        c.change(store);
        EXPECT_EQ(store.globalDirty(), c.dirty) << c.what;
    }
}

// pushLocalTable returns a new table that inherits the store's charset. Reads on the store try the
// top local table first, while setString on the store writes the store's own table.
TEST(QuorvelVariables, LocalTablesAreReadFirstAndNeverWritten)
{
    CQuorvelVariables store;
    store.setCharset(ScriptCharset::Utf8);
    store.setString("text", "global");
    EXPECT_EQ(store.topLocalTable(), nullptr);

    // A macro call: its arguments go into the fresh table under their own names.
    CQuorvelVariables& local = store.pushLocalTable();
    EXPECT_EQ(local.charset(), ScriptCharset::Utf8);
    local.setString("text", "argument");
    EXPECT_EQ(store.topLocalTable(), &local);
    EXPECT_EQ(store.getString("text"), "argument");
    EXPECT_EQ(store.evaluate("text"), "argument");

    // A var tag inside the macro writes the global variable, which the
    // argument keeps hiding.
    store.setString("text", "changed");
    EXPECT_EQ(store.getString("text"), "argument");
    EXPECT_EQ(local.getString("text"), "argument");
    // Names the local table lacks come from the store; new ones are created there.
    EXPECT_EQ(store.evaluate("fresh"), "0");
    EXPECT_EQ(local.find("fresh"), nullptr);
    EXPECT_NE(store.CVariables::find("fresh"), nullptr);

    // Only the top table is consulted.
    CQuorvelVariables& inner = store.pushLocalTable();
    EXPECT_EQ(store.getString("text"), "changed");
    inner.setInt("n", 3);
    EXPECT_EQ(store.getInt("n"), 3);
    EXPECT_EQ(store.localTableCount(), 2u);

    store.popLocalTable();
    EXPECT_EQ(store.getString("text"), "argument");
    store.popLocalTable();
    EXPECT_EQ(store.getString("text"), "changed");
    // Popping an empty stack does nothing and the count stays 0.
    store.popLocalTable();  // an empty stack: nothing happens
    EXPECT_EQ(store.localTableCount(), 0u);
}

// erase works only on the store's own table. The store's x is removed while the local x stays
// visible until its table is popped.
TEST(QuorvelVariables, EraseLeavesLocalTablesAlone)
{
    CQuorvelVariables store;
    store.setInt("x", 1);
    store.pushLocalTable().setInt("x", 2);
    store.erase("x");
    EXPECT_EQ(store.getInt("x"), 2);
    store.popLocalTable();
    EXPECT_EQ(store.find("x"), nullptr);
}

}  // namespace
}  // namespace quorvel
