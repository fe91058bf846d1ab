/*
 * Connects the game to the layers below it at start-up and checks that the connections were made.
 * One path fills a set of callbacks (frame loop, pointer, head-mouse mode, drawing primitives,
 * modifier keys, cursor) and hands it to the toolkit. The other walks a constant table that pairs
 * a hook's name with a small probe reading the live hook. The probes look at the state at the
 * moment they run, so the check has to come after the installers; run earlier, it counts hooks as
 * unset that are merely not installed yet.
 */
#include "client/loop/starthooks.h"

#include "addons/engineaddon.h"
#include "addons/laseraddon.h"

#include "client/view/framerender.h"
#include "client/loop/gameloop.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "items/inventoryitem.h"
#include "oeobjects/ship.h"
#include "radar/radarmodel.h"
#include "input/inputdispatch.h"
#include "client/view/primdraw.h"
#include "iup/controls/iupjoystick.h"
#include "iup/controls/iupkr_hosthooks.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/hookcheck.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/main/loadingscreen.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/passes/shadowdisplay.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"

namespace {

// Both pointers are written without a check, so the caller must pass valid ones. The zeros go in
// first so that the caller reads a defined position even while there is no cursor widget.
void CursorPointer(float* x, float* y)
{
    *x = *y = 0;
    // The widget is looked up again on each call, so one created after the hooks were installed is
    // picked up without installing them again.
    if (GMouse* mouse = GetMouseCursorWidget())
        mouse->GetPos(x, y);
}

// Wraps the variable in a function because the hook takes something to call; a mode changed later
// by the scripts is therefore seen at the next query.
int HeadMouseMode() { return g_headMouseMode; }

// T is deduced from the argument, so the same test serves function pointers of different
// signatures and plain object pointers. The hook is only compared with null and not called, so
// probing has no side effects.
template <typename T>
bool Set(T* p)
{
    return p != nullptr;
}

// Answers a reference rather than a copy, so a probe sees the members as they are when it runs.
const InputClientHooks& Input() { return g_inputClientHooks; }
const ZRLoadingScreenHooks& Loading() { return GetLoadingScreenHooks(); }

// The toolkit's calibration bars draw through the shared immediate-mode primitive.
const IupkrPrimitives kUiPrimitives{
    [](const float* c) { PrimSetColor(gcolor(c[0], c[1], c[2], c[3])); },
    PrimDrawBox,
    PrimDrawTriangle,
    PrimDrawLine,
};

const ShipServices& Ships() { return GetShipServices(); }

// A structure with several hooks gets a row for each member tested, so a half-filled one is
// reported by the exact member. Where a layer offers only an "installed" query, the probe forwards
// its answer; the Lua toolkit row needs both open and close, so open set and close null counts as
// unset. A new hook needs just a new row, as the count is computed from the array.
const HookCheck kHooks[] = {
    // The ships' add-on calls (installed with the object tables) and the engines' flight mode.
    {"ship services getProperty", [] { return Set(Ships().getProperty); }},
    {"ship services setProperty", [] { return Set(Ships().setProperty); }},
    {"ship services update", [] { return Set(Ships().update); }},
    {"ship services trigger", [] { return Set(Ships().trigger); }},
    {"ship services create", [] { return Set(Ships().create); }},
    {"ship services setMountPoint", [] { return Set(Ships().setMountPoint); }},
    {"ship services release", [] { return Set(Ships().release); }},
    {"engine flymodeflag", [] { return Set(GetEngineSettings().flymodeflag); }},
    {"laser autoaim", [] { return Set(GetLaserSettings().autoaim); }},
    // The radar's view of the turret seat (installed with the radar model).
    {"radar turret seat addOn", [] { return Set(GetRadarTurretSeat().addOn); }},
    {"radar turret seat parent", [] { return Set(GetRadarTurretSeat().parent); }},
    {"radar turret seat mountOffset", [] { return Set(GetRadarTurretSeat().mountOffset); }},
    {"radar turret seat turretObject", [] { return Set(GetRadarTurretSeat().turretObject); }},
    // The effect materials (installed with the effect manager).
    {"g_fxMaterialRenderMaterial", [] { return Set(g_fxMaterialRenderMaterial); }},
    {"g_fxMaterialVariant", [] { return Set(g_fxMaterialVariant); }},
    {"g_fxNamedMaterial", [] { return Set(g_fxNamedMaterial); }},
    {"g_fxReloadMaterials", [] { return Set(g_fxReloadMaterials); }},
    {"g_fxMaterialHooks.bindObject", [] { return Set(g_fxMaterialHooks.bindObject); }},
    {"g_fxMaterialHooks.update", [] { return Set(g_fxMaterialHooks.update); }},
    {"g_fxMaterialHooks.beginPass", [] { return Set(g_fxMaterialHooks.beginPass); }},
    {"g_fxMaterialHooks.endPass", [] { return Set(g_fxMaterialHooks.endPass); }},
    {"g_fxMaterialHooks.programKind", [] { return Set(g_fxMaterialHooks.programKind); }},
    // The effect layer's view of the effect-quality setting (rDoEffects).
    {"effect quality setting", [] { return FXEffectQualitySourceInstalled(); }},
    // The effect database's info lists (installed when it loads).
    {"effect info lists", [] { return Set(GetEffectInfoLists()); }},
    // The debug displays and the eye target.
    {"g_debugDrawHooks.drawIcon", [] { return Set(g_debugDrawHooks.drawIcon); }},
    {"g_debugDrawHooks.setColor", [] { return Set(g_debugDrawHooks.setColor); }},
    {"g_debugDrawHooks.line3d", [] { return Set(g_debugDrawHooks.line3d); }},
    {"g_hmdPrepareEyeTarget", [] { return Set(g_hmdPrepareEyeTarget); }},
    {"g_hmdRenderScale", [] { return Set(g_hmdRenderScale); }},
    // The cockpit shadow set's view of the cockpit model (installed with the scene hooks).
    {"g_shadowCockpitHooks.isCockpitVisible", [] { return Set(g_shadowCockpitHooks.isCockpitVisible); }},
    {"g_shadowCockpitHooks.cockpitCameraObject", [] { return Set(g_shadowCockpitHooks.cockpitCameraObject); }},
    {"g_shadowCockpitHooks.visibleCockpitObject", [] { return Set(g_shadowCockpitHooks.visibleCockpitObject); }},
    // The loading screen.
    {"loading screen reloadFontPages", [] { return Set(Loading().reloadFontPages); }},
    {"loading screen drawText", [] { return Set(Loading().drawText); }},
    {"loading screen drawEachEye", [] { return Set(Loading().drawEachEye); }},
    {"loading screen presentFrame", [] { return Set(Loading().presentFrame); }},
    // The toolkit's host.
    {"SetNestedFrameLoop", [] { return NestedFrameLoopInstalled(); }},
    {"SetUIPointerQuery", [] { return UIPointerQueryInstalled(); }},
    {"SetDialogHeadMouseQuery", [] { return DialogHeadMouseQueryInstalled(); }},
    {"iupkrSetPrimitives", [] { return iupkrPrimitivesInstalled(); }},
    {"iupkrSetModifierQuery", [] { return iupkrModifierQueryInstalled(); }},
    {"iupkrSetCursorQuery", [] { return iupkrCursorQueryInstalled(); }},
    // The scripts' user interface.
    {"Lua UI toolkit", [] { return GetLuaUIToolkit().open && GetLuaUIToolkit().close; }},
    // The items' script lookups (installed with the scripts' InventoryItem class).
    {"g_inventoryItemLookups.find", [] { return Set(g_inventoryItemLookups.find); }},
    {"g_inventoryItemLookups.first", [] { return Set(g_inventoryItemLookups.first); }},
    {"g_inventoryItemLookups.next", [] { return Set(g_inventoryItemLookups.next); }},
    // The input dispatch's view of the client.
    {"g_inputClientHooks.gameTime", [] { return Set(Input().gameTime); }},
    {"g_inputClientHooks.eventLoop", [] { return Set(Input().eventLoop); }},
    {"g_inputClientHooks.uiMouse", [] { return Set(Input().uiMouse); }},
    {"g_inputClientHooks.beginHeadLookDrag", [] { return Set(Input().beginHeadLookDrag); }},
    {"g_inputClientHooks.endHeadLookDrag", [] { return Set(Input().endHeadLookDrag); }},
    {"g_inputClientHooks.addHeadLookDelta", [] { return Set(Input().addHeadLookDelta); }},
    {"g_inputClientHooks.isHeadLookDragging", [] { return Set(Input().isHeadLookDragging); }},
    {"g_inputClientHooks.mapScreenToHUD", [] { return Set(Input().mapScreenToHUD); }},
    {"g_inputClientHooks.pointerRay", [] { return Set(Input().pointerRay); }},
    {"g_inputClientHooks.controlledShipInWorld", [] { return Set(Input().controlledShipInWorld); }},
    {"g_inputClientHooks.cycleCameraMode", [] { return Set(Input().cycleCameraMode); }},
    {"g_inputClientHooks.cameraHold", [] { return Set(Input().cameraHold); }},
    {"g_inputClientHooks.frameSeconds", [] { return Set(Input().frameSeconds); }},
};

}  // namespace

