/*
 * Turns effect items into running emitters that feed particle groups, nested effects and trail
 * lines. The particle and planar emitters start a frame in BeginFrame, where FXEmissionClock
 * decides how many particles are due and when, then place them and give them to the item's groups.
 * The multi and event emitters wait out a delay and then drive a child they own. SetScale has to
 * run on a clone before Animate, since it creates the child or trail line that copying leaves out.
 */
#include "zr/fx/fxemitters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/zrrandom.h"

namespace {
constexpr const char* kSourceName = "zr/fx/fxemitters";
constexpr float kTwoPi = 6.283185307179586f;

float Number(const FXInfoItem* item, const char* key, float fallback)
{
    const char* v = item ? item->GetParam(key) : nullptr;
    return v ? float(std::atof(v)) : fallback;
}

char* Copy(const char* s) { return s ? ZRstrdup(s) : nullptr; }

// "true", or an integer above 0.
bool ReadOverride(const FXInfoItem* item)
{
    const char* v = item->GetParam("DegradationOverride");
    return v && (std::strcmp(v, "true") == 0 || std::atoi(v) > 0);
}

// The local vector turned into world space by the rows of the orientation.
gvector ToWorld(const float r[9], float x, float y, float z)
{
    return {x * r[0] + y * r[3] + z * r[6], x * r[1] + y * r[4] + z * r[7], x * r[2] + y * r[5] + z * r[8]};
}


void Give(const std::vector<FXParticleGroup*>& groups, const gvector& p, const gvector& v, const gvector& pv, float a,
          float age)
{
    for (FXParticleGroup* g : groups)
        g->AddParticle(p, v, pv, a, age);
}

const FXInfoItem* FindItem(const char* name)
{
    return name && g_fxInfoDatabase ? g_fxInfoDatabase->FindItem(name) : nullptr;
}
}  // namespace

// ---- shared parts ----

FXEmitter::FXEmitter(const FXInfoItem* item)
{
    const char* v = item ? item->GetParam("UseParentVelocity") : nullptr;
    useparentvelocity = v && std::atoi(v) != 0;
}

FXEmitter::FXEmitter(const FXEmitter& o) : scale(o.scale), intensity(o.intensity), state(o.state),
                                           useparentvelocity(o.useparentvelocity)
{
}

std::vector<FXParticleGroup*> FXReadGroups(const FXInfoItem* item)
{
    std::vector<FXParticleGroup*> out;
    const char* list = item->GetParam("PGroup");
    if (!list || !g_fxManager)
        return out;
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            p++;
        const char* e = p;
        while (*e && *e != ' ')
            e++;
        if (e > p) {
            const std::string name(p, e);
            if (FXParticleGroup* g = g_fxManager->GetParticleGroup(FindItem(name.c_str())))
                out.push_back(g);
        }
        p = e;
    }
    return out;
}

FXEmissionClock::Result FXEmissionClock::Count(float dt, float rateMin, float rateMax, int* count, float* first,
                                               float* last)
{
    *count = 0;
    *first = *last = 0;
    // The frame in which the delay runs out still waits, and its overshoot is dropped: a delay of
    // 0.05 with frames of 0.03 waits twice, falls to -0.01 and emits in the third.
    if (delay > 0) {
        delay -= dt;
        return kWaiting;
    }
    if (duration == 0) {
        // One burst: every particle due at the end of this frame; finished on the next call.
        const float n = std::trunc(rateMin);
        *count = n > 0 ? int(n) : 0;
        duration = -2;
        return kEmit;
    }
    if (duration != -1) {
        if (duration <= 0)
            return kFinished;
        // The frame that uses up the duration still emits in full; the next call reports the
        // finish. Setting -2 keeps a remainder of exactly 0 or -1 from being taken for a burst or
        // an endless run.
        duration -= dt;
        if (duration <= 0)
            duration = -2;
    }
    // A rate at or below 0 would give an interval that never moves the clock forward.
    if (rateMin < 0 || rateMax <= 0)
        return kEmit;
    // Particles are timed back from the frame's end, so 1 is its start and 0 its end. With dt 0.1,
    // a fixed rate of 16 and timetonext 0, the clock goes to -0.1, -0.0375 and 0.025: two
    // particles, first 1 and last 0.375.
    timetonext -= dt;
    if (timetonext < 0) {
        *first = -timetonext;
        while (timetonext < 0) {
            float interval;
            // Two different rates draw an interval between their own: 10 and 20 per second give
            // 0.05 to 0.1 seconds. A minimum of 0 draws from 0 to 1 / rateMax.
            if (rateMin == rateMax && rateMin != 0)
                interval = 1.0f / rateMin;
            else if (rateMin != 0)
                interval = RandomFloat01() * (1.0f / rateMax - 1.0f / rateMin) + 1.0f / rateMin;
            else
                interval = RandomFloat01() / rateMax;
            *last = -timetonext;
            ++*count;
            if (!(interval > 0)) {
                timetonext = 0;  // a zero draw: the next particle is due at once
                break;
            }
            timetonext += interval;
        }
        if (dt > 0) {
            *first /= dt;
            *last /= dt;
        } else {
            *first = *last = 0;
        }
    }
    return kEmit;
}

