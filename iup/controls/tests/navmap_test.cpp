// The map control and the "navmap" class: loading description files, the view's placement,
// the keyboard cursor, paths, highlights and the callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commonlua/luastate.h"
#include "iup/tests/charcell.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/controls/iupnavmap.h"
#include "iup/controls/zrmapcontrol.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zrbutton.h"

namespace {

// Records every notification a map sends to its owner.
class Owner : public CmdTarget {
public:
    // The pointer position passed to OnCommand is not kept, so two notes are equal when id, code
    // and value agree.
    struct Note {
        uint64_t id;
        int code;
        intptr_t value;
        bool operator==(const Note& o) const { return id == o.id && code == o.code && value == o.value; }
    };
    int OnCommand(uint64_t id, int code, intptr_t value, float, float) override { notes.push_back({id, code, value}); return 0; }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    std::vector<Note> notes;
};

// Becomes the game log while it lives and collects the text for the tests to search. The
// destructor puts the earlier log back, or none if that pointer is this object itself, since it
// would dangle afterwards.
class LogLines : public GameLog {
public:
    LogLines() : m_old(SetGameLog(this)) {}
    ~LogLines() override { SetGameLog(m_old == this ? nullptr : m_old); }
    void Write(const char* text) override { lines += text; }
    std::string lines;

private:
    GameLog* m_old;
};

// Gives each test a map control with its own content directory, supervisor, Lua state and
// recording owner. The Lua state is also published through g_luaState before the map is made.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so sup, L and map stay null for a skipped test.
        if (!dir.MakeSampleContent())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        sup->Renderer()->m_width = 1280;
        sup->Renderer()->m_height = 768;
        L = CreateLuaState();
        g_luaState = L;
        map = std::make_unique<ZRMapControl>(&owner, nullptr);
        map->SetVisible(1);
        // The qualified call runs the base class's SetSize directly, without virtual dispatch.
        map->ZRWnd::SetSize(400, 400);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown for a skipped test too; a null sup shows that nothing was set
        // up.
        if (!sup)
            return;
        // The map goes first, while the Lua state, the default font and the supervisor it was
        // built on still exist. The supervisor goes last.
        map.reset();
        CloseLuaState(L);
        g_luaState = nullptr;
        AFont::ReleaseDefaultFont();
        sup.reset();
    }
    // Writes the text under a fresh name and loads it: the first call in a test uses maps/m1.lua,
    // the second maps/m2.lua. The tests expect 1 for success and -1 for failure.
    int Load(int mode, const std::string& text, unsigned system = 0)
    {
        const std::string name = "maps/m" + std::to_string(++files) + ".lua";
        dir.Write(name, text);
        return map->LoadMap(mode, name.c_str(), system);
    }
    // Finds the placement record of a widget by pointer, or nullptr when the widget is not on the
    // map.
    ZRMapPlaced* PlacedOf(ZRWnd* w)
    {
        for (ZRMapPlaced* p : map->m_placed)
            if (p->widget == w)
                return p;
        return nullptr;
    }
    // Declared first and so destroyed last: text logged while the other members are destroyed
    // still has somewhere to go.
    LogLines log;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
    lua_State* L = nullptr;
    Owner owner;
    std::unique_ptr<ZRMapControl> map;
    int files = 0;
};

// The first table holds the items, the second a flat list of link pairs counted from 1. The third
// item leaves out colour, label and description, and the last pair names an item 9 that does not
// exist. The value after the table is needed: a chunk returning the table alone fails to load.
const char* kUniverse =
    "return { {"
    " { position = gvector(0, 0, 0), color = gvector(1, 0, 0), label = 'A very long system name', desc = 'first' },"
    " { position = gvector(10, 4, 0), color = gvector(0, 1, 0), label = 'B' },"
    " { position = gvector(4, -6, 0), id = 7.9 } },"
    " { 1, 2, 2, 3, 1, 9 } }, 'extra'";

