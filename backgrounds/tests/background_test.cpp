/*
 * Builds backgrounds from Lua definitions registered as media files and checks what they do to the
 * supervisor, the cube render targets and the elements. The fixture binds its own integers as the
 * settings, so a test changes a member and calls CheckSettings to make the background follow.
 * Renderer subclasses refuse textures or record calls, which makes texture fallback, light updates
 * and the order of a cube bake visible. The Lua state, the current background and the render
 * targets are globals, so SetUp and TearDown reset them around each test. A test that looks at
 * fog, ambient light or textures has to create the supervisor before the background.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>
#include <memory>
#include <string>

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "backgrounds/particlefield.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxparticles.h"
#include "backgrounds/skyobjects.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "zr/archive/media.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/tests/restestutil.h"

namespace {

// A renderer that refuses textures of one edge length (0: none) or all of them.
class TargetRenderer : public ResourceRenderer {
public:
    // A null result stands for a failed allocation. Other requests go on to the base class, which
    // keeps the textures and deleted lists that the tests count.
    ZRGLTexture* NewTexture(GImage* image, int flags) override
    {
        if (refuseAll || (refuseSize && image->width == refuseSize))
            return nullptr;
        return ResourceRenderer::NewTexture(image, flags);
    }
    int refuseSize = 0;
    bool refuseAll = false;
};

// The cast to ZRGL* comes before the conversion to void*, because DestroyTargetRenderer casts the
// void* back to ZRGL*. Both ends must agree on the base type, or the address could be wrong. It
// also lets the one destroy function serve the other renderers below.
void* InstantiateTargetRenderer(void*) { return static_cast<ZRGL*>(new TargetRenderer); }
void DestroyTargetRenderer(void* driver) { delete static_cast<ZRGL*>(driver); }
DriverInfo g_targetDriverInfo = {"Target ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                 InstantiateTargetRenderer, DestroyTargetRenderer, nullptr};

// The id passed as arg picks the case: 7 returns nil, 8 raises an error and 2 leaves out the
// Light. Built is raised before these exits, so failed runs count too. The last three entries have
// an unknown type, no type, or are no table, and must be skipped without ending the load.
const char kScript[] = R"(
local id = arg
Built = (Built or 0) + 1
LastArg = arg
if id == 7 then return nil end
if id == 8 then error("broken definition") end
local list = { size = 30000, radius = 12000 }
list[#list + 1] = { type = "AmbientLight", color = gvector(0.1, 0.2, 0.3) }
if id ~= 2 then
  list[#list + 1] = { type = "Light", position = gvector(0, 0, 10), color = gvector(0.5, 0.6, 0.7) }
end
list[#list + 1] = { type = "Fog", fogcolor = gvector(0.2, 0.3, 0.4), fogstart = 100, fogend = 900 }
list[#list + 1] = { type = "StormFog", fogcolor = gvector(0.5, 0.5, 0.6), fogstart = 10, fogend = 300 }
list[#list + 1] = { type = "StormAmbient", color = gvector(0.3, 0.3, 0.3) }
list[#list + 1] = { type = "StormDebris", name = "StormRock01", numdebris = 40, distance = gvector(5, 6, 7) }
list[#list + 1] = { type = "Skybox", fxmat = "SkyMat", priority = 3 }
list[#list + 1] = { type = "NoSuchType" }
list[#list + 1] = { name = "no type" }
list[#list + 1] = 42
return list
)";

// Gives each test a new Lua state, the two scripts and zeroed settings. The supervisor is optional
// and stays null until a test makes one.
class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = CreateLuaState();
        g_luaState = L;
        // The size leaves out the terminating zero of the literal, so the script ends at its last
        // character.
        InsertMediaFile("lua/backgrounds.lua", kScript, sizeof(kScript) - 1);
        const char other[] = "NonSector = arg\nreturn {}\n";
        InsertMediaFile("lua/nonsectorbackgrounds.lua", other, sizeof(other) - 1);
        // Addresses are bound, not values: a later write to m_quality or m_fogBlobs is what
        // CheckSettings sees.
        BindBackgroundSettings(&m_quality, &m_fogBlobs);
        BindBackgroundStormFlag(&m_storm);
        ResetBackgroundRenderTargets();
        BackgroundTargetSize = 0;
    }
    void TearDown() override
    {
        // Comes first, while the Lua state, the bound settings and the supervisor still exist,
        // since clearing restores ambient light and fog through the supervisor.
        ClearSectorBackground();
        // The bound addresses point into this fixture object and must not outlive it.
        BindBackgroundSettings(nullptr, nullptr);
        BindBackgroundStormFlag(nullptr);
        RemoveMediaFile("lua/backgrounds.lua");
        RemoveMediaFile("lua/nonsectorbackgrounds.lua");
        CloseLuaState(L);
        g_luaState = nullptr;
        ResetBackgroundRenderTargets();
        // Last, after the background and the global texture pointers have been dropped.
        m_sup.reset();
    }
    // A supervisor with the target renderer (without one the backgrounds still work).
    TargetRenderer* MakeSupervisor()
    {
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        // The list of drivers ends with a null entry. It is static, so the array is still there
        // after this function returns.
        static DriverInfo* records[] = {&g_targetDriverInfo, nullptr};
        m_sup->RegisterDrivers(records, nullptr);
        if (!m_sup->SetVideoDriver(&g_targetDriverInfo))
            return nullptr;
        // The downcast holds because the driver just chosen is instantiated as a TargetRenderer.
        return static_cast<TargetRenderer*>(m_sup->GetDirectVideoDriver());
    }
    // Reads a number the script left in a global. An unset global is nil and gives 0, and the pop
    // keeps the stack at the height the tests check.
    int Global(const char* name)
    {
        lua_getglobal(L, name);
        const int v = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
    int32_t m_quality = 0;
    int32_t m_fogBlobs = 0;
    int m_storm = 0;
    std::unique_ptr<ZRSupervisor> m_sup;
};

}  // namespace

// Follows one background through build, refused second build, deactivation, clearing and a new
// build, with the script's Built counter showing when the definition really ran.
TEST_F(BackgroundTest, SetAndClearLifecycle)
{
    ASSERT_NE(MakeSupervisor(), nullptr);
    EXPECT_EQ(GetSectorBackground(), nullptr);
    ClearSectorBackground();  // nothing current: nothing happens

    SetSectorBackground(5, 0);
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(GetPreviousSectorBackgroundId(), 5u);
    EXPECT_EQ(Global("LastArg"), 5);
    EXPECT_EQ(Global("Built"), 1);
    EXPECT_EQ(lua_gettop(L), 0);  // the script's results are gone
    EXPECT_EQ(bg->id, 5u);

    // The settings elements.
    EXPECT_FLOAT_EQ(bg->ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(bg->fogColor[1], 0.3f);
    EXPECT_FLOAT_EQ(bg->fogStart, 100);
    EXPECT_FLOAT_EQ(bg->fogEnd, 900);
    EXPECT_FLOAT_EQ(bg->stormFogColor[2], 0.6f);
    EXPECT_FLOAT_EQ(bg->stormFogEnd, 300);
    EXPECT_FLOAT_EQ(bg->stormAmbient[0], 0.3f);
    ASSERT_EQ(bg->stormDebris.size(), 1u);
    EXPECT_STREQ(bg->stormDebris[0].name, "StormRock01");
    EXPECT_EQ(bg->stormDebris[0].count, 40);
    EXPECT_FLOAT_EQ(bg->stormDebris[0].box[2], 7);
    // The definition is only stored at load; the particle field is made when a storm starts.
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);

    // One light element: normalised direction, the script's colour, priority -2; then the
    // sky box with its priority and the list table's size (not the element's).
    ASSERT_EQ(bg->elements.size(), 2u);
    auto* box = dynamic_cast<SkyBox*>(bg->elements[1].object);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(bg->elements[1].priority, 3);
    EXPECT_FLOAT_EQ(box->halfSize, 30000);
    EXPECT_STREQ(box->listName, "SkyMat");
    EXPECT_EQ(bg->elements[0].priority, Background::kLightPriority);
    auto* light = dynamic_cast<ZRLight*>(bg->elements[0].object);
    ASSERT_NE(light, nullptr);
    // The script gives (0, 0, 10); divided by its length 10 that is (0, 0, 1).
    EXPECT_FLOAT_EQ(light->position.z, 1);
    EXPECT_FLOAT_EQ(light->color[1], 0.6f);

    // Active: posted in list 4, updates on, the light posted, ambient and fog applied.
    EXPECT_EQ(bg->m_post, 4);
    EXPECT_EQ(bg->m_enableupdates, 1);
    EXPECT_EQ(light->m_post, 0);
    EXPECT_FLOAT_EQ(m_sup->GetAmbientColor()[1], 0.2f);
    EXPECT_EQ(m_sup->IsFogEnabled(), 1);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 900);
    EXPECT_FLOAT_EQ(m_sup->GetFogColor().b, 0.4f);

    // A second build while one is current keeps the first.
    SetSectorBackground(6, 0);
    EXPECT_EQ(GetSectorBackground(), bg);
    // Still 1: the refused build returns before it runs the script.
    EXPECT_EQ(Global("Built"), 1);

    // Deactivating takes the background and its light out of the lists and sets the ambient light
    // to 0, but the background stays the current one.
    bg->Deactivate();
    EXPECT_EQ(bg->m_post, -1);
    EXPECT_EQ(bg->m_enableupdates, 0);
    EXPECT_EQ(light->m_post, -1);
    EXPECT_FLOAT_EQ(m_sup->GetAmbientColor()[1], 0);
    bg->Activate();

    ClearSectorBackground();
    EXPECT_EQ(GetSectorBackground(), nullptr);
    EXPECT_FLOAT_EQ(m_sup->GetAmbientColor()[1], 0);

    // The next build runs the script again.
    SetSectorBackground(6, 0);
    ASSERT_NE(GetSectorBackground(), nullptr);
    // The second run, not the third, as the refused build of id 6 above did not count.
    EXPECT_EQ(Global("Built"), 2);
    EXPECT_EQ(GetPreviousSectorBackgroundId(), 6u);
}

// Builds Background objects directly, without the sector functions and without a supervisor.
TEST_F(BackgroundTest, DefaultLightAndEmptyDefinitions)
{
    // Without a Light element the default light is made.
    {
        Background bg(2, 0);
        // Elements stand in the order they were made, not by priority: the sky box has priority 3
        // and the light is appended after the script's list is done.
        ASSERT_EQ(bg.elements.size(), 2u);  // the sky box, then the default light
        auto* light = dynamic_cast<ZRLight*>(bg.elements[1].object);
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->position.y, 1);
        EXPECT_FLOAT_EQ(light->color[0], 1.0f);
        EXPECT_FLOAT_EQ(light->color[1], 0.95f);
        EXPECT_FLOAT_EQ(light->color[2], 0.9f);
        EXPECT_EQ(light->type, ZRLIGHT_DRIVER);
    }
    // A script that returns no table: no elements but the default light.
    {
        Background bg(7, 0);
        EXPECT_EQ(bg.id, 7u);
        // The nil result still counts as a load, so the default light is added. Id 0 below runs no
        // script and gets no light.
        EXPECT_EQ(bg.elements.size(), 1u);
        EXPECT_FLOAT_EQ(bg.fogEnd, 0);
    }
    // A failing script: Load answers 0, the id is kept, the stack is balanced.
    {
        Background bg(0, 0);
        EXPECT_EQ(bg.elements.size(), 0u);  // id 0: an empty background
        // No game log is installed here, so the error message is expected on standard output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(bg.Load(8, 0), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Unable to execute lua/backgrounds.lua!"), std::string::npos) << out;
        EXPECT_EQ(bg.id, 8u);
        // The id is stored even though the script failed, so a repeated Load sees no change and
        // answers 1 without running it again. The Built count of 3 below depends on that.
        EXPECT_EQ(bg.Load(8, 0), 1);  // the same id again: nothing to do
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // The non-sector flag runs the other script.
    {
        Background bg(9, 1);
        EXPECT_EQ(Global("NonSector"), 9);
        EXPECT_EQ(Global("Built"), 3);  // only the sector script runs counted: 2, 7 and 8
    }
}

// Checks how one Lua table becomes a BackgroundElement: limits, rounding, keys that share a field,
// and the defaults.
TEST_F(BackgroundTest, ReadElementDefaultsAndKeyRules)
{
    ASSERT_EQ(luaL_dostring(L, "return { type = 'Sphere', color = gvector(2, 0.5, -1), radius1 = 5, fogstart = 7, "
                               "radius2 = 9, atmosphere = 50, priority = 2.7, numstars = 12.9, invert = 1, "
                               "doubleUV = false }"),
              0);
    BackgroundElement e;
    ReadBackgroundElement(&e, L, -1);
    EXPECT_STREQ(e.type, "Sphere");
    // Colour channels are capped at 1 from above only: 2 becomes 1, while -1 passes unchanged.
    EXPECT_FLOAT_EQ(e.color.x, 1);
    EXPECT_FLOAT_EQ(e.color.y, 0.5f);
    EXPECT_FLOAT_EQ(e.color.z, -1);
    // Here radius1 and fogstart write the same field, and fogstart is read later, so 7 replaces 5.
    // No fogend is given, so radius2 keeps its 9.
    EXPECT_FLOAT_EQ(e.radius1, 7);  // the second key of the pair wins
    EXPECT_FLOAT_EQ(e.radius2, 9);
    // 50 is cut to the upper limit of 1.5.
    EXPECT_FLOAT_EQ(e.atmosphere, 1.5f);
    EXPECT_FLOAT_EQ(e.priority, 2.7f);
    // The fraction is dropped, not rounded: 12.9 gives 12. The priority is still a float at this
    // stage and keeps its 2.7.
    EXPECT_EQ(e.numStars, 12);
    EXPECT_EQ(e.invert, 1);  // Lua truth: any number is true
    EXPECT_EQ(e.doubleUV, 0);
    // The defaults.
    EXPECT_EQ(e.name, nullptr);
    EXPECT_EQ(e.numLatitude, 20);
    EXPECT_EQ(e.numLongitude, 32);
    EXPECT_EQ(e.numDebris, 180);
    EXPECT_FLOAT_EQ(e.distance.x, 120);
    // The default orientation is all zeros, not the identity quaternion, whose w would be 1.
    EXPECT_FLOAT_EQ(e.orientation.w, 0);
    EXPECT_FLOAT_EQ(e.orientation.x, 0);
    lua_settop(L, 0);

    ASSERT_EQ(luaL_dostring(L, "return {}"), 0);
    // The same element is read again on purpose: an empty table must reset what the first read
    // left, such as type and the atmosphere of 1.5.
    ReadBackgroundElement(&e, L, -1);
    EXPECT_FLOAT_EQ(e.atmosphere, 1.0f);
    EXPECT_FLOAT_EQ(e.color.y, 1);
    EXPECT_EQ(e.type, nullptr);
    lua_settop(L, 0);
}

// Runs the reader over one wrongly typed key at a time. The field must keep its default and
// exactly one log line must name the key.
TEST_F(BackgroundTest, WronglyTypedKeysKeepTheDefaultsWithALogLine)
{
    struct Capture : GameLog {
        std::vector<std::string> lines;
        void Write(const char* text) override { lines.emplace_back(text); }
    } capture;
    // The log is swapped for a local object, so the previous one has to go back before this
    // function ends.
    GameLog* previous = SetGameLog(&capture);
    // Read in a protected call: a raised error shows as a failed call, not a dead test.
    lua_pushcfunction(L, [](lua_State* S) {
        BackgroundElement* e = static_cast<BackgroundElement*>(lua_touserdata(S, 2));
        ReadBackgroundElement(e, S, 1);
        return 0;
    });
    // Takes the function off the stack and keeps it in the registry, from where every case pushes
    // it again.
    const int reader = luaL_ref(L, LUA_REGISTRYINDEX);
    // No conversion is accepted, not even one that Lua itself would make: the number 12 is refused
    // as a name although Lua can turn it into a string.
    const struct {
        const char* table;
        const char* key;
    } cases[] = {
        {"{ position = 'ahead' }", "position"}, {"{ color = {1, 2, 3} }", "color"},
        {"{ orientation = 5 }", "orientation"}, {"{ type = {} }", "type"},
        {"{ name = 12 }", "name"},              {"{ size = 'big' }", "size"},
        {"{ numstars = true }", "numstars"},    {"{ atmosphere = 'thick' }", "atmosphere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        capture.lines.clear();
        BackgroundElement e;
        // The function goes on the stack first, then the table as first argument and the pointer
        // as second, the order lua_pcall expects.
        lua_rawgeti(L, LUA_REGISTRYINDEX, reader);
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0);
        lua_pushlightuserdata(L, &e);
        ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0) << lua_tostring(L, -1);
        const BackgroundElement defaults{};
        EXPECT_EQ(e.type, nullptr);
        EXPECT_EQ(e.name, nullptr);
        EXPECT_FLOAT_EQ(e.position.x, defaults.position.x);
        EXPECT_FLOAT_EQ(e.color.y, defaults.color.y);
        EXPECT_FLOAT_EQ(e.orientation.w, defaults.orientation.w);
        EXPECT_FLOAT_EQ(e.size, defaults.size);
        EXPECT_EQ(e.numStars, defaults.numStars);
        EXPECT_FLOAT_EQ(e.atmosphere, 1.0f);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find(std::string("'") + c.key + "'"), std::string::npos) << capture.lines[0];
        EXPECT_EQ(capture.lines[0].back(), '\n');
        lua_settop(L, 0);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, reader);
    SetGameLog(previous);
}

// Steps the quality through 0, 2, 5 and 1 and watches the six global cube targets: none, 512, 1024
// with fallback, and a total failure.
TEST_F(BackgroundTest, CubeTargetsFollowTheQuality)
{
    TargetRenderer* gl = MakeSupervisor();
    ASSERT_NE(gl, nullptr);

    // Quality 0 makes no targets.
    {
        // Id 0 loads no definition, but the constructor still reads the quality setting and makes
        // the targets it asks for.
        Background bg(0, 0);
        EXPECT_EQ(BackgroundRenderTargets[0], nullptr);
        EXPECT_EQ(BackgroundTargetSize, 0);
    }
    m_quality = 2;
    Background bg(0, 0);
    EXPECT_EQ(bg.quality, 2);
    EXPECT_EQ(BackgroundTargetSize, 512);
    for (ZRTexture* t : BackgroundRenderTargets) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_width, 512);
        EXPECT_EQ(t->m_flags, 0xe8000112u);
    }
    EXPECT_EQ(gl->textures.size(), 6u);
    EXPECT_EQ(gl->textures[0].format, GIMAGE_888);
    // Same size again: kept.
    bg.CreateCubeTargets();
    // Quality and size are unchanged, so the count stays at six instead of rising to twelve.
    EXPECT_EQ(gl->textures.size(), 6u);

    // A change of rHiRezBK from 2 to 5 remakes them at 1024; a refused 1024 target falls back
    // to 512 for that face and all after it.
    bg.Activate();
    gl->refuseSize = 1024;
    m_quality = 5;
    bg.CheckSettings();
    EXPECT_EQ(bg.quality, 5);
    EXPECT_EQ(bg.m_post, 4);  // active again
    // The global keeps the size that was asked for, 1024, while the textures themselves have the
    // fallback width of 512.
    EXPECT_EQ(BackgroundTargetSize, 1024);
    for (ZRTexture* t : BackgroundRenderTargets) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_width, 512);
    }
    EXPECT_EQ(gl->deleted.size(), 6u);  // the old ones were released

    // Nothing can be made: the face that failed and those made before it are released and
    // cleared, so the background has no cube targets.
    gl->refuseAll = true;
    m_quality = 1;
    bg.CheckSettings();
    EXPECT_EQ(bg.quality, 1);
    EXPECT_EQ(BackgroundRenderTargets[0], nullptr);
    // One more than the six before. Face 0 is the first to fail, so the loop ends there.
    EXPECT_EQ(gl->deleted.size(), 7u);
    bg.RestoreCubeMap();  // no targets: nothing happens
    bg.Deactivate();

    // The shutdown forgets them without releasing.
    gl->refuseAll = false;
    bg.CreateCubeTargets();
    ASSERT_NE(BackgroundRenderTargets[5], nullptr);
    const size_t deleted = gl->deleted.size();
    ResetBackgroundRenderTargets();
    for (ZRTexture* t : BackgroundRenderTargets)
        EXPECT_EQ(t, nullptr);
    // An unchanged count shows that the pointers were only cleared, without a release call to the
    // renderer.
    EXPECT_EQ(gl->deleted.size(), deleted);
}

// Drives the storm by Animate steps in seconds. Phase 0 means that no fade is running, so
// stormActive, not the phase, tells whether a storm is on.
TEST_F(BackgroundTest, StormFadesInAndOut)
{
    ASSERT_NE(MakeSupervisor(), nullptr);
    SetSectorBackground(5, 0);
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);

    bg->StartStormFX(false);
    EXPECT_EQ(bg->stormPhase, 1);
    EXPECT_EQ(bg->stormActive, 1);
    // The storm's fog end is in force right after the start, while the fade keeps its own ends,
    // 900 and 300. The first Animate then sets the blended value.
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 300);
    EXPECT_FLOAT_EQ(bg->fromFogEnd, 900);
    EXPECT_FLOAT_EQ(bg->toFogEnd, 300);
    bg->Animate(2.5f);  // half of phase 1
    // Phase 1 lasts 5 seconds, so 2.5 is half of it: 900 + 0.5 * (300 - 900) = 600.
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 600);
    for (int i = 0; i < 5; ++i)
        bg->Animate(1.0f);
    EXPECT_EQ(bg->stormPhase, 2);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 300);
    // The distance is finished in phase 1 and the colour follows in phase 2. After 7.5 seconds red
    // is 0.2 + 0.5 * (0.5 - 0.2) = 0.35.
    EXPECT_FLOAT_EQ(m_sup->GetFogColor().r, 0.35f);  // halfway from the fog to the storm colour
    for (int i = 0; i < 3; ++i)
        bg->Animate(1.0f);
    EXPECT_EQ(bg->stormPhase, 0);
    EXPECT_EQ(bg->stormActive, 1);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 300);

    // Out again: back to the background's own fog.
    bg->StopStormFX(false);
    EXPECT_EQ(bg->stormPhase, 4);
    EXPECT_EQ(bg->stormActive, 0);
    for (int i = 0; i < 11; ++i)
        bg->Animate(1.0f);
    EXPECT_EQ(bg->stormPhase, 0);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 900);
    EXPECT_EQ(m_sup->IsFogEnabled(), 1);

    // Without fog of its own the storm fades out to no fog at all.
    bg->SetFogInfo(bg->fogColor, 0, 0);
    // A fog range of 0 to 0 means no fog: the supervisor's fog goes off and its end moves out to
    // 61000.
    EXPECT_EQ(m_sup->IsFogEnabled(), 0);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 61000);
    bg->StartStormFX(true);
    // With true the storm skips the fade and is complete at once.
    EXPECT_EQ(bg->stormPhase, 0);
    EXPECT_EQ(m_sup->IsFogEnabled(), 1);
    bg->StopStormFX(false);
    // The fade heads for 61000 and not for the stored end of 0, which would draw the fog in to the
    // camera instead of clearing it.
    EXPECT_FLOAT_EQ(bg->toFogEnd, 61000);
    for (int i = 0; i < 11; ++i)
        bg->Animate(1.0f);
    EXPECT_EQ(bg->stormPhase, 0);
    EXPECT_EQ(m_sup->IsFogEnabled(), 0);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 61000);
    ClearSectorBackground();

    // The storm flag starts the storm of a new background at once.
    m_storm = 1;
    SetSectorBackground(5, 0);
    ASSERT_NE(GetSectorBackground(), nullptr);
    EXPECT_EQ(GetSectorBackground()->stormActive, 1);
    EXPECT_EQ(GetSectorBackground()->stormPhase, 0);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 300);
}

// The renderer light of index 1 takes the fog colour while a background's fog is on and gets
// its own colour back when the background goes.
class LightRecorder : public TargetRenderer {
public:
    // Numbers start at 10, so a renderer index cannot be mistaken for the supervisor's 0 or 1: the
    // first light gets 10, the second 11.
    int AddLight(ZRLight*) override { return nextIndex++; }
    void UpdateLight(int index, ZRLight* light) override
    {
        // The colour is copied at the time of the call, because the light object is changed again
        // later.
        updates.push_back({index, {light->color[0], light->color[1], light->color[2]}});
    }
    struct Update {
        int index;
        std::array<float, 3> color;
    };
    std::vector<Update> updates;
    int nextIndex = 10;
};

void* InstantiateLightRecorder(void*) { return static_cast<ZRGL*>(new LightRecorder); }
DriverInfo g_lightDriverInfo = {"Light ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                InstantiateLightRecorder, DestroyTargetRenderer, nullptr};

TEST_F(BackgroundTest, LightOneTakesTheFogColourAndGetsItsOwnBack)
{
    // MakeSupervisor is not used here, as it would select the plain target renderer without the
    // light record.
    m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
    static DriverInfo* records[] = {&g_lightDriverInfo, nullptr};
    m_sup->RegisterDrivers(records, nullptr);
    ASSERT_TRUE(m_sup->SetVideoDriver(&g_lightDriverInfo));
    auto* gl = static_cast<LightRecorder*>(m_sup->GetDirectVideoDriver());
    ZRLight zero, one;
    one.color[0] = 0.9f;
    one.color[1] = 0.8f;
    one.color[2] = 0.7f;
    // The order matters: the light added second gets supervisor index 1, the one that takes the
    // fog colour.
    m_sup->AddLight(&zero);
    m_sup->AddLight(&one);
    ASSERT_EQ(m_sup->GetLight(1), &one);

    SetSectorBackground(5, 0);  // its fog colour is (0.2, 0.3, 0.4)
    ASSERT_NE(GetSectorBackground(), nullptr);
    EXPECT_FLOAT_EQ(one.color[0], 0.2f);
    EXPECT_FLOAT_EQ(one.color[2], 0.4f);
    ASSERT_FALSE(gl->updates.empty());
    EXPECT_EQ(gl->updates.back().index, 11);  // the renderer's index of light 1
    EXPECT_FLOAT_EQ(gl->updates.back().color[1], 0.3f);
    EXPECT_FLOAT_EQ(zero.color[0], 1.0f);  // light 0 is left alone

    ClearSectorBackground();
    EXPECT_FLOAT_EQ(one.color[0], 0.9f);
    EXPECT_FLOAT_EQ(one.color[1], 0.8f);
    EXPECT_FLOAT_EQ(one.color[2], 0.7f);
    EXPECT_FLOAT_EQ(gl->updates.back().color[0], 0.9f);
    // Both lights are locals and the supervisor lives on until TearDown, so they must be taken out
    // before they go out of scope.
    m_sup->RemoveLight(&one);
    m_sup->RemoveLight(&zero);
}

// Without a supervisor or render targets, this isolates the fog particle setting. The background
// must also still be posted in list 4 after the changes.
TEST_F(BackgroundTest, FogBlobSettingIsFollowed)
{
    SetSectorBackground(5, 0);  // works without a supervisor too
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->fogBlobs, 0);
    m_fogBlobs = 1;
    bg->CheckSettings();
    EXPECT_EQ(bg->fogBlobs, 1);
    m_fogBlobs = 0;
    bg->CheckSettings();
    EXPECT_EQ(bg->fogBlobs, 0);
    EXPECT_EQ(bg->m_post, 4);
}

namespace {

// A renderer that logs the calls of a cube bake as text, with its own light table.
class BakeRenderer : public TargetRenderer {
public:
    // Finds the face by comparing the renderer texture with the six global targets, so the log
    // shows face numbers. A null target is logged as the screen, and an unknown one as -1.
    void SetRenderTarget(ZRGLTexture* target, int) override
    {
        int face = -1;
        for (int f = 0; f < 6; ++f)
            if (BackgroundRenderTargets[f] && BackgroundRenderTargets[f]->m_texture == target)
                face = f;
        log.push_back(target ? "target " + std::to_string(face) : "screen");
    }
    int CLS(int mask) override
    {
        log.push_back("cls " + std::to_string(mask));
        return 1;
    }
    int BeginScene() override
    {
        log.push_back("begin");
        return 1;
    }
    void EndScene() override { log.push_back("end"); }
    void SetCamera(ZRGL_RenderEyeTypes eye, gvector* p, gvector* d, gvector* u) override
    {
        // Stores copies of the vectors behind the pointers, so each record keeps the values of its
        // own call.
        cameras.push_back({int(eye), *p, *d, *u});
    }
    // Reports a light at index 1 only, the one the bake takes out and puts back.
    ZRLight* GetLight(int index) override { return index == 1 ? light1 : nullptr; }
    void RemoveLight(int index) override { log.push_back("remove light " + std::to_string(index)); }
    int AddLight(ZRLight* light) override
    {
        // Other lights are left out of the log, which would otherwise no longer match the expected
        // sequence.
        if (light == light1)
            log.push_back("add light 1");
        return 0;
    }
    struct Camera {
        int eye;
        gvector position, direction, up;
    };
    std::vector<std::string> log;
    std::vector<Camera> cameras;
    ZRLight* light1 = nullptr;
};

void* InstantiateBakeRenderer(void*) { return static_cast<ZRGL*>(new BakeRenderer); }
DriverInfo g_bakeDriverInfo = {"Bake ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                               InstantiateBakeRenderer, DestroyTargetRenderer, nullptr};

// An element that writes its calls into the renderer's log.
class LoggedElement : public ZR3DObject {
public:
    LoggedElement(BakeRenderer* r, std::string n) : gl(r), tag(std::move(n)) {}
    void Update(float) override
    {
        // The suffix records whether the supervisor's cube capture flag was up during this very
        // call.
        gl->log.push_back(tag + " update" + (g_supervisor->IsCubeCapture() ? " capture" : ""));
    }
    void Animate(float) override { gl->log.push_back(tag + " animate"); }
    void Render(ZRGL*, int pass) override { gl->log.push_back(tag + " render " + std::to_string(pass)); }
    BakeRenderer* gl;
    std::string tag;
};

}  // namespace

// Compares the whole sequence of renderer calls in a bake, then checks that cameras, field of
// view, clip distance and fog are back as before, and last what is left to draw live.
TEST_F(BackgroundTest, BakeDrawsTheHighPrioritiesIntoTheSixFaces)
{
    m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
    static DriverInfo* records[] = {&g_bakeDriverInfo, nullptr};
    m_sup->RegisterDrivers(records, nullptr);
    ASSERT_TRUE(m_sup->SetVideoDriver(&g_bakeDriverInfo));
    auto* gl = static_cast<BakeRenderer*>(m_sup->GetDirectVideoDriver());
    ZRLight renderLight;
    gl->light1 = &renderLight;

    m_quality = 2;
    Background bg(0, 0);
    ASSERT_NE(BackgroundRenderTargets[5], nullptr);
    // Priorities on both sides of the limit: a bake at quality 2 takes those above 2, so 3 goes
    // into the cube while 0 and 2 are drawn live.
    for (int p : {0, 2, 3})
        bg.elements.push_back({new LoggedElement(gl, "p" + std::to_string(p)), p});
    // Unusual values for camera, field of view, clip distance and fog, so that a missing restore
    // shows up in the checks after the bake.
    const gvector eye{5, 6, 7}, look{0, 0, 1}, up{0, 1, 0};
    for (int e = 0; e < 3; ++e)
        m_sup->SetCamera(ZRGL_RenderEyeTypes(e), &eye, &look, &up);
    m_sup->SetFOV(70);
    m_sup->SetFarZClip(20000);
    m_sup->FogColor(gcolor(0.1f, 0.2f, 0.3f, 1));
    m_sup->FogEnd(900);
    m_sup->FogEnable(1);
    // The setup has already caused renderer calls; the comparison must start from an empty log.
    gl->log.clear();
    gl->cameras.clear();

    bg.RenderCubeMap(2, true);

    // Light 1 out, then per face its target, a clear, the faces' cameras, and the element of
    // priority 3 alone: updated under the capture flag, then pass 0 and pass 1.
    std::vector<std::string> expected = {"remove light 1"};
    for (int f = 0; f < 6; ++f) {
        // The plain word target is a placeholder, replaced below by the text with the face number,
        // such as target 4.
        for (const char* s : {"target", "cls 3", "begin", "p3 update capture", "p3 animate", "p3 render 0",
                              "p3 render 1", "end"})
            expected.push_back(std::string(s) == "target" ? "target " + std::to_string(f) : s);
    }
    expected.push_back("screen");
    expected.push_back("add light 1");
    EXPECT_EQ(gl->log, expected);
    // Three cameras a face at the origin along the face table, then the saved ones back.
    const gvector dirs[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    // Faces 0 and 1 look straight up and down, so their up vector must lie along z; (0, 1, 0)
    // would be parallel to the view.
    const gvector ups[6] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    // Six faces with three eyes make 18 calls, and restoring the three saved cameras brings them
    // to 21. Index 18 is thus the first restored one.
    ASSERT_EQ(gl->cameras.size(), 21u);
    for (int f = 0; f < 6; ++f) {
        for (int e = 0; e < 3; ++e) {
            const BakeRenderer::Camera& c = gl->cameras[size_t(3 * f + e)];
            EXPECT_EQ(c.eye, e);
            EXPECT_EQ(c.position.x, 0);
            EXPECT_EQ(c.direction.x, dirs[f].x);
            EXPECT_EQ(c.direction.y, dirs[f].y);
            EXPECT_EQ(c.direction.z, dirs[f].z);
            EXPECT_EQ(c.up.y, ups[f].y);
            EXPECT_EQ(c.up.z, ups[f].z);
        }
    }
    EXPECT_EQ(gl->cameras[18].position.y, 6);
    EXPECT_EQ(m_sup->GetCameraRecord(0).position.z, 7);
    EXPECT_FLOAT_EQ(m_sup->GetFOV(), 70);
    EXPECT_FLOAT_EQ(m_sup->GetFarZClip(), 20000);
    EXPECT_EQ(m_sup->IsFogEnabled(), 1);
    EXPECT_FLOAT_EQ(m_sup->GetFogEnd(), 900);
    EXPECT_FLOAT_EQ(m_sup->GetFogColor().g, 0.2f);
    EXPECT_EQ(m_sup->IsCubeCapture(), 0);

    // The cube sky box exists now and shows the six targets; live: it, then priorities 0 and 2.
    ASSERT_NE(bg.cubeSkyBox, nullptr);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(bg.cubeSkyBox->faces[f]->material->textures[0], BackgroundRenderTargets[f]);
    delete bg.stormBackground;  // no storm sky drawn over everything
    // Cleared so the background is not left with a pointer to the deleted object.
    bg.stormBackground = nullptr;
    gl->log.clear();
    bg.Render(gl, 0);
    // The cube sky box is drawn too, but it is no LoggedElement and so leaves no line here.
    const std::vector<std::string> live = {"p0 render 0", "p2 render 0"};
    EXPECT_EQ(gl->log, live);

    // Quality 5 bakes only priorities 6 and above: none here, so nothing is drawn.
    gl->log.clear();
    m_quality = 5;
    bg.CheckSettings();
    EXPECT_EQ(bg.quality, 5);
    // Remaking the targets and the bake may log other calls, so only lines with a render are ruled
    // out.
    for (const std::string& line : gl->log)
        EXPECT_EQ(line.find("render"), std::string::npos) << line;
    EXPECT_EQ(BackgroundTargetSize, 1024);
}

// Uses a small effect database and its own script to follow storm particles, light effects and the
// storm sky through a whole storm, including a switch of the particle setting in the middle.
TEST_F(BackgroundTest, StormDebrisAndLightEffectsFollowTheStorm)
{
    const char effects[] = "FXMat \"StormPuff\" {\n\tInner = \"10\" ;\n}\n";
    InsertMediaFile("dat/stormtest.dat", effects, sizeof(effects) - 1);
    FXInfoDatabase db;
    ASSERT_EQ(db.Load("dat/stormtest.dat"), 1);
    // The global points at a local database, so it is set back to null before the function ends.
    g_fxInfoDatabase = &db;
    const char script[] = R"(
return {
  { type = "Fog", fogcolor = gvector(0.2, 0.3, 0.4), fogstart = 100, fogend = 900 },
  { type = "StormFog", fogcolor = gvector(0.5, 0.5, 0.6), fogstart = 10, fogend = 300 },
  { type = "StormDebris", name = "StormPuff", numdebris = 6 },
  { type = "LightEffect", name = "NoSuchEffect", position = gvector(1, 2, 3) },
  { type = "StormBackground", fxmat = "" },
  { type = "StormBackground", fxmat = "second" },
}
)";
    // Registered under the same name as the fixture's script, so the next build reads this
    // definition. TearDown removes it by that name.
    InsertMediaFile("lua/backgrounds.lua", script, sizeof(script) - 1);
    ASSERT_NE(MakeSupervisor(), nullptr);
    // Must be on before the storm starts: with this setting off, the storm has no particle fields,
    // as the second half of the test shows.
    m_fogBlobs = 1;
    SetSectorBackground(9, 0);
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);
    // The effect name is not in the database, yet the light effect is still made and holds its
    // position.
    ASSERT_EQ(bg->lightEffects.size(), 1u);
    EXPECT_FLOAT_EQ(bg->lightEffects[0]->position.z, 3);
    ASSERT_NE(bg->stormBackground, nullptr);
    EXPECT_EQ(bg->stormBackground->listName, std::string(""));  // the first one only
    // The fog is on: light effects off, the storm sky holds the fog colour opaque.
    EXPECT_FLOAT_EQ(bg->lightEffects[0]->intensity, 0);
    EXPECT_FLOAT_EQ(bg->stormBackground->faces[0]->material->diffuse.a, 1);

    bg->StartStormFX(false);
    ASSERT_NE(bg->stormDebris[0].field, nullptr);
    EXPECT_EQ(bg->stormDebris[0].field->m_post, 1);
    // The cast relies on StormPuff being defined as an FXMat, which makes the field's objects
    // nebula particles.
    auto* puff = static_cast<FXNebulaParticleObject*>(bg->stormDebris[0].field->objects[0]);
    // Particles begin fully transparent and fade in with the storm; after ten seconds all four
    // channels are 1.
    EXPECT_FLOAT_EQ(puff->colour[3], 0);
    EXPECT_FLOAT_EQ(m_sup->GetStormAmbient()[2], 0.2f);
    for (int i = 0; i < 10; ++i)
        bg->Animate(1.0f);
    EXPECT_EQ(bg->stormPhase, 0);
    EXPECT_EQ(bg->stormActive, 1);
    for (float c : puff->colour)
        EXPECT_FLOAT_EQ(c, 1);
    EXPECT_FLOAT_EQ(bg->lightEffects[0]->intensity, 0);
    EXPECT_FLOAT_EQ(bg->stormBackground->faces[0]->material->diffuse.r, 0.5f);

    // Fog particles off during the storm delete the storm fields; on again makes them anew.
    m_fogBlobs = 0;
    // The storm itself goes on; only its fields follow the setting. Switching it back on must also
    // post the new field again, in list 1.
    bg->CheckSettings();
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);
    m_fogBlobs = 1;
    bg->CheckSettings();
    ASSERT_NE(bg->stormDebris[0].field, nullptr);
    EXPECT_EQ(bg->stormDebris[0].field->m_post, 1);

    // Out at once, without fog of its own: fog off, light effects on, storm sky clear.
    bg->SetFogInfo(bg->fogColor, 0, 0);
    bg->StopStormFX(true);
    EXPECT_EQ(bg->stormDebris[0].field, nullptr);
    EXPECT_EQ(m_sup->IsFogEnabled(), 0);
    EXPECT_FLOAT_EQ(bg->lightEffects[0]->intensity, 1);
    EXPECT_FLOAT_EQ(bg->stormBackground->faces[0]->material->diffuse.a, 0);
    EXPECT_FLOAT_EQ(m_sup->GetStormAmbient()[2], 0);
    // The background goes before the effect database pointer is cleared and before the sprite
    // batch is destroyed.
    ClearSectorBackground();
    g_fxInfoDatabase = nullptr;
    // TearDown only knows the two Lua files, so this test removes its own data file.
    RemoveMediaFile("dat/stormtest.dat");
    DestroyParticleSpriteBatch();
}

// Covers two load rules: the script's ambient colour is also recorded as the background ambient,
// and debris counts outside the range 0 to 10000 are cut to it with a log line.
TEST_F(BackgroundTest, ActivationRecordsTheBaseAmbientAndCountsAreClamped)
{
    const char script[] = R"(
return {
  { type = "AmbientLight", color = gvector(0.1, 0.2, 0.3) },
  { type = "Debris", name = "x", numdebris = -4 },
  { type = "StormDebris", name = "y", numdebris = 100000000 },
}
)";
    InsertMediaFile("lua/backgrounds.lua", script, sizeof(script) - 1);
    ASSERT_NE(MakeSupervisor(), nullptr);
    struct Capture : GameLog {
        void Write(const char* text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } capture;
    GameLog* previous = SetGameLog(&capture);
    SetSectorBackground(3, 0);
    // The log is needed only while the definition loads, and putting it back here keeps later
    // messages out of the count.
    SetGameLog(previous);
    Background* bg = GetSectorBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_FLOAT_EQ(m_sup->GetBackgroundAmbient()[1], 0.2f);
    EXPECT_FLOAT_EQ(m_sup->GetAmbientColor()[2], 0.3f);
    ASSERT_EQ(bg->debrisFields.size(), 1u);
    // -4 becomes 0, and the field is still made, just with nothing in it.
    EXPECT_EQ(bg->debrisFields[0]->count, 0u);
    EXPECT_EQ(bg->stormDebris[0].count, 10000);
    // Each line that mentions the key adds 1, so the expected 2 means one message for each clamped
    // count.
    int clamped = 0;
    for (const std::string& l : capture.lines)
        clamped += l.find("numdebris") != std::string::npos;
    EXPECT_EQ(clamped, 2);
}
