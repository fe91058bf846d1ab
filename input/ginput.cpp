/*
 * Finds the platform's joysticks, keeps a record of axes, buttons and hats for each device, and
 * turns polled values into processed positions and bound commands. Init scans the devices and then
 * loads their calibration; ReadDevice does the polling; Shutdown writes the calibration back and
 * frees the records. An axis value passes through the calibration range, then the dead zone and
 * saturation, then the inversion, before it reaches a command or a caller's state. A caller that
 * asks for raw values gets them without running commands or disturbing the change tracking. The
 * device records also hold the bindings, as command pointers they do not own.
 */
#include "input/ginput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "zr/console/command.h"
#include "zr/kernel/inifile.h"

namespace {

// As a static object it is destroyed at program exit, and its destructor runs Shutdown, so devices
// still listed then get their calibration saved and their handles closed.
GPlatformInput s_inputDriver;

const char kConfigFile[] = "config.ini";
const CommandWords kNoWords;

// Axis codes of the platform's event interface.
constexpr int kAxisX = 0x00;
constexpr int kAxisRz = 0x05;
constexpr int kAxisThrottle = 0x06;
constexpr int kAxisBrake = 0x0a;
constexpr int kAxisHat0X = 0x10;
constexpr int kAxisHat3Y = 0x17;

constexpr int kUsageSlider = 54;
constexpr int kUsageHat = 57;

// The tables are indexed by the code itself: 0x05 gives "Rz", and 0x13 gives hats[3], "Hat 1 Y".
// Codes 0x0b to 0x0f and those above 0x17 have no entry and give "Misc".
const char* AxisCodeName(int code)
{
    static const char* const names[] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Throttle", "Rudder", "Wheel", "Gas", "Brake"};
    static const char* const hats[] = {"Hat 0 X", "Hat 0 Y", "Hat 1 X", "Hat 1 Y", "Hat 2 X", "Hat 2 Y", "Hat 3 X", "Hat 3 Y"};
    if (code >= 0 && code <= kAxisBrake) return names[code];
    if (code >= kAxisHat0X && code <= kAxisHat3Y) return hats[code - kAxisHat0X];
    return "Misc";
}

std::string ElementName(const JoystickElement& e)
{
    if (e.usagePage == 9) return "Button " + std::to_string(e.usage);
    return AxisCodeName(e.code);
}

const char* UsageName(const PlatformJoystickInfo& info) { return info.gamepad ? "Game Pad" : "Joystick"; }

// The element's value, widening its calibration range.
int64_t ReadElement(PlatformJoystick* handle, JoystickElement* e)
{
    // Widening comes before the mapping, so the value handed to Calibrate lies inside the range
    // and the mapped result cannot leave the user range.
    const int64_t v = PlatformJoystickAxisValue(handle, e->code);
    if (v < e->calMin) e->calMin = v;
    if (v > e->calMax) e->calMax = v;
    return v;
}

// Maps the calibration range linearly onto the user range (rounded to the nearest value);
// the value unchanged while the calibration range is empty.
int64_t Calibrate(const JoystickElement* e, int64_t v)
{
    if (e->calMax == e->calMin) return v;
    // With a calibration range of 0..255 and a user range of -1000..1000, the value 128 gives t =
    // 0.502 and the result 4.
    const double t = double(v - e->calMin) / double(e->calMax - e->calMin);
    return std::llround(e->userMin + t * double(e->userMax - e->userMin));
}

// Unbound inputs hold a null command, so the polling code can call this without checking first.
void Run(BaseEvent* command, int state)
{
    if (command) command->Execute(state, kNoWords);
}

}  // namespace

namespace {
GInput* s_inputInUse = nullptr;
}  // namespace

GInput* GetInputDriver() { return s_inputInUse ? s_inputInUse : &s_inputDriver; }
void SetInputDriver(GInput* driver) { s_inputInUse = driver; }

GIAxisInfo::~GIAxisInfo() = default;
GInput::~GInput() = default;

void PlatformAxisInfo::SetDeadzone(int min, int max)
{
    // Percent become the units of the -1000..1000 range that PollAxis compares with:
    // SetDeadzone(-10, 10) holds -100..100. The lower limit is a signed position, not a width, so
    // it is normally negative.
    deadMin = min * 10;
    deadMax = max * 10;
}

int PlatformAxisInfo::GetDeadzone(int* min, int* max)
{
    if (min) *min = deadMin / 10;
    if (max) *max = deadMax / 10;
    return 1;
}

void PlatformAxisInfo::SetSaturation(int min, int max)
{
    satMin = min * 10;
    satMax = max * 10;
}

