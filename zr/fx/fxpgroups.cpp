/*
 * Simulates the particle groups of the effect layer: sprites, spheres, planes, cylinders or cones,
 * textured lines, mesh objects and nested emitters. A constructor reads the group's keys from a
 * database item, AddParticle appends a record, Animate ages, moves and expires the records, and
 * the Render methods draw the live ones unless the effect quality is 0. Live records stay packed
 * at the front of a reallocated array, so an index or pointer to one holds only until the next add
 * or remove. Materials, meshes and the line are shared between particles and must be set up again
 * before each draw.
 */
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
#include "zr/fx/fxemitters.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/fxparticles.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/utils/zrrandom.h"

namespace {
constexpr const char* kSourceName = "zr/fx/fxpgroups";
// Points at the caller's setting and keeps no copy: a change shows at the next call, and the
// setting has to outlive its use here. While it is null the quality counts as 3.
const int32_t* s_effectQuality = nullptr;

float Number(const FXInfoItem* item, const char* key, float fallback)
{
    // The fallback covers a null item or a missing key only. A key that is present but holds no
    // number gives 0, because atof answers 0 for it.
    const char* v = item ? item->GetParam(key) : nullptr;
    return v ? float(std::atof(v)) : fallback;
}

// Grows an array to n elements; a failed reallocation ends in the assertion routine.
template <typename T>
T* Regrow(T* block, size_t n, const char* expression, unsigned line)
{
    // A null block is allowed and makes this the first allocation. realloc moves the elements as
    // raw bytes, so T must be a type that survives that, and pointers into the old block are void
    // afterwards.
    void* p = std::realloc(block, n * sizeof(T));
    if (!p)
        _ZRassert(expression, kSourceName, line);
    return static_cast<T*>(p);
}
// A vector key: three numbers separated by blanks, missing ones 0.
gvector Vector(const FXInfoItem* item, const char* key, const gvector& fallback)
{
    const char* v = item ? item->GetParam(key) : nullptr;
    if (!v)
        return fallback;
    float c[3] = {0, 0, 0};
    std::sscanf(v, "%f %f %f", &c[0], &c[1], &c[2]);
    return gvector(c[0], c[1], c[2]);
}

// The item's "Envelope" file, or null when there is none or it holds no key.
ZREnvelope* LoadEnvelope(const FXInfoItem* item)
{
    const char* path = item->GetParam("Envelope");
    MediaFile* f = path ? MediaOpen(path, "rb", nullptr) : nullptr;
    if (!f)
        return nullptr;
    auto* envelope = new ZREnvelope(0, 0, 0);
    envelope->Load(f);
    MediaClose(f);
    // FinalTime reads keys.back(), which needs at least one key, so an envelope without keys must
    // not leave this function.
    if (envelope->KeyCount() == 0) {
        delete envelope;
        return nullptr;
    }
    return envelope;
}

// FinalTime: the key, else the envelope's last key time, else PeakTime + 1.
float FinalTime(const FXInfoItem* item, const ZREnvelope* envelope, float peaktime)
{
    if (const char* ft = item->GetParam("FinalTime"))
        return float(std::atof(ft));
    if (envelope)
        return envelope->keys.back().time;
    return peaktime + 1;
}

// The rotation that turns +z onto the direction (the identity for a zero vector).
quaternion ArcFromZ(const gvector& v)
{
    quaternion q;
    const float l = Length(v);
    if (l != 0)
        ShortestArcQuaternion(q, gvector(0, 0, 1), v * (1.0f / l));
    return q;
}

// Evaluates the envelope at t unless it holds that time's values already.
void EvaluateAt(ZREnvelope* envelope, bool* evaluated, float t)
{
    // Neighbouring particles of the same age share one evaluation. The flag covers the first call,
    // when lastTime may equal t although nothing has been evaluated yet.
    if (!*evaluated || envelope->lastTime != t) {
        envelope->Evaluate(t);
        *evaluated = true;
    }
}

// Bends a fraction from 0 to 1 without moving its ends. For f = 0.25, type 2 gives 0.5 (fast
// start), type 1 gives 0.0625 (slow start) and other types leave 0.25.
float Shape(float f, int scaletype)
{
    if (scaletype == 2)
        return std::sqrt(f);
    if (scaletype == 1)
        return f * f;
    return f;
}

// The fraction of the stage an age lies in; true for the stage after the peak.
bool StageFraction(float t, float peaktime, float finaltime, int scaletype, float* f)
{
    // An age equal to the peak still belongs to the first stage, with fraction 1. With a PeakTime
    // of 0 a particle of age 0 therefore starts at the peak value, and the initial value does not
    // show.
    if (t > peaktime) {
        // FinalTime equal to PeakTime: every age after the peak is the end of the curve.
        *f = Shape(finaltime != peaktime ? (t - peaktime) / (finaltime - peaktime) : 1.0f, scaletype);
        return true;
    }
    *f = Shape(peaktime != 0 ? t / peaktime : 1.0f, scaletype);
    return false;
}

float StageValue(bool after, float f, float initial, float peak, float final)
{
    return after ? (1 - f) * peak + f * final : (1 - f) * initial + f * peak;
}

// Grows a record array by one block when a new particle would reach the capacity.
template <typename T>
void GrowRecords(T*& records, int count, int* capacity, int block, unsigned line)
{
    // Grows one slot early: with a capacity of 16, the particle added at count 15 already triggers
    // the next block. Callers must take record pointers after this call, since the array may have
    // moved.
    if (count + 1 < *capacity)
        return;
    *capacity += block;
    records = Regrow(records, size_t(*capacity), "m_pinfo", line);
}

// One frame of a record array: particles stamped in this frame are skipped; the others age,
// and those at FinalTime or past it go (remove(i) moves the last record into slot i, which is
// examined again); the rest are stamped and stepped, and a step answering false removes the
// particle too.
template <typename Info, typename Remove, typename Step>
void AgeRecords(Info* records, const int& count, float finaltime, float dt, Remove remove, Step step)
{
    // count is a reference to the group's own counter, so the loop sees it shrink when remove
    // runs. A copy would make it walk into the stale records behind the live ones.
    const int32_t now = ZRSceneTime();
    for (int i = 0; i < count;) {
        Info& r = records[i];
        // The stamp makes a second call in the same frame harmless and spares particles added in
        // this frame, whose starting age was already set by AddParticle.
        if (r.stamp == now) {
            i++;
            continue;
        }
        r.age += dt;
        if (r.age >= finaltime) {
            remove(i);
            continue;
        }
        // Stamped before the step, so that the record counts as done for this frame when the step
        // runs.
        r.stamp = now;
        if (!step(r)) {
            remove(i);
            continue;
        }
        i++;
    }
}

// The camera position of the current frame.
gvector CameraPosition(ZRGL* gl)
{
    gvector camera{0, 0, 0};
    gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &camera, nullptr, nullptr);
    return camera;
}
// The size curve of the sprite and textured-line groups: sizes, damping, scale type, the
// envelope and its times.
template <class Group>
void ReadSizeCurve(Group& g, const FXInfoItem* item)
{
    // Each missing size falls back to the one before it: SizeInitial 2 alone gives a constant size
    // of 2, while SizeInitial 1 with SizePeak 3 grows to 3 and stays there.
    g.sizeinitial = Number(item, "SizeInitial", 1);
    g.sizepeak = Number(item, "SizePeak", g.sizeinitial);
    g.sizefinal = Number(item, "SizeFinal", g.sizepeak);
    g.velocitydamper = Number(item, "VelocityDamper", 0);
    const char* st = item->GetParam("ScaleType");
    g.scaletype = st ? std::atoi(st) : 2;
    g.envelope = LoadEnvelope(item);
    g.peaktime = Number(item, "PeakTime", 0);
    // Needs the envelope and peaktime read just above, as both serve as fallbacks for a missing
    // FinalTime key.
    g.finaltime = FinalTime(item, g.envelope, g.peaktime);
}

}  // namespace

