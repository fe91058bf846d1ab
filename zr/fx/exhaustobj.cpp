/*
 * Keeps a trail of points in parallel arrays drawn as one primitive, and stretches a single
 * textured line along an emitter's axis. In the trail, slots 0 to count - 1 hold the live points:
 * Animate ages and compacts them, emits new ones into the free room and passes the count to the
 * primitive that Render draws. Render in turn measures the camera distance that thins the next
 * emission. Both objects aim along the third row of their orientation's matrix.
 */
#include "zr/fx/exhaustobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zr/fx/fxlines.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/utils/zrrandom.h"

namespace {
// An unnamed material of that colour, blending and texture.
ZRMaterial* MakeMaterial(const char* texture, const float color[4], uint32_t flags, uint32_t textureFlags)
{
    if (!g_supervisor)
        return nullptr;
    ZRMaterial* m = g_supervisor->GetMaterial(nullptr);
    m->diffuse = gcolor(color[0], color[1], color[2], color[3]);
    m->flags = flags;
    if (texture && *texture)
        m->textures[0] = g_supervisor->GetTexture(texture, textureFlags);
    return m;
}

gvector ThirdRow(const quaternion& q)
{
    float m[9];
    QuaternionToMatrix3x3(m, q);
    return gvector(m[6], m[7], m[8]);
}

template <typename T>
T* Allocate(int n)
{
    void* p = ZRmalloc(size_t(n) * sizeof(T));
    std::memset(p, 0, size_t(n) * sizeof(T));
    return static_cast<T*>(p);
}
}  // namespace

// The extra half is headroom over the number alive at a steady rate. The defaults of 0.3 s, no
// delay and 150 per second keep about 45 points alive and give 67 slots.
int ExhaustObj::Capacity(float lifespan, float startdelay, float numpersec)
{
    const int n = int((lifespan + startdelay) * numpersec * 1.5f);
    return n > 0 ? n : 1;
}

ExhaustObj::ExhaustObj(const ExhaustSettings& s)
    : texturename(s.texture ? s.texture : ""), lifespan(s.lifespan), deviation(s.deviation),
      sizefactor(s.sizefactor), startdelay(s.startdelay), numpersec(s.numpersec), flags(s.flags),
      alpha(s.color[3]), exhaustspeed(s.exhaustspeed), capacity(Capacity(s.lifespan, s.startdelay, s.numpersec)),
      k(-2.3025851f / (0.3f * s.lifespan)), degradationoverride(s.degradationoverride ? 1 : 0)
{
    effectscale = s.scale;
    positions = Allocate<float>(3 * capacity);
    velocities = Allocate<float>(3 * capacity);
    colours = Allocate<float>(4 * capacity);
    lives = Allocate<float>(capacity);
    sizes = Allocate<float>(capacity);
    for (int i = 0; i < capacity; i++)
        std::memcpy(colours + 4 * i, s.color, 4 * sizeof(float));
    const uint32_t blend = (flags & MAT_ALPHA) ? 37 : (flags & MAT_PREMUL) ? 8197 : 7;
    material = MakeMaterial(s.texture, s.color, blend, 0xE8000101u);
    primitive.type = ZRPRIM_TEXTUREDPOINTS;
    primitive.flags = 0;
    primitive.material = material;
    primitive.numitems = 0;
    primitive.positions = positions;
    primitive.colors = colours;
    primitive.pointsize = 1.0f;
    primitive.pointsizes = sizes;
}

ExhaustObj::~ExhaustObj()
{
    // The primitive only borrows these arrays and is destroyed after this body, so it must not
    // keep pointers to freed memory.
    primitive.positions = primitive.colors = primitive.pointsizes = nullptr;
    ZRfree(positions);
    ZRfree(velocities);
    ZRfree(colours);
    ZRfree(lives);
    ZRfree(sizes);
    if (material && g_supervisor)
        g_supervisor->ReleaseMaterial(material);
}

void ExhaustObj::UpdatePoints(float dt)
{
    for (int i = 0; i < count;) {
        lives[i] -= dt;
        if (lives[i] <= 0) {
            // The last live point fills the gap, so order is not kept, and i stays put because the
            // moved point has not been aged yet.
            const int n = --count;
            lives[i] = lives[n];
            std::memcpy(positions + 3 * i, positions + 3 * n, 3 * sizeof(float));
            std::memcpy(velocities + 3 * i, velocities + 3 * n, 3 * sizeof(float));
            sizes[i] = sizes[n];
            // Red, green and blue are the same in every slot, so only alpha has to move.
            colours[4 * i + 3] = colours[4 * n + 3];
            continue;
        }
        for (int c = 0; c < 3; c++)
            positions[3 * i + c] += velocities[3 * i + c] * dt;
        if (lives[i] >= lifespan) {
            sizes[i] = 0;  // still in its start delay
        } else {
            const float r = lives[i] / lifespan;
            colours[4 * i + 3] = alpha * r;
            float& size = sizes[i];
            const float grown = lifespan - lives[i];
            // Shrinking takes a step off the previous size, while the growth curves recompute it
            // from the age. Tested first, it takes over from growth in the last fifth of the life.
            if (r < 0.2f && (flags & TRAIL_SHRINK))
                size -= sizefactor * dt;
            else if (flags & TRAIL_GROW)
                size = sizefactor * (1 - std::exp(k * grown));
            else if (flags & TRAIL_GROWFAST)
                size = sizefactor * (1 - std::exp(2 * k * grown));
            else if (flags & TRAIL_GROWSLOW)
                size = sizefactor * (1 - std::exp(0.2f * k * grown));
            else
                size = sizefactor;
            if (size < 0)
                size = 0;
        }
        i++;
    }
}

