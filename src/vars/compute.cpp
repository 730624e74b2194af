// CCompute: scanning an expression level by level and reducing each level by
// the operator passes. Nested parentheses are levels on an explicit stack, so
// the depth of an expression costs memory in proportion to its text, never the
// machine stack.
#include "vars/compute.h"

#include <bitset>
#include <cassert>
#include <climits>

namespace quorvel {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(uint8_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(uint8_t c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// Scratch kept for reuse is trimmed back to this after an unusually large
// expression, so one hostile text does not pin its memory for good.
constexpr size_t kKeptLevels = 64;
constexpr size_t kKeptTemporaries = 1024;

}  // namespace

CCompute::Op CCompute::OperatorAt(std::string_view text, size_t pos, size_t& length)
{
    const char c = text[pos];
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    length = 2;
    if (next == '=') {
        switch (c) {
        case '!': return NotEqual;
        case '<': return LessEq;
        case '=': return Equal;
        case '>': return GreaterEq;
        default: length = 0; return None;
        }
    }
    if (next == '&') {
        if (c == '&') return And;
        length = 0;
        return None;
    }
    if (next == '|') {
        if (c == '|') return Or;
        length = 0;
        return None;
    }
    length = 1;
    switch (c) {
    case '%': return Mod;
    case '*': return Mul;
    case '+': return Add;
    case '-': return Sub;
    case '/': return Div;
    case '<': return Less;
    case '>': return Greater;
    default: length = 0; return None;
    }
}

int CCompute::Pass(Op op)
{
    switch (op) {
    case Mul: case Div: case Mod: return 1;
    case Add: case Sub: return 2;
    case Less: case Greater: case LessEq: case GreaterEq: return 3;
    case Equal: case NotEqual: return 4;
    case And: return 5;
    case Or: return 6;
    case None: break;
    }
    return 0;
}

CVariant& CCompute::temporary()
{
    // A deque keeps the addresses of its elements when it grows at the end.
    if (m_used == m_temporaries.size()) m_temporaries.emplace_back();
    return m_temporaries[m_used++];
}

CCompute::Level& CCompute::pushLevel(bool forName)
{
    if (m_depth == m_levels.size()) m_levels.emplace_back();
    Level& level = m_levels[m_depth++];
    level.nodes.clear();
    level.name.clear();
    level.inName = false;
    level.forName = forName;
    level.passes = 0;
    return level;
}

bool CCompute::appendValue(Level& level, Node node)
{
    // Two values in a row.
    if (!level.nodes.empty() && level.nodes.back().op == None) return false;
    level.nodes.push_back(node);
    return true;
}

bool CCompute::completeName(Level& level)
{
    level.inName = false;
    CVariant* value = find(level.name);
    if (!value) {
        setInt(level.name, 0);
        value = find(level.name);
    }
    level.name.clear();
    if (!value) return false;
    return appendValue(level, {value, None, false});
}

bool CCompute::apply(Op op, Node& left, const Node& right)
{
    const CVariant& l = *left.value;
    const CVariant& r = *right.value;
    // The result replaces the left operand's temporary when it has one: a long
    // chain of concatenations then grows one string instead of leaving a copy
    // behind at every step.
    CVariant& out = left.temporary ? *left.value : temporary();
    if (op == Add && !(l.isNumeric() && r.isNumeric())) {
        if (&out != &l) out.setString(l.getString());
        out.append(r.getString());
    } else if (op == Equal || op == NotEqual) {
        bool equal = !l.isString() && !r.isString() ? l.getInt() == r.getInt() : l.getString() == r.getString();
        out.setInt(equal == (op == Equal) ? 1 : 0);
    } else {
        const int32_t a = l.getInt();
        const int32_t b = r.getInt();
        const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        int32_t result = 0;
        switch (op) {
        case Mul: result = Wrap(ua * ub); break;
        case Div:
            if (b == 0 && m_checkingForm) break;
            if (b == 0) return false;
            // INT_MIN / -1 has no 32-bit quotient; it wraps to INT_MIN as the
            // negation of INT_MIN does.
            result = b == -1 ? Wrap(0u - ua) : a / b;
            break;
        case Mod:
            if (b == 0 && m_checkingForm) break;
            if (b == 0) return false;
            result = b == -1 ? 0 : a % b;
            break;
        case Add: result = Wrap(ua + ub); break;
        case Sub: result = Wrap(ua - ub); break;
        case Less: result = a < b; break;
        case Greater: result = a > b; break;
        case LessEq: result = a <= b; break;
        case GreaterEq: result = a >= b; break;
        case And: result = a != 0 && b != 0; break;
        case Or: result = a != 0 || b != 0; break;
        default: return false;
        }
        out.setInt(result);
    }
    left = {&out, None, true};
    return true;
}

bool CCompute::reduce(Level& level, Node& result)
{
    std::vector<Node>& nodes = level.nodes;
    for (int pass = 1; pass <= 6; ++pass) {
        if (!(level.passes & (1u << pass))) continue;
        // Compacts in place: out <= k, so nodes ahead of k are still unread.
        size_t out = 0;
        for (size_t k = 0; k < nodes.size(); ++k) {
            const Node node = nodes[k];
            if (node.op != None && Pass(node.op) == pass) {
                // An operator first in the list is the sign of a non-number;
                // it is left in place and the level fails below.
                if (!(pass == 2 && out == 0)) {
                    if (out == 0 || nodes[out - 1].op != None) return false;
                    if (k + 1 >= nodes.size() || nodes[k + 1].op != None) return false;
                    if (!apply(node.op, nodes[out - 1], nodes[k + 1])) return false;
                    ++k;
                    continue;
                }
            }
            if (out != k) nodes[out] = node;
            ++out;
        }
        nodes.resize(out);
    }
    if (nodes.empty() || nodes.front().op != None) return false;
    result = nodes.front();
    return true;
}

const CVariant* CCompute::run(std::string_view text)
{
    std::bitset<256> quote;
    for (uint8_t c : m_quoteChars) quote.set(c);

    pushLevel(false);
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        Level* level = &m_levels[m_depth - 1];
        if (i < n) {
            const uint8_t c = static_cast<uint8_t>(text[i]);
            size_t length = 0;
            if (level->inName) {
                if (IsBlank(c)) {
                    if (!completeName(*level)) return nullptr;
                    ++i;
                } else if (c == ')' || OperatorAt(text, i, length) != None) {
                    // Ends the name; the byte is read again outside it.
                    if (!completeName(*level)) return nullptr;
                } else if (c == '(') {
                    ++i;
                    pushLevel(true);
                } else if (quote[c]) {
                    return nullptr;
                } else {
                    // The run of name bytes up to whatever ends or splits the
                    // name, taken a whole character at a time so that the trail
                    // byte of a two-byte character is never read as an operator.
                    const size_t start = i;
                    do {
                        i += CharLength(text, i, m_charset);
                    } while (i < n && !IsBlank(static_cast<uint8_t>(text[i])) && text[i] != '(' && text[i] != ')' &&
                             !quote[static_cast<uint8_t>(text[i])] && OperatorAt(text, i, length) == None);
                    level->name.append(text.substr(start, i - start));
                }
                continue;
            }
            if (IsBlank(c)) {
                ++i;
                continue;
            }
            if (IsDigit(c)) {
                // strtol on 32 bits: saturates at INT_MAX; leading zeros stay decimal.
                uint32_t value = 0;
                auto add = [&value](uint32_t base, uint32_t digit) {
                    uint64_t next = uint64_t(value) * base + digit;
                    value = next > INT_MAX ? INT_MAX : static_cast<uint32_t>(next);
                };
                if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                    for (i += 2; i < n && IsHexDigit(static_cast<uint8_t>(text[i])); ++i) add(16, HexValue(static_cast<uint8_t>(text[i])));
                } else {
                    for (; i < n && IsDigit(static_cast<uint8_t>(text[i])); ++i) add(10, static_cast<uint8_t>(text[i]) - '0');
                }
                std::vector<Node>& nodes = level->nodes;
                if (!nodes.empty()) {
                    const Op last = nodes.back().op;
                    if (last == None) return nullptr;
                    // An operator first or right after another operator is a sign.
                    if (nodes.size() == 1 || nodes[nodes.size() - 2].op != None) {
                        if (last != Add && last != Sub) return nullptr;
                        if (last == Sub) value = 0u - value;
                        nodes.pop_back();
                    }
                }
                CVariant& number = temporary();
                number.setInt(Wrap(value));
                nodes.push_back({&number, None, true});
                continue;
            }
            if (quote[c]) {
                m_literal.clear();
                bool closed = false;
                for (++i; i < n;) {
                    const uint8_t b = static_cast<uint8_t>(text[i]);
                    if (quote[b]) {
                        ++i;
                        closed = true;
                        break;
                    }
                    if (b == '\\') {
                        if (i + 1 < n) m_literal += text[i + 1];
                        i += 2;
                        continue;
                    }
                    length = LeadLength(b, m_charset);
                    if (length > n - i) {
                        i = n;
                        break;
                    }
                    m_literal.append(text.substr(i, length));
                    i += length;
                }
                // A literal the text ends in is dropped.
                if (closed) {
                    CVariant& literal = temporary();
                    literal.setString(m_literal);
                    if (!appendValue(*level, {&literal, None, true})) return nullptr;
                }
                continue;
            }
            if (Op op = OperatorAt(text, i, length); op != None) {
                level->nodes.push_back({nullptr, op, false});
                level->passes |= static_cast<uint8_t>(1u << Pass(op));
                i += length;
                continue;
            }
            if (c == '(') {
                ++i;
                pushLevel(false);
                continue;
            }
            if (c != ')') {
                level->inName = true;
                continue;
            }
            ++i;
        } else if (level->inName && !completeName(*level)) {
            return nullptr;
        }
        // A ")" or the end of the text ends the level.
        Node value;
        if (!reduce(*level, value)) return nullptr;
        if (m_depth == 1) return value.value;
        const bool forName = level->forName;
        Level& parent = m_levels[--m_depth - 1];
        if (forName) {
            parent.name += value.value->getString();
        } else if (!appendValue(parent, value)) {
            return nullptr;
        }
    }
}

