// The cinematics by type and class: what the manager's start leaves running and which flags
// it sets, the scripts' functions, and each class's duration, messages to the ship, motion,
// camera, field of view and screen fade, driven with explicit times and a stub ship.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdarg>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "addons/shipitem.h"
#include "backgrounds/skyobjects.h"
#include "client/view/camera.h"
#include "client/view/cinematicclasses.h"
#include "client/view/cinematics.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/luafunctions.h"
#include "client/tests/framefixture.h"
#include "client/tests/luatablestest.h"
#include "client/tests/silentsound.h"
#include "commonlua/luastate.h"
#include "items/inventoryitem.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "oe/paramtable.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

namespace {

// Takes row r of a 3x3 matrix stored row by row, so r = 2 reads m[6], m[7] and m[8]. In the object
// and camera matrices here, row 0 is right, row 1 is up and row 2 is forward.
gvector Row(const float* m, int r) { return gvector(m[3 * r], m[3 * r + 1], m[3 * r + 2]); }

::testing::AssertionResult Near(const gvector& a, const gvector& b, float tolerance = 1e-3f)
{
    // The tolerance applies to each component separately and includes its limit. A NaN in either
    // vector fails every comparison it takes part in, so it ends up as a failure and not as a
    // match.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// The axis must have unit length, or the result is not a unit quaternion. A quarter turn about y
// gives s = sin(0.785) = 0.707 and so (0, 0.707, 0, 0.707).
void QuaternionFromAxisAngle(quaternion& q, const gvector& axis, float angle)
{
    const float s = std::sin(angle / 2);
    q = quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}

// Turns the object about its own forward axis (right and up turn, forward stays).
void Roll(Object* o, float angle)
{
    float m[9];
    std::memcpy(m, o->GetRotationMatrix(), sizeof m);
    const gvector R = Row(m, 0), U = Row(m, 1);
    // A rotation within the plane of right and up: both new rows stay perpendicular to each other
    // and keep their length, so the result is still a rotation matrix. At angle 0 it gives back R
    // and U.
    const gvector r = R * std::cos(angle) + U * std::sin(angle), u = U * std::cos(angle) - R * std::sin(angle);
    const float n[9] = {r.x, r.y, r.z, u.x, u.y, u.z, m[6], m[7], m[8]};
    // The quaternion is what the object stores, so the rolled matrix is converted back to it. The
    // caches must be dropped afterwards, or GetRotationMatrix could still return the rows from
    // before the roll.
    Matrix3x3ToQuaternion(o->orientation, n);
    o->InvalidateCaches();
}

// A ship that records the messages the cinematics send it: 1 (shown), 76 (invulnerability)
// and 57 (its scene object, placed apart from the ship's own position).
struct StubShip : Object {
    StubShip()
    {
        AddRef();  // the test's own reference
        // Marks the object as part of the world. Tests set this to 0 to play a ship that leaves,
        // upon which a cinematic is expected to release its reference at the next Update.
        valid = 1;
        position = gvector(-50, -50, -50);  // never read: the scene object's place counts
        // Turned a quarter about y and a little about x: no axis lies along a world axis.
        quaternion qy, qx;
        QuaternionFromAxisAngle(qy, gvector(0, 1, 0), 1.5707963f);
        QuaternionFromAxisAngle(qx, gvector(1, 0, 0), 0.3f);
        orientation = qx * qy;
        InvalidateCaches();
        // Lies (150, 70, 20) away from the ship's own position, far beyond any tolerance used
        // here, so a cinematic that read the wrong place would fail the camera checks.
        scene.position = gvector(100, 20, -30);
        // With this radius the third-person cameras are expected 50 to the ship's right. It is
        // also below 100, where leaving a station uses its fixed distance.
        shape.radius = 10.0f;
    }
    ~StubShip() override { valid = 0; }
    // Each case must read exactly the argument type its message carries, since a va_list has no
    // type checks. A return of 1 means the message was answered.
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        case 1:
            // A flag passed through variable arguments arrives as an int, so it is read as one.
            shown.push_back(va_arg(args, int));
            return 1;
        // Hands out the address of a member, so the scene object lives just as long as the ship
        // and the receiver must not free it.
        case 57:
            *va_arg(args, ZR3DObject**) = &scene;
            return 1;
        case 76:
            // The seconds come by pointer. A float passed directly through variable arguments
            // would be widened to double and would have to be read as such.
            invulnerable.push_back(*va_arg(args, const float*));
            return 1;
        }
        // No argument has been taken from the list on this path, so the base class reads it from
        // the start.
        return Object::Do(code, args);
    }
    // Gives up the reference taken in the constructor. The pointer must not be used afterwards
    // unless someone else still holds the ship.
    void Drop() { Release(); }
    gvector R() { return Row(GetRotationMatrix(), 0); }
    gvector U() { return Row(GetRotationMatrix(), 1); }
    gvector F() { return Row(GetRotationMatrix(), 2); }
    // One entry per message, so comparing with {1} or {0} checks both the value and that it was
    // sent exactly once.
    std::vector<int> shown;
    std::vector<float> invulnerable;
    ZR3DObject scene;
};