// Blends initial to peak up to peaktime, then peak to final up to finaltime. With scale type 2,
// peaktime 1, finaltime 5 and values 0, 2, 4, an age of 2 lies a quarter into the second stage;
// the square root makes that 0.5 and the result 3.
float FXStageCurve(float t, float peaktime, float finaltime, int scaletype, float initial, float peak, float final)
{
    float f;
    const bool after = StageFraction(t, peaktime, finaltime, scaletype, &f);
    return StageValue(after, f, initial, peak, final);
}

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
        // Kept as a reciprocal, so that users multiply the age by it: MatAgeScale 2 stores 0.5,
        // and a particle of age 2 shows the material at time 1. Zero or negative values fall back
        // to 1, which also avoids a division by zero.
        const float s = Number(item, "MatAgeScale", 1);
        matagescale = s > 0 ? 1.0f / s : 1.0f;
    }
    scale = Number(item, "Scale", 1);
    if (const char* c = item->GetParam("LightColor")) {
        float v[3] = {0, 0, 0};
        std::sscanf(c, "%f %f %f", &v[0], &v[1], &v[2]);
        lightcolor = gvector(v[0], v[1], v[2]);
    }
    // The default of -1 means no lights: the groups that make lights do so only for a value above
    // 0.
    lightscale = Number(item, "LightScale", -1);
}

FXSpriteParticles::FXSpriteParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    ReadSizeCurve(*this, item);
    // With an envelope the three sizes no longer drive the curve. They hold the envelope's maximum
    // instead, which AddParticle uses for the light radius.
    if (envelope)
        sizeinitial = sizepeak = sizefinal = envelope->GetMaxValue(0);
    // Chosen so that exp(k * t) is 0.1 when t is 0.3 * finaltime: scale type 3 has then covered 90
    // percent of the way to the final size. With finaltime 2 that happens at age 0.6.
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
        // Lights exist for the whole capacity, not just for the live particles, so the loop runs
        // to capacity. Each light comes from new and the array from realloc, hence delete for one
        // and free for the other.
        for (int i = 0; i < capacity; i++)
            delete lights[i];
        std::free(lights);
    }
    std::free(m_pinfo);
    std::free(m_prim.positions);
    std::free(m_prim.colors);
    std::free(m_prim.pointsizes);
    // The primitive is a member and is destroyed after this body, so it must not keep pointers to
    // the freed blocks.
    m_prim.positions = m_prim.colors = m_prim.pointsizes = nullptr;
    delete envelope;
}

