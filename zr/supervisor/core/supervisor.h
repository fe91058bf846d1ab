// ZRSupervisor: the one engine object of the program. It loads the driver plug-ins, owns the
// chosen renderer and sound drivers, opens the window in a display mode, keeps the view,
// fog and callback state that is given to every new renderer, and the shader factory
// registry and effect cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/scene/frustum.h"
#include "zr/supervisor/scene/lightkey.h"
#include "zr/supervisor/scene/objectlist.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrsounddriver.h"

class ZREffect;
struct ZRShadowMaps;
struct ZRGlowPass;
struct ZRSoundState;
struct ZREffectCache;
struct ZRSceneLists;
struct ZRHostCallbacks;
struct ZRShadowSetJob;
struct ZRShadowCascadeJob;
class ZRGL_Proxy;
class AllFlares;
struct ZRTexture;
class ZRMesh;
class ZR3DObject;
struct OBBTree;

// A shader class factory: a new effect of its class.
typedef ZREffect* (*ZRShaderFactory)();

// An eye camera of the view state (the scene's camera object is ZRCamera, zrobject.h).
struct ZREyeCamera {
    gvector position{0, 0, 0};
    gvector direction{0, 0, 1};
    gvector up{0, 1, 0};
    gvector right{1, 0, 0};
};


class ZRSupervisor {
public:
    // Reads VideoDriver and AudioDriver (config.ini, section Kestrune) and runs Init.
    ZRSupervisor();
    // Runs Init with the given names (null or empty: by priority).
    ZRSupervisor(const char* videoDriver, const char* audioDriver);
    ~ZRSupervisor();
    ZRSupervisor(const ZRSupervisor&) = delete;
    ZRSupervisor& operator=(const ZRSupervisor&) = delete;

    void Init(const char* videoDriver, const char* audioDriver);
    void Shutdown();

    // ---- Driver plug-ins ----
    void ScanDriverDirectory(const char* directory);
    int LoadDriver(const char* path);
    int RegisterDrivers(DriverInfo** records, void* library);
    ZRGL* SelectVideoDriver(const char* name);
    ZRSoundDriver* SelectSoundDriver(const char* name);
    const char* GetVideoDriverName() const;
    const char* GetSoundDriverName() const;
    int GetMode() const;
    int SetVideoDriver(DriverInfo* record);
    int SwitchVideoDriverDirect(DriverInfo* record, int width, int height, int bpp);

    const std::vector<DriverInfo*>& GetDriverList() const { return m_drivers; }
    const std::vector<void*>& GetLibraries() const { return m_libraries; }
    DriverInfo* GetCurrentVideoDriverInfo() const { return m_currentvideodriverinfo; }
    DriverInfo* GetCurrentSoundDriverInfo() const;
    ZRGL* GetDirectVideoDriver() const { return m_directvideodriver; }
    ZRGL* GetVideoDriver() const { return m_videodriver; }  // the drawing interface
    // The drawing interface spans three screens (its enable switch 7 is nonzero).
    bool IsTripleScreen() const;
    ZRSoundDriver* GetSoundDriver() const;
    // Renderer records the plug-in scan registered (usable or not).
    int GetRendererRecordCount() const { return m_rendererrecords; }
    // The user's VideoDriver text when it named no driver, while the fallback chosen for it
    // is still the renderer (the shutdown writes it back unchanged); else null.
    const char* GetKeptVideoDriverText() const;

    // ---- Display modes ----
    int OpenWindow(const char* title);
    int FindClosestMode(int width, int height, int bpp);
    int SetVideoMode(int mode, const char* title);
    void UpdateModeInfo();
    void GetDisplaySize(int& width, int& height);
    void CloseDisplay();
    const ZRGLDispMode& GetCurrentModeRecord() const { return m_currentmode; }
    float GetInverseAspect() const { return m_invaspect; }
    const char* GetWindowTitle() const { return m_windowtitle; }

