// The client engine's script functions and the helpers of its event road.
#pragma once

#include <cstdint>

#include <lua.hpp>

class InputManager;
class Object;

// The removal of the supervisor's four input callbacks (installed by
// InstallClientInputCallbacks, client/loop/inputwiring.h).
void RemoveClientInputCallbacks();

// The save of the user configuration at the engine's end: clears the dirty flag and, when
// the bindings were loaded (bit 0 of loaded), writes them (aliases, bind lines).
void ClientEngineSaveUserConfig(InputManager* input, uint8_t loaded);
