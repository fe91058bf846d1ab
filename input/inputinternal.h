// What the input manager's source files share.
#pragma once

#include "zr/console/command.h"

class GInput;

namespace input_internal {

inline constexpr char kConfigFile[] = "config.ini";
inline constexpr char kProfileFile[] = "dat/joyprofiles.ini";

// The joystick driver when it has devices, else null.
GInput* Joysticks();

// Executes a bound command (nothing for none).
inline void Run(BaseEvent* command, int state, const CommandWords& words)
{
    if (command) command->Execute(state, words);
}

}  // namespace input_internal
