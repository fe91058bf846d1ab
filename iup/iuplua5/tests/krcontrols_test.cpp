// The tree, matrix and container controls from Lua: the openers, the tree's node functions
// against an independent model of the node array, script values on nodes and their release,
// the matrix's cell functions and colour callbacks.
#include "iup/iuplua5/tests/iupluatest.h"

#include <cstdlib>

#include "iup/controls/iupkr_controls.h"
#include "iup/controls/zriupmatrix.h"
#include "zr/zriface/zricon.h"

namespace {

class KrControlsTest : public IupLuaTest {};
class KrControlsWidgetTest : public IupLuaWidgetTest {};

TEST_F(KrControlsTest, OpenersRegisterConstructorsTrampolinesAndFiles)
{
    for (const char* f : {"Tree", "Matrix", "Sbox", "Cboxv", "Tabsv", "tree", "matrix", "sbox", "cbox", "tabs",
                          "TreeGetId", "TreeGetUserId", "TreeSetUserId", "TreeSetTableId", "TreeGetTable",
                          "TreeGetTableId", "TreeGetAttribute", "TreeSetAttribute", "TreeStoreAttribute",
                          "MatrixGetCell", "MatrixSetCell", "MatrixGetAttribute", "MatrixSetAttribute"})
        EXPECT_EQ(Eval(std::string("return type(iup.") + f + ")"), "function") << f;
    EXPECT_EQ(Eval("return iup.TreeSetTableId == iup.TreeSetUserId and iup.TreeGetTable == iup.TreeGetUserId "
                   "and iup.TreeGetTableId == iup.TreeGetId"),
              "true");
    EXPECT_EQ(Eval("return type(iup.IUPTREEREFTABLE)"), "table");
    EXPECT_EQ(Eval("return IUPTREEREFTABLE"), "nil");  // in iup, not among the globals
    const struct {
        const char* prefix;
        std::vector<const char*> names;
    } lists[] = {
        {"tree", {"branchopen_cb", "killfocus_cb", "rename_cb", "enterwindow_cb", "executeleaf_cb", "selection_cb",
                  "help_cb", "renamenode_cb", "getfocus_cb", "querycontinuedrag_cb", "drop_cb", "dragleave_cb",
                  "leavewindow_cb", "dragover_cb", "showrename_cb", "givefeedback_cb", "begindrag_cb",
                  "dragresult_cb", "branchclose_cb", "k_any", "dragenter_cb", "rightclick_cb"}},
        {"matrix", {"mousemove_cb", "action", "dragresult_cb", "killfocus_cb", "bgcolor_cb", "leaveitem_cb",
                    "enterwindow_cb", "leavewindow_cb", "button_cb", "value_cb", "dropcheck_cb", "scroll_cb",
                    "help_cb", "dropselect_cb", "draw_cb", "edition_cb", "getfocus_cb", "dragleave_cb",
                    "givefeedback_cb", "value_edit_cb", "enteritem_cb", "drop_cb", "querycontinuedrag_cb",
                    "fgcolor_cb", "dragover_cb", "k_any", "dragenter_cb", "click_cb"}},
        {"cbox", {"help_cb", "action", "leavewindow_cb", "resize_cb", "wheel_cb", "button_cb", "map_cb",
                  "enterwindow_cb", "motion_cb", "keypress_cb", "k_any", "getfocus_cb", "killfocus_cb"}},
        {"tabs", {"help_cb", "enterwindow_cb", "getfocus_cb", "leavewindow_cb", "tabchange_cb", "k_any",
                  "killfocus_cb"}},
    };
    for (const auto& l : lists)
        for (const char* n : l.names)
            EXPECT_NE(IupGetFunction((std::string(l.prefix) + "_" + n).c_str()), nullptr) << l.prefix << "_" << n;
}

TEST_F(KrControlsTest, ContainerClassesTakeTheirChildren)
{
    Run("a = iup.label{title = 'a'} b = iup.label{title = 'b'} c = iup.canvas{} "
        "cb = iup.cbox{a, b} t = iup.tabs{iup.label{tabtitle = 'x'}, iup.label{tabtitle = 'y'}} s = iup.sbox{c}");
    Ihandle* cbox = Element("cb");
    Ihandle* tabs = Element("t");
    Ihandle* sbox = Element("s");
    ASSERT_TRUE(cbox && tabs && sbox);
    EXPECT_STREQ(iupCpiGetClassName(cbox->iclass), "cbox");
    // The cbox's children sit in its inner box, the tab pages in its zbox, in order.
    Ihandle* box = cbox->firstchild;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->firstchild, Element("a"));
    EXPECT_EQ(box->firstchild->brother, Element("b"));
    ASSERT_NE(tabs->firstchild, nullptr);
    int pages = 0;
    for (Ihandle* p = tabs->firstchild->firstchild; p; p = p->brother)
        ++pages;
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(sbox->firstchild->firstchild, Element("c"));
    Run("cb:destroy() t:destroy() s:destroy()");
}

