// Quantised floats, vectors, unit vectors and rotations: the sender's prediction equals what
// the receiver decodes, bit for bit.
#include "zr/encode/quantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

namespace {

// Copies the bytes with memcpy because reading a float through a uint32_t pointer is undefined.
// Comparing patterns is stricter than comparing floats: -0.0f differs from 0.0f, and a NaN equals
// itself when its bits match.
uint32_t Bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

float FromBits(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// Reads back the symbols of a buffer one by one with the given tables.
std::vector<int> Symbols(EncodeBuffer& b, std::initializer_list<int> tables) {
    std::vector<int> out;
    // Reading starts at the front and ends just after the last listed symbol, so a caller can go
    // on with GetBit for the bits that follow.
    b.BeginRead();
    for (int t : tables) {
        uint8_t v;
        // A failed read gives -1, which no uint8_t can hold, so a buffer that ends early cannot
        // match a list of expected bytes.
        out.push_back(b.GetSymbol(&v, t) ? v : -1);
    }
    return out;
}

// Mantissa bits fill the first byte from the top, and the signed form spends the topmost one on
// the sign. -3 is 1.5 * 2^1, so its exponent is 0x80; with 8 signed bits the mantissa byte is 0x80
// for the sign plus 0x40 for the .5, giving 0xC0. For 1.999 with 4 bits, .999 * 16 rounds to 16,
// which carries into the exponent and sends 2.0.
TEST(QuantizedFloat, LayoutCases) {
    struct Case {
        float value;
        int bits, isSigned;
        std::vector<int> symbols;  // exponent, then the mantissa bytes
        float sent;
    } cases[] = {
        {1.0f, 8, 0, {0x7F, 0x00}, 1.0f},
        {1.0f, 9, 0, {0x7F, 0x00, 0x00}, 1.0f},
        {1.999f, 4, 0, {0x80, 0x00}, 2.0f},
        {-3.0f, 8, 1, {0x80, 0xC0}, -3.0f},
        {-3.0f, 8, 0, {0x80, 0x80}, 3.0f},
        {0.0f, 5, 0, {0x00, 0x00}, 0.0f},
        {1.5f, 17, 1, {0x7F, 0x40, 0x00, 0x00}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " bits " + std::to_string(c.bits) + " signed " + std::to_string(c.isSigned));
        EventBuf b;
        b.BeginWrite();
        // None of the cases expects -1, so a call that leaves sent untouched fails.
        float sent = -1;
        b.PutFloatQ(enctbl::FLOAT1_E, c.bits, c.isSigned, c.value, &sent);
        // The position in bits, taken before EndWrite so that it counts only what PutFloatQ wrote.
        int written = b.m_ptr * 8 + b.m_bit;
        b.EndWrite();
        EXPECT_EQ(Bits(sent), Bits(c.sent));
        std::vector<int> tables = {enctbl::FLOAT1_E};
        int codeBits = EncodeBuffer::GetCodeBits(static_cast<uint8_t>(c.symbols[0]), enctbl::FLOAT1_E);
        for (size_t i = 1; i < c.symbols.size(); ++i) {
            tables.push_back(enctbl::FLOAT1_M);
            codeBits += EncodeBuffer::GetCodeBits(static_cast<uint8_t>(c.symbols[i]), enctbl::FLOAT1_M);
        }
        EXPECT_EQ(written, codeBits) << "exactly these bytes are written";
        b.BeginRead();
        std::vector<int> got;
        got.push_back(b.GetUInt8(enctbl::FLOAT1_E));
        for (size_t i = 1; i < c.symbols.size(); ++i) got.push_back(b.GetUInt8(enctbl::FLOAT1_M));
        EXPECT_EQ(got, c.symbols);
        b.BeginRead();
        EXPECT_EQ(Bits(b.GetFloatQ(enctbl::FLOAT1_E, c.bits, c.isSigned)), Bits(c.sent));
    }
}

// With every mantissa bit kept there is nothing to round: n = 23 unsigned and n = 24 signed
// send the value unchanged (less the sign, unsigned).
TEST(QuantizedFloat, FullPrecisionHasNoRounding) {
    std::mt19937 rng(4);
    for (int i = 0; i < 2000; ++i) {
        // The mask clears the sign and the lowest exponent bit. The exponent field then reaches at
        // most 0xFE, which rules out infinities and NaNs but keeps zero and subnormals: 0xFFFFFFFF
        // becomes 0x7F7FFFFF, the largest finite float.
        float v = FromBits(rng() & 0x7F7FFFFFu);  // finite
        EXPECT_EQ(Bits(QuantizeFloat(23, 0, v)), Bits(std::fabs(v)));
        EXPECT_EQ(Bits(QuantizeFloat(24, 1, -v)), Bits(-v));
        EXPECT_EQ(Bits(QuantizeFloat(24, 1, v)), Bits(v));
    }
}

// Against rounding done another way: the magnitude's significand in double precision rounded
// half up to n bits (n - 1 for the signed form).
TEST(QuantizedFloat, RoundsHalfUpLikeDoubleArithmetic) {
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Patterns run from 0x00800000 to 0x7E7FFFFF, exponent fields 1 to 0xFC, so a round-up
        // that carries into the exponent still gives a finite value.
        float v = FromBits((rng() % 0x7E000000u) + 0x00800000u) * ((rng() & 1) ? -1.0f : 1.0f);  // normal, no overflow
        int isSigned = rng() & 1;
        // Both ranges stop one short of full precision, so at least one bit is dropped. Signed n =
        // 1 keeps no mantissa bit at all, and the value rounds to a power of two.
        int n = isSigned ? 1 + rng() % 23 : 1 + rng() % 22;
        int kept = isSigned ? n - 1 : n;
        int e;
        double frac = std::frexp(std::fabs(static_cast<double>(v)), &e);  // [0.5, 1)
        // Doubling frac gives the significand in [1, 2). For 5 with kept = 1, frac is 0.625 and e
        // is 3: floor(1.25 * 2 + 0.5) is 3, q is 0.75 and want is 6, so the tie between 4 and 6
        // goes up. As the magnitude is what gets rounded, a signed -5 goes to -6.
        double q = std::floor(frac * 2.0 * std::ldexp(1.0, kept) + 0.5) / std::ldexp(1.0, kept) / 2.0;
        double want = std::ldexp(q, e) * (isSigned && v < 0 ? -1.0 : 1.0);
        ASSERT_EQ(Bits(QuantizeFloat(n, isSigned, v)), Bits(static_cast<float>(want)))
            << v << " n " << n << " signed " << isSigned;
    }
}

TEST(QuantizedVector, LayoutCases) {
    {
        EventBuf b;
        b.BeginWrite();
        // Nonzero starting values show that the call itself stores the zeros.
        float x = 1, y = 1, z = 1;
        b.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, 0.0f, 0.0f, 0.0f, &x, &y, &z);
        int written = b.m_ptr * 8 + b.m_bit;
        b.EndWrite();
        // A zero vector is sent as its length alone, one exponent and one mantissa byte; no
        // DIRECTION symbols or single bits follow.
        EXPECT_EQ(written, EncodeBuffer::GetCodeBits(uint8_t{0}, enctbl::VELOCITY_E) +
                               EncodeBuffer::GetCodeBits(uint8_t{0}, enctbl::VELOCITY_M));
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);
    }
    {
        EventBuf b;
        b.BeginWrite();
        float x, y, z;
        b.PutUnitVectorQ3f(enctbl::DIRECTION, 8, 0.0f, 1.0f, 0.0f, &x, &y, &z);
        b.EndWrite();
        EXPECT_EQ(Symbols(b, {enctbl::DIRECTION, enctbl::DIRECTION}), (std::vector<int>{0, 255}));
        // The sum is 0 only if all three bits are, whatever order the calls are evaluated in.
        EXPECT_EQ(b.GetBit() + b.GetBit() + b.GetBit(), 0);
        EXPECT_EQ(x, 0.0f);
        // The expected y and z are 255 and 1 divided by sqrt(255 * 255 + 1). The result has unit
        // length but leans slightly towards z, and the sender must be given this vector, not its
        // own input.
        EXPECT_NEAR(y, 0.99999, 1e-5);
        EXPECT_NEAR(z, 0.00392, 1e-5);
    }
    for (float w : {1.0f, -1.0f}) {
        EventBuf b;
        b.BeginWrite();
        quaternion sent;
        b.PutUnitQuatQ4f(enctbl::ORIENTATION, 8, quaternion(0, 0, 0, w), &sent);
        b.EndWrite();
        EXPECT_EQ(Symbols(b, {enctbl::ORIENTATION, enctbl::ORIENTATION, enctbl::ORIENTATION}),
                  (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(b.GetBit() + b.GetBit() + b.GetBit(), 0);
        // w has no symbol of its own: both rotations send the same three symbols and three bits,
        // and the fourth bit alone tells w = -1 from w = 1.
        EXPECT_EQ(b.GetBit(), w < 0 ? 1 : 0);
        EXPECT_EQ(sent.x, 0.0f);
        EXPECT_EQ(sent.y, 0.0f);
        EXPECT_EQ(sent.z, 0.0f);
        EXPECT_EQ(sent.w, w);
    }
}

// Random inputs of every form: the writer's out values, the quantising function and the reader
// agree bit for bit, and the quantised value is close to the input.
TEST(QuantizedValues, ReceiverGetsExactlyWhatTheSenderComputed) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Draws points in a cube until one falls inside the unit ball, which favours no direction,
    // then scales it to length 1. len holds the squared length until the square root is taken; the
    // lower limit keeps the division away from zero.
    auto dir = [&](float* v, int n) {
        float len;
        do {
            len = 0;
            for (int i = 0; i < n; ++i) v[i] = u(rng), len += v[i] * v[i];
        } while (len < 1e-4f || len > 1.0f);
        len = std::sqrt(len);
        for (int i = 0; i < n; ++i) v[i] /= len;
    };
    for (int round = 0; round < 300; ++round) {
        struct Sent {
            int kind, a, b, isSigned;
            float in[4];
            float out[4];
        };
        std::vector<Sent> sent;
        // All 40 values of a round share one buffer, so a form that reads more or fewer bits than
        // it wrote also upsets the values after it.
        EventBuf buf;
        buf.BeginWrite();
        for (int i = 0; i < 40; ++i) {
            Sent s{};
            s.kind = rng() % 4;
            switch (s.kind) {
            case 0: {  // float, any bit pattern (NaNs and infinities too)
                s.a = 1 + rng() % 24;
                s.isSigned = rng() & 1;
                // An unsigned float has only 23 mantissa bits to send; the 24th bit of the signed
                // form is the sign.
                if (!s.isSigned && s.a > 23) s.a = 23;
                // The cast comes before the subtraction because rng() is unsigned: without it, a
                // remainder below 30 would wrap to a huge exponent.
                s.in[0] = (rng() % 4) ? u(rng) * std::ldexp(1.0f, static_cast<int>(rng() % 60) - 30) : FromBits(rng());
                buf.PutFloatQ(enctbl::FLOAT1_E, s.a, s.isSigned, s.in[0], &s.out[0]);
                uint32_t q;
                QuantizeFloat(&q, s.a, s.isSigned, s.in[0]);
                ASSERT_EQ(q, Bits(s.out[0]));
                break;
            }
            case 1: {  // unit vector
                s.a = 1 + rng() % 8;
                dir(s.in, 3);
                buf.PutUnitVectorQ3f(enctbl::DIRECTION, s.a, s.in[0], s.in[1], s.in[2], &s.out[0], &s.out[1], &s.out[2]);
                float q[3];
                QuantizeUnitVector(&q[0], &q[1], &q[2], s.a, s.in[0], s.in[1], s.in[2]);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(Bits(q[k]), Bits(s.out[k]));
                // Closeness is checked only at 8 bits, as coarser directions may lie further off.
                // A dot product of 0.999 is an angle of about 2.6 degrees.
                if (s.a == 8) {
                    float dot = s.in[0] * q[0] + s.in[1] * q[1] + s.in[2] * q[2];
                    EXPECT_GT(dot, 0.999f);
                }
                break;
            }
            case 2: {  // vector
                s.a = 1 + rng() % 23;
                s.b = 1 + rng() % 8;
                // One vector in eight is scaled to zero, so the short form without a direction
                // also turns up between other values.
                float scale = (rng() % 8 == 0) ? 0.0f : std::ldexp(1.0f, static_cast<int>(rng() % 40) - 20);
                for (int k = 0; k < 3; ++k) s.in[k] = u(rng) * scale;
                gvector out;
                buf.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, s.a, s.b, gvector(s.in[0], s.in[1], s.in[2]), &out);
                s.out[0] = out.x, s.out[1] = out.y, s.out[2] = out.z;
                float q[3];
                QuantizeVector(&q[0], &q[1], &q[2], s.a, s.b, s.in[0], s.in[1], s.in[2]);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(Bits(q[k]), Bits(s.out[k]));
                break;
            }
            default: {  // rotation
                s.a = 1 + rng() % 8;
                dir(s.in, 4);
                buf.PutUnitQuatQ4f(enctbl::ORIENTATION, s.a, s.in[0], s.in[1], s.in[2], s.in[3], &s.out[0], &s.out[1],
                                   &s.out[2], &s.out[3]);
                float q[4];
                QuantizeUnitQuat(&q[0], &q[1], &q[2], &q[3], s.a, s.in[0], s.in[1], s.in[2], s.in[3]);
                for (int k = 0; k < 4; ++k) ASSERT_EQ(Bits(q[k]), Bits(s.out[k]));
                if (s.a == 8) {
                    float dot = 0;
                    for (int k = 0; k < 4; ++k) dot += s.in[k] * q[k];
                    // q and -q are the same rotation, but a flipped sign would make this product
                    // negative, so the test also demands the input's sign.
                    EXPECT_GT(dot, 0.99f);
                }
                break;
            }
            }
            sent.push_back(s);
        }
        buf.EndWrite();
        buf.BeginRead();
        for (const Sent& s : sent) {
            float got[4] = {0, 0, 0, 0};
            int n = 0;
            switch (s.kind) {
            case 0: got[0] = buf.GetFloatQ(enctbl::FLOAT1_E, s.a, s.isSigned), n = 1; break;
            case 1: buf.GetUnitVectorQ3f(&got[0], &got[1], &got[2], enctbl::DIRECTION, s.a), n = 3; break;
            case 2: {
                gvector v;
                buf.GetVectorQ3f(v, enctbl::VELOCITY_E, enctbl::DIRECTION, s.a, s.b);
                got[0] = v.x, got[1] = v.y, got[2] = v.z, n = 3;
                break;
            }
            default: {
                quaternion q;
                buf.GetUnitQuatQ4f(q, enctbl::ORIENTATION, s.a);
                got[0] = q.x, got[1] = q.y, got[2] = q.z, got[3] = q.w, n = 4;
                break;
            }
            }
            // Stops at the first mismatch, since the reader may be out of step from there on.
            for (int k = 0; k < n; ++k) ASSERT_EQ(Bits(got[k]), Bits(s.out[k])) << "kind " << s.kind << " bits " << s.a;
        }
    }
}

// A reader whose data runs out takes the missing bytes and bits as 0.
TEST(QuantizedValues, ExhaustedReadersReadZeros) {
    EncodeBuffer empty;
    empty.BeginRead();
    EXPECT_EQ(Bits(empty.GetFloatQ(enctbl::FLOAT1_E, 12, 1)), 0u);
    // The nines would show through if the reader left a component unwritten.
    quaternion q(9, 9, 9, 9);
    empty.GetUnitQuatQ4f(q, enctbl::ORIENTATION, 8);
    EXPECT_EQ(q.x, 0.0f);
    // All-zero data decodes to the identity rotation, matching the symbols and bits sent for w = 1
    // in LayoutCases.
    EXPECT_EQ(q.w, 1.0f);
    gvector v(9, 9, 9);
    empty.GetVectorQ3f(v, enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
    EXPECT_EQ(v, gvector(0, 0, 0));
    float x, y, z;
    empty.GetUnitVectorQ3f(&x, &y, &z, enctbl::DIRECTION, 8);  // A = B = 0: straight along z
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 1.0f);
}

}  // namespace