void InstallGameToolkitHooks()
{
    // The structure is a local that ends with this call, but what it points to does not: the
    // functions and kUiPrimitives, a namespace-level constant, exist for the whole run of the
    // program.
    ToolkitHostHooks hooks;
    hooks.frameLoop = GameLoop;
    hooks.pointer = CursorPointer;
    hooks.headMouseMode = HeadMouseMode;
    hooks.primitives = &kUiPrimitives;
    hooks.modifierKeys = GetModifierKeys;
    // The getter itself is stored, not its result; calling it here would fix the widget of this
    // moment, possibly null.
    hooks.cursor = GetMouseCursorWidget;
    InstallToolkitHostHooks(hooks);
}

// The count is the array's size in bytes divided by that of one row: three rows of 16 bytes would
// give 48 / 16 = 3. count must not be null.
const HookCheck* StartupHooks(int* count)
{
    *count = int(sizeof kHooks / sizeof kHooks[0]);
    // The array turns into a pointer to its first row here and loses its length, which is why the
    // count travels separately. The table is static, so the caller must not free it.
    return kHooks;
}

int CheckStartupHooks()
{
    int count = 0;
    // Kept as a statement of its own so that count is filled before it is read. Nested inside the
    // CheckHooks call, the two arguments could be evaluated in either order and the count passed
    // might still be 0, checking nothing.
    const HookCheck* hooks = StartupHooks(&count);
    return CheckHooks(hooks, count);
}