// The replay of random node operations against the model in tree_model.py.
TEST_F(KrControlsTest, TreeNodesFollowTheModel)
{
    const char* dir = KR_TEST_DIR;
    for (int seed = 1; seed <= 12; ++seed) {
        const std::string chunk = RunCommand("/usr/bin/python3 '" + std::string(dir) + "/tree_model.py' " +
                                             std::to_string(seed) + " 60");
        ASSERT_FALSE(chunk.empty()) << "the model printed nothing";
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=tree_model"), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << "seed " << seed << ": " << lua_tostring(L, -1);
        EXPECT_GE(lua_tonumber(L, -1), 1) << seed;
        lua_settop(L, 0);
    }
}

TEST_F(KrControlsTest, TreeEdgeCases)
{
    Run("t = iup.tree{} h = t.handle "
        "calls = {} "
        "function t:selection_cb(id, status) calls[#calls + 1] = id .. ':' .. status end "
        "function get(name, id) return tostring(iup.TreeGetAttribute(h, name, id)) end");
    const struct {
        const char* code;  // run first (may be empty)
        const char* expr;  // then evaluated
        const char* want;
    } cases[] = {
        // A new tree holds its root: an expanded branch without a title, selected.
        {"", "get('KIND', 0) .. get('STATE', 0) .. get('VALUE', 0)", "BRANCHEXPANDEDnil"},
        {"", "iup.GetAttribute(h, 'VALUE')", "0"},
        {"iup.TreeSetAttribute(h, 'ADDBRANCH', 0, 'b')", "get('DEPTH', 1) .. get('KIND', 1) .. get('PARENT', 1)",
         "1BRANCH0"},
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 1, 'l1')", "get('DEPTH', 2) .. get('PARENT', 2)", "21"},
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 2, 'l2')", "get('DEPTH', 3) .. get('PARENT', 3) .. get('NAME', 3)",
         "21l2"},
        {"", "get('PARENT', 0) .. get('STATE', 2)", "-1nil"},
        // The selection stays on its node when a node comes before it.
        {"iup.SetAttribute(h, 'VALUE', '3') calls = {}", "iup.GetAttribute(h, 'VALUE')", "3"},
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 1, 'first')", "iup.GetAttribute(h, 'VALUE') .. get('NAME', 4)", "4l2"},
        // VALUE with a SELECTION_CB: the old node with 0, then the new one with 1.
        {"calls = {} iup.SetAttribute(h, 'VALUE', '2')", "table.concat(calls, ',')", "4:0,2:1"},
        // Past the end: nothing; a bare prefix means the selected node.
        {"", "get('KIND', 7) .. get('DEPTH', 7) .. get('PARENT', 7) .. get('COLOR', 7)", "nil-1-10 0 0 0"},
        {"iup.SetAttribute(h, 'NAME', 'renamed')", "get('NAME', 2)", "renamed"},
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 99, 'last')", "get('NAME', 5) .. get('DEPTH', 5)", "last2"},
        // Colours read back as 0-255 numbers; an uncoloured node has the tree's text colour.
        {"", "get('COLOR', 1)", "255 255 255 255"},
        {"iup.TreeSetAttribute(h, 'COLOR', 1, '255 0 0')", "get('COLOR', 1)", "255 0 0 255"},
        // STATE of a branch; other words and leaves change nothing.
        {"iup.TreeSetAttribute(h, 'STATE', 1, 'COLLAPSED')", "get('STATE', 1)", "COLLAPSED"},
        {"iup.TreeSetAttribute(h, 'STATE', 1, 'collapsed') iup.TreeSetAttribute(h, 'STATE', 2, 'EXPANDED')",
         "get('STATE', 1) .. get('STATE', 2)", "COLLAPSEDnil"},
        {"iup.SetAttribute(h, 'ADDEXPANDED', 'NO')", "iup.GetAttribute(h, 'ADDEXPANDED')", "NO"},
        {"iup.SetAttribute(h, 'ADDEXPANDED', 'maybe')", "iup.GetAttribute(h, 'ADDEXPANDED')", "NO"},
        {"iup.TreeSetAttribute(h, 'ADDBRANCH', 5, 'shut')", "get('STATE', 6)", "COLLAPSED"},
        // IMAGE and IMAGEEXPANDED with an id act once and leave no attribute behind.
        {"iup.TreeSetAttribute(h, 'IMAGE', 1, 'x.png') iup.TreeSetAttribute(h, 'IMAGEEXPANDED', 1, 'y.png')",
         "tostring(rawget(iup, 'x')) .. tostring(iup.GetAttribute(h, 'IMAGE1')) .. "
         "tostring(iup.GetAttribute(h, 'IMAGEEXPANDED1'))",
         "nilnilnil"},
        // A removed node's name is not answered from a stored attribute.
        {"iup.TreeSetAttribute(h, 'DELNODE', 6, 'SELECTED')", "get('NAME', 6)", "nil"},
        {"iup.TreeSetAttribute(h, 'DELNODE', 1, 'nonsense')", "get('NAME', 1)", "b"},
        {"iup.TreeSetAttribute(h, 'DELNODE', 1, 'CHILDREN')", "get('KIND', 1) .. get('KIND', 2)", "BRANCHnil"},
        {"iup.TreeSetAttribute(h, 'DELNODE', 3, 'ALL')", "get('KIND', 0) .. get('KIND', 1)", "BRANCHnil"},
        // Node 0 is the tree's root and stays whatever is deleted: as the node itself it only
        // loses its children, and the selection falls back on it.
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 0, 'x') iup.TreeSetAttribute(h, 'DELNODE', 0, 'SELECTED')",
         "get('KIND', 0) .. '[' .. get('NAME', 0) .. ']' .. get('KIND', 1) .. iup.GetAttribute(h, 'VALUE')",
         "BRANCH[]nil0"},
        {"iup.TreeSetAttribute(h, 'ADDBRANCH', 0, 'y') iup.SetAttribute(h, 'VALUE', '1') "
         "iup.TreeSetAttribute(h, 'DELNODE', 1, 'SELECTED')",
         "get('KIND', 1) .. iup.GetAttribute(h, 'VALUE')", "nil0"},
        {"iup.TreeSetAttribute(h, 'DELNODE', -1, 'SELECTED')", "get('KIND', 0) .. get('PARENT', 0)", "BRANCH-1"},
        // A node added to the lone root is its first child; the root can be named.
        {"iup.TreeSetAttribute(h, 'ADDBRANCH', -1, 'again') iup.TreeSetAttribute(h, 'NAME', 0, 'root')",
         "get('DEPTH', 1) .. get('PARENT', 1) .. get('NAME', 0) .. get('NAME', 1)", "10rootagain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.expr);
        if (*c.code)
            Run(c.code);
        EXPECT_EQ(Eval(std::string("return ") + c.expr), c.want);
    }
    Run("t:destroy()");
}