    // ---- View, fog and callbacks (each setter stores and passes on) ----
    void SetCamera(ZRGL_RenderEyeTypes eye, const gvector* position, const gvector* direction,
                   const gvector* up);
    void SetFOV(float degrees);
    void SetNearZClip(float z);
    void SetFarZClip(float z);
    void Set3DViewport(float x, float y, float width, float height);
    void SetAmbientLight(float r, float g, float b);
    void FogEnable(int on);
    void FogColor(const gcolor& color);
    void FogMode(int mode);
    void FogStart(float start);
    void FogEnd(float end);
    void FogDensity(float density);
    void CharCallback(ZRGLCharFunc func, void* user);
    void KeyCallback(ZRGLKeyFunc func, void* user);
    void MouseMoveCallback(ZRGLMouseMoveFunc func, void* user);
    void MouseButtonCallback(ZRGLMouseButtonFunc func, void* user);
    void LoadTexturesCallback(ZRGLLoadFunc func, void* user);
    void LoadUnmanagedResourcesCallback(ZRGLLoadFunc func, void* user);
    // Takes the four input callbacks off the drawing interface (mouse button, mouse move,
    // key, character) and gives them back, for the loading screens.
    void DetachInputCallbacks();
    void ReattachInputCallbacks();
    void RestoreDriverState();
    // The point of eye 0's near rectangle at horizontal fraction u (0 left) and vertical
    // fraction v (0 top).
    gvector ScreenToWorld(float u, float v) const;
    // The sector background's ambient colour: stored, not passed to the renderer.
    void SetBaseAmbient(float r, float g, float b);
    // 0 when the sphere lies outside the view frustum, else its distance to eye 0's camera,
    // at least 0.001.
    float VisibleDistance(const gvector& centre, float radius) const;
    const float* GetBackgroundAmbient() const { return m_backgroundambient; }
    // The sector background's storm ambient colour ((0, 0, 0) while no storm is on): stored.
    void SetStormAmbient(float r, float g, float b);
    const float* GetStormAmbient() const { return m_stormambient; }
    // Set while a background renders its cube faces (around the Update (0) of that bake).
    void SetCubeCapture(int on) { m_cubecapture = on; }
    int IsCubeCapture() const { return m_cubecapture; }

    // ---- Event pumps and hooks ----
    int GameMsgPump(int arg);
    int RenderMsgPump(int arg);
    // There is no view offset and no backing scale here: both answer false.
    bool GetViewOffset(float* x, float* y) const;
    bool GetBackingScale(float* x, float* y) const;

    // ---- Scene object lists ----
    // Files an object by post-list number (0 back of the object list, 1 front of the late
    // object list, 2 / -2 back / front of the draw list, 3 / 4 back / front of the background
    // list); null for any other number.
    ZRObjectNode* PostObject(ZRObject* object, int list);
    // Takes a node of PostObject out again (silent for a null node or another list's).
    void UnpostObject(ZRObjectNode* node, int list);
    ZRObjectNode* AddUpdateObject(ZRObject* object);
    void RemoveUpdateObject(ZRObjectNode* node);
    // Mesh objects and fog volumes (their Post overrides file them); removal by node asserts
    // the node's presence. A mesh object that gives its scene record is classified against
    // every fog volume (its class only rises) and, with `file` (its first level of detail has
    // a mesh), filed in the object octree with its light links marked for rebuilding; its
    // removal takes it out of the octree and drops its links.
    ZRObjectNode* AddMeshObject(ZRObject* object, ZRMeshSceneRecord* scene = nullptr, bool file = false);
    void RemoveMeshObject(ZRObjectNode* node);
    // A fog volume first sets the class of every posted mesh object against itself.
    ZRObjectNode* AddFogVolumeObject(ZRObject* object);
    void RemoveFogVolumeObject(ZRObjectNode* node);
    // Files a render entry of a posted mesh object at the front of the bucket its material's
    // flags choose: 0x8000 the second, else bit 0 (blended) the third, else the first.
    ZRRenderBucketNode* AddToRenderBucket(const ZROPrimitive* entry, ZRMeshObject* object);
    void RemoveFromRenderBucket(ZRRenderBucketNode* node);
    ZRRenderBucket& GetRenderBucket(int i);
    ZRObjectList& GetObjectList();
    ZRObjectList& GetLateObjectList();
    ZRObjectList& GetDrawList();
    ZRObjectList& GetBackgroundList();
    ZRObjectList& GetUpdateList();
    ZRObjectList& GetMeshObjectList();
    ZRObjectList& GetFogVolumeObjectList();
    // The view frustum as the scene's visibility tests take it.
    const ZRFrustum* GetViewFrustum() const { return &m_frustum; }

