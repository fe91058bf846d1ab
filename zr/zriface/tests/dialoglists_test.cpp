// The dialogs and the dialog manager: keyboard navigation, listing, pointer routing (2D and
// 3D), drawing order and the mouse-over bookkeeping, as sequences of what the windows and
// their owners are told.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// Everything the test windows and owners hear, in order.
std::vector<std::string> g_events;

void Note(const std::string& s) { g_events.push_back(s); }

std::string Joined()
{
    std::string s;
    for (const std::string& e : g_events)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

// An owner naming every notification "owner:window:code/value".
class Owner : public CmdTarget {
public:
    int OnCommand(uint64_t id, int code, intptr_t value, float, float) override
    {
        Note(NameOf(id) + ":" + std::to_string(code) + "/" + std::to_string(value));
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}

    static inline std::vector<std::pair<uint64_t, std::string>> s_names;
    static std::string NameOf(uint64_t id)
    {
        for (auto& [i, n] : s_names)
            if (i == id)
                return n;
        return "?";
    }
};

// A widget that logs its input; kind, flags and the button style are chosen per test.
class Probe : public ZRWnd {
public:
    Probe(Owner* owner, ZRWnd* parent, const char* name, uint8_t kind = ZRWND_KIND_BUTTON,
          uint32_t flags = ZRWND_VISIBLE | ZRWND_TABSTOP, uint8_t inputflag = 1)
        : ZRWnd(owner, parent, kind, inputflag), m_name(name)
    {
        m_flags = flags;
        Owner::s_names.push_back({m_id, name});
    }
    int GetAttr(int id, ZRAttrValue* v) override
    {
        if (id == 0 && m_kind == ZRWND_KIND_BUTTON) {
            v->i = m_style;
            return ZRATTR_INT;
        }
        return ZRWnd::GetAttr(id, v);
    }
    void SetAttr(int id, ZRAttrValue* v) override
    {
        if (id == 25)
            Note(m_name + ".set25=" + std::to_string(v->i));
        ZRWnd::SetAttr(id, v);
    }
    void OnChar(unsigned char c, unsigned) override { Note(m_name + ".char" + std::to_string(c)); }
    int OnKey(int key, int down, unsigned) override
    {
        Note(m_name + ".key" + std::to_string(key) + (down ? "d" : "u"));
        return 1;
    }
    int OnMouseMove(unsigned, float, float) override
    {
        Note(m_name + ".move");
        return 1;
    }
    int OnMouseButton(unsigned b, unsigned, float, float) override
    {
        Note(m_name + ".button" + std::to_string(b));
        return m_handles;
    }
    void OnMouseEnter() override
    {
        Note(m_name + ".enter");
        ZRWnd::OnMouseEnter();
    }
    void OnMouseLeave() override
    {
        if (m_mouseover)
            Note(m_name + ".leave");
        ZRWnd::OnMouseLeave();
    }
    void OnLoseFocus() override { Note(m_name + ".lose"); }
    void Draw(ZRGL*) override { Note(m_name + ".draw"); }

    std::string m_name;
    int m_style = 0;
    int m_handles = 1;
};

// A dialog with a name, that logs what reaches it and can be placed in 3D: the pointing
// line gives the 2D point (x, y) = (origin x, origin y) at the depth given.
class TestDialog : public GDialog {
public:
    TestDialog(Owner* owner, const char* name, float x, float y, float w, float h, ZRWnd* parent = nullptr)
        : GDialog(owner, parent), m_name(name)
    {
        SetPos(x, y);
        SetSize(w, h);
        m_flags |= ZRWND_VISIBLE;
        Owner::s_names.push_back({m_id, name});
    }
    // Its users unlist a dialog before it goes.
    ~TestDialog() override { RemoveDialog(this, 0); }
    int GetAttr(int id, ZRAttrValue* v) override
    {
        if (id == 59 && m_in3d) {
            v->i = 1;
            return ZRATTR_INT;
        }
        if (id == 60 && m_in3d) {
            float* line = static_cast<float*>(const_cast<void*>(v->p));
            const float ox = line[3], oy = line[4];
            line[0] = ox;
            line[1] = oy;
            line[2] = m_depth;
            line[3] = ox;
            line[4] = oy;
            line[5] = m_depth;
            return ZRATTR_POINTER;
        }
        return GDialog::GetAttr(id, v);
    }
    int OnMouseMove(unsigned f, float x, float y) override
    {
        Note(m_name + ".dmove");
        return GDialog::OnMouseMove(f, x, y);
    }
    int OnMouseButton(unsigned b, unsigned m, float x, float y) override
    {
        Note(m_name + ".dbutton");
        return GDialog::OnMouseButton(b, m, x, y);
    }
    void Draw(ZRGL* gl) override
    {
        Note(m_name + ".draw");
        if (m_unlistOnDraw)
            RemoveDialog(this, 0);
        GDialog::Draw(gl);
    }
    void OnLoseFocus() override { Note(m_name + ".lose"); }
    std::string m_name;
    bool m_in3d = false;
    float m_depth = 5;
    bool m_unlistOnDraw = false;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        Owner::s_names.clear();
        InitDialogLists();
        CmdTarget* f = CmdTarget::GetFocus();
        if (f)
            f->KillFocus();
    }
    void TearDown() override
    {
        if (CmdTarget* f = CmdTarget::GetFocus())
            f->KillFocus();
        g_dialogLists->dialogs.clear();
        g_dialogLists->active = nullptr;
        FreeDialogLists();
    }
    std::string FocusName()
    {
        CmdTarget* f = CmdTarget::GetFocus();
        return f ? Owner::NameOf(f->m_id) : "none";
    }
    std::string Order()
    {
        std::string s;
        for (GDialog* d : g_dialogLists->dialogs)
            s += (s.empty() ? "" : ",") + static_cast<TestDialog*>(d)->m_name;
        return s;
    }
    Owner owner;
};