void FXSpriteParticles::Grow()
{
    const int old = capacity;
    capacity += kGrowth;
    const size_t n = size_t(capacity);
    // All parallel arrays grow together to the same capacity, because one index addresses a
    // particle in each of them. Positions take three floats per particle, colours four and sizes
    // one.
    m_prim.positions = Regrow(m_prim.positions, 3 * n, "m_prim.data.texturedpoint.position", 361);
    m_prim.pointsizes = Regrow(m_prim.pointsizes, n, "m_prim.data.texturedpoint.size", 363);
    m_prim.colors = Regrow(m_prim.colors, 4 * n, "m_prim.data.texturedpoint.color", 365);
    m_pinfo = Regrow(m_pinfo, n, "m_pinfo", 367);
    if (lightscale > 0) {
        lights = Regrow(lights, n, "lights", 369);
        // realloc leaves the added slots uninitialised, so each new one gets its light here.
        // Lights from the earlier blocks keep their place and their posted state.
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
    // Copies three floats straight out of the vector, which relies on gvector starting with x, y
    // and z as packed floats.
    std::memcpy(m_prim.positions + 3 * i, &position, 3 * sizeof(float));
    m_prim.pointsizes[i] = 1;
    if (material)
        material->EvaluateColor(t * matagescale, m_prim.colors + 4 * i);
    else
        std::fill(m_prim.colors + 4 * i, m_prim.colors + 4 * i + 4, 1.0f);
    if (lights) {
        ZRLight* l = lights[i];
        l->radius = lightscale * std::max({sizeinitial, sizepeak, sizefinal}) * a * 6;
        // A light is reused when its slot is filled again; the test keeps one that is still posted
        // from being posted twice.
        if (l->m_post == -1)
            l->Post(0);
    }
    Info& r = m_pinfo[i];
    r.age = t;
    r.velocity = velocity + parentVelocity;
    r.damping = parentVelocity * (velocitydamper / finaltime);
    r.scale = a * scale;
    // Runs last because it reads the age and scale set above. It also stamps the particle, so that
    // Animate does not age it again in this frame.
    UpdateParticle(i);
}

// Sprites have their own curve because of scale types 3 to 5, which approach the final size
// exponentially after the peak. The other types follow the same blend as FXStageCurve.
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
    // These types take the whole age t, not the time since the peak. Type 4 runs twice as fast as
    // type 3 and type 5 at a fifth of its speed: at finaltime type 5 has covered about 78 percent
    // of the way.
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

// Brings everything that depends on the age up to date: colour, point size and light. It reads the
// position too, so Animate moves the particle before calling it.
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
            // After the peak the curve may fall below zero, for instance with a negative
            // SizeFinal; the size is held at 0 then.
            size = std::max(0.0f, CurveSize(t) * r.scale);
        }
        m_prim.pointsizes[i] = size;
    }
    if (lights) {
        ZRLight* l = lights[i];
        // The light takes the particle's current colour, tinted by the group's light colour and
        // weighted with alpha, so it fades out together with the sprite.
        l->color[0] = c[0] * lightcolor.x * c[3];
        l->color[1] = c[1] * lightcolor.y * c[3];
        l->color[2] = c[2] * lightcolor.z * c[3];
        const float* p = m_prim.positions + 3 * i;
        l->position = gvector(p[0], p[1], p[2]);
        const float h = size * lightscale * 6;
        l->range = h;
        // The three values are the coefficients of (1 + d/h) squared for a distance d: 1 at the
        // light itself and 4 at d = h. A size of 0 makes h zero, and the tests then keep the
        // division out.
        l->attenuation[0] = 1;
        l->attenuation[1] = h != 0 ? 2 / h : 0;
        l->attenuation[2] = h != 0 ? 1 / (h * h) : 0;
    }
}

