// The container controls: the splitter (layout on each side, drags through its bar's
// callbacks), the absolute-position box and the tab box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/controls/iupkr_controls.h"
#include "iup/controls/iupkr_tabs.h"
#include "iup/tests/drivertest.h"
#include "iup/controls/zriuptabs.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrtabs.h"

namespace {

// Kept at namespace scope so that the captureless lambda in SetUp can read it. SetUp does not
// reset it, so a drag test has to set a position before its press.
float s_pointer[2] = {0, 0};

class ContainersTest : public WidgetDriverTest {
protected:
    // When the base fixture leaves sup null, this returns before the control classes are opened
    // and before the pointer query is installed.
    void SetUp() override
    {
        WidgetDriverTest::SetUp();
        if (!sup)
            return;
        IupSboxOpen();
        IupCboxOpen();
        IupTabsOpen();
        SetUIPointerQuery([](float* x, float* y) {
            *x = s_pointer[0];
            *y = s_pointer[1];
        });
    }
    // The query is taken out before the base class tears down. This also runs after an early
    // return from SetUp, where it just stores null again.
    void TearDown() override
    {
        SetUIPointerQuery(nullptr);
        WidgetDriverTest::TearDown();
    }
    // A dialog without decorations around the element, mapped and laid out.
    Ihandle* Show(Ihandle* child)
    {
        // The dialog owns the child from here on: IupDestroy on the returned dialog destroys the
        // whole tree, so the tests never destroy the child themselves.
        Ihandle* d = IupDialog(child);
        IupSetAttributes(d, "BORDER=NO, MENUBOX=NO");
        IupMap(d);
        return d;
    }
    // An empty canvas with a fixed size, used wherever a test needs content with known measures:
    // 100 and 50 become the RASTERSIZE "100x50".
    static Ihandle* Box(int w, int h)
    {
        Ihandle* c = IupCanvas(nullptr);
        // The string is a temporary that dies at the end of this statement, so it takes
        // IupStoreAttribute, which copies it. IupSetAttribute would keep the bare pointer.
        IupStoreAttribute(c, "RASTERSIZE", (std::to_string(w) + "x" + std::to_string(h)).c_str());
        return c;
    }
    static void Pointer(float x, float y)
    {
        s_pointer[0] = x;
        s_pointer[1] = y;
    }
};

struct Geometry {
    float x, y, w, h;
};
// The element must be mapped first, because the widget is read through its handle. Tests compare
// differences between two results, so where the dialog itself lies does not matter.
Geometry Of(Ihandle* e)
{
    Geometry g{};
    auto* w = static_cast<ZRWnd*>(e->handle);
    w->GetPos(&g.x, &g.y);
    w->GetSize(&g.w, &g.h);
    return g;
}

// The sbox's first child is the zbox with the content, and the bar is the sibling after it. A
// change to that child order breaks every test that uses this.
Ihandle* BarOf(Ihandle* sbox) { return sbox->firstchild->brother; }

using ButtonCb = int (*)(Ihandle*, int, int, int, int, char*);
using MotionCb = int (*)(Ihandle*, int, int, char*);
// Fetches a callback registered under a global name, so that a test can call it directly. F has to
// match the function's real signature, as the cast checks nothing.
template <class F>
F Named(const char* name)
{
    return iupkrCallbackAs<F>(IupGetFunction(name));
}

TEST_F(ContainersTest, SboxSidesPlaceTheBarAndTheChild)
{
    // The bar is 5 thick and adds to the child's size on one axis: for SOUTH 50 + 5 = 55 high with
    // the bar at y 50, for EAST 100 + 5 = 105 wide with the bar at x 100. EXPAND names the axis
    // along the bar, the one a drag does not change.
    const struct {
        const char* direction;
        int w, h;            // natural size of the sbox around a 100 x 50 child
        int barx, bary;      // the bar inside the sbox
        int barw, barh;
        int childx, childy;  // the child inside the sbox
        const char* expand;
    } cases[] = {
        {"NORTH", 100, 55, 0, 0, 100, 5, 0, 5, "HORIZONTAL"},
        {"SOUTH", 100, 55, 0, 50, 100, 5, 0, 0, "HORIZONTAL"},
        {"WEST", 105, 50, 0, 0, 5, 50, 5, 0, "VERTICAL"},
        {"EAST", 105, 50, 100, 0, 5, 50, 0, 0, "VERTICAL"},
        {"north", 105, 50, 100, 0, 5, 50, 0, 0, "VERTICAL"},  // exact case only: stays EAST
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        Ihandle* child = Box(100, 50);
        Ihandle* sbox = IupSbox(child);
        // Set before Show, so that the layout made while mapping already uses this side.
        IupSetAttribute(sbox, "DIRECTION", c.direction);
        Ihandle* d = Show(sbox);
        EXPECT_EQ(sbox->naturalwidth, c.w);
        EXPECT_EQ(sbox->naturalheight, c.h);
        EXPECT_STREQ(IupGetAttribute(sbox, "EXPAND"), c.expand);
        const Geometry s = Of(sbox), bar = Of(BarOf(sbox)), ch = Of(child);
        EXPECT_EQ(bar.x - s.x, c.barx);
        EXPECT_EQ(bar.y - s.y, c.bary);
        EXPECT_EQ(bar.w, c.barw);
        EXPECT_EQ(bar.h, c.barh);
        EXPECT_EQ(ch.x - s.x, c.childx);
        EXPECT_EQ(ch.y - s.y, c.childy);
        // The child is named in the content zbox and its widget lives in the sbox's canvas.
        EXPECT_EQ(IupGetHandle(iupGetEnvLocal(sbox->firstchild, "VALUE")), child);
        EXPECT_EQ(static_cast<ZRWnd*>(child->handle)->m_parent, sbox->handle);
        // No COLOR is set on the sbox here, so this is the bar's default colour.
        EXPECT_STREQ(IupGetAttribute(BarOf(sbox), "BGCOLOR"), "200 200 200");
        IupDestroy(d);
    }
}

TEST_F(ContainersTest, SboxDragsFollowThePointerDownToTheMinimum)
{
    auto press = Named<ButtonCb>("iupsbox_button_cb");
    auto motion = Named<MotionCb>("iupsbox_motion_cb");
    auto killfocus = Named<Icallback>("iupsbox_killfocus_cb");
    // Stops the test before a call through a null pointer. The focus callback is just looked up
    // here; the next test calls it.
    ASSERT_TRUE(press && motion && killfocus);
    // The minimum is the natural size, 105 x 50 for a vertical bar and 100 x 55 for a horizontal
    // one. WEST from 200 to 170 gives 105 + 30 = 135. WEST from 200 to 290 would give 105 - 90 =
    // 15 and is held at 105. NORTH from 200 to 170 gives 55 + 30 = 85.
    const struct {
        const char* direction;
        float fromx, fromy, tox, toy;  // pointer at the press and after the motion
        int w, h;                      // the sbox's size afterwards
    } cases[] = {
        {"WEST", 200, 10, 170, 10, 135, 50},   // 30 to the left widens by 30
        {"WEST", 200, 10, 290, 10, 105, 50},   // far right: the minimum
        {"EAST", 200, 10, 240, 10, 145, 50},
        {"EAST", 200, 10, 100, 10, 105, 50},
        {"SOUTH", 10, 200, 10, 220, 100, 75},
        {"SOUTH", 10, 200, 10, 100, 100, 55},  // up past the minimum: the minimum, width kept
        {"NORTH", 10, 200, 10, 170, 100, 85},  // upward grows
        {"NORTH", 10, 200, 10, 260, 100, 55},
    };
    // A writable array, because the callbacks take a plain char pointer, which a string literal
    // does not convert to.
    char status[] = "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " to " + std::to_string(int(c.tox)) + "," + std::to_string(int(c.toy)));
        Ihandle* sbox = IupSbox(Box(100, 50));
        IupSetAttribute(sbox, "DIRECTION", c.direction);
        Ihandle* d = Show(sbox);
        Ihandle* bar = BarOf(sbox);
        // The pointer has to be in place before the press, since the drag is measured from there.
        // The callbacks get 0, 0 as their own coordinates both times, so the change in size can
        // come from the pointer query alone.
        Pointer(c.fromx, c.fromy);
        EXPECT_EQ(press(bar, 1, 1, 0, 0, status), IUP_DEFAULT);
        Pointer(c.tox, c.toy);
        EXPECT_EQ(motion(bar, 0, 0, status), IUP_DEFAULT);
        EXPECT_EQ(sbox->currentwidth, c.w);
        EXPECT_EQ(sbox->currentheight, c.h);
        // The element's record and the widget are checked separately: a drag has to resize the
        // widget too, not just update currentwidth and currentheight.
        const Geometry s = Of(sbox);
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, c.h);
        // Released: further motion moves nothing.
        EXPECT_EQ(press(bar, 1, 0, 0, 0, status), IUP_DEFAULT);
        // Back to where the drag began. Were it still running, the WEST case at 135 would shrink
        // to 105 again.
        Pointer(c.fromx, c.fromy);
        motion(bar, 0, 0, status);
        EXPECT_EQ(sbox->currentwidth, c.w);
        EXPECT_EQ(sbox->currentheight, c.h);
        IupDestroy(d);
    }
}