constexpr unsigned kShift = 0x80000000u;

// ---- Keyboard navigation ----

TEST_F(DialogTest, TabOrderSkipsHiddenDisabledAndInsideInputWindowsAndWraps)
{
    TestDialog dlg(&owner, "dlg", 0, 0, 200, 200);
    Probe a(&owner, &dlg, "a");
    Probe panel(&owner, &dlg, "panel", ZRWND_KIND_PLAIN, ZRWND_VISIBLE, 0);
    Probe p1(&owner, &panel, "p1");
    Probe p2(&owner, &panel, "p2", ZRWND_KIND_BUTTON, ZRWND_TABSTOP);  // hidden
    Probe b(&owner, &dlg, "b", ZRWND_KIND_BUTTON, ZRWND_VISIBLE | ZRWND_TABSTOP | ZRWND_DISABLED);
    Probe e(&owner, &dlg, "e", ZRWND_KIND_EDIT);
    Probe e1(&owner, &e, "e1");  // inside an input-flag window: never a stop
    Probe c(&owner, &dlg, "c");

    struct Case {
        ZRWnd* focus;  // null: nobody holds the focus
        int key;
        unsigned modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 9, 0, "a"},          {nullptr, 9, kShift, "a"},     {&dlg, 9, kShift, "a"},
        {&dlg, 3942, 0, "a"},          {&a, 9, 0, "p1"},              {&p1, 9, 0, "e"},
        {&e, 9, 0, "c"},               {&c, 9, 0, "a"},               {&a, 9, kShift, "c"},
        {&c, 3942, 0, "e"},            {&e, 8038, 0, "p1"},           {&p1, 7955, 0, "a"},
        {&p1, 7957, 0, "a"},           {&a, 7956, 0, "p1"},           {&e, 7958, 0, "c"},
        {&c, 8039, 0, "a"},            {&c, 3943, 0, "a"},
    };
    for (const Case& k : cases) {
        if (k.focus)
            k.focus->SetFocus();
        else if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
        EXPECT_EQ(dlg.OnKey(k.key, 1, k.modifiers), 1);
        EXPECT_EQ(FocusName(), k.expected)
            << "from " << (k.focus ? Owner::NameOf(k.focus->m_id) : "none") << " key " << k.key;
    }
    // A release is no Tab step: it bubbles on (0 at the top) and the focus stays.
    a.SetFocus();
    EXPECT_EQ(dlg.OnKey(9, 0, 0), 0);
    EXPECT_EQ(FocusName(), "a");
}

