// Walks the levels of the fuzz bytes read as a DDS, PVR and KTX file and touches every byte
// each walk hands out, so that a span outside the file is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zr/zrgl/glcore4/texcontainers.h"

namespace {
volatile uint8_t g_sink;

void Touch(const uint8_t* data, size_t size, const std::vector<TexLevelSpan>& spans)
{
    uint8_t x = 0;
    for (const TexLevelSpan& s : spans) {
        if (s.size == 0)
            continue;
        x ^= data[s.offset];
        x ^= data[s.offset + s.size - 1];
        if (s.offset + s.size > size)
            __builtin_trap();
    }
    g_sink = x;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DDSHeader dds = ReadDDSHeader(data, size);
    if (dds.valid) {
        for (unsigned flags : {0u, 1u, 2u, 0x40u, 0x43u}) {
            const DDSChoice c = ChooseDDSFormat(dds, flags);
            if (c.blockbytes)
                Touch(data, size, WalkBlockLevels(size, dds.data, dds.width, dds.height, dds.mipcount, c.blockbytes));
        }
    }
    Touch(data, size, WalkPVRLevels(ReadPVRHeader(data, size), size));
    Touch(data, size, WalkKTXLevels(ReadKTXHeader(data, size), data, size));
    return 0;
}