int PlatformAxisInfo::GetSaturation(int* min, int* max)
{
    if (min) *min = satMin / 10;
    if (max) *max = satMax / 10;
    return 1;
}

int PlatformAxisInfo::GetCenter(int* value)
{
    if (value) *value = center;
    return 1;
}

const char* PlatformAxisInfo::GetName() { return element ? AxisCodeName(element->code) : ""; }

GPlatformInput::~GPlatformInput() { Shutdown(); }

int GPlatformInput::Init()
{
    // A failed scan gives 0, while a scan that finds no device is a success and gives 1. Devices
    // are added to m_devices without clearing it, so a repeated scan needs Shutdown first.
    if (!PlatformEnumerateJoysticks(m_list)) {
        std::printf("No joysticks found.\n");
        return 0;
    }
    m_haveList = true;
    if (m_list.empty()) return 1;
    std::map<std::string, int> seen;
    for (const PlatformJoystickInfo& info : m_list) {
        // The name also names the device's config.ini section: a line break or "]" in it
        // would end the section header or the line.
        std::string name = info.name;
        for (char& c : name)
            if (c == '\r' || c == '\n' || c == ']') c = ' ';
        // Counting the replaced names keeps the config.ini sections of equal devices apart: the
        // first "Pad" keeps its name, the second becomes "Pad 2". The number follows the scan
        // order.
        const int n = ++seen[name];
        AddDevice(info, n == 1 ? name : name + " " + std::to_string(n));
    }
    for (JoystickDevice* d : m_devices) LoadCalibration(d);
    return 1;
}

void GPlatformInput::AddDevice(const PlatformJoystickInfo& info, const std::string& name)
{
    auto* d = new JoystickDevice;
    d->name = name;
    d->handle = PlatformOpenJoystick(info);
    std::printf("Found %s '%s' (%ld:%ld).\n", UsageName(info), d->name.c_str(), 1L, info.gamepad ? 5L : 4L);
    std::printf("Manufacturer: '%s'\n", "");
    std::printf("Serial number: '%s'\n", info.serial.c_str());
    std::printf("Transport: '%s'\n", PlatformBusName(info.bustype));
    std::printf("VendorID:ProductID:Version: %ld:%ld:%ld\n", long(info.vendor), long(info.product),
                long(info.version));
    std::printf("LocID: '%ld'\n", 0L);

    // The elements: the axes in code order, then the buttons.
    d->elements.reserve(info.axes.size() + info.buttons.size());
    for (const PlatformJoystickAxis& a : info.axes) {
        JoystickElement e;
        e.code = a.code;
        e.usagePage = 1;
        // Code 0x01 (Y) gets usage 49. A code outside the three bands keeps usage 0, and the axis
        // filter further down then skips it.
        if (a.code >= kAxisX && a.code <= kAxisRz)
            e.usage = 48 + a.code;
        else if (a.code >= kAxisThrottle && a.code <= kAxisBrake)
            e.usage = kUsageSlider;
        else if (a.code >= kAxisHat0X && a.code <= kAxisHat3Y)
            e.usage = kUsageHat;
        e.logicalMin = a.min;
        e.logicalMax = a.max;
        d->elements.push_back(e);
    }
    int buttonNumber = 0;
    for (int code : info.buttons) {
        JoystickElement e;
        e.code = code;
        e.usagePage = 9;
        // Button usages count from 1 while the buttons array counts from 0, so the report's
        // "Button 1" is buttons[0].
        e.usage = ++buttonNumber;
        e.logicalMin = 0;
        e.logicalMax = 1;
        d->elements.push_back(e);
    }

    // Pointers into the vector are taken only from here on, after the last push_back. Adding an
    // element later could move the storage and leave the axis, button and hat records pointing
    // nowhere.
    for (JoystickElement& e : d->elements) {
        const bool button = e.usagePage == 9;
        std::printf(" Found element '%s' (usagePage:usage:type) (%ld:%ld:%s)\n", ElementName(e).c_str(),
                    long(e.usagePage), long(e.usage), button ? "Input_Button" : "Input_Misc");
        std::printf("  cookie = %ld\n", long(e.code));
        std::printf("  min/max = %ld/%ld\n", long(e.logicalMin), long(e.logicalMax));
        std::printf("  scaledmin/scaledmax = %ld/%ld\n", long(e.logicalMin), long(e.logicalMax));
        std::printf("  size = %ld\n", button ? 1L : 32L);
        if (button) {
            if (d->numButtons < kJoystickMaxButtons)
                d->buttons[d->numButtons++].element = &e;
            else
                std::printf("  Usage page %ld is not supported here; element ignored.\n", long(e.usagePage));
            continue;
        }
        if (e.usage == kUsageHat) {
            // The two axes of one hat make one hat record.
            const int hatIndex = (e.code - kAxisHat0X) / 2;
            // Hat codes come in pairs, X even and Y odd: 0x13 is 3 past the first hat code, so it
            // is the Y axis of hat 1.
            const bool isX = ((e.code - kAxisHat0X) % 2) == 0;
            JoystickHat* hat = nullptr;
            for (int i = 0; i < d->numHats; i++) {
                // A hat record receives one of its elements as soon as it is made, so one of the
                // two pointers is set here.
                JoystickElement* other = d->hats[i]->xElement ? d->hats[i]->xElement : d->hats[i]->yElement;
                if ((other->code - kAxisHat0X) / 2 == hatIndex) hat = d->hats[i];
            }
            // Records are filled in the order the hats appear, so a device that reports only "Hat
            // 1" keeps it in hats[0], and bindings address it as hat 0.
            if (!hat) {
                if (d->numHats >= kJoystickMaxHats) continue;
                hat = d->hats[d->numHats++] = new JoystickHat;
            }
            (isX ? hat->xElement : hat->yElement) = &e;
            continue;
        }
        if (e.usage < 48 || e.usage > kUsageSlider || d->numAxes >= kJoystickMaxAxes) continue;
        auto* axis = new PlatformAxisInfo;
        if (e.usage == kUsageSlider) {
            // The first slider gets id 6 and later ones share id 7. Sliders have no resting
            // middle, so they start without a centre and use the whole range.
            axis->axisId = d->numSliders++ == 0 ? 6 : 7;
            axis->hasCenter = 0;
        } else {
            axis->axisId = e.usage - 48;
        }
        axis->element = &e;
        axis->device = d;
        e.userMin = -1000;
        e.userMax = 1000;
        axis->rest = PlatformJoystickAxisValue(d->handle, e.code);
        // The range starts as a single point and grows with the values read; until a different
        // value arrives Calibrate passes values through unchanged.
        e.calMin = e.calMax = axis->rest;
        d->axes[d->numAxes++] = axis;
    }
    m_devices.push_back(d);
}

