/*
 * Builds and drives menus, bars and drop-downs alike, as labels with optional check buttons and
 * submenu markers that are laid out again whenever entries or texts change. A menu is the owner of
 * the submenus added to it, so lookups by id go down the tree, while a choice climbs up as
 * ZRMENU_CHOSEN until a menu without an owner runs the element's ACTION. At most one entry per
 * menu is open, and mouse events that reach a menu are handed on to that entry's submenu. Closing
 * runs down the same chain and comes before the ACTION call.
 */
#include "iup/driver/zrmenu.h"

#include "iup/core/iup.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_theme.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrbutton.h"

namespace {


void SetInt(ZRWnd* w, int id, int32_t i)
{
    ZRAttrValue v{};
    v.i = i;
    w->SetAttr(id, &v);
}

// A label without a text object counts as 0 wide, so the layouts need no null check of their own.
float TextWidth(ZRLabel* l) { return l->m_text ? l->m_text->MeasureText(-1) : 0.0f; }

}  // namespace

// Releases the capture only if this menu holds it; a capture held by another menu or widget stays
// where it is.
void ZRMenu::LetCaptureGo()
{
    if (GetCapture() == this)
        ReleaseCapture();
}

ZRMenu::ZRMenu(CmdTarget* owner, ZRWnd* parent) : ZRIcon(nullptr, owner, parent)
{
    iupkrSetWindowBgColor(this, iupkrTheme.menuColor);
    m_inputflag = 1;  // the menu takes its hits as a whole
}

ZRMenu::~ZRMenu()
{
    // A submenu goes before its parent menu (the element tree is destroyed from the leaves):
    // the parent forgets it.
    if (auto* parent = dynamic_cast<ZRMenu*>(m_owner))
        for (Entry& e : parent->m_entries)
            if (e.submenu == this) {
                e.submenu = nullptr;
                if (parent->m_open == &e)
                    parent->m_open = nullptr;
            }
    // Submenus that outlive this menu lose their owner.
    for (Entry& e : m_entries)
        if (e.submenu && e.submenu->m_owner == this)
            e.submenu->m_owner = nullptr;
    // Points at one of the labels deleted below, so it is cleared first.
    m_highlighted = nullptr;
    for (Entry& e : m_entries) {
        delete e.label;
        delete e.marker;
        delete e.check;
    }
    m_entries.clear();
    m_open = nullptr;
}

void ZRMenu::SetPos(float x, float y)
{
    // Only a vertical menu is pushed back onto the screen: on a screen 600 high, a menu 200 high
    // placed at y 500 moves up to 400.
    if (!m_horizontal) {
        const float sw = float(iupkrGetScreenWidth()), sh = float(iupkrGetScreenHeight());
        if (y + m_height > sh)
            y = sh - m_height;
        if (x + m_width > sw)
            x = sw - m_width;
        else if (x < 0)
            x = 0;
    }
    ZRIcon::SetPos(x, y);
}

// The height is ignored, as both layouts derive it from the entries. They set the result through
// ZRIcon::SetSize; calling this override instead would recurse.
void ZRMenu::SetSize(float w, float)
{
    if (m_horizontal)
        LayoutHorizontal(w);
    else
        LayoutVertical(w);
}

// Needs a label that is already placed, since the box is centred on its row: with m_itemheight 20
// it sits 2 below the label's top.
void ZRMenu::MakeCheck(Entry& e)
{
    auto* b = new ZRButton("", this, this, nullptr);
    SetInt(b, 0, 256);
    b->SetPos(m_x, e.label->m_y + (m_itemheight - 16) / 2);
    b->SetSize(16, 16);
    e.check = b;
}

// w is the width of the text column alone. The menu becomes w + 32 wide, with 16 on the left for
// the check and 16 on the right for the marker. With m_itemheight 16 three rows start at 0, 20 and
// 40, and the menu is 60 high.
void ZRMenu::LayoutVertical(float w)
{
    const float r = m_itemheight + 4;
    float t = 0;
    for (Entry& e : m_entries) {
        e.label->SetVisible(1);
        e.label->SetPos(m_x + 16, m_y + t);
        // A horizontal layout deletes the check button but leaves e.checked set, so a ticked entry
        // gets its button back here.
        if (e.checked && !e.check) {
            MakeCheck(e);
            e.check->SetState(1);
        }
        if (e.check) {
            e.check->SetPos(m_x, m_y + t + (m_itemheight - 16) / 2);
            e.check->SetSize(16, 16);
        }
        if (e.submenu) {
            if (!e.marker)
                e.marker = new ZRLabel(">", this, this);
            e.marker->SetPos(m_x + w + 16, m_y + t);
            e.marker->SetSize(16, r);
        }
        SetInt(e.label, 8, 1);
        e.label->SetFontSize(m_itemheight);
        e.label->SetSize(w, r);
        t += r;
    }
    ZRIcon::SetSize(w + 32, t);
    UpdateClipRects();  // the entries were placed before the menu had its size
}