TEST_F(DialogTest, ArrowKeysWalkAGroupSelectRadioButtonsAndNeverLandOnStatics)
{
    TestDialog dlg(&owner, "dlg", 0, 0, 200, 200);
    const uint32_t stop = ZRWND_VISIBLE | ZRWND_TABSTOP;
    Probe A(&owner, &dlg, "A", ZRWND_KIND_BUTTON, stop | ZRWND_GROUP);
    Probe B(&owner, &dlg, "B");
    Probe C(&owner, &dlg, "C");
    Probe L(&owner, &dlg, "L", ZRWND_KIND_LABEL, ZRWND_VISIBLE);
    Probe D(&owner, &dlg, "D", ZRWND_KIND_BUTTON, stop | ZRWND_GROUP);
    Probe E(&owner, &dlg, "E");
    A.m_style = B.m_style = 0x200;  // radio style

    struct Case {
        ZRWnd* focus;  // the dialog itself: no focused window
        int key;
        const char* expected;
        const char* told;  // what happened before the focus moved (owner notes follow)
    };
    const Case cases[] = {
        {&A, 3869, "B", "B.set25=1 B:128/0"},  // onto a radio button: selected
        {&B, 3871, "C", ""},                   // onto a push button: only focused
        {&C, 3869, "C", ""},                   // a label next: the focus stays
        {&E, 3869, "D", ""},                   // past the group's end: back to its start
        {&D, 3870, "E", ""},                   // before the group start is a label: its end
        {&A, 3868, "E", ""},                   // before the first child: the last one
        {&B, 3868, "B", "B.set25=1 B:128/0"},  // the group start before, a label ends it
        {&dlg, 3869, "B", "B.set25=1 B:128/0"},
        {&dlg, 3868, "E", ""},
    };
    for (const Case& k : cases) {
        k.focus->SetFocus();
        g_events.clear();
        EXPECT_EQ(dlg.OnKey(k.key, 1, 0), 1);
        EXPECT_EQ(FocusName(), k.expected) << "from " << Owner::NameOf(k.focus->m_id) << " key " << k.key;
        std::string told;
        for (const std::string& e : g_events)
            if (e.find(":173/") == std::string::npos && e.find(".lose") == std::string::npos)
                told += (told.empty() ? "" : " ") + e;
        EXPECT_EQ(told, k.told) << "from " << Owner::NameOf(k.focus->m_id) << " key " << k.key;
    }
    // A release does nothing here and bubbles on.
    A.SetFocus();
    EXPECT_EQ(dlg.OnKey(3869, 0, 0), 0);
    EXPECT_EQ(FocusName(), "A");
}

TEST_F(DialogTest, ArrowWalkThatComesRoundWithoutAnAnswerStays)
{
    // The group start sits inside a panel: walking back from it leaves the panel and circles
    // the dialog's children, none of which ends the walk.
    TestDialog dlg(&owner, "dlg", 0, 0, 200, 200);
    Probe panel(&owner, &dlg, "panel", ZRWND_KIND_PLAIN, ZRWND_VISIBLE, 0);
    Probe p1(&owner, &panel, "p1");
    Probe p2(&owner, &panel, "p2", ZRWND_KIND_BUTTON, ZRWND_VISIBLE | ZRWND_TABSTOP | ZRWND_GROUP);
    Probe x(&owner, &dlg, "x");
    EXPECT_EQ(dlg.FindArrowTarget(&p1, true), &p1);
    TestDialog empty(&owner, "empty", 0, 0, 10, 10);
    EXPECT_EQ(empty.FindArrowTarget(nullptr, true), nullptr);  // no window to stay on
    EXPECT_EQ(empty.FindArrowTarget(nullptr, false), nullptr);
}

