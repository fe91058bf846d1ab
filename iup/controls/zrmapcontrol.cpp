/*
 * Builds a map that can be panned and zoomed from a table returned by a Lua file, and turns input
 * on its markers into notices to the owner. LoadMap clears the old map, has ReadMap create the
 * widgets in a protected call, then fits the view. Place records a widget with its rectangle in
 * map units, and UpdateLayout turns these rectangles into pixels when the view changes. Mode 2
 * keys items by id and system, other modes by list index; clicks, cursor and highlights use those
 * keys. SetPath draws a route over a loaded map and ClearPath takes it away.
 */
#include "iup/controls/zrmapcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "commonlua/luacall.h"
#include "iup/controls/iupkr_gamectl.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "zr/fx/fxinfo.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"

namespace {

// Key codes.
enum : int {
    kTab = 9,
    kEscape = 27,
    kLeft = 3868,
    kRight = 3869,
    kUp = 3870,
    kDown = 3871,
    kPadUp = 7955,
    kPadDown = 7956,
    kPadLeft = 7957,
    kPadRight = 7958,
    kJoyA = 8032,
    kJoyB = 8033,
    kJoyX = 8035,
    kL1 = 8038,
    kR1 = 8039,
};

constexpr uint32_t kWantsLongPress = 0x20000000u;
constexpr float kUnits = 20.0f;  // map units per file unit

void Copy4(float* dst, float r, float g, float b, float a)
{
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}

void Linear(float r, float g, float b, float a, float* out)
{
    const float in[4] = {r, g, b, a};
    SRGBToLinear(in, out);
}

// Besides storing the colour this raises a bit in the button's state word; SetNormal only stores
// its colour.
void SetHover(ZRButton* b, float r, float g, float bl, float a)
{
    Copy4(b->m_hotframe, r, g, bl, a);
    b->m_stateword |= ZRButton::kHotFrameColourSet;
}

void SetNormal(ZRButton* b, float r, float g, float bl, float a) { Copy4(b->m_normalframe, r, g, bl, a); }

void SetInt(ZRWnd* w, int id, int v)
{
    ZRAttrValue value{};
    value.i = v;
    w->SetAttr(id, &value);
}

// Widgets go with their capture and focus released first.
void DeleteWidget(ZRWnd* w)
{
    if (!w)
        return;
    iupkrGameCtlLetGo(w);
    delete w;
}

ZR2DLine* Line(int kind, ZRMapControl* map)
{
    auto* line = new ZR2DLine(kind, map, map);
    line->SetDisabled(1);
    return line;
}

void SetLineStyle(ZR2DLine* line, const float* color, float width)
{
    line->m_material.diffuse = gcolor(color[0], color[1], color[2], color[3]);
    // Callers give the full width: 3 is stored as 1.5.
    line->m_halfwidth = width / 2;
}

float Length(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns false and leaves out untouched when the field is nil, so callers preload it with their
// default. With scale 20 an x of 3 comes out as 60.
bool Vector(lua_State* L, int table, const char* field, float* out, float scale)
{
    lua_getfield(L, table, field);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const gvector& v = CheckGVector(L, -1);
    out[0] = v.x * scale;
    out[1] = v.y * scale;
    out[2] = v.z * scale;
    lua_pop(L, 1);
    return true;
}

// The result is a heap copy that the caller must free, because Lua may collect its own string
// after the pop. lua_isstring accepts numbers too; other types give null.
char* StringField(lua_State* L, int table, const char* field)
{
    lua_getfield(L, table, field);
    char* s = lua_isstring(L, -1) ? strdup(lua_tostring(L, -1)) : nullptr;
    lua_pop(L, 1);
    return s;
}

// Carries the input and the result through the single pointer that lua_cpcall hands to its
// function.
struct ReadArgs {
    ZRMapControl* map;
    int ref;  // the description table in the registry
    bool ok;
};

}  // namespace

ZRMapControl::ZRMapControl(CmdTarget* owner, ZRWnd* parent) : GDialog(owner, parent)
{
    m_inputflag = 1;
}

ZRMapControl::~ZRMapControl()
{
    // ClearPath needs m_placed and m_linklines still filled, so it runs before ClearItems deletes
    // the rest.
    ClearPath();
    ClearItems();
    if (CmdTarget::GetCapture() == this)
        ReleaseCapture();
}

// Uses find because operator[] would insert a null entry for an unknown key, and RefreshHighlights
// dereferences every entry.
ZRMapItem* ZRMapControl::Item(uint32_t key)
{
    auto i = m_itemmap.find(key);
    return i == m_itemmap.end() ? nullptr : i->second;
}

void ZRMapControl::Notify(uint64_t id, int code, intptr_t value)
{
    if (m_owner)
        m_owner->OnCommand(id, code, value, 0, 0);
}

// Takes a rectangle in map units; the record stays in m_placed until ClearItems or ClearPath
// deletes it. Extents may be negative, as for a link that runs left, so both ends enter the
// bounds: x 50 with w -80 gives a minimum of -30.
ZRMapPlaced* ZRMapControl::Place(ZRWnd* widget, float x, float y, float z, float w, float h, float d)
{
    auto* p = new ZRMapPlaced;
    p->widget = widget;
    p->origin[0] = x;
    p->origin[1] = y;
    p->origin[2] = z;
    p->extent[0] = w;
    p->extent[1] = h;
    p->extent[2] = d;
    m_placed.push_back(p);
    m_bounds[0] = std::min({m_bounds[0], x, x + w});
    m_bounds[1] = std::min({m_bounds[1], y, y + h});
    m_bounds[2] = std::max({m_bounds[2], x, x + w});
    m_bounds[3] = std::max({m_bounds[3], y, y + h});
    return p;
}

// Returns whether the map or one of its widgets had the focus, so that LoadMap can hand it to the
// new map. Each widget is compared before DeleteWidget makes it give the focus up.
bool ZRMapControl::ClearItems()
{
    bool focused = CmdTarget::GetFocus() == this;
    for (ZRMapPlaced* p : m_placed) {
        if (CmdTarget::GetFocus() == p->widget)
            focused = true;
        DeleteWidget(p->widget);
        delete p;
    }
    m_placed.clear();
    // The overlays were deleted with m_placed above; pointers left here would make ClearPath
    // delete them twice.
    m_pathoverlays.clear();
    for (int i = 0; i < m_itemcount; ++i) {
        std::free(m_items[i].desc);
        std::free(m_items[i].icon);
    }
    delete[] m_items;
    m_items = nullptr;
    m_itemcount = 0;
    m_links.clear();
    m_linklines.clear();
    // Its values point into m_items, so it has to be emptied together with the array.
    m_itemmap.clear();
    std::fill(m_bounds, m_bounds + 4, 0.0f);
    m_current = m_clicked = kNone;
    return focused;
}

// Undoes both forms of SetPath: the overlay widgets of mode 2 are deleted, and the link lines
// recoloured in mode 1 get their plain look back.
void ZRMapControl::ClearPath()
{
    for (ZRWnd* w : m_pathoverlays) {
        // The placed record goes before the widget, or the next UpdateLayout would reach a deleted
        // widget. The search stops after erase, which invalidates the iterator.
        for (auto i = m_placed.begin(); i != m_placed.end(); ++i)
            if ((*i)->widget == w) {
                delete *i;
                m_placed.erase(i);
                break;
            }
        DeleteWidget(w);
    }
    m_pathoverlays.clear();
    float blue[4];
    Linear(0.02f, 0.6f, 0.9f, 1, blue);
    for (ZRMapPlaced* p : m_linklines) {
        if (!p)
            continue;
        auto* line = static_cast<ZR2DLine*>(p->widget);
        SetLineStyle(line, blue, 2);
        line->SetImage(nullptr);
    }
}

// Reads the description table at index table into the map (in a protected call: the vector
// fields raise Lua errors for other types).
bool ZRMapControl::ReadMap(lua_State* L, int table)
{
    // Slot 1 of the table is the list of items and slot 2 a flat list of links; the named fields
    // describe the background and the label size.
    lua_rawgeti(L, table, 1);
    const int list = lua_gettop(L);
    const int n = int(lua_objlen(L, list));
    // Array and count go into the members before any field is read, so that ClearItems can free
    // them when a Lua error leaves this function early.
    m_items = new ZRMapItem[size_t(n > 0 ? n : 0)];
    m_itemcount = n;
    for (int i = 0; i < n; ++i) {
        ZRMapItem& it = m_items[i];
        lua_rawgeti(L, list, i + 1);
        const int entry = lua_gettop(L);
        // An entry that is not a table still takes its place as an item, so the numbers in the
        // link list keep matching.
        if (lua_istable(L, entry)) {
            Vector(L, entry, "position", it.position, kUnits);
            Vector(L, entry, "label_offset", it.labeloffset, kUnits);
            float c[3] = {0, 0, 0};
            Vector(L, entry, "color", c, 1);
            Linear(c[0], c[1], c[2], 1, it.color);
            lua_getfield(L, entry, "faction");
            it.faction = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
            lua_getfield(L, entry, "id");
            it.id = int32_t(static_cast<long long>(lua_tonumber(L, -1)));
            lua_pop(L, 1);
            it.desc = StringField(L, entry, "desc");
            it.icon = StringField(L, entry, "icon");
            if (char* label = StringField(L, entry, "label")) {
                std::snprintf(it.label, sizeof it.label, "%s", label);
                std::free(label);
            }
        }
        // Even the fallback is a heap copy, as ClearItems frees every desc.
        if (!it.desc)
            it.desc = strdup("(no desc)");
        for (int k = 0; k < 4; ++k)
            it.dim[k] = it.color[k] * 0.4f;
        // Ten units on each side leave room for a 20-unit icon. The bounds are min x, min y, max
        // x, max y and start at 0, so the file's origin lies inside them too.
        m_bounds[0] = std::min(m_bounds[0], it.position[0] - 10);
        m_bounds[1] = std::min(m_bounds[1], it.position[1] - 10);
        m_bounds[2] = std::max(m_bounds[2], it.position[0] + 10);
        m_bounds[3] = std::max(m_bounds[3], it.position[1] + 10);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    // Shifts the items so that the middle of their bounds is at 0. Bounds of 0 to 210 give cx 105,
    // and an item at 200 moves to 95.
    const float cx = (m_bounds[0] + m_bounds[2]) / 2, cy = (m_bounds[1] + m_bounds[3]) / 2;
    for (int i = 0; i < n; ++i) {
        m_items[i].position[0] -= cx;
        m_items[i].position[1] -= cy;
    }
    m_bounds[0] -= cx;
    m_bounds[2] -= cx;
    m_bounds[1] -= cy;
    m_bounds[3] -= cy;

    lua_rawgeti(L, table, 2);
    if (lua_istable(L, -1)) {
        const int m = int(lua_objlen(L, -1));
        // Links are pairs of 1-based item numbers, stored 0-based. With an odd count the missing
        // partner reads as nil, becomes 0 and then -1, and the pair is skipped when the lines are
        // made.
        for (int i = 0; i < m; i += 2) {
            lua_rawgeti(L, -1, i + 1);
            lua_rawgeti(L, -2, i + 2);
            m_links.push_back(int(lua_tonumber(L, -2)) - 1);
            m_links.push_back(int(lua_tonumber(L, -1)) - 1);
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);

    float bgcolor[3] = {0, 0, 0};
    Vector(L, table, "bgcolor", bgcolor, 1);
    float fontsize[3] = {0.025f, 1.0f / 15, 0};
    Vector(L, table, "fontsize", fontsize, 1);
    // The default comes from bounds that are already shifted, so only a bgpos read from the file
    // has the centre subtracted.
    float bgpos[3] = {m_bounds[0], m_bounds[1], 0};
    if (Vector(L, table, "bgpos", bgpos, kUnits)) {
        bgpos[0] -= cx;
        bgpos[1] -= cy;
    }
    float bgsize[3] = {m_bounds[2] - m_bounds[0], m_bounds[3] - m_bounds[1], 0};
    Vector(L, table, "bgsize", bgsize, kUnits);

    lua_getfield(L, table, "bg");
    if (lua_isstring(L, -1)) {
        std::string name = lua_tostring(L, -1);
        // A name without .jpg gets the extension from the database entry, or dds if there is none:
        // "stars" becomes "stars.dds".
        if (name.find(".jpg") == std::string::npos) {
            const char* ext = nullptr;
            if (g_fxInfoDatabase)
                if (FXInfoItem* info = g_fxInfoDatabase->FindItem("map_bg_info"))
                    ext = info->GetParam("fileExtension");
            name += std::string(".") + (ext ? ext : "dds");
        }
        auto* icon = new ZRIcon(name.c_str(), this, this);
        icon->SetDisabled(1);
        float tint[4];
        Linear(bgcolor[0], bgcolor[1], bgcolor[2], 1, tint);
        icon->m_material.diffuse = gcolor(tint[0], tint[1], tint[2], tint[3]);
        lua_getfield(L, table, "bgblend");
        const char* blend = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        const int flags = std::strcmp(blend, "one") == 0             ? 3
                          : std::strcmp(blend, "srcalpha") == 0      ? 33
                          : std::strcmp(blend, "premultiplied") == 0 ? 8193
                          : std::strcmp(blend, "oneone") == 0        ? 1025
                          : std::strcmp(blend, "destcolor") == 0     ? 65
                                                                     : 0;
        // The pop waits until the comparisons are done, because blend points into the string on
        // the stack.
        lua_pop(L, 1);
        SetInt(icon, 71, flags);
        Place(icon, bgpos[0], bgpos[1], bgpos[2], bgsize[0], bgsize[1], bgsize[2]);
    }
    lua_pop(L, 1);

    // Links naming no item are skipped (their line slots stay empty).
    for (size_t k = 0; k + 1 < m_links.size(); k += 2) {
        const int a = m_links[k], b = m_links[k + 1];
        if (a < 0 || a >= n || b < 0 || b >= n) {
            // Each link takes two slots here, as in m_links, so that an index found in one array
            // is valid in the other; SetPath relies on this.
            m_linklines.push_back(nullptr);
            m_linklines.push_back(nullptr);
            continue;
        }
        const float* pa = m_items[a].position;
        const float* pb = m_items[b].position;
        ZR2DLine* line = Line(1, this);
        line->m_texturelength = Length(pa, pb) / 640;
        line->m_halfwidth = 1;
        m_linklines.push_back(Place(line, pa[0], pa[1], pa[2], pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]));
        m_linklines.push_back(nullptr);
    }

    for (int i = 0; i < n; ++i) {
        ZRMapItem& it = m_items[i];
        const float x = it.position[0], y = it.position[1], z = it.position[2];
        for (int k = 0; k < 4; ++k)
            it.dim[k] = it.color[k] * 0.4f;
        if (it.icon) {
            auto* icon = new ZRIcon(it.icon, this, this);
            icon->SetDisabled(1);
            icon->m_material.diffuse = gcolor(1, 1, 1, 1);
            SetInt(icon, 0, 0);
            SetInt(icon, 71, 33);
            Place(icon, x - 10, y - 10, z, 20, 20, 0);
        }
        ZRButton* marker = nullptr;
        uint32_t key;
        if (m_mode == 2) {
            it.color[3] = 0.4f;
            it.dim[3] = 0;
            marker = new ZRButton(nullptr, this, this, nullptr);
            SetInt(marker, 0, 0);
            marker->m_flags |= kWantsLongPress;
            SetHover(marker, it.color[0], it.color[1], it.color[2], 0.4f);
            SetNormal(marker, 0.4f * it.color[0], 0.4f * it.color[1], 0.4f * it.color[2], 0);
            Place(marker, x - 10, y - 10, z, 20, 20, 0);
            // Each system gets a block of 256 keys: id 5 in system 3 gives 773, and SetPath
            // recovers the system as (773 - 1) / 256 = 3.
            key = uint32_t(it.id) + m_system * 256u;
        } else {
            // Outside mode 2 the resting colour is all zero, and SetClicked restores it from dim
            // when another item is clicked.
            Copy4(it.dim, 0, 0, 0, 0);
            if (it.label[0]) {
                const float height = fontsize[1];
                auto* text = new CTextDraw(it.label, this, this, 0, 0, height);
                text->SetDisabled(1);
                const float w = text->MeasureText(-1);
                // Half the measured width is taken off to centre the text on its offset point.
                Place(text, x + it.labeloffset[0] - w / 2, y + it.labeloffset[1] - 0.4f * height,
                      z + it.labeloffset[2], w, height, fontsize[2]);
            }
            marker = new ZRButton(nullptr, this, this, "images/nav_selection.png");
            SetInt(marker, 0, 128);
            SetHover(marker, 0, 1, 0, 1);
            SetNormal(marker, 0, 0, 0, 0);
            Place(marker, x - 15, y - 15, z, 30, 30, 0);
            key = uint32_t(i);
        }
        ZRAttrValue zero{};
        static float s_zero[3] = {0, 0, 0};
        // Static, so that the pointer handed over stays valid after this function returns.
        zero.p = s_zero;
        marker->SetAttr(61, &zero);
        SetInt(marker, 71, 33);
        marker->NoOpSetter(0);
        SetInt(marker, 69, 0);
        // The marker's id is its key; OnCommand uses the id of a button notice directly to find
        // the item.
        marker->m_id = key;
        it.marker = marker;
        // If two items share a key the later one takes the entry, and the earlier marker stays
        // placed but can't be looked up.
        m_itemmap[key] = &it;
    }

    if (m_mode == 2) {
        m_flags |= kWantsLongPress;
        // Copied first because the Place calls below widen m_bounds: the titles lie outside the
        // grid.
        const float minx = m_bounds[0], miny = m_bounds[1];
        const float width = m_bounds[2] - m_bounds[0], height = m_bounds[3] - m_bounds[1];
        const float sx = width / 16, sy = height / 16;
        float grey[4];
        Linear(0.4f, 0.4f, 0.4f, 1, grey);
        // Sixteen cells need 17 lines in each direction.
        for (int k = 0; k <= 16; ++k) {
            ZR2DLine* line = Line(0, this);
            SetLineStyle(line, grey, 1);
            Place(line, minx, miny + float(k) * sy, 0, width, 0, 0);
        }
        for (int k = 0; k <= 16; ++k) {
            ZR2DLine* line = Line(0, this);
            SetLineStyle(line, grey, 1);
            Place(line, minx + float(k) * sx, miny, 0, 0, height, 0);
        }
        for (int k = 0; k < 16; ++k) {
            const char letter[2] = {char('A' + k), 0};
            auto* label = new ZRLabel(letter, this, this);
            label->SetDisabled(1);
            Place(label, minx + float(k) * sx, miny - sy, 0, 20, 20, 0);
        }
        for (int j = 1; j <= 16; ++j) {
            char number[8];
            std::snprintf(number, sizeof number, "%u", unsigned(j));
            auto* label = new ZRLabel(number, this, this);
            label->SetDisabled(1);
            if (label->m_text)
                label->m_text->SetWordWrap(false);
            // For number 1 the two sy terms cancel, so it starts level with miny, where the first
            // row begins.
            Place(label, minx - sx, miny - sy + float(j) * sy, 0, 20, 20, 0);
        }
        m_bounds[2] += 2;
        m_bounds[3] += 2;
    } else {
        m_flags &= ~kWantsLongPress;
    }
    return true;
}

// Returns 1 on success and -1 on failure. The old map is cleared before anything is checked, so a
// failed load leaves the control empty.
int ZRMapControl::LoadMap(int mode, const char* file, unsigned system)
{
    ClearMouseOver();
    const bool focused = ClearItems();
    ClearPath();
    m_mode = mode;
    m_system = system;
    lua_State* L = g_luaState;
    if (!L || !file) {
        if (GameLog* log = GetGameLog())
            log->Printf("Unable to load map(%u,%s)!\n", unsigned(mode), file ? file : "(null)");
        return -1;
    }
    // Remembered so that the exits below can drop however many values the file left on the stack.
    const int top = lua_gettop(L);
    if (LuaRunFile(L, file) != 0) {
        if (GameLog* log = GetGameLog())
            log->Printf("Unable to load map(%u,%s)!\n", unsigned(mode), file);
        lua_settop(L, top);
        return -1;
    }
    // The last result is dropped: the value below it is the description.
    if (lua_gettop(L) > top)
        lua_pop(L, 1);
    if (lua_gettop(L) <= top || !lua_istable(L, -1)) {
        lua_settop(L, top);
        return -1;
    }
    lua_rawgeti(L, -1, 1);
    const bool items = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!items) {
        lua_settop(L, top);
        return -1;
    }
    // lua_cpcall starts its function with only the user pointer on the stack, so the table travels
    // through the registry. luaL_ref pops the copy pushed here.
    lua_pushvalue(L, -1);
    ReadArgs args{this, luaL_ref(L, LUA_REGISTRYINDEX), false};
    const int status = lua_cpcall(
        L,
        [](lua_State* S) -> int {
            auto* a = static_cast<ReadArgs*>(lua_touserdata(S, 1));
            lua_settop(S, 0);
            lua_rawgeti(S, LUA_REGISTRYINDEX, a->ref);
            a->ok = a->map->ReadMap(S, 1);
            return 0;
        },
        &args);
    // Released before the status is tested, so that success and failure both give the reference
    // back.
    luaL_unref(L, LUA_REGISTRYINDEX, args.ref);
    if (status != 0) {
        if (GameLog* log = GetGameLog())
            log->Printf("Unable to load map(%u,%s)! %s\n", unsigned(mode), file,
                              lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
        lua_settop(L, top);
        // An error can stop ReadMap halfway; this removes the widgets it had already created.
        ClearItems();
        return -1;
    }
    lua_settop(L, top);

    // The centre is computed again because Place may have widened the bounds, for example with a
    // large background.
    m_center[0] = (m_bounds[0] + m_bounds[2]) / 2;
    m_center[1] = (m_bounds[1] + m_bounds[3]) / 2;
    m_center[2] = 0;
    m_pan[0] = -m_center[0];
    m_pan[1] = -m_center[1];
    m_pan[2] = 0;
    // The smaller ratio fits both directions: a map of 1000 by 500 in a window of 800 by 600 gives
    // min(1.2, 0.8) = 0.8. UpdateLayout then holds the zoom between 0.5 and 4.
    m_zoom = std::min(m_height / (m_bounds[3] - m_bounds[1]), m_width / (m_bounds[2] - m_bounds[0]));
    UpdateLayout();
    if (mode != 1 && focused && !m_itemmap.empty()) {
        m_cursor = SmallestKey();
        Notify(m_id, ZRMAP_CURSOR, intptr_t(m_cursor));
        FocusItem(m_cursor);
    }
    return 1;
}

void ZRMapControl::UpdateLayout()
{
    m_zoom = std::clamp(m_zoom, 0.5f, 4.0f);
    const float X = m_x, Y = m_y, W = m_width, H = m_height;
    const float hw = std::floor(W / 2), hh = std::floor(H / 2);
    // Pan and bounds are in map units and the window in pixels, hence the division by zoom. These
    // four checks keep empty space from opening at an edge. With W 800, zoom 2, bounds -400 to 400
    // and pan 300, the left edge would be at -100, to the right of -200, so pan drops to 200.
    if (m_bounds[0] + m_pan[0] > -hw / m_zoom)
        m_pan[0] = -hw / m_zoom - m_bounds[0];
    if (m_bounds[2] + m_pan[0] < (W - hw) / m_zoom)
        m_pan[0] = (W - hw) / m_zoom - m_bounds[2];
    if (m_bounds[1] + m_pan[1] > -hh / m_zoom)
        m_pan[1] = -hh / m_zoom - m_bounds[1];
    if (m_bounds[3] + m_pan[1] < (H - hh) / m_zoom)
        m_pan[1] = (H - hh) / m_zoom - m_bounds[3];
    // Has to come last: a map narrower than the window cannot reach both edges, so it is centred
    // in that direction instead.
    if ((m_bounds[2] - m_bounds[0]) * m_zoom < W)
        m_pan[0] = -m_center[0];
    if ((m_bounds[3] - m_bounds[1]) * m_zoom < H)
        m_pan[1] = -m_center[1];
    for (ZRMapPlaced* p : m_placed) {
        const float* o = p->origin;
        const float* e = p->extent;
        // Both edges are rounded and the size is their difference, so widgets that share an edge
        // in map units also meet in pixels. A link that runs left or up gets a negative size.
        const float left = std::floor((m_pan[0] + o[0]) * m_zoom + X + W / 2);
        const float top = std::floor((m_pan[1] + o[1]) * m_zoom + Y + H / 2);
        const float right = std::floor((o[0] + m_pan[0] + e[0]) * m_zoom + X + W / 2);
        const float bottom = std::floor((o[1] + m_pan[1] + e[1]) * m_zoom + Y + H / 2);
        p->widget->SetPos(left, top);
        p->widget->SetSize(right - left, bottom - top);
        ZRAttrValue size{};
        // Set again on each layout because the pixel height changes with the zoom.
        size.f = bottom - top;
        p->widget->SetAttr(28, &size);
    }
}

void ZRMapControl::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    UpdateLayout();
}

// The qualified call runs the base version directly and bypasses any override in the button. An
// unknown key changes nothing.
void ZRMapControl::FocusItem(uint32_t key)
{
    if (ZRMapItem* it = Item(key))
        if (it->marker)
            it->marker->CmdTarget::SetFocus();
}

// Focus given to the map moves on to the marker with the smallest key; an empty map keeps it. The
// previous holder is read before FocusItem replaces it.
CmdTarget* ZRMapControl::SetFocus()
{
    if (m_itemmap.empty())
        return CmdTarget::SetFocus();
    m_cursor = SmallestKey();
    Notify(m_id, ZRMAP_CURSOR, intptr_t(m_cursor));
    CmdTarget* previous = CmdTarget::GetFocus();
    FocusItem(m_cursor);
    return previous;
}

void ZRMapControl::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    // Leaving the map itself reports -1, whereas leaving a marker reports its key.
    Notify(m_id, ZRMAP_LEAVEITEM, -1);
}