TEST_F(MapTest, UniverseLoadsItemsRecentredWithLinksAndLabels)
{
    ASSERT_EQ(Load(1, kUniverse), 1);
    ASSERT_EQ(map->m_itemcount, 3);
    // Bounds before centring: x -10 .. 210, y -130 .. 90: the middle (100, -20) is the origin.
    EXPECT_FLOAT_EQ(map->m_items[0].position[0], -100);
    EXPECT_FLOAT_EQ(map->m_items[0].position[1], 20);
    // One unit of the file is 20 on the map: (10, 4) becomes (200, 80), and taking off the middle
    // (100, -20) leaves (100, 100).
    EXPECT_FLOAT_EQ(map->m_items[1].position[0], 100);
    EXPECT_FLOAT_EQ(map->m_items[1].position[1], 100);
    EXPECT_STREQ(map->m_items[0].label, "A very long sys");  // 15 characters
    EXPECT_STREQ(map->m_items[0].desc, "first");
    EXPECT_STREQ(map->m_items[1].desc, "(no desc)");
    // The fraction of 7.9 is cut off, not rounded.
    EXPECT_EQ(map->m_items[2].id, 7);
    // Universe keys are positions; the markers are 30 x 30 around the items.
    ASSERT_NE(map->Item(2), nullptr);
    ZRMapPlaced* marker = PlacedOf(map->Item(0)->marker);
    ASSERT_NE(marker, nullptr);
    // The marker starts half its width left of the item: -100 - 15 = -115.
    EXPECT_FLOAT_EQ(marker->origin[0], -115);
    EXPECT_FLOAT_EQ(marker->extent[0], 30);
    EXPECT_EQ(map->Item(0)->marker->m_id, 0u);
    // Links 1-2 and 2-3; the pair naming item 9 is skipped.
    EXPECT_EQ(map->m_links, (std::vector<int>{0, 1, 1, 2, 0, 8}));
    ASSERT_NE(map->m_linklines[0], nullptr);
    EXPECT_EQ(map->m_linklines[4], nullptr);
    auto* line = static_cast<ZR2DLine*>(map->m_linklines[0]->widget);
    // Items 0 and 1 lie 200 apart in x and 80 in y, a length of about 215.4, which gives a texture
    // length of about 0.337.
    EXPECT_NEAR(line->m_texturelength, std::sqrt(200.0f * 200 + 80 * 80) / 640, 1e-4);
    // The extent is signed: item 2 is at x -20 and item 1 at 100, so it is -120 here.
    EXPECT_FLOAT_EQ(map->m_linklines[2]->extent[0], map->m_items[2].position[0] - map->m_items[1].position[0]);
    // The zoom is clamped to 0.5 ... 4.
    EXPECT_GE(map->m_zoom, 0.5f);
    EXPECT_LE(map->m_zoom, 4.0f);
}

TEST_F(MapTest, FailuresLeaveTheMapEmpty)
{
    // A good map is loaded first, so the empty map checked below shows that a failed load also
    // drops the earlier items.
    ASSERT_EQ(Load(1, kUniverse), 1);
    log.lines.clear();
    EXPECT_EQ(Load(1, "return { { { position = gvector(1, 1, 1) } } }"), -1);  // only the table: it is dropped
    EXPECT_EQ(map->m_itemcount, 0);
    EXPECT_EQ(Load(1, "return { 'no items' }, 0"), -1);
    EXPECT_EQ(Load(1, "return { { { position = 'not a vector' } } }, 0"), -1);
    EXPECT_EQ(map->m_itemcount, 0);
    EXPECT_TRUE(map->m_placed.empty());
    // The second Load, the one returning just a table, fails without this message; the missing
    // file below does log it.
    EXPECT_EQ(log.lines.find("Unable to load map(1,maps/m2.lua)!"), std::string::npos);
    EXPECT_EQ(map->LoadMap(2, "maps/none.lua", 3), -1);
    EXPECT_NE(log.lines.find("Unable to load map(2,maps/none.lua)!\n"), std::string::npos) << log.lines;
    // Mode and system are taken over even though the load failed.
    EXPECT_EQ(map->m_mode, 2);
    EXPECT_EQ(map->m_system, 3u);
}

// Writes a sector map from (row, column) cells: the column becomes x, the row y, and the id is row
// * 16 + column + 1, so (2, 3) gets 36 and (15, 15) gets 256. The link table is empty, and the
// trailing 0 is the second return value a load needs.
std::string SectorMap(const std::vector<std::pair<int, int>>& cells)
{
    std::string items;
    for (auto [row, col] : cells)
        items += "{ position = gvector(" + std::to_string(col) + ", " + std::to_string(row) +
                 ", 0), color = gvector(0.5, 0.5, 1), id = " + std::to_string(row * 16 + col + 1) + " },";
    return "return { { " + items + " }, {} }, 0";
}