// Places entries from left to right, each as wide as its text plus 15, and wraps when the next one
// would pass W. With W 200 and widths 90, 80 and 60 the third entry would end at 230, so it starts
// a second row and the bar becomes two rows high.
void ZRMenu::LayoutHorizontal(float W)
{
    const float r = m_itemheight + 4;
    int row = 0;
    float x = 0;
    bool first = true;
    for (Entry& e : m_entries) {
        // A bar shows no separators (a menu built as a vertical one may hold them).
        if (e.flags & ZRMENU_SEPARATOR) {
            e.label->SetVisible(0);
            continue;
        }
        const float width = TextWidth(e.label) + 15;
        // A first entry wider than W stays in row 0, as wrapping it would only leave an empty row
        // above.
        if (!first && x + width > W) {
            row++;
            x = 0;
        }
        SetInt(e.label, 8, 0);
        e.label->SetFontSize(m_itemheight);
        e.label->SetPos(m_x + x, m_y + float(row) * r + 2);
        e.label->SetSize(width, m_itemheight);
        // The pointers must be null after the delete: the vertical layout and SetItemCheck take a
        // non-null one as a live widget.
        delete e.check;
        e.check = nullptr;
        delete e.marker;
        e.marker = nullptr;
        x += width;
        first = false;
    }
    ZRIcon::SetSize(W, r * float(row + 1));
    UpdateClipRects();
}

void ZRMenu::AddItem(Ihandle* element, uint32_t flags, int id, const char* text, ZRMenu* submenu)
{
    const bool separator = (flags & ZRMENU_SEPARATOR) != 0;
    // This link brings the submenu's ZRMENU_CHOSEN to OnCommand of this menu; the destructor
    // undoes it from either side.
    if (submenu)
        submenu->m_owner = this;
    Entry e;
    e.label = new ZRLabel(separator ? "------" : (text ? text : ""), this, this);
    if (e.label->m_text)
        e.label->m_text->SetWordWrap(false);
    e.label->SetFgColor(iupkrTheme.textColor);
    // A separator takes a full row like an item; being disabled, it is neither highlighted nor
    // chosen.
    if (separator)
        e.label->SetDisabled(1);
    e.submenu = submenu;
    e.element = element;
    e.id = id;
    e.flags = flags;
    m_entries.push_back(e);
    const float tw = TextWidth(e.label);
    if (tw > m_widest)
        m_widest = tw;
    ZRIcon::SetSize(m_width, m_height);
    LayoutVertical(m_widest);
}

void ZRMenu::AddBarItem(Ihandle* element, uint32_t flags, int id, const char* text, ZRMenu* submenu)
{
    if (submenu)
        submenu->m_owner = this;
    // Unlike AddItem, a bar makes no entry at all for a separator, so its id cannot be found
    // later.
    if (flags & ZRMENU_SEPARATOR)
        return;
    Entry e;
    e.label = new ZRLabel(text ? text : "", this, this);
    if (e.label->m_text)
        e.label->m_text->SetWordWrap(false);
    e.label->SetFgColor(iupkrTheme.textColor);
    e.submenu = submenu;
    e.element = element;
    e.id = id;
    m_entries.push_back(e);
    LayoutHorizontal(m_width);
}

// Also serves to refresh a menu: SetItemText and ZRMENU_RELAYOUT pass the current direction, so
// only sizes and places change.
void ZRMenu::LayoutItems(int horizontal)
{
    m_horizontal = horizontal;
    for (Entry& e : m_entries) {
        e.label->SetSize(1, m_itemheight + 4);
        e.label->SetFontSize(m_itemheight);
    }
    if (horizontal) {
        LayoutHorizontal(m_width);
        return;
    }
    // Measured afresh because a new text may be shorter, while AddItem only ever raises m_widest.
    m_widest = 0;
    for (Entry& e : m_entries)
        if (TextWidth(e.label) > m_widest)
            m_widest = TextWidth(e.label);
    LayoutVertical(m_widest);
}

// This menu's own entries win over those of submenus when an id occurs twice. The entry found may
// belong to a submenu, so callers that need its menu take the label's m_parent, not this.
ZRMenu::Entry* ZRMenu::FindEntry(int id)
{
    for (Entry& e : m_entries)
        if (e.id == id)
            return &e;
    for (Entry& e : m_entries)
        if (e.submenu)
            if (Entry* found = e.submenu->FindEntry(id))
                return found;
    return nullptr;
}

