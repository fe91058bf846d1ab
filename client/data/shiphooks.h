// The ships' view of the add-ons and of the client's flight mode, installed with the object
// tables.
#pragma once

void InstallShipHooks();
