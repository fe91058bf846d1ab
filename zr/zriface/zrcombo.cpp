/*
 * Turns the choice into a drop-down: opening it fills a list afresh from m_items and gives focus
 * and mouse capture to the dialog that holds it. GComboDialog feeds keys, pointer and wheel to the
 * list and reports to the combo: 117 for a committed row, 145 to close, 129 for a press outside
 * the list. ZRCombo::OnCommand acts on these and tells its own owner 145 and 146. m_mode separates
 * browsing from committing and is reset on each opening.
 */
#include "zr/zriface/zrcombo.h"

#include <algorithm>
#include <cstring>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zricon.h"

namespace {

void Click()
{
    if (g_supervisor)
        g_supervisor->PlaySound("androidclick");  // the handle is not kept
}

bool IsConfirm(int key) { return key == 13 || key == 7959 || key == 8032; }

}  // namespace

// ---- GComboDialog ----

GComboDialog::GComboDialog(CmdTarget* owner, ZRWnd* parent) : GDialog(owner, parent) {}

int GComboDialog::GetAttr(int id, ZRAttrValue* value)
{
    if (id == 56 && List())
        return List()->GetAttr(56, value);
    return ZRWnd::GetAttr(id, value);
}

int GComboDialog::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    ZRTextListbox* list = List();
    switch (code) {
    case 139: case 140: case 141:
        if (list)
            list->OnCommand(id, code, value, x, y);
        return 0;
    case 142: case 143: case 144:
        return ZRWnd::OnCommand(id, code, value, x, y);
    case 117:
    case 121:
        if (!list || id != list->m_id)
            return 0;
        // Value 1 in m_mode marks list events caused by browsing: they are not passed to the
        // owner, and value 4 also mutes the click. With 1 clear, the same event commits the row.
        if (m_mode & 1) {
            if (!(m_mode & 4))
                Click();
            return 0;
        }
        if (m_owner)
            m_owner->OnCommand(list->m_id, 117, list->GetSelection(), 0, 0);
        return 0;
    default:
        return 0;
    }
    return 0;
}

int GComboDialog::OnKey(int key, int down, unsigned modifiers)
{
    if (!down)
        return 1;
    ZRTextListbox* list = List();
    switch (key) {
    case 3841: case 3844: case 3851: case 3852: case 3870: case 3871: case 7955: case 7956:
        // 3 keeps selection events from committing while the list handles the key; the 2 left
        // afterwards records that keys chose the row, which the confirm test below reads.
        m_mode = 3;
        if (list)
            list->OnKey(key, down, modifiers);
        m_mode = 2;
        return 1;
    case 27:
    case 8033:
        if (m_owner)
            m_owner->OnCommand(m_id, 145, 0, 0, 0);
        return 1;
    default:
        break;
    }
    if (IsConfirm(key) && list) {
        // After key navigation, or outside mouse mode, the selected row is sent as it is.
        // Otherwise a button event at the last pointer position lets the list pick the row, and
        // with value 1 clear in m_mode its answer commits through OnCommand.
        if (!DialogHeadMouseMode() || (m_mode & 2)) {
            if (m_owner)
                m_owner->OnCommand(list->m_id, 117, list->GetSelection(), 0, 0);
        } else {
            list->OnMouseButton(8, 0, m_lastpoint[0], m_lastpoint[1]);
        }
    }
    return 1;
}

int GComboDialog::OnMouseMove(unsigned flags, float x, float y)
{
    m_lastpoint[0] = x;
    m_lastpoint[1] = y;
    // A button event made from the move lets the selection follow the pointer. The 5 stops it from
    // committing or clicking, and clearing just those bits preserves the keyboard mark 2.
    if (DialogHeadMouseMode() && List()) {
        m_mode |= 5;
        List()->OnMouseButton(8, 0, x, y);
        m_mode &= ~5;
    }
    return GDialog::OnMouseMove(flags, x, y);
}

