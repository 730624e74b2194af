// Lua in running games: every method of the class "CLua" with good and bad
// arguments, lua blocks and calllua, include from the folder and from the
// archive, the handlers and their once-only failure, the filters and the
// debug skip.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "app/engine_game.h"
#include "app/save_data.h"
#include "fs/pack_writer.h"
#include "lua/tags.h"
#include "platform/platform.h"
#include "vars/quorvel_variables.h"

namespace quorvel::test {
namespace {

// Fixture over EngineGame for driving the embedded Lua host inside a running game. Run writes
// main.iet, starts the game, defines grab in Lua and calls it so the host object it receives lands
// in the global host, then runs one frame. Do runs code in that same state; it records a test
// failure and returns false when the chunk raised. Global reads any global back as text, LogSince
// slices off the log lines added after a mark taken before an action, and WriteArchive packs the
// given members into root.pfs beside the game.
class LuaHost : public EngineGame {
protected:
    // A game whose main.iet is script, started and run for one frame, with
    // the host object in the global "host".
    CEngineHarness& Run(const std::string& script, std::map<std::string, std::string> settings = {})
    {
        Write("main.iet", script);
        CEngineHarness& game = Game(std::move(settings));
        Lua().RunChunk("function grab(h) host = h end");
        Lua().CallFunction("grab");
        game.Frame();
        return game;
    }
    CEngineLua& Lua() { return m_game->engine().Lua(); }
    // Runs code with the host in "host"; false when it raised an error.
    bool Do(const std::string& code)
    {
        // RunChunk returns true on failure, hence the inversion when returning.
        const bool failed = Lua().RunChunk(code);
        EXPECT_FALSE(failed) << Lua().ResultText();
        return !failed;
    }
    // The global name as text ("nil" when it is nil).
    std::string Global(const std::string& name)
    {
        lua_State* L = Lua().State();
        lua_getglobal(L, name.c_str());
        // Nil and booleans are named here; strings and numbers are copied below, and any other
        // type reads as the empty string.
        std::string value = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "";
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            size_t length = 0;
            // lua_tolstring also turns a number into text, and the explicit length keeps embedded
            // zero bytes, as data.bin's content needs.
            const char* text = lua_tolstring(L, -1, &length);
            value.assign(text, length);
        }
        lua_pop(L, 1);
        return value;
    }
    std::vector<std::string> LogSince(size_t from) const
    {
        const std::vector<std::string>& log = m_game->Log();
        // min clamps the mark, so a mark past the end gives an empty slice instead of an
        // out-of-range iterator.
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end());
    }
    void WriteArchive(const std::map<std::string, std::string>& members)
    {
        std::vector<CPackWriter::Member> list;
        for (const auto& [name, bytes] : members)
            list.push_back(CPackWriter::FromBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        platform::CAtomicFileWriter out;
        // Open, Write and Commit are expected to return false on success, as each assertion shows.
        ASSERT_FALSE(out.Open(m_dir / "root.pfs"));
        EXPECT_FALSE(CPackWriter::Write(out, CPackWriter::kNewestVersion, list));
        EXPECT_FALSE(out.Commit());
    }
};

TEST_F(LuaHost, EveryMethodRefusesABadArgumentWithItsMessageAndGivesNil)
{
    CEngineHarness& game = Run("[stop]\n");
    struct Case {
        const char* call;
        const char* message;
    };
    // enqueueTag reports under tag's message, and getScriptBlock with an index or file that does
    // not exist adds a second sentence to its message.
    const Case cases[] = {
        {"include(5)", "includeの引数が不正です"},
        {"debug(5)", "debugの引数が不正です"},
        {"debug({level = 1, colour = 'red'})", "debugの引数が不正です"},
        {"debug({level = 'one'})", "debugの引数が不正です"},
        {"debug({'x'})", "debugの引数が不正です"},
        {"debugSkip('main.iet')", "debugSkipの引数が不正です"},
        {"setHttpResponse(5)", "setHttpResponseの引数が不正です"},
        {"file(nil)", "fileの引数が不正です"},
        {"setMagicPath('x')", "setMagicPathの引数が不正です"},
        {"setMagicPath({5, 'dir'})", "setMagicPathの引数が不正です"},
        {"tag(5)", "tagの引数が不正です"},
        {"enqueueTag(true)", "tagの引数が不正です"},
        {"var(5)", "varの引数が不正です"},
        {"setTagFilter('x')", "setTagFilterの引数が不正です"},
        {"setLogFilter({})", "setLogFilterの引数が不正です"},
        {"setScriptStatus('1')", "setScriptStatusの引数が不正です"},
        {"setScriptStack(1)", "setScriptStackの引数が不正です"},
        {"getScriptBlock(1)", "getScriptBlockの引数が不正です"},
        {"getScriptBlock({file = 'main.iet'})", "getScriptBlockの引数が不正です"},
        {"getScriptBlock({file = 'main.iet', index = 99})", "getScriptBlockの引数が不正です。指定されたブロックは見つかりません"},
        {"getScriptBlock({file = 'none.iet', index = 0})", "getScriptBlockの引数が不正です。指定されたブロックは見つかりません"},
        {"setEventHandler(1)", "setEventHandlerの引数が不正です"},
        {"bindSurface(1)", "bindSurfaceの引数が不正です"},
        {"unbindSurface({})", "unbindSurfaceの引数が不正です"},
        {"isPush('a')", "isPushの引数が不正です"},
        {"isDown()", "isDownの引数が不正です"},
        {"isDownEdge({})", "isDownEdgeの引数が不正です"},
        {"isUpEdge(nil)", "isUpEdgeの引数が不正です"},
        {"isDecide(false)", "isDecideの引数が不正です"},
        {"setUseMultiTouch('x')", "setUseMultiTouchの引数が不正です"},
        {"setFlickSensitivity(nil)", "setFlickSensitivityの引数が不正です"},
        {"overrideKey(5)", "overrideKeyの引数が不正です"},
        {"overrideKey({key = 5})", "overrideKeyの引数が不正です"},
        {"writeClipboard(1)", "writeClipboardの引数が不正です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = game.Log().size();
        // result is first set to a marker, so nil afterwards shows that the method itself returned
        // nil rather than leaving result untouched.
        ASSERT_TRUE(Do(std::string("result = 'untouched'; result = host:") + c.call));
        EXPECT_EQ(Global("result"), "nil");
        // Each bad call must log exactly one line, the message behind the prefix "Lua: ".
        EXPECT_EQ(LogSince(before), std::vector<std::string>{std::string("Lua: ") + c.message});
    }
    // A method called with a dot has no host in front: its argument is missing.
    const size_t before = game.Log().size();
    ASSERT_TRUE(Do("host.var('f.x')"));
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"Lua: varの引数が不正です"});
}

