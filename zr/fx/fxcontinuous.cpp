/*
 * Turns an effect item's text parameters into live scene objects for three emitters: trail, flare
 * and textured line. The constructors only parse; the first SetScale call creates the object, and
 * until then Animate does nothing, while state, intensity and parent velocity are stored for Adopt
 * to hand over. From then on Animate copies the emitter's place to the object and keeps it posted
 * as long as the effect quality is not 0. The emitter owns the object and deletes it.
 */
#include "zr/fx/fxcontinuous.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "zr/archive/media.h"
#include "zr/fx/exhaustobj.h"
#include "zr/fx/flareobj.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxpgroups.h"
#include "zr/math/envelope.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
float Number(const FXInfoItem* item, const char* key, float fallback)
{
    // The fallback covers a missing key only; text that is no number reads as 0.
    const char* v = item->GetParam(key);
    return v ? float(std::atof(v)) : fallback;
}

// "RGB": up to n numbers separated by blanks; the missing ones take the fallback.
void Colour(const FXInfoItem* item, float* out, int n, float missing)
{
    float v[4] = {missing, missing, missing, missing};
    // The scan stops at the first thing that is not a number, so "1, 0.5, 0" yields only red
    // because of the comma.
    if (const char* text = item->GetParam("RGB"))
        std::sscanf(text, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    std::copy(v, v + n, out);
}
// "RGB" (white when missing) and "Alpha" (1) of the flare and textured-line emitters.
void ReadColour(const FXInfoItem* item, float* color)
{
    color[0] = color[1] = color[2] = 0;
    // An RGB that is present but short is filled up with 0, so "0.5" is a dark red.
    if (item->GetParam("RGB"))
        Colour(item, color, 3, 0);
    else
        color[0] = color[1] = color[2] = 1;
    color[3] = Number(item, "Alpha", 1);
}

}  // namespace

template <typename Object>
FXContinuousEmitter<Object>::FXContinuousEmitter(const FXInfoItem* item) : FXEmitter(item)
{
    if (const char* t = item->GetParam("Texture"))
        texture = t;
    renderlist = int32_t(Number(item, "RenderList", 0));
}

template <typename Object>
FXContinuousEmitter<Object>::~FXContinuousEmitter()
{
    if (object && posted)
        object->Unpost(renderlist);
    delete object;
}

template <typename Object>
void FXContinuousEmitter<Object>::Adopt(Object* o)
{
    // Takes ownership and overwrites the pointer without deleting, so callers check first that
    // there is no object yet.
    object = o;
    o->state = state;
    o->intensity = intensity;
    o->parentvelocity = parentvelocity;
}

template <typename Object>
int FXContinuousEmitter<Object>::Animate(float dt)
{
    if (!object)
        return 1;
    if (FXEffectQuality() != 0) {
        // Placed before posting, because FlareObj::Post sets up its light from the current
        // position and orientation.
        object->position = position;
        object->orientation = orientation;
        if (!posted) {
            object->Post(renderlist);
            posted = 1;
        }
        Follow(dt);
    } else if (posted) {
        // The object leaves the list but is kept, ready to be posted again; Follow is skipped, so
        // an envelope's clock stands still meanwhile.
        object->Unpost(renderlist);
        posted = 0;
    }
    return 1;
}

template <typename Object>
void FXContinuousEmitter<Object>::SetState(int s)
{
    state = s;
    if (object)
        object->state = s;
}

template <typename Object>
void FXContinuousEmitter<Object>::SetIntensity(float i)
{
    // With 0 as the first argument, std::max also turns a NaN into 0.
    intensity = std::max(0.0f, i);
    if (object)
        object->intensity = intensity;
}

template <typename Object>
void FXContinuousEmitter<Object>::SetParentVelocity(const gvector& v)
{
    parentvelocity = v;
    if (object)
        object->parentvelocity = v;
}

// The member templates are defined in this source file, so the linker finds them only for the
// types instantiated here; a new object type needs its own line.
template class FXContinuousEmitter<ExhaustObj>;
template class FXContinuousEmitter<FlareObj>;
template class FXContinuousEmitter<ExhaustTexLine>;

FXContinuousTrailEmitter::FXContinuousTrailEmitter(const FXInfoItem* item) : FXContinuousEmitter(item)
{
    // RGB may carry alpha as a fourth number, and the Alpha key overrides it: "1 0.5 0 0.4" gives
    // 0.4, or 0.8 with Alpha at 0.8. Missing numbers become 1 here, not 0.
    Colour(item, color, 4, 1);
    color[3] = Number(item, "Alpha", color[3]);
    startdelay = Number(item, "StartDelay", 0);
    lifespan = Number(item, "Lifespan", 0.3f);
    numpersec = Number(item, "NumPerSec", 150);
    deviation = Number(item, "Deviation", 2);
    sizefactor = Number(item, "SizeFactor", 1.2f);
    exhaustspeed = Number(item, "ExhaustSpeed", 50);
    static const struct {
        const char* key;
        int32_t bit;
    } kFlags[] = {{"MAT_ADDITIVE", MAT_ADDITIVE}, {"MAT_ALPHA", MAT_ALPHA},         {"TRAIL_GROW", TRAIL_GROW},
                  {"TRAIL_SHRINK", TRAIL_SHRINK}, {"TRAIL_FADEOUT", TRAIL_FADEOUT}, {"TRAIL_FADEIN", TRAIL_FADEIN},
                  {"TRAIL_GROWFAST", TRAIL_GROWFAST}, {"TRAIL_GROWSLOW", TRAIL_GROWSLOW}, {"MAT_PREMUL", MAT_PREMUL}};
    // A key counts by being present; its value is not read, so a TRAIL_GROW of 0 still sets the
    // bit.
    for (const auto& f : kFlags)
        if (item->GetParam(f.key))
            flags |= f.bit;
    degradationoverride = item->GetParam("DegradationOverride") ? 1 : 0;
}

