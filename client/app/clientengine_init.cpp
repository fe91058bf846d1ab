// ClientEngine::Init: the network client, the Lua state, the radar model, the object tables,
// the input callbacks, the main script and the key bindings.
#include <cstdio>
#include <cstring>

#include "addons/addonmanager.h"
#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "client/view/camera.h"
#include "client/engine/clientengine.h"
#include "client/data/clientengine_graphics.h"
#include "client/engine/clientengine_lua.h"
#include "client/lua/luatables.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/loop/gamecommands.h"
#include "client/view/hmd.h"
#include "client/loop/inputwiring.h"
#include "client/engine/inventorylua.h"
#include "client/data/interfacesize.h"
#include "client/loop/options.h"
#include "client/data/shiphooks.h"
#include "client/loop/gameloop.h"
#include "client/app/gamemain.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/ginput.h"
#include "input/inputmanager.h"
#include "items/inventoryitemmanager.h"
#include "oe/objectdef.h"
#include "oe/whxmobject.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/ship.h"
#include "oeobjects/zones.h"
#include "client/view/turret.h"
#include "radar/radarmodel.h"
#include "whxmnet/whxmclient.h"
#include "zr/kernel/inifile.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"

namespace {
const char kObjectTableScript[] = "lua/datagen/makeobjtable_direct.lua";
const char kMainScript[] = "kr/kr.lua";
const char kConfigFile[] = "config.ini";
// The type id of the built-in item definition "generalitem".
constexpr uint32_t kGeneralItemType = 0x95988F8Fu;
const char kSection[] = "Kestrune";

ZRGL* VideoDriver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

// The device callbacks: the first rebuilds the current background's cube targets, the second
// renders the background into them again (and in VR mode asks for a clear of the display).
void OnDeviceLost(void*)
{
    if (Background* bg = GetSectorBackground())
        bg->CreateCubeTargets();
}

void OnDeviceRestored(void*)
{
    if (Background* bg = GetSectorBackground())
        bg->RestoreCubeMap();
    if (g_vrMode)
        RequestHMDClear(VideoDriver());
}

// The preset the video driver recommends: its first option's choice when that option is
// "Visual Quality", else 0.
int RecommendedVisualQuality()
{
    ZRGL* gl = VideoDriver();
    DLLoptions* o = gl ? gl->GetOptions() : nullptr;
    if (o && o->options && o->numoptions > 0 && o->options[0].name && !strcmp(o->options[0].name, "Visual Quality"))
        return o->options[0].selected;
    return 0;
}

const char* QueryVideoDriver(const char* key)
{
    ZRGL* gl = VideoDriver();
    return gl ? gl->QueryInfo(key) : nullptr;
}

// Runs a script and drops whatever it left on the stack.
void RunScript(lua_State* L, const char* path)
{
    int top = lua_gettop(L);
    LuaRunFile(L, path);
    lua_settop(L, top);
}
}  // namespace

// Steps 1-7 of the object tables; ok becomes 0 when the window went away during a preload.
void ClientEngine::LoadObjectTables(int preload, int& ok)
{
    ObjectManager* om = GetObjectManager();
    SetClassDefs(*om);
    // What the ships read of the client: friendly fire, the collision-mesh display, turret types.
    ShipServices& ships = GetShipServices();
    ships.friendlyFire = &g_sFriendlyFire;
    ships.collisionMeshDisplay = g_startup.collisionDisplay;
    ships.objects = om;
    InstallShipHooks();
    InventoryItemManager* items = GetInventoryItemManager();
    RegisterInventoryItemKinds(*items);
    RunScript(m_lua, kObjectTableScript);
    LogPrintfLevel(1, "object tables loaded.\n");
    RegisterLuaZoneDef(*om);
    {
        DefinitionRecord header;
        header.name = "generalitem";
        header.className = "generalitem";
        header.genericType = "0";
        ParameterTable none;
        items->AddItemDef(header, none, kGeneralItemType);
    }
    if (preload) {
        om->LoadAllPrototypes();
        if (!GameMsgPump(0)) {
            ok = 0;
            return;
        }
        GetAddOnManager()->LoadAllPrototypes();
        if (!GameMsgPump(0)) {
            ok = 0;
            return;
        }
        items->LoadAllPrototypes();
        if (!GameMsgPump(0)) {
            ok = 0;
            return;
        }
    }
    char name[64];
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(name, sizeof(name), "ship_frigate_damage_%02d", i);
        if (ObjectDef* def = om->FindObjectDef(name)) def->LoadPrototype();
    }
}