TEST_F(MapTest, SectorGridLinesAndLabelsFollowTheBounds)
{
    // The cells in opposite corners stretch the bounds over the full 16 x 16 grid.
    ASSERT_EQ(Load(2, SectorMap({{0, 0}, {2, 3}, {15, 15}}), 1), 1);
    // Keys: id + system * 256.
    EXPECT_NE(map->Item(1 + 256), nullptr);
    // Sector 36 of system 1 has the key 36 + 256 = 292.
    EXPECT_NE(map->Item(2 * 16 + 3 + 1 + 256), nullptr);
    EXPECT_TRUE(map->m_flags & 0x20000000u);
    // The items span -10 .. 310 on both axes before centring: min -160, max 160, step 20.
    std::vector<ZRMapPlaced*> lines, labels;
    // The checks below index these vectors, so they rely on the order in m_placed: horizontal
    // lines before vertical ones, and the labels along x before those along y.
    for (ZRMapPlaced* p : map->m_placed) {
        // Textured lines are left out, so just the plain grid lines are counted.
        if (p->widget->m_kind == ZRWND_KIND_LINE && !static_cast<ZR2DLine*>(p->widget)->m_textured)
            lines.push_back(p);
        if (p->widget->m_kind == ZRWND_KIND_LABEL)
            labels.push_back(p);
    }
    // 320 / 20 makes 16 cells per axis, which need 17 lines in each direction.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_FLOAT_EQ(lines[0]->origin[0], -160);
    EXPECT_FLOAT_EQ(lines[0]->origin[1], -160);
    EXPECT_FLOAT_EQ(lines[16]->origin[1], 160);
    EXPECT_FLOAT_EQ(lines[16]->extent[0], 320);
    EXPECT_FLOAT_EQ(lines[17]->origin[0], -160);
    EXPECT_FLOAT_EQ(lines[17]->extent[1], 320);
    // One label per column and one per row: 16 + 16.
    ASSERT_EQ(labels.size(), 32u);
    EXPECT_FLOAT_EQ(labels[0]->origin[0], -160);
    EXPECT_FLOAT_EQ(labels[0]->origin[1], -180);
    EXPECT_FLOAT_EQ(labels[15]->origin[0], -160 + 15 * 20);
    // The numbers from the grid's first row, left of it; the letters' row does not move them.
    EXPECT_FLOAT_EQ(labels[16]->origin[0], -180);
    EXPECT_FLOAT_EQ(labels[16]->origin[1], -160);
    EXPECT_FLOAT_EQ(labels[31]->origin[1], -160 + 15 * 20);
    // Finally the maximum grows by 2.
    EXPECT_FLOAT_EQ(map->m_bounds[2], 162);
}

TEST_F(MapTest, SectorArrowSearchesWrapAndEndOnTheStart)
{
    // The system is 0 here, so the keys equal the ids. Row 0 has items in columns 0 and 5, row 3
    // in columns 5 and 14; column 5 is the one column holding two.
    ASSERT_EQ(Load(2, SectorMap({{0, 0}, {0, 5}, {3, 5}, {3, 14}})), 1);
    auto key = [](int row, int col) { return uint32_t(row * 16 + col + 1); };
    // The tests set the cursor directly, so that each search starts from a known item.
    map->m_cursor = key(0, 0);
    map->OnKey(3869, 1, 0);  // right
    EXPECT_EQ(map->m_cursor, key(0, 5));
    map->OnKey(3869, 1, 0);  // right: nothing further in 16 tries, then from the row's start
    EXPECT_EQ(map->m_cursor, key(0, 0));
    map->m_cursor = key(3, 14);
    map->OnKey(3868, 1, 0);  // left
    EXPECT_EQ(map->m_cursor, key(3, 5));
    map->OnKey(3871, 1, 0);  // down: nothing below, wraps up the column to (0, 5)
    EXPECT_EQ(map->m_cursor, key(0, 5));
    map->OnKey(3870, 1, 0);  // up from row 0: the wrap finds (3, 5)
    EXPECT_EQ(map->m_cursor, key(3, 5));
    // Alone in its row and column, the search returns to the item itself.
    map->m_cursor = key(3, 14);
    // Column 14 has no other item, so the upward search comes round to its start.
    map->OnKey(3870, 1, 0);
    EXPECT_EQ(map->m_cursor, key(3, 14));
    owner.notes.clear();
    map->OnKey(9, 1, 0);  // Tab keeps the cursor and reports it
    ASSERT_FALSE(owner.notes.empty());
    // The notification carries the map's own id, with the key as its value: 3 * 16 + 14 + 1 = 63.
    EXPECT_EQ(owner.notes.back(), (Owner::Note{map->m_id, ZRMAP_CURSOR, intptr_t(key(3, 14))}));
}

