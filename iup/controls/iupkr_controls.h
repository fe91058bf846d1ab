// The game's container, tree and matrix control classes of the toolkit: the splitter "sbox",
// the absolute-position box "cbox", the tab box "tabs", the tree "tree" and the grid "matrix".
// Each keeps its state in a record on its element; their openers run once after IupOpen.
#pragma once

#include "iup/core/iup.h"

// A callback of its own argument list, from the function table's type and back.
template <class F>
F iupkrCallbackAs(Icallback cb)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(cb));
}
template <class F>
Icallback iupkrCallback(F f)
{
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

// The container controls' own canvas, mapped with "BORDER" "NO" for the duration.
void iupkrMapBorderless(Ihandle* self, Ihandle* parent);
// Unlinks and deletes a control's own widget (after the running widget event, if any).
class ZRWnd;
void iupkrDeleteControlWidget(ZRWnd* widget);

// ---- Sbox ----
void IupSboxOpen();
Ihandle* IupSbox(Ihandle* child);
// The bar callbacks, also registered under these names (iupsbox_*_cb).
int iupsboxButtonCb(Ihandle* bar, int button, int pressed, int x, int y, char* status);
int iupsboxMotionCb(Ihandle* bar, int x, int y, char* status);
int iupsboxKillFocusCb(Ihandle* bar);

// ---- Cbox ----
void IupCboxOpen();
Ihandle* IupCboxv(Ihandle** children);
Ihandle* IupCbox(Ihandle* first, ...);
void cboxPlaceChildren(Ihandle* self);

// ---- Tabs ----
void IupTabsOpen();
Ihandle* IupTabsv(Ihandle** pages);

// ---- Tree ----
void IupTreeOpen();
Ihandle* IupTree();
void IupTreeSetAttribute(Ihandle* self, const char* name, int id, const char* value);
void IupTreeStoreAttribute(Ihandle* self, const char* name, int id, const char* value);
void IupTreeSetfAttribute(Ihandle* self, const char* name, int id, const char* format, ...);
char* IupTreeGetAttribute(Ihandle* self, const char* name, int id);
int IupTreeGetInt(Ihandle* self, const char* name, int id);
float IupTreeGetFloat(Ihandle* self, const char* name, int id);
int IupTreeSetUserId(Ihandle* self, int id, void* userdata);
void* IupTreeGetUserId(Ihandle* self, int id);
int IupTreeGetId(Ihandle* self, void* userdata);
// Told of every non-null user data whose node goes away (deleted nodes, a destroyed tree),
// before the node is gone; the script binding releases its values there.
typedef void (*IupkrTreeUserDataRelease)(Ihandle* tree, void* userdata);
void iupkrSetTreeUserDataRelease(IupkrTreeUserDataRelease release);

// ---- Matrix ----
void IupMatrixOpen();
Ihandle* IupMatrix(const char* action);
void IupMatSetAttribute(Ihandle* self, const char* name, int line, int column, const char* value);
void IupMatStoreAttribute(Ihandle* self, const char* name, int line, int column, const char* value);
void IupMatSetfAttribute(Ihandle* self, const char* name, int line, int column, const char* format, ...);
char* IupMatGetAttribute(Ihandle* self, const char* name, int line, int column);
int IupMatGetInt(Ihandle* self, const char* name, int line, int column);
float IupMatGetFloat(Ihandle* self, const char* name, int line, int column);
