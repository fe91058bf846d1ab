// Joystick profiles: the per-device settings of the profile file and the user's sections in
// config.ini, and the rescan of the devices.
#include "input/inputmanager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "input/inputinternal.h"
#include "input/inputnames.h"
#include "zr/archive/media.h"
#include "zr/console/savedline.h"
#include "zr/events/eventloop.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

namespace {

using input_internal::Joysticks;
using input_internal::kConfigFile;
using input_internal::kProfileFile;

}  // namespace

// Joystick profiles

void InputManager::LoadJoystickProfiles(const char* file)
{
    // A null driver only skips the device loop: the pad defaults at the end are still bound.
    GInput* in = Joysticks();
    ZRIniFuncs* ini = GetIniFuncs();
    for (int dev = 0; in && dev < in->GetNumDevices(); dev++) {
        JoystickDevice* d = in->GetDevice(dev);
        const char* section = d->name.c_str();
        const bool many = d->numAxes >= 4;
        const bool keyPad = d->name.find("XInput Gamepad Controller") != std::string::npos;
        auto readInt = [&](const char* key, int def) {
            // The profile file's value, or def, becomes the default for the user's file, so the
            // user's file wins. For a dead zone with def 10, a profile of 15 gives 15 when the
            // user has no key, and a user's 5 gives 5.
            return ini->GetInt(section, key, ini->GetInt(section, key, def, kProfileFile), file);
        };
        d->enabled = ini->GetInt(section, "enabled", d->enabled, file) != 0;
        char key[64];
        for (int a = 0; a < d->numAxes; a++) {
            PlatformAxisInfo* axis = d->axes[a];
            const int id = axis->axisId;
            // JoystickAxisPrefix is asked for ids 0 to 17 only; an axis outside them keeps its
            // present settings. SaveJoystickConfig skips the same ids.
            if (id < 0 || id > 17) continue;
            const char* prefix = JoystickAxisPrefix(id);
            // Devices with four or more axes start with ids 1 to 3 inverted; either file can
            // override that.
            const int invertDefault = many && (id == 1 || id == 2 || id == 3) ? 1 : 0;
            std::snprintf(key, sizeof key, "%saxisinvert", prefix);
            axis->invert = readInt(key, invertDefault) != 0;
            std::snprintf(key, sizeof key, "%saxiscenter", prefix);
            axis->SetCenter(readInt(key, 0));
            std::snprintf(key, sizeof key, "%saxisdeadzone", prefix);
            const int dead = readInt(key, 10);
            std::snprintf(key, sizeof key, "%saxismindeadzone", prefix);
            // The lower limit defaults to the mirror of the upper one just resolved, so a lone
            // dead zone of 10 becomes -10..10. The explicit lower key is looked up in the user's
            // file only; the saturation below works alike.
            const int deadMin = ini->GetInt(section, key, -dead, file);
            axis->SetDeadzone(deadMin, dead);
            std::snprintf(key, sizeof key, "%saxissaturation", prefix);
            const int sat = readInt(key, 95);
            std::snprintf(key, sizeof key, "%saxisminsaturation", prefix);
            const int satMin = ini->GetInt(section, key, -sat, file);
            axis->SetSaturation(satMin, sat);
        }
        const JoystickName* table = JoystickNameTable();
        for (int i = 0; i < kJoystickNameCount; i++) {
            const JoystickName& j = table[i];
            const char* def = many ? j.defaultMany : j.defaultFew;
            // On these controllers the first items get no built-in default, which leaves them
            // empty unless one of the files names a command.
            if (keyPad && j.item <= 30) def = nullptr;
            char profile[256], text[256];
            ini->GetString(section, j.name, def ? def : "", profile, sizeof profile, kProfileFile);
            ini->GetString(section, j.name, profile, text, sizeof text, file);
            // The code packs the device above bit 12 and the item below it: device 1, item 5 adds
            // 0x1005 to kInputJoystick. Items must therefore stay under 4096.
            Bind(kInputJoystick | uint32_t(dev) << 12 | j.item, text);
        }
        char profile[256], binds[256];
        ini->GetString(section, "binds", "", profile, sizeof profile, kProfileFile);
        ini->GetString(section, "binds", profile, binds, sizeof binds, file);
        // A value starting with "-" loads nothing. SaveJoystickConfig writes it, so that a saved
        // section, which already holds its own binds, no longer takes the profile's list.
        if (binds[0] && binds[0] != '-' && g_commandProcessor) g_commandProcessor->LoadCommands(binds);
    }
    static const struct {
        const char* key;
        const char* command;
    } kPadDefaults[] = {
        {"DPadUp", "+StrafeUp"},      {"DPadDown", "+StrafeDown"}, {"DPadLeft", "RadarNextNearestEnemy"},
        {"DPadRight", "RadarNextFront"}, {"ThumbLeft", "+Turbo"}, {"ThumbRight", "+Brakes"},
        {"L1", "+Shoot2"},            {"R1", "+Shoot1"},          {"Start", "+zoom"},
        {"JoyButtonA", "FlyModeToggle"}, {"JoyButtonB", "Activate"}, {"JoyButtonX", "missionchat"},
        {"JoyButtonY", "say_channel"},
    };
    // Runs after all devices, so a default fills only codes that the files left unbound. Each name
    // here must exist in the key table, because the lookup result is dereferenced directly.
    for (const auto& p : kPadDefaults) {
        const uint32_t code = FindKeyByName(p.key)->code;
        if (!FindBind(code)) Bind(code, p.command);
    }
    const uint32_t buttonA = FindKeyByName("JoyButtonA")->code;
    if (!FindBind(buttonA)) Bind(buttonA, "+Shoot2");
}

