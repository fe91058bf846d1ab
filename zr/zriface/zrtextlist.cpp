/*
 * Wraps an inner list box whose rows each stand for one heap-allocated Item: the row's data field
 * carries the pointer, and the Item owns the label shown in the row. Selection and hover are bits
 * in the Item's flags, and Paint turns them into the label's background. Mouse input goes to the
 * inner list, which answers with commands to OnCommand; these and the keys of OnKey meet in
 * Select, which changes the flags and tells the owner. SetSelection and SetItemSelected change the
 * same flags silently. Row indexes shift on insert and delete, so the hover index is dropped
 * there.
 */
#include "zr/zriface/zrtextlist.h"

#include <cstring>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

const float kClear[4] = {0, 0, 0, 0};

// Gives an empty string when there is no label or text object, so callers can hand the result
// straight to strlen and strcmp.
const char* LabelText(const ZRLabel* l) { return l && l->m_text ? l->m_text->GetText() : ""; }

}  // namespace

ZRTextListbox::ZRTextListbox(int style, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_LISTBOX, 1), m_list(this, this), m_style(style)
{
    m_flags = ZRWND_VISIBLE;
    m_list.SetRowSpacing(0);
    m_fitrows = (style & kFitRows) ? 1 : 0;
    m_hanging = (style & kHangingIndent) ? 1 : 0;
    m_flags = m_list.m_flags;
}

ZRTextListbox::~ZRTextListbox()
{
    // Items are reachable only through the rows, so they are freed before the rows go.
    for (int i = 0; i < m_list.GetRowCount(); i++) {
        Item* item = GetItem(i);
        if (!item)
            continue;
        delete item->label;
        delete item;
    }
    m_list.RemoveAllRows();
}

// Null when the list has no such row; the methods that take an index rely on this as their range
// check.
ZRTextListbox::Item* ZRTextListbox::GetItem(int i) const
{
    const ZRListBox::Row* r = const_cast<ZRListBox&>(m_list).GetRow(i);
    return r ? reinterpret_cast<Item*>(r->data) : nullptr;
}

// The focus must be on this object itself; focus on the inner list gives the unfocused color.
const float* ZRTextListbox::SelectionColor() const
{
    return GetFocus() == static_cast<const CmdTarget*>(this) ? m_focusedsel : m_unfocusedsel;
}

// Either bit is enough: a row that loses its selection while hovered goes from flags 3 to 2 and
// stays colored.
void ZRTextListbox::Paint(Item* item, const float* selection)
{
    item->label->SetBackgroundColor(item->flags ? selection : kClear);
}

void ZRTextListbox::SetFlags(uint32_t flags)
{
    m_flags = flags;
    m_list.SetFlags(flags);
}

void ZRTextListbox::SetTextColor(const float* c) { memcpy(m_textcolor, c, sizeof m_textcolor); }
void ZRTextListbox::SetFocusedSelectionColor(const float* c) { memcpy(m_focusedsel, c, sizeof m_focusedsel); }
void ZRTextListbox::SetUnfocusedSelectionColor(const float* c) { memcpy(m_unfocusedsel, c, sizeof m_unfocusedsel); }

void ZRTextListbox::FitLabel(Item* item)
{
    const float cw = m_list.GetClientWidth();
    item->label->SetSize(cw, RowHeight());
    if (m_fitrows && item->label->m_text)
        item->label->SetSize(cw, item->label->m_text->GetTextHeight());
}

