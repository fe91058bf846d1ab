/*
 * Runs Lua snippets in the fixture's state and then checks what they left on the C side:
 * attributes, element types, child order and image bytes. `Run` executes a chunk, `Element` turns
 * a Lua global into its Ihandle, and `Eval` gives back a chunk's results, or its error message, as
 * text. Globals set by one `Run` stay visible to the later calls of the same test, so the order of
 * the calls matters. The last fixture starts the state with two script files absent and keeps what
 * start-up printed.
 */
#include "iupluatest.h"

TEST_F(IupLuaTest, ConstructorsTakeTheirArguments) {
    Run("b0 = iup.Button() b2 = iup.Button(nil, nil) b = iup.Button('Go', 'go_cb') t = iup.Text('t_cb')");
    // Leaving the arguments out and passing nil explicitly must come to the same: the attributes
    // stay unset rather than becoming empty strings.
    for (const char* g : {"b0", "b2"}) {
        Ihandle* e = Element(g);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(IupGetAttribute(e, "TITLE"), nullptr) << g;
        EXPECT_EQ(IupGetAttribute(e, "ACTION"), nullptr) << g;
    }
    EXPECT_STREQ(IupGetAttribute(Element("b"), "TITLE"), "Go");
    EXPECT_STREQ(IupGetAttribute(Element("b"), "ACTION"), "go_cb");
    EXPECT_STREQ(IupGetAttribute(Element("t"), "ACTION"), "t_cb");
    EXPECT_EQ(Element("b")->type, BUTTON_);
    // Every constructed element carries the state.
    EXPECT_EQ(iuplua_getstate(Element("b")), L);
    std::string err;
    CaptureStdout([&] { err = Eval("return iup.Dialog(5)"); });
    EXPECT_NE(err.find("iup handle expected"), std::string::npos);
    EXPECT_NE(Eval("return iup.Button({})").find("bad argument #1"), std::string::npos);
}

TEST_F(IupLuaTest, BoxChildrenFollowTheOrderOfAppending) {
    Run("h = iup.Hbox() a = iup.Label('a') b = iup.Label('b') c = iup.Label('c') "
        "iup.Append(h, a) iup.Append(h, b) iup.Append(h, c)");
    Ihandle* h = Element("h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Eval("return iup.GetType(iup.Hbox()) .. tostring(iup.GetNextChild(iup.Hbox(), nil))"), "hboxnil");
    std::string order;
    // A null previous child asks for the first one; each later call passes the child just visited,
    // and null ends the walk.
    for (Ihandle* c = IupGetNextChild(h, nullptr); c; c = IupGetNextChild(h, c)) order += IupGetAttribute(c, "TITLE");
    EXPECT_EQ(order, "abc");
}

TEST_F(IupLuaTest, ImageRowsAndPalette) {
    // The first row sets the width to 4, so the second row is one entry short, and its last value
    // is 262, which does not fit in a byte.
    Run("im = iup.Image({{1, 2, 3, 9}, {4, 5, 256 + 6}}, {'255 0 0', '0 255 0'})");
    Ihandle* im = Element("im");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->imagewidth, 4u);  // the first row's length
    // The opposite case: the second row is longer than the first, so its 7 must be dropped and the
    // data stays at 3 * 2 = 6 bytes.
    Run("im2 = iup.Image({{1, 2, 3}, {4, 5, 6, 7}}, {'255 0 0', '0 255 0'})");
    Ihandle* im2 = Element("im2");
    ASSERT_NE(im2, nullptr);
    EXPECT_EQ(im2->imagewidth, 3u);
    EXPECT_EQ(im2->imageheight, 2u);
    ASSERT_EQ(im2->datasize, 6u);
    const unsigned char* p = static_cast<const unsigned char*>(im2->data);
    EXPECT_EQ(std::string(p, p + 6), std::string("\1\2\3\4\5\6", 6));  // the fourth entry is ignored
    EXPECT_STREQ(IupGetAttribute(im2, "1"), "255 0 0");
    EXPECT_STREQ(IupGetAttribute(im2, "2"), "0 255 0");
    EXPECT_EQ(IupGetAttribute(im2, "3"), nullptr);
    // A short row reads 0, a value truncates to 8 bits.
    const unsigned char* q = static_cast<const unsigned char*>(im->data);
    // Row 1 starts at index 4, one width in. Its third entry is 262 - 256 = 6, and the missing
    // fourth entry is the 0 below.
    EXPECT_EQ(q[4 + 2], 6);
    EXPECT_EQ(q[4 + 3], 0);
}