// Moves the last particle into the gap, so the order of the particles is not kept. The caller has
// to examine slot i again, as it now holds a different particle.
void FXSpriteParticles::RemoveParticle(int i)
{
    const int n = --m_prim.numitems;
    if (lights) {
        if (lights[i]->m_post != -1)
            lights[i]->Unpost(lights[i]->m_post);
        // Swapped rather than copied: each light must stay in the array exactly once, or the
        // destructor would delete one twice and lose another. The light just unposted ends up
        // behind the live ones, ready for reuse.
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
        // Follows the same stamp rule as AgeRecords; UpdateParticle sets the stamp at the end of
        // the step.
        if (r.stamp == now) {
            i++;
            continue;
        }
        r.age += dt;
        if (r.age >= finaltime) {
            RemoveParticle(i);
            continue;
        }
        // The position advances with the velocity from before this frame's damping. The pointer is
        // taken after the removal test, when slot i is known to hold a live particle.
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
    // The material decides the number of passes: the loop ends when BeginPass answers false, and
    // EndPass follows only a pass that began. All sprites go out in a single primitive per pass.
    for (int p = 0; material->BeginPass(gl, p, mode, 0); p++) {
        gl->RenderPrimitive(&m_prim, 1);
        material->EndPass(gl, mode);
    }
}

// Only the posted lights are withdrawn. The arrays and the light objects stay allocated, so that
// the group can fill up again without new allocations.
void FXSpriteParticles::Clear()
{
    if (lights)
        for (int i = 0; i < m_prim.numitems; i++)
            if (lights[i]->m_post != -1)
                lights[i]->Unpost(lights[i]->m_post);
    m_prim.numitems = 0;
}

// ---- spheres, cylinders, planes

FXSphereParticles::FXSphereParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    sizeinitial = Number(item, "SizeInitial", 1);
    sizepeak = Number(item, "SizePeak", sizeinitial);
    sizefinal = Number(item, "SizeFinal", sizepeak);
    const float d = Number(item, "Detail", 1);
    // Kept as a reciprocal like the material age scale: Detail 2 stores 0.5, which halves the
    // distance used to pick the mesh and so keeps the finer meshes longer.
    detail = d > 0 ? 1.0f / d : 1.0f;
    velocitydamper = Number(item, "VelocityDamper", 0);
    const char* st = item->GetParam("ScaleType");
    scaletype = st ? std::atoi(st) : 2;
    minangularvelocity = Vector(item, "MinAngularVelocity", gvector(0, 0, 0));
    maxangularvelocity = Vector(item, "MaxAngularVelocity", minangularvelocity);
    rotation = Vector(item, "Rotation", gvector(0, 0, 0));
    envelope = LoadEnvelope(item);
    peaktime = Number(item, "PeakTime", 0);
    finaltime = FinalTime(item, envelope, peaktime);
}

FXSphereParticles::~FXSphereParticles()
{
    std::free(m_pinfo);
    delete envelope;
}

void FXSphereParticles::AddParticle(const gvector& p, const gvector& o, const gvector& h, float a, float t)
{
    // Must come before the reference is taken, since growing can move the array.
    GrowRecords(m_pinfo, count, &capacity, kGrowth, 887);
    Info& r = m_pinfo[count++];
    r.age = t;
    r.velocity = o + h;
    r.position = p;
    // Spread over the lifetime, the damping takes velocitydamper times o off the velocity. With o
    // = (4,0,0), damper 0.5 and finaltime 2 it is (1,0,0) per second, and 2 of the 4 are gone at
    // the end; the part from h is not damped.
    r.damping = o * (velocitydamper / finaltime);
    r.orientation = ArcFromZ(o);
    // One random number serves all three axes, so the result lies on the line between minimum and
    // maximum: from (0,0,0) to (0,0,4), a draw of 0.25 gives (0,0,1).
    const gvector w = minangularvelocity + (maxangularvelocity - minangularvelocity) * RandomFloat01();
    float m[9];
    QuaternionToMatrix3x3(m, r.orientation);
    // Turns the spin from the particle's own frame, whose z axis follows o, into world space. This
    // uses the orientation before the Rotation key is applied below, so that key changes the
    // starting pose but not the spin axis.
    r.angularvelocity = gvector(m[0] * w.x + m[3] * w.y + m[6] * w.z, m[1] * w.x + m[4] * w.y + m[7] * w.z,
                                m[2] * w.x + m[5] * w.y + m[8] * w.z);
    r.orientation.Integrate(rotation);
    r.scale = a * scale;
    r.stamp = ZRSceneTime();
}

void FXSphereParticles::RemoveParticle(int i)
{
    --count;
    if (i != count)
        m_pinfo[i] = m_pinfo[count];
}

void FXSphereParticles::Animate(float dt)
{
    AgeRecords(m_pinfo, count, finaltime, dt, [this](int i) { RemoveParticle(i); }, [dt](Info& r) {
        r.position += r.velocity * dt;
        r.velocity -= r.damping * dt;
        r.orientation.Integrate(r.angularvelocity * dt);
        return true;
    });
}

void FXSphereParticles::EvaluateEnvelope(float t) { EvaluateAt(envelope, &envelopeevaluated, t); }

float FXSphereParticles::Size(const Info& r)
{
    if (envelope) {
        EvaluateEnvelope(r.age);
        return envelope->output[0] * r.scale;
    }
    return FXStageCurve(r.age, peaktime, finaltime, scaletype, sizeinitial, sizepeak, sizefinal) * r.scale;
}

// Picks a mesh from 0 (finest) to 3 by distance relative to size. At quality 3 spheres pass a
// divisor of 16, so distance 40, detail 1 and size 1 give 2.5 and level 2. A higher quality raises
// the divisor and keeps finer meshes farther out. Size 0 takes the coarsest mesh and avoids the
// division.
int FXSphereParticles::DetailLevel(float distance, float detail, float s, int divisor)
{
    if (s == 0)
        return 3;
    const int level = int(distance * detail / (s * float(divisor)));
    return std::clamp(level, 0, 3);
}

void FXSphereParticles::DrawPasses(ZRGL* gl, ZRPrimitive* prim, float age, int mode)
{
    // The material is shared, so it is set to this particle's age right before its draw; the next
    // particle sets it again. Callers check that material is not null.
    material->Update(age * matagescale);
    prim->material = material->m_material;
    for (int p = 0; material->BeginPass(gl, p, mode, 0); p++) {
        gl->RenderPrimitive(prim, 1);
        material->EndPass(gl, mode);
    }
}

