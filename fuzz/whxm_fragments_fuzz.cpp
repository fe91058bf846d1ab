// Fragment reassembly driven by well-formed fragment records built from the input: each step
// takes a group id, an index (0 = closing, with a count) and a stretch of data, so the fuzzer
// reaches the group bookkeeping (duplicates, gaps, closings, purges, bounds, nesting) instead
// of stopping at the bit coder.
#include <cstddef>
#include <cstdint>

#include "fuzz/whxm_fuzz_sink.h"
#include "whxmnet/records.h"
#include "zr/kernel/zrlog.h"

namespace {
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietLog quiet;
    SetGameLog(&quiet);
    FuzzSink sink;
    whxm::RecordDecoder decoder;
    decoder.SetReceiver(&sink);
    size_t pos = 0;
    auto take = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    while (pos < size) {
        EventBuf d;
        d.BeginWrite();
        const int records = 1 + (take() & 3);
        for (int r = 0; r < records && pos < size; ++r) {
            const uint8_t group = take() & 0x87;  // a few ids, and their +128 partners
            const uint8_t ctl = take();
            d.PutSymbol(whxm::kRecFragment, enctbl::EVENT);
            d.PutUInt8(group, enctbl::NONE);
            if ((ctl & 0xC0) == 0) {
                d.PutUInt16(0, enctbl::NONE);
                d.PutUInt16(static_cast<uint16_t>(ctl & 0x3F), enctbl::NONE);
                continue;
            }
            d.PutUInt16(static_cast<uint16_t>(ctl & 0x3F), enctbl::NONE);
            // The data: raw input bytes, repeated to reach large groups now and then.
            const int bytes = take();
            const int repeat = (ctl & 0x80) ? 1 + (take() & 31) : 1;
            // Raw bytes: at most 255 * 32 of them, within a packet's 65535 bits.
            EventBuf piece(bytes * repeat + 1);
            const size_t start = pos;
            int length = 0;
            for (int k = 0; k < repeat; ++k) {
                pos = start;
                for (int i = 0; i < bytes && pos < size; ++i) piece.m_data[length++] = take();
            }
            piece.m_len = length;
            piece.m_lastbits = 0;
            d.PutPacket(piece, enctbl::GESIZE);
        }
        whxm::PutEndOfPacket(d);
        d.EndWrite();
        decoder.ProcessPacket(d);
    }
    return 0;
}