void GPlatformInput::LoadCalibration(JoystickDevice* d)
{
    ZRIniFuncs* ini = GetIniFuncs();
    // The stick curves the scripts chose (they save them at once).
    d->leftCurve = int16_t(ini->GetInt(d->name.c_str(), "left_stick_curve", d->leftCurve, kConfigFile));
    d->rightCurve = int16_t(ini->GetInt(d->name.c_str(), "right_stick_curve", d->rightCurve, kConfigFile));
    char key[64];
    for (int i = 0; i < d->numAxes; i++) {
        PlatformAxisInfo* a = d->axes[i];
        const long cookie = a->element->code;
        // The keys are built from the platform code, so code 2 uses "2_hascenter", "2_min",
        // "2_max" and "2_center". Shutdown writes the same keys; both places must change together.
        std::snprintf(key, sizeof key, "%ld_hascenter", cookie);
        a->hasCenter = ini->GetInt(d->name.c_str(), key, a->hasCenter, kConfigFile) != 0;
        std::snprintf(key, sizeof key, "%ld_min", cookie);
        a->element->calMin = ini->GetInt(d->name.c_str(), key, int(a->rest), kConfigFile);
        std::snprintf(key, sizeof key, "%ld_max", cookie);
        a->element->calMax = ini->GetInt(d->name.c_str(), key, int(a->rest), kConfigFile);
        // The rest value is read last because until now it holds the position found at the scan,
        // which is the fallback for the minimum and maximum above.
        std::snprintf(key, sizeof key, "%ld_center", cookie);
        a->rest = ini->GetInt(d->name.c_str(), key, int(a->rest), kConfigFile);
    }
}

