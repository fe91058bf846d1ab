// LZSS decoding of arbitrary streams into a bounded block, and round trips of arbitrary data.
#include "compress_fuzz.h"
#include "zr/encode/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LZSS c;
    compress_fuzz::Decode(c, data, size, false);
    compress_fuzz::RoundTrip<LZSS>(data, size);
    return 0;
}
