/*
 * Puts an engine map widget inside a toolkit canvas element and turns its commands into script
 * callbacks. IupNavmapOpen registers the class methods: Create builds the canvas and a ZRiupNavmap
 * joined by an IupkrNavmapLink, and Map hangs that widget under the canvas window. Attributes flow
 * inwards through SetAttr to m_map. Input flows outwards: OnCommand receives the map's codes,
 * finds a callback by name and calls it with the element. The link is the shared state, read from
 * the element by iupkrNavmapOf and from the widget by Element, so it has to outlive the widget.
 */
#include "iup/controls/iupnavmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/driver/iupkr_canvaslines.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_gamectl.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/zrbutton.h"

namespace {


IupkrNavmapLink* LinkOf(Ihandle* self)
{
    return self ? reinterpret_cast<IupkrNavmapLink*>(iupGetEnv(self, "NAVMAP_DATA")) : nullptr;
}

template <typename F>
F As(Icallback cb)
{
    // The detour over void (*)() keeps compilers from warning about a cast between unlike function
    // types. F must be the signature the callback was really written with, as nothing checks it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(cb));
}

// An attribute holds the name of a registered function, not its address, so a lookup by name
// follows. An unset attribute gives null and the caller skips the call.
Icallback Callback(const char* name) { return name ? IupGetFunction(name) : nullptr; }

}  // namespace

ZRiupNavmap* iupkrNavmapOf(Ihandle* self)
{
    IupkrNavmapLink* link = LinkOf(self);
    return link ? link->widget : nullptr;
}

ZRiupNavmap::ZRiupNavmap(IupkrNavmapLink* link, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent), m_link(link), m_map(this, this)
{
    SetVisible(1);
    m_map.SetVisible(1);
    m_map.m_inputflag = 1;
    m_flags |= ZRWND_TABSTOP;
}

ZRiupNavmap::~ZRiupNavmap() = default;

void ZRiupNavmap::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    m_map.SetPos(x, y);
}

void ZRiupNavmap::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    // The qualified call goes past any SetSize of the map control itself; the layout is then
    // brought up to date by the explicit UpdateLayout.
    m_map.ZRWnd::SetSize(width, height);
    m_map.UpdateLayout();
}

int ZRiupNavmap::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    Ihandle* self = Element();
    switch (code) {
    case ZRMAP_CLICK:
    case ZRMAP_LONGPRESS: {
        // For a click the item number arrives in id, whereas the cursor and enter/leave codes
        // carry theirs in value. The extra bits travel to the script inside the status text.
        uint32_t flags = iupkrModifierKeys();
        if (code == ZRMAP_LONGPRESS)
            flags |= 0x1000000;
        if (value == 8032)
            flags |= 0x10000000;
        char status[20];
        iupkrButtonStatus(status, flags);
        if (Icallback cb = Callback(self ? iupGetEnv(self, "CLICK_CB") : nullptr))
            As<int (*)(Ihandle*, int, char*)>(cb)(self, int(id), status);
        return 0;
    }
    case ZRMAP_CURSOR: {
        ZRMapItem* item = m_map.Item(uint32_t(value));
        if (Icallback cb = Callback(self ? iupGetEnv(self, "MOUSEOVER_CB") : nullptr))
            As<int (*)(Ihandle*, int, char*)>(cb)(self, int(value), item ? item->desc : nullptr);
        // An item number without an item still reaches the callback, with a null description.
        return 0;
    }
    case ZRMAP_ENTERITEM:
    case ZRMAP_LEAVEITEM: {
        // These two callbacks are looked up on the element of the parent window first, and on the
        // navmap's own element when that window has none.
        Ihandle* e = m_parent ? iupkrElementFromWindow(m_parent) : nullptr;
        if (!e)
            e = self;
        // Two numbers are packed in value: 37 gives 37 % 16 = 5 and 37 / 16 = 2.
        const int key = int(value);
        if (Icallback cb = Callback(e ? IupGetAttribute(e, code == ZRMAP_ENTERITEM ? "ENTERITEM_CB" : "LEAVEITEM_CB")
                                      : nullptr))
            As<int (*)(Ihandle*, int, int)>(cb)(e, key % 16, key / 16);
        // Both codes reach the base handler. Leaving returns its result, while entering runs on
        // into the default case and returns 0.
        if (code == ZRMAP_LEAVEITEM)
            return ZRWnd::OnCommand(id, code, value, x, y);
    }
    default:
        ZRWnd::OnCommand(id, code, value, x, y);
    }
    return 0;
}

