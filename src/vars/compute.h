// CCompute: the expression evaluator of the script language, built on the
// variable table it reads names from.
//
// Expressions have integer literals (decimal, or hexadecimal after "0x"), string
// literals between quote characters, variable names (parts of a name may be
// computed: a.(i) with i = 3 names a.3), parentheses and the binary operators
//   * / %   then   + -   then   < > <= >=   then   == !=   then   &&   then   ||
// each pass reducing left to right. A sign is allowed only directly before a
// number literal. Any failure makes the whole evaluation the empty string; an
// expression never changes a variable, but a name it reads that does not exist
// is created as the integer 0.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "vars/variables.h"

namespace quorvel {

// The character set of script text: which bytes of a string literal begin a
// multi-byte character whose trail bytes are taken unexamined (Shift_JIS,
// EUC-JP or UTF-8, by the script rule kScriptLeadRule).
using ScriptCharset = Encoding;

class CCompute : public CVariables {
public:
    CCompute() = default;
    ~CCompute() override = default;

    // The value of the expression as text (integers in signed decimal), or the
    // empty string when it fails or is empty.
    std::string evaluate(std::string_view text);

    // A tag parameter: n leading "$" are removed and the rest goes through
    // evaluate n times, each time evaluating the previous result. Without a
    // leading "$" the value comes back as it is. failed (when given) says
    // whether an evaluation of a text that was not blank failed (a mistake
    // in the expression, a division by zero), which gives the empty string.
    std::string evaluateParameter(std::string_view value, bool* failed = nullptr);

    // Whether text reads as an expression, whatever the variables hold: a
    // division by zero counts as well formed here, since another value could
    // make it good. Blank text is well formed (it evaluates to the empty
    // string on purpose). Names read are created as evaluate creates them.
    bool isWellFormed(std::string_view text);

    // Adds a character that opens and closes string literals (the engine adds
    // the apostrophe at start-up).
    void registerQuoteChar(char c) { m_quoteChars.insert(static_cast<uint8_t>(c)); }
    const std::set<uint8_t>& quoteChars() const { return m_quoteChars; }

    void setCharset(ScriptCharset charset) { m_charset = charset; }
    ScriptCharset charset() const { return m_charset; }

protected:
    std::set<uint8_t> m_quoteChars;
    ScriptCharset m_charset = ScriptCharset::ShiftJis;
    // Whether the last evaluate failed.
    bool m_lastFailed = false;
    // Set by isWellFormed: a zero divisor gives 0 instead of failing.
    bool m_checkingForm = false;

private:
    enum Op : uint8_t { None, Mul, Div, Mod, Add, Sub, Less, Greater, LessEq, GreaterEq, Equal, NotEqual, And, Or };

    struct Node {
        CVariant* value = nullptr;  // a variable's own value (never written) or a temporary
        Op op = None;               // None for a value node
        bool temporary = false;     // value is a temporary that only this node refers to
    };

    // One parenthesis level being scanned.
    struct Level {
        std::vector<Node> nodes;
        std::string name;        // the name being read, computed parts included
        bool inName = false;
        bool forName = false;    // its value becomes part of the parent's name
        uint8_t passes = 0;      // bit p: an operator of pass p was seen; other passes are skipped
    };

    // Recognises an operator at pos; its length is 1 or 2, 0 when none.
    static Op OperatorAt(std::string_view text, size_t pos, size_t& length);
    static int Pass(Op op);

    CVariant& temporary();
    Level& pushLevel(bool forName);
    // Looks the completed name of level up (creating it as 0) and appends it.
    bool completeName(Level& level);
    static bool appendValue(Level& level, Node node);
    // Reduces the level by the operator passes; false when it fails.
    bool reduce(Level& level, Node& result);
    // left = left op right; false when the operation fails.
    bool apply(Op op, Node& left, const Node& right);
    // The whole evaluation; nullptr when it fails.
    const CVariant* run(std::string_view text);

    // Scratch reused from one evaluation to the next so that a typical
    // condition allocates nothing: the literals and intermediate results
    // (m_used of them live), and the levels (m_depth of them live).
    std::deque<CVariant> m_temporaries;
    size_t m_used = 0;
    std::vector<Level> m_levels;
    size_t m_depth = 0;
    std::string m_literal;
    bool m_running = false;
};

}  // namespace quorvel
