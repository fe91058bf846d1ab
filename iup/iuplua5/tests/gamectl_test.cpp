// The script side of the game's controls, the key names, the LED loader and the dialogs'
// argument checks.
#include <unistd.h>

#include <fstream>

#include "iup/iuplua5/tests/iupluatest.h"
#include "iup/controls/iupjoystick.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/controls/iupmodelview.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

TEST_F(IupLuaTest, KeyNamesAreFieldsOfIup) {
    EXPECT_EQ(Eval("return iup.K_F1"), "3962");
    EXPECT_EQ(Eval("return iup.K_grave"), "96");
    // The field's name ends in a space. The name without it gives nil, so a script has to use the
    // bracket form.
    EXPECT_EQ(Eval("return iup['K_semicolon ']"), "59");
    EXPECT_EQ(Eval("return tostring(iup.K_semicolon)"), "nil");
    // Counts the string keys that start with "K_", so a name that is added, lost or merged with
    // another changes the total even when the names above still work.
    EXPECT_EQ(Eval("local n = 0 for k, v in pairs(iup) do if type(k) == 'string' and k:sub(1, 2) == 'K_' then n = n + 1 end end return n"),
              "259");
    EXPECT_EQ(Eval("return tostring(K_F1)"), "nil");  // not a global of the state
}

TEST_F(IupLuaTest, GameControlConstructorsAndTrampolines) {
    Run("p = iup.progressbar{value = 0.5} j = iup.joystick{leftsat = -900}");
    Ihandle* p = Element("p");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(iupCpiGetClassName(p->iclass), "progressbar");
    EXPECT_STREQ(IupGetAttribute(p, "VALUE"), "0.5");
    Ihandle* j = Element("j");
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(IupGetAttribute(j, "LEFTSAT"), "-900");
    Run("log = {} j.action = function(self, what, value) log[#log + 1] = what .. ':' .. value end");
    EXPECT_STREQ(IupGetAttribute(j, "ACTION"), "joystick_action");
    // The widget is reached through the element's DATA entry, so the call below enters from the
    // widget's side and must find its way to the Lua handler.
    auto* w = reinterpret_cast<IupkrJoystickLink*>(iupGetEnv(j, "DATA"))->widget;
    // 2000 goes in, and the handler is told 1000 for zone 4.
    w->UpdateZone(4, 2000);
    EXPECT_EQ(Eval("return table.concat(log, ' ')"), "4:1000");
    Run("p.enterwindow_cb = function() entered = true return iup.IGNORE end");
    // The trampoline is called by its registered name, as the C side would do it, and has to hand
    // the handler's iup.IGNORE back unchanged.
    EXPECT_EQ(As<int (*)(Ihandle*)>("progressbar_enterwindow_cb")(p), IUP_IGNORE);
    // A handler that answers nothing gives the default.
    Run("p.leavewindow_cb = function() end");
    EXPECT_EQ(As<int (*)(Ihandle*)>("progressbar_leavewindow_cb")(p), IUP_DEFAULT);
}

TEST_F(IupLuaTest, LoadBuildsNamedElementsWithoutAScriptState) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ledluaXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = dir + "/dialog.led";
    // The stream is a temporary: it is destroyed at the end of the statement, which flushes and
    // closes the file before the loader opens it.
    std::ofstream(file) << "ledbutton = button(\"Go\", button_action)\nleddialog = dialog(ledbutton)\n";
    // A successful load answers nil; a failed one answers the error text, as the missing file
    // below shows.
    EXPECT_EQ(Eval("return tostring(iup.Load('" + file + "'))"), "nil");
    // The names to the left of the equals signs in the file become the handle names, for C and for
    // Lua alike.
    Ihandle* b = IupGetHandle("ledbutton");
    ASSERT_NE(b, nullptr);
    // The trampoline named by the file finds no state: the default answer, nothing called.
    EXPECT_EQ(As<int (*)(Ihandle*)>("button_action")(b), IUP_DEFAULT);
    EXPECT_EQ(Eval("return iup.GetAttribute(iup.GetHandle('ledbutton'), 'TITLE')"), "Go");
    EXPECT_EQ(Eval("return iup.Load('" + dir + "/missing.led')"),
              "led(" + dir + "/missing.led): bad input at line 0 - cannot open file " + dir + "/missing.led\n");
    // Destroying the dialog takes its child button with it. The file has to go before its
    // directory, since rmdir removes empty directories only.
    IupDestroy(IupGetHandle("leddialog"));
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