// One second of a 16-bit mono tone for the station's sounds.
void WriteTone(const char* path)
{
    std::string d;
    // Appends the lowest byte first, as the WAV format wants, whatever the byte order of the
    // machine: 8000 is 0x1F40 and is written as 40 1F 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        d += char(v);
        d += char(v >> 8);
    };
    const uint32_t frames = 8000;
    d += "RIFF";
    // The RIFF size counts what follows this field: 36 bytes of headers and 16000 bytes of samples
    // make 16036, and the whole file is 8 bytes longer.
    u32(36 + frames * 2);
    d += "WAVEfmt ";
    // The format block is 16 bytes long: uncompressed PCM, one channel, 8000 frames a second,
    // 16000 bytes a second, 2 bytes a frame, 16 bits a sample. The byte rate must stay the product
    // of the frame rate and the frame size.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    d += "data";
    u32(frames * 2);
    // A square wave with a period of 40 samples, which at 8000 a second is 200 Hz. The casts keep
    // the bit pattern of the negative half, so -8000 is written in two's complement.
    for (uint32_t i = 0; i < frames; i++) u16(uint16_t(int16_t((i % 40) < 20 ? 8000 : -8000)));
    // Binary mode keeps bytes that look like line ends from being translated. The temporary stream
    // closes at the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << d;
}

// Gives each test a fresh Lua state with the Game table, a reset camera and, on request, a
// controlled stub ship. Cinematics, fades and view flags are globals that outlive a test, so the
// destructor puts them back.
struct CinematicsFixture : FrameFixture {
    CinematicsFixture()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Stands in for the scripts' end handler and counts its calls, so a test can tell a
        // cinematic that ran out from one that was stopped or replaced.
        EXPECT_EQ(luaL_dostring(L, "finished = 0 function CinematicFinished() finished = finished + 1 end"), 0);
        RegisterClientLuaTable(L, "Game");
        g_luaState = L;
        ResetCameraState();
        g_gameSettings.fov = 75.0f;
    }
    ~CinematicsFixture() override
    {
        // The cinematic goes first, while the Lua state and the ship it may hold still exist. The
        // controlled item is let go next, and the test's own reference to the ship comes last.
        StopCinematic();
        StopScreenFade();
        ReleaseControlledShip();
        SetDoFirstPersonCinematics(0);
        SetFixedWorldHeadLookFlag(0);
        g_vrMode = 0;
        // Cleared before the state is closed, so that the global never points to a closed state.
        g_luaState = nullptr;
        lua_close(L);
        ResetCameraState();
        if (ship)
            ship->Drop();
    }
    int Finished()
    {
        lua_getglobal(L, "finished");
        // lua_tointeger gives 0 for a value that is not a number. The pop leaves the Lua stack as
        // it was, so this can be called between other script calls.
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    // Runs a chunk and turns its outcome into text: "true" or "false" for a boolean as last
    // result, an empty string for other results, and "error: " with the message if it fails.
    std::string Run(const char* chunk)
    {
        if (luaL_dostring(L, chunk)) {
            // The message is copied before the stack is cleared, because Lua may free its own
            // string once nothing refers to it.
            std::string e = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + e;
        }
        std::string out = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "";
        lua_settop(L, 0);
        return out;
    }
    // The stub ship as the controlled ship.
    StubShip* Control()
    {
        // The constructor's reference belongs to the fixture and the one added below to the item,
        // which is why tests expect a count of 2 once no cinematic holds the ship.
        ship = new StubShip;
        auto* item = new ShipItem(1, ParameterTable());
        item->m_classType = kItemClassShip;
        ship->AddRef();  // the item's reference
        item->m_ship = ship;
        SetControlledShip(ItemRef::New(item).Detach());
        return ship;
    }
    // The alpha the screen fade draws after that many seconds (negative: none drawn).
    float FadeAlphaAt(float seconds)
    {
        // Sets the fade's clock directly instead of waiting, so a ramp can be sampled at any point
        // and in any order.
        SetScreenFadeElapsed(seconds);
        return DrawScreenFade(gl, 1);
    }
    lua_State* L = nullptr;
    StubShip* ship = nullptr;
};

}  // namespace

// ---- the manager ----

TEST_F(CinematicsFixture, StartByTypeLeavesItsCinematicAndFlags)
{
    // Types 0 to 7 are scenes in space, 100, 101 and 201 are menus. Type 200 runs nothing but sets
    // the station sound flag. The last three are unknown types, which still end the running
    // cinematic and bring the flags to their plain values.
    const struct {
        int type;
        bool runs, menu;
        int spaceView, stationSound, exitStation;
        bool listenerAway;
    } cases[] = {
        {0, true, false, 1, 0, 0, false},   {1, true, false, 1, 0, 0, false},  {2, true, false, 1, 0, 0, false},
        {3, true, false, 1, 0, 0, false},   {4, true, false, 1, 0, 1, false},  {5, true, false, 1, 0, 0, false},
        {6, true, false, 1, 0, 0, false},   {7, true, false, 1, 0, 0, false},  {100, true, true, 1, 0, 0, true},
        {101, true, true, 0, 0, 0, true},   {200, false, false, 1, 1, 0, false}, {201, true, true, 0, 1, 0, false},
        {8, false, false, 1, 0, 0, false},  {-1, false, false, 1, 0, 0, false}, {202, false, false, 1, 0, 0, false},
    };
    Control();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Every start begins from a running cinematic with the flags the other way.
        RunCinematic(new StartMenuCinematic(0));
        // With these values, a row that expects space view 1, station sound 0 or exit station 0
        // can pass only if the start itself wrote the flag.
        SetSpaceViewFlag(0);
        SetStationSceneSoundFlag(1);
        SetExitStationFlag(1);
        // An identity orientation. Only the listener's position is checked below, and (1, 2, 3)
        // marks one that the start did not touch.
        const float zero[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        sup->SetListener(gvector(1, 2, 3), gvector(0, 0, 0), zero);
        StartCinematic(c.type);
        EXPECT_EQ(IsCinematicRunning(), c.runs);
        if (c.runs) {
            EXPECT_EQ(GetRunningCinematic()->IsMenuScene(), c.menu);
        }
        EXPECT_EQ(GetSpaceViewFlag(), c.spaceView);
        EXPECT_EQ(GetStationSceneSoundFlag(), c.stationSound);
        // Reading the flag this way also clears it, so each row begins without a leftover from the
        // one before.
        EXPECT_EQ(TakeExitStationFlag(), c.exitStation != 0);
        EXPECT_TRUE(Near(sup->GetListener().position, c.listenerAway ? gvector(1e6f, 1e6f, 1e6f) : gvector(1, 2, 3)));
        EXPECT_EQ(GetCameraMode(), 5) << "third person keeps the camera mode";
        StopCinematic();
    }
    EXPECT_EQ(Finished(), 0) << "a replaced or stopped cinematic never tells the scripts";
    // The classes hold the controlled ship, except the wormhole's inside and the menus.
    const struct {
        int type;
        bool holds;
    } holds[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true},
                 {100, false}, {201, false}};
    // Each start replaces the previous cinematic with no stop between them. The reference count
    // after the loop thus shows that every replaced one let go of the ship.
    for (const auto& h : holds) {
        StartCinematic(h.type);
        EXPECT_EQ(GetRunningCinematic()->GetObject() == ship, h.holds) << h.type;
    }
    StopCinematic();
    EXPECT_EQ(ship->GetRefCount(), 2) << "the test's and the item's";
}