TEST_F(MapTest, UniverseCursorWrapsBetween0And29)
{
    ASSERT_EQ(Load(1, kUniverse), 1);
    map->m_cursor = 0;
    map->OnKey(3868, 1, 0);
    EXPECT_EQ(map->m_cursor, 29u);  // stored though no item has it
    map->OnKey(3869, 1, 0);
    EXPECT_EQ(map->m_cursor, 0u);
    owner.notes.clear();
    // Down steps by one just as right does, from 0 to 1, and sends a single notification.
    map->OnKey(3871, 1, 0);
    EXPECT_EQ(map->m_cursor, 1u);
    EXPECT_EQ(owner.notes, (std::vector<Owner::Note>{{map->m_id, ZRMAP_CURSOR, 1}}));
}

TEST_F(MapTest, PathsHighlightLinksAndStopAtAMissingOne)
{
    ASSERT_EQ(Load(1, kUniverse), 1);
    // The lines of links 1-2 and 2-3, at indices 0 and 2 as in the loading test.
    auto* first = static_cast<ZR2DLine*>(map->m_linklines[0]->widget);
    auto* second = static_cast<ZR2DLine*>(map->m_linklines[2]->widget);
    // Sector ids of systems 1, 0 (reversed link), then 0 -> 2 without a link, then 2 -> 1.
    const int ids[] = {0, 1 * 256 + 1, 0 * 256 + 1, 0 * 256 + 5, 2 * 256 + 1, 2 * 256 + 1, 1 * 256 + 1};
    // Going by system, the ids after the leading 0 run 1, 0, 0, 2, 2, 1. The step from 1 to 0 uses
    // the first link backwards, the step from 0 to 2 has no link and ends the path, so the valid
    // step from 2 to 1 is not drawn.
    map->SetPath(ids, 7);
    EXPECT_FLOAT_EQ(first->m_halfwidth, 1.5f);  // width 3
    EXPECT_EQ(map->m_links[0], 1);              // stored in the direction of travel
    EXPECT_FLOAT_EQ(second->m_halfwidth, 1.0f);  // not reached: the path stopped at 0 -> 2
    map->ClearPath();
    EXPECT_FLOAT_EQ(first->m_halfwidth, 1.0f);
    EXPECT_EQ(first->m_material.textures[0], nullptr);
}

TEST_F(MapTest, SectorPathsIgnoreAnOddLastEntryAndOtherSystems)
{
    ASSERT_EQ(Load(2, SectorMap({{0, 0}, {0, 5}, {3, 5}}), 1), 1);
    const size_t before = map->m_placed.size();
    // Sector paths are read in pairs. With system 1 adding 256, 257 is cell (0,0), 262 is (0,5)
    // and 310 is (3,5). The pair 1, 6 names cells of system 0, and the last 257 has no partner.
    const int ids[] = {257, 262, 262, 310, 1, 6, 257};  // (0,0)->(0,5), (0,5)->(3,5), other system, odd
    map->SetPath(ids, 7);
    // Two lines and three blips.
    EXPECT_EQ(map->m_pathoverlays.size(), 5u);
    // The overlays are placed like other widgets, which is why ClearPath has to take them out of
    // m_placed as well.
    EXPECT_EQ(map->m_placed.size(), before + 5);
    map->ClearPath();
    EXPECT_EQ(map->m_placed.size(), before);
}

