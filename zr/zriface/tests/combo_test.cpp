// The combo: where the drop-down opens, picking by click and keys, closing, the wheel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrcombo.h"

namespace {

class Owner : public SelectionLog {};

class ComboTest : public DialogFixture<> {
protected:
    ComboTest() : DialogFixture({"60-scrollbarskins.sh"}) {}
    void Place() override
    {
        root.SetSize(800, 600);  // the capture display is 600 high too
    }
    std::unique_ptr<ZRCombo> Combo(float y, int items)
    {
        auto c = std::make_unique<ZRCombo>(&owner, &root);
        c->SetPos(50, y);
        c->SetSize(200, 24);
        for (int i = 0; i < items; i++)
            c->AddItem(("choice " + std::to_string(i)).c_str());
        return c;
    }
    bool Open(const ZRCombo& c) const { return (c.m_dropdown.m_flags & ZRWND_VISIBLE) != 0; }
    ZRWnd root{nullptr, nullptr};
    Owner owner;
};

TEST_F(ComboTest, DropDownPlacement)
{
    // l = 2 x inset + h + 2 x border + min(items, 10) x row height (the label's 16).
    const struct {
        float y;
        int items;
        float rows;
        float top, height, listy;
    } cases[] = {
        {100, 3, 10, 100, 24 + 2 + 48, 124},              // below
        {100, 40, 10, 100, 24 + 2 + 160, 124},            // at most ten rows
        {550, 3, 10, 550 - 74 + 24, 74, 550 - 74 + 24},   // above: bottoms meet
        {150, 40, 40, 0, 174, 0},                         // neither: from the top to the combo's bottom
    };
    for (const auto& c : cases) {
        auto combo = Combo(c.y, c.items);
        combo->m_visiblerows = c.rows;
        combo->OpenDropDown();
        EXPECT_TRUE(Open(*combo));
        EXPECT_FLOAT_EQ(combo->m_dropdown.m_y, c.top) << c.y << "/" << c.items;
        EXPECT_FLOAT_EQ(combo->m_dropdown.m_height, c.height) << c.y << "/" << c.items;
        EXPECT_FLOAT_EQ(combo->m_list.m_y, c.listy) << c.y << "/" << c.items;
        EXPECT_FLOAT_EQ(combo->m_list.m_height, c.height - 24);
        EXPECT_EQ(combo->m_list.GetItemCount(), c.items);
        EXPECT_EQ(IsDialogListed(&combo->m_dropdown), &combo->m_dropdown);
        EXPECT_EQ(CmdTarget::GetFocus(), &combo->m_dropdown);
        EXPECT_EQ(CmdTarget::GetCapture(), &combo->m_dropdown);
        EXPECT_TRUE(combo->m_dropdown.m_flags & ZRWND_ALWAYSONTOP);
        combo->CloseDropDown();
        EXPECT_FALSE(Open(*combo));
        EXPECT_EQ(IsDialogListed(&combo->m_dropdown), nullptr);
    }
}

TEST_F(ComboTest, PickingByClickAndKeys)
{
    auto c = Combo(100, 5);
    EXPECT_EQ(c->m_current, -1);  // nothing picked yet
    // A click on the combo opens it; a click on a row picks it.
    c->OnMouseButton(9, 0, 60, 110);
    ASSERT_TRUE(Open(*c));
    c->m_list.m_list.UpdateLayout();  // as the next frame's drawing does
    const ZRWnd* row2 = c->m_list.m_list.GetCell(2, 0);
    c->m_dropdown.OnMouseButton(9, 0, row2->m_x + 5, row2->m_y + 5);
    c->m_dropdown.OnMouseButton(8, 0, row2->m_x + 5, row2->m_y + 5);
    EXPECT_FALSE(Open(*c));
    EXPECT_EQ(owner.Take(), "145/-1 146/2");
    EXPECT_EQ(c->m_current, 2);
    EXPECT_EQ(c->m_label.m_text->GetText(), std::string("choice 2"));
    // Keys: Enter opens; Down moves with only a click sound; Enter picks.
    c->OnKey(13, 1, 0);
    ASSERT_TRUE(Open(*c));
    c->m_dropdown.OnKey(3871, 1, 0);
    c->m_dropdown.OnKey(3871, 0, 0);
    c->m_dropdown.OnKey(3871, 1, 0);
    EXPECT_TRUE(Open(*c));
    EXPECT_EQ(owner.Take(), "");
    EXPECT_EQ(c->m_list.GetSelection(), 4);
    c->m_dropdown.OnKey(3871, 1, 0);  // the last row: stays
    EXPECT_EQ(c->m_list.GetSelection(), 4);
    c->m_dropdown.OnKey(13, 1, 0);
    EXPECT_EQ(owner.Take(), "145/2 146/4");
    EXPECT_FALSE(Open(*c));
    // The current item picked again still sends both.
    c->OpenDropDown();
    c->m_dropdown.OnKey(8032, 1, 0);
    EXPECT_EQ(owner.Take(), "145/4 146/4");
    // Escape, a click outside the list and focus loss close without a pick.
    for (int way = 0; way < 3; way++) {
        c->OpenDropDown();
        if (way == 0)
            c->m_dropdown.OnKey(27, 1, 0);
        else if (way == 1)
            c->m_dropdown.OnMouseButton(9, 0, 700, 20);
        else
            root.SetFocus();
        EXPECT_FALSE(Open(*c)) << way;
        EXPECT_EQ(owner.Take(), "") << way;
    }
}

TEST_F(ComboTest, WheelScrollsThreeLines)
{
    auto c = Combo(100, 30);
    c->OpenDropDown();
    ZRListBox& box = c->m_list.m_list;
    box.UpdateLayout();
    box.SetScrollY(0);
    const float x = c->m_list.m_x + 10, y = c->m_list.m_y + 20;
    c->m_dropdown.OnMouseButton(0x41, 0, x, y);
    EXPECT_FLOAT_EQ(box.m_scrolly, 48);
    c->m_dropdown.OnMouseButton(0x81, 0, x, y);
    EXPECT_FLOAT_EQ(box.m_scrolly, 0);
    EXPECT_TRUE(Open(*c));
}

}  // namespace
