// The reference renderer's DDS header read and level walk, then the CPU decoder over the
// levels the walk found inside the file.
#include <cstdlib>
#include <vector>

#include "zr/zrgl/refgl/dds.h"
#include "zr/zrgl/texcore/texcore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DDSHeader h;
    if (!ReadDDSHeader(data, size, h))
        return 0;
    DDSLevel levels[32];
    const int n = WalkDDSLevels(h, size, h.mipCount, levels, 32);
    unsigned sum = 0;
    size_t texels = 0;
    for (int i = 0; i < n; i++) {
        // Every level lies inside the file: touch its first and last byte.
        sum += data[levels[i].offset] + data[levels[i].offset + levels[i].size - 1];
        texels += size_t(levels[i].width) * size_t(levels[i].height);
    }
    if (n > 0 && texels <= (1u << 20) && h.kind != kDDSBC6) {
        std::vector<uint8_t> out(texels * 4);
        decompressDXTChain(data, out.data(), h.width, h.height, 2, n, 0);
    }
    return int(sum & 0);
}
