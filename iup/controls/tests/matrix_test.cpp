// The matrix control: lines and columns, cell texts and widths, marks, colours, the current
// cell's callbacks, the cell editor and control cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/controls/iupkr_controls.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/tests/drivertest.h"
#include "iup/controls/zriupmatrix.h"
#include "zr/kernel/zrlog.h"
#include "zr/zriface/zrbutton.h"

namespace {

std::vector<std::string> s_calls;

int LeaveItem(Ihandle*, int l, int c)
{
    s_calls.push_back("leave " + std::to_string(l) + "," + std::to_string(c));
    return IUP_DEFAULT;
}
int EnterItem(Ihandle*, int l, int c)
{
    s_calls.push_back("enter " + std::to_string(l) + "," + std::to_string(c));
    return IUP_DEFAULT;
}
int Click(Ihandle*, int l, int c, char* status)
{
    s_calls.push_back("click " + std::to_string(l) + "," + std::to_string(c) + " [" + status + "]");
    return IUP_DEFAULT;
}
int Edition(Ihandle*, int l, int c, int mode)
{
    s_calls.push_back("edition " + std::to_string(l) + "," + std::to_string(c) + "," + std::to_string(mode));
    return IUP_DEFAULT;
}

int Button(Ihandle*, int button, int pressed, int x, int y, char* status)
{
    s_calls.push_back("button " + std::to_string(button) + "," + std::to_string(pressed) + " " +
                      std::to_string(x) + "," + std::to_string(y) + " [" + status + "]");
    return IUP_DEFAULT;
}

uint32_t s_modifierKeys = 0;
uint32_t Modifiers() { return s_modifierKeys; }

class MatrixTest : public WidgetDriverTest {
protected:
    void SetUp() override
    {
        WidgetDriverTest::SetUp();
        if (!sup)
            return;
        IupMatrixOpen();
        s_calls.clear();
        IupSetFunction("leave", iupkrCallback(LeaveItem));
        IupSetFunction("enter", iupkrCallback(EnterItem));
        IupSetFunction("click", iupkrCallback(Click));
        IupSetFunction("edition", iupkrCallback(Edition));
        IupSetFunction("button", iupkrCallback(Button));
    }
    // A mapped matrix of the given size in a dialog without decorations.
    Ihandle* Make(int lines, int columns)
    {
        m = IupMatrix(nullptr);
        IupStoreAttribute(m, "NUMCOL", std::to_string(columns).c_str());
        IupStoreAttribute(m, "NUMLIN", std::to_string(lines).c_str());
        dialog = IupDialog(m);
        IupSetAttributes(dialog, "BORDER=NO, MENUBOX=NO");
        IupShow(dialog);
        w = static_cast<ZRiupMatrix*>(m->handle);
        return m;
    }
    void TearDown() override
    {
        if (dialog)
            IupDestroy(dialog);
        WidgetDriverTest::TearDown();
    }
    std::string Get(const char* name)
    {
        const char* v = IupGetAttribute(m, name);
        return v ? v : "(null)";
    }
    void Cell(int l, int c, const char* text) { IupMatSetAttribute(m, "", l, c, text); }
    std::string Text(int l, int c)
    {
        const char* v = IupMatGetAttribute(m, "", l, c);
        return v ? v : "(null)";
    }
    // The colour a cell window shows (attribute 6, linear light).
    std::vector<float> Shown(int l, int c)
    {
        ZRWnd* cell = w->Cell(l, c);
        if (!cell)
            return {};
        auto* label = static_cast<ZRLabel*>(cell);
        if (!label->m_background)
            return {0, 0, 0, 0};
        ZRAttrValue v{};
        label->m_background->GetAttr(6, &v);
        const float* f = static_cast<const float*>(v.p);
        return {f[0], f[1], f[2], f[3]};
    }
    void FromList(int code, int row, int column)
    {
        w->OnCommand(w->m_list.m_id, code, intptr_t(row) + intptr_t(column) * 65536, 0, 0);
    }

