// The UI toolkit core: elements, their tree, control classes, attributes, layout, names and
// the focus order. Everything runs on the game thread; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iup/core/itable.h"

struct Iclass;
struct Ihandle;

typedef int (*Icallback)(Ihandle*);

// Callback answers.
enum : int {
    IUP_IGNORE = -1,
    IUP_DEFAULT = -2,
    IUP_CLOSE = -3,
    IUP_CONTINUE = -4,
};

// Expand mask bits.
enum : unsigned {
    IUP_EXPAND_HFREE = 0x80,  // takes left-over horizontal space
    IUP_EXPAND_WIDTH = 0x40,
    IUP_EXPAND_HEIGHT = 0x20,
    IUP_EXPAND_VFREE = 0x10,
    IUP_EXPAND_BOTH = 0xF0,
};

// One toolkit element.
struct Ihandle {
    int number;        // the serial the driver gives menu widgets; -1 until then
    const char* type;  // one of the interned kind strings below (compared by pointer)
    Itable* env;       // the element's own attributes
    Iclass* iclass;    // null for the built-in kinds
    void* handle;      // the engine widget; null while unmapped
    unsigned expand;
    int posx, posy;
    int naturalwidth, naturalheight;
    int currentwidth, currentheight;
    void* data;  // an image's pixel buffer (owned), a keyaction's key table
    Ihandle* brother;
    Ihandle* firstchild;
    Ihandle* parent;
    // Never reused while the process runs: a live check by element and serial cannot be
    // fooled by a new element at the address of a destroyed one.
    uint64_t serial;
    // An image's buffer size in bytes (0 without a buffer) and its creation width and height.
    size_t datasize;
    unsigned imagewidth, imageheight;
};

// The interned kind strings.
extern const char* const UNKNOWN_;
extern const char* const COLOR_;
extern const char* const IMAGE_;
extern const char* const BUTTON_;
extern const char* const CANVAS_;
extern const char* const DIALOG_;
extern const char* const FILL_;
extern const char* const FRAME_;
extern const char* const HBOX_;
extern const char* const ITEM_;
extern const char* const SEPARATOR_;
extern const char* const SUBMENU_;
extern const char* const KEYACTION_;
extern const char* const LABEL_;
extern const char* const LIST_;
extern const char* const MENU_;
extern const char* const RADIO_;
extern const char* const TEXT_;
extern const char* const TOGGLE_;
extern const char* const VBOX_;
extern const char* const ZBOX_;
extern const char* const MULTILINE_;
extern const char* const USER_;
extern const char* const CONTROL_;

// ---- Control classes ----
typedef void (*Imethod)();
typedef int (*IclassSetNaturalSize)(Ihandle*);
typedef int (*IclassSetCurrentSize)(Ihandle*, int, int);
typedef int (*IclassGetSize)(Ihandle*, int*, int*);
typedef void (*IclassSetPosition)(Ihandle*, int, int);
typedef Ihandle* (*IclassCreate)(Iclass*, void**);
typedef void (*IclassDestroy)(Ihandle*);
typedef int (*IclassMap)(Ihandle*, Ihandle*);
typedef void (*IclassUnmap)(Ihandle*);
typedef void (*IclassSetAttr)(Ihandle*, const char*, const char*);
typedef char* (*IclassGetAttr)(Ihandle*, const char*);
typedef char* (*IclassGetDefaultAttr)(Ihandle*, const char*);
typedef int (*IclassPopup)(Ihandle*, int, int);

struct Iclass {
    char* name;
    const char* format;
    IclassSetNaturalSize SetNaturalSize;
    IclassSetCurrentSize SetCurrentSize;
    IclassGetSize GetSize;
    IclassSetPosition SetPosition;
    IclassCreate Create;
    IclassDestroy Destroy;
    IclassMap Map;
    IclassUnmap Unmap;
    IclassSetAttr SetAttr;
    IclassGetAttr GetAttr;
    IclassGetDefaultAttr GetDefaultAttr;
    IclassPopup Popup;
};

Iclass* iupCpiCreateClass(const char* name, const char* format);
int iupCpiSetClassMethod(Iclass* ic, const char* method, Imethod func);
// The methods a control class sets, in one call; a null entry is left as it was.
struct IclassMethods {
    IclassSetNaturalSize naturalSize;
    IclassSetCurrentSize currentSize;
    IclassSetPosition position;
    IclassCreate create;
    IclassDestroy destroy;
    IclassGetAttr getAttr;
    IclassSetAttr setAttr;
    IclassMap map;
};
void iupCpiSetClassMethods(Iclass* ic, const IclassMethods& methods);
// The current-size method of a control without children: the size given, answering the
// element's expand flags.
int iupCpiCurrentSizeExpand(Ihandle* self, int w, int h);
Imethod iupCpiGetClassMethod(Iclass* ic, const char* method);
Iclass* iupCpiGetClass(const char* name);
const char* iupCpiGetClassName(Iclass* ic);
const char* iupCpiGetClassFormat(Iclass* ic);
void iupCpiDestroyClass(Iclass* ic);
void iupCpiInit();
void iupCpiFinish();