TEST_F(LuaHost, MethodsWithGoodArgumentsReachTheEngine)
{
    Write("data.bin", std::string("\0ab\0", 4));
    Write("sub/x.txt", "magic");
    // The call from *top pushes a stack frame, so the 500 ms wait runs one call deep.
    CEngineHarness& game = Run("*top\n[var name=f.a data=1]\n[call label=deeper]\n*deeper\n[wait time=500]\n[stop]\n");
    CQuorvel& engine = game.engine();
    ASSERT_EQ(engine.Runner().Status(), CCaret::STATUS_WAIT);

    // now() must fall within the non-negative signed 32-bit range.
    ASSERT_TRUE(Do("n = host:now(); small = n >= 0 and n < 2^31"));
    EXPECT_EQ(Global("small"), "true");
    // Each of 2000 draws must be a whole number from 0 to 65535.
    ASSERT_TRUE(Do("inRange = true; for i = 1, 2000 do local r = host:random(); "
                   "if r < 0 or r > 65535 or r % 1 ~= 0 then inRange = false end end"));
    EXPECT_EQ(Global("inRange"), "true");

    ASSERT_TRUE(Do("data = host:file('data.bin')"));
    // The zero bytes at both ends survive into the Lua string.
    EXPECT_EQ(Global("data"), std::string("\0ab\0", 4));
    size_t before = game.Log().size();
    ASSERT_TRUE(Do("missing = host:file('absent.bin')"));
    EXPECT_EQ(Global("missing"), "nil");
    // Two blanks: the wait runs one call deep.
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"  Lua: 指定されたファイルが見つかりません"});

    // The doubled backslashes in the C++ literal become one escaped backslash in Lua, so the path
    // reads :m\x.txt, and alias m maps to the sub folder.
    ASSERT_TRUE(Do("host:setMagicPath({'m', 'sub'}); viaAlias = host:file(':m\\\\x.txt')"));
    EXPECT_EQ(Global("viaAlias"), "magic");
    // Giving m no folder undoes the alias, so the same path no longer resolves.
    ASSERT_TRUE(Do("host:setMagicPath({'m'}); gone = host:file(':m\\\\x.txt')"));
    EXPECT_EQ(Global("gone"), "nil");

    // Going through the var tag, 2.7 reads back as 2, and an unset variable reads as the empty
    // string rather than nil.
    ASSERT_TRUE(Do("host:tag({'var', name = 'f.b', data = 2.7}); b = host:var('f.b'); none = host:var('f.none')"));
    EXPECT_EQ(Global("b"), "2");
    EXPECT_EQ(Global("none"), "");

    ASSERT_TRUE(Do("host:setHttpResponse('answer')"));
    // After setHttpResponse, ResultText reports the text that was passed in.
    EXPECT_EQ(Lua().ResultText(), "answer");

    ASSERT_TRUE(Do("w = host:getScriptWaitReason(); waitTime = w.time; waitText = tostring(w.textTween)"));
    // time mirrors the caret's deadline for the running wait; textTween is nil here.
    EXPECT_EQ(Global("waitTime"), std::to_string(engine.Runner().Caret().m_deadline));
    EXPECT_EQ(Global("waitText"), "nil");

    // The stack table starts at index 0, with s[0] as the outer frame and s[1] as the inner one;
    // Lua's # counts from 1, so two frames read as depth 1.
    ASSERT_TRUE(Do("s = host:getScriptStack(); depth = #s; outer = s[0].file .. ':' .. s[0].index; "
                   "inner = s[1].file .. ':' .. s[1].index"));
    EXPECT_EQ(Global("depth"), "1");
    EXPECT_EQ(Global("outer"), "main.iet:2");
    EXPECT_EQ(Global("inner"), "main.iet:3");

    ASSERT_TRUE(Do("blk = host:getScriptBlock({file = 'main.iet', index = 2}); "
                   "blockText = blk[0] .. '@' .. blk.line .. ':' .. blk.parameter.time"));
    EXPECT_EQ(Global("blockText"), "wait@5:500");

    ASSERT_TRUE(Do("status = host:getScriptStatus(); host:setScriptStatus(11)"));
    EXPECT_EQ(Global("status"), std::to_string(CCaret::STATUS_WAIT));
    // setScriptStatus applies 11 and keeps the status it replaced as the previous status.
    EXPECT_EQ(engine.Runner().Status(), 11);
    EXPECT_EQ(engine.Runner().Caret().m_previousStatus, CCaret::STATUS_WAIT);

    // A file that is not a string is passed over, and only the index is applied.
    ASSERT_TRUE(Do("host:setScriptStack({index = 0, file = 5})"));
    EXPECT_EQ(engine.Runner().Caret().m_index, 0);
    EXPECT_EQ(engine.Runner().Caret().m_file, "main.iet");

    // The key onClickWait sets the ClickWaitIn handler.
    ASSERT_TRUE(Do("host:setEventHandler({onClickWait = 'a', onSave = 'b', other = 'c'})"));
    EXPECT_EQ(engine.LuaHandlerName(LuaHandler::ClickWaitIn), "a");
    EXPECT_EQ(engine.LuaHandlerName(LuaHandler::Save), "b");
    // An empty name clears that one handler and leaves the others set.
    ASSERT_TRUE(Do("host:setEventHandler({onSave = ''})"));
    EXPECT_EQ(engine.LuaHandlerName(LuaHandler::Save), "");
    EXPECT_EQ(engine.LuaHandlerName(LuaHandler::ClickWaitIn), "a");

    // Key 65 is pressed and a frame is run, so isPush and isDecide see it while isDown(66) does
    // not.
    engine.SimulatedInput()->PressKey(65);
    game.Frame();
    ASSERT_TRUE(Do("keys = tostring(host:isPush(65)) .. tostring(host:isDecide(65)) .. tostring(host:isDown(66))"));
    EXPECT_EQ(Global("keys"), "truetruefalse");

    // The simulated input has no touches, giving count 0 and an empty point list.
    ASSERT_TRUE(Do("p = host:getMousePoint(); point = type(p.x) .. type(p.y); "
                   "touches = host:getTouchCount() .. ':' .. #host:getTouchPoint()"));
    EXPECT_EQ(Global("point"), "numbernumber");
    EXPECT_EQ(Global("touches"), "0:0");

    ASSERT_TRUE(Do("host:writeClipboard('クリップ')"));
    EXPECT_EQ(platform::ClipboardText(), "クリップ");

    before = game.Log().size();
    // A plain string logs with the Lua prefix, raw=true drops the prefix, an empty table logs the
    // bare prefix, and the level 2 call logs nothing; each line carries two blanks for the call
    // depth.
    ASSERT_TRUE(Do("host:debug('plain'); host:debug({level = 1, data = 'raw', raw = true}); host:debug({}); "
                   "host:debug({level = 2, data = 'too deep'})"));
    EXPECT_EQ(LogSince(before), (std::vector<std::string>{"  Lua: plain", "  raw", "  Lua: "}));
}