int GPlatformInput::Shutdown()
{
    IniSaveBatch iniBatch;  // every device's calibration in one write
    ZRIniFuncs* ini = GetIniFuncs();
    char key[64];
    for (JoystickDevice* d : m_devices) {
        for (int i = 0; i < d->numAxes; i++) {
            PlatformAxisInfo* a = d->axes[i];
            const long cookie = a->element->code;
            std::snprintf(key, sizeof key, "%ld_hascenter", cookie);
            ini->SetInt(d->name.c_str(), key, a->hasCenter, kConfigFile);
            std::snprintf(key, sizeof key, "%ld_min", cookie);
            ini->SetInt(d->name.c_str(), key, int(a->element->calMin), kConfigFile);
            std::snprintf(key, sizeof key, "%ld_max", cookie);
            ini->SetInt(d->name.c_str(), key, int(a->element->calMax), kConfigFile);
            std::snprintf(key, sizeof key, "%ld_center", cookie);
            ini->SetInt(d->name.c_str(), key, int(a->rest), kConfigFile);
        }
        // The axis and hat records are owned by the device and freed here, after their calibration
        // was written. The elements go with the device's vector; the bound commands belong to
        // others and stay.
        for (int i = 0; i < d->numAxes; i++) delete d->axes[i];
        for (int i = 0; i < d->numHats; i++) delete d->hats[i];
        PlatformCloseJoystick(d->handle);
        delete d;
    }
    // With the list empty, a second Shutdown, such as the destructor's, finds nothing to save or
    // free.
    m_devices.clear();
    m_list.clear();
    m_haveList = false;
    return 1;
}

const char* GPlatformInput::GetDeviceName(int index)
{
    JoystickDevice* d = GetDevice(index);
    return d ? d->name.c_str() : nullptr;
}

JoystickDevice* GPlatformInput::GetDevice(int index)
{
    if (index < 0 || index >= int(m_devices.size())) return nullptr;
    return m_devices[size_t(index)];
}

void GPlatformInput::PollAxis(PlatformAxisInfo* a, bool events)
{
    int64_t v = Calibrate(a->element, ReadElement(a->device->handle, a->element));
    // Kept before the dead zone, saturation and inversion; this is what a raw state and
    // GetRawValue report.
    a->calibrated = v;
    // The dead zone gives 0, and each side between dead zone and saturation is stretched to the
    // full half range. With a dead zone of -100..100 and saturation at -900 and 900, 300 becomes
    // 200 * 1000 / 800 = 250. Testing saturation before scaling keeps both divisors above zero.
    if (a->hasCenter) {
        if (v >= a->deadMin && v <= a->deadMax)
            v = 0;
        else if (v <= a->satMin)
            v = -1000;
        else if (v >= a->satMax)
            v = 1000;
        else if (v < a->deadMin)
            v = (v - a->deadMin) * 1000 / (a->deadMin - a->satMin);
        else
            v = (v - a->deadMax) * 1000 / (a->satMax - a->deadMax);
    } else {
        // Without a centre the dead zone does not apply and the span between the saturation limits
        // fills the whole range: with limits -900 and 900, 450 becomes 1350 * 2000 / 1800 - 1000 =
        // 500.
        if (v <= a->satMin)
            v = -1000;
        else if (v >= a->satMax)
            v = 1000;
        else
            v = (v - a->satMin) * 2000 / (a->satMax - a->satMin) - 1000;
    }
    // Inversion comes last, so dead zone and saturation refer to the stick's own directions, not
    // the inverted ones.
    if (a->invert) v = -v;
    a->processed = v;
    // A command runs only when the processed value changes. A poll without events leaves
    // lastReported alone, so the next poll with events still sees the change.
    if (events && v != a->lastReported) {
        a->lastReported = v;
        Run(a->command, int(v));
    }
}

int32_t GPlatformInput::PollHat(JoystickDevice* d, JoystickHat* hat, bool events)
{
    auto component = [&](JoystickElement* e) -> int64_t {
        if (!e) return 0;
        const int64_t raw = PlatformJoystickAxisValue(d->handle, e->code);
        // A reading outside the element's declared range counts as centred, not as a direction.
        if (raw < e->logicalMin || raw > e->logicalMax) return 0;
        return raw;
    };
    const int64_t x = component(hat->xElement);
    const int64_t y = component(hat->yElement);
    int32_t bits = 0;
    if (y < 0) bits |= kHatUp;
    if (x > 0) bits |= kHatRight;
    if (y > 0) bits |= kHatDown;
    if (x < 0) bits |= kHatLeft;
    if (events && bits != hat->bits) {
        const int32_t old = hat->bits;
        hat->bits = bits;
        // The index matches the direction bits, 1 up, 2 right, 4 down, 8 left. Going from up (1)
        // to up and right (3) runs only press[1]; going on to right alone (2) runs release[0].
        for (int i = 0; i < 4; i++) {
            const int32_t bit = 1 << i;
            if ((old & bit) && !(bits & bit)) Run(hat->release[i], 0);
            if (!(old & bit) && (bits & bit)) Run(hat->press[i], kCommandPressState);
        }
    }
    return bits;
}