TEST_F(MapTest, ClicksAndHoverBecomeNotifications)
{
    ASSERT_EQ(Load(2, SectorMap({{0, 0}, {0, 5}})), 1);
    owner.notes.clear();
    map->OnCommand(6, 128, 8032, 0, 0);
    map->OnCommand(1, 176, 0x1000000, 0, 0);
    map->OnCommand(6, 159, 0, 0, 0);
    map->OnCommand(6, 160, 0, 0, 0);
    map->OnMouseLeave();
    // Clicks and long presses keep the marker's id and pass the value through unchanged. Cursor
    // and hover notes carry the map's id instead, with the item as value, and leaving the map
    // itself reports item -1.
    EXPECT_EQ(owner.notes, (std::vector<Owner::Note>{{6, ZRMAP_CLICK, 8032},
                                                     {1, ZRMAP_LONGPRESS, 0x1000000},
                                                     {map->m_id, ZRMAP_CURSOR, 6},
                                                     {map->m_id, ZRMAP_ENTERITEM, 6},
                                                     {map->m_id, ZRMAP_LEAVEITEM, 6},
                                                     {map->m_id, ZRMAP_LEAVEITEM, -1}}));
    // The long press on 1 came after the click on 6, so a long press sets the clicked item as
    // well.
    EXPECT_EQ(map->m_clicked, 1u);
    // The clicked sector's marker turns yellow.
    EXPECT_FLOAT_EQ(map->Item(1)->marker->m_normalframe[0], 1);
    EXPECT_FLOAT_EQ(map->Item(1)->marker->m_normalframe[2], 0);
}

TEST_F(MapTest, WheelAndDragsMoveTheView)
{
    ASSERT_EQ(Load(1, kUniverse), 1);
    map->m_zoom = 1;
    map->OnMouseButton(0x80, 0, 10, 10);
    EXPECT_FLOAT_EQ(map->m_zoom, 1.1f);
    map->OnMouseButton(0x10 | 1, 0, 100, 100);  // middle press: zooming
    EXPECT_EQ(map->m_drag, 2);
    // Moving 512 to the right, half of 1024, adds 0.5 to the zoom: 1.1 becomes 1.6.
    map->OnMouseMove(0, 100 + 1024 * 0.5f, 100);
    EXPECT_NEAR(map->m_zoom, 1.6f, 1e-5);
    // Without the low bit the same button code is a release, which ends the drag.
    map->OnMouseButton(0x10, 0, 0, 0);
    EXPECT_EQ(map->m_drag, 0);
    map->SetLocked(true);
    // Locking is a value of m_drag itself, so a press that would start a drag must leave the 10 in
    // place.
    map->OnMouseButton(0x20 | 1, 0, 100, 100);
    EXPECT_EQ(map->m_drag, 10);
}

// The navmap element: its attributes and callbacks.
int s_calls = 0;
// The callbacks are lambdas turned into plain function pointers and cannot capture, so they report
// through this string and the counter. SetUp resets both for each test.
std::string s_last;

// Adds an opened IUP with the navmap class on top of the map fixture. The base SetUp runs first
// and the base TearDown last, so the supervisor and the Lua state outlive IUP.
class NavmapTest : public MapTest {
protected:
    CharCellKeeper cell;  // IupOpen measures it from the fonts
    void SetUp() override
    {
        MapTest::SetUp();
        // The skip in MapTest::SetUp returns from that function alone, so it has to be noticed
        // here again.
        if (!sup)
            return;
        iupkrCreateTables();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
        IupOpen();
        IupNavmapOpen();
        s_calls = 0;
        s_last.clear();
    }
    void TearDown() override
    {
        if (!sup)
            return;
        IupClose();
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupkrDestroyTables();
        MapTest::TearDown();
    }
    const IupDriver* m_previous = nullptr;
};

