// The scripts' table radar against a radar model over a small world (own node 1, the viewer at
// the origin looking down +z): the AWACS forms with their error line and type error, the
// selection by id, by object and by screen point, the friendly status and the blip types it
// gives, occlusion, and the HUD setters.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/tests/luatablestest.h"
#include "client/engine/oelua.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

constexpr uint16_t kOwn = 1;
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// An object answering command 86 (targetable) and 105 (its sighter) when set (-1: silent).
class RadarLuaObject : public Object {
public:
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code == 86 && targetable >= 0) {
            *va_arg(args, int32_t*) = targetable;
            return 1;
        }
        if (code == 105 && sighter >= 0) {
            *va_arg(args, uint32_t*) = uint32_t(sighter);
            return 1;
        }
        return 0;
    }
    int32_t targetable = 1;
    int64_t sighter = -1;
};

struct RadarLua : ::testing::Test {
    WidgetTempDir dir;
    QuietLog quiet;
    CaptureSupervisor sup;
    ObjectEngine engine;
    std::unique_ptr<RadarModel> radar;
    lua_State* L = nullptr;

    void SetUp() override
    {
        // The model's label font comes with the widgets' sample content.
        if (!dir.MakeSampleContent()) GTEST_SKIP() << "the sample content needs python3-pil";
        engine.SetNodeID(kOwn);
        SetObjectEngine(&engine);
        radar = std::make_unique<RadarModel>();
        radar->SetViewpoint({0, 0, 0}, kIdentity);
        // The base ranges, clear skies and a fresh grace clock, whatever ran before.
        g_radarBaseRange = 5000.0f;
        g_radarFogRange = g_radarStormRange = 500.0f;
        g_radarStorm = 0;
        g_radarGraceClock = 0;
        L = luaL_newstate();
        luaL_openlibs(L);
        g_luaState = L;
        Luna<LuaOEObject>::Register(L);
        RegisterClientLuaTable(L, "radar");
        Lua("events = 0\nfunction ProcessEvent(name) if name == 'TARGET_CHANGED' then events = events + 1 end end\n");
    }
    void TearDown() override
    {
        if (L) {
            lua_close(L);
            g_luaState = nullptr;
        }
        radar.reset();
        engine.Clear();
        SetObjectEngine(nullptr);
    }

    // Runs a chunk; its error text, or "" when it ran.
    std::string Run(const std::string& code)
    {
        if (luaL_dostring(L, code.c_str()) == 0) return "";
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return e;
    }
    void Lua(const std::string& code) { ASSERT_EQ(Run(code), ""); }
    // The chunk's results as text, separated by spaces.
    std::string Results(const std::string& code)
    {
        const int top = lua_gettop(L);
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, top);
            return e;
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); i++) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += (out.empty() ? "" : " ") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }
    int Events()
    {
        lua_getglobal(L, "events");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    RadarLuaObject* Add(uint16_t node, uint16_t id, int classId, int family, gvector position)
    {
        auto* o = new RadarLuaObject;
        o->SetID(MakeID(node, id));
        o->classType = classId;
        o->genericType = family;
        o->position = position;
        o->shape.radius = 5.0f;
        EXPECT_TRUE(engine.AddObject(o, false));
        return o;
    }
    // Sets the global name to an OEObject handle of the object.
    void Handle(const char* name, Object* o)
    {
        PushOEObject(L, o);
        lua_setglobal(L, name);
    }
};

}  // namespace