TEST_F(CinematicsFixture, FirstPersonSetsCameraModeZeroAndVRForcesIt)
{
    // Begins with a mode other than 0, so the checks below see a change made by the start.
    SetCameraMode(&g_cameraRecord, 3, false);
    ASSERT_EQ(Run("Game.SetDoFirstPersonCinematics(true) return Game.GetDoFirstPersonCinematics()"), "true");
    Run("Game.StartCinematic(1)");
    EXPECT_EQ(GetCameraMode(), 0);
    EXPECT_EQ(GetEffectiveCameraMode(), 0);
    Run("Game.StopCinematic()");
    EXPECT_EQ(GetCameraMode(), 0) << "no mode handler comes back until the scripts set one";
    g_vrMode = 1;
    // While VR is on, the getter answers true although the script just asked for false. The
    // request is kept all the same: with VR off again, the next call reports false.
    EXPECT_EQ(Run("Game.SetDoFirstPersonCinematics(false) return Game.GetDoFirstPersonCinematics()"), "true");
    g_vrMode = 0;
    EXPECT_EQ(Run("return Game.GetDoFirstPersonCinematics()"), "false");
}

TEST_F(CinematicsFixture, ScriptFunctionsEdgeCases)
{
    // A missing argument and nil both count as no type: no script error, and nothing runs.
    EXPECT_EQ(Run("Game.StartCinematic() return Game.IsCinematicRunning()"), "false");
    EXPECT_EQ(Run("Game.StartCinematic(nil) return Game.IsCinematicRunning()"), "false");
    EXPECT_EQ(Run("Game.StartCinematic(1.9) return Game.IsCinematicRunning()"), "true");
    EXPECT_NE(dynamic_cast<DeathCinematic*>(GetRunningCinematic()), nullptr) << "1.9 is type 1";
    // Finding "error:" at position 0 means that the text starts with it, so the string argument
    // raised a Lua error.
    EXPECT_EQ(Run("Game.StartCinematic('x')").rfind("error:", 0), 0u);
    EXPECT_NE(dynamic_cast<DeathCinematic*>(GetRunningCinematic()), nullptr) << "a bad argument changes nothing";
    // 200 while one runs: none runs, the station sound flag is set.
    EXPECT_EQ(Run("Game.StartCinematic(200) return Game.IsCinematicRunning()"), "false");
    EXPECT_EQ(GetStationSceneSoundFlag(), 1);
    // The menu question asks the running scene and changes nothing.
    Run("Game.StartCinematic(100) Game.SetSustainedPerformanceMode(true)");
    EXPECT_TRUE(IsCinematicRunning());
    // The same call with no cinematic running, and with a number in place of a boolean: it must
    // neither fail nor start anything.
    Run("Game.StopCinematic() Game.SetSustainedPerformanceMode(1)");
    EXPECT_EQ(Run("return Game.IsCinematicRunning()"), "false");
}

TEST_F(CinematicsFixture, NumbersNoIntegerHoldsAreRefused)
{
    Run("Game.StartCinematic(1)");
    // 2^31 is one above the largest 32-bit integer and -2^31 - 1 is one below the smallest. 0 / 0
    // gives NaN and 1 / 0 infinity. -2^63 would fit 64 bits but not 32.
    for (const char* type : {"2^31", "-2^31 - 1", "0 / 0", "1 / 0", "-2^63"}) {
        const std::string chunk = std::string("Game.StartCinematic(") + type + ")";
        EXPECT_NE(Run(chunk.c_str()).find("number out of range"), std::string::npos) << chunk;
        // The number is checked before the running cinematic is touched, so the type 1 scene
        // survives every refused call.
        EXPECT_NE(dynamic_cast<DeathCinematic*>(GetRunningCinematic()), nullptr) << chunk << " changes nothing";
    }
}

