// Reads every EncodeBuffer field kind from arbitrary bytes.
//
// Input: byte 0 = number k of op bytes, then k op bytes (each picks a field kind and a table),
// then the coded data, which is viewed through an exact-size heap copy so that any read past
// its end is caught. The last-byte bit count comes from byte 0's top bits. After the ops run
// out, the fields are read cyclically until the data is used up. Packets read are written back
// into a fresh buffer and must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool SameBits(const EncodeBuffer& a, const EncodeBuffer& b) {
    int n = a.GetBitLength();
    if (n != b.GetBitLength()) return false;
    for (int i = 0; i < n; ++i)
        if (((a.m_data[i / 8] ^ b.m_data[i / 8]) >> (7 - i % 8)) & 1) return false;
    return true;
}

void CheckPacketRoundTrip(const EncodeBuffer& packet, int tbl) {
    EventBuf w;
    w.BeginWrite();
    w.PutPacket(packet, tbl);
    w.EndWrite();
    w.BeginRead();
    EventBuf back;
    Check(w.GetPacket(back, tbl) == 1);
    Check(SameBits(packet, back));
}

void ReadOne(EncodeBuffer& b, unsigned op) {
    int kind = op % 22;
    int tbl = static_cast<int>((op / 22) % kEncodeTableCount);
    int pair = 20 + 2 * static_cast<int>((op / 22) % 4);  // an _E table
    int bits = 1 + static_cast<int>(op % 8);
    volatile float sink = 0;
    switch (kind) {
    case 0: { uint8_t v; b.GetSymbol(&v, tbl); break; }
    case 1: b.GetBit(); break;
    case 2: b.GetInt8(tbl); break;
    case 3: { uint16_t v; b.GetUInt16(&v, tbl); break; }
    case 4: b.GetInt16(tbl); break;
    case 5: { uint32_t v; b.GetUInt32(&v, tbl); break; }
    case 6: b.GetInt32(tbl); break;
    case 7: b.GetUInt64(tbl); break;
    case 8: sink = b.GetFloat32(pair); break;
    case 9: { gvector v; b.GetVector3f(v, pair); sink = v.x; break; }
    case 10: { quaternion q; b.GetUnitQuat4f(q, pair); sink = q.w; break; }
    case 11: {
        char buf[16];
        int n = b.GetString(buf, sizeof buf, tbl);
        Check(n >= 0 && strlen(buf) == static_cast<size_t>(n < 15 ? n : 15));
        break;
    }
    case 12: { char* s = b.GetString(tbl); ZRfree(s); break; }
    case 13: {
        EventBuf out;
        if (b.GetPacket(out, tbl)) CheckPacketRoundTrip(out, tbl);
        break;
    }
    case 14: {
        RefCountHolder* h = b.GetPacket(tbl);
        if (h) {
            CheckPacketRoundTrip(*h->m_buf, tbl);
            h->Release();
        }
        break;
    }
    case 15: {
        BufferedEncodeBuffer out(static_cast<int>(op % 40));
        if (b.GetPacketUnchecked(out, tbl)) Check(out.m_len <= out.m_size);
        break;
    }
    case 16: sink = b.GetFloatQ(pair, 1 + static_cast<int>(op % 24), (op >> 5) & 1); break;
    case 17: { float x, y, z; b.GetUnitVectorQ3f(&x, &y, &z, tbl, bits); sink = x; break; }
    case 18: { gvector v; b.GetVectorQ3f(v, pair, tbl, 1 + static_cast<int>(op % 23), bits); sink = v.y; break; }
    case 19: { quaternion q; b.GetUnitQuatQ4f(q, tbl, bits); sink = q.z; break; }
    case 20: b.GetBool(); break;
    default: b.GetUInt8(tbl); break;
    }
    (void)sink;
    Check(b.m_ptr <= b.m_len && b.m_bit >= 0 && b.m_bit <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    size_t k = data[0] & 0x1F;
    int lastbits = data[0] >> 5;
    if (k > size - 1) k = size - 1;
    const uint8_t* ops = data + 1;
    size_t n = size - 1 - k;
    std::vector<uint8_t> copy(data + 1 + k, data + size);
    uint8_t* bytes = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (n) memcpy(bytes, copy.data(), n);

    EncodeBuffer b;
    b.SetBuffer(n ? bytes : nullptr, static_cast<int>(n));
    b.m_lastbits = n ? lastbits : 0;
    b.BeginRead();
    for (size_t i = 0; i < k; ++i) ReadOne(b, ops[i] | (i < k - 1 ? ops[i + 1] << 8 : 0));
    // Then every kind in turn until the data is used up (each read consumes at least one bit
    // or reaches the end, so 8 * n + 24 rounds are enough).
    for (size_t i = 0; b.m_ptr < b.m_len && i < 8 * n + 24; ++i) ReadOne(b, static_cast<unsigned>(i * 23 + (i >> 3)));

    // The same bytes through a buffer that owns a copy.
    EventBuf e(static_cast<int>(n) + 1);
    e.Copy(b);
    Check(e.m_len == b.m_len && (n == 0 || memcmp(e.m_data, bytes, n) == 0));
    free(bytes);
    return 0;
}
