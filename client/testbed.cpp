// The test-bed run's settings and its script function.
#include "client/testbed.h"

#include "client/gameloop.h"
#include "commonlua/luastate.h"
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
    }
}