TEST_F(LuaHost, TagsFromLuaRunAtOnceOrBeforeTheNextBlock)
{
    CEngineHarness& game = Run(
        "[lua]\nfunction queue(h) h:enqueueTag({'var', name = 'f.order', data = '$f.order+1'}) end\n[/lua]\n"
        "[var name=f.order data=10]\n[calllua function=queue]\n[var name=f.order data=$f.order*2]\n[stop]\n");
    // Queued before the doubling: (10 + 1) * 2.
    EXPECT_EQ(game.Var("f.order"), "22");
    // From a file, in debug mode, a block carries its Lua line, negated, in errors.
    Write("maker.lua", "function make(h)\n  h:tag({'jump', label = 'nowhere'})\nend\n");
    ASSERT_TRUE(Do("host:include('maker.lua')"));
    const size_t before = game.Log().size();
    // The Lua call itself succeeds; the failed jump is only logged, under the Lua file and the
    // line that called tag.
    ASSERT_FALSE(Lua().CallFunction("make"));
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"maker.lua(2): [jump label=\"nowhere\"] 指定された場所は見つかりません。"});
}

TEST_F(LuaHost, LuaBlocksRunWhenTheScriptLoadsAndCallluaCallsByName)
{
    CEngineHarness& game = Run(
        "[var name=f.before data=$f.loaded]\n"
        "[lua]\nloadedAt = 'load'\nfunction greet(h, p) h:tag({'var', name = 'f.greeting', data = p.who .. p['function']}) end\n[/lua]\n"
        "[lua]\nthis is not lua\n[/lua]\n"
        "[calllua function=greet who=world]\n"
        "[calllua function=nobody]\n"
        "[stop]\n");
    // loadedAt was set by the lua block when the script loaded, not by a later call.
    EXPECT_EQ(Global("loadedAt"), "load");
    EXPECT_EQ(game.Var("f.greeting"), "worldgreet");
    const std::vector<std::string>& log = game.Log();
    // Exactly two errors: the lua block that does not parse and the unknown function; neither
    // stops the script, since greet still ran.
    ASSERT_EQ(log.size(), 2u);
    // A lua block carries the line its body ends on; its chunk is named by
    // its text, which Lua shortens at the first line break.
    EXPECT_EQ(log[0], "main.iet(8): [Lua] [string \"...\"]:2: '=' expected near 'is'");
    EXPECT_EQ(log[1], "main.iet(10): [calllua function=\"nobody\"] 指定されたfunctionが見つかりません");
}