TEST_F(DialogTest, HotKeysFallBackToLowerCaseAndGoToTheFirstShownEnabledEntry)
{
    TestDialog dlg(&owner, "dlg", 0, 0, 200, 200);
    Probe lower(&owner, &dlg, "lower");
    Probe upper(&owner, &dlg, "upper");
    Probe hidden(&owner, &dlg, "hidden", ZRWND_KIND_BUTTON, ZRWND_TABSTOP);
    Probe second(&owner, &dlg, "second");
    Probe third(&owner, &dlg, "third");
    dlg.AddHotkey('a', &lower);
    dlg.AddHotkey('B', &upper);
    dlg.AddHotkey('x', &hidden);
    dlg.AddHotkey('x', &second);
    dlg.AddHotkey('x', &third);

    struct Case {
        int key, down;
        int result;
        const char* heard;
    };
    const Case cases[] = {
        {'a', 1, 1, "lower.key97d"},  {'A', 1, 1, "lower.key65d"},  // the key as received
        {'B', 1, 1, "upper.key66d"},  {'b', 1, 0, ""},              // no upper-case fallback
        {'x', 1, 1, "second.key120d"}, {'x', 0, 0, ""},             // a release bubbles on
        {'q', 1, 0, ""},
    };
    for (const Case& k : cases) {
        g_events.clear();
        EXPECT_EQ(dlg.OnKey(k.key, k.down, 0), k.result) << k.key;
        EXPECT_EQ(Joined(), k.heard) << k.key;
    }
    dlg.RemoveHotkeys(&second);
    g_events.clear();
    dlg.OnKey('x', 1, 0);
    EXPECT_EQ(Joined(), "third.key120d");
}

// ---- Showing, hiding, listing ----

TEST_F(DialogTest, ShowFocusesTheDefaultControlAndPostsHideUnpostsAndHandsFocusToTheParent)
{
    GDialog plain(&owner, nullptr);
    EXPECT_FALSE(plain.m_flags & ZRWND_VISIBLE);
    EXPECT_EQ(plain.m_inputflag, 0);
    EXPECT_EQ(plain.m_kind, ZRWND_KIND_DIALOG);
    ZRAttrValue v{};
    EXPECT_EQ(plain.GetAttr(59, &v), ZRATTR_NONE);

    TestDialog parent(&owner, "parent", 0, 0, 300, 300);
    TestDialog dlg(&owner, "dlg", 0, 0, 100, 100, &parent);
    dlg.m_flags &= ~ZRWND_VISIBLE;
    Probe ok(&owner, &dlg, "ok");
    dlg.Show(1);
    EXPECT_EQ(FocusName(), "dlg");
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_EQ(dlg.m_post, 2);
    EXPECT_TRUE(dlg.m_posted);
    dlg.Hide();
    EXPECT_EQ(dlg.m_post, -1);
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(FocusName(), "parent");

    dlg.m_defaultcontrol = &ok;
    dlg.Show(0);
    EXPECT_EQ(FocusName(), "ok");
    EXPECT_EQ(dlg.m_post, -1);
    dlg.Hide();
    EXPECT_EQ(FocusName(), "ok");  // a focused window inside keeps the focus

    // A disabled dialog is shown but takes no focus.
    parent.SetFocus();
    dlg.SetDisabled(1);
    dlg.Show(0);
    EXPECT_EQ(FocusName(), "parent");
    EXPECT_EQ(dlg.FindControl(dlg.m_id), &dlg);
    dlg.m_controls[42] = &ok;
    EXPECT_EQ(dlg.FindControl(42), &ok);
    EXPECT_EQ(dlg.FindControl(43), nullptr);
    dlg.m_controls.clear();
}

TEST_F(DialogTest, ListingOrderAlwaysOnTopReorderAndTopDialog)
{
    TestDialog a(&owner, "a", 0, 0, 10, 10), b(&owner, "b", 0, 0, 10, 10), top(&owner, "top", 0, 0, 10, 10),
        c(&owner, "c", 0, 0, 10, 10);
    top.m_flags |= ZRWND_ALWAYSONTOP;
    AddDialog(&a, 1);
    AddDialog(&top, 1);
    AddDialog(&b, 1);  // below the always-on-top one
    AddDialog(&c, 0);  // at the very back
    AddDialog(nullptr, 1);
    EXPECT_EQ(Order(), "c,a,b,top");
    EXPECT_EQ(IsDialogListed(&b), &b);
    ReorderDialog(&c, 1);
    EXPECT_EQ(Order(), "a,b,top,c");
    ReorderDialog(&c, 2);
    EXPECT_EQ(Order(), "a,b,c,top");
    ReorderDialog(&c, 0);
    EXPECT_EQ(Order(), "c,a,b,top");
    EXPECT_EQ(GetTopDialog(), &top);
    top.SetDisabled(1);
    b.SetVisible(0);
    EXPECT_EQ(GetTopDialog(), &a);
    RemoveDialog(&a, 0);
    RemoveDialog(nullptr, 1);
    EXPECT_EQ(Order(), "c,b,top");
    EXPECT_EQ(IsDialogListed(&a), nullptr);
}

