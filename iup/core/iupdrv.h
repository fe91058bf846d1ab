// The seam between the toolkit core and its driver: every call the core makes into the
// driver goes through the table installed here. Without an installed driver (no widgets) the
// calls answer as an unmapped toolkit does: setters and teardown do nothing, getters have no
// value, every value is allowed, and natural sizes are the elements' own size requests.
#pragma once

#include "iup/core/iup.h"

struct IupDriver {
    void (*setAttribute)(Ihandle* self, const char* name, const char* value);
    char* (*getAttribute)(Ihandle* self, const char* name);
    char* (*getDefaultAttribute)(Ihandle* self, const char* name);
    int (*attributeVeto)(Ihandle* self, const char* name);  // 1 allow, 0 refuse
    char* (*getGlobal)(const char* name);
    int (*createChild)(Ihandle* self, Ihandle* parent);
    int (*createObjects)(Ihandle* self);
    void (*destroyHandle)(Ihandle* self);
    void (*detachButton)(Ihandle* self);
    void (*destroyTreeWidgets)(Ihandle* self);
    void (*map)(Ihandle* self);            // maps what is not mapped yet
    void (*resizeObjects)(Ihandle* self);  // moves and sizes the widgets of a dialog
    // Natural sizes of the leaf kinds (the element's own fields are passed).
    void (*buttonNaturalSize)(Ihandle* self, const char* title, int* w, int* h);
    void (*labelNaturalSize)(Ihandle* self, const char* title, int* w, int* h);
    void (*toggleNaturalSize)(Ihandle* self, const char* title, int* w, int* h);
    void (*textNaturalSize)(Ihandle* self, int* w, int* h);
    void (*multilineNaturalSize)(Ihandle* self, int* w, int* h);
    void (*listNaturalSize)(Ihandle* self, int* w, int* h);
    int (*canvasNaturalSize)(Ihandle* self, int* w, int* h);
    void (*frameNaturalSize)(Ihandle* self, int* w, int* h);
    int (*dialogBorderWidth)(Ihandle* self);
    int (*dialogBorderHeight)(Ihandle* self);
    int (*frameBorderLeft)(Ihandle* self);
    int (*frameBorderRight)(Ihandle* self);
    int (*frameBorderTop)(Ihandle* self);
    int (*frameBorderBottom)(Ihandle* self);
    // The pixel size of a text in the element's font (h may be null); see iupkrGetTextSize.
    void (*getTextSize)(Ihandle* self, const char* text, int* w, int* h, int wrap);
    // Releases the element's script object.
    void (*freeLuaObject)(Ihandle* self);
    // Calls the script function iup.<name> (element's object, then the nargs integers of args)
    // when the scripts define it; answers whether they do, with its result as an integer
    // (IUP_DEFAULT when it is not a number) in *answer.
    int (*scriptHook)(Ihandle* self, const char* name, int nargs, const int* args, int* answer);
};

// Installs a driver table (null: none); returns the previous one. Null slots answer as
// without a driver.
const IupDriver* iupdrvInstall(const IupDriver* driver);
const IupDriver* iupdrvInstalled();

void iupdrvSetAttribute(Ihandle* self, const char* name, const char* value);
char* iupdrvGetAttribute(Ihandle* self, const char* name);
char* iupdrvGetDefaultAttribute(Ihandle* self, const char* name);
int iupdrvAttributeVeto(Ihandle* self, const char* name);
char* iupdrvGetGlobal(const char* name);
void iupdrvSetGlobal(const char* name, const char* value);  // nothing
void iupdrvSetLanguage(const char* language);               // nothing
void iupdrvSetIdleFunction(Icallback func);                 // nothing: the frame loop drives the toolkit
int iupdrvCreateChild(Ihandle* self, Ihandle* parent);
int iupdrvCreateObjects(Ihandle* self);
void iupdrvDestroyHandle(Ihandle* self);
void iupkrDetachButton(Ihandle* self);
void iupkrDestroyTreeWidgets(Ihandle* self);
void IupMap(Ihandle* self);
void iupdrvResizeObjects(Ihandle* self);
void iuplua_freeobject(Ihandle* self);
int iupdrvCallScriptHook(Ihandle* self, const char* name, int nargs, const int* args, int* answer);

void iupdrvButtonNaturalSize(Ihandle* self, const char* title, int* w, int* h);
void iupdrvLabelNaturalSize(Ihandle* self, const char* title, int* w, int* h);
void iupdrvToggleNaturalSize(Ihandle* self, const char* title, int* w, int* h);
void iupdrvTextNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvMultilineNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvListNaturalSize(Ihandle* self, int* w, int* h);
int iupdrvCanvasNaturalSize(Ihandle* self, int* w, int* h);
// The containers' own size requests.
int iupdrvDialogNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvFrameNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvFillNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvHboxNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvVboxNaturalSize(Ihandle* self, int* w, int* h);
void iupdrvZboxNaturalSize(Ihandle* self, int* w, int* h);
int iupdrvDialogBorderWidth(Ihandle* self);
int iupdrvDialogBorderHeight(Ihandle* self);
int iupdrvFrameBorderLeft(Ihandle* self);
int iupdrvFrameBorderRight(Ihandle* self);
int iupdrvFrameBorderTop(Ihandle* self);
int iupdrvFrameBorderBottom(Ihandle* self);
void iupkrGetTextSize(Ihandle* self, const char* text, int* w, int* h, int wrap);

// Screen fractions for the size texts: (screen * num) / den minus the decoration.
int iupdrvGetScreenWidthForDialog(Ihandle* self, int num, int den);
int iupdrvGetScreenHeightForDialog(Ihandle* self, int num, int den);
