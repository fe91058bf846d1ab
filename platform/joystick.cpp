/*
 * Reads joysticks either from the kernel's event devices or from an installed script, and hides
 * the difference behind one set of functions. Enumeration probes each device node and yields
 * descriptions; opening one builds a handle whose maps hold the tracked axes and buttons. For a
 * real device, polling drains queued events into those maps and the value getters just look codes
 * up, so values stay still between polls. A scripted handle has no maps in use: its getters read
 * the script's current state directly. The installed script is a plain global pointer without
 * locking.
 */
#include "platform/joystick.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Borrowed, never freed here. Enumeration and opening consult it, while polling and reading follow
// the handle's own scripted pointer.
PlatformJoystickScript* s_script = nullptr;
// The device path of scripted device n.
constexpr char kScriptedPrefix[] = "scripted:";

constexpr int kBitsPerLong = int(sizeof(unsigned long) * 8);
// Rounds up to whole longs: with 64-bit longs, 768 key bits take (768 + 63) / 64 = 12 longs.
constexpr int LongsFor(int bits) { return (bits + kBitsPerLong - 1) / kBitsPerLong; }
bool TestBit(const unsigned long* bits, int n) { return (bits[n / kBitsPerLong] >> (n % kBitsPerLong)) & 1UL; }

// Absolute axes that count: everything below the multi-touch block.
constexpr int kLastPlainAxis = ABS_MT_SLOT - 1;

std::string IoctlString(int fd, unsigned long request)
{
    char buffer[256] = {};
    if (ioctl(fd, request, buffer) < 0) return std::string();
    // The kernel cuts a long string to the buffer size without promising a terminator, so the last
    // byte is forced to zero.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// Reads a device's description; false when it is no joystick.
bool DescribeDevice(int fd, PlatformJoystickInfo& info)
{
    unsigned long types[LongsFor(EV_MAX + 1)] = {};
    unsigned long keys[LongsFor(KEY_MAX + 1)] = {};
    unsigned long abs[LongsFor(ABS_MAX + 1)] = {};
    if (ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0) return false;
    // Both event types are needed, which drops plain keyboards and most mice before the longer
    // queries.
    if (!TestBit(types, EV_ABS) || !TestBit(types, EV_KEY)) return false;
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
    if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) < 0) return false;
    // Walking the codes upward is what gives the lists their code order.
    for (int code = 0; code <= KEY_MAX; code++) {
        if (TestBit(keys, code) && PlatformIsJoystickButton(code)) {
            info.buttons.push_back(code);
            if (code >= kPlatformGamepadButtonsFirst && code <= kPlatformGamepadButtonsLast) info.gamepad = true;
        }
    }
    for (int code = 0; code <= kLastPlainAxis; code++) {
        if (!TestBit(abs, code)) continue;
        input_absinfo a{};
        // An axis whose range can't be read is left out; the device itself may still qualify.
        if (ioctl(fd, EVIOCGABS(code), &a) < 0) continue;
        PlatformJoystickAxis axis;
        axis.code = code;
        axis.min = a.minimum;
        axis.max = a.maximum;
        axis.value = a.value;
        info.axes.push_back(axis);
    }
    // Checked again after filtering: a touch screen may report absolute axes and keys yet leave
    // one of the lists empty. On false, info may be partly filled, so the caller discards it.
    if (info.axes.empty() || info.buttons.empty()) return false;
    info.name = IoctlString(fd, EVIOCGNAME(256));
    info.serial = IoctlString(fd, EVIOCGUNIQ(256));
    info.location = IoctlString(fd, EVIOCGPHYS(256));
    input_id id{};
    // A failed id query is not fatal and leaves the ids at their initial values.
    if (ioctl(fd, EVIOCGID, &id) == 0) {
        info.bustype = id.bustype;
        info.vendor = id.vendor;
        info.product = id.product;
        info.version = id.version;
    }
    return true;
}

// The name must start with "event", whose 5 letters are skipped. Comparing numbers puts event2
// before event10, which a text sort would reverse.
int EventNumber(const char* name) { return std::atoi(name + 5); }

}  // namespace

struct PlatformJoystick {
    int fd = -1;                          // the device node (-1 scripted)
    // Points into the script's device vector, so that vector must not reallocate while the handle
    // is open.
    PlatformScriptedJoystick* scripted = nullptr;
    // The keys are fixed at opening; events for other codes are ignored.
    std::map<int, int32_t> axes;          // code -> value
    std::map<int, int> buttons;           // code -> 0/1
    bool gone = false;
};

const char* PlatformBusName(uint16_t bustype)
{
    switch (bustype) {
    case kPlatformBusUSB: return "USB";
    case kPlatformBusBluetooth: return "Bluetooth";
    case kPlatformBusVirtual: return "Virtual";
    case 0x19: return "Host";
    case 0x11: return "i8042";
    default: return "Unknown";
    }
}

bool PlatformIsJoystickButton(int code)
{
    // The joystick and gamepad blocks adjoin (0x12f, 0x130), so one comparison covers both.
    return (code >= kPlatformJoystickButtonsFirst && code <= kPlatformGamepadButtonsLast) ||
           (code >= kPlatformExtraButtonsFirst && code <= kPlatformExtraButtonsLast);
}

void PlatformSetJoystickScript(PlatformJoystickScript* script) { s_script = script; }