TEST_F(ContainersTest, SboxBarCallbacksKnowTheirBarAndOneDragAtATime)
{
    auto press = Named<ButtonCb>("iupsbox_button_cb");
    auto motion = Named<MotionCb>("iupsbox_motion_cb");
    auto killfocus = Named<Icallback>("iupsbox_killfocus_cb");
    char status[] = "";
    Ihandle* first = IupSbox(Box(100, 50));
    Ihandle* second = IupSbox(Box(100, 50));
    Ihandle* d = Show(IupVbox(first, second, nullptr));
    Ihandle* stranger = first->firstchild->firstchild;  // the child, not a bar
    // The callbacks get elements that are not bars, the child for the press and the lost focus and
    // the sbox itself for the motion, and answer IUP_IGNORE without starting a drag.
    EXPECT_EQ(press(stranger, 1, 1, 0, 0, status), IUP_IGNORE);
    EXPECT_EQ(motion(first, 0, 0, status), IUP_IGNORE);
    EXPECT_EQ(killfocus(stranger), IUP_IGNORE);

    // Without a drag the bar shows the resize cursor (the old one kept once).
    motion(BarOf(first), 0, 0, status);
    // No DIRECTION is set on either sbox, so both keep the EAST side and their bars move sideways.
    EXPECT_STREQ(IupGetAttribute(BarOf(first), "CURSOR"), "RESIZE_W");

    Pointer(100, 10);
    press(BarOf(first), 1, 1, 0, 0, status);
    press(BarOf(second), 1, 1, 0, 0, status);  // a second press starts nothing
    Pointer(130, 10);
    // The drag belongs to the first bar, so motion on the second leaves its sbox at the natural
    // 105. It does not use up the movement either: the first bar's own motion then gives 105 + 30
    // = 135.
    motion(BarOf(second), 0, 0, status);
    EXPECT_EQ(second->currentwidth, 105);
    motion(BarOf(first), 0, 0, status);
    EXPECT_EQ(first->currentwidth, 135);
    // The lost focus ends the drag.
    EXPECT_EQ(killfocus(BarOf(first)), IUP_DEFAULT);
    Pointer(160, 10);
    // The pointer is 60 away from the press by now, so a drag still running would give 165 instead
    // of 135.
    motion(BarOf(first), 0, 0, status);
    EXPECT_EQ(first->currentwidth, 135);
    IupDestroy(d);
}

