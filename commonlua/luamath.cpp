/*
 * Gives Lua scripts vector and quaternion objects, 32-bit integer operations in the table bit, and
 * geometry functions in math3d. Each object wraps an engine value inside a Lua userdata; its
 * methods receive their arguments from index 1 on. Named methods such as add or normalize mostly
 * change the object in place, while the arithmetic operators push a new result and leave their
 * operands alone. Numbers arrive as doubles and are narrowed to float for geometry or reduced to
 * 32 bits for bit operations. OpenLuaMath registers it all.
 */
#include "commonlua/luamath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "commonlua/luacall.h"
#include "zr/math/vecmath.h"

const char LuaGVector::className[] = "gvector";
// The names scripts see. Those starting with two underscores are Lua's operator events; their
// methods find the other operand, or the key and value, from argument 1 on.
const Luna<LuaGVector>::RegType LuaGVector::methods[] = {
    {"x", &LuaGVector::x},
    {"y", &LuaGVector::y},
    {"z", &LuaGVector::z},
    {"SetX", &LuaGVector::SetX},
    {"SetY", &LuaGVector::SetY},
    {"SetZ", &LuaGVector::SetZ},
    {"set", &LuaGVector::set},
    {"normalize", &LuaGVector::normalize},
    {"length", &LuaGVector::length},
    {"lengthsqr", &LuaGVector::lengthsqr},
    {"zero", &LuaGVector::zero},
    {"equal", &LuaGVector::equal},
    {"dist", &LuaGVector::dist},
    {"distsqr", &LuaGVector::distsqr},
    {"clone", &LuaGVector::clone},
    {"copy", &LuaGVector::copy},
    {"add", &LuaGVector::add},
    {"subtract", &LuaGVector::subtract},
    {"cross", &LuaGVector::cross},
    {"dot", &LuaGVector::dot},
    {"div", &LuaGVector::div},
    {"mul", &LuaGVector::mul},
    {"mul3", &LuaGVector::mul3},
    {"negate", &LuaGVector::negate},
    {"__add", &LuaGVector::op_add},
    {"__sub", &LuaGVector::op_sub},
    {"__mul", &LuaGVector::op_mul},
    {"__div", &LuaGVector::op_div},
    {"__unm", &LuaGVector::op_unm},
    {"__newindex", &LuaGVector::op_newindex},
    {nullptr, nullptr},
};

const char LuaQuaternion::className[] = "quaternion";
const Luna<LuaQuaternion>::RegType LuaQuaternion::methods[] = {
    {"w", &LuaQuaternion::w},
    {"x", &LuaQuaternion::x},
    {"y", &LuaQuaternion::y},
    {"z", &LuaQuaternion::z},
    {"SetW", &LuaQuaternion::SetW},
    {"SetX", &LuaQuaternion::SetX},
    {"SetY", &LuaQuaternion::SetY},
    {"SetZ", &LuaQuaternion::SetZ},
    {"set", &LuaQuaternion::set},
    {"normalize", &LuaQuaternion::normalize},
    {"norm", &LuaQuaternion::norm},
    {"normsqr", &LuaQuaternion::normsqr},
    {"zero", &LuaQuaternion::zero},
    {"equal", &LuaQuaternion::equal},
    {"make", &LuaQuaternion::make},
    {"rotate", &LuaQuaternion::rotate},
    {"dot", &LuaQuaternion::dot},
    {"clone", &LuaQuaternion::clone},
    {"copy", &LuaQuaternion::copy},
    {"mul", &LuaQuaternion::mul},
    {"angvel", &LuaQuaternion::angvel},
    {"__unm", &LuaQuaternion::op_unm},
    {"__newindex", &LuaQuaternion::op_newindex},
    {nullptr, nullptr},
};

// ---- engine-side helpers ----

gvector& CheckGVector(lua_State* L, int index) { return Luna<LuaGVector>::check(L, index)->m_v; }
quaternion& CheckQuaternion(lua_State* L, int index) { return Luna<LuaQuaternion>::check(L, index)->m_q; }
void PushGVector(lua_State* L, const gvector& v) { Luna<LuaGVector>::push(L, v); }
void PushQuaternion(lua_State* L, const quaternion& q) { Luna<LuaQuaternion>::push(L, q); }
bool IsGVector(lua_State* L, int index) { return IsLuaUserdataOf(L, index, "gvector") != 0; }