int ZRiupNavmap::OnKey(int key, int down, unsigned modifiers)
{
    if (down && (key == 8032 || key == 7959)) {
        if (m_map.m_itemmap.empty()) {
            m_map.CmdTarget::SetFocus();
        } else {
            // Entering by key starts at the lowest item and announces it as a cursor command, so
            // MOUSEOVER_CB runs as it does for the mouse. The item is looked up after that
            // callback, which may have changed the map.
            m_map.m_cursor = m_map.SmallestKey();
            OnCommand(m_map.m_id, ZRMAP_CURSOR, intptr_t(m_map.m_cursor), 0, 0);
            if (ZRMapItem* it = m_map.Item(m_map.m_cursor); it && it->marker)
                it->marker->CmdTarget::SetFocus();
        }
        return 1;
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

CmdTarget* ZRiupNavmap::SetFocus()
{
    // The focus callbacks have fixed global names, so one function serves all navmaps and tells
    // them apart by the element passed.
    if (Icallback cb = IupGetFunction("navmap_getfocus_cb"))
        cb(Element());
    return CmdTarget::SetFocus();
}

void ZRiupNavmap::OnLoseFocus()
{
    if (Icallback cb = IupGetFunction("navmap_killfocus_cb"))
        As<int (*)(Ihandle*, Ihandle*)>(cb)(Element(), nullptr);
    ZRWnd::OnLoseFocus();
}

namespace {

int SetNaturalSize(Ihandle* self) { return iupkrGameCtlNaturalSize(self, 0, 512); }

void SetPosition(Ihandle* self, int x, int y)
{
    ZRWnd* own = static_cast<ZRWnd*>(self->handle);
    ZRiupNavmap* nav = iupkrNavmapOf(self);
    int ox = 0, oy = 0;
    iupkrGetParentOrigin(own ? own->m_parent : nullptr, &ox, &oy);
    for (ZRWnd* w : {own, static_cast<ZRWnd*>(nav)}) {
        if (!w)
            continue;
        // The windows take x and y plus the parent's origin, the element keeps them without it: x
        // 10 in a parent at 200 puts the windows at 210 and leaves posx at 10. Before mapping
        // there is no canvas window and only the navmap is moved.
        w->SetPos(float(x + ox), float(y + oy));
        w->SetSize(float(self->currentwidth), float(self->currentheight));
    }
    self->posx = x;
    self->posy = y;
}

Ihandle* Create(Iclass*, void**)
{
    Ihandle* self = IupCanvas("");
    if (!self)
        return nullptr;
    auto* link = new IupkrNavmapLink;
    link->self = self;
    link->widget = new ZRiupNavmap(link, nullptr, nullptr);
    iupSetEnv(self, "NAVMAP_DATA", reinterpret_cast<const char*>(link));
    return self;
}

void Destroy(Ihandle* self)
{
    IupkrNavmapLink* link = LinkOf(self);
    if (!link)
        return;
    // The entry goes first, so that lookups during the teardown find no widget. The link goes last
    // because the widget's Element reads it.
    iupSetEnv(self, "NAVMAP_DATA", nullptr);
    iupkrGameCtlLetGo(link->widget);
    delete link->widget;
    delete link;
}

int Map(Ihandle* self, Ihandle* parent)
{
    // Must precede the default mapping, which creates the canvas window the navmap is then added
    // to.
    iupStoreEnv(self, "BORDER", "NO");
    const int result = iupCpiDefaultMap(self, parent);
    ZRWnd* own = static_cast<ZRWnd*>(self->handle);
    if (ZRiupNavmap* nav = iupkrNavmapOf(self); nav && own) {
        own->AddChild(nav);
        nav->m_owner = own;
    }
    return result;
}

char* GetAttr(Ihandle* self, const char* name)
{
    return self && name ? iupCpiDefaultGetAttr(self, name) : nullptr;
}

void SetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!self) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    ZRiupNavmap* nav = iupkrNavmapOf(self);
    if (!name || !nav)
        return;
    ZRMapControl& map = nav->m_map;
    // Names are compared by prefix, so a longer name such as "LOCKED" also takes the "LOCK"
    // branch. A name that fits no branch ends here and does not go on to iupCpiDefaultSetAttr.
    if (std::strncmp(name, "UNIMAP", 6) == 0) {
        map.LoadMap(1, value, 0);
    } else if (std::strncmp(name, "SECTORMAP", 9) == 0) {
        map.LoadMap(2, value, 0);
    } else if (std::strncmp(name, "CURRENTID", 9) == 0) {
        if (value) {
            map.m_current = uint32_t(std::strtoul(value, nullptr, 10));
            map.RefreshHighlights();
        }
    } else if (std::strncmp(name, "CLICKEDID", 9) == 0) {
        if (value)
            map.SetClicked(uint32_t(std::strtoul(value, nullptr, 10)));
    } else if (std::strncmp(name, "LOCK", 4) == 0) {
        if (value)
            map.SetLocked(iupkrStringToBool(value) != 0);
    } else {
        int key = 0;
        // "COLOR12" sets the colour of item 12; the alpha of the parsed colour is not passed on.
        if (std::sscanf(name, "COLOR%d", &key) == 1) {
            const IupkrColor c = iupkrStringToColor(value ? value : "");
            const float rgb[3] = {c.r, c.g, c.b};
            map.SetItemColor(uint32_t(key), rgb);
        }
    }
}

}  // namespace

void IupNavmapOpen()
{
    iupkrGameCtlClass("navmap",
                      {SetNaturalSize, iupkrGameCtlCurrentSize, SetPosition, Create, Destroy, GetAttr, SetAttr, Map});
}

Ihandle* IupNavmap() { return IupCreate("navmap"); }