TEST_F(ContainersTest, SboxRasterSizeSetsTheSize)
{
    Ihandle* sbox = IupSbox(Box(100, 50));
    Ihandle* d = Show(sbox);
    // Set on a mapped sbox, this takes effect at once, with no IupRefresh in between.
    IupSetAttribute(sbox, "RASTERSIZE", "180x70");
    EXPECT_EQ(sbox->currentwidth, 180);
    // The sbox passes its COLOR on to the bar, where it is read back as BGCOLOR.
    IupSetAttribute(sbox, "COLOR", "10 20 30");
    EXPECT_STREQ(IupGetAttribute(BarOf(sbox), "BGCOLOR"), "10 20 30");
    EXPECT_STREQ(IupGetAttribute(sbox, "GAP"), "0");
    EXPECT_STREQ(IupGetAttribute(sbox, "MARGIN"), "0x0");
    IupDestroy(d);
}

TEST_F(ContainersTest, CboxPlacesChildrenAtTheirOffsets)
{
    Ihandle* a = Box(40, 30);
    IupSetAttributes(a, "CX=10, CY=20");
    Ihandle* b = Box(40, 30);
    IupSetAttributes(b, "CX=0, CY=0");
    Ihandle* cbox = IupCbox(a, b, nullptr);
    Ihandle* d = Show(cbox);
    // The children reach to 50 x 50 (10 + 40 and 20 + 30), yet the natural size stays at 32 x 32:
    // they do not count towards it.
    EXPECT_EQ(cbox->naturalwidth, 32);
    EXPECT_EQ(cbox->naturalheight, 32);
    EXPECT_STREQ(IupGetAttribute(cbox, "EXPAND"), "NO");
    const Geometry box = Of(cbox), ga = Of(a), gb = Of(b);
    EXPECT_EQ(ga.x - box.x, 10);
    EXPECT_EQ(ga.y - box.y, 20);
    EXPECT_EQ(gb.x - box.x, 0);
    // Moved and placed again on REFRESH.
    IupSetAttributes(a, "CX=25, CY=5");
    IupSetAttribute(cbox, "REFRESH", "");
    // Compared with the box position read before the move, which holds because REFRESH places the
    // children and leaves the box where it is.
    const Geometry moved = Of(a);
    EXPECT_EQ(moved.x - box.x, 25);
    EXPECT_EQ(moved.y - box.y, 5);
    IupDestroy(d);

    // A user size is the natural size whatever the children.
    Ihandle* sized = IupCbox(Box(400, 300), nullptr);
    // A 0 leaves that side unset: the width becomes 50 and the height falls back to 32, not to the
    // child's 300.
    IupSetAttribute(sized, "RASTERSIZE", "50x0");
    Ihandle* d2 = Show(sized);
    EXPECT_EQ(sized->naturalwidth, 50);
    EXPECT_EQ(sized->naturalheight, 32);
    IupDestroy(d2);
}