TEST_F(LuaHost, IncludePrefersTheFileBesideTheGameAndFallsBackToTheArchive)
{
    // Disk and archive both hold menu.lua and broken.lua, while bad.lua is only in the archive.
    WriteArchive({{"menu.lua", "source = 'archive'"}, {"broken.lua", "source = 'archive copy'"},
                  {"bad.lua", "source = = 1"}});
    Write("menu.lua", "source = 'disk'");
    Write("broken.lua", "source = 'disk' +");
    CEngineHarness& game = Run("[stop]\n");
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"menu.lua", "disk", {}},
        // The damaged disk file is passed over without a word.
        {"broken.lua", "archive copy", {}},
        {"bad.lua", "none", {"Lua: [string \"bad.lua\"]:1: unexpected symbol near '='"}},
        {"absent.lua", "none", {"Lua: includeで対象のファイルが見つかりません"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // source is reset first, so each case reads only what its own include set.
        ASSERT_TRUE(Do("source = 'none'"));
        const size_t before = game.Log().size();
        ASSERT_TRUE(Do(std::string("host:include('") + c.name + "')"));
        EXPECT_EQ(Global("source"), c.source);
        EXPECT_EQ(LogSince(before), c.log);
    }
    // A file that includes itself ends when Lua's nesting limit stops it.
    Write("self.lua", "depth = (depth or 0) + 1\nCLua.include(host, 'self.lua')\n");
    ASSERT_TRUE(Do("host:include('self.lua')"));
    // A depth past 10 shows that the include recursed until Lua ended it, and the script runner
    // still stands stopped.
    EXPECT_GT(std::stoi(Global("depth")), 10);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
}