void ExhaustObj::Emit(float dt)
{
    const float q = std::clamp(float(FXEffectQuality()) / 3.0f, 0.0f, 1.0f);
    const float rate = intensity * numpersec * q;
    if (intensity == 0)
        accumulator = 0;
    if (degradationoverride) {
        accumulator += rate * dt;
    } else if (cameradistance < 1000) {
        // Thins the trail linearly with distance: at 250 units three quarters of the rate remain.
        accumulator += rate * dt * (1 - cameradistance / 1000);
    } else {
        accumulator = 0;
        return;
    }
    if (accumulator < 1)
        return;
    const float n = std::floor(accumulator);
    // The fraction is carried over: 2.5 due points emit 2 now and leave 0.5. The whole part is
    // spent even when the pool is too full, so dropped points do not burst out later.
    accumulator -= n;
    const int m = int(std::min(float(capacity - count), n));
    if (m < 1)
        return;
    const gvector axis = ThirdRow(orientation);
    if (!prevvalid) {
        prevposition = position;
        prevparentvelocity = parentvelocity;
        prevvalid = 1;
    }
    const gvector dp = position - prevposition;
    const gvector dv = parentvelocity - prevparentvelocity;
    const gvector push = axis * (exhaustspeed * intensity);
    // Spreads the batch over the frame. s is how long ago a point left, as a share of dt: four
    // points get 0.75, 0.5, 0.25 and 0. Each starts that far back on the emitter's path, has
    // already flown for s * dt and has lost that much life.
    for (int j = m - 1; j >= 0; j--) {
        const float s = float(j) / float(m);
        const float r1 = RandomFloat01(), r2 = RandomFloat01(), r3 = RandomFloat01();
        const gvector v = gvector(0.5f - r1, 0.5f - r2, 0.5f - r3) * deviation + (parentvelocity - dv * s) + push;
        const gvector p = (position - dp * s) + v * (s * dt);
        const float life = lifespan - s * dt + startdelay;
        float a = alpha;
        if ((flags & TRAIL_FADEIN) && life <= 0.1f * lifespan)
            a = 1 - alpha * life / (0.1f * lifespan);
        else if ((flags & TRAIL_FADEOUT) && life > 0.1f * lifespan)
            a = (life - 0.1f * lifespan) * alpha / (0.9f * lifespan);
        const bool grows = flags & (TRAIL_GROW | TRAIL_GROWFAST | TRAIL_GROWSLOW);
        const int i = count++;
        std::memcpy(positions + 3 * i, &p, 3 * sizeof(float));
        std::memcpy(velocities + 3 * i, &v, 3 * sizeof(float));
        lives[i] = life;
        colours[4 * i + 3] = a;
        sizes[i] = grows || life >= lifespan ? 0 : sizefactor;
    }
}

void ExhaustObj::Animate(float dt)
{
    // Ageing comes first so that expired points free their slots and new ones are not aged in the
    // frame that made them. State 0 only stops emission; points already out live on.
    UpdatePoints(dt);
    if (state != 0)
        Emit(dt);
    primitive.numitems = count;
    prevposition = position;
    prevparentvelocity = parentvelocity;
}

void ExhaustObj::Render(ZRGL* gl, int pass)
{
    if (pass == 0 || FXEffectQuality() == 0 || state == -1)
        return;
    if (material && g_supervisor)
        g_supervisor->LoadMaterialTextures(material);
    gl->SetMaterial(material);
    gl->RenderPrimitive(&primitive, 1);
    if (g_supervisor)
        cameradistance = Length(g_supervisor->GetCameraRecord(0).position - position);
}

ExhaustTexLine::ExhaustTexLine(const char* texture, const float color[4], float length, float width, float scale)
    : length(length), alpha(color[3])
{
    effectscale = scale;
    material = MakeMaterial(texture, color, 7, 0xE8000101u);
    line = new ZRTexturedLine(material, gvector(0, 0, 0), gvector(0, 0, 0), width * scale);
}

ExhaustTexLine::~ExhaustTexLine()
{
    delete line;
    if (material && g_supervisor)
        g_supervisor->ReleaseMaterial(material);
}

void ExhaustTexLine::Animate(float dt)
{
    const gvector axis = ThirdRow(orientation);
    // A quarter of the length remains at zero intensity; at scale 1 and intensity 0.5 the beam has
    // 0.625 of it.
    const float l = length * (0.25f + 0.75f * effectscale * intensity);
    const gvector end = position + axis * l;
    if (line->GetPointCount() == 2) {
        line->SetPoint(0, position);
        line->SetPoint(1, end);
    } else {
        line->SetEndpoints(position, end, line->GetPointCount());
    }
    if (material) {
        // Alpha chases its target at 2 per second, so a swing from 0 to 1 takes half a second, and
        // min or max stops it from overshooting.
        const float target = intensity * alpha;
        float& a = material->diffuse.a;
        const float step = 2 * dt;
        a = a < target ? std::min(target, a + step) : std::max(target, a - step);
    }
}

void ExhaustTexLine::Render(ZRGL* gl, int pass)
{
    // Unlike the trail, the beam vanishes at once when the state reaches 0.
    if (pass != 0 && state > 0)
        line->Render(gl, pass);
}
