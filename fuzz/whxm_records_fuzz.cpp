// The record decoder on arbitrary datagrams. The first byte splits the input into up to eight
// datagrams fed to one decoder, so fragment groups can span datagrams.
#include <cstddef>
#include <cstdint>
#include <vector>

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
    if (size == 0) return 0;
    const int parts = 1 + (data[0] & 7);
    ++data;
    --size;
    FuzzSink sink;
    whxm::RecordDecoder decoder;
    decoder.SetReceiver(&sink);
    decoder.SetLoginReply([&](EncodeBuffer& r) { sink.ServerNotify(0, &r); });
    const size_t step = size / parts + 1;
    for (size_t pos = 0; pos < size; pos += step) {
        const size_t n = pos + step <= size ? step : size - pos;
        // An exact-size copy, so that reads past the datagram are seen.
        std::vector<uint8_t> datagram(data + pos, data + pos + n);
        EncodeBuffer view;
        view.SetBuffer(datagram.data(), static_cast<int>(datagram.size()));
        decoder.ProcessPacket(view);
        view.SetBuffer(nullptr, 0);
    }
    return 0;
}
