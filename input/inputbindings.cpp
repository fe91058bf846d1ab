// Key bindings: input names, binding and unbinding, the console commands that list and set
// binds, and the binding files.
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
using input_internal::Run;
using input_internal::kConfigFile;
using input_internal::kProfileFile;

const char kUserFile[] = "whxm.cfg";
const char kMasterFile[] = "dat/whxm.cfg.master";

// The top four bits of an input code tell the kind of input; the lower bits hold the character or
// the joystick's device and item.
bool IsJoystickCode(uint32_t code) { return (code & 0xF0000000u) == kInputJoystick; }
bool IsKeyboardCode(uint32_t code) { return (code & 0xF0000000u) == kInputKeyboard; }

// The release twin of a press command: for "+name" the "-name" command when it exists,
// else the press itself; none for other names.
BaseEvent* ReleaseFor(const char* text, BaseEvent* press)
{
    // For "+Shoot1" this looks up "-Shoot1". Without such a command the press command also serves
    // as the release, and a joystick button then runs it with state 0 when let go.
    if (!press || !text || text[0] != '+') return nullptr;
    std::string twin = text;
    twin[0] = '-';
    BaseEvent* release = CommandProcessor::FindEvent(twin.c_str());
    return release ? release : press;
}

// Names compare without regard to case. A null command matches nothing, so callers can pass empty
// slots directly.
bool SameName(const BaseEvent* command, const char* name)
{
    return command && name && strcasecmp(command->name, name) == 0;
}

// One bind line; false when it cannot be written as a single command word.
bool FormatBindLine(std::string& out, const char* keyName, uint32_t code, const char* command)
{
    char head[64];
    if (!keyName && IsKeyboardCode(code)) {
        // A key without a name is written as its character in double quotes; the double quote
        // itself goes in single quotes, as it would otherwise end the word.
        const char c = char(code & 0xff);
        // The empty name's code (character 0) is written as the empty name it loads from.
        if (c == '\0')
            std::snprintf(head, sizeof head, "bind \"\" ");
        else
            std::snprintf(head, sizeof head, c == '"' ? "bind '%c' " : "bind \"%c\" ", c);
    } else {
        std::snprintf(head, sizeof head, "bind %s ", keyName ? keyName : InputManager::GetNameForInputCode(code));
    }
    // The command is one word: bare when it is a plain word, else quoted.
    std::string value = command ? command : "";
    // An empty command must not stay bare: the line would then hold the key alone, which
    // BindCommand takes as a query and not as a binding.
    bool plain = !value.empty() && value[0] != '"' && value[0] != '\'';
    for (char c : value)
        if (c == ' ' || c == '\t' || c == ';' || c == '\r' || c == '\n' || c == '\v' || c == '\f') plain = false;
    std::string line = head;
    if (plain) {
        line += value;
    } else {
        const char q = ChooseSaveQuote(value.c_str());
        // A line break would end the bind line in the middle of the command, and no quote can
        // prevent that. On failure the caller's string keeps its earlier contents, so the result
        // must be checked before writing it.
        if (!q || value.find_first_of("\r\n") != std::string::npos) return false;
        line += q;
        line += value;
        line += q;
    }
    // The limit is checked without the newline, which is added afterwards.
    if (line.size() > size_t(kCommandLineMax)) return false;
    out = line + "\n";
    return true;
}

// The centre angles of the accelerometer presets in radians: 0, -30, -45, -60, -90 and 0 degrees.
// The index is the "centerangle" number stored in config.ini, so the order must not change.
const float kCenterAngles[6] = {0.0f, -0.5235984f, -0.7853975f, -1.0471967f, -1.570795f, 0.0f};

}  // namespace

// Names

