// The camera controller: every view against the independent model of camera_model.py (its
// table camera_model_cases.inc), the entry steps, the turbo shake, the head-look reference,
// the listener, and the station camera with the scripts' camera functions.
#include "client/view/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addons/shipitem.h"
#include "client/view/cinematics.h"
#include "client/data/configvars.h"
#include "client/loop/demo.h"
#include "client/view/flightcontrol.h"
#include "client/tests/cfgtest_util.h"
#include "client/tests/luatablestest.h"
#include "commonlua/luamath.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "radar/radarmodel.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"

int LuaOVRSetHeadMouseLookMode(lua_State* L);

namespace {

// One case of the model's table: the mode entered with the entry inputs, then the frames.
struct ModelCase {
    const char* name;
    int mode, mouseLook, fixedWorld, vr, demo;
    float shipPos[3], shipQuat[4], shipVel[3], radius;
    float startPos[3], startQuat[4];
    int entry[2][2];  // input command index, value
    int input[6][2];
    float dt;
    int frames;
    float expect[4][12];  // view position, then the rows right, up, forward
    float steer[2];       // the steering accumulators (yaw, pitch) after the frames
};

const ModelCase kModelCases[] = {
#include "client/tests/camera_model_cases.inc"
};

const CommandWords kNoWords;

// An object with a scene object at its own pose; it records the show/hide messages and answers
// the turbo and radar-kind queries as set.
struct FakeObject : Object {
    ZR3DObject scene;
    bool hasScene = true;
    float turbo = 0.0f;
    bool answersTurbo = true;
    int radarKind = -1;  // -1: no answer
    std::vector<int> shown;
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        case 1:  // the flag is a pointer: null hides the model
            shown.push_back(va_arg(args, void*) != nullptr ? 1 : 0);
            return 1;
        case 57:
            *va_arg(args, ZR3DObject**) = hasScene ? &scene : nullptr;
            return 1;
        case 84:
            if (radarKind < 0) return 0;
            *va_arg(args, int32_t*) = radarKind;
            return 1;
        case 118: {
            if (!answersTurbo) return 0;
            std::memcpy(va_arg(args, uint32_t*), &turbo, 4);
            return 1;
        }
        default:
            return Object::Do(code, args);
        }
    }
    void Pose(const gvector& p, const quaternion& q)
    {
        position = p;
        orientation = q;
        rotationCached = false;
        scene.position = p;
        scene.orientation = q;
    }
};

float Len(const gvector& v) { return std::sqrt(LengthSquared(v)); }

struct CameraFixture : ConfigFixture {
    InputManager* input = nullptr;
    ZRSupervisor* sup = nullptr;
    FakeObject* ship = nullptr;
    ShipItem* item = nullptr;

    void SetUp() override
    {
        ConfigFixture::SetUp();
        input = new InputManager();
        input->Init();
        sup = new ZRSupervisor(nullptr, nullptr);
        ResetCameraState();
        MakeShip();
    }
    void TearDown() override
    {
        ReleaseCameraTarget();
        if (ship) ship->valid = 0;
        ReleaseControlledShip();
        StopCinematic();
        ResetCameraState();
        SetObjectEngine(nullptr);
        g_vrMode = 0;
        g_demoPlaying = 0;
        delete sup;
        delete input;
        ConfigFixture::TearDown();
    }
    // A controlled ship item with a ship object in the world (radius 10, at the origin).
    void MakeShip()
    {
        item = new ShipItem(1, ParameterTable());
        item->m_classType = kItemClassShip;
        ship = new FakeObject;
        ship->AddRef();  // the item's reference
        ship->valid = 1;
        ship->shape.radius = 10.0f;
        item->m_ship = ship;
        SetControlledShip(ItemRef::New(item).Detach());
    }
    void NoShip()
    {
        ship->valid = 0;
        ReleaseControlledShip();
        ship = nullptr;
    }
    void Set(int index, int value) { input->GetCommand(index)->Execute(value, kNoWords); }
    void ReleaseInputs()
    {
        for (int i = 1; i <= 50; i++)
            if (input->GetCommand(i)) Set(i, 0);
    }
    int Lua(const std::string& code)
    {
        const int rc = luaL_dostring(L, code.c_str());
        if (rc) error = lua_tostring(L, -1);
        lua_settop(L, 0);
        return rc;
    }
    void OpenGame()
    {
        OpenLuaMath(L);
        RegisterClientLuaTable(L, "Game");
    }
    std::string error;
};

