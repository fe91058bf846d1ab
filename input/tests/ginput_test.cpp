/*
 * Runs the joystick driver on a scripted device list and checks what it reports, reads, executes
 * and saves. The fixture hands its script to the platform layer, so a value changed in the script
 * is seen by the next ReadDevice. Tests that need devices fill the list before InitCapturing,
 * which scans it and catches the printed report. Recorder commands attached to axes, buttons and
 * hats show which events a read has run. The last two tests do without the fixture and look at the
 * process-wide driver and the machine's real devices.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/ginput.h"
#include "zr/console/command.h"
#include "zr/kernel/inifile.h"

namespace {

// A command that records the states it runs with. Commands belong to the global command
// list, which keeps them: never deleted here.
class Recorder : public BaseEvent {
public:
    explicit Recorder(const char* name) : BaseEvent(name) {}
    // One entry per run, in order, so a test can tell a repeated event from a single one, and an
    // empty list means the command never ran.
    void Execute(int state, const CommandWords&) override { states.push_back(state); }
    std::vector<int> states;
};

// The code decides what the driver makes of the axis (plain axis, slider or half of a hat), while
// min and max give its logical range.
PlatformJoystickAxis Axis(int code, int min, int max, int value)
{
    PlatformJoystickAxis a;
    a.code = code;
    a.min = min;
    a.max = max;
    a.value = value;
    return a;
}

// All devices share one vendor, product and version, and the serial comes from the name, so two
// devices of the same name look like two units of one product.
PlatformScriptedJoystick Device(const std::string& name, std::vector<PlatformJoystickAxis> axes, int buttons,
                                bool gamepad = true)
{
    PlatformScriptedJoystick d;
    d.info.name = name;
    d.info.serial = "S-" + name;
    d.info.bustype = kPlatformBusUSB;
    d.info.vendor = 0x45e;
    d.info.product = 0x28e;
    d.info.version = 0x110;
    d.info.axes = std::move(axes);
    d.info.gamepad = gamepad;
    // The first 15 buttons take consecutive gamepad codes. From index 15 on they move to the extra
    // range but keep counting with i, so the first extra code is kPlatformExtraButtonsFirst + 15.
    for (int i = 0; i < buttons; i++)
        d.info.buttons.push_back(i < 15 ? kPlatformGamepadButtonsFirst + i : kPlatformExtraButtonsFirst + i);
    return d;
}

// A stick of two centred axes (raw range -1000..1000), a hat and four buttons.
PlatformScriptedJoystick Stick(const std::string& name = "Pad")
{
    // The driver sees two axes and one hat here, because the last two raw axes are the hat's x and
    // y.
    return Device(name, {Axis(0, -1000, 1000, 0), Axis(1, -1000, 1000, 0), Axis(0x10, -1, 1, 0), Axis(0x11, -1, 1, 0)}, 4);
}

}  // namespace

// Every test runs in a fresh folder (the layer keeps its calibration in config.ini there)
// with a scripted device list.
struct InputDriverTest : ::testing::Test {
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char dir[64] = "/tmp/kr_ginput_XXXXXX";
    std::string previous;
    PlatformJoystickScript script;
    GPlatformInput input;

    InputDriverTest()
    {
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_NE(mkdtemp(dir), nullptr);
        EXPECT_EQ(chdir(dir), 0);
        PlatformSetJoystickScript(&script);
    }
    ~InputDriverTest() override
    {
        // The order matters: Shutdown saves the calibration to config.ini in the current folder,
        // so it must run before the script is detached and the folder is left. The folder is
        // deleted only after the process has moved out of it.
        input.Shutdown();
        PlatformSetJoystickScript(nullptr);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system((std::string("rm -rf ") + dir).c_str());
    }

    // Returns Init's own result and replaces the text in out, so a test can call it again after
    // Shutdown for a second scan.
    int InitCapturing(std::string* out)
    {
        testing::internal::CaptureStdout();
        const int r = input.Init();
        std::fflush(stdout);
        *out = testing::internal::GetCapturedStdout();
        return r;
    }
    // Gives an empty string both for a missing file and for an empty one.
    static std::string Config()
    {
        std::ifstream f("config.ini");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Finds the axis by its code, not its position, and does nothing when the device has no such
    // code.
    void SetAxis(int device, int code, int value)
    {
        for (PlatformJoystickAxis& a : script.devices[size_t(device)].info.axes)
            if (a.code == code) a.value = value;
    }
};

TEST_F(InputDriverTest, NoDeviceListFailsAndAnEmptyListSucceeds)
{
    // A list that can't be obtained makes Init fail with a message, whereas an empty list further
    // down is a silent success. Shutdown returns 1 after either.
    script.listAvailable = false;
    std::string out;
    EXPECT_EQ(InitCapturing(&out), 0);
    EXPECT_EQ(out, "No joysticks found.\n");
    EXPECT_EQ(input.GetNumDevices(), 0);
    EXPECT_EQ(input.GetDevice(0), nullptr);
    EXPECT_EQ(input.GetDeviceName(0), nullptr);
    EXPECT_EQ(input.Shutdown(), 1);

    script.listAvailable = true;
    EXPECT_EQ(InitCapturing(&out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(input.GetNumDevices(), 0);
    EXPECT_EQ(input.DevicesChanged(), 0);
    EXPECT_EQ(input.Shutdown(), 1);
    EXPECT_EQ(Config(), "");  // nothing to save
}

TEST_F(InputDriverTest, DevicesOfOneProductAreNumberedAndReported)
{
    // The namesakes are kept apart by another device, so the numbering can't depend on their being
    // neighbours: the third entry becomes "Pad 2".
    script.devices = {Stick("Pad"), Device("Flight Stick", {Axis(0, 0, 255, 128)}, 2, false), Stick("Pad")};
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    ASSERT_EQ(input.GetNumDevices(), 3);
    EXPECT_STREQ(input.GetDeviceName(0), "Pad");
    EXPECT_STREQ(input.GetDeviceName(1), "Flight Stick");
    EXPECT_STREQ(input.GetDeviceName(2), "Pad 2");
    EXPECT_EQ(input.GetDevice(3), nullptr);
    EXPECT_EQ(input.GetDevice(-1), nullptr);
    // The ids are printed in decimal: 0x45e, 0x28e and 0x110 from Device appear as 1118, 654 and
    // 272.
    EXPECT_NE(out.find("Found Game Pad 'Pad' (1:5).\nManufacturer: ''\nSerial number: 'S-Pad'\n"
                       "Transport: 'USB'\nVendorID:ProductID:Version: 1118:654:272\nLocID: '0'\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Found Joystick 'Flight Stick' (1:4)."), std::string::npos);
    EXPECT_NE(out.find("Found Game Pad 'Pad 2' (1:5)."), std::string::npos);
    EXPECT_NE(out.find(" Found element 'X' (usagePage:usage:type) (1:48:Input_Misc)\n  cookie = 0\n"
                       "  min/max = 0/255\n  scaledmin/scaledmax = 0/255\n  size = 32\n"),
              std::string::npos);
    // The report counts buttons from 1 and the script from 0, so "Button 2" is index 1 and its
    // cookie is kPlatformGamepadButtonsFirst + 1.
    EXPECT_NE(out.find(" Found element 'Button 2' (usagePage:usage:type) (9:2:Input_Button)\n  cookie = 305\n"),
              std::string::npos);
    EXPECT_EQ(input.GetButtonKey(input.GetDevice(0), 0), 0);
}

TEST_F(InputDriverTest, ElementsBecomeAxesSlidersHatsAndAtMost36Buttons)
{
    script.devices = {Device("Big", {Axis(0, -1, 1, 0), Axis(1, -1, 1, 0), Axis(5, -1, 1, 0), Axis(6, 0, 255, 0),
                                     Axis(7, 0, 255, 0), Axis(0x10, -1, 1, 0), Axis(0x11, -1, 1, 0),
                                     Axis(0x12, -1, 1, 0), Axis(0x18, 0, 255, 0)},
                             40)};
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    JoystickDevice* d = input.GetDevice(0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numAxes, 5);  // X, Y, Rz, two sliders; the pressure axis is ignored
    const int ids[] = {0, 1, 5, 6, 7};
    // The sliders are the two without a centre.
    const int centres[] = {1, 1, 1, 0, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(d->axes[i]->axisId, ids[i]);
        EXPECT_EQ(d->axes[i]->hasCenter, centres[i]);
    }
    EXPECT_EQ(d->numSliders, 2);
    EXPECT_EQ(d->numHats, 2);  // hat 0 (both axes) and hat 1 (its x axis)
    EXPECT_EQ(d->numButtons, 36);
    // 40 buttons against a limit of 36 leave four notices; the ignored pressure axis adds none.
    // Stepping p by one keeps find from returning the same hit forever.
    size_t notices = 0;
    for (size_t p = 0; (p = out.find("not supported", p)) != std::string::npos; p++) notices++;
    EXPECT_EQ(notices, 4u);
    EXPECT_STREQ(d->axes[2]->GetName(), "Rz");
}

TEST_F(InputDriverTest, AxesGoThroughDeadZoneSaturationAndInversion)
{
    script.devices = {Device("Pad", {Axis(0, -1000, 1000, 0), Axis(6, -1000, 1000, 0)}, 1)};
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    JoystickDevice* d = input.GetDevice(0);
    PlatformAxisInfo* stick = d->axes[0];
    // The slider gets the same saturation but no dead zone, so each case below shows the two
    // treatments of one raw value side by side.
    PlatformAxisInfo* slider = d->axes[1];
    stick->SetDeadzone(-10, 10);
    stick->SetSaturation(-95, 95);
    slider->SetSaturation(-95, 95);
    int dmin = 0, dmax = 0;
    stick->GetDeadzone(&dmin, &dmax);
    EXPECT_EQ(dmin, -10);
    EXPECT_EQ(dmax, 10);
    // Calibrate over the whole range first (the calibration widens with every value read).
    JoystickState s;
    for (int v : {-1000, 1000}) {
        SetAxis(0, 0, v);
        SetAxis(0, 6, v);
        ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);
    }
    struct Case {
        int raw;
        int64_t stick, slider;
    };
    // The limits are percentages: 10 is raw 100 and 95 is raw 950. The stick maps 525 to (525 -
    // 100) / (950 - 100) x 1000 = 500. The slider scales from its low end and drops the fraction:
    // 100 gives 1050 / 1900 x 2000 - 1000 = 105, but -100 gives 894 - 1000 = -106. Raw 100 is
    // still inside the dead zone, and 950 already counts as full.
    const Case cases[] = {
        {0, 0, 0},          {100, 0, 105},      {-100, 0, -106},    {525, 500, 552},
        {-525, -500, -553}, {950, 1000, 1000},  {-950, -1000, -1000}, {-1000, -1000, -1000},
    };
    for (const Case& c : cases) {
        SetAxis(0, 0, c.raw);
        SetAxis(0, 6, c.raw);
        ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);
        EXPECT_EQ(s.axes[0], c.stick) << c.raw;
        // The state is indexed by axis id and the device's list by position: the slider is
        // d->axes[1] but s.axes[6].
        EXPECT_EQ(s.axes[6], c.slider) << c.raw;
        EXPECT_EQ(stick->GetRawValue(), c.raw);
    }
    // Inversion comes after the scaling, so the 500 of the table turns into -500.
    stick->invert = 1;
    SetAxis(0, 0, 525);
    JoystickState raw;
    ASSERT_EQ(input.ReadDevice(d, &s, &raw), 1);
    EXPECT_EQ(s.axes[0], -500);
    EXPECT_EQ(raw.axes[0], 525);  // the raw state holds the calibrated value
}

TEST_F(InputDriverTest, ChangedInputsRunTheirCommandsUnlessARawStateIsAsked)
{
    script.devices = {Stick()};
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    JoystickDevice* d = input.GetDevice(0);
    auto* axis = new Recorder("test_axis");
    auto* press = new Recorder("test_press");
    auto* release = new Recorder("test_release");
    // Entries 0 to 3 are the presses and 4 to 7 the releases, both in the order up, right, down,
    // left.
    Recorder* hat[8];
    for (Recorder*& r : hat) r = new Recorder("test_hat");
    d->axes[0]->command = axis;
    d->buttons[2].press = press;
    d->buttons[2].release = release;
    for (int i = 0; i < 4; i++) {
        d->hats[0]->press[i] = hat[i];
        d->hats[0]->release[i] = hat[4 + i];
    }
    JoystickState s, raw;
    // Calibrate X over -1000..1000 without events.
    for (int v : {-1000, 1000, 0}) {
        // Asking for a raw state keeps the commands from running. Ending on 0 leaves the stick at
        // rest, so the 600 below is a real change.
        SetAxis(0, 0, v);
        input.ReadDevice(d, &s, &raw);
    }
    EXPECT_TRUE(axis->states.empty());

    SetAxis(0, 0, 600);
    script.devices[0].buttonState[kPlatformGamepadButtonsFirst + 2] = 1;
    SetAxis(0, 0x10, 1);
    SetAxis(0, 0x11, -1);  // up and right
    ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);
    ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);  // unchanged: nothing runs again
    // New axes start without dead zone and with full saturation.
    EXPECT_EQ(axis->states, std::vector<int>({600}));
    // Buttons and hat directions run with 1001 when pressed and 0 when released, while an axis
    // passes its scaled value.
    EXPECT_EQ(press->states, std::vector<int>({1001}));
    EXPECT_EQ(s.buttons[2], 1);
    EXPECT_EQ(s.hats[0], kHatUp | kHatRight);
    EXPECT_EQ(hat[0]->states, std::vector<int>({1001}));
    EXPECT_EQ(hat[1]->states, std::vector<int>({1001}));

    SetAxis(0, 0x11, 0);  // right only: up is released
    script.devices[0].buttonState.clear();
    ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);
    EXPECT_EQ(hat[4]->states, std::vector<int>({0}));
    // Right is held throughout the change from up-right to right, so it is neither released nor
    // pressed a second time.
    EXPECT_TRUE(hat[5]->states.empty());
    EXPECT_EQ(hat[1]->states.size(), 1u);
    EXPECT_EQ(release->states, std::vector<int>({0}));
    EXPECT_EQ(s.hats[0], kHatRight);

    // A hat value outside its logical range counts as centred.
    SetAxis(0, 0x10, 5);
    ASSERT_EQ(input.ReadDevice(d, &s, nullptr), 1);
    EXPECT_EQ(s.hats[0], 0);
    d->axes[0]->command = nullptr;
}

TEST_F(InputDriverTest, DisabledOrUnpluggedDevicesReadNothing)
{
    script.devices = {Stick(), Stick("Other")};
    // A device that can't be opened is still listed and keeps its index, but reading it returns 0.
    script.devices[1].openable = false;
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    JoystickState s;
    EXPECT_EQ(input.ReadDevice(nullptr, &s, nullptr), 0);
    EXPECT_EQ(input.ReadDevice(input.GetDevice(1), &s, nullptr), 0);  // never opened
    JoystickDevice* d = input.GetDevice(0);
    // Disabling doesn't close the device, so it reads again as soon as the flag is back.
    d->enabled = 0;
    EXPECT_EQ(input.ReadDevice(d, &s, nullptr), 0);
    d->enabled = 1;
    EXPECT_EQ(input.ReadDevice(d, &s, nullptr), 1);
    script.devices[0].gone = true;
    EXPECT_EQ(input.ReadDevice(d, &s, nullptr), 0);
    // The failed read itself closes the handle, which is why plugging the device back in isn't
    // enough below.
    EXPECT_EQ(d->handle, nullptr);
    script.devices[0].gone = false;
    EXPECT_EQ(input.ReadDevice(d, &s, nullptr), 0);  // stays closed until the next scan
}

TEST_F(InputDriverTest, CalibrationIsSavedAtShutdownAndLoadedByTheNextScan)
{
    script.devices = {Device("Pad", {Axis(0, 0, 255, 128), Axis(6, 0, 255, 10)}, 1)};
    std::string out;
    ASSERT_EQ(InitCapturing(&out), 1);
    JoystickDevice* d = input.GetDevice(0);
    JoystickState s;
    // The extremes widen the range to 3..250, and the last value, 128, matches the resting value
    // the axis had at the scan.
    for (int v : {3, 250, 128}) {
        SetAxis(0, 0, v);
        input.ReadDevice(d, &s, nullptr);
    }
    EXPECT_EQ(s.axes[0], 12);  // 128 of 3..250 maps to -1000 + 125 / 247 x 2000
    EXPECT_EQ(input.Shutdown(), 1);
    EXPECT_EQ(input.GetNumDevices(), 0);
    const std::string config = Config();
    EXPECT_NE(config.find("[Pad]"), std::string::npos);
    // The slider never moves, so its minimum, maximum and centre all stay at the 10 it was found
    // with.
    for (const char* line : {"0_hascenter=1", "0_min=3", "0_max=250", "0_center=128", "6_hascenter=0",
                             "6_min=10", "6_max=10", "6_center=10"})
        EXPECT_NE(config.find(line), std::string::npos) << line << "\n" << config;

    // The stick now rests somewhere else, which shows that the saved centre of 128 takes
    // precedence over the position at the scan.
    SetAxis(0, 0, 60);
    ASSERT_EQ(InitCapturing(&out), 1);
    d = input.GetDevice(0);
    EXPECT_EQ(d->axes[0]->element->calMin, 3);
    EXPECT_EQ(d->axes[0]->element->calMax, 250);
    EXPECT_EQ(d->axes[0]->rest, 128);
    // Recentring takes the present position as the rest and shrinks the range to that point, so
    // the axis has to be moved through its range again to calibrate it.
    input.RecenterAxes(d);
    EXPECT_EQ(d->axes[0]->rest, 60);
    EXPECT_EQ(d->axes[0]->element->calMin, 60);
    EXPECT_EQ(d->axes[0]->element->calMax, 60);
}

TEST(InputDriver, TheProcessWideDriverStartsEmpty)
{
    // The driver is shared by the whole process, so this holds only while other tests in the same
    // program shut it down after use.
    GInput* driver = GetInputDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver, GetInputDriver());
    EXPECT_EQ(driver->GetNumDevices(), 0);
    EXPECT_EQ(driver->DevicesChanged(), 0);
}

TEST(PlatformJoysticks, RealEnumerationOnlyListsJoysticks)
{
    // A null script switches the platform layer back to the real devices.
    PlatformSetJoystickScript(nullptr);
    std::vector<PlatformJoystickInfo> list;
    if (!PlatformEnumerateJoysticks(list)) GTEST_SKIP() << "no /dev/input on this machine";
    // A machine without joysticks passes with an empty list; only a failed enumeration skips the
    // test.
    for (const PlatformJoystickInfo& j : list) {
        EXPECT_FALSE(j.axes.empty()) << j.path;
        EXPECT_FALSE(j.buttons.empty()) << j.path;
        for (int b : j.buttons) EXPECT_TRUE(PlatformIsJoystickButton(b));
    }
}
