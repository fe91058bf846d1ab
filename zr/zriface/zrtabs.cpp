/*
 * Keeps the tab buttons and the filler as ordinary children of the control. The child list is the
 * record of which tabs exist: positions are found by walking it and counting the buttons. SetSize
 * is the layout pass, placing the buttons from the control's corner and giving the filler what is
 * left; changes of text, font size or side, and removals, call it again with the current size. A
 * button's command 128 comes back through OnCommand, which moves the selected state, attribute 25,
 * and tells the owner.
 */
#include "zr/zriface/zrtabs.h"

#include <cstring>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"

namespace {

bool IsTab(const ZRWnd* w) { return w->m_kind == ZRWND_KIND_BUTTON; }

void SetInt(ZRWnd* w, int id, int value)
{
    ZRAttrValue v{};
    v.i = value;
    w->SetAttr(id, &v);
}

}  // namespace

ZRTabControl::ZRTabControl(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_TABS, 1)
{
    m_flags = ZRWND_VISIBLE | ZRWND_TABSTOP;
    m_filler = new ZRSegmentedIcon("images/new/int_tabbox_ur.tga", this, this);
    SetInt(m_filler, 0, m_frameattr);
    SetInt(m_filler, 71, m_frameflags);
    m_filler->m_id = kFillerId;
    m_filler->SetCenterUV(0.25f, 0.25f, 0.25f, 0.25f);
    if (ZRTexture* t = m_filler->m_material.textures[0]) {
        m_filler->m_imagewidth = float(t->m_width);
        m_filler->m_imageheight = float(t->m_height);
        m_filler->SetSize(m_filler->m_width, m_filler->m_height);
    }
}

ZRTabControl::~ZRTabControl()
{
    // Ends because a deleted child leaves the list, which brings the next one to the front. The
    // filler is one of these children, so its pointer is only cleared afterwards.
    while (m_firstchild)
        delete m_firstchild;
    m_filler = nullptr;
}

void ZRTabControl::Draw(ZRGL* gl)
{
    if (IsShown())
        DrawChildren(gl);
}

// ORed into attribute 0 of the buttons together with 0x80: with m_frameattr 0, side 2 gives 0x84,
// and side 1 or an unlisted side gives 0x80.
int ZRTabControl::SideOrientation() const
{
    switch (m_side) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 0;
    }
}

// The counter moves on buttons only, so the filler takes no index. A negative index or one past
// the last tab gives null.
ZRButton* ZRTabControl::TabAt(int index)
{
    int i = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (IsTab(c) && i++ == index)
            return static_cast<ZRButton*>(c);
    return nullptr;
}

int ZRTabControl::AddTab(const char* text)
{
    float px = m_x, py = m_y;
    int index = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        if (c == m_filler)
            continue;
        float w, h;
        c->GetSize(&w, &h);
        if (Row())
            px += w;
        else
            py += h;
        if (IsTab(c))
            index++;
    }
    auto* b = new ZRButton(text, this, this, nullptr);
    ZRAttrValue v{};
    v.p = "images/new/int_tab_off.tga";
    b->SetAttr(13, &v);
    v.p = "images/new/int_tab_on.tga";
    b->SetAttr(14, &v);
    b->SetFontSize(m_fontsize);
    b->m_id = uint64_t(index);
    b->SetPos(px, py);
    b->SetSize(b->GetTextWidth() + 20, m_height);
    SetInt(b, 0, m_frameattr | 0x80 | SideOrientation());
    SetInt(b, 71, m_frameflags);
    static const float kWhite[4] = {1, 1, 1, 1};
    memcpy(b->m_normalframe, kWhite, sizeof kWhite);
    memcpy(b->m_hotframe, kWhite, sizeof kWhite);
    b->m_frame.m_material.diffuse = gcolor(1, 1, 1, 1);
    // The first tab starts selected, in step with m_current starting at 0; later tabs leave the
    // selection alone.
    SetInt(b, 25, index == 0 ? 1 : 0);
    float bw, bh;
    b->GetSize(&bw, &bh);
    px += bw;
    m_filler->SetPos(px, py);
    m_filler->SetSize(m_width - (px - m_x), m_height - (py - m_y));
    return index;
}

void ZRTabControl::RemoveTab(uint64_t id)
{
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (c->m_id == id) {
            // The filler can be removed by its id too; the null pointer then makes SetSize skip
            // it.
            if (c == m_filler)
                m_filler = nullptr;
            delete c;
            // c is gone, so the loop must not go on to read its sibling.
            break;
        }
    SetSize(m_width, m_height);
}

// Doesn't tell the owner. An index without a tab deselects them all and is stored in m_current as
// given.
void ZRTabControl::SelectTab(int index)
{
    int i = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (IsTab(c))
            SetInt(c, 25, i++ == index ? 1 : 0);
    m_current = index;
}