uint32_t InputManager::GetInputCodeByName(const char* name)
{
    if (!name) return 0;
    // A single character names itself, so "a" and "A" are different inputs, and the empty name
    // gives character 0. The cast to uint8_t keeps characters above 127 from being sign-extended
    // into the bits that tell the kind of input.
    if (std::strlen(name) < 2) return kInputKeyboard | uint8_t(name[0]);
    if (std::strncmp(name, "JOY", 3) == 0) return ParseJoystickInputName(name);
    const KeyName* k = FindKeyByName(name);
    return k ? k->code : 0;
}

uint32_t InputManager::ParseJoystickInputName(const char* name)
{
    if (!name || std::strncmp(name, "JOY", 3) != 0) return 0;
    const char* p = name + 3;
    unsigned device = 0;
    int digits = 0;
    // The digits after "JOY" choose the device, and without digits it is device 0. For "JOY160"
    // the number goes 1, 16 and then stays at 16, which the check below rejects, so a long number
    // cannot overflow.
    while (digits < 31 && *p >= '0' && *p <= '9') {
        // Only devices 0-15 fit the code; larger numbers are remembered as "too large".
        if (device <= 15) device = device * 10 + unsigned(*p - '0');
        ++p;
        ++digits;
    }
    if (device > 15 || !*p) return 0;
    const JoystickName* table = JoystickNameTable();
    // The table's names carry the "JOY" prefix without a device number, so the comparison skips
    // three characters. Device 2 with item 5 gives the low bits 0x2005.
    for (int i = 0; i < kJoystickNameCount; i++)
        if (std::strcmp(table[i].name + 3, p) == 0) return kInputJoystick | device << 12 | table[i].item;
    return 0;
}