int iupCpiDefaultSetNaturalSize(Ihandle* self);
int iupCpiDefaultSetCurrentSize(Ihandle* self, int w, int h);
int iupCpiDefaultGetSize(Ihandle* self, int* w, int* h);
void iupCpiDefaultSetPosition(Ihandle* self, int x, int y);
Ihandle* iupCpiDefaultCreate(Iclass* ic, void** params);
void iupCpiDefaultDestroy(Ihandle* self);
int iupCpiDefaultMap(Ihandle* self, Ihandle* parent);
void iupCpiDefaultUnmap(Ihandle* self);
void iupCpiDefaultSetAttr(Ihandle* self, const char* name, const char* value);
char* iupCpiDefaultGetAttr(Ihandle* self, const char* name);
char* iupCpiDefaultGetDefaultAttr(Ihandle* self, const char* name);

int iupCpiSetNaturalSize(Ihandle* self);
int iupCpiSetCurrentSize(Ihandle* self, int w, int h);
int iupCpiGetSize(Ihandle* self, int* w, int* h);
void iupCpiSetPosition(Ihandle* self, int x, int y);
Ihandle* iupCpiCreate(Iclass* ic, void** params);
void iupCpiDestroy(Ihandle* self);
int iupCpiMap(Ihandle* self, Ihandle* parent);
void iupCpiUnmap(Ihandle* self);
void iupCpiSetAttr(Ihandle* self, const char* name, const char* value);
char* iupCpiGetAttr(Ihandle* self, const char* name);
char* iupCpiGetDefaultAttr(Ihandle* self, const char* name);
int iupCpiPopup(Ihandle* self, int x, int y);

// ---- Elements ----
Ihandle* iupElementCreate(Ihandle* parent);
Ihandle* IupButton(const char* title, const char* action);
Ihandle* IupCanvas(const char* action);
Ihandle* IupDialog(Ihandle* child);
Ihandle* IupFill();
Ihandle* IupFrame(Ihandle* child);
Ihandle* IupUser();
Ihandle* IupHbox(Ihandle* first, ...);
Ihandle* IupHboxv(Ihandle** children);
Ihandle* IupVbox(Ihandle* first, ...);
Ihandle* IupVboxv(Ihandle** children);
Ihandle* IupZbox(Ihandle* first, ...);
Ihandle* IupZboxv(Ihandle** children);
Ihandle* IupMenu(Ihandle* first, ...);
Ihandle* IupMenuv(Ihandle** children);
Ihandle* IupItem(const char* title, const char* action);
Ihandle* IupSubmenu(const char* title, Ihandle* menu);
Ihandle* IupSeparator();
Ihandle* IupLabel(const char* title);
Ihandle* IupList(const char* action);
Ihandle* IupText(const char* action);
Ihandle* IupMultiLine(const char* action);
Ihandle* IupToggle(const char* title, const char* action);
Ihandle* IupRadio(Ihandle* child);
Ihandle* IupKeyAction(void* keyTable);
Ihandle* IupColor(unsigned red, unsigned green, unsigned blue);
Ihandle* IupImage(unsigned width, unsigned height, const unsigned char* pixels);

Ihandle* IupCreate(const char* name);
Ihandle* IupCreatev(const char* name, void** params);
Ihandle* IupCreatep(const char* name, void* first, ...);

void IupDestroy(Ihandle* self);
void IupDetach(Ihandle* self);
Ihandle* IupAppend(Ihandle* parent, Ihandle* child);
Ihandle* iupTreeAppend(Ihandle* parent, Ihandle* child);

// ---- Tree queries ----
Ihandle* IupGetParent(Ihandle* self);
Ihandle* IupGetBrother(Ihandle* self);
Ihandle* iupGetParentField(Ihandle* self);
Ihandle* iupGetFirstChildField(Ihandle* self);
Ihandle* iupGetBrotherField(Ihandle* self);
Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* child);
Ihandle* iupTreeForEachChild(Ihandle* self, int (*test)(Ihandle* self, Ihandle* child));
Ihandle* IupGetDialog(Ihandle* self);
Ihandle* iupGetRadio(Ihandle* toggle);
const char* IupGetType(Ihandle* self);

// ---- Open-dialog list ----
void iupDlgListAdd(Ihandle* dialog);
void iupDlgListRemove(Ihandle* dialog);
Ihandle* iupDlgListPop();
Ihandle* iupDlgListFirst();
Ihandle* iupDlgListNext();