    Ihandle* m = nullptr;
    Ihandle* dialog = nullptr;
    ZRiupMatrix* w = nullptr;
};

TEST_F(MatrixTest, LinesAndColumns)
{
    Make(0, 0);
    const struct {
        const char* name;
        const char* value;
        const char* numcol;
        const char* numlin;
    } steps[] = {
        {"NUMCOL", "3", "4", "0"},     // the title column counts
        {"NUMCOL", "3", "7", "0"},     // adds, never sets
        {"NUMLIN", "5", "7", "5"},
        {"NUMLIN", "2", "7", "5"},     // never removes
        {"NUMLIN", "x", "7", "5"},     // does not parse: nothing
        {"ADDLIN", "1", "7", "6"},
        {"ADDCOL", "99", "8", "6"},
        {"DELCOL", "2-3", "5", "6"},   // columns 2, 3 and 4
        {"DELLIN", "6", "5", "5"},
        {"DELLIN", "2-0", "5", "5"},   // a count below 1 deletes nothing
        {"DELLIN", "1--1", "5", "0"},  // a negative count: every line
        {"NUMLIN_VISIBLE", "2", "5", "2"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name) + "=" + s.value);
        IupStoreAttribute(m, s.name, s.value);
        EXPECT_EQ(Get("NUMCOL"), s.numcol);
        EXPECT_EQ(Get("NUMLIN"), s.numlin);
    }
}

// Counts no matrix can hold are refused with a line (they once appended lines until the memory
// ran out, or wrapped to the largest integer).
TEST_F(MatrixTest, CountsBeyondTheBoundAreRefused)
{
    struct Log : GameLog {
        void Write(const char* text) override { text_ += text; }
        std::string text_;
    } log;
    GameLog* const old = SetGameLog(&log);
    Make(0, 0);
    const struct {
        const char* name;
        const char* value;
        const char* numcol;
        const char* numlin;
        const char* line;  // the refusal, or "" when the count is taken
    } steps[] = {
        // The counts just past the bound first: a matrix that took them stops the test before
        // the counts that would exhaust the memory.
        {"NUMLIN", "10001", "1", "0", "matrix: NUMLIN 10001 refused: at most 10000\n"},
        {"NUMCOL", "1001", "1", "0", "matrix: NUMCOL 1001 refused: at most 1000\n"},
        {"NUMLIN", "-2147483649", "1", "0", "matrix: NUMLIN -2147483649 refused: at most 10000\n"},
        {"NUMLIN", "2000000000", "1", "0", "matrix: NUMLIN 2000000000 refused: at most 10000\n"},
        {"NUMLIN", "99999999999999999999", "1", "0", "matrix: NUMLIN 99999999999999999999 refused: at most 10000\n"},
        {"NUMLIN_VISIBLE", "2147483648", "1", "0", "matrix: NUMLIN_VISIBLE 2147483648 refused: at most 10000\n"},
        {"NUMCOL", "-2147483649", "1", "0", "matrix: NUMCOL -2147483649 refused: at most 1000\n"},
        {"NUMCOL", "2000000000", "1", "0", "matrix: NUMCOL 2000000000 refused: at most 1000\n"},
        {"NUMCOL", "-1", "1", "0", "matrix: NUMCOL -1 refused: at most 1000\n"},
        {"NUMCOL", "998", "999", "0", ""},
        {"NUMCOL", "3", "999", "0", "matrix: NUMCOL 3 refused: at most 1000\n"},  // 998 + 3 data columns
        {"NUMCOL", "2", "1001", "0", ""},
        {"NUMLIN", "3", "1001", "3", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name) + "=" + s.value);
        log.text_.clear();
        IupStoreAttribute(m, s.name, s.value);
        EXPECT_EQ(Get("NUMCOL"), s.numcol);
        EXPECT_EQ(Get("NUMLIN"), s.numlin);
        EXPECT_EQ(log.text_, s.line);
        if (HasFailure())
            break;
    }
    SetGameLog(old);
}

