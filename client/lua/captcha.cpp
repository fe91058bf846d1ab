// The scripts' captcha: six characters drawn white on black into the texture "_captchaImg",
// and the check of a typed answer.
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "client/luafunctions.h"
#include "zr/display/gimage.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrgl_enums.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/batch2d.h"

namespace {

// Draws a random text into a named render-target texture and compares a typed answer with it.
// LuaGetCaptcha finds or makes the texture, stores a new text in g_captcha and draws it;
// LuaCheckCaptcha compares the answer and clears the text, so one captcha allows one check. That
// string is all the two functions share, and a new captcha replaces a pending one.
constexpr const char* kCaptchaTexture = "_captchaImg";
constexpr uint32_t kCaptchaTextureFlags = 0xe8000092u;
// Letters here must be lower case: the check lowers only the typed character, so a capital could
// never match. 7 digits and 24 letters give 31.
constexpr const char kAlphabet[] = "2345689abcdefghikmnopqrstuvwxyz";
constexpr int kAlphabetSize = 31;
static_assert(sizeof kAlphabet - 1 == kAlphabetSize);

// The pending answer; empty when none is pending.
std::string g_captcha;

// The captcha's own generator, seeded from the clock at each captcha, so that the C library's
// sequence every other user sees stays as it is.
std::string NewCaptchaText()
{
    std::minstd_rand generator(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
    // Both bounds are inclusive, hence 0 to 30.
    std::uniform_int_distribution<int> pick(0, kAlphabetSize - 1);
    std::string text;
    for (int i = 0; i < 6; i++) text += kAlphabet[pick(generator)];
    return text;
}

// The render-target texture of the size, made or re-made; null when the renderer cannot.
ZRTexture* CaptchaTarget(ZRGL* gl, int width, int height)
{
    GImage image;
    image.width = width;
    image.height = height;
    image.bpp = 32;
    image.shift = 2;
    image.format = GIMAGE_8888;
    if (ZRTexture* existing = g_supervisor->FindTexture(kCaptchaTexture)) {
        if (existing->m_texture && existing->m_width == width && existing->m_height == height) return existing;
        // Another size, or no renderer texture: the same object is re-made under its name, then
        // tested again because that can fail.
        g_supervisor->ModifyTexture(&image, existing, gl);
        return existing->m_texture ? existing : nullptr;
    }
    ZRTexture* t = g_supervisor->CreateTexture(&image, kCaptchaTextureFlags, kCaptchaTexture, gl);
    return t && t->m_texture ? t : nullptr;
}

void DrawCaptcha(ZRGL* gl, ZRTexture* target, const std::string& text, int width, int height, float fontSize)
{
    gl->SetRenderTarget(target->m_texture, 0);
    gl->CLS(3);
    gl->BeginScene();
    const int overscan = gl->IsEnabled(ZRGL_OVERSCAN);
    gl->Enable(ZRGL_OVERSCAN, 0);

    AFont* font = AFont::GetDefaultFont();
    const AFontSelection sel = font->SelectGlyphSet(true, fontSize);
    const gcolor white = {1, 1, 1, 1};
    Pen2D pen;
    pen.clip[2] = float(width);
    pen.clip[3] = float(height);
    // A first pass only to measure: the pen's x afterwards is the text's width, and Empty clears
    // the pen before the real drawing.
    for (char c : text) font->DrawChar(&pen, sel, c, white, false, true);
    const float textWidth = pen.x;
    pen.Empty();

    const gcolor black = {0, 0, 0, 1};
    // The background goes in before the glyphs so that it lies behind them.
    AddQuadToBatch(GetQuadBatch(&pen, black, nullptr), black, &pen, 0, 0, float(width), float(height), 0, 0, 1, 1);
    const float glyphHeight = sel.set ? float(sel.set->size) * sel.scale : fontSize;
    // Centres the text: a width of 200 and a text 120 wide start it at x = 40.
    pen.x = (float(width) - textWidth) / 2;
    pen.y = (float(height) - glyphHeight) / 2;
    for (char c : text) font->DrawChar(&pen, sel, c, white, false, false);
    DrawQuadBatches(&pen, gl);

    gl->Enable(ZRGL_OVERSCAN, overscan);
    gl->EndScene();
    gl->SetRenderTarget(nullptr, 0);
}

}  // namespace

int LuaGetCaptcha(lua_State* L)
{
    const int width = int(lua_tointeger(L, 1));
    const int height = int(lua_tointeger(L, 2));
    const float fontSize = float(lua_tonumber(L, 3));
    ZRGL* gl = g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
    // Without a renderer, or with a size of 0 or less, nothing is drawn and a pending answer
    // stays; the script still gets the texture's name.
    ZRTexture* target = gl && width > 0 && height > 0 ? CaptchaTarget(gl, width, height) : nullptr;
    if (target) {
        g_captcha = NewCaptchaText();
        DrawCaptcha(gl, target, g_captcha, width, height, fontSize);
    }
    lua_pushstring(L, kCaptchaTexture);
    return 1;
}

int LuaCheckCaptcha(lua_State* L)
{
    const char* typed = lua_tostring(L, 1);
    // Equal lengths are required first, which keeps typed[i] in range in the loop below.
    bool ok = !g_captcha.empty() && typed && std::strlen(typed) == g_captcha.size();
    for (size_t i = 0; ok && i < g_captcha.size(); i++)
        ok = std::tolower(static_cast<unsigned char>(typed[i])) == g_captcha[i];
    g_captcha.clear();
    lua_pushboolean(L, ok);
    return 1;
}
