#include "zr/encode/encodebuffer.h"

#include <cstdio>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

const char* const g_EncodeTableNames[kEncodeTableCount + 1] = {
    "NONE",        "EVENT",      "GETYPE",     "SNTYPE",        "SRTYPE",        "ASCII",  "TEAM",
    "UID",         "OID",        "SECTOR",     "OTYPE",         "SCOPE",         "STATESIZE",
    "GESIZE",      "SRSIZE",     "SNSIZE",     "TIMER",         "CHATSCOPE",     "DIRECTION",
    "ORIENTATION", "FLOAT1_E",   "FLOAT1_M",   "POSITION_E",    "POSITION_M",    "VELOCITY_E",
    "VELOCITY_M",  "ANGVELOCITY_E", "ANGVELOCITY_M", "SCORE",   "BOUNTY",        "SHIPFLAGS",
    "MISC",
};

namespace {

// The installed tables; the built-in ones until InitEncodeTables says otherwise.
int s_tableCount = kEncodeTableCount;
const uint16_t (*s_trees)[kEncodeTreeSize] = g_EncodeTrees;
const uint32_t (*s_codes)[256] = g_EncodeCodes;
const uint8_t (*s_lengths)[256] = g_EncodeLengths;

// The frequency counters: s_freqCount arrays of 256, or none.
uint32_t** s_freq = nullptr;
int s_freqCount = 0;

inline void CheckTable(int tbl) {
    if (static_cast<unsigned>(tbl) >= static_cast<unsigned>(s_tableCount))
        _ZRassert("tbl >= 0 && tbl < table count", "zr/encode/encbuf", __LINE__);
}

inline void Count(int tbl, unsigned byte) {
    if (tbl < s_freqCount) ++s_freq[tbl][byte];
}

// Eight bits of buf starting at absolute bit pos (most significant first); bits outside the
// valid bytes read as zero and are never fetched from memory.
inline unsigned Fetch8(const EncodeBuffer& buf, int64_t pos) {
    int64_t byte = pos >> 3;
    unsigned shift = static_cast<unsigned>(pos & 7);
    unsigned hi = (byte >= 0 && byte < buf.m_len) ? buf.m_data[byte] : 0;
    unsigned lo = (byte + 1 >= 0 && byte + 1 < buf.m_len) ? buf.m_data[byte + 1] : 0;
    return (((hi << 8) | lo) << shift >> 8) & 0xFF;
}

}  // namespace

void InitEncodeTables(int count, const uint16_t (*trees)[kEncodeTreeSize], const uint32_t (*codes)[256],
                      const uint8_t (*lengths)[256]) {
    FreeEncodeTables(s_freqCount);
    s_tableCount = count;
    s_trees = trees;
    s_codes = codes;
    s_lengths = lengths;
    if (count <= 0) return;
    s_freq = static_cast<uint32_t**>(ZRmalloc(sizeof(uint32_t*) * count));
    for (int t = 0; t < count; ++t) {
        s_freq[t] = static_cast<uint32_t*>(ZRmalloc(sizeof(uint32_t) * 256));
        memset(s_freq[t], 0, sizeof(uint32_t) * 256);
    }
    s_freqCount = count;
}

void FreeEncodeTables(int count) {
    // Every counter array goes, whatever count says: they were allocated together.
    if (!s_freq) return;
    for (int t = 0; t < s_freqCount; ++t) ZRfree(s_freq[t]);
    ZRfree(s_freq);
    s_freq = nullptr;
    s_freqCount = 0;
}

const uint32_t* GetEncodeFrequencies(int tbl) {
    if (tbl < 0 || tbl >= s_freqCount) return nullptr;
    return s_freq[tbl];
}

int DumpEncodeFrequencies(int count, const char* path) {
    FILE* f = fopen(path, "w");
    if (!f) return 0;
    static const uint32_t kZero[256] = {};
    for (int t = 0; t < count; ++t) {
        const uint32_t* freq = (t < s_freqCount) ? s_freq[t] : kZero;
        fprintf(f, "frequency table %d (%s):\n", t, t <= kEncodeTableCount ? g_EncodeTableNames[t] : "?");
        for (int group = 0; group < 256; group += 8) {
            bool any = false;
            for (int i = 0; i < 8; ++i) any = any || freq[group + i] != 0;
            if (!any) continue;
            for (int i = 0; i < 8; ++i)
                fprintf(f, "%02x:%4d%s", group + i, static_cast<int>(freq[group + i]), i == 7 ? "\n" : "|");
        }
        fprintf(f, "\n\n");
    }
    fclose(f);
    return 1;
}