    const ZREyeCamera& GetCameraRecord(int eye) const { return m_cameras[eye]; }
    float GetFOV() const { return m_fov; }
    float GetFOVTan() const { return m_fovtan; }
    float GetNearZClip() const { return m_nearclip; }
    float GetFarZClip() const { return m_farclip; }
    const ZRPlane* GetFrustum() const { return m_frustum.planes; }
    const float* Get3DViewport() const { return m_viewport3d; }
    const float* GetAmbientColor() const { return m_ambient; }
    const gcolor& GetFogColor() const { return m_fogcolor; }
    int IsFogEnabled() const { return m_fogon; }
    int GetFogMode() const { return m_fogmode; }
    float GetFogStart() const { return m_fogstart; }
    float GetFogEnd() const { return m_fogend; }
    float GetFogDensity() const { return m_fogdensity; }
    int GetCameraFogClass() const { return m_camerafogclass; }
    int GetSceneRender() const { return m_scenerender; }
    void SetSceneRender(int on) { m_scenerender = on; }

    // ---- Renderer reload handlers (registered as the driver's load callbacks) ----
    void OnLoadTextures();
    void OnLoadUnmanagedResources();
    void CallUnmanagedResourcesCallback();
    // Re-creates the render passes' resources, then calls the host's load-textures callback.
    void ReloadPassResources();
    // The reload after the renderer lost its resources (with proxies: on the game thread).
    void ReloadAllTextures();

    // ---- Shader factory registry and effect cache ----
    void RegisterShaderFactory(const char* name, ZRShaderFactory factory, int kind);
    struct FactoryPair {
        ZRShaderFactory vertex = nullptr;
        ZRShaderFactory fragment = nullptr;
    };
    // The factories registered under a name (both null when the name is not registered).
    FactoryPair GetShaderFactories(const char* name) const;
    size_t GetShaderFactoryCount() const;
    void DestroyShaderEffects();