// Spaces the particles evenly, not at the intervals drawn: n = 3 with first 1 and last 0.2 gives
// 1, 0.6 and 0.2. The case n = 1 avoids a division by zero.
float FXEmissionClock::Fraction(int i, int n, float first, float last)
{
    const float tt = n == 1 ? first : first + (float(i) / float(n - 1)) * (last - first);
    if (!(tt <= 1.001f))
        _ZRassert("tt<=1.001", kSourceName, 346);
    if (!(tt >= -0.001f))
        _ZRassert("tt>=-0.001", kSourceName, 347);
    return tt;
}

// ---- FXSpawningEmitter ----

FXSpawningEmitter::FXSpawningEmitter(const FXInfoItem* item) : FXEmitter(item), groups(FXReadGroups(item))
{
    itemscale = Number(item, "Scale", 1);
    pps = Number(item, "PPS", 1);
    ppsmax = Number(item, "PPSMax", pps);
    clock.duration = Number(item, "Duration", 0);
    clock.delay = Number(item, "Delay", 0);
    baseminspeed = Number(item, "MinSpeed", 0);
    basemaxspeed = Number(item, "MaxSpeed", baseminspeed);
    particleagerate = Number(item, "ParticleAgeRate", 0);
    baseminoffset = Number(item, "MinOffset", 0);
    basemaxoffset = Number(item, "MaxOffset", baseminoffset);
    degradationoverride = ReadOverride(item);
    FXSpawningEmitter::SetScale(1);
}

FXSpawningEmitter::FXSpawningEmitter(const FXSpawningEmitter& o)
    : FXEmitter(o), groups(o.groups), minspeed(o.minspeed), maxspeed(o.maxspeed), pps(o.pps), ppsmax(o.ppsmax),
      particleagerate(o.particleagerate), degradationoverride(o.degradationoverride), minoffset(o.minoffset),
      maxoffset(o.maxoffset), itemscale(o.itemscale), baseminspeed(o.baseminspeed), basemaxspeed(o.basemaxspeed),
      baseminoffset(o.baseminoffset), basemaxoffset(o.basemaxoffset)
{
    // The remaining duration and delay carry over; the time to the next particle restarts.
    clock.duration = o.clock.duration;
    clock.delay = o.clock.delay;
}

// Works from the unscaled values, so repeated calls do not add up: event scale 2, "Scale" 1.5 and
// MinSpeed 10 give scale 3 and minspeed 30 each time.
void FXSpawningEmitter::SetScale(float s)
{
    scale = s * itemscale;
    minspeed = baseminspeed * scale;
    maxspeed = basemaxspeed * scale;
    minoffset = baseminoffset * scale;
    maxoffset = basemaxoffset * scale;
}

int FXSpawningEmitter::BeginFrame(float dt, float rateMin, float rateMax, int* count, float* first, float* last,
                                  float rows[9])
{
    const FXEmissionClock::Result r = clock.Count(dt, rateMin, rateMax, count, first, last);
    if (r == FXEmissionClock::kWaiting)
        return 1;
    if (r == FXEmissionClock::kFinished)
        return 0;
    // Later particles are born older: at a rate of 0.5, those made 2 seconds into the emission
    // start with an age of 1 second.
    ageoffset += particleagerate * dt;
    QuaternionToMatrix3x3(rows, orientation);
    return -1;
}

// ---- FXParticleEmitter ----

