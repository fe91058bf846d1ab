// The scripts' joystick table over scripted devices: snapshots, single axes, buttons and
// hats, the bound commands, calibration values and the stick curves in config.ini.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "input/joysticklua.h"
#include "input/tests/inputtest.h"
#include "zr/kernel/inifile.h"

namespace {

// Runs short Lua chunks against the joystick functions and compares what they return as text. The
// fixture scans two scripted devices, opens the functions in a Lua state of its own and sets the
// calibration so that raw and processed values agree. A test then changes axes or buttons in the
// script, takes a snapshot with GetJoystickData and reads single values after it. The tests keep
// that order because the changes go into the script, not into the driver's device record. Devices
// count from 0 in Lua, but axes, buttons and hats count from 1.
constexpr int kHatX = 0x10, kHatY = 0x11;

// The base constructor has installed the script and the input manager before this one runs, so the
// devices can be filled in and scanned here. On the way out the Lua state is closed first, while
// the manager and the driver still exist.
struct JoystickTable : inputtest::InputFixture {
    lua_State* L = nullptr;

    JoystickTable()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenLuaJoystick(L);
        // Drops whatever the opening calls left on the stack, so that Results counts the values of
        // its own chunk and nothing older.
        lua_settop(L, 0);
        // Axes X, Y, Rz, a hat and four buttons; a second device of two axes and no hat.
        script.devices = {inputtest::Device("Pad", {0, 1, 5, kHatX, kHatY}, 4),
                          inputtest::Device("Wheel", {0, 1}, 2)};
        // The devices must be in the script before this scan, because the loop below reaches into
        // both device records without a null check.
        ScanJoysticks();
        // A full calibration range, no dead zone, full saturation: processed = raw value.
        for (int n = 0; n < 2; n++) {
            JoystickDevice* d = GetInputDriver()->GetDevice(n);
            for (int i = 0; i < d->numAxes; i++) {
                d->axes[i]->element->calMin = -1000;
                d->axes[i]->element->calMax = 1000;
                d->axes[i]->SetDeadzone(0, 0);
                // The setters take a tenth of the unit Lua sees: -100 and 100 here are read back
                // as -1000 and 1000 by GetJoystickSingleAxisSettings.
                d->axes[i]->SetSaturation(-100, 100);
            }
        }
    }
    ~JoystickTable() override { lua_close(L); }

    // Looks the record up on each call instead of keeping a pointer, so it stays usable after a
    // test shuts the driver down and scans again.
    JoystickDevice* Pad() { return GetInputDriver()->GetDevice(0); }
    // Takes the axis code, not its position: SetAxis(5, 1000) moves Rz, which Lua knows as axis 3.
    // A code the pad does not have changes nothing.
    void SetAxis(int code, int value)
    {
        for (PlatformJoystickAxis& a : script.devices[0].info.axes)
            if (a.code == code) a.value = value;
    }
    // Counts buttons from 0, so Press(2, 1) is what Lua reads as button 3.
    void Press(int button, int on) { script.devices[0].buttonState[kPlatformGamepadButtonsFirst + button] = on; }
    void Lua(const std::string& code)
    {
        // A fatal assertion in a helper leaves the helper and not the test, so the test goes on
        // after a failed chunk. The message stays on the stack until the next Results call clears
        // it.
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The chunk's results through tostring, joined by spaces ("error: ..." on failure).
    std::string Results(const std::string& chunk)
    {
        lua_settop(L, 0);
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return e;
        }
        std::string out;
        // Each pass pushes tostring and a copy of the value, the call turns both into one string,
        // and the pop removes it. The top is then back where it was, so the loop bound and the
        // index i hold. A chunk without results gives an empty string, while a nil result gives
        // "nil"; several tests depend on that difference.
        for (int i = 1; i <= lua_gettop(L); i++) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            // The text is copied before the pop, since Lua may free the string once it has left
            // the stack.
            out += (i > 1 ? " " : "") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return out;
    }
    std::string Eval(const std::string& expr) { return Results("return " + expr); }
};

// A Lua array of n entries as "a,b,c" (holes as nil).
const char* kList =
    "local function list(t, n) local o = {} for i = 1, n do o[i] = tostring(t[i]) end "
    "return table.concat(o, ',') end ";

}  // namespace