int GComboDialog::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    if (!(flags & (8 | 0x80 | 0x40)) || !m_owner)
        return 1;
    ZRTextListbox* list = List();
    if (list && list->HitTest(x, y)) {
        list->OnMouseButton(flags, modifiers, x, y);
        if ((flags & 1) && (flags & 0xC0)) {
            // Three lines a notch.
            for (int i = 0; i < 3; i++)
                list->OnCommand(m_id, (flags & 0x80) ? 131 : 132, 0, 0, 0);
        }
        return 1;
    }
    // The press fell outside the list, perhaps on the combo's own box, which the dialog also
    // covers. The combo answers this 129 by closing the open drop-down.
    if ((flags & 8) && (flags & 1)) {
        Click();
        m_owner->OnCommand(m_id, 129, 0, 0, 0);
    }
    return 1;
}

void GComboDialog::OnLoseFocus()
{
    if (!DialogHeadMouseMode() && m_owner)
        m_owner->OnCommand(m_id, 145, 0, 0, 0);
}

// ---- ZRCombo ----

ZRCombo::ZRCombo(CmdTarget* owner, ZRWnd* parent)
    : ZRChoice(owner, parent), m_dropdown(this, nullptr), m_list(0, &m_dropdown, &m_dropdown)
{
    const float white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 0.8f, 1};
    m_list.SetTextColor(white);
    m_list.SetFocusedSelectionColor(blue);
    m_list.SetUnfocusedSelectionColor(blue);
    m_list.m_leaveatends = 0;
    m_list.SetDisabled(1);
    m_dropdown.m_flags |= ZRWND_ALWAYSONTOP | 0x800000u;
    m_dropdown.m_flags &= ~uint32_t(ZRWND_VISIBLE);
    m_dropdown.SetPos(0, 0);
    m_list.SetPos(0, 0);
    m_list.SetSize(0, 0);
    // With the left arrow off, Refresh no longer clamps, so a combo can hold items and still have
    // index -1 with an empty label.
    m_left.SetVisible(0);
    ZRAttrValue v{};
    v.p = "images/int_button_down.tga";
    m_right.SetAttr(13, &v);
    m_label.SetAlignment(1);
    const float zero[4] = {0, 0, 0, 0};
    v.p = zero;
    m_left.SetAttr(61, &v);
    m_right.SetAttr(61, &v);
    Layout();
}

ZRCombo::~ZRCombo()
{
    // Capture and the dialog lists must let go of the drop-down before it is destroyed along with
    // this object.
    if (GetCapture() == &m_dropdown)
        m_dropdown.ReleaseCapture();
    if (g_dialogLists)
        RemoveDialog(&m_dropdown, 1);
    m_dropdown.m_flags &= ~uint32_t(ZRWND_VISIBLE);
    // The list goes before the drop-down (it is the drop-down's child).
    m_list.DeleteAllItems();
}

void ZRCombo::SetBorderColor(const float* color)
{
    memcpy(m_bordercolor, color, sizeof m_bordercolor);
    m_list.m_list.SetBorderColor(color);
    ZRChoice::SetBorderColor(color);
}

void ZRCombo::SetFocusedBorderColor(const float* color) { memcpy(m_focusedbordercolor, color, sizeof m_focusedbordercolor); }

void ZRCombo::Draw(ZRGL* gl)
{
    const float* c = GetFocus() == static_cast<CmdTarget*>(this) ? m_focusedbordercolor : m_bordercolor;
    for (ZR2DLine* l : m_lines)
        l->m_material.diffuse = gcolor(c[0], c[1], c[2], c[3]);
    ZRChoice::Draw(gl);
}

void ZRCombo::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    // These ids go to the list, even 32, 35, 37 and 40, which ZRChoice would pass to its arrows.
    // To change the arrow's own attribute 13, call m_right directly as the constructor does.
    case 13: case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:
        m_list.SetAttr(id, value);
        return;
    default:
        ZRChoice::SetAttr(id, value);
    }
}