void GPlatformInput::PollButtons(JoystickDevice* d, bool events)
{
    for (int i = 0; i < d->numButtons; i++) {
        JoystickButton& b = d->buttons[i];
        const int32_t value = PlatformJoystickButtonValue(d->handle, b.element->code);
        // The value is recorded on every poll, but the pressed flag changes only with events, so a
        // raw read cannot swallow a press or release that a command still waits for.
        d->buttonValues[i] = value;
        if (events && value != b.pressed) {
            b.pressed = value;
            if (value)
                Run(b.press, kCommandPressState);
            else
                Run(b.release, 0);
        }
    }
}

int GPlatformInput::ReadDevice(JoystickDevice* d, JoystickState* state, JoystickState* raw)
{
    if (!d || !d->enabled || !d->handle) return 0;
    // A failed poll closes the handle but leaves the device listed with its bindings and
    // calibration; later reads stop at the null handle above.
    if (!PlatformPollJoystick(d->handle)) {
        PlatformCloseJoystick(d->handle);
        d->handle = nullptr;
        return 0;
    }
    const bool events = raw == nullptr;
    if (state) std::memset(state, 0, sizeof *state);
    for (int i = 0; i < d->numAxes; i++) PollAxis(d->axes[i], events);
    for (int i = 0; i < d->numHats; i++) d->hatValues[i] = PollHat(d, d->hats[i], events);
    PollButtons(d, events);
    // Both states are filled from the same poll. With neither given, the poll still runs the bound
    // commands.
    for (JoystickState* s : {state, raw}) {
        if (!s) continue;
        if (s == raw) std::memset(raw, 0, sizeof *raw);
        for (int i = 0; i < d->numButtons; i++) s->buttons[i] = uint8_t(d->buttonValues[i]);
        for (int i = 0; i < d->numHats && i < kJoystickMaxHats; i++) s->hats[i] = d->hatValues[i];
        for (int i = 0; i < d->numAxes; i++) {
            const PlatformAxisInfo* a = d->axes[i];
            // Axes are stored by id, not by their position in the device. The raw state gets the
            // calibrated value, the other one the processed value.
            if (a->axisId >= 0 && a->axisId < kJoystickMaxAxes)
                s->axes[a->axisId] = s == raw ? a->calibrated : a->processed;
        }
    }
    return 1;
}

void GPlatformInput::RecenterAxes(JoystickDevice* d)
{
    if (!d || !d->enabled || !d->handle) return;
    for (int i = 0; i < d->numAxes; i++) {
        PlatformAxisInfo* a = d->axes[i];
        a->rest = PlatformJoystickAxisValue(d->handle, a->element->code);
        // The learned range collapses to the present position, so the stick must be moved through
        // its travel again before its values span the full range.
        a->element->calMin = a->element->calMax = a->rest;
    }
}

OptionTable* GPlatformInput::GetAxisList()
{
    static const char* const kEnabled[] = {"Disabled", "Enabled", nullptr};
    static const char* const kInvert[] = {"normal", "inverted", nullptr};
    static const char* const kNone[] = {nullptr};
    // The returned table points into these rows and at the device's name, so it holds only until
    // the next call or until the device is freed.
    m_axisRows.clear();
    JoystickDevice* d = GetDevice(0);
    if (!d) {
        m_axisRows.push_back({"No joysticks", kNone, 0});
    } else {
        m_axisRows.push_back({d->name.c_str(), kEnabled, d->enabled ? 1 : 0});
        for (int i = 0; i < d->numAxes; i++)
            if (d->axes[i]->axisId >= 0 && d->axes[i]->axisId <= 7)
                m_axisRows.push_back({d->axes[i]->GetName(), kInvert, d->axes[i]->invert ? 1 : 0});
    }
    // The row pointer is taken after the last row is added, since adding rows can move them.
    m_axisTable = {m_axisRows.data(), int(m_axisRows.size())};
    return &m_axisTable;
}

void GPlatformInput::SetAxisList(const OptionTable* table)
{
    JoystickDevice* d = GetDevice(0);
    if (!d || !table || table->count < 1) return;
    d->enabled = table->rows[0].value ? 1 : 0;
    // The rows are matched to the axes by position, so the id filter and the order must stay the
    // same as in GetAxisList. The row advances only for an axis that passes the filter.
    int row = 1;
    for (int i = 0; i < d->numAxes && row < table->count; i++)
        if (d->axes[i]->axisId >= 0 && d->axes[i]->axisId <= 7) d->axes[i]->invert = table->rows[row++].value ? 1 : 0;
}