TEST(JoystickTableNames, TheThirtyFunctionsInTheirOrder)
{
    const std::vector<std::string> expected = {
        "GetAccelerometerData", "GetRawAccelerometerData", "GetDeviceOrientation", "GetJoystickData",
        "GetJoystickAxisBind", "GetJoystickAxisInvert", "GetJoystickButtonBind", "GetJoystickPOVBind",
        "GetJoystickNumAxes", "GetJoystickNumButtons", "GetJoystickNumPOVs", "GetJoystickSingleAxisValue",
        "GetJoystickSingleAxisRawValue", "GetJoystickSingleButtonValue", "GetJoystickSinglePOVValue",
        "GetJoystickSingleAxisInvert", "SetJoystickSingleAxisInvert", "GetTriggerLatchingMode",
        "SetTriggerLatchingMode", "GetLeftStickCalibrationCurve", "SetLeftStickCalibrationCurve",
        "GetRightStickCalibrationCurve", "SetRightStickCalibrationCurve", "GetJoystickSingleAxisDeadZone",
        "GetJoystickSingleAxisSaturation", "GetJoystickSingleAxisCenter", "GetJoystickSingleAxisSettings",
        "SetJoystickSingleAxisDeadZone", "SetJoystickSingleAxisSaturation", "SetJoystickSingleAxisCenter"};
    std::vector<std::string> names;
    // The table ends with an entry whose name is null. Comparing the whole vector catches a
    // missing, added or moved name.
    for (const luaL_Reg* r = kJoystickLuaFunctions; r->name; r++) names.push_back(r->name);
    EXPECT_EQ(names, expected);
}

TEST_F(JoystickTable, SnapshotHoldsAxesButtonsAndHatsAndIsTheSameTableEveryCall)
{
    SetAxis(0, 500);
    SetAxis(1, -250);
    SetAxis(5, 1000);
    Press(1, 1);
    Press(3, 1);
    // Stored as a global because a local would end with this chunk, and later chunks compare
    // against the same table.
    Lua("first = joystick.GetJoystickData(0)");
    EXPECT_EQ(Eval("first.Name"), "Pad");
    EXPECT_EQ(Eval("first.IsEnabled"), "true");
    // The list helper is a local function, so its text has to be put in front of every chunk that
    // uses it. It turns holes into "nil" first, as table.concat would raise an error on them. The
    // fourth entry is nil because the pad has three axes besides its hat.
    EXPECT_EQ(Results(std::string(kList) + "return list(first, 4)"), "500,-250,1000,nil");
    EXPECT_EQ(Results(std::string(kList) + "return list(first.AxisNames, 3)"), "X,Y,Rz");
    // Four hat entries are present although the pad has one hat; a centred or absent hat is -1. In
    // the same way Buttons has 32 entries for four real buttons.
    EXPECT_EQ(Results(std::string(kList) + "return #first.POV, list(first.POV, 4)"), "4 -1,-1,-1,-1");
    EXPECT_EQ(Eval("#first.Buttons"), "32");
    EXPECT_EQ(Results(std::string(kList) + "return list(first.Buttons, 5)"), "0,1,0,1,0");
    EXPECT_EQ(Eval("first.LeftCalibration .. ' ' .. first.RightCalibration"), "0 0");

    // The second call refreshes the same table; the name is set once.
    Pad()->name = "Renamed";
    SetAxis(0, -1000);
    SetAxis(kHatX, 1);
    Press(1, 0);
    // This call does the refresh as well as the comparison, so it has to come before the reads of
    // first below.
    EXPECT_EQ(Eval("joystick.GetJoystickData(0) == first"), "true");
    EXPECT_EQ(Eval("first.Name"), "Pad");
    EXPECT_EQ(Eval("first[1]"), "-1000");
    EXPECT_EQ(Eval("first.POV[1]"), "90");
    EXPECT_EQ(Eval("first.Buttons[2]"), "0");
    // The second device has a table of its own.
    EXPECT_EQ(Eval("joystick.GetJoystickData(1) ~= first"), "true");
    EXPECT_EQ(Eval("joystick.GetJoystickData(1).Name"), "Wheel");
}