TEST_F(KrControlsTest, TreeValuesOnNodes)
{
    Run("t = iup.tree{} h = t.handle "
        "for i = 1, 4 do iup.TreeSetAttribute(h, 'ADDLEAF', i - 1, 'n' .. i) end "
        "a = {} b = {}");
    const struct {
        const char* code;
        const char* expr;
        const char* want;
    } cases[] = {
        {"iup.TreeSetUserId(h, 3, a)", "iup.TreeGetId(h, a) .. ',' .. tostring(iup.TreeGetUserId(h, 3) == a)",
         "3,true"},
        {"", "tostring(iup.TreeGetId(h, b)) .. tostring(iup.TreeGetUserId(h, 2))", "nilnil"},
        // The value follows its node when nodes come before it.
        {"iup.TreeSetAttribute(h, 'ADDLEAF', 0, 'front')", "iup.TreeGetId(h, a)", "4"},
        // A second value replaces the first, whose reverse entry is gone.
        {"iup.TreeSetUserId(h, 4, b)", "tostring(iup.TreeGetId(h, a)) .. iup.TreeGetId(h, b)", "nil4"},
        {"iup.TreeSetUserId(h, 4, nil)", "tostring(iup.TreeGetId(h, b)) .. tostring(iup.TreeGetUserId(h, 4))",
         "nilnil"},
        {"iup.TreeSetUserId(h, 99, a)", "tostring(iup.TreeGetId(h, a))", "nil"},
        {"iup.TreeSetUserId(h, 2, 'text')", "iup.TreeGetUserId(h, 2) .. iup.TreeGetId(h, 'text')", "text2"},
        {"iup.TreeSetAttribute(h, 'DELNODE', 2, 'SELECTED')", "tostring(iup.TreeGetId(h, 'text'))", "nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.expr);
        if (*c.code)
            Run(c.code);
        EXPECT_EQ(Eval(std::string("return ") + c.expr), c.want);
    }
    Run("t:destroy()");
}

// Counts the registry's references to values other than numbers (the free list keeps numbers).
int RegistryValues(lua_State* L)
{
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) != LUA_TNUMBER)
            ++n;
        lua_pop(L, 1);
    }
    return n;
}

