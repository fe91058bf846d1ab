/*
 * Checks the layer through which C++ calls Lua: protected calls, error reports, number conversion
 * and the queries answered by script globals. A typical test defines those globals with Run, calls
 * the C++ function that looks them up, and compares the result, the printed text and the stack
 * height. Failures are reported on stdout, so calls meant to fail run inside CaptureStdout.
 * Several tests redefine a global halfway and depend on the next call seeing it; the ship skins
 * are the exception, as their table is read once.
 */
#include "luatest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <limits>

#include "commonlua/luna.h"
#include "items/inventoryitem.h"
#include "oe/paramtable.h"

// The function and its two arguments give way to exactly two results: slot 1 keeps \"below\", slot
// 2 holds 2 + 3 = 5 and slot 3 holds \"x\".
TEST_F(LuaTest, SafeCallSuccessLeavesTheResults) {
    lua_pushstring(L, "below");
    Run("function Add(a, b) return a + b, 'x' end");
    lua_getglobal(L, "Add");
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    EXPECT_EQ(LuaSafeCall(L, 2, 2), 0);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 2), 5);
    EXPECT_STREQ(lua_tostring(L, 3), "x");
    EXPECT_STREQ(lua_tostring(L, 1), "below");
}

// A failed call must remove the function and its argument and push no error value, so only
// \"below\" remains and the height is 1.
TEST_F(LuaTest, SafeCallErrorGoesToLogerrorAndStdout) {
    Run("logged = nil; function logerror(m) logged = m end\n"
        "function Fail() local t = nil; return t.field end");
    lua_pushstring(L, "below");
    lua_getglobal(L, "Fail");
    lua_pushnumber(L, 1);
    int status = 0;
    const std::string out = CaptureStdout([&] { status = LuaSafeCall(L, 1, 0); });
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 1);
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefix is
    // the chunk name, which Lua builds from the first line of the source text.
    EXPECT_EQ(out.rfind("[string \"logged = nil;", 0), 0u) << out;
    EXPECT_NE(out.find("attempt to index local 't' (a nil value)\nstack traceback:\n"), std::string::npos) << out;
    EXPECT_NE(out.back(), '\n');  // no newline of its own
    // logerror got the same text.
    lua_getglobal(L, "logged");
    EXPECT_EQ(out, lua_tostring(L, -1));
}

// When the logger itself fails, its message is printed in place of the first one. Level 0 keeps
// Lua from adding a position, which allows an exact comparison. LUA_MULTRET leaves the result
// count open, yet the stack must still return to the two numbers pushed before the call.
TEST_F(LuaTest, FailingLogerrorPrintsItsOwnMessageAndRestoresTheStack) {
    Run("function logerror(m) error('logger broke', 0) end\nfunction Fail() error('first', 0) end");
    lua_pushnumber(L, 10);
    lua_pushnumber(L, 20);
    lua_getglobal(L, "Fail");
    const std::string out = CaptureStdout([&] { EXPECT_EQ(LuaSafeCall(L, 0, LUA_MULTRET), LUA_ERRRUN); });
    EXPECT_EQ(out, "logger broke");
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tonumber(L, 2), 20);
}