int ZRTextListbox::InsertItem(int at, const char* text)
{
    auto* item = new Item;
    item->label = new ZRLabel(text ? text : "", nullptr, nullptr);
    ZRLabel* l = item->label;
    if (l->m_text) {
        l->m_text->SetWordWrap(m_fitrows != 0);
        l->m_text->SetColor(m_textcolor);
    }
    l->SetSize(m_list.GetClientWidth(), RowHeight());
    l->SetFontSize(RowHeight());
    ZRAttrValue v{};
    v.i = 1;
    l->SetAttr(8, &v);
    // The height is read only after wrapping, width, font size and indent are set, since each can
    // change the number of lines.
    if (m_fitrows && l->m_text) {
        l->m_text->SetHangingIndent(m_hanging != 0);
        l->SetSize(m_list.GetClientWidth(), l->m_text->GetTextHeight());
    }
    l->SetBackgroundColor(kClear);
    const int row = m_list.InsertRow(l, at);
    if (ZRListBox::Row* r = m_list.GetRow(row))
        r->data = reinterpret_cast<intptr_t>(item);
    // Insertion shifts the rows below, so an old hover index could point at the wrong row.
    // SetHoverRow does nothing outside VR mode, hence the separate reset.
    SetHoverRow(-1);
    m_hover = -1;
    return row;
}

int ZRTextListbox::AddItem(const char* text) { return InsertItem(m_list.GetRowCount(), text); }

void ZRTextListbox::SetItemText(int i, const char* text)
{
    Item* item = GetItem(i);
    if (!item)
        return;
    ZRAttrValue v{};
    v.p = text ? text : "";
    item->label->SetAttr(9, &v);
    if (m_fitrows) {
        FitLabel(item);
        m_list.SetRowSpacing(m_list.m_spacing);  // the rows changed: lay them out again
    }
    m_hover = -1;
}

int ZRTextListbox::DeleteItem(int i)
{
    // Fetched first, because the pointer goes with the row. The label is deleted only once the
    // list has dropped the row that shows it.
    Item* item = GetItem(i);
    const int left = m_list.DeleteRow(i);
    if (item) {
        delete item->label;
        delete item;
    }
    m_hover = -1;
    return left < 0 ? m_list.GetRowCount() : left;
}

void ZRTextListbox::DeleteAllItems()
{
    while (m_list.GetRowCount() > 0)
        DeleteItem(0);
}

int ZRTextListbox::GetSelection() const
{
    for (int i = 0; i < GetItemCount(); i++)
        if (GetItem(i)->flags & 1)
            return i;
    return -1;
}

int ZRTextListbox::IsItemSelected(int i) const
{
    const Item* item = GetItem(i);
    return item ? (item->flags & 1) : -1;
}

int ZRTextListbox::CountSelected() const
{
    int n = 0;
    for (int i = 0; i < GetItemCount(); i++)
        n += GetItem(i)->flags & 1;
    return n;
}

// Returns how many indexes were written, not how many rows are selected: with five selected and
// max 3 it answers 3.
int ZRTextListbox::GetSelectedItems(int* out, int max) const
{
    int n = 0;
    for (int i = 0; i < GetItemCount() && n < max; i++)
        if (GetItem(i)->flags & 1)
            out[n++] = i;
    return n;
}

int ZRTextListbox::GetItemText(int i, char* buf, int len) const
{
    const Item* item = GetItem(i);
    if (!buf || len <= 0)
        return item ? int(strlen(LabelText(item->label))) : -1;
    buf[0] = 0;
    if (!item)
        return -1;
    const char* t = LabelText(item->label);
    const size_t n = strlen(t);
    // For "Hello" and len 4 this copies "Hel" and still returns 5, so a result of len or more
    // tells the caller that the text was cut.
    const size_t copy = n < size_t(len - 1) ? n : size_t(len - 1);
    memcpy(buf, t, copy);
    buf[copy] = 0;
    return int(n);
}

int ZRTextListbox::GetItemTextLength(int i) const
{
    const Item* item = GetItem(i);
    return item ? int(strlen(LabelText(item->label))) : -1;
}

// Case-sensitive. An empty prefix matches the first row, as comparing zero characters succeeds.
int ZRTextListbox::FindItemPrefix(const char* prefix) const
{
    if (!prefix)
        return -1;
    const size_t n = strlen(prefix);
    for (int i = 0; i < GetItemCount(); i++)
        if (strncmp(LabelText(GetItem(i)->label), prefix, n) == 0)
            return i;
    return -1;
}

