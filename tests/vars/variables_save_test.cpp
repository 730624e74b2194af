// The store's saved forms: the save-slot record and the prefixed maps of
// saveg.dat and system.dat, through the tabled serializer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "save/serializer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

using Map = std::map<std::string, std::string>;

// Copies a table's own variables into an ordered map of name to getString text. Comparisons
// therefore ignore whether a value is held as an integer or a string.
Map Contents(const CVariables& table)
{
    Map m;
    for (const auto& [name, value] : table.variables()) m[name] = value.getString();
    return m;
}

// Wraps raw bytes in a CMemory for CSerializer::attach.
CMemory Payload(std::vector<uint8_t> bytes) { return CMemory::FromBytes(std::move(bytes)); }

// Writes the store as item 30 of a root scope, as a slot file does.
std::vector<uint8_t> WriteSlot(CQuorvelVariables& store)
{
    CSerializer writer(Framing::Tabled);
    writer.object(30, store);
    return writer.finish();
}

// attach returns true on failure, while object returns true on success. ReadSlot folds both into
// one true for a record that was read.
bool ReadSlot(const std::vector<uint8_t>& payload, CQuorvelVariables& store)
{
    CSerializer reader;
    if (reader.attach(Payload(payload), Framing::Tabled)) return false;
    return reader.object(30, store);
}

// Reads the record back with plain containers, to pin its layout.
struct RecordProbe : ISerializable {
    // Item 1 holds the quote characters, item 2 the variables, and item 3 the count of local
    // tables. That many nested objects follow under tag 0, each with this same layout.
    std::vector<uint8_t> quotes;
    Map variables;
    uint32_t tables = 0;
    std::vector<Map> tableVariables;
    // Only reading is needed, so writing does nothing.
    void serialize(CSerializer&) override {}
    void deserialize(CSerializer& s) override
    {
        s.item(1, quotes);
        s.item(2, variables);
        s.item(3, tables);
        for (uint32_t i = 0; i < tables; ++i) {
            RecordProbe inner;
            // Reading stops at the first missing nested object, so a count larger than what
            // follows only ends the loop early.
            if (!s.object(0, inner)) break;
            tableVariables.push_back(inner.variables);
        }
    }
};

// Sets one variable of each prefix plus unprefixed ones. Both local tables are pushed on the store
// itself, so its stack holds two, the text table at the bottom.
void Fill(CQuorvelVariables& store)
{
    store.registerQuoteChar('\'');
    store.registerQuoteChar('"');
    store.setInt("s.bgmvol", 800);
    store.setInt("g.cleared", 1);
    store.setString("t.scratch", "x");
    store.setInt("f.count", -3);
    store.setString("name", "\x82\xa0\x82\xa2");
    store.setString("empty", "");
    CQuorvelVariables& local = store.pushLocalTable();
    local.setString("text", "argument");
    store.pushLocalTable().setInt("i", 2);
}

TEST(VariablesSave, SlotRecordLayout)
{
    CQuorvelVariables store;
    Fill(store);
    CSerializer reader;
    ASSERT_FALSE(reader.attach(Payload(WriteSlot(store))));
    RecordProbe probe;
    ASSERT_TRUE(reader.object(30, probe));
    // The quotes were registered as ' then ", but come out sorted by byte value: " (0x22) before '
    // (0x27).
    EXPECT_EQ(probe.quotes, (std::vector<uint8_t>{'"', '\''})) << "ascending";
    EXPECT_EQ(probe.variables, (Map{{"empty", ""}, {"f.count", "-3"}, {"name", "\x82\xa0\x82\xa2"}}))
        << "no g., s. or t. variables; integers as decimal text";
    EXPECT_EQ(probe.tables, 2u);
    EXPECT_EQ(probe.tableVariables, (std::vector<Map>{{{"text", "argument"}}, {{"i", "2"}}})) << "bottom to top";
}

