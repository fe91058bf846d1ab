// LZ4 framing: decoding arbitrary framings into a bounded block; damage must give a negative
// result, never an overrun.
#include "compress_fuzz.h"
#include "zr/encode/lz4comp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LZ4 c;
    compress_fuzz::Decode(c, data, size, false);
    return 0;
}