int ZRTextListbox::FindItemExact(const char* text) const
{
    if (!text)
        return -1;
    for (int i = 0; i < GetItemCount(); i++)
        if (strcmp(LabelText(GetItem(i)->label), text) == 0)
            return i;
    return -1;
}

void ZRTextListbox::SetItemData(int i, int64_t value)
{
    if (Item* item = GetItem(i))
        item->data = value;
}

int64_t ZRTextListbox::GetItemData(int i) const
{
    const Item* item = GetItem(i);
    return item ? item->data : 0;
}

// Leaves at most one row selected, even in the multiple style, and doesn't tell the owner. An
// index without a row, such as -1, clears the selection and doesn't scroll.
void ZRTextListbox::SetSelection(int i)
{
    const float* sel = SelectionColor();
    for (int r = 0; r < GetItemCount(); r++) {
        Item* item = GetItem(r);
        if (r != i && (item->flags & 1)) {
            item->flags &= ~1;
            Paint(item, sel);
        }
    }
    Item* item = GetItem(i);
    if (!item)
        return;
    if (!(item->flags & 1)) {
        item->flags |= 1;
        Paint(item, sel);
    }
    m_list.ScrollToCell(i, 0);
}

// -1 clears every row whatever `on` says. Another index changes that row alone; rows already
// selected stay so, in the single style too.
void ZRTextListbox::SetItemSelected(int i, bool on)
{
    if (i == -1) {
        SetSelection(-1);
        return;
    }
    Item* item = GetItem(i);
    if (!item)
        return;
    item->flags = on ? (item->flags | 1) : (item->flags & ~1);
    Paint(item, SelectionColor());
}

// Single style: the row becomes the only selected one and the owner gets GetSelection, which is -1
// when the row doesn't exist. Multiple style: the row is toggled and its index is sent whether it
// went on or off.
void ZRTextListbox::Select(int row, int code)
{
    const float* sel = SelectionColor();
    if (!(m_style & kMultiple)) {
        for (int r = 0; r < GetItemCount(); r++) {
            Item* item = GetItem(r);
            item->flags = r == row ? (item->flags | 1) : (item->flags & ~1);
            Paint(item, sel);
        }
        if (m_owner)
            m_owner->OnCommand(m_id, code, GetSelection(), 0, 0);
        return;
    }
    Item* item = GetItem(row);
    if (!item)
        return;
    item->flags ^= 1;
    Paint(item, sel);
    if (m_owner)
        m_owner->OnCommand(m_id, code, row, 0, 0);
}

// Moves the hover bit to one row and repaints only rows whose bit changed; -1 just clears it.
// Outside VR mode nothing happens.
void ZRTextListbox::SetHoverRow(int row)
{
    if (!g_vrMode)
        return;
    const float* sel = SelectionColor();
    for (int r = 0; r < GetItemCount(); r++) {
        Item* item = GetItem(r);
        if (r != row && (item->flags & 2)) {
            item->flags &= ~2;
            Paint(item, sel);
        }
    }
    if (Item* item = GetItem(row)) {
        if (!(item->flags & 2)) {
            item->flags |= 2;
            Paint(item, sel);
        }
    }
    m_hover = row;
}

void ZRTextListbox::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    m_list.SetPos(x, y);
    SetHoverRow(-1);
}

void ZRTextListbox::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    // The list is resized before the labels, since FitLabel takes its client width.
    m_list.SetSize(width, height);
    if (m_list.GetClientWidth() > 0)
        for (int i = 0; i < GetItemCount(); i++)
            FitLabel(GetItem(i));
    SetHoverRow(-1);
}

void ZRTextListbox::SetAttr(int id, ZRAttrValue* value) { m_list.SetAttr(id, value); }