TEST_F(CinematicsFixture, EndingByItselfTellsTheScriptsOnceAndSetsTheExitStationFlag)
{
    Control();
    StartCinematic(4);
    // Takes the flag set by the start, so that finding it set again at the end can only come from
    // the cinematic's end.
    ASSERT_TRUE(TakeExitStationFlag());
    CameraRecord record;
    EXPECT_TRUE(UpdateCinematic(&record, 1000));
    // The limit of 2000 ms is inclusive: at 2000 the scene still runs, at 2001 it is over.
    EXPECT_TRUE(UpdateCinematic(&record, 2000));
    EXPECT_EQ(Finished(), 0);
    EXPECT_TRUE(UpdateCinematic(&record, 2001)) << "the frame it ends in still uses its camera";
    EXPECT_FALSE(IsCinematicRunning());
    EXPECT_EQ(Finished(), 1);
    EXPECT_TRUE(TakeExitStationFlag()) << "its Stop sets the flag again";
    // Once it has ended there is no camera to supply, and a further update must not call the
    // scripts a second time.
    EXPECT_FALSE(UpdateCinematic(&record, 2002));
    EXPECT_EQ(Finished(), 1);
    EXPECT_EQ(ship->GetRefCount(), 2);
}

TEST_F(CinematicsFixture, StormSpinsTheShipOnlyInThirdPerson)
{
    Control();
    // Starting from no spin, a length of 1 afterwards can only come from the cinematic.
    ship->angvelocity = gvector(0, 0, 0);
    StartCinematic(7);
    EXPECT_NEAR(Length(ship->angvelocity), 1.0f, 1e-4f) << "a random unit spin";
    ship->angvelocity = gvector(0, 0, 0);
    // Type 6 is the control case: it must leave the spin alone, as must type 7 in first person.
    StartCinematic(6);
    EXPECT_EQ(ship->angvelocity, gvector(0, 0, 0));
    SetDoFirstPersonCinematics(1);
    StartCinematic(7);
    EXPECT_EQ(ship->angvelocity, gvector(0, 0, 0));
}

// ---- the ship cinematics ----

namespace {

// What one ship cinematic is expected to do. Both the third-person and the first-person test walk
// through these rows, so a changed duration, fade or message of a class is changed here once.
struct ShipRow {
    const char* name;
    // Builds the cinematic for a ship, which may be null, and a start time in milliseconds. The
    // caller owns the result.
    std::function<Cinematic*(Object*, int)> make;
    int third, first;                // durations
    std::vector<float> invulnerable;  // the messages 76 in order
    // The camera stands r to the right, 0.2 r up and k r along forward: -1 puts it behind the
    // ship, 4 well ahead of it.
    float k;                          // camera offset along forward, in r
    bool refreshUp;
    // Alpha at the start and end of the first-person fade. From -1 to 1 it stays undrawn for the
    // first half and then darkens to full, and 1 to -1 is the reverse.
    float fadeFrom, fadeTo;  // equal: none
    int fov;                 // 0 unchanged, 1 widens, 2 narrows
    bool recentre;
};

const std::vector<ShipRow>& ShipRows()
{
    // Built once at the first call and kept until the program ends, so the returned reference
    // stays good.
    static const std::vector<ShipRow> rows = {
        {"EnterWormhole", [](Object* o, int t) { return new EnterWormholeCinematic(o, t); }, 5000, 2500, {10.0f},
         -1, false, -1, 1, 1, false},
        {"ExitWormhole", [](Object* o, int t) { return new ExitWormholeCinematic(o, t); }, 4500, 2250,
         {10.0f, 6.5f}, 4, true, 1, -1, 2, true},
        {"ExitStation", [](Object* o, int t) { return new ExitStationCinematic(o, t); }, 2000, 2000, {10.0f, 4.0f},
         1, true, 0, 0, 0, true},
        {"JumpOut", [](Object* o, int t) { return new JumpOutCinematic(o, t); }, 2500, 1250, {10.0f}, -1, false, -1,
         1, 1, false},
        {"JumpDestination", [](Object* o, int t) { return new JumpDestinationCinematic(o, t); }, 2500, 1500,
         {10.0f, 4.5f}, 4, true, 1, -1, 2, true},
        {"JumpDestinationStorm", [](Object* o, int t) { return new JumpDestinationStormCinematic(o, t); }, 2500, 1500,
         {10.0f, 4.5f}, 4, true, 1, -1, 2, true},
    };
    return rows;
}

}  // namespace

