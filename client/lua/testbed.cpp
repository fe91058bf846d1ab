// The test-bed run's settings and its script functions.
#include "client/lua/testbed.h"

#include <strings.h>

#include "client/view/camera.h"
#include "client/loop/gameloop.h"
#include "client/luafunctions.h"
#include "input/inputmanager.h"
#include "whxmnet/whxmclient.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"

// Testbed.GameLoop (): the main loop, on the calling (game) thread.
int LuaTestbedGameLoop(lua_State*)
{
    GameLoop();
    return 0;
}

// Testbed.GetCamera (): the camera record's view position and orientation rows (right, up,
// forward), then the aim point relative to the viewer that the aiming chase view looks at:
// fifteen numbers, for the scripts that check the camera views.
int LuaTestbedGetCamera(lua_State* L)
{
    const CameraRecord& r = g_cameraRecord;
    lua_pushnumber(L, r.viewPosition.x);
    lua_pushnumber(L, r.viewPosition.y);
    lua_pushnumber(L, r.viewPosition.z);
    for (float v : r.orientation) lua_pushnumber(L, v);
    const gvector aim = GetRadarAimOffset();
    lua_pushnumber(L, aim.x);
    lua_pushnumber(L, aim.y);
    lua_pushnumber(L, aim.z);
    return 15;
}

// Testbed.GetCommandValue (name): the input manager's value of that input command (by name,
// without regard to case), or nothing without the manager or the command.
int LuaTestbedGetCommandValue(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    InputManager* m = GetInputManager();
    if (!m) return 0;
    for (int i = 0; i < kInputCommandSlots; i++) {
        InputEvent* e = m->GetCommand(i);
        if (e && strcasecmp(e->name, name) == 0) {
            lua_pushinteger(L, m->GetCommandValue(i));
            return 1;
        }
    }
    return 0;
}

int GetTestbedServerPort()
{
    const int port = GetIniFuncs()->GetInt("Testbed", "serverport", 0, "config.ini");
    return port >= 1 && port <= 65535 ? port : 0;
}

bool IsTestbedRun()
{
    char file[128] = "";
    GetIniFuncs()->GetString("Testbed", "file", "", file, sizeof(file), "config.ini");
    return file[0] != 0;
}

void PrepareTestbed(WHXMClientInst* net)
{
    if (const int port = GetTestbedServerPort(); port && net) {
        net->SetServerPort(port);
        LogPrintfLevel(1, "test bed: server port %d\n", port);
    }
}