// ---------------------------------------------------------------- buffer life

EncodeBuffer::~EncodeBuffer() = default;

void EncodeBuffer::Grow(int needed) { _ZRassert("0", "zr/encode/encbuf", 188); }

void EncodeBuffer::SetBuffer(void* data, int size) {
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    m_len = size;
    m_lastbits = 0;
}

void EncodeBuffer::Copy(const EncodeBuffer& other) {
    if (&other == this) return;
    if (m_size <= other.m_len) {
        Grow(other.m_len + 1);
        if (m_size <= other.m_len) _ZRassert("m_size > other.m_len", "zr/encode/encbuf", __LINE__);
    }
    if (other.m_len > 0) memcpy(m_data, other.m_data, other.m_len);
    m_len = other.m_len;
    m_lastbits = other.m_lastbits;
}

BufferedEncodeBuffer::BufferedEncodeBuffer(int size) {
    if (size < 0) size = 0;
    m_data = static_cast<uint8_t*>(ZRmalloc(size > 0 ? size : 1));
    m_size = size;
}

BufferedEncodeBuffer::~BufferedEncodeBuffer() { ZRfree(m_data); }

EventBuf::EventBuf(int size) {
    if (size < 1) size = 1;
    m_data = static_cast<uint8_t*>(ZRmalloc(size));
    m_size = size;
}

EventBuf::~EventBuf() { ZRfree(m_data); }

void EventBuf::Grow(int needed) {
    int64_t size = m_size > 0 ? m_size : 1;
    do {
        size *= 2;
    } while (size < needed);
    if (size > INT32_MAX) _ZRassert("size <= INT32_MAX", "zr/encode/encbuf", __LINE__);
    m_data = static_cast<uint8_t*>(ZRrealloc(m_data, static_cast<size_t>(size)));
    if (!m_data) _ZRassert("m_data", "zr/encode/encbuf", __LINE__);
    m_size = static_cast<int32_t>(size);
}

void RefCountHolder::Release() {
    if (--m_count > 0) return;
    delete m_buf;
    m_buf = nullptr;
    RefCountHolderPool::Free(this);
}

RefCountHolder* NewEncodeBufferRef(int length) {
    RefCountHolder* holder = static_cast<RefCountHolder*>(RefCountHolderPool::Alloc());
    holder->m_buf = new BufferedEncodeBuffer(length);
    holder->m_count = 1;
    return holder;
}

// ---------------------------------------------------------------- writing

void EncodeBuffer::BeginWrite() {
    m_ptr = 0;
    m_bit = 0;
    m_len = 0;
    if (m_size > 0) m_data[0] = 0;
}

int EncodeBuffer::EndWrite() {
    m_len = m_ptr + (m_bit != 0 ? 1 : 0);
    m_lastbits = m_bit;
    m_ptr = 0;
    return m_len;
}

void EncodeBuffer::PutSymbol(uint8_t byte, int tbl) {
    CheckTable(tbl);
    if (m_ptr + 5 >= m_size) {
        Grow(0);
        if (m_ptr + 5 >= m_size) _ZRassert("m_ptr + 5 < m_size", "zr/encode/encbuf", __LINE__);
    }
    uint32_t word = s_codes[tbl][byte] >> m_bit;
    uint8_t* d = m_data + m_ptr;
    d[0] |= static_cast<uint8_t>(word >> 24);
    d[1] = static_cast<uint8_t>(word >> 16);
    d[2] = static_cast<uint8_t>(word >> 8);
    d[3] = static_cast<uint8_t>(word);
    d[4] = 0;
    int end = m_bit + s_lengths[tbl][byte];
    m_ptr += end >> 3;
    m_bit = end & 7;
    Count(tbl, byte);
}

void EncodeBuffer::PutBit(int flag) {
    if (m_ptr + 1 >= m_size) {
        Grow(0);
        if (m_ptr + 1 >= m_size) _ZRassert("m_ptr + 1 < m_size", "zr/encode/encbuf", __LINE__);
    }
    if (flag) m_data[m_ptr] |= static_cast<uint8_t>(1u << (7 - m_bit));
    m_data[m_ptr + 1] = 0;
    if (++m_bit == 8) {
        m_bit = 0;
        ++m_ptr;
    }
}

void EncodeBuffer::PutUInt16(uint16_t value, int tbl) {
    PutSymbol(static_cast<uint8_t>(value), tbl);
    PutSymbol(static_cast<uint8_t>(value >> 8), tbl);
}

