/*
 * Draws the background elements whose priority is above the quality level into six cube-face
 * textures, and runs the storm look. CheckSettings follows the settings: a new quality rebuilds
 * the targets with CreateCubeTargets and redraws them with RenderCubeMap, while a new fog blob
 * setting adds or removes particle fields. StartStormFX and StopStormFX either set the end state
 * at once or fill the shared from and to values, which StormFade then blends call by call. A fade
 * out ends in StopStormFX(true), so both ways of stopping finish in the same code.
 */
#include "backgrounds/background.h"
#include "backgrounds/backgroundshared.h"
#include "zr/display/gimage.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "backgrounds/particlefield.h"
#include "backgrounds/skyobjects.h"

using namespace background_shared;

// ---- Cube targets, settings, storm -----------------------------------------------------------

void Background::CreateCubeTargets()
{
    // Quality 4 and up asks for 1024 and 1 to 3 for 512. Below 1, targets that already exist are
    // left as they are.
    int size;
    if (quality > 3)
        size = 1024;
    else if (quality >= 1)
        size = 512;
    else
        return;
    // Face 0 stands for the whole set. The size compared is the requested one, so a set that fell
    // back to smaller faces is kept too.
    if (BackgroundRenderTargets[0] && BackgroundRenderTargets[0]->m_texture && BackgroundTargetSize == size)
        return;
    BackgroundTargetSize = size;
    if (!g_supervisor)
        return;
    GImage image;
    image.width = size;
    image.height = size;
    image.bpp = 32;
    image.shift = 2;
    image.format = GIMAGE_888;
    image.flags = ZRGL_TEX_RENDERTARGET;  // a render-target description, no pixels
    for (int face = 0; face < 6; ++face) {
        if (BackgroundRenderTargets[face])
            g_supervisor->ReleaseTexture(BackgroundRenderTargets[face]);
        BackgroundRenderTargets[face] = g_supervisor->CreateTexture(&image, kCubeTargetFlags, nullptr, nullptr);
        if (!BackgroundRenderTargets[face]) {
            // The halved size stays in image for the faces that follow. If face 2 fails at 1024 it
            // is tried at 512, face 3 starts at 512, and a failure there goes down to 256.
            image.width /= 2;
            image.height /= 2;
            BackgroundRenderTargets[face] = g_supervisor->CreateTexture(&image, kCubeTargetFlags, nullptr, nullptr);
        }
        // When the smaller size fails too, the faces from 0 up to this one are released and
        // nulled. RenderCubeMap then finds face 0 null and returns before it draws.
        if (!BackgroundRenderTargets[face]) {
            for (int i = 0; i <= face; ++i) {
                if (BackgroundRenderTargets[i])
                    g_supervisor->ReleaseTexture(BackgroundRenderTargets[i]);
                BackgroundRenderTargets[i] = nullptr;
            }
            return;
        }
    }
    ApplyCubeFaces();
}

namespace {

// The six cube faces in target order: view direction and up vector of a camera at the origin.
struct CubeFace {
    gvector direction;
    gvector up;
};
// An up vector must not run along the view direction, so the two faces that look along y take
// theirs from the z axis.
constexpr CubeFace kCubeFaces[6] = {
    {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}},
};

}  // namespace

// Leaves the field of view and all three eye cameras changed. RenderCubeMap saves them before this
// call and puts them back after it.
void Background::RenderCubeFaces(ZRGL* gl, int q)
{
    const gvector origin{0, 0, 0};
    for (int f = 0; f < 6; ++f) {
        ZRTexture* target = BackgroundRenderTargets[f];
        gl->SetRenderTarget(target ? target->m_texture : nullptr, 0);
        gl->CLS(3);
        // Six square views of 90 degrees meet at their edges and together cover every direction.
        g_supervisor->SetFOV(90);
        for (int eye = 0; eye < 3; ++eye)
            g_supervisor->SetCamera(ZRGL_RenderEyeTypes(eye), &origin, &kCubeFaces[f].direction, &kCubeFaces[f].up);
        gl->BeginScene();
        gl->IdentityMatrix();
        // The zero time step updates the elements under this face's camera without moving time on.
        for (BackgroundElementEntry& e : elements) {
            if (e.priority > q) {
                e.object->Update(0);
                e.object->Animate(0);
            }
        }
        for (BackgroundElementEntry& e : elements) {
            if (e.priority > q) {
                // Both passes of one element are drawn before the next element, so they layer in
                // list order.
                e.object->Render(gl, 0);
                e.object->Render(gl, 1);
            }
        }
        gl->EndScene();
    }
    gl->SetRenderTarget(nullptr, 0);
}