const char* InputManager::GetNameForInputCode(uint32_t code)
{
    // The result can point at this buffer, which the next call overwrites, so it must be used or
    // copied before then.
    static char buffer[64];
    if (IsJoystickCode(code)) {
        const unsigned device = (code >> 12) & 0xf;
        const unsigned item = code & 0xfff;
        const unsigned low = item & 0xff;
        char rest[32];
        static const char* const kAxis[8] = {"X", "Y", "Z", "RX", "RY", "RZ", "RU", "RV"};
        static const char* const kDirs[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
        // Items 0-31 are buttons, 100-107 and 112-121 axes. Hat directions have 108-111 in the low
        // byte and the hat number above it: item 0x16d has low byte 109 and hat 1, giving
        // "POV1RIGHT".
        if (item < 32)
            std::snprintf(rest, sizeof rest, "BUTTON%u", item);
        else if (item >= 100 && item <= 107)
            std::snprintf(rest, sizeof rest, "%s", kAxis[item - 100]);
        else if (item >= 112 && item <= 121)
            std::snprintf(rest, sizeof rest, "AXIS%c", char('A' + (item - 112)));
        else if (low >= 108 && low <= 111)
            std::snprintf(rest, sizeof rest, "POV%u%s", item >> 8, kDirs[low - 108]);
        else
            std::snprintf(rest, sizeof rest, "???");
        std::snprintf(buffer, sizeof buffer, "JOY%u%s", device, rest);
        return buffer;
    }
    if (const KeyName* k = FindKeyByCode(code)) return k->name;
    buffer[0] = char(code & 0xff);
    buffer[1] = 0;
    return buffer;
}

const char* InputManager::GetBindName(const BindName* name)
{
    // Shared by all calls, so a returned single-character name lasts only until the next one is
    // asked for.
    static char one[2];
    if (!name) return "(none)";
    if (name->keyName) return name->keyName;
    if (IsKeyboardCode(name->code)) {
        one[0] = char(name->code & 0xff);
        one[1] = 0;
        return one;
    }
    return GetNameForInputCode(name->code);
}

// ---------------------------------------------------------------------------------------------
// Bindings

BaseEvent** InputManager::AxisSlot(uint32_t code)
{
    // The slot order is fixed: SaveBinds writes these slots by index under the names MOUSEX,
    // MOUSEY, ACCELX, ACCELY and ACCELZ.
    switch (code) {
    case kInputMouseX: return &m_axisSlots[0];
    case kInputMouseY: return &m_axisSlots[1];
    case kInputAccelX: return &m_axisSlots[2];
    case kInputAccelY: return &m_axisSlots[3];
    case kInputAccelZ: return &m_axisSlots[4];
    default: return nullptr;
    }
}

void InputManager::BindQuery(BaseEvent* bound)
{
    LogPrintf("That key is currently bound to '%s'\n", bound ? bound->name : "nothing");
}

void InputManager::AddPending(uint32_t code, const char* text)
{
    LogPrintf("bind: no such command '%s'\n", text);
    // Only lines read while LoadBinds runs its file are kept. SaveBinds writes them back, so a
    // binding whose command does not exist yet survives, whereas a mistyped name on the console is
    // only logged.
    if (m_loading) m_pending.push_back({code, text});
}

int InputManager::Bind(uint32_t code, const char* command)
{
    // A null command asks for the current binding and changes nothing, an empty one removes it,
    // and other text replaces it.
    if (command) {
        EndBindWalk();
        // A later line for the same input replaces a binding still waiting for its command.
        std::erase_if(m_pending, [code](const PendingBind& p) { return p.code == code; });
    }
    if (IsJoystickCode(code)) return BindJoystickInput(code, command);
    // Mouse and accelerometer axes hold a single command with no release. An unknown command
    // leaves the slot empty, so the former binding is gone as well.
    if (BaseEvent** slot = AxisSlot(code)) {
        if (!command) {
            BindQuery(*slot);
        } else if (!*command) {
            *slot = nullptr;
        } else {
            *slot = CommandProcessor::FindEvent(command);
            if (!*slot) AddPending(code, command);
        }
        return 1;
    }
    if (!command) {
        BindRecord* r = FindBind(code);
        BindQuery(r ? r->press : nullptr);
        return 1;
    }
    if (!*command) {
        Unbind(code);
        return 1;
    }
    BaseEvent* press = CommandProcessor::FindEvent(command);
    if (!press) {
        // The input loses its old binding even though the new command is unknown. Unbind leaves
        // the pending list alone, so the entry just queued stays.
        AddPending(code, command);
        Unbind(code);
        return 1;
    }
    // A record that exists is reused, which keeps one record per input; Unbind relies on this when
    // it stops at the first match.
    BindRecord* r = FindBind(code);
    if (!r) {
        m_binds.emplace_back();
        r = &m_binds.back();
    }
    r->press = press;
    r->release = ReleaseFor(command, press);
    // A key without a name keeps a null name, which makes listing and saving fall back to its
    // character.
    const KeyName* k = FindKeyByCode(code);
    r->name = {k ? k->name : nullptr, code};
    return 1;
}

int InputManager::BindJoystickInput(uint32_t code, const char* command)
{
    GInput* in = Joysticks();
    // Without a joystick layer the request counts as handled and gives 1. A device, hat, axis or
    // button that does not exist gives 0, and the binding is not queued for later.
    if (!in) return 1;
    JoystickDevice* d = in->GetDevice(int((code >> 12) & 0xf));
    if (!d) return 0;
    const unsigned item = code & 0xfff;
    const unsigned low = item & 0xff;
    // Only the low byte is tested, because the hat number sits above it; this has to come before
    // the axis and button cases.
    if (low >= 108 && low <= 111) {
        const unsigned hatIndex = item >> 8;
        if (int(hatIndex) >= d->numHats) return 0;
        JoystickHat* hat = d->hats[hatIndex];
        const int dir = int(low - 108);
        if (!command) {
            BindQuery(hat->press[dir]);
            return 1;
        }
        // Both old commands get state 0 before they are replaced, so an action held through this
        // direction does not stay on. When press and release are the same command it receives the
        // 0 twice.
        Run(hat->press[dir], 0, m_noWords);
        Run(hat->release[dir], 0, m_noWords);
        hat->press[dir] = hat->release[dir] = nullptr;
        if (*command) {
            hat->press[dir] = CommandProcessor::FindEvent(command);
            if (!hat->press[dir])
                AddPending(code, command);
            else
                hat->release[dir] = ReleaseFor(command, hat->press[dir]);
        }
        return 1;
    }
    const int axisId = JoystickAxisIdForItem(item);
    if (axisId >= 0) {
        PlatformAxisInfo* axis = nullptr;
        for (int i = 0; i < d->numAxes; i++)
            if (d->axes[i]->axisId == axisId) axis = d->axes[i];
        if (!axis) return 0;
        // Taken before the increment so that a newly bound command starts from the true position.
        // With the last report at 300, lastReported becomes 301 and the command gets 300 at once;
        // if the stick rests there, the next poll reports 300 again.
        const int64_t position = axis->lastReported;
        axis->lastReported += 1;  // the next poll reports the position again
        if (!command) {
            BindQuery(axis->command);
            return 1;
        }
        // The old command gets 0, as if the stick had returned to its centre, so that what it
        // steered does not keep its last deflection.
        Run(axis->command, 0, m_noWords);
        if (!*command) {
            axis->command = nullptr;
        } else if (BaseEvent* found = CommandProcessor::FindEvent(command)) {
            axis->command = found;
            found->Execute(int(position), m_noWords);
        } else {
            AddPending(code, command);
        }
        return 1;
    }
    // Hat directions and known axes have returned by now, so what remains from 100 up is no usable
    // input, and lower items must be buttons the device has.
    if (item >= 100 || int(item) >= d->numButtons) return 0;
    JoystickButton& b = d->buttons[item];
    if (!command) {
        BindQuery(b.press);
        return 1;
    }
    // As with the hats, the old pair gets state 0 first so that a held button does not leave its
    // action running.
    Run(b.press, 0, m_noWords);
    Run(b.release, 0, m_noWords);
    if (!*command) {
        b.press = b.release = nullptr;
    } else if (BaseEvent* found = CommandProcessor::FindEvent(command)) {
        b.press = found;
        b.release = ReleaseFor(command, found);
    } else {
        AddPending(code, command);
    }
    return 1;
}

void InputManager::Unbind(uint32_t code)
{
    // FindBindForCommand keeps an iterator into m_binds between calls, and erasing the record it
    // stands on would invalidate it. The walk is therefore ended before the bindings change.
    EndBindWalk();
    if (IsJoystickCode(code)) {
        GInput* in = Joysticks();
        JoystickDevice* d = in ? in->GetDevice(int((code >> 12) & 0xf)) : nullptr;
        if (!d) return;
        const unsigned item = code & 0xfff;
        const unsigned low = item & 0xff;
        // This only clears the pointers. Unlike BindJoystickInput, it sends no closing state 0 to
        // the commands it removes.
        if (low >= 108 && low <= 111) {
            if (int(item >> 8) < d->numHats) {
                JoystickHat* hat = d->hats[item >> 8];
                hat->press[low - 108] = hat->release[low - 108] = nullptr;
            }
        } else if (int id = JoystickAxisIdForItem(item); id >= 0) {
            for (int i = 0; i < d->numAxes; i++)
                if (d->axes[i]->axisId == id) d->axes[i]->command = nullptr;
        } else if (int(item) < d->numButtons) {
            d->buttons[item].press = d->buttons[item].release = nullptr;
        }
        return;
    }
    if (BaseEvent** slot = AxisSlot(code)) {
        *slot = nullptr;
        return;
    }
    for (auto it = m_binds.begin(); it != m_binds.end(); ++it)
        if (it->name.code == code) {
            // Erasing invalidates the iterator, so the loop must not go on after this.
            m_binds.erase(it);
            return;
        }
}

void InputManager::UnbindCommand(const char* name)
{
    if (!name) return;
    EndBindWalk();
    // Only the press command is compared; its release goes with it, here and in the joystick
    // records below.
    m_binds.remove_if([&](const BindRecord& r) { return SameName(r.press, name); });
    for (BaseEvent*& slot : m_axisSlots)
        if (SameName(slot, name)) slot = nullptr;
    GInput* in = Joysticks();
    for (int i = 0; in && i < in->GetNumDevices(); i++) {
        JoystickDevice* d = in->GetDevice(i);
        for (int a = 0; a < d->numAxes; a++)
            if (SameName(d->axes[a]->command, name)) d->axes[a]->command = nullptr;
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++)
                if (SameName(d->hats[h]->press[dir], name)) d->hats[h]->press[dir] = d->hats[h]->release[dir] = nullptr;
        for (int b = 0; b < d->numButtons; b++)
            if (SameName(d->buttons[b].press, name)) d->buttons[b].press = d->buttons[b].release = nullptr;
    }
}