// ---- Version and the start-up hooks ----
const char* IupVersion();
const char* iupVersionDate();
int IupVersionNumber();
void iupCoreOpenHook();
void iupCoreCloseHook();

// ---- Attributes ----
void IupSetAttribute(Ihandle* self, const char* name, const char* value);
void IupStoreAttribute(Ihandle* self, const char* name, const char* value);
void IupSetfAttribute(Ihandle* self, const char* name, const char* format, ...);
Ihandle* IupSetAttributes(Ihandle* self, const char* text);
void iupSetEnv(Ihandle* self, const char* name, const char* value);
void iupStoreEnv(Ihandle* self, const char* name, const char* value);
char* IupGetAttribute(Ihandle* self, const char* name);
char* iupGetEnv(Ihandle* self, const char* name);
char* iupGetEnvLocal(Ihandle* self, const char* name);
int iupGetEnvInt(Ihandle* self, const char* name);
int iupCheck(Ihandle* self, const char* name);
int IupGetInt(Ihandle* self, const char* name);
float IupGetFloat(Ihandle* self, const char* name);
int IupGetIntInt(Ihandle* self, const char* name);
int iupGetColorAttribute(Ihandle* self, const char* name, unsigned* r, unsigned* g, unsigned* b);
int IupGetRGB(const char* text, unsigned* r, unsigned* g, unsigned* b);
int iupTableGetWidth(Itable* table);
int iupTableGetHeight(Itable* table);
char* IupGetAttributes(Ihandle* self);
int iupIsInheritable(const char* name);
int iupIsPointerAttribute(const char* name);
int iupStrEqualNoCase(const char* a, const char* b);

void IupSetGlobal(const char* name, const char* value);
void IupStoreGlobal(const char* name, const char* value);
char* IupGetGlobal(const char* name);
void iupGlobalsInit();
void iupGlobalsFinish();

void IupSetLanguage(const char* language);
char* IupGetLanguage();

Icallback IupSetFunction(const char* name, Icallback func);
Icallback IupGetFunction(const char* name);
int iupCallMapCb(Ihandle* self);
void iupFuncInit();
void iupFuncFinish();

// ---- Layout ----
int iupLayoutCompute(Ihandle* self);
void IupRefresh(Ihandle* self);
int iupSetNaturalSize(Ihandle* self);
void iupSetCurrentSize(Ihandle* self, int w, int h);
void iupSetPosition(Ihandle* self, int x, int y);
int iupGetUserSize(Ihandle* self, int* w, int* h);
int iupGetUserSizeFill(Ihandle* self, int* w, int* h);
int iupGetSizeWidth(Ihandle* self, const char* text, int* out);
int iupGetSizeHeight(Ihandle* self, const char* text, int* out);
// The expand mask of an "EXPAND" text (null: 0xF0).
unsigned iupGetExpandMask(const char* text);
// Non-zero while a shrinking dialog's current-size pass runs.
int iupLayoutShrinkMode();

// ---- Names and focus order ----
Ihandle* IupSetHandle(const char* name, Ihandle* self);
Ihandle* IupGetHandle(const char* name);
char* IupGetName(Ihandle* self);
int IupNames(char** names, int max);
int IupDialogNames(char** names, int max);
// Removes every name that maps to the element and its reverse entry.
void iupNamesRemoveElement(Ihandle* self);
void iupNamesInit();
void iupNamesFinish();

int iupIsFocusable(Ihandle* self);
Ihandle* iupFirstFocusable(Ihandle* self);
Ihandle* IupNextField(Ihandle* self);
Ihandle* IupPreviousField(Ihandle* self);
Ihandle* IupSetFocus(Ihandle* self);
Ihandle* IupGetFocus();

// ---- The LED class keywords ----
void iupLexInit();
void iupLexFinish();
// Enters a class under its lower-cased name (the kind CONTROL_ marks the token).
void iupLexRegisterClass(const char* name, Iclass* ic);
// The class a lower-cased keyword names, or null.
Iclass* iupLexGetClass(const char* keyword);

// ---- Element fields for the driver and the control classes ----
void* iupGetImageData(Ihandle* self);
void* iupGetNativeHandle(Ihandle* self);
void iupSetNativeHandle(Ihandle* self, void* handle);
void iupSetPosX(Ihandle* self, int x);
void iupSetPosY(Ihandle* self, int y);
int iupGetPosX(Ihandle* self);
int iupGetPosY(Ihandle* self);
void iupSetCurrentWidth(Ihandle* self, int w);
void iupSetCurrentHeight(Ihandle* self, int h);
int iupGetCurrentWidth(Ihandle* self);
int iupGetCurrentHeight(Ihandle* self);
void iupSetNaturalWidth(Ihandle* self, int w);
void iupSetNaturalHeight(Ihandle* self, int h);
int iupGetNaturalWidth(Ihandle* self);
int iupGetNaturalHeight(Ihandle* self);