    // ---- Render passes ----
    // The frame: Update (dt) of every listed object; animation (the sweep, the fog-class
    // filter on mesh objects) and the host lights; the scene passes in their fixed order.
    void UpdateObjects(float dt);
    void Update(float dt);
    // The posted mesh objects' level of detail and bucket entries (those passing the fog-class
    // filter), then the blended and the opaque bucket sorted.
    void BuildRenderLists(float dt);
    void DrawScene(ZRGL* gl);
    void RenderScene(ZRGL* gl);
    void RenderBackground(int keepLights, ZRGL* gl);
    void RenderOpaquePass(int kind, ZRGL* gl);
    void RenderTranslucentPass(ZRGL* gl);
    void RenderSensorPass(ZRGL* gl);
    void WaitForRenderWorkers();
    enum { kOpaqueBucket = 0, kLateBucket = 1, kBlendedBucket = 2 };
    // Draws one render bucket's entries (render_prim_container without a material).
    void DrawRenderBucket(int bucket, ZRGL* gl);
    // SetCamera on the renderer for the first count eyes from the stored cameras.
    void SetEyeCameras(ZRGL* gl, int count);
    void SetGlowOn(int on) { m_glowon = on; }
    int IsGlowOn() const { return m_glowon; }
    int IsInstancingEnabled() const { return m_doinstancing; }
    void ReleaseGlow();
    // Writes the drivers in use and the display mode to config.ini.
    void SaveDriverSettings();
    // Gives the glow effects their own programs back (while the pass holds them they share
    // the linked one) before the programs are made again.
    void ReturnGlowPrograms();
    void ReleaseShadowMaps();
    // ---- Shadow maps ----
    // The shadow materials and targets (none without a "shaders/shadow.cg" vertex program).
    void CreateShadowResources();
    void ReleaseShadowResources();
    // The reaction to a new rshadowmapsize: re-creates the targets, falling back to the
    // previous size and then switching shadows off.
    void ResizeShadowMaps();
    // The frame's shadow pass: directly, or through the shadow worker with render proxies.
    void RenderShadowMaps();
    // Draws the prepared shadow sets (the worker's job).
    void RenderShadowSets(ZRGL* gl);
    // One prepared set: its target cleared, each cascade into its viewport, the maps blurred,
    // the main pass's state back.
    void RenderShadowSet(ZRGL* gl, const ZRShadowSetJob& job);
    // One prepared cascade: the light camera, its projection and its casters.
    void RenderShadowCascade(ZRGL* gl, const ZRShadowCascadeJob& cascade);
    // Two blur passes of a shadow map through the scratch target.
    void BlurShadowMap(ZRTexture* source, ZRTexture* scratch, ZRGL* gl);
    // Re-derives a set's view-to-light matrices for the current eye and publishes the set.
    void ComputeShadowCascades(ZRGL* gl, int set);
    // The debug display of shadow map slot k (0-3) or of the cockpit map (k negative).
    void DrawShadowMapIcon(ZRGL* gl, int k);
    // One cascade's light camera: the view-to-light matrix into out, and (when asked) the
    // scale and offset the effects read.
    void ComputeShadowCascade(ZRGL* gl, int i, const zrmatrix& eyeView, const float* splits, float* radii,
                              zrmatrix& out, gvector* scale, gvector* offset);
    // Prepares a set's drawing on the game thread (light cameras and projections).
    void PrepareShadowSet(ZRGL* gl, const float* splits, const float* radii, ZRShadowSetJob& job);
    const ZRShadowSetJob& GetShadowJob(int set) const;
    ZRTexture* GetShadowMap(int i) const;
    ZRTexture* GetShadowBlurTarget() const;
    ZRTexture* GetCockpitShadowMap() const;
    ZRMaterial* GetShadowMaterial() const;
    ZRMaterial* GetShadowBlurMaterial() const;
    // ---- Images, textures, meshes, shaders ----
    // Builds every registered shader effect through the renderer driver (the supervisor's
    // CreateShaderEffects): nonzero when all are built, 0 when a progress tick asked to stop.
    int CompileShaders();
    bool CreateShaderEffects();
    // Re-makes the program of every cached effect (the renderer lost them), then the missing ones.
    void ReloadShaders();
    // The cached effect of that kind and name with one more reference, or null.
    ZREffect* FindEffect(const char* name, int kind);
    // The cached full effect of the pair with one more reference, or null.
    ZREffect* FindFullEffect(ZREffect* vertex, ZREffect* fragment);
    // Does nothing: effects stay cached until DestroyShaderEffects.
    void ReleaseEffect(ZREffect* effect);
    // The source of a shader (renderer variant, renderer ending, plain name); the caller
    // frees it with ZRfree. Null (length 0) when no file opens.
    char* LoadShaderSource(const char* name, unsigned* length);
    ZREffect* CreateEffect(const char* name, int kind, const char* source, unsigned length);
    ZREffect* CreateFullEffect(ZREffect* vertex, ZREffect* fragment);
    void CreateEffectProgram(ZREffect* effect, const char* source, unsigned length);
    size_t GetEffectCount() const;
    int GetShadowSwitch() const { return m_shadowswitch; }
    int GetSSAOSwitch() const { return m_ssaoswitch; }

    // The game routine's first call on its own thread (single- and multithreaded): binds the
    // shader effects to the drawing interface of this thread (with render proxies: starts
    // recording into the first proxy and wraps the effects' programs) and re-creates the
    // render passes' resources.
    void PrepareGameThread();