int ZRMapControl::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    switch (code) {
    case 128:
    case 176:
        // The click is recorded and highlighted before the owner hears of it. The owner gets the
        // item's key as the sender id here, while the hover notices below carry the map's id and
        // put the key in the value.
        m_cursor = uint32_t(id);
        SetClicked(uint32_t(id));
        Notify(id, code == 128 ? ZRMAP_CLICK : ZRMAP_LONGPRESS, value);
        return 0;
    case 159:
        // Hovering reports a cursor position but leaves m_cursor, from which the arrow keys step,
        // where it was.
        Notify(m_id, ZRMAP_CURSOR, intptr_t(uint32_t(id)));
        Notify(m_id, ZRMAP_ENTERITEM, intptr_t(uint32_t(id)));
        return 0;
    case 160:
        Notify(m_id, ZRMAP_LEAVEITEM, intptr_t(uint32_t(id)));
        return 0;
    default:
        ZRWnd::OnCommand(id, code, value, x, y);
    }
    return 0;
}

int ZRMapControl::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    if ((flags & 8) || m_drag == 10)
        return GDialog::OnMouseButton(flags, modifiers, x, y);
    // The next button event handled here ends a pan (1) or zoom (2) drag and gives the capture
    // back.
    if (m_drag == 1 || m_drag == 2) {
        m_drag = 0;
        ReleaseCapture();
        return 1;
    }
    if (flags & 0x80) {
        m_zoom += 0.1f;
        UpdateLayout();
        return 1;
    }
    if (flags & 0x40) {
        m_zoom -= 0.1f;
        UpdateLayout();
        return 1;
    }
    if (flags & 1) {
        // OnMouseMove works with differences, so a drag needs its starting point.
        m_lastx = x;
        m_lasty = y;
        if (flags & 0x20)
            m_drag = 1;
        else if (flags & 0x10)
            m_drag = 2;
        SetCapture();
    }
    return 1;
}