TEST_F(MatrixTest, CellTextsAndWidths)
{
    Make(3, 3);
    Cell(1, 1, "a");
    Cell(1, 2, "b");
    Cell(1, 3, "c");
    Cell(2, 1, "under");
    EXPECT_EQ(Text(1, 2), "b");
    EXPECT_EQ(Get("2:1"), "under");
    EXPECT_EQ(Get("9:1"), "(null)");   // outside: null
    Cell(9, 1, "nowhere");             // and not kept
    EXPECT_EQ(Get("NUMLIN"), "3");
    IupStoreAttribute(m, "DELCOL", "2-1");  // only column 2
    EXPECT_EQ(Text(1, 2), "c");
    EXPECT_EQ(Get("NUMCOL"), "3");

    // Column 0 starts hidden; a long text widens its column and every cell under it.
    EXPECT_EQ(w->m_list.GetColumnWidth(0), 0);
    EXPECT_EQ(w->m_list.GetColumnWidth(1), 100);
    Cell(1, 1, "a rather long text for one column of a hundred pixels");
    const float wide = w->m_list.GetColumnWidth(1);
    EXPECT_GT(wide, 100);
    EXPECT_EQ(w->Cell(2, 1)->m_width, wide);
    Cell(1, 1, "short");
    EXPECT_EQ(w->m_list.GetColumnWidth(1), wide);  // never narrower
    IupStoreAttribute(m, "WIDTH1", "60");
    EXPECT_EQ(w->m_list.GetColumnWidth(1), 60);
    EXPECT_EQ(w->Cell(1, 1)->m_width, 60);
    // Line titles and column titles.
    Cell(2, 0, "two");
    EXPECT_GT(w->m_list.GetColumnWidth(0), 0);
    IupStoreAttribute(m, "0:1", "First");
    EXPECT_EQ(Get("0:1"), "First");  // not a cell: the stored attribute
}

TEST_F(MatrixTest, MarksReadPerMode)
{
    Make(3, 2);
    const struct {
        const char* mode;
        const char* set;
        const char* read;
    } cases[] = {
        {"LIN", "L101", "L101"},
        {"LIN", "l010", "L010"},
        {"COL", "C11", "C00"},       // column marks are not reported
        {"CELL", "110100", "110110"},  // set line by line (each line's last column decides), read column by column
        {"NO", "L111", ""},
        {"bogus", "L000", ""},        // an unknown mode keeps NO
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.set);
        IupStoreAttribute(m, "MARK_MODE", c.mode);
        IupStoreAttribute(m, "MARKED", c.set);
        EXPECT_EQ(Get("MARKED"), c.read);
    }
}

TEST_F(MatrixTest, CellBackgrounds)
{
    Make(2, 2);
    Cell(1, 1, "x");
    Cell(1, 2, "y");
    const std::vector<float> background = Shown(1, 2);
    ASSERT_EQ(background.size(), 4u);
    IupMatSetAttribute(m, "BGCOLOR", 1, 1, "255 0 0 255");
    std::vector<float> red = Shown(1, 1);
    ASSERT_EQ(red.size(), 4u);
    EXPECT_EQ(red[0], 1.0f);
    EXPECT_EQ(red[1], 0.0f);
    // A negative alpha removes the cell's own colour: the matrix background again.
    IupMatSetAttribute(m, "BGCOLOR", 1, 1, "0 0 0 -1");
    EXPECT_EQ(Shown(1, 1), background);
    // A whole line at once, and the per-cell colour survives a new text.
    IupMatSetAttribute(m, "BGCOLOR", 1, -1, "0 255 0");
    Cell(1, 2, "again");
    EXPECT_EQ(Shown(1, 2)[1], 1.0f);
    // Column 0 is grey whatever is asked.
    Cell(1, 0, "title");
    const std::vector<float> grey = Shown(1, 0);
    EXPECT_NEAR(grey[0], grey[1], 1e-6);
    EXPECT_LT(grey[0], 0.3f);
}

TEST_F(MatrixTest, TheFirstClickCallsTheCallbacksInOrder)
{
    Make(3, 3);
    IupSetAttributes(m, "LEAVEITEM_CB=leave, ENTERITEM_CB=enter, CLICK_CB=click");
    FromList(117, 1, 2);
    FromList(119, 0, 1);
    const std::vector<std::string> want = {"leave 0,-1", "enter 2,2", "click 2,2 [     ]",
                                           "leave 2,2",  "enter 1,1", "click 1,1 [     ]"};
    EXPECT_EQ(s_calls, want);
    // A click on a column title.
    s_calls.clear();
    w->OnCommand(2, 118, 0, 0, 0);
    EXPECT_EQ(s_calls, std::vector<std::string>{"click 0,2 [     ]"});
}