TEST_F(RadarLua, AddAWACSTakesIdsOrObjectsAndFilesTheOwnNodeAsThePlayersRanges)
{
    Handle("ship", Add(3, 9, 1, 1, {0, 0, 100}));
    struct Case {
        const char* call;
        uint32_t key;  // 0: no entry is made
        AwacsEntry entry;
    };
    const Case cases[] = {
        {"radar.AddAWACS(2, 5, 100, 6000, 600, 700)", MakeID(2, 5), {100, 6000, 600, 700}},
        // An object of the own node stands for the player's own ranges.
        {"radar.AddAWACS(1, 7, 50, 7000, 800, 900)", MakeID(kOwn, 0), {50, 7000, 800, 900}},
        {"radar.AddAWACS(ship, 10, 8000, 1000, 1100)", MakeID(3, 9), {10, 8000, 1000, 1100}},
        // Any other mix does nothing.
        {"radar.AddAWACS(2, 6, 100, 6000, 600)", 0, {}},
        {"radar.AddAWACS(2, 6, 100, 6000, 600, 'x')", 0, {}},
        {"radar.AddAWACS(ship, 10, 8000, 1000)", 0, {}},
        {"radar.AddAWACS('2', 6, 1, 2, 3, 4)", 0, {}},
        {"radar.AddAWACS(OEObject(), 1, 2, 3, 4)", 0, {}},
    };
    size_t entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Lua(c.call);
        if (c.key) {
            entries++;
            ASSERT_EQ(radar->m_awacs.count(c.key), 1u);
            const AwacsEntry& e = radar->m_awacs[c.key];
            EXPECT_EQ(e.reach2, c.entry.reach2);
            EXPECT_EQ(e.normal, c.entry.normal);
            EXPECT_EQ(e.fog, c.entry.fog);
            EXPECT_EQ(e.storm, c.entry.storm);
        }
        EXPECT_EQ(radar->m_awacs.size(), entries);
    }
    EXPECT_EQ(radar->m_awacs.count(MakeID(kOwn, 7)), 0u);
    EXPECT_FLOAT_EQ(radar->GetRadarRange(), 7000.0f);

    // A nil or missing first argument: the line on standard output, nothing else.
    for (const char* call : {"radar.AddAWACS()", "radar.AddAWACS(nil, 1, 2, 3, 4)"}) {
        testing::internal::CaptureStdout();
        Lua(call);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Err: AddAWACS got nil first arg; called by old lua?\n")
            << call;
    }
    EXPECT_EQ(radar->m_awacs.size(), entries);
    // Another userdata: the type error naming OEObject.
    EXPECT_NE(Run("radar.AddAWACS(io.stdout, 1, 2, 3, 4)").find("OEObject expected"), std::string::npos);
    EXPECT_EQ(radar->m_awacs.size(), entries);
}

TEST_F(RadarLua, RemoveAndClearAWACS)
{
    RadarLuaObject* ship = Add(4, 2, 1, 1, {0, 0, 50});
    ship->sighter = MakeID(2, 5);
    Lua("radar.AddAWACS(2, 5, 100, 6000, 600, 700) radar.AddAWACS(2, 6, 100, 6000, 600, 700)");
    radar->m_sightedBy[MakeID(2, 5)] = {ship->GetID()};
    Lua("radar.RemoveAWACS('2', 5) radar.RemoveAWACS(2)");
    EXPECT_EQ(radar->m_awacs.size(), 2u);
    Lua("radar.RemoveAWACS(2, 5)");
    EXPECT_EQ(radar->m_awacs.count(MakeID(2, 5)), 0u);
    EXPECT_EQ(radar->m_sightedBy.size(), 0u);
    radar->m_sightedBy[MakeID(2, 6)] = {ship->GetID()};
    Lua("radar.ClearAWACS(true)");
    EXPECT_TRUE(radar->m_awacs.empty());
    EXPECT_TRUE(radar->m_sightedBy.empty());
}

TEST_F(RadarLua, SelectionByIdObjectOrNothingAndItsReadBack)
{
    RadarLuaObject* rock = Add(2, 5, 0, 0, {0, 0, 100});
    RadarLuaObject* other = Add(3, 8, 0, 0, {10, 0, 100});
    Handle("other", other);
    EXPECT_EQ(Results("return radar.GetRadarSelectionID()"), "");

    Lua("radar.SetRadarSelection(2, 5)");
    EXPECT_EQ(radar->GetTarget(), rock->GetID());
    EXPECT_EQ(Results("return radar.GetRadarSelectionID()"), "2 5");
    Lua("radar.SetRadarSelection(other)");
    EXPECT_EQ(radar->GetTarget(), other->GetID());
    // Anything else leaves the selection alone; another userdata is a type error.
    Lua("radar.SetRadarSelection('2', 5) radar.SetRadarSelection(2) radar.SetRadarSelection(true)");
    EXPECT_EQ(radar->GetTarget(), other->GetID());
    EXPECT_NE(Run("radar.SetRadarSelection(io.stdout)").find("OEObject expected"), std::string::npos);
    EXPECT_EQ(radar->GetTarget(), other->GetID());
    Lua("radar.SetRadarSelection()");
    EXPECT_EQ(radar->GetTarget(), 0u);
    EXPECT_EQ(Events(), 3);

    // A target that stops being valid is let go into the grace and reads back as nothing.
    Lua("radar.SetRadarSelection(2, 5)");
    rock->targetable = 0;
    EXPECT_EQ(Results("return radar.GetRadarSelectionID()"), "");
    EXPECT_EQ(radar->GetTarget(), 0u);
    EXPECT_EQ(radar->GetPreviousTarget(), rock->GetID());
    EXPECT_FLOAT_EQ(radar->m_targetGrace, 2.0f);
}