int ZRMapControl::OnMouseMove(unsigned flags, float x, float y)
{
    if (m_drag == 1) {
        // Dividing by zoom lets the map keep up with the pointer: 50 pixels at zoom 2 are 25 map
        // units.
        m_pan[0] += (x - m_lastx) / m_zoom;
        m_pan[1] += (y - m_lasty) / m_zoom;
    } else if (m_drag == 2) {
        // Dragging 1024 pixels to the right adds 1 to the zoom, before UpdateLayout clamps it.
        m_zoom += (x - m_lastx) / 1024;
    } else {
        return GDialog::OnMouseMove(flags, x, y);
    }
    // Moved on after each step, or the next event would add the same distance again.
    m_lastx = x;
    m_lasty = y;
    UpdateLayout();
    return 1;
}

int ZRMapControl::OnKey(int key, int down, unsigned modifiers)
{
    // In VR mode these keys skip this exit and end up in the dialog's own handling.
    if (down && !g_vrMode && (key == kEscape || key == kJoyB)) {
        if (m_parent)
            m_parent->CmdTarget::SetFocus();
        return 1;
    }
    if (!down)
        return GDialog::OnKey(key, down, modifiers);
    if (key == 3942 || key == 3943 || key == kL1 || key == kR1)
        return ZRWnd::OnKey(key, down, modifiers);
    if (key == kJoyX && m_mode == 2) {
        // The dialog goes first because its handling may change m_clicked, which is read next to
        // become the cursor. If no item has that key, the cursor falls back to 0.
        GDialog::OnKey(key, down, modifiers);
        m_cursor = m_clicked;
        if (!Item(m_cursor))
            m_cursor = 0;
        Notify(m_id, ZRMAP_CURSOR, intptr_t(m_cursor));
        FocusItem(m_cursor);
        return 1;
    }
    int step = 0;
    bool back = false;
    switch (key) {
    case kLeft:
    case kPadLeft:
        step = -1;
        back = true;
        break;
    case kRight:
    case kPadRight:
        step = 1;
        break;
    case kUp:
    case kPadUp:
        step = -16;
        back = true;
        break;
    case kDown:
    case kPadDown:
        step = 16;
        break;
    // Tab leaves step at 0, which puts the focus back on the item under the cursor.
    case kTab:
        break;
    default:
        return GDialog::OnKey(key, down, modifiers);
    }
    const uint32_t k = m_cursor;
    if (m_mode == 2) {
        // Up to 16 tries in the key's direction, then 16 more from the opposite end of the
        // row or column, which end on the start itself.
        const uint32_t restart = step == -1 ? k + 16 : step == 1 ? k - 16 : step == -16 ? k + 256 : k - 256;
        // Down from key 773 tries 789, 805 and so on up to 1029, then restarts from 517 and tries
        // 533 up to 773.
        const uint32_t bases[2] = {k, restart};
        for (uint32_t base : bases) {
            for (int i = 1; i <= 16; ++i) {
                // Negative steps work because unsigned addition wraps: 773 plus the converted -16
                // is 757.
                const uint32_t candidate = base + uint32_t(step * i);
                if (Item(candidate)) {
                    m_cursor = candidate;
                    FocusItem(candidate);
                    Notify(m_id, ZRMAP_CURSOR, intptr_t(candidate));
                    return 1;
                }
                if (step == 0)
                    break;
            }
            if (step == 0)
                break;
        }
        return 1;
    }
    // Other modes step through keys 0 to 29 as a ring, with up acting as left and down as right,
    // so 29 is followed by 0. The cursor also moves onto a key that has no item; focus and notice
    // then wait until it lands on one.
    if (step != 0)
        m_cursor = back ? (k == 0 ? 29 : k - 1) : (k == 29 ? 0 : k + 1);
    if (Item(m_cursor)) {
        FocusItem(m_cursor);
        Notify(m_id, ZRMAP_CURSOR, intptr_t(m_cursor));
    }
    return 1;
}