TEST_F(JoystickTable, HatDegreesInTheSnapshotAndBitsSingly)
{
    // The bits are 1 up, 2 right, 4 down and 8 left, and y = -1 is up. So x = 1, y = -1 gives 1 +
    // 2 = 3 and 45 degrees. Centred is -1 in degrees but 0 in bits.
    struct Case {
        int x, y;
        int bits;
        int degrees;
    } cases[] = {{0, 0, 0, -1},  {0, -1, 1, 0},  {1, -1, 3, 45},  {1, 0, 2, 90},   {1, 1, 6, 135},
                 {0, 1, 4, 180}, {-1, 1, 12, 225}, {-1, 0, 8, 270}, {-1, -1, 9, 315}};
    for (const Case& c : cases) {
        SetAxis(kHatX, c.x);
        SetAxis(kHatY, c.y);
        // The snapshot is taken before the single read, so both lines look at the hat position set
        // just above.
        EXPECT_EQ(Eval("joystick.GetJoystickData(0).POV[1]"), std::to_string(c.degrees)) << c.x << "," << c.y;
        EXPECT_EQ(Eval("joystick.GetJoystickSinglePOVValue(0, 1)"), std::to_string(c.bits)) << c.x << "," << c.y;
    }
}

TEST_F(JoystickTable, SingleValuesCountsAndInvert)
{
    SetAxis(1, 300);
    Press(2, 1);
    Lua("joystick.GetJoystickData(0)");
    // The two hat codes are left out of the axis count and together make one hat.
    EXPECT_EQ(Eval("joystick.GetJoystickNumAxes(0)"), "3");
    EXPECT_EQ(Eval("joystick.GetJoystickNumButtons(0)"), "4");
    EXPECT_EQ(Eval("joystick.GetJoystickNumPOVs(0)"), "1");
    EXPECT_EQ(Eval("joystick.GetJoystickNumPOVs(1)"), "0");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisValue(0, 2)"), "300");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleButtonValue(0, 3)"), "1");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleButtonValue(0, 2)"), "0");

    // A dead zone changes the processed value, not the raw one.
    Lua("joystick.SetJoystickSingleAxisDeadZone(0, 2, -200, 200)");
    Lua("joystick.GetJoystickData(0)");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisRawValue(0, 2)"), "300");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisValue(0, 2)"), "125") << "(300 - 200) * 1000 / (1000 - 200)";

    Lua("joystick.SetJoystickSingleAxisInvert(0, 2, true)");
    EXPECT_EQ(Results(std::string(kList) + "return list(joystick.GetJoystickAxisInvert(0), 3)"), "false,true,false");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisInvert(0, 2)"), "true");
    // A new snapshot applies the changed setting: the 125 from above comes back as -125.
    EXPECT_EQ(Eval("joystick.GetJoystickData(0)[2]"), "-125");
    Lua("joystick.SetJoystickSingleAxisInvert(0, 2, nil)");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisInvert(0, 2)"), "false");
    EXPECT_EQ(Eval("joystick.GetTriggerLatchingMode(0)"), "false");
    // select('#', ...) counts results, so 0 means that both functions return nothing at all, not
    // even nil.
    EXPECT_EQ(Eval("select('#', joystick.GetAccelerometerData()) + select('#', joystick.SetTriggerLatchingMode(0, true))"), "0");
}

TEST_F(JoystickTable, DeadZoneSaturationAndCentreInTenTimesTheAxisUnits)
{
    Lua("joystick.SetJoystickSingleAxisDeadZone(0, 1, 105, 257)");
    // Values go through whole steps of ten: 105 / 10 = 10 gives 100, and 257 / 10 = 25 gives 250.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisDeadZone(0, 1)"), "100 250");
    Lua("joystick.SetJoystickSingleAxisDeadZone(0, 1, -105, -19)");
    // Rounding down would give -110 and -20 here; cutting off the fraction gives -100 and -10.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisDeadZone(0, 1)"), "-100 -10") << "truncated toward zero";
    EXPECT_EQ(Pad()->axes[0]->deadMin, -100);
    Lua("joystick.SetJoystickSingleAxisSaturation(0, 1, -951, 959)");
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisSaturation(0, 1)"), "-950 950");
    Lua("joystick.SetJoystickSingleAxisCenter(0, 1, 37)");
    // The centre is kept to the unit, unlike the dead zone and the saturation.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisCenter(0, 1)"), "37");
    // The order is dead zone low and high, saturation low and high, then the centre.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisSettings(0, 1)"), "-100 -10 -950 950 37");
    // The other axes keep theirs.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisSettings(0, 2)"), "0 0 -1000 1000 0");
}