TEST(VariablesSave, SlotRoundTrip)
{
    CQuorvelVariables saved;
    Fill(saved);
    const auto payload = WriteSlot(saved);

    // The store is prefilled so the read shows what it keeps. s. and g. variables survive, while
    // t. and unprefixed ones, the # quote and the old local table are replaced.
    CQuorvelVariables loaded;
    loaded.registerQuoteChar('#');
    loaded.setInt("s.keep", 1);
    loaded.setInt("g.keep", 2);
    loaded.setInt("t.gone", 3);
    loaded.setInt("gone", 4);
    loaded.pushLocalTable().setInt("gone", 5);
    loaded.setGlobalDirty(false);
    ASSERT_TRUE(ReadSlot(payload, loaded));

    EXPECT_EQ(loaded.quoteChars(), (std::set<uint8_t>{'"', '\''})) << "replaced, not merged";
    EXPECT_EQ(Contents(loaded), (Map{{"empty", ""}, {"f.count", "-3"}, {"g.keep", "2"}, {"name", "\x82\xa0\x82\xa2"}, {"s.keep", "1"}}));
    // Restoring the slot leaves globalDirty as it was before the read.
    EXPECT_FALSE(loaded.globalDirty());
    const CVariant* count = loaded.CVariables::find("f.count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isString()) << "every restored value is a string";
    EXPECT_EQ(count->getInt(), -3);

    ASSERT_EQ(loaded.localTableCount(), 2u);
    EXPECT_EQ(Contents(*loaded.topLocalTable()), (Map{{"i", "2"}}));
    // evaluate finds i in the restored top table, so restored tables take part in lookups.
    EXPECT_EQ(loaded.evaluate("i+1"), "3");
    loaded.popLocalTable();
    EXPECT_EQ(loaded.getString("text"), "argument");
}

TEST(VariablesSave, MissingItemsKeepWhatTheyHeld)
{
    // A record with only the variables: the quote characters stay, the local
    // tables go, the game variables are replaced.
    struct OnlyVariables : ISerializable {
        // Writes item 2 only, with neither item 1 nor item 3.
        void serialize(CSerializer& s) override
        {
            Map m{{"a", "1"}};
            s.item(2, m);
        }
        void deserialize(CSerializer&) override {}
    } record;
    CSerializer writer;
    writer.object(30, record);
    const auto payload = writer.finish();

    CQuorvelVariables store;
    store.registerQuoteChar('\'');
    store.setInt("b", 2);
    store.pushLocalTable();
    // A missing item 1 keeps the current quote characters. A missing item 3 counts as zero tables
    // and clears the stack.
    ASSERT_TRUE(ReadSlot(payload, store));
    EXPECT_EQ(store.quoteChars(), std::set<uint8_t>{'\''});
    EXPECT_EQ(Contents(store), (Map{{"a", "1"}}));
    EXPECT_EQ(store.localTableCount(), 0u);
}

TEST(VariablesSave, MadeUpTableCountsAndNestingEnd)
{
    // A count of four billion tables with none behind it.
    struct HugeCount : ISerializable {
        void serialize(CSerializer& s) override
        {
            // Item 3 claims 4294967295 tables, but no nested object follows. The read still
            // succeeds and ends at the first missing one.
            uint32_t count = 0xFFFFFFFFu;
            s.item(3, count);
        }
        void deserialize(CSerializer&) override {}
    } record;
    CSerializer writer;
    writer.object(30, record);
    CQuorvelVariables store;
    ASSERT_TRUE(ReadSlot(writer.finish(), store));
    EXPECT_EQ(store.localTableCount(), 0u);

    // Tables inside tables, deeper than any call stack makes them: reading
    // stops following them down but keeps the top of the chain.
    CQuorvelVariables deep;
    CQuorvelVariables* table = &deep;
    for (int i = 0; i < 200; ++i) {
        // Each table is pushed on the previous one rather than on the store, so the store holds
        // one table at the head of a 200-deep chain.
        table = &table->pushLocalTable();
        table->setInt("depth", i);
    }
    CQuorvelVariables loaded;
    ASSERT_TRUE(ReadSlot(WriteSlot(deep), loaded));
    ASSERT_EQ(loaded.localTableCount(), 1u);
    EXPECT_EQ(loaded.getInt("depth"), 0);
    int levels = 0;
    // Walks down the chain through each table's own top. The read kept more than one level but
    // fewer than all 200.
    for (CQuorvelVariables* t = loaded.topLocalTable(); t; t = t->topLocalTable()) ++levels;
    EXPECT_GT(levels, 1);
    EXPECT_LT(levels, 200);
}

TEST(VariablesSave, PrefixedMaps)
{
    CQuorvelVariables store;
    store.setInt("g.a", 1);
    store.setString("g.b", "x");
    store.setInt("s.c", 3);
    store.setInt("gx", 4);
    store.setInt("d", 5);

    // saveg.dat keeps the globals under tag 2, system.dat the system variables under tag 1.
    CSerializer globals;
    // writePrefixed writes, under the given tag, a map of the variables whose names start with the
    // prefix including its dot. So gx and d are left out.
    store.writePrefixed(globals, 2, "g.");
    CSerializer system;
    store.writePrefixed(system, 1, "s.");
    const auto globalPayload = globals.finish();
    const auto systemPayload = system.finish();

    CSerializer probe;
    ASSERT_FALSE(probe.attach(Payload(globalPayload)));
    Map m;
    ASSERT_TRUE(probe.item(2, m));
    EXPECT_EQ(m, (Map{{"g.a", "1"}, {"g.b", "x"}}));

    CQuorvelVariables loaded;
    loaded.setInt("g.a", 9);
    loaded.setGlobalDirty(false);
    CSerializer readGlobals, readSystem;
    ASSERT_FALSE(readGlobals.attach(Payload(globalPayload)));
    ASSERT_FALSE(readSystem.attach(Payload(systemPayload)));
    // readPrefixed returns false on success and merges the map into the store. g.a is overwritten,
    // other variables are kept or added, and every value comes back as a string.
    EXPECT_FALSE(loaded.readPrefixed(readGlobals, 2));
    EXPECT_FALSE(loaded.readPrefixed(readSystem, 1));
    EXPECT_EQ(Contents(loaded), (Map{{"g.a", "1"}, {"g.b", "x"}, {"s.c", "3"}}));
    EXPECT_FALSE(loaded.globalDirty()) << "loading is not a change";
    EXPECT_TRUE(loaded.find("g.a")->isString());

    CSerializer absent;
    ASSERT_FALSE(absent.attach(Payload(systemPayload)));
    // A tag absent from the payload returns true and changes nothing.
    EXPECT_TRUE(loaded.readPrefixed(absent, 2)) << "no map under that tag";
    EXPECT_EQ(loaded.size(), 3u);
}

}  // namespace
}  // namespace quorvel