// The list box's button notifications reach "BUTTON_CB" as button codes with the modifier keys
// held at the time and position (0, 0).
TEST_F(MatrixTest, ButtonNotificationsCarryTheModifierKeys)
{
    Make(2, 2);
    IupSetAttribute(m, "BUTTON_CB", "button");
    iupkrSetModifierQuery(Modifiers);
    s_modifierKeys = 0;
    w->OnCommand(w->m_list.m_id, 171, 9, 0, 0);          // first button down, nothing held
    s_modifierKeys = 0xc0000000u;                         // shift and control held
    w->OnCommand(w->m_list.m_id, 170, 8, 0, 0);          // first button up
    iupkrSetModifierQuery(nullptr);
    const std::vector<std::string> want = {"button 8,1 0,0 [  1              ]",
                                           "button 8,0 0,0 [SC1              ]"};
    EXPECT_EQ(s_calls, want);
}

TEST_F(MatrixTest, TheEditorCommitsOnEnterAndFocusLossButNotOnEscape)
{
    Make(2, 2);
    IupSetAttribute(m, "EDITION_CB", "edition");
    Cell(1, 1, "old");
    const struct {
        int code;  // how the edit ends
        const char* typed;
        const char* cell;
    } cases[] = {{149, "42", "old"}, {148, "42", "42"}, {150, "43", "43"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FromList(117, 0, 1);
        FromList(121, 0, 1);
        ASSERT_EQ(w->m_edited, w->Cell(1, 1));
        EXPECT_TRUE(w->m_editor.IsShown());
        EXPECT_STREQ(w->m_editor.GetBuffer(), Text(1, 1).c_str());
        w->m_editor.SetText(c.typed);
        if (c.code == 149)
            w->m_editor.OnKey(27, 1, 0);  // Escape
        else if (c.code == 148)
            w->m_editor.OnChar(13, 0);
        else
            w->SetFocus();  // the editor loses the focus
        EXPECT_EQ(Text(1, 1), c.cell);
        EXPECT_EQ(w->m_edited, nullptr);
        EXPECT_EQ(w->m_editor.m_parent, nullptr);
        EXPECT_EQ(Get("VALUE"), c.cell);
    }
    EXPECT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0], "edition 1,1,1");
}

TEST_F(MatrixTest, ControlCellsAreDetachedWithTheirLine)
{
    Make(2, 2);
    Ihandle* button = IupButton("go", nullptr);
    IupSetHandle("(iupluaauto 7)", button);
    Cell(2, 1, "(iupluaauto 7)");
    ASSERT_NE(button->handle, nullptr);
    EXPECT_EQ(w->Cell(2, 1), button->handle);
    EXPECT_EQ(IupGetParent(button), m);
    EXPECT_EQ(Get("2:1"), "go");  // the control's own text
    // A text naming no element leaves the cell empty.
    Cell(1, 1, "(iupluaauto 99)");
    EXPECT_EQ(w->Cell(1, 1), nullptr);
    IupStoreAttribute(m, "DELLIN", "2");
    EXPECT_EQ(IupGetParent(button), nullptr);
    EXPECT_EQ(Get("NUMLIN"), "1");
    IupDestroy(button);
}

TEST_F(MatrixTest, CellFormatsAreBounded)
{
    Make(1, 1);
    const std::string longText(5000, 'x');
    IupMatSetfAttribute(m, "", 1, 1, "%s", longText.c_str());
    const std::string stored = iupGetEnvLocal(m, "1:1") ? iupGetEnvLocal(m, "1:1") : "";
    EXPECT_GT(stored.size(), 100u);
    EXPECT_LT(stored.size(), longText.size());
    IupTreeOpen();
    Ihandle* tree = IupTree();
    IupTreeSetfAttribute(tree, "NAME", 0, "%s", longText.c_str());
    const char* name = IupTreeGetAttribute(tree, "NAME", 0);
    ASSERT_NE(name, nullptr);
    EXPECT_LT(std::string(name).size(), longText.size());
    IupDestroy(tree);
}

}  // namespace