TEST_F(KrControlsTest, NoReferenceOutlivesItsNode)
{
    Run("t = iup.tree{} h = t.handle "
        "for i = 1, 6 do iup.TreeSetAttribute(h, 'ADDBRANCH', i - 1, 'n' .. i) end "
        "seen = setmetatable({}, {__mode = 'k'})");
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int before = RegistryValues(L);
    Run("local function value() local v = {} seen[v] = true return v end "
        "iup.TreeSetUserId(h, 1, value()) iup.TreeSetUserId(h, 2, value()) "
        "iup.TreeSetUserId(h, 2, value()) "                         // replaced
        "iup.TreeSetUserId(h, 3, value()) iup.TreeSetUserId(h, 3, nil) "  // cleared
        "iup.TreeSetUserId(h, 5, value()) iup.TreeSetUserId(h, 6, value()) "
        "iup.TreeSetAttribute(h, 'DELNODE', 5, 'CHILDREN') "       // node 6 goes with its parent's children
        "iup.TreeSetAttribute(h, 'DELNODE', 2, 'SELECTED') "       // nodes 2 to 5 go
        "iup.TreeSetUserId(h, 1, value())");                        // node 1 keeps this one
    EXPECT_EQ(RegistryValues(L), before + 1);
    Run("t:destroy() t = nil h = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(RegistryValues(L), before - 1);  // the tree's own object went too
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(seen) do n = n + 1 end return n"), "0");
    EXPECT_EQ(Eval("return next(iup.IUPTREEREFTABLE)"), "nil");
}

TEST_F(KrControlsWidgetTest, MatrixCellsAndColourCallbacks)
{
    Run("m = iup.matrix{numcol = 3, numlin = 4} h = m.handle "
        "iup.MatrixSetCell(h, 2, 1, 'two one') "
        "dlg = iup.dialog{m} dlg:map()");
    EXPECT_EQ(Eval("return iup.MatrixGetCell(h, 2, 1)"), "two one");
    EXPECT_EQ(Eval("return tostring(iup.MatrixGetCell(h, 9, 1))"), "nil");
    EXPECT_EQ(Eval("return iup.GetAttribute(h, 'NUMCOL') .. iup.GetAttribute(h, 'NUMLIN')"), "44");
    Ihandle* m = Element("m");
    ASSERT_NE(m, nullptr);
    using ColorCb = int (*)(Ihandle*, int, int, unsigned*, unsigned*, unsigned*, unsigned*);
    auto bg = As<ColorCb>("matrix_bgcolor_cb");
    ASSERT_NE(bg, nullptr);
    const struct {
        const char* handler;
        int answer;
        unsigned r, g, b, a;
    } cases[] = {
        {"return 255, 0, 0, 128, -2", IUP_DEFAULT, 255, 0, 0, 128},
        {"return 10.7, 20, 30, 40, 7", IUP_DEFAULT, 10, 20, 30, 40},
        {"return nil", IUP_IGNORE, 1, 2, 3, 4},
        {"return 255, 0, 0, 128, -1", IUP_IGNORE, 1, 2, 3, 4},
        {"return 255, 0, -2", IUP_IGNORE, 1, 2, 3, 4},  // fewer than five: no colour
        {"error('broken')", IUP_IGNORE, 1, 2, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        Run(std::string("function m:bgcolor_cb(l, c) ") + c.handler + " end");
        unsigned r = 1, g = 2, b = 3, a = 4;
        const int top = lua_gettop(L);
        CaptureStdout([&] { EXPECT_EQ(bg(m, 2, 1, &r, &g, &b, &a), c.answer); });
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(a, c.a);
    }
    // The matrix uses the colour of a handler answering -2 for the cells it colours.
    Run("function m:bgcolor_cb(l, c) if l == 3 then return 255, 0, 0, 128, -2 end end "
        "iup.MatrixSetCell(h, 3, 1, 'red') iup.MatrixSetCell(h, 1, 1, 'plain')");
    auto* widget = static_cast<ZRiupMatrix*>(m->handle);
    auto background = [&](int line, int column) {
        auto* label = static_cast<ZRLabel*>(widget->Cell(line, column));
        std::vector<float> c;
        ZRAttrValue v{};
        if (label && label->m_background && label->m_background->GetAttr(6, &v) == ZRATTR_POINTER)
            c.assign(static_cast<const float*>(v.p), static_cast<const float*>(v.p) + 4);
        return c;
    };
    const std::vector<float> red = background(3, 1), plain = background(1, 1);
    ASSERT_EQ(red.size(), 4u);
    EXPECT_FLOAT_EQ(red[0], 1);
    EXPECT_FLOAT_EQ(red[1], 0);
    EXPECT_NEAR(red[3], 128.0 / 255, 1e-6);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_NE(plain, red);
    // value_cb: the text stays readable until the next call, and the stack does not grow.
    using ValueCb = char* (*)(Ihandle*, int, int);
    auto value = As<ValueCb>("matrix_value_cb");
    Run("function m:value_cb(l, c) return 'cell ' .. l .. ':' .. c end");
    const int top = lua_gettop(L);
    const char* first = value(m, 1, 2);
    ASSERT_NE(first, nullptr);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_STREQ(first, "cell 1:2");
    EXPECT_STREQ(value(m, 3, 1), "cell 3:1");
    EXPECT_EQ(lua_gettop(L), top);
    Run("dlg:destroy()");
}

}  // namespace