void ZRMenu::SetItemActive(int id, int active)
{
    Entry* e = FindEntry(id);
    if (!e)
        return;
    e->label->SetDisabled(active ? 0 : 1);
    e->label->SetFgColor(active ? iupkrTheme.textColor : iupkrTheme.disabledColor);
}

// The button is made at the first non-zero value and kept when the value returns to 0; clearing an
// item that has no button makes none.
void ZRMenu::SetItemCheck(int id, int value)
{
    Entry* e = FindEntry(id);
    if (!e)
        return;
    e->checked = value;
    if (value && !e->check) {
        // The entry may lie in a submenu: the check mark belongs to the menu that shows it.
        ZRMenu* holder = static_cast<ZRMenu*>(e->label->m_parent);
        holder->MakeCheck(*e);
    }
    if (e->check)
        SetInt(e->check, 25, value);
}

// Answers -1 for an unknown id and also for an item without a check button, such as one that was
// never ticked.
int ZRMenu::GetItemCheck(int id)
{
    Entry* e = FindEntry(id);
    if (!e || !e->check)
        return -1;
    return e->check->GetState();
}

void ZRMenu::SetItemText(int id, const char* text)
{
    Entry* e = FindEntry(id);
    if (!e)
        return;
    e->label->SetText(text);
    // The label's parent is the menu that shows the entry, so a text changed in a submenu lays out
    // that submenu in its own direction.
    static_cast<ZRMenu*>(e->label->m_parent)->LayoutItems(static_cast<ZRMenu*>(e->label->m_parent)->m_horizontal);
}

void ZRMenu::Open(int capture)
{
    if (capture)
        SetCapture();
    SetVisible(1);
    AddOverlayWindow(this);
    SetFocus();
}

// A null entry or one without a submenu answers 0, so the result of EntryOf can be passed in
// unchecked. The submenu opens below a bar or to the right of a vertical menu. It gets no capture:
// the menu holding that passes the events down.
int ZRMenu::OpenSubmenu(Entry* entry)
{
    if (!entry || !entry->submenu)
        return 0;
    ZRMenu* s = entry->submenu;
    if (m_horizontal)
        s->SetPos(entry->label->m_x, m_y + m_height);
    else
        s->SetPos(m_x + m_width, entry->label->m_y);
    s->SetVisible(1);
    AddOverlayWindow(s);
    s->SetFocus();
    m_open = entry;
    return 1;
}

// Calls Close of the submenu, which calls this again one level down, so everything open below this
// menu closes too.
void ZRMenu::CloseSubmenu()
{
    if (m_open && m_open->submenu)
        m_open->submenu->Close();
    m_open = nullptr;
}

void ZRMenu::Unhighlight()
{
    if (m_highlighted)
        m_highlighted->SetFgColor(iupkrTheme.textColor);
    m_highlighted = nullptr;
}

// Only the hiding depends on IsShown; submenu, highlight and capture are let go even if the menu
// is already hidden.
void ZRMenu::Close()
{
    if (IsShown()) {
        SetVisible(0);
        RemoveOverlayWindow(this);
    }
    CloseSubmenu();
    Unhighlight();
    // A closed menu keeps no capture: a choice made in a submenu ends here, in the menu that
    // took the capture, and no hidden menu may go on taking the mouse.
    LetCaptureGo();
}

ZRLabel* ZRMenu::LabelAt(float x, float y)
{
    if (!HitTest(x, y))
        return nullptr;
    if (m_horizontal) {
        m_inputflag = 0;  // the labels, not the bar as a whole
        ZRWnd* w = FindWindowAt(x, y);
        m_inputflag = 1;
        // The hit may be something inside a label, so the walk climbs the parents until EntryOf,
        // which only compares addresses, knows one.
        for (ZRWnd* p = w; p && p != this; p = p->m_parent)
            if (EntryOf(static_cast<ZRLabel*>(p)))
                return static_cast<ZRLabel*>(p);
        return nullptr;
    }
    // Entries run from top to bottom, so the first label ending below y is the row. x does not
    // count, which makes the check and marker columns part of it. With rows of 20, a point 45 down
    // gives the third entry.
    for (Entry& e : m_entries)
        if (e.label->m_y + e.label->m_height > y)
            return e.label;
    return nullptr;
}

ZRMenu::Entry* ZRMenu::EntryOf(ZRLabel* label)
{
    for (Entry& e : m_entries)
        if (static_cast<ZRWnd*>(e.label) == static_cast<ZRWnd*>(label))
            return &e;
    return nullptr;
}