struct TabChange {
    Ihandle *tabs, *now, *old;
};
// Shared by the whole process because the callback has no object of its own to write to. A test
// that reads it has to clear it first.
std::vector<TabChange> s_changes;

// The page being entered comes before the page being left.
int RecordTabChange(Ihandle* tabs, Ihandle* now, Ihandle* old)
{
    s_changes.push_back({tabs, now, old});
    return IUP_DEFAULT;
}

class TabsTest : public ContainersTest {
protected:
    // The name does two jobs: as the element's handle name it is what VALUE reads and writes, and
    // as TABTITLE it is the text on the tab.
    Ihandle* Page(const char* name, int w, int h, bool titled = true)
    {
        Ihandle* p = Box(w, h);
        IupSetHandle(name, p);
        if (titled)
            IupStoreAttribute(p, "TABTITLE", name);
        return p;
    }
    Ihandle* a = nullptr;
    Ihandle* b = nullptr;
    Ihandle* c = nullptr;
    // The greatest width, 120, comes from b and the greatest height, 60, from c, so a size taken
    // from any single page would be wrong. The members a, b and c are replaced on each call.
    Ihandle* Three()
    {
        a = Page("a", 100, 50);
        b = Page("b", 120, 40);
        c = Page("c", 80, 60);
        Ihandle* pages[] = {a, b, c, nullptr};
        return IupTabsv(pages);
    }
    // The environment holds the data pointer as a char pointer, hence the step through void. Call
    // it after Show, when the widget exists.
    static ZRTabControl* Bar(Ihandle* tabs)
    {
        return static_cast<IupkrTabsData*>(static_cast<void*>(iupGetEnvLocal(tabs, "TABS_DATA")))->widget->m_tabs;
    }
    // Gives the index among the buttons alone, skipping other child windows. It answers -1 both
    // when no button is pressed and when several are, so an index also proves that the previous
    // tab was released.
    static int Selected(ZRTabControl* bar)
    {
        int i = 0, selected = -1, count = 0;
        for (ZRWnd* w = bar->m_firstchild; w; w = w->m_nextsibling)
            if (w->m_kind == ZRWND_KIND_BUTTON) {
                if (static_cast<ZRButton*>(w)->GetState() == 1) {
                    selected = i;
                    ++count;
                }
                ++i;
            }
        return count == 1 ? selected : -1;
    }
};

