/*
 * Drives a flare sprite and its optional light from the same alpha, size and placement. Animate
 * ramps alpha and size toward their targets, hands the result to PlaceLight, and only then picks
 * the alpha target for the next frame. Render draws nothing itself but passes one sprite to the
 * flare batcher. The light is an object of its own, posted and unposted together with the flare.
 * The material is shared by name among flares, so a colour written to its diffuse reaches each of
 * them.
 */
#include "zr/fx/flareobj.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/math/quaternion.h"
#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/utils/zrrandom.h"

namespace {
// Moves a value toward its target by at most step, never past it.
float Toward(float value, float target, float step)
{
    // Returns the target itself when a step would cross it, so that the equality test in
    // FlareObj::Animate can hold.
    if (value < target)
        return value + step > target ? target : value + step;
    if (value > target)
        return value - step < target ? target : value - step;
    return value;
}

void MakeLightCone(ZRLight* light, float angle)
{
    if (angle != 0) {
        light->type = ZRLIGHT_SPOT;
        light->coneangle = angle;
        if (angle > 0) {
            light->invsincone = 1.0f / std::sin(angle);
            light->cos2cone = std::cos(angle) * std::cos(angle);
        } else {
            light->invsincone = 0;
            light->cos2cone = 1;
        }
    } else {
        light->type = ZRLIGHT_POINT;
    }
}
}  // namespace

FlareObj::FlareObj(const FlareSettings& s)
{
    std::memcpy(color, s.color, sizeof color);
    std::memcpy(lightcolor, s.lightcolor, sizeof lightcolor);
    basealpha = targetalpha = s.color[3];
    size = s.size;
    flickerrate = s.flickerrate;
    spotlightangle = s.spotlightangle;
    cameraoffset = s.cameraoffset;
    // A ramptime of 0.5 gives 2 per second, so alpha crosses its whole range in half a second.
    // Zero gives a rate of 0, and Toward then leaves alpha and size where they are.
    ramprate = s.ramptime != 0 ? 1.0f / s.ramptime : 0.0f;
    glow = s.glow;
    effectscale = s.scale;
    lightscale = s.lightscale;
    noglowpass = s.noglowpass;
    currentsize = s.size * s.scale;
    ownsmaterial = 1;
    // One material per texture and blending, shared by every such flare.
    if (g_supervisor) {
        char name[512];
        std::snprintf(name, sizeof name, "%s%d", s.texture, s.additive ? 1 : 0);
        material = g_supervisor->GetMaterial(name);
        if (material) {
            material->diffuse = gcolor(s.color[0], s.color[1], s.color[2], s.color[3]);
            material->flags = s.additive ? 7 : 37;
            ZRTexture* old = material->textures[0];
            // The new texture is taken before the old one is released, so that a texture that is
            // both stays held throughout.
            material->textures[0] = g_supervisor->GetTexture(s.texture, 0xE0000101u);
            if (old)
                g_supervisor->ReleaseTexture(old);
        }
    }
    transparent = std::strstr(s.texture, "transparent.png") != nullptr;
    if (lightscale > 0) {
        light = new ZRLight;
        MakeLightCone(light, spotlightangle);
        light->range = 100;
        light->radius = LightRange();
    }
}

// A copy borrows the material without a reference of its own, hence ownsmaterial 0, and must not
// draw after the owner has released it. The light is cloned, because each flare places and posts
// its own.
FlareObj::FlareObj(const FlareObj& o)
    : GEffect(o), material(o.material), lightcolor{o.lightcolor[0], o.lightcolor[1], o.lightcolor[2]},
      basealpha(o.basealpha), targetalpha(o.targetalpha), size(o.size), ramprate(o.ramprate),
      flickerrate(o.flickerrate), cameraoffset(o.cameraoffset), glow(o.glow), currentsize(o.currentsize),
      lightscale(o.lightscale), spotlightangle(o.spotlightangle), noglowpass(o.noglowpass), ownsmaterial(0),
      transparent(o.transparent)
{
    std::memcpy(color, o.color, sizeof color);
    if (o.light) {
        light = static_cast<ZRLight*>(o.light->Clone());
        light->radius = LightRange();
    }
}

FlareObj::~FlareObj()
{
    // A light still on a list must leave it before it is deleted; m_post is -1 when it is on none.
    if (light && light->m_post != -1)
        light->Unpost(light->m_post);
    delete light;
    if (ownsmaterial && material && g_supervisor)
        g_supervisor->ReleaseMaterial(material);
}

ZRObject* FlareObj::Clone() { return new FlareObj(*this); }

float FlareObj::LightRange() const
{
    return spotlightangle == 1.57f ? 10.0f : currentsize * 6.0f * lightscale;
}

void FlareObj::WorldPlace(gvector* pos, quaternion* orient) const
{
    if (parent) {
        GetWorldTransform(pos, orient);
    } else {
        *pos = position;
        *orient = orientation;
    }
}

void FlareObj::PlaceLight(float f)
{
    if (!light)
        return;
    light->color[0] = color[0] * f * lightcolor[0];
    light->color[1] = color[1] * f * lightcolor[1];
    light->color[2] = color[2] * f * lightcolor[2];
    WorldPlace(&light->position, &light->orientation);
    const float R = LightRange();
    light->range = R;
    // Read as constant, linear and quadratic terms, these sum to (1 + d/R)^2 at distance d, so
    // light at d = R falls to a quarter. For R = 10 they are 1, 0.2 and 0.01.
    light->attenuation[0] = 1;
    light->attenuation[1] = R != 0 ? 2.0f / R : 0.0f;
    light->attenuation[2] = R != 0 ? 1.0f / (R * R) : 0.0f;
}

