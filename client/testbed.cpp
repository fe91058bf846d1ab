// The test-bed run's settings and its script function.
#include "client/testbed.h"

#include <deque>
#include <string>

#include "client/gameloop.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "zr/supervisor/meshcache.h"
#include "zr/supervisor/meshobject.h"
#include "whxmnet/whxmclient.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"

namespace {

// Testbed.GameLoop (): the main loop, on the calling (game) thread.
int LuaTestbedGameLoop(lua_State*)
{
    GameLoop();
    return 0;
}

// The names of the shown meshes (the objects keep pointers to them) and the objects, posted
// until the program ends.
std::deque<std::string> s_meshnames;

// Testbed.ShowMesh (mesh name, model file, position): loads the mesh object and posts it to
// the scene at the position; answers whether it was made.
int LuaTestbedShowMesh(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* file = luaL_checkstring(L, 2);
    const gvector position = CheckGVector(L, 3);
    s_meshnames.emplace_back(name);
    ZRMeshObject* object = LoadMeshObject(s_meshnames.back().c_str(), file, 0);
    if (!object || object->m_lods.empty() || !object->m_lods.front().mesh) {
        delete object;
        LogPrintf("test bed: no mesh '%s' in '%s'\n", name, file);
        lua_pushboolean(L, 0);
        return 1;
    }
    object->position = position;
    object->Post(0);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int GetTestbedServerPort()
{
    const int port = GetIniFuncs()->GetInt("Testbed", "serverport", 0, "config.ini");
    return port >= 1 && port <= 65535 ? port : 0;
}

void PrepareTestbed(lua_State* L, WHXMClientInst* net)
{
    if (const int port = GetTestbedServerPort(); port && net) {
        net->SetServerPort(port);
        LogPrintfLevel(1, "test bed: server port %d\n", port);
    }
    if (L) {
        RegisterLuaFunction(L, "Testbed", "GameLoop", LuaTestbedGameLoop);
        RegisterLuaFunction(L, "Testbed", "ShowMesh", LuaTestbedShowMesh);
    }
}