TEST_F(DialogTest, RemoveDialogDropsAFocusInsideAndHandsItToTheFrontMostShownDialog)
{
    TestDialog back(&owner, "back", 0, 0, 10, 10), hidden(&owner, "hidden", 0, 0, 10, 10),
        gone(&owner, "gone", 0, 0, 10, 10);
    Probe panel(&owner, &gone, "panel", ZRWND_KIND_PLAIN, ZRWND_VISIBLE, 0);
    Probe field(&owner, &panel, "field");
    hidden.SetVisible(0);
    AddDialog(&back, 1);
    AddDialog(&hidden, 1);
    AddDialog(&gone, 1);
    gone.OnMouseMove(0, 5, 5);
    g_dialogLists->active = &gone;
    field.SetFocus();
    g_events.clear();
    RemoveDialog(&gone, 1);
    EXPECT_EQ(Joined(), "field.lose field:173/175 back:173/174");
    EXPECT_EQ(FocusName(), "back");
    EXPECT_EQ(g_dialogLists->active, nullptr);

    // Without drop focus nothing but the list changes.
    AddDialog(&gone, 1);
    field.SetFocus();
    g_dialogLists->active = &gone;
    g_events.clear();
    RemoveDialog(&gone, 0);
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(g_dialogLists->active, &gone);
    g_dialogLists->active = nullptr;
    // A focus outside the unlisted dialog stays.
    AddDialog(&gone, 1);
    back.SetFocus();
    RemoveDialog(&gone, 1);
    EXPECT_EQ(FocusName(), "back");
}

// ---- Pointer routing ----

TEST_F(DialogTest, ClicksRaiseParentlessDialogsBelowTheAlwaysOnTopOnes)
{
    TestDialog back(&owner, "back", 0, 0, 100, 100), front(&owner, "front", 50, 0, 100, 100),
        top(&owner, "top", 300, 0, 50, 50), top2(&owner, "top2", 300, 100, 50, 50),
        parent(&owner, "parent", 400, 400, 100, 100), child(&owner, "child", 400, 400, 50, 50, &parent);
    top.m_flags |= ZRWND_ALWAYSONTOP;
    top2.m_flags |= ZRWND_ALWAYSONTOP;
    AddDialog(&back, 1);
    AddDialog(&child, 1);
    AddDialog(&top, 1);
    AddDialog(&top2, 1);
    AddDialog(&front, 1);  // below the always-on-top ones
    EXPECT_EQ(Order(), "back,child,front,top,top2");
    struct Case {
        float x, y;
        const char* order;
    };
    const Case cases[] = {
        {10, 10, "child,front,back,top,top2"},   // comes up below the always-on-top ones
        {120, 10, "child,back,front,top,top2"},
        {60, 10, "child,back,front,top,top2"},   // the overlap goes to the front-most
        {310, 10, "child,back,front,top2,top"},  // always on top: the very front
        {410, 410, "child,back,front,top2,top"}, // a dialog with a parent stays where it is
        {700, 500, "child,back,front,top2,top"}, // nothing there
    };
    for (const Case& k : cases) {
        DialogsMouseButton(9, 0, k.x, k.y);
        EXPECT_EQ(Order(), k.order) << k.x << "," << k.y;
    }
    // A button reaches the front-most child under the point; an unhandled one the dialog.
    Probe ok(&owner, &back, "ok");
    ok.SetPos(0, 0);
    ok.SetSize(40, 40);
    g_events.clear();
    EXPECT_EQ(DialogsMouseButton(9, 0, 10, 10), 1);
    EXPECT_EQ(Joined(), "ok.button9");
    ok.m_handles = 0;
    g_events.clear();
    EXPECT_EQ(DialogsMouseButton(8, 0, 10, 10), 0);
    EXPECT_EQ(Joined(), "ok.button8 back.dbutton ok.button8");
}