FXParticleEmitter::FXParticleEmitter(const FXInfoItem* item) : FXSpawningEmitter(item)
{
    const float pi = 3.14159265358979f;
    // The angles are measured from the local z axis. Animate draws the cosine evenly, which
    // spreads directions evenly over the sphere; the defaults give 1 and -1, the whole sphere.
    cosminangle = std::cos(Number(item, "MinAngle", 0) * pi / 180.0f);
    cosmaxangle = std::cos(Number(item, "MaxAngle", 180) * pi / 180.0f);
    deviation = Number(item, "Deviation", 0);
    converge = Number(item, "Converge", 0);
}

FXParticleEmitter::FXParticleEmitter(const FXParticleEmitter& o)
    : FXSpawningEmitter(o), cosminangle(o.cosminangle), cosmaxangle(o.cosmaxangle), deviation(o.deviation),
      converge(o.converge)
{
}

int FXParticleEmitter::Animate(float dt)
{
    // A pause: the emitter stays alive, but its clock, delay and position history stand still.
    if (intensity == 0 || state == 0)
        return 1;
    float rmin = pps, rmax = ppsmax;
    if (degradationoverride) {
        // Quality 2 at intensity 1 turns 30 per second into 20. When both rates drop to 0 the
        // emitter reports itself finished, which can end the event.
        float q = float(FXEffectQuality()) / 3.0f;
        q = q < 0 ? 0 : (q > 1 ? 1 : q);
        rmin *= q * intensity;
        rmax *= q * intensity;
        if (rmin == 0 && rmax == 0)
            return 0;
    }
    int n;
    float first, last, rows[9];
    if (const int result = BeginFrame(dt, rmin, rmax, &n, &first, &last, rows); result >= 0)
        return result;
    // The first frame past the delay has no past positions; filling in the present one makes A and
    // B zero, so nothing is strewn along a false path.
    if (history == 0) {
        prevpos = prevpos2 = position;
        prevpv = prevpv2 = parentvelocity;
        history = 1;
    }
    const gvector& C = position;
    // A, B and C form the parabola through position at tt 0, prevpos at 1 and prevpos2 at 2,
    // taking the frames as equally long. Positions 0, 1 and 4, oldest first, give A 1, B -4 and C
    // 4, so half a frame back lies at 2.25.
    const gvector B = prevpos * 2.0f - C * 1.5f - prevpos2 * 0.5f;
    const gvector A = C * 0.5f - prevpos + prevpos2 * 0.5f;
    const gvector& Cv = parentvelocity;
    const gvector Bv = prevpv * 2.0f - Cv * 1.5f - prevpv2 * 0.5f;
    const gvector Av = Cv * 0.5f - prevpv + prevpv2 * 0.5f;
    for (int i = 0; i < n; i++) {
        const float speed = minspeed + RandomFloat01() * (maxspeed - minspeed);
        const float azimuth = RandomFloat01() * kTwoPi;
        const float c = RandomFloat01() * (cosminangle - cosmaxangle) + cosmaxangle;
        const float e = std::asin(c < -1 ? -1 : (c > 1 ? 1 : c));
        gvector velocity = ToWorld(rows, std::cos(azimuth) * std::cos(e) * speed,
                                   std::sin(azimuth) * std::cos(e) * speed, std::sin(e) * speed) *
                           intensity;
        gvector offset(0, 0, 0);
        // Converge counts in seconds of travel and overrides the offsets: at -0.5, a positive
        // speed starts half a second's flight behind the emitter.
        if (converge != 0) {
            offset = velocity * converge;
        } else if (speed != 0 && (minoffset != 0 || maxoffset != 0)) {
            const float len = Length(velocity);
            const float d = minoffset + RandomFloat01() * (maxoffset - minoffset);
            if (len > 0)
                offset = velocity * (d / len);
        }
        // The offset was taken before this flip, so a negative speed makes particles fly inward:
        // direction +x, speed -5 and offset 2 start at -2 on x and move at +5 towards the emitter.
        if (speed < 0)
            velocity = -velocity;
        const float tt = n > 0 ? FXEmissionClock::Fraction(i, n, first, last) : 0;
        if (deviation != 0) {
            // Added after the offset, which it leaves alone. A deviation of 4 adds -2 to 2 on each
            // world axis, whatever the scale.
            const float u5 = RandomFloat01(), u6 = RandomFloat01(), u7 = RandomFloat01();
            velocity += gvector((0.5f - u5) * deviation, (0.5f - u6) * deviation, (0.5f - u7) * deviation);
        }
        const gvector pv = Av * (tt * tt) + Bv * tt + Cv;
        const gvector path = A * (tt * tt) + B * tt + C;
        // The particle was due tt * dt seconds before the frame's end, so it is moved on by that
        // much flight and made that much older.
        const gvector p = path + offset + (pv + velocity) * (tt * dt);
        Give(groups, p, velocity, pv, scale, ageoffset + tt * dt);
    }
    // The older values must move first, or prevpos2 would repeat the new prevpos. This runs in
    // frames without particles too, which keeps the three points one frame apart.
    prevpos2 = prevpos;
    prevpos = position;
    prevpv2 = prevpv;
    prevpv = parentvelocity;
    return 1;
}