uint32_t LuaNumberToUInt32(lua_Number n) {
    // NaN and the infinities have no integer part and become 0.
    if (!std::isfinite(n)) return 0;
    // The exact low 32 bits of the integer part, for every finite double.
    double t = std::fmod(std::trunc(n), 4294967296.0);
    // fmod keeps the sign of its first operand, so a negative remainder is moved up by 2^32: -1
    // becomes 4294967295, while 4294967301 gives 5 without this step. The cast is then always in
    // range.
    if (t < 0) t += 4294967296.0;
    return static_cast<uint32_t>(t);
}

namespace {

float CheckFloat(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }
// The lenient counterpart of CheckFloat: a missing or non-numeric argument counts as 0 instead of
// raising an error.
float PlainFloat(lua_State* L, int i) { return static_cast<float>(lua_tonumber(L, i)); }

// The component named by the first character of a key, or -1.
int ComponentOf(lua_State* L, int index, const char* names) {
    // The type is tested first, because lua_tostring would turn a numeric key into a string in
    // place.
    if (lua_type(L, index) != LUA_TSTRING) return -1;
    // Only the first character counts, so "x" and "xray" name the same component. The empty string
    // yields its terminating zero, which matches no name and gives -1.
    const char c = lua_tostring(L, index)[0];
    for (int i = 0; names[i]; ++i)
        if (names[i] == c) return i;
    return -1;
}

}  // namespace

// ---- gvector ----

LuaGVector::LuaGVector(lua_State* L) {
    const float x = CheckFloat(L, 1);
    const float y = CheckFloat(L, 2);
    const float z = CheckFloat(L, 3);
    m_v = gvector(x, y, z);
}

int LuaGVector::x(lua_State* L) { lua_pushnumber(L, m_v.x); return 1; }
int LuaGVector::y(lua_State* L) { lua_pushnumber(L, m_v.y); return 1; }
int LuaGVector::z(lua_State* L) { lua_pushnumber(L, m_v.z); return 1; }
int LuaGVector::SetX(lua_State* L) { m_v.x = CheckFloat(L, 1); return 0; }
int LuaGVector::SetY(lua_State* L) { m_v.y = CheckFloat(L, 1); return 0; }
int LuaGVector::SetZ(lua_State* L) { m_v.z = CheckFloat(L, 1); return 0; }

int LuaGVector::set(lua_State* L) {
    // All three numbers are checked before the vector is touched, so an error in the last one
    // leaves the old value whole.
    const float x = CheckFloat(L, 1);
    const float y = CheckFloat(L, 2);
    const float z = CheckFloat(L, 3);
    m_v = gvector(x, y, z);
    return 0;
}

int LuaGVector::normalize(lua_State*) { m_v = Normalize(m_v); return 0; }
int LuaGVector::length(lua_State* L) { lua_pushnumber(L, Length(m_v)); return 1; }
int LuaGVector::lengthsqr(lua_State* L) { lua_pushnumber(L, LengthSquared(m_v)); return 1; }
int LuaGVector::zero(lua_State*) { m_v = gvector(); return 0; }
int LuaGVector::equal(lua_State* L) { lua_pushboolean(L, m_v == CheckGVector(L, 1)); return 1; }
int LuaGVector::dist(lua_State* L) { lua_pushnumber(L, Length(m_v - CheckGVector(L, 1))); return 1; }
int LuaGVector::distsqr(lua_State* L) { lua_pushnumber(L, LengthSquared(m_v - CheckGVector(L, 1))); return 1; }
int LuaGVector::clone(lua_State* L) { PushGVector(L, m_v); return 1; }
int LuaGVector::copy(lua_State* L) { m_v = CheckGVector(L, 1); return 0; }
int LuaGVector::add(lua_State* L) { m_v += CheckGVector(L, 1); return 0; }
int LuaGVector::subtract(lua_State* L) { m_v -= CheckGVector(L, 1); return 0; }
// The object is the left operand; swapping the two would reverse the result's direction.
int LuaGVector::cross(lua_State* L) { m_v = CrossProduct(m_v, CheckGVector(L, 1)); return 0; }
int LuaGVector::dot(lua_State* L) { lua_pushnumber(L, DotProduct(m_v, CheckGVector(L, 1))); return 1; }

int LuaGVector::div(lua_State* L) {
    // Multiplies by the reciprocal. A divisor of 0, which is also what a missing argument counts
    // as, makes the factor infinite: non-zero components become infinite and zero ones NaN.
    m_v *= 1.0f / PlainFloat(L, 1);
    return 0;
}

