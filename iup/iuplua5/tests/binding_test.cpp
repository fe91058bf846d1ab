/*
 * Checks the Lua binding from both sides: Lua chunks call the iup functions, and C calls the
 * registered trampolines the way the toolkit would. The fixture gives each test the state L; Run
 * executes a chunk, Eval returns a chunk's result or its error message as text, and Element turns
 * a Lua global into its Ihandle. The trampoline tests replace iup.callbackhandler with a small
 * function and compare the int that comes back. Many tests end by checking that the Lua stack is
 * empty, since a leftover value would build up with each callback. The last test uses no Lua state
 * and looks at the driver table alone.
 */
#include "iupluatest.h"

#include <cstring>
#include <iterator>

#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/iuplua5/iuplua.h"

namespace {

using Tramp = int (*)(Ihandle*);

// For callbacks that take only the element. The name must be registered, because the pointer is
// called without a null check.
int CallV(const char* name, Ihandle* self) { return IupGetFunction(name)(self); }

// Lua puts the chunk name and line in front of an error message, so the tests compare only the
// end. The size test comes first because the unsigned subtraction would wrap for a text shorter
// than the ending.
bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST_F(IupLuaTest, OpeningBuildsTheTableOverTheGlobals) {
    EXPECT_EQ(Eval("return type(iup)"), "table");
    // Names iup lacks are read from the real globals; the global table is the real one again.
    EXPECT_EQ(Eval("return iup.print == print and iup.Platform"), "MacOS");
    // rawget looks past any metatable, which proves that the opener put its names into iup and not
    // into the real global table.
    EXPECT_EQ(Eval("return rawget(_G, 'callbackhandler') == nil and type(iup.callbackhandler)"), "function");
    // Three results joined into one text: "function", "number" and the value -3.
    EXPECT_EQ(Eval("return type(iup._ERRORMESSAGE) .. type(iup.CLOSE) .. iup.CLOSE"), "functionnumber-3");
    for (const char* c : {"Button", "Canvas", "Dialog", "Fill", "Frame", "FileDlg", "Hbox", "Item", "Image",
                          "Label", "List", "Menu", "MultiLine", "Radio", "Separator", "Submenu", "Text",
                          "Toggle", "Vbox", "Zbox", "Timer", "LoadImage", "SaveImage"})
        EXPECT_EQ(Eval(std::string("return type(iup.") + c + ")"), "function") << c;
    for (const char* t : {"button_action", "canvas_scroll_cb", "dialog_endpan_cb", "list_edit_cb", "text_k_any",
                          "timer_action_cb", "toggle_action", "submenu_open_cb", "label_drop_cb"})
        EXPECT_NE(IupGetFunction(t), nullptr) << t;
    // The global holds the state pointer itself, not a text, so the addresses are compared; a
    // string comparison would read the state's memory as characters.
    EXPECT_EQ(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"), reinterpret_cast<char*>(L));
    EXPECT_STREQ(IupGetGlobal("DRIVER"), "Kestrune");
    EXPECT_STREQ(IupGetGlobal("VERSION"), "2.4.0");
    EXPECT_STREQ(IupGetGlobal("COPYRIGHT"), IUPKR_COPYRIGHT);
    EXPECT_EQ(Eval("return iup.GetLanguage()"), "ENGLISH");
    // A pointer global is not read as text.
    EXPECT_EQ(Eval("return type(iup.GetGlobal('_IUP_LUA_DEFAULT_STATE'))"), "userdata");
    // MainLoop and LoopStep each answer 0 and MapFont answers nil, which joins to "00nil".
    EXPECT_EQ(Eval("return iup.MainLoop() .. iup.LoopStep() .. tostring(iup.MapFont('x'))"), "00nil");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(IupLuaTest, HandlesAreNewValuesOfOneElement) {
    // GetParent is called twice on purpose: each call makes a fresh userdata for the same Hbox.
    Run("b = iup.Button('b') h = iup.Hbox() iup.Append(h, b) p1 = iup.GetParent(b) p2 = iup.GetParent(b)");
    // rawequal ignores __eq and sees two values; the == further down goes through the metamethod
    // and sees one element. Handles therefore do not work as table keys for looking up an element.
    EXPECT_EQ(Eval("return rawequal(p1, p2)"), "false");
    EXPECT_EQ(Eval("return iup.iupluaCompareIhandle(p1, p2)"), "true");
    EXPECT_EQ(Eval("return p1 == p2 and p1 ~= b"), "true");
    EXPECT_EQ(Eval("return iup.iupluaClass(p1)"), "iup handle");
    // The chain yields its last value only if the earlier ones are false or nil, so this also
    // shows that IsValid(nil) answers false and not nil.
    EXPECT_EQ(Eval("return iup.iupluaCompareIhandle(p1, {}) or iup.IsValid(42) or iup.IsValid(nil)"), "false");
}

TEST_F(IupLuaTest, DestroyedHandleIsDeadAndReported) {
    Run("b = iup.Button('x') iup.Destroy(b)");
    EXPECT_EQ(Eval("return iup.IsValid(b)"), "false");
    std::string err;
    // The failure shows up twice: as the Lua error that Eval returns and as a report on standard
    // output, so both are caught.
    const std::string out = CaptureStdout([&] { err = Eval("return iup.GetType(b)"); });
    EXPECT_TRUE(EndsWith(err, ": bad argument #1 to 'GetType' (deleted iup handle referenced)")) << err;
    EXPECT_NE(out.find("*** Lua error: deleted iup handle referenced"), std::string::npos) << out;
    // Destroying a dead handle again is accepted quietly, unlike GetType, which raises.
    EXPECT_EQ(Eval("iup.Destroy(b) iup.Destroy(b) return 'ok'"), "ok");
    // A value that was never a handle gets a different message from a deleted one.
    CaptureStdout([&] { err = Eval("return iup.GetType({})"); });
    EXPECT_TRUE(EndsWith(err, ": bad argument #1 to 'GetType' (iup handle expected)")) << err;
    // Tested arguments never raise.
    EXPECT_EQ(Eval("iup.Detach(b) return tostring(iup.SetFocus(b))"), "nil");
}

TEST_F(IupLuaTest, ArgumentErrorHasTheFormOfLua) {
    // The reference interpreter's own form for a C function's argument check.
    // (both called through a field of a table, from a Lua function, under pcall).
    const std::string ref = RunCommand(
        "lua5.1 -e \"print(select(2, pcall(function() return string.rep(5) end)))\" 2>&1");
    if (ref.empty()) GTEST_SKIP() << "no lua5.1";
    std::string err;
    // The call goes through the field iup.GetName inside a Lua function, because Lua takes the
    // name 'GetName' in the message from the calling code.
    CaptureStdout([&] { err = Eval("return select(2, pcall(function() return iup.GetName(5) end))"); });
    const std::string refForm = ref.substr(ref.find(": bad argument"));
    // string.rep accepts 5 as its text, so the complaint is about the missing second argument. The
    // newline comes from print.
    EXPECT_EQ(refForm, ": bad argument #2 to 'rep' (number expected, got no value)\n");
    EXPECT_TRUE(EndsWith(err, ": bad argument #1 to 'GetName' (iup handle expected)")) << err;
}

// A handle must stay dead even when a new element lands on the same address, so comparing pointers
// alone would not be enough to judge it.
TEST_F(IupLuaTest, NewElementAtADestroyedOnesAddressIsNotRevived) {
    Ihandle* dead = IupLabel("a");
    iuplua_pushihandle(L, dead);
    lua_setglobal(L, "old");
    IupDestroy(dead);
    std::vector<Ihandle*> made;
    Ihandle* reused = nullptr;
    // The labels are kept alive in made, so each round gets a different address until the freed
    // one comes up. Whether it does is up to the allocator, hence the limit of 50 and the skip.
    for (int i = 0; i < 50 && !reused; ++i) {
        made.push_back(IupLabel("b"));
        if (made.back() == dead) reused = made.back();
    }
    if (!reused) GTEST_SKIP() << "the allocator gave no element the old address";
    // Pushing the new element must not bring the old handle back, although both hold the same
    // pointer value.
    iuplua_pushihandle(L, reused);
    lua_setglobal(L, "last");
    EXPECT_EQ(Eval("return iup.IsValid(old)"), "false");
    EXPECT_EQ(Eval("return iup.IsValid(last)"), "true");
    EXPECT_EQ(Eval("return iup.iupluaCompareIhandle(old, last)"), "false");
    for (Ihandle* e : made) IupDestroy(e);
}

TEST_F(IupLuaTest, SetAttributeValues) {
    Run("l = iup.Label('t')");
    Ihandle* l = Element("l");
    // A number is stored as its text, and nil, a few lines on, removes the attribute.
    Run("iup.SetAttribute(l, 'SIZE', 12)");
    EXPECT_STREQ(IupGetAttribute(l, "SIZE"), "12");
    Run("iup.StoreAttribute(l, 'SIZE', nil)");
    EXPECT_EQ(IupGetAttribute(l, "SIZE"), nullptr);
    // A userdata under any other name than the pointer names is an error, not a pointer.
    EXPECT_NE(Eval("iup.SetAttribute(l, 'TITLE', io.stdout)").find("does not take a pointer"), std::string::npos);
    EXPECT_STREQ(IupGetAttribute(l, "TITLE"), "t");
    // Under a pointer name the full userdata is kept alive while the element holds it.
    Run("do local u = newproxy(true) getmetatable(u).__gc = function() collected = true end "
        "iup.SetAttribute(l, 'CONID', u) end collectgarbage() collectgarbage()");
    // The local u is out of scope, so only the element still refers to the userdata; a nil here
    // means the finalizer has not run.
    EXPECT_EQ(Eval("return tostring(collected)"), "nil");
    EXPECT_EQ(Eval("return type(iup.GetAttribute(l, 'CONID'))"), "userdata");
    // Destroying the element gives up that reference, and the next collections run the finalizer.
    Run("iup.Destroy(l) collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("return tostring(collected)"), "true");
}

TEST_F(IupLuaTest, CallbackAnswersFollowTonumber) {
    struct Case {
        const char* ret;
        int answer;
    };
    // No result or nil gives IUP_DEFAULT (-2). Numbers and numeric strings are cut towards zero:
    // 3.9 gives 3, -3.9 gives -3, ' 0x10 ' gives 16. 1e300 is held at the largest int, and values
    // that are not numbers, such as true, 'abc' or a table, give 0.
    const Case cases[] = {
        {"", -2}, {"return nil", -2}, {"return true", 0}, {"return '3'", 3},     {"return 'abc'", 0},
        {"return -3.9", -3}, {"return 3.9", 3},  {"return -1", -1}, {"return ' 0x10 '", 16},
        {"return 1e300", 2147483647}, {"return {}", 0}, {"error('boom')", -2},
    };
    Run("b = iup.Button('b')");
    Ihandle* b = Element("b");
    Run("iup.SetAttribute(b, 'ACTION', 'button_action')");
    for (const Case& c : cases) {
        // Only the dispatcher changes between cases; the button and its trampoline stay the same,
        // which also shows that the dispatcher is looked up anew for each call.
        Run(std::string("iup.callbackhandler = function(name, obj) ") + c.ret + " end");
        int got = 0;
        CaptureStdout([&] { got = CallV("button_action", b); });
        EXPECT_EQ(got, c.answer) << c.ret;
        // The stack has to be level after the failing handler too, not only after the ones that
        // return.
        EXPECT_EQ(lua_gettop(L), 0) << c.ret;
    }
    // The reference interpreter converts the same values the same way.
    const std::string ref = RunCommand(
        "lua5.1 -e \"for _, v in ipairs({true, '3', 'abc', -3.9}) do local n = tonumber(v) or 0 "
        "io.write(n >= 0 and math.floor(n) or math.ceil(n), ' ') end\" 2>&1");
    if (!ref.empty()) {
        EXPECT_EQ(ref, "0 3 0 -3 ");
    }
    // A failing handler's own answer stands in for the result.
    Run("iup._ERRORMESSAGE = function(m) return 7 end iup.callbackhandler = function() error('x') end");
    // The 7 comes from _ERRORMESSAGE, which runs as the message handler; its result takes the
    // place of the callback's and is converted in the same way.
    EXPECT_EQ(CallV("button_action", b), 7);
}

// The message handler and the dispatcher are read from iup at each call; whatever the caller
// had on the stack stays, whatever the call answers.
TEST_F(IupLuaTest, TrampolineHandlerChoicesAndTheCallersStack) {
    // A case below overwrites the global iup with 3, so the table is kept in saved for the next
    // case to put back.
    Run("b = iup.Button('b') saved = iup");
    Ihandle* b = Element("b");
    // The setups build on each other and must run in this order. The first installs a dispatcher
    // that fails with the bare message '5', level 0 leaving out the position; the next three keep
    // that dispatcher and change only the message handler. Without a handler the message itself is
    // converted, giving 5.
    struct Case {
        const char* setup;
        int answer;
    } cases[] = {
        {"iup._ERRORMESSAGE = nil iup.callbackhandler = function() error('5', 0) end", 5},  // Lua's own message
        {"iup._ERRORMESSAGE = function(m) return 7 end", 7},
        {"iup._ERRORMESSAGE = 12", 5},  // not a function: no handler
        {"iup._ERRORMESSAGE = function(m) error('again') end", 0},  // "error in error handling"
        {"iup._ERRORMESSAGE = function(m) return 7 end iup.callbackhandler = function() return 9 end", 9},
        {"iup = 3", 0},  // no table: nothing to call, Lua's message answers
        {"iup = saved iup.callbackhandler = nil", 7},  // calling nil fails, the handler answers
        {"iup.callbackhandler = function(name) return name == 'action' and 4 end", 4},
    };
    for (const Case& c : cases) {
        Run(c.setup);  // leaves the stack empty
        // Two values stand in for whatever the C caller already had on the stack. A trampoline
        // that cleared the stack, or took one value too many, would damage them.
        lua_pushstring(L, "below");
        lua_pushnumber(L, 2);
        int got = 0;
        CaptureStdout([&] { got = CallV("button_action", b); });
        EXPECT_EQ(got, c.answer) << c.setup;
        // An assertion, since the two reads after it make sense only if exactly two values are
        // left.
        ASSERT_EQ(lua_gettop(L), 2) << c.setup;
        EXPECT_STREQ(lua_tostring(L, 1), "below");
        EXPECT_EQ(lua_tonumber(L, 2), 2);
    }
    lua_settop(L, 0);
}

TEST_F(IupLuaTest, TrampolinesPushNameObjectAndArguments) {
    // Each call is noted as one comma-separated line. select('#', ...) counts nil arguments too,
    // and the extra parentheses cut select's result to a single value.
    Run("seen = {} iup.callbackhandler = function(name, obj, ...) "
        "local t = {name, type(obj)} for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end "
        "seen[#seen + 1] = table.concat(t, ',') end");
    // An element without an object passes nil; with one, the object (not a handle).
    Run("plain = iup.Button() obj = iup.button{title = 'x'} c = iup.Canvas() t = iup.Text() l = iup.List()");
    Ihandle* plain = Element("plain");
    Ihandle* obj = Element("obj");
    Ihandle* c = Element("c");
    Ihandle* t = Element("t");
    Ihandle* l = Element("l");
    ASSERT_TRUE(plain && obj && c && t && l);
    // The same trampoline is called for both buttons: the one from iup.Button has no object and
    // passes nil, the one from iup.button passes its table.
    IupGetFunction("button_action")(plain);
    IupGetFunction("button_action")(obj);
    // The pointer is cast to the callback's exact C signature, as the toolkit must do. The
    // character '1' shows up as 49 in the expected line.
    As<int (*)(Ihandle*, int, int, int, int, char*)>("canvas_button_cb")(
        c, '1', 1, 10, 20, const_cast<char*>("  1              "));
    As<int (*)(Ihandle*, double, int, int, char*)>("canvas_wheel_cb")(
        c, 1.5, 3, 4, const_cast<char*>("S"));
    As<int (*)(Ihandle*, int, char*)>("text_action")(t, 65, const_cast<char*>("Ab"));
    As<int (*)(Ihandle*, char*, int, int)>("list_action")(l, const_cast<char*>("two"),
                                                                                          2, 1);
    As<int (*)(Ihandle*, Ihandle*)>("text_killfocus_cb")(t, nullptr);
    As<int (*)(Ihandle*, int, int, int)>("canvas_scroll_cb")(c, 4, 7, 8);
    // C passes keys 1 and effects 2 before the position, yet the expected line has 5.5 and 6.5
    // first.
    As<int (*)(Ihandle*, int, int, double, double)>("text_dragover_cb")(t, 1, 2, 5.5,
                                                                                                     6.5);
    // A button stands in for a timer: the trampoline needs only an element with a Lua state,
    // whatever its class.
    IupGetFunction("timer_action_cb")(plain);
    const char* expected[] = {
        "action,nil",
        "action,table",
        "button_cb,nil,49,1,10,20,  1              ",
        "wheel_cb,nil,1.5,3,4,S",
        "action,nil,65,Ab",
        "action,nil,two,2,1",
        "killfocus_cb,nil,nil",
        "scroll_cb,nil,4,7,8",
        "dragover_cb,nil,5.5,6.5,1,2",
        "action_cb,nil",
    };
    // Lua's list starts at 1, hence i + 1. The lines are compared in call order, so a new call
    // above needs its line at the same place in expected.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(Eval("return seen[" + std::to_string(i + 1) + "]"), expected[i]);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(IupLuaTest, ElementWithoutStateIsNotCalled) {
    Ihandle* b = IupButton("c", nullptr);  // made by C, not by a binding constructor
    Run("called = false iup.callbackhandler = function() called = true return 1 end");
    // The handler would have answered 1, so IUP_DEFAULT shows that the trampoline returned before
    // reaching it; the flag called confirms this.
    EXPECT_EQ(CallV("button_action", b), IUP_DEFAULT);
    EXPECT_EQ(Eval("return called"), "false");
    IupDestroy(b);
}

TEST_F(IupLuaTest, StatusStringsAndKeyCodes) {
    struct Case {
        const char* expr;
        const char* value;
    };
    // Each test looks at one fixed place in the status text: shift at index 0, control at 1, the
    // buttons at 2 to 4, and the double click at 5, where only 'D' counts. A text too short for
    // its place answers nil. For key codes, xCODE adds 256, so 65 becomes 321, and isxkey returns
    // that bit, 256 or 0.
    const Case cases[] = {
        {"iup.isshift('S C1  4          ')", "1"},   {"iup.iscontrol('SC           ')", "1"},
        {"iup.isbutton1('  1              ')", "1"}, {"iup.isbutton2('   2             ')", "1"},
        {"iup.isbutton3('    3            ')", "1"}, {"iup.isbutton1('  2              ')", "nil"},
        {"iup.isdouble('     4           ')", "nil"}, {"iup.isdouble('     D')", "1"},
        {"iup.isbutton3('')", "nil"},                 {"iup.xCODE(65)", "321"},
        {"iup.isxkey(321)", "256"},                   {"iup.isxkey(65)", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.expr), c.value) << c.expr;
}

TEST_F(IupLuaTest, TreeQueriesAndClassErrors) {
    Run("a = iup.Hbox() b = iup.Hbox() x = iup.Label('x') y = iup.Label('y') z = iup.Label('z') "
        "iup.Append(a, x) iup.Append(a, y) iup.Append(b, z)");
    // A nil child asks for the first one.
    EXPECT_EQ(Eval("return iup.GetNextChild(a, nil) == x and iup.GetNextChild(a, x) == y"), "true");
    // Another parent's child has no next child here (no assertion).
    EXPECT_EQ(Eval("return tostring(iup.GetNextChild(a, z))"), "nil");
    EXPECT_EQ(Eval("iup.Destroy(z) return iup.GetNextChild(b, z)"), "nil");
    EXPECT_EQ(Eval("return iup.GetNextChild(a, z) == x"), "true");  // a dead handle asks for the first
    EXPECT_EQ(Eval("return iup.GetBrother(x) == y"), "true");
    // No cycles: an element under itself or under its own descendant; no second parent.
    EXPECT_EQ(Eval("return tostring(iup.Append(a, a))"), "nil");
    // inner sits under x and x under a, so putting a below inner would close a loop; Append
    // answers nil and changes no parent.
    EXPECT_EQ(Eval("local inner = iup.Vbox() iup.Append(x, inner) return tostring(iup.Append(inner, a))"), "nil");
    // y already belongs to a, and Append does not move it.
    EXPECT_EQ(Eval("return tostring(iup.Append(b, y))"), "nil");
    // On success Append answers the parent, which lets calls be chained.
    EXPECT_EQ(Eval("return iup.Append(b, iup.Label('n')) == b"), "true");
    // Both directions of the name table in one line: name to element, then element to name. The
    // text "nm" comes out only if the first comparison holds.
    EXPECT_EQ(Eval("iup.SetHandle('nm', y) return iup.GetFromC{'nm'} == y and iup.GetName(y)"), "nm");
    // These errors are compared whole, since they carry no chunk name or line in front.
    EXPECT_EQ(Eval("return select(2, pcall(iup.GetFromC, {1}))"), "IupGetFromC: wrong arguments to function");
    EXPECT_EQ(Eval("return select(2, pcall(iup.GetFromC))"), "IupGetFromC: wrong arguments to function");
    EXPECT_EQ(Eval("return select(2, pcall(iup.iupluaSetMethod, 'nope', 'm', print))"), "invalid class name");
    EXPECT_EQ(Eval("return select(2, pcall(iup.iupluaSetClass, {}, 'nope'))"), "invalid class name");
    EXPECT_EQ(Eval("iup.iupluaNewClass('k') local t = {} iup.iupluaSetClass(t, 'k') return iup.iupluaClass(t)"),
              "k");
}

TEST_F(IupLuaTest, ObjectReferenceIsReleasedWithTheElement) {
    // The second iupSetTable replaces the first value, so the element must end up with one
    // reference, to 'second'.
    Run("l = iup.Label('x') iup.iupSetTable(l, setmetatable({}, {__mode = 'k'})) iup.iupSetTable(l, 'second')");
    Ihandle* l = Element("l");
    // The element keeps the registry reference plus one, so that 0 can mean no object; the real
    // key is ref - 1.
    const int ref = iupGetEnvInt(l, "iuplua_object_table");
    ASSERT_GT(ref, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref - 1);
    EXPECT_STREQ(lua_tostring(L, -1), "second");
    lua_pop(L, 1);
    EXPECT_EQ(Eval("return iup.iupGetTable(l)"), "second");
    Run("iup.Destroy(l)");
    // The slot is read by its old number after the element is gone and must no longer hold the
    // text.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref - 1);
    EXPECT_FALSE(lua_isstring(L, -1));
    lua_pop(L, 1);
}

TEST_F(IupLuaTest, ChunkReportAndIdle) {
    // One good chunk, one that fails while running and one that does not compile. Only the good
    // one returns 0; the reports of the other two are caught and checked below.
    std::string out = CaptureStdout([&] {
        EXPECT_EQ(iuplua_dostring(L, "x_ran = 1", "ok"), 0);
        EXPECT_NE(iuplua_dostring(L, "error('bad one')", "bad"), 0);
        EXPECT_NE(iuplua_dostring(L, "this is not lua", "syntax"), 0);
    });
    EXPECT_NE(out.find("bad one"), std::string::npos) << out;
    // The third argument of iuplua_dostring names the chunk, and that name has to appear in the
    // report.
    EXPECT_NE(out.find("syntax"), std::string::npos) << out;
    EXPECT_EQ(lua_gettop(L), 0);
    Run("iup.SetIdle(function() return 5 end)");
    ASSERT_NE(IupGetFunction("iup-idle"), nullptr);
    // The idle function is called without an element, so it cannot find its Lua state through one
    // as the trampolines do.
    EXPECT_EQ(IupGetFunction("iup-idle")(nullptr), 5);
    Run("iup.SetIdle(nil)");
    EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);
}

TEST_F(IupLuaTest, ResetIupTwiceGivesANewTableAndKillsOldHandles) {
    // first, old and d are real globals, outside the iup table, so they survive the reset and can
    // be examined afterwards.
    Run("first = iup old = iup.Label('a') d = iup.Dialog(iup.Vbox())");
    // Makes sure the dialog is in the list now; otherwise finding the list empty after the reset
    // would prove nothing.
    ASSERT_NE(iupDlgListFirst(), nullptr);
    // The second reset runs on a state that has already been reset once, and the table from
    // between the two is kept so that all three can be compared.
    Run("ResetIup() second = iup ResetIup()");
    EXPECT_EQ(Eval("return first ~= iup and second ~= iup and first ~= second"), "true");
    EXPECT_EQ(Eval("return iup.IsValid(old) or iup.IsValid(d)"), "false");
    EXPECT_EQ(iupDlgListFirst(), nullptr);
    EXPECT_EQ(Eval("return type(iup.button) .. type(iup.Button)"), "functionfunction");
    // The new table must be usable, not just present: it can still create an element and name its
    // type.
    EXPECT_EQ(Eval("return iup.GetType(iup.Label('again'))"), "label");
}

TEST_F(IupLuaTest, LoadImageAndFontFunctions) {
    Run("im = iup.LoadImage('any.png')");
    Ihandle* im = Element("im");
    ASSERT_NE(im, nullptr);
    EXPECT_STREQ(IupGetAttribute(im, "DEPTH"), "4");
    // Four bytes at a depth of four make one pixel. The size is asserted first so that memcmp
    // stays within the data.
    ASSERT_EQ(im->datasize, 4u);
    EXPECT_EQ(std::memcmp(im->data, "\0\0\0\0", 4), 0);
    // Wrong argument types answer nil here and raise no error.
    EXPECT_EQ(Eval("return iup.LoadImage(5, 6)"), "nil");
    EXPECT_EQ(Eval("return iup.SaveImage(im, 'f', 'PNG')"), "0");
    // Codes below 32 are no glyphs: nothing is written for them.
    EXPECT_EQ(Eval("iup.UpdateFontGlyph(7, {{height = 16, texid = 1}}) return 'ok'"), "ok");
    // Without a renderer there is no font to extend.
    EXPECT_EQ(Eval("return tostring(iup.AddFontTexture('fonts/x.png')) .. iup.AddFontGlyph(0) .. "
                   "select('#', iup.GetFontGlyphHeights()) .. tostring(iup.ChangeFont('x')) .. tostring(iup.ChangeFont(5))"),
              "nil00falsefalse");
}

TEST_F(IupLuaTest, ShowAndCaptureFunctionsAreBound) {
    for (const char* f : {"Show", "ShowXY", "Hide", "Popup", "GetCapture", "SetCapture", "ReleaseCapture", "SetOwner",
                          "ForceControlVisible", "EndForceControlVisible", "Message"})
        EXPECT_EQ(Eval(std::string("return type(iup.") + f + ")"), "function") << f;
    // Of the functions named above only GetCapture is called; the others are checked just for
    // being there. With nothing captured it answers nil.
    EXPECT_EQ(Eval("return tostring(iup.GetCapture())"), "nil");
}

// The driver table as the game installs it (the widget driver, then the script binding's two
// slots) has every slot filled: a null slot would quietly answer as without a driver (no
// globals, no natural sizes, no script hooks).
TEST(InstalledDriver, EverySlotIsFilled)
{
    // The table is copied below into an array of function pointers, which covers it fully only if
    // its size is a multiple of theirs. A member of another kind added to IupDriver would break
    // the null check.
    static_assert(sizeof(IupDriver) % sizeof(void (*)()) == 0, "the table holds only function pointers");
    // Returns the driver that was installed before, which is put back at the end so that other
    // tests in the program are not affected.
    const IupDriver* before = iupkrInstallDriver();
    // Has to follow iupkrInstallDriver, because it fills slots in the table which that call has
    // just installed.
    iupluaInstallFreeObject();
    const IupDriver* driver = iupdrvInstalled();
    ASSERT_NE(driver, nullptr);
    void (*slots[sizeof(IupDriver) / sizeof(void (*)())])();
    // Copying the bytes lets the loop visit the members by number without naming each one, so a
    // slot added later is checked too.
    std::memcpy(slots, driver, sizeof slots);
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i << " of the driver table is empty";
    iupdrvInstall(before);
}
