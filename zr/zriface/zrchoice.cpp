/*
 * Keeps a list of strings and an index into it, and shows the current string beside its arrow
 * buttons. The arrows have this object as owner: a click moves the index, Refresh brings index,
 * label and arrows back in line, and the owner is told only if the index changed. Changes to the
 * items end in Refresh, changes of position or size in Layout. Both work in two ways: stepping
 * with two arrows, or an unclamped index with the left arrow switched off.
 */
#include "zr/zriface/zrchoice.h"

#include "zr/zriface/textdraw.h"

ZRChoice::ZRChoice(CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_CHOICE, 1),
      m_left(nullptr, this, this, "images/int_button_left.tga"),
      m_right(nullptr, this, this, "images/int_button_right.tga"),
      m_label("(empty)", this, this)
{
    m_flags = 0x29;
    for (ZR2DLine*& l : m_lines) {
        l = new ZR2DLine(0, nullptr, this);
        l->m_material.diffuse = gcolor(42.0f / 255, 78.0f / 255, 85.0f / 255, 1);
    }
    m_label.SetVisible(1);
    m_left.SetVisible(1);
    m_right.SetVisible(1);
    m_left.SetDisabled(1);
    m_right.SetDisabled(1);
    m_right.NoOpSetter(0);
}

ZRChoice::~ZRChoice()
{
    m_items.clear();
    // The constructor made the lines with new, so they are freed here, while the window they are
    // children of still exists.
    for (ZR2DLine*& l : m_lines) {
        delete l;
        l = nullptr;
    }
}

void ZRChoice::Draw(ZRGL* gl)
{
    if (IsShown())
        DrawChildren(gl);
}

int ZRChoice::AddItem(const char* text)
{
    m_items.emplace_back(text ? text : "");
    Refresh();
    return int(m_items.size()) - 1;
}

void ZRChoice::RemoveItem(int i)
{
    if (i < 0 || i >= int(m_items.size()))
        return;
    m_items.erase(m_items.begin() + i);
    Refresh();
}

void ZRChoice::SetItemText(int i, const char* text)
{
    if (i >= 0 && i < int(m_items.size()))
        m_items[size_t(i)] = text ? text : "";
    Refresh();
}

void ZRChoice::ClearItems()
{
    m_items.clear();
    Refresh();
}

// With the left arrow on, the index is held to 0..last and an arrow with nowhere to go is
// disabled, so a single item disables both. With it off, both arrows stay enabled. An empty list
// sets the index to -1 in either case.
void ZRChoice::Refresh()
{
    ZRAttrValue v{};
    if (m_items.empty()) {
        m_current = -1;
        v.p = "(empty)";
        m_label.SetAttr(7, &v);
        m_left.SetDisabled(1);
        m_right.SetDisabled(1);
        return;
    }
    const int last = int(m_items.size()) - 1;
    if (LeftArrowShown()) {
        if (m_current < 1) {
            m_current = 0;
            m_left.SetDisabled(1);
        } else {
            m_left.SetDisabled(0);
        }
        if (m_current >= last) {
            m_current = last;
            m_right.SetDisabled(1);
        } else {
            m_right.SetDisabled(0);
        }
    } else {
        m_left.SetDisabled(0);
        m_right.SetDisabled(0);
    }
    if (m_current < 0) {
        v.p = "";
    } else {
        // An unclamped index past the end shows the last item but keeps its value: with 3 items
        // and m_current 5 the label shows item 2.
        const int shown = m_current > last ? last : m_current;
        v.p = m_items[size_t(shown)].c_str();
    }
    m_label.SetAttr(7, &v);
}

bool ZRChoice::LeftArrowShown() const
{
    // The arrow's own switch: a choice laid out or filled inside a dialog that is not shown
    // yet keeps both arrows and clamps its index all the same.
    return (m_left.m_flags & ZRWND_VISIBLE) != 0;
}

void ZRChoice::SetFontSize(float size)
{
    m_label.SetFontSize(size);
    Layout();
}

void ZRChoice::SetBorderColor(const float* color)
{
    for (ZR2DLine* l : m_lines)
        l->m_material.diffuse = gcolor(color[0], color[1], color[2], color[3]);
}