int LuaGVector::mul(lua_State* L) {
    m_v *= PlainFloat(L, 1);
    return 0;
}

// Multiplies component by component, with either one vector or three separate numbers as the
// factor. The choice depends on the argument count alone, so a single number is refused as not
// being a vector.
int LuaGVector::mul3(lua_State* L) {
    gvector o;
    if (lua_gettop(L) == 1) {
        o = CheckGVector(L, 1);
    } else {
        o.x = CheckFloat(L, 1);
        o.y = CheckFloat(L, 2);
        o.z = CheckFloat(L, 3);
    }
    m_v = gvector(m_v.x * o.x, m_v.y * o.y, m_v.z * o.z);
    return 0;
}

int LuaGVector::negate(lua_State*) { m_v = -m_v; return 0; }

int LuaGVector::op_add(lua_State* L) {
    // A number is added to each component: (1, 2, 3) + 1 gives (2, 3, 4). lua_isnumber also
    // accepts strings that read as numbers.
    if (lua_isnumber(L, 1)) {
        const float n = PlainFloat(L, 1);
        PushGVector(L, gvector(m_v.x + n, m_v.y + n, m_v.z + n));
    } else {
        PushGVector(L, m_v + CheckGVector(L, 1));
    }
    return 1;
}

int LuaGVector::op_sub(lua_State* L) {
    if (lua_isnumber(L, 1)) {
        const float n = PlainFloat(L, 1);
        PushGVector(L, gvector(m_v.x - n, m_v.y - n, m_v.z - n));
    } else {
        PushGVector(L, m_v - CheckGVector(L, 1));
    }
    return 1;
}

// The kind of result depends on the operand: a number scales and gives a vector, a vector gives
// the dot product as a plain number.
int LuaGVector::op_mul(lua_State* L) {
    if (lua_isnumber(L, 1))
        PushGVector(L, m_v * PlainFloat(L, 1));
    else
        lua_pushnumber(L, DotProduct(m_v, CheckGVector(L, 1)));
    return 1;
}

// Division by a number scales, but between two vectors the operator stands for the cross product,
// with this object on the left.
int LuaGVector::op_div(lua_State* L) {
    if (lua_isnumber(L, 1))
        PushGVector(L, m_v * (1.0f / PlainFloat(L, 1)));
    else
        PushGVector(L, CrossProduct(m_v, CheckGVector(L, 1)));
    return 1;
}

int LuaGVector::op_unm(lua_State* L) { PushGVector(L, -m_v); return 1; }

// Handles assignments such as v.x = 5, with the key as argument 1 and the value as argument 2.
// Keys that name no component are ignored without an error, and a value that is not a number is
// stored as 0.
int LuaGVector::op_newindex(lua_State* L) {
    const int c = ComponentOf(L, 1, "xyz");
    if (c == 0) m_v.x = PlainFloat(L, 2);
    if (c == 1) m_v.y = PlainFloat(L, 2);
    if (c == 2) m_v.z = PlainFloat(L, 2);
    return 0;
}

// ---- quaternion ----

namespace {

float NormSqr(const quaternion& q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }

// Scales to length 1: (0, 0, 0, 2) has a squared length of 4, so k is 0.5 and w becomes 1. The
// input must not be all zero, since k would then be infinite and the components NaN.
void NormalizeQ(quaternion& q) {
    const float k = 1.0f / std::sqrt(NormSqr(q));
    q = quaternion(q.x * k, q.y * k, q.z * k, q.w * k);
}

}  // namespace

LuaQuaternion::LuaQuaternion(lua_State* L) {
    const float w = CheckFloat(L, 1);
    const float x = CheckFloat(L, 2);
    const float y = CheckFloat(L, 3);
    const float z = CheckFloat(L, 4);
    // Scripts give w first, the engine's constructor takes it last. The arguments 1, 0, 0, 0
    // therefore become x, y, z = 0 and w = 1.
    m_q = quaternion(x, y, z, w);
    NormalizeQ(m_q);
}