void FXSphereParticles::Render(ZRGL* gl, int pass)
{
    const int quality = FXEffectQuality();
    if (pass == 0 || count == 0 || quality == 0 || !material || !g_fxParticleMeshes)
        return;
    const gvector camera = CameraPosition(gl);
    const int mode = gl->IsEnabled(ZRGL_ENABLE(22));
    for (int i = 0; i < count; i++) {
        Info& r = m_pinfo[i];
        const float s = Size(r);
        gl->PushMatrix();
        gl->TranslateMatrix(r.position);
        gl->ScaleMatrix(gvector(s, s, s));
        const int level = DetailLevel(Length(r.position - camera), detail, s, quality * 5 + 1);
        DrawPasses(gl, g_fxParticleMeshes->spheres[level], r.age, mode);
        gl->PopMatrix();
    }
}

void FXPlaneParticles::Render(ZRGL* gl, int pass)
{
    if (pass == 0 || count == 0 || FXEffectQuality() == 0 || !material || !g_fxParticleMeshes)
        return;
    CameraPosition(gl);
    const int mode = gl->IsEnabled(ZRGL_ENABLE(22));
    for (int i = 0; i < count; i++) {
        Info& r = m_pinfo[i];
        const float s = Size(r);
        gl->PushMatrix();
        gl->TranslateMatrix(r.position);
        // Planes need the orientation, unlike the spheres, whose drawing leaves it out.
        gl->RotateMatrix(r.orientation);
        gl->ScaleMatrix(gvector(s, s, s));
        DrawPasses(gl, g_fxParticleMeshes->plane, r.age, mode);
        gl->PopMatrix();
    }
}

FXCylinderParticles::FXCylinderParticles(const FXInfoItem* item) : FXSphereParticles(item)
{
    lengthinitial = Number(item, "LengthInitial", 1);
    lengthpeak = Number(item, "LengthPeak", lengthinitial);
    lengthfinal = Number(item, "LengthFinal", lengthpeak);
    radius2initial = Number(item, "Radius2Initial", sizeinitial);
    // A second radius that already differs from the first carries its own value forward; otherwise
    // it follows the first radius. With none of the Radius2 keys given, the two stay equal
    // throughout and the shape remains a cylinder.
    radius2peak = Number(item, "Radius2Peak", radius2initial != sizeinitial ? radius2initial : sizepeak);
    radius2final = Number(item, "Radius2Final", radius2peak != sizepeak ? radius2peak : sizefinal);
    if (envelope) {
        // Channel 0 is the length, channel 1 the radius and channel 2 the second radius, so
        // exactly two channels describe a cylinder. The sizes then hold the maximum of the radius
        // channel for the lights.
        cone = envelope->channels != 2 ? 1 : 0;
        sizeinitial = sizepeak = sizefinal = envelope->GetMaxValue(1);
    } else {
        cone = (radius2initial != sizeinitial || radius2peak != sizepeak || radius2final != sizefinal) ? 1 : 0;
    }
}

FXCylinderParticles::~FXCylinderParticles()
{
    if (lights) {
        // Relies on the light array holding four lights for every slot of capacity. AddParticle
        // keeps it so by growing both at the same moment.
        for (int i = 0; i < 4 * capacity; i++) {
            if (lights[i]->m_post != -1)
                lights[i]->Unpost(lights[i]->m_post);
            delete lights[i];
        }
        std::free(lights);
    }
}

// Gives the length and both radii for the record's age, from the envelope or from the three-value
// curves, and applies the particle's scale to all of them. The second radius is 0 for a cylinder,
// so only cones may use it.
void FXCylinderParticles::Evaluate(const Info& r, float* length, float* radius, float* radius2)
{
    if (envelope) {
        EvaluateEnvelope(r.age);
        *length = envelope->output[0];
        *radius = envelope->channels > 1 ? envelope->output[1] : 0;
        *radius2 = cone && envelope->channels > 2 ? envelope->output[2] : 0;
    } else {
        float f;
        const bool after = StageFraction(r.age, peaktime, finaltime, scaletype, &f);
        *radius = StageValue(after, f, sizeinitial, sizepeak, sizefinal);
        *radius2 = cone ? StageValue(after, f, radius2initial, radius2peak, radius2final) : 0;
        *length = StageValue(after, f, lengthinitial, lengthpeak, lengthfinal);
    }
    *length *= r.scale;
    *radius *= r.scale;
    *radius2 *= r.scale;
}

void FXCylinderParticles::AddParticle(const gvector& p, const gvector& o, const gvector& h, float a, float t)
{
    if (lightscale > 0) {
        // The same test and block size as in GrowRecords, which the base AddParticle runs
        // afterwards. The lights have to grow first, while capacity still holds the old value; if
        // the two tests differed, the light array would fall behind the records.
        if (count + 1 >= capacity) {
            const int old = 4 * capacity;
            const int n = 4 * (capacity + kGrowth);
            lights = Regrow(lights, size_t(n), "lights", 888);
            for (int i = old; i < n; i++) {
                ZRLight* l = new ZRLight;
                l->type = ZRLIGHT_POINT;
                l->range = 100;
                l->radius = 100;
                l->color[0] = lightcolor.x;
                l->color[1] = lightcolor.y;
                l->color[2] = lightcolor.z;
                lights[i] = l;
            }
        }
        const float radius = std::max({sizeinitial, sizepeak, sizefinal}) * a * lightscale * 6;
        for (int k = 0; k < 4; k++) {
            // Lights belong to slots: particle 3 uses lights 12 to 15. The index is count because
            // the record itself is appended only by the base call below.
            ZRLight* l = lights[4 * count + k];
            l->radius = radius;
            if (l->m_post == -1)
                l->Post(0);
        }
    }
    FXSphereParticles::AddParticle(p, o, h, a, t);
}

