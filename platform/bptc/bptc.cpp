// BPTC block decoding (BC7 and BC6H), written from the public block description.
#include "platform/bptc/bptc.h"

#include <cstring>

namespace {

// Subset of each texel (bit i) for the 64 two-subset partitions.
const uint16_t kPartition2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80,
    0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000,
    0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE,
    0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C,
    0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A,
    0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660,
    0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6, 0x639C,
    0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Subset of each texel (bits 2i, 2i + 1) for the 64 three-subset partitions.
const uint32_t kPartition3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// Indexed by partition, the texel where the second subset's index is stored one bit short. It lies
// inside that subset: partition 17 gives texel 2, and bit 2 of its mask 0x008E is set.
const uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
// The same for subset 1 of the three-subset partitions; kAnchor3b serves subset 2.
const uint8_t kAnchor3a[64] = {
    3,  3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
    3,  3,  8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
    8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
    3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
const uint8_t kAnchor3b[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
    15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
    15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Blend weights in 64ths for 2, 3 and 4-bit indices. Each table is symmetric (21 + 43 = 64), so
// swapping the endpoints and reversing the index gives the same mix; that is how an anchor can do
// without its top index bit.
const int kWeights2[4] = {0, 21, 43, 64};
const int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const int* Weights(int bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Rounds to nearest: weight 0 gives a, 64 gives b, and 21 between 0 and 255 gives (5355 + 32) >> 6
// = 84.
int Interpolate(int a, int b, int weight)
{
    return ((64 - weight) * a + weight * b + 32) >> 6;
}

// The 128 bits of a block, read from bit 0 (bit 0 of byte 0) upwards.
class Bits {
public:
    explicit Bits(const uint8_t* block)
    {
        // On a little-endian machine, which this needs, byte 0 lands in the low bits of m_lo, and
        // position 64 is bit 0 of m_hi.
        memcpy(&m_lo, block, 8);
        memcpy(&m_hi, block + 8, 8);
    }
    unsigned Bit(int pos) const
    {
        return unsigned(pos < 64 ? (m_lo >> pos) & 1 : (m_hi >> (pos - 64)) & 1);
    }
    // The first bit read becomes the lowest. Read(0) gives 0 and does not move, which lets the BC7
    // decoder read fields that a mode lacks without a special case.
    unsigned Read(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; i++)
            v |= Bit(m_pos++) << i;
        return v;
    }
    int Position() const { return m_pos; }
    void Seek(int pos) { m_pos = pos; }

private:
    uint64_t m_lo = 0, m_hi = 0;
    int m_pos = 0;
};

// Tells whether the texel's index is stored without its top bit. With one subset only texel 0
// qualifies.
bool IsAnchor(int subsets, int partition, int texel)
{
    for (int s = 0; s < subsets; s++)
        if (bptc::Anchor(subsets, partition, s) == texel)
            return true;
    return false;
}

// ---- BC7 ----

struct BC7Mode {
    // Widths in bits, 0 where the mode lacks the field. Colour and alpha widths are per channel of
    // one endpoint and leave out the P bit.
    int subsets, partitionBits, rotationBits, selectorBits, colorBits, alphaBits;
    // A mode has at most one kind of P bit: one for each endpoint, or one shared by both endpoints
    // of a subset.
    int endpointPBits, sharedPBits, indexBits, index2Bits;
};
// The row is the mode number, and the widths must fill the block. Mode 6: 7 mode bits, 8 endpoint
// values of 7 bits (56), 2 P bits and 16 indices of 4 bits less one anchor bit (63) make 128.
const BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Widens to 8 bits by repeating the top bits below: the 5-bit value 22 gives 176 | 5 = 181, and 31
// gives 255. Fewer than 4 bits would make the right shift negative; the modes use 5 to 8.
int Expand8(unsigned v, int bits)
{
    return int((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

// ---- BC6H ----

struct BC6Mode {
    // delta is the stored width, per channel, of the endpoints after the first. With transformed
    // set they are signed offsets from endpoint 0, otherwise plain values.
    int code, codeBits, regions, endpointBits, delta[3];
    bool transformed;
    const char* layout;  // header fields after the mode bits, in stream order
};
// Field names: r, g, b with the endpoint number 0-3 (0 and 1 the first region's, 2 and 3 the
// second's); "a-b" lists the bits from bit b towards bit a, so "10-15" is stored reversed.
const BC6Mode kBC6Modes[14] = {
    {0, 2, 2, 10, {5, 5, 5}, true,
     "g2:4 b2:4 b3:4 r0:9-0 g0:9-0 b0:9-0 r1:4-0 g3:4 g2:3-0 g1:4-0 b3:0 g3:3-0 b1:4-0 b3:1 "
     "b2:3-0 r2:4-0 b3:2 r3:4-0 b3:3"},
    {1, 2, 2, 7, {6, 6, 6}, true,
     "g2:5 g3:4 g3:5 r0:6-0 b3:0 b3:1 b2:4 g0:6-0 b2:5 b3:2 g2:4 b0:6-0 b3:3 b3:5 b3:4 r1:5-0 "
     "g2:3-0 g1:5-0 g3:3-0 b1:5-0 b2:3-0 r2:5-0 r3:5-0"},
    {2, 5, 2, 11, {5, 4, 4}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:4-0 r0:10 g2:3-0 g1:3-0 g0:10 b3:0 g3:3-0 b1:3-0 b0:10 b3:1 "
     "b2:3-0 r2:4-0 b3:2 r3:4-0 b3:3"},
    {6, 5, 2, 11, {4, 5, 4}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:3-0 r0:10 g3:4 g2:3-0 g1:4-0 g0:10 g3:3-0 b1:3-0 b0:10 b3:1 "
     "b2:3-0 r2:3-0 b3:0 b3:2 r3:3-0 g2:4 b3:3"},
    {10, 5, 2, 11, {4, 4, 5}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:3-0 r0:10 b2:4 g2:3-0 g1:3-0 g0:10 b3:0 g3:3-0 b1:4-0 b0:10 "
     "b2:3-0 r2:3-0 b3:1 b3:2 r3:3-0 b3:4 b3:3"},
    {14, 5, 2, 9, {5, 5, 5}, true,
     "r0:8-0 b2:4 g0:8-0 g2:4 b0:8-0 b3:4 r1:4-0 g3:4 g2:3-0 g1:4-0 b3:0 g3:3-0 b1:4-0 b3:1 "
     "b2:3-0 r2:4-0 b3:2 r3:4-0 b3:3"},
    {18, 5, 2, 8, {6, 5, 5}, true,
     "r0:7-0 g3:4 b2:4 g0:7-0 b3:2 g2:4 b0:7-0 b3:3 b3:4 r1:5-0 g2:3-0 g1:4-0 b3:0 g3:3-0 "
     "b1:4-0 b3:1 b2:3-0 r2:5-0 r3:5-0"},
    {22, 5, 2, 8, {5, 6, 5}, true,
     "r0:7-0 b3:0 b2:4 g0:7-0 g2:5 g2:4 b0:7-0 g3:5 b3:4 r1:4-0 g3:4 g2:3-0 g1:5-0 g3:3-0 "
     "b1:4-0 b3:1 b2:3-0 r2:4-0 b3:2 r3:4-0 b3:3"},
    {26, 5, 2, 8, {5, 5, 6}, true,
     "r0:7-0 b3:1 b2:4 g0:7-0 b2:5 g2:4 b0:7-0 b3:5 b3:4 r1:4-0 g3:4 g2:3-0 g1:4-0 b3:0 "
     "g3:3-0 b1:5-0 b2:3-0 r2:4-0 b3:2 r3:4-0 b3:3"},
    {30, 5, 2, 6, {6, 6, 6}, false,
     "r0:5-0 g3:4 b3:0 b3:1 b2:4 g0:5-0 g2:5 b2:5 b3:2 g2:4 b0:5-0 g3:5 b3:3 b3:5 b3:4 "
     "r1:5-0 g2:3-0 g1:5-0 g3:3-0 b1:5-0 b2:3-0 r2:5-0 r3:5-0"},
    {3, 5, 1, 10, {10, 10, 10}, false, "r0:9-0 g0:9-0 b0:9-0 r1:9-0 g1:9-0 b1:9-0"},
    {7, 5, 1, 11, {9, 9, 9}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:8-0 r0:10 g1:8-0 g0:10 b1:8-0 b0:10"},
    {11, 5, 1, 12, {8, 8, 8}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:7-0 r0:10-11 g1:7-0 g0:10-11 b1:7-0 b0:10-11"},
    {15, 5, 1, 16, {4, 4, 4}, true,
     "r0:9-0 g0:9-0 b0:9-0 r1:3-0 r0:10-15 g1:3-0 g0:10-15 b1:3-0 b0:10-15"},
};

// Each mode's header as (endpoint * 3 + channel, bit) per stream position after the mode bits.
struct BC6Layout {
    // The longest layout lists 75 bits; one above 80 would need larger arrays.
    int count;
    uint8_t field[80];
    uint8_t bit[80];
};

struct BC6Layouts {
    BC6Layout modes[14];
    BC6Layouts()
    {
        for (int m = 0; m < 14; m++) {
            BC6Layout& out = modes[m];
            out.count = 0;
            const char* p = kBC6Modes[m].layout;
            while (*p) {
                while (*p == ' ')
                    p++;
                if (!*p)
                    break;
                int channel = p[0] == 'r' ? 0 : p[0] == 'g' ? 1 : 2;
                int endpoint = p[1] - '0';
                p += 3;  // past "x0:"
                int a = 0, b;
                while (*p >= '0' && *p <= '9')
                    a = a * 10 + (*p++ - '0');
                b = a;
                if (*p == '-') {
                    p++;
                    b = 0;
                    while (*p >= '0' && *p <= '9')
                        b = b * 10 + (*p++ - '0');
                }
                // Lists the bits from b to a, both included: "9-0" gives 0 up to 9, "10-11" gives
                // 11 then 10, and a lone "4" gives one entry.
                int step = a >= b ? 1 : -1;
                for (int bit = b;; bit += step) {
                    out.field[out.count] = uint8_t(endpoint * 3 + channel);
                    out.bit[out.count] = uint8_t(bit);
                    out.count++;
                    if (bit == a)
                        break;
                }
            }
        }
    }
};

const BC6Layouts& Layouts()
{
    static const BC6Layouts layouts;
    return layouts;
}

// Moves the field's top bit to bit 31 and shifts back, which copies the sign down: 31 in 5 bits
// becomes -1, 15 stays 15.
int SignExtend(int v, int bits)
{
    int shift = 32 - bits;
    return int(unsigned(v) << shift) >> shift;
}

// Spreads a narrower endpoint over the 16-bit range with both ends exact. In 10 unsigned bits, 512
// gives 32800 and 1023 gives 0xFFFF; in 10 signed bits, -512 and -511 both give -0x7FFF. 16-bit
// endpoints already have full width and pass unchanged.
int Unquantize(int v, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15)
            return v;
        if (v == 0)
            return 0;
        if (v == (1 << bits) - 1)
            return 0xFFFF;
        return ((v << 16) + 0x8000) >> bits;
    }
    if (bits >= 16)
        return v;
    bool negative = v < 0;
    if (negative)
        v = -v;
    int q;
    if (v == 0)
        q = 0;
    else if (v >= (1 << (bits - 1)) - 1)
        q = 0x7FFF;
    else
        q = ((v << 15) + 0x4000) >> (bits - 1);
    return negative ? -q : q;
}

// Scales an interpolated value to half-float bits: 0xFFFF unsigned and 0x7FFF signed both become
// 0x7BFF, the largest finite half. A negative value becomes a sign bit and a magnitude, since
// halves do not use two's complement.
uint16_t FinishUnquantize(int v, bool isSigned)
{
    if (!isSigned)
        return uint16_t((v * 31) >> 6);
    if (v < 0)
        return uint16_t(0x8000 | ((-v * 31) >> 5));
    return uint16_t((v * 31) >> 5);
}

// Writes 16 texels of four half floats, 128 bytes, so pixels must be aligned for uint16_t. Mode,
// endpoints, partition and indices are read in stream order, and each read starts where the last
// one ended.
bool DecodeBC6(const uint8_t* block, uint32_t modeMask, uint8_t* pixels, bool isSigned)
{
    auto* out = reinterpret_cast<uint16_t*>(pixels);
    Bits bits(block);
    unsigned code = bits.Read(2);
    // 0 and 1 are whole 2-bit codes, while 2 and 3 only begin a 5-bit one, which is read again
    // from bit 0: 00111 first reads as 3 and then as 7.
    if (code >= 2) {
        bits.Seek(0);
        code = bits.Read(5);
    }
    int mode = -1;
    for (int m = 0; m < 14; m++)
        if (kBC6Modes[m].code == int(code) && (kBC6Modes[m].codeBits == 2) == (code < 2))
            mode = m;
    // modeMask goes by table row, not by code. Codes 19, 23, 27 and 31 have no row and end here
    // too; the block becomes black with alpha 0x3C00, which is 1.0 as a half.
    if (mode < 0 || !(modeMask & (1u << mode))) {
        for (int i = 0; i < 16; i++) {
            out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
            out[i * 4 + 3] = 0x3C00;
        }
        return false;
    }
    const BC6Mode& info = kBC6Modes[mode];
    const BC6Layout& layout = Layouts().modes[mode];
    int e[4][3] = {};
    // Each entry says where the next stream bit goes: field 7 is endpoint 7 / 3 = 2 and channel 7
    // % 3 = 1, the layout's g2.
    for (int i = 0; i < layout.count; i++)
        if (bits.Read(1))
            e[layout.field[i] / 3][layout.field[i] % 3] |= 1 << layout.bit[i];
    int partition = 0;
    if (info.regions == 2)
        partition = int(bits.Read(5));
    const int endpoints = info.regions * 2;
    const int epb = info.endpointBits;
    const int mask = (1 << epb) - 1;
    for (int c = 0; c < 3; c++) {
        if (isSigned)
            e[0][c] = SignExtend(e[0][c], epb);
        for (int k = 1; k < endpoints; k++) {
            if (info.transformed) {
                int d = SignExtend(e[k][c], info.delta[c]);
                // The sum wraps within the endpoint width: in 10 bits, 1020 + 10 becomes 6.
                // Masking also removes the sign, hence the second extension for signed blocks.
                e[k][c] = (e[0][c] + d) & mask;
                if (isSigned)
                    e[k][c] = SignExtend(e[k][c], epb);
            } else if (isSigned) {
                e[k][c] = SignExtend(e[k][c], epb);
            }
        }
        // A loop of its own, because offsets apply to stored values and endpoint 0 must not be
        // widened until the others are done.
        for (int k = 0; k < endpoints; k++)
            e[k][c] = Unquantize(e[k][c], epb, isSigned);
    }
    const int indexBits = info.regions == 2 ? 3 : 4;
    const int* weights = Weights(indexBits);
    for (int t = 0; t < 16; t++) {
        // The missing top bit reads as 0, so an anchor's index picks from the lower half of the
        // weights.
        int n = IsAnchor(info.regions, partition, t) ? indexBits - 1 : indexBits;
        int w = weights[bits.Read(n)];
        int s = bptc::Subset(info.regions, partition, t);
        for (int c = 0; c < 3; c++)
            out[t * 4 + c] = FinishUnquantize(Interpolate(e[2 * s][c], e[2 * s + 1][c], w), isSigned);
        out[t * 4 + 3] = 0x3C00;
    }
    return true;
}

}  // namespace

namespace bptc {

// Texel 3 of three-subset partition 0 takes bits 6 and 7 of 0xAA685050, which is subset 1. With
// one subset the answer is 0.
int Subset(int subsets, int partition, int texel)
{
    partition &= 63;
    if (subsets == 2)
        return (kPartition2[partition] >> texel) & 1;
    if (subsets == 3)
        return int((kPartition3[partition] >> (2 * texel)) & 3);
    return 0;
}

// Subset 0 has its anchor at texel 0 in each partition, so it needs no table.
int Anchor(int subsets, int partition, int subset)
{
    partition &= 63;
    if (subset == 0)
        return 0;
    if (subsets == 2)
        return kAnchor2[partition];
    return subset == 1 ? kAnchor3a[partition] : kAnchor3b[partition];
}

}  // namespace bptc

bool detexDecompressBlockBPTC(const uint8_t* bitstring, uint32_t mode_mask, uint32_t flags,
                              uint8_t* pixel_buffer)
{
    (void)flags;
    int mode = 0;
    // The mode is the lowest set bit of byte 0: 0x40 is mode 6. A zero byte runs to 8, and the
    // block is then refused with 64 zero bytes.
    while (mode < 8 && !(bitstring[0] & (1 << mode)))
        mode++;
    if (mode == 8 || !(mode_mask & (1u << mode))) {
        memset(pixel_buffer, 0, 64);
        return false;
    }
    const BC7Mode& info = kBC7Modes[mode];
    Bits bits(bitstring);
    bits.Seek(mode + 1);
    const int partition = int(bits.Read(info.partitionBits));
    const int rotation = int(bits.Read(info.rotationBits));
    const int selector = int(bits.Read(info.selectorBits));
    unsigned ep[3][2][4] = {};
    // Values are grouped by channel, then subset, then endpoint, so the first channel of all
    // endpoints comes before the second channel.
    for (int c = 0; c < 3; c++)
        for (int s = 0; s < info.subsets; s++)
            for (int k = 0; k < 2; k++)
                ep[s][k][c] = bits.Read(info.colorBits);
    if (info.alphaBits)
        for (int s = 0; s < info.subsets; s++)
            for (int k = 0; k < 2; k++)
                ep[s][k][3] = bits.Read(info.alphaBits);
    const int channels = info.alphaBits ? 4 : 3;
    const bool hasP = info.endpointPBits || info.sharedPBits;
    if (hasP) {
        for (int s = 0; s < info.subsets; s++) {
            // A shared bit is read once per subset, otherwise one is read per endpoint. It becomes
            // the lowest bit of each channel, alpha included where the mode has it, so 7 stored
            // bits make 8.
            unsigned shared = info.sharedPBits ? bits.Read(1) : 0;
            for (int k = 0; k < 2; k++) {
                unsigned p = info.sharedPBits ? shared : bits.Read(1);
                for (int c = 0; c < channels; c++)
                    ep[s][k][c] = (ep[s][k][c] << 1) | p;
            }
        }
    }
    int color[3][2][4];
    const int cbits = info.colorBits + (hasP ? 1 : 0);
    const int abits = info.alphaBits + (hasP ? 1 : 0);
    for (int s = 0; s < info.subsets; s++)
        for (int k = 0; k < 2; k++) {
            for (int c = 0; c < 3; c++)
                color[s][k][c] = Expand8(ep[s][k][c], cbits);
            color[s][k][3] = info.alphaBits ? Expand8(ep[s][k][3], abits) : 255;
        }
    int index1[16], index2[16] = {};
    for (int t = 0; t < 16; t++)
        index1[t] = int(bits.Read(info.indexBits - (IsAnchor(info.subsets, partition, t) ? 1 : 0)));
    // Follows the whole first set. Only the single-subset modes 4 and 5 have it, so texel 0 is its
    // one anchor.
    if (info.index2Bits)
        for (int t = 0; t < 16; t++)
            index2[t] = int(bits.Read(info.index2Bits - (t == 0 ? 1 : 0)));
    for (int t = 0; t < 16; t++) {
        const int s = bptc::Subset(info.subsets, partition, t);
        int ci = index1[t], ai = index1[t], cb = info.indexBits, ab = info.indexBits;
        // The first set drives colour and the second alpha unless the selector swaps them. The
        // width must move with the index because it picks the weight table: in mode 4 the sets
        // have 2 and 3 bits.
        if (info.index2Bits) {
            if (selector) {
                ci = index2[t];
                cb = info.index2Bits;
            } else {
                ai = index2[t];
                ab = info.index2Bits;
            }
        }
        int px[4];
        for (int c = 0; c < 3; c++)
            px[c] = Interpolate(color[s][0][c], color[s][1][c], Weights(cb)[ci]);
        px[3] = Interpolate(color[s][0][3], color[s][1][3], Weights(ab)[ai]);
        // Swaps alpha with colour channel rotation - 1. It comes after blending, because alpha and
        // colour may use different indices and widths.
        if (rotation) {
            int tmp = px[3];
            px[3] = px[rotation - 1];
            px[rotation - 1] = tmp;
        }
        for (int c = 0; c < 4; c++)
            pixel_buffer[t * 4 + c] = uint8_t(px[c]);
    }
    return true;
}

// Gives half floats, so pixel_buffer needs 128 bytes, not the 64 of the BC7 decoder.
bool detexDecompressBlockBPTC_FLOAT(const uint8_t* bitstring, uint32_t mode_mask, uint32_t flags,
                                    uint8_t* pixel_buffer)
{
    (void)flags;
    return DecodeBC6(bitstring, mode_mask, pixel_buffer, false);
}

bool detexDecompressBlockBPTC_SIGNED_FLOAT(const uint8_t* bitstring, uint32_t mode_mask,
                                           uint32_t flags, uint8_t* pixel_buffer)
{
    (void)flags;
    return DecodeBC6(bitstring, mode_mask, pixel_buffer, true);
}
