// The text list: selection by keys and clicks, its notifications, the leave-at-ends flag,
// multiple selection, VR confirmation and the item queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrtextlist.h"

namespace {

class Owner : public FocuslessLog {};

class TextListTest : public DialogFixture<> {
protected:
    void Place() override
    {
        parent.SetPos(0, 0);
        parent.SetSize(800, 600);
    }
    void TearDown() override
    {
        // The VR mode is a global that one test switches on. It is reset here and not at the end
        // of that test, because a failed ASSERT leaves the test early and the next one would run
        // in VR mode.
        g_vrMode = 0;
        DialogFixture::TearDown();
    }
    std::unique_ptr<ZRTextListbox> List(int style, int rows)
    {
        auto l = std::make_unique<ZRTextListbox>(style, &owner, &parent);
        l->m_list.SetHeaderFontSize(16);
        l->SetPos(10, 10);
        l->SetSize(200, 120);
        // The blue parts differ, 0.6 focused and 0.1 unfocused, so that a test can tell the two
        // selection colours apart by that one number.
        const float sel[4] = {0.2f, 0.4f, 0.6f, 1}, unsel[4] = {0.1f, 0.1f, 0.1f, 1}, text[4] = {1, 1, 1, 1};
        l->SetFocusedSelectionColor(sel);
        l->SetUnfocusedSelectionColor(unsel);
        l->SetTextColor(text);
        for (int i = 0; i < rows; i++)
            l->AddItem(("item " + std::to_string(i)).c_str());
        // Cells need their places before RowPoint can read them, so the layout is brought up to
        // date after the last row is added.
        l->m_list.UpdateLayout();
        return l;
    }
    // The middle of a row's label.
    static void RowPoint(ZRTextListbox& l, int row, float* x, float* y)
    {
        // The point is taken from the cell's current position, so it holds only until the list is
        // laid out again.
        const ZRWnd* c = l.m_list.GetCell(row, 0);
        *x = c->m_x + 5;
        *y = c->m_y + c->m_height / 2;
    }
    KeyParent parent;
    Owner owner;
};

TEST_F(TextListTest, KeysSelectAndNotify)
{
    const struct {
        const char* what;
        int start;  // -1: no selection
        // At the first or last row, 1 hands the arrow key to the parent and 0 keeps it in the
        // list. The selection stays put either way.
        int leave;
        int key;
        int selection;
        // 117 reports a new selection and 121 a confirmation, each with the row after the slash. A
        // key that leaves the selection where it was sends no 117.
        const char* log;
        bool parentgets;
    } cases[] = {
        {"Down from none", -1, 1, 3871, 0, "117/0", false},
        {"Down", 3, 1, 3871, 4, "117/4", false},
        {"DPadUp", 3, 1, 7955, 2, "117/2", false},
        {"Home", 7, 1, 3841, 0, "117/0", false},
        {"End", 2, 1, 3844, 11, "117/11", false},
        {"PageDown from 5 of 12", 5, 1, 3852, 5, "", false},
        {"PageDown from 1", 1, 1, 3852, 11, "117/11", false},
        {"PageUp from 5", 5, 1, 3851, 5, "", false},
        {"Up on row 0, leaving at the ends", 0, 1, 3870, 0, "", true},
        {"Down on the last, leaving at the ends", 11, 1, 3871, 11, "", true},
        {"Up on row 0, staying", 0, 0, 3870, 0, "", false},
        {"Enter confirms", 4, 1, 13, 4, "121/4", false},
        {"pad confirm", 4, 1, 8032, 4, "121/4", false},
        {"other keys go on", 4, 1, 'x', 4, "", true},
    };
    for (const auto& c : cases) {
        // Each case gets a new list, so neither the selection nor the flag carries over.
        auto l = List(0, 12);
        l->m_leaveatends = uint8_t(c.leave);
        if (c.start >= 0)
            l->SetSelection(c.start);
        // Empties the log, so that anything sent while the list was set up does not count as an
        // answer to the key.
        owner.Take();
        parent.keys.clear();
        // The result is 1 in every case, even when the parent gets the key, so it does not tell
        // whether the list used the key itself.
        EXPECT_EQ(l->OnKey(c.key, 1, 0), 1) << c.what;
        EXPECT_EQ(l->GetSelection(), c.selection) << c.what;
        EXPECT_EQ(owner.Take(), c.log) << c.what;
        EXPECT_EQ(!parent.keys.empty(), c.parentgets) << c.what;
    }
}

TEST_F(TextListTest, ClicksSelectionColoursAndVR)
{
    auto l = List(0, 5);
    float x, y;
    RowPoint(*l, 2, &x, &y);
    // 9 is the press and 8 the release; the pair must report the selection once.
    l->OnMouseButton(9, 0, x, y);
    l->OnMouseButton(8, 0, x, y);
    EXPECT_EQ(owner.Take(), "117/2");
    EXPECT_EQ(l->GetSelection(), 2);
    // The click also gave the list the focus, which is why the row shows the focused colour below.
    // KillFocus then changes the colour but not the selection.
    EXPECT_EQ(CmdTarget::GetFocus(), l.get());
    ZRLabel* label = l->GetItem(2)->label;
    ASSERT_NE(label->m_background, nullptr);
    EXPECT_FLOAT_EQ(label->m_background->m_material.diffuse.b, 0.6f);  // focused colour
    l->KillFocus();
    EXPECT_FLOAT_EQ(label->m_background->m_material.diffuse.b, 0.1f);
    // A double click confirms.
    l->OnMouseButton(9 | 0x800000, 0, x, y);
    // Row 2 is already selected, so there is no 117 before the confirmation.
    EXPECT_EQ(owner.Take(), "121/2");
    // VR: a click selects and confirms.
    g_vrMode = 1;
    RowPoint(*l, 4, &x, &y);
    l->OnMouseButton(8, 0, x, y);
    // The selection is reported before the confirmation, so an owner that handles 121 has already
    // heard of the row.
    EXPECT_EQ(owner.Take(), "117/4 121/4");
    // Hover in VR: a selected and hovered row keeps its colour only while hovered.
    l->OnMouseMove(0, x, y);
    EXPECT_EQ(l->m_hover, 4);
    l->SetSelection(1);
    // The selection has moved to row 1, so the 2 left in row 4's flags is the hover alone.
    // OnMouseLeave clears it.
    EXPECT_EQ(l->GetItem(4)->flags, 2);
    EXPECT_GT(l->GetItem(4)->label->m_background->m_material.diffuse.a, 0);
    l->OnMouseLeave();
    EXPECT_EQ(l->GetItem(4)->flags, 0);
    // The background object stays in place and is hidden by an alpha of 0.
    EXPECT_FLOAT_EQ(l->GetItem(4)->label->m_background->m_material.diffuse.a, 0);
}

TEST_F(TextListTest, MultipleSelectionTogglesAndIgnoresKeys)
{
    auto l = List(ZRTextListbox::kMultiple, 5);
    float x, y;
    RowPoint(*l, 1, &x, &y);
    // The release alone toggles a row here. Switching a row off sends the same 117 as switching it
    // on, so the owner has to ask for the state, as IsItemSelected does below.
    l->OnMouseButton(8, 0, x, y);
    RowPoint(*l, 3, &x, &y);
    l->OnMouseButton(8, 0, x, y);
    EXPECT_EQ(owner.Take(), "117/1 117/3");
    EXPECT_EQ(l->CountSelected(), 2);
    int sel[4];
    EXPECT_EQ(l->GetSelectedItems(sel, 4), 2);
    EXPECT_EQ(sel[1], 3);
    l->OnMouseButton(8, 0, x, y);
    EXPECT_EQ(owner.Take(), "117/3");
    EXPECT_EQ(l->IsItemSelected(3), 0);
    parent.keys.clear();
    l->OnKey(3871, 1, 0);
    // Down does not move anything in a multiple selection; the key goes on to the parent.
    EXPECT_EQ(parent.keys, std::vector<int>{3871});
    EXPECT_EQ(owner.Take(), "");
    l->SetItemSelected(0, true);
    // There is no row 9 among the five, so nothing changes: row 1 from the clicks and row 0 from
    // the call make 2.
    l->SetItemSelected(9, true);
    EXPECT_EQ(l->CountSelected(), 2);
    // Index -1 clears the whole selection here, although the flag passed is true.
    l->SetItemSelected(-1, true);
    EXPECT_EQ(l->CountSelected(), 0);
}

TEST_F(TextListTest, ItemQueriesAndGuardedCopies)
{
    auto l = List(0, 0);
    l->AddItem("alpha");
    l->AddItem("beta");
    // Inserting at 0 moves "alpha" to 1 and "beta" to 2; the indexes below count on that.
    EXPECT_EQ(l->InsertItem(0, "first"), 0);
    EXPECT_EQ(l->FindItemExact("beta"), 2);
    EXPECT_EQ(l->FindItemPrefix("al"), 1);
    EXPECT_EQ(l->FindItemPrefix("zz"), -1);
    EXPECT_EQ(l->GetItemTextLength(1), 5);
    EXPECT_EQ(l->GetItemTextLength(7), -1);
    l->SetItemData(2, 77);
    EXPECT_EQ(l->GetItemData(2), 77);
    EXPECT_EQ(l->GetItemData(9), 0);
    // A missing row gives -1, not 0, so a plain truth test would take it for selected.
    EXPECT_EQ(l->IsItemSelected(9), -1);
    // Copies: truncated and terminated; a length of 0 or below writes nothing at all.
    char buf[8];
    memset(buf, 'Z', sizeof buf);
    // The result is the full length of "alpha", 5, though a size of 3 leaves room only for "al"
    // and the terminator. A result not below the size passed therefore means a cut copy.
    EXPECT_EQ(l->GetItemText(1, buf + 2, 3), 5);
    EXPECT_STREQ(buf + 2, "al");
    for (int len : {0, -1, -50}) {
        memset(buf, 'Z', sizeof buf);
        // The target lies in the middle of buf, so a stray write just before or after it would
        // replace a Z. Row 9 covers the path for a missing item.
        l->GetItemText(1, buf + 4, len);
        l->GetItemText(9, buf + 4, len);
        for (char c : buf)
            EXPECT_EQ(c, 'Z') << len;
    }
    memset(buf, 'Z', sizeof buf);
    // With a usable size, a missing row gives -1 and an empty string, so the buffer can still be
    // read.
    EXPECT_EQ(l->GetItemText(9, buf, 8), -1);
    EXPECT_EQ(buf[0], 0);
    l->SetItemText(1, "gamma");
    EXPECT_EQ(l->FindItemExact("gamma"), 1);
    // The result is the number of items left: 3 - 1 = 2. Index 5 does not exist, so the next call
    // removes nothing and gives 2 again.
    EXPECT_EQ(l->DeleteItem(0), 2);
    EXPECT_EQ(l->DeleteItem(5), 2);
    l->DeleteAllItems();
    EXPECT_EQ(l->GetItemCount(), 0);
    // The controls' names for the same operations.
    l->AddItem("a");
    l->AddItem("b");
    l->AddItem("c");
    EXPECT_EQ(l->GetFirstSelected(), -1);
    l->SetSelection(2);
    EXPECT_EQ(l->GetFirstSelected(), 2);
    EXPECT_EQ(l->RemoveItem(0), 2);
    l->RemoveAllItems();
    EXPECT_EQ(l->GetItemCount(), 0);
}

}  // namespace
