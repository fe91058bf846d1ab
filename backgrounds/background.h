// Sector backgrounds: the decor around the player in a sector, built from the definition
// script "lua/backgrounds.lua" (or "lua/nonsectorbackgrounds.lua"), run with the global `arg`
// set to the background id. Exactly one background is current at a time (see levelgfx.h).
//
// A background runs its script and builds one scene object or setting per element table: sky
// boxes, star fields, planets with their atmospheres, nebulae, rings, distant meshes, effect
// events, lights, the ambient colour, fog, debris and fog particle fields and the storm look.
// By the quality setting, its elements of high priority are baked once into six shared
// cube-face render targets that a sky box shows; the others are drawn live every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/scene/zrobject.h"

struct lua_State;
struct ZRTexture;
class ZRGL;
class FXEvent;
class ParticleField;
class SkyBox;
class PlanetAtmosphere;

// The six shared cube-face render targets (null when absent) and the edge length they were
// made with (0 at start). Every background uses the same six.
extern ZRTexture* BackgroundRenderTargets[6];
extern int BackgroundTargetSize;
// At shutdown, after the renderer is gone: forgets the six targets without releasing them.
void ResetBackgroundRenderTargets();

// The settings a background follows, bound by the client to its configuration variables:
// rHiRezBK (background quality), rDoFogBlobs (fog particles on when nonzero). Unbound
// settings read as 0.
void BindBackgroundSettings(const int32_t* hiRezBK, const int32_t* doFogBlobs);
int GetBackgroundQualitySetting();
int GetBackgroundFogBlobsSetting();

// One element table of the definition script, with the defaults of a missing key.
struct BackgroundElement {
    const char* name = nullptr;
    const char* type = nullptr;
    const char* material = nullptr;
    const char* texture = nullptr;
    const char* illumTexture = nullptr;
    const char* fxMat = nullptr;
    const char* blend = nullptr;
    const char* meshName = nullptr;
    const char* meshFile = nullptr;
    quaternion orientation{0, 0, 0, 0};
    gvector position{0, 0, 0};
    gvector angVel{0, 0, 0};
    gvector color{1, 1, 1};
    gvector fogColor{0, 0, 0};
    gvector distance{120, 120, 120};
    float size = 0;
    float radius1 = 0;
    float radius2 = 0;
    float atmosphere = 1.0f;
    float priority = 0;
    float variable = 0;
    int numLatitude = 20;
    int numLongitude = 32;
    int numDebris = 180;
    int numStars = 9000;
    int debrisGridPlacement = 0;
    int invert = 0;
    int doubleUV = 0;
};

// Fills out from the table at index (string fields point into the Lua strings, valid while the
// table is on the stack). A gvector or quaternion key of another type raises the binder's
// Lua type error. Returns out.
BackgroundElement* ReadBackgroundElement(BackgroundElement* out, lua_State* L, int index);

// A particle field shown only during a storm; the field is made when the storm starts.
struct StormDebrisEntry {
    ParticleField* field = nullptr;
    int count = 0;
    float box[3] = {0, 0, 0};
    int gridPlacement = 0;
    char* name = nullptr;  // owned copy
};

// A drawable element and its priority (lights: -2).
struct BackgroundElementEntry {
    ZRObject* object = nullptr;  // owned
    int priority = 0;
};

// A light of the definition as the script wrote it, for the planet atmospheres.
struct BackgroundLightEntry {
    gvector position{0, 0, 0};
    gvector color{0, 0, 0};
};

class Background : public ZR3DObject {
public:
    static constexpr int kLightPriority = -2;

    // Reads the settings, makes the cube targets, loads the definition and bakes the cube.
    Background(unsigned id, int nonSector);
    ~Background() override;

    // Runs the definition script and creates the elements: 1 done or nothing to do, 0 the
    // script failed to load or run.
    int Load(unsigned id, int nonSector);
    void CreateElement(BackgroundElement* element, std::vector<BackgroundLightEntry>& lights,
                       std::vector<PlanetAtmosphere*>& atmospheres);
    // Releases every element and field; resets ambient, fog and the storm.
    void Clear();

    void Activate();
    void Deactivate();
    void SetFogInfo(const float color[3], float fogStart, float fogEnd);
    void Animate(float dt) override;
    void Render(ZRGL* gl, int pass) override;
    void ApplyCubeFaces();
    // Light 1 of the renderer: saved once, then set; restored from the saved colour.
    void SetLightColor(const float color[3]);
    void RestoreLightColor();

    void CreateCubeTargets();
    void RenderCubeMap(int quality, bool standalone);
    // After the video device was restored.
    void RestoreCubeMap();
    // Once per frame: follows changes of rHiRezBK and rDoFogBlobs.
    void CheckSettings();
    void StartStormFX(bool immediately);
    void StopStormFX(bool immediately);

    int quality = 0;
    // The keys `size` and `radius` of the definition's list table (sky boxes, star fields).
    float listSize = 20000;
    float listRadius = 15000;
    int fogBlobs = 0;
    SkyBox* cubeSkyBox = nullptr;  // owned; the sky box of the cube targets
    unsigned id = 0;
    float ambient[3] = {0, 0, 0};
    float savedLight[3] = {0, 0, 0};
    int lightSaved = 0;
    float fogColor[3] = {0, 0, 0};
    float fogStart = 0;
    float fogEnd = 0;
    float phaseTime = 0;
    float fromFogEnd = 0;
    float toFogEnd = 0;
    float fromColor[4] = {0, 0, 0, 0};
    float toColor[4] = {0, 0, 0, 0};
    SkyBox* stormBackground = nullptr;  // owned
    int stormPhase = 0;
    float stormAmbient[3] = {0, 0, 0.2f};
    float stormFogColor[3] = {0, 0, 0};
    float stormFogStart = 0;
    float stormFogEnd = 0;
    int stormActive = 0;
    std::vector<StormDebrisEntry> stormDebris;
    std::vector<BackgroundElementEntry> elements;
    std::vector<FXEvent*> lightEffects;
    std::vector<ParticleField*> debrisFields;  // owned
    std::vector<ParticleField*> fogFields;     // owned

private:
    void SetFogOff();
    void StormFade(float dt);
    void SetStormBackgroundColor(const float rgba[4]);
    void SetLightEffectIntensity(float intensity);
    void SetStormDebrisColor(const float rgba[4]);
    void DeleteStormDebrisFields();
    void PostLights(bool post);
    // Draws the elements baked into the cube (priority above quality) into the six targets.
    void RenderCubeFaces(ZRGL* gl, int q);
};