void FXCylinderParticles::Animate(float dt)
{
    // Remembers how many particles had posted lights before the base class removes the expired
    // ones.
    const int before = count;
    FXSphereParticles::Animate(dt);
    if (!lights)
        return;
    for (int i = 0; i < count; i++) {
        const Info& r = m_pinfo[i];
        float length, radius, radius2;
        Evaluate(r, &length, &radius, &radius2);
        float m[9];
        QuaternionToMatrix3x3(m, r.orientation);
        const gvector row0(m[0], m[1], m[2]), row1(m[3], m[4], m[5]);
        // Places the four lights on a circle round the particle's axis, at plus and minus the
        // radius along the first two rows of its rotation. As every live slot is rewritten here,
        // lights need not move when a removal moves a record.
        const gvector at[4] = {r.position + row0 * radius, r.position - row0 * radius, r.position + row1 * radius,
                               r.position - row1 * radius};
        const float c = radius * lightscale * 6;
        for (int k = 0; k < 4; k++) {
            ZRLight* l = lights[4 * i + k];
            l->position = at[k];
            l->range = c;
            l->attenuation[0] = 1;
            l->attenuation[1] = c != 0 ? 2 / c : 0;
            l->attenuation[2] = c != 0 ? 1 / (c * c) : 0;
        }
    }
    // Withdraws the lights of the slots given up in this frame: going from 5 particles to 3
    // unposts lights 12 to 19.
    for (int i = 4 * count; i < 4 * before; i++)
        if (lights[i]->m_post != -1)
            lights[i]->Unpost(lights[i]->m_post);
}

void FXCylinderParticles::Render(ZRGL* gl, int pass)
{
    const int quality = FXEffectQuality();
    if (pass == 0 || count == 0 || quality == 0 || !material || !g_fxParticleMeshes)
        return;
    const gvector camera = CameraPosition(gl);
    const int mode = gl->IsEnabled(ZRGL_ENABLE(22));
    for (int i = 0; i < count; i++) {
        Info& r = m_pinfo[i];
        float length, radius, radius2;
        Evaluate(r, &length, &radius, &radius2);
        // The larger radius decides the detail level, so a cone with one pointed end is not taken
        // for a tiny one.
        const float m = std::max(radius, radius2);
        const int level = DetailLevel(Length(r.position - camera), detail, m, quality * 10 / 3 + 1);
        gl->PushMatrix();
        gl->TranslateMatrix(r.position);
        gl->RotateMatrix(r.orientation);
        ZRPrimitive* prim;
        if (cone) {
            gl->ScaleMatrix(gvector(1, 1, length));
            // The lower limit keeps the shared cone's radii above zero. A radius of 0 would
            // collapse its vertices for good and make the next ratio divide by zero.
            const float r1 = std::max(0.01f, radius), r2 = std::max(0.01f, radius2);
            float* current = g_fxParticleMeshes->coneRadii[level];
            prim = g_fxParticleMeshes->cones[level];
            // The two radii of a cone cannot come from the matrix, so the shared mesh itself is
            // rescaled by the ratio of wanted to current radius: from 2 to 0.5 means a factor of
            // 0.25. coneRadii must match the mesh after every such change, since the next cone of
            // this level starts from it.
            ScaleConePrimitive(prim, r1 / current[0], r2 / current[1]);
            current[0] = r1;
            current[1] = r2;
        } else {
            // A cylinder mesh is left unchanged, because its single radius and its length fit into
            // the matrix.
            gl->ScaleMatrix(gvector(radius, radius, length));
            prim = g_fxParticleMeshes->cylinders[level];
        }
        DrawPasses(gl, prim, r.age, mode);
        gl->PopMatrix();
    }
}

void FXCylinderParticles::Clear()
{
    if (lights)
        for (int i = 0; i < 4 * count; i++)
            if (lights[i]->m_post != -1)
                lights[i]->Unpost(lights[i]->m_post);
    count = 0;
}

// ---- textured lines

FXTextureLineParticles::FXTextureLineParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    ReadSizeCurve(*this, item);
}

FXTextureLineParticles::~FXTextureLineParticles()
{
    std::free(m_pinfo);
    delete line;
    delete envelope;
}

void FXTextureLineParticles::Init()
{
    // One line object serves all particles of the group. Render draws nothing until this has run,
    // and a repeated call keeps the existing line.
    if (!line)
        line = new ZRTexturedLine(material ? material->m_material : nullptr, gvector(0, 0, 0), gvector(0, 0, 0), 1);
}

