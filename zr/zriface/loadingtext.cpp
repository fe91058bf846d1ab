/*
 * Routes the loading screen's font reload and text output to AFont and CTextDraw through two hook
 * functions.
 */
#include "zr/zriface/loadingtext.h"

#include "zr/supervisor/main/loadingscreen.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/textdraw.h"

namespace {

void DrawLoadingText(ZRGL* gl, const char* text, float x, float y, float size)
{
    if (!gl || !text || !*text)
        return;
    CTextDraw draw(text, nullptr, nullptr, x, y, size);
    draw.Draw(gl);
}

}  // namespace

void InstallLoadingScreenText()
{
    // Starts from the installed hooks because the whole set is written back, and the other entries
    // would otherwise be lost.
    ZRLoadingScreenHooks hooks = GetLoadingScreenHooks();
    hooks.reloadFontPages = &AFont::ReloadDefaultFontPages;
    hooks.drawText = &DrawLoadingText;
    SetLoadingScreenHooks(hooks);
}