// The message handler is whatever _TRACEBACK holds at the call, read raw: in the program's
// state, in a coroutine's thread of it and in a state made by hand; a replaced, removed or
// shadowed (__index) handler is seen at once.
TEST_F(LuaTest, SafeCallReadsTheHandlerAtEveryCall) {
    Run("function Fail() error('boom', 0) end\n"
        "function Mark(m) return 'marked:' .. m end\n"
        "co = coroutine.create(function() end)");
    lua_getglobal(L, "co");
    lua_State* thread = lua_tothread(L, -1);
    // Popping is harmless to the thread: the global co still refers to it, so the collector leaves
    // it alone while the bare pointer is in use.
    lua_pop(L, 1);
    // This state shares no globals with L, so it needs its own libraries, Fail and Mark.
    lua_State* own = luaL_newstate();
    luaL_openlibs(own);
    ASSERT_EQ(luaL_dostring(own, "function Fail() error('boom', 0) end function Mark(m) return 'marked:' .. m end"), 0);
    // The steps run in order and build on each other. The __index step proves the raw read only
    // because the step before removed _TRACEBACK: an ordinary lookup would find Mark and print
    // \"marked:boom\". The last step restores the metatable and handler for the next state in the
    // loop.
    struct Step {
        const char* setup;  // run in the state first
        const char* printed;  // what the failing call prints ("" prefix: the traceback follows)
        int status;
    } steps[] = {
        {"", "boom\nstack traceback:\n", LUA_ERRRUN},
        {"_TRACEBACK = Mark", "marked:boom", LUA_ERRRUN},
        {"_TRACEBACK = nil", "error in error handling", LUA_ERRERR},
        {"setmetatable(_G, {__index = function() return Mark end})", "error in error handling", LUA_ERRERR},
        {"setmetatable(_G, nil) _TRACEBACK = debug.traceback", "boom\nstack traceback:\n", LUA_ERRRUN},
    };
    for (lua_State* S : {L, thread, own}) {
        // The first step has an empty setup, so the handmade state needs a handler before its turn
        // comes.
        ASSERT_EQ(luaL_dostring(own, "_TRACEBACK = debug.traceback"), 0);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(S == L ? "program state: " : S == thread ? "thread: " : "own state: ") + step.setup);
            // The thread shares its globals with L, so running the setup in L changes what the
            // thread sees while leaving the thread's own stack untouched.
            ASSERT_EQ(luaL_dostring(S == thread ? L : S, step.setup), 0);
            const int top = lua_gettop(S);
            lua_getglobal(S, "Fail");
            int status = 0;
            const std::string out = CaptureStdout([&] { status = LuaSafeCall(S, 0, 0); });
            EXPECT_EQ(status, step.status);
            EXPECT_EQ(out.rfind(step.printed, 0), 0u) << out;
            EXPECT_EQ(lua_gettop(S), top);
        }
    }
    lua_close(own);
}

// Names kept in the program's state read back as the same interned strings; other states
// and a closed state keep nothing, and each kept state answers a serial of its own.
TEST_F(LuaTest, KeptNamesBelongToTheKeptStateOnly) {
    // Zero is the answer for a state that keeps no names, so a kept state must have a nonzero
    // serial.
    const unsigned serial = LuaKeptStateSerial(L);
    EXPECT_NE(serial, 0u);
    const int ref = LuaKeepName(L, "callbackhandler");
    ASSERT_NE(ref, LUA_NOREF);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_STREQ(lua_tostring(L, -1), "callbackhandler");
    lua_pop(L, 1);

    lua_State* own = luaL_newstate();
    EXPECT_EQ(LuaKeptStateSerial(own), 0u);
    EXPECT_EQ(LuaKeepName(own, "x"), LUA_NOREF);
    // A refused name must not be left behind on the stack either.
    EXPECT_EQ(lua_gettop(own), 0);
    lua_close(own);
    EXPECT_EQ(LuaKeptStateSerial(nullptr), 0u);

    CloseLuaState(L);
    // L dangles here, so the answer has to come from comparing the pointer, not from reading the
    // state.
    EXPECT_EQ(LuaKeptStateSerial(L), 0u);
    // Both L and g_luaState must move to the new state, as the old one is closed and either could
    // be used afterwards.
    L = CreateLuaState();
    g_luaState = L;
    const unsigned next = LuaKeptStateSerial(L);
    EXPECT_NE(next, 0u);
    // A new state may be allocated at the old address, so the serial, not the pointer, shows that
    // references kept earlier are stale.
    EXPECT_NE(next, serial);
}

