// EncodeBuffer throughput in coded symbols (bytes through a code table) per second, on a mix of
// fields like a server update carries: object states (ids, type, full-float position, quantised
// velocity, rotation and spin, flags) with the odd game event (type, ids, score) and chat line
// (strings, a nested packet). zlib's inflate runs beside it on the same number of raw field bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zr/encode/encodebuffer.h"

namespace {

// The fields add up to 57 bytes, which the compiler may pad, so code that needs the raw bytes
// copies them field by field.
struct ObjectState {
    uint16_t id, type;
    float pos[3], vel[3], rot[4], spin[3];
    uint8_t flags;
};

// chat and scores have the same length, as Encode uses one index for both.
struct Mix {
    std::vector<ObjectState> objects;
    std::vector<std::string> chat;
    std::vector<uint32_t> scores;
};

const Mix& TheMix() {
    // Built on first use from a fixed seed and then shared, so encode, decode and inflate work
    // from the same values.
    static Mix mix = [] {
        Mix m;
        std::mt19937 rng(42);
        std::normal_distribution<float> pos(0.0f, 60000.0f), vel(0.0f, 80.0f), spin(0.0f, 0.5f), n(0.0f, 1.0f);
        for (int i = 0; i < 512; ++i) {
            ObjectState o{};
            o.id = static_cast<uint16_t>(rng());
            o.type = static_cast<uint16_t>(1 + rng() % 40);
            for (float& p : o.pos) p = pos(rng);
            // Every fourth object is at rest, giving the velocity coding zero vectors as well as
            // moving ones.
            for (float& v : o.vel) v = (i % 4) ? vel(rng) : 0.0f;
            float len = 0;
            for (float& r : o.rot) r = n(rng), len += r * r;
            // The sum of squares is complete before this loop starts, so all four parts are
            // divided by the same length and the quaternion is a unit one, as PutUnitQuatQ4f
            // expects by its name.
            for (float& r : o.rot) r /= std::sqrt(len);
            for (float& s : o.spin) s = spin(rng);
            // Two objects in three carry the plain value 1, the others a random byte.
            o.flags = (i % 3) ? 1 : static_cast<uint8_t>(rng());
            m.objects.push_back(o);
        }
        const char* words[] = {"dock", "at", "the", "station", "pirates", "in", "sector", "nine", "need", "help", "gg"};
        for (int i = 0; i < 64; ++i) {
            std::string line;
            // Two to nine words. The longest words have 7 letters, so a line has at most 9 * 7 + 8
            // = 71 characters and fits Decode's text buffer of 128.
            int count = 2 + rng() % 8;
            for (int w = 0; w < count; ++w) line += std::string(w ? " " : "") + words[rng() % 11];
            m.chat.push_back(line);
        }
        for (int i = 0; i < 64; ++i) m.scores.push_back(rng() % 5000);
        return m;
    }();
    return mix;
}

// Decode repeats this sequence field for field, with the same tables and bit counts. A change to a
// field, its table or its place has to be made in both.
void Encode(EncodeBuffer& b, const Mix& m) {
    b.BeginWrite();
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const ObjectState& o = m.objects[i];
        b.PutUInt16(o.id, enctbl::OID);
        b.PutUInt16(o.type, enctbl::OTYPE);
        b.PutVector3f(enctbl::POSITION_E, o.pos[0], o.pos[1], o.pos[2]);
        b.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, o.vel[0], o.vel[1], o.vel[2]);
        b.PutUnitQuatQ4f(enctbl::ORIENTATION, 8, o.rot[0], o.rot[1], o.rot[2], o.rot[3]);
        b.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, o.spin[0], o.spin[1], o.spin[2]);
        b.PutUInt8(o.flags, enctbl::SHIPFLAGS);
        // One object in eight is followed by an event and a chat line. With 512 objects k runs
        // from 0 to 63, so each line and score goes out once per pass.
        if (i % 8 == 0) {
            size_t k = (i / 8) % m.chat.size();
            b.PutUInt8(0x11, enctbl::GETYPE);
            b.PutUInt32(o.id, enctbl::UID);
            b.PutUInt32(m.scores[k], enctbl::SCORE);
            b.PutUInt8(3, enctbl::CHATSCOPE);
            b.PutString(m.chat[k].c_str(), enctbl::ASCII);
        }
    }
    b.EndWrite();
}

