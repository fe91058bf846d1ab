/*
 * Moves the keyboard focus and the mouse-over state through the widget tree under a dialog. A key
 * press is tried as a Tab key, then as an arrow key, then against the hot-key multimap, and what
 * is left goes to ZRWnd::OnKey. The tab-stop searches recurse over child and sibling links, while
 * the arrow search goes round a row of siblings split by the group flag. The pointer handlers ask
 * FindWindowAt for their target; moves keep it in m_mouseoverwnd, which showing, hiding and
 * destruction reset. Controls registered in m_controls belong to the dialog and are deleted with
 * it.
 */
#include "zr/zriface/gdialog.h"

#include <algorithm>
#include <cctype>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/zrgl.h"

namespace {

// Tab keys: Tab, 3942, F11, the D-pad and the shoulder buttons.
bool IsTabKey(int key)
{
    switch (key) {
    case 9: case 3942: case 3943: case 7955: case 7956: case 7957: case 7958: case 8038: case 8039:
        return true;
    default:
        return false;
    }
}

// Tab itself (9) is not in this set, because its direction comes from the modifiers in OnKey.
bool IsBackwardTabKey(int key)
{
    return key == 3942 || key == 7955 || key == 7957 || key == 8038;
}

bool IsTabStop(const ZRWnd* w)
{
    // Masking both bits and comparing with the tab-stop bit checks in one step that it is set and
    // that the disabled bit is clear.
    return w->IsShown() && (w->m_flags & (ZRWND_TABSTOP | ZRWND_DISABLED)) == ZRWND_TABSTOP;
}

bool IsStaticKind(const ZRWnd* w)
{
    // The walks in FindArrowTarget test the group flag before this, so a static window that
    // carries the flag still counts as the start of a group.
    switch (w->m_kind) {
    case ZRWND_KIND_TEXT: case ZRWND_KIND_VIEW3D: case ZRWND_KIND_ICON: case ZRWND_KIND_LABEL:
    case ZRWND_KIND_SEGMENTED:
        return true;
    default:
        return false;
    }
}

bool HasGroup(const ZRWnd* w) { return (w->m_flags & ZRWND_GROUP) != 0; }

ZRWnd* FocusWindow()
{
    // Null also when the focus is held by a CmdTarget that is not a window.
    return dynamic_cast<ZRWnd*>(CmdTarget::GetFocus());
}

// Every window of the tree under root, root included.
size_t CountTree(const ZRWnd* root)
{
    size_t n = 1;
    for (const ZRWnd* c = root->m_firstchild; c; c = c->m_nextsibling)
        n += CountTree(c);
    return n;
}

}  // namespace

// ---- Window-tree searches ----

ZRWnd* FirstTabStop(ZRWnd* window)
{
    // A null start gives null, so callers pass a missing child or sibling without testing it.
    for (ZRWnd* w = window; w; w = w->m_nextsibling) {
        if (IsTabStop(w))
            return w;
        if (!w->m_inputflag)
            if (ZRWnd* r = FirstTabStop(w->m_firstchild))
                return r;
    }
    return nullptr;
}

ZRWnd* LastTabStop(ZRWnd* window)
{
    for (ZRWnd* w = window; w; w = w->m_prevsibling) {
        // Searching the children before the window itself is the exact reverse of FirstTabStop, so
        // stepping back meets the same stops in opposite order.
        if (!w->m_inputflag)
            if (ZRWnd* r = LastTabStop(w->m_lastchild))
                return r;
        if (IsTabStop(w))
            return w;
    }
    return nullptr;
}

bool ContainsFocus(ZRWnd* window)
{
    CmdTarget* focus = CmdTarget::GetFocus();
    if (!focus || !window)
        return false;
    for (ZRWnd* w = window; w; w = w->m_nextsibling) {
        if (focus == w)
            return true;
        // Climbing from the focus through its parents finds w at any height above it; a focus that
        // is not a ZRWnd can match only by the comparison above.
        for (ZRWnd* f = dynamic_cast<ZRWnd*>(focus); f; f = f->m_parent)
            if (f == w)
                return true;
    }
    return false;
}

// ---- GDialog ----

GDialog::GDialog(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_DIALOG, 0)
{
    m_flags &= ~ZRWND_VISIBLE;
}

GDialog::~GDialog()
{
    if (m_parent)
        m_parent->RemoveChild(this);
    // A control's destructor may reach this dialog's maps: take each one out before it goes.
    while (!m_controls.empty()) {
        auto it = m_controls.begin();
        ZRWnd* control = it->second;
        m_controls.erase(it);
        // The dialog may be registered among its own controls, and deleting it here would run this
        // destructor a second time.
        if (control && control != this) {
            if (control == m_mouseoverwnd)
                m_mouseoverwnd = nullptr;
            delete control;
        }
    }
    m_hotkeys.clear();
    m_mouseoverwnd = nullptr;
    // A dialog unlisted without dropping the focus may still be the active one; the manager
    // must not reach it once it is gone.
    if (g_dialogLists && g_dialogLists->active == this)
        g_dialogLists->active = nullptr;
}