void ZRMapControl::SetClicked(uint32_t key)
{
    if (key == m_clicked)
        return;
    if (m_mode == 2) {
        ZRMapItem* old = Item(m_clicked);
        // The current item keeps its green, so it is neither reset here nor painted yellow below.
        if (old && m_clicked != m_current && old->marker) {
            SetHover(old->marker, old->color[0], old->color[1], old->color[2], old->color[3]);
            SetNormal(old->marker, old->dim[0], old->dim[1], old->dim[2], old->dim[3]);
        }
        m_clicked = key;
        ZRMapItem* now = Item(key);
        if (now && key != m_current && now->marker) {
            SetHover(now->marker, 1, 1, 0, 0.8f);
            SetNormal(now->marker, 1, 1, 0, 0.6f);
        }
    } else {
        // This resets the old marker even if it is the current one; RefreshHighlights paints that
        // red again at the end.
        if (ZRMapItem* old = Item(m_clicked); old && old->marker)
            SetNormal(old->marker, old->dim[0], old->dim[1], old->dim[2], old->dim[3]);
        m_clicked = key;
        if (ZRMapItem* now = Item(key); now && now->marker)
            SetNormal(now->marker, 1, 1, 0, 1);
    }
    RefreshHighlights();
}

void ZRMapControl::SetCurrent(uint32_t key)
{
    m_current = key;
    RefreshHighlights();
}