void FXTextureLineParticles::AddParticle(const gvector& p, const gvector& o, const gvector& h, float a, float t)
{
    GrowRecords(m_pinfo, count, &capacity, kGrowth, 663);
    Info& r = m_pinfo[count++];
    // The birth point stays where it is while current moves on, so the line stretches from the
    // start of the particle to its present place.
    r.birth = r.current = p;
    r.velocity = o + h;
    r.damping = o * (velocitydamper / finaltime);
    r.age = t;
    r.scale = a * scale;
    r.stamp = ZRSceneTime();
}

void FXTextureLineParticles::Animate(float dt)
{
    auto remove = [this](int i) {
        if (i != --count)
            m_pinfo[i] = m_pinfo[count];
    };
    AgeRecords(m_pinfo, count, finaltime, dt, remove, [dt](Info& r) {
        r.current += r.velocity * dt;
        r.velocity -= r.damping * dt;
        return true;
    });
}

float FXTextureLineParticles::Size(const Info& r)
{
    if (envelope) {
        EvaluateAt(envelope, &envelopeevaluated, r.age);
        return envelope->output[0] * r.scale;
    }
    return FXStageCurve(r.age, peaktime, finaltime, scaletype, sizeinitial, sizepeak, sizefinal) * r.scale;
}

void FXTextureLineParticles::Render(ZRGL* gl, int pass)
{
    if (pass == 0 || count == 0 || FXEffectQuality() == 0 || !line)
        return;
    // Taken anew at each draw, so a renderer material replaced since Init is picked up.
    if (material)
        line->m_prim.material = material->m_material;
    for (int i = 0; i < count; i++) {
        Info& r = m_pinfo[i];
        // A line of two points can take its ends directly; with more points SetEndpoints is given
        // the count along with the two ends.
        if (line->GetPointCount() == 2) {
            line->SetPoint(0, r.birth);
            line->SetPoint(1, r.current);
        } else {
            line->SetEndpoints(r.birth, r.current, line->GetPointCount());
        }
        line->m_width = Size(r) * r.scale;
        if (material)
            material->Update(r.age * matagescale);
        // Drawn inside the loop because the line's points, width and material time belong to this
        // particle only until the next one overwrites them.
        line->Render(gl, pass);
    }
}

// ---- mesh objects

FXMeshObjectParticles::FXMeshObjectParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    if (const char* name = item->GetParam("ObjectList"))
        objectlist = g_fxInfoDatabase ? g_fxInfoDatabase->FindList(name) : nullptr;
    maxangularvelocity = Number(item, "MaxAngularVelocity", 0);
    sizeinitial = Number(item, "SizeInitial", 1);
    sizepeak = Number(item, "SizePeak", sizeinitial);
    sizefinal = Number(item, "SizeFinal", sizepeak);
    peaktime = Number(item, "PeakTime", 0);
    finaltime = FinalTime(item, nullptr, peaktime);
    velocitydamper = Number(item, "VelocityDamper", 0);
    const char* st = item->GetParam("ScaleType");
    scaletype = st ? std::atoi(st) : 2;
}

FXMeshObjectParticles::~FXMeshObjectParticles()
{
    Clear();
    std::free(m_pinfo);
}

void FXMeshObjectParticles::AddParticle(const gvector& p, const gvector& o, const gvector& h, float a, float t)
{
    // Without a list or a row there is nothing to show: the particle is skipped.
    if (!objectlist || objectlist->GetRowCount() <= 0)
        return;
    // Picks a random row for each particle; column 0 names the mesh and column 1 its file. The row
    // count was checked above, so the modulo does not divide by zero.
    FXInfoRow* row = objectlist->GetRow(int(RandomUInt32() % unsigned(objectlist->GetRowCount())));
    const char* meshname = row ? row->GetString(0) : nullptr;
    const char* file = row ? row->GetString(1) : nullptr;
    ZRMeshObject* object = meshname && file ? CreateMeshObject(LoadMesh(file, meshname, nullptr), nullptr, nullptr)
                                            : nullptr;
    if (!object)
        return;
    // Comes after the object is known to exist, so a failed creation leaves no half-filled record
    // behind.
    GrowRecords(m_pinfo, count, &capacity, kGrowth, 1382);
    Info& r = m_pinfo[count++];
    r.object = object;
    r.age = t;
    r.position = p;
    r.velocity = o + h;
    r.damping = o * (velocitydamper / finaltime);
    object->position = p;
    // Each component runs from -1 to 1, and the object's z axis is turned onto the resulting
    // direction.
    const float r1 = RandomFloat01(), r2 = RandomFloat01(), r3 = RandomFloat01();
    object->orientation = ArcFromZ(gvector(1 - 2 * r1, 1 - 2 * r2, 1 - 2 * r3));
    // The object stays at size zero until the first Animate step gives it the size for its age.
    object->scale = gvector(0, 0, 0);
    object->flags |= 4;
    AttachMeshNodeEffects(object);
    object->Post(0);
    const float ax = RandomFloat01(), ay = RandomFloat01(), az = RandomFloat01();
    const float w = maxangularvelocity;
    // Maps each draw from 0 to 1 onto the range from -w to w: with w = 2, a draw of 0.75 gives 1.
    r.angularvelocity = gvector(2 * w * ax - w, 2 * w * ay - w, 2 * w * az - w);
    r.scale = a * scale;
    r.stamp = ZRSceneTime();
}