TEST_F(IupLuaTest, DialogArgumentsAndFormatsThatShowNothing) {
    // Calling Scanf without a format raises an error, so pcall is needed to get the message as a
    // value.
    EXPECT_EQ(Eval("local ok, e = pcall(iup.Scanf, {}) return e"), "IupScanf: incorrect arguments to function");
    // No field line, a field without lengths, a conversion letter c, a format of two
    // conversions: no dialog and no results.
    for (const char* format : {"'Title\\n'", "'Title\\nName%s\\n'", "'Title\\nName%10.20%c\\n'",
                               "'Title\\nName%10.20%s%n\\n'", "'Title\\nName%10%s\\n'"}) {
        // The doubled backslash leaves \n in the chunk, and Lua turns it into the line break.
        // `select('#')` tells no results at all from a single nil.
        EXPECT_EQ(Eval(std::string("return select('#', iup.Scanf(") + format + ", 'x'))"), "0") << format;
    }
    EXPECT_EQ(Eval("return iup.Alarm('T', 'Q')"), "0");  // no first button
    EXPECT_NE(Eval("local ok, e = pcall(iup.ListDialog, 1, 'T', 2, 'list', 1, 10, 1, {}) return e").find("table"),
              std::string::npos);
    EXPECT_EQ(Eval("return type(iup.GetText)"), "function");
    EXPECT_EQ(Eval("return type(iup.Timer)"), "function");
}

// The timer runs on the time handed to IupUpdateAnimations, not on a clock. Sixty steps of 1/60
// second make 1000 ms, and at 100 ms an interval that is 10 calls, one for every six steps.
TEST_F(IupLuaTest, TimerCallsItsHandlerOnTheFrameTick) {
    Run("ticks = 0 t = iup.timer{time = 100, action_cb = function() ticks = ticks + 1 end} t.RUN = 'YES'");
    Ihandle* t = Element("t");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(IupGetAttribute(t, "ACTION_CB"), "timer_action_cb");
    EXPECT_STREQ(IupGetAttribute(t, "TIME"), "100");
    EXPECT_STREQ(IupGetAttribute(t, "RUN"), "YES");
    EXPECT_STREQ(iupCpiGetClassName(t->iclass), "timer");
    for (int i = 0; i < 60; ++i)
        IupUpdateAnimations(1.0f / 60);
    EXPECT_EQ(Eval("return ticks"), "10");
    Run("t.RUN = 'NO'");
    // Another full second passes with the timer stopped, and the count must stay at 10.
    for (int i = 0; i < 60; ++i)
        IupUpdateAnimations(1.0f / 60);
    EXPECT_EQ(Eval("return ticks"), "10");
}

