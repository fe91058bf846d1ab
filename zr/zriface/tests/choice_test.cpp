// The choice widget: stepping with its arrows, clamping, notifications and layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrchoice.h"

namespace {

class Owner : public SelectionLog {};

class ChoiceTest : public DialogFixture<> {
protected:
    void Place() override
    {
        root.SetSize(800, 600);
    }
    static std::string Shown(ZRChoice& c) { return c.m_label.m_text->GetText(); }
    static void Click(ZRChoice& c, ZRButton& arrow)
    {
        const float x = arrow.m_x + 2, y = arrow.m_y + 2;
        c.OnMouseButton(9, 0, x, y);
        c.OnMouseButton(8, 0, x, y);
    }
    ZRWnd root{nullptr, nullptr};
    Owner owner;
};

TEST_F(ChoiceTest, ItemsArrowsAndNotifications)
{
    ZRChoice c(&owner, &root);
    c.SetPos(20, 30);
    c.SetSize(200, 26);
    EXPECT_EQ(c.m_kind, ZRWND_KIND_CHOICE);
    EXPECT_EQ(Shown(c), "(empty)");
    EXPECT_TRUE(c.m_left.m_flags & ZRWND_DISABLED);
    EXPECT_TRUE(c.m_right.m_flags & ZRWND_DISABLED);
    EXPECT_EQ(c.AddItem("Ore"), 0);
    EXPECT_EQ(c.m_current, 0);
    EXPECT_EQ(Shown(c), "Ore");
    EXPECT_TRUE(c.m_right.m_flags & ZRWND_DISABLED);  // first and last
    c.AddItem("Fuel");
    EXPECT_FALSE(c.m_right.m_flags & ZRWND_DISABLED);
    EXPECT_TRUE(c.m_left.m_flags & ZRWND_DISABLED);

    // Layout: arrows of h - 2 at both ends, the label between.
    EXPECT_EQ(c.m_left.m_x, 21);
    EXPECT_EQ(c.m_right.m_x, 20 + 1 + 198 - 24);
    EXPECT_EQ(c.m_label.m_x, 21 + 24);
    EXPECT_EQ(c.m_label.m_width, 198 - 48);
    EXPECT_EQ(c.m_lines[2]->m_width, -199);

    Click(c, c.m_right);
    EXPECT_EQ(owner.log, "145/0 146/1");
    EXPECT_EQ(Shown(c), "Fuel");
    EXPECT_EQ(CmdTarget::GetFocus(), &c);
    // The last item: the right arrow is disabled, a click there changes nothing.
    owner.log.clear();
    c.m_left.SetFocus();
    c.OnCommand(c.m_right.m_id, 128, 0, 0, 0);
    EXPECT_EQ(owner.log, "");
    EXPECT_EQ(CmdTarget::GetFocus(), &c);  // the focus still moves
    c.OnCommand(c.m_left.m_id, 129, 0, 0, 0);  // only clicks count
    EXPECT_EQ(c.m_current, 1);
    Click(c, c.m_left);
    EXPECT_EQ(owner.log, "145/1 146/0");

    // Attributes: index clamped, items added, cleared without a word.
    ZRAttrValue v{};
    v.i = 7;
    c.SetAttr(10, &v);
    EXPECT_EQ(c.m_current, 1);
    v.p = "Water";
    c.SetAttr(21, &v);
    c.SetItemText(2, "Ice");
    c.SetItemText(9, "nothing");
    c.RemoveItem(0);
    EXPECT_EQ(c.m_items, (std::vector<std::string>{"Fuel", "Ice"}));
    owner.log.clear();
    c.SetAttr(65, &v);
    EXPECT_EQ(c.m_current, -1);
    EXPECT_EQ(Shown(c), "(empty)");
    EXPECT_EQ(owner.log, "");
}

TEST_F(ChoiceTest, FilledAndLaidOutInsideAHiddenDialog)
{
    // Only the left arrow's own switch counts: a parent not shown yet changes nothing.
    ZRWnd hidden(nullptr, &root);
    hidden.SetVisible(0);
    ZRChoice c(&owner, &hidden);
    c.SetPos(0, 0);
    c.SetSize(120, 22);
    EXPECT_EQ(c.m_left.m_width, 20);
    EXPECT_EQ(c.m_label.m_x, 21);
    c.AddItem("A");
    c.AddItem("B");
    EXPECT_EQ(c.m_current, 0);
    EXPECT_EQ(Shown(c), "A");
    EXPECT_TRUE(c.m_left.m_flags & ZRWND_DISABLED);
}

TEST_F(ChoiceTest, WithTheLeftArrowHiddenTheIndexMayStayNegative)
{
    ZRChoice c(&owner, &root);
    c.m_left.SetVisible(0);
    c.SetPos(0, 0);
    c.SetSize(120, 22);
    EXPECT_EQ(c.m_label.m_x, 1);  // no left arrow: the label starts at the edge
    c.AddItem("A");
    c.AddItem("B");
    ZRAttrValue v{};
    v.i = -1;
    c.SetAttr(10, &v);
    EXPECT_EQ(c.m_current, -1);
    EXPECT_EQ(Shown(c), "");
    EXPECT_FALSE(c.m_right.m_flags & ZRWND_DISABLED);
    Click(c, c.m_right);
    EXPECT_EQ(owner.log, "146/0");
}

}  // namespace
