// The command line: argv joined into the raw line, and the raw line scanned.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace quorvel {
namespace {

using Entries = std::map<std::string, std::string>;

TEST(CommandLine, Scanning)
{
    const std::pair<std::string, Entries> cases[] = {
        {"-w 1024 \"my file\"", {{"w", "1024"}, {"0", "my file"}}},
        {"/s /x", {{"s", ""}, {"x", ""}}},
        {"", {}},
        {"   ", {}},
        {"-info", {{"info", ""}}},
        {"-x   ", {{"x", ""}}},
        {"-a   -b c", {{"a", ""}, {"b", "c"}}},
        {"a  b c", {{"0", "a"}, {"1", "b"}, {"2", "c"}}},
        {"-k 1 -k 2", {{"k", "2"}}},
        {"-t 'it is' next", {{"t", "it is"}, {"0", "next"}}},
        {"-t 'say \"hi\"'", {{"t", "say \"hi\""}}},
        {"-t \"unterminated value", {{"t", "unterminated value"}}},
        {"\"a\"b", {{"0", "a"}, {"1", "b"}}},
        {"\"\"", {{"0", ""}}},
        {"- v", {{"", "v"}}},
        {"/p 1234", {{"p", "1234"}}},
        // A token that starts with '/' and holds another '/' is a path.
        {"-game /home/me/game", {{"game", "/home/me/game"}}},
        {"/home/me/game", {{"0", "/home/me/game"}}},
        {"-info /tmp/g /p 5", {{"info", "/tmp/g"}, {"p", "5"}}},
        {"/s /home/x", {{"s", "/home/x"}}},
        {"/a/", {{"0", "/a/"}}},
        {"//", {{"0", "//"}}},
        {"/", {{"", ""}}},
        {"-/a/b c", {{"/a/b", "c"}}},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(ParseCommandLine(raw), expected) << raw;
}

TEST(CommandLine, Joining)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"-w", "1024", "my file"}, "-w 1024 \"my file\""},
        {{""}, "\"\""},
        {{"-t", "say \"hi\" now"}, "-t 'say \"hi\" now'"},
        {{"a\"b", "it's"}, "a\"b it's"},
    };
    for (const auto& [arguments, raw] : cases) EXPECT_EQ(MakeRawCommandLine(arguments), raw) << raw;
}

TEST(CommandLine, QuotedValuesSurviveTheRoundTrip)
{
    const std::vector<std::string> argv = {"-game", "/home/me/my game", "-title", "say \"hi\" now", "-empty", "",
                                           "-info"};
    const Entries expected = {
        {"game", "/home/me/my game"}, {"title", "say \"hi\" now"}, {"empty", ""}, {"info", ""}};
    EXPECT_EQ(ParseCommandLine(MakeRawCommandLine(argv)), expected);
}

}  // namespace
}  // namespace quorvel
