// The Lua classes gvector and quaternion, the math3d and bit tables, and the functions through
// which every binding passes vectors and quaternions to and from Lua.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "commonlua/luna.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class LuaGVector {
public:
    explicit LuaGVector(lua_State* L);
    explicit LuaGVector(const gvector& v) : m_v(v) {}

    static const char className[];
    static const Luna<LuaGVector>::RegType methods[];

    gvector m_v;

    int x(lua_State* L);
    int y(lua_State* L);
    int z(lua_State* L);
    int SetX(lua_State* L);
    int SetY(lua_State* L);
    int SetZ(lua_State* L);
    int set(lua_State* L);
    int normalize(lua_State* L);
    int length(lua_State* L);
    int lengthsqr(lua_State* L);
    int zero(lua_State* L);
    int equal(lua_State* L);
    int dist(lua_State* L);
    int distsqr(lua_State* L);
    int clone(lua_State* L);
    int copy(lua_State* L);
    int add(lua_State* L);
    int subtract(lua_State* L);
    int cross(lua_State* L);
    int dot(lua_State* L);
    int div(lua_State* L);
    int mul(lua_State* L);
    int mul3(lua_State* L);
    int negate(lua_State* L);
    int op_add(lua_State* L);
    int op_sub(lua_State* L);
    int op_mul(lua_State* L);
    int op_div(lua_State* L);
    int op_unm(lua_State* L);
    int op_newindex(lua_State* L);
};

class LuaQuaternion {
public:
    explicit LuaQuaternion(lua_State* L);
    explicit LuaQuaternion(const quaternion& q) : m_q(q) {}

    static const char className[];
    static const Luna<LuaQuaternion>::RegType methods[];

    quaternion m_q;

    int w(lua_State* L);
    int x(lua_State* L);
    int y(lua_State* L);
    int z(lua_State* L);
    int SetW(lua_State* L);
    int SetX(lua_State* L);
    int SetY(lua_State* L);
    int SetZ(lua_State* L);
    int set(lua_State* L);
    int normalize(lua_State* L);
    int norm(lua_State* L);
    int normsqr(lua_State* L);
    int zero(lua_State* L);
    int equal(lua_State* L);
    int make(lua_State* L);
    int rotate(lua_State* L);
    int dot(lua_State* L);
    int clone(lua_State* L);
    int copy(lua_State* L);
    int mul(lua_State* L);
    int angvel(lua_State* L);
    int op_unm(lua_State* L);
    int op_newindex(lua_State* L);
};

// The vector or quaternion at index, or the argument error "gvector" / "quaternion expected".
gvector& CheckGVector(lua_State* L, int index);
quaternion& CheckQuaternion(lua_State* L, int index);
// Push a new instance holding a copy.
void PushGVector(lua_State* L, const gvector& v);
void PushQuaternion(lua_State* L, const quaternion& q);
// True when the value is a gvector instance; never raises.
bool IsGVector(lua_State* L, int index);

// The low 32 bits of the integer part of a Lua number (0 for NaN and infinities).
uint32_t LuaNumberToUInt32(lua_Number n);

// Opens gvector, quaternion, math3d and bit, in that order.
void OpenLuaMath(lua_State* L);
