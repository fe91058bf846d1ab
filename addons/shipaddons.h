// The add-on calls of the ship object: installed into its services at start-up, so that the
// ships reach the add-ons on their ports (engine, power cells, weapons) through the add-on
// interface and the add-on manager.
#pragma once

struct ShipServices;

void InstallShipAddOnServices(ShipServices& services);
