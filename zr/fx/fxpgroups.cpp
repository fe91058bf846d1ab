#include "zr/fx/fxpgroups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/envelope.h"
#include "zr/supervisor/core/zrgl.h"

namespace {
constexpr const char* kSourceName = "zr/fx/fxpgroups";
const int32_t* s_effectQuality = nullptr;

float Number(const FXInfoItem* item, const char* key, float fallback)
{
    const char* v = item ? item->GetParam(key) : nullptr;
    return v ? float(std::atof(v)) : fallback;
}

// Grows an array to n elements; a failed reallocation ends in the assertion routine.
template <typename T>
T* Regrow(T* block, size_t n, const char* expression, unsigned line)
{
    void* p = std::realloc(block, n * sizeof(T));
    if (!p)
        _ZRassert(expression, kSourceName, line);
    return static_cast<T*>(p);
}
}  // namespace

int FXEffectQuality() { return s_effectQuality ? *s_effectQuality : 3; }
void FXSetEffectQualitySource(const int32_t* setting) { s_effectQuality = setting; }
bool FXEffectQualitySourceInstalled() { return s_effectQuality != nullptr; }

FXParticleGroup::FXParticleGroup(const FXInfoItem* item)
{
    if (const char* name = item->GetParam("Material")) {
        const FXInfoItem* mat = g_fxInfoDatabase ? g_fxInfoDatabase->FindItem(name) : nullptr;
        if (mat && g_fxManager)
            material = g_fxManager->GetMaterial(mat);
        const char* texture = mat ? mat->GetParam("Texture") : nullptr;
        transparent = texture && std::strstr(texture, "transparent.png") ? 1 : 0;
        const float s = Number(item, "MatAgeScale", 1);
        matagescale = s > 0 ? 1.0f / s : 1.0f;
    }
    scale = Number(item, "Scale", 1);
    if (const char* c = item->GetParam("LightColor")) {
        float v[3] = {0, 0, 0};
        std::sscanf(c, "%f %f %f", &v[0], &v[1], &v[2]);
        lightcolor = gvector(v[0], v[1], v[2]);
    }
    lightscale = Number(item, "LightScale", -1);
}

FXSpriteParticles::FXSpriteParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    sizeinitial = Number(item, "SizeInitial", 1);
    sizepeak = Number(item, "SizePeak", sizeinitial);
    sizefinal = Number(item, "SizeFinal", sizepeak);
    velocitydamper = Number(item, "VelocityDamper", 0);
    const char* st = item->GetParam("ScaleType");
    scaletype = st ? std::atoi(st) : 2;
    if (const char* path = item->GetParam("Envelope")) {
        if (MediaFile* f = MediaOpen(path, "rb", nullptr)) {
            envelope = new ZREnvelope(0, 0, 0);
            envelope->Load(f);
            MediaClose(f);
            if (envelope->KeyCount() == 0) {
                delete envelope;
                envelope = nullptr;
            }
        }
    }
    peaktime = Number(item, "PeakTime", 0);
    if (const char* ft = item->GetParam("FinalTime"))
        finaltime = float(std::atof(ft));
    else if (envelope)
        finaltime = envelope->keys.back().time;
    else
        finaltime = peaktime + 1;
    if (envelope)
        sizeinitial = sizepeak = sizefinal = envelope->GetMaxValue(0);
    k = -2.3025851f / (0.3f * finaltime);
    m_prim.material = material ? material->m_material : nullptr;
    m_prim.type = ZRPRIM_TEXTUREDPOINTS;
    m_prim.flags = 0;
    m_prim.numitems = 0;
    m_prim.pointsize = sizeinitial;
}

FXSpriteParticles::~FXSpriteParticles()
{
    if (lights) {
        for (int i = 0; i < capacity; i++)
            delete lights[i];
        std::free(lights);
    }
    std::free(m_pinfo);
    std::free(m_prim.positions);
    std::free(m_prim.colors);
    std::free(m_prim.pointsizes);
    m_prim.positions = m_prim.colors = m_prim.pointsizes = nullptr;
    delete envelope;
}

void FXSpriteParticles::Grow()
{
    const int old = capacity;
    capacity += kGrowth;
    const size_t n = size_t(capacity);
    m_prim.positions = Regrow(m_prim.positions, 3 * n, "m_prim.data.texturedpoint.position", 361);
    m_prim.pointsizes = Regrow(m_prim.pointsizes, n, "m_prim.data.texturedpoint.size", 363);
    m_prim.colors = Regrow(m_prim.colors, 4 * n, "m_prim.data.texturedpoint.color", 365);
    m_pinfo = Regrow(m_pinfo, n, "m_pinfo", 367);
    if (lightscale > 0) {
        lights = Regrow(lights, n, "lights", 369);
        for (int i = old; i < capacity; i++) {
            ZRLight* l = new ZRLight;
            l->type = ZRLIGHT_POINT;
            l->range = 100;
            l->radius = 100;
            lights[i] = l;
        }
    }
}

