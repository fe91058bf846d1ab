// The supervisor's reload after the renderer lost its resources (a driver switch, a
// texture-resolution change, a lost device), and the game thread's first call, which sets
// the passes' resources up on that thread.
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hostcallbacks.h"
#include "zr/supervisor/effects/effectcache.h"

#include <string>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/main/loadingscreen.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

void ZRSupervisor::PrepareGameThread() { AttachEffectsToProxy(); }

void ZRSupervisor::AttachEffectsToProxy()
{
    if (m_proxies[0]) {
        m_proxies[0]->BeginRecording();
        WrapEffectPrograms();
    }
    ReloadPassResources();
}

void ZRSupervisor::ReloadPassResources()
{
    // The glow pass and the shadow maps.
    InitGlow();
    ReleaseShadowResources();
    CreateShadowResources();
    if (m_callbacks->loadtexturesfunc)
        m_callbacks->loadtexturesfunc(m_callbacks->loadtexturesuser);
}

void ZRSupervisor::ReloadAllTextures()
{
    if (m_textures.empty() && m_unnamedtextures.empty() && m_effectcache->effects.empty())
        return;
    // 1. The renderer no longer has the driver textures: forget them (they are not deleted).
    for (auto& entry : m_textures)
        entry.second->m_texture = nullptr;
    for (ZRTexture* texture : m_unnamedtextures)
        texture->m_texture = nullptr;
    // 2, 3. The effects' proxies and the passes' resources.
    if (m_proxies[0])
        WrapEffectPrograms();
    ReloadPassResources();
    // 4. The default font's pages, so that the loading screen can write.
    const ZRLoadingScreenHooks& hooks = GetLoadingScreenHooks();
    if (hooks.reloadFontPages)
        hooks.reloadFontPages();
    // 5. The start-up image.
    const std::string imageName = GetStartupImageName();
    ZRTexture* startup = GetTexture(imageName.c_str(), 0x08000410);
    // 6. The loading screen as the progress ticker.
    ProgressTickerBase* previous = GetProgressTicker();
    auto* ticker = new SimpleProgressTicker(imageName.c_str(), int(m_textures.size() + m_unnamedtextures.size()));
    SetProgressTicker(ticker);
    // 7, 8. The effect database's materials, then every texture (a checkpoint may stop it).
    if (g_fxReloadMaterials)
        g_fxReloadMaterials();
    ReloadTextureRecords();
    // 9. The meshes' driver buffers. A renderer that unloaded its resources on its own (an
    // option change, a lost device) stripped the buffers the meshes still hold, and a mesh
    // entry that holds a buffer gets no new one: those go first (a switch released them
    // already).
    ReleaseAllMeshBuffers();
    CreateAllMeshBuffers();
    // 10, 11. The ticker goes, and the start-up image's driver texture.
    SetProgressTicker(previous);
    delete ticker;
    if (startup) {
        UnloadTexture(startup);
        ReleaseTexture(startup);
    }
}

// With render proxies the driver calls these on the render thread: the game thread does the
// work when it takes the first proxy's request.
void ZRSupervisor::OnLoadUnmanagedResources()
{
    if (m_proxies[0])
        m_proxies[0]->RequestResourceReload();
    else
        CallUnmanagedResourcesCallback();
}

void ZRSupervisor::OnLoadTextures()
{
    // The driver calls this on the thread that owns it: the programs are made again at once,
    // on the driver itself; with render proxies the game thread re-wraps them when it takes
    // the texture-reload request.
    ReloadShaders();
    if (m_proxies[0])
        m_proxies[0]->RequestTextureReload();
    else
        ReloadAllTextures();
}
