// ZRSupervisor: construction, initialisation and shutdown.
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hostcallbacks.h"
#include "zr/supervisor/effects/effectcache.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"

#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/passes/glow.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/scenelists.h"
#include "zr/supervisor/main/loadingscreen.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/sound/soundstate.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
constexpr const char kConfigFile[] = "config.ini";
constexpr const char kSection[] = "Kestrune";
}  // namespace

namespace {
// The settings and the plug-ins' file service read through the media layer.
void EnsureMediaService()
{
    if (!g_tavlibFuncs)
        InstallMediaService();
}
}  // namespace

ZRSupervisor::ZRSupervisor()
{
    m_shadow = std::make_unique<ZRShadowMaps>();
    m_glow = std::make_unique<ZRGlowPass>();
    m_sound = std::make_unique<ZRSoundState>();
    m_effectcache = std::make_unique<ZREffectCache>();
    m_scenelists = std::make_unique<ZRSceneLists>();
    m_callbacks = std::make_unique<ZRHostCallbacks>();
    InitSceneLists();
    EnsureMediaService();
    g_configSection = kSection;
    char video[256] = "";
    char audio[256] = "";
    g_iniFuncs->GetString(g_configSection, "VideoDriver", "", video, sizeof video, kConfigFile);
    g_iniFuncs->GetString(g_configSection, "AudioDriver", "", audio, sizeof audio, kConfigFile);
    Init(video[0] ? video : nullptr, audio[0] ? audio : nullptr);
}

ZRSupervisor::ZRSupervisor(const char* videoDriver, const char* audioDriver)
{
    m_shadow = std::make_unique<ZRShadowMaps>();
    m_glow = std::make_unique<ZRGlowPass>();
    m_sound = std::make_unique<ZRSoundState>();
    m_effectcache = std::make_unique<ZREffectCache>();
    m_scenelists = std::make_unique<ZRSceneLists>();
    m_callbacks = std::make_unique<ZRHostCallbacks>();
    InitSceneLists();
    EnsureMediaService();
    g_configSection = kSection;
    Init(videoDriver && *videoDriver ? videoDriver : nullptr, audioDriver && *audioDriver ? audioDriver : nullptr);
}

ZRSupervisor::~ZRSupervisor()
{
    delete g_allFlares;
    g_allFlares = nullptr;
    Shutdown();
    // Without drivers the shutdown stops early; what the caches hold goes here.
    ReleaseAllMaterials();
    ClearImageCache();
    FreeTextureRecords();
    DestroyShaderEffects();
    DetachSceneObjects();
    if (g_supervisor == this)
        g_supervisor = nullptr;
    for (auto& entry : m_effectcache->factories)
        ZRfree(const_cast<char*>(entry.first));
    m_effectcache->factories.clear();
}

void ZRSupervisor::ClearState()
{
    m_videodriver = nullptr;
    for (ZRGL_Proxy*& proxy : m_proxies)
        proxy = nullptr;
    m_directvideodriver = nullptr;
    m_sound->driver = nullptr;
    m_currentvideodriverinfo = nullptr;
    m_sound->record = nullptr;
    m_callbacks->charfunc = nullptr;
    m_callbacks->keyfunc = nullptr;
    m_callbacks->mousemovefunc = nullptr;
    m_callbacks->mousebuttonfunc = nullptr;
    m_callbacks->loadtexturesfunc = nullptr;
    m_callbacks->loadunmanagedfunc = nullptr;
    m_callbacks->charuser = m_callbacks->keyuser = m_callbacks->mousemoveuser = m_callbacks->mousebuttonuser = nullptr;
    m_callbacks->loadtexturesuser = m_callbacks->loadunmanageduser = nullptr;
}