void ExpectRows(const float* got, const float* want, const std::string& what, float tol = 1e-4f)
{
    for (int i = 0; i < 9; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// ---- the views against the model ----

TEST_F(CameraFixture, EveryViewFollowsTheModel)
{
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(c.name);
        ReleaseCameraTarget();
        ResetCameraState();
        ReleaseInputs();
        g_vrMode = 0;
        input->SetMouseLook(c.mouseLook);
        g_vrMode = c.vr ? 2 : 0;
        g_demoPlaying = c.demo;
        SetFixedWorldHeadLookFlag(c.fixedWorld);
        ship->Pose(gvector(c.shipPos[0], c.shipPos[1], c.shipPos[2]),
                   quaternion(c.shipQuat[0], c.shipQuat[1], c.shipQuat[2], c.shipQuat[3]));
        ship->velocity = gvector(c.shipVel[0], c.shipVel[1], c.shipVel[2]);
        ship->shape.radius = c.radius;
        if (c.mode == 6) SetCameraTarget(ship);
        CameraRecord& r = g_cameraRecord;
        r.viewPosition = gvector(c.startPos[0], c.startPos[1], c.startPos[2]);
        QuaternionToMatrix3x3(r.orientation, quaternion(c.startQuat[0], c.startQuat[1], c.startQuat[2], c.startQuat[3]));
        for (const auto& e : c.entry)
            if (e[0]) Set(e[0], e[1]);
        SetCameraMode(&r, c.mode, false);
        ReleaseInputs();
        for (const auto& e : c.input)
            if (e[0]) Set(e[0], e[1]);
        for (int f = 0; f < c.frames; f++) {
            UpdateCamera(&r, c.dt);
            const std::string what = "frame " + std::to_string(f);
            EXPECT_NEAR(r.viewPosition.x, c.expect[f][0], 1e-3f) << what;
            EXPECT_NEAR(r.viewPosition.y, c.expect[f][1], 1e-3f) << what;
            EXPECT_NEAR(r.viewPosition.z, c.expect[f][2], 1e-3f) << what;
            EXPECT_TRUE(r.listenerPosition == r.viewPosition) << what;
            ExpectRows(r.orientation, c.expect[f] + 3, what);
        }
        EXPECT_NEAR(g_mouseSteerYaw, c.steer[0], 1e-5f);
        EXPECT_NEAR(g_mouseSteerPitch, c.steer[1], 1e-5f);
        g_mouseSteerYaw = g_mouseSteerPitch = 0.0f;
    }
}

// The aiming chase view with the aim point near (no target: just ahead of the ship) and far
// (a target's distance): it looks at the aim point as long as the ship's sphere stays inside the
// vertical field of view, and turns only that far from the ship towards a far one, so that the
// ship never leaves the frame. A narrow field that cannot hold the sphere looks at the ship.
TEST_F(CameraFixture, TheAimingChaseViewKeepsTheShipInTheFrame)
{
    RadarModel radar;
    const float kPi = 3.14159265f;
    struct Row {
        const char* name;
        float aimDistance, radius, fov;
        bool atAim;  // the view looks straight at the aim point
    };
    const Row rows[] = {
        {"no target: 5 ahead", 5.0f, 12.0f, 75.0f, true},
        {"no target, a large ship", 5.0f, 40.0f, 75.0f, true},
        {"a target 1000 ahead", 1000.0f, 12.0f, 75.0f, false},
        {"a target 150 ahead", 150.0f, 12.0f, 75.0f, false},
        {"a target 1000 ahead, a large ship", 1000.0f, 40.0f, 75.0f, false},
        {"a target 1000 ahead, a wide field", 1000.0f, 12.0f, 110.0f, true},
        {"a target 1000 ahead, a field too narrow for the ship", 1000.0f, 12.0f, 40.0f, false},
    };
    const float k = 1.0f / std::sqrt(0.2f * 0.2f + 0.5f * 0.5f + 0.1f * 0.1f + 0.8f * 0.8f);
    const quaternion q(0.2f * k, -0.5f * k, 0.1f * k, 0.8f * k);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetCameraState();
        ship->Pose(gvector(30, -7, 120), q);
        ship->velocity = gvector(0, 0, 0);
        ship->shape.radius = row.radius;
        const float* m = ship->GetRotationMatrix();
        const gvector U(m[3], m[4], m[5]), F(m[6], m[7], m[8]);
        radar.m_aimOffset = F * row.aimDistance;
        CameraRecord& r = g_cameraRecord;
        r.fov = row.fov;
        SetCameraMode(&r, 2, false);
        UpdateCamera(&r, 0.016f);
        const float d = 2.0f * row.radius;
        const gvector offset = U * (d / 3.0f) - F * d;
        EXPECT_NEAR(Len(r.viewPosition - (ship->position + offset)), 0.0f, 1e-3f);
        const gvector forward(r.orientation[6], r.orientation[7], r.orientation[8]);
        const gvector toShip = Normalize(ship->position - r.viewPosition);
        const gvector toAim = Normalize(ship->position + radar.m_aimOffset - r.viewPosition);
        const float half = row.fov * kPi / 360.0f;
        const float spread = std::asin(row.radius / Len(ship->position - r.viewPosition));
        const float fromShip = std::acos(std::min(1.0f, DotProduct(forward, toShip)));
        if (row.atAim) {
            EXPECT_NEAR(Len(forward - toAim), 0.0f, 1e-4f);
        } else {
            // As far from the ship as the sphere allows (none when it is wider than the field),
            // in the plane of the ship and the aim point, on the aim point's side.
            EXPECT_NEAR(fromShip, std::max(half - spread, 0.0f), 1e-3f);
            EXPECT_NEAR(DotProduct(forward, Normalize(CrossProduct(toShip, toAim))), 0.0f, 1e-4f);
            EXPECT_GE(DotProduct(forward, toAim), DotProduct(toShip, toAim) - 1e-5f);
        }
        if (half >= spread)
            EXPECT_LE(fromShip + spread, half + 1e-3f) << "the ship's sphere leaves the view";
        // The view stays upright to the ship and its frame orthonormal.
        const gvector right(r.orientation[0], r.orientation[1], r.orientation[2]);
        const gvector up(r.orientation[3], r.orientation[4], r.orientation[5]);
        EXPECT_NEAR(DotProduct(right, U), 0.0f, 1e-4f);
        EXPECT_NEAR(DotProduct(up, forward), 0.0f, 1e-4f);
        EXPECT_NEAR(Len(up), 1.0f, 1e-4f);
    }
    // The view without the radar's aim (mode 3) is as it was: along the point above the ship.
    ResetCameraState();
    ship->shape.radius = 12.0f;
    radar.m_aimOffset = gvector(0, 0, 1000);
    SetCameraMode(&g_cameraRecord, 3, false);
    UpdateCamera(&g_cameraRecord, 0.016f);
    const float* m = ship->GetRotationMatrix();
    const gvector U(m[3], m[4], m[5]), F(m[6], m[7], m[8]);
    const gvector forward(g_cameraRecord.orientation[6], g_cameraRecord.orientation[7], g_cameraRecord.orientation[8]);
    EXPECT_NEAR(Len(forward - F), 0.0f, 1e-4f);
}

