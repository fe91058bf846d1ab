// The script side of the game's controls, the key names, the LED loader and the dialogs'
// argument checks.
#include <unistd.h>

#include <fstream>

#include "iup/iuplua5/tests/iupluatest.h"
#include "iup/iupjoystick.h"
#include "iup/iupkr_tables.h"

TEST_F(IupLuaTest, KeyNamesAreFieldsOfIup) {
    EXPECT_EQ(Eval("return iup.K_F1"), "3962");
    EXPECT_EQ(Eval("return iup.K_grave"), "96");
    EXPECT_EQ(Eval("return iup['K_semicolon ']"), "59");
    EXPECT_EQ(Eval("return tostring(iup.K_semicolon)"), "nil");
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
    auto* w = reinterpret_cast<IupkrJoystickLink*>(iupGetEnv(j, "DATA"))->widget;
    w->UpdateZone(4, 2000);
    EXPECT_EQ(Eval("return table.concat(log, ' ')"), "4:1000");
    Run("p.enterwindow_cb = function() entered = true return iup.IGNORE end");
    EXPECT_EQ(As<int (*)(Ihandle*)>("progressbar_enterwindow_cb")(p), IUP_IGNORE);
    // A handler that answers nothing gives the default.
    Run("p.leavewindow_cb = function() end");
    EXPECT_EQ(As<int (*)(Ihandle*)>("progressbar_leavewindow_cb")(p), IUP_DEFAULT);
}

TEST_F(IupLuaTest, LoadBuildsNamedElementsWithoutAScriptState) {
    char tmpl[] = "/tmp/ledluaXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = dir + "/dialog.led";
    std::ofstream(file) << "ledbutton = button(\"Go\", button_action)\nleddialog = dialog(ledbutton)\n";
    EXPECT_EQ(Eval("return tostring(iup.Load('" + file + "'))"), "nil");
    Ihandle* b = IupGetHandle("ledbutton");
    ASSERT_NE(b, nullptr);
    // The trampoline named by the file finds no state: the default answer, nothing called.
    EXPECT_EQ(As<int (*)(Ihandle*)>("button_action")(b), IUP_DEFAULT);
    EXPECT_EQ(Eval("return iup.GetAttribute(iup.GetHandle('ledbutton'), 'TITLE')"), "Go");
    EXPECT_EQ(Eval("return iup.Load('" + dir + "/missing.led')"),
              "led(" + dir + "/missing.led): bad input at line 0 - cannot open file " + dir + "/missing.led\n");
    IupDestroy(IupGetHandle("leddialog"));
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

TEST_F(IupLuaTest, DialogArgumentsAndFormatsThatShowNothing) {
    EXPECT_EQ(Eval("local ok, e = pcall(iup.Scanf, {}) return e"), "IupScanf: incorrect arguments to function");
    // No field line, a field without lengths, a conversion letter c, a format of two
    // conversions: no dialog and no results.
    for (const char* format : {"'Title\\n'", "'Title\\nName%s\\n'", "'Title\\nName%10.20%c\\n'",
                               "'Title\\nName%10.20%s%n\\n'", "'Title\\nName%10%s\\n'"}) {
        EXPECT_EQ(Eval(std::string("return select('#', iup.Scanf(") + format + ", 'x'))"), "0") << format;
    }
    EXPECT_EQ(Eval("return iup.Alarm('T', 'Q')"), "0");  // no first button
    EXPECT_NE(Eval("local ok, e = pcall(iup.ListDialog, 1, 'T', 2, 'list', 1, 10, 1, {}) return e").find("table"),
              std::string::npos);
    EXPECT_EQ(Eval("return type(iup.GetText)"), "function");
    EXPECT_EQ(Eval("return type(iup.Timer)"), "function");
}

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
    for (int i = 0; i < 60; ++i)
        IupUpdateAnimations(1.0f / 60);
    EXPECT_EQ(Eval("return ticks"), "10");
}
