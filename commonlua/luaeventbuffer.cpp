/*
 * Lets Lua scripts write and read a bit-coded buffer by checking arguments from the Lua stack and
 * handing them to the engine's coder, named EB here. The Lua methods share their names with the
 * coder's, so calls into the coder are qualified with EB::; an unqualified call would find the Lua
 * method instead. Writers take the value first, then code tables and bit counts; the matching
 * readers take just the latter and need the same ones to get the value back. Reading advances
 * m_ptr and m_bit, from which position and end are computed. Whole buffers enter and leave as Lua
 * strings, with or without a bit count.
 */
#include "commonlua/luaeventbuffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commonlua/luacall.h"
#include "commonlua/luamath.h"
#include "zr/encode/quantize.h"
#include "zr/kernel/zrmalloc.h"

const char LuaEncodeBuffer::className[] = "EventBuffer";
// Built from the same list of names that declares the methods in the class, so a name added to the
// .inc file is declared and registered together, and its body has to be written here. The null
// pair ends the table.
const Luna<LuaEncodeBuffer>::RegType LuaEncodeBuffer::methods[] = {
#define KR_EB_METHOD(name) {#name, &LuaEncodeBuffer::name},
#include "commonlua/luaeventbuffer_methods.inc"
#undef KR_EB_METHOD
    {nullptr, nullptr},
};

using EB = EncodeBuffer;