    // Glow pass: 0 gives 256-pixel targets, any other value 512. A change releases and
    // re-creates the pass's resources; the same value does nothing.
    void SetGlowQuality(int quality);
    void InitGlow();
    // The glow pass of a frame (the renderer's pass kind set to 1 around it): the glowing
    // buckets into target a (0, or 2 for the right eye in VR mode), then the blur.
    void RenderGlow(ZRGL* r);
    // 4 passes (quality 0) or 5 between targets a and a + 1; the material's texture map
    // ends on the target written last.
    void BlurGlow(int a, ZRGL* r);
    // Adds the blurred glow over the frame.
    void CompositeGlow(ZRGL* r);
    // The pass is on and its fragment effect has a program.
    bool IsGlowReady() const;
    ZRTexture* GetGlowTarget(int i) const { return m_glowtargets[i]; }
    ZRMaterial* GetGlowMaterial() const;
    const float* GetGlowTexelSize() const;
    ZRPrimitive* GetGlowScreenQuad() const;
    ZRPrimitive* GetGlowOverlayQuad() const;

    // The host's device callbacks: the first (device lost: rebuild what the renderer lost)
    // is stored and called when the pass resources are re-created; the second (device
    // restored) is stored and handed to the drawing interface.
    void SetDeviceLostCallback(ZRGLLoadFunc func, void* user) { LoadTexturesCallback(func, user); }
    void SetDeviceRestoredCallback(ZRGLLoadFunc func, void* user) { LoadUnmanagedResourcesCallback(func, user); }

    // Materials (named ones reference-counted in the material map).
    ZRMaterial* GetMaterial(const char* name);
    ZRMaterial* FindMaterial(const char* name);
    void AddMaterialReference(ZRMaterial* material);
    void ReleaseMaterial(ZRMaterial* material);
    void ReleaseAllMaterials();
    ZRMaterial* LoadMaterialTextures(ZRMaterial* material);

    // Textures: a reference-counted name cache of ZRTexture records around driver textures.
    ZRTexture* GetTexture(const char* name, uint32_t flags);
    bool EnsureTextureLoaded(ZRTexture* texture);
    ZRTexture* CreateTexture(GImage* image, uint32_t flags, const char* name, ZRGL* driver);
    ZRTexture* ModifyTexture(GImage* image, ZRTexture* texture, ZRGL* driver);
    // References left; -1 for null or a record the supervisor does not hold.
    int ReleaseTexture(ZRTexture* texture);
    int ReleaseTextureByName(const char* name);
    int UnloadTexture(ZRTexture* texture);
    int UnloadTextureByName(const char* name);
    void UnloadAllTextures();
    void FreeTextureRecords();
    ZRTexture* FindTexture(const char* name) const;
    size_t GetNamedTextureCount() const { return m_textures.size(); }
    size_t GetUnnamedTextureCount() const { return m_unnamedtextures.size(); }

    // The named image cache (images used outside textures).
    GImage* GetImage(const char* name);
    void ReleaseImage(const char* name);
    const char* FindImageName(const GImage* image) const;
    // The references of a cached name (0 when not cached).
    int GetImageReferences(const char* name) const;
    void ClearImageCache();

    // Loads every named texture record again, in name order, each after a loading checkpoint
    // that can stop the reload (the unnamed ones have no file and stay unloaded).
    void ReloadTextureRecords();

    // Empties both octrees (every filed entry forgets its cells first, so later updates file
    // it afresh), both link sets and both light lists (the lights themselves stay).
    void ClearScene();