void FXContinuousTrailEmitter::SetScale(float s)
{
    scale = s;
    // Later calls store the scale but leave the existing object as it is.
    if (object)
        return;
    ExhaustSettings e;
    std::copy(color, color + 4, e.color);
    e.flags = flags;
    e.texture = texture.c_str();
    e.degradationoverride = degradationoverride != 0;
    e.startdelay = startdelay;
    e.lifespan = lifespan;
    e.numpersec = numpersec;
    e.deviation = deviation;
    e.sizefactor = sizefactor;
    e.exhaustspeed = exhaustspeed;
    e.scale = s;
    Adopt(new ExhaustObj(e));
}

FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXInfoItem* item) : FXContinuousEmitter(item)
{
    ReadColour(item, color);
    size = Number(item, "Size", 9);
    flickerrate = Number(item, "FlickerRate", 0);
    isadditive = int32_t(Number(item, "IsAdditive", 1));
    if (const char* path = item->GetParam("AlphaEnvelope")) {
        if (MediaFile* f = MediaOpen(path, "rb", nullptr)) {
            auto* env = new ZREnvelope(0, 0, 0);
            env->Load(f);
            MediaClose(f);
            // An envelope without keys is dropped, and the flare then keeps its plain alpha.
            if (env->KeyCount() > 0)
                alphaenvelope = new FXSharedEnvelope{env, 1};
            else
                delete env;
        }
    }
    // SpotlightAngle overrides Directional, where 1 becomes 1.57, the exact value
    // FlareObj::LightRange compares with to fix the range at 10.
    const float directional = Number(item, "Directional", 0);
    spotlightangle = directional == 1 ? 1.57f : directional;
    spotlightangle = Number(item, "SpotlightAngle", spotlightangle);
    // LightScale overrides Lightsource. FlareObj makes a light only for a scale above 0, so 0 in
    // the deciding key turns it off.
    lightscale = Number(item, "Lightsource", 1);
    lightscale = Number(item, "LightScale", lightscale);
    if (const char* lc = item->GetParam("LightColor")) {
        float v[3] = {0, 0, 0};
        std::sscanf(lc, "%f %f %f", &v[0], &v[1], &v[2]);
        std::copy(v, v + 3, lightcolor);
    }
    cameraoffset = Number(item, "CameraOffset", 0);
    ramptime = Number(item, "Ramptime", 0.5f);
    glow = Number(item, "Glow", 1);
    noglowpass = int32_t(Number(item, "NoGlowPass", 0));
}

// Copies share the envelope through its count but run their own clock from 0.
FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXContinuousFlareEmitter& o)
    : FXContinuousEmitter(o), alphaenvelope(o.alphaenvelope), flickerrate(o.flickerrate), size(o.size),
      isadditive(o.isadditive), cameraoffset(o.cameraoffset), ramptime(o.ramptime), glow(o.glow),
      noglowpass(o.noglowpass), envelopetime(0), lightscale(o.lightscale), spotlightangle(o.spotlightangle)
{
    std::copy(o.lightcolor, o.lightcolor + 3, lightcolor);
    if (alphaenvelope)
        alphaenvelope->references++;
}

FXContinuousFlareEmitter::~FXContinuousFlareEmitter()
{
    // The last emitter to go deletes both the envelope and its counter.
    if (alphaenvelope && --alphaenvelope->references == 0) {
        delete alphaenvelope->envelope;
        delete alphaenvelope;
    }
}

void FXContinuousFlareEmitter::SetScale(float s)
{
    scale = s;
    if (object)
        return;
    FlareSettings f;
    f.texture = texture.c_str();
    std::copy(color, color + 4, f.color);
    f.additive = isadditive;
    f.noglowpass = noglowpass;
    std::copy(lightcolor, lightcolor + 3, f.lightcolor);
    f.size = size;
    f.flickerrate = flickerrate;
    f.spotlightangle = spotlightangle;
    f.cameraoffset = cameraoffset;
    f.ramptime = ramptime;
    f.glow = glow;
    f.scale = s;
    f.lightscale = lightscale;
    Adopt(new FlareObj(f));
}

void FXContinuousFlareEmitter::Follow(float dt)
{
    if (!alphaenvelope)
        return;
    ZREnvelope* env = alphaenvelope->envelope;
    env->Evaluate(envelopetime);
    // Sets alpha directly, past the ramp, and makes it the base that FlareObj::Animate multiplies
    // by intensity for its target.
    object->basealpha = object->color[3] = env->output[0];
    // Output 0 is alpha and 1 to 3 are colour, so at least four channels are needed. The material
    // is written as well, since FlareObj::Post takes the light's colour from it.
    if (env->channels > 3) {
        for (int c = 0; c < 3; c++)
            object->color[c] = env->output[1 + c];
        if (object->material) {
            object->material->diffuse.r = env->output[1];
            object->material->diffuse.g = env->output[2];
            object->material->diffuse.b = env->output[3];
        }
    }
    envelopetime += dt;
}

FXContinuousTexLineEmitter::FXContinuousTexLineEmitter(const FXInfoItem* item) : FXContinuousEmitter(item)
{
    ReadColour(item, color);
    length = Number(item, "Length", 1);
    width = Number(item, "Width", 0.5f);
}

void FXContinuousTexLineEmitter::SetScale(float s)
{
    scale = s;
    if (object)
        return;
    // The scale given here fixes the width for good, while ExhaustTexLine::Animate applies it to
    // the length every frame.
    Adopt(new ExhaustTexLine(texture.c_str(), color, length, width, s));
}
