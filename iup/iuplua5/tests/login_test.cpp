// The sample start-up script's login dialog (data/kr/login.lua) on the toolkit without
// widgets: its layout, the login through zrnet with the typed name, the server's answer in
// the result label, and Quit.
#include "iupluatest.h"

#include <vector>

namespace {

void Collect(Ihandle* e, const char* type, std::vector<Ihandle*>* out)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (c->type == type) out->push_back(c);
        Collect(c, type, out);
    }
}

}  // namespace

TEST_F(IupLuaTest, LoginDialogLogsInAndShowsTheAnswer) {
    Run("connects = {} quits = 0 zrnet = { Connect = function(s, n, p) connects[#connects + 1] = s .. '|' .. n end } "
        "Game = { Quit = function() quits = quits + 1 end }");
    const std::string file = std::string(KR_SOURCE_DIR) + "/data/kr/login.lua";
    ASSERT_EQ(luaL_dofile(L, file.c_str()), 0) << lua_tostring(L, -1);
    CaptureStdout([&] { Run("ProcessEvent('START')"); });
    lua_getglobal(L, "login");
    lua_getfield(L, -1, "dialog");
    lua_getfield(L, -1, "handle");
    Ihandle* d = iuplua_testihandle(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(IupGetAttribute(d, "TITLE"), "Kestrune");
    Ihandle* def = IupGetHandle(IupGetAttribute(d, "DEFAULTENTER"));
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(IupGetAttribute(def, "TITLE"), "Log in");

    std::vector<Ihandle*> texts, buttons, labels;
    Collect(d, TEXT_, &texts);
    Collect(d, BUTTON_, &buttons);
    Collect(d, LABEL_, &labels);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(IupGetAttribute(texts[0], "PASSWORD"), nullptr);
    EXPECT_STREQ(IupGetAttribute(texts[1], "PASSWORD"), "YES");
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_STREQ(IupGetAttribute(buttons[1], "TITLE"), "Cancel");
    EXPECT_STREQ(IupGetAttribute(buttons[1], "VISIBLE"), "NO");  // only while a login runs
    EXPECT_STREQ(IupGetAttribute(buttons[2], "TITLE"), "Quit");
    // Escape goes to a button outside the layout that asks first.
    Ihandle* esc = IupGetHandle(IupGetAttribute(d, "DEFAULTESC"));
    ASSERT_NE(esc, nullptr);
    ASSERT_EQ(labels.size(), 3u);  // Name, Password and the result

    // Enter goes to the default button, whose ACTION logs in with the typed name.
    IupStoreAttribute(texts[0], "VALUE", "pilot");
    std::string out = CaptureStdout([&] { IupGetFunction(IupGetAttribute(def, "ACTION"))(def); });
    EXPECT_EQ(Eval("return connects[1]"), "127.0.0.1|pilot");
    EXPECT_NE(out.find("logging in as pilot"), std::string::npos);
    EXPECT_STREQ(IupGetAttribute(buttons[1], "VISIBLE"), "YES");

    // The server's answer reaches the result label.
    for (const char* kind : {"35", "1"}) {
        out = CaptureStdout([&] {
            Run(std::string("local b = EventBuffer() b:BeginWrite() b:PutString('Answer ") + kind +
                "', 5) b:EndWrite() ServerNotify(" + kind + ", b)");
        });
        EXPECT_STREQ(IupGetAttribute(labels[2], "TITLE"), (std::string("Answer ") + kind).c_str());
    }
    Run("ServerNotify(0, nil)");
    EXPECT_STREQ(IupGetAttribute(labels[2], "TITLE"), "Answer 1");
    EXPECT_STREQ(IupGetAttribute(buttons[1], "VISIBLE"), "NO");  // the answer ended the login

    // Cancel drops a login under way.
    Run("disconnects = 0 zrnet.Disconnect = function() disconnects = disconnects + 1 end");
    CaptureStdout([&] { IupGetFunction(IupGetAttribute(def, "ACTION"))(def); });
    CaptureStdout([&] { IupGetFunction(IupGetAttribute(buttons[1], "ACTION"))(buttons[1]); });
    EXPECT_EQ(Eval("return disconnects"), "1");
    EXPECT_STREQ(IupGetAttribute(labels[2], "TITLE"), "Login cancelled");
    EXPECT_STREQ(IupGetAttribute(buttons[1], "VISIBLE"), "NO");

    // Escape asks "Quit?" and quits nothing; a second Escape stays.
    out = CaptureStdout([&] { IupGetFunction(IupGetAttribute(esc, "ACTION"))(esc); });
    EXPECT_NE(out.find("sample: Quit?"), std::string::npos);
    EXPECT_EQ(Eval("return login.ask ~= nil"), "true");
    out = CaptureStdout([&] { IupGetFunction(IupGetAttribute(esc, "ACTION"))(esc); });
    EXPECT_NE(out.find("sample: staying"), std::string::npos);
    EXPECT_EQ(Eval("return quits"), "0");

    IupGetFunction(IupGetAttribute(buttons[2], "ACTION"))(buttons[2]);
    EXPECT_EQ(Eval("return quits"), "1");
}