    // ---- Lights and light links ----
    // A type-0 light with a drawing interface goes to the renderer (its index, -1 when the
    // driver's table is full); any other becomes a host light: its radius grows ×3 (spot) or
    // ×2, it is filed in the light octree and linked to the objects it reaches; -1.
    int AddLight(ZRLight* light);
    // Takes a light out of its list (and the renderer, the octree and its links); a light in
    // no list changes nothing.
    void RemoveLight(ZRLight* light);
    // The n-th driver light (null past the end) and its replacement.
    ZRLight* GetLight(int n) const;
    void UpdateLight(int n, ZRLight* light);
    // The object octree, for posted mesh objects with collision geometry.
    int InsertSceneObject(SceneOctreeEntry* entry);
    void RemoveSceneObject(SceneOctreeEntry* entry);
    // Re-files an object entry; true when it moved to another cell (its links are then stale).
    bool UpdateSceneObject(SceneOctreeEntry* entry);
    void LinkObjectToLights(SceneOctreeEntry* object);
    void LinkLightToObjects(ZRLight* light);
    void UnlinkObject(SceneOctreeEntry* object);
    void UnlinkLight(ZRLight* light);
    // Re-files every host light; one that changed cells is linked afresh.
    void UpdateHostLights();
    // Re-files every posted mesh object of the octree; one that changed cells, or was marked,
    // is linked afresh (a removal-safe walk of the mesh-object list).
    void UpdateLightLinks();
    // A collected light and its sort key (driver lights -100, -99 …; host lights the
    // squared distance).
    using LightKey = ZRLightKey;
    // The lights for a point: the renderer's light 0 alone under the first-light switch,
    // else the driver lights and, for a root object (its octree entry), the linked host lights
    // within reach; sorted from 11 entries. Answers the count.
    int CollectLights(const gvector& position, std::vector<LightKey>* out, const SceneOctreeEntry* object,
                      float radius);
    void SetCurrentLights(const std::vector<LightKey>* lights) { m_currentlights = lights; }
    int GetCurrentLights(ZRLight** out, int n) const;
    void SetFirstLightOnly(int on) { m_firstlightonly = on; }
    int GetFirstLightOnly() const { return m_firstlightonly; }
    size_t GetDriverLightCount() const { return m_driverlights.size(); }
    size_t GetHostLightCount() const { return m_hostlights.size(); }
    SceneOctree& GetLightOctree() { return m_lightoctree; }
    SceneOctree& GetObjectOctree() { return m_objectoctree; }
    size_t GetLinkCount() const { return m_objectlinks.size(); }
    // What a posted fog-volume object gives the classification: its collision tree (null:
    // none) and its object colour's alpha (the depth of its inner zone). Installed by the
    // fog-volume objects' class.
    typedef const OBBTree* (*FogVolumeShapeFunc)(ZRObject* volume, float* alpha);
    void SetFogVolumeShapeFunc(FogVolumeShapeFunc func) { m_fogshape = func; }
    // The largest class of a point against every posted fog volume (0 without volumes).
    int ClassifyAgainstFogVolumes(const gvector& point, float margin);
    bool IsLinked(const SceneOctreeEntry* object, const ZRLight* light) const;

    // ---- Render proxies (multithreaded rendering) ----
    // Creates the four proxies when there are none, attaches them to the renderer driver
    // (third, fourth, second, first) and makes the first the drawing interface.
    void CreateRenderProxies();
    // On the game thread, first thing: starts recording into the first proxy, wraps the
    // cached effects' programs in effect proxies and re-creates the passes' resources.
    void AttachEffectsToProxy();
    // The render proxies (null until multithreaded rendering starts).
    ZRGL_Proxy* GetProxy(int i) const { return m_proxies[i]; }