int LuaQuaternion::w(lua_State* L) { lua_pushnumber(L, m_q.w); return 1; }
int LuaQuaternion::x(lua_State* L) { lua_pushnumber(L, m_q.x); return 1; }
int LuaQuaternion::y(lua_State* L) { lua_pushnumber(L, m_q.y); return 1; }
int LuaQuaternion::z(lua_State* L) { lua_pushnumber(L, m_q.z); return 1; }
int LuaQuaternion::SetW(lua_State* L) { m_q.w = CheckFloat(L, 1); return 0; }
int LuaQuaternion::SetX(lua_State* L) { m_q.x = CheckFloat(L, 1); return 0; }
int LuaQuaternion::SetY(lua_State* L) { m_q.y = CheckFloat(L, 1); return 0; }
int LuaQuaternion::SetZ(lua_State* L) { m_q.z = CheckFloat(L, 1); return 0; }

// Takes the same argument order as the constructor but stores the numbers as given; a script that
// needs a unit quaternion calls normalize afterwards.
int LuaQuaternion::set(lua_State* L) {
    const float w = CheckFloat(L, 1);
    const float x = CheckFloat(L, 2);
    const float y = CheckFloat(L, 3);
    const float z = CheckFloat(L, 4);
    m_q = quaternion(x, y, z, w);
    return 1;  // hands back its own last argument
}

int LuaQuaternion::normalize(lua_State*) { NormalizeQ(m_q); return 0; }
int LuaQuaternion::norm(lua_State* L) { lua_pushnumber(L, std::sqrt(NormSqr(m_q))); return 1; }
int LuaQuaternion::normsqr(lua_State* L) { lua_pushnumber(L, NormSqr(m_q)); return 1; }
int LuaQuaternion::zero(lua_State*) { m_q = quaternion(); return 0; }
int LuaQuaternion::equal(lua_State* L) { lua_pushboolean(L, m_q == CheckQuaternion(L, 1)); return 1; }

int LuaQuaternion::make(lua_State* L) {
    const gvector& a = CheckGVector(L, 1);
    const gvector& b = CheckGVector(L, 2);
    ShortestArcQuaternion(m_q, a, b);
    return 0;
}

int LuaQuaternion::rotate(lua_State* L) { m_q *= CheckQuaternion(L, 1); return 0; }
int LuaQuaternion::dot(lua_State* L) { lua_pushnumber(L, QuaternionDot(m_q, CheckQuaternion(L, 1))); return 1; }
int LuaQuaternion::clone(lua_State* L) { PushQuaternion(L, m_q); return 1; }
int LuaQuaternion::copy(lua_State* L) { m_q = CheckQuaternion(L, 1); return 0; }

// Scales all four components, so a unit quaternion loses its unit length unless the factor is 1 or
// -1.
int LuaQuaternion::mul(lua_State* L) {
    const float n = PlainFloat(L, 1);
    m_q = quaternion(m_q.x * n, m_q.y * n, m_q.z * n, m_q.w * n);
    return 0;
}

int LuaQuaternion::angvel(lua_State* L) { m_q.Integrate(CheckGVector(L, 1)); return 0; }
// Negates w alone. A quaternion and its full negative describe the same rotation, so for a unit
// quaternion this equals negating x, y and z: the inverse rotation.
int LuaQuaternion::op_unm(lua_State* L) { PushQuaternion(L, quaternion(m_q.x, m_q.y, m_q.z, -m_q.w)); return 1; }

int LuaQuaternion::op_newindex(lua_State* L) {
    // The positions follow the string, so 0 is w here, whereas in the vector's version 0 is x.
    const int c = ComponentOf(L, 1, "wxyz");
    if (c == 0) m_q.w = PlainFloat(L, 2);
    if (c == 1) m_q.x = PlainFloat(L, 2);
    if (c == 2) m_q.y = PlainFloat(L, 2);
    if (c == 3) m_q.z = PlainFloat(L, 2);
    return 0;
}

// ---- bit ----

