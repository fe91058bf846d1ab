// The test-bed run's settings and its script function.
#include "client/testbed.h"

#include "client/gameloop.h"
#include "client/luafunctions.h"
#include "whxmnet/whxmclient.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"

// Testbed.GameLoop (): the main loop, on the calling (game) thread.
int LuaTestbedGameLoop(lua_State*)
{
    GameLoop();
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