// ---- entry steps ----

TEST_F(CameraFixture, EntryStepsShowHideFocusAndHold)
{
    struct Row {
        int mode;
        bool notify;
        int stored;
        int focus;  // 1: the input manager took the focus
        int shown;  // the last show message (-1: none)
        int hold;   // -1: unchanged
    };
    const Row rows[] = {
        {1, true, 1, 1, 0, 0},   {1, false, 1, 0, 0, 0},  {2, true, 2, 1, 1, 0},  {3, true, 3, 1, 1, 0},
        {3, false, 3, 0, 1, 0},  {4, true, 4, 0, 1, 0},   {5, true, 5, 0, 1, 1},  {6, true, 6, 0, 1, -1},
        {7, true, 7, 0, -1, 0},  {8, true, 8, 0, -1, -1}, {0, true, 0, 0, -1, -1}, {9, true, 1, 1, 0, 0},
        {-3, false, 1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + (row.notify ? " notify" : ""));
        input->SetInputMode(false);
        ASSERT_FALSE(input->HasFocus());
        ship->shown.clear();
        // A hold flag that differs from what the entry sets.
        SetCameraMode(&g_cameraRecord, row.hold == 1 ? 7 : 5, false);
        const int holdBefore = GetCameraHoldFlag();
        ship->shown.clear();
        g_steering.integral[0] = g_steering.integral[2] = 3.0f;
        SetCameraMode(&g_cameraRecord, row.mode, row.notify);
        EXPECT_EQ(GetCameraMode(), row.stored);
        EXPECT_EQ(input->HasFocus() ? 1 : 0, row.focus);
        EXPECT_EQ(ship->shown.empty() ? -1 : ship->shown.back(), row.shown);
        EXPECT_EQ(GetCameraHoldFlag(), row.hold == -1 ? holdBefore : row.hold);
        const bool resets = row.stored >= 1 && row.stored <= 4;
        EXPECT_EQ(g_steering.integral[0], resets ? 0.0f : 3.0f);
    }
}

TEST_F(CameraFixture, CockpitAndChaseEntriesSetTheFieldOfViewAndTheStartingState)
{
    g_gameSettings.fov = 82.0f;
    ship->Pose(gvector(1, 2, 3), quaternion(0, std::sin(0.4f), 0, std::cos(0.4f)));
    SetCameraMode(&g_cameraRecord, 1, false);
    EXPECT_FLOAT_EQ(sup->GetFOV(), 82.0f);
    ExpectRows(GetBaseOrientation(), ship->GetRotationMatrix(), "base");
    ExpectRows(GetAttachedOrientation(), ship->GetRotationMatrix(), "attached");
    EXPECT_EQ(IsRecenterRequested(), 1);
    const float* F = ship->GetRotationMatrix() + 6;
    EXPECT_NEAR(GetLookVector().x, F[0], 1e-6f);
    EXPECT_NEAR(GetLookVector().z, F[2], 1e-6f);
    // Without head look the reference is the base orientation itself.
    SetFixedWorldHeadLookFlag(1);
    float fixed[9];
    ASSERT_TRUE(GetFixedWorldOrientation(fixed));
    ExpectRows(fixed, ship->GetRotationMatrix(), "fixed world");

    g_gameSettings.fov = 64.0f;
    SetCameraMode(&g_cameraRecord, 4, false);
    EXPECT_FLOAT_EQ(sup->GetFOV(), 64.0f);
    // The seat view starts from the target's orientation and the current look press.
    g_gameSettings.fov = 50.0f;
    Set(46, 1001);
    SetCameraTarget(ship);
    SetCameraMode(&g_cameraRecord, 6, false);
    EXPECT_FLOAT_EQ(sup->GetFOV(), 50.0f);
    EXPECT_TRUE(GetLookVector() == gvector(0, 0, 0));
}

TEST_F(CameraFixture, CockpitEntryKeepsTheHeadLookOnlyWhenAskedAndNotBackFromAStation)
{
    SetFixedWorldHeadLookFlag(1);
    const float turned = 0.6f;
    ship->Pose(gvector(0, 0, 0), quaternion(0, std::sin(turned / 2), 0, std::cos(turned / 2)));
    SetCameraMode(&g_cameraRecord, 1, false);
    float first[9];
    ASSERT_TRUE(GetFixedWorldOrientation(first));
    ExpectRows(first, ship->GetRotationMatrix(), "a level ship: the reference is its own frame");

    // Turned further: keep-head-look keeps the old reference and asks no recentre.
    SetRecenterRequested(0);
    ship->Pose(gvector(0, 0, 0), quaternion(0, std::sin(1.0f), 0, std::cos(1.0f)));
    SetKeepHeadLookFlag(1);
    SetCameraMode(&g_cameraRecord, 1, false);
    float kept[9];
    GetFixedWorldOrientation(kept);
    ExpectRows(kept, first, "kept");
    EXPECT_EQ(IsRecenterRequested(), 0);
    EXPECT_NEAR(GetLookVector().x, ship->GetRotationMatrix()[6], 1e-6f);

    // Back from a station the flag is read, cleared, and the reference recentred.
    SetExitStationFlag(1);
    SetCameraMode(&g_cameraRecord, 1, false);
    float recentred[9];
    GetFixedWorldOrientation(recentred);
    ExpectRows(recentred, ship->GetRotationMatrix(), "recentred");
    EXPECT_EQ(IsRecenterRequested(), 1);
    EXPECT_FALSE(TakeExitStationFlag());
    SetKeepHeadLookFlag(0);
}

