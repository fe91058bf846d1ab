// The edit field: the fold table, typing within the capacity, the clipboard and password
// mode, caret keys, the one-line view's scrolling, multi-line Enter, Tab and scrolling, the
// owner's notifications and the focus with character capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zredit.h"
#include "zr/zriface/zrscrollbar.h"

namespace {

// A capture renderer with a clipboard and the character-capture switch.
class ClipboardRenderer : public CaptureRenderer {
public:
    char* GetClipboardText() override
    {
        if (!m_hasclip)
            return nullptr;
        return strdup(m_clipboard.c_str());
    }
    void FreeClipboardText(char* text) override
    {
        free(text);
        m_freed++;
    }
    void SetClipboardText(const char* text, unsigned length) override
    {
        m_clipboard.assign(text, length);
        m_hasclip = true;
    }
    int CaptureChar(int on) override
    {
        m_capture = on;
        return on;
    }
    std::string m_clipboard;
    bool m_hasclip = false;
    int m_freed = 0;
    int m_capture = -1;
};

using ClipboardSupervisor = SupervisorWith<ClipboardRenderer>;

class Owner : public CommandLog {
public:
    std::vector<int> scrolls;

protected:
    bool Keep(int code) override
    {
        if (code == 173)
            return false;  // the focus notices of every target
        if (code == 135 || code == 136) {
            scrolls.push_back(code);
            return false;
        }
        return true;
    }
};

class EditTest : public DialogFixture<ClipboardSupervisor> {
protected:
    void Place() override
    {
        gl = sup->Renderer();
        parent.SetPos(0, 0);
        parent.SetSize(800, 600);
    }
    std::unique_ptr<ZREdit> Edit(float w = 300, float h = 24)
    {
        auto e = std::make_unique<ZREdit>(nullptr, &owner, &parent);
        e->SetPos(10, 10);
        e->SetSize(w, h);
        return e;
    }
    static void Type(ZREdit& e, const std::string& s)
    {
        for (char c : s)
            e.OnChar(uint8_t(c), 0);
    }
    ClipboardRenderer* gl = nullptr;
    KeyParent parent;  // hears the keys the edit passes on
    Owner owner;
};

TEST(EditFold, AllBytesMatchTheCodecsLetters)
{
    const std::string cmd = "/usr/bin/python3 " + std::string(KR_SOURCE_DIR) + "/zr/zriface/tests/fold_model.py";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<int> want;
    int v;
    while (fscanf(p, "%d", &v) == 1)
        want.push_back(v);
    pclose(p);
    ASSERT_EQ(want.size(), 256u) << "the model needs /usr/bin/python3";
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(ZREdit::Fold(uint8_t(b)), want[size_t(b)]) << "byte " << b;
}

TEST_F(EditTest, TypingWithinTheCapacityAndTheFoldTable)
{
    auto e = Edit();
    e->SetFocus();
    EXPECT_EQ(gl->m_capture, 1);
    // e acute (0x8E) is an "e", the curly double quote a straight one, the copyright sign "?".
    Type(*e, "caf\x8E \xD2x\xD3 \xA9");
    EXPECT_STREQ(e->GetBuffer(), "caf\x65 \"x\" ?");
    // 160 characters fill it; the 161st changes nothing.
    e->SetText(std::string(159, 'a').c_str());
    Type(*e, "bc");
    EXPECT_EQ(e->GetLength(), 160);
    EXPECT_EQ(std::string(e->GetBuffer()), std::string(159, 'a') + "b");
    e->OnKey(3841, 1, 0);  // Home
    Type(*e, "z");
    EXPECT_EQ(e->GetLength(), 160);
    EXPECT_EQ(e->GetBuffer()[0], 'a');
    // SetText keeps the first 160 of 200.
    e->SetText(std::string(200, 'q').c_str());
    EXPECT_EQ(e->GetLength(), 160);
    EXPECT_EQ(strlen(e->GetBuffer()), 160u);
    EXPECT_EQ(e->m_caret, 160);
    // AppendText and InsertText stop at the capacity too.
    e->SetText("abc");
    e->AppendText(std::string(300, 'x').c_str());
    EXPECT_EQ(e->GetLength(), 160);
    EXPECT_EQ(e->m_caret, 3);  // the caret stays
    e->SetText("abc");
    e->SetCaretPos(1);
    e->InsertText("1\r2\r\n3");
    EXPECT_STREQ(e->GetBuffer(), "a12\n3bc");
    EXPECT_EQ(e->m_caret, 5);
    e->SetCaretPos(-1);
    EXPECT_EQ(e->m_caret, 7);
    // Shrinking the capacity truncates and clamps; growing keeps the text.
    ZRAttrValue v{};
    v.i = 4;
    e->SetAttr(68, &v);
    EXPECT_STREQ(e->GetBuffer(), "a12\n");
    EXPECT_EQ(e->m_caret, 4);
    EXPECT_EQ(e->GetLength(), 4);
    Type(*e, "x");
    EXPECT_STREQ(e->GetBuffer(), "a12\n");
    v.i = 8;
    e->SetAttr(68, &v);
    Type(*e, "xy");
    EXPECT_STREQ(e->GetBuffer(), "a12\nxy");
    e->GetAttr(68, &v);
    EXPECT_EQ(v.i, 8);
    // Backspace, Escape and 127 typed as characters do nothing.
    Type(*e, "\b\x1b\x7f");
    EXPECT_STREQ(e->GetBuffer(), "a12\nxy");
}

TEST_F(EditTest, CaretAndEditingKeys)
{
    auto e = Edit();
    e->SetFocus();
    e->SetText("hello");
    const struct {
        int key;
        const char* text;
        int caret;
    } steps[] = {
        {3868, "hello", 4},   // Left
        {8, "helo", 3},       // Backspace
        {3846, "hel", 3},     // Delete
        {3846, "hel", 3},     // at the end: nothing
        {3841, "hel", 0},     // Home
        {8, "hel", 0},        // at the start: nothing
        {3868, "hel", 0},     // not below 0
        {3846, "el", 0},
        {3869, "el", 1},      // Right
        {3844, "el", 2},      // End
        {3869, "el", 2},      // not past the length
        {'k', "el", 2},       // a printable key: its character comes through OnChar
    };
    for (const auto& s : steps) {
        EXPECT_EQ(e->OnKey(s.key, 1, 0), 1) << s.key;
        EXPECT_STREQ(e->GetBuffer(), s.text) << s.key;
        EXPECT_EQ(e->m_caret, s.caret) << s.key;
    }
    // Keys left to the parent.
    for (int key : {3962, 3951, 7955, 7958, 7959, 8032, 8043}) {
        parent.keys.clear();
        e->OnKey(key, 1, 0);
        EXPECT_EQ(parent.keys, std::vector<int>{key}) << key;
    }
    // Read-only: no edits, the caret still moves, copy still works.
    ZRAttrValue v{};
    v.i = 1;
    e->SetAttr(31, &v);
    e->OnKey(8, 1, 0);
    e->OnKey(3846, 1, 0);
    Type(*e, "zz");
    EXPECT_STREQ(e->GetBuffer(), "el");
    e->OnKey(3841, 1, 0);
    EXPECT_EQ(e->m_caret, 0);
    e->OnChar(3, 0);
    EXPECT_EQ(gl->m_clipboard, "el");
}

TEST_F(EditTest, NotificationsOfOneLineAndMultiLineEdits)
{
    // What each input tells the owner and what it leaves in the buffer; Tab keys reach the
    // parent (the dialog's tab order) unless the tab flag keeps them.
    const struct {
        const char* what;
        bool multiline;
        int tabflag;
        int readonly;
        int key;   // 0: the character instead
        int ch;
        unsigned mods;
        const char* log;
        const char* buffer;
        bool parentgetskey;
    } cases[] = {
        {"Enter one-line", false, 0, 0, 0, 13, 0, "148/0", "ab", false},
        {"Enter multi-line", true, 0, 0, 0, 13, 0, "", "ab\n", false},
        {"typed Tab multi-line", true, 1, 0, 0, 9, 0, "", "ab\t", false},
        {"typed Tab with the flag", false, 1, 0, 0, 9, 0, "151/2", "ab", false},
        {"typed Tab without the flag", false, 0, 0, 0, 9, 0, "", "ab", false},
        {"Tab key with the flag", false, 1, 0, 9, 0, 0, "152/9", "ab", false},
        {"Tab key with the flag and Control", false, 1, 0, 9, 0, 0x40000000u, "152/9", "ab", true},
        {"Tab key without the flag", false, 0, 0, 9, 0, 0, "152/9", "ab", true},
        {"PageUp one-line", false, 1, 0, 3851, 0, 0, "152/3851", "ab", false},
        {"Tab key multi-line", true, 0, 0, 9, 0, 0, "", "ab", false},
        {"Tab key read-only", false, 0, 1, 9, 0, 0, "", "ab", false},
        {"Up one-line", false, 0, 0, 3870, 0, 0, "152/3870", "ab", false},
        {"Down one-line read-only", false, 0, 1, 3871, 0, 0, "152/3871", "ab", false},
        {"Escape", false, 0, 0, 27, 0, 0, "149/0", "ab", false},
        {"Escape multi-line", true, 0, 0, 27, 0, 0, "149/0", "ab", false},
    };
    for (const auto& c : cases) {
        auto e = Edit(300, 60);
        e->SetMultiLine(c.multiline, false);
        e->SetText("ab");
        ZRAttrValue v{};
        v.i = c.tabflag;
        e->SetAttr(27, &v);
        v.i = c.readonly;
        e->SetAttr(31, &v);
        e->SetFocus();
        owner.Take();
        parent.keys.clear();
        if (c.key)
            e->OnKey(c.key, 1, c.mods);
        else
            e->OnChar(uint8_t(c.ch), 0);
        EXPECT_EQ(owner.Take(), c.log) << c.what;
        EXPECT_STREQ(e->GetBuffer(), c.buffer) << c.what;
        EXPECT_EQ(!parent.keys.empty(), c.parentgetskey) << c.what;
        e->KillFocus();
    }
}

TEST_F(EditTest, ClipboardAndPasswordMode)
{
    auto e = Edit();
    e->SetFocus();
    e->SetText("secret");
    e->OnChar(3, 0);
    EXPECT_EQ(gl->m_clipboard, "secret");
    // Paste at the caret, carriage returns skipped, the text freed.
    gl->SetClipboardText("X\rY", 3);
    e->SetCaretPos(3);
    e->OnChar(22, 0);
    EXPECT_STREQ(e->GetBuffer(), "secXYret");
    EXPECT_EQ(gl->m_freed, 1);
    // No clipboard text: nothing.
    gl->m_hasclip = false;
    e->OnChar(22, 0);
    EXPECT_STREQ(e->GetBuffer(), "secXYret");
    // Password mode: the drawer shows one star a character; copy and cut give twelve stars.
    ZRAttrValue v{};
    v.i = 1;
    e->SetAttr(30, &v);
    EXPECT_STREQ(e->m_text->GetText(), "********");
    e->OnChar(3, 0);
    EXPECT_EQ(gl->m_clipboard, "************");
    gl->m_clipboard.clear();
    e->OnChar(24, 0);
    EXPECT_EQ(gl->m_clipboard, "************");
    EXPECT_STREQ(e->GetBuffer(), "");
    EXPECT_EQ(e->m_caret, 0);
    EXPECT_EQ(e->GetLength(), 0);
    e->GetAttr(30, &v);
    EXPECT_EQ(v.i, 1);
}

TEST_F(EditTest, OneLineViewStepsBackByEightAndForwardByOne)
{
    auto e = Edit(300, 24);
    e->SetFocus();
    e->SetText(std::string(60, 'm').c_str());
    const float mw = e->m_text->GetCharWidth('m');
    ASSERT_GT(mw, 0);
    ASSERT_LT(8 * mw, 297);
    // The caret at the end: the first visible character is the first that lets the text up
    // to the caret fit within w - 3 - inset.
    const float limit = 300 - 3;
    int fits = 0;
    while (float(60 - fits) * mw > limit)
        fits++;
    EXPECT_EQ(e->m_firstvisible, fits);
    // Moving left up to the first visible character drops it by 8.
    const int first = e->m_firstvisible;
    e->SetCaretPos(first);
    EXPECT_EQ(e->m_firstvisible, first - 8);
    EXPECT_EQ(std::string(e->m_text->GetText()), std::string(size_t(60 - (first - 8)), 'm'));
    // Right steps forward one at a time once the text up to the caret is too wide.
    e->OnKey(3844, 1, 0);
    EXPECT_EQ(e->m_firstvisible, fits);
    e->OnKey(3841, 1, 0);
    EXPECT_EQ(e->m_firstvisible, 0);
    // Near the start the drop stops at 0.
    e->SetCaretPos(3);
    EXPECT_EQ(e->m_firstvisible, 0);
}

TEST_F(EditTest, MultiLineScrollsAndReadOnlyScrollKeys)
{
    auto e = Edit(200, 60);
    e->SetMultiLine(true, false);
    ASSERT_NE(e->m_scrollbar, nullptr);
    ZRAttrValue v{};
    e->SetText("short");
    e->GetAttr(56, &v);
    EXPECT_EQ(v.i, 0);
    std::string text;
    for (int i = 0; i < 12; i++)
        text += "line " + std::to_string(i) + "\n";
    e->SetText(text.c_str());
    e->GetAttr(56, &v);
    EXPECT_EQ(v.i, 1);
    EXPECT_GT(e->m_maxscroll, 0);
    // The caret at the end scrolled the view to the bottom.
    EXPECT_FLOAT_EQ(e->m_scrolloffset, e->m_maxscroll);
    EXPECT_EQ(owner.scrolls.back(), 136);

    // Read-only with the focus: Home, End, the page and arrow keys scroll; typing is ignored.
    v.i = 1;
    e->SetAttr(31, &v);
    e->SetFocus();
    const float max = e->m_maxscroll, line = e->m_text->GetFontSize();
    const struct {
        int key;
        float offset;
        int code;
    } steps[] = {
        {3841, 0, 135},
        {3870, 0, 0},                    // Up at the top: nothing (passed on)
        {3871, line, 135},               // Down: one line
        {3868, 2 * line, 135},           // Left scrolls down too
        {3869, line, 135},               // Right up
        {3852, std::min(max, line + 30), 0},  // PageDown: half the height
        {3844, max, 136},
        {3871, max, 0},                  // at the bottom: nothing
        {3851, max - 30, 135},           // PageUp
    };
    for (const auto& s : steps) {
        owner.scrolls.clear();
        parent.keys.clear();
        e->OnKey(s.key, 1, 0);
        EXPECT_FLOAT_EQ(e->m_scrolloffset, s.offset) << s.key;
        if (s.code)
            EXPECT_EQ(owner.scrolls, std::vector<int>{s.code}) << s.key;
        if (s.key == 3870 || (s.key == 3871 && s.offset == max && s.code == 0))
            EXPECT_EQ(parent.keys, std::vector<int>{s.key}) << s.key;
    }
    Type(*e, "zz");
    EXPECT_EQ(std::string(e->GetBuffer()), text);
    // The wheel over the edit pages; the bar's drag reaches the edit as 137.
    const float before = e->m_scrolloffset;
    e->OnMouseButton(9 | 0x40, 0, 50, 30);
    EXPECT_FLOAT_EQ(e->m_scrolloffset, std::min(max, before + 30));
    e->OnCommand(e->m_scrollbar->m_id, 137, 5, 5, 0);
    EXPECT_FLOAT_EQ(e->m_scrolloffset, 5);
    EXPECT_FLOAT_EQ(e->m_scrollbar->m_pos, 5);
    float px, py;
    e->m_text->GetPos(&px, &py);
    EXPECT_FLOAT_EQ(py, 10 + 1 - 5);
    // Turning multi-line off removes the bar.
    e->SetMultiLine(false, false);
    EXPECT_EQ(e->m_scrollbar, nullptr);
    EXPECT_EQ(e->m_scrollbg, nullptr);
}

TEST_F(EditTest, MultiLineCaretMovesBetweenLines)
{
    auto e = Edit(300, 100);
    e->SetMultiLine(true, false);
    e->SetFocus();
    e->SetText("abc\ndefgh\nij");
    e->SetCaretPos(2);
    e->OnKey(3871, 1, 0);  // Down: below "c" is "f"
    EXPECT_EQ(e->m_caret, 6);
    e->OnKey(3871, 1, 0);  // Down again: "ij" is shorter, the line's end
    EXPECT_EQ(e->m_caret, 12);
    e->OnKey(3870, 1, 0);
    EXPECT_GE(e->m_caret, 4);
    EXPECT_LE(e->m_caret, 9);
}

TEST_F(EditTest, FocusCaptureColoursAndHotKey)
{
    auto e = Edit();
    auto other = Edit();
    other->SetPos(10, 50);
    ZRAttrValue v{};
    v.i = 'n';
    e->SetAttr(19, &v);
    EXPECT_EQ(e->m_frame.m_material.diffuse.r, e->m_normalcolor[0]);
    // The hot key gives the focus and sets the click flag.
    EXPECT_EQ(e->OnKey('N', 1, 0), 1);
    EXPECT_EQ(CmdTarget::GetFocus(), e.get());
    EXPECT_EQ(gl->m_capture, 1);
    EXPECT_EQ(e->m_clickflag, 1);
    EXPECT_FLOAT_EQ(e->m_frame.m_material.diffuse.b, e->m_focuscolor[2]);
    Type(*e, "x");
    EXPECT_EQ(e->m_clickflag, 0);
    // Losing the focus: 150, capture off, the normal colour.
    owner.Take();
    other->SetFocus();
    EXPECT_EQ(owner.Take(), "150/0");
    EXPECT_EQ(gl->m_capture, 1);  // the new edit switched it on again after the old one's off
    EXPECT_FLOAT_EQ(e->m_frame.m_material.diffuse.b, e->m_normalcolor[2]);
    other->KillFocus();
    EXPECT_EQ(gl->m_capture, 0);
    // A click places the caret and focuses; a click elsewhere gives the parent the focus.
    e->SetText("abcdef");
    e->OnMouseButton(9, 0, 12, 20);
    EXPECT_EQ(CmdTarget::GetFocus(), e.get());
    EXPECT_EQ(e->m_caret, 0);
    e->OnMouseButton(9, 0, 700, 500);
    EXPECT_EQ(CmdTarget::GetFocus(), &parent);
    // The destructor of a focused edit switches capture off.
    e->SetFocus();
    EXPECT_EQ(gl->m_capture, 1);
    e.reset();
    EXPECT_EQ(gl->m_capture, 0);
}

TEST_F(EditTest, DrawsFrameTextCaretAndBorder)
{
    auto e = Edit(200, 24);
    e->SetText("hi");
    e->Draw(gl);
    const size_t unfocused = gl->m_drawn.size();
    gl->m_drawn.clear();
    e->SetFocus();
    e->Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), unfocused + 1);
    // The caret: a two-vertex line after "hi", from the top inset down by the line height,
    // drawn before the four border lines.
    ASSERT_GE(gl->m_drawn.size(), 5u);
    const DrawnPrimitive* caret = &gl->m_drawn[gl->m_drawn.size() - 5];
    EXPECT_EQ(caret->type, ZRPRIM_LINES);
    EXPECT_EQ(caret->numitems, 2);
    const float x = std::floor(e->m_text->MeasureText(2) + 10) + 1 + 0.5f;
    EXPECT_FLOAT_EQ(caret->positions[0], x);
    EXPECT_FLOAT_EQ(caret->positions[3], x);
    EXPECT_FLOAT_EQ(caret->positions[1], 11.5f);
    EXPECT_FLOAT_EQ(caret->positions[4], 11.5f + e->m_text->GetLineHeight());
    // Read-only and focused: no caret, the frame twice.
    gl->m_drawn.clear();
    ZRAttrValue v{};
    v.i = 1;
    e->SetAttr(31, &v);
    e->Draw(gl);
    // The frame twice instead of the caret.
    EXPECT_EQ(gl->m_drawn.size(), unfocused + 1);
    EXPECT_EQ(gl->m_drawn[0].type, gl->m_drawn[1].type);
    EXPECT_EQ(gl->m_drawn[1].materialflags, 3u);
    // Clipped away: nothing.
    gl->m_drawn.clear();
    e->SetPos(900, 900);
    e->Draw(gl);
    EXPECT_TRUE(gl->m_drawn.empty());
}

}  // namespace