int ZRTextListbox::GetAttr(int id, ZRAttrValue* value)
{
    if (id == 57)
        return ZRWnd::GetAttr(id, value);
    return m_list.GetAttr(id, value);
}

int ZRTextListbox::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (id == m_list.m_id) {
        int s;
        switch (code) {
        case 117: s = 117; break;
        // In the multiple style a confirm counts as one more toggle.
        case 121: s = (m_style & kMultiple) ? 117 : 121; break;
        case 118: return 0;
        case 168:
            if (m_owner)
                m_owner->OnCommand(m_id, 168, value, x, y);
            return 0;
        default:
            return ZRWnd::OnCommand(id, code, value, x, y);
        }
        if (m_style & kMultiple)
            m_list.SetFocus();
        else
            SetFocus();
        const int row = int(value & 0xFFFF);
        Select(row, s);
        // In VR mode a click also confirms: a 117 from the list reaches the owner as 117 followed
        // by 121.
        if (g_vrMode && !(m_style & kMultiple))
            Select(row, 121);
        return 0;
    }
    // Scrolling and panning commands go on to the inner list, which does the scrolling.
    if ((code >= 131 && code <= 137) || (code >= 139 && code <= 141)) {
        m_list.OnCommand(m_id, code, value, x, y);
        return 0;
    }
    if (code >= 142 && code <= 144)
        return ZRWnd::OnCommand(id, code, value, x, y);
    return 0;
}

int ZRTextListbox::OnKey(int key, int down, unsigned modifiers)
{
    if (!down || (m_style & kMultiple))
        return ZRWnd::OnKey(key, down, modifiers);
    const int c = GetSelection(), n = GetItemCount();
    int target;
    switch (key) {
    case 13: case 7959: case 8032:
        Select(c, 121);
        return 1;
    case 3841: target = 0; break;
    case 3844: target = n - 1; break;
    // Page steps aren't clamped: from row 5 a step of -10 gives -5, which fails the range check
    // below, so the selection stays while the key still counts as handled.
    case 3851: target = c - 10; break;
    case 3852: target = c + 10; break;
    case 3870: case 7955:
        if (m_leaveatends && c < 1)
            return ZRWnd::OnKey(key, down, modifiers);
        target = c - 1;
        break;
    case 3871: case 7956:
        if (m_leaveatends && c + 1 >= n)
            return ZRWnd::OnKey(key, down, modifiers);
        target = c + 1;
        break;
    default:
        return ZRWnd::OnKey(key, down, modifiers);
    }
    if (target >= 0 && target < n && m_list.GetColumnCount() > 0 && m_list.GetCell(target, 0)) {
        Select(target, 117);
        m_list.ScrollToCell(target, 0);
    }
    return 1;
}

int ZRTextListbox::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    return m_list.OnMouseButton(flags, modifiers, x, y);
}

int ZRTextListbox::OnMouseMove(unsigned flags, float x, float y)
{
    if (g_vrMode) {
        const int row = m_list.RowFromPoint(x, y);
        if (row >= 0)
            SetHoverRow(row);
    }
    return m_list.OnMouseMove(flags, x, y);
}

void ZRTextListbox::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    SetHoverRow(-1);
}

CmdTarget* ZRTextListbox::SetFocus()
{
    // Painted with the focused color directly, because SelectionColor would still see the old
    // focus.
    for (int i = 0; i < GetItemCount(); i++) {
        Item* item = GetItem(i);
        if (item->flags & 1)
            item->label->SetBackgroundColor(m_focusedsel);
    }
    return CmdTarget::SetFocus();
}

void ZRTextListbox::OnLoseFocus()
{
    for (int i = 0; i < GetItemCount(); i++) {
        Item* item = GetItem(i);
        if (item->flags & 1)
            item->label->SetBackgroundColor(m_unfocusedsel);
    }
    SetHoverRow(-1);
}