TEST_F(RadarLua, SelectionByScreenPoint)
{
    const gvector origin(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
    sup->SetCamera(ZRGL_RenderEyeTypes(0), &origin, &forward, &up);
    // Nothing there: false.
    EXPECT_EQ(Results("return radar.SetRadarSelectionByPoint(0.5, 0.5, 'RadarNextFront')"), "false");
    // A player ship that names no sighter (the search passes it), within its grace: found
    // and valid (2), so true, but not selected.
    RadarLuaObject* ship = Add(3, 4, 1, 1, {0, 0, 60});
    EXPECT_EQ(Results("return radar.SetRadarSelectionByPoint(0.5, 0.5, 'RadarNextFront')"), "true");
    EXPECT_EQ(radar->GetTarget(), 0u);
    ship->sighter = MakeID(kOwn, 0);
    EXPECT_EQ(Results("return radar.SetRadarSelectionByPoint(0.5, 0.5, 'RadarNextFront')"), "true");
    EXPECT_EQ(radar->GetTarget(), ship->GetID());
    EXPECT_EQ(Results("return radar.SetRadarSelectionByPoint(0.5)"), "false");
}

TEST_F(RadarLua, FriendlyStatusFlagsAndTheBlipTypesTheyGive)
{
    struct Case {
        const char* args;  // node 5's arguments after the node
        int status, flags;
        int type;  // the ship's blip type
    };
    const Case cases[] = {
        {"false, 0, 0", 0, 0, 5},  {"false, 1, 0", 1, 0, 22}, {"false, 2, 0", 2, 0, 23},
        {"false, 3, 0", 3, 0, 4},  {"false, 3, 7", 3, 1, 7},  {"true, 3, 0", 3, 2, 8},
        {"true, 1, 1", 1, 3, 8},   {"nil, 9, 0", 9, 0, 5},
    };
    RadarLuaObject* ship = Add(5, 1, 1, 1, {0, 0, 100});
    ship->sighter = MakeID(kOwn, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Lua(std::string("radar.SetFriendlyStatus(5, ") + c.args + ")");
        ASSERT_EQ(radar->m_friendly.count(5), 1u);
        EXPECT_EQ(radar->m_friendly[5].status, c.status);
        EXPECT_EQ(radar->m_friendly[5].flags, c.flags);
        gvector d;
        float intensity = 0;
        EXPECT_EQ(radar->ClassifyBlip(ship, radar->GetRadarRange(), &d, &intensity), c.type);
    }
    Lua("radar.SetFriendlyStatus(5, true, -1, 1)");
    EXPECT_EQ(radar->m_friendly.count(5), 0u);
    Lua("radar.SetFriendlyStatus(6, false, 1, 0) radar.SetFriendlyStatus(7, false, 2, 0) radar.ClearFriendlyStatus()");
    EXPECT_TRUE(radar->m_friendly.empty());
}

TEST_F(RadarLua, OcclusionIsTheSighterOfAnObjectInTheWorld)
{
    RadarLuaObject* unseen = Add(2, 1, 1, 1, {0, 0, 10});
    unseen->sighter = 0;
    RadarLuaObject* seen = Add(2, 2, 1, 1, {0, 0, 10});
    seen->sighter = MakeID(kOwn, 0);
    Add(2, 3, 0, 0, {0, 0, 10});  // does not answer
    RadarLuaObject* gone = Add(2, 4, 1, 1, {0, 0, 10});
    gone->sighter = MakeID(kOwn, 0);
    gone->valid = 0;
    const std::pair<const char*, const char*> cases[] = {
        {"2, 1", "true"}, {"2, 2", "false"}, {"2, 3", "false"}, {"2, 4", "true"},
        {"2, 9", "true"}, {"'2', 2", "true"}, {"2", "true"},
    };
    for (const auto& [args, want] : cases)
        EXPECT_EQ(Results(std::string("return radar.IsObjectOccluded(") + args + ")"), want) << args;
    gone->valid = 1;  // the engine takes only objects in the world out of it
}

TEST_F(RadarLua, HUDSettersAndSwitches)
{
    Lua("radar.SetAimDirIconSize(40) radar.SetWormholeIconSize(24) radar.SetNavpointFontHeight(20)"
        " radar.SetNavDestinationArrowIconSize(12)");
    EXPECT_EQ(g_radarAimDirIconSize, 40.0f);
    EXPECT_EQ(g_radarWormholeIconSize, 24.0f);
    EXPECT_EQ(g_radarNavFontHeight, 20.0f);
    EXPECT_EQ(g_radarDestArrowSize, 12.0f);
    // Not numbers: unchanged.
    Lua("radar.SetAimDirIconSize('50') radar.SetWormholeIconSize() radar.SetNavpointFontHeight(nil)"
        " radar.SetNavDestinationArrowIconSize({})");
    EXPECT_EQ(g_radarAimDirIconSize, 40.0f);
    EXPECT_EQ(g_radarWormholeIconSize, 24.0f);
    EXPECT_EQ(g_radarNavFontHeight, 20.0f);
    EXPECT_EQ(g_radarDestArrowSize, 12.0f);
    g_radarAimDirIconSize = g_radarWormholeIconSize = 32.0f;
    g_radarNavFontHeight = 18.0f;
    g_radarDestArrowSize = 16.0f;

    // The destination arrows: kinds and names.
    const std::string longName(80, 'n');
    struct Arrow {
        std::string args;
        int type;
        std::string name;
    };
    const Arrow arrows[] = {
        {"2, 'Home'", 12, "Home"}, {"1, 'Hole'", 21, "Hole"}, {"5", 13, ""}, {"-1, 'x'", 13, "x"},
        {"0, 'Zero'", 0, "Zero"}, {"", 0, ""}, {"2, '" + longName + "'", 12, longName.substr(0, 63)},
    };
    for (const Arrow& a : arrows) {
        radar->m_arrowClock = 3.0f;
        Lua("radar.SetDestArrows(" + a.args + ")");
        EXPECT_EQ(radar->m_destArrowType, a.type) << a.args;
        EXPECT_EQ(std::string(radar->m_destName), a.name) << a.args;
        EXPECT_EQ(radar->m_arrowClock, 0.0f);
    }

    // The aim icon's colour as given, its flags by the mode's first character.
    const std::pair<const char*, uint32_t> modes[] = {
        {", '+'", 15}, {", '*add'", 45}, {", '&'", 8205}, {", '-'", 12}, {"", 12}, {", 7", 12}};
    for (const auto& [mode, flags] : modes) {
        Lua(std::string("radar.SetAimDirIconColor(0.25, 0.5, 0.75, 0.125") + mode + ")");
        ASSERT_NE(radar->m_aimMaterial, nullptr);
        EXPECT_EQ(radar->m_aimMaterial->flags, flags) << mode;
        const gcolor& c = radar->m_aimMaterial->diffuse;
        EXPECT_EQ(c.r, 0.25f);
        EXPECT_EQ(c.g, 0.5f);
        EXPECT_EQ(c.b, 0.75f);
        EXPECT_EQ(c.a, 0.125f);
    }
    // The aim icon's image: one that does not load changes nothing.
    ZRTexture* before = radar->m_aimMaterial->textures[0];
    Lua("radar.SetAimDirIcon('images/no_such_icon.png') radar.SetAimDirIcon(5)");
    EXPECT_EQ(radar->m_aimMaterial->textures[0], before);
    Lua("radar.SetAimDirIcon('images/int_mouse_pointer.png')");
    ASSERT_NE(radar->m_aimMaterial->textures[0], nullptr);
    EXPECT_STREQ(radar->m_aimMaterial->textures[0]->m_name, "images/int_mouse_pointer.png");
    // No HUD icons without an effect database: nothing happens at any index.
    Lua("radar.SetHUDIcon(0, 'images/int_mouse_pointer.png') radar.SetHUDIcon(-1, 'x') radar.SetHUDIcon(0)");

    // The selection colour: divided by 255, alpha kept.
    radar->m_selMaterial->diffuse.a = 0.5f;
    Lua("radar.SetSelColor(255, 128, 0)");
    const gcolor& sel = radar->m_selMaterial->diffuse;
    EXPECT_FLOAT_EQ(sel.r, 1.0f);
    EXPECT_NEAR(sel.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(sel.b, 0.0f);
    EXPECT_FLOAT_EQ(sel.a, 0.5f);

    // The switches, the viewport and the nearest distance.
    EXPECT_EQ(radar->m_radarShown, 0);
    Lua("radar.ShowRadar()");
    EXPECT_EQ(radar->m_radarShown, 1);
    Lua("radar.HideRadar()");
    EXPECT_EQ(radar->m_radarShown, 0);
    Lua("radar.Hide3000mNavpoint()");
    EXPECT_EQ(radar->m_showNavPoint3000, 0);
    Lua("radar.Show3000mNavpoint()");
    EXPECT_EQ(radar->m_showNavPoint3000, 1);
    Lua("radar.SetViewport(0.1, 0.2, 0.5, 0.25)");
    EXPECT_EQ(std::vector<float>(radar->m_viewport, radar->m_viewport + 4), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.25f}));
    EXPECT_EQ(Results("return radar.GetNearestObjectDistance()"), "-1");
    radar->m_nearestDistance = 1234.5f;
    EXPECT_EQ(Results("return radar.GetNearestObjectDistance()"), "1234.5");
    radar.reset();
    EXPECT_EQ(Results("return radar.GetNearestObjectDistance()"), "");
}

