/*
 * Orders mode records by comparing fields rather than subtracting them, so extreme values cannot
 * overflow and flip the sign.
 */
#include "zr/zrgl/winlayer/modes.h"

int mode_compare(const void* pa, const void* pb)
{
    const ResDepth* a = static_cast<const ResDepth*>(pa);
    const ResDepth* b = static_cast<const ResDepth*>(pb);
    if (a->width != b->width) return a->width < b->width ? -1 : 1;
    if (a->height != b->height) return a->height < b->height ? -1 : 1;
    if (a->bpp != b->bpp) return a->bpp < b->bpp ? -1 : 1;
    return 0;
}
