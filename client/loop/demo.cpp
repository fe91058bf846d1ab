// Demo recording and playback: the file reader, the start of playback (scene, clock, camera
// target, fast-forward), the per-frame feed, the end, the recorder and the script functions.
#include "client/loop/demo.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include <lua.hpp>

#include "backgrounds/levelgfx.h"
#include "client/view/camera.h"
#include "client/engine/clientengine.h"
#include "client/view/framerender.h"
#include "client/loop/gamecommands.h"
#include "client/data/startupsettings.h"
#include "client/luafunctions.h"
#include "client/loop/progresstickers.h"
#include "client/view/turret.h"
#include "commonlua/luacall.h"
#include "input/inputmanager.h"
#include "items/inventoryitemmanager.h"
#include "commonlua/luastate.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "whxmnet/whxmclient.h"
#include "zr/kernel/fileops.h"
#include "zr/archive/media.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/eventloop.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"
#include "zr/utils/zrrandom.h"


namespace {

// Every playback runs the same random sequence.
constexpr unsigned kDemoRandomSeed = 4732;
// The end time of a demo played to its end: start time + this.
constexpr uint32_t kDemoEndless = 0x7FFFFFFF;
// The header before the first scene count: start time, sector id, node id.
constexpr int64_t kHeaderBytes = 4 + 4 + 2;
// An object record's fixed part: node, object, type, bit count.
constexpr int64_t kSceneRecordBytes = 2 + 2 + 4 + 4;
// The demo that is never given a camera target when played to its end.
constexpr const char* kTutorialDemo = "first.tutorial.rec";
// The turret item a player sits in while a demo plays.
constexpr const char* kDemoTurretItem = "Blaster01";

// ---- playback state ----
MediaFile* s_file = nullptr;
int64_t s_fileSize = 0;
std::string s_name;
int32_t s_startTime = 0;
int32_t s_endTime = 0;
uint64_t s_wallStart = 0;
// Records are read into this buffer.
uint8_t s_stateBytes[kDemoMaxStateBytes];

// ---- recording state ----
FILE* s_recording = nullptr;

// ---- small helpers ----

int32_t Diff(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int64_t Remaining(MediaFile* file)
{
    const int64_t pos = MediaTell(file);
    return pos < 0 ? 0 : s_fileSize - pos;
}

bool ReadU32(MediaFile* file, uint32_t& out)
{
    uint8_t b[4];
    if (MediaRead(b, 4, file) != 4) return false;
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ReadU16(MediaFile* file, uint16_t& out)
{
    uint8_t b[2];
    if (MediaRead(b, 2, file) != 2) return false;
    out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

void PutU32(FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    fwrite(b, 1, 4, f);
}

void PutU16(FILE* f, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    fwrite(b, 1, 2, f);
}

int64_t StateBytes(uint32_t bits)
{
    return (int64_t(bits) + 7) / 8;
}

// The outcome of reading a state.
enum class StateRead { kOk, kTooLong, kCut };

// Reads a state of bits bits into the shared buffer and sets buf over it, positioned for
// reading. A state longer than the buffer is passed over (kTooLong); one that runs past the
// end of the file is not read at all (kCut).
StateRead ReadState(MediaFile* file, uint32_t bits, EncodeBuffer& buf)
{
    const int64_t bytes = StateBytes(bits);
    if (bytes > Remaining(file)) return StateRead::kCut;
    if (bytes > kDemoMaxStateBytes) {
        MediaSeek(file, bytes, 1);
        LogPrintf("demo: a state of %u bits is longer than %d bytes and is skipped\n", bits, kDemoMaxStateBytes);
        return StateRead::kTooLong;
    }
    if (bytes > 0 && MediaRead(s_stateBytes, uint64_t(bytes), file) != uint64_t(bytes)) return StateRead::kCut;
    buf.SetBuffer(s_stateBytes, int(bytes));
    buf.m_lastbits = int32_t(bits & 7);
    buf.BeginRead();
    return StateRead::kOk;
}

// Walks the header and both scene blocks without playing anything: true when every part
// lies within the file. The position is put back at the start.
bool SceneIsWhole(MediaFile* file)
{
    bool ok = MediaSeek(file, kHeaderBytes, 0) == 0 && Remaining(file) >= 0;
    for (int block = 0; ok && block < 2; ++block) {
        uint32_t count = 0;
        if (!ReadU32(file, count)) {
            ok = false;
            break;
        }
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint8_t fixed[kSceneRecordBytes];
            if (MediaRead(fixed, kSceneRecordBytes, file) != uint64_t(kSceneRecordBytes)) {
                ok = false;
                break;
            }
            const uint32_t bits = uint32_t(fixed[8]) | uint32_t(fixed[9]) << 8 | uint32_t(fixed[10]) << 16 |
                                  uint32_t(fixed[11]) << 24;
            const int64_t bytes = StateBytes(bits);
            if (bytes > Remaining(file))
                ok = false;
            else
                MediaSeek(file, bytes, 1);
        }
    }
    MediaSeek(file, 0, 0);
    return ok;
}

// Runs a Lua chunk; errors are ignored.
void RunChunk(const char* format, ...) ZR_PRINTF(1, 2);
void RunChunk(const char* format, ...)
{
    lua_State* L = g_luaState;
    if (!L) return;
    char chunk[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(chunk, sizeof(chunk), format, ap);
    va_end(ap);
    const int top = lua_gettop(L);
    luaL_dostring(L, chunk);
    lua_settop(L, top);
}

// Sets DemoStuff.<field> to a text without making the text part of a chunk (a name with a
// quote in it stays a name); errors are ignored.
void SetDemoStuffText(const char* field, const char* text)
{
    lua_State* L = g_luaState;
    if (!L) return;
    const int top = lua_gettop(L);
    const std::string chunk = std::string("DemoStuff.") + field + " = ...";
    if (luaL_loadstring(L, chunk.c_str()) == 0) {
        lua_pushstring(L, text);
        lua_pcall(L, 1, 0, 0);
    }
    lua_settop(L, top);
}

// Collects twice, then stops (stop) or restarts the collector.
void CollectGarbage(bool stop)
{
    lua_State* L = g_luaState;
    if (!L) return;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, stop ? LUA_GCSTOP : LUA_GCRESTART, 0);
}

// Restarts the clock at time and sets the object engine's next step time to it.
void RestartClock(GameClock* clock, ObjectEngine* engine, int32_t time)
{
    if (clock) *clock = GameClock(time);
    if (engine) engine->SetTime(time);
}

// The ship record that object command 7 hands out and command 58 takes back.
struct DemoHealthRecord {
    uint64_t words[3];
    uint32_t maxHitPoints;
    uint32_t hitPoints;
};

// Step 11 of the start: the camera sits in the recorded player's ship.
void PrepareCameraTarget(Object* target, int quiet)
{
    g_cameraRecord.viewPosition = target->position;
    g_cameraRecord.listenerPosition = target->position;
    if (RadarModel* radar = GetRadarModel()) radar->SetTargetObject(nullptr);
    SetCameraMode(&g_cameraRecord, 6, true);
    // Unless quiet the player sits in a "Blaster01" turret on the recorded ship.
    if (!quiet) {
        InventoryItemManager* items = GetInventoryItemManager();
        EnterTurret(items ? items->ItemNameToType(kDemoTurretItem) : InventoryItemManager::kNoType, target, -1,
                    -1);
    }
    ObjectDef* def = GetObjectManager()->GetObjectDef(target->type & 0x7FFF);
    const char* mesh = def ? def->GetParameter("MeshName") : nullptr;
    SetDemoStuffText("meshname", mesh ? mesh : "");
    RunChunk("DemoStuff.shipmass=%f", double(target->mass));
    RunChunk("DemoStuff.shipmaxspeed=200");
    target->DoCmd(1, static_cast<void*>(nullptr));  // hide its model
    DemoHealthRecord* health = nullptr;
    if (target->DoCmd(7, &health) && health) {
        health->words[0] = health->words[1] = health->words[2] = 0;
        health->hitPoints = health->maxHitPoints;
        target->DoCmd(58, health);
    }
    float invulnerable = 1000000.0f;
    target->DoCmd(76, &invulnerable);
}

// Reads one object record of a scene block and delivers it; the type through outType.
// False when the record is cut short (SceneIsWhole has ruled that out before).
bool PlaySceneRecord(EventIF* receiver, uint32_t& id, uint32_t& outType)
{
    uint16_t node = 0, object = 0;
    uint32_t type = 0, bits = 0;
    if (!ReadU16(s_file, node) || !ReadU16(s_file, object) || !ReadU32(s_file, type) || !ReadU32(s_file, bits))
        return false;
    EncodeBuffer state;
    const StateRead r = ReadState(s_file, bits, state);
    if (r == StateRead::kCut) return false;
    id = MakeID(node, object);
    outType = type;
    if (r == StateRead::kOk && receiver) receiver->ObjectAdd(node, object, static_cast<uint16_t>(type), &state);
    state.SetBuffer(nullptr, 0);
    return true;
}

// A progress tick of the start; false when it asks to stop.
bool Tick()
{
    return ProgressTick(__FILE__, __LINE__) != 0;
}

// A tick of the demo's own loading screen (none when quiet); false when it asks to stop.
bool LoadingTick(ProgressTickerBase* ticker)
{
    return !ticker || ticker->Tick(__FILE__, __LINE__) != 0;
}

// Reads and plays the record after its marker and time; -1 when it ends the demo, 1 when the
// file is cut short, 0 to go on.
int PlayEventRecord(EventIF* receiver)
{
    uint32_t kind = 0;
    if (!ReadU32(s_file, kind)) return 1;
    EncodeBuffer buf;
    int result = 0;
    switch (kind) {
    case 0: {
        uint32_t target = 0, bits = 0;
        if (!ReadU32(s_file, target) || !ReadU32(s_file, bits)) return 1;
        const StateRead r = ReadState(s_file, bits, buf);
        if (r == StateRead::kCut) return 1;
        if (r != StateRead::kOk) break;
        uint8_t code = 0;
        // The event's type, coded as the writers of game events code it ("GETYPE").
        const bool hasCode = buf.GetSymbol(&code, enctbl::GETYPE) != 0;
        buf.BeginRead();
        if (hasCode && code == 15) {
            result = -1;
        } else if (!(hasCode && (code == 6 || code == 12))) {
            if (receiver) receiver->GameEvent(&buf, target, 0);
        }
        break;
    }
    case 1:
    case 3: {
        uint32_t node = 0, object = 0, type = 0, bits = 0;
        if (!ReadU32(s_file, node) || !ReadU32(s_file, object)) return 1;
        if (kind == 1 && !ReadU32(s_file, type)) return 1;
        if (!ReadU32(s_file, bits)) return 1;
        const StateRead r = ReadState(s_file, bits, buf);
        if (r == StateRead::kCut) return 1;
        if (r != StateRead::kOk) break;
        // Of the player's node only the recorded ship itself is shown.
        const Object* target = GetCameraTarget();
        if (target && uint16_t(node) == target->nodeid && uint16_t(object) != target->objectid) break;
        if (!receiver) break;
        if (kind == 1)
            receiver->ObjectAdd(uint16_t(node), uint16_t(object), uint16_t(type), &buf);
        else
            receiver->ObjectUpdate(uint16_t(node), uint16_t(object), &buf);
        break;
    }
    case 2: {
        uint32_t node = 0, object = 0;
        if (!ReadU32(s_file, node) || !ReadU32(s_file, object)) return 1;
        if (receiver) receiver->ObjectRemove(uint16_t(node), uint16_t(object));
        break;
    }
    default:
        break;  // no fields
    }
    buf.SetBuffer(nullptr, 0);
    return result;
}

// The feed without the ship speed report.
int FeedRecords(int now)
{
    EventIF* receiver = GetEventReceiver();
    while (Diff(s_endTime, now) > 0) {
        uint32_t marker = 0, time = 0;
        const int64_t start = MediaTell(s_file);
        // The end of the data: the media layer's end-of-file answer (nonzero). A marker and
        // time cut short are damage and end the demo the same way.
        if (Remaining(s_file) < 8) {
            const int eof = MediaEof(s_file);
            return eof > 0 ? eof : 1;
        }
        if (!ReadU32(s_file, marker) || !ReadU32(s_file, time)) return 1;
        (void)marker;
        if (Diff(int32_t(time), now) > 0) {
            MediaSeek(s_file, start, 0);  // not yet due: back before its marker and time
            return 0;
        }
        MediaFile* playing = s_file;
        const int r = PlayEventRecord(receiver);
        // A script called by the receiver may have ended playback or started another demo.
        if (s_file != playing) return s_file ? 0 : -1;
        if (r != 0) return r;
    }
    return -1;
}

}  // namespace

// ---- playback ----

const char* GetDemoFileName()
{
    return s_name.c_str();
}

int StartPlayback(const char* name, int lengthMs, int quiet, int fastForwardMs, int benchmark)
{
    // 1.
    RandomSeed(kDemoRandomSeed);
    // 2. The demo's loading screen (the game logo), kept here (not installed in the progress
    // hook).
    std::unique_ptr<LoadingProgressTicker> ticker;
    const char* loadingImage = IntroProgressTicker::CardImage(4);
    if (!quiet) {
        PlayScreenTransition(loadingImage, false, 0, 1, 500);
        ticker = std::make_unique<LoadingProgressTicker>(100);
        ticker->Tick(__FILE__, __LINE__);
    }

    // 3. A file still open from a start that was abandoned is closed first.
    if (s_file) {
        MediaClose(s_file);
        s_file = nullptr;
    }
    s_name = name ? name : "";
    MediaFile* file = name ? MediaOpen(name, "rb", nullptr) : nullptr;
    if (!file) return 1;
    MediaSeek(file, 0, 2);
    s_fileSize = MediaTell(file);
    MediaSeek(file, 0, 0);
    if (!SceneIsWhole(file)) {
        LogPrintf("demo: %s is damaged and is not played\n", s_name.c_str());
        MediaClose(file);
        return 1;
    }
    s_file = file;

    GameClock* clock = GetClientGameClock();
    ObjectEngine* engine = GetObjectEngine();
    EventIF* receiver = GetEventReceiver();

    // 4. No sensor or head-fly input while the demo plays.
    if (InputManager* input = GetInputManager()) {
        input->SetSensorInputEnabled(0);
        input->SuspendHeadFly(1);
    }

    // 5. The header.
    uint32_t startTime = 0, sector = 0, count = 0;
    uint16_t recordedNode = 0;
    ReadU32(s_file, startTime);
    ReadU32(s_file, sector);
    ReadU16(s_file, recordedNode);
    ReadU32(s_file, count);
    s_startTime = int32_t(startTime);
    if (!Tick()) return 0;
    if (engine) engine->Clear();
    if (!Tick()) return 0;
    RestartClock(clock, engine, s_startTime);
    if (sector == 0) sector = kDemoDefaultSector;
    g_currentSector = int32_t(sector);
    ClearSectorBackground();
    if (!Tick()) return 0;
    if (g_supervisor) g_supervisor->ClearScene();
    if (!Tick()) return 0;
    if (!quiet) SetSectorBackground(sector, 0);
    if (!Tick()) return 0;
    RunChunk("DemoStuff.sectorid=%d", int(sector));

    // 6.
    if (engine) engine->SetNodeID(kDemoNodeID);

    // 7. Scene block 1.
    if (ticker && count != 0) ticker->SetTotal(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, type = 0;
        if (!PlaySceneRecord(receiver, id, type)) break;
        if (!LoadingTick(ticker.get())) return 0;
    }

    // 8.
    count = 0;
    ReadU32(s_file, count);
    SetCameraTarget(nullptr);

    // 9. Scene block 2: the recording player's ship becomes the camera target.
    const bool mayTarget = !(lengthMs == 0 && s_name == kTutorialDemo);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, type = 0;
        if (!PlaySceneRecord(receiver, id, type)) break;
        if ((type & 0x8000) && mayTarget) SetCameraTarget(engine ? engine->GetObjectByID(id) : nullptr);
        if (!LoadingTick(ticker.get())) return 0;
    }

    // 10. Fast-forward.
    if (fastForwardMs != 0) {
        const int64_t savedStep = g_fixedtimestep;
        g_fixedtimestep = kDemoFastForwardStepMs;
        RestartClock(clock, engine, s_startTime);
        s_endTime = int32_t(uint32_t(s_startTime) + (lengthMs > 0 ? uint32_t(lengthMs) : kDemoEndless));
        for (int offset = 0; offset < fastForwardMs; offset += kDemoFastForwardStepMs) {
            if (clock) clock->Update();
            FeedDemo(clock ? clock->GetTime() : 0);
            RunSimulationSteps();
            if (g_supervisor) g_supervisor->Update(0.064f);
            UpdateCamera(&g_cameraRecord, 0.064f);
            Update3DSoundObjects(0.064f);
            if (g_supervisor) g_supervisor->UpdateSounds();
        }
        g_fixedtimestep = savedStep;
        RestartClock(clock, engine, int32_t(uint32_t(s_startTime) + uint32_t(fastForwardMs)));
    }

    // 11. The camera target.
    if (Object* target = GetCameraTarget()) PrepareCameraTarget(target, quiet);

    // 12, 13.
    ticker.reset();
    if (!quiet) PlayScreenTransition(loadingImage, false, 1, 0, 500);
    g_demoPlaying = 1;
    if (!quiet) {
        RunChunk("DemoStuff.InitPlayback()");
        ProcessEvent("STARTDEMO");
    }

    // 14, 15. The Lua collector does not run during playback. A benchmark measures from here
    // on, so its fade from black is left to the frame loop.
    auto endTime = [&] {
        if (fastForwardMs == 0) RestartClock(clock, engine, s_startTime);
        s_endTime = int32_t(uint32_t(s_startTime) + (lengthMs > 0 ? uint32_t(lengthMs) : kDemoEndless));
    };
    if (benchmark) {
        CollectGarbage(true);
        endTime();
        if (!quiet) PlayScreenTransition(nullptr, true, 1, 0, 500);
    } else {
        if (!quiet) PlayScreenTransition(nullptr, false, 1, 0, 500);
        CollectGarbage(true);
        endTime();
    }

    // 16.
    s_wallStart = GetMilliseconds();
    return 1;
}

int FeedDemo(int now)
{
    if (!s_file) return -1;
    if (g_fixedtimestep == -1) return 0;
    const int result = FeedRecords(now);
    if (Object* target = GetCameraTarget()) {
        lua_State* L = g_luaState;
        if (L) {
            lua_getglobal(L, "DemoShipSpeed");
            if (lua_isfunction(L, -1)) {
                const gvector v = target->GetWorldVelocity();
                lua_pushnumber(L, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
                LuaSafeCall(L, 1, 0);
            } else {
                lua_pop(L, 1);
            }
        }
    }
    return result;
}

void EndPlayback(int quiet)
{
    // 1. The benchmark line.
    if (g_fixedtimestep != 0 && !quiet)
        LogPrintf("\"%s\"\t%u\t%u\n", s_name.c_str(), unsigned(GetMilliseconds() - s_wallStart),
                  unsigned(g_fixedtimestep));
    // 2.
    if (s_file) {
        MediaClose(s_file);
        s_file = nullptr;
        if (!quiet) {
            if (g_supervisor) {
                g_supervisor->FadeOutMusic(1);
                g_supervisor->FadeOutSounds(0.5f);
            }
            PlayScreenTransition(nullptr, false, 0, 1, 500);
        }
    }
    // 3.
    SetCameraTarget(nullptr);
    LeaveTurret();
    SetCameraMode(&g_cameraRecord, 1, true);
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    RecenterHeadLook(kIdentity);
    if (ObjectEngine* engine = GetObjectEngine()) engine->Clear();
    if (InputManager* input = GetInputManager()) {
        input->SetSensorInputEnabled(1);
        input->SuspendHeadFly(0);
    }
    g_demoPlaying = 0;
    // 4.
    if (!quiet) ProcessEvent("ENDDEMO");
    // 5.
    CollectGarbage(false);
}

// ---- recording ----

bool IsRecording()
{
    return s_recording != nullptr;
}

int StartRecording(const char* name)
{
    if (!name) return 0;
    // A script names a file of the program folder, never one elsewhere.
    if (!IsPathBelowWorkingFolder(name)) {
        LogPrintf("StartRecording: refused '%s': only names below the program folder are written\n", name);
        return 0;
    }
    FILE* f = std::fopen(name, "wb");
    if (!f) return 0;
    StopRecording();
    GameClock* clock = GetClientGameClock();
    PutU32(f, uint32_t(clock ? clock->GetTime() : 0));
    PutU32(f, uint32_t(g_currentSector));
    if (ObjectEngine* engine = GetObjectEngine()) {
        engine->DumpScene(f);
    } else {
        // No engine: an empty scene.
        PutU16(f, 0);
        PutU32(f, 0);
        PutU32(f, 0);
    }
    s_recording = f;
    if (WHXMClientInst* net = GetNetworkClient()) {
        // The records carry the game clock's time, which playback compares with its clock.
        net->SetGameTime([] {
            GameClock* c = GetClientGameClock();
            return int32_t(c ? c->GetTime() : 0);
        });
        net->SetRecordingStream(f);
    }
    return 1;
}

void StopRecording()
{
    if (!s_recording) return;
    if (WHXMClientInst* net = GetNetworkClient()) net->SetRecordingStream(nullptr);
    std::fclose(s_recording);
    s_recording = nullptr;
}

// ---- script functions ----

int LuaStartRecording(lua_State* L)
{
    StartRecording(luaL_optstring(L, 1, nullptr));
    return 0;
}

int LuaStopRecording(lua_State*)
{
    StopRecording();
    return 0;
}

// Game.StartPlayback (file name, length s, quiet, fast-forward s, benchmark).
int LuaStartPlayback(lua_State* L)
{
    std::string name;
    if (lua_isstring(L, 1))
        name = lua_tostring(L, 1);
    else if (g_startup.demoName)
        name = *g_startup.demoName;
    const double length = luaL_optnumber(L, 2, 0);
    const int quiet = lua_toboolean(L, 3);
    const float forward = float(luaL_optnumber(L, 4, 0));
    const int benchmark = lua_toboolean(L, 5);
    if (g_demoPlaying) EndPlayback(0);
    StartPlayback(name.c_str(), length > 0 ? LuaCheckedInt(L, 2, length * 1000) : 0, quiet,
                  LuaCheckedInt(L, 4, lua_Number(forward) * 1000.0), benchmark);
    return 0;
}

int LuaEndPlayback(lua_State* L)
{
    const int quiet = LuaOptInt(L, 1, 0);
    if (g_demoPlaying) EndPlayback(quiet != 0);
    return 0;
}

int LuaNothing(lua_State*)
{
    return 0;
}