void EncodeBuffer::PutUInt32(uint32_t value, int tbl) {
    for (int i = 0; i < 4; ++i) PutSymbol(static_cast<uint8_t>(value >> (8 * i)), tbl);
}

void EncodeBuffer::PutUInt64(uint64_t value, int tbl) {
    PutUInt32(static_cast<uint32_t>(value), tbl);
    PutUInt32(static_cast<uint32_t>(value >> 32), tbl);
}

void EncodeBuffer::PutFloat32(int tbl, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    PutSymbol(static_cast<uint8_t>(bits >> 23), tbl);
    PutSymbol(static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F)), tbl + 1);
    PutSymbol(static_cast<uint8_t>(bits >> 8), tbl + 1);
    PutSymbol(static_cast<uint8_t>(bits), tbl + 1);
}

void EncodeBuffer::PutVector3f(int tbl, float x, float y, float z) {
    PutFloat32(tbl, x);
    PutFloat32(tbl, y);
    PutFloat32(tbl, z);
}

void EncodeBuffer::PutUnitQuat4f(int tbl, float x, float y, float z, float w) {
    PutFloat32(tbl, x);
    PutFloat32(tbl, y);
    PutFloat32(tbl, z);
    PutFloat32(tbl, w);
}

void EncodeBuffer::PutVector3f(const gvector& v, int tbl) { PutVector3f(tbl, v.x, v.y, v.z); }

void EncodeBuffer::PutUnitQuat4f(const quaternion& q, int tbl) { PutUnitQuat4f(tbl, q.x, q.y, q.z, q.w); }

void EncodeBuffer::PutString(const char* text, int tbl) {
    if (!text) text = "(null)";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    do {
        PutSymbol(*p, tbl);
    } while (*p++);
}

void EncodeBuffer::PutPacket(const EncodeBuffer& packet, int tbl) {
    int bits = packet.GetBitLength();
    if (bits < 0) bits = 0;
    if (bits > 65535) {
        printf("Warning!  Truncating %d-bit packet to 65535 bits!\n", bits);
        bits = 65535;
    }
    int needed = m_ptr + bits / 8 + 5;
    if (m_size < needed) Grow(needed);
    PutUInt16(static_cast<uint16_t>(bits), tbl);
    AppendBits(packet, 0, bits);
}

void EncodeBuffer::PutEmptyPacket(int tbl) { PutUInt16(0, tbl); }

void EncodeBuffer::Concatenate(const EncodeBuffer& other, int start, int count) {
    if (start == 0 && count == 0) count = other.GetBitLength();
    AppendBits(other, start, count);
}

void EncodeBuffer::AppendBits(const EncodeBuffer& other, int64_t start, int64_t count) {
    if (count <= 0) return;
    // The last byte touched and the cleared one after it lie below m_ptr + (count + 15) / 8 + 1.
    int64_t needed = m_ptr + (count + 15) / 8;
    if (needed >= m_size) {
        if (needed + 1 > INT32_MAX) _ZRassert("needed <= INT32_MAX", "zr/encode/encbuf", __LINE__);
        Grow(static_cast<int>(needed + 1));
        if (needed >= m_size) _ZRassert("m_ptr + (count + 15) / 8 < m_size", "zr/encode/encbuf", __LINE__);
    }
    uint8_t* d = m_data;
    int p = m_ptr;
    unsigned b = static_cast<unsigned>(m_bit);
    int64_t pos = start;
    for (; count >= 8; count -= 8, pos += 8, ++p) {
        unsigned v = Fetch8(other, pos);
        d[p] |= static_cast<uint8_t>(v >> b);
        d[p + 1] = static_cast<uint8_t>(v << (8 - b));
    }
    if (count > 0) {
        unsigned n = static_cast<unsigned>(count);
        unsigned v = Fetch8(other, pos) & (0xFFu << (8 - n)) & 0xFF;
        d[p] |= static_cast<uint8_t>(v >> b);
        d[p + 1] = static_cast<uint8_t>(v << (8 - b));
        b += n;
        if (b >= 8) {
            b -= 8;
            ++p;
        }
    }
    if (b == 0) d[p] = 0;
    d[p + 1] = 0;
    m_ptr = p;
    m_bit = static_cast<int>(b);
}

int EncodeBuffer::GetCodeBits(uint8_t value, int tbl) {
    CheckTable(tbl);
    return s_lengths[tbl][value];
}