TEST_F(TabsTest, NaturalSizesOnTheFourSides)
{
    // Pages 120 x 60 at the most; a bar on the left or right is as thick as its widest tab.
    const struct {
        const char* type;
        bool sideways;
        // An offset of -1 stands for T + 2, a side where the page starts behind the bar; 2 is the
        // plain margin. With TOP and T = 32 the page begins at (2, 34).
        int extraw, extrah, offx, offy;  // beside the pages' size and the bar thickness T
    } cases[] = {
        {"TOP", false, 4, 4, 2, -1}, {"LEFT", true, 4, 4, -1, 2}, {"BOTTOM", false, 4, 4, 2, 2},
        {"RIGHT", true, 4, 4, 2, 2}, {"left", false, 4, 4, 2, -1},  // exact case only: TOP
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        Ihandle* tabs = Three();
        Ihandle* d = Show(tabs);
        IupSetAttribute(tabs, "TABTYPE", k.type);
        // TABTYPE changes after mapping, so the layout has to be computed again before the sizes
        // below are read.
        IupRefresh(tabs);
        const int widest = int(Bar(tabs)->GetWidestTab());
        // A bar is at least 32 thick, and a sideways one grows with its widest tab. If that tab is
        // 20 wide, LEFT gives 120 + 32 + 4 = 156 by 60 + 4 = 64, while TOP gives 124 by 96.
        const int t = k.sideways ? std::max(32, widest) : 32;
        EXPECT_EQ(tabs->naturalwidth, 120 + (k.sideways ? t : 0) + k.extraw);
        EXPECT_EQ(tabs->naturalheight, 60 + (k.sideways ? 0 : t) + k.extrah);
        auto* data = static_cast<IupkrTabsData*>(static_cast<void*>(iupGetEnvLocal(tabs, "TABS_DATA")));
        EXPECT_EQ(data->offsetx, k.offx < 0 ? t + 2 : k.offx);
        EXPECT_EQ(data->offsety, k.offy < 0 ? t + 2 : k.offy);
        const Geometry g = Of(tabs), page = Of(a);
        EXPECT_EQ(page.x - g.x, data->offsetx);
        EXPECT_EQ(page.y - g.y, data->offsety);
        IupDestroy(d);
    }
}

TEST_F(TabsTest, ValueAndClicksSwitchPages)
{
    s_changes.clear();
    IupSetFunction("record_tab", iupkrCallback(RecordTabChange));
    Ihandle* tabs = Three();
    IupSetAttribute(tabs, "TABCHANGE_CB", "record_tab");
    Ihandle* d = Show(tabs);
    IupShow(d);
    ZRTabControl* bar = Bar(tabs);
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), "a");
    EXPECT_EQ(Selected(bar), 0);

    // Setting VALUE from the program switches the page without calling TABCHANGE_CB, as the empty
    // list below shows. The click further down does call it.
    IupSetAttribute(tabs, "VALUE", "b");
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), "b");
    EXPECT_EQ(Selected(bar), 1);
    EXPECT_TRUE(static_cast<ZRWnd*>(b->handle)->IsShown());
    EXPECT_FALSE(static_cast<ZRWnd*>(a->handle)->IsShown());
    IupSetAttribute(tabs, "VALUE", "nothing");  // names no page: unchanged
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), "b");
    EXPECT_TRUE(s_changes.empty());

    // The third tab button's click.
    int i = 0;
    // The kind is tested before the counter is advanced, so i counts buttons and other children do
    // not shift the index.
    for (ZRWnd* w = bar->m_firstchild; w; w = w->m_nextsibling)
        if (w->m_kind == ZRWND_KIND_BUTTON && i++ == 2)
            bar->OnCommand(w->m_id, 128, 0, 0, 0);
    ASSERT_EQ(s_changes.size(), 1u);
    EXPECT_EQ(s_changes[0].tabs, tabs);
    EXPECT_EQ(s_changes[0].now, c);
    EXPECT_EQ(s_changes[0].old, b);
    EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), "c");
    EXPECT_TRUE(static_cast<ZRWnd*>(c->handle)->IsShown());
    EXPECT_EQ(Selected(bar), 2);

    // The class keeps its own callback name in ACTION whatever the user stores, and no function is
    // registered under that name.
    IupSetAttribute(tabs, "ACTION", "anything");
    EXPECT_STREQ(iupGetEnvLocal(tabs, "ACTION"), "iuptabs_repaint_cb");
    EXPECT_EQ(IupGetFunction("iuptabs_repaint_cb"), nullptr);
    IupDestroy(d);
}