    // ---- Sound ----
    // (Types in soundmixer.h.) Creates the mixer and starts the selected sound driver with
    // 16-bit stereo at 44100 Hz: 1, or 0 (the driver is destroyed, sound stays off).
    int InitSoundSystem();
    int StartSoundMixer() { return InitSoundSystem(); }
    // Stops the driver's output and frees voices, music, definitions and the mixer.
    void ShutdownSound();
    void PauseSound() {}
    void ResumeSound() {}
    int IsSoundOn() const;
    // Reads a sound table ("dat/sndtable.dat"): 1, or 0 when it does not open or a
    // progress tick cancels the preloading.
    int LoadSoundTable(const char* path);
    // Frees every definition (the listed voices leave their lists first).
    void FreeSoundTable();
    // Frees the shared sample cache.
    void FreeSoundSamples();
    int DefineSound(const char* name, const char* file, int preload, uint32_t flags, uint32_t loopstart,
                    float rate, float biasdist);
    const struct SoundDef* FindSoundDef(const char* name) const;
    size_t GetSoundDefCount() const;
    // A new stopped voice of that name with one count (no voice for an unknown name); null
    // without a driver or with sound off.
    struct SoundHandle* NewSound(const char* name);
    // NewSound, then the voice is started.
    struct SoundHandle* PlaySound(const char* name);
    // Once a frame: stopped voices leave their lists.
    void UpdateSounds();
    size_t GetPlayingSoundCount() const;
    // Sets a parameter of every voice of the active list (6: fade out over value seconds).
    void SetAllVoicesParameter(unsigned id, float value);
    void FadeOutSounds(float seconds);
    // Plays a music file (or, with playlist set, the playlist file of paths), cross-fading
    // over one second from the track before.
    void PlayMusic(const char* path, float volume, int playlist, int loop, uint32_t loopstart);
    void FadeOutMusic(uint8_t seconds);
    void StopMusic();
    const char* GetMusicName() const;
    int IsMusicPlaying() const;
    // Switches the sound driver at run time: 1 on success (also for the current record).
    // The named record, or on failure the one before (never another by priority); 0 when
    // neither starts (sound is then off).
    int SetSoundDriver(DriverInfo* record);

    // The sound listener, written by the game client's camera step each frame: position,
    // velocity and orientation rows right, up, forward.
    struct Listener {
        gvector position{0, 0, 0};
        gvector velocity{0, 0, 0};
        float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    };
    void SetListener(const gvector& position, const gvector& velocity, const float orientation[9]);
    const Listener& GetListener() const;

private:
    struct CStrLess {
        bool operator()(const char* a, const char* b) const;
    };

    void ClearState();
    ZRGL* SelectDriverOfType(const char* name, int32_t type, void** object);
    void InstallVideoDriver(ZRGL* driver);
    void RegisterShaderList();
    void ComputeFrustum(int eye);
    // Drops every object list's nodes, clearing the listed objects' links first.
    void DetachSceneObjects();
    void InitSceneLists();
    void CopyModeRecord(int mode);
    // Gives every cached effect with a program a new effect proxy around its driver program.
    void WrapEffectPrograms();
    // Deletes the effect proxies of the cached effects (forget: their programs become null;
    // otherwise they get their driver programs back).
    void UnwrapEffectPrograms(bool forget);

    static void LoadTexturesTrampoline(void* user);
    static void LoadUnmanagedTrampoline(void* user);

    // Drivers.
    ZRGL* m_videodriver = nullptr;        // the drawing interface
    ZRGL_Proxy* m_proxies[4] = {};
    ZRGL* m_directvideodriver = nullptr;  // the renderer driver object
    DriverInfo* m_currentvideodriverinfo = nullptr;
    std::vector<DriverInfo*> m_drivers;
    std::vector<void*> m_libraries;
    char* m_windowtitle = nullptr;
    int m_rendererrecords = 0;
    // An unknown VideoDriver text and the record chosen in its place.
    std::string m_unknownvideodriver;
    DriverInfo* m_videodriverfallback = nullptr;

    // The sound driver, its record and the listener (sound/soundstate.h).
    std::unique_ptr<ZRSoundState> m_sound;

    // Display.
    ZRGLDispMode m_currentmode{};

    // The shader factory registry and the effect cache (effects/effectcache.h).
    std::unique_ptr<ZREffectCache> m_effectcache;

    // View.
    ZREyeCamera m_cameras[kZRGLNumEyes];
    float m_fov = 60.0f;
    float m_fovtan = 0.0f;
    float m_nearclip = 1.0f;
    float m_farclip = 20000.0f;
    float m_invaspect = 0.75f;
    ZRFrustum m_frustum = {};
    float m_viewport3d[4] = {0, 0, 1, 1};
    int m_camerafogclass = -1;
    float m_backgroundambient[3] = {0, 0, 0};
    float m_stormambient[3] = {0, 0, 0};
    int m_cubecapture = 0;

    // The scene object lists and render buckets (scene/scenelists.h).
    std::unique_ptr<ZRSceneLists> m_scenelists;