// Paints only the current and the clicked marker; restoring the others is up to SetClicked and
// SetItemColor. If one item is both, mode 2 shows it as current in green, other modes as clicked
// in yellow.
void ZRMapControl::RefreshHighlights()
{
    for (auto& [key, it] : m_itemmap) {
        ZRButton* b = it->marker;
        if (!b)
            continue;
        if (m_mode == 2) {
            if (key == m_current) {
                // The green also goes into the item, because SetClicked restores mode 2 markers
                // from these two arrays.
                Copy4(it->color, 0, 1, 0, 1);
                Copy4(it->dim, 0, 1, 0, 1);
                SetHover(b, 0, 1, 0, 0.8f);
                SetNormal(b, 0, 1, 0, 0.6f);
            } else if (key == m_clicked) {
                SetHover(b, 1, 1, 0, 0.8f);
                SetNormal(b, 1, 1, 0, 0.6f);
            }
        } else if (key == m_clicked) {
            SetNormal(b, 1, 1, 0, 1);
        } else if (key == m_current) {
            SetNormal(b, 1, 0, 0, 1);
        }
    }
}

// Stores the colours as well as showing them, so that SetClicked can return to them later. The
// refresh at the end is needed because the new colour may have covered a highlight.
void ZRMapControl::SetItemColor(uint32_t key, const float* rgb)
{
    ZRMapItem* it = Item(key);
    if (!it)
        return;
    Copy4(it->color, rgb[0], rgb[1], rgb[2], 0.6f);
    Copy4(it->dim, rgb[0], rgb[1], rgb[2], 0.25f);
    if (it->marker) {
        SetHover(it->marker, rgb[0], rgb[1], rgb[2], 0.6f);
        SetNormal(it->marker, rgb[0], rgb[1], rgb[2], 0.25f);
    }
    RefreshHighlights();
}

