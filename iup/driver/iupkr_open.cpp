/*
 * Starts and stops the toolkit, keeps the default font size and the character cell derived from
 * it, and builds the message box. IupOpen sets up the core tables first, then the timers and the
 * globals, and measures the cell last; IupClose stops the timers before it releases those tables.
 * A message passes from iupLedErrorMessage through IupMessage to iupkrMessageDialog, and the popup
 * ends when the button's callback returns IUP_CLOSE. Several entry points are fixed answers that
 * do no work.
 */
#include "iup/driver/iupkr_open.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_timer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/afont.h"

const char* const IUPKR_COPYRIGHT = "Copyright (C) the Kestrune developers";

namespace {

float s_defaultFontSize = 16.0f;

// The default character cell from the glyph 'x' of the default font at the default size
// (glyph 127 when the set ends before 'x'); kept as floats. The font's pages load through the
// supervisor's renderer: without one (tools, headless tests) the cell stays as it is.
void ComputeCharSize()
{
    if (!g_supervisor)
        return;
    AFont* font = AFont::GetDefaultFont();
    if (!font)
        return;
    const AFontSelection sel = font->SelectGlyphSet(true, s_defaultFontSize);
    if (!sel.set)
        return;
    // The glyph is picked by the set's last code: a set ending at 255 gives 'x' (120), one ending
    // at 100 gives 127.
    const int code = sel.set->lastcode >= 'x' ? 'x' : 127;
    const AFontGlyph& g = AFont::GlyphOf(*sel.set, code);
    // The cast reads the tracking as 0 to 255, so the width cannot come out negative through a
    // signed byte.
    g_iupkrCharWidth = float(uint8_t(g.tracking)) * sel.scale;
    g_iupkrCharHeight = float(sel.set->size) * sel.scale;
}

}  // namespace

float iupkrGetDefaultFontSize() { return s_defaultFontSize; }

int IupOpen()
{
    iupCoreOpenHook();
    iupNamesInit();
    iupFuncInit();
    iupLexInit();
    iupCpiInit();
    iupGlobalsInit();
    iupkrTimerOpen();
    const char* language = IupGetLanguage();
    // A language chosen before opening is kept; English fills in for null or empty.
    if (!language || !*language)
        IupSetLanguage("ENGLISH");
    IupSetGlobal("VERSION", "2.4.0");
    IupSetGlobal("COPYRIGHT", IUPKR_COPYRIGHT);
    IupSetGlobal("DRIVER", "Kestrune");
    ComputeCharSize();
    return 0;
}

void IupClose()
{
    iupkrTimerCloseAll();
    iupGlobalsFinish();
    iupNamesFinish();
    iupLexFinish();
    iupCpiFinish();
    iupFuncFinish();
}

void IupSetDefaultFontSize(float size)
{
    // The size is stored even when the cell cannot be measured yet, and IupOpen measures again
    // with the stored size.
    s_defaultFontSize = size;
    ComputeCharSize();
}

int IupMainLoop() { return 0; }
int IupLoopStep() { return 0; }
void IupFlush() {}
int IupHelp(const char*) { return -1; }
char* IupMapFont(const char*) { return nullptr; }
char* IupUnMapFont(const char*) { return nullptr; }

Ihandle* IupLoadImage(const char*)
{
    static const unsigned char kPixels[4] = {0, 0, 0, 0};
    Ihandle* image = IupImage(1, 1, nullptr);
    if (!image)
        return nullptr;
    // A 1 x 1 image with four bytes of (zeroed) pixel data.
    std::free(image->data);
    image->data = std::malloc(sizeof kPixels);
    image->datasize = image->data ? sizeof kPixels : 0;
    if (image->data)
        std::memcpy(image->data, kPixels, sizeof kPixels);
    IupStoreAttribute(image, "DEPTH", "4");
    return image;
}

int IupSaveImage(Ihandle*, const char*, const char*) { return 0; }

namespace {

Ihandle* SizedFill()
{
    Ihandle* fill = IupFill();
    IupSetAttribute(fill, "SIZE", "10");
    return fill;
}

int OkAction(Ihandle* self)
{
    IupSetAttribute(IupGetDialog(self), "STATUS", "1");
    // IUP_CLOSE ends the modal loop; STATUS stays on the dialog for whoever reads it before the
    // dialog is destroyed.
    return IUP_CLOSE;
}

}  // namespace

Ihandle* iupkrMessageDialog(const char* title, const char* message)
{
    const std::string text = message ? message : "";
    Ihandle* labels = IupVbox(nullptr);
    size_t start = 0;
    // Each newline ends one label: "a\n\nb" gives "a", an empty label and "b". A final newline
    // adds no empty label, since start then equals the text's length.
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        IupAppend(labels, IupLabel(text.substr(start, nl - start).c_str()));
        start = nl + 1;
    }
    if (start < text.size())
        IupAppend(labels, IupLabel(text.substr(start).c_str()));

    Ihandle* button = IupButton("Ok", "iup_cb_ok");
    IupSetFunction("iup_cb_ok", OkAction);
    // The name is global, so a later message box takes it over for its own button. DEFAULTENTER
    // and DEFAULTESC below refer to the button by this name.
    IupSetHandle("IupMessageOkButton", button);

    Ihandle* inner = IupVbox(IupFill(), SizedFill(), IupHbox(IupFill(), labels, IupFill(), nullptr), IupFill(),
                             SizedFill(), IupHbox(IupFill(), button, IupFill(), nullptr), IupFill(), SizedFill(),
                             nullptr);
    Ihandle* dialog = IupDialog(IupHbox(IupFill(), SizedFill(), inner, IupFill(), SizedFill(), nullptr));
    IupStoreAttribute(dialog, "TITLE", title ? title : "");
    for (const char* name : {"MINBOX", "MAXBOX", "MENUBOX", "RESIZE"})
        IupSetAttribute(dialog, name, "NO");
    IupSetAttribute(dialog, "DEFAULTENTER", "IupMessageOkButton");
    IupSetAttribute(dialog, "DEFAULTESC", "IupMessageOkButton");
    IupStoreAttribute(dialog, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));
    return dialog;
}

void IupMessage(const char* title, const char* message)
{
    Ihandle* dialog = iupkrMessageDialog(title, message);
    if (!dialog)
        return;
    iupkrPopupDialog(dialog, -1, -1);
    IupDestroy(dialog);
}

void iupLedErrorMessage(const char* title, const char* format, ...)
{
    // One static buffer serves every call, and a longer text is cut to fit with its terminator.
    // The message dialog makes its own copy before it splits the lines.
    static char s_text[32767];
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_text, sizeof s_text, format, args);
    va_end(args);
    IupMessage(title, s_text);
}

Ihandle* IupTimer() { return IupCreate("timer"); }
Ihandle* iupdrvCreateFileDlg() { return IupCreate("filedlg"); }

void iupkrLoadTheme(lua_State*, const char*) {}
