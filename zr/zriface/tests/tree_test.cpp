// The tree: nodes in pre-order, selection kept across insertion and corrected after
// removal, expansion, keys, double clicks, drags and the long press.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrtree.h"

namespace {

class Owner : public FocuslessLog {};

class TreeTest : public DialogFixture<> {
protected:
    TreeTest() : DialogFixture({"60-scrollbarskins.sh"}) {}
    void Place() override
    {
        root.SetSize(800, 600);
    }
    // root
    //   A (branch): a1, a2
    //   B (branch): b1 (branch): b11
    //   c
    std::unique_ptr<ZRTree> Tree()
    {
        auto t = std::make_unique<ZRTree>(&owner, &root);
        t->SetPos(10, 10);
        t->SetSize(300, 400);
        const int A = t->AddBranch(0, "A");
        t->AddLeaf(A, "a1");
        t->AddLeaf(A + 1, "a2");
        const int B = t->AddNode(A + 2, "B", false);
        t->SetNodeDepth(B, 1);
        const int b1 = t->AddBranch(B, "b1");
        t->AddLeaf(b1, "b11");
        const int c = t->AddNode(b1 + 1, "c", true);
        t->SetNodeDepth(c, 1);
        t->Rebuild();
        return t;
    }
    static std::string Shape(const ZRTree& t)
    {
        std::string s;
        for (const ZRTree::Node& n : t.m_nodes)
            s += std::string(size_t(n.depth), '.') + n.title + (n.row < 0 ? "(hidden)" : "") + " ";
        return s;
    }
    void Press(ZRTree& t, int node, unsigned flags)
    {
        const ZRLabel* l = t.m_nodes[size_t(node)].label;
        t.OnMouseButton(flags, 0, l->m_x + 3, l->m_y + 3);
    }
    ZRWnd root{nullptr, nullptr};
    Owner owner;
};

TEST_F(TreeTest, NodesDepthsAndParents)
{
    ZRTree fresh(&owner, &root);
    ASSERT_EQ(fresh.GetNodeCount(), 1);
    EXPECT_EQ(fresh.GetNodeDepth(0), 0);
    EXPECT_EQ(fresh.GetSelection(), 0);
    EXPECT_EQ(fresh.IsLeaf(0), 0);
    EXPECT_EQ(fresh.GetNodeDepth(fresh.AddLeaf(0, "x")), 1);

    auto t = Tree();
    EXPECT_EQ(Shape(*t), " .A ..a1 ..a2 .B ..b1 ...b11 .c ");
    EXPECT_EQ(t->GetParent(3), 1);  // a2's previous node is at its depth: the parent is A
    EXPECT_EQ(t->GetParent(6), 5);
    EXPECT_EQ(t->GetParent(0), -1);
    EXPECT_EQ(t->GetParent(99), -1);
    EXPECT_EQ(t->IsExpanded(2), -1);
    EXPECT_EQ(t->IsExpanded(4), 1);
    EXPECT_EQ(t->GetNodeDepth(99), -1);
    EXPECT_EQ(t->GetNodeTitle(99), nullptr);
    EXPECT_FLOAT_EQ(t->GetNodeColor(99).r, -1);
    // Indented by depth x font size; the title one font size further right.
    const ZRTree::Node& b11 = t->m_nodes[6];
    EXPECT_FLOAT_EQ(b11.icon->m_x - b11.rowwindow->m_x, 3 * 16);
    EXPECT_FLOAT_EQ(b11.label->m_x - b11.rowwindow->m_x, 4 * 16);
    // Adding before the selection keeps it on its node.
    t->SetSelection(4, false);
    t->AddLeaf(0, "new");
    EXPECT_EQ(t->GetSelection(), 5);
    EXPECT_STREQ(t->GetNodeTitle(-1), "B");
}

TEST_F(TreeTest, DeletionKeepsTheRootAndCorrectsTheSelection)
{
    const struct {
        int select, index, mode;
        int result;
        const char* shape;
        int selection;
    } cases[] = {
        {5, 5, 0, 1, " .A ..a1 ..a2 .B ..b1 .c ", 5},           // the descendants of b1
        {6, 5, 1, 1, " .A ..a1 ..a2 .B .c ", 4},                // b1 with b11: s on b11 ends on B
        {7, 7, 1, 1, " .A ..a1 ..a2 .B ..b1 ...b11 ", 6},      // the last leaf: s to the new last
        {3, 3, 1, 1, " .A ..a1 .B ..b1 ...b11 .c ", 2},         // a leaf: s to a - 1
        {7, 3, 1, 1, " .A ..a1 .B ..b1 ...b11 .c ", 6},         // a later selection: s - 1
        {2, 3, 1, 1, " .A ..a1 .B ..b1 ...b11 .c ", 2},         // an earlier one stays
        {4, 0, 3, 1, " ", 0},                                    // everything but the root
        {3, 0, 1, 1, " ", 0},                                    // the root itself stays
        {3, 42, 1, 0, " .A ..a1 ..a2 .B ..b1 ...b11 .c ", 3},   // no node
        {3, 1, 7, 0, " .A ..a1 ..a2 .B ..b1 ...b11 .c ", 3},    // no mode
    };
    for (const auto& c : cases) {
        auto t = Tree();
        t->SetSelection(c.select, false);
        EXPECT_EQ(t->DeleteNodes(c.index, c.mode), c.result) << c.index << "/" << c.mode;
        std::string shape;
        for (const ZRTree::Node& n : t->m_nodes)
            shape += std::string(size_t(n.depth), '.') + n.title + " ";
        EXPECT_EQ(shape, c.shape) << c.index << "/" << c.mode;
        EXPECT_EQ(t->GetSelection(), c.selection) << c.index << "/" << c.mode;
        EXPECT_EQ(t->GetRowCount(), t->GetNodeCount());
    }
    // Mode 2 removes the marked nodes.
    auto t = Tree();
    t->m_nodes[2].flags |= ZRTree::kMark;
    t->m_nodes[0].flags |= ZRTree::kMark;
    t->DeleteNodes(0, 2);
    EXPECT_EQ(t->GetNodeCount(), 7);
    EXPECT_STREQ(t->GetNodeTitle(2), "a2");
}

TEST_F(TreeTest, ExpansionAndKeys)
{
    auto t = Tree();
    t->SetFocus();
    // Collapsing B hides b1 and b11; expanding shows them with their own state.
    t->SetExpanded(4, 0);
    EXPECT_EQ(owner.Take(), "167/4");
    t->SetExpanded(4, 0);
    EXPECT_EQ(owner.Take(), "");
    t->SetExpanded(5, -1);
    EXPECT_EQ(owner.Take(), "167/5");
    t->Rebuild();
    EXPECT_EQ(Shape(*t), " .A ..a1 ..a2 .B ..b1(hidden) ...b11(hidden) .c ");
    t->SetExpanded(4, 1);
    owner.Take();
    t->Rebuild();
    EXPECT_EQ(Shape(*t), " .A ..a1 ..a2 .B ..b1 ...b11(hidden) .c ");
    t->SetExpanded(2, 1);  // a leaf: nothing
    EXPECT_EQ(owner.Take(), "");

    const struct {
        int from;
        int key;
        int to;
        const char* log;
    } steps[] = {
        {4, 3871, 5, "161/4 162/5"},  // Down
        {5, 3871, 7, "161/5 162/7"},  // past the hidden b11
        {7, 3871, 7, ""},             // the last row: passed on
        {7, 3870, 5, "161/7 162/5"},  // Up
        {0, 3870, 0, ""},             // at the root: passed on
        {5, 3869, 5, "166/5"},        // Right on a collapsed branch expands it
        {5, 3869, 6, "161/5 162/6"},  // then goes to its first child
        {6, 8, 5, "161/6 162/5"},     // Backspace: the parent
        {5, 3868, 5, "167/5"},        // Left on an expanded branch collapses it
        {5, 3868, 4, "161/5 162/4"},  // then selects the parent
        {2, 3841, 0, "161/2 162/0"},  // Home
        {2, 3844, 7, "161/2 162/7"},  // End
        {2, 3958, 2, "164/2"},        // F4 activates
    };
    for (const auto& s : steps) {
        t->SetSelection(s.from, false);
        t->Rebuild();
        owner.Take();
        EXPECT_NE(t->OnKey(s.key, 1, 0), 0) << s.from << "/" << s.key;
        EXPECT_EQ(t->GetSelection(), s.to) << s.from << "/" << s.key;
        EXPECT_EQ(owner.Take(), s.log) << s.from << "/" << s.key;
    }
    // The selected title shows the selected colour, sRGB made linear.
    const ZRLabel* l = t->m_nodes[size_t(t->GetSelection())].label;
    ASSERT_NE(l->m_background, nullptr);
    EXPECT_FLOAT_EQ(l->m_background->m_material.diffuse.r, t->m_selectedcolor.r);
}

TEST_F(TreeTest, ClicksDragsAndLongPress)
{
    auto t = Tree();
    // A double click on a branch's icon toggles it, on its title activates it.
    const ZRIcon* icon = t->m_nodes[1].icon;
    t->OnMouseButton(9 | 0x800000, 0, icon->m_x + 2, icon->m_y + 2);
    EXPECT_EQ(owner.Take(), "167/1");
    t->Rebuild();
    Press(*t, 1, 9 | 0x800000);
    EXPECT_EQ(owner.Take(), "164/1");
    // A press selects; 5 px does nothing, 6 px starts one drag; the release is silent.
    Press(*t, 4, 9);
    EXPECT_EQ(owner.Take(), "161/0 162/4");
    const ZRLabel* l = t->m_nodes[4].label;
    t->OnMouseMove(0, l->m_x + 8, l->m_y + 3);
    EXPECT_EQ(owner.Take(), "");
    t->OnMouseMove(0, l->m_x + 9, l->m_y + 3);
    EXPECT_EQ(owner.Take(), "168/4");
    t->OnMouseMove(0, l->m_x + 30, l->m_y + 3);
    Press(*t, 4, 8);
    EXPECT_EQ(owner.Take(), "");
    // The right button's release.
    Press(*t, 7, 0x20);
    EXPECT_EQ(owner.Take(), "163/7");
    // A long press of one second drags; its release is swallowed.
    t->m_flags |= ZRTree::kLongPressFlag;
    Press(*t, 7, 9);
    EXPECT_EQ(owner.Take(), "161/4 162/7");
    EXPECT_TRUE(t->WantsUpdates());
    t->Animate(0.5f);
    EXPECT_EQ(owner.Take(), "");
    t->Animate(0.5f);
    EXPECT_EQ(owner.Take(), "168/7");
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    Press(*t, 7, 8);
    EXPECT_EQ(owner.Take(), "");
}

}  // namespace

TEST_F(TreeTest, SetTopNodeScrollsTheNodeIntoView)
{
    auto t = Tree();
    t->SetSize(200, 40);  // room for about two rows
    for (int i = 0; i < 30; i++)
        t->AddLeaf(t->GetNodeCount() - 1, ("leaf" + std::to_string(i)).c_str());
    t->Rebuild();
    t->UpdateLayout();
    EXPECT_EQ(t->m_scrolly, 0);
    const int last = t->GetNodeCount() - 1;
    t->SetTopNode(last);
    EXPECT_GT(t->m_scrolly, 0);
    const float y = t->m_scrolly;
    t->SetTopNode(last + 5);  // past the end: nothing
    t->SetTopNode(0);
    EXPECT_LT(t->m_scrolly, y);
}