// An element is baked when its priority is above q: with q 3, priority 4 goes into the cube and 3
// does not. With standalone set, the bake is also wrapped in PostLights calls and the faces are
// applied at the end; RestoreCubeMap leaves both out.
void Background::RenderCubeMap(int q, bool standalone)
{
    quality = q;
    if (q < 1) {
        ApplyCubeFaces();
        return;
    }
    if (q > 5)
        return;
    bool baked = false;
    for (const BackgroundElementEntry& e : elements)
        baked = baked || e.priority > q;
    if (!baked || !BackgroundRenderTargets[0])
        return;
    ZRGL* gl = VideoDriver();
    if (!gl)
        return;
    if (standalone)
        PostLights(true);
    g_supervisor->SetAmbientLight(ambient[0], ambient[1], ambient[2]);
    // What the bake changes, to be put back in reverse order.
    ZREyeCamera cameras[3];
    // All three eyes are saved because RenderCubeFaces overwrites each of them for every face.
    for (int eye = 0; eye < 3; ++eye)
        cameras[eye] = g_supervisor->GetCameraRecord(eye);
    const float fov = g_supervisor->GetFOV();
    const float farClip = g_supervisor->GetFarZClip();
    // The far plane lies at the same distance as kNoFogStart, so fog set to that start would begin
    // no nearer than the farthest thing drawn.
    g_supervisor->SetFarZClip(60000.0f);
    const int fogOn = g_supervisor->IsFogEnabled();
    const gcolor savedFogColor = g_supervisor->GetFogColor();
    const float savedFogStart = g_supervisor->GetFogStart();
    const float savedFogEnd = g_supervisor->GetFogEnd();
    const float savedFogDensity = g_supervisor->GetFogDensity();
    // The fog values change only when fog is on, so the block after the bake restores them under
    // the same test.
    if (fogOn) {
        g_supervisor->FogColor(gcolor(0, 0, 0, 0));
        g_supervisor->FogStart(kNoFogStart);
        g_supervisor->FogEnd(kNoFogEnd);
        g_supervisor->FogEnable(0);
    }
    ZRLight* light1 = gl->GetLight(1);
    gl->RemoveLight(1);
    g_supervisor->SetCubeCapture(1);
    g_supervisor->Update(0);
    // A target can be there without its m_texture. CreateCubeTargets tests m_texture as well, so
    // it builds anew even when the size is unchanged.
    if (!BackgroundRenderTargets[0]->m_texture)
        CreateCubeTargets();

    RenderCubeFaces(gl, q);

    if (fogOn) {
        g_supervisor->FogColor(savedFogColor);
        g_supervisor->FogStart(savedFogStart);
        g_supervisor->FogEnd(savedFogEnd);
        g_supervisor->FogDensity(savedFogDensity);
        g_supervisor->FogEnable(1);
    }
    g_supervisor->SetFarZClip(farClip);
    g_supervisor->SetFOV(fov);
    for (int eye = 0; eye < 3; ++eye)
        g_supervisor->SetCamera(ZRGL_RenderEyeTypes(eye), &cameras[eye].position, &cameras[eye].direction,
                                &cameras[eye].up);
    g_supervisor->SetCubeCapture(0);
    if (light1)
        gl->AddLight(light1);
    if (standalone)
        PostLights(false);
    if (!cubeSkyBox)
        cubeSkyBox = new SkyBox(nullptr, 0, 1, 20000);
    if (standalone)
        ApplyCubeFaces();
}

void Background::RestoreCubeMap()
{
    if (quality > 0)
        RenderCubeMap(quality, false);
}