// A script that defines no ProcessEvent is a normal case: nothing is printed and nothing stays on
// the stack. Once the function exists, the same call reaches it with the event name.
TEST_F(LuaTest, SafeCallOfAMissingHandlerIsNotRaisedByRaisers) {
    const std::string out = CaptureStdout([&] { ProcessEvent("START"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(lua_gettop(L), 0);
    Run("function ProcessEvent(name) seen = name end");
    ProcessEvent("ACTIVATE");
    EXPECT_EQ(Eval("return seen"), "ACTIVATE");
}

TEST_F(LuaTest, ErrorReportFormat) {
    Run("function Deep() Report() end");
    // Report is a C function, for which Lua has no current line; hence \"[C]:-1\" at level 1, with
    // the Lua function Deep below it at level 2.
    lua_register(L, "Report", [](lua_State* S) {
        LuaReportMessage(S, "boom");
        return 0;
    });
    const std::string out = CaptureStdout([&] { Run("Deep()"); });
    EXPECT_EQ(out.rfind("*** Lua error: boom\n*** Stack trace:\n   1 [C]:-1   in Report (global)\n", 0), 0u) << out;
    EXPECT_NE(out.find("   2 [string \"function Deep() Report() end\"]:1    in Deep (global)\n"), std::string::npos)
        << out;
    EXPECT_EQ(lua_gettop(L), 0);
    // A null text reads as the empty string; no stack levels outside a call.
    EXPECT_EQ(CaptureStdout([&] { LuaReportMessage(L, nullptr); }), "*** Lua error: \n*** Stack trace:\n");
}

// The test is for presence, then Lua truth: false is a valid argument, and 0 is true as everywhere
// in Lua. An explicit nil and a missing argument are both refused, but the message tells them
// apart.
TEST_F(LuaTest, CheckBooleanAcceptsFalseButNotNil) {
    lua_register(L, "B", [](lua_State* S) {
        lua_pushboolean(S, CheckBoolean(S, 1));
        return 1;
    });
    EXPECT_EQ(Eval("return B(false)"), "false");
    EXPECT_EQ(Eval("return B(0)"), "true");
    EXPECT_EQ(Eval("return B(nil)"), "ERR: [string \"return B(nil)\"]:1: bad argument #1 to 'B' (boolean expected, got nil)");
    EXPECT_EQ(Eval("return B()"), "ERR: [string \"return B()\"]:1: bad argument #1 to 'B' (boolean expected, got no value)");
}

// Fractions are cut towards zero, so 12.7 gives 12 and -3.5 gives -3. The first whole number past
// either end, such as 2147483648, raises an error and does not wrap. The default 42 replaces only
// nil or a missing argument; a NaN passed to O still raises.
TEST_F(LuaTest, ScriptNumbersBecomeIntegersOnlyWithinRange) {
    lua_register(L, "I", [](lua_State* S) {
        lua_pushnumber(S, LuaCheckInt(S, 1));
        return 1;
    });
    lua_register(L, "O", [](lua_State* S) {
        lua_pushnumber(S, LuaOptInt(S, 1, 42));
        return 1;
    });
    lua_register(L, "W", [](lua_State* S) {
        // The result goes back as a double, which holds 2^40 exactly. The bound itself, 2^63, is
        // already one more than the largest int64_t and must be refused.
        lua_pushnumber(S, lua_Number(LuaCheckedInt64(S, 1, luaL_checknumber(S, 1))));
        return 1;
    });
    const struct {
        const char* code;
        const char* answer;  // empty: the range error
    } cases[] = {
        {"return I(12.7)", "12"}, {"return I(-3.5)", "-3"}, {"return I(2147483647)", "2147483647"},
        {"return I(-2147483648)", "-2147483648"}, {"return I(2147483648)", ""}, {"return I(-2147483649)", ""},
        {"return I(0/0)", ""}, {"return I(1/0)", ""}, {"return I(-1/0)", ""}, {"return I(1e300)", ""},
        {"return O()", "42"}, {"return O(nil)", "42"}, {"return O(7)", "7"}, {"return O(0/0)", ""},
        {"return W(-1)", "-1"}, {"return W(2^40)", "1099511627776"}, {"return W(2^63)", ""}, {"return W(0/0)", ""},
    };
    for (const auto& c : cases) {
        const std::string got = Eval(c.code);
        if (*c.answer)
            EXPECT_EQ(got, c.answer) << c.code;
        else
            EXPECT_NE(got.find("bad argument #1 to '"), std::string::npos) << c.code << ": " << got;
        // The check above proves that an argument error was raised; this one proves it was raised
        // for the range and not for the type.
        if (!*c.answer) EXPECT_NE(got.find("(number out of range)"), std::string::npos) << c.code << ": " << got;
    }
}

// Fields that take any number: NaN is 0, the ends of the range hold what lies beyond them.
TEST(ClampedScriptNumbers, NaNIsZeroAndTheRangeEndsHold) {
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these
    // inputs must be caught before the cast.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double n;
        int32_t i;
    } ints[] = {{12.7, 12}, {-3.5, -3}, {nan, 0}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {3e9, INT32_MAX},
                {-3e9, INT32_MIN}, {2147483647.0, INT32_MAX}, {-2147483648.0, INT32_MIN}, {2147483646.5, 2147483646}};
    // The fraction is cut after the range test: 2147483646.5 is inside and gives 2147483646, while
    // 3e9 is beyond the end and gives INT32_MAX.
    for (const auto& c : ints) EXPECT_EQ(ClampedInt32(c.n), c.i) << c.n;
    // Infinity and 1e300 both become the largest finite float, so a field filled this way never
    // holds an infinity.
    const float big = std::numeric_limits<float>::max();
    const struct {
        double n;
        float f;
    } floats[] = {{5000.0, 5000.0f}, {nan, 0.0f}, {inf, big}, {-inf, -big}, {1e300, big}, {-0.25, -0.25f}};
    for (const auto& c : floats) EXPECT_EQ(ClampedFloat(c.n), c.f) << c.n;
}

TEST_F(LuaTest, ItemQueriesNeverRaise) {
    // A stand-in for the inventory item class: the registry metatable and a userdata that
    // holds a record pointer, read by the installed reader.
    luaL_newmetatable(L, "InventoryItem");
    // luaL_newmetatable leaves the table on the stack; the registry keeps it under its name.
    lua_pop(L, 1);
    // Static because a lua_CFunction can only be made from a lambda without captures, so MakeItem
    // cannot reach a local variable.
    static InventoryItemRef* s_record = nullptr;
    ItemRef item = ItemRef::New(new GenericInventoryItem(3, ParameterTable()));
    s_record = item.Record();
    lua_register(L, "MakeItem", [](lua_State* S) {
        *static_cast<InventoryItemRef**>(NewLuaUserdata(sizeof(void*), S, "InventoryItem")) = s_record;
        return 1;
    });
    // The right type with no record in it, which must read as no item.
    lua_register(L, "MakeEmptyItem", [](lua_State* S) {
        *static_cast<InventoryItemRef**>(NewLuaUserdata(sizeof(void*), S, "InventoryItem")) = nullptr;
        return 1;
    });
    // The cast is valid only for userdata made above, so the metatable has to be checked before
    // this reader is called; id 4, a file handle, tests that.
    SetLuaInventoryItemReader([](lua_State* S, int index) {
        return *static_cast<InventoryItemRef**>(lua_touserdata(S, index));
    });
    EXPECT_FALSE(FindInventoryItem(5));  // no global
    // Each id gives a different answer: 1 an item, 2 a string, 3 a table, 4 a foreign userdata, 5
    // an error, 7 an empty item, and 6 falls through to no value at all.
    Run("item = MakeItem()\n"
        "function FindInventoryItem(id) if id == 1 then return item elseif id == 2 then return 'text' "
        "elseif id == 3 then return {} elseif id == 4 then return io.stdout elseif id == 5 then error('x') "
        "elseif id == 7 then return MakeEmptyItem() end end\n"
        "function GetFirstInventoryItem(...) nargs = select('#', ...); return item end\n"
        "function GetNextInventoryItem() return 17 end");
    {
        ItemRef found = FindInventoryItem(1);
        EXPECT_EQ(found.Record(), item.Record());
        EXPECT_EQ(item.Record()->m_count, 2) << "a counted reference of its own";
    }
    // The userdata holds a bare pointer without a count, so once found is gone only the reference
    // held by item remains.
    EXPECT_EQ(item.Record()->m_count, 1);
    CaptureStdout([&] {
        for (uint32_t id : {2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_FALSE(FindInventoryItem(id)) << id;
    });
    // The argument 0 means that none is passed on: the script counts 0 arguments here and 1 for
    // the argument 9.
    EXPECT_EQ(GetFirstInventoryItem(0).Record(), item.Record());
    EXPECT_EQ(Eval("return nargs"), "0");
    EXPECT_EQ(GetFirstInventoryItem(9).Record(), item.Record());
    EXPECT_EQ(Eval("return nargs"), "1");
    EXPECT_FALSE(GetNextInventoryItem());
    EXPECT_EQ(lua_gettop(L), 0);
    // Removing the reader makes even the good id 1 fail, and leaves no reader behind for later
    // tests.
    SetLuaInventoryItemReader(nullptr);
    EXPECT_FALSE(FindInventoryItem(1)) << "no reader: no item";
}

TEST_F(LuaTest, GroupAndFriendQueries) {
    EXPECT_FALSE(IsInMyGroup(3));
    int a = 9, b = 9;
    // The outputs start at 9 to show that they are set to 0 even when the script function does not
    // exist.
    EXPECT_EQ(GetFriendlyStatus(3, &a, &b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // The answers mix true, 1 and nil on purpose, because the C++ side has to go by Lua truth and
    // not by the boolean type.
    Run("function IsInMyGroup(n) return n == 3 end\n"
        "function IsTeammate(a, b) return a == b and 1 or nil end\n"
        "function IsCharInMyGroup(c) error('x') end\n"
        "function GetFriendlyStatus(n) if n == 1 then return 2, nil, 7 end return nil end");
    EXPECT_TRUE(IsInMyGroup(3));
    EXPECT_FALSE(IsInMyGroup(4));
    EXPECT_TRUE(IsTeammate(5, 5));
    EXPECT_FALSE(IsTeammate(5, 6));
    CaptureStdout([&] { EXPECT_FALSE(IsCharInMyGroup(1)); });
    // The script returns 2, nil, 7: the nil in the middle becomes 0 and does not shift the 7 into
    // its place.
    EXPECT_EQ(GetFriendlyStatus(1, &a, &b), 2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 7);
    // Both output pointers may be null.
    EXPECT_EQ(GetFriendlyStatus(2, nullptr, nullptr), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTest, GroupMemberQueries) {
    uint32_t object = 9;
    uint16_t node = 9;
    EXPECT_EQ(GetNumGroupMembers(), 0);
    EXPECT_FALSE(GetGroupMemberPrimaryShipID(1, &object, &node));
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(node, 0u);
    // 4000000000 does not fit a signed 32-bit integer and 65535 is the top of uint16_t, so a
    // narrower or signed conversion would show. The third member has one number only.
    Run("members = {{4000000000, 7}, {12, 65535}, {5}}\n"
        "function GetNumGroupMembers() return #members end\n"
        "function GetGroupMemberPrimaryShipID(i) asked = i local m = members[i] "
        "if m then return m[1], m[2] end error('no member ' .. i) end");
    EXPECT_EQ(GetNumGroupMembers(), 3);
    EXPECT_TRUE(GetGroupMemberPrimaryShipID(1, &object, &node));
    EXPECT_EQ(object, 4000000000u);
    EXPECT_EQ(node, 7u);
    EXPECT_TRUE(GetGroupMemberPrimaryShipID(2, &object, &node));
    // The index reaches the script unchanged, counting from 1 as Lua tables do.
    EXPECT_EQ(Eval("return asked"), "2");
    EXPECT_EQ(object, 12u);
    EXPECT_EQ(node, 65535u);
    EXPECT_FALSE(GetGroupMemberPrimaryShipID(3, &object, nullptr)) << "one number only";
    // A false answer does not mean untouched outputs: the number that was present is still stored.
    // When the script raises, as for member 4, both are 0.
    EXPECT_EQ(object, 5u);
    CaptureStdout([&] { EXPECT_FALSE(GetGroupMemberPrimaryShipID(4, &object, &node)); });
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(node, 0u);
    Run("function GetNumGroupMembers() return 'many' end");
    EXPECT_EQ(GetNumGroupMembers(), 0);
    Run("function GetNumGroupMembers() error('broken') end");
    CaptureStdout([&] { EXPECT_EQ(GetNumGroupMembers(), 0); });
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTest, NoFireZoneAndShipSkins) {
    EXPECT_FALSE(IsPlayerInNoFireZone());
    // NFZ is false here and still counts: the key only has to be present, whatever its truth
    // value.
    Run("player = {zonemodes = {NFZ = false}}");
    EXPECT_TRUE(IsPlayerInNoFireZone());
    Run("player = {zonemodes = {}}");
    EXPECT_FALSE(IsPlayerInNoFireZone());

    // The gap up to 255 tests the highest index that 8 bits can hold. For 258 the low 8 bits are
    // 258 - 256 = 2, hence \"two\". Entry 3 is a number and gives null, although Lua could convert
    // it to a string.
    Run("ShipSkins = {'one', 'two', 3, [255] = 'last'}");
    EXPECT_EQ(GetShipSkinName(0), nullptr);
    EXPECT_STREQ(GetShipSkinName(1), "one");
    EXPECT_STREQ(GetShipSkinName(258), "two");  // low 8 bits
    EXPECT_EQ(GetShipSkinName(3), nullptr);
    EXPECT_STREQ(GetShipSkinName(255), "last");
    Run("ShipSkins = {'changed'}");  // read once per run
    EXPECT_STREQ(GetShipSkinName(1), "one");
}

TEST(LuaStubs, ServerOnlyFunctions) {
    const std::string out = CaptureStdout([] {
        EXPECT_EQ(GroupIdOf(1), 0);
        EXPECT_EQ(IsNodeTeammateOfCharId(1, 2), 0);
        EXPECT_EQ(IsNodeFriendlyToMines(1, 2), 0);
        // Silent, unlike the other three: the expected output has no line for it.
        EXPECT_EQ(RemoveCharMine(1, 2), 0);
        // Asked again (an owned mine asks on every proximity test): said once only.
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(GroupIdOf(1), 0);
            EXPECT_EQ(IsNodeTeammateOfCharId(1, 2), 0);
            EXPECT_EQ(IsNodeFriendlyToMines(1, 2), 0);
        }
    });
    // Each of the three stubs has been called 101 times by now, yet has one line.
    EXPECT_EQ(out,
              "GroupIdOf called in client (just a stub)!\n"
              "IsNodeTeammateOfCharId called in client (just a stub)!\n"
              "IsNodeFriendlyToMines called in client (just a stub)!\n");
}

TEST(LuaPanic, ErrorOutsideAProtectedCallReportsAndEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child gets a copy of the stdio buffer; text still in it would be written a second time,
    // into the pipe.
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        lua_State* L = CreateLuaState();
        lua_pushstring(L, "unprotected");
        lua_error(L);
        // If lua_error did return, status 0 would fail the exit check below, and the child would
        // not go on to run the remaining tests.
        _exit(0);  // not reached: Lua ends the program after the panic function
    }
    // While the parent holds a write end, read never reports the end of the file and the loop
    // below would hang.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so a child with much to print cannot block on a
    // full pipe while the parent waits for it.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
    // No function is active when the error is raised, so the trace has a heading and no levels.
    EXPECT_EQ(out, "*** Lua error: unprotected\n*** Stack trace:\n");
}

TEST_F(LuaTest, ObjectStateTables) {
    lua_CFunction roundTrip = [](lua_State* S) {
        gvector p, v, a;
        quaternion q;
        ReadObjectStateTable(S, 1, p, v, a, q);
        PushObjectStateTable(S, p, v, a, q);
        return 1;
    };
    lua_register(L, "RoundTrip", roundTrip);
    // Missing fields get defaults. The digits are position length 0, velocity y 2, angvelocity
    // length 0, then w 1 and x 0 of the identity orientation.
    EXPECT_EQ(Eval("local t = RoundTrip({velocity = gvector(1, 2, 3)})\n"
                   "return t.position:length() .. t.velocity:y() .. t.angvelocity:length() .. t.orientation:w() .. "
                   "t.orientation:x()"),
              "02010");
    // Reads 4 from the source, 9 from the changed copy and 1 from the orientation, whose
    // constructor takes w first.
    EXPECT_EQ(Eval("local src = {position = gvector(4, 5, 6), orientation = quaternion(0, 1, 0, 0)}\n"
                   "local t = RoundTrip(src) t.position:SetX(9)\n"
                   "return src.position:x() .. t.position:x() .. t.orientation:x()"),
              "491");  // nothing shared with the source
    EXPECT_NE(Eval("return select(2, pcall(RoundTrip, {velocity = 5}))").find("gvector expected, got number"),
              std::string::npos);
    // A gvector is userdata too, so only its metatable gives it away; the message names the plain
    // Lua type.
    const std::string err = Eval("return select(2, pcall(RoundTrip, {orientation = gvector(1, 2, 3)}))");
    EXPECT_NE(err.find("quaternion expected, got userdata"), std::string::npos) << err;
}

TEST_F(LuaTest, PacketLossIndicator) {
    // table.concat refuses booleans, so the first argument goes through tostring; the extra
    // parentheses cut the list to that one value.
    Run("calls = {} function DisplayPacketLossIndicator(...) calls[#calls + 1] = table.concat({tostring((...)), "
        "select(2, ...)}, ' ') end");
    int lossFigure = 1, cumulative = 0, ping = 100;
    auto stats = [&](int i) { return i == 8 ? lossFigure : i == 12 ? cumulative : i == 6 ? ping : -1; };
    const uint64_t t0 = 50000;
    UpdatePacketLossIndicator(stats, t0);         // first call: only remembers the time
    UpdatePacketLossIndicator(stats, t0 + 7500);  // too early
    EXPECT_EQ(Eval("return #calls"), "0");
    // The gap must be more than 7500: the call at exactly 7500 did nothing. lossFigure is 1 here
    // and the answer is still false, so that figure alone raises no alarm.
    UpdatePacketLossIndicator(stats, t0 + 7501);  // first sample: mean 100, fine
    EXPECT_EQ(Eval("return calls[1]"), "false");
    cumulative = 3;  // 3 lost since the last sample
    UpdatePacketLossIndicator(stats, t0 + 7501 + 7501);
    // The numbers are the loss since the last sample, 3 - 0 = 3, then the loss figure, the ping
    // and its mean.
    EXPECT_EQ(Eval("return calls[2]"), "true 3 1 100 100");
    ping = 199;  // below max(1.5 * mean, mean + 100) once the mean has moved
    // cumulative is still 3, so the new loss is 0 and only the ping can raise the alarm. With a
    // mean of 100 the limit is max(150, 200) = 200, and a higher mean only lifts it, so 199
    // passes.
    UpdatePacketLossIndicator(stats, t0 + 4 * 7501);
    EXPECT_EQ(Eval("return calls[3]"), "false");
    ping = 400;
    UpdatePacketLossIndicator(stats, t0 + 5 * 7501);
    // Ten characters reach just to the first digit of the ping 400, which leaves the mean out of
    // the comparison.
    EXPECT_EQ(Eval("return calls[4]:sub(1, 10)"), "true 0 1 4");
    EXPECT_EQ(lua_gettop(L), 0);
}