TEST_F(CameraFixture, TheFreeCameraStartsFromTheRecordOnlyWithAShipInTheWorld)
{
    const quaternion q(0, 0, std::sin(0.3f), std::cos(0.3f));
    QuaternionToMatrix3x3(g_cameraRecord.orientation, q);
    SetCameraMode(&g_cameraRecord, 5, false);
    UpdateCamera(&g_cameraRecord, 0.1f);
    float want[9];
    QuaternionToMatrix3x3(want, q);
    ExpectRows(g_cameraRecord.orientation, want, "with a ship");

    NoShip();
    ResetCameraState();
    QuaternionToMatrix3x3(g_cameraRecord.orientation, q);
    SetCameraMode(&g_cameraRecord, 5, false);
    EXPECT_EQ(GetCameraHoldFlag(), 1);
    UpdateCamera(&g_cameraRecord, 0.1f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectRows(g_cameraRecord.orientation, identity, "without a ship the free rotation is kept");
    // It flies without a ship.
    Set(7, 1001);
    UpdateCamera(&g_cameraRecord, 0.1f);
    EXPECT_NEAR(g_cameraRecord.viewPosition.z, 1001 * 0.0005f, 1e-5f);
}

TEST_F(CameraFixture, TheScriptsCameraPointsTheFreeCamera)
{
    NoShip();
    PointFreeCamera(gvector(0.28f, 0.23f, 0.93f), gvector(0, 1, 0));
    UpdateCamera(&g_cameraRecord, 0.05f);
    const gvector f = Normalize(gvector(0.28f, 0.23f, 0.93f));
    EXPECT_NEAR(g_cameraRecord.orientation[6], f.x, 1e-5f);
    EXPECT_NEAR(g_cameraRecord.orientation[7], f.y, 1e-5f);
    EXPECT_NEAR(g_cameraRecord.orientation[8], f.z, 1e-5f);
    EXPECT_NEAR(g_cameraRecord.orientation[1], 0.0f, 1e-5f) << "right stays level";
}

// ---- views without their object ----

TEST_F(CameraFixture, WithoutAShipOrTargetTheViewsLeaveTheRecord)
{
    NoShip();
    for (int mode : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(mode);
        ResetCameraState();
        CameraRecord& r = g_cameraRecord;
        r.viewPosition = gvector(7, 8, 9);
        QuaternionToMatrix3x3(r.orientation, quaternion(0.6f, 0, 0, 0.8f));
        CameraRecord before = r;
        SetCameraMode(&r, mode, false);
        UpdateCamera(&r, 0.05f);
        EXPECT_TRUE(r.viewPosition == before.viewPosition);
        ExpectRows(r.orientation, before.orientation, "unchanged", 0.0f);
    }
    // Mode 1 still applies the head look without mouse look (not with it).
    ResetCameraState();
    SetFixedWorldHeadLookFlag(1);
    SetCameraMode(&g_cameraRecord, 1, false);
    float tilted[9];
    QuaternionToMatrix3x3(tilted, quaternion(0.2f, 0.3f, 0, std::sqrt(1 - 0.13f)));
    RecenterHeadLook(tilted);
    float fixed[9];
    ASSERT_TRUE(GetFixedWorldOrientation(fixed));
    EXPECT_NEAR(fixed[4], 1.0f, 1e-6f) << "level: up is the world's up";
    EXPECT_LT(fixed[0], 0.99f) << "turned";
    input->SetMouseLook(1);
    g_cameraRecord.orientation[0] = 5;
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_EQ(g_cameraRecord.orientation[0], 5) << "mouse look on: nothing";
    input->SetMouseLook(0);
    UpdateCamera(&g_cameraRecord, 0.05f);
    ExpectRows(g_cameraRecord.orientation, fixed, "head look applied");
    ExpectRows(GetBaseOrientation(), fixed, "base");
    // A target out of the world: the seat view does nothing.
    auto* t = new FakeObject;
    SetCameraTarget(t);
    SetCameraMode(&g_cameraRecord, 6, false);
    g_cameraRecord.viewPosition = gvector(1, 1, 1);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(g_cameraRecord.viewPosition == gvector(1, 1, 1));
    // In the world without a scene object: the eye at 1.5 along the seat's forward from the origin.
    t->valid = 1;
    t->hasScene = false;
    t->Pose(gvector(50, 0, 0), quaternion(0, 1, 0, 0));
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_NEAR(g_cameraRecord.viewPosition.x, 0.0f, 1e-6f);
    EXPECT_NEAR(g_cameraRecord.viewPosition.z, 1.5f, 1e-6f);
    t->valid = 0;
    ReleaseCameraTarget();
}

TEST_F(CameraFixture, TheViewedObjectIsTheShipInModes0And1AndTheTargetInMode6)
{
    auto* t = new FakeObject;
    SetCameraTarget(t);
    for (int mode = 0; mode <= 8; mode++) {
        SetCameraMode(&g_cameraRecord, mode, false);
        Object* want = mode <= 1 ? ship : mode == 6 ? t : nullptr;
        EXPECT_EQ(GetViewedObject(), want) << mode;
    }
    SetCameraMode(&g_cameraRecord, 1, false);
    EXPECT_EQ(GetCockpitCameraInfo(), &ship->scene);
    ship->valid = 0;
    EXPECT_EQ(GetCockpitCameraInfo(), nullptr) << "out of the world";
    ship->valid = 1;
    ReleaseCameraTarget();
}

// ---- the turbo shake ----

TEST_F(CameraFixture, TurboShakesTheCockpitForOneSecond)
{
    std::srand(11);
    SetCameraMode(&g_cameraRecord, 1, false);
    ship->turbo = 1.0f;
    const float dt = 0.004f;
    gvector last;
    int changes = 0, framesSinceChange = 0;
    float t = 0.0f;
    for (int f = 0; f < 300; f++) {
        g_cameraRecord.eyeOffset = gvector();
        UpdateCamera(&g_cameraRecord, dt);
        t += dt;
        const gvector e = g_cameraRecord.eyeOffset;
        const float fade = std::max(0.0f, 1.0f - t);
        if (t < 0.999f) {
            EXPECT_NEAR(Len(e), 0.005f * fade, 1e-6f) << "frame " << f;
            if (f > 0) {
                // The shake vector holds while the 10 ms timer runs (here 3 frames of 4 ms,
                // then one more frame at or below 0): a new vector every fourth frame.
                const gvector scaledLast = last * (fade / (fade + dt));
                const bool same = Len(e - scaledLast) < 1e-7f;
                if (!same) {
                    changes++;
                    EXPECT_EQ(framesSinceChange, 4) << "frame " << f;
                    framesSinceChange = 0;
                }
            }
        } else if (t > 1.001f) {
            EXPECT_TRUE(e == gvector(0, 0, 0)) << "faded out, frame " << f;
        }
        framesSinceChange++;
        last = e;
    }
    EXPECT_GT(changes, 50);
    // Turbo off resets everything; engaging it again shakes again at full strength.
    ship->turbo = 0.0f;
    UpdateCamera(&g_cameraRecord, dt);
    EXPECT_TRUE(g_cameraRecord.eyeOffset == gvector(0, 0, 0));
    ship->turbo = 1.0f;
    UpdateCamera(&g_cameraRecord, dt);
    EXPECT_NEAR(Len(g_cameraRecord.eyeOffset), 0.005f * (1 - dt), 1e-6f);
    // A refused message resets as well; a reply that is not a number counts as on.
    ship->answersTurbo = false;
    UpdateCamera(&g_cameraRecord, dt);
    EXPECT_TRUE(g_cameraRecord.eyeOffset == gvector(0, 0, 0));
    ship->answersTurbo = true;
    ship->turbo = std::nanf("");
    UpdateCamera(&g_cameraRecord, dt);
    EXPECT_GT(Len(g_cameraRecord.eyeOffset), 0.004f);
    // The chase views do not shake.
    SetCameraMode(&g_cameraRecord, 3, false);
    g_cameraRecord.eyeOffset = gvector();
    UpdateCamera(&g_cameraRecord, dt);
    EXPECT_TRUE(g_cameraRecord.eyeOffset == gvector(0, 0, 0));
}

// ---- the head-look reference ----

TEST_F(CameraFixture, TheSandboxOverrideChoosesTheHeadLookReference)
{
    ObjectEngine oe;
    SetObjectEngine(&oe);
    auto* station = new FakeObject;
    station->SetID(MakeID(1, 5));
    station->radarKind = 11;
    station->shape.radius = 100.0f;
    // The station turned a quarter about z: its up is (1, 0, 0).
    station->Pose(gvector(0, 0, 0), quaternion(0, 0, std::sin(0.785398f), std::cos(0.785398f)));
    float in[9];
    QuaternionToMatrix3x3(in, quaternion(0.1f, 0.5f, 0.05f, 0.86f));

    struct Row {
        const char* set;  // Lua assignment (empty: no sandbox table)
        bool withStation;
        int expect;  // 0 level, 1 copy, 2 upright to the station
    };
    const Row rows[] = {
        {"", false, 0},
        {"sandbox = {}", false, 0},
        {"sandbox = {OverrideFixedWorldOrientation = false}", false, 0},
        {"sandbox = {OverrideFixedWorldOrientation = true}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 1}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 7}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 0.5}", false, 0},
        {"sandbox = {OverrideFixedWorldOrientation = 1e300}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 0/0}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 'abc'}", false, 0},
        {"sandbox = {OverrideFixedWorldOrientation = {}}", false, 0},
        {"sandbox = {OverrideFixedWorldOrientation = '2'}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = 2}", false, 1},
        {"sandbox = {OverrideFixedWorldOrientation = '2'}", true, 2},
        {"sandbox = {OverrideFixedWorldOrientation = 2.7}", true, 2},
        {"sandbox = 5", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        ASSERT_EQ(Lua(std::string("sandbox = nil ") + row.set), 0) << error;
        if (row.withStation && !station->IsValid()) {
            ASSERT_TRUE(oe.AddObject(station, false));
            oe.Update();
        }
        float out[9];
        ComputeFixedWorldOrientation(out, in);
        if (row.expect == 1) {
            ExpectRows(out, in, "copy", 0.0f);
        } else if (row.expect == 0) {
            // Up the world's up, forward the heading level with the horizon.
            const float h = std::sqrt(in[6] * in[6] + in[8] * in[8]);
            const float want[9] = {in[8] / h, 0, -in[6] / h, 0, 1, 0, in[6] / h, 0, in[8] / h};
            ExpectRows(out, want, "level", 1e-6f);
        } else {
            // Up the station's up; right = n(up x level forward); forward = n(right x up).
            const float h = std::sqrt(in[6] * in[6] + in[8] * in[8]);
            const float* sm = station->GetRotationMatrix();
            const gvector f(in[6] / h, 0, in[8] / h), up(sm[3], sm[4], sm[5]);
            EXPECT_NEAR(up.x, 1.0f, 1e-5f);
            const gvector right = Normalize(CrossProduct(up, f));
            const gvector fwd = Normalize(CrossProduct(right, up));
            const float want[9] = {right.x, right.y, right.z, up.x, up.y, up.z, fwd.x, fwd.y, fwd.z};
            ExpectRows(out, want, "upright to the station", 1e-5f);
        }
    }
    // A station of radius 180 or more is not taken.
    ASSERT_EQ(Lua("sandbox = {OverrideFixedWorldOrientation = 2}"), 0) << error;
    station->shape.radius = 180.0f;
    float out[9];
    ComputeFixedWorldOrientation(out, in);
    ExpectRows(out, in, "too large: as for 1", 0.0f);
    oe.Clear();
    SetObjectEngine(nullptr);
}

TEST_F(CameraFixture, RecentringNeedsHeadLookAndTheScriptsRecentreWithTheAttachedOrientation)
{
    float tilted[9];
    QuaternionToMatrix3x3(tilted, quaternion(0, 0.5f, 0, std::sqrt(0.75f)));
    RecenterHeadLook(tilted);
    EXPECT_EQ(IsRecenterRequested(), 0);
    float out[9];
    EXPECT_FALSE(GetFixedWorldOrientation(out));

    // Mode 1 with a turned ship: the attached orientation is the ship's; OVR's mode 3 turns the
    // fixed-world head look on and recentres on it.
    ship->Pose(gvector(0, 0, 0), quaternion(0, 0.5f, 0, std::sqrt(0.75f)));
    SetCameraMode(&g_cameraRecord, 1, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    SetRecenterRequested(0);
    lua_register(L, "SetHeadMouseLookMode", LuaOVRSetHeadMouseLookMode);
    ASSERT_EQ(Lua("SetHeadMouseLookMode(3)"), 0) << error;
    EXPECT_EQ(GetFixedWorldHeadLookFlag(), 1);
    EXPECT_EQ(IsRecenterRequested(), 1);
    ASSERT_TRUE(GetFixedWorldOrientation(out));
    ExpectRows(out, ship->GetRotationMatrix(), "recentred on the ship", 1e-6f);
    // Mode 0 (and the input manager's mode 0): no recentre.
    SetRecenterRequested(0);
    ASSERT_EQ(Lua("SetHeadMouseLookMode(0)"), 0) << error;
    EXPECT_EQ(IsRecenterRequested(), 0);
}

// ---- the listener ----

TEST_F(CameraFixture, TheListenerMovesWithTheShipAndStandsStillInACinematic)
{
    ship->Pose(gvector(4, 5, 6), quaternion());
    ship->velocity = gvector(3, -4, 12);
    SetCameraMode(&g_cameraRecord, 1, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    const ZRSupervisor::Listener& l = sup->GetListener();
    EXPECT_TRUE(l.position == gvector(4, 5, 6));
    EXPECT_TRUE(l.velocity == gvector(3, -4, 12));
    // In any mode: the chase view too.
    SetCameraMode(&g_cameraRecord, 3, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(l.velocity == gvector(3, -4, 12));
    EXPECT_TRUE(l.position == g_cameraRecord.listenerPosition);

    struct Still : Cinematic {
        bool Update(int, CameraRecord* r) override
        {
            r->listenerPosition = gvector(-1, -2, -3);
            return true;
        }
    };
    RunCinematic(new Still);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(l.velocity == gvector(0, 0, 0));
    EXPECT_TRUE(l.position == gvector(-1, -2, -3));
    StopCinematic();

    NoShip();
    SetCameraMode(&g_cameraRecord, 5, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(l.velocity == gvector(0, 0, 0));
}

// ---- the station camera and the scripts' functions ----

struct StationCamera : CameraFixture {
    ObjectEngine oe;
    void SetUp() override
    {
        CameraFixture::SetUp();
        SetObjectEngine(&oe);
        OpenGame();
    }
    void TearDown() override
    {
        ReleaseCameraTarget();
        oe.Clear();
        CameraFixture::TearDown();
    }
    // An object of the engine at node 2 with the given id.
    FakeObject* Add(uint16_t id, const gvector& p, const quaternion& q, float radius)
    {
        auto* o = new FakeObject;
        o->SetID(MakeID(2, id));
        o->Pose(p, q);
        o->shape.radius = radius;
        EXPECT_TRUE(oe.AddObject(o, false));
        oe.Update();
        added.push_back(o);
        return o;
    }
    std::vector<FakeObject*> added;
    const float* Stored() { return GetStationCameraOrientation(); }
};

TEST_F(StationCamera, AZeroOffsetGivesTheZeroFrameAtTheBasePoint)
{
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(1, 2, 3), 0, 0, false, gvector(0, 0, 0))"), 0) << error;
    EXPECT_EQ(GetCameraTarget(), nullptr);
    EXPECT_TRUE(GetStationCameraPosition() == gvector(1, 2, 3));
    const float zero[9] = {};
    ExpectRows(Stored(), zero, "zero frame", 0.0f);
    EXPECT_EQ(GetCameraMode(), 5) << "the set-up does not change the mode";
    // Mode 7 shows it as stored.
    SetCameraMode(&g_cameraRecord, 7, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(g_cameraRecord.viewPosition == gvector(1, 2, 3));
    ExpectRows(g_cameraRecord.orientation, zero, "record", 0.0f);
}

TEST_F(StationCamera, ATargetHoldsTheCameraAtLeastItsRadiusAwayAndTurnsWithIt)
{
    for (float radius : {300.0f, 800.0f}) {
        SCOPED_TRACE(radius);
        FakeObject* t = Add(radius == 300 ? 9 : 10, gvector(100, 0, 0), quaternion(), radius);
        ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 2, " + std::to_string(radius == 300 ? 9 : 10) +
                      ", false)"),
                  0)
            << error;
        EXPECT_EQ(GetCameraTarget(), t);
        const float want = radius == 300 ? 500.0f : 800.0f;
        EXPECT_NEAR(Len(GetStationCameraPosition()), want, 1e-2f);

        SetCameraMode(&g_cameraRecord, 7, false);
        UpdateCamera(&g_cameraRecord, 0.05f);
        const gvector w = g_cameraRecord.viewPosition - t->position;
        EXPECT_NEAR(Len(w), want, 1e-2f);
        // It looks at the target.
        const gvector f(g_cameraRecord.orientation[6], g_cameraRecord.orientation[7], g_cameraRecord.orientation[8]);
        EXPECT_NEAR(DotProduct(f, Normalize(w)), -1.0f, 1e-5f);
        // The target turns a quarter about y: the camera turns with it.
        const gvector o = GetStationCameraPosition();
        t->scene.orientation = quaternion(0, std::sin(0.785398f), 0, std::cos(0.785398f));
        UpdateCamera(&g_cameraRecord, 0.05f);
        const gvector w2 = g_cameraRecord.viewPosition - t->position;
        // Its rows are now (0, 0, 1), (0, 1, 0), (-1, 0, 0).
        EXPECT_NEAR(w2.x, -o.z, 1e-2f);
        EXPECT_NEAR(w2.z, o.x, 1e-2f);
        EXPECT_NEAR(w2.y, o.y, 1e-2f);
    }
}

TEST_F(StationCamera, FixedWithAnObjectIsAnOffsetInItsAxes)
{
    FakeObject* t = Add(4, gvector(0, 50, 0), quaternion(0, 0, std::sin(0.785398f), std::cos(0.785398f)), 20);
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(10, 0, 0), 2, 4, false, gvector(0, 0, 9), true)"), 0) << error;
    EXPECT_EQ(GetCameraTarget(), t);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectRows(Stored(), identity, "identity", 0.0f);
    EXPECT_TRUE(GetStationCameraPosition() == gvector(10, 0, 0));
    SetCameraMode(&g_cameraRecord, 7, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    // The object's right is (0, -1, 0) after a quarter turn about z.
    EXPECT_NEAR(g_cameraRecord.viewPosition.x, 0, 1e-4f);
    EXPECT_NEAR(g_cameraRecord.viewPosition.y, 40, 1e-4f);
    // A new set-up shows the previous target's model again.
    t->shown.clear();
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, 0, 9), true)"), 0) << error;
    ASSERT_EQ(t->shown.size(), 1u);
    EXPECT_EQ(t->shown[0], 1);
    EXPECT_EQ(GetCameraTarget(), nullptr);
    // Mode 7 without a target: the stored position in the world.
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(g_cameraRecord.viewPosition == gvector(0, 0, 0));
}

TEST_F(StationCamera, WithoutAReferenceEachSetUpTakesThePreviousUp)
{
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, -10, 10))"), 0) << error;
    const float k = std::sqrt(0.5f);
    EXPECT_NEAR(Stored()[3], 0, 1e-6f);
    EXPECT_NEAR(Stored()[4], k, 1e-6f);
    EXPECT_NEAR(Stored()[5], k, 1e-6f);
    EXPECT_NEAR(GetStationCameraPosition().y, -10, 1e-4f);
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(5, 5, 5), 0, 0, false, gvector(10, 0, 0))"), 0) << error;
    // Forward (-1, 0, 0) with the up hint (0, k, k): the up stays (0, k, k), not (0, 1, 0).
    const float want[9] = {0, -k, k, 0, k, k, -1, 0, 0};
    ExpectRows(Stored(), want, "chained", 1e-6f);
    EXPECT_TRUE(GetStationCameraPosition() == gvector(15, 5, 5));
}

