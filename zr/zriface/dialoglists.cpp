/*
 * Keeps the dialogs in one list whose last entry is front-most, and routes 2D and 3D pointer input
 * through it. Input walks go front to back over a snapshot and end at the dialog that takes the
 * event, while drawing goes back to front over the live list and finishes with the overlays.
 * InitDialogLists has to run first, since without the lists dialogs are neither recorded, found
 * nor drawn. The lists hold plain pointers and unlisting deletes nothing, so a dialog has to be
 * taken off before it is destroyed.
 */
#include "zr/zriface/dialoglists.h"

#include <algorithm>

#include "zr/supervisor/hmdlayer.h"
#include "zr/zriface/gdialog.h"

DialogLists* g_dialogLists = nullptr;

namespace {

int (*g_headMouseQuery)() = nullptr;

bool Takes(const ZRWnd* d) { return d->IsShown() && !(d->m_flags & ZRWND_DISABLED); }
bool IsModal(const ZRWnd* d) { return (d->m_flags & ZRWND_MODAL) != 0; }
bool IsAlwaysOnTop(const ZRWnd* d) { return (d->m_flags & ZRWND_ALWAYSONTOP) != 0; }

void InsertOnTop(std::vector<GDialog*>& list, GDialog* dialog)
{
    // An ordinary dialog goes just below the first always-on-top one: with T always on top, adding
    // C to A, B, T gives A, B, C, T. An always-on-top dialog goes to the very end.
    if (!IsAlwaysOnTop(dialog)) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (IsAlwaysOnTop(*it)) {
                list.insert(it, dialog);
                return;
            }
    }
    list.push_back(dialog);
}

void Unlist(std::vector<GDialog*>& list, GDialog* dialog)
{
    list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
}

// Raises a parentless dialog as AddDialog with on top does.
void Raise(GDialog* d)
{
    if (d->m_parent || !g_dialogLists)
        return;
    // Unlisting first keeps the dialog from being listed twice.
    Unlist(g_dialogLists->dialogs, d);
    InsertOnTop(g_dialogLists->dialogs, d);
}

// D becomes the active dialog; the previous one forgets its mouse-over window.
void Activate(GDialog* d)
{
    GDialog*& active = g_dialogLists->active;
    if (active == d)
        return;
    if (active)
        active->ClearMouseOver();
    active = d;
}

// The middle button over a focused edit pastes; answers -1 when it does not apply.
int MiddlePaste(unsigned buttons)
{
    // -1 lets the caller go on to the dialogs, while 0 and 1 end the routing. With an edit
    // focused, buttons 0x11 pastes and answers 1, and 0x10 alone is swallowed with 0. The pointer
    // position plays no part.
    if (!(buttons & 0x10))
        return -1;
    CmdTarget* focus = CmdTarget::GetFocus();
    auto* w = dynamic_cast<ZRWnd*>(focus);
    if (!w || w->m_kind != ZRWND_KIND_EDIT)
        return -1;
    if (!(buttons & 1))
        return 0;
    w->OnChar(22, 0);
    return 1;
}

// A snapshot of the list, front-most first: a handler may list or unlist dialogs.
std::vector<GDialog*> FrontToBack()
{
    if (!g_dialogLists)
        return {};
    return std::vector<GDialog*>(g_dialogLists->dialogs.rbegin(), g_dialogLists->dialogs.rend());
}

// Compares pointers without following d, so it may be asked about a dialog from a snapshot that
// has since been deleted.
bool StillListed(GDialog* d)
{
    return g_dialogLists && std::find(g_dialogLists->dialogs.begin(), g_dialogLists->dialogs.end(), d) !=
                                g_dialogLists->dialogs.end();
}

}  // namespace

void InitDialogLists()
{
    if (!g_dialogLists)
        g_dialogLists = new DialogLists;
}

void FreeDialogLists()
{
    delete g_dialogLists;
    g_dialogLists = nullptr;
}

void SetDialogHeadMouseQuery(int (*query)()) { g_headMouseQuery = query; }
bool DialogHeadMouseQueryInstalled() { return g_headMouseQuery != nullptr; }

bool DialogHeadMouseMode() { return g_headMouseQuery && g_headMouseQuery() != 0; }

void AddDialog(GDialog* dialog, int ontop)
{
    if (!dialog || !g_dialogLists)
        return;
    auto& list = g_dialogLists->dialogs;
    // No check for an existing entry is made, so a dialog added twice is listed twice; Raise and
    // ReorderDialog unlist it first.
    if (ontop)
        InsertOnTop(list, dialog);
    else
        list.insert(list.begin(), dialog);
}