BindRecord* InputManager::FindBind(uint32_t code)
{
    // The accelerometer axes have no record in the list, so a shared one is filled from the slot.
    // It is returned even when nothing is bound, with a null press, and the next such call
    // overwrites it. Changing it does not change the binding.
    if (code == kInputAccelX || code == kInputAccelY || code == kInputAccelZ) {
        m_scratch.press = *AxisSlot(code);
        m_scratch.release = nullptr;
        m_scratch.name = {code == kInputAccelX ? "ACCELX" : code == kInputAccelY ? "ACCELY" : "ACCELZ", code};
        return &m_scratch;
    }
    for (BindRecord& r : m_binds)
        if (r.name.code == code) return &r;
    return nullptr;
}

const BindName* InputManager::FindBindForCommand(const char* name)
{
    // A name starts a new walk and a null name continues the last one, returning one binding per
    // call until null. The name is copied, so the caller's string need not outlive the call. Stage
    // 0 goes through m_binds, stage 1 through joystick buttons and hats, and stage 2 is the end;
    // axis bindings are not visited.
    if (name) {
        std::snprintf(m_iterName, sizeof m_iterName, "%s", name);
        m_iterStage = 0;
        m_iterRecord = m_binds.begin();
        m_iterDevice = 0;
        m_iterItem = 0;
    }
    if (m_iterStage == 0) {
        while (m_iterRecord != m_binds.end()) {
            // The iterator moves on before the match is returned, so the next call resumes behind
            // it.
            BindRecord& r = *m_iterRecord++;
            if (SameName(r.press, m_iterName)) return &r.name;
        }
        m_iterStage = 1;
    }
    if (m_iterStage == 1) {
        GInput* in = Joysticks();
        static const int kDirOrder[4] = {0, 2, 3, 1};  // up, down, left, right
        while (in && m_iterDevice < in->GetNumDevices()) {
            JoystickDevice* d = in->GetDevice(m_iterDevice);
            // The buttons are numbered first, then four directions per hat. With 10 buttons, item
            // 15 is (15 - 10) / 4 = hat 1 and entry 5 % 4 = 1 of the order table, which is down.
            const int total = d->numButtons + d->numHats * 4;
            while (m_iterItem < total) {
                const int i = m_iterItem++;
                const uint32_t base = kInputJoystick | uint32_t(m_iterDevice) << 12;
                if (i < d->numButtons) {
                    if (SameName(d->buttons[i].press, m_iterName)) {
                        // Joystick bindings have no stored BindName, so the code is rebuilt in one
                        // shared pair that the next joystick match overwrites.
                        m_iterPair = {nullptr, base | uint32_t(i)};
                        return &m_iterPair;
                    }
                    continue;
                }
                const int h = (i - d->numButtons) / 4;
                const int dir = kDirOrder[(i - d->numButtons) % 4];
                if (SameName(d->hats[h]->press[dir], m_iterName)) {
                    m_iterPair = {nullptr, base | uint32_t(h) << 8 | uint32_t(108 + dir)};
                    return &m_iterPair;
                }
            }
            // The item counter starts again for each device, since devices differ in their buttons
            // and hats.
            m_iterDevice++;
            m_iterItem = 0;
        }
        m_iterStage = 2;
    }
    return nullptr;
}

