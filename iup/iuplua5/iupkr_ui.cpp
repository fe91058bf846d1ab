#include "iup/iuplua5/iupkr_ui.h"

#include "commonlua/luastate.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/controls/iupjoystick.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/controls/iupmodelview.h"
#include "iup/iuplua5/iuplua_dialogs.h"
#include "iup/iuplua5/iuplua_gamectl.h"
#include "iup/iuplua5/iuplua_krcontrols.h"
#include "iup/controls/iupnavmap.h"
#include "iup/controls/iupprogressbar.h"
#include "radar/radarcontrol.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"

namespace {
// Each opener of the sequence is reported to the state's registration observer (tests).
void Step(const char* opener) { ReportLuaRegistration(LuaRegistrationKind::Opener, nullptr, opener); }
}  // namespace

void OpenUserInterface(lua_State* L)
{
    // The registries normally exist from the game's start-up; a state made without it (tools,
    // tests) gets them here so that elements can be created at all.
    iupkrCreateTables();
    iupluaInstallFreeObject();
    Step("IupOpen");
    IupOpen();
    // The game's own control classes, in their order: navigation map, tree, progress bar,
    // model view, radar, joystick calibrator, matrix, Sbox, Cbox, Tabs.
    Step("IupNavmapOpen");
    IupNavmapOpen();
    Step("IupTreeOpen");
    IupTreeOpen();
    Step("IupProgressbarOpen");
    IupProgressbarOpen();
    Step("IupModelviewOpen");
    IupModelviewOpen();
    Step("IupRadarOpen");
    IupRadarOpen();
    Step("IupJoystickOpen");
    IupJoystickOpen();
    Step("IupMatrixOpen");
    IupMatrixOpen();
    Step("IupSboxOpen");
    IupSboxOpen();
    Step("IupCboxOpen");
    IupCboxOpen();
    Step("IupTabsOpen");
    IupTabsOpen();
    Step("iuplua_open");
    iuplua_open(L);
    Step("iupkeylua_open");
    iupkeylua_open(L);
    Step("iupimlua_open");
    iupimlua_open(L);
    // Their Lua openers: tree, navigation map, progress bar, model view, radar, calibrator,
    // matrix, Sbox, Cbox, Tabs.
    Step("iuptreelua_open");
    iuptreelua_open(L);
    Step("iupnavmaplua_open");
    iupnavmaplua_open(L);
    Step("iupprogressbarlua_open");
    iupprogressbarlua_open(L);
    Step("iupmodelviewlua_open");
    iupmodelviewlua_open(L);
    Step("iupradarlua_open");
    iupradarlua_open(L);
    Step("iupjoysticklua_open");
    iupjoysticklua_open(L);
    Step("iupmatrixlua_open");
    iupmatrixlua_open(L);
    Step("iupsboxlua_open");
    iupsboxlua_open(L);
    Step("iupcboxlua_open");
    iupcboxlua_open(L);
    Step("iuptabslua_open");
    iuptabslua_open(L);
    Step("iupkrLoadTheme");
    iupkrLoadTheme(L, "defaulttheme.lua");
    Step("iupkrLoadTheme");
    iupkrLoadTheme(L, "usertheme.lua");
}

void CloseUserInterface()
{
    while (Ihandle* dialog = iupDlgListFirst())
        IupDestroy(dialog);
    IupClose();
}

void InstallLuaUserInterface() { SetLuaUIToolkit(LuaUIToolkit{OpenUserInterface, CloseUserInterface}); }