// A quality change returns early, so a fog blob change made at the same time is picked up by the
// next call.
void Background::CheckSettings()
{
    const int setting = GetBackgroundQualitySetting();
    if (quality != setting) {
        // Deactivate runs under the old quality and Activate under the new one. The assignment
        // must come before CreateCubeTargets, which picks its size from quality.
        ApplyCubeFaces();
        Deactivate();
        quality = setting;
        CreateCubeTargets();
        RenderCubeMap(quality, true);
        Activate();
        return;
    }
    const int blobs = GetBackgroundFogBlobsSetting();
    if (fogBlobs == blobs)
        return;
    // The debris fields are deleted, while the fog fields are only unposted and stay in fogFields.
    if (fogBlobs) {
        DeleteStormDebrisFields();
        for (ParticleField* f : fogFields)
            UnpostFrom(f, 0);
    }
    fogBlobs = blobs;
    if (fogBlobs) {
        if (stormActive)
            StartStormFX(true);
        else
            SetFogInfo(fogColor, fogStart, fogEnd);
    }
}

void Background::StartStormFX(bool immediately)
{
    // Phase 0 means that no fade is running, so StormFade returns at once; phase 1 begins the fade
    // in.
    if (!immediately) {
        phaseTime = 0;
        stormPhase = 1;
    } else {
        stormPhase = 0;
    }
    stormActive = 1;
    if (g_supervisor)
        g_supervisor->SetStormAmbient(stormAmbient[0], stormAmbient[1], stormAmbient[2]);
    if (stormFogEnd != 0) {
        // The start distance must be set here even for a fade, since StormFade moves only the end
        // distance and the colour.
        SetSupervisorFog(stormFogColor, 1, stormFogStart, stormFogEnd, 1);
        // A level without fog counts as black fog that ends at kNoFogEnd, which gives the blend a
        // starting point.
        if (fogEnd > 0) {
            fromFogEnd = fogEnd;
            Copy3(fromColor, fogColor);
        } else {
            fromFogEnd = kNoFogEnd;
            fromColor[0] = fromColor[1] = fromColor[2] = 0;
        }
        fromColor[3] = 0;
        toFogEnd = stormFogEnd;
        Copy3(toColor, stormFogColor);
        toColor[3] = 1;
        SetStormBackgroundColor(immediately ? toColor : fromColor);
    }
    const float debrisColour[4] = {1, 1, 1, immediately ? 1.0f : 0.0f};
    for (StormDebrisEntry& s : stormDebris) {
        // A field that exists is kept, so a repeated start builds no second one. On a fade the new
        // fields begin with alpha 0, and StormFade raises it in phase 2.
        if (fogBlobs && !s.field) {
            s.field = new ParticleField(s.name, unsigned(s.count), s.box, s.gridPlacement, false, 0.25f);
            s.field->SetColor(debrisColour);
            s.field->Post(1);
        }
    }
    if (immediately) {
        SetLightColor(stormFogColor);
        SetLightEffectIntensity(0);
    }
}

void Background::StopStormFX(bool immediately)
{
    if (immediately) {
        stormPhase = 0;
        if (g_supervisor)
            g_supervisor->SetStormAmbient(0, 0, 0);
        DeleteStormDebrisFields();
        if (fogEnd > 0) {
            SetLightColor(fogColor);
            SetLightEffectIntensity(0);
            SetSupervisorFog(fogColor, 1, fogStart, fogEnd, 1);
            const float colour[4] = {fogColor[0], fogColor[1], fogColor[2], 1};
            SetStormBackgroundColor(colour);
        } else {
            RestoreLightColor();
            SetLightEffectIntensity(1);
            SetFogOff();
            const float clear[4] = {0, 0, 0, 0};
            SetStormBackgroundColor(clear);
        }
    } else {
        phaseTime = 0;
        stormPhase = 4;
        if (stormFogEnd != 0) {
            fromFogEnd = stormFogEnd;
            Copy3(fromColor, stormFogColor);
        } else {
            fromFogEnd = kNoFogEnd;
            fromColor[0] = fromColor[1] = fromColor[2] = 0;
        }
        fromColor[3] = 1;
        if (fogEnd > 0) {
            toFogEnd = fogEnd;
            Copy3(toColor, fogColor);
        } else {
            toFogEnd = kNoFogEnd;
            toColor[0] = toColor[1] = toColor[2] = 0;
        }
        toColor[3] = 0;
    }
    // Cleared as soon as the fade out begins. When phase 5 ends, StormFade sees the zero and calls
    // StopStormFX(true), which deletes the debris fields.
    stormActive = 0;
}

