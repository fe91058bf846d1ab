// LZHUF decoding of arbitrary streams into a bounded block, continued once by DecompressMore,
// and round trips of arbitrary data.
#include "compress_fuzz.h"
#include "zr/encode/lzhuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LZHUF c;
    int64_t n = compress_fuzz::Decode(c, data, size, true);
    if (size >= 2 && n != int64_t((data[0] | size_t(data[1]) << 8) & 0x0FFF)) abort();  // no end marker: always fills
    compress_fuzz::RoundTrip<LZHUF>(data, size);
    return 0;
}