// A negative index colors every tab. Both text colors of a button are set alike.
void ZRTabControl::SetTabColor(int index, const float* color)
{
    int i = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        if (!IsTab(c))
            continue;
        if (index < 0 || i == index) {
            auto* b = static_cast<ZRButton*>(c);
            memcpy(b->m_normaltext, color, sizeof b->m_normaltext);
            memcpy(b->m_hottext, color, sizeof b->m_hottext);
        }
        i++;
    }
}

void ZRTabControl::SetTabText(int index, const char* text)
{
    ZRButton* b = TabAt(index);
    if (!b || !text)
        return;
    ZRAttrValue v{};
    // Setting the text a tab already has is skipped, which spares the layout below.
    b->GetAttr(7, &v);
    if (v.p && strcmp(static_cast<const char*>(v.p), text) == 0)
        return;
    v.p = text;
    b->SetAttr(7, &v);
    SetSize(m_width, m_height);
}

void ZRTabControl::SetTabFontSize(float size)
{
    m_fontsize = size;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (IsTab(c))
            static_cast<ZRButton*>(c)->SetFontSize(size);
    SetSize(m_width, m_height);
}

float ZRTabControl::GetWidestTab() const
{
    float widest = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (IsTab(c)) {
            float w = 0, h = 0;
            c->GetSize(&w, &h);
            widest = w > widest ? w : widest;
        }
    return widest;
}

void ZRTabControl::GetTabSize(int index, float* width, float* height)
{
    *width = *height = 0;
    if (ZRButton* b = TabAt(index))
        b->GetSize(width, height);
}

void ZRTabControl::ApplyFrameAttributes()
{
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        SetInt(c, 0, IsTab(c) ? (m_frameattr | 0x80 | SideOrientation()) : m_frameattr);
        SetInt(c, 71, m_frameflags);
    }
}

void ZRTabControl::SetTabPosition(int side)
{
    if (side == m_side)
        return;
    // Stored first, because the attributes and the layout below both read m_side.
    m_side = side;
    ApplyFrameAttributes();
    SetSize(m_width, m_height);
}

void ZRTabControl::SetSize(float w, float h)
{
    ZRWnd::SetSize(w, h);
    // The widest text is needed before placing, since in a column the buttons share one width. In
    // a row at x 0, 300 wide, texts of 40 and 60 give buttons of 60 and 80 and a filler at 140
    // that is 160 wide. In a column at y 0 both buttons are 80 wide, at 0 and 32, and the filler
    // starts at 64.
    float widest = 0;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (IsTab(c)) {
            const float tw = static_cast<ZRButton*>(c)->GetTextWidth() + 20;
            if (tw > widest)
                widest = tw;
        }
    float px = m_x, py = m_y;
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
        if (!IsTab(c))
            continue;
        auto* b = static_cast<ZRButton*>(c);
        b->SetPos(px, py);
        if (Row()) {
            const float bw = b->GetTextWidth() + 20;
            b->SetSize(bw, h);
            px += bw;
        } else {
            b->SetSize(widest, 32);
            py += 32;
        }
    }
    if (m_filler) {
        m_filler->SetPos(px, py);
        if (Row())
            m_filler->SetSize(w - (px - m_x), h - (py - m_y));
        else
            m_filler->SetSize(widest, h - (py - m_y));
    }
}

void ZRTabControl::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        m_frameattr = value->i;
        ApplyFrameAttributes();
        break;
    case 71:
        m_frameflags = value->i;
        ApplyFrameAttributes();
        break;
    case 21:
        AddTab(static_cast<const char*>(value->p));
        break;
    case 22:
        // The cast through 32 bits stops sign extension: -1 becomes 0xFFFFFFFF, which is
        // kFillerId, not a 64-bit id of all ones.
        RemoveTab(uint64_t(uint32_t(value->i)));
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRTabControl::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        value->i = m_frameattr;
        return ZRATTR_INT;
    case 71:
        value->i = m_frameflags;
        return ZRATTR_INT;
    default:
        return ZRWnd::GetAttr(id, value);
    }
}

int ZRTabControl::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (code == 128) {
        int i = 0, position = -1;
        bool fromTab = false;
        // An id that belongs to no button is dropped before any selected state is touched.
        for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
            if (IsTab(c) && c->m_id == id)
                fromTab = true;
        if (!fromTab)
            return 0;
        for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling) {
            if (!IsTab(c))
                continue;
            const bool on = c->m_id == id;
            SetInt(c, 25, on ? 1 : 0);
            if (on && position < 0)
                position = i;
            i++;
        }
        // The position counted among the buttons, not the id: after tab 0 of three is removed, a
        // click on the tab with id 2 gives 1.
        m_current = position;
        if (m_owner)
            m_owner->OnCommand(m_id, 153, m_current, 0, 0);
        return 0;
    }
    if (code >= 142 && code <= 144)
        return ZRWnd::OnCommand(id, code, value, x, y);
    return 0;
}

int ZRTabControl::OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y)
{
    if (!(buttons & 8))
        return 0;
    ZRWnd* w = FindWindowAt(x, y);
    if (w && w != this && w->m_kind == ZRWND_KIND_BUTTON)
        return w->OnMouseButton(buttons, modifiers, x, y);
    return 0;
}
