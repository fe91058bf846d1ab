#include "iup/iupkr_open.h"

#include <cstdlib>
#include <cstring>

#include "iup/iupkr_screen.h"
#include "zr/supervisor/supervisor.h"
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
    const int code = sel.set->lastcode >= 'x' ? 'x' : 127;
    const AFontGlyph& g = AFont::GlyphOf(*sel.set, code);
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
    const char* language = IupGetLanguage();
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
    iupGlobalsFinish();
    iupNamesFinish();
    iupLexFinish();
    iupCpiFinish();
    iupFuncFinish();
}

void IupSetDefaultFontSize(float size)
{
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

Ihandle* IupTimer() { return IupCreate("timer"); }
Ihandle* iupdrvCreateFileDlg() { return IupCreate("filedlg"); }

void iupkrLoadTheme(lua_State*, const char*) {}
