// The scene calls of the table OE over the engine's queue pass, scene dump and principal
// axes: OE.ProcessUpdateQueue, OE.DumpScene, OE.FindMajorWorldAxis, and the queue pass that
// OE.DoFrame runs after its ticks.
//
// KR_OE_SCENE_CALLS (set in client/CMakeLists.txt) switches between the calls into the
// engine (1) and the bodies that stand while the engine lacks those three operations (0):
// the queue pass does nothing, the dump file holds the format version alone, and the axes
// are not answered.
#include <cstdint>
#include <cstdio>

#include "client/oelua.h"
#include "commonlua/luamath.h"
#include "oe/objectengine.h"
#include "zr/kernel/zrlog.h"

#ifndef KR_OE_SCENE_CALLS
#define KR_OE_SCENE_CALLS 0
#endif

namespace {

// The dump's format version, written in the machine's order before the engine's dump.
constexpr int32_t kSceneDumpVersion = 1;

void DumpEngineScene([[maybe_unused]] ObjectEngine* engine, [[maybe_unused]] FILE* file)
{
#if KR_OE_SCENE_CALLS
    if (engine) engine->DumpScene(file);
#endif
}

}  // namespace

void OEProcessUpdateQueue([[maybe_unused]] ObjectEngine* engine)
{
#if KR_OE_SCENE_CALLS
    if (engine) engine->ProcessUpdateQueue();
#endif
}

// OE.ProcessUpdateQueue ()
int LuaProcessUpdateQueue(lua_State*)
{
    OEProcessUpdateQueue(GetObjectEngine());
    return 0;
}

// OE.DumpScene (filename)
int LuaDumpScene(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    if (!name) {
        LogPrintf("Please specify a filename for DumpScene().\n");
        return 0;
    }
    FILE* file = std::fopen(name, "wb");
    if (!file) return 0;
    std::fwrite(&kSceneDumpVersion, sizeof kSceneDumpVersion, 1, file);
    DumpEngineScene(GetObjectEngine(), file);
    std::fclose(file);
    return 0;
}

// OE.FindMajorWorldAxis (): the three half-axis vectors (started as the unit axes) and the
// centre of the local objects.
int LuaFindMajorWorldAxis([[maybe_unused]] lua_State* L)
{
#if KR_OE_SCENE_CALLS
    ObjectEngine* engine = GetObjectEngine();
    if (!engine) return 0;
    gvector axis1(1.0f, 0.0f, 0.0f), axis2(0.0f, 1.0f, 0.0f), axis3(0.0f, 0.0f, 1.0f), centre;
    engine->FindMajorWorldAxis(axis1, axis2, axis3, centre);
    PushGVector(L, axis1);
    PushGVector(L, axis2);
    PushGVector(L, axis3);
    PushGVector(L, centre);
    return 4;
#else
    return 0;
#endif
}