void FlareObj::Animate(float dt)
{
    // 1.
    if (state == -1) {
        if (light)
            light->color[0] = light->color[1] = light->color[2] = 0;
        return;
    }
    // 2.-4.
    ZR3DObject::Animate(dt);
    color[3] = Toward(color[3], targetalpha, ramprate * dt);
    // Intensity 0 gives half the full size and 1 all of it. The step below grows with size and
    // scale too, so a ramp takes equally long for small and large flares.
    const float target = (intensity + 1.0f) * 0.5f * size * effectscale;
    currentsize = Toward(currentsize, target, ramprate * dt * size * effectscale);
    // 5.
    if (light) {
        float f = color[3];
        // A spot light is held at 0.37 or more even when the flare itself has faded out.
        if (f < 0.37f && light->type == ZRLIGHT_SPOT)
            f = 0.37f;
        PlaceLight(f);
    }
    // 6.
    if (state == 0) {
        targetalpha = 0;
    } else if (flickerrate == 0) {
        targetalpha = basealpha * intensity;
    } else if (color[3] == targetalpha) {
        // Flicker waits until alpha is back at its target. With uniform draws, a frame of 0.02 s
        // and a flickerrate of 0.1 give a 20% chance to reset alpha to a random level, from which
        // it ramps up again.
        const float r = RandomFloat01() * flickerrate;
        if (dt > r) {
            color[3] = RandomFloat01() * basealpha * intensity;
            targetalpha = basealpha * intensity;
        }
    }
}

void FlareObj::Render(ZRGL* gl, int pass)
{
    // 1.
    const int glowOn = g_supervisor ? g_supervisor->IsGlowOn() : 0;
    if (pass == 0 || transparent || !visible || (noglowpass == 1 && glowOn) || (noglowpass == 2 && !glowOn) ||
        color[3] <= 0 || state == -1)
        return;
    // 2.
    gvector pos;
    quaternion orient;
    WorldPlace(&pos, &orient);
    if (CameraDistanceIfVisible(&pos, currentsize) == 0)
        return;
    // 3.
    float alpha = color[3];
    if (gl->IsEnabled(ZRGL_RENDERPASS) == ZRGL_PASS_GLOW && glow < 1)
        alpha = glow;
    const gvector camera = g_supervisor ? g_supervisor->GetCameraRecord(0).position : gvector(0, 0, 0);
    // 4.
    if (spotlightangle != 0) {
        gvector d(camera.x - pos.x, camera.y - pos.y, camera.z - pos.z);
        const float len2 = LengthSquared(d);
        if (len2 < 1e-12f) {
            d = gvector(0, 0, 0);
        } else {
            const float inv = 1.0f / std::sqrt(len2);
            d = gvector(d.x * inv, d.y * inv, d.z * inv);
        }
        float m[9];
        QuaternionToMatrix3x3(m, orient);
        // Scales with the cosine between the flare's axis and the direction to the camera: a
        // cosine of 0.5 at alpha 0.5 gives 0.25, whose root is 0.5. From behind, or with the
        // camera right at the flare, k is 0 or less and nothing is drawn.
        const float k = (d.x * m[6] + d.y * m[7] + d.z * m[8]) * color[3];
        if (k <= 0)
            return;
        alpha = std::sqrt(k);
    }
    // 5.
    if (!(alpha > 0))
        return;
    // 6.
    if (cameraoffset != 0) {
        // A positive offset pulls the sprite that far toward the camera and leaves the light where
        // it is; the length test avoids dividing by zero.
        gvector d(pos.x - camera.x, pos.y - camera.y, pos.z - camera.z);
        const float len2 = LengthSquared(d);
        if (len2 >= 1e-12f) {
            const float inv = 1.0f / std::sqrt(len2);
            pos = gvector(pos.x - d.x * inv * cameraoffset, pos.y - d.y * inv * cameraoffset,
                          pos.z - d.z * inv * cameraoffset);
        }
    }
    // 7.
    if (g_allFlares && material)
        g_allFlares->AddFlare(gl, material, pos, gcolor(color[0], color[1], color[2], alpha), currentsize, 0);
}

void FlareObj::Post(int list)
{
    if (light) {
        float f = color[3];
        if (f < 0.37f && light->type == ZRLIGHT_SPOT)
            f = 0.37f;
        if (material) {
            light->color[0] = material->diffuse.r * f;
            light->color[1] = material->diffuse.g * f;
            light->color[2] = material->diffuse.b * f;
        }
        // PlaceLight also sets the colour, so the one taken from the material is kept aside and
        // put back; it lasts until the next Animate.
        const float saved[3] = {light->color[0], light->color[1], light->color[2]};
        PlaceLight(f);
        std::memcpy(light->color, saved, sizeof saved);
        light->radius = LightRange();
        light->Post(list);
    }
    ZRObject::Post(list);
}

void FlareObj::Unpost(int list)
{
    if (light && light->m_post != -1)
        light->Unpost(light->m_post);
    ZRObject::Unpost(list);
}