    // Lights.
    struct LightNode {
        ZRLight* light;
        int index;
    };
    using EntryPair = std::pair<SceneOctreeEntry*, SceneOctreeEntry*>;
    std::vector<LightNode> m_driverlights;
    std::vector<LightNode> m_hostlights;
    SceneOctree m_lightoctree;
    SceneOctree m_objectoctree;
    std::set<EntryPair> m_objectlinks;  // (object, light)
    std::set<EntryPair> m_lightlinks;   // (light, object)
    std::vector<SceneOctreeEntry*> m_queryresult;
    const std::vector<LightKey>* m_currentlights = nullptr;
    int m_firstlightonly = 0;
    FogVolumeShapeFunc m_fogshape = nullptr;
    void ForgetFiledCells();

    // Lighting and fog.
    float m_ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    gcolor m_fogcolor{0, 0, 0, 1};
    int m_fogon = 0;
    int m_fogmode = 0;
    float m_fogstart = 100.0f;
    float m_fogend = 1000.0f;
    float m_fogdensity = 1.0f;

    // Passes.
    int m_scenerender = 1;
    int m_doinstancing = 1;
    int m_glowon = 0;

    // ---- Images, textures, meshes, shaders (state) ----
    struct ImageEntry {
        int refcount;
        GImage* image;
    };
    std::map<const char*, ZRMaterial*, CStrLess> m_materials;
    std::map<const char*, ZRTexture*, CStrLess> m_textures;
    std::vector<ZRTexture*> m_unnamedtextures;
    std::map<const char*, ImageEntry, CStrLess> m_images;
    int m_shadowswitch = 0;
    int m_ssaoswitch = 0;
    ZRTexture* m_glowtargets[4] = {};
    // The glow pass's material, quads and effects (passes/glow.h); its targets stay here,
    // as records of the texture tables.
    std::unique_ptr<ZRGlowPass> m_glow;
    void FreeGlowQuads();
    ZRTexture* CreateShadowTarget(uint32_t size, uint32_t flags);
    bool CreateShadowAtlas(uint32_t size);
    void ReleaseShadowTargets();
    void PublishShadowSet(int set, bool maps);
    // The shadow maps' targets, materials and prepared sets (passes/shadows.h).
    std::unique_ptr<ZRShadowMaps> m_shadow;
    // Draws the scene's three glow buckets.
    void DrawGlowBuckets(ZRGL* r);

    // The host's callbacks (scene/hostcallbacks.h).
    std::unique_ptr<ZRHostCallbacks> m_callbacks;
};

// A point against one fog volume (its collision tree placed at the volume's world position,
// orientation and, with flag bit 2, scale): 2 deep inside (beyond margin + alpha from the
// surface), 1 inside near the surface or outside within the margin, 0 farther out.
int ClassifyFogVolume(const gvector& point, const ZR3DObject* volume, const OBBTree* tree, float alpha, float margin);

// The one supervisor (set when its Init begins, cleared by its destructor).
extern ZRSupervisor* g_supervisor;
// The configuration section of the program's settings ("Kestrune" once a supervisor exists).
extern const char* g_configSection;
// Set from the renderer: it answers ZRGL_ENABLE 6 with 1 (colours work in linear light).
extern int g_srgb;
// Set from the renderer's display name containing "DirectX11".
extern int g_dx11;
// The window-system glue's event-handler reference handed to instantiate (null here).
extern void* g_eventHandlerRef;

// The shader programs' light count (32 at start; the command line may set it; every shader
// source load takes the renderer's dynamic-light count).
extern int g_maxShaderLights;
// The glow quality (0: 256-pixel targets, else 512) and the blur's taps per pass.
extern int g_glowQuality;
extern int g_glowSamples;
// The player's glow option (the setting `rglow`, 1 at start; the client's console variable is
// registered on it): the scene glows only while it is nonzero, and a glow pass that cannot
// run switches it off.
extern int32_t g_glowOption;

// The sound ducking floor, kept in 0 … 1.
float SetDuckLevel(float level);
float GetDuckLevel();