TEST_F(DialogTest, ModalDialogTakesTheMouseEverywhereAndBlocksTheOnesBelow)
{
    TestDialog below(&owner, "below", 0, 0, 400, 400), modal(&owner, "modal", 100, 100, 50, 50);
    Probe inner(&owner, &below, "inner");
    inner.SetPos(0, 0);
    inner.SetSize(400, 400);
    modal.m_flags |= ZRWND_MODAL;
    AddDialog(&below, 1);
    AddDialog(&modal, 1);

    // A move outside goes to the modal one (which finds no window there).
    EXPECT_EQ(DialogsMouseMove(0, 10, 10), 1);
    EXPECT_EQ(Joined(), "modal.dmove");
    EXPECT_EQ(g_dialogLists->active, &modal);
    // A click outside is delivered to it and reported as not handled.
    g_events.clear();
    EXPECT_EQ(DialogsMouseButton(9, 0, 10, 10), 0);
    EXPECT_EQ(Joined(), "modal.dbutton");
    EXPECT_EQ(Order(), "below,modal");
    // Hidden, it still blocks.
    modal.SetVisible(0);
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove(0, 10, 10), 0);
    EXPECT_EQ(DialogsMouseButton(9, 0, 10, 10), 0);
    EXPECT_EQ(FindDialogWindowAt(10, 10), nullptr);
    EXPECT_EQ(Joined(), "modal.dbutton");
    // Unlisted, the one below gets the pointer.
    RemoveDialog(&modal, 0);
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove(0, 10, 10), 1);
    EXPECT_EQ(Joined(), "below.dmove inner.enter inner:159/0 inner.move");
    EXPECT_EQ(FindDialogWindowAt(10, 10), &inner);
}

TEST_F(DialogTest, MouseOverFollowsMovesAcrossDialogsAndWindows)
{
    TestDialog left(&owner, "left", 0, 0, 100, 100), right(&owner, "right", 100, 0, 100, 100);
    Probe l1(&owner, &left, "l1");
    l1.SetPos(0, 0);
    l1.SetSize(50, 50);
    Probe r1(&owner, &right, "r1");
    r1.SetPos(100, 0);
    r1.SetSize(50, 50);
    AddDialog(&left, 1);
    AddDialog(&right, 1);
    const std::pair<float, const char*> moves[] = {
        {10, "left.dmove l1.enter l1:159/0 l1.move"},
        {20, "left.dmove l1.move"},
        {70, "left.dmove l1.leave l1:160/0 left:159/0 left.dmove"},  // the dialog itself
        {80, "left.dmove"},
        // Another dialog becomes active: the old one's mouse-over window is left.
        {110, "left:160/0 right.dmove r1.enter r1:159/0 r1.move"},
        {500, ""},
    };
    for (auto& [x, heard] : moves) {
        g_events.clear();
        DialogsMouseMove(0, x, 10);
        EXPECT_EQ(Joined(), heard) << x;
    }
    EXPECT_TRUE(ismouseover(&r1));
    EXPECT_FALSE(ismouseover(&l1));
    g_events.clear();
    ClearAllMouseOver();
    EXPECT_EQ(Joined(), "r1.leave r1:160/0");
    EXPECT_FALSE(ismouseover(&r1));

    // A window destroyed under the mouse makes every dialog forget it.
    auto* doomed = new Probe(&owner, &right, "doomed");
    doomed->SetPos(150, 0);
    doomed->SetSize(50, 50);
    DialogsMouseMove(0, 160, 10);
    EXPECT_TRUE(ismouseover(doomed));
    delete doomed;
    EXPECT_EQ(right.m_mouseoverwnd, nullptr);
}

TEST_F(DialogTest, HeadMouseModeGivesTheFocusToTheWindowUnderThePointer)
{
    TestDialog dlg(&owner, "dlg", 0, 0, 100, 100);
    Probe w(&owner, &dlg, "w");
    w.SetPos(0, 0);
    w.SetSize(50, 50);
    AddDialog(&dlg, 1);
    SetDialogHeadMouseQuery([] { return 1; });
    DialogsMouseMove(0, 10, 10);
    EXPECT_EQ(FocusName(), "w");
    dlg.OnMouseMove(0, 500, 500);  // nothing there: the dialog itself
    EXPECT_EQ(FocusName(), "dlg");
    SetDialogHeadMouseQuery(nullptr);
    DialogsMouseMove(0, 10, 10);
    EXPECT_EQ(FocusName(), "dlg");
}