TEST_F(TabsTest, PagesWithoutNamesOrTitles)
{
    Ihandle* named = Page("first", 50, 20);
    Ihandle* anonymous = Box(50, 20);
    IupStoreAttribute(anonymous, "TABTITLE", "second");
    Ihandle* untitled = Box(50, 20);
    IupSetHandle("third", untitled);
    Ihandle* pages[] = {named, anonymous, untitled, nullptr};
    Ihandle* tabs = IupTabsv(pages);
    // IupTabsv itself names a page that has none, as VALUE identifies pages by name. The check
    // also keeps null out of the std::string below.
    ASSERT_NE(IupGetName(anonymous), nullptr);
    EXPECT_EQ(std::string(IupGetName(anonymous)).rfind("##$$@TABSNAME", 0), 0u);
    Ihandle* d = Show(tabs);
    int buttons = 0;
    // The page with a generated name gets its button from its title, while "third" has a name but
    // no title and gets none.
    for (ZRWnd* w = Bar(tabs)->m_firstchild; w; w = w->m_nextsibling)
        buttons += w->m_kind == ZRWND_KIND_BUTTON;
    EXPECT_EQ(buttons, 2);  // no tab for the page without a title
    IupDestroy(d);

    // No pages at all: a bar without buttons over an empty zbox.
    Ihandle* none[] = {nullptr};
    Ihandle* empty = IupTabsv(none);
    Ihandle* d2 = Show(empty);
    // With no pages their size counts as 0 x 0, which leaves the margin of 4 and the bar's 32.
    EXPECT_EQ(empty->naturalwidth, 4);
    EXPECT_EQ(empty->naturalheight, 32 + 4);
    IupDestroy(d2);
}

// A button or a list inside a container's canvas (a tab page, a split box, an absolute box)
// still notifies through the dialog that owns it: its ACTION runs as it does outside them.
int s_actions = 0;
int CountAction(Ihandle*) { return ++s_actions, IUP_DEFAULT; }

TEST_F(TabsTest, ControlsInsideContainersNotifyTheirCallbacks)
{
    IupSetFunction("count_action", iupkrCallback(CountAction));
    const struct {
        const char* name;
        Ihandle* (*wrap)(Ihandle*);
    } cases[] = {
        {"tab page", [](Ihandle* b) {
             Ihandle* page = IupVbox(b, nullptr);
             IupStoreAttribute(page, "TABTITLE", "One");
             Ihandle* pages[] = {page, nullptr};
             return IupTabsv(pages);
         }},
        {"split box", [](Ihandle* b) { return IupSbox(IupVbox(b, nullptr)); }},
        {"absolute box", [](Ihandle* b) { return IupCbox(b, nullptr); }},
        {"no container", [](Ihandle* b) { return IupVbox(b, nullptr); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Ihandle* button = IupButton("Press", "count_action");
        Ihandle* d = Show(k.wrap(button));
        auto* w = static_cast<ZRButton*>(button->handle);
        ASSERT_NE(w, nullptr);
        // The button's notification goes to this owner window, so it has to be set before the
        // calls below go through it.
        ASSERT_NE(w->m_owner, nullptr);
        // The counter outlives each case, so it starts again from 0 to let every container prove
        // its own single call.
        s_actions = 0;
        // What the button does when it is released under the pointer.
        w->m_owner->OnCommand(w->m_id, 128, 0, 0, 0);
        EXPECT_EQ(s_actions, 1);
        // An id that no control of the dialog has reaches no ACTION.
        w->m_owner->OnCommand(w->m_id + 100000, 128, 0, 0, 0);
        EXPECT_EQ(s_actions, 1);
        IupDestroy(d);
    }
}

}  // namespace