TEST_F(JoystickTable, BoundCommandsOfAxesButtonsAndTheFirstHat)
{
    // The commands have to exist under these names before the binds. The recorders are not deleted
    // here, as the command list owns them.
    for (const char* name : {"Turn", "Pitch", "+Shoot1", "+Shoot2", "+StrafeUp", "+StrafeDown", "RadarNext",
                             "RadarPrev"})
        new inputtest::Recorder(name);
    // A bind code holds the device times 4096 plus an item number: buttons from 0, axes at 100
    // plus the axis code, hat directions from 108. Rz has code 5, so it is item 105, yet it is the
    // third entry in the Lua list.
    auto code = [](int device, int item) { return kInputJoystick | uint32_t(device * 4096) | uint32_t(item); };
    ASSERT_EQ(input->Bind(code(0, 100), "Turn"), 1);   // X
    ASSERT_EQ(input->Bind(code(0, 105), "Pitch"), 1);  // Rz
    input->Bind(code(0, 0), "+Shoot1");
    input->Bind(code(0, 3), "+Shoot2");
    input->Bind(code(0, 108), "+StrafeUp");    // up
    input->Bind(code(0, 109), "RadarNext");    // right
    input->Bind(code(0, 110), "+StrafeDown");  // down
    input->Bind(code(0, 111), "RadarPrev");    // left
    EXPECT_EQ(Results(std::string(kList) + "return list(joystick.GetJoystickAxisBind(0), 3)"), "Turn,nil,Pitch");
    EXPECT_EQ(Results(std::string(kList) + "return list(joystick.GetJoystickButtonBind(0), 4)"),
              "+Shoot1,nil,nil,+Shoot2");
    // Up, down, left, right.
    EXPECT_EQ(Results(std::string(kList) + "return list(joystick.GetJoystickPOVBind(0), 4)"),
              "+StrafeUp,+StrafeDown,RadarPrev,RadarNext");
    // next gives nil for an empty table and raises an error for a nil argument, so this also shows
    // that a table was returned.
    EXPECT_EQ(Eval("next(joystick.GetJoystickPOVBind(1))"), "nil") << "no hat: empty";
    EXPECT_EQ(Eval("next(joystick.GetJoystickAxisBind(1))"), "nil");
}