TEST_F(LuaHost, AFailingHandlerRunsOnceAndResetClearsTheNames)
{
    CEngineHarness& game = Run(
        "[lua]\nframes = 0; waits = ''\n"
        "function tick(h) frames = frames + 1; if frames == 3 then error('tired', 0) end end\n"
        "function waitIn(h) waits = waits .. 'in' .. h:getScriptStatus() .. ' ' end\n"
        "function waitOut(h) waits = waits .. 'out ' end\n"
        "function saving(h, p) saved = p.file end\n"
        "function loading(h, p) loaded = p.file end\n"
        "function broken(h) error({}) end\n"
        "[/lua]\n"
        "@\n[save file=slot.dat]\n@\n[reset]\n");
    ASSERT_TRUE(Do("host:setEventHandler({onEnterFrame = 'tick', onClickWaitIn = 'waitIn', onClickWaitOut = 'waitOut', "
                   "onSave = 'saving', onLoad = 'loading'})"));
    // tick raises on its third frame, so over five frames frames stops at 3, the error is logged
    // once, and the handler's name is cleared.
    for (int i = 0; i < 5; ++i) game.Frame();
    EXPECT_EQ(Global("frames"), "3");
    size_t errors = 0;
    for (const std::string& line : game.Log()) errors += line == "[Lua] onEnterFrame tick: tired";
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(game.engine().LuaHandlerName(LuaHandler::EnterFrame), "");

    // Passing the first @ fires waitOut; the save then calls onSave, and the second @ fires
    // waitIn, which sees status 1.
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(Global("saved"), "slot.dat");
    EXPECT_EQ(Global("waits"), "out in1 ");
    // The names come back with the slot, and onLoad hears which file it was.
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    EXPECT_EQ(Global("loaded"), "slot.dat");
    // The load puts the script back at the saved point, so the next frame enters the second wait
    // again and waitIn fires a second time.
    game.Frame();
    EXPECT_EQ(Global("waits"), "out in1 in1 ");
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(Global("waits"), "out in1 in1 out ");
    // By now the reset tag has cleared each handler name, as the loop over every LuaHandler value
    // checks.
    for (size_t i = 0; i < static_cast<size_t>(LuaHandler::Count); ++i)
        EXPECT_EQ(game.engine().LuaHandlerName(static_cast<LuaHandler>(i)), "") << i;

    // An error object that is not a string is named by its type.
    ASSERT_TRUE(Do("host:setEventHandler({onClickWait = 'broken'})"));
    // Setting the click-wait status directly calls the handler at once, with no frame in between.
    game.engine().Runner().SetStatus(CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Log().back(), "[Lua] onClickWaitIn broken: (error object is a table value)");
    EXPECT_EQ(game.engine().LuaHandlerName(LuaHandler::ClickWaitIn), "");
}