// Square arrows of side h - 2 sit inside a border one unit wide. For w 120 and h 22 the side is
// 20: left arrow at x + 1, label from x + 21 with width 78, right arrow at x + 99. Without the
// left arrow the label starts at x + 1 and is 98 wide.
void ZRChoice::Layout()
{
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    const float a = h - 2;
    m_right.SetSize(a, a);
    m_right.SetPos(x + 1 + (w - 2) - a, y + 1);
    float labelwidth, offset;
    if (LeftArrowShown()) {
        m_left.SetSize(a, a);
        m_left.SetPos(x + 1, y + 1);
        labelwidth = (w - 2) - 2 * a;
        offset = a;
    } else {
        labelwidth = (w - 2) - a;
        offset = 0;
    }
    m_label.SetSize(labelwidth, a);
    m_label.SetPos(x + 1 + offset, y + 1 + (a - m_label.m_fontsize) * 0.5f);
    // Start point and signed extent of each line, going round clockwise, so the bottom and left
    // lines have negative sizes.
    const float ends[4][4] = {
        {x, y, w - 1, 0},
        {x + w - 1, y, 0, h - 1},
        {x + w - 1, y + h - 1, -(w - 1), 0},
        {x, y + h - 1, 0, -(h - 1)},
    };
    for (int i = 0; i < 4; i++) {
        m_lines[i]->SetPos(ends[i][0], ends[i][1]);
        m_lines[i]->SetSize(ends[i][2], ends[i][3]);
    }
}

void ZRChoice::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Layout();
}

void ZRChoice::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    Layout();
}

int ZRChoice::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    const bool fromLeft = id == m_left.m_id, fromRight = id == m_right.m_id;
    if (!(fromLeft || fromRight)) {
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    if (code != 128)
        return 0;
    // Kept for comparison because Refresh may undo the step: going right from 2 with 3 items gives
    // 3, is clamped back to 2, and sends nothing.
    const int old = m_current;
    m_current += fromLeft ? -1 : 1;
    Refresh();
    if (m_current != old && m_owner) {
        if (old >= 0)
            m_owner->OnCommand(m_id, 145, old, 0, 0);
        m_owner->OnCommand(m_id, 146, m_current, 0, 0);
    }
    SetFocus();
    return 0;
}

int ZRChoice::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    // An enabled arrow under the point gets the event directly; over a disabled one it falls
    // through to the window's own handling.
    if (flags & 8) {
        for (ZRButton* b : {&m_left, &m_right})
            if (!(b->m_flags & ZRWND_DISABLED) && b->HitTest(x, y))
                return b->OnMouseButton(flags, modifiers, x, y);
    }
    return ZRWnd::OnMouseButton(flags, modifiers, x, y);
}

void ZRChoice::OnMouseEnter()
{
    ZRWnd::OnMouseEnter();
    m_right.OnMouseEnter();
    m_left.OnMouseEnter();
}

void ZRChoice::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    m_right.OnMouseLeave();
    m_left.OnMouseLeave();
}

void ZRChoice::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
    case 71:
        m_left.SetAttr(id, value);
        m_right.SetAttr(id, value);
        break;
    case 5:
        m_label.SetAttr(5, value);
        break;
    case 10:
        // Setting the index this way sends the owner no 145 or 146.
        m_current = value->i;
        Refresh();
        break;
    case 21:
        AddItem(static_cast<const char*>(value->p));
        break;
    // 32 to 35 become 13 to 16 on the left arrow, and 37 to 40 do the same on the right: 39 sets
    // 15 there.
    case 32: case 33: case 34: case 35:
        m_left.SetAttr(13 + (id - 32), value);
        break;
    case 36:
        m_left.SetAttr(69, value);
        break;
    case 37: case 38: case 39: case 40:
        m_right.SetAttr(13 + (id - 37), value);
        break;
    case 41:
        m_right.SetAttr(69, value);
        break;
    case 65:
        ClearItems();
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRChoice::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
    case 71:
        return m_right.GetAttr(id, value);
    case 5:
        return m_label.GetAttr(5, value);
    case 10:
        value->i = m_current;
        return ZRATTR_INT;
    default:
        return ZRWnd::GetAttr(id, value);
    }
}