bool PlatformEnumerateJoysticks(std::vector<PlatformJoystickInfo>& out)
{
    out.clear();
    if (s_script) {
        if (!s_script->listAvailable) return false;
        for (size_t i = 0; i < s_script->devices.size(); i++) {
            const PlatformScriptedJoystick& d = s_script->devices[i];
            if (d.gone) continue;
            out.push_back(d.info);
            // The index counts gone devices too, so a path keeps naming the same entry after
            // another is unplugged.
            out.back().path = kScriptedPrefix + std::to_string(i);
        }
        return true;
    }
    DIR* dir = opendir("/dev/input");
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, "event", 5) == 0) names.push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return EventNumber(a.c_str()) < EventNumber(b.c_str());
    });
    for (const std::string& n : names) {
        const std::string path = "/dev/input/" + n;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        PlatformJoystickInfo info;
        info.path = path;
        if (DescribeDevice(fd, info)) out.push_back(info);
        close(fd);
    }
    return true;
}

namespace {
// Takes the device's current values (after opening and after the kernel dropped events).
void SyncDevice(PlatformJoystick* j)
{
    // A failed query keeps the value already held.
    for (auto& [code, value] : j->axes) {
        input_absinfo a{};
        if (ioctl(j->fd, EVIOCGABS(code), &a) == 0) value = a.value;
    }
    unsigned long keys[LongsFor(KEY_MAX + 1)] = {};
    if (ioctl(j->fd, EVIOCGKEY(sizeof keys), keys) == 0)
        for (auto& [code, value] : j->buttons) value = TestBit(keys, code) ? 1 : 0;
}

PlatformScriptedJoystick* FindScripted(const PlatformJoystickInfo& info)
{
    if (!s_script || info.path.compare(0, std::strlen(kScriptedPrefix), kScriptedPrefix) != 0) return nullptr;
    const size_t i = size_t(std::strtoul(info.path.c_str() + std::strlen(kScriptedPrefix), nullptr, 10));
    // The device may have gone since it was enumerated, so its state is checked again here.
    if (i >= s_script->devices.size() || s_script->devices[i].gone) return nullptr;
    return &s_script->devices[i];
}
}  // namespace

PlatformJoystick* PlatformOpenJoystick(const PlatformJoystickInfo& info)
{
    if (s_script) {
        PlatformScriptedJoystick* d = FindScripted(info);
        if (!d || !d->openable) return nullptr;
        auto* j = new PlatformJoystick;
        j->scripted = d;
        return j;
    }
    // Non-blocking mode is what lets the poll loop end once the queue is empty.
    const int fd = open(info.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* j = new PlatformJoystick;
    j->fd = fd;
    // These entries decide which codes are tracked. Their values date from enumeration, so the
    // sync below must follow to refresh them.
    for (const PlatformJoystickAxis& a : info.axes) j->axes[a.code] = a.value;
    for (int b : info.buttons) j->buttons[b] = 0;
    SyncDevice(j);
    return j;
}

void PlatformCloseJoystick(PlatformJoystick* joystick)
{
    if (!joystick) return;
    if (joystick->fd >= 0) close(joystick->fd);
    delete joystick;
}

bool PlatformPollJoystick(PlatformJoystick* j)
{
    if (!j || j->gone) return false;
    if (j->scripted) {
        // Latched: a handle that has seen its device gone stays gone, even if the script brings
        // the device back.
        if (j->scripted->gone) j->gone = true;
        return !j->gone;
    }
    input_event events[64];
    for (;;) {
        const ssize_t n = read(j->fd, events, sizeof events);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The queue is drained, the normal way out of the loop.
            if (errno == EAGAIN) return true;
            j->gone = true;  // ENODEV: unplugged
            return false;
        }
        if (n == 0) return true;
        const size_t count = size_t(n) / sizeof(input_event);
        for (size_t i = 0; i < count; i++) {
            const input_event& e = events[i];
            if (e.type == EV_ABS) {
                auto it = j->axes.find(e.code);
                if (it != j->axes.end()) it->second = e.value;
            } else if (e.type == EV_KEY) {
                auto it = j->buttons.find(e.code);
                // Autorepeat arrives as value 2 and counts as pressed, keeping the result 0 or 1.
                if (it != j->buttons.end()) it->second = e.value ? 1 : 0;
            } else if (e.type == EV_SYN && e.code == SYN_DROPPED) {
                // The kernel's queue overflowed and changes were lost, so the state is queried
                // afresh instead of being built from events.
                SyncDevice(j);
            }
        }
    }
}

int32_t PlatformJoystickAxisValue(const PlatformJoystick* j, int code)
{
    if (!j) return 0;
    if (j->scripted) {
        // Read live from the script, so a change shows without a poll.
        for (const PlatformJoystickAxis& a : j->scripted->info.axes)
            if (a.code == code) return a.value;
        return 0;
    }
    auto it = j->axes.find(code);
    return it == j->axes.end() ? 0 : it->second;
}

int PlatformJoystickButtonValue(const PlatformJoystick* j, int code)
{
    if (!j) return 0;
    if (j->scripted) {
        auto it = j->scripted->buttonState.find(code);
        return it == j->scripted->buttonState.end() ? 0 : (it->second ? 1 : 0);
    }
    auto it = j->buttons.find(code);
    return it == j->buttons.end() ? 0 : it->second;
}
