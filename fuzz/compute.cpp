// Fuzzes the expression evaluator: any bytes, under each script character set,
// against a small store with a local table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vars/quorvel_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    if (size == 0) return 0;
    // The first byte picks the character set and whether a call is active.
    const ScriptCharset charsets[] = {ScriptCharset::ShiftJis, ScriptCharset::EucJp, ScriptCharset::Utf8};
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    CQuorvelVariables store;
    store.registerQuoteChar('\'');
    store.setCharset(charsets[data[0] % 3]);
    store.setInt("i", 3);
    store.setString("s", "abc");
    store.setString("x", "01");
    store.setString("a.3", "0x1F");
    store.setString("p", "i+1");
    if (data[0] & 4) store.pushLocalTable().setString("text", "argument");
    const size_t before = store.size();

    store.evaluate(text);
    // Every variable an expression creates is a name written in its text.
    if (store.size() > before + text.size()) std::abort();
    store.evaluateParameter(text);
    // A text the form check refuses never evaluates to a value.
    if (!store.isWellFormed(text) && !store.evaluate(text).empty()) std::abort();
    if (store.getInt("i") != 3 || store.getString("s") != "abc" || store.getString("x") != "01") std::abort();
    return 0;
}