// The group owns its mesh objects: a posted one is withdrawn before it is deleted. The last record
// then takes over slot i together with its object pointer, and its old copy lies beyond count,
// where it is no longer read.
void FXMeshObjectParticles::Remove(int i)
{
    ZRMeshObject* object = m_pinfo[i].object;
    if (object) {
        if (object->m_post != -1)
            object->Unpost(object->m_post);
        delete object;
    }
    if (i != --count)
        m_pinfo[i] = m_pinfo[count];
}

void FXMeshObjectParticles::Animate(float dt)
{
    AgeRecords(m_pinfo, count, finaltime, dt, [this](int i) { Remove(i); }, [this, dt](Info& r) {
        r.position += r.velocity * dt;
        r.velocity -= r.damping * dt;
        ZRMeshObject* object = r.object;
        object->position = r.position;
        object->orientation.Integrate(r.angularvelocity * dt);
        const float s = FXStageCurve(r.age, peaktime, finaltime, scaletype, sizeinitial, sizepeak, sizefinal) * r.scale;
        object->scale = gvector(s, s, s);
        object->flags |= 4;
        // Runs after position, orientation and scale are set, so the object animates with this
        // frame's values.
        object->Animate(dt);
        return true;
    });
}

void FXMeshObjectParticles::Clear()
{
    for (int i = 0; i < count; i++) {
        ZRMeshObject*& object = m_pinfo[i].object;
        if (object) {
            if (object->m_post != -1)
                object->Unpost(object->m_post);
            delete object;
            // Nulled so that no record keeps a pointer to a deleted object, even though count
            // drops to 0 below.
            object = nullptr;
        }
    }
    count = 0;
}

// ---- emitters

FXEmitterParticles::FXEmitterParticles(const FXInfoItem* item) : FXParticleGroup(item)
{
    emittername = item->GetParam("EmitterName");
    if (emittername && g_fxInfoDatabase) {
        // A name can stand for a single emitter item or for a list of them; the list is tried only
        // when no item has that name.
        emitteritem = g_fxInfoDatabase->FindItem(emittername);
        if (!emitteritem)
            emitterlist = g_fxInfoDatabase->FindList(emittername);
    }
    velocitydamper = Number(item, "VelocityDamper", 0);
    // This group has no peak and no envelope, so a missing key means a lifetime of 1.
    finaltime = Number(item, "FinalTime", 1);
}

FXEmitterParticles::~FXEmitterParticles()
{
    Clear();
    std::free(m_pinfo);
}

void FXEmitterParticles::AddParticle(const gvector& p, const gvector& o, const gvector& h, float a, float t)
{
    const FXInfoItem* item = emitteritem;
    if (emitterlist) {
        const int rows = emitterlist->GetRowCount();
        // With a list, a new emitter is chosen for each particle. An empty list or an unknown name
        // leaves the item null, and no particle is added.
        FXInfoRow* row = rows > 0 ? emitterlist->GetRow(int((RandomUInt32() >> 2) % unsigned(rows))) : nullptr;
        const char* name = row ? row->GetString(0) : nullptr;
        item = name && g_fxInfoDatabase ? g_fxInfoDatabase->FindItem(name) : nullptr;
        emitteritem = item;
    }
    FXEmitter* emitter = item && g_fxManager ? g_fxManager->GetEmitter(item) : nullptr;
    if (!emitter)
        return;
    GrowRecords(m_pinfo, count, &capacity, kGrowth, 1548);
    const int i = count++;
    Info& r = m_pinfo[i];
    r.age = t;
    r.position = p;
    r.velocity = o + h;
    r.damping = o * (velocitydamper / finaltime);
    r.scale = scale * a;
    r.stamp = ZRSceneTime();
    r.emitter = emitter;
    // The emitter is given its scale, velocity, place and direction before the first Animate,
    // which runs with a step of 0 to start it from that state.
    emitter->SetScale(a * scale);
    emitter->SetParentVelocity(r.velocity);
    emitter->position = p;
    emitter->orientation = ArcFromZ(o);
    emitter->Animate(0);
}

// Each record owns its emitter, so deleting it here also ends whatever that emitter holds. The
// last record then fills the gap.
void FXEmitterParticles::Remove(int i)
{
    delete m_pinfo[i].emitter;
    if (i != --count)
        m_pinfo[i] = m_pinfo[count];
}

void FXEmitterParticles::Animate(float dt)
{
    // A particle whose emitter has finished goes at once.
    AgeRecords(m_pinfo, count, finaltime, dt, [this](int i) { Remove(i); }, [dt](Info& r) {
        r.position += r.velocity * dt;
        r.velocity -= r.damping * dt;
        // The nested emitter is carried along with the particle. Its position has to be set before
        // it animates, so that it works from this frame's place.
        r.emitter->position = r.position;
        return r.emitter->Animate(dt) != 0;
    });
}

void FXEmitterParticles::Clear()
{
    for (int i = 0; i < count; i++) {
        delete m_pinfo[i].emitter;
        m_pinfo[i].emitter = nullptr;
    }
    count = 0;
}