TEST_F(DialogTest, MiddleButtonOverAFocusedEditPastesWithoutVisitingDialogs)
{
    TestDialog dlg(&owner, "dlg", 0, 0, 100, 100), other(&owner, "other", 200, 0, 100, 100);
    Probe edit(&owner, &dlg, "edit", ZRWND_KIND_EDIT);
    AddDialog(&dlg, 1);
    AddDialog(&other, 1);
    edit.SetFocus();
    g_events.clear();
    EXPECT_EQ(DialogsMouseButton(0x11, 0, 250, 10), 1);
    EXPECT_EQ(DialogsMouseButton(0x10, 0, 250, 10), 0);
    EXPECT_EQ(DialogsMouseButton3D(0x11, gvector(250, 10, 0), gvector(0, 0, 1), 0), 1);
    EXPECT_EQ(Joined(), "edit.char22 edit.char22");
    EXPECT_EQ(Order(), "dlg,other");
    // Without an edit holding the focus the middle button is an ordinary click.
    dlg.SetFocus();
    g_events.clear();
    DialogsMouseButton(0x11, 0, 250, 10);
    EXPECT_EQ(Joined(), "other.dbutton");
}

TEST_F(DialogTest, PointingIn3DReachesOnlyDialogsPlacedIn3D)
{
    // Placed in 3D, the line (origin x, origin y) gives the 2D point.
    TestDialog flat(&owner, "flat", 0, 0, 100, 100), far3d(&owner, "far", 0, 0, 100, 100),
        near3d(&owner, "near", 0, 0, 100, 100);
    far3d.m_in3d = near3d.m_in3d = true;
    far3d.m_depth = 9;
    near3d.m_depth = 2;
    AddDialog(&flat, 1);
    AddDialog(&far3d, 1);
    AddDialog(&near3d, 1);
    const gvector dir(0, 0, 1);

    // 2D routing passes over the 3D dialogs.
    DialogsMouseMove(0, 10, 10);
    EXPECT_EQ(Joined(), "flat.dmove flat:159/0 flat.dmove");
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove3D(gvector(10, 10, 0), dir, 0), 1);
    EXPECT_EQ(Joined(), "flat:160/0 near.dmove near:159/0 near.dmove");
    EXPECT_EQ(g_dialogLists->active, &near3d);
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove3D(gvector(500, 10, 0), dir, 0), 0);
    EXPECT_EQ(DialogsMouseButton3D(9, gvector(10, 10, 0), dir, 0), 0);
    EXPECT_EQ(Joined(), "near.dbutton");

    // The pick goes on behind a hit: the back-most hit wins.
    float point[3];
    gvector hit;
    EXPECT_EQ(PickDialog3D(gvector(10, 20, 0), dir, point, &hit), &far3d);
    EXPECT_EQ(point[2], 9);
    EXPECT_EQ(hit.y, 20);
    // A depth of 1e8 or more is no hit; an always-on-top dialog ends the walk.
    far3d.m_depth = 1e8f;
    EXPECT_EQ(PickDialog3D(gvector(10, 20, 0), dir, point, &hit), &near3d);
    far3d.m_depth = 9;
    near3d.m_flags |= ZRWND_ALWAYSONTOP;
    EXPECT_EQ(PickDialog3D(gvector(10, 20, 0), dir, point, &hit), &near3d);
    EXPECT_EQ(DialogsMouseMove3D(gvector(500, 10, 0), dir, 0), 0);
    // A modal 3D dialog takes the move outside its rectangle.
    near3d.m_flags = (near3d.m_flags & ~ZRWND_ALWAYSONTOP) | ZRWND_MODAL;
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove3D(gvector(500, 10, 0), dir, 0), 1);
    EXPECT_EQ(Joined(), "near.dmove near:160/0");
    EXPECT_FALSE(LineToDialogPoint(&flat, gvector(), dir, point, &hit));
    EXPECT_TRUE(IsPlacedIn3D(&near3d));
    EXPECT_FALSE(IsPlacedIn3D(&flat));
}

// ---- Drawing ----