TEST_F(JoystickTable, CurvesAreKeptAsSixteenBitsAndSavedUnderTheDeviceName)
{
    Lua("joystick.SetLeftStickCalibrationCurve(0, 3)");
    Lua("joystick.SetRightStickCalibrationCurve(0, 70000)");
    EXPECT_EQ(Eval("joystick.GetLeftStickCalibrationCurve(0)"), "3");
    // 70000 - 65536 = 4464: the upper bits are cut off, the value is not clamped.
    EXPECT_EQ(Eval("joystick.GetRightStickCalibrationCurve(0)"), "4464") << "70000 in 16 bits";
    EXPECT_EQ(Eval("joystick.GetJoystickData(0).LeftCalibration"), "3");
    EXPECT_EQ(Eval("joystick.GetLeftStickCalibrationCurve(1)"), "0");
    // The file is written at once: read by an independent ini reader.
    FILE* p = popen("python3 -c \"import configparser; c = configparser.ConfigParser(strict=False, interpolation=None); "
                    "c.read('config.ini'); print(c['Pad']['left_stick_curve'], c['Pad']['right_stick_curve'], "
                    "c.has_section('Wheel'))\" 2>&1",
                    "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    // The pipe is closed before the result is asserted, because a failed assertion returns at once
    // and would skip the close.
    pclose(p);
    ASSERT_TRUE(got);
    // False shows that the device whose curves were not set got no section. Python's error output
    // joins the same pipe, so a missing key shows up as a differing line.
    EXPECT_EQ(std::string(line), "3 4464 False\n");
    // A new scan of the devices finds the saved curves again.
    GetInputDriver()->Shutdown();
    // The scan follows a shutdown, so the curves have to come from the file. The calibration loop
    // of the constructor is not run again, so axis values should not be compared after this.
    ScanJoysticks();
    EXPECT_EQ(Eval("joystick.GetLeftStickCalibrationCurve(0) .. ' ' .. joystick.GetRightStickCalibrationCurve(0)"),
              "3 4464");
}

TEST_F(JoystickTable, NeutralAnswersOutsideTheDevicesAndElements)
{
    // The first axis and the first button are given nonzero values, so an index that slipped onto
    // them would show as 700 or 1 instead of the neutral answer.
    SetAxis(0, 700);
    Press(0, 1);
    Lua("joystick.GetJoystickData(0)");
    // Functions that return a table give no result for a bad device, hence the empty string. The
    // others give a neutral number or false; a missing hat is -1, which differs from the 0 of a
    // centred one.
    struct Case {
        const char* expr;
        const char* answer;
    } cases[] = {
        // Index 0 and one past the end never reach another element.
        {"joystick.GetJoystickSingleAxisValue(0, 0)", "0"},
        {"joystick.GetJoystickSingleAxisValue(0, 4)", "0"},
        {"joystick.GetJoystickSingleAxisRawValue(0, 4)", "0"},
        {"joystick.GetJoystickSingleButtonValue(0, 0)", "0"},
        {"joystick.GetJoystickSingleButtonValue(0, 5)", "0"},
        {"joystick.GetJoystickSinglePOVValue(0, 0)", "-1"},
        {"joystick.GetJoystickSinglePOVValue(0, 2)", "-1"},
        {"joystick.GetJoystickSingleAxisInvert(0, 4)", "false"},
        {"joystick.GetJoystickSingleAxisDeadZone(0, 0)", "0 0"},
        {"joystick.GetJoystickSingleAxisSaturation(0, 4)", "0 0"},
        {"joystick.GetJoystickSingleAxisCenter(0, 4)", "0"},
        {"joystick.GetJoystickSingleAxisSettings(0, 4)", "0 0 0 0 0"},
        // An absent device and a negative index.
        {"joystick.GetJoystickData(2)", ""},
        {"joystick.GetJoystickData(-1)", ""},
        {"joystick.GetJoystickAxisBind(2)", ""},
        {"joystick.GetJoystickNumAxes(2)", "0"},
        {"joystick.GetJoystickNumButtons(-1)", "0"},
        {"joystick.GetJoystickSingleAxisValue(2, 1)", "0"},
        {"joystick.GetJoystickSinglePOVValue(2, 1)", "-1"},
        {"joystick.GetJoystickSingleAxisSettings(2, 1)", "0 0 0 0 0"},
        {"joystick.GetRightStickCalibrationCurve(2)", "0"},
        {"joystick.GetJoystickData('x') ~= nil", "true"},  // a plain index: a string reads as 0
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.answer) << c.expr;
    // Setters outside do nothing and change no other element.
    Lua("joystick.SetJoystickSingleAxisDeadZone(0, 4, 500, 500) joystick.SetJoystickSingleAxisInvert(0, 0, true) "
        "joystick.SetJoystickSingleAxisCenter(2, 1, 5) joystick.SetLeftStickCalibrationCurve(2, 9)");
    // Axis 3 is the last real one, next to the rejected index 4, so a write past the end would be
    // likeliest to show here.
    EXPECT_EQ(Eval("joystick.GetJoystickSingleAxisSettings(0, 3)"), "0 0 -1000 1000 0");
    EXPECT_EQ(Results(std::string(kList) + "return list(joystick.GetJoystickAxisInvert(0), 3)"), "false,false,false");
}

TEST_F(JoystickTable, AGoneOrDisabledDeviceGivesNoSnapshot)
{
    Lua("joystick.GetJoystickData(0)");
    Pad()->enabled = 0;
    // No result comes back, not the table filled by the earlier call.
    EXPECT_EQ(Eval("joystick.GetJoystickData(0)"), "");
    // Enabled again so that the next empty answer can only come from the gone flag.
    Pad()->enabled = 1;
    script.devices[0].gone = true;
    EXPECT_EQ(Eval("joystick.GetJoystickData(0)"), "");
    EXPECT_EQ(Eval("joystick.GetJoystickNumAxes(0)"), "3") << "the record stays until the rescan";
}