int EncodeBuffer::GetCodeBits(uint16_t value, int tbl) {
    CheckTable(tbl);
    return s_lengths[tbl][value & 0xFF] + s_lengths[tbl][value >> 8];
}

int EncodeBuffer::GetCodeBits(uint32_t value, int tbl) {
    CheckTable(tbl);
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits += s_lengths[tbl][(value >> (8 * i)) & 0xFF];
    return bits;
}

// ---------------------------------------------------------------- reading

void EncodeBuffer::BeginRead() {
    m_ptr = 0;
    m_bit = 7;
}

int EncodeBuffer::DecodeSymbol(int tbl) {
    CheckTable(tbl);
    if (m_ptr >= m_len) return -1;
    const uint16_t* tree = s_trees[tbl];
    int p = m_ptr;
    int b = m_bit;
    unsigned node = kEncodeTreeRoot;
    for (;;) {
        unsigned bit = (m_data[p] >> b) & 1;
        node = tree[2 * (node - 256) + bit];
        if (--b < 0) {
            b = 7;
            ++p;
        }
        if (node < 256) break;
        if (p >= m_len) {
            // The code runs past the last valid byte.
            m_ptr = m_len;
            m_bit = 7;
            return -1;
        }
    }
    m_ptr = p;
    m_bit = b;
    return static_cast<int>(node);
}

int EncodeBuffer::GetSymbol(uint8_t* out, int tbl) {
    int c = DecodeSymbol(tbl);
    if (c < 0) {
        *out = 0;
        return 0;
    }
    Count(tbl, static_cast<unsigned>(c));
    *out = static_cast<uint8_t>(c);
    return 1;
}

int EncodeBuffer::GetBit() {
    if (m_ptr >= m_len) return 0;
    int bit = (m_data[m_ptr] >> m_bit) & 1;
    if (--m_bit < 0) {
        m_bit = 7;
        ++m_ptr;
    }
    return bit;
}

uint8_t EncodeBuffer::GetUInt8(int tbl) {
    uint8_t v;
    GetSymbol(&v, tbl);
    return v;
}

int EncodeBuffer::GetUInt16(uint16_t* out, int tbl) {
    int lo = DecodeSymbol(tbl);
    if (lo < 0) {
        *out = 0;
        return 0;
    }
    int hi = DecodeSymbol(tbl);
    if (hi < 0) {
        *out = static_cast<uint16_t>(lo);
        return 0;
    }
    Count(tbl, static_cast<unsigned>(lo));
    Count(tbl, static_cast<unsigned>(hi));
    *out = static_cast<uint16_t>(lo | (hi << 8));
    return 1;
}

uint16_t EncodeBuffer::GetUInt16(int tbl) {
    uint16_t v;
    GetUInt16(&v, tbl);
    return v;
}

int EncodeBuffer::GetUInt32(uint32_t* out, int tbl) {
    int bytes[4];
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = DecodeSymbol(tbl);
        if (bytes[i] < 0) {
            *out = v;
            return 0;
        }
        v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    for (int i = 0; i < 4; ++i) Count(tbl, static_cast<unsigned>(bytes[i]));
    *out = v;
    return 1;
}

uint32_t EncodeBuffer::GetUInt32(int tbl) {
    uint32_t v;
    GetUInt32(&v, tbl);
    return v;
}

uint64_t EncodeBuffer::GetUInt64(int tbl) {
    uint64_t lo = GetUInt32(tbl);
    uint64_t hi = GetUInt32(tbl);
    return lo | (hi << 32);
}