TEST_F(LuaHost, TheTagFilterCancelsOrLetsTagsRunAndTheLogFilterHidesLines)
{
    CEngineHarness& game = Run(
        "[lua]\nfilter = { var = function(h, p) return p.name == 'f.blocked' and 1 or 0 end,\n"
        "            jump = function(h, p) error('jump filter', 0) end }\n"
        "function install(h) h:setTagFilter(filter) end\n[/lua]\n"
        "[calllua function=install]\n"
        "[var name=f.blocked data=1]\n[var name=f.open data=1]\n[jump label=on]\n[var name=f.skipped data=1]\n"
        "*on\n[stop]\n");
    // The var filter returns 1 for f.blocked, which cancels that tag, and 0 for f.open, which lets
    // it run.
    EXPECT_EQ(game.Var("f.blocked"), "");
    EXPECT_EQ(game.Var("f.open"), "1");
    // The failing filter is logged and the tag runs.
    EXPECT_EQ(game.Var("f.skipped"), "");
    EXPECT_EQ(game.Log(), std::vector<std::string>{"[Lua] TagFilter jump: jump filter"});

    // The log filter hides a line when it returns 1 and raises on any line containing boom.
    ASSERT_TRUE(Do("seen = {}; host:setLogFilter(function(h, line) seen[#seen + 1] = line; "
                   "if line:find('boom') then error('log filter', 0) end; return line:find('secret') and 1 or 0 end)"));
    game.engine().Log(1, "%s", "a secret line");
    game.engine().Log(1, "%s", "an open line");
    game.engine().Log(1, "%s", "boom");
    game.engine().Log(1, "%s", "another secret");
    // Secret lines are hidden; the filter's error is logged ahead of boom, and after it fails the
    // filter is gone, so "another secret" passes and seen holds only 3 lines.
    EXPECT_EQ(game.Log(), (std::vector<std::string>{"[Lua] TagFilter jump: jump filter", "an open line",
                                                    "[Lua] LogFilter: log filter", "boom", "another secret"}));
    ASSERT_TRUE(Do("count = #seen"));
    EXPECT_EQ(Global("count"), "3");
    // What the filter logs itself passes it unfiltered, once.
    ASSERT_TRUE(Do("host:setLogFilter(function(h, line) h:tag({'jump', label = 'nowhere'}); return 1 end)"));
    const size_t before = game.Log().size();
    game.engine().Log(1, "%s", "filtered");
    // A block made by Lua code that is not from a file has line -1.
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"(1): [jump label=\"nowhere\"] 指定された場所は見つかりません。"});
    // Blocks made by Lua are never offered to the filter.
    ASSERT_TRUE(Do("host:tag({'var', name = 'f.blocked', data = 2})"));
    // The var filter set earlier would cancel f.blocked, but this tag comes from Lua, so it runs.
    EXPECT_EQ(game.Var("f.blocked"), "2");
}