TEST_F(CinematicsFixture, ShipCinematicsInThirdPerson)
{
    for (const ShipRow& row : ShipRows()) {
        SCOPED_TRACE(row.name);
        // No class uses a duration of 99 seconds, so finding it unchanged later proves that no new
        // fade was started.
        StartScreenFade(0.25f, 0.25f, 99.0f);  // what was there before
        StubShip* s = new StubShip;
        s->angvelocity = gvector(0.5f, 0, 0);
        const gvector P = s->scene.position, R = s->R(), U = s->U(), F = s->F();
        // Not zero, so a cinematic that took the given time as its elapsed time would end too
        // early: EnterWormhole must still run at 6000.
        const int start = 1000;
        std::unique_ptr<Cinematic> c(row.make(s, start));
        EXPECT_EQ(s->invulnerable, row.invulnerable);
        EXPECT_EQ(s->shown, (std::vector<int>{1}));
        const bool station = std::string(row.name) == "ExitStation";
        EXPECT_EQ(s->angvelocity, station ? gvector(0.5f, 0, 0) : gvector(0, 0, 0)) << "the spin stops";
        EXPECT_EQ(GetScreenFadeDuration(), 99.0f) << "no fade in third person";
        // Five times the radius of 10, or the fixed distance for a station. EnterWormhole's camera
        // is thus 50 right, 10 up and 50 behind.
        const float r = station ? 11.3879f : 50.0f;
        const gvector camera = P + R * r + U * (0.2f * r) + F * (row.k * r);
        EXPECT_TRUE(Near(c->GetPosition(), camera));
        CameraRecord record;
        for (int at : {0, row.third / 2, row.third}) {
            // Set again each time round, since Update writes into the record and a value from the
            // last round could hide a change.
            record.fov = 75.0f;
            EXPECT_TRUE(c->Update(start + at, &record)) << at;
            EXPECT_TRUE(Near(record.viewPosition, camera)) << "the camera turns but never moves";
            EXPECT_TRUE(Near(record.listenerPosition, camera));
            EXPECT_TRUE(Near(Row(record.orientation, 2), Normalize(P - camera))) << at;
            EXPECT_NEAR(DotProduct(Row(record.orientation, 1), Row(record.orientation, 2)), 0.0f, 1e-4f);
            EXPECT_EQ(record.fov, 75.0f);
        }
        // The ship rolls: the exit and destination cinematics take its new up as the hint.
        const gvector oldUp = Row(record.orientation, 1);
        Roll(s, 1.2f);
        // The time is the same as in the last update, so any difference in the up row comes from
        // the roll alone.
        c->Update(start + row.third, &record);
        const gvector up = Row(record.orientation, 1);
        if (row.refreshUp) {
            // The camera's up must stay perpendicular to its view and so cannot equal the ship's
            // up. The test asks only that it has moved clearly closer to it.
            EXPECT_GT(DotProduct(up, s->U()), DotProduct(oldUp, s->U()) + 0.05f);
        } else {
            EXPECT_TRUE(Near(up, oldUp));
        }
        EXPECT_FALSE(c->Update(start + row.third + 1, &record));
        c->Stop();
        EXPECT_EQ(s->GetRefCount(), 1) << "Stop releases the ship";
        // The cinematic is destroyed while the test still holds the ship, so its destructor cannot
        // meet a freed object.
        c.reset();
        s->Drop();
    }
}

TEST_F(CinematicsFixture, ShipCinematicsInFirstPerson)
{
    SetDoFirstPersonCinematics(1);
    for (const ShipRow& row : ShipRows()) {
        SCOPED_TRACE(row.name);
        StopScreenFade();
        StartScreenFade(0.25f, 0.25f, 99.0f);  // what was there before
        StubShip* s = new StubShip;
        float rows[9];
        // Copied because the expected view is the ship's orientation from before the cinematic was
        // made.
        std::memcpy(rows, s->GetRotationMatrix(), sizeof rows);
        const gvector P = s->scene.position;
        const int start = 500;
        std::unique_ptr<Cinematic> c(row.make(s, start));
        EXPECT_EQ(s->invulnerable, row.invulnerable);
        EXPECT_EQ(s->shown, (std::vector<int>{0})) << "the ship is hidden around the viewer";
        EXPECT_TRUE(Near(c->GetPosition(), P));
        EXPECT_TRUE(Near(Row(c->GetOrientation(), 2), Row(rows, 2)));
        if (row.fadeFrom != row.fadeTo) {
            EXPECT_FLOAT_EQ(GetScreenFadeDuration(), row.first / 1000.0f);
            const float d = row.first / 1000.0f;
            // The ramp's alpha; at or below 0 nothing is drawn.
            for (const float f : {0.1f, 0.25f, 0.75f, 0.9f}) {
                // With a ramp from -1 to 1, a quarter of the way gives -0.5, so nothing is drawn,
                // and three quarters gives 0.5.
                const float alpha = row.fadeFrom + (row.fadeTo - row.fadeFrom) * f;
                if (alpha > 0) {
                    EXPECT_NEAR(FadeAlphaAt(d * f), alpha, 1e-4f) << f;
                } else {
                    EXPECT_LT(FadeAlphaAt(d * f), 0.0f) << f;
                }
            }
        } else {
            EXPECT_FLOAT_EQ(GetScreenFadeDuration(), 99.0f) << "no fade of its own";
        }
        CameraRecord record;
        const float conf = 60.0f;
        const struct {
            int at;
            float t;
        } points[] = {{0, 0.0f}, {row.first / 2, 0.5f}, {row.first, 1.0f}};
        for (const auto& p : points) {
            // The record's value is the configured end of the blend, so it has to be restored
            // before each update, or the next would start from an already blended angle.
            record.fov = conf;
            EXPECT_TRUE(c->Update(start + p.at, &record)) << p.at;
            EXPECT_TRUE(Near(record.viewPosition, P));
            EXPECT_TRUE(Near(Row(record.orientation, 0), Row(rows, 0)));
            EXPECT_TRUE(Near(Row(record.orientation, 2), Row(rows, 2)));
            // With 60 configured, widening goes 60, 120, 180 and narrowing 180, 120, 60.
            const float expected = row.fov == 1   ? (1 - p.t) * conf + p.t * 180.0f
                                   : row.fov == 2 ? p.t * conf + (1 - p.t) * 180.0f
                                                  : conf;
            EXPECT_NEAR(record.fov, expected, 1e-3f) << p.at;
        }
        record.fov = conf;
        EXPECT_FALSE(c->Update(start + row.first + 1, &record));
        // One millisecond past a 2500 ms scene the share is 1.0004, which would give about 180.05
        // if it were not held at 1.
        EXPECT_LE(record.fov, 180.0f) << "the last frame stays within the curve";
        c.reset();
        if (row.fadeFrom != row.fadeTo || std::string(row.name) != "ExitStation") {
            EXPECT_LT(FadeAlphaAt(0.1f), 0.0f) << "the destructor stops the fade";
        } else {
            // The fade set before the row runs from 0.25 to 0.25, so its alpha is 0.25 at any time
            // while it lasts.
            EXPECT_FLOAT_EQ(FadeAlphaAt(0.1f), 0.25f) << "leaving a station keeps the fade";
        }
        EXPECT_EQ(s->GetRefCount(), 1);
        s->Drop();
    }
}

