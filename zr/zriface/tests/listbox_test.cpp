// The list box: the geometry of columns, headers, bars and cells; which bar shows when; what
// clicks, double clicks, drags and the wheel tell the owner; keys at the ends of the range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgetfixture.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrlistbox.h"

namespace {

class Owner : public FocuslessLog {};

class ListBoxTest : public DialogFixture<> {
protected:
    void Place() override
    {
        parent.SetPos(0, 0);
        parent.SetSize(800, 600);
    }
    // A list at (10, 20) of w x h with rows of cells 20 px high.
    std::unique_ptr<ZRListBox> List(float w, float h)
    {
        auto l = std::make_unique<ZRListBox>(&owner, &parent);
        l->SetPos(10, 20);
        l->SetSize(w, h);
        return l;
    }
    ZRWnd* Cell(float w = 50, float h = 20)
    {
        cells.push_back(std::make_unique<ZRWnd>(nullptr, nullptr));
        cells.back()->SetSize(w, h);
        return cells.back().get();
    }
    KeyParent parent;
    Owner owner;
    std::vector<std::unique_ptr<ZRWnd>> cells;
};

TEST_F(ListBoxTest, ColumnsCellsAndHeadersGeometry)
{
    // A single column widens to w - s - 2(g + b) and keeps it.
    auto one = List(400, 200);
    EXPECT_FLOAT_EQ(one->GetColumnWidth(0), 382);
    one->SetSize(300, 200);
    EXPECT_FLOAT_EQ(one->GetColumnWidth(0), 382);

    auto l = List(400, 200);
    l->SetColumnWidth(0, 100);
    EXPECT_EQ(l->InsertColumn(99, "Second", 100), 1);
    l->SetColumnTitle(0, "First");
    const int r0 = l->AddRow(Cell());
    l->SetCell(Cell(), r0, 1);
    const int r1 = l->AddRow(Cell(50, 30));
    l->SetCell(Cell(), r1, 1);
    l->UpdateLayout();
    ZRWnd* c01 = l->GetCell(0, 1);
    // Content at the viewport: x + b, y + H + b.
    EXPECT_FLOAT_EQ(l->m_content.m_x, 11);
    EXPECT_FLOAT_EQ(l->m_content.m_y, 20 + 14 + 1);
    // The second column's cells at 110 from the content's left, its header at 100.
    EXPECT_FLOAT_EQ(c01->m_x - l->m_content.m_x, 110);
    ASSERT_NE(l->m_columns[1].header, nullptr);
    EXPECT_FLOAT_EQ(l->m_columns[1].header->m_x - l->m_headerpanel.m_x, 100);
    EXPECT_FLOAT_EQ(l->m_columns[1].header->m_width, 100);
    EXPECT_FLOAT_EQ(l->m_columns[1].header->m_height, 14);
    // Rows: p + the tallest cell; the second row below the first.
    EXPECT_FLOAT_EQ(l->m_rows[0].height, 25);
    EXPECT_FLOAT_EQ(l->m_rows[1].height, 35);
    EXPECT_FLOAT_EQ(l->GetCell(1, 0)->m_y - l->m_content.m_y, 5 + 25);
    // Hit rows and columns.
    EXPECT_EQ(l->RowFromPoint(c01->m_x + 1, c01->m_y + 1), 0);
    EXPECT_EQ(l->ColumnFromPoint(0, c01->m_x + 1, c01->m_y + 1), 1);
    EXPECT_EQ(l->RowFromPoint(l->m_vbar.m_x + 2, 100), -2);
    EXPECT_EQ(l->RowFromPoint(700, 100), -1);
    // Row data and lookups.
    ZRAttrValue v{};
    v.p = &owner;
    v.index = 1;
    l->SetAttr(66, &v);
    EXPECT_EQ(l->FindRowByData(&owner), 1);
    EXPECT_EQ(l->FindRowByData(nullptr), 0);
    v.i = 1;
    EXPECT_EQ(l->GetAttr(66, &v), ZRATTR_POINTER);
    EXPECT_EQ(v.p, &owner);
    v.i = 7;
    EXPECT_EQ(l->GetAttr(66, &v), ZRATTR_NONE);
    // Out of range.
    EXPECT_EQ(l->DeleteColumn(5), -1);
    EXPECT_FLOAT_EQ(l->SetColumnWidth(9, 42), 42);
    EXPECT_EQ(l->GetColumnAlignment(9), 1);
    EXPECT_EQ(l->InsertRow(nullptr, 0), -1);
    EXPECT_EQ(l->DeleteRow(2), -1);
    // Rows at the front, deleting detaches the cells.
    ZRWnd* front = Cell();
    EXPECT_EQ(l->InsertRow(front, -4), 0);
    EXPECT_EQ(front->m_parent, &l->m_content);
    EXPECT_EQ(l->DeleteRow(0), 2);
    EXPECT_EQ(front->m_parent, nullptr);
    EXPECT_EQ(l->GetCell(0, 1), c01);
}

TEST_F(ListBoxTest, FrameSegmentsReachTheFrame)
{
    auto l = List(400, 200);
    const float uv[4] = {0.25f, 0.125f, 0.75f, 0.5f};
    l->SetFrameSegments(uv);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(l->m_frame.m_uv[i], uv[i]) << i;
}

TEST_F(ListBoxTest, WhichBarsShow)
{
    const struct {
        uint32_t flags;
        int rows;
        float width2;  // the second column's width
        bool vbar, hbar;
    } cases[] = {
        {0x1000029, 2, 100, true, false},   // fits: vertical stays, horizontal hidden
        {0x1000029, 2, 600, true, true},    // too wide: horizontal shows
        {0x1000029, 30, 100, true, false},  // too tall
        {0x29, 2, 100, false, true},        // without the flag: vertical only when needed
        {0x29, 30, 100, true, true},
    };
    for (const auto& c : cases) {
        auto l = std::make_unique<ZRListBox>(&owner, &parent);
        l->m_flags = c.flags;
        l->SetPos(10, 20);
        l->SetSize(400, 200);
        l->SetColumnWidth(0, 100);
        l->InsertColumn(1, nullptr, c.width2);
        for (int i = 0; i < c.rows; i++)
            l->AddRow(Cell());
        l->UpdateLayout();
        const std::string what = std::to_string(c.flags) + "/" + std::to_string(c.rows) + "/" +
                                 std::to_string(int(c.width2));
        EXPECT_EQ(l->m_vbar.IsShown(), c.vbar) << what;
        EXPECT_EQ(l->m_hbar.IsShown(), c.hbar) << what;
        const float rh = c.hbar ? 16 : 0;
        EXPECT_FLOAT_EQ(l->m_viewport.m_height, 200 - rh - 2) << what;
        ZRAttrValue v{};
        l->GetAttr(56, &v);
        EXPECT_EQ(v.i, (l->m_rangey > 0 ? 1 : 0) + (c.hbar ? 2 : 0)) << what;
    }
}

TEST_F(ListBoxTest, ClicksDragsAndWheel)
{
    auto l = List(400, 100);
    l->SetColumnWidth(0, 100);
    l->InsertColumn(1, nullptr, 100);
    l->InsertColumn(2, nullptr, 100);
    for (int i = 0; i < 10; i++) {
        l->AddRow(Cell(100, 20));
        l->SetCell(Cell(100, 20), i, 1);
        l->SetCell(Cell(100, 20), i, 2);
    }
    l->UpdateLayout();
    ZRWnd* c32 = l->GetCell(3, 2);
    l->ScrollToCell(3, 2);
    const float x = c32->m_x + 5, y = c32->m_y + 5;
    const struct {
        unsigned flags;
        const char* log;
    } cases[] = {
        {0x20, "119/131075"},                // right release: 3 + 2 x 65536
        {8, "117/131075"},                   // left release
        {0x10, "120/131075"},                // another button
        {8 | 1 | 0x800000, "121/131075"},    // double clicks
        {0x20 | 1 | 0x800000, "122/131075"},
        {0x10 | 1 | 0x800000, "123/131075"},
        {8 | 1, ""},                         // a single press: nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l->OnMouseButton(c.flags, 0, x, y), 1);
        EXPECT_EQ(owner.Take(), c.log) << c.flags;
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
    }
    // A press then 5 px: nothing; 6 px: 117 and 168 once, capture released.
    l->OnMouseButton(9, 0, x, y);
    EXPECT_EQ(CmdTarget::GetCapture(), l.get());
    l->OnMouseMove(0, x + 5, y - 5);
    EXPECT_EQ(owner.Take(), "");
    l->OnMouseMove(0, x, y + 6);
    EXPECT_EQ(owner.Take(), "117/131075 168/131075");
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    l->OnMouseMove(0, x, y + 16);
    EXPECT_EQ(owner.Take(), "");

    // The wheel: half the viewport's height, nothing to the owner.
    l->SetScrollY(0);
    l->OnMouseButton(9 | 0x40, 0, x, y);
    EXPECT_FLOAT_EQ(l->m_scrolly, std::floor(l->m_viewport.m_height / 2));
    EXPECT_EQ(owner.Take(), "");
    // Scroll positions clamp to the range.
    l->SetScrollY(1e6f);
    EXPECT_FLOAT_EQ(l->m_scrolly, l->m_rangey);
    EXPECT_FLOAT_EQ(l->m_vbar.m_pos, l->m_rangey);
    l->SetScrollY(-40);
    EXPECT_FLOAT_EQ(l->m_scrolly, 0);
    // The bar's commands reach the list.
    l->OnCommand(l->m_vbar.m_id, 136, 0, 0, 0);
    EXPECT_FLOAT_EQ(l->m_scrolly, l->m_rangey);
    l->OnCommand(l->m_vbar.m_id, 131, 0, 0, 0);
    EXPECT_FLOAT_EQ(l->m_scrolly, l->m_rangey - 16);
    l->OnCommand(l->m_vbar.m_id, 137, 0, 12.7f, 0);
    EXPECT_FLOAT_EQ(l->m_scrolly, 12);
    EXPECT_FLOAT_EQ(l->GetCell(0, 0)->m_y, l->m_viewport.m_y + 5 - 12);
}

TEST_F(ListBoxTest, KeysAtTheEndsReachTheDialog)
{
    auto l = List(300, 100);
    for (int i = 0; i < 20; i++)
        l->AddRow(Cell(100, 20));
    l->UpdateLayout();
    ASSERT_GT(l->m_rangey, 0);
    l->SetScrollY(l->m_rangey);
    // At the end DPadDown goes to the dialog; PageDown still goes to the bar (and on to the
    // list, which stays at the end).
    parent.keys.clear();
    l->OnKey(7956, 1, 0);
    EXPECT_EQ(parent.keys, std::vector<int>{7956});
    parent.keys.clear();
    l->OnKey(3852, 1, 0);
    EXPECT_TRUE(parent.keys.empty());
    EXPECT_FLOAT_EQ(l->m_scrolly, l->m_rangey);
    l->OnKey(7955, 1, 0);
    EXPECT_LT(l->m_scrolly, l->m_rangey);
    l->OnKey(3841, 1, 0);
    EXPECT_FLOAT_EQ(l->m_scrolly, 0);
    parent.keys.clear();
    l->OnKey(7955, 1, 0);
    EXPECT_EQ(parent.keys, std::vector<int>{7955});
}

TEST_F(ListBoxTest, FocusedDrawAddsOverlays)
{
    auto l = List(300, 100);
    l->AddRow(Cell());
    CaptureRenderer* gl = sup->Renderer();
    l->Draw(gl);
    const size_t plain = gl->m_drawn.size();
    gl->m_drawn.clear();
    l->SetFocus();
    l->Draw(gl);
    // The frame and each shown bar's eight quads again.
    const size_t bars = (l->m_vbar.IsShown() ? 1 : 0) + (l->m_hbar.IsShown() ? 1 : 0);
    EXPECT_EQ(gl->m_drawn.size(), plain + 1 + 8 * bars);
    EXPECT_FLOAT_EQ(l->m_frame.m_material.diffuse.r, 0.4f);
}

}  // namespace