void RemoveDialog(GDialog* dialog, int dropfocus)
{
    if (!dialog || !g_dialogLists)
        return;
    Unlist(g_dialogLists->dialogs, dialog);
    // Without dropfocus the active pointer stays as it is and may name a dialog that is no longer
    // listed; ClearAllMouseOver and ismouseover allow for that.
    if (!dropfocus)
        return;
    bool dropped = false;
    CmdTarget* focus = CmdTarget::GetFocus();
    if (focus && (focus == dialog || ContainsFocus(dialog->m_firstchild))) {
        // Clears the focus target, tells it, then its owner.
        focus->KillFocus();
        dropped = true;
    }
    if (g_dialogLists->active == dialog)
        g_dialogLists->active = nullptr;
    // The focus is passed on only when this dialog held it. The dialog was unlisted above, so the
    // search finds the front-most other one that is shown and enabled; with none, nobody is given
    // the focus.
    if (dropped) {
        auto& list = g_dialogLists->dialogs;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (Takes(*it)) {
                (*it)->SetFocus();
                break;
            }
    }
}

void ReorderDialog(GDialog* dialog, int where)
{
    if (!dialog || !g_dialogLists)
        return;
    // Dropping the focus is part of the move: a dialog that held it loses it to another one and is
    // not given it back here.
    RemoveDialog(dialog, 1);
    auto& list = g_dialogLists->dialogs;
    // 1 puts the dialog above even the always-on-top ones, other non-zero values keep it below
    // them. For an ordinary A and an always-on-top T, 1 gives T, A and 2 gives A, T.
    if (where == 1)
        list.push_back(dialog);
    else if (where)
        InsertOnTop(list, dialog);
    else
        list.insert(list.begin(), dialog);
}

GDialog* IsDialogListed(ZRWnd* window)
{
    if (!window || !g_dialogLists)
        return nullptr;
    for (GDialog* d : g_dialogLists->dialogs)
        if (static_cast<ZRWnd*>(d) == window)
            return d;
    return nullptr;
}

GDialog* GetTopDialog()
{
    if (!g_dialogLists)
        return nullptr;
    auto& list = g_dialogLists->dialogs;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (Takes(*it))
            return *it;
    return nullptr;
}

ZRWnd* FindDialogWindowAt(float x, float y)
{
    for (GDialog* d : FrontToBack()) {
        // A modal dialog answers for points outside itself too, which keeps windows behind it from
        // being found.
        if (Takes(d) && (d->HitTest(x, y) || IsModal(d)))
            return d->FindWindowAt(x, y);
        if (IsModal(d))
            return nullptr;
    }
    return nullptr;
}

int DialogsMouseMove(unsigned flags, float x, float y)
{
    for (GDialog* d : FrontToBack()) {
        // Dialogs placed in 3D are passed over here, as DialogsMouseMove3D serves them, but a
        // modal one still ends the walk.
        if (Takes(d) && (d->HitTest(x, y) || IsModal(d)) && !IsPlacedIn3D(d)) {
            Activate(d);
            return d->OnMouseMove(flags, x, y);
        }
        if (IsModal(d))
            return 0;
    }
    return 0;
}

int RouteMouseButton(ZRWnd* window, unsigned buttons, unsigned modifiers, float x, float y)
{
    // Children are tried from the last, and those without m_inputflag pass the event down to their
    // own children. The first non-zero answer ends the search; otherwise the window itself is
    // asked last, so an unhandled click climbs from the innermost window outwards. The coordinates
    // are handed down unchanged.
    for (ZRWnd* c = window->m_lastchild; c; c = c->m_prevsibling) {
        if (!c->IsShown() || (c->m_flags & ZRWND_DISABLED) || !c->HitTest(x, y))
            continue;
        const int r = c->m_inputflag ? c->OnMouseButton(buttons, modifiers, x, y)
                                     : RouteMouseButton(c, buttons, modifiers, x, y);
        if (r)
            return r;
    }
    return window->OnMouseButton(buttons, modifiers, x, y);
}

int DialogsMouseButton(unsigned buttons, unsigned modifiers, float x, float y)
{
    const int paste = MiddlePaste(buttons);
    if (paste >= 0)
        return paste;
    for (GDialog* d : FrontToBack()) {
        if (!StillListed(d))
            continue;
        if (Takes(d) && d->HitTest(x, y) && !IsPlacedIn3D(d)) {
            // Raised before routing, so a handler that reorders or removes the dialog has the last
            // word.
            Raise(d);
            return RouteMouseButton(d, buttons, modifiers, x, y);
        }
        // Reached when the click did not go to this modal dialog by the test above. Only the
        // dialog itself is told, not its children, and its answer is dropped, so nothing behind it
        // gets the click.
        if (IsModal(d)) {
            d->OnMouseButton(buttons, modifiers, x, y);
            return 0;
        }
    }
    return 0;
}

bool LineToDialogPoint(ZRWnd* window, const gvector& origin, const gvector& direction, float* point,
                       gvector* hit)
{
    if (!window)
        return false;
    // The six floats carry data both ways: direction then origin go in, the dialog point and then
    // the hit position come back. On failure point and hit are left unwritten.
    float line[6] = {direction.x, direction.y, direction.z, origin.x, origin.y, origin.z};
    ZRAttrValue v{};
    v.p = line;
    if (window->GetAttr(60, &v) != ZRATTR_POINTER)
        return false;
    if (point) {
        point[0] = line[0];
        point[1] = line[1];
        point[2] = line[2];
    }
    if (hit)
        *hit = gvector(line[3], line[4], line[5]);
    return true;
}