namespace {

constexpr int kFirstTable = 0;
constexpr int kLastTable = kEncodeTableCount - 1;  // 30

// A code table number: 0-30, or 0-29 for the float writers and readers, which also use tbl + 1.
int CheckTable(lua_State* L, int i, bool usesNext = false) {
    // The range is tested on the double before the cast. A fraction is cut off afterwards, so 30.9
    // passes as table 30, while -0.5 and NaN fail the comparison and raise the argument error.
    // With usesNext the limit drops to 29, because table 30 would make the coder reach for table
    // 31.
    const lua_Number n = luaL_checknumber(L, i);
    const int last = usesNext ? kLastTable - 1 : kLastTable;
    luaL_argcheck(L, n >= kFirstTable && n < last + 1, i, "code table out of range");
    return static_cast<int>(n);
}

// A bit count in lo..hi; missing or nil gives def when def is not negative.
int CheckBits(lua_State* L, int i, int lo, int hi, int def = -1) {
    // A negative def marks the argument as required: luaL_checknumber then raises the error for
    // nil. The default goes through the same range check as a given number.
    lua_Number n;
    if (def >= 0 && lua_isnoneornil(L, i))
        n = def;
    else
        n = luaL_checknumber(L, i);
    luaL_argcheck(L, n >= lo && n < hi + 1, i, "bit count out of range");
    return static_cast<int>(n);
}

// Mantissa bits of a quantised float: 1-24 with the sign, 1-23 without.
int CheckFloatBits(lua_State* L, int i, bool isSigned, int def = -1) {
    return CheckBits(L, i, 1, isSigned ? 24 : 23, def);
}

// Per-component bits of unit vectors and rotations.
int CheckUnitBits(lua_State* L, int i, int def) { return CheckBits(L, i, 1, 8, def); }

// Wraps instead of failing: the number is reduced to its low 32 bits, so -1 stays -1 and
// 4294967295 also becomes -1. The writers of narrower types cut it down further.
int CheckInt(lua_State* L, int i) { return static_cast<int>(LuaNumberToUInt32(luaL_checknumber(L, i))); }

float CheckFloat(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

}  // namespace

// Opens and closes an empty write, so that a new buffer is in the same finished state as one built
// from a string.
LuaEncodeBuffer::LuaEncodeBuffer() : EventBuf(32) {
    EB::BeginWrite();
    EB::EndWrite();
}

// Takes an optional string as the initial content. A number is accepted as its decimal text, and
// an argument of another type, or none, leaves the buffer empty without an error.
LuaEncodeBuffer::LuaEncodeBuffer(lua_State* L) : EventBuf(32) {
    EB::BeginWrite();
    const int t = lua_type(L, 1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
        size_t len = 0;
        const char* s = lua_tolstring(L, 1, &len);
        if (len > 0) {
            // The view borrows the bytes of the Lua string, which Lua owns and which must not be
            // changed; the const_cast just satisfies the signature. The pointer is cleared before
            // the view goes out of scope, so that its destructor has nothing of Lua's to release.
            EncodeBuffer view;
            view.SetBuffer(const_cast<char*>(s), static_cast<int>(len));
            EB::Concatenate(view, 0, 0);
            view.m_data = nullptr;
        }
    }
    EB::EndWrite();
}

LuaEncodeBuffer* CheckEventBuffer(lua_State* L, int index) { return Luna<LuaEncodeBuffer>::check(L, index); }

void PushEventBuffer(lua_State* L, const EncodeBuffer& buffer) {
    // The new object sits on the Lua stack from here on, so Lua owns it. The read position is set
    // after the copy, so that a script continues reading exactly where the source buffer stood.
    LuaEncodeBuffer* b = Luna<LuaEncodeBuffer>::push(L);
    b->EB::Copy(buffer);
    b->m_ptr = buffer.m_ptr;
    b->m_bit = buffer.m_bit;
}

namespace {

// Appends or packs another buffer. When it is the buffer itself its bytes are copied first,
// so that reading and writing never overlap. Called after every argument check: nothing here
// raises a Lua error while the copy is alive.
template <typename F>
void WithOther(const EncodeBuffer* other, const EncodeBuffer* self, F&& f) {
    if (other != self) {
        f(*other);
        return;
    }
    // The extra byte keeps the requested size above zero when the buffer is empty.
    EventBuf copy(other->m_len + 1);
    copy.EB::Copy(*other);
    f(copy);
}

}  // namespace

// ---- writing ----

int LuaEncodeBuffer::BeginWrite(lua_State*) { EB::BeginWrite(); return 0; }

int LuaEncodeBuffer::PutFloat32(lua_State* L) {
    const float v = CheckFloat(L, 1);
    EB::PutFloat32(CheckTable(L, 2, true), v);
    return 0;
}

int LuaEncodeBuffer::PutFloatQ(lua_State* L) {
    const float v = CheckFloat(L, 1);
    const int tbl = CheckTable(L, 2, true);
    // The sign flag, argument 4, is read before the bit count, argument 3, because it decides
    // whether 24 bits are allowed or just 23.
    const bool isSigned = CheckBoolean(L, 4);
    const int bits = CheckFloatBits(L, 3, isSigned);
    float out = 0.0f;
    EB::PutFloatQ(tbl, bits, isSigned ? 1 : 0, v, &out);
    // Returns the value after quantisation, so the script can go on with the same number a reader
    // will decode instead of its more precise original.
    lua_pushnumber(L, out);
    return 1;
}

int LuaEncodeBuffer::PutUInt8(lua_State* L) {
    const int v = CheckInt(L, 1);
    // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
    EB::PutUInt8(static_cast<uint8_t>(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutUInt16(lua_State* L) {
    const int v = CheckInt(L, 1);
    EB::PutUInt16(static_cast<uint16_t>(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutUInt32(lua_State* L) {
    // Read leniently: a missing or non-numeric value counts as 0. Values that are too large stop
    // at 4294967295, but negative ones wrap, so -1 is written as 4294967295 too.
    lua_Number v = lua_tonumber(L, 1);
    if (v > 4294967295.0) v = 4294967295.0;
    EB::PutUInt32(LuaNumberToUInt32(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutUInt64(lua_State* L) {
    // Converting a double outside the target range is undefined in C++, so each range is handled
    // apart. Large values stop at the maximum; negative ones pass through int64_t to keep their
    // two's complement pattern, so -1 sets all 64 bits; those below the signed range stop at
    // INT64_MIN. NaN fails every comparison and leaves u at 0.
    const lua_Number v = std::trunc(lua_tonumber(L, 1));
    uint64_t u = 0;
    if (v >= 18446744073709551615.0)
        u = UINT64_MAX;
    else if (v >= 0)
        u = static_cast<uint64_t>(v);
    else if (v >= -9223372036854775808.0)
        u = static_cast<uint64_t>(static_cast<int64_t>(v));
    else if (v < 0)
        u = static_cast<uint64_t>(INT64_MIN);
    EB::PutUInt64(u, CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutInt8(lua_State* L) {
    const int v = CheckInt(L, 1);
    EB::PutInt8(static_cast<int8_t>(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutInt16(lua_State* L) {
    const int v = CheckInt(L, 1);
    EB::PutInt16(static_cast<int16_t>(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutInt32(lua_State* L) {
    // Wraps through the unsigned type, so 4294967295 is written as -1 and 2147483648 as
    // -2147483648.
    const uint32_t v = LuaNumberToUInt32(lua_tonumber(L, 1));
    EB::PutInt32(static_cast<int32_t>(v), CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutBool(lua_State* L) { EB::PutBool(lua_toboolean(L, 1) != 0); return 0; }

int LuaEncodeBuffer::PutString(lua_State* L) {
    // The pointer goes on without a length, so text behind an embedded zero byte is not written.
    const char* s = luaL_checkstring(L, 1);
    EB::PutString(s, CheckTable(L, 2));
    return 0;
}

int LuaEncodeBuffer::PutPacket(lua_State* L) {
    const LuaEncodeBuffer* other = CheckEventBuffer(L, 1);
    const int tbl = CheckTable(L, 2);
    WithOther(other, this, [&](const EncodeBuffer& b) { EB::PutPacket(b, tbl); });
    return 0;
}

int LuaEncodeBuffer::Concatenate(lua_State* L) {
    const LuaEncodeBuffer* other = CheckEventBuffer(L, 1);
    WithOther(other, this, [&](const EncodeBuffer& b) { EB::Concatenate(b, 0, 0); });
    return 0;
}

int LuaEncodeBuffer::PutVector3f(lua_State* L) {
    const gvector& v = CheckGVector(L, 1);
    EB::PutVector3f(v, CheckTable(L, 2, true));
    return 0;
}

int LuaEncodeBuffer::PutVectorQ3f(lua_State* L) {
    const gvector& v = CheckGVector(L, 1);
    // Length and direction have their own tables and bit counts. The length is never negative, so
    // it is coded without a sign and may use up to 23 bits; its table is limited to 29 because it
    // is coded as a float.
    const int ltbl = CheckTable(L, 2, true);
    const int dtbl = CheckTable(L, 3);
    const int lbits = CheckFloatBits(L, 4, false, 8);
    const int dbits = CheckUnitBits(L, 5, 8);
    EB::PutVectorQ3f(ltbl, dtbl, lbits, dbits, v);
    return 0;
}

int LuaEncodeBuffer::PutUnitQuatQ4f(lua_State* L) {
    const quaternion& q = CheckQuaternion(L, 1);
    const int tbl = CheckTable(L, 2);
    // The default of 7 bits must stay equal to the one in GetUnitQuatQ4f and QuantizeUnitQuat, or
    // scripts that leave the argument out would read back something else.
    EB::PutUnitQuatQ4f(tbl, CheckUnitBits(L, 3, 7), q);
    return 0;
}

int LuaEncodeBuffer::PutUnitQuat4f(lua_State* L) {
    const quaternion& q = CheckQuaternion(L, 1);
    EB::PutUnitQuat4f(q, CheckTable(L, 2, true));
    return 0;
}

int LuaEncodeBuffer::EndWrite(lua_State*) { EB::EndWrite(); return 0; }

int LuaEncodeBuffer::Copy(lua_State* L) {
    LuaEncodeBuffer* other = CheckEventBuffer(L, 1);
    // Copying a buffer onto itself changes nothing, so it is skipped rather than letting source
    // and target overlap.
    if (other != this) EB::Copy(*other);
    return 0;
}

// ---- reading ----

int LuaEncodeBuffer::BeginRead(lua_State*) { EB::BeginRead(); return 0; }

int LuaEncodeBuffer::GetFloat32(lua_State* L) {
    lua_pushnumber(L, EB::GetFloat32(CheckTable(L, 1, true)));
    return 1;
}

int LuaEncodeBuffer::GetFloatQ(lua_State* L) {
    const int tbl = CheckTable(L, 1, true);
    // The same order of checks as in PutFloatQ, with indices one lower because a reader has no
    // value argument.
    const bool isSigned = CheckBoolean(L, 3);
    const int bits = CheckFloatBits(L, 2, isSigned);
    lua_pushnumber(L, EB::GetFloatQ(tbl, bits, isSigned ? 1 : 0));
    return 1;
}

int LuaEncodeBuffer::GetUInt8(lua_State* L) { lua_pushnumber(L, EB::GetUInt8(CheckTable(L, 1))); return 1; }
int LuaEncodeBuffer::GetUInt16(lua_State* L) { lua_pushnumber(L, EB::GetUInt16(CheckTable(L, 1))); return 1; }
int LuaEncodeBuffer::GetUInt32(lua_State* L) { lua_pushnumber(L, EB::GetUInt32(CheckTable(L, 1))); return 1; }

int LuaEncodeBuffer::GetUInt64(lua_State* L) {
    const int tbl = CheckTable(L, 1);
    // The low half comes first in the stream. The two reads are separate statements because C++
    // leaves the order of calls within one expression open. A low half of 2 and a high half of 1
    // give 4294967298. A Lua number is a double, so results above 2^53 may be rounded.
    const uint32_t low = EB::GetUInt32(tbl);
    const uint32_t high = EB::GetUInt32(tbl);
    lua_pushnumber(L, static_cast<double>(high) * 4294967296.0 + static_cast<double>(low));
    return 1;
}

int LuaEncodeBuffer::GetInt8(lua_State* L) { lua_pushnumber(L, EB::GetInt8(CheckTable(L, 1))); return 1; }
int LuaEncodeBuffer::GetInt16(lua_State* L) { lua_pushnumber(L, EB::GetInt16(CheckTable(L, 1))); return 1; }
int LuaEncodeBuffer::GetInt32(lua_State* L) { lua_pushnumber(L, EB::GetInt32(CheckTable(L, 1))); return 1; }
int LuaEncodeBuffer::GetBool(lua_State* L) { lua_pushboolean(L, EB::GetBool()); return 1; }

int LuaEncodeBuffer::GetString(lua_State* L) {
    // The coder returns an allocated string that belongs to the caller. Lua makes its own copy,
    // after which the original is freed; a null result reaches the script as an empty string.
    char* s = EB::GetString(CheckTable(L, 1));
    lua_pushstring(L, s ? s : "");
    ZRfree(s);
    return 1;
}

int LuaEncodeBuffer::GetPacket(lua_State* L) {
    LuaEncodeBuffer* out = CheckEventBuffer(L, 1);
    const int tbl = CheckTable(L, 2);
    int ok;
    // When a script extracts a packet into the buffer it is reading from, the packet goes to a
    // temporary first, since the source must stay intact while it is read. The buffer is replaced
    // only if the read succeeds. The script gets the outcome as a boolean.
    if (out == this) {
        EventBuf tmp(32);
        ok = EB::GetPacket(tmp, tbl);
        if (ok) EB::Copy(tmp);
    } else {
        ok = EB::GetPacket(*out, tbl);
    }
    lua_pushboolean(L, ok != 0);
    return 1;
}

int LuaEncodeBuffer::GetVector3f(lua_State* L) {
    gvector v;
    EB::GetVector3f(v, CheckTable(L, 1, true));
    PushGVector(L, v);
    return 1;
}

int LuaEncodeBuffer::GetVectorQ3f(lua_State* L) {
    const int ltbl = CheckTable(L, 1, true);
    const int dtbl = CheckTable(L, 2);
    const int lbits = CheckFloatBits(L, 3, false, 8);
    const int dbits = CheckUnitBits(L, 4, 8);
    gvector v;
    EB::GetVectorQ3f(v, ltbl, dtbl, lbits, dbits);
    PushGVector(L, v);
    return 1;
}

int LuaEncodeBuffer::GetUnitQuatQ4f(lua_State* L) {
    const int tbl = CheckTable(L, 1);
    quaternion q;
    EB::GetUnitQuatQ4f(q, tbl, CheckUnitBits(L, 2, 7));
    PushQuaternion(L, q);
    return 1;
}

int LuaEncodeBuffer::GetUnitQuat4f(lua_State* L) {
    quaternion q;
    EB::GetUnitQuat4f(q, CheckTable(L, 1, true));
    PushQuaternion(L, q);
    return 1;
}

int LuaEncodeBuffer::GetByteLength(lua_State* L) { lua_pushnumber(L, m_len); return 1; }
int LuaEncodeBuffer::GetBitLength(lua_State* L) { lua_pushnumber(L, EB::GetBitLength()); return 1; }

int LuaEncodeBuffer::GetReadPosition(lua_State* L) {
    // m_bit counts down from 7, the first bit of a byte, to 0. With m_ptr 2 and m_bit 5, two whole
    // bytes and two bits are consumed: 16 + 2 = 18. The sum is done in double so that the
    // multiplication by 8 cannot overflow an int.
    lua_pushnumber(L, static_cast<double>(m_ptr) * 8 + (7 - m_bit));
    return 1;
}

int LuaEncodeBuffer::IsEOF(lua_State* L) {
    const double pos = static_cast<double>(m_ptr) * 8 + (7 - m_bit);
    // Compares with the length in bits, not bytes, so unused bits of the last byte do not count as
    // data. A position beyond the end also counts as the end.
    lua_pushboolean(L, pos >= EB::GetBitLength());
    return 1;
}

int LuaEncodeBuffer::EndRead(lua_State*) { EB::EndRead(); return 0; }

int LuaEncodeBuffer::ToString(lua_State* L) {
    // Passes the length along, so zero bytes survive. The number of bits used in the last byte is
    // lost; ToStringWH keeps it.
    lua_pushlstring(L, reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_len));
    return 1;
}

// Puts the length in bits in front of the data as four bytes, lowest first, whatever the byte
// order of the machine. A buffer of 18 bits becomes 18, 0, 0, 0 and then its 3 data bytes.
int LuaEncodeBuffer::ToStringWH(lua_State* L) {
    std::vector<char> out(static_cast<size_t>(m_len) + 4);
    const int32_t bits = EB::GetBitLength();
    const uint32_t ub = static_cast<uint32_t>(bits);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((ub >> (8 * i)) & 0xff);
    // An empty buffer may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (m_len > 0) std::memcpy(out.data() + 4, m_data, static_cast<size_t>(m_len));
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Reads back what ToStringWH produced. The script gets no result and no error either way; it can
// tell a refused string only by the unchanged buffer.
int LuaEncodeBuffer::FromStringWH(lua_State* L) {
    const int t = lua_type(L, 1);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return 0;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    // The header must agree with the data: a bit count that the bytes after it can hold
    // and that needs the last of them. Anything else leaves the buffer as it is.
    if (len < 4 || len - 4 > static_cast<size_t>(INT32_MAX / 8)) return 0;
    // Unsigned bytes keep values above 127 from being sign-extended and spoiling the higher bytes
    // of the count.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    const int32_t bits = static_cast<int32_t>(uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) |
                                              (uint32_t(u[3]) << 24));
    const int64_t bytes = static_cast<int64_t>(len - 4);
    // With 3 data bytes, 17 to 24 bits are accepted: 16 would fit in two bytes and 25 would need a
    // fourth. Without data bytes only 0 passes.
    if (bits < 0 || bits > bytes * 8 || (bytes > 0 && bits <= (bytes - 1) * 8)) return 0;
    // The old content is given up here, so every check has to come before this line.
    EB::BeginWrite();
    if (bits > 0) {
        EncodeBuffer view;
        view.SetBuffer(const_cast<char*>(s + 4), static_cast<int>(bytes));
        // Bits used in the last byte: 18 gives 2, while 24 gives 0, which stands for a full byte.
        view.m_lastbits = bits % 8;
        EB::Concatenate(view, 0, 0);
        view.m_data = nullptr;
    }
    EB::EndWrite();
    return 0;
}

// ---- quantisation without a buffer ----

int LuaEncodeBuffer::QuantizeFloat(lua_State* L) {
    const float v = CheckFloat(L, 1);
    const bool isSigned = CheckBoolean(L, 3);
    const int bits = CheckFloatBits(L, 2, isSigned, 8);
    // The leading :: picks the free function; without it the name would mean this method. Scripts
    // use this to learn what a value turns into at a given precision.
    lua_pushnumber(L, ::QuantizeFloat(bits, isSigned ? 1 : 0, v));
    return 1;
}

int LuaEncodeBuffer::QuantizeVector(lua_State* L) {
    const gvector& v = CheckGVector(L, 1);
    const int lbits = CheckFloatBits(L, 2, false, 8);
    const int dbits = CheckUnitBits(L, 3, 8);
    gvector out;
    ::QuantizeVector(&out.x, &out.y, &out.z, lbits, dbits, v.x, v.y, v.z);
    PushGVector(L, out);
    return 1;
}

int LuaEncodeBuffer::QuantizeUnitVector(lua_State* L) {
    const gvector& v = CheckGVector(L, 1);
    const int bits = CheckUnitBits(L, 2, 8);
    gvector out;
    ::QuantizeUnitVector(&out.x, &out.y, &out.z, bits, v.x, v.y, v.z);
    PushGVector(L, out);
    return 1;
}

int LuaEncodeBuffer::QuantizeUnitQuat(lua_State* L) {
    const quaternion& q = CheckQuaternion(L, 1);
    const int bits = CheckUnitBits(L, 2, 7);
    quaternion out;
    ::QuantizeUnitQuat(&out.x, &out.y, &out.z, &out.w, bits, q.x, q.y, q.z, q.w);
    PushQuaternion(L, out);
    return 1;
}

void OpenLuaEventBuffer(lua_State* L) { Luna<LuaEncodeBuffer>::Register(L); }