void InputManager::ClearAllBinds()
{
    // The walk has to end before the list is emptied, or its iterator would point at a destroyed
    // record.
    EndBindWalk();
    m_binds.clear();
    std::fill(std::begin(m_axisSlots), std::end(m_axisSlots), nullptr);
    GInput* in = Joysticks();
    for (int i = 0; in && i < in->GetNumDevices(); i++) {
        JoystickDevice* d = in->GetDevice(i);
        for (int a = 0; a < d->numAxes; a++) d->axes[a]->command = nullptr;
        for (int h = 0; h < d->numHats; h++)
            for (int dir = 0; dir < 4; dir++) d->hats[h]->press[dir] = d->hats[h]->release[dir] = nullptr;
        for (int b = 0; b < d->numButtons; b++) d->buttons[b].press = d->buttons[b].release = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Console commands

void InputManager::ListBinds()
{
    for (const BindRecord& r : m_binds) {
        const char* command = r.press ? r.press->name : "";
        // A key without a name is shown as its character in quotes; the others print their name.
        if (!r.name.keyName && IsKeyboardCode(r.name.code))
            LogPrintf("'%c'  %s\n", char(r.name.code & 0xff), command);
        else
            LogPrintf("%s  %s\n", GetBindName(&r.name), command);
    }
}

void InputManager::BindCommand(const CommandWords& words)
{
    if (words.empty()) {
        ListBinds();
        return;
    }
    // A command with arguments has to be quoted so that it arrives as one word.
    if (words.size() > 2) {
        LogPrintf("Usage: bind <key> [command]\n");
        return;
    }
    const uint32_t code = GetInputCodeByName(words[0].c_str());
    if (!code) return;
    // With one word, as in bind a, a null command is passed and the binding is reported; bind a ""
    // passes an empty command and removes it.
    Bind(code, words.size() == 2 ? words[1].c_str() : nullptr);
}

void InputManager::PrintCommand(const CommandWords& words)
{
    if (words.size() != 1) {
        LogPrintf("Usage: print <category>\n");
        return;
    }
    // Text that is not a number gives 0, the same as asking for category 0: the commands and the
    // binds are both listed.
    const int category = std::atoi(words[0].c_str());
    if (category == 0) {
        if (g_commandProcessor) g_commandProcessor->ListCommands(0);
        ListBinds();
    } else if (category == 3) {
        ListBinds();
    } else if (g_commandProcessor) {
        g_commandProcessor->ListCommands(category);
    }
}

// ---------------------------------------------------------------------------------------------
// Binding files

int InputManager::LoadBinds(const char* file)
{
    const char* path = file ? file : kUserFile;
    // The file is opened only to see whether it exists and is then closed again; when that fails
    // the master file is used, also for a path the caller named.
    if (MediaFile* probe = MediaOpen(path, "r", nullptr))
        MediaClose(probe);
    else
        path = kMasterFile;
    int result = 0;
    // Set only around the loading, so that AddPending can tell the file's bind lines from later
    // ones typed by the user.
    m_loading = 1;
    if (g_commandProcessor) result = g_commandProcessor->LoadCommands(path);
    m_loading = 0;
    if (!result) {
        // When no binding file could be loaded, the console and quitting still get a key each.
        Bind(0x10000060u, "ConsoleToggle");
        Bind(0x1000001bu, "Quit");
    }
    LoadJoystickProfiles(kConfigFile);

    ZRIniFuncs* ini = GetIniFuncs();
    // One bit per axis: 1 and 2 for mouse X and Y, 4, 8 and 16 for accelerometer X, Y and Z.
    // SaveBinds takes the same bits apart.
    m_invert = 0;
    if (ini->GetInt("Mouse", "xaxisinvert", 0, kConfigFile)) m_invert |= 1;
    if (ini->GetInt("Mouse", "yaxisinvert", 0, kConfigFile)) m_invert |= 2;
    if (ini->GetInt("Accel", "xaxisinvert", 0, kConfigFile)) m_invert |= 4;
    if (ini->GetInt("Accel", "yaxisinvert", 0, kConfigFile)) m_invert |= 8;
    if (ini->GetInt("Accel", "zaxisinvert", 0, kConfigFile)) m_invert |= 16;
    // The file holds twice the value so that half steps fit an integer: 6 is read as 3.0 and
    // SaveBinds writes 3.0 back as 6. The accelerometer's value is a percentage, with 100 read as
    // 1.0.
    m_mouseSensitivity = float(ini->GetInt("Mouse", "sensitivity", 6, kConfigFile)) * 0.5f;
    m_accelSensitivity = float(ini->GetInt("Accel", "sensitivity", 100, kConfigFile)) / 100.0f;
    m_accelCenterPreset = ini->GetInt("Accel", "centerangle", 2, kConfigFile);
    // The preset indexes the angle table just below, so a number outside 0-5 has to be replaced
    // first.
    if (m_accelCenterPreset < 0 || m_accelCenterPreset > 5) m_accelCenterPreset = 2;
    // The preset's angle, -45 degrees for preset 2, is only the fallback; a "centerangleCustom"
    // value in the file takes precedence over the preset.
    const int presetDegrees = int(std::floor(kCenterAngles[m_accelCenterPreset] * 180.0 / 3.14159 + 0.5));
    m_accelCenterAngle =
        float(ini->GetInt("Accel", "centerangleCustom", presetDegrees, kConfigFile) * 3.14159 / 180.0);
    if (!g_vrMode) m_mouseLook = ini->GetInt("Mouse", "mlook", 1, kConfigFile) ? 1 : 0;
    ZeroMouse();

    if (g_fakeVRMode && !FindBindForCommand("+VRLook")) {
        // The right button takes over +VRLook only when no input found by the walk has it. Its
        // former command must be remembered before Bind replaces it, since SaveBinds writes that
        // one to the file.
        BindRecord* r = FindBind(kInputRButton);
        m_savedRightButton = r ? r->press : nullptr;
        Bind(kInputRButton, "+VRLook");
    }
    return result;
}

int InputManager::SaveBinds(const char* file)
{
    // The joystick sections and the mouse and accelerometer keys go to config.ini in one write.
    IniSaveBatch iniBatch;
    const char* path = file ? file : kUserFile;
    if (g_commandProcessor) {
        g_commandProcessor->SaveAliases(path);
    } else if (FILE* f = std::fopen(path, "w")) {
        // The bind lines are appended further down, so without a command processor the file is
        // emptied here; otherwise its old lines would remain before the new ones.
        std::fclose(f);
    }
    SaveJoystickConfig(kConfigFile);

    ZRIniFuncs* ini = GetIniFuncs();
    ini->SetInt("Mouse", "xaxisinvert", (m_invert & 1) ? 1 : 0, kConfigFile);
    ini->SetInt("Mouse", "yaxisinvert", (m_invert & 2) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "xaxisinvert", (m_invert & 4) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "yaxisinvert", (m_invert & 8) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "zaxisinvert", (m_invert & 16) ? 1 : 0, kConfigFile);
    ini->SetInt("Accel", "sensitivity", int(m_accelSensitivity * 100.0f), kConfigFile);
    ini->SetInt("Accel", "centerangle", m_accelCenterPreset, kConfigFile);
    // Adding 0.5 and rounding down gives the nearest degree for negative angles too: -44.9999
    // becomes -45, where a plain cast would give -44.
    ini->SetInt("Accel", "centerangleCustom", int(std::floor(m_accelCenterAngle * 180.0 / 3.14159 + 0.5)),
                kConfigFile);
    ini->SetInt("Mouse", "sensitivity", int(m_mouseSensitivity * 2.0f), kConfigFile);
    ini->SetInt("Mouse", "mlook", m_mouseLook, kConfigFile);

    FILE* f = std::fopen(path, "a");
    if (!f) return 0;
    std::string line;
    for (const BindRecord& r : m_binds) {
        const char* command = r.press ? r.press->name : "";
        // The +VRLook binding on the right button is not saved; the file gets the command the
        // button had before, or +Shoot1 when none was remembered.
        if (r.name.code == kInputRButton && SameName(r.press, "+VRLook"))
            command = m_savedRightButton ? m_savedRightButton->name : "+Shoot1";
        if (FormatBindLine(line, r.name.keyName, r.name.code, command))
            std::fputs(line.c_str(), f);
        else
            LogPrintf("bind: the binding of '%s' cannot be written as one command and is not saved\n",
                      GetBindName(&r.name));
    }
    static const char* const kSlotNames[5] = {"MOUSEX", "MOUSEY", "ACCELX", "ACCELY", "ACCELZ"};
    // The name is given, so the code is not looked at and 0 will do. Empty slots write no line.
    for (int i = 0; i < 5; i++)
        if (m_axisSlots[i] && FormatBindLine(line, kSlotNames[i], 0, m_axisSlots[i]->name)) std::fputs(line.c_str(), f);
    for (const PendingBind& p : m_pending) {
        const KeyName* k = FindKeyByCode(p.code);
        const char* keyName = k ? k->name : nullptr;
        // Joystick and other unnamed inputs need their name worked out here. A keyboard key keeps
        // the null name, which makes FormatBindLine write its character in quotes.
        if (!keyName && !IsKeyboardCode(p.code)) keyName = GetNameForInputCode(p.code);
        if (FormatBindLine(line, keyName, p.code, p.text.c_str()))
            std::fputs(line.c_str(), f);
        else
            LogPrintf("bind: the pending binding '%s' cannot be written as one command and is dropped\n",
                      p.text.c_str());
    }
    m_pending.clear();
    // Write errors are asked for before closing, and closing can itself fail when it flushes the
    // last data. The close is evaluated first, so the file is closed in either case, and only
    // success of both gives 1.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

int InputManager::LoadDefaults()
{
    // Everything is cleared first so that bindings the master file does not mention do not survive
    // the reset.
    ClearAllBinds();
    // The loading flag is not set here, so a bind line whose command is unknown is logged but not
    // queued as pending.
    if (g_commandProcessor) g_commandProcessor->LoadCommands(kMasterFile);
    if (g_vrMode && g_commandProcessor) {
        g_commandProcessor->ProcessCommand("set rRenderStationInMenu 0");
        g_commandProcessor->ProcessCommand("set rRenderStationInLoginMenu 1");
        g_commandProcessor->ProcessCommand("set rRenderStationInPDAMenu 1");
    }
    LoadJoystickProfiles(kProfileFile);
    if (!g_vrMode) m_mouseLook = 1;
    ZeroMouse();
    // These match the fallbacks LoadBinds uses for missing keys: no inversion, accelerometer at
    // 100 percent, preset 2 with its -45 degrees, and 6 * 0.5 = 3.0 for the mouse. They are set in
    // memory only; SaveBinds writes them out.
    m_invert = 0;
    m_accelSensitivity = 1.0f;
    m_accelCenterPreset = 2;
    m_accelCenterAngle = -0.7853975f;
    m_mouseSensitivity = 3.0f;
    return 1;
}

