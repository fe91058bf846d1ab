/*
 * Turns a background's Lua definition into scene objects and settings, then runs them while the
 * background is current. Load executes the script, ReadBackgroundElement reads each entry into a
 * plain struct without raising on a bad type, and CreateElement dispatches on the type string and
 * files the result in the owning lists. Activate posts the objects and applies ambient light and
 * fog, and Deactivate undoes this. Animate and Render then compare each element's priority with
 * the quality setting to decide what runs live and what the baked cube shows. Fog and storm share
 * the supervisor's fog, light 1 and the storm sky box, with stormActive deciding which of them may
 * write there.
 */
#include "backgrounds/background.h"
#include "backgrounds/backgroundshared.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "commonlua/luacall.h"
#include "commonlua/luamath.h"
#include "commonlua/luna.h"
#include "commonlua/luastate.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/gcolor.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl_enums.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "backgrounds/atmosphere.h"
#include "backgrounds/particlefield.h"
#include "backgrounds/skyobjects.h"
#include "zr/fx/fxevent.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/passes/flares.h"

ZRTexture* BackgroundRenderTargets[6] = {};
int BackgroundTargetSize = 0;

using namespace background_shared;

namespace {

// Only the pointers are kept and each getter dereferences them anew, so a changed setting is seen
// on the next read. The bound variables must therefore outlive their use here.
const int32_t* s_hiRezBK = nullptr;
const int32_t* s_doFogBlobs = nullptr;


// The renderer's light 1 as the supervisor hands it out (none without a supervisor or while
// it has no second renderer light: changes of light 1 are skipped then).
ZRLight* Light1() { return g_supervisor ? g_supervisor->GetLight(1) : nullptr; }

// Hands light 1's new colour to the renderer.
void UpdateLight1(ZRLight* light)
{
    if (g_supervisor)
        g_supervisor->UpdateLight(1, light);
}

// Lua readers of one key of the table at index; a nil value keeps the default, and so does a
// value of the wrong type (with a log line): a script's mistake must not raise an error from
// here, which would leave the half-built background behind.
bool PushKey(lua_State* L, int index, const char* key)
{
    // On true the value stays on top of the stack and the caller must pop it; on false the stack
    // is back at its former height. Each reader below relies on this balance.
    lua_getfield(L, index, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Pops a wrongly typed value with its log line.
void WrongType(lua_State* L, const char* key, const char* expected)
{
    // The type name is taken from the stack top, so the message has to be printed before the pop.
    LogPrintf("background: key '%s' is %s, not %s; ignored\n", key, luaL_typename(L, -1), expected);
    lua_pop(L, 1);
}

void ReadString(lua_State* L, int index, const char* key, const char*& out)
{
    if (PushKey(L, index, key)) {
        // Only a real string: the text of a converted number would not outlive the pop.
        if (lua_type(L, -1) != LUA_TSTRING)
            return WrongType(L, key, "a string");
        out = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
}

bool PushNumberKey(lua_State* L, int index, const char* key)
{
    if (!PushKey(L, index, key))
        return false;
    // lua_isnumber also accepts a string that converts to a number, so "12" reads as 12 here,
    // while ReadString refuses a real number.
    if (!lua_isnumber(L, -1)) {
        WrongType(L, key, "a number");
        return false;
    }
    return true;
}

void ReadNumber(lua_State* L, int index, const char* key, float& out)
{
    if (PushNumberKey(L, index, key)) {
        out = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

void ReadInt(lua_State* L, int index, const char* key, int& out)
{
    if (PushNumberKey(L, index, key)) {
        // The conversion drops the fraction: a script value of 12.9 gives 12.
        out = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

void ReadBool(lua_State* L, int index, const char* key, int& out)
{
    if (PushKey(L, index, key)) {
        // Lua truthiness applies: nil was already filtered out by PushKey, so false is the one
        // value that gives 0. A script that writes 0 switches the flag on.
        out = lua_toboolean(L, -1) ? 1 : 0;
        lua_pop(L, 1);
    }
}

void ReadVector(lua_State* L, int index, const char* key, gvector& out)
{
    if (PushKey(L, index, key)) {
        // The type is tested before CheckGVector runs, so a wrong value ends in a log line and the
        // default instead of a Lua error.
        if (!IsGVector(L, -1))
            return WrongType(L, key, "a gvector");
        out = CheckGVector(L, -1);
        lua_pop(L, 1);
    }
}

// The light that the elements and the default build: a renderer light along a direction.
ZRLight* MakeLight(const gvector& direction, const float color[3])
{
    ZRLight* light = new ZRLight;
    light->type = ZRLIGHT_DRIVER;
    light->position = direction;
    Copy3(light->color, color);
    light->radius = 100;
    light->range = 100;
    light->attenuation[0] = 1;
    light->orientation = quaternion{};
    return light;
}

// The blend type of a "Blend" keyword: 2 "Add", 1 "Modulate", 3 "Premultiplied", else 0.
int BlendType(const char* blend)
{
    if (!blend)
        return 0;
    if (!std::strcmp(blend, "Add"))
        return 2;
    if (!std::strcmp(blend, "Modulate"))
        return 1;
    if (!std::strcmp(blend, "Premultiplied"))
        return 3;
    return 0;
}

// The angular velocity as a row vector times the orientation's matrix.
gvector RotatedAngularVelocity(const gvector& w, const quaternion& q)
{
    float m[9];
    QuaternionToMatrix3x3(m, q);
    // Each result component uses one column of the matrix. For w = (0, 0, 2) the result is twice
    // the third row: (2*m[6], 2*m[7], 2*m[8]).
    return gvector{w.x * m[0] + w.y * m[3] + w.z * m[6], w.x * m[1] + w.y * m[4] + w.z * m[7],
                   w.x * m[2] + w.y * m[5] + w.z * m[8]};
}

// The sphere and ring tessellation counts come from the script: kept to what a sphere's
// 16-bit indices can address.
void ClampSphereCounts(BackgroundElement* e)
{
    // At the upper limits a grid has 128 * 256 = 32768 cells, half of the 65536 values a 16-bit
    // index can hold, which leaves room for an extra row and column of vertices.
    constexpr int kMaxLatitude = 128, kMaxLongitude = 256;
    auto clamp = [](int& v, int low, int high, const char* key) {
        const int c = v < low ? low : (v > high ? high : v);
        if (c != v)
            LogPrintf("background: %s %d is clamped to %d\n", key, v, c);
        v = c;
    };
    // The element itself is changed, so the atmosphere shell that CreateElement builds later from
    // the same element gets the clamped counts too.
    clamp(e->numLatitude, 2, kMaxLatitude, "numlatitude");
    clamp(e->numLongitude, 3, kMaxLongitude, "numlongitude");
}

// The particle counts of debris fields come from the script: each object is an allocation of
// its own, so a count is kept to what a field can sensibly hold.
int ClampDebrisCount(int count)
{
    constexpr int kMaxDebris = 10000;
    const int c = count < 0 ? 0 : (count > kMaxDebris ? kMaxDebris : count);
    if (c != count)
        LogPrintf("background: numdebris %d is clamped to %d\n", count, c);
    return c;
}

}  // namespace

void ResetBackgroundRenderTargets()
{
    for (ZRTexture*& t : BackgroundRenderTargets)
        t = nullptr;
}

void BindBackgroundSettings(const int32_t* hiRezBK, const int32_t* doFogBlobs)
{
    s_hiRezBK = hiRezBK;
    s_doFogBlobs = doFogBlobs;
}

int GetBackgroundQualitySetting() { return s_hiRezBK ? *s_hiRezBK : 0; }
int GetBackgroundFogBlobsSetting() { return s_doFogBlobs ? *s_doFogBlobs : 0; }

// Resets out first, so a missing or wrongly typed key leaves the default from the struct. The
// strings are borrowed from Lua: they must be copied if they are needed after the definition table
// is released.
BackgroundElement* ReadBackgroundElement(BackgroundElement* out, lua_State* L, int index)
{
    *out = BackgroundElement{};
    // Makes a relative index absolute so that it names the same table whatever is pushed later:
    // with five values on the stack, -1 becomes 5 + -1 + 1 = 5. Pseudo-indices, at or below
    // LUA_REGISTRYINDEX, are left as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    ReadString(L, index, "name", out->name);
    ReadString(L, index, "type", out->type);
    ReadString(L, index, "material", out->material);
    ReadString(L, index, "texture", out->texture);
    ReadString(L, index, "illumtexture", out->illumTexture);
    ReadString(L, index, "fxmat", out->fxMat);
    ReadString(L, index, "Blend", out->blend);
    ReadString(L, index, "meshname", out->meshName);
    ReadString(L, index, "meshfile", out->meshFile);
    if (PushKey(L, index, "orientation")) {
        if (IsLuaUserdataOf(L, -1, "quaternion")) {
            out->orientation = CheckQuaternion(L, -1);
            lua_pop(L, 1);
        } else {
            WrongType(L, "orientation", "a quaternion");
        }
    }
    ReadVector(L, index, "position", out->position);
    ReadVector(L, index, "angvel", out->angVel);
    ReadVector(L, index, "color", out->color);
    ReadVector(L, index, "atmospherecolor", out->fogColor);
    // Both keys fill the same field, so "fogcolor" wins when a table has both. The same holds for
    // "fogstart" over "radius1" and "fogend" over "radius2" below.
    ReadVector(L, index, "fogcolor", out->fogColor);
    ReadVector(L, index, "distance", out->distance);
    ReadNumber(L, index, "size", out->size);
    ReadNumber(L, index, "radius1", out->radius1);
    ReadNumber(L, index, "fogstart", out->radius1);
    ReadNumber(L, index, "radius2", out->radius2);
    ReadNumber(L, index, "fogend", out->radius2);
    if (PushNumberKey(L, index, "atmosphere")) {
        // The key is a percentage on top of the planet's size: 5 becomes 1.05, and a sphere of
        // size 1000 then gets an atmosphere of outer radius 1050. A value of 0 gives 1.0, which
        // CreateElement treats as no atmosphere.
        out->atmosphere = float(lua_tonumber(L, -1) / 100.0 + 1.0);
        lua_pop(L, 1);
    }
    ReadNumber(L, index, "priority", out->priority);
    ReadNumber(L, index, "variable", out->variable);
    ReadInt(L, index, "numlatitude", out->numLatitude);
    ReadInt(L, index, "numlongitude", out->numLongitude);
    ReadInt(L, index, "numdebris", out->numDebris);
    ReadInt(L, index, "numstars", out->numStars);
    ReadBool(L, index, "debrisgridplacement", out->debrisGridPlacement);
    ReadBool(L, index, "invert", out->invert);
    ReadBool(L, index, "doubleUV", out->doubleUV);
    // Caps color at 1 once all keys are read. The fog colour is not capped here.
    if (out->color.x > 1)
        out->color.x = 1;
    if (out->color.y > 1)
        out->color.y = 1;
    if (out->color.z > 1)
        out->color.z = 1;
    return out;
}

// ---- Lifecycle -----------------------------------------------------------------------------

Background::Background(unsigned bgId, int nonSector)
{
    quality = GetBackgroundQualitySetting();
    fogBlobs = GetBackgroundFogBlobsSetting();
    CreateCubeTargets();
    // Copied before the first bake, so that the second call uses the setting read above whatever
    // the first one leaves in quality. Load has to come before both, because the bake draws the
    // elements it creates.
    const int q = quality;
    Load(bgId, nonSector);
    RenderCubeMap(1, true);
    RenderCubeMap(q, true);
}

Background::~Background()
{
    // A background deleted while still active leaves no dangling entry in the scene lists.
    if (m_enableupdates)
        DisableUpdates();
    // Matches the Post(4) in Activate; the list number must be the same in both.
    UnpostFrom(this, 4);
    Clear();
    // Clear leaves these entries in place, so the name copies made by ZRstrdup in CreateElement
    // are freed here.
    for (StormDebrisEntry& e : stormDebris)
        ZRfree(e.name);
    stormDebris.clear();
}

int Background::Load(unsigned bgId, int nonSector)
{
    if (bgId == id)
        return 1;
    Clear();
    if (bgId == 0)
        return 1;
    id = bgId;
    lua_State* L = g_luaState;
    if (!L)
        return 0;
    // The stack height on entry; the exits after this point restore it, whatever the script left
    // behind.
    const int top = lua_gettop(L);
    lua_pushnumber(L, lua_Number(bgId));
    lua_setglobal(L, "arg");
    const char* script = nonSector ? "lua/nonsectorbackgrounds.lua" : "lua/backgrounds.lua";
    if (LuaRunFile(L, script) != 0) {
        lua_settop(L, top);  // a load error leaves its message
        return 0;
    }
    std::vector<BackgroundLightEntry> lights;
    std::vector<PlanetAtmosphere*> atmospheres;
    // The height test makes sure the table came from the script: a script that returns nothing
    // must not have a table of the caller's taken for its definition.
    if (lua_gettop(L) > top && lua_istable(L, -1)) {
        // The defaults are set again for each definition, so a list without these keys does not
        // inherit the values of the one loaded before.
        listSize = 20000;
        listRadius = 15000;
        lua_getfield(L, -1, "size");
        if (lua_isnumber(L, -1))
            listSize = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
        lua_getfield(L, -1, "radius");
        if (lua_isnumber(L, -1))
            listRadius = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
        const int n = int(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            // A fresh element for each entry: one that is not a table keeps a null type, and
            // CreateElement returns at once for it.
            BackgroundElement element;
            lua_rawgeti(L, -1, i);
            if (lua_istable(L, -1))
                ReadBackgroundElement(&element, L, -1);
            lua_pop(L, 1);
            // The element table is already popped, but the list table below it still refers to it,
            // so the borrowed strings stay valid during this call. The lua_settop after the loop
            // ends that.
            CreateElement(&element, lights, atmospheres);
        }
    }
    lua_settop(L, top);

    // A definition without any light still gets one shining along the y axis, so its scene is not
    // left without a renderer light.
    if (lights.empty()) {
        const float color[3] = {1.0f, 0.95f, 0.9f};
        elements.push_back({MakeLight(gvector{0, 1, 0}, color), kLightPriority});
        lights.push_back({});
    }
    // SetLights takes exactly two lights. With a single Light in the script, the second entry is
    // black at the origin.
    while (lights.size() < 2)
        lights.push_back({});
    const float p1[3] = {lights[0].position.x, lights[0].position.y, lights[0].position.z};
    const float c1[3] = {lights[0].color.x, lights[0].color.y, lights[0].color.z};
    const float p2[3] = {lights[1].position.x, lights[1].position.y, lights[1].position.z};
    const float c2[3] = {lights[1].color.x, lights[1].color.y, lights[1].color.z};
    // Done after the whole list is read, because a Light may stand after the Sphere whose
    // atmosphere it lights.
    for (PlanetAtmosphere* a : atmospheres)
        a->SetLights(p1, c1, p2, c2);
    // Without a StormBackground element a plain sky box is made, so that SetFogInfo has something
    // to tint. Its alpha of 0 keeps Render from choosing it until fog sets the alpha to 1.
    if (!stormBackground) {
        stormBackground = new SkyBox("", 1, 1, 50);
        const float clear[4] = {0, 0, 0, 0};
        stormBackground->SetColor(clear);
    }
    return 1;
}

// Maps one element to an object or a setting; names are compared exactly, including case.
// Drawables go into elements in script order, which is also their order in the Animate and Render
// loops. Lights and atmospheres are also collected for the step at the end of Load.
void Background::CreateElement(BackgroundElement* e, std::vector<BackgroundLightEntry>& lights,
                               std::vector<PlanetAtmosphere*>& atmospheres)
{
    if (!e->type)
        return;
    const char* type = e->type;
    if (!std::strcmp(type, "Effect") || !std::strcmp(type, "LightEffect")) {
        // The event is both a child of this object and an owned entry of elements. Clear deletes
        // it through elements and then drops the child list. A size of 0, the default, means scale
        // 1.
        auto* event = new FXEvent(e->name, e->size == 0 ? 1.0f : e->size, 0);
        event->position = e->position;
        AddChild(event);
        elements.push_back({event, int(e->priority)});
        if (!std::strcmp(type, "LightEffect"))
            lightEffects.push_back(event);
    } else if (!std::strcmp(type, "AmbientLight")) {
        ambient[0] = e->color.x;
        ambient[1] = e->color.y;
        ambient[2] = e->color.z;
    } else if (!std::strcmp(type, "Light")) {
        gvector direction = e->position;
        const float len2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
        // A length below 0.001 counts as no direction, which avoids dividing by a value near zero.
        // Otherwise (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
        if (len2 < 1e-6f) {
            direction = gvector{0, 0, 0};
        } else {
            const float len = std::sqrt(len2);
            direction = gvector{direction.x / len, direction.y / len, direction.z / len};
        }
        const float color[3] = {e->color.x, e->color.y, e->color.z};
        elements.push_back({MakeLight(direction, color), kLightPriority});
        // The atmospheres get the position as the script wrote it, not the normalised direction
        // given to the renderer light.
        lights.push_back({e->position, e->color});
    } else if (!std::strcmp(type, "Fog")) {
        fogColor[0] = e->fogColor.x;
        fogColor[1] = e->fogColor.y;
        fogColor[2] = e->fogColor.z;
        fogStart = e->radius1;
        fogEnd = e->radius2;
    } else if (!std::strcmp(type, "StormFog")) {
        stormFogColor[0] = e->fogColor.x;
        stormFogColor[1] = e->fogColor.y;
        stormFogColor[2] = e->fogColor.z;
        stormFogStart = e->radius1;
        stormFogEnd = e->radius2;
    } else if (!std::strcmp(type, "StormAmbient")) {
        stormAmbient[0] = e->color.x;
        stormAmbient[1] = e->color.y;
        stormAmbient[2] = e->color.z;
    } else if (!std::strcmp(type, "StormDebris")) {
        StormDebrisEntry entry;
        entry.count = ClampDebrisCount(e->numDebris);
        entry.box[0] = e->distance.x;
        entry.box[1] = e->distance.y;
        entry.box[2] = e->distance.z;
        entry.gridPlacement = e->debrisGridPlacement;
        // The script's string does not outlive Load, while the field is made from this name only
        // when a storm starts, so a copy is needed.
        entry.name = e->name ? ZRstrdup(e->name) : nullptr;
        stormDebris.push_back(entry);
    } else if (!std::strcmp(type, "Skybox")) {
        SkyBox* box = new SkyBox(e->fxMat, BlendType(e->blend), 1, listSize);
        box->orientation = e->orientation;
        const float colour[4] = {e->color.x, e->color.y, e->color.z, 1};
        box->SetColor(colour);
        elements.push_back({box, int(e->priority)});
    } else if (!std::strcmp(type, "Starfield")) {
        elements.push_back({new StarField(e->name, e->numStars, int(id), listRadius), int(e->priority)});
    } else if (!std::strcmp(type, "Sphere") || !std::strcmp(type, "Nebula") || !std::strcmp(type, "Ring")) {
        // "material" takes precedence over "texture" when both are given.
        const char* image = e->material ? e->material : e->texture;
        const float colour[3] = {e->color.x, e->color.y, e->color.z};
        Planet* planet;
        if (!std::strcmp(type, "Nebula")) {
            // A nebula has fixed tessellation and size, and the position, orientation and spin of
            // the element are not applied to it.
            planet = new Planet(image, nullptr, colour, 8, 10, 9900, true, true, BlendType(e->blend));
        } else {
            ClampSphereCounts(e);
            if (!std::strcmp(type, "Sphere"))
                planet = new Planet(image, e->illumTexture, colour, e->numLatitude, e->numLongitude, e->size,
                                    e->invert != 0, e->doubleUV != 0, 0);
            else
                planet = new PlanetRing(image, colour, e->numLongitude, e->radius2, e->radius1);
            planet->position = e->position;
            planet->orientation = e->orientation;
            planet->angVel = RotatedAngularVelocity(e->angVel, e->orientation);
        }
        elements.push_back({planet, int(e->priority)});
        // Needs an "atmosphere" key above 0. The shell has the planet's priority and is stored
        // right after it, so both are baked or drawn live together, planet first.
        if (!std::strcmp(type, "Sphere") && e->atmosphere > 1) {
            const float colour3[3] = {e->fogColor.x, e->fogColor.y, e->fogColor.z};
            auto* atmosphere = new PlanetAtmosphere(colour3, e->numLatitude, e->numLongitude, e->size,
                                                    e->atmosphere * e->size);
            const float where[3] = {e->position.x, e->position.y, e->position.z};
            atmosphere->SetPosition(where);
            atmosphere->SetOrientation(e->orientation);
            atmospheres.push_back(atmosphere);
            elements.push_back({atmosphere, int(e->priority)});
        }
    } else if (!std::strcmp(type, "Mesh")) {
        BGMesh* mesh = new BGMesh(e->meshName, e->meshFile);
        mesh->orientation = e->orientation;
        mesh->position = e->position;
        // Taken over unrotated, unlike the spin of spheres and rings above.
        mesh->angVel = e->angVel;
        elements.push_back({mesh, int(e->priority)});
    } else if (!std::strcmp(type, "Debris")) {
        const float box[3] = {e->distance.x, e->distance.y, e->distance.z};
        // Debris and fog fields stay out of elements, so priority and quality do not affect them;
        // they are posted to the scene as objects of their own by Activate and SetFogInfo.
        debrisFields.push_back(new ParticleField(e->name, unsigned(ClampDebrisCount(e->numDebris)), box,
                                                 e->debrisGridPlacement, e->variable == -1, 0.25f));
    } else if (!std::strcmp(type, "FogDebris")) {
        const float box[3] = {e->distance.x, e->distance.y, e->distance.z};
        auto* field = new ParticleField(e->name, unsigned(ClampDebrisCount(e->numDebris)), box,
                                        e->debrisGridPlacement, false, 0.25f);
        const float colour[4] = {e->color.x, e->color.y, e->color.z, 1};
        field->SetColor(colour);
        fogFields.push_back(field);
    } else if (!std::strcmp(type, "StormBackground")) {
        // The first StormBackground of a definition wins and later ones are ignored. It starts
        // with alpha 0, so Render passes over it for now.
        if (!stormBackground) {
            stormBackground = new SkyBox(e->fxMat, 1, 1, 50);
            stormBackground->orientation = e->orientation;
            const float colour[4] = {1, 1, 1, 0};
            stormBackground->SetColor(colour);
        }
    }
    // Any other type is ignored.
}


void Background::Clear()
{
    ambient[0] = ambient[1] = ambient[2] = 0;
    fogColor[0] = fogColor[1] = fogColor[2] = 0;
    fogStart = fogEnd = 0;
    // Runs first, while the storm sky box and the particle fields still exist.
    StopStormFX(true);
    for (BackgroundElementEntry& e : elements)
        delete e.object;
    elements.clear();
    lightEffects.clear();
    for (ParticleField* f : debrisFields)
        delete f;
    debrisFields.clear();
    for (ParticleField* f : fogFields)
        delete f;
    fogFields.clear();
    firstchild = nullptr;  // the effect events among the elements, already deleted
    delete cubeSkyBox;
    cubeSkyBox = nullptr;
    delete stormBackground;
    stormBackground = nullptr;
}

void Background::PostLights(bool post)
{
    for (BackgroundElementEntry& e : elements) {
        // Lights are recognised by their priority alone, so -2 has to stay reserved for them:
        // another element with that value would be posted here as well.
        if (e.priority != kLightPriority)
            continue;
        // An m_post of -1 means the object is in no list; the test keeps a light from being posted
        // twice.
        if (post && e.object->m_post == -1)
            e.object->Post(0);
        else if (!post)
            UnpostFrom(e.object, 0);
    }
}

void Background::Activate()
{
    Post(4);
    // Forgets any earlier saved colour, so the next SetLightColor saves the colour light 1 has at
    // that time.
    lightSaved = 0;
    if (g_supervisor) {
        g_supervisor->SetAmbientLight(ambient[0], ambient[1], ambient[2]);
        g_supervisor->SetBaseAmbient(ambient[0], ambient[1], ambient[2]);
    }
    // The elements catch up with the game clock, so that rotating ones show the phase of now.
    const float now = float(ZRSceneTime()) / 1000.0f;
    for (BackgroundElementEntry& e : elements) {
        if (e.priority == kLightPriority && e.object->m_post == -1)
            e.object->Post(0);
        e.object->Update(now);
        e.object->Animate(now);
    }
    for (ParticleField* f : debrisFields)
        f->Post(0);
    // A storm that is already on is resumed at once and brings its own fog; otherwise the
    // definition's fog is applied, which also handles the case of no fog.
    if (stormActive)
        StartStormFX(true);
    else
        SetFogInfo(fogColor, fogStart, fogEnd);
    EnableUpdates();
}

void Background::Deactivate()
{
    // Light 1 gets its own colour back before PostLights takes the background's lights out of the
    // scene.
    RestoreLightColor();
    DisableUpdates();
    PostLights(false);
    for (ParticleField* f : fogFields)
        UnpostFrom(f, 0);
    for (ParticleField* f : debrisFields)
        UnpostFrom(f, 0);
    DeleteStormDebrisFields();
    UnpostFrom(this, 4);
    if (g_supervisor) {
        g_supervisor->SetAmbientLight(0, 0, 0);
        g_supervisor->SetStormAmbient(0, 0, 0);
    }
    ApplyCubeFaces();
}

void Background::SetFogOff()
{
    const float black[3] = {0, 0, 0};
    SetSupervisorFog(black, 0, kNoFogStart, kNoFogEnd, 0);
}

void Background::SetStormBackgroundColor(const float rgba[4])
{
    if (stormBackground)
        stormBackground->SetColor(rgba);
}

void Background::SetLightEffectIntensity(float intensity)
{
    for (FXEvent* e : lightEffects)
        e->SetIntensity(intensity);
}

void Background::SetStormDebrisColor(const float rgba[4])
{
    for (StormDebrisEntry& s : stormDebris)
        if (s.field)
            s.field->SetColor(rgba);
}

void Background::DeleteStormDebrisFields()
{
    // The entries stay with a null field, keeping count, box and name so that the field can be
    // made again. Each field leaves list 1 before it is deleted, so the list never holds a freed
    // object.
    for (StormDebrisEntry& s : stormDebris) {
        if (s.field) {
            UnpostFrom(s.field, 1);
            delete s.field;
            s.field = nullptr;
        }
    }
}

// Stores the fog and applies it, with end > 0 as the on switch. During a storm the supervisor's
// fog, the storm sky box and light 1 are left alone, but the values are kept and the fog fields
// still follow them.
void Background::SetFogInfo(const float color[3], float start, float end)
{
    // The argument may be the member itself, as in Activate, so it is copied before the member is
    // written.
    const float c[3] = {color[0], color[1], color[2]};
    Copy3(fogColor, c);
    fogStart = start;
    fogEnd = end;
    const float fieldColour[4] = {fogColor[0], fogColor[1], fogColor[2], 1};
    for (ParticleField* f : fogFields)
        f->SetColor(fieldColour);
    if (end > 0) {
        ZRGL* gl = VideoDriver();
        // The fog particles need the shader capability (switch 5).
        if (gl && gl->IsEnabled(ZRGL_SHADERVERSION)) {
            // Only a definition without FogDebris gets this default field. It is made once and
            // then stays in fogFields, so later calls find the list filled and reuse it.
            if (fogBlobs && fogFields.empty()) {
                const float box[3] = {750, 750, 750};
                auto* field = new ParticleField("FogParticle01", 300, box, 0, false, 0.25f);
                field->SetColor(fieldColour);
                fogFields.push_back(field);
            }
            if (fogBlobs)
                for (ParticleField* f : fogFields)
                    if (f->m_post == -1)
                        f->Post(0);
        }
        if (!stormActive) {
            SetSupervisorFog(fogColor, 1, fogStart, fogEnd, 1);
            // The alpha of 1 makes Render draw only this sky box, so in fog the whole decor is
            // replaced by the fog colour. The alpha of 0 in the other branch brings the decor
            // back.
            SetStormBackgroundColor(fieldColour);
            SetLightColor(fogColor);
        }
        SetLightEffectIntensity(0);
    } else {
        if (!stormActive) {
            SetFogOff();
            const float clear[4] = {0, 0, 0, 0};
            SetStormBackgroundColor(clear);
            RestoreLightColor();
            SetLightEffectIntensity(1);
        }
        for (ParticleField* f : fogFields)
            UnpostFrom(f, 0);
    }
}

void Background::SetLightColor(const float color[3])
{
    ZRLight* light = Light1();
    if (!light)
        return;
    // Saves only on the first change: if light 1 is white and fog turns it grey and then red, the
    // saved colour is still white.
    if (!lightSaved) {
        Copy3(savedLight, light->color);
        lightSaved = 1;
    }
    Copy3(light->color, color);
    UpdateLight1(light);
}

void Background::RestoreLightColor()
{
    ZRLight* light = Light1();
    // Without a saved colour nothing is written, so calling this when no fog was set, or twice in
    // a row, has no effect.
    if (!light || !lightSaved)
        return;
    Copy3(light->color, savedLight);
    UpdateLight1(light);
    lightSaved = 0;
}

void Background::Animate(float dt)
{
    for (BackgroundElementEntry& e : elements) {
        // With quality 3, an element of priority 4 is skipped, since the cube shows it as a still
        // image. Above 5 everything is drawn live, so everything is animated.
        if (e.priority <= quality || quality > 5) {
            e.object->Update(dt);
            e.object->Animate(dt);
        }
    }
    if (stormActive) {
        if (stormBackground) {
            stormBackground->Update(dt);
            stormBackground->Animate(dt);
        }
        for (StormDebrisEntry& s : stormDebris) {
            if (s.field) {
                s.field->Update(dt);
                s.field->Animate(dt);
            }
        }
    }
    // Called outside the stormActive test, so it runs on each Animate whether a storm is on or
    // not.
    StormFade(dt);
}

void Background::Render(ZRGL* gl, int pass)
{
    // A visible storm sky box replaces everything else, including the flares at the end. The null
    // test must come first, as the box is missing after Clear until Load makes one.
    if (stormBackground && stormBackground->faces[0]->material->diffuse.a > 0) {
        stormBackground->Render(gl, pass);
        return;
    }
    if (quality <= 5) {
        // The cube is drawn first, so that the live elements appear over it. At quality 0 it is
        // not drawn, and only elements of priority 0 or less are.
        if (quality > 0 && cubeSkyBox)
            cubeSkyBox->Render(gl, pass);
        for (BackgroundElementEntry& e : elements)
            if (e.priority <= quality)
                e.object->Render(gl, pass);
    } else if (pass != 0) {
        for (BackgroundElementEntry& e : elements)
            if (e.priority <= 5)
                e.object->Render(gl, pass);
    } else {
        for (BackgroundElementEntry& e : elements) {
            // Elements of priority 6 and above get both passes here, and the branch for later
            // passes leaves them out. An element of priority 7 thus finishes during pass 0, before
            // the second pass of one with priority 3.
            e.object->Render(gl, 0);
            if (e.priority >= 6)
                e.object->Render(gl, 1);
        }
    }
    if (g_allFlares) {
        g_allFlares->Render(gl, pass);
        g_allFlares->Animate(0);
    }
}

void Background::ApplyCubeFaces()
{
    // Hands the sky box the current shared targets; to be called again whenever those six pointers
    // change, so that it does not keep the old ones.
    if (cubeSkyBox)
        cubeSkyBox->SetFaceTextures(BackgroundRenderTargets);
}
