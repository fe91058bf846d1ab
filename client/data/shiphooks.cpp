/*
 * Installs the ship add-on services and gives the engine and laser settings pointers to
 * flymodeflag and autoaim, so later changes show through.
 */
#include "client/data/shiphooks.h"

#include "addons/engineaddon.h"
#include "addons/laseraddon.h"
#include "addons/shipaddons.h"
#include "client/data/configvars.h"
#include "oeobjects/ship.h"

void InstallShipHooks()
{
    InstallShipAddOnServices(GetShipServices());
    GetEngineSettings().flymodeflag = &g_gameSettings.flymodeflag;
    GetLaserSettings().autoaim = &g_gameSettings.autoaim;
}
