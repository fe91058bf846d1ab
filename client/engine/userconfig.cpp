// The user configuration's save: the dirty flag the settings set and the rewrite of the user
// file through a temporary file.
#include "client/engine/userconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "input/inputmanager.h"
#include "zr/kernel/zrlog.h"

uint8_t g_userConfigDirty = 0;
uint32_t g_userConfigSaves = 0;

void MarkUserConfigDirty()
{
    g_userConfigDirty = 1;
}

void SaveUserConfig()
{
    if (g_userConfigDirty != 1)
        return;
    g_userConfigDirty = 0;
    InputManager* input = GetInputManager();
    if (!input || !(g_userConfigLoaded & 1))
        return;  // a change before the bindings were loaded is not saved
    if (WriteUserConfig(input, "whxm.cfg"))
        g_userConfigSaves++;
}

int WriteUserConfig(InputManager* input, const char* path)
{
    if (!input || !path)
        return 0;
    // The whole file (alias lines, bind lines, set lines) goes to a temporary file in the same
    // folder, which replaces the old file only once its last line is written: a failed save
    // leaves the previous file as it was.
    // Created like any file the program writes (0666 less the user's mask), under a name of
    // its own.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temp = std::string(path) + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        LogPrintf("Can't save %s: %s\n", path, std::strerror(errno));
        return 0;
    }
    close(fd);
    errno = 0;
    bool ok = input->SaveBinds(temp.c_str()) == 1;
    if (ok)
        ok = SaveConfigVariables(temp.c_str()) == 0;  // the result of closing the file
    if (ok) {
        const int sync = open(temp.c_str(), O_RDONLY);
        ok = sync >= 0 && fsync(sync) == 0;
        if (sync >= 0)
            close(sync);
    }
    if (ok && std::rename(temp.c_str(), path) != 0)
        ok = false;
    if (!ok) {
        LogPrintf("Can't save %s: %s\n", path, std::strerror(errno ? errno : EIO));
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}