void FXSpriteParticles::AddParticle(const gvector& position, const gvector& velocity, const gvector& parentVelocity,
                                    float a, float t)
{
    const int i = m_prim.numitems;
    if (i + 1 >= capacity)
        Grow();
    m_prim.numitems = i + 1;
    std::memcpy(m_prim.positions + 3 * i, &position, 3 * sizeof(float));
    m_prim.pointsizes[i] = 1;
    if (material)
        material->EvaluateColor(t * matagescale, m_prim.colors + 4 * i);
    else
        std::fill(m_prim.colors + 4 * i, m_prim.colors + 4 * i + 4, 1.0f);
    if (lights) {
        ZRLight* l = lights[i];
        l->radius = lightscale * std::max({sizeinitial, sizepeak, sizefinal}) * a * 6;
        if (l->m_post == -1)
            l->Post(0);
    }
    Info& r = m_pinfo[i];
    r.age = t;
    r.velocity = velocity + parentVelocity;
    r.damping = parentVelocity * (velocitydamper / finaltime);
    r.scale = a * scale;
    UpdateParticle(i);
}

float FXSpriteParticles::CurveSize(float t) const
{
    if (t < peaktime) {
        float f = peaktime != 0 ? t / peaktime : 1.0f;
        if (scaletype == 2)
            f = std::sqrt(f);
        else if (scaletype == 1)
            f = f * f;
        return (1 - f) * sizeinitial + f * sizepeak;
    }
    float f;
    switch (scaletype) {
    case 3: f = 1 - std::exp(k * t); break;
    case 4: f = 1 - std::exp(2 * k * t); break;
    case 5: f = 1 - std::exp(0.2f * k * t); break;
    default:
        // FinalTime equal to PeakTime: every age after the peak is the end of the curve.
        f = finaltime != peaktime ? (t - peaktime) / (finaltime - peaktime) : 1.0f;
        if (scaletype == 2)
            f = std::sqrt(f);
        else if (scaletype == 1)
            f = f * f;
        break;
    }
    return (1 - f) * sizepeak + f * sizefinal;
}

void FXSpriteParticles::UpdateParticle(int i)
{
    Info& r = m_pinfo[i];
    r.stamp = ZRSceneTime();
    const float t = r.age;
    float* c = m_prim.colors + 4 * i;
    if (m_prim.colors && material)
        material->EvaluateColor(t * matagescale, c);
    float size = 1;
    if (m_prim.pointsizes) {
        if (envelope) {
            // The envelope starts with a last time of 0 and no output yet: the first
            // particle at age 0 needs an evaluation all the same.
            if (!envelopeevaluated || envelope->lastTime != t) {
                envelope->Evaluate(t);
                envelopeevaluated = true;
            }
            size = envelope->output[0] * r.scale;
        } else if (t < peaktime) {
            size = CurveSize(t) * r.scale;
        } else {
            size = std::max(0.0f, CurveSize(t) * r.scale);
        }
        m_prim.pointsizes[i] = size;
    }
    if (lights) {
        ZRLight* l = lights[i];
        l->color[0] = c[0] * lightcolor.x * c[3];
        l->color[1] = c[1] * lightcolor.y * c[3];
        l->color[2] = c[2] * lightcolor.z * c[3];
        const float* p = m_prim.positions + 3 * i;
        l->position = gvector(p[0], p[1], p[2]);
        const float h = size * lightscale * 6;
        l->range = h;
        l->attenuation[0] = 1;
        l->attenuation[1] = h != 0 ? 2 / h : 0;
        l->attenuation[2] = h != 0 ? 1 / (h * h) : 0;
    }
}

void FXSpriteParticles::RemoveParticle(int i)
{
    const int n = --m_prim.numitems;
    if (lights) {
        if (lights[i]->m_post != -1)
            lights[i]->Unpost(lights[i]->m_post);
        std::swap(lights[i], lights[n]);
    }
    if (i != n) {
        std::memcpy(m_prim.positions + 3 * i, m_prim.positions + 3 * n, 3 * sizeof(float));
        std::memcpy(m_prim.colors + 4 * i, m_prim.colors + 4 * n, 4 * sizeof(float));
        m_prim.pointsizes[i] = m_prim.pointsizes[n];
        m_pinfo[i] = m_pinfo[n];
    }
}

void FXSpriteParticles::Animate(float dt)
{
    const int32_t now = ZRSceneTime();
    for (int i = 0; i < m_prim.numitems;) {
        Info& r = m_pinfo[i];
        if (r.stamp == now) {
            i++;
            continue;
        }
        r.age += dt;
        if (r.age >= finaltime) {
            RemoveParticle(i);
            continue;
        }
        float* p = m_prim.positions + 3 * i;
        p[0] += r.velocity.x * dt;
        p[1] += r.velocity.y * dt;
        p[2] += r.velocity.z * dt;
        r.velocity -= r.damping * dt;
        UpdateParticle(i);
        i++;
    }
}

void FXSpriteParticles::Render(ZRGL* gl, int pass)
{
    if (transparent || pass == 0 || m_prim.numitems == 0 || FXEffectQuality() == 0 || !material)
        return;
    // The material's renderer material may be a new one after a reload.
    m_prim.material = material->m_material;
    const int mode = gl->IsEnabled(ZRGL_ENABLE(22));
    for (int p = 0; material->BeginPass(gl, p, mode, 0); p++) {
        gl->RenderPrimitive(&m_prim, 1);
        material->EndPass(gl, mode);
    }
}

void FXSpriteParticles::Clear()
{
    if (lights)
        for (int i = 0; i < m_prim.numitems; i++)
            if (lights[i]->m_post != -1)
                lights[i]->Unpost(lights[i]->m_post);
    m_prim.numitems = 0;
}