namespace {

uint32_t CheckU32(lua_State* L, int i) { return LuaNumberToUInt32(luaL_checknumber(L, i)); }

// Takes one or more numbers and combines them from left to right; with a single argument it just
// reduces that to 32 bits. The result is pushed as an unsigned value, so it is never negative in
// Lua. band(12, 10) gives 8.
int Bit_band(lua_State* L) {
    uint32_t r = CheckU32(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) r &= CheckU32(L, i);
    lua_pushnumber(L, r);
    return 1;
}

int Bit_bor(lua_State* L) {
    uint32_t r = CheckU32(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) r |= CheckU32(L, i);
    lua_pushnumber(L, r);
    return 1;
}

int Bit_bxor(lua_State* L) {
    uint32_t r = CheckU32(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) r ^= CheckU32(L, i);
    lua_pushnumber(L, r);
    return 1;
}

int Bit_bnot(lua_State* L) {
    // The result is unsigned: bnot(0) gives 4294967295, not -1.
    lua_pushnumber(L, static_cast<uint32_t>(~CheckU32(L, 1)));
    return 1;
}

int Bit_lshift(lua_State* L) {
    const uint32_t n = CheckU32(L, 1);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so only the low five bits of the
    // count are used: a shift by 33 acts like a shift by 1, and one by 32 changes nothing.
    const uint32_t c = CheckU32(L, 2) & 31;
    lua_pushnumber(L, static_cast<uint32_t>(n << c));
    return 1;
}

int Bit_rshift(lua_State* L) {
    const uint32_t n = CheckU32(L, 1);
    const uint32_t c = CheckU32(L, 2) & 31;
    // Zeros move in from the left, so -1 shifted by 28 gives 15.
    lua_pushnumber(L, n >> c);
    return 1;
}

int Bit_arshift(lua_State* L) {
    const lua_Number d = luaL_checknumber(L, 1);
    // Outside the signed 32-bit range (and NaN) the value is the integer indefinite.
    int32_t n = INT32_MIN;
    // The limits allow for the cast cutting off the fraction: -2147483648.5 still becomes
    // -2147483648. Unlike the other functions, larger inputs do not wrap, so 4294967295 is not
    // taken as -1 but becomes INT32_MIN.
    if (d > -2147483649.0 && d < 2147483648.0) n = static_cast<int32_t>(d);
    const uint32_t c = CheckU32(L, 2) & 31;
    // The sign bit is copied in from the left: -8 shifted by 1 gives -4.
    lua_pushnumber(L, n >> c);
    return 1;
}

const luaL_Reg kBitFuncs[] = {
    {"band", Bit_band}, {"bor", Bit_bor}, {"bxor", Bit_bxor}, {"bnot", Bit_bnot},
    {"lshift", Bit_lshift}, {"rshift", Bit_rshift}, {"arshift", Bit_arshift}, {nullptr, nullptr},
};

// ---- math3d ----

int M_RotateGVector(lua_State* L) {
    const gvector& v = CheckGVector(L, 1);
    const quaternion& q = CheckQuaternion(L, 2);
    float m[9];
    QuaternionToMatrix3x3(m, q);
    // Multiplies the vector as a row with the matrix, so x is built from entries 0, 3 and 6. Using
    // 0, 1 and 2 instead would apply the transposed matrix, which for a rotation is the inverse,
    // and turn the vector the other way.
    PushGVector(L, gvector(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                           v.x * m[2] + v.y * m[5] + v.z * m[8]));
    return 1;
}

int M_QuatToMatrix(lua_State* L) {
    float m[9];
    QuaternionToMatrix3x3(m, CheckQuaternion(L, 1));
    PushMatrixTable(L, m);
    return 1;
}

// Picks a random point at distance r from the origin, in a band between two heights. The limits a
// and b are sines of the latitude and must lie within -1 and 1, or asin gives NaN; -1 and 1 cover
// the whole sphere.
int M_RandomGVector(lua_State* L) {
    const double r = lua_tonumber(L, 1);
    const double a = lua_tonumber(L, 2);
    const double b = lua_tonumber(L, 3);
    // Two separate statements fix which draw becomes the longitude and which the latitude, so a
    // given seed repeats the same points.
    const int d = std::rand();
    const int e = std::rand();
    // Spreads the sine of the latitude evenly, not the angle itself, because equal steps in height
    // cover equal areas of a sphere; even angles would crowd the poles. With a = 0, b = 1 and a
    // draw at half its range the sine is about 0.5, so the latitude is about 30 degrees and z
    // about r / 2.
    const double lat = std::asin(a + e * (b - a) / 2147483647.0);
    const double lon = d * 6.283185307179586 / 2147483647.0;
    PushGVector(L, gvector(float(r * std::cos(lat) * std::cos(lon)), float(r * std::cos(lat) * std::sin(lon)),
                           float(r * std::sin(lat))));
    return 1;
}

int M_MakeQuatFromGVectors(lua_State* L) {
    // A missing or nil vector gives no result instead of an error; any other wrong type still
    // raises one.
    if (lua_isnoneornil(L, 1) || lua_isnoneornil(L, 2)) return 0;
    const gvector& a = CheckGVector(L, 1);
    const gvector& b = CheckGVector(L, 2);
    quaternion q;
    ShortestArcQuaternion(q, a, b);
    PushQuaternion(L, q);
    return 1;
}

int M_MapToSphere(lua_State* L) {
    gvector out;
    MapPointToSphere(out, PlainFloat(L, 1), PlainFloat(L, 2));
    PushGVector(L, out);
    return 1;
}

int M_addvector(lua_State* L) { PushGVector(L, CheckGVector(L, 1) + CheckGVector(L, 2)); return 1; }
int M_subtractvector(lua_State* L) { PushGVector(L, CheckGVector(L, 1) - CheckGVector(L, 2)); return 1; }
int M_crossvector(lua_State* L) { PushGVector(L, CrossProduct(CheckGVector(L, 1), CheckGVector(L, 2))); return 1; }

int M_PointSegSqrDist(lua_State* L) {
    const gvector& p = CheckGVector(L, 1);
    const gvector& a = CheckGVector(L, 2);
    const gvector& b = CheckGVector(L, 3);
    const gvector ab = b - a;
    const float len2 = LengthSquared(ab);
    float t = 0.0f;
    // When a and b coincide there is no direction to project on, and the division would be by
    // zero; t stays 0 and the distance is that to a.
    if (len2 > 0.0f) {
        t = DotProduct(p - a, ab) / len2;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
    }
    const gvector c = a + ab * t;
    lua_pushnumber(L, LengthSquared(p - c));
    lua_pushnumber(L, t);
    return 2;
}

// Finds the time until two points moving at constant velocity come within radius of each other, by
// solving e * t^2 + b * t + c = 0 for their relative motion. With d = (10, 0, 0), w = (-2, 0, 0)
// and radius 2: c = 96, e = 4, b = -40, the discriminant is 64 and t1 = (-8 + 40) / 8 = 4, when
// the gap is 10 - 8 = 2.
int M_ShipTorpedoCollisionCheck(lua_State* L) {
    const gvector& p1 = CheckGVector(L, 1);
    const gvector& v1 = CheckGVector(L, 2);
    const gvector& p2 = CheckGVector(L, 3);
    const gvector& v2 = CheckGVector(L, 4);
    const float radius = static_cast<float>(luaL_checknumber(L, 5));
    const gvector d = p2 - p1;
    const float c = LengthSquared(d) - radius * radius;
    // Already within the radius, so the contact is now, whatever the velocities.
    if (c <= 0.0f) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const gvector w = v2 - v1;
    const float e = LengthSquared(w);
    // With almost no relative motion the distance does not change, and dividing by e would blow up
    // rounding errors.
    if (e > 1e-5f) {
        const float b = 2.0f * DotProduct(d, w);
        const float disc = b * b - 4.0f * e * c;
        // A negative discriminant means that the paths never come as close as radius.
        if (disc >= 0.0f) {
            const float s = std::sqrt(disc);
            // As e is positive, this is the smaller root, the moment of first contact; the larger
            // one is when the points part again. Negative times lie in the past and are not
            // reported.
            const float t1 = (-s - b) / (2.0f * e);
            if (t1 > 0.0f) {
                lua_pushnumber(L, t1);
                return 1;
            }
            const float t2 = (s - b) / (2.0f * e);
            if (t2 > 0.0f) {
                lua_pushnumber(L, t2);
                return 1;
            }
        }
    }
    return 1;  // no contact ahead: the caller gets its last argument back
}

const luaL_Reg kMath3dFuncs[] = {
    {"BitAnd", Bit_band},
    {"RotateGVector", M_RotateGVector},
    {"QuatToMatrix", M_QuatToMatrix},
    {"RandomGVector", M_RandomGVector},
    {"MakeQuatFromGVectors", M_MakeQuatFromGVectors},
    {"MapToSphere", M_MapToSphere},
    {"addvector", M_addvector},
    {"subtractvector", M_subtractvector},
    {"crossvector", M_crossvector},
    {"PointSegSqrDist", M_PointSegSqrDist},
    {"ShipTorpedoCollisionCheck", M_ShipTorpedoCollisionCheck},
    {nullptr, nullptr},
};

}  // namespace

void OpenLuaMath(lua_State* L) {
    // The math3d functions create objects of both classes, so these are registered along with the
    // tables.
    Luna<LuaGVector>::Register(L);
    Luna<LuaQuaternion>::Register(L);
    luaL_register(L, "math3d", kMath3dFuncs);
    luaL_register(L, "bit", kBitFuncs);
}
