// Fuzzes the driver's colour and rectangle texts: iupkrStringToColor, the window colour
// setters (with their blend-flag character and the alpha of a colour attribute) and
// iupkrStringToRect. The input is split at the first zero byte into a colour text and a
// rectangle text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iup/driver/iupkr_driver.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/zricon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string color, rect;
    size_t i = 0;
    for (; i < size && data[i] != 0; ++i)
        color.push_back(char(data[i]));
    for (++i; i < size; ++i)
        rect.push_back(char(data[i]));
    g_srgb = size & 1;

    const IupkrColor c = iupkrStringToColor(color.c_str());
    // Each component is a number divided by 255 (so finite) and alpha is never converted.
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
        std::abort();

    static ZRIcon* icon = new ZRIcon(nullptr, nullptr, nullptr);
    iupkrSetWindowBgColor(icon, color.c_str());
    iupkrSetWindowFgColor(icon, color.c_str());
    iupkrSetWindowAlpha(icon, 6, color.c_str());
    ZRAttrValue v{};
    if (icon->GetAttr(6, &v) == ZRATTR_POINTER && v.p) {
        const float alpha = static_cast<const float*>(v.p)[3];
        (void)alpha;
    }

    float out[4] = {-1, -2, -3, -4};
    const int ok = iupkrStringToRect(rect.c_str(), out);
    if (!ok && (out[0] != -1 || out[1] != -2 || out[2] != -3 || out[3] != -4))
        std::abort();  // a failed read leaves the output unchanged
    return 0;
}
