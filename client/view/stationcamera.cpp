// The station camera (camera mode 7) and the scripts' camera and listener functions.
#include "client/view/camera.h"

#include "commonlua/luacall.h"
#include "commonlua/luamath.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/utils/zrrandom.h"

#include <algorithm>
#include <cstring>

namespace {

// The stored orientation (only its up row survives a set-up) and position: a world position
// without a camera target, else an offset in the target's own axes.
float s_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
gvector s_position;

gvector Row(const float* m, int r) { return gvector(m[3 * r], m[3 * r + 1], m[3 * r + 2]); }
void SetRow(float* m, int r, const gvector& v)
{
    m[3 * r] = v.x;
    m[3 * r + 1] = v.y;
    m[3 * r + 2] = v.z;
}

// The frame from a forward direction and an up hint: right = n(u x f), up = n(f x right).
void BuildFrame(float* out, const gvector& forward, const gvector& upHint)
{
    // Up (0, 1, 0) and forward (0, 0, 1) give right (1, 0, 0). Forward is stored as passed, so the
    // caller supplies it at unit length.
    const gvector right = Normalize(CrossProduct(upHint, forward));
    SetRow(out, 0, right);
    SetRow(out, 1, Normalize(CrossProduct(forward, right)));
    SetRow(out, 2, forward);
}

void Identity(float* m)
{
    for (int i = 0; i < 9; i++)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// Works out a base point, a unit direction d from it to the camera and a distance l, then stores
// the camera at base + d * l looking back along -d. The camera mode is not changed here.
void SetupStationCamera(const gvector& position, uint32_t id, bool above, const gvector* offset, bool fixed)
{
    // The previous target shows its model again and is let go; the ids name the new one.
    ObjectEngine* oe = GetObjectEngine();
    Object* target = oe ? oe->GetObjectByID(id) : nullptr;
    // This has to come before SetCameraTarget, after which the old target can no longer be asked
    // for.
    if (Object* previous = GetCameraTarget())
        ShowObjectModel(previous, true);
    SetCameraTarget(target);

    gvector d;
    float l;
    if (offset) {
        d = Normalize(*offset);
        l = Length(*offset);
        // Fixed counts only together with an offset; the offset's own value is then unused and the
        // position is stored as given.
        if (fixed) {
            Identity(s_orientation);
            s_position = position;
            return;
        }
    } else {
        // Separate statements fix the order of the draws, which argument evaluation would not. The
        // factor 0.3 flattens the direction towards the horizontal.
        const float u1 = RandomFloat01();
        const float u2 = RandomFloat01();
        const float u3 = RandomFloat01();
        d = Normalize(gvector(2 * u1 - 1, 0.3f * (2 * u3 - 1), 2 * u2 - 1));
        l = 500.0f;
    }

    gvector base;
    if (target) {
        std::memcpy(s_orientation, target->GetRotationMatrix(), sizeof s_orientation);
        // The base stays at zero, making the result an offset from the target. A radius of 800
        // raises the default 500 to 800; a radius of 300 leaves it.
        l = std::max(target->shape.radius, l);
    } else if (Object* station = FindNavigationReference()) {
        const float* m = station->GetRotationMatrix();
        const gvector R = Row(m, 0), U = Row(m, 1), F = Row(m, 2);
        SetRow(s_orientation, 1, U);
        // Above replaces any offset: l = 0 puts the camera exactly at the base, and d = F makes it
        // look along -F.
        if (above) {
            base = station->position + U * 200.0f;
            d = F;
            l = 0.0f;
        } else {
            base = station->position;
            // The z component is negated, so an offset of (0, 0, 100) lies 100 along the station's
            // -F.
            d = R * d.x + U * d.y - F * d.z;
        }
    } else {
        base = position;
    }
    // Row returns a copy, so the matrix can supply the up hint while being overwritten. With
    // neither target nor station, the hint is the up row of the previous set-up.
    BuildFrame(s_orientation, -d, Row(s_orientation, 1));
    s_position = base + d * l;
}

}  // namespace

void UpdateStationCamera(CameraRecord* record)
{
    Object* target = GetCameraTarget();
    if (!target) {
        std::memcpy(record->orientation, s_orientation, sizeof s_orientation);
        record->viewPosition = s_position;
        record->listenerPosition = s_position;
        return;
    }
    ZR3DObject* scene = nullptr;
    // If the target gives no scene object, the record keeps its last values.
    if (!target->DoCmd(57, &scene) || !scene)
        return;
    gvector P;
    quaternion q;
    scene->GetWorldTransform(&P, &q);
    float M[9];
    QuaternionToMatrix3x3(M, q);
    const gvector o = s_position;
    // Turns the offset from the target's axes to world axes: (10, 0, 0) with a right row of (0,
    // -1, 0) becomes (0, -10, 0).
    const gvector w = Row(M, 0) * o.x + Row(M, 1) * o.y + Row(M, 2) * o.z;
    record->viewPosition = P + w;
    record->listenerPosition = P + w;
    BuildFrame(record->orientation, -Normalize(w), Row(M, 1));
}

const float* GetStationCameraOrientation() { return s_orientation; }
gvector GetStationCameraPosition() { return s_position; }

void ResetStationCamera()
{
    Identity(s_orientation);
    s_position = gvector(0, 0, 0);
}

int LuaSetupStationCamera(lua_State* L)
{
    const gvector position = CheckGVector(L, 1);
    const uint32_t node = LuaNumberToUInt32(luaL_checknumber(L, 2));
    const uint32_t object = LuaNumberToUInt32(luaL_checknumber(L, 3));
    const bool above = lua_toboolean(L, 4) != 0;
    gvector offset;
    // Anything but a gvector here means no offset, not an error.
    const bool hasOffset = IsGVector(L, 5);
    if (hasOffset)
        offset = CheckGVector(L, 5);
    const bool fixed = lua_isboolean(L, 6) && lua_toboolean(L, 6);
    // Node 2 and object 9 make the id 0x00020009; the mask keeps the object number out of the node
    // half.
    SetupStationCamera(position, (node << 16) | (object & 0xFFFFu), above, hasOffset ? &offset : nullptr, fixed);
    return 0;
}

int LuaSetCameraMode(lua_State* L)
{
    const int mode = LuaCheckInt(L, 1);
    // The flag is raised only after the mode argument has passed its check, and is cleared below
    // so that it covers this one change. Only a boolean true raises it.
    SetKeepHeadLookFlag(lua_isboolean(L, 2) && lua_toboolean(L, 2) ? 1 : 0);
    // Only an explicit false suppresses the notification; nil, a missing argument or 0 leaves it
    // on.
    const bool notify = !(lua_isboolean(L, 3) && !lua_toboolean(L, 3));
    SetCameraModeMapped(mode, notify);
    SetKeepHeadLookFlag(0);
    return 0;
}

int LuaGetCameraMode(lua_State* L)
{
    lua_pushinteger(L, GetCameraMode());
    return 1;
}

int LuaSetListener(lua_State* L)
{
    const gvector position = CheckGVector(L, 1);
    const gvector velocity = CheckGVector(L, 2);
    const quaternion orientation = CheckQuaternion(L, 3);
    float m[9];
    QuaternionToMatrix3x3(m, orientation);
    if (g_supervisor)
        g_supervisor->SetListener(position, velocity, m);
    return 0;
}