TEST_F(LuaHost, ADebugSkipFastForwardsToItsTargetWithinOneFrame)
{
    const std::string script =
        "[lua]\nfunction out(h) skippedTo = h:getScriptStack()[0].index end\n"
        "function skip(h, p) h:setEventHandler({onDebugSkipOut = 'out'})\n"
        "  local t = {}\n  for k, v in pairs(p) do if k ~= 'function' then t[k] = tonumber(v) or v end end\n"
        "  h:debugSkip(t) end\n[/lua]\n"  // blocks 0-1
        "[calllua function=skip $PARAMS]\n"  // block 1
        "いち\n@\n"                         // 2, 3
        "[var name=f.passed data=1]\n"       // 4
        "[wait time=100000]\n"               // 5
        "に\n@\n"                           // 6, 7 (the wait on line 14)
        "さん\n*target\n@\n"                // 8, 9
        "[var name=f.after data=1]\n[stop]\n";
    struct Case {
        const char* params;
        int32_t stoppedAt;  // index of the position after the wait that ended the skip
        bool skipped;
    };
    // index=7 and line=14 both name the @ of block 7, so the run stops after it at 8; label=target
    // stops after the @ at 10, and an unmatched line yields to the label; index=0 lies behind the
    // caret, so the run stops at the first @ as usual and onDebugSkipOut never fires.
    const Case cases[] = {
        {"index=7", 8, true},
        {"line=14", 8, true},
        {"label=target", 10, true},
        {"line=999 label=target", 10, true},
        {"index=0", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        std::string text = script;
        // 7 is the length of the placeholder text.
        text.replace(text.find("$PARAMS"), 7, c.params);
        CEngineHarness& game = Run(text);
        EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
        EXPECT_EQ(game.engine().Runner().Caret().m_index, c.stoppedAt);
        EXPECT_FALSE(game.engine().Runner().DebugSkipActive());
        EXPECT_EQ(game.Var("f.passed"), c.skipped ? "1" : "");
        EXPECT_EQ(game.Var("f.after"), "");
        EXPECT_EQ(Global("skippedTo"), c.skipped ? std::to_string(c.stoppedAt) : "nil");
        // A skip that finds its target logs nothing.
        EXPECT_TRUE(game.Log().empty()) << game.Log().front();
    }

    std::string text = script;
    text.replace(text.find("$PARAMS"), 7, "line=999");
    CEngineHarness& game = Run(text);
    // line=999 alone matches nothing: the failure is logged once, and the script halts after the
    // first @ at index 4.
    EXPECT_EQ(game.Log(), std::vector<std::string>{
                              "Lua: debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを確認してください"});
    EXPECT_EQ(game.engine().Runner().Caret().m_index, 4);
}

TEST_F(LuaHost, PersistedLuaStateComesBackThroughASaveFileInAFreshEngine)
{
    const std::string script =
        "[lua]\n"
        "function counter() local n = 0; return function() n = n + 1; return n end end\n"
        "function keep(h)\n"
        "  local state = {count = counter(), flags = {}}\n"
        "  state.flags.self = state.flags\n"
        "  state.count(); state.count()\n"
        "  h:tag({'var', name = 'f.state', data = pluto.persist({}, state)})\n"
        "end\n"
        "[/lua]\n"
        "[calllua function=keep]\n[save file=slot.dat]\n@\n[stop]\n";
    Run(script);
    // pluto.persist yields a binary string, which the var holds and the save writes to the slot.
    ASSERT_NE(m_game->Var("f.state").find('\0'), std::string::npos) << "the string holds zero bytes";

    // A game that never made the state: the functions come from the string.
    Run("[stop]\n");
    ASSERT_FALSE(m_game->engine().SaveData().Load("slot.dat", false));
    ASSERT_TRUE(Do("local state = pluto.unpersist({}, host:var('f.state')); "
                   "third = state.count(); cycle = tostring(state.flags.self == state.flags)"));
    // The closure resumes its count after the two earlier calls and returns 3, and the
    // self-reference cycle is rebuilt as the same table.
    EXPECT_EQ(Global("third"), "3");
    EXPECT_EQ(Global("cycle"), "true");
}

}  // namespace
}  // namespace quorvel::test
