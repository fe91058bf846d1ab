// Driver plug-ins: loading the libraries of the drivers folder, registering their records,
// choosing, creating and switching the drivers.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/effectcache.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/sound/soundstate.h"

namespace {

// This platform's suffix of loadable libraries.
constexpr const char kLibrarySuffix[] = ".so";
// Part of the voice-chat library's name; that library is loaded by the voice-chat binding.
constexpr const char kVoiceChatName[] = "zrvc";

// The one service record every plug-in receives; it stays valid for the whole run.
ZRSysFuncs s_sysfuncs;

bool EndsWith(const std::string& s, const char* suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

void ZRSupervisor::ScanDriverDirectory(const char* directory)
{
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';

    DIR* dir = opendir(directory);
    if (!dir) {
        LogPrintfLevel(1, "Couldn't find driver directory.\n");
        return;
    }
    while (struct dirent* entry = readdir(dir)) {
        std::string path;
        if (directory[0] == '/')
            path = std::string(directory) + "/" + entry->d_name;
        else
            path = std::string(cwd) + "/" + directory + "/" + entry->d_name;
        if (EndsWith(path, kLibrarySuffix))
            LoadDriver(path.c_str());
    }
    closedir(dir);
}

int ZRSupervisor::LoadDriver(const char* path)
{
    if (strstr(path, kVoiceChatName))
        return 0;

    void* library = dlopen(path, RTLD_NOW);
    if (!library) {
        const char* error = dlerror();
        LogPrintf("Can't load driver %s: %s\n", path, error ? error : "");
        return 0;
    }
    auto getDrivers = reinterpret_cast<GetDriversFunc>(dlsym(library, ZR_DRIVER_ENTRY));
    if (!getDrivers) {
        LogPrintfLevel(1, "Module %s wasn't compiled with module info\n", path);
        dlclose(library);
        return 0;
    }
    DriverInfo** records = getDrivers();
    int registered = records ? RegisterDrivers(records, library) : 0;
    if (registered == 0) {
        dlclose(library);
        return 0;
    }
    m_libraries.push_back(library);
    return registered;
}

int ZRSupervisor::RegisterDrivers(DriverInfo** records, void* library)
{
    int registered = 0;
    for (; *records; records++) {
        DriverInfo* info = *records;
        // The load address is shown as its low 32 bits.
        LogPrintfLevel(0, "Found driver: \"%s\".  Type %d, Version %d.%d.  Load @0x%08x\n", info->name,
                       info->type, info->major, info->minor,
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(library)));
        LogPrintfLevel(0, "Instantiate address: %p\n", reinterpret_cast<void*>(info->instantiate));

        int32_t expected = ZRExpectedDriverVersion(info->type);
        if (info->major != expected) {
            LogPrintfLevel(1, " NOTE: \"%s\" is not version %d.\n", info->name, expected);
            continue;
        }
        s_sysfuncs.ini = g_iniFuncs;
        s_sysfuncs.log = g_logFuncs;
        s_sysfuncs.tavlib = g_tavlibFuncs;
        if (info->sysfuncs)
            info->sysfuncs(&s_sysfuncs);
        m_drivers.push_back(info);
        if (info->type == ZRDRIVER_RENDERER)
            m_rendererrecords++;
        registered++;
    }
    return registered;
}

// Chooses, creates and checks a driver of the type; a record whose driver cannot be made
// or is not usable is dropped for the rest of the run and the choice goes on by priority.
ZRGL* ZRSupervisor::SelectDriverOfType(const char* name, int32_t type, void** object)
{
    DriverInfo** current = type == ZRDRIVER_RENDERER ? &m_currentvideodriverinfo : &m_sound->record;
    const char* wanted = (name && *name) ? name : nullptr;
    *object = nullptr;
    bool unknown = false;
    if (type == ZRDRIVER_RENDERER) {
        m_unknownvideodriver.clear();
        m_videodriverfallback = nullptr;
    }
    for (;;) {
        DriverInfo* pick = nullptr;
        if (wanted) {
            for (DriverInfo* d : m_drivers)
                if (d->type == type && d->name && strcmp(d->name, wanted) == 0) {
                    pick = d;
                    break;
                }
            unknown = !pick;
        }
        if (!pick) {
            for (DriverInfo* d : m_drivers) {
                if (d->type != type)
                    continue;
                if (type == ZRDRIVER_RENDERER && d->priority <= -100)
                    continue;
                if (!pick || d->priority > pick->priority)
                    pick = d;
            }
        }
        if (!pick) {
            *current = nullptr;
            return nullptr;
        }

        *current = pick;
        void* obj = pick->instantiate ? pick->instantiate(g_eventHandlerRef) : nullptr;
        bool usable = false;
        if (obj) {
            usable = type == ZRDRIVER_RENDERER ? int(*static_cast<ZRGL*>(obj)) != 0
                                               : int(*static_cast<ZRSoundDriver*>(obj)) != 0;
        }
        if (usable) {
            if (unknown) {
                LogPrintf("config.ini: %s=%s names no driver in drivers/; using \"%s\".\n",
                          type == ZRDRIVER_RENDERER ? "VideoDriver" : "AudioDriver", name, pick->name);
                if (type == ZRDRIVER_RENDERER) {
                    m_unknownvideodriver = name;
                    m_videodriverfallback = pick;
                }
            }
            *object = obj;
            return type == ZRDRIVER_RENDERER ? static_cast<ZRGL*>(obj) : nullptr;
        }
        if (obj && pick->destroy)
            pick->destroy(obj);
        *current = nullptr;
        m_drivers.erase(std::remove(m_drivers.begin(), m_drivers.end(), pick), m_drivers.end());
        wanted = nullptr;
    }
}

ZRGL* ZRSupervisor::SelectVideoDriver(const char* name)
{
    void* object;
    return SelectDriverOfType(name, ZRDRIVER_RENDERER, &object);
}

ZRSoundDriver* ZRSupervisor::SelectSoundDriver(const char* name)
{
    void* object;
    SelectDriverOfType(name, ZRDRIVER_SOUND, &object);
    return static_cast<ZRSoundDriver*>(object);
}

const char* ZRSupervisor::GetVideoDriverName() const
{
    return m_currentvideodriverinfo ? m_currentvideodriverinfo->name : nullptr;
}

const char* ZRSupervisor::GetKeptVideoDriverText() const
{
    if (m_unknownvideodriver.empty() || !m_videodriverfallback || m_videodriverfallback != m_currentvideodriverinfo)
        return nullptr;
    return m_unknownvideodriver.c_str();
}

const char* ZRSupervisor::GetSoundDriverName() const
{
    return m_sound->record ? m_sound->record->name : nullptr;
}

int ZRSupervisor::GetMode() const { return m_directvideodriver ? m_directvideodriver->GetMode() : -1; }

void ZRSupervisor::LoadTexturesTrampoline(void* user) { static_cast<ZRSupervisor*>(user)->OnLoadTextures(); }
void ZRSupervisor::LoadUnmanagedTrampoline(void* user)
{
    static_cast<ZRSupervisor*>(user)->OnLoadUnmanagedResources();
}

// Makes the driver the current one: the driver object and the drawing interface (the first
// render proxy, with all four proxies pointed at the driver, or else the driver itself), with
// the sRGB flag and the supervisor's reload handlers.
void ZRSupervisor::InstallVideoDriver(ZRGL* driver)
{
    m_directvideodriver = driver;
    g_srgb = driver->IsEnabled(ZRGL_SRGB) == 1;
    if (m_proxies[0]) {
        m_videodriver = m_proxies[0];
        // In the order of CreateRenderProxies: the first proxy, last, keeps the driver's
        // input callbacks.
        for (int i : {2, 3, 1, 0})
            m_proxies[i]->ConnectDriver(driver);
    } else {
        m_videodriver = driver;
    }
    driver->LoadTexturesCallback(&ZRSupervisor::LoadTexturesTrampoline, this);
    driver->LoadUnmanagedResourcesCallback(&ZRSupervisor::LoadUnmanagedTrampoline, this);
}

int ZRSupervisor::SetVideoDriver(DriverInfo* record)
{
    if (!record)
        return 0;
    if (record == m_currentvideodriverinfo)
        return 1;

    int width = 800, height = 600, bpp = 32;
    if (m_directvideodriver) {
        int mode = m_directvideodriver->GetMode();
        ZRGLDispInfo* info = mode >= 1 ? m_directvideodriver->GetDispInfo() : nullptr;
        if (info && info->modes && mode < info->nummodes) {
            width = info->modes[mode].width;
            height = info->modes[mode].height;
            bpp = info->modes[mode].bpp;
        }
    } else {
        ZRGL* driver = SelectVideoDriver(record->name);
        if (!driver)
            return 0;
        InstallVideoDriver(driver);
        return 1;
    }

    // The meshes' driver buffers go with the old driver.
    ReleaseAllMeshBuffers();
    if (m_videodriver)
        m_videodriver->CloseDisp();

    // The glow pass keeps programs and targets of the old driver: they go in either threading
    // mode, and the new driver's resource reload sets the pass up again.
    ReleaseGlow();

    int switched;
    if (m_proxies[0]) {
        // The driver-side part runs on the render thread; the effects' programs belong to the
        // old driver, so their proxies go once everything recorded so far has been replayed.
        for (auto& entry : m_effectcache->effects)
            entry.second->UnbindParameters(m_proxies[0]);
        m_proxies[0]->FlushAndWait();
        UnwrapEffectPrograms(true);
        const ZRGLDispMode mode{width, height, bpp, 0, 0};
        switched = m_proxies[0]->SwitchDriver(record, &mode);
    } else {
        switched = SwitchVideoDriverDirect(record, width, height, bpp);
    }
    if (!switched)
        return 0;
    RestoreDriverState();
    return 1;
}

int ZRSupervisor::SwitchVideoDriverDirect(DriverInfo* record, int width, int height, int bpp)
{
    DriverInfo* old = m_currentvideodriverinfo;
    if (m_directvideodriver && old && old->destroy)
        old->destroy(m_directvideodriver);
    m_directvideodriver = nullptr;
    m_videodriver = nullptr;
    // No proxy keeps pointing at the destroyed driver.
    for (ZRGL_Proxy* proxy : m_proxies)
        if (proxy)
            proxy->ConnectDriver(nullptr);

    const char* asked = record->name ? record->name : "";
    ZRGL* driver = SelectVideoDriver(record->name);
    if (!driver && old)
        driver = SelectVideoDriver(old->name);
    if (!driver)
        return 0;
    InstallVideoDriver(driver);

    if (!SetVideoMode(FindClosestMode(width, height, bpp), nullptr)) {
        if (m_currentvideodriverinfo && m_currentvideodriverinfo->destroy)
            m_currentvideodriverinfo->destroy(m_directvideodriver);
        m_directvideodriver = nullptr;
        m_videodriver = nullptr;
        for (ZRGL_Proxy* proxy : m_proxies)
            if (proxy)
                proxy->ConnectDriver(nullptr);
        driver = old ? SelectVideoDriver(old->name) : nullptr;
        if (!driver)
            return 0;
        InstallVideoDriver(driver);
        if (!SetVideoMode(FindClosestMode(width, height, bpp), nullptr))
            return 0;
    }
    if (m_proxies[0])
        for (int i : {2, 3, 1, 0})
            m_proxies[i]->Attach(m_directvideodriver);
    // A renderer that would not start (or not open its window) was replaced by another one:
    // never silently.
    if (m_currentvideodriverinfo != record)
        LogPrintf("Video driver switch: \"%s\" could not be started, running \"%s\"\n", asked,
                  m_currentvideodriverinfo && m_currentvideodriverinfo->name ? m_currentvideodriverinfo->name : "");
    return 1;
}