void ZRSupervisor::Init(const char* videoDriver, const char* audioDriver)
{
    // 1. The global supervisor; no drivers, proxies or callbacks.
    g_supervisor = this;
    ClearState();
    // What the render proxies run on the supervisor's behalf.
    g_proxySupervisorCalls.switchVideoDriverDirect = [](DriverInfo* record, int width, int height, int bpp) {
        return g_supervisor ? g_supervisor->SwitchVideoDriverDirect(record, width, height, bpp) : 0;
    };
    g_proxySupervisorCalls.reloadAllTextures = [] {
        if (g_supervisor)
            g_supervisor->ReloadAllTextures();
    };

    // 2. Instanced rendering.
    m_doinstancing = g_iniFuncs->GetInt(g_configSection, "doinstancing", 1, kConfigFile);
    if (m_doinstancing == 0) {
        puts("Bypassing instanced rendering.");
        fflush(stdout);
    }

    // 3. The plug-ins.
    ScanDriverDirectory("drivers");

    // 4. View, fog and lighting defaults.
    m_fov = 60.0f;
    m_nearclip = 1.0f;
    m_farclip = 20000.0f;
    m_invaspect = 0.75f;
    Set3DViewport(0, 0, 1, 1);
    m_ambient[0] = m_ambient[1] = m_ambient[2] = 0.3f;
    m_ambient[3] = 1.0f;
    m_fogcolor = gcolor(0, 0, 0, 1);
    m_fogon = 0;
    m_fogmode = 0;
    m_fogstart = 100.0f;
    m_fogend = 1000.0f;
    m_fogdensity = 1.0f;
    m_camerafogclass = -1;
    // Fog volumes are mesh objects posted with list 5, shaped by their collision trees.
    SetFogVolumeShapeFunc(ZRMeshObjectFogVolumeShape);
    m_scenerender = 1;
    for (zrmatrix& m : m_shadow->cascadematrices)
        identitymat(m);
    m_glowon = 0;
    m_shadow->ready = 0;

    // 5. The shader factories of the effect database's shader list.
    RegisterShaderList();

    // 6. The renderer (driver object and drawing interface) and the sound driver.
    m_directvideodriver = SelectVideoDriver(videoDriver);
    m_videodriver = m_directvideodriver;
    m_sound->driver = SelectSoundDriver(audioDriver);

    // 7. What the program takes from the renderer.
    if (m_directvideodriver) {
        g_srgb = m_directvideodriver->IsEnabled(ZRGL_SRGB) == 1;
        m_directvideodriver->LoadTexturesCallback(&ZRSupervisor::LoadTexturesTrampoline, this);
        m_directvideodriver->LoadUnmanagedResourcesCallback(&ZRSupervisor::LoadUnmanagedTrampoline, this);
        ZRGLDispInfo* info = m_directvideodriver->GetDispInfo();
        g_dx11 = info && info->name && strstr(info->name, "DirectX11") != nullptr;
    }

    // 8. The eye cameras and the projection.
    const gvector position(0, 0, 0), direction(0, 0, 1), up(0, 1, 0);
    for (int eye = 1; eye < kZRGLNumEyes; eye++) {
        m_cameras[eye].position = position;
        m_cameras[eye].direction = direction;
        m_cameras[eye].up = up;
        m_cameras[eye].right = {1, 0, 0};
    }
    SetCamera(ZRGL_EYE_MAIN, &position, &direction, &up);
    SetFOV(m_fov);
    SetNearZClip(m_nearclip);
    SetFarZClip(m_farclip);

    // 9. The flare collection.
    g_allFlares = new AllFlares;
}

void ZRSupervisor::SaveDriverSettings()
{
    // The drivers in use.
    g_iniFuncs->SetString(kSection, "AudioDriver", m_sound->record ? m_sound->record->name : "",
                          kConfigFile);
    // An unknown name the user wrote stays while its fallback still runs.
    const char* video = GetKeptVideoDriverText();
    if (!video)
        video = m_currentvideodriverinfo ? m_currentvideodriverinfo->name : "";
    g_iniFuncs->SetString(kSection, "VideoDriver", video, kConfigFile);

    // The display mode, unless a head-mounted display set it.
    if (m_directvideodriver && !g_vrMode) {
        g_iniFuncs->SetInt(kSection, "xres", m_directvideodriver->m_width, kConfigFile);
        g_iniFuncs->SetInt(kSection, "yres", m_directvideodriver->m_height, kConfigFile);
        g_iniFuncs->SetInt(kSection, "bpp", m_directvideodriver->m_bpp, kConfigFile);
    }
}

void ZRSupervisor::Shutdown()
{
    // The drivers in use and the display mode are written first: nothing released below can
    // cost the player's settings.
    if (m_currentvideodriverinfo || m_sound->record)
        SaveDriverSettings();

    // 1. The passes' resources.
    ReleaseShadowMaps();
    ReleaseGlow();

    // 2. Nothing more without drivers (render proxies made without a driver still go).
    if (!m_currentvideodriverinfo && !m_sound->record) {
        for (ZRGL_Proxy*& proxy : m_proxies) {
            delete proxy;
            proxy = nullptr;
        }
        return;
    }

    // 3. Materials, images and texture records; then the effects, whose effect proxies go
    // first.
    ReleaseAllMaterials();
    ClearImageCache();
    FreeTextureRecords();
    UnwrapEffectPrograms(false);
    DestroyShaderEffects();

    // 4. The drivers, through the records that made them.
    if (m_directvideodriver && m_currentvideodriverinfo && m_currentvideodriverinfo->destroy)
        m_currentvideodriverinfo->destroy(m_directvideodriver);
    m_directvideodriver = nullptr;
    m_videodriver = nullptr;
    if (m_sound->driver && m_sound->record && m_sound->record->destroy)
        m_sound->record->destroy(m_sound->driver);
    m_sound->driver = nullptr;

    // 5. The factory registry, the current records and the window title.
    for (auto& entry : m_effectcache->factories)
        ZRfree(const_cast<char*>(entry.first));
    m_effectcache->factories.clear();
    m_currentvideodriverinfo = nullptr;
    m_sound->record = nullptr;
    ZRfree(m_windowtitle);
    m_windowtitle = nullptr;

    // 6. The render proxies (made only by multithreaded rendering).
    for (ZRGL_Proxy*& proxy : m_proxies) {
        delete proxy;
        proxy = nullptr;
    }
}