TEST_F(StationCamera, ANavigationReferenceGivesTheBasePointAndTheUp)
{
    // A station turned a quarter about x: right (1, 0, 0), up (0, 0, -1), forward (0, 1, 0).
    const quaternion q(std::sin(0.785398f), 0, 0, std::cos(0.785398f));
    FakeObject* station = Add(3, gvector(0, 0, 1000), q, 150);
    station->radarKind = 11;
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, 0, 100))"), 0) << error;
    // d = (0, 0, 1) becomes -F = (0, -1, 0): 100 from the station along the world's -y.
    const gvector p = GetStationCameraPosition();
    EXPECT_NEAR(p.x, 0, 1e-3f);
    EXPECT_NEAR(p.y, -100, 1e-3f);
    EXPECT_NEAR(p.z, 1000, 1e-3f);
    EXPECT_NEAR(Stored()[7], 1, 1e-5f) << "looks back at the station";
    EXPECT_NEAR(Stored()[5], -1, 1e-5f) << "with the station's up";
    // Above: 200 along the station's up, looking against its forward.
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, true)"), 0) << error;
    const gvector a = GetStationCameraPosition();
    EXPECT_NEAR(a.z, 800, 1e-3f);
    EXPECT_NEAR(a.y, 0, 1e-3f);
    EXPECT_NEAR(Stored()[7], -1, 1e-5f);
    EXPECT_NEAR(Stored()[5], -1, 1e-5f) << "its up";
    // A reference of radius 180 or more is not one.
    station->shape.radius = 180;
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(7, 0, 0), 0, 0, true, gvector(0, 0, 2))"), 0) << error;
    EXPECT_TRUE(GetStationCameraPosition() == gvector(7, 0, 2));
}