// ---- FXPlanarEmitter ----

FXPlanarEmitter::FXPlanarEmitter(const FXInfoItem* item) : FXSpawningEmitter(item)
{
    baseminradius = Number(item, "MinRadius", 0);
    basemaxradius = Number(item, "MaxRadius", baseminradius);
    // The base constructor scaled before the radii were read, so they need a pass of their own.
    FXPlanarEmitter::SetScale(1);
}

FXPlanarEmitter::FXPlanarEmitter(const FXPlanarEmitter& o)
    : FXSpawningEmitter(o), minradius(o.minradius), maxradius(o.maxradius), baseminradius(o.baseminradius),
      basemaxradius(o.basemaxradius)
{
}

void FXPlanarEmitter::SetScale(float s)
{
    FXSpawningEmitter::SetScale(s);
    minradius = baseminradius * scale;
    maxradius = basemaxradius * scale;
}

int FXPlanarEmitter::Animate(float dt)
{
    int n;
    float first, last, rows[9];
    if (const int result = BeginFrame(dt, pps, ppsmax, &n, &first, &last, rows); result >= 0)
        return result;
    const gvector axis(rows[6], rows[7], rows[8]);
    for (int i = 0; i < n; i++) {
        gvector local(0, 0, 0);
        if (minradius != 0 || maxradius != 0) {
            const float u1 = RandomFloat01(), u2 = RandomFloat01();
            const float radius = minradius + u2 * (u1 * maxradius - minradius);
            const float angle = RandomFloat01() * kTwoPi;
            local = gvector(radius * std::cos(angle), radius * std::sin(angle), 0);
        }
        const float speed = minspeed + RandomFloat01() * (maxspeed - minspeed);
        const gvector velocity = axis * speed;
        if (minoffset != 0 || maxoffset != 0) {
            const float d = minoffset + RandomFloat01() * (maxoffset - minoffset);
            const float len = Length(velocity);
            // Without a velocity there is no direction to offset along: no offset.
            if (len > 0)
                local += velocity * (d / len);
        }
        const gvector p = ToWorld(rows, local.x, local.y, local.z) + position;
        Give(groups, p, velocity, parentvelocity, scale, ageoffset);
    }
    return 1;
}

// ---- FXNestingEmitter ----

FXNestingEmitter::FXNestingEmitter(const FXInfoItem* item)
    : FXEmitter(item), eventname(Copy(item->GetParam("EventName"))), delay(Number(item, "Delay", 0)),
      itemscale(Number(item, "Scale", 1))
{
}

// The clone needs its own name, since both destructors free theirs. Its elapsed time starts at 0,
// so it waits out the delay afresh.
FXNestingEmitter::FXNestingEmitter(const FXNestingEmitter& o)
    : FXEmitter(o), eventname(Copy(o.eventname)), delay(o.delay), itemscale(o.itemscale)
{
}

FXNestingEmitter::~FXNestingEmitter() { ZRfree(eventname); }

// ---- FXMultiEmitter ----

FXMultiEmitter::~FXMultiEmitter() { delete child; }

// Builds a new child, which starts from the beginning. When the item is not found, an earlier
// child is kept at its old scale.
void FXMultiEmitter::SetScale(float s)
{
    scale = s * itemscale;
    const FXInfoItem* item = FindItem(eventname);
    if (!item || !g_fxManager)
        return;
    delete child;
    child = g_fxManager->GetEmitter(item);
    if (child) {
        // Scales multiply down the nesting: event scale 2 and "Scale" 3 hand the child 6. The
        // outer item's parent velocity setting replaces the child's.
        child->SetScale(scale);
        child->useparentvelocity = useparentvelocity;
    }
}

