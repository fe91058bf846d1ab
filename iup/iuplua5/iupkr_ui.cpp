#include "iup/iuplua5/iupkr_ui.h"

#include "commonlua/luastate.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/iupjoystick.h"
#include "iup/iupkr_controls.h"
#include "iup/iupmodelview.h"
#include "iup/iuplua5/iuplua_dialogs.h"
#include "iup/iuplua5/iuplua_gamectl.h"
#include "iup/iuplua5/iuplua_krcontrols.h"
#include "iup/iupnavmap.h"
#include "iup/iupprogressbar.h"
#include "radar/radarcontrol.h"
#include "iup/iupkr_open.h"
#include "iup/iupkr_tables.h"

void OpenUserInterface(lua_State* L)
{
    // The registries normally exist from the game's start-up; a state made without it (tools,
    // tests) gets them here so that elements can be created at all.
    iupkrCreateTables();
    iupluaInstallFreeObject();
    IupOpen();
    // The game's own control classes, in their order: navigation map, tree, progress bar,
    // model view, radar, joystick calibrator, matrix, Sbox, Cbox, Tabs.
    IupNavmapOpen();
    IupTreeOpen();
    IupProgressbarOpen();
    IupModelviewOpen();
    IupRadarOpen();
    IupJoystickOpen();
    IupMatrixOpen();
    IupSboxOpen();
    IupCboxOpen();
    IupTabsOpen();
    iuplua_open(L);
    iupkeylua_open(L);
    iupimlua_open(L);
    // Their Lua openers: tree, navigation map, progress bar, model view, radar, calibrator,
    // matrix, Sbox, Cbox, Tabs.
    iuptreelua_open(L);
    iupnavmaplua_open(L);
    iupprogressbarlua_open(L);
    iupmodelviewlua_open(L);
    iupradarlua_open(L);
    iupjoysticklua_open(L);
    iupmatrixlua_open(L);
    iupsboxlua_open(L);
    iupcboxlua_open(L);
    iuptabslua_open(L);
    iupkrLoadTheme(L, "defaulttheme.lua");
    iupkrLoadTheme(L, "usertheme.lua");
}

void CloseUserInterface()
{
    while (Ihandle* dialog = iupDlgListFirst())
        IupDestroy(dialog);
    IupClose();
}

void InstallLuaUserInterface() { SetLuaUIToolkit(LuaUIToolkit{OpenUserInterface, CloseUserInterface}); }
