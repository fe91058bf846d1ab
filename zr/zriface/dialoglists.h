// The dialog manager: the dialogs in z-order (back-most first, front-most last), the overlay
// windows drawn above every dialog (menus), and the active dialog (the one that took the
// last mouse move). Plain process-wide state of the game thread, without locks.
//
// The client hands the manager every mouse move and button that no capturing target took
// (in head-mouse mode first to the 3D pointer variants) and draws every dialog each frame
// with DrawDialogs. InitDialogLists runs once at start-up before any dialog is listed,
// FreeDialogLists once at shutdown (it frees the lists, not the windows in them).
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"

class ZRGL;
class ZRWnd;
class GDialog;

// Window flags the manager reads beside visible and disabled.
enum : uint32_t {
    ZRWND_MODAL = 0x00800000u,       // takes the mouse everywhere; nothing below gets it
    ZRWND_ALWAYSONTOP = 0x10000000u  // stays above every dialog without the flag
};

struct DialogLists {
    std::vector<GDialog*> dialogs;  // back to front
    std::vector<ZRWnd*> overlays;   // drawn after every dialog, in list order
    GDialog* active = nullptr;      // took the last mouse move
};

// Creates both lists, empty (nothing when they exist).
void InitDialogLists();
// Frees both lists (not the windows in them) and clears the pointer.
void FreeDialogLists();
// The process-wide lists (null before InitDialogLists and after FreeDialogLists).
extern DialogLists* g_dialogLists;

// The head-mouse switch of the client: while it answers non-zero, the window under the
// pointer takes the keyboard focus on mouse moves. Without a query the mode is off.
void SetDialogHeadMouseQuery(int (*query)());
bool DialogHeadMouseQueryInstalled();
bool DialogHeadMouseMode();

// Lists a dialog: on top below the always-on-top dialogs (at the very front when it is
// always on top itself), otherwise at the very back. Null is ignored; the caller makes sure
// it is not listed yet.
void AddDialog(GDialog* dialog, int ontop);
// Unlists every entry of the dialog. With drop focus a focus held by the dialog or inside it
// is taken away (its owner told 173/175), the active dialog forgotten when it is this one,
// and the focus given to the front-most shown, enabled dialog.
void RemoveDialog(GDialog* dialog, int dropfocus);
// Relists: where 1 at the very front, other non-zero on top, 0 at the very back.
void ReorderDialog(GDialog* dialog, int where);
// The window when it is a listed dialog, else null.
GDialog* IsDialogListed(ZRWnd* window);
// The front-most listed dialog that is shown and not disabled.
GDialog* GetTopDialog();
// The window under the point in the dialog that takes it, or null.
ZRWnd* FindDialogWindowAt(float x, float y);

// Pointer routing, front-most dialog first; non-zero when handled.
int DialogsMouseMove(unsigned flags, float x, float y);
int DialogsMouseButton(unsigned buttons, unsigned modifiers, float x, float y);
int DialogsMouseMove3D(const gvector& origin, const gvector& direction, unsigned flags);
int DialogsMouseButton3D(unsigned buttons, const gvector& origin, const gvector& direction,
                         unsigned modifiers);
// The dialog the pointing line meets, front-most last: a hit further back overwrites the
// outputs of one in front until a modal or always-on-top dialog stops the walk. point gets
// the 2D point and depth (three floats), hit the 3D point. Null when nothing was hit.
GDialog* PickDialog3D(const gvector& origin, const gvector& direction, float* point, gvector* hit);
// A button to the front-most child under the point (children of input-flag windows are not
// visited); the window itself when no child handled it.
int RouteMouseButton(ZRWnd* window, unsigned buttons, unsigned modifiers, float x, float y);
// Asks the window's attribute 60 with the line: true with the 2D point and depth (point,
// three floats) and the 3D hit when the window gives a point.
bool LineToDialogPoint(ZRWnd* window, const gvector& origin, const gvector& direction, float* point,
                       gvector* hit);
// The window's attribute 59 answers an integer that is not 0.
bool IsPlacedIn3D(ZRWnd* window);

// Draws every listed dialog back to front (skipping those whose top-left corner lies at or
// beyond the screen's right or bottom edge), then every overlay window; answers the number
// of listed dialogs.
unsigned DrawDialogs(ZRGL* gl);

// Appends a window to the overlay list (null ignored); removes every entry of it.
void AddOverlayWindow(ZRWnd* window);
void RemoveOverlayWindow(ZRWnd* window);

// Every listed dialog and the active dialog forget their mouse-over window, which is told
// OnMouseLeave.
void ClearAllMouseOver();
// The window is the mouse-over window of a listed dialog or of the active dialog.
bool ismouseover(ZRWnd* window);