int FXMultiEmitter::Animate(float dt)
{
    if (!Started(dt))
        return 1;
    if (!child)
        return 0;
    child->position = position;
    child->orientation = orientation;
    return child->Animate(dt);
}

void FXMultiEmitter::SetParentVelocity(const gvector& v)
{
    FXEmitter::SetParentVelocity(v);
    if (child)
        child->SetParentVelocity(v);
}

// ---- FXEventEmitter ----

FXEventEmitter::~FXEventEmitter() { delete child; }

// The nested event builds its own emitters at once, nested ones included. An unknown name gives an
// event that is already finished, and Animate then returns 0.
void FXEventEmitter::SetScale(float s)
{
    scale = s * itemscale;
    delete child;
    child = new FXEvent(eventname ? eventname : "", scale, 0);
}

int FXEventEmitter::Animate(float dt)
{
    if (!Started(dt))
        return 1;
    if (!child)
        return 0;
    child->position = position;
    child->orientation = orientation;
    child->Update(dt);
    child->Animate(dt);
    return child->finished ? 0 : 1;
}

void FXEventEmitter::SetParentVelocity(const gvector& v)
{
    FXEmitter::SetParentVelocity(v);
    if (child)
        child->SetParentVelocity(v);
}

// ---- FXTrailEmitter ----

FXTrailEmitter::FXTrailEmitter(const FXInfoItem* item) : FXEmitter(item)
{
    if (const FXInfoItem* m = FindItem(item->GetParam("Material")); m && g_fxManager)
        material = g_fxManager->GetMaterial(m);
    const float pps = Number(item, "PPS", 1);
    // An interval of 0 means no points; Animate tests for it, as stepping the timer by 0 would
    // loop forever.
    interval = pps > 0 ? 1.0f / pps : 0.0f;
    delay = Number(item, "Delay", 0);
    sizeinitial = Number(item, "SizeInitial", 1);
    sizepeak = Number(item, "SizePeak", 1);
    sizefinal = Number(item, "SizeFinal", 1);
    peaktime = Number(item, "PeakTime", 1);
    finaltime = Number(item, "FinalTime", 1);
    // Room for the points of one lifetime: FinalTime 2 at 15 per second gives 30. The range test
    // comes first because converting a float too big for int is undefined.
    const float points = std::trunc(finaltime * pps);
    pointcount = points > 0 && points < 1e6f ? int(points) : 0;
    itemscale = Number(item, "Scale", 1);
}

FXTrailEmitter::FXTrailEmitter(const FXTrailEmitter& o)
    : FXEmitter(o), material(o.material ? o.material->Clone() : nullptr), interval(o.interval),
      pointcount(o.pointcount), delay(o.delay), sizeinitial(o.sizeinitial), sizepeak(o.sizepeak),
      sizefinal(o.sizefinal), peaktime(o.peaktime), finaltime(o.finaltime), itemscale(o.itemscale)
{
}

FXTrailEmitter::~FXTrailEmitter() { ReleaseLine(); }

// The registry entry stays, with its emitter cleared, because the line outlives this object; a
// pointer left there would dangle once the emitter is gone.
void FXTrailEmitter::ReleaseLine()
{
    if (!line)
        return;
    auto& registry = TrailLineRegistry();
    auto it = registry.find(line);
    if (it != registry.end() && it->second == this)
        it->second = nullptr;
    line = nullptr;
}

void FXTrailEmitter::SetScale(float s)
{
    scale = s * itemscale;
    ReleaseLine();
    line = new ZRTrailLine(material, nullptr, pointcount, sizeinitial * scale, sizepeak * scale, sizefinal * scale,
                           peaktime, finaltime);
    TrailLineRegistry()[line] = this;
    line->Post(0);
}

int FXTrailEmitter::Animate(float dt)
{
    if (line)
        line->SetHead(position);
    if (intensity == 0 || state == 0)
        return 1;
    if (delay > 0) {
        delay -= dt;
        return 1;
    }
    timetonext -= dt;
    if (timetonext < 0) {
        // However many intervals have passed, a frame adds one point, since all would share one
        // position: interval 0.02 and dt 0.05 step the timer from -0.05 to 0.01 for a single
        // point.
        if (interval > 0)
            while (timetonext < 0)
                timetonext += interval;
        else
            timetonext = 0;
        if (line && interval > 0)
            line->AddPoint(position);
    }
    return 1;
}
