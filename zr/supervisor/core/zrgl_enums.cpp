/*
 * Picks the single blend function a state change selects, judging by the bits that change turns
 * on.
 */
#include "zr/supervisor/core/zrgl_enums.h"

unsigned ZRGLChooseBlendBit(unsigned prev, unsigned next, bool* both)
{
    const unsigned fresh = next & ~prev;
    const bool bothSet = (next & G3D_ADDITIVEBLEND) && (next & G3D_ALPHABLEND);
    if (both)
        *both = false;
    // From 0x0002 to 0x0022 this reports both; 0x0022 again has nothing fresh and ends at 0.
    if (bothSet && (fresh & (G3D_ADDITIVEBLEND | G3D_ALPHABLEND))) {
        if (both)
            *both = true;
        return G3D_ADDITIVEBLEND;
    }
    static constexpr unsigned order[] = {G3D_ADDITIVEBLEND, G3D_ALPHABLEND, G3D_PREMULADDITIVE,
                                         G3D_PREMULALPHA};
    for (unsigned bit : order)
        if (fresh & bit)
            return bit;
    return 0;
}
