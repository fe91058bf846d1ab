// The "navmap" control class: the map control inside the toolkit. Scripts load a universe or
// sector map through attributes or iup.LoadNavmap, mark items, show a travel path and get the
// map's hover, cursor and click notifications as callbacks.
#pragma once

#include <cstdint>

#include "iup/core/iup.h"
#include "iup/controls/zrmapcontrol.h"
#include "zr/zriface/zrwnd.h"

class ZRiupNavmap;

// The element and its widget, stored on the element as "NAVMAP_DATA".
struct IupkrNavmapLink {
    Ihandle* self = nullptr;
    ZRiupNavmap* widget = nullptr;
};

class ZRiupNavmap : public ZRWnd {
public:
    ZRiupNavmap(IupkrNavmapLink* link, CmdTarget* owner, ZRWnd* parent);
    ~ZRiupNavmap() override;

    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    void OnLoseFocus() override;
    CmdTarget* SetFocus() override;

    IupkrNavmapLink* m_link;
    ZRMapControl m_map;

private:
    Ihandle* Element() const { return m_link ? m_link->self : nullptr; }
};

void IupNavmapOpen();
Ihandle* IupNavmap();
ZRiupNavmap* iupkrNavmapOf(Ihandle* self);