void GDialog::Show(int post)
{
    // The focus moves before the window becomes visible, and on every call, also when the dialog
    // is already shown.
    if (!(m_flags & ZRWND_DISABLED)) {
        if (m_defaultcontrol)
            m_defaultcontrol->SetFocus();
        else
            SetFocus();
    }
    if (!IsShown()) {
        SetVisible(1);
        // m_posted records that Show did the posting, so that Hide unposts only in that case. A
        // dialog that is already visible is not posted, even with post set.
        if (post) {
            Post(2);
            m_posted = true;
        }
    }
    ClearMouseOver();
    OnShow();
}

void GDialog::Hide()
{
    if (m_posted) {
        Unpost(2);
        m_posted = false;
    }
    if (IsShown()) {
        SetVisible(0);
        OnHide();
        if (CmdTarget::GetFocus() == this && m_parent)
            m_parent->SetFocus();
    }
    ClearMouseOver();
}

void GDialog::AddHotkey(uint32_t key, ZRWnd* window)
{
    m_hotkeys.emplace(key, window);  // after the entries with an equal key
}

void GDialog::RemoveHotkeys(ZRWnd* window)
{
    for (auto it = m_hotkeys.begin(); it != m_hotkeys.end();)
        it = it->second == window ? m_hotkeys.erase(it) : std::next(it);
}