bool IsPlacedIn3D(ZRWnd* window)
{
    ZRAttrValue v{};
    return window && window->GetAttr(59, &v) == ZRATTR_INT && v.i != 0;
}

int DialogsMouseMove3D(const gvector& origin, const gvector& direction, unsigned flags)
{
    for (GDialog* d : FrontToBack()) {
        if (Takes(d)) {
            float point[3];
            const bool onit = LineToDialogPoint(d, origin, direction, point, nullptr);
            if (onit && (d->HitTest(point[0], point[1]) || IsModal(d))) {
                Activate(d);
                return d->OnMouseMove(flags, point[0], point[1]);
            }
            if (IsModal(d))
                return 0;
        }
        // An always-on-top dialog ends the 3D walk even when the line misses it, unlike the 2D
        // walk.
        if (IsAlwaysOnTop(d))
            return 0;
    }
    return 0;
}

int DialogsMouseButton3D(unsigned buttons, const gvector& origin, const gvector& direction,
                         unsigned modifiers)
{
    const int paste = MiddlePaste(buttons);
    if (paste >= 0)
        return paste;
    for (GDialog* d : FrontToBack()) {
        if (!StillListed(d))
            continue;
        if (Takes(d)) {
            float point[3];
            if (LineToDialogPoint(d, origin, direction, point, nullptr) &&
                (d->HitTest(point[0], point[1]) || IsModal(d))) {
                Raise(d);
                return RouteMouseButton(d, buttons, modifiers, point[0], point[1]);
            }
        }
        if (IsModal(d) || IsAlwaysOnTop(d))
            return 0;
    }
    return 0;
}

GDialog* PickDialog3D(const gvector& origin, const gvector& direction, float* point, gvector* hit)
{
    GDialog* picked = nullptr;
    for (GDialog* d : FrontToBack()) {
        if (Takes(d)) {
            float p[3];
            gvector h;
            // No HitTest is made here, so a point outside the dialog's area counts as well. The
            // outputs are written only on a pick, so check the result before reading them.
            if (LineToDialogPoint(d, origin, direction, p, &h) && p[2] < 1e8f) {
                if (point) {
                    point[0] = p[0];
                    point[1] = p[1];
                    point[2] = p[2];
                }
                if (hit)
                    *hit = h;
                picked = d;
            }
        }
        if (IsModal(d) || IsAlwaysOnTop(d))
            break;
    }
    return picked;
}

unsigned DrawDialogs(ZRGL* gl)
{
    if (!g_dialogLists)
        return 0;
    const float sw = float(GetHMDXSize()), sh = float(GetHMDYSize());
    // The next entry is read before a dialog draws: a dialog that unlists itself while it
    // draws does not make the walk skip the one behind it.
    auto& list = g_dialogLists->dialogs;
    size_t i = 0;
    while (i < list.size()) {
        GDialog* d = list[i];
        GDialog* next = i + 1 < list.size() ? list[i + 1] : nullptr;
        float x, y;
        d->GetPos(&x, &y);
        // Skips a dialog that starts at or past the right or bottom edge of the screen.
        if (x < sw && y < sh)
            d->Draw(gl);
        if (!next)
            break;
        // If A unlists itself while drawing from A, B, C, the list becomes B, C and slot 1 holds C
        // instead of the remembered B. The search then finds B at slot 0 and the walk resumes
        // there. When B is gone too, the walk ends and the overlays follow.
        if (i + 1 < list.size() && list[i + 1] == next) {
            i++;
            continue;
        }
        auto it = std::find(list.begin(), list.end(), next);
        if (it == list.end())
            break;
        i = size_t(it - list.begin());
    }
    // The size is read again on each turn because an overlay may add or remove entries while it
    // draws.
    for (size_t i = 0; i < g_dialogLists->overlays.size(); i++)
        if (ZRWnd* w = g_dialogLists->overlays[i])
            w->Draw(gl);
    return unsigned(list.size());
}

void AddOverlayWindow(ZRWnd* window)
{
    if (window && g_dialogLists)
        g_dialogLists->overlays.push_back(window);
}

void RemoveOverlayWindow(ZRWnd* window)
{
    if (!g_dialogLists)
        return;
    auto& o = g_dialogLists->overlays;
    o.erase(std::remove(o.begin(), o.end(), window), o.end());
}

void ClearAllMouseOver()
{
    if (!g_dialogLists)
        return;
    // Walks a copy, so a change to the list during ClearMouseOver cannot invalidate the loop.
    const std::vector<GDialog*> list = g_dialogLists->dialogs;
    for (GDialog* d : list)
        d->ClearMouseOver();
    if (g_dialogLists->active)
        g_dialogLists->active->ClearMouseOver();
}

bool ismouseover(ZRWnd* window)
{
    if (!window || !g_dialogLists)
        return false;
    for (GDialog* d : g_dialogLists->dialogs)
        if (d->m_mouseoverwnd == window)
            return true;
    // The active dialog is asked separately because it may be unlisted.
    return g_dialogLists->active && g_dialogLists->active->m_mouseoverwnd == window;
}