int ZRMenu::OnMouseMove(unsigned flags, float x, float y)
{
    // The open submenu is asked first; if it takes the move, highlight and open entry stay as they
    // are here.
    if (m_open && m_open->submenu && m_open->submenu->OnMouseMove(flags, x, y))
        return 0;
    if (HitTest(x, y)) {
        ZRLabel* label = LabelAt(x, y);
        if (label && label == m_highlighted)
            return 1;
        if (label) {
            if (m_highlighted)
                m_highlighted->SetFgColor(iupkrTheme.textColor);
            if (label->m_flags & ZRWND_DISABLED) {
                m_highlighted = nullptr;
                return 1;
            }
            label->SetFgColor(iupkrTheme.highlightColor);
            m_highlighted = label;
            // While this menu holds the capture, moving to another entry swaps the open submenu
            // for that entry's own, or just closes it if the entry has none. Without the capture
            // only the colour changes.
            if (GetCapture() == this) {
                CloseSubmenu();
                OpenSubmenu(EntryOf(label));
            }
            return 1;
        }
        if (GetCapture() == this)
            return 1;
        Unhighlight();
        return 1;
    }
    // Outside the menu the highlight stays on as long as an entry is open.
    if (m_open)
        return 0;
    Unhighlight();
    return 0;
}

// Uses no member after the callback, which may destroy the menu; the callback's answer is ignored.
void ZRMenu::RunAction(Ihandle* element)
{
    Close();
    if (!element)
        return;
    if (Icallback cb = IupGetFunction(IupGetAttribute(element, "ACTION")))
        cb(element);
}

// Bit 0 of button marks a press, and anything else counts as a release. A press opens or closes
// submenus, a release chooses. Pressing a bar entry, dragging into its submenu and releasing there
// works because the bar finds no label of its own at that point and passes the release down.
int ZRMenu::OnMouseButton(unsigned button, unsigned modifiers, float x, float y)
{
    ZRLabel* label = LabelAt(x, y);
    const bool press = (button & 1) != 0;
    if (press && label) {
        if (!m_open) {
            // A capture already held stays with its holder: a submenu opened from a bar must not
            // take the mouse from the bar.
            if (OpenSubmenu(EntryOf(label)) && !GetCapture())
                SetCapture();
            return 1;
        }
        // Pressing the open entry again shuts its submenu; a press on another entry changes
        // nothing here.
        if (label != m_open->label)
            return 1;
        CloseSubmenu();
        LetCaptureGo();
        return 1;
    }
    if (press) {
        if (m_open && m_open->submenu) {
            if (int r = m_open->submenu->OnMouseButton(button, modifiers, x, y))
                return r;
            CloseSubmenu();
            LetCaptureGo();
            Unhighlight();
        }
        // A bar stays visible after a press elsewhere, a vertical menu closes.
        if (m_horizontal)
            return 0;
        Close();
        LetCaptureGo();
        return 0;
    }
    if (!label) {
        if (m_open && m_open->submenu) {
            if (int r = m_open->submenu->OnMouseButton(button, modifiers, x, y))
                return r;
            CloseSubmenu();
            LetCaptureGo();
            Unhighlight();
        }
        return 0;
    }
    Entry* e = EntryOf(label);
    if (!e)
        return 0;
    // The answer tells the menu above what to do with this one: 1 leaves it open, 0 closes it. So
    // a release on a disabled plain item ends the submenu, while one on an entry with a submenu
    // does not.
    if (label->m_flags & ZRWND_DISABLED)
        return e->submenu ? 1 : 0;
    if (e->submenu)
        return 1;
    CloseSubmenu();
    LetCaptureGo();
    Ihandle* element = e->element;
    if (m_owner)
        m_owner->OnCommand(m_id, ZRMENU_CHOSEN, reinterpret_cast<intptr_t>(element), 0, 0);
    else
        RunAction(element);
    return 1;
}

// On its way up the choice passes each owning menu, which closes its part of the chain before
// sending the element on unchanged under its own m_id. Codes not handled here go to ZRIcon, but
// the answer is 0 regardless.
int ZRMenu::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (code == ZRMENU_RELAYOUT) {
        LayoutItems(m_horizontal);
        return 0;
    }
    if (code == ZRMENU_CHOSEN) {
        CloseSubmenu();
        Unhighlight();
        // The bar took the mouse when its submenu opened: it gives it back before the item's
        // action runs, which may show a modal dialog that needs the mouse.
        LetCaptureGo();
        auto* element = reinterpret_cast<Ihandle*>(value);
        if (m_owner)
            m_owner->OnCommand(m_id, ZRMENU_CHOSEN, value, 0, 0);
        else
            RunAction(element);
        return 0;
    }
    ZRIcon::OnCommand(id, code, value, x, y);
    return 0;
}

ZRMenu* iupkrCreateMenuWidget(CmdTarget* owner, ZRWnd* parent)
{
    return new ZRMenu(owner, parent);
}