std::string CCompute::evaluate(std::string_view text)
{
    // Evaluations do not nest: nothing an expression calls evaluates again.
    assert(!m_running && "expressions do not evaluate expressions");
    if (m_running) return std::string();
    m_running = true;
    const CVariant* value = run(text);
    m_lastFailed = value == nullptr;
    std::string result = value ? value->getString() : std::string();
    m_used = 0;
    m_depth = 0;
    if (m_levels.size() > kKeptLevels) m_levels.resize(kKeptLevels);
    if (m_temporaries.size() > kKeptTemporaries) m_temporaries.resize(kKeptTemporaries);
    m_running = false;
    return result;
}

std::string CCompute::evaluateParameter(std::string_view value, bool* failed)
{
    size_t n = 0;
    while (n < value.size() && value[n] == '$') ++n;
    std::string result(value.substr(n));
    if (failed) *failed = false;
    for (size_t k = 0; k < n; ++k) {
        const bool blank = result.find_first_not_of(" \t") == std::string::npos;
        result = evaluate(result);
        if (failed && !blank && m_lastFailed) *failed = true;
    }
    return result;
}

bool CCompute::isWellFormed(std::string_view text)
{
    if (text.find_first_not_of(" \t") == std::string_view::npos) return true;
    m_checkingForm = true;
    evaluate(text);
    m_checkingForm = false;
    return !m_lastFailed;
}

}  // namespace quorvel