ZRWnd* GDialog::FindControl(uint64_t id)
{
    if (id == m_id)
        return this;
    auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

void GDialog::ClearMouseOver()
{
    // The member is cleared before the call, so an OnMouseLeave that comes back to the dialog
    // finds no mouse-over window and is not told twice.
    ZRWnd* w = m_mouseoverwnd;
    m_mouseoverwnd = nullptr;
    if (w)
        w->OnMouseLeave();
}

// Searches outward from the window: forward through its children, its later siblings and the later
// siblings of each ancestor, then wraps round. With the only stops A, B and C in one row, forward
// from C restarts at A, and backward from A ends at C. The starting window comes back when no stop
// is found.
ZRWnd* GDialog::FindNextTabStop(ZRWnd* from, bool forward)
{
    if (!from)
        return FirstTabStop(m_firstchild);
    ZRWnd* top = from;
    // top is where the wrap restarts: the outermost ancestor of from, or this dialog when from has
    // no parent.
    while (top->m_parent)
        top = top->m_parent;
    if (!from->m_parent)
        top = this;
    ZRWnd* found = nullptr;
    if (forward) {
        if (!from->m_inputflag)
            found = FirstTabStop(from->m_firstchild);
        if (!found)
            found = FirstTabStop(from->m_nextsibling);
        for (ZRWnd* a = from->m_parent; a && !found; a = a->m_parent)
            found = FirstTabStop(a->m_nextsibling);
        if (!found)
            found = FirstTabStop(top);
    } else {
        found = LastTabStop(from->m_prevsibling);
        // A parent precedes its children in tab order, so going back an ancestor is tried before
        // its earlier siblings.
        for (ZRWnd* a = from->m_parent; a && !found; a = a->m_parent)
            found = IsTabStop(a) ? a : LastTabStop(a->m_prevsibling);
        if (!found)
            found = LastTabStop(top);
    }
    return found ? found : from;
}

// A group starts at a window with the group flag and runs up to the next flagged sibling. With
// siblings A (flagged), B, C and D (flagged), forward from A gives B. Forward from C meets D,
// which starts another group, so the walk goes back over C and B and answers A.
ZRWnd* GDialog::FindArrowTarget(ZRWnd* from, bool forward)
{
    ZRWnd* start = from;
    if (!start) {
        start = forward ? m_firstchild : m_lastchild;
        if (!start)
            return nullptr;
    }
    // Both steps wrap within the dialog's own child list, whatever parent the window has.
    auto after = [this](ZRWnd* w) { return w->m_nextsibling ? w->m_nextsibling : m_firstchild; };
    auto before = [this](ZRWnd* w) { return w->m_prevsibling ? w->m_prevsibling : m_lastchild; };
    // A walk that comes round without an answer (no group start anywhere on it) stays.
    const size_t limit = CountTree(this) + 2;
    if (forward) {
        ZRWnd* w = after(start);
        if (!w)
            return from;
        if (!HasGroup(w))
            return IsStaticKind(w) ? from : w;
        size_t steps = 0;
        for (ZRWnd* v = before(w); v && steps < limit; v = before(v), steps++) {
            if (HasGroup(v))
                return v;
            if (IsStaticKind(v))
                return from;
        }
        return from;
    }
    ZRWnd* w = before(start);
    if (!w)
        return from;
    if (!HasGroup(w) && !IsStaticKind(w))
        return w;
    ZRWnd* x = after(w);
    for (size_t steps = 0; x && steps < limit; steps++) {
        ZRWnd* next = after(x);
        if (!next)
            return from;
        if (HasGroup(next))
            return x;
        if (IsStaticKind(next))
            return from;
        x = next;
    }
    return from;
}

void GDialog::Draw(ZRGL* gl)
{
    const bool shifted = m_offset[0] != 0 || m_offset[1] != 0;
    float viewport[4] = {0, 0, 0, 0};
    if (shifted && gl) {
        if (g_vrMode) {
            gl->PushMatrix();
            gl->TranslateMatrix(gvector(m_offset[0], m_offset[1], 0));
        } else {
            gl->GetViewport(viewport);
            // The viewport is in fractions of the screen, so the pixel offset is divided by the
            // screen size: 96 of 1920 pixels moves it by 0.05. A size of zero leaves that axis
            // unshifted.
            const float sw = float(GetHMDXSize()), sh = float(GetHMDYSize());
            gl->SetViewport(viewport[0] + (sw != 0 ? m_offset[0] / sw : 0),
                            viewport[1] + (sh != 0 ? m_offset[1] / sh : 0), viewport[2], viewport[3]);
        }
    }
    ZRWnd::Draw(gl);
    if (shifted && gl) {
        if (g_vrMode)
            gl->PopMatrix();
        else
            gl->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}

int GDialog::OnKey(int key, int down, unsigned modifiers)
{
    // Only key-down events move the focus; releasing a Tab or arrow key goes on to the hot-key
    // lookup. A set top bit in modifiers turns any of the Tab keys backwards.
    if (down && IsTabKey(key)) {
        const bool backwards = int32_t(modifiers) < 0 || IsBackwardTabKey(key);
        ZRWnd* target;
        // With the focus on the dialog itself, both directions begin at the first stop.
        if (CmdTarget::GetFocus() == this)
            target = FirstTabStop(m_firstchild);
        else
            target = FindNextTabStop(FocusWindow(), !backwards);
        if (target)
            target->SetFocus();
        return 1;
    }
    if (down && key >= 3868 && key <= 3871) {
        const bool forward = key == 3869 || key == 3871;
        ZRWnd* from = CmdTarget::GetFocus() == this ? nullptr : FocusWindow();
        ZRWnd* target = FindArrowTarget(from, forward);
        if (target) {
            ZRAttrValue v{};
            // A button whose attribute 0 has bit 0x200 gets attribute 25 set to 1, and its owner
            // receives command 128, before it takes the focus. Other targets only take the focus.
            if (target->m_kind == ZRWND_KIND_BUTTON && target->GetAttr(0, &v) == ZRATTR_INT &&
                (v.i & 0x200)) {
                ZRAttrValue one{};
                one.i = 1;
                target->SetAttr(25, &one);
                if (target->m_owner)
                    target->m_owner->OnCommand(target->m_id, 128, 0, 0, 0);
            }
            target->SetFocus();
        }
        return 1;
    }
    auto range = m_hotkeys.equal_range(uint32_t(key));
    // A key below 256 without an exact entry is tried again in lower case: 83 ('S') finds an entry
    // for 115 ('s'). The range test also keeps tolower within the values it accepts.
    if (range.first == range.second && key >= 0 && key < 256)
        range = m_hotkeys.equal_range(uint32_t(tolower(key)));
    if (range.first == range.second)
        return ZRWnd::OnKey(key, down, modifiers);
    if (down) {
        // The first shown, enabled window in order of registration gets the key, and its answer is
        // final. Returning at once also means the iterators are not used after a handler that may
        // have changed m_hotkeys.
        for (auto it = range.first; it != range.second; ++it) {
            ZRWnd* w = it->second;
            if (w && !(w->m_flags & ZRWND_DISABLED) && w->IsShown())
                return w->OnKey(key, down, modifiers);
        }
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

int GDialog::OnMouseMove(unsigned flags, float x, float y)
{
    ZRWnd* w = FindWindowAt(x, y);
    const bool wasover = w == m_mouseoverwnd;
    if (!wasover) {
        if (m_mouseoverwnd)
            m_mouseoverwnd->OnMouseLeave();
        m_mouseoverwnd = w;
        if (!w) {
            if (DialogHeadMouseMode())
                SetFocus();
            return 1;
        }
        w->OnMouseEnter();
        if (DialogHeadMouseMode())
            w->SetFocus();
    }
    // When the pointer first reaches the dialog's bare area, w is the dialog and the call below
    // enters this method again. m_mouseoverwnd already names the dialog by then, so wasover is
    // true and this test ends the recursion.
    if (!w || (w == this && wasover))
        return 1;
    w->OnMouseMove(flags, x, y);
    return 1;
}

int GDialog::OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y)
{
    ZRWnd* w = FindWindowAt(x, y);
    // Passing the button on to the dialog itself would re-enter this method without end; 0 tells
    // the caller that nothing took it.
    if (w && w != this)
        return w->OnMouseButton(buttons, modifiers, x, y);
    return 0;
}