// The HUD icons from the sample effects, with a fourth row in the "navicons" list: only the
// first three can take a new image, and one that does not load changes nothing.
TEST(RadarLuaSampleHUD, SetHUDIconReachesOnlyTheFirstThreeIcons)
{
    WidgetTempDir dir;
    if (!dir.MakeSampleContent() || system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the sample content needs python3-pil and sox";
    ASSERT_TRUE(dir.RunPart("20-effects.sh"));
    ASSERT_TRUE(dir.RunPart("66-radarhud.sh"));
    {
        std::FILE* f = std::fopen("dat/effects.dat", "rb");
        ASSERT_NE(f, nullptr);
        std::string text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        const std::string row = "\t- \"HUD_NavIcon_Station\" ;\n";
        const size_t at = text.find(row);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + row.size(), "\t- \"HUD_NavIcon_Wormhole\" ;\n");
        f = std::fopen("dat/effects.dat", "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    QuietLog quiet;
    CaptureSupervisor sup;
    FXInfoDatabase db;
    ASSERT_EQ(db.Load("dat/effects.dat"), 1);
    g_fxInfoDatabase = &db;
    {
        FXManager manager;
        g_fxManager = &manager;
        {
            RadarModel radar;
            ASSERT_EQ(radar.m_hudIcons.size(), 4u);
            ASSERT_EQ(radar.m_hudIconCount, 3);
            auto texture = [&](int i) { return radar.m_hudIcons[size_t(i)]->m_material->textures[0]; };
            ZRTexture* before[4] = {texture(0), texture(1), texture(2), texture(3)};
            lua_State* L = luaL_newstate();
            RegisterClientLuaTable(L, "radar");
            const char* image = "images/int_mouse_pointer.png";
            ASSERT_EQ(luaL_dostring(L, (std::string("radar.SetHUDIcon(3, '") + image + "') radar.SetHUDIcon(-1, '" +
                                        image + "') radar.SetHUDIcon(2, 'images/no_such.png') radar.SetHUDIcon(1)")
                                           .c_str()),
                      0);
            for (int i = 0; i < 4; i++) EXPECT_EQ(texture(i), before[i]) << i;
            ASSERT_EQ(luaL_dostring(L, (std::string("radar.SetHUDIcon(2.7, '") + image + "')").c_str()), 0);
            ASSERT_NE(texture(2), nullptr);
            EXPECT_STREQ(texture(2)->m_name, image);
            EXPECT_EQ(texture(0), before[0]);
            lua_close(L);
        }
        g_fxManager = nullptr;
    }
    g_fxInfoDatabase = nullptr;
}
