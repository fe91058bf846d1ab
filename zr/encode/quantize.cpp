/*
 * Rounds floats to a few mantissa bits, and packs directions and rotations into small integers
 * plus sign bits, for sending through an EncodeBuffer. One set of helpers turns a value into its
 * transmitted form and another turns that form back into floats. The writers, the readers and the
 * free functions are built on them, which is how a sender can learn the value its receiver will
 * hold. Bit counts, signedness and table numbers are not transmitted, so a reader must pass the
 * ones the writer used and read in the same order.
 */
#include "zr/encode/quantize.h"

#include <cmath>
#include <cstring>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

namespace {

uint32_t FloatBits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

float BitsFloat(uint32_t b) {
    float v;
    memcpy(&v, &b, sizeof v);
    return v;
}

// A quantised float as written: the exponent byte and one to three mantissa bytes.
struct QFloat {
    uint32_t bits;  // the transmitted float
    uint8_t exponent;
    uint8_t mantissa[3];
    int count;  // mantissa bytes sent
};

QFloat QuantizeF(int n, int isSigned, float value) {
    uint32_t b = FloatBits(value);
    uint32_t s = b >> 31;
    uint32_t e = (b >> 23) & 0xFF;
    uint32_t m = b & 0x7FFFFF;
    // Low mantissa bits dropped: 23 - n unsigned, 24 - n signed (the sign is the first bit).
    // With nothing to drop there is no rounding either.
    int clear = (isSigned ? 24 : 23) - n;
    if (clear < 0) clear = 0;
    if (clear > 23) clear = 23;
    if (clear > 0) {
        // Adding half of the lowest kept bit makes the clearing below round to nearest. For 1.9
        // with n = 2 unsigned, clear is 21 and the fraction 0.9 + 0.125 passes 1.
        m += 1u << (clear - 1);
        m &= ~((1u << clear) - 1);
    }
    // The carry out of the mantissa goes into the exponent, so that 1.9 becomes 2.0. From exponent
    // 254 it gives 255 with an empty mantissa, which is infinity.
    if (m >= (1u << 23)) {
        e = (e + 1) & 0xFF;
        m = 0;
    }
    QFloat q;
    q.exponent = static_cast<uint8_t>(e);
    // One byte carries up to 8 bits, two up to 16. The bytes not counted are zero after the
    // clearing above, and GetFloatQ derives the same count from its bits argument.
    q.count = 1 + (n >= 9 ? 1 : 0) + (n >= 17 ? 1 : 0);
    if (isSigned) {
        q.mantissa[0] = static_cast<uint8_t>((s << 7) | ((m >> 16) & 0x7F));
        q.mantissa[1] = static_cast<uint8_t>(m >> 8);
        q.mantissa[2] = static_cast<uint8_t>(m);
        q.bits = (s << 31) | (e << 23) | m;
    } else {
        // The unsigned layout splits the mantissa 8 + 8 + 7; the signed one gives the top bit of
        // the first byte to the sign.
        q.mantissa[0] = static_cast<uint8_t>(m >> 15);
        q.mantissa[1] = static_cast<uint8_t>(m >> 7);
        q.mantissa[2] = static_cast<uint8_t>(m & 0x7F);
        q.bits = (e << 23) | m;
    }
    return q;
}

// Reverses the byte layouts of QuantizeF. Mantissa bytes that were not sent must be zero in mb.
float DecodeF(int isSigned, uint8_t e, const uint8_t* mb) {
    uint32_t bits;
    if (isSigned)
        bits = (static_cast<uint32_t>(mb[0] >> 7) << 31) | (static_cast<uint32_t>(e) << 23) |
               (static_cast<uint32_t>(mb[0] & 0x7F) << 16) | (static_cast<uint32_t>(mb[1]) << 8) | mb[2];
    else
        bits = (static_cast<uint32_t>(e) << 23) | (static_cast<uint32_t>(mb[0]) << 15) |
               (static_cast<uint32_t>(mb[1]) << 7) | (mb[2] & 0x7Fu);
    return BitsFloat(bits);
}

// Keeps 1u << n a valid shift; up to 24 bits, limit and limit - 1 are also exact as floats.
int ClampBits(int n) { return n < 1 ? 1 : (n > 24 ? 24 : n); }

// Truncation toward zero of a non-negative scaled component, kept below limit (a NaN gives 0).
uint32_t Truncate(float f, uint32_t limit) {
    if (!(f > 0.0f)) return 0;
    // A component holding the whole sum scales to limit itself: (1, 0, 0) at n = 8 gives 256,
    // which becomes 255.
    if (f >= static_cast<float>(limit)) return limit - 1;
    return static_cast<uint32_t>(f);
}

// The two integers of a unit vector, as their low bytes (what the reader gets).
void UnitVectorInts(int n, float x, float y, float z, uint8_t* A, uint8_t* B) {
    float a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
    uint32_t limit = 1u << n;
    // Scaling by the sum of the magnitudes makes the three add up to limit, so two numbers are
    // enough. A zero vector gives 0 times infinity, a NaN, hence two zeros, which decode as (0, 0,
    // 1).
    float k = static_cast<float>(limit) / (a + b + c);
    float fa, fb;
    // The larger number is a + b and the smaller is twice the lesser component, so their order
    // tells the decoder which case applies. At n = 8, (0.6, 0, 0.8) gives 109 and 0, which decode
    // to about (0.596, 0, 0.803).
    if (b > a) {
        fa = 2.0f * a * k;
        fb = (a + b) * k;
    } else {
        fa = (a + b) * k;
        fb = 2.0f * b * k;
    }
    *A = static_cast<uint8_t>(Truncate(fa, limit));
    *B = static_cast<uint8_t>(Truncate(fb, limit));
}

void UnitVectorDecode(int n, uint8_t A, uint8_t B, int sx, int sy, int sz, float* ox, float* oy, float* oz) {
    float scale = static_cast<float>(1u << n);
    float alpha = A / scale, beta = B / scale;
    float x, y;
    if (beta > alpha) {
        x = alpha / 2.0f;
        y = beta - alpha / 2.0f;
    } else {
        y = beta / 2.0f;
        x = alpha - beta / 2.0f;
    }
    // x + y equals the larger of alpha and beta, which is below 1. So z never reaches 0 and len
    // cannot be 0 either.
    float z = 1.0f - x - y;
    float len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    *ox = sx ? -x : x;
    *oy = sy ? -y : y;
    *oz = sz ? -z : z;
}

void UnitQuatInts(int n, float x, float y, float z, float w, uint8_t* X) {
    uint32_t limit = 1u << n;
    // The fourth magnitude is not sent, since the decoder gets it from the sum. A zero quaternion
    // gives three zeros, which decode as w = 1.
    float k = static_cast<float>(limit - 1) / (std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(w));
    X[0] = static_cast<uint8_t>(Truncate(std::fabs(x) * k, limit));
    X[1] = static_cast<uint8_t>(Truncate(std::fabs(y) * k, limit));
    X[2] = static_cast<uint8_t>(Truncate(std::fabs(z) * k, limit));
}

void UnitQuatDecode(int n, const uint8_t* X, const int* signs, float* out) {
    float scale = static_cast<float>((1u << n) - 1);
    float x = X[0] / scale, y = X[1] / scale, z = X[2] / scale;
    // w takes up what truncation removed from the others. At n = 8, four components of 0.5 send 63
    // three times and come back as about 0.494, with w about 0.518.
    float w = 1.0f - x - y - z;
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    float v[4] = {x / len, y / len, z / len, w / len};
    for (int i = 0; i < 4; ++i) out[i] = signs[i] ? -v[i] : v[i];
}

// The length of a vector and its direction (unchanged for a zero length).
float SplitVector(float& x, float& y, float& z) {
    float len = std::sqrt(x * x + y * y + z * z);
    if (len != 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

// Lets callers pass null for results they do not need.
void SetOut(float* o, float v) {
    if (o) *o = v;
}

}  // namespace

// ---------------------------------------------------------------- computers

void QuantizeFloat(uint32_t* out, int bits, int isSigned, float value) { *out = QuantizeF(bits, isSigned, value).bits; }

float QuantizeFloat(int bits, int isSigned, float value) { return BitsFloat(QuantizeF(bits, isSigned, value).bits); }

void QuantizeUnitVector(float* ox, float* oy, float* oz, int bits, float x, float y, float z) {
    int n = ClampBits(bits);
    uint8_t A, B;
    UnitVectorInts(n, x, y, z, &A, &B);
    UnitVectorDecode(n, A, B, x < 0, y < 0, z < 0, ox, oy, oz);
}

void QuantizeVector(float* ox, float* oy, float* oz, int lbits, int dbits, float x, float y, float z) {
    // SplitVector also overwrites x, y and z with the direction, which the call to
    // QuantizeUnitVector below relies on.
    float len = BitsFloat(QuantizeF(lbits, 0, SplitVector(x, y, z)).bits);
    if (len == 0.0f) {
        *ox = *oy = *oz = 0.0f;
        return;
    }
    float dx, dy, dz;
    QuantizeUnitVector(&dx, &dy, &dz, dbits, x, y, z);
    *ox = len * dx;
    *oy = len * dy;
    *oz = len * dz;
}

void QuantizeUnitQuat(float* ox, float* oy, float* oz, float* ow, int bits, float x, float y, float z, float w) {
    int n = ClampBits(bits);
    uint8_t X[3];
    UnitQuatInts(n, x, y, z, w, X);
    int signs[4] = {x < 0, y < 0, z < 0, w < 0};
    float out[4];
    UnitQuatDecode(n, X, signs, out);
    *ox = out[0];
    *oy = out[1];
    *oz = out[2];
    *ow = out[3];
}

// ---------------------------------------------------------------- writers

void EncodeBuffer::PutFloatQ(int tbl, int bits, int isSigned, float value, float* out) {
    QFloat q = QuantizeF(bits, isSigned, value);
    // The exponent uses table tbl and the mantissa bytes tbl + 1, so one float table number takes
    // up two tables.
    PutSymbol(q.exponent, tbl);
    for (int i = 0; i < q.count; ++i) PutSymbol(q.mantissa[i], tbl + 1);
    SetOut(out, BitsFloat(q.bits));
}

void EncodeBuffer::PutUnitVectorQ3f(int tbl, int bits, float x, float y, float z, float* ox, float* oy, float* oz) {
    int n = ClampBits(bits);
    uint8_t A, B;
    UnitVectorInts(n, x, y, z, &A, &B);
    PutSymbol(A, tbl);
    PutSymbol(B, tbl);
    // The integers hold magnitudes only, so the signs follow as bits in x, y, z order. A negative
    // zero counts as positive.
    PutBit(x < 0);
    PutBit(y < 0);
    PutBit(z < 0);
    if (ox || oy || oz) {
        float v[3];
        UnitVectorDecode(n, A, B, x < 0, y < 0, z < 0, &v[0], &v[1], &v[2]);
        SetOut(ox, v[0]);
        SetOut(oy, v[1]);
        SetOut(oz, v[2]);
    }
}

void EncodeBuffer::PutUnitVectorQ3f(int tbl, int bits, const gvector& v, gvector* out) {
    // out may be v itself, because the components are passed by value before any result is stored.
    if (out)
        PutUnitVectorQ3f(tbl, bits, v.x, v.y, v.z, &out->x, &out->y, &out->z);
    else
        PutUnitVectorQ3f(tbl, bits, v.x, v.y, v.z);
}

void EncodeBuffer::PutVectorQ3f(int ltbl, int dtbl, int lbits, int dbits, float x, float y, float z, float* ox,
                                float* oy, float* oz) {
    float len;
    // The zero test below uses the rounded length, the one the reader sees, so both sides agree on
    // whether a direction follows.
    PutFloatQ(ltbl, lbits, 0, SplitVector(x, y, z), &len);
    if (len == 0.0f) {  // a NaN length is not 0: its direction follows
        SetOut(ox, 0.0f);
        SetOut(oy, 0.0f);
        SetOut(oz, 0.0f);
        return;
    }
    float dx, dy, dz;
    PutUnitVectorQ3f(dtbl, dbits, x, y, z, &dx, &dy, &dz);
    SetOut(ox, len * dx);
    SetOut(oy, len * dy);
    SetOut(oz, len * dz);
}

void EncodeBuffer::PutVectorQ3f(int ltbl, int dtbl, int lbits, int dbits, const gvector& v, gvector* out) {
    if (out)
        PutVectorQ3f(ltbl, dtbl, lbits, dbits, v.x, v.y, v.z, &out->x, &out->y, &out->z);
    else
        PutVectorQ3f(ltbl, dtbl, lbits, dbits, v.x, v.y, v.z);
}

void EncodeBuffer::PutUnitQuatQ4f(int tbl, int bits, float x, float y, float z, float w, float* ox, float* oy,
                                  float* oz, float* ow) {
    int n = ClampBits(bits);
    uint8_t X[3];
    UnitQuatInts(n, x, y, z, w, X);
    for (int i = 0; i < 3; ++i) PutSymbol(X[i], tbl);
    int signs[4] = {x < 0, y < 0, z < 0, w < 0};
    // The sign of w is sent too, so q and -q stay distinct.
    for (int s : signs) PutBit(s);
    if (ox || oy || oz || ow) {
        float out[4];
        UnitQuatDecode(n, X, signs, out);
        SetOut(ox, out[0]);
        SetOut(oy, out[1]);
        SetOut(oz, out[2]);
        SetOut(ow, out[3]);
    }
}

void EncodeBuffer::PutUnitQuatQ4f(int tbl, int bits, const quaternion& q, quaternion* out) {
    if (out)
        PutUnitQuatQ4f(tbl, bits, q.x, q.y, q.z, q.w, &out->x, &out->y, &out->z, &out->w);
    else
        PutUnitQuatQ4f(tbl, bits, q.x, q.y, q.z, q.w);
}

// ---------------------------------------------------------------- readers

float EncodeBuffer::GetFloatQ(int tbl, int bits, int isSigned) {
    uint8_t e;
    // Bytes that are not sent have to read as zero bits in DecodeF.
    uint8_t mb[3] = {0, 0, 0};
    GetSymbol(&e, tbl);
    int count = 1 + (bits >= 9 ? 1 : 0) + (bits >= 17 ? 1 : 0);
    for (int i = 0; i < count; ++i) GetSymbol(&mb[i], tbl + 1);
    return DecodeF(isSigned, e, mb);
}

void EncodeBuffer::GetUnitVectorQ3f(float* x, float* y, float* z, int tbl, int bits) {
    int n = ClampBits(bits);
    uint8_t A, B;
    GetSymbol(&A, tbl);
    GetSymbol(&B, tbl);
    // Separate statements fix the reading order; as arguments of one call the bits could be read
    // in any order.
    int sx = GetBit();
    int sy = GetBit();
    int sz = GetBit();
    UnitVectorDecode(n, A, B, sx, sy, sz, x, y, z);
}

void EncodeBuffer::GetUnitVectorQ3f(gvector& v, int tbl, int bits) { GetUnitVectorQ3f(&v.x, &v.y, &v.z, tbl, bits); }

void EncodeBuffer::GetVectorQ3f(float* x, float* y, float* z, int ltbl, int dtbl, int lbits, int dbits) {
    float len = GetFloatQ(ltbl, lbits, 0);
    // The writer sends no direction after a zero length, so reading one here would consume the
    // symbols of the next value.
    if (len == 0.0f) {
        *x = *y = *z = 0.0f;
        return;
    }
    float dx, dy, dz;
    GetUnitVectorQ3f(&dx, &dy, &dz, dtbl, dbits);
    *x = len * dx;
    *y = len * dy;
    *z = len * dz;
}

void EncodeBuffer::GetVectorQ3f(gvector& v, int ltbl, int dtbl, int lbits, int dbits) {
    GetVectorQ3f(&v.x, &v.y, &v.z, ltbl, dtbl, lbits, dbits);
}

void EncodeBuffer::GetUnitQuatQ4f(float* x, float* y, float* z, float* w, int tbl, int bits) {
    // The same clamp as in the writer, since the scale in UnitQuatDecode depends on n.
    int n = ClampBits(bits);
    uint8_t X[3];
    for (int i = 0; i < 3; ++i) GetSymbol(&X[i], tbl);
    int signs[4];
    for (int i = 0; i < 4; ++i) signs[i] = GetBit();
    float out[4];
    UnitQuatDecode(n, X, signs, out);
    *x = out[0];
    *y = out[1];
    *z = out[2];
    *w = out[3];
}

void EncodeBuffer::GetUnitQuatQ4f(quaternion& q, int tbl, int bits) { GetUnitQuatQ4f(&q.x, &q.y, &q.z, &q.w, tbl, bits); }
