// The tab control: layout by side, selection by click and by call, removal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrtabs.h"

namespace {

class Owner : public CommandLog {};

class TabsTest : public DialogFixture<> {
protected:
    void Place() override
    {
        root.SetSize(800, 600);
    }
    // Joins the tabs' GetState numbers in child order, one digit per tab while states stay below
    // 10. "100" means that the first of three tabs is in state 1 and the others are in state 0.
    static std::string States(ZRTabControl& t)
    {
        std::string s;
        for (int i = 0; ZRButton* b = Tab(t, i); i++)
            s += std::to_string(b->GetState());
        return s;
    }
    static ZRButton* Tab(ZRTabControl& t, int i)
    {
        // Children of another kind are passed over without counting: i goes down only when the
        // kind matches, since && stops early. With i = 2 the third button is returned, and an
        // index past the last gives null, which ends the loop in States.
        for (ZRWnd* c = t.m_firstchild; c; c = c->m_nextsibling)
            if (c->m_kind == ZRWND_KIND_BUTTON && i-- == 0)
                return static_cast<ZRButton*>(c);
        return nullptr;
    }
    ZRWnd root{nullptr, nullptr};
    Owner owner;
};

TEST_F(TabsTest, RowColumnClicksAndRemoval)
{
    ZRTabControl tabs(&owner, &root);
    tabs.SetPos(10, 20);
    tabs.SetSize(400, 30);
    EXPECT_EQ(tabs.m_filler->m_id, ZRTabControl::kFillerId);
    for (const char* t : {"Cargo", "Ships", "Map"})
        tabs.AddTab(t);
    EXPECT_EQ(States(tabs), "100");
    // The running left edge starts at the control's own x, as the tabs are placed in the same
    // coordinates as the control and not relative to it.
    float x = 10;
    for (int i = 0; i < 3; i++) {
        ZRButton* b = Tab(tabs, i);
        EXPECT_EQ(b->m_id, uint64_t(i));
        EXPECT_FLOAT_EQ(b->m_x, x) << i;
        EXPECT_FLOAT_EQ(b->m_width, b->GetTextWidth() + 20) << i;
        EXPECT_EQ(b->m_height, 30);
        ZRAttrValue v{};
        b->GetAttr(0, &v);
        EXPECT_EQ(v.i & 0x7f, 0);
        EXPECT_EQ(b->m_frame.m_orientation, 0);
        x += b->m_width;
    }
    EXPECT_FLOAT_EQ(tabs.m_filler->m_x, x);
    // The filler takes what the tabs leave of the 400. If they ended at x = 190, they would use
    // 180 and the filler would be 220 wide.
    EXPECT_FLOAT_EQ(tabs.m_filler->m_width, 400 - (x - 10));

    // A click on the third tab selects it and tells the owner its position.
    ZRButton* third = Tab(tabs, 2);
    owner.log.clear();
    // The press goes to the control and the release straight to the button. The log must hold one
    // entry for the pair, ending in the tab's position, 2.
    tabs.OnMouseButton(9, 0, third->m_x + 3, 25);
    third->OnMouseButton(8, 0, third->m_x + 3, 25);
    EXPECT_EQ(owner.log, "153/2");
    EXPECT_EQ(States(tabs), "001");
    EXPECT_EQ(tabs.m_current, 2);
    owner.log.clear();
    // Selecting by call moves the state just as a click does, but the owner is not told.
    tabs.SelectTab(1);
    EXPECT_EQ(owner.log, "");
    EXPECT_EQ(States(tabs), "010");
    EXPECT_EQ(tabs.OnMouseButton(0x21, 0, third->m_x + 3, 25), 0);

    // Side 2: a column 32 apart, all as wide as the widest text + 20; turned frames.
    tabs.SetTabPosition(2);
    float widest = 0;
    for (int i = 0; i < 3; i++)
        widest = std::max(widest, Tab(tabs, i)->GetTextWidth() + 20);
    for (int i = 0; i < 3; i++) {
        // The tops are 20, 52 and 84, so the filler below starts at 116. The step is 32 although
        // the control was given a height of 30.
        EXPECT_FLOAT_EQ(Tab(tabs, i)->m_y, 20 + 32 * i);
        EXPECT_FLOAT_EQ(Tab(tabs, i)->m_width, widest);
        EXPECT_EQ(Tab(tabs, i)->m_frame.m_orientation, 4);
    }
    EXPECT_FLOAT_EQ(tabs.m_filler->m_y, 20 + 96);
    EXPECT_FLOAT_EQ(tabs.m_filler->m_width, widest);

    // Removal; the next tab's index may repeat an id.
    ZRAttrValue v{};
    // Attribute 22 takes the index of the tab to remove. The tabs left keep their ids, so the
    // first one now has id 1.
    v.i = 0;
    tabs.SetAttr(22, &v);
    EXPECT_EQ(Tab(tabs, 0)->m_id, 1u);
    // Two tabs are left, so the new one gets index 2 and also id 2, which "Map" still holds. From
    // here on an id does not single out a tab, but its position does.
    EXPECT_EQ(tabs.AddTab("New"), 2);
    EXPECT_EQ(Tab(tabs, 2)->m_id, 2u);
    EXPECT_EQ(Tab(tabs, 1)->m_id, 2u);
    float w, h;
    // No tab has index 7. w starts uninitialised, so the check also needs GetTabSize to write a
    // width of 0 for a missing tab.
    tabs.GetTabSize(7, &w, &h);
    EXPECT_EQ(w, 0);
}

TEST_F(TabsTest, TheWidestTab)
{
    ZRTabControl tabs(&owner, &root);
    EXPECT_EQ(tabs.GetWidestTab(), 0);
    tabs.SetSize(400, 30);
    tabs.AddTab("a");
    tabs.AddTab("a much longer title");
    tabs.AddTab("mid");
    float w1 = 0, w2 = 0, h = 0;
    tabs.GetTabSize(1, &w1, &h);
    tabs.GetTabSize(0, &w2, &h);
    EXPECT_GT(w1, w2);
    // w1 belongs to the longest title. It is also the yardstick after the font change, so it must
    // be measured before that.
    EXPECT_EQ(tabs.GetWidestTab(), w1);
    // A larger font makes every tab wider.
    tabs.SetTabFontSize(32);
    EXPECT_GT(tabs.GetWidestTab(), w1);
}

}  // namespace