TEST_F(CinematicsFixture, FirstPersonFollowsTheHeadLookReference)
{
    SetDoFirstPersonCinematics(1);
    SetFixedWorldHeadLookFlag(1);
    lua_newtable(L);
    // The cinematics look this setting up in the global table "sandbox". lua_setfield takes the
    // value off the stack and lua_setglobal the table, so the stack ends up balanced.
    lua_pushinteger(L, 1);  // the orientation itself
    lua_setfield(L, -2, "OverrideFixedWorldOrientation");
    lua_setglobal(L, "sandbox");
    StubShip* s = new StubShip;
    const gvector F = s->F();
    {
        // Exit wormhole recentres on the ship: the view is its orientation.
        ExitWormholeCinematic c(s, 0);
        EXPECT_TRUE(IsRecenterRequested());
        EXPECT_TRUE(Near(Row(c.GetOrientation(), 2), F));
    }
    // Clears the request left by the exit, so that the check below shows whether entering asks for
    // one itself.
    SetRecenterRequested(0);
    // Entering does not recentre: the stored reference stays (the exit's here).
    quaternion turn;
    QuaternionFromAxisAngle(turn, gvector(0, 1, 0), 1.0f);
    s->orientation = turn;
    s->InvalidateCaches();
    {
        EnterWormholeCinematic c(s, 0);
        EXPECT_FALSE(IsRecenterRequested());
        // The ship now faces elsewhere, yet the view is still the old forward: it follows the
        // stored reference and not the ship.
        EXPECT_TRUE(Near(Row(c.GetOrientation(), 2), F));
    }
    s->Drop();
}

TEST_F(CinematicsFixture, ShipCinematicEdgeCases)
{
    // No ship: the camera at the origin, looking along +z with up (0, -1, 0), then the end.
    for (const ShipRow& row : ShipRows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Cinematic> c(row.make(nullptr, 0));
        CameraRecord record;
        record.fov = 70.0f;
        EXPECT_TRUE(c->Update(row.third, &record));
        EXPECT_EQ(record.viewPosition, gvector(0, 0, 0));
        EXPECT_TRUE(Near(Row(record.orientation, 2), gvector(0, 0, 1)));
        EXPECT_TRUE(Near(Row(record.orientation, 1), gvector(0, -1, 0)));
        EXPECT_FALSE(c->Update(row.third + 1, &record));
    }
    SetDoFirstPersonCinematics(1);
    for (const ShipRow& row : ShipRows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Cinematic> c(row.make(nullptr, 0));
        CameraRecord record;
        record.fov = 70.0f;
        EXPECT_TRUE(c->Update(row.first, &record));
        EXPECT_EQ(record.viewPosition, gvector(0, 0, 0));
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Copied into vectors so that all nine numbers are compared. Comparing the arrays
        // themselves would compare addresses.
        EXPECT_EQ(std::vector<float>(record.orientation, record.orientation + 9),
                  std::vector<float>(identity, identity + 9));
        // The widening and narrowing classes leave the field of view alone when there is no ship.
        EXPECT_EQ(record.fov, 70.0f);
        EXPECT_FALSE(c->Update(row.first + 1, &record));
    }
    SetDoFirstPersonCinematics(0);
    // Wormhole entry: a slow ship is sent forward at 20, a fast one keeps its speed forward.
    const struct {
        gvector velocity;
        // Speed 1 is raised to 20, 30 is kept and 0 also becomes 20. The direction is the ship's
        // forward each time, whatever way it was drifting.
        float speed;
    } speeds[] = {{gvector(1, 0, 0), 20.0f}, {gvector(0, 30, 0), 30.0f}, {gvector(0, 0, 0), 20.0f}};
    for (const auto& sp : speeds) {
        StubShip* s = new StubShip;
        s->velocity = sp.velocity;
        { EnterWormholeCinematic c(s, 0); }
        EXPECT_TRUE(Near(s->velocity, s->F() * sp.speed));
        s->Drop();
    }
    // Jumping out: forward at 500.
    {
        StubShip* s = new StubShip;
        s->velocity = gvector(3, 4, 5);
        { JumpOutCinematic c(s, 0); }
        // The tolerance is wider here because the rounding error of the forward vector is
        // multiplied by 500.
        EXPECT_TRUE(Near(s->velocity, s->F() * 500.0f, 1e-2f));
        s->Drop();
    }
    // Leaving a station: 11.3879 below radius 100, twice the radius above.
    for (const float radius : {50.0f, 150.0f}) {
        StubShip* s = new StubShip;
        s->shape.radius = radius;
        const float r = radius < 100 ? 11.3879f : 300.0f;
        ExitStationCinematic c(s, 0);
        EXPECT_TRUE(Near(c.GetPosition(), s->scene.position + s->R() * r + s->U() * (0.2f * r) + s->F() * r));
        // The cinematic outlives the Drop below, as its scope ends later. Stopping it first makes
        // it release the ship while the ship still exists.
        c.Stop();
        s->Drop();
    }
    // A ship that leaves the world is let go; the camera stays where it was.
    {
        StubShip* s = new StubShip;
        EnterWormholeCinematic c(s, 0);
        const gvector camera = c.GetPosition();
        // The next Update notices this and releases the cinematic's reference, leaving the test's
        // own. The camera place was worked out at the start, so it needs no ship.
        s->valid = 0;
        CameraRecord record;
        EXPECT_TRUE(c.Update(100, &record));
        EXPECT_EQ(c.GetObject(), nullptr);
        EXPECT_EQ(s->GetRefCount(), 1);
        EXPECT_TRUE(Near(record.viewPosition, camera));
        s->Drop();
    }
}