float EncodeBuffer::GetFloat32(int tbl) {
    uint8_t e, m0, m1, m2;
    GetSymbol(&e, tbl);
    GetSymbol(&m0, tbl + 1);
    GetSymbol(&m1, tbl + 1);
    GetSymbol(&m2, tbl + 1);
    uint32_t bits = (static_cast<uint32_t>(m0 & 0x80) << 24) | (static_cast<uint32_t>(e) << 23) |
                    (static_cast<uint32_t>(m0 & 0x7F) << 16) | (static_cast<uint32_t>(m1) << 8) | m2;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

void EncodeBuffer::GetVector3f(float* x, float* y, float* z, int tbl) {
    *x = GetFloat32(tbl);
    *y = GetFloat32(tbl);
    *z = GetFloat32(tbl);
}

void EncodeBuffer::GetUnitQuat4f(float* x, float* y, float* z, float* w, int tbl) {
    *x = GetFloat32(tbl);
    *y = GetFloat32(tbl);
    *z = GetFloat32(tbl);
    *w = GetFloat32(tbl);
}

void EncodeBuffer::GetVector3f(gvector& v, int tbl) { GetVector3f(&v.x, &v.y, &v.z, tbl); }

void EncodeBuffer::GetUnitQuat4f(quaternion& q, int tbl) { GetUnitQuat4f(&q.x, &q.y, &q.z, &q.w, tbl); }

int EncodeBuffer::GetString(char* buffer, int length, int tbl) {
    int n = 0;
    for (;;) {
        int c = DecodeSymbol(tbl);
        if (c < 0) break;
        Count(tbl, static_cast<unsigned>(c));
        if (c == 0) break;
        if (n < length - 1) buffer[n] = static_cast<char>(c);
        ++n;
    }
    if (length > 0) buffer[n < length - 1 ? n : length - 1] = 0;
    return n;
}

char* EncodeBuffer::GetString(int tbl) {
    int ptr = m_ptr;
    int bit = m_bit;
    int slen = GetString(nullptr, 0, tbl);
    m_ptr = ptr;
    m_bit = bit;
    char* buf = static_cast<char*>(ZRmalloc(static_cast<size_t>(slen) + 1));
    if (GetString(buf, slen + 1, tbl) != slen)
        _ZRassert("GetString(buf,slen+1,tbl) == slen", "zr/encode/encbuf", 631);
    return buf;
}

void EncodeBuffer::CopyPacketBytes(EncodeBuffer& out, int bitcount) {
    int64_t pos = static_cast<int64_t>(m_ptr) * 8 + (7 - m_bit);
    for (int i = 0; i < out.m_len; ++i, pos += 8) out.m_data[i] = static_cast<uint8_t>(Fetch8(*this, pos));
    // End right after the packet's bits.
    pos -= static_cast<int64_t>(out.m_len) * 8 - bitcount;
    m_ptr = static_cast<int>(pos >> 3);
    m_bit = 7 - static_cast<int>(pos & 7);
}

int EncodeBuffer::GetPacket(EncodeBuffer& out, int tbl) {
    if (m_ptr >= m_len) {
        printf("encbuf: m_ptr=m_len=%d - tried to read a packet\n", m_ptr);
        return 0;
    }
    int bits = GetUInt16(tbl);
    int bytes = (bits + 7) / 8;
    if (m_len - m_ptr < bytes) {
        printf("encbuf: tried to get a %d-byte packet from a %d/%d-byte buffer!\n", bytes, m_len - m_ptr, m_len);
        // out keeps no length its array may not hold.
        out.m_len = 0;
        out.m_lastbits = 0;
        return 0;
    }
    if (out.m_size < bytes + 2) {
        out.Grow(bytes + 2);
        if (out.m_size < bytes) _ZRassert("out.m_size >= bytes", "zr/encode/encbuf", __LINE__);
    }
    out.m_len = bytes;
    out.m_lastbits = bits & 7;
    CopyPacketBytes(out, bits);
    return 1;
}

RefCountHolder* EncodeBuffer::GetPacket(int tbl) {
    if (m_ptr >= m_len) {
        printf("encbuf: m_ptr=m_len=%d - tried to read a packet\n", m_ptr);
        return nullptr;
    }
    int bits = GetUInt16(tbl);
    int bytes = (bits + 7) / 8;
    if (m_len - m_ptr < bytes) {
        printf("encbuf: tried to get a %d-byte packet from a %d/%d-byte buffer!\n", bytes, m_len - m_ptr, m_len);
        m_ptr = m_len;
        m_bit = 7;
        m_lastbits = 0;
        return nullptr;
    }
    RefCountHolder* holder = NewEncodeBufferRef(bytes);
    BufferedEncodeBuffer* out = holder->m_buf;
    out->m_len = bytes;
    out->m_lastbits = bits & 7;
    CopyPacketBytes(*out, bits);
    return holder;
}

int EncodeBuffer::GetPacketUnchecked(EncodeBuffer& out, int tbl) {
    if (m_ptr < m_len) {
        int bits = GetUInt16(tbl);
        int bytes = (bits + 7) / 8;
        if (m_len - m_ptr >= bytes && out.m_size >= bytes) {
            out.m_len = bytes;
            out.m_lastbits = bits & 7;
            CopyPacketBytes(out, bits);
            return 1;
        }
    }
    out.m_len = 0;
    out.m_lastbits = 0;
    return 0;
}