// Writes back what LoadJoystickProfiles reads, so the key names of the two must be changed
// together.
void InputManager::SaveJoystickConfig(const char* file)
{
    GInput* in = Joysticks();
    ZRIniFuncs* ini = GetIniFuncs();
    char key[64];
    for (int dev = 0; in && dev < in->GetNumDevices(); dev++) {
        JoystickDevice* d = in->GetDevice(dev);
        const char* section = d->name.c_str();
        ini->SetInt(section, "enabled", d->enabled, file);
        ini->SetString(section, "binds", "-", file);
        for (int a = 0; a < d->numAxes; a++) {
            PlatformAxisInfo* axis = d->axes[a];
            const int id = axis->axisId;
            if (id < 0 || id > 17) continue;
            // The name found here is dereferenced unchecked, so every id from 0 to 17 needs an
            // entry in the name table.
            const JoystickName* j = FindJoystickName(JoystickItemForAxisId(id));
            ini->SetString(section, j->name, axis->command ? axis->command->name : "", file);
            const char* prefix = JoystickAxisPrefix(id);
            int lo = 0, hi = 0;
            std::snprintf(key, sizeof key, "%saxisinvert", prefix);
            ini->SetInt(section, key, axis->invert, file);
            axis->GetCenter(&lo);
            std::snprintf(key, sizeof key, "%saxiscenter", prefix);
            ini->SetInt(section, key, lo, file);
            // The low end goes to the "min" key and the high end to the plain one, so an uneven
            // pair such as -5..10 survives a save and load.
            axis->GetDeadzone(&lo, &hi);
            std::snprintf(key, sizeof key, "%saxismindeadzone", prefix);
            ini->SetInt(section, key, lo, file);
            std::snprintf(key, sizeof key, "%saxisdeadzone", prefix);
            ini->SetInt(section, key, hi, file);
            axis->GetSaturation(&lo, &hi);
            std::snprintf(key, sizeof key, "%saxisminsaturation", prefix);
            ini->SetInt(section, key, lo, file);
            std::snprintf(key, sizeof key, "%saxissaturation", prefix);
            ini->SetInt(section, key, hi, file);
        }
        for (int b = 0; b < d->numButtons; b++) {
            std::snprintf(key, sizeof key, "JOYBUTTON%d", b);
            ini->SetString(section, key, d->buttons[b].press ? d->buttons[b].press->name : "", file);
        }
        // The order must match the indices of the hat's press array: hat 0, direction 1 is written
        // as JOYPOV0RIGHT.
        static const char* const kDirs[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++) {
                std::snprintf(key, sizeof key, "JOYPOV%d%s", h, kDirs[dir]);
                BaseEvent* press = d->hats[h]->press[dir];
                ini->SetString(section, key, press ? press->name : "", file);
            }
    }
}

int InputManager::RescanJoysticks()
{
    GInput* in = GetInputDriver();
    if (!in) return 0;
    // Counted before Shutdown, which drops the devices together with their settings. That is also
    // why the save has to come first.
    const int before = in->GetNumDevices();
    {
        IniSaveBatch iniBatch;  // the profiles and the calibration in one write
        SaveJoystickConfig(kConfigFile);
        in->Shutdown();
    }
    // The block above has closed the batch by now, so Init and the profile load read config.ini
    // after the save.
    in->Init();
    LoadJoystickProfiles(kConfigFile);
    // Negative when devices have gone: two before and one after gives -1. One device swapped for
    // another gives 0.
    return in->GetNumDevices() - before;
}