void ZRCombo::OpenDropDown()
{
    ZRListBox& box = m_list.m_list;
    if (m_flags & 0x20)
        box.m_flags |= 0x20;
    else
        box.m_flags &= ~0x20u;
    const float rowheight = m_label.m_fontsize;
    const float h = m_height;
    const float count = std::min(float(m_items.size()), m_visiblerows);
    float l = 2 * box.m_insety + h + 2 * box.GetBorderSizeY() + count * rowheight;
    const ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    const float H = gl ? float(gl->m_height) : 0;
    float b, listy;
    // l covers the combo's box plus the list. With m_y 420, h 20, l 84 and a screen 480 high, 504
    // does not fit: the dialog starts at 356 and the 64-high list ends at 420, right above the
    // box. With m_y 100 the list opens below, at 120.
    if (m_y + l < H) {
        b = m_y;
        listy = b + h;
    } else {
        b = m_y - l + h;
        // Too little room above as well: the dialog starts at the screen top and ends at the box's
        // bottom edge, which leaves the list m_y high.
        if (b < 0) {
            b = 0;
            l = m_y + h;
        }
        listy = b;
    }
    m_list.DeleteAllItems();
    m_dropdown.m_mode = 0;
    m_dropdown.m_lastpoint[0] = m_dropdown.m_lastpoint[1] = 0;
    m_dropdown.SetPos(m_x, b);
    m_dropdown.SetSize(m_width, l);
    m_list.SetSize(m_width, l - h);
    m_list.SetPos(m_x, listy);
    box.SetHeaderFontSize(rowheight);
    for (const std::string& item : m_items)
        m_list.AddItem(item.c_str());
    m_list.SetSelection(m_current);
    m_dropdown.SetVisible(1);
    if (g_dialogLists && !IsDialogListed(&m_dropdown))
        AddDialog(&m_dropdown, 1);
    if (GetCapture() == this)
        ReleaseCapture();
    m_dropdown.SetFocus();
    m_dropdown.SetCapture();
}

void ZRCombo::CloseDropDown()
{
    // Hidden first: unlisting takes the drop-down's focus, whose loss asks to close it again.
    const bool wasopen = (m_dropdown.m_flags & ZRWND_VISIBLE) != 0;
    m_dropdown.SetVisible(0);
    if (GetCapture() == &m_dropdown)
        m_dropdown.ReleaseCapture();
    if (g_dialogLists && (wasopen || IsDialogListed(&m_dropdown)))
        RemoveDialog(&m_dropdown, 1);
}

int ZRCombo::OnCommand(uint64_t id, int code, intptr_t value, float, float)
{
    const bool open = (m_dropdown.m_flags & ZRWND_VISIBLE) != 0;
    switch (code) {
    case 145:
        if (open)
            CloseDropDown();
        return 0;
    case 129:
        if (id == m_right.m_id || id == m_dropdown.m_id) {
            if (open)
                CloseDropDown();
            else
                OpenDropDown();
        }
        return 0;
    case 117:
        if (id != m_list.m_id)
            return 0;
        Click();
        CloseDropDown();
        // Unlike an arrow step, a commit sends both codes even when the row was already current,
        // and 145 carries -1 if nothing was selected. The old index must go out before m_current
        // is overwritten.
        if (m_owner)
            m_owner->OnCommand(m_id, 145, m_current, 0, 0);
        m_current = int(value);
        Refresh();
        if (m_owner)
            m_owner->OnCommand(m_id, 146, m_current, 0, 0);
        return 0;
    // The right arrow's click (128) ends here and does not step the index; its press (129) opens
    // and closes the list.
    default:
        return 0;
    }
    return 0;
}

int ZRCombo::OnMouseButton(unsigned flags, unsigned, float x, float y)
{
    if ((flags & 8) && (flags & 1) && !(m_flags & ZRWND_DISABLED) && m_owner && HitTest(x, y))
        OpenDropDown();
    return 1;
}

int ZRCombo::OnKey(int key, int down, unsigned modifiers)
{
    if (down && IsConfirm(key) && IsShown()) {
        OpenDropDown();
        return 1;
    }
    return ZRWnd::OnKey(key, down, modifiers);
}