// ---- death, the wormhole's inside and the menus ----

TEST_F(CinematicsFixture, DeathCirclesThePointOfDeath)
{
    StubShip* s = new StubShip;
    const gvector centre = s->scene.position, F = s->F(), U = s->U();
    DeathCinematic c(s, 0);
    EXPECT_EQ(s->invulnerable, (std::vector<float>{10.0f}));
    EXPECT_EQ(s->shown, (std::vector<int>{1}));
    // The place before the first update, 10 behind and 2 above. The first update then moves the
    // camera out to the circle of radius 40.
    EXPECT_TRUE(Near(c.GetPosition(), centre - F * 10.0f + U * 2.0f));
    CameraRecord record;
    ASSERT_TRUE(c.Update(0, &record));
    gvector previous = Normalize(record.viewPosition - centre);
    EXPECT_NEAR(Length(record.viewPosition - centre), 40.0f, 1e-3f);
    // Half a second later the camera has gone half a radian round, still 40 away.
    ASSERT_TRUE(c.Update(500, &record));
    EXPECT_NEAR(Length(record.viewPosition - centre), 40.0f, 1e-3f);
    gvector now = Normalize(record.viewPosition - centre);
    // Rounding can push the product of two unit vectors just above 1, where acos gives NaN, hence
    // the limit. Half a radian in 500 ms is one radian a second.
    EXPECT_NEAR(std::acos(std::min(1.0f, DotProduct(previous, now))), 0.5f, 1e-3f);
    EXPECT_TRUE(Near(Row(record.orientation, 2), Normalize(centre - record.viewPosition)));
    // The ship leaves: the circle goes on about the stored centre.
    s->valid = 0;
    ASSERT_TRUE(c.Update(1500, &record));
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_NEAR(Length(record.viewPosition - centre), 40.0f, 1e-3f);
    EXPECT_TRUE(c.Update(3000, &record));
    EXPECT_FALSE(c.Update(3001, &record));
    EXPECT_FALSE(c.ShowsCockpit());
    s->Drop();
}

TEST_F(CinematicsFixture, DeathWithoutAShipUsesCameraSlotTwo)
{
    const gvector at(5, 6, 7), dir(0, 0, -1), up(1, 0, 0);
    // Gives the slot a place and axes of its own. The expected start is (5, 6, 7) - 10 * (0, 0,
    // -1) + 2 * (1, 0, 0) = (7, 6, 17).
    sup->SetCamera(ZRGL_EYE_RIGHT, &at, &dir, &up);
    DeathCinematic c(nullptr, 0);
    EXPECT_TRUE(Near(c.GetPosition(), at - dir * 10.0f + up * 2.0f));
    CameraRecord record;
    c.Update(0, &record);
    EXPECT_NEAR(Length(record.viewPosition - at), 40.0f, 1e-3f);
}

TEST_F(CinematicsFixture, InsideWormholeHidesTheSceneUntilDestroyed)
{
    // Any value but 0 will do: the scene must go to 0 while the cinematic lives and come back to
    // exactly this value afterwards.
    sup->SetSceneRender(3);
    {
        InsideWormholeCinematic c(0);
        EXPECT_EQ(sup->GetSceneRender(), 0);
        CameraRecord record;
        // A position other than the origin, so the check below shows that Update wrote it. The
        // late time shows that this scene does not end by itself.
        record.viewPosition = gvector(1, 1, 1);
        EXPECT_TRUE(c.Update(1000000, &record));
        EXPECT_EQ(record.viewPosition, gvector(0, 0, 0));
        EXPECT_EQ(record.orientation[8], 1.0f);
        EXPECT_FALSE(c.ShowsCockpit());
        g_vrMode = 1;
        EXPECT_TRUE(c.ShowsCockpit());
        g_vrMode = 0;
    }
    EXPECT_EQ(sup->GetSceneRender(), 3);
}

TEST_F(CinematicsFixture, StartMenuTurnsAndTheStillOneStays)
{
    StartMenuCinematic c(1000);
    EXPECT_TRUE(c.IsMenuScene());
    CameraRecord record;
    ASSERT_TRUE(c.Update(1000 + 9000, &record));  // one radian
    EXPECT_NEAR(c.GetAngle(), 1.0f, 1e-4f);
    // The camera circles at radius 800 and height 150, starting on the +z side at angle 0, and
    // looks at a point 200 below the origin.
    EXPECT_TRUE(Near(record.viewPosition, gvector(std::sin(1.0f) * 800, 150, std::cos(1.0f) * 800), 1e-2f));
    EXPECT_EQ(record.listenerPosition, gvector(1e6f, 1e6f, 1e6f));
    EXPECT_TRUE(Near(Row(record.orientation, 2), Normalize(gvector(0, -200, 0) - record.viewPosition)));
    // The angle wraps at a full turn.
    ASSERT_TRUE(c.Update(1000 + 9000 + int(6.283185f * 9000), &record));
    EXPECT_NEAR(c.GetAngle(), 1.0f, 1e-2f);

    StartCinematic(101);
    auto* still = dynamic_cast<StartMenuCinematic*>(GetRunningCinematic());
    ASSERT_NE(still, nullptr);
    // Type 101 uses the same circle at a fixed angle, so the elapsed time must make no difference.
    for (int at : {0, 100000, 10000000}) {
        ASSERT_TRUE(UpdateCinematic(&record, at));
        EXPECT_FLOAT_EQ(still->GetAngle(), 1.410781f);
    }
    EXPECT_TRUE(Near(record.viewPosition, gvector(std::sin(1.410781f) * 800, 150, std::cos(1.410781f) * 800), 1e-2f));
}