TEST_F(IupLuaTest, ObjectLayerConnectsHandlersToTrampolines) {
    Run("log = {} "
        "b = iup.button{title = 'Log in', action = function(self) log[#log + 1] = 'act ' .. self.TITLE return iup.CLOSE end} "
        "t = iup.text{value = 'v'} "
        "box = iup.vbox{b, t, gap = 4}");
    Ihandle* b = Element("b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(IupGetAttribute(b, "ACTION"), "button_action");
    EXPECT_STREQ(IupGetAttribute(b, "TITLE"), "Log in");
    // The attribute holds a name, not a pointer. Looking the name up gives the C function, which
    // runs the Lua handler and passes its iup.CLOSE back as the result.
    EXPECT_EQ(IupGetFunction(IupGetAttribute(b, "ACTION"))(b), IUP_CLOSE);
    EXPECT_EQ(Eval("return log[1]"), "act Log in");
    // A handle forwards to its object.
    EXPECT_EQ(Eval("return iup.GetParent(b.handle).GAP .. iup.GetParent(b.handle).handle.GAP"), "44");
    // Setting a handler later connects it; clearing it removes the attribute.
    Ihandle* t = Element("t");
    Run("t.k_any = function(self, c) return c + 1 end");
    EXPECT_STREQ(IupGetAttribute(t, "K_ANY"), "text_k_any");
    EXPECT_EQ(As<int (*)(Ihandle*, int)>("text_k_any")(t, 41), 42);
    Run("t.k_any = nil");
    EXPECT_EQ(IupGetAttribute(t, "K_ANY"), nullptr);
    EXPECT_EQ(Eval("t.VALUE = 'new' return t.VALUE"), "new");
    // `rawget` shows that the value was stored in the object's own table, while the element has no
    // NOTE attribute: 'plain' joined to nil gives "plainnil".
    EXPECT_EQ(Eval("t.note = 'plain' return rawget(t, 'note') .. tostring(iup.GetAttribute(t.handle, 'NOTE'))"),
              "plainnil");
    // The dialog takes its one child itself.
    Run("d = iup.dialog{iup.vbox{iup.label{title = 'x'}}, title = 'Kestrune'}");
    Ihandle* d = Element("d");
    EXPECT_STREQ(IupGetAttribute(d, "TITLE"), "Kestrune");
    ASSERT_NE(d->firstchild, nullptr);
    EXPECT_EQ(d->firstchild->brother, nullptr);
}

class IupLuaMissingConstants : public IupLuaTest {
protected:
    std::set<std::string> Missing() const override { return {"constants.lua", "label.lua"}; }
    // The scripts are loaded inside the base SetUp, so the capture has to surround it for the
    // tests to see the reports.
    void SetUp() override { m_out = CaptureStdout([&] { IupLuaTest::SetUp(); }); }
    std::string m_out;
};

TEST_F(IupLuaMissingConstants, OneReportAndEveryControlStillOpened) {
    size_t lines = 0;
    for (size_t p = m_out.find("lua error: "); p != std::string::npos; p = m_out.find("lua error: ", p + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << m_out;
    EXPECT_NE(m_out.find("constants.lua"), std::string::npos) << m_out;
    // A control file that does not load is named in the game log with its error, not as a
    // "lua error: " line.
    EXPECT_NE(m_out.find("Control file lua/iup/label.lua did not run: "), std::string::npos) << m_out;
    // The four parts in order: the C constructor iup.Label exists, its object layer iup.label does
    // not, iup.timer shows that other control files still ran, and iup.CLOSE is nil without the
    // constants.
    EXPECT_EQ(Eval("return type(iup.Label) .. type(iup.label) .. type(iup.timer) .. tostring(iup.CLOSE)"),
              "functionnilfunctionnil");
    EXPECT_EQ(Eval("return rawget(_G, 'Label') == nil and rawget(_G, 'iup') == iup"), "true");
    // The failed loads must not leave their error values behind on the Lua stack.
    EXPECT_EQ(lua_gettop(L), 0);
}