int ClientEngine::Init(int preload)
{
    // 1. The network client, the networked objects' sender, the object engine's peer and step.
    m_net = CreateWHXMClient(m_loop, this, 1);
    SetPublishedNetworkClient(m_net);
    WHXMObject::SetEventClient(this);
    m_engine->SetPeer(m_net);
    m_engine->SetStep(kObjectStepMs);

    // 2. The Lua state, when the game routine has not made it.
    if (!m_lua) SetLuaState(CreateClientLuaState());

    // 3. The radar model.
    if (!m_radar) {
        m_radar = new RadarModel();
        m_radar->SetGameClock(&m_clock);
        m_radar->SetPlayerCharIdSource(&g_playerCharId);
        m_radar->SetFriendlyFireSource(&g_sFriendlyFire);
        RadarHUDSources hud;
        hud.forwardAimOffset = &g_gameSettings.rForwardAimOffset;
        hud.targetBoxMode = &g_gameSettings.rTargetBoxMode;
        hud.flightCameraMode = &g_gameSettings.flightCameraMode;
        hud.autoaim = &g_gameSettings.autoaim;
        hud.cameraMode = GetEffectiveCameraMode;
        // A marker's flat layer in VR: the rigid transform of its facing basis at its point.
        hud.pushHUDTransform = [](int, ZRGL* gl, const gvector& position, const float orientation[9],
                                  const gvector& scale, const gvector& offset) {
            PushHUDTransform(2, gl, position, orientation, gvector(0, 0, 0), quaternion(0, 0, 0, 1), scale, offset);
        };
        hud.popHUDTransform = [](int, ZRGL* gl) { PopHUDTransform(2, gl); };
        m_radar->SetHUDSources(hud);
    }
    InstallRadarTurretSeat();

    // 4. The object tables, between two progress ticks.
    if (!ProgressTick(__FILE__, __LINE__)) return 0;
    int ok = 1;
    LoadObjectTables(preload, ok);
    if (!ok) return 0;
    if (!ProgressTick(__FILE__, __LINE__)) return 0;

    // 5. The input callbacks and the two device callbacks.
    InstallClientInputCallbacks(this);
    if (g_supervisor) {
        g_supervisor->SetDeviceLostCallback(&OnDeviceLost, this);
        g_supervisor->SetDeviceRestoredCallback(&OnDeviceRestored, this);
    }

    // 6. The built-in commands.
    RegisterBuiltinCommands();
    if (!ProgressTick(__FILE__, __LINE__)) return 0;

    // 7. Graphics defaults of a first start or an older settings version.
    ConsoleVars* vars = GetClientVariableTable();
    bool hardware = false;
    const int version = GetIniFuncs()->GetInt(kSection, "version", 0, kConfigFile);
    if (GraphicsDefaultsNeeded(vars, version)) {
        ApplyVisualQuality(RecommendedVisualQuality());
        GetIniFuncs()->SetInt(kSection, "version", 4, kConfigFile);
        hardware = true;
    }

    // 8. Aspect, field of view and interface size; a changed device set restarts the input
    // driver.
    UpdateAspectFovAndInterfaceSize();
    if (GInput* in = GetInputDriver(); in->DevicesChanged()) {
        in->Shutdown();
        in->Init();
    }

    // 9. The main script.
    RunScript(m_lua, kMainScript);
    if (!ProgressTick(__FILE__, __LINE__)) return 0;

    // 10. The key bindings and input settings; from here on the user configuration is saved.
    const int fogBlobs = GetConfigInt(vars, "rDoFogBlobs");
    SetConfigInt(vars, "rDoFogBlobs", -1);
    m_input->LoadBinds(nullptr);
    g_userConfigLoaded |= 1;
    RegisterShadowConfigVariables();
    {
        ZRGL* gl = VideoDriver();
        ResolveFogBlobs(vars, fogBlobs, gl ? static_cast<uint32_t>(gl->GetVideoMemory()) : 0u);
    }

    // 11. The interface scale event.
    if (g_vrMode || (GetConfigFloat(vars, "rHUDxscale") == 540.0f && GetConfigFloat(vars, "rHUDyscale") == 540.0f)) {
        UpdateAspectFovAndInterfaceSize();
        ProcessEvent("rHUDxscale");
    }

    // 12. Hardware adjustments.
    if (hardware) {
        const char* name = g_supervisor ? g_supervisor->GetVideoDriverName() : nullptr;
        ApplyHardwareAdjustments(vars, QueryVideoDriver, name,
                                 GetIniFuncs()->GetInt(kSection, "forceHQ", 0, kConfigFile));
    }

    // 13. Stations in the menus in VR mode.
    if (g_vrMode) {
        SetConfigInt(vars, "rRenderStationInMenu", 0);
        SetConfigInt(vars, "rRenderStationInLoginMenu", 1);
        SetConfigInt(vars, "rRenderStationInPDAMenu", 1);
    }

    // 14. Glow.
    if (g_supervisor)
        g_supervisor->SetGlowQuality(g_glowOption < 2 ? 0 : g_glowOption - 1);

    // 15. The game clock starts again at 0.
    m_clock = GameClock(0);
    return 1;
}