TEST_F(CinematicsFixture, LoginSkyBoxOnlyInVRWhileStill)
{
    // Three rows each break one condition, and the last meets them all: VR on, the station not
    // drawn in the login menu, and no turning.
    const struct {
        int vr, renderStation;
        float turn;
        bool made;
    } cases[] = {{0, 0, 0.0f, false}, {1, 1, 0.0f, false}, {1, 0, 0.001f, false}, {1, 0, 0.0f, true}};
    for (const auto& k : cases) {
        g_vrMode = k.vr;
        g_gameSettings.rRenderStationInLoginMenu = k.renderStation;
        StartMenuCinematic c(0);
        c.SetTurnSpeed(k.turn);
        SkyBox* before = GetMenuSkyBox();
        // The sky box is shared and may remain from an earlier row or test, so its mere presence
        // proves nothing. A size of 1 marks it, and a setup that should not happen would show as a
        // changed size.
        const float size = before ? 1.0f : 0.0f;
        if (before)
            before->SetSize(1.0f);
        c.SetupLoginSkyBox();
        SkyBox* after = GetMenuSkyBox();
        if (k.made) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->halfSize, 800.0f);
            EXPECT_STREQ(after->listName, "LoginMenuSkybox.dds");
        } else if (after) {
            EXPECT_EQ(after->halfSize, size);
        }
    }
    // The station's scene takes the same sky box with its own texture list and size.
    g_vrMode = 1;
    InStationMenuCinematic station(0);
    station.SetupStationScene(1);
    ASSERT_NE(GetMenuSkyBox(), nullptr);
    EXPECT_EQ(GetMenuSkyBox()->halfSize, 100.0f);
    EXPECT_STREQ(GetMenuSkyBox()->listName, "StationSkybox01.dds");
    g_vrMode = 0;
    // The settings are global and the fixture does not restore this one, so the test does it
    // itself.
    g_gameSettings.rRenderStationInLoginMenu = 1;
}

TEST_F(CinematicsFixture, InStationSoundsArePostedAndUnposted)
{
    {
        // Without a sound driver: no sounds.
        InStationMenuCinematic c(0);
        c.SetupStationScene(1);
        EXPECT_EQ(c.GetBuzz(), nullptr);
        EXPECT_EQ(c.GetAmbience(), nullptr);
    }
    sup->RegisterDrivers(s_silentList, nullptr);
    // Without a driver the scene makes no sounds, so the silent one must be in place, and both
    // names defined, before the scene is set up.
    ASSERT_EQ(sup->SetSoundDriver(&s_silent), 1);
    WriteTone("tone.wav");
    ASSERT_EQ(sup->DefineSound("billboard.buzz", "tone.wav", 1, 0, 0, 0, 3000), 1);
    ASSERT_EQ(sup->DefineSound("station.ambient", "tone.wav", 1, 0, 0, 0, 3000), 1);
    // Counted before any scene is set up, so the check at the end shows that nothing stayed
    // registered.
    const size_t before = Get3DSoundObjectCount();
    {
        InStationMenuCinematic off(0);
        off.SetupStationScene(0);
        EXPECT_EQ(off.GetBuzz(), nullptr) << "switch 0 sets nothing up";
    }
    {
        StartCinematic(201);
        auto* c = dynamic_cast<InStationMenuCinematic*>(GetRunningCinematic());
        ASSERT_NE(c, nullptr);
        // Starting type 201 sets up the station scene by itself with switch 1, with no call from
        // the test.
        EXPECT_EQ(c->GetSceneSwitch(), 1);
        const struct {
            ZR3DSoundObject* sound;
            const char* name;
            gvector at;
            float reach;
        } sounds[] = {{c->GetBuzz(), "billboard.buzz", gvector(0, 0, 3), 3.0f},
                      {c->GetAmbience(), "station.ambient", gvector(-1000, 0, 0), 2000.0f}};
        for (const auto& s : sounds) {
            SCOPED_TRACE(s.name);
            ASSERT_NE(s.sound, nullptr);
            // These checks end the test at the first null pointer, because each following line
            // reads through it.
            ASSERT_NE(s.sound->m_sound, nullptr);
            ASSERT_NE(s.sound->m_sound->voice, nullptr);
            EXPECT_STREQ(static_cast<const char*>(s.sound->m_sound->voice->GetData(9)), s.name);
            EXPECT_EQ(s.sound->position, s.at);
            EXPECT_FLOAT_EQ(s.sound->m_sound->voice->GetParam(5), s.reach);
            EXPECT_TRUE(s.sound->IsRegistered());
        }
        CameraRecord record;
        EXPECT_TRUE(UpdateCinematic(&record, 100000));
        EXPECT_EQ(record.viewPosition, gvector(0, 0, 0));
        EXPECT_EQ(GetStationSceneSoundFlag(), 1);
        StopCinematic();
        EXPECT_EQ(GetStationSceneSoundFlag(), 0);
    }
    EXPECT_EQ(Get3DSoundObjectCount(), before) << "both sounds unposted and gone";
    // The sounds are gone by now, so the driver is shut down with nothing left playing and later
    // tests start without one.
    sup->ShutdownSound();
}