namespace {

// The model view's Lua side with a mesh mapped under "lua_mv_ship" (radius 2).
class ModelviewLuaTest : public IupLuaTest {
protected:
    // The base SetUp comes first because the script needs its state. The mesh is registered before
    // any test sets VALUE, so the name can be found there.
    void SetUp() override {
        IupLuaTest::SetUp();
        auto* mesh = new ZRMesh;
        mesh->m_radius = 2;
        RegisterMesh(mesh, "lua_mv_ship");
        Run("m = iup.modelview{} h = m.handle");
        e = Element("m");
        ASSERT_NE(e, nullptr);
        view = iupkrModelviewOf(e);
        ASSERT_NE(view, nullptr);
        // A fixed place and size make the projected numbers predictable: the centre is at 10 + 200
        // / 2 = 110 and 20 + 100 / 2 = 70.
        view->SetPos(10, 20);
        view->SetSize(200, 100);
    }
    void TearDown() override {
        // The mesh must be looked up while its name is still registered. The reference is given up
        // after the base TearDown, so the mesh outlives the elements that may show it.
        ZRMesh* mesh = FindMesh("lua_mv_ship");
        UnregisterMesh("lua_mv_ship");
        IupLuaTest::TearDown();
        if (mesh) mesh->Release();  // the map's reference
    }
    Ihandle* e = nullptr;
    ZRiupModelView* view = nullptr;
};

TEST_F(ModelviewLuaTest, ConstructorAndResultCounts) {
    EXPECT_STREQ(iupCpiGetClassName(e->iclass), "modelview");
    // "userdata" comes from the last arm of the expression, the type of the handle the constructor
    // returns.
    EXPECT_EQ(Eval("return iup.GetClassName and iup.GetClassName(iup.Modelview()) or type(iup.Modelview())"),
              "userdata");
    // No model has been set at this point; both setters must accept the call and return no values.
    EXPECT_EQ(Eval("return select('#', iup.SetPosition(h, gvector(1, 2, 3)))"), "0");
    EXPECT_EQ(Eval("return select('#', iup.SetOrientation(h, quaternion(1, 0, 0, 0)))"), "0");
    // Without a model the projection answers (0, 0, 0).
    EXPECT_EQ(Eval("return select('#', iup.ProjectPoint(h, gvector(0, 0, 0)))"), "1");
    EXPECT_EQ(Eval("local p = iup.ProjectPoint(h, gvector(1, 1, 1)) return p:x() .. ' ' .. p:y() .. ' ' .. p:z()"), "0 0 0");
    // The part after the colon is the name under which SetUp registered the mesh.
    Run("m.VALUE = 'ships/x.hxm:lua_mv_ship' m.MODE = 1");
    ASSERT_NE(view->m_model, nullptr);
    EXPECT_EQ(view->m_animmode, 1);
    // The model's origin sits in front of the camera at 2 r: the view's centre.
    EXPECT_EQ(Eval("local p = iup.ProjectPoint(h, gvector(0, 0, 0)) return p:x() .. ' ' .. p:y() .. ' ' .. p:z()"),
              "110 70 4");
    // The component set to 1 is the third in this Lua call and the second in the C++ comparison
    // below, so the two argument lists are not in the same order.
    Run("iup.SetPosition(h, gvector(0, 0, 8)) iup.SetOrientation(h, quaternion(0, 0, 1, 0))");
    EXPECT_EQ(view->m_model->position, gvector(0, 0, 8));
    EXPECT_EQ(view->m_model->orientation, quaternion(0, 1, 0, 0));
    // The half turn takes the point's z from 2 to -2, and the model's position adds 8, which gives
    // 6.
    EXPECT_EQ(Eval("local p = iup.ProjectPoint(h, gvector(0, 0, 2)) return p:z()"), "6");  // turned half round
}

TEST_F(ModelviewLuaTest, WrongArgumentTypesRaise) {
    for (const char* call : {"iup.SetPosition(h, 5)", "iup.SetPosition(h, quaternion(0, 0, 0, 1))",
                             "iup.SetOrientation(h, gvector(0, 0, 1))", "iup.SetOrientation(h)",
                             "iup.ProjectPoint(h, 'x')", "iup.ProjectPoint('x', gvector(0, 0, 0))",
                             "iup.SetPosition(nil, gvector(0, 0, 0))"}) {
        // The extra parentheses cut pcall's results down to the first one, so the text is "false"
        // without the message. Vector and quaternion are both tried in the other's place, so being
        // some kind of object is not enough.
        EXPECT_EQ(Eval(std::string("return (pcall(function() ") + call + " end))"), "false") << call;
    }
}

TEST_F(ModelviewLuaTest, TrampolinesPassThePointerBeforeStateAndEffects) {
    // Each handler notes its arguments ('D' for the very table that was dragged).
    Run("log = {} dragged = {} "
        "local function note(name) return function(self, ...) local parts = {} "
        "  for i = 1, select('#', ...) do local v = select(i, ...) parts[i] = rawequal(v, dragged) and 'D' or tostring(v) end "
        "  log[#log + 1] = name .. '(' .. table.concat(parts, ',') .. ')' return answer end end "
        "for _, n in ipairs({'dragenter_cb', 'dragover_cb', 'dragleave_cb', 'drop_cb', 'querycontinuedrag_cb', "
        "  'givefeedback_cb', 'dragresult_cb', 'enterwindow_cb', 'leavewindow_cb'}) do m[n] = note(n) end");
    EXPECT_STREQ(IupGetAttribute(e, "DROP_CB"), "modelview_drop_cb");
    EXPECT_STREQ(IupGetAttribute(e, "ENTERWINDOW_CB"), "modelview_enterwindow_cb");
    lua_getglobal(L, "dragged");
    // luaL_ref pops the table and gives an integer. The C callbacks carry the dragged value as
    // that integer, and the trampoline has to turn it back into the same table, noted as 'D'.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    using Data = int (*)(Ihandle*, int, int, int, double, double);
    using Over = int (*)(Ihandle*, int, int, double, double);
    using One = int (*)(Ihandle*, int);
    using Two = int (*)(Ihandle*, int, int);
    using None = int (*)(Ihandle*);
    // A handler that answers nothing: -2.
    EXPECT_EQ(As<Data>("modelview_dragenter_cb")(e, ref, 9, 6, 10.5, 20.25), -2);
    // The handlers read the global `answer` when they run, so one assignment changes them all. 2.9
    // must come back as 2.
    Run("answer = 2.9");
    // The C arguments are state, effects, x, y, while the script hears x, y, state, effects: 9, 6,
    // 11.5, 21 becomes 11.5, 21, 9, 6.
    EXPECT_EQ(As<Over>("modelview_dragover_cb")(e, 9, 6, 11.5, 21), 2);
    EXPECT_EQ(As<Data>("modelview_drop_cb")(e, ref, 1, 4, 12, 22), 2);
    // -1.5 must come back as -1, cut toward zero. Rounding down would give -2, which is the result
    // for a handler that answers nothing.
    Run("answer = -1.5");
    EXPECT_EQ(As<Two>("modelview_querycontinuedrag_cb")(e, 0, 17), -1);
    EXPECT_EQ(As<One>("modelview_givefeedback_cb")(e, 4), -1);
    EXPECT_EQ(As<One>("modelview_dragresult_cb")(e, 8), -1);
    EXPECT_EQ(As<None>("modelview_dragleave_cb")(e), -1);
    EXPECT_EQ(As<None>("modelview_enterwindow_cb")(e), -1);
    EXPECT_EQ(As<None>("modelview_leavewindow_cb")(e), -1);
    // The pointer comes before the state and the effects.
    EXPECT_EQ(Eval("return table.concat(log, ' ')"),
              "dragenter_cb(D,10.5,20.25,9,6) dragover_cb(11.5,21,9,6) drop_cb(D,12,22,1,4) "
              "querycontinuedrag_cb(0,17) givefeedback_cb(4) dragresult_cb(8) dragleave_cb() enterwindow_cb() "
              "leavewindow_cb()");
    // The test took this reference, so it gives the registry slot back itself.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

}  // namespace
