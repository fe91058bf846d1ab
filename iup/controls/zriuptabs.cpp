/*
 * Holds one tab control inside a window and keeps it along one edge of that window's rectangle. A
 * move or resize updates the window first and then repeats the placement, and a pick in the
 * control goes to the element's record once one is attached.
 */
#include "iup/controls/zriuptabs.h"

#include "iup/controls/iupkr_tabs.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/zrtabs.h"

ZRiupTabs::ZRiupTabs(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_TABS)
{
    m_tabs = new ZRTabControl(this, this);
    ZRAttrValue v{};
    v.i = 0;
    m_tabs->SetAttr(0, &v);
    v.i = 3;
    m_tabs->SetAttr(71, &v);
    const float white[4] = {1, 1, 1, 1};
    SRGBToLinear(white, m_tabcolor);
}

ZRiupTabs::~ZRiupTabs()
{
    // The window teardown only unlinks children: the tab control is deleted here.
    delete m_tabs;
    m_tabs = nullptr;
}

// Side bars (positions 2 and 4) take m_barsize as their width, top and bottom bars m_barthickness
// as their height. With y 100, height 200 and thickness 32 a bottom bar starts at 268.
void ZRiupTabs::Layout()
{
    const float x = m_x, y = m_y, w = m_width, h = m_height, b = m_barthickness, t = m_barsize;
    switch (m_position) {
    case 2:
        m_tabs->SetPos(x, y);
        m_tabs->SetSize(t, h);
        break;
    case 3:
        m_tabs->SetPos(x, y + h - b);
        m_tabs->SetSize(w, b);
        break;
    case 4:
        m_tabs->SetPos(x + w - t, y);
        m_tabs->SetSize(t, h);
        break;
    default:
        m_tabs->SetPos(x, y);
        m_tabs->SetSize(w, b);
        break;
    }
}

void ZRiupTabs::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Layout();
}

void ZRiupTabs::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    Layout();
}

int ZRiupTabs::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (code == 153 && m_tabs && id == m_tabs->m_id && m_data) {
        iupkrTabsPicked(m_data, int(value));
        return 0;
    }
    ZRWnd::OnCommand(id, code, value, x, y);
    return 0;
}