TEST_F(StationCamera, SetCameraModeMapsNotifiesAndKeepsTheHeadLookOnlyDuringTheCall)
{
    g_gameSettings.flightCameraMode = 1;
    input->SetInputMode(false);
    ASSERT_EQ(Lua("Game.SetCameraMode(1, nil, false)"), 0) << error;
    EXPECT_EQ(GetCameraMode(), 2);
    EXPECT_FALSE(input->HasFocus());
    ASSERT_EQ(Lua("Game.SetCameraMode(1)"), 0) << error;
    EXPECT_TRUE(input->HasFocus()) << "notify unless argument 3 is false";
    g_gameSettings.flightCameraMode = 2;
    input->SetInputMode(false);
    ASSERT_EQ(Lua("Game.SetCameraMode(1, true, 0)"), 0) << error;
    EXPECT_EQ(GetCameraMode(), 3);
    EXPECT_TRUE(input->HasFocus()) << "0 is not a boolean false";
    g_gameSettings.flightCameraMode = 0;
    ASSERT_EQ(Lua("Game.SetCameraMode(4)"), 0) << error;
    EXPECT_EQ(GetCameraMode(), 4);

    // Keep-head-look reaches the cockpit entry and is cleared after the call.
    SetFixedWorldHeadLookFlag(1);
    SetCameraMode(&g_cameraRecord, 1, false);
    float before[9];
    GetFixedWorldOrientation(before);
    SetRecenterRequested(0);
    ship->Pose(gvector(), quaternion(0, 0.6f, 0, 0.8f));
    ASSERT_EQ(Lua("Game.SetCameraMode(1, true)"), 0) << error;
    EXPECT_EQ(IsRecenterRequested(), 0);
    EXPECT_EQ(GetKeepHeadLookFlag(), 0);
    ASSERT_EQ(Lua("Game.SetCameraMode(1, 1)"), 0) << error;
    EXPECT_EQ(IsRecenterRequested(), 1) << "a non-boolean does not keep it";

    // The stored mode, also while a cinematic runs.
    struct Still : Cinematic {
        bool Update(int, CameraRecord*) override { return true; }
    };
    SetCameraMode(&g_cameraRecord, 4, false);
    RunCinematic(new Still);
    ASSERT_EQ(Lua("assert(Game.GetCameraMode() == 4)"), 0) << error;
    EXPECT_EQ(GetEffectiveCameraMode(), 0);
    StopCinematic();
}