void Decode(EncodeBuffer& b, const Mix& m) {
    b.BeginRead();
    for (size_t i = 0; i < m.objects.size(); ++i) {
        // The variables are reused from field to field; the sum below keeps the compiler from
        // dropping the last values read.
        float x, y, z, w;
        benchmark::DoNotOptimize(b.GetUInt16(enctbl::OID));
        benchmark::DoNotOptimize(b.GetUInt16(enctbl::OTYPE));
        b.GetVector3f(&x, &y, &z, enctbl::POSITION_E);
        b.GetVectorQ3f(&x, &y, &z, enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
        b.GetUnitQuatQ4f(&x, &y, &z, &w, enctbl::ORIENTATION, 8);
        b.GetVectorQ3f(&x, &y, &z, enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8);
        benchmark::DoNotOptimize(x + y + z + w);
        benchmark::DoNotOptimize(b.GetUInt8(enctbl::SHIPFLAGS));
        // The same condition as in Encode: the reader works out from the index alone where an
        // event follows.
        if (i % 8 == 0) {
            char text[128];
            benchmark::DoNotOptimize(b.GetUInt8(enctbl::GETYPE));
            benchmark::DoNotOptimize(b.GetUInt32(enctbl::UID));
            benchmark::DoNotOptimize(b.GetUInt32(enctbl::SCORE));
            benchmark::DoNotOptimize(b.GetUInt8(enctbl::CHATSCOPE));
            benchmark::DoNotOptimize(b.GetString(text, sizeof text, enctbl::ASCII));
        }
    }
}

// Coded symbols in one pass of the mix, counted with the frequency counters.
int64_t SymbolsPerPass(EventBuf& b) {
    // The tables are set up before the pass and the counts read before FreeEncodeTables.
    InitEncodeTables(kEncodeTableCount, g_EncodeTrees, g_EncodeCodes, g_EncodeLengths);
    Encode(b, TheMix());
    int64_t n = 0;
    for (int t = 0; t < kEncodeTableCount; ++t)
        for (int s = 0; s < 256; ++s) n += GetEncodeFrequencies(t)[s];
    FreeEncodeTables(kEncodeTableCount);
    return n;
}

void BM_EncodeBufferEncode(benchmark::State& state) {
    EventBuf b(1 << 16);
    // Counted once ahead of the loop, as every pass codes the same mix.
    int64_t symbols = SymbolsPerPass(b);
    for (auto _ : state) {
        Encode(b, TheMix());
        benchmark::DoNotOptimize(b.m_data);
    }
    // The library multiplies this by the iterations and divides by the time: 40,000 symbols over
    // 100 iterations in half a second would show as 8 million per second.
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(symbols), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_bytes"] = b.m_len;
    // Coded bytes, not raw field bytes, so this rate depends on how well the mix packs.
    state.SetBytesProcessed(state.iterations() * b.m_len);
}
BENCHMARK(BM_EncodeBufferEncode);

void BM_EncodeBufferDecode(benchmark::State& state) {
    EventBuf b(1 << 16);
    int64_t symbols = SymbolsPerPass(b);
    // Written once; Decode begins with BeginRead, so each iteration reads the same buffer from its
    // start.
    Encode(b, TheMix());
    for (auto _ : state) Decode(b, TheMix());
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(symbols), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_bytes"] = b.m_len;
    state.SetBytesProcessed(state.iterations() * b.m_len);
}
BENCHMARK(BM_EncodeBufferDecode);

// The mix's field values as plain little-endian bytes (as many bytes as coded symbols), deflated;
// inflate then turns out one byte (symbol) per decoded literal or copied match byte.
void BM_ZlibInflate(benchmark::State& state) {
    EventBuf b(1 << 16);
    size_t symbols = static_cast<size_t>(SymbolsPerPass(b));
    std::vector<uint8_t> raw;
    const Mix& m = TheMix();
    auto put = [&](const void* p, size_t n) { raw.insert(raw.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    // Goes through the mix again if one pass of raw fields is shorter than the symbol count.
    while (raw.size() < symbols) {
        for (size_t i = 0; i < m.objects.size() && raw.size() < symbols; ++i) {
            const ObjectState& o = m.objects[i];
            put(&o.id, 2), put(&o.type, 2), put(o.pos, 12), put(o.vel, 12), put(o.rot, 16), put(o.spin, 12), put(&o.flags, 1);
            // The extra byte is the string's terminating zero.
            if (i % 8 == 0) put(m.chat[(i / 8) % m.chat.size()].c_str(), m.chat[(i / 8) % m.chat.size()].size() + 1);
        }
    }
    // The last field may overshoot, so the input is cut to exactly one byte per symbol.
    raw.resize(symbols);
    // The worst-case size goes in as the capacity; compress2 replaces it with the real length, to
    // which packed is then trimmed.
    uLongf clen = compressBound(raw.size());
    std::vector<uint8_t> packed(clen);
    compress2(packed.data(), &clen, raw.data(), raw.size(), 6);
    packed.resize(clen);
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state) {
        // The zeroed stream selects zlib's default allocator. Set-up and teardown are inside the
        // loop, so their cost is in the measured time.
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = packed.data();
        zs.avail_in = static_cast<uInt>(packed.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        // The output buffer has the full raw size, so a single Z_FINISH call can complete the
        // stream.
        inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(symbols), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["coded_bytes"] = static_cast<double>(packed.size());
    // Compressed input bytes, to match the coded bytes the two EncodeBuffer benchmarks report.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}
BENCHMARK(BM_ZlibInflate);

}  // namespace
