/*
 * Routes the toolkit core's platform work to an installed table of driver functions. Most entry
 * points look up one slot of the table and call it if present; otherwise they do nothing or return
 * a fixed neutral answer, so the core can run with no driver at all. Natural-size queries fall
 * back to the size the user requested for the element. Fill, box and dialog sizes are worked out
 * here without a driver slot, and the dialog helpers at the end turn screen fractions into sizes
 * without the border.
 */
#include "iup/core/iupdrv.h"

#include "iup/core/iupkr_screen.h"

namespace {

// The installed table is referenced, not copied, so it must outlive its installation.
const IupDriver* s_driver = nullptr;

// Reads one function pointer through a pointer to member. The result is null both without a driver
// and with an empty slot, so callers need a single test and a driver may fill only part of the
// table.
template <typename F>
F Slot(F IupDriver::*slot)
{
    return s_driver ? s_driver->*slot : nullptr;
}

}  // namespace

// Returns the former table so that a caller can put it back later. Passing null uninstalls the
// driver, and the fallbacks apply from the next call on.
const IupDriver* iupdrvInstall(const IupDriver* driver)
{
    const IupDriver* previous = s_driver;
    s_driver = driver;
    return previous;
}

const IupDriver* iupdrvInstalled() { return s_driver; }

void iupdrvSetAttribute(Ihandle* self, const char* name, const char* value)
{
    if (auto f = Slot(&IupDriver::setAttribute))
        f(self, name, value);
}

char* iupdrvGetAttribute(Ihandle* self, const char* name)
{
    auto f = Slot(&IupDriver::getAttribute);
    return f ? f(self, name) : nullptr;
}

char* iupdrvGetDefaultAttribute(Ihandle* self, const char* name)
{
    auto f = Slot(&IupDriver::getDefaultAttribute);
    return f ? f(self, name) : nullptr;
}

// The fallback is 1 here, whereas the other integer queries in these forwarders answer 0.
int iupdrvAttributeVeto(Ihandle* self, const char* name)
{
    auto f = Slot(&IupDriver::attributeVeto);
    return f ? f(self, name) : 1;
}

char* iupdrvGetGlobal(const char* name)
{
    auto f = Slot(&IupDriver::getGlobal);
    return f ? f(name) : nullptr;
}

// This function and the next two ignore their arguments even when a driver is installed.
void iupdrvSetGlobal(const char*, const char*) {}

void iupdrvSetLanguage(const char*) {}

void iupdrvSetIdleFunction(Icallback) {}

int iupdrvCreateChild(Ihandle* self, Ihandle* parent)
{
    auto f = Slot(&IupDriver::createChild);
    return f ? f(self, parent) : 0;
}

int iupdrvCreateObjects(Ihandle* self)
{
    auto f = Slot(&IupDriver::createObjects);
    return f ? f(self) : 0;
}

// IupDestroy calls this only for an element whose handle is set, after its children are gone.
void iupdrvDestroyHandle(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::destroyHandle))
        f(self);
}

// IupDetach calls this while the element is still linked to its parent, so the driver can still
// reach the parent from it.
void iupkrDetachButton(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::detachButton))
        f(self);
}

// IupDetach calls this after unlinking, when the element's parent and brother are already null but
// its children are still attached.
void iupkrDestroyTreeWidgets(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::destroyTreeWidgets))
        f(self);
}

void IupMap(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::map))
        f(self);
}

void iupdrvResizeObjects(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::resizeObjects))
        f(self);
}

void iuplua_freeobject(Ihandle* self)
{
    if (auto f = Slot(&IupDriver::freeLuaObject))
        f(self);
}

// Without a hook the result is 0 and the answer is left unwritten, so a caller must check the
// result before reading it.
int iupdrvCallScriptHook(Ihandle* self, const char* name, int nargs, const int* args, int* answer)
{
    if (auto f = Slot(&IupDriver::scriptHook))
        return f(self, name, nargs, args, answer);
    return 0;
}

namespace {

// Without a driver a leaf asks for its own size request only.
void UserSizeOnly(Ihandle* self, int* w, int* h)
{
    // Starting from 0 means a dimension that iupGetUserSize leaves unset comes out as 0, and both
    // outputs are always written.
    int uw = 0, uh = 0;
    iupGetUserSize(self, &uw, &uh);
    *w = uw;
    *h = uh;
}

}  // namespace

// The title matters only to the driver. The fallback does not measure it, so a button without a
// requested size gets none from its text.
void iupdrvButtonNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::buttonNaturalSize))
        f(self, title, w, h);
    else
        UserSizeOnly(self, w, h);
}

void iupdrvLabelNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::labelNaturalSize))
        f(self, title, w, h);
    else
        UserSizeOnly(self, w, h);
}

void iupdrvToggleNaturalSize(Ihandle* self, const char* title, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::toggleNaturalSize))
        f(self, title, w, h);
    else
        UserSizeOnly(self, w, h);
}