TEST_F(StationCamera, SetListenerIsOverwrittenByTheNextCameraFrame)
{
    ASSERT_EQ(Lua("Game.SetListener(gvector(1, 2, 3), gvector(0, 0, 9), quaternion(0, 0, 1, 0))"), 0) << error;
    const ZRSupervisor::Listener& l = sup->GetListener();
    EXPECT_TRUE(l.position == gvector(1, 2, 3));
    EXPECT_TRUE(l.velocity == gvector(0, 0, 9));
    // quaternion(w, x, y, z) = (0, 0, 1, 0): a half turn about y.
    const float half[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    ExpectRows(l.orientation, half, "R(q)", 1e-6f);
    SetCameraMode(&g_cameraRecord, 8, false);
    UpdateCamera(&g_cameraRecord, 0.05f);
    EXPECT_TRUE(l.position == gvector(0, 0, 0));
    EXPECT_TRUE(l.velocity == gvector(0, 0, 0));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectRows(l.orientation, identity, "identity", 0.0f);
}

TEST_F(StationCamera, WrongArgumentsNameTheExpectedClass)
{
    struct Row {
        const char* call;
        const char* expected;
    };
    const Row rows[] = {
        {"Game.SetupStationCamera(5, 0, 0, false)", "gvector"},
        {"Game.SetupStationCamera(nil, 0, 0, false)", "gvector"},
        {"Game.SetupStationCamera(gvector(0, 0, 0), 'x', 0, false)", "number"},
        {"Game.SetListener(quaternion(0, 0, 0, 1), gvector(0, 0, 0), quaternion(0, 0, 0, 1))", "gvector"},
        {"Game.SetListener(gvector(0, 0, 0), 1, quaternion(0, 0, 0, 1))", "gvector"},
        {"Game.SetListener(gvector(0, 0, 0), gvector(0, 0, 0), gvector(0, 0, 0))", "quaternion"},
        {"Game.SetListener(gvector(0, 0, 0), gvector(0, 0, 0))", "quaternion"},
        {"Game.SetCameraMode('one')", "number"},
    };
    for (const Row& row : rows) {
        ASSERT_NE(Lua(row.call), 0) << row.call;
        EXPECT_NE(error.find(row.expected), std::string::npos) << row.call << ": " << error;
    }
    // A fifth argument that is not a gvector is no offset: the random direction at 500.
    ASSERT_EQ(Lua("Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, 7, true)"), 0) << error;
    EXPECT_NEAR(Len(GetStationCameraPosition()), 500.0f, 1e-2f);
}

}  // namespace
