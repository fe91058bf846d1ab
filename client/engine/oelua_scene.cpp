// The scene calls of the table OE over the engine's queue pass, scene dump and principal
// axes: OE.ProcessUpdateQueue, OE.DumpScene, OE.FindMajorWorldAxis, and the queue pass that
// OE.DoFrame runs after its ticks.
#include <cstdint>
#include <cstdio>

#include "client/engine/oelua.h"
#include "commonlua/luamath.h"
#include "oe/objectengine.h"
#include "zr/kernel/fileops.h"
#include "zr/kernel/zrlog.h"

namespace {

// The dump's format version, written in the machine's order before the engine's dump.
constexpr int32_t kSceneDumpVersion = 1;

void DumpEngineScene(ObjectEngine* engine, FILE* file)
{
    if (engine) engine->DumpScene(file);
}

}  // namespace

void OEProcessUpdateQueue(ObjectEngine* engine)
{
    if (engine) engine->ProcessUpdateQueue();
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
    // A script names a file of the program folder, never one elsewhere.
    if (!IsPathBelowWorkingFolder(name)) {
        LogPrintf("DumpScene: refused '%s': only names below the program folder are written\n", name);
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
int LuaFindMajorWorldAxis(lua_State* L)
{
    ObjectEngine* engine = GetObjectEngine();
    if (!engine) return 0;
    gvector axis1(1.0f, 0.0f, 0.0f), axis2(0.0f, 1.0f, 0.0f), axis3(0.0f, 0.0f, 1.0f), centre;
    engine->FindMajorWorldAxis(axis1, axis2, axis3, centre);
    PushGVector(L, axis1);
    PushGVector(L, axis2);
    PushGVector(L, axis3);
    PushGVector(L, centre);
    return 4;
}
