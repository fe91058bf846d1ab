#include "client/lua/gamelua.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "client/luafunctions.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/utils/zrhash.h"

extern char** environ;

namespace {

constexpr unsigned kPlatformSeed = 0xacce55ed;
constexpr const char kPlatformName[] = "linux64";
constexpr const char kVersionFile[] = "kestrune.lfv";
constexpr const char kUnknownVersion[] = "???";
constexpr int kVersionLength = 127;

unsigned Hash(const char* text, unsigned seed)
{
    return HashBytes(text, unsigned(std::strlen(text)), seed);
}

// The version text of this run: empty until the first Game.GetClientVersion.
char s_clientVersion[kVersionLength + 1];

}  // namespace

ClientPartIds GetClientPartIds()
{
    ClientPartIds ids;
    ids.platform = Hash(kPlatformName, kPlatformSeed);
    ids.common = Hash("common", ids.platform);
    ids.pvr = Hash("pvr", ids.common);
    ids.etc1 = Hash("parts", Hash("etc1", ids.platform));
    ids.astc = Hash("parts", Hash("astc", ids.platform));
    return ids;
}

std::string ReadClientVersion(const char* path)
{
    const ClientPartIds ids = GetClientPartIds();
    std::string version;
    bool found = false;
    if (FILE* f = std::fopen(path, "r")) {
        char line[kVersionLength + 1];
        while (std::fgets(line, sizeof line, f)) {
            if (line[0] == 'v') {
                line[std::strcspn(line, "\r\n")] = '\0';
                version = line;
                found = true;
                break;
            }
            unsigned id = 0;
            char word[kVersionLength + 1];
            if (std::sscanf(line, "%08x %127s", &id, word) < 2)
                break;
            if (id == 0) {
                version = word;  // the default; a part of this client's may still follow
                found = true;
            } else if (id == ids.common || id == ids.pvr || id == ids.etc1 || id == ids.astc) {
                version = word;
                found = true;
                break;
            }
        }
        std::fclose(f);
    }
    return found ? version : kUnknownVersion;
}

bool IsWebBrowserURL(const char* url, size_t length)
{
    if (!url || std::memchr(url, '\0', length))
        return false;
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

bool SpawnWebBrowser(const char* url)
{
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    // The opener gets none of the game's files and sockets, and a plain signal state.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program, &files, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (err != 0) {
        LogPrintf("Can't open %s: %s\n", program, std::strerror(err));
        return false;
    }
    // The opener hands the URL on and ends; it is reaped beside the game.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// ---- Script functions ----

int LuaGetClientBuildNumber(lua_State* L)
{
    lua_pushstring(L, "1");
    return 1;
}

// The version is read once; the text (or "???") stays for the rest of the run.
int LuaGetClientVersion(lua_State* L)
{
    if (s_clientVersion[0] == '\0') {
        const std::string version = ReadClientVersion(kVersionFile);
        std::snprintf(s_clientVersion, sizeof s_clientVersion, "%s", version.c_str());
    }
    lua_pushstring(L, s_clientVersion);
    return 1;
}

// Game.OpenWebBrowser (url): only http and https URLs, each as the opener's one argument.
int LuaOpenWebBrowser(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* url = lua_tolstring(L, 1, &length);
    if (IsWebBrowserURL(url, length))
        SpawnWebBrowser(url);
    return 0;
}

// The device's screen-size class, the same one the UI driver sizes its controls by (a
// desktop's: 5); not the screen's pixels.
int LuaGetScreenSize(lua_State* L)
{
    lua_pushinteger(L, GetScreenSizeCategory());
    return 1;
}

int LuaGetPrefString(lua_State* L)
{
    lua_pushstring(L, "");
    return 1;
}

int LuaContainsPrefString(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}
