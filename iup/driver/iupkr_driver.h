// The toolkit's driver on the engine's widgets: the mapping of elements onto widgets, the
// colour and rectangle texts, the natural sizes and decorations, and the driver table that
// iupkrInstallDriver puts behind the core's seam.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iup/core/iup.h"

class ZRWnd;
class GDialog;
struct ZRTexture;

// ---- Colour and rectangle texts ----
struct IupkrColor {
    float r, g, b, a;
};
// "%d %d %d %d": four numbers r g b a, three with alpha 255; fewer (or null) give opaque black.
// The components are divided by 255 and converted from sRGB to linear light.
IupkrColor iupkrStringToColor(const char* text);
// At least three numbers (alpha 255 by default), /255, to the widget's foreground colour.
void iupkrSetWindowFgColor(ZRWnd* widget, const char* text);
// As the foreground, to the background; a fifth field's character picks the blend flags
// (attribute 71): '&' 8193, '*' 33, '+' 3, any other 0.
void iupkrSetWindowBgColor(ZRWnd* widget, const char* text);
// The alpha (0..255) of the widget's colour attribute id, when the widget answers it as a
// colour.
void iupkrSetWindowAlpha(ZRWnd* widget, int id, const char* text);
// Four floats read completely: stored in out, 1; else 0 and out unchanged.
int iupkrStringToRect(const char* text, float* out);
// -1, 0 or 1: "NO"/"OFF" 0, "YES"/"ON" 1 (any case) of the own, inherited or default value.
int iupkrGetBoolAttribute(Ihandle* self, const char* name);
// The FONT text's size: the leading number, plus the default character height after '+' or
// '-'. name (may be null) gets the text after ':' or null.
float iupkrFontSize(const char* font, const char** name);

// ---- Sizes ----
void iupkrGetCharSize(Ihandle* self, int* width, int* height);
// The list's items (its own attributes named by a number above 0): their count, the widest
// text in characters of the list's font and (when asked) in pixels.
void iupkrListItemsWidth(Ihandle* self, int* count, int* widthChars, int* widthPixels);
// The line count of a title: 1 + newlines + backslash-n pairs.
int iupkrLineCount(const char* title);

// ---- Mapping ----
// The mapping context: the dialog whose widgets are being made and its widget.
Ihandle* iupkrCurrentDialog();
GDialog* iupkrCurrentDialogWidget();
// The common tail of every control rule.
void iupkrApplyCommonAttributes(Ihandle* self, ZRWnd* widget, int x, int y);
// The texture of an image element (null for anything else or when it cannot be made).
ZRTexture* iupkrGetImageTexture(Ihandle* image, unsigned flags);
// The client inset of a dialog widget (title bar, menu bar and border): 0 for other widgets.
void iupkrClientInset(ZRWnd* widget, float* x, float* y);

// The placement origin of the children of a widget (its position plus a dialog widget's
// client inset), truncated; 0, 0 for null.
void iupkrGetParentOrigin(ZRWnd* widget, int* x, int* y);
// Maps a container control's child (while the container is being mapped) with its widgets
// inside the container's widget.
void iupkrMapInto(Ihandle* child, ZRWnd* container);

// Installs the widget driver behind the seam (what the program runs with); returns the
// previous table.
const struct IupDriver* iupkrInstallDriver();

// ---- Setters and getters ----
class ZRListBox;
// 1 "YES"/"ON", 0 "NO"/"OFF" (any case), -1 for null or anything else.
int iupkrStringToBool(const char* text);
// The 3D alignment code of a text (exact case): NORTH/ATOP 1, SOUTH/ABOTTOM 2, WEST/ALEFT 3,
// EAST/ARIGHT 4, NE 5, SE 6, NW 7, SW 8, anything else 0.
int iupkr3DAlignmentCode(const char* text);
// The setter table's dispatch, list items by number and the propagation of FONT.
void iupkrSetAttribute(Ihandle* self, const char* name, const char* value);
// A visibility change of an element and its subtree.
void iupkrSetVisibleTree(Ihandle* self, const char* value);
void iupkrSetRadioActive(Ihandle* radio, const char* name, const char* value);
void iupkrSetRadioValue(Ihandle* container, Ihandle* toggle);
// Appends a row for every child dialog of a list of controls.
void iupkrFillControlList(Ihandle* list, ZRListBox* box);
// The getter table: the live value of a mapped element, and the driver defaults.
char* iupkrGetAttribute(Ihandle* self, const char* name);
char* iupkrGetDefaultAttribute(Ihandle* self, const char* name);
// The live globals: "CURSORPOS" the pointer's position and "SCREENSIZE" the toolkit screen as
// "%dx%d", "SCREENDEPTH" the display mode's bits per pixel ("0" without a renderer); null
// for the others.
char* iupkrGetGlobal(const char* name);
// The first toggle that is on under a radio's child, depth first.
Ihandle* iupkrFindRadioOnToggle(Ihandle* self);

// ---- Widget events ----
// Held while widget events run callbacks: widgets whose elements die meanwhile are deleted
// only once no event is running any more (the frame tick and the teardown flush them).
struct IupkrDispatch {
    IupkrDispatch();
    ~IupkrDispatch();
    IupkrDispatch(const IupkrDispatch&) = delete;
    IupkrDispatch& operator=(const IupkrDispatch&) = delete;
};
bool iupkrInDispatch();
void iupkrDeferDelete(ZRWnd* widget);
// Deletes the deferred widgets (nothing while an event runs).
void iupkrFlushDeadWidgets();
size_t iupkrDeadWidgetCount();
// 1 handled, 0 not handled, -1 ignored.
int iupkrCallDefaultButton(ZRWnd* dialog, const char* name);
// The answer of a drop-down's ACTION for 145 and 146 (for the notifying widget), else 0.
int iupkrListNotify(Ihandle* self, ZRWnd* widget, int code, intptr_t value);
void iupkrToggleNotify(Ihandle* self, ZRWnd* widget, int code, intptr_t value);
void iupkrCallCaretCb(Ihandle* self, ZRWnd* widget, int code);
void iupkrCallFocusCb(ZRWnd* receiver, Ihandle* self, int subcode);
void iupkrCallEnterWindowCb(Ihandle* self);
void iupkrCallLeaveWindowCb(Ihandle* self);

// ---- Showing ----
int IupShow(Ihandle* self);
int IupShowXY(Ihandle* self, int x, int y);
int IupHide(Ihandle* self);
int IupPopup(Ihandle* self, int x, int y);
// Resolves the placement codes (-5 pointer, -3 right or bottom, -2 left or top, -4 and -1
// centred) of a w by h dialog in place.
void iupkrCenterDialog(int* x, int* y, int w, int h);
// Maps and places an element (a dialog is shown at x, y); 1 when SHOW_CB closed it again.
int iupkrPlaceDialog(Ihandle* self, int x, int y, int* wasVisible);
// The modal popup: runs the nested frame loop until the dialog is hidden; 1 when nothing ran.
int iupkrPopupDialog(Ihandle* self, int x, int y);
// Hides and unlists the dialog of a widget's element when it is shown.
void iupkrCloseDialogOfWindow(ZRWnd* widget);
Ihandle* IupSetCapture(Ihandle* self);
Ihandle* IupGetCapture();
void IupReleaseCapture(Ihandle* self);
void IupSetOwner(Ihandle* self, Ihandle* owner);
int IupForceControlVisible(Ihandle* self, int top, int bottom);
int IupEndForceControlVisible(Ihandle* self);
