// The driver's texts of colours, rectangles, switches and fonts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/zrwnd.h"

IupkrColor iupkrStringToColor(const char* text)
{
    IupkrColor c{0, 0, 0, 1};
    if (!text)
        return c;
    // sscanf writes only the fields it reads, so with three numbers the alpha stays 255. Values
    // are not clamped to 0..255.
    int v[4] = {0, 0, 0, 255};
    if (std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) < 3)
        return c;
    float rgba[4] = {float(v[0]) / 255.0f, float(v[1]) / 255.0f, float(v[2]) / 255.0f, float(v[3]) / 255.0f};
    SRGBToLinear(rgba, rgba);
    return IupkrColor{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Unlike iupkrStringToColor, this passes the components on without the conversion to linear, and a
// null or short text leaves the widget's colour as it is instead of making it black.
void iupkrSetWindowFgColor(ZRWnd* widget, const char* text)
{
    if (!widget || !text)
        return;
    int v[4] = {0, 0, 0, 255};
    if (std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) < 3)
        return;
    const float rgba[4] = {float(v[0]) / 255.0f, float(v[1]) / 255.0f, float(v[2]) / 255.0f, float(v[3]) / 255.0f};
    widget->SetFgColor(rgba);
}

void iupkrSetWindowBgColor(ZRWnd* widget, const char* text)
{
    if (!widget || !text)
        return;
    int v[4] = {0, 0, 0, 255};
    char blend = 0;
    const int n = std::sscanf(text, "%d %d %d %d %c", &v[0], &v[1], &v[2], &v[3], &blend);
    if (n < 3)
        return;
    const float rgba[4] = {float(v[0]) / 255.0f, float(v[1]) / 255.0f, float(v[2]) / 255.0f, float(v[3]) / 255.0f};
    widget->SetBgColor(rgba);
    // The blend character is read only after all four numbers: "255 0 0 128 &" sets 8193, while
    // "255 0 0 &" stops at three fields and sets just the colour. Without the character the blend
    // flags keep their value.
    if (n == 5) {
        ZRAttrValue flags{};
        flags.i = blend == '&' ? 8193 : blend == '*' ? 33 : blend == '+' ? 3 : 0;
        widget->SetAttr(71, &flags);
    }
}

void iupkrSetWindowAlpha(ZRWnd* widget, int id, const char* text)
{
    if (!widget || !text)
        return;
    ZRAttrValue value{};
    // The attribute must answer as a pointer, which is then read as four floats; anything else is
    // left untouched.
    if (widget->GetAttr(id, &value) != ZRATTR_POINTER || !value.p)
        return;
    int alpha = std::atoi(text);
    // Text that is not a number reads as 0 and so makes the colour fully transparent; "300" is
    // held to 255.
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    float rgba[4];
    // Works on a copy, so the widget's colour changes only through SetAttr. The pointer passed
    // back refers to this local array and is valid only during that call.
    std::memcpy(rgba, value.p, sizeof rgba);
    rgba[3] = float(alpha) / 255.0f;
    ZRAttrValue back{};
    back.p = rgba;
    widget->SetAttr(id, &back);
}

int iupkrStringToRect(const char* text, float* out)
{
    if (!text)
        return 0;
    // Read into a local array first, because sscanf stores the fields it managed to read even when
    // a later one fails.
    float r[4];
    if (std::sscanf(text, "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]) != 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
    return 1;
}

int iupkrGetBoolAttribute(Ihandle* self, const char* name)
{
    const char* v = iupGetEnv(self, name);
    if (!v)
        v = iupdrvGetDefaultAttribute(self, name);
    if (!v)
        return -1;
    // iupStrEqualNoCase is used like strcmp here: 0 means the texts match.
    if (iupStrEqualNoCase(v, "NO") == 0 || iupStrEqualNoCase(v, "OFF") == 0)
        return 0;
    if (iupStrEqualNoCase(v, "YES") == 0 || iupStrEqualNoCase(v, "ON") == 0)
        return 1;
    return -1;
}

float iupkrFontSize(const char* font, const char** name)
{
    // Cleared before the early returns, so a font without a usable size also gives no name, even
    // if it contains a ':'.
    if (name)
        *name = nullptr;
    if (!font)
        return g_iupkrCharHeight;
    // A size that is not a finite number is no size, nor is a value that starts with none (a
    // face name such as the predefined text editor's "COURIER_NORMAL_12", which would draw its
    // text at size 0); an absurd one is held to a bound the callers can turn into an integer.
    char* end = nullptr;
    const double given = std::strtod(font, &end);
    if (end == font || !std::isfinite(given))
        return g_iupkrCharHeight;
    constexpr double kLargest = 100000.0;
    float size = float(given < -kLargest ? -kLargest : given > kLargest ? kLargest : given);
    // A sign makes the size relative: with a default height of 16, "+2" gives 18, and "-2:face"
    // gives 14 and the name "face". The sign must be the very first character; after a leading
    // blank the number is taken as absolute.
    if (font[0] == '+' || font[0] == '-')
        size += g_iupkrCharHeight;
    if (const char* colon = std::strchr(font, ':'); colon && name)
        *name = colon + 1;
    return size;
}
