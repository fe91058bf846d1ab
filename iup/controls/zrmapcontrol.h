// ZRMapControl: the navigation maps, the universe map (star systems and their jump links) and
// the sector map of one system (a 16 x 16 grid). A map description file (Lua) gives the items,
// links and background; the control places one child widget per thing in map units, pans and
// zooms the view, moves a keyboard cursor over the items, marks a current and a clicked item,
// shows a travel path and tells its owner about hovering, cursor moves and clicks.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "zr/zriface/gdialog.h"

class ZRButton;
class ZR2DLine;
struct lua_State;

// The notification codes to the owner.
enum : int {
    ZRMAP_CLICK = 1000,       // (item key, the click's value)
    ZRMAP_LONGPRESS = 1001,   // (item key, the long press's value)
    ZRMAP_CURSOR = 65519,     // (map id, item key): the cursor moved or the pointer entered a marker
    ZRMAP_ENTERITEM = 65518,  // (map id, item key)
    ZRMAP_LEAVEITEM = 65517,  // (map id, item key, or -1 when the pointer left the map)
};

struct ZRMapItem {
    float position[3] = {0, 0, 0};  // map units, x and y re-centred
    float color[4] = {0, 0, 0, 1};
    float dim[4] = {0, 0, 0, 1};
    float faction = 0;
    char* desc = nullptr;  // owned
    char* icon = nullptr;  // owned, or none
    char label[16] = {};
    float labeloffset[3] = {0, 0, 0};
    int32_t id = 0;
    ZRButton* marker = nullptr;
};

struct ZRMapPlaced {
    ZRWnd* widget = nullptr;
    float origin[3] = {0, 0, 0};
    float extent[3] = {0, 0, 0};
};

class ZRMapControl : public GDialog {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    ZRMapControl(CmdTarget* owner, ZRWnd* parent);
    ~ZRMapControl() override;

    // Replaces the whole content: 1, or -1 when the file cannot be run or gives no items.
    int LoadMap(int mode, const char* file, unsigned system);
    // Shows a travel path of sector ids (the caller clears the previous one first).
    void SetPath(const int* ids, int count);
    void ClearPath();
    void SetClicked(uint32_t key);
    void SetCurrent(uint32_t key);
    // (r, g, b): the item's colours and its marker's.
    void SetItemColor(uint32_t key, const float* rgb);
    void SetLocked(bool locked) { m_drag = locked ? 10 : 0; }
    void RefreshHighlights();
    void UpdateLayout();
    // Deletes all content; answers whether the focus was the map or one of its children.
    bool ClearItems();
    // The smallest item key (kNone without items).
    uint32_t SmallestKey() const { return m_itemmap.empty() ? kNone : m_itemmap.begin()->first; }
    ZRMapItem* Item(uint32_t key);

    void SetSize(float width, float height) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override {}
    void OnMouseLeave() override;
    CmdTarget* SetFocus() override;

    ZRMapItem* m_items = nullptr;
    int m_itemcount = 0;
    float m_bounds[4] = {0, 0, 0, 0};  // minimum x, minimum y, maximum x, maximum y
    std::vector<int> m_links;          // pairs of 0-based item indices
    std::vector<ZRMapPlaced*> m_linklines;  // 2k: the line of link k; 2k + 1 empty
    std::map<uint32_t, ZRMapItem*> m_itemmap;
    std::vector<ZRMapPlaced*> m_placed;
    std::vector<ZRWnd*> m_pathoverlays;
    float m_pan[3] = {0, 0, 0};
    float m_center[3] = {0, 0, 0};
    float m_zoom = 1;
    float m_lastx = 0, m_lasty = 0;
    int m_drag = 0;  // 0 idle, 1 panning, 2 zooming, 10 locked
    int m_mode = 0;  // 1 universe, 2 sector
    uint32_t m_cursor = 0;
    unsigned m_system = 0;
    uint32_t m_current = kNone;
    uint32_t m_clicked = kNone;

private:
    ZRMapPlaced* Place(ZRWnd* widget, float x, float y, float z, float w, float h, float d);
    void Notify(uint64_t id, int code, intptr_t value);
    void FocusItem(uint32_t key);
    bool ReadMap(lua_State* L, int table);
};
