// Parsing of headless input scripts.
#include "platform/headless_input.h"

#include <algorithm>
#include <charconv>

namespace quorvel::platform {

namespace {

// Frame numbers above this are rejected, so the frame + 1 given to a click's or key's release
// cannot overflow uint64_t.
constexpr uint64_t kMaxFrame = 1ull << 48;

// A newline is never blank here because lines are split at '\n' first; '\r' counts as blank, so
// lines ending in "\r\n" parse like "\n" lines.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Skips leading blanks, takes the following run of non-blanks and cuts rest just after it. For
// example, rest "  12 click" gives "12" and leaves " click". At the end of the line it returns an
// empty word.
std::string_view NextWord(std::string_view& rest)
{
    size_t begin = 0;
    while (begin < rest.size() && IsBlank(rest[begin])) ++begin;
    size_t end = begin;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(begin, end - begin);
    rest.remove_prefix(end);
    return word;
}

// The rest of the line without the blanks around it.
std::string_view Remainder(std::string_view rest)
{
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    return rest;
}

// True on failure, like the other readers here. An empty word fails, one leading '+' is skipped,
// and from_chars must consume the whole word, so "12x" and values out of T's range fail.
template <typename T>
bool ReadNumber(std::string_view word, T& value)
{
    if (word.empty()) return true;
    const char* first = word.data();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, word.data() + word.size(), value);
    return ec != std::errc() || end != word.data() + word.size();
}

// The virtual-key numbers a script may name.
bool ReadKey(std::string_view word, int& key) { return ReadNumber(word, key) || key < 1 || key > 255; }

// Game coordinates fit a window position of 16 bits.
bool ReadPoint(std::string_view& rest, int& x, int& y)
{
    // Short-circuits: y is read only when x parsed, and the range test runs only when both parsed.
    return ReadNumber(NextWord(rest), x) || ReadNumber(NextWord(rest), y) || x < -32768 || x > 32767 ||
           y < -32768 || y > 32767;
}

}  // namespace

// Events are built in a local vector and moved out only at the end, so a failing script leaves the
// caller's events untouched.
bool ParseInputScript(std::string_view text, std::vector<CInputEvent>& events, std::string& error)
{
    std::vector<CInputEvent> parsed;
    size_t lineNumber = 0;
    // Every line is counted, blank and comment ones too, so "line N" in an error is the line of
    // the file; a last line without '\n' is still read (npos).
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        std::string_view rest = line;
        const std::string_view frameWord = NextWord(rest);
        // A line is skipped when its first word is missing or starts with '#'.
        if (frameWord.empty() || frameWord.front() == '#') continue;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return true;
        };
        CInputEvent event;
        // The second event of a click or a key: one frame after the first.
        CInputEvent::When second = CInputEvent::When::Frame;
        if (frameWord == "w") {
            event.when = CInputEvent::When::Wait;
            second = CInputEvent::When::After;
        } else if (ReadNumber(frameWord, event.frame) || event.frame > kMaxFrame) {
            return fail("a frame number or w was expected");
        }
        // A line holding only a frame gives an empty command, which is reported as an unknown
        // command "".
        const std::string_view command = NextWord(rest);
        // Keeps everything after the command, inner blanks included, for the commands whose
        // argument is the rest of the line.
        std::string_view afterCommand = rest;
        bool bad = false;
        auto expectEnd = [&] { bad = bad || !Remainder(rest).empty(); };

        if (command == "click" || command == "move") {
            event.kind = CInputEvent::Kind::Move;
            // For example, "10 click 5 6" gives a move to (5, 6) at 10, key 1 down at 10 and key 1
            // up at 11. "w click 5 6" gives a Wait move, a down After 0 frames and an up After 1.
            bad = ReadPoint(rest, event.x, event.y);
            expectEnd();
            if (!bad && command == "click") {
                parsed.push_back(event);
                CInputEvent down = event;
                down.kind = CInputEvent::Kind::Down;
                // Key 1 is the left button by position; y is zeroed because a Down uses only x.
                down.x = 1;
                down.y = 0;
                if (down.when == CInputEvent::When::Wait) down.when = CInputEvent::When::After;  // with the move
                parsed.push_back(down);
                // The up event is pushed by the common push at the end of the loop.
                event = down;
                event.kind = CInputEvent::Kind::Up;
                event.when = second;
                event.frame = second == CInputEvent::When::After ? 1 : down.frame + 1;
            }
        } else if (command == "down" || command == "up" || command == "key") {
            event.kind = command == "up" ? CInputEvent::Kind::Up : CInputEvent::Kind::Down;
            // ReadKey also fails for keys outside 1..255.
            bad = ReadKey(NextWord(rest), event.x);
            expectEnd();
            if (!bad && command == "key") {
                parsed.push_back(event);
                event.kind = CInputEvent::Kind::Up;
                event.when = second;
                event.frame = second == CInputEvent::When::After ? 1 : event.frame + 1;
            }
        } else if (command == "wheel") {
            event.kind = CInputEvent::Kind::Wheel;
            // Only a single notch, +120 or -120, is accepted.
            bad = ReadNumber(NextWord(rest), event.x) || (event.x != 120 && event.x != -120);
            expectEnd();
        } else if (command == "text") {
            event.kind = CInputEvent::Kind::Text;
            event.text = std::string(Remainder(afterCommand));
            bad = event.text.empty();
        } else if (command == "dialog") {
            event.kind = CInputEvent::Kind::Dialog;
            // Needs no end check, because everything after the answer is the dialog's text; an
            // empty text is allowed.
            bad = ReadNumber(NextWord(rest), event.x) || (event.x != 0 && event.x != 1);
            event.text = std::string(Remainder(rest));
        } else if (command == "dumpvars" || command == "screenshot") {
            event.kind = command == "dumpvars" ? CInputEvent::Kind::DumpVars : CInputEvent::Kind::Screenshot;
            event.text = std::string(Remainder(afterCommand));
            bad = event.text.empty();
        } else if (command == "quit") {
            event.kind = CInputEvent::Kind::Quit;
            expectEnd();
        } else {
            return fail("unknown command \"" + std::string(command) + "\"");
        }
        if (bad) return fail("bad arguments for " + std::string(command));
        parsed.push_back(std::move(event));
    }
    // Numbered events first, by frame; the w lines' events keep their order.
    auto numbered = std::stable_partition(parsed.begin(), parsed.end(),
                                          [](const CInputEvent& e) { return e.when == CInputEvent::When::Frame; });
    std::stable_sort(parsed.begin(), numbered,
                     [](const CInputEvent& a, const CInputEvent& b) { return a.frame < b.frame; });
    events = std::move(parsed);
    return false;
}

}  // namespace quorvel::platform