// The storm fade: phases 1 and 2 fade in, 4 and 5 fade out, each over five seconds.
void Background::StormFade(float dt)
{
    if (stormPhase == 0)
        return;
    phaseTime += dt * 0.2f;
    if (phaseTime >= 1) {
        // The excess carries over into the next phase: 0.95 plus a dt of 0.5 gives 1.05, so the
        // next phase starts at 0.05.
        phaseTime -= 1;
        const int old = stormPhase;
        stormPhase = old + 1;
        if (old == 1) {
            if (g_supervisor)
                g_supervisor->FogEnd(toFogEnd);
            SetLightColor(toColor);
        } else if (old == 2 || old == 5) {
            // At this point stormPhase is 3 after a fade in and 6 after a fade out. The lines
            // below tell the two apart by it before it goes back to 0.
            SetStormBackgroundColor(toColor);
            if (g_supervisor) {
                g_supervisor->FogColor(gcolor(toColor[0], toColor[1], toColor[2], toColor[3]));
                g_supervisor->FogEnd(toFogEnd);
            }
            if (stormPhase == 3)
                SetLightColor(toColor);
            else if (fogEnd > 0)
                SetLightColor(fogColor);
            else
                SetLightColor(savedLight);
            if (!stormActive)
                StopStormFX(true);
            else
                SetLightEffectIntensity(0);
            const float debrisColour[4] = {1, 1, 1, stormPhase == 3 ? 1.0f : 0.0f};
            SetStormDebrisColor(debrisColour);
            stormPhase = 0;
            return;
        }
    }
    const float t = phaseTime;
    float base[3];
    Copy3(base, fogEnd > 0 ? fogColor : savedLight);
    float light[3];
    float particles[4] = {0, 0, 0, 0};
    switch (stormPhase) {
    case 1:
        // Phase 1 moves the fog end and raises the alpha, but keeps the old colour; phase 2 then
        // changes the colour. Going from 61000 to 1000, the fog end is 31000 at t 0.5.
        fromColor[3] = t;
        if (g_supervisor) {
            g_supervisor->FogEnd((1 - t) * fromFogEnd + t * toFogEnd);
            g_supervisor->FogColor(gcolor(fromColor[0], fromColor[1], fromColor[2], fromColor[3]));
        }
        SetStormBackgroundColor(fromColor);
        for (int i = 0; i < 3; ++i)
            light[i] = t * fromColor[i] + (1 - t) * base[i];
        SetLightColor(light);
        break;
    case 2:
    case 4: {
        float c[4];
        for (int i = 0; i < 3; ++i)
            c[i] = (1 - t) * fromColor[i] + t * toColor[i];
        c[3] = 1;
        if (g_supervisor)
            g_supervisor->FogColor(gcolor(c[0], c[1], c[2], 1));
        SetStormBackgroundColor(c);
        SetLightColor(c);
        particles[0] = particles[1] = particles[2] = 1;
        // Debris alpha follows the storm: at t 0.25 it is 0.25 in phase 2 and 0.75 in phase 4.
        particles[3] = stormPhase == 2 ? t : 1 - t;
        break;
    }
    case 5:
        // Phase 5 mirrors phase 1: the colour already is the target, and its alpha falls while the
        // fog end moves to its final distance. The debris alpha stays 0 here.
        toColor[3] = 1 - t;
        if (g_supervisor) {
            g_supervisor->FogEnd((1 - t) * fromFogEnd + t * toFogEnd);
            g_supervisor->FogColor(gcolor(toColor[0], toColor[1], toColor[2], toColor[3]));
        }
        SetStormBackgroundColor(toColor);
        for (int i = 0; i < 3; ++i)
            light[i] = t * base[i] + (1 - t) * toColor[i];
        SetLightColor(light);
        particles[0] = particles[1] = particles[2] = 1;
        break;
    default:
        break;
    }
    SetStormDebrisColor(particles);
}