// The ids alternate between legs inside a system and jumps to the next, so mode 2 pairs them from
// index 0 and mode 1 from index 1. With 1, 5, 300, 310, mode 1 marks the link between systems 0
// and 1 (5 to 300), while mode 2 draws 1 to 5 when showing system 0 and 300 to 310 when showing
// system 1. An earlier path is not removed here; that is ClearPath's work.
void ZRMapControl::SetPath(const int* ids, int count)
{
    float green[4];
    Linear(0, 1, 0.3f, 1, green);
    const char* kTexture = "textures/x_gradient_01.jpg";
    float t = 0;
    auto advance = [&](float length) {
        // The phase runs on from one segment to the next. A length of 96 gives v 1.5, so t goes
        // from 0 to -0.5, and a second such segment brings it to -1.
        const float v = length / 640 * 10;
        t -= v - std::floor(v);
        return t;
    };
    if (m_mode == 1) {
        for (int i = 1; i < count - 1; i += 2) {
            // Subtracting 1 first keeps id 256 in system 0; 257 is the first of system 1.
            const int a = (ids[i] - 1) / 256, b = (ids[i + 1] - 1) / 256;
            if (a == b)
                continue;
            // The size serves as "not found", since no valid index reaches it.
            size_t link = m_links.size();
            bool reversed = false;
            for (size_t k = 0; k + 1 < m_links.size(); k += 2) {
                if (m_links[k] == a && m_links[k + 1] == b)
                    link = k;
                else if (m_links[k] == b && m_links[k + 1] == a)
                    link = k, reversed = true;
                if (link != m_links.size())
                    break;
            }
            if (link == m_links.size() || !m_linklines[link])
                return;  // no link joins the two systems: the path stops here
            ZRMapPlaced* p = m_linklines[link];
            auto* line = static_cast<ZR2DLine*>(p->widget);
            SetLineStyle(line, green, 3);
            const float end[3] = {p->origin[0] + p->extent[0], p->origin[1] + p->extent[1],
                                  p->origin[2] + p->extent[2]};
            line->m_phase = advance(Length(p->origin, end));
            line->SetImage(kTexture);
            if (reversed) {
                // Turns the line round without moving it: origin 10 with extent 30 becomes 40 with
                // -30. The pair in m_links is swapped too, so that its order still matches the
                // line.
                for (int c = 0; c < 3; ++c) {
                    p->origin[c] += p->extent[c];
                    p->extent[c] = -p->extent[c];
                }
                std::swap(m_links[link], m_links[link + 1]);
            }
        }
    } else if (m_mode == 2) {
        bool first = true;
        auto blip = [&](const ZRMapItem* it) {
            auto* icon = new ZRIcon("images/hud_radar_blip.gtx", this, this);
            icon->m_material.diffuse = gcolor(green[0], green[1], green[2], green[3]);
            SetInt(icon, 0, 0);
            SetInt(icon, 71, 33);
            icon->SetDisabled(1);
            Place(icon, it->position[0] - 5, it->position[1] - 5, it->position[2], 10, 10, 0);
            // Kept in both lists: Place makes it follow pan and zoom, and this one lets ClearPath
            // find it.
            m_pathoverlays.push_back(icon);
        };
        for (int i = 0; i + 1 < count; i += 2) {
            const int a = ids[i], b = ids[i + 1];
            // Legs in other systems are left out, as this map holds the items of one system.
            if ((a - 1) / 256 != int(m_system))
                continue;
            ZRMapItem* ia = Item(uint32_t(a));
            ZRMapItem* ib = Item(uint32_t(b));
            if (!ia || !ib)
                continue;
            const float length = Length(ia->position, ib->position);
            ZR2DLine* line = Line(1, this);
            line->SetDisabled(0);
            SetLineStyle(line, green, 2.5f);
            line->m_texturelength = length / 640;
            line->m_phase = advance(length);
            line->SetImage(kTexture);
            Place(line, ia->position[0], ia->position[1], ia->position[2], ib->position[0] - ia->position[0],
                  ib->position[1] - ia->position[1], ib->position[2] - ia->position[2]);
            m_pathoverlays.push_back(line);
            // Only the first leg drawn marks its start; each leg marks its end.
            if (first)
                blip(ia);
            first = false;
            blip(ib);
        }
    }
    // New overlays get their pixel position here, and a link that was turned round gets its new
    // corners.
    UpdateLayout();
}