TEST_F(NavmapTest, AttributesByPrefixAndCallbackArguments)
{
    // The cell (1, 11) gets the id 1 * 16 + 11 + 1 = 28, used throughout this test.
    dir.Write("maps/s.lua", SectorMap({{0, 0}, {0, 5}, {1, 11}}));
    Ihandle* e = IupNavmap();
    ASSERT_NE(e, nullptr);
    ZRiupNavmap* nav = iupkrNavmapOf(e);
    ASSERT_NE(nav, nullptr);
    IupStoreAttribute(e, "SECTORMAPFILE", "maps/s.lua");  // matched on its first 9 characters
    EXPECT_EQ(nav->m_map.m_mode, 2);
    ASSERT_NE(nav->m_map.Item(28), nullptr);  // system 0: the ids themselves
    IupStoreAttribute(e, "LOCKED", "YES");
    EXPECT_EQ(nav->m_map.m_drag, 10);
    // LOCK and LOCKED reach the same setting, since the name is matched by its beginning.
    IupStoreAttribute(e, "LOCK", "NO");
    EXPECT_EQ(nav->m_map.m_drag, 0);
    IupStoreAttribute(e, "CLICKEDID", "6");
    EXPECT_EQ(nav->m_map.m_clicked, 6u);
    IupStoreAttribute(e, "COLOR28", "255 255 255");
    EXPECT_FLOAT_EQ(nav->m_map.Item(28)->color[3], 0.6f);
    EXPECT_FLOAT_EQ(nav->m_map.Item(28)->color[0], 1.0f);
    IupStoreAttribute(e, "COLOR28", nullptr);  // no value: colours from empty text (black)
    EXPECT_FLOAT_EQ(nav->m_map.Item(28)->color[0], 0.0f);
    // The dimmed colour has an alpha of 0.25, against 0.6 for the normal one.
    EXPECT_FLOAT_EQ(nav->m_map.Item(28)->dim[3], 0.25f);

    // The lambda's parameters differ from those of Icallback, so its type is cast away for the
    // registration; the caller must cast back to exactly (Ihandle*, int, int).
    IupSetFunction("enter", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(+[](Ihandle*, int a, int b) {
                       s_last = std::to_string(a) + "," + std::to_string(b);
                       return ++s_calls;
                   })));
    IupSetFunction("over", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(+[](Ihandle*, int k, char* d) {
                       s_last = std::to_string(k) + ":" + (d ? d : "(none)");
                       return ++s_calls;
                   })));
    IupSetFunction("click", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(+[](Ihandle*, int k, char* s) {
                       s_last = std::to_string(k) + "[" + s + "]";
                       return ++s_calls;
                   })));
    // The attributes hold the names registered above, not the functions, and entering and leaving
    // share one function.
    IupSetAttribute(e, "ENTERITEM_CB", "enter");
    IupSetAttribute(e, "LEAVEITEM_CB", "enter");
    IupSetAttribute(e, "MOUSEOVER_CB", "over");
    IupSetAttribute(e, "CLICK_CB", "click");
    // The key 28 is 1 * 16 + 12 and arrives as the two numbers 12 and 1.
    nav->OnCommand(0, ZRMAP_ENTERITEM, 28, 0, 0);
    EXPECT_EQ(s_last, "12,1");
    nav->OnCommand(0, ZRMAP_LEAVEITEM, -1, 0, 0);
    EXPECT_EQ(s_last, "-1,0");
    // The item has no description in the file, so the loader's placeholder arrives.
    nav->OnCommand(0, ZRMAP_CURSOR, 28, 0, 0);
    EXPECT_EQ(s_last, "28:(no desc)");
    // No item has the key 99: the callback still runs, with a null description.
    nav->OnCommand(0, ZRMAP_CURSOR, 99, 0, 0);
    EXPECT_EQ(s_last, "99:(none)");
    // The id becomes the callback's number, while the code and the value shape the status text:
    // this pair puts both L and J in it, the click with 13 below neither.
    nav->OnCommand(6, ZRMAP_LONGPRESS, 8032, 0, 0);
    EXPECT_EQ(s_last.substr(0, 2), "6[");
    EXPECT_NE(s_last.find('L'), std::string::npos);
    EXPECT_NE(s_last.find('J'), std::string::npos);
    nav->OnCommand(6, ZRMAP_CLICK, 13, 0, 0);
    EXPECT_EQ(s_last.find('L'), std::string::npos);
    EXPECT_EQ(s_last.find('J'), std::string::npos);
    // One call for each of the six commands, as each lambda returns the raised counter.
    EXPECT_EQ(s_calls, 6);
    IupDestroy(e);
}

TEST_F(NavmapTest, NaturalSizeAndTheJoyButtonOnAnEmptyMap)
{
    Ihandle* e = IupNavmap();
    EXPECT_EQ(iupCpiSetNaturalSize(e), 3);
    EXPECT_EQ(e->naturalwidth, 512);
    ZRiupNavmap* nav = iupkrNavmapOf(e);
    EXPECT_EQ(nav->OnKey(8032, 1, 0), 1);
    // The key handled by the element leaves the focus on the map inside it.
    EXPECT_EQ(CmdTarget::GetFocus(), &nav->m_map);
    // The focus is given up before the element is destroyed together with its map, so it does not
    // stay on a dead object.
    nav->m_map.KillFocus();
    IupDestroy(e);
}

}  // namespace