TEST_F(DialogTest, DrawDialogsBackToFrontSkippingThoseOffScreenThenOverlays)
{
    QuietLog quiet;
    WidgetTempDir dir;
    CaptureSupervisor sup;
    sup.Renderer()->m_width = 800;
    sup.Renderer()->m_height = 600;
    ASSERT_EQ(GetHMDXSize(), 800);
    TestDialog a(&owner, "a", 0, 0, 10, 10), atEdge(&owner, "edgeX", 800, 0, 10, 10),
        inside(&owner, "x799", 799, 0, 10, 10), below(&owner, "edgeY", 0, 600, 10, 10),
        hidden(&owner, "hidden", 0, 0, 10, 10), b(&owner, "b", 0, 0, 10, 10);
    hidden.SetVisible(0);
    Probe kid(&owner, &hidden, "kid");
    Probe menu(&owner, nullptr, "menu");
    a.m_unlistOnDraw = true;  // the walk reads the next entry first
    for (TestDialog* d : {&a, &atEdge, &inside, &below, &hidden, &b})
        AddDialog(d, 1);
    AddOverlayWindow(&menu);
    AddOverlayWindow(nullptr);
    EXPECT_EQ(DrawDialogs(sup.Renderer()), 5u);
    EXPECT_EQ(Joined(), "a.draw x799.draw hidden.draw b.draw menu.draw");
    RemoveOverlayWindow(&menu);
    g_events.clear();
    DrawDialogs(sup.Renderer());
    EXPECT_EQ(Joined(), "x799.draw hidden.draw b.draw");
}

TEST_F(DialogTest, OffsetShiftsTheViewportWhileTheChildrenDraw)
{
    QuietLog quiet;
    WidgetTempDir dir;
    CaptureSupervisor sup;
    sup.Renderer()->m_width = 800;
    sup.Renderer()->m_height = 400;
    TestDialog dlg(&owner, "dlg", 0, 0, 100, 100);
    struct Viewer : Probe {
        using Probe::Probe;
        void Draw(ZRGL* gl) override
        {
            float v[4];
            gl->GetViewport(v);
            char s[64];
            snprintf(s, sizeof s, "vp%.3f,%.3f", v[0], v[1]);
            Note(s);
        }
    } viewer(&owner, &dlg, "viewer");
    sup.Renderer()->SetViewport(0, 0, 1, 1);
    dlg.m_offset[0] = 80;
    dlg.m_offset[1] = 40;
    dlg.Draw(sup.Renderer());
    float v[4];
    sup.Renderer()->GetViewport(v);
    EXPECT_EQ(Joined(), "dlg.draw vp0.100,0.100");
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
}

TEST_F(DialogTest, ADestroyedDialogIsNoLongerTheActiveOne)
{
    // Unlisted without dropping the focus it stays active; once gone the next move to
    // another dialog must not reach it.
    auto* gone = new TestDialog(&owner, "gone", 0, 0, 100, 100);
    TestDialog other(&owner, "other", 200, 0, 100, 100);
    AddDialog(gone, 1);
    AddDialog(&other, 1);
    DialogsMouseMove(0, 10, 10);
    EXPECT_EQ(g_dialogLists->active, gone);
    RemoveDialog(gone, 0);
    EXPECT_EQ(g_dialogLists->active, gone);
    delete gone;
    EXPECT_EQ(g_dialogLists->active, nullptr);
    g_events.clear();
    EXPECT_EQ(DialogsMouseMove(0, 210, 10), 1);
    EXPECT_EQ(Joined(), "other.dmove other:159/0 other.dmove");
}

TEST(ZRWndChar, ACharacterForAWindowWithoutTextIsIgnored)
{
    QuietLog quiet;
    ZRWnd w(nullptr, nullptr);
    w.OnChar('x', 0);
    w.OnChar('y', 0);
}

TEST(DialogLists, FreeingReleasesTheListsNotTheWindows)
{
    InitDialogLists();
    ASSERT_NE(g_dialogLists, nullptr);
    EXPECT_TRUE(g_dialogLists->dialogs.empty());
    EXPECT_TRUE(g_dialogLists->overlays.empty());
    DialogLists* lists = g_dialogLists;
    InitDialogLists();  // a second set-up keeps the lists
    EXPECT_EQ(g_dialogLists, lists);
    // Entries are only pointers: freeing must not touch what they point at.
    g_dialogLists->dialogs.push_back(reinterpret_cast<GDialog*>(uintptr_t(0x10)));
    g_dialogLists->overlays.push_back(reinterpret_cast<ZRWnd*>(uintptr_t(0x20)));
    FreeDialogLists();
    EXPECT_EQ(g_dialogLists, nullptr);
    FreeDialogLists();
}

}  // namespace