void iupdrvTextNaturalSize(Ihandle* self, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::textNaturalSize))
        f(self, w, h);
    else
        UserSizeOnly(self, w, h);
}

void iupdrvMultilineNaturalSize(Ihandle* self, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::multilineNaturalSize))
        f(self, w, h);
    else
        UserSizeOnly(self, w, h);
}

void iupdrvListNaturalSize(Ihandle* self, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::listNaturalSize))
        f(self, w, h);
    else
        UserSizeOnly(self, w, h);
}

// Unlike the other leaf controls, a canvas also returns a result: the driver's, or that of
// iupGetUserSize in the fallback.
int iupdrvCanvasNaturalSize(Ihandle* self, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::canvasNaturalSize))
        return f(self, w, h);
    int uw = 0, uh = 0;
    const int given = iupGetUserSize(self, &uw, &uh);
    *w = uw;
    *h = uh;
    return given;
}

// Has no driver slot. The FULLSCREEN attribute is looked at first, and when it selects the screen
// size the dialog's own size request is not read.
int iupdrvDialogNaturalSize(Ihandle* self, int* w, int* h)
{
    const char* full = IupGetAttribute(self, "FULLSCREEN");
    if (full && iupStrEqualNoCase(full, "YES") == 0) {
        *w = iupkrGetScreenWidth();
        *h = iupkrGetScreenHeight();
        return 3;
    }
    // The request as a plain element's: no decorations subtracted.
    int uw = 0, uh = 0;
    const int given = iupGetUserSize(self, &uw, &uh);
    *w = uw;
    *h = uh;
    return given;
}

void iupdrvFrameNaturalSize(Ihandle* self, int* w, int* h)
{
    if (auto f = Slot(&IupDriver::frameNaturalSize))
        f(self, w, h);
    else
        UserSizeOnly(self, w, h);
}

// Uses the fill's own variant of the size request, and does so with or without a driver.
void iupdrvFillNaturalSize(Ihandle* self, int* w, int* h)
{
    int uw = 0, uh = 0;
    iupGetUserSizeFill(self, &uw, &uh);
    *w = uw;
    *h = uh;
}

// Only the requested width is passed on; a requested height is read and dropped, giving 0.
void iupdrvHboxNaturalSize(Ihandle* self, int* w, int* h)
{
    int uw = 0, uh = 0;
    iupGetUserSize(self, &uw, &uh);
    *w = uw;
    *h = 0;
}

// The mirror of the horizontal box: the requested height is kept and the width is reported as 0.
void iupdrvVboxNaturalSize(Ihandle* self, int* w, int* h)
{
    int uw = 0, uh = 0;
    iupGetUserSize(self, &uw, &uh);
    *w = 0;
    *h = uh;
}

void iupdrvZboxNaturalSize(Ihandle* self, int* w, int* h) { UserSizeOnly(self, w, h); }

// Generates a function that forwards to the named slot and answers 0 when it is empty, so without
// a driver borders take no space in size calculations.
#define BORDER_SLOT(fn, slot)                  \
    int fn(Ihandle* self)                      \
    {                                          \
        auto f = Slot(&IupDriver::slot);       \
        return f ? f(self) : 0;                \
    }
BORDER_SLOT(iupdrvDialogBorderWidth, dialogBorderWidth)
BORDER_SLOT(iupdrvDialogBorderHeight, dialogBorderHeight)
BORDER_SLOT(iupdrvFrameBorderLeft, frameBorderLeft)
BORDER_SLOT(iupdrvFrameBorderRight, frameBorderRight)
BORDER_SLOT(iupdrvFrameBorderTop, frameBorderTop)
BORDER_SLOT(iupdrvFrameBorderBottom, frameBorderBottom)
#undef BORDER_SLOT

void iupkrGetTextSize(Ihandle* self, const char* text, int* w, int* h, int wrap)
{
    // Without a driver neither output is written, so callers must give both a starting value.
    if (auto f = Slot(&IupDriver::getTextSize))
        f(self, text, w, h, wrap);
}

// The share num/den of the screen width, less the dialog border. For a 1024 wide screen, 2/3 and a
// border of 8, 2048 / 3 truncates to 682 and the result is 674. The product is formed in 64 bits
// so that it cannot overflow an int, and den must not be 0.
int iupdrvGetScreenWidthForDialog(Ihandle* self, int num, int den)
{
    return int((int64_t(iupkrGetScreenWidth()) * num) / den) - iupdrvDialogBorderWidth(self);
}

int iupdrvGetScreenHeightForDialog(Ihandle* self, int num, int den)
{
    // The border is subtracted after scaling, so it counts in full whatever the fraction. A small
    // share can therefore give a negative result.
    return int((int64_t(iupkrGetScreenHeight()) * num) / den) - iupdrvDialogBorderHeight(self);
}
