// Touch, trackpad and forcepad regions through the input manager with synthetic touch events:
// the order of overlapping regions, the stick from the touch position, the response curves and
// smoothing, relative axes, release and destroy, the disc flag, ids across the three lists,
// focus changes, the Lua events and the touch-sensitivity envelope.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <lua.hpp>

#include "commonlua/luastate.h"
#include "input/tests/inputtest.h"
#include "input/touchregions.h"
#include "zr/archive/media.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/math/envelope.h"

using namespace inputtest;

namespace {

// Drives the input manager with made-up touches and reads the outcome from recorder commands and
// from the regions themselves. Press and Lift go through OnMouseButton, moves through OnMouseMove,
// and Frame advances the clock and calls Update, which runs the axis commands. Press, release and
// destroy take effect without a frame. The curve function is also called directly, and both it and
// the smoothing are compared with a Python model. The envelope tests replace a global service
// pointer and must put it back.
constexpr unsigned kTouch1 = 0x200;  // touch index 1
// Touch n has bit 8 + n: 1 << 9 is 0x200 for touch 1 and 1 << 10 is 0x400 for touch 2.
constexpr unsigned kTouch2 = 0x400;  // touch index 2

// The base class sets the global command processor before these members are built, so the
// recorders belong to this test's command list. That list deletes them; the fixture must not.
struct TouchRegions : InputFixture {
    Recorder* x = new Recorder("+TouchX");
    Recorder* y = new Recorder("+TouchY");
    Recorder* press = new Recorder("+TouchFire");
    Recorder* release = new Recorder("-TouchFire");

    TouchRegions()
    {
        input->EnableTouchMode(true);
        input->EnableInput(1);
    }
    // The last state a probe ran with (a marker when it never ran).
    static int Last(const Recorder* r) { return r->states.empty() ? -99999 : r->states.back(); }

    // Bit 0 tells a press from a lift: touch 1 goes down as 0x201 and up as 0x200.
    void Press(unsigned touch, float px, float py) { input->OnMouseButton(touch | 1u, 0, px, py); }
    void Lift(unsigned touch, float px, float py) { input->OnMouseButton(touch, 0, px, py); }
    // Moves the fake clock and the update by the same time, so code that reads either sees one
    // frame. Update takes seconds, hence the division by 1000.
    void Frame(int ms)
    {
        g_fakeNow += ms;
        input->Update(ms / 1000.0f);
    }
    // Gives a reference to the live region, so its fields follow later events, but it must not be
    // kept past DestroyTouchRegion. An unknown id marks the test as failed and yields a static
    // region, which keeps the reference valid.
    const TouchRegion& Region(int id)
    {
        for (const TouchRegion& r : input->TouchRegions())
            if (r.id == id) return r;
        static TouchRegion none;
        ADD_FAILURE() << "no region " << id;
        return none;
    }
    // A region over (0, 0) - (100, 100) with the probe commands.
    int Square(int curve, bool relX = false, int order = 0, float left = 0, float top = 0)
    {
        // The rectangle is passed as its four edges. With the default position the centre is (50,
        // 50), so 50 units of movement are one full stick deflection.
        return input->CreateTouchRegion("+TouchX", "+TouchY", "+TouchFire", false, false, relX, false, false, curve,
                                        left, top, left + 100, top + 100, order);
    }
};

TEST(TouchIndex, SingleBitsNineToOne)
{
    EXPECT_EQ(TouchIndexOfBits(0x200), 1);
    // The press bit does not disturb the index.
    EXPECT_EQ(TouchIndexOfBits(0x201), 1);
    EXPECT_EQ(TouchIndexOfBits(0x20000), 9);
    // Bits below touch 1 and combinations of two touches give 0, the answer for no touch.
    EXPECT_EQ(TouchIndexOfBits(0x100), 0);
    EXPECT_EQ(TouchIndexOfBits(0x600), 0);
    EXPECT_EQ(TouchIndexOfBits(0), 0);
}

TEST_F(TouchRegions, OverlappingRegionsTakeTouchesInOrderKeyOrder)
{
    // The region with the higher key is created first, so the expected order can come from the key
    // and not from creation. Equal keys keep the order of creation.
    const int late = Square(0, false, 5);
    const int early = Square(0, false, 0);
    const int same = Square(0, false, 5);  // after the equal key
    ASSERT_EQ(input->TouchRegions().size(), 3u);
    auto it = input->TouchRegions().begin();
    EXPECT_EQ((it++)->id, early);
    EXPECT_EQ((it++)->id, late);
    EXPECT_EQ(it->id, same);

    Press(kTouch1, 50, 50);
    // activeTouch holds the touch bit and not the index; -1 means that no touch owns the region.
    EXPECT_EQ(Region(early).activeTouch, int(kTouch1));
    EXPECT_EQ(Region(late).activeTouch, -1);
    // This point lies in all three squares, but the first region is taken, so the touch falls
    // through to the next one in order.
    Press(kTouch2, 60, 60);
    EXPECT_EQ(Region(late).activeTouch, int(kTouch2));
    EXPECT_EQ(Region(same).activeTouch, -1);
    EXPECT_EQ(press->states, (std::vector<int>{kInputPressed, kInputPressed}));
    // GetTouchX takes the touch index, 2, and not the bit 0x400.
    EXPECT_FLOAT_EQ(input->GetTouchX(2), 60);

    // The edges belong to the region; outside nothing is pressed.
    Lift(kTouch1, 0, 0);
    EXPECT_EQ(Region(early).activeTouch, -1);
    Press(kTouch1, 0, 100);
    EXPECT_EQ(Region(early).activeTouch, int(kTouch1));
    Lift(kTouch1, 0, 0);
    Press(kTouch1, 100.5f, 50);
    // Touch 2 still holds one of the regions, so the check is for this touch and not for -1.
    for (const TouchRegion& r : input->TouchRegions()) EXPECT_NE(r.activeTouch, int(kTouch1));
}

TEST_F(TouchRegions, TheStickFollowsTheTouchAndTheCubicCurve)
{
    const int plain = Square(0x100);  // smoothing off
    Press(kTouch1, 50, 50);
    Frame(16);
    EXPECT_EQ(Last(x), 0);
    EXPECT_EQ(Last(y), 0);
    // OnMouseMove takes a movement, not a position: 50 to the right of (50, 50) is x = 100, the
    // edge, where the stick is 1 and the command gets 1 * 2000.
    input->OnMouseMove(kTouch1, 50, 0);  // to the right edge
    Frame(16);
    EXPECT_EQ(Last(x), 2000);
    EXPECT_FLOAT_EQ(Region(plain).stickX, 1.0f);
    input->DestroyTouchRegion(plain);

    // The low byte picks the curve and 0x100 turns the smoothing off, so the result is exact after
    // one frame.
    Square(0x101);
    // The recorder is shared with the first region, so its old states are cleared before the new
    // one is judged.
    x->states.clear();
    // Uses the second touch because the first was never lifted.
    Press(kTouch2, 50, 50);
    input->OnMouseMove(kTouch2, 50, 0);
    Frame(16);
    EXPECT_EQ(Last(x), 1500) << "0.75 at full deflection";
    // Beyond the region the stick goes past 1 and the output is clamped.
    input->OnMouseMove(kTouch2, 100, 0);
    Frame(16);
    EXPECT_EQ(Last(x), 2000);
}

TEST(RegionCurves, RadialKeepsTheUnitCircle)
{
    struct Case {
        int curve;
        uint8_t flags;
        float x, y, ex, ey;
    };
    // Curve 1 works on each axis: 0.75 * 0.5 cubed = 0.09375. Curve 2 scales by the length: (0.3,
    // 0.4) has length 0.5 and is halved, while (3, 4) is brought back to length 1. Curve 3 gives
    // 0.75 at length 1. Curve 0 clamps each axis, and an unknown number such as 9 leaves small
    // values as they are apart from the flags.
    const Case cases[] = {
        {2, 0, 0.6f, 0.8f, 0.6f, 0.8f},
        {2, 0, 0.3f, 0.4f, 0.15f, 0.2f},
        {2, 0, 3.0f, 4.0f, 0.6f, 0.8f},
        {1, 0, 0.5f, -1.0f, 0.09375f, -0.75f},
        {3, 0, 0.6f, 0.8f, 0.45f, 0.6f},
        {0, kRegionInvertX, 0.5f, 2.0f, -0.5f, 1.0f},
        {4, 0, 0.3f, 0.4f, 0.3f, 0.4f},  // no envelope: unchanged
        {9, kRegionInvertY, 0.1f, 0.2f, 0.1f, -0.2f},
    };
    for (const Case& c : cases) {
        // The function writes its result over its arguments, so it works on copies and the case
        // stays whole for the messages.
        float x = c.x, y = c.y;
        ApplyRegionCurve(c.curve, c.flags, nullptr, &x, &y);
        EXPECT_NEAR(x, c.ex, 1e-6) << "curve " << c.curve << " (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(y, c.ey, 1e-6) << "curve " << c.curve << " (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(TouchRegions, RelativeXHoldsTheMovementOfOneFrameAndSmoothingDecays)
{
    const int id = Square(0, true);
    Press(kTouch1, 50, 50);
    input->OnMouseMove(kTouch1, 10, 0);  // stick x 0.2
    Frame(16);
    // The movement is used up by the frame, so a finger that rests gives no further relative
    // input.
    EXPECT_FLOAT_EQ(Region(id).stickX, 0.0f);
    // The filter covers 90 percent of the way in 66 ms. For 16 ms k is about 0.428, so a stick of
    // 0.2 gives about 0.0856 and the command gets 171.
    const double k = 1.0 - std::pow(0.1, 16.0 / 66.0);
    EXPECT_EQ(Last(x), int(float(0.2 * k) * 2000.0f));
    std::vector<int> after;
    for (int i = 0; i < 4; i++) {
        Frame(16);
        after.push_back(Last(x));
    }
    // With no new movement the output shrinks by about 0.572 a frame, roughly 98, 56, 32 and 18,
    // and so is still above zero at the end.
    for (size_t i = 1; i < after.size(); i++) EXPECT_LT(after[i], after[i - 1]);
    EXPECT_GT(after.back(), 0);
}

TEST_F(TouchRegions, ReleaseRunsTheTwinAndAxesButDestroyRaisesNoCallback)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The manager reaches the script callbacks through this global, so it is set before the first
    // touch and cleared again before the state is closed.
    g_luaState = L;
    ASSERT_EQ(luaL_dostring(L, "seen = {}\n"
                               "function OnTouchPress(id, x, y) seen[#seen + 1] = string.format('press %d %g %g', id, x, y) end\n"
                               "function OnTouchRelease(id, x, y) seen[#seen + 1] = string.format('release %d %g %g', id, x, y) end"),
              0);
    // Placed away from the origin so that positions inside the region differ from screen
    // positions: x = 125 is (125 - 100) / 100 = 0.25.
    const int id = Square(0x100, false, 0, 100, 200);
    Press(kTouch1, 125, 250);
    input->OnMouseMove(kTouch1, 25, 50);  // to (150, 300)
    Lift(kTouch1, 150, 300);
    EXPECT_EQ(release->states, (std::vector<int>{0}));
    // No frame has run in this test, so the zero was sent by the release itself. Had the command
    // not run, Last would give its marker.
    EXPECT_EQ(Last(x), 0);
    EXPECT_EQ(Last(y), 0);
    // Pressed again and destroyed: the commands end without a callback.
    Press(kTouch1, 200, 300);
    input->DestroyTouchRegion(id);
    // Destroying a pressed region runs the minus command a second time, so nothing stays held
    // down.
    EXPECT_EQ(release->states, (std::vector<int>{0, 0}));
    EXPECT_TRUE(input->TouchRegions().empty());
    ASSERT_EQ(luaL_dostring(L, "return table.concat(seen, ';')"), 0);
    // There are two presses but one release: the destroy ended the second press without calling
    // the script. Lifting at (150, 300) gives 0.5 and 1.
    EXPECT_STREQ(lua_tostring(L, -1), "press 0 0.25 0.5;release 0 0.5 1;press 0 1 1");
    g_luaState = nullptr;
    lua_close(L);
}

TEST_F(TouchRegions, AButtonWithoutTwinReleasesItselfAndOtherNamesNothing)
{
    // There is no "-Solo" command, so the release runs "+Solo" again with state 0. "Plain" has no
    // plus sign and runs on the press alone.
    auto* solo = new Recorder("+Solo");
    auto* plain = new Recorder("Plain");
    input->CreateTouchRegion(nullptr, nullptr, "+Solo", false, false, false, false, false, 0, 0, 0, 10, 10, 0);
    input->CreateTouchRegion(nullptr, nullptr, "Plain", false, false, false, false, false, 0, 20, 0, 30, 10, 0);
    // An unknown name is accepted when the region is created, and its touches run nothing.
    input->CreateTouchRegion("NoSuchCommand", nullptr, nullptr, false, false, false, false, false, 0, 40, 0, 50, 10, 0);
    Press(kTouch1, 5, 5);
    Lift(kTouch1, 5, 5);
    Press(kTouch1, 25, 5);
    Lift(kTouch1, 25, 5);
    Press(kTouch1, 45, 5);  // unknown command: still takes the touch
    Lift(kTouch1, 45, 5);
    EXPECT_EQ(solo->states, (std::vector<int>{kInputPressed, 0}));
    EXPECT_EQ(plain->states, (std::vector<int>{kInputPressed}));
}

TEST_F(TouchRegions, DiscNeedsBothAxesAndIdsRiseAcrossTheLists)
{
    const int a = input->CreateTouchRegion("+TouchX", nullptr, nullptr, false, false, false, false, false, 0, 0, 0, 1, 1, 0);
    const int b = input->CreateTrackpadRegion("+TouchX", "+TouchY", nullptr, false, false, false, false, false, 0, 0, 0, 1, 1, 0);
    const int c = input->CreateForcepadRegion(nullptr, nullptr, nullptr, false, false, false, false, true, 0, 0, 0, 1, 1, 0);
    const int d = Square(0);
    // The three kinds of region draw from one counter, so an id is unique across the lists.
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 1, 2, 3}));
    // A trackpad region with both axes has the disc flag from the start. The touch region d also
    // has both axes but lacks it until the default is turned on.
    EXPECT_EQ(input->TrackpadRegions().front().flags, kRegionDisc);
    EXPECT_EQ(input->ForcepadRegions().front().flags, kRegionCentre);
    EXPECT_EQ(Region(d).flags & kRegionDisc, 0);
    // The id -1 addresses all touch regions and also sets the default for those created later. A
    // real id, as used for d below, changes that one.
    input->ChangeTouchRegionDiscVisibility(-1, 1);
    EXPECT_EQ(input->GetDefaultDiscVisibility(), 1);
    EXPECT_EQ(Region(a).flags & kRegionDisc, 0) << "one axis only";
    EXPECT_EQ(Region(d).flags & kRegionDisc, kRegionDisc);
    EXPECT_EQ(Region(Square(0)).flags & kRegionDisc, kRegionDisc) << "the default";
    input->ChangeTouchRegionDiscVisibility(d, 0);
    EXPECT_EQ(Region(d).flags & kRegionDisc, 0);
    input->ChangeTrackpadRegionSize(b, 1, 2, 3, 4);
    EXPECT_EQ(input->TrackpadRegions().front().bottom, 4);
    input->ChangeTouchRegionSize(99, 1, 2, 3, 4);  // unknown: ignored
    input->DestroyForcepadRegion(c);
    EXPECT_TRUE(input->ForcepadRegions().empty());
    EXPECT_FALSE(input->HasForcepad());
}

TEST_F(TouchRegions, LosingTheFocusReleasesAndCountsPendingTouches)
{
    const int id = Square(0);
    input->SetFocus();
    Press(kTouch1, 50, 50);
    input->OnMouseMove(kTouch1, 10, 0);
    Frame(16);
    // Checks that the filter holds something before the focus is lost, or the zero expected later
    // would prove nothing.
    EXPECT_NE(Region(id).smoothX, 0);
    // Losing the focus releases the region while the finger is still down. That finger is counted,
    // and its later lift is taken off the count instead of reaching a region.
    input->KillFocus();
    EXPECT_EQ(Region(id).activeTouch, -1);
    EXPECT_EQ(Region(id).active, 0);
    EXPECT_EQ(release->states, (std::vector<int>{0}));
    EXPECT_TRUE(input->IsSwallowingTouches());
    input->SetFocus();
    EXPECT_EQ(Region(id).smoothX, 0);
    // The lifted finger is swallowed and the counter falls back.
    Lift(kTouch1, 60, 50);
    EXPECT_FALSE(input->IsSwallowingTouches());
}

// A move of an owned, inactive region presses it again, keeping its stick.
TEST_F(TouchRegions, AMoveRepressesAnInactiveRegion)
{
    const int id = Square(0x100);
    Press(kTouch1, 75, 50);
    // ReleaseRegion changes the region, while the accessor gives a const reference, hence the
    // cast. The region is the manager's own and not a copy.
    input->ReleaseRegion(const_cast<TouchRegion&>(Region(id)), false);
    EXPECT_EQ(Region(id).active, 0);
    input->OnMouseMove(kTouch1, 0, 25);
    // The press was at x = 75, so stickX is 0.5 and survives the release. The move takes y from 50
    // to 75, which makes stickY 0.5 as well.
    EXPECT_EQ(Region(id).active, 1);
    EXPECT_EQ(press->states.size(), 2u);
    EXPECT_FLOAT_EQ(Region(id).stickX, 0.5f);
    EXPECT_FLOAT_EQ(Region(id).stickY, 0.5f);
}

TEST_F(TouchRegions, TheEnvelopeLoadsReportsAndShapesCurveFour)
{
    // The pointer is kept so that the last line can put it back; otherwise later tests would run
    // with this test's media service.
    ZRtavlibFuncsIF* saved = g_tavlibFuncs;
    InstallMediaService();
    const char kCurve[] =
        "DREN\n1\n3\n0\n1\n0\n"
        "0\n0 0 0 0 0\n"
        "0.35\n0.5 0 0 0 0\n"
        "1\n1 0 0 0 0\n"
        "end 0\n";
    // The size leaves out the null at the end of the string, which is not part of the file.
    InsertMediaFile("envelope/joystick.mot", kCurve, sizeof kCurve - 1);
    testing::internal::CaptureStdout();
    LoadTouchSensitivityEnvelope();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded sensitivity envelope for touch regions.\n");
    ZREnvelope* e = GetTouchSensitivityEnvelope();
    ASSERT_NE(e, nullptr);
    const float cases[][2] = {{0.3f, 0.4f}, {0.06f, -0.08f}, {-0.6f, 0.8f}, {3.0f, 4.0f}};
    for (const auto& c : cases) {
        float x = c[0], y = c[1];
        const float length = std::sqrt(x * x + y * y);
        // The envelope is read at the stick's length, capped at 1, and the direction is kept. For
        // (3, 4) the length is 5, so the scale is at most 1/5 and the result stays within the unit
        // circle.
        const float scale = std::min(1.0f, e->Evaluate(length)) / std::max(1.0f, length);
        ApplyRegionCurve(kRegionCurveEnvelope, 0, e, &x, &y);
        EXPECT_NEAR(x, c[0] * scale, 1e-6);
        EXPECT_NEAR(y, c[1] * scale, 1e-6);
    }
    RemoveMediaFile("envelope/joystick.mot");

    // An empty file: it opens, has no keys and is released again.
    InsertMediaFile("envelope/joystick.mot", "", 0);
    testing::internal::CaptureStdout();
    LoadTouchSensitivityEnvelope();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load sensitivity envelope for touch regions.\n");
    // A failed load also drops the envelope of the earlier successful one.
    EXPECT_EQ(GetTouchSensitivityEnvelope(), nullptr);
    RemoveMediaFile("envelope/joystick.mot");

    // No file: silence, no envelope.
    testing::internal::CaptureStdout();
    LoadTouchSensitivityEnvelope();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(GetTouchSensitivityEnvelope(), nullptr);
    g_tavlibFuncs = saved;
}

}  // namespace

namespace {

// The curves and the smoothing against an independent model of them (numpy): random sticks
// for every curve byte and flag, and frame sequences at 8, 16 and 50 ms.
TEST_F(TouchRegions, CurvesAndSmoothingMatchTheModel)
{
    // A fixed seed gives the same sticks in each run. The range reaches beyond 1 so that the
    // clamping is compared too.
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> stick(-1.6f, 1.6f);
    const int curves[] = {0, 1, 2, 3, 7, 0x100, 0x102};
    const uint8_t flagSets[] = {0, kRegionInvertX, kRegionInvertY, kRegionInvertX | kRegionInvertY};
    std::ofstream cases("cases.txt");
    // Holds the results of the C++ code in the order the cases are written; the model's output is
    // matched to it by position alone.
    std::vector<std::pair<float, float>> expected;
    for (int c : curves)
        for (uint8_t f : flagSets)
            for (int i = 0; i < 20; i++) {
                float x = stick(rng), y = stick(rng);
                char line[128];
                // Nine digits bring a float back exactly, so the model starts from the same
                // numbers. The line is made before ApplyRegionCurve overwrites x and y.
                std::snprintf(line, sizeof line, "curve %d %d %.9g %.9g\n", c, f, x, y);
                cases << line;
                ApplyRegionCurve(c, f, nullptr, &x, &y);
                expected.emplace_back(x, y);
            }
    for (int dt : {8, 16, 50})
        for (int c : {0, 1, 2, 3, 0x100}) {
            // The filter state lives in the region, so a fresh one for each curve and frame time
            // starts from rest, and it must stay the same over the 40 frames.
            TouchRegion r;
            r.curve = c;
            r.flags = kRegionInvertY;
            const int frames = 40;
            std::string line = "smooth " + std::to_string(c) + " " + std::to_string(int(r.flags)) + " " +
                               std::to_string(dt) + " " + std::to_string(frames);
            for (int i = 0; i < frames; i++) {
                // A held stick, then a jump, then rest: the filter rises, follows and decays.
                r.stickX = i < 25 ? (i < 10 ? 0.4f : stick(rng)) : 0.0f;
                r.stickY = i < 25 ? stick(rng) : 0.0f;
                char v[64];
                std::snprintf(v, sizeof v, " %.9g %.9g", r.stickX, r.stickY);
                line += v;
                float ox, oy;
                // The time is given in milliseconds here, unlike the seconds that Update takes.
                input->ComputeRegionStick(r, float(dt), &ox, &oy);
                expected.emplace_back(ox, oy);
            }
            cases << line << "\n";
        }
    // Closing writes out the buffered lines before the script reads the file.
    cases.close();
    const std::string model = std::string(KR_TEST_DIR) + "/touchcurve_model.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + model + " cases.txt model.txt").c_str()), 0);
    std::ifstream got("model.txt");
    // A curve line stands for one pair and a smooth line for 40, so there are 7 * 4 * 20 + 3 * 5 *
    // 40 = 1160 pairs. Output that ends early stops the test at the first missing pair.
    for (size_t i = 0; i < expected.size(); i++) {
        double mx = 0, my = 0;
        ASSERT_TRUE(got >> mx >> my) << "line " << i;
        EXPECT_NEAR(expected[i].first, mx, 1e-6) << "line " << i;
        EXPECT_NEAR(expected[i].second, my, 1e-6) << "line " << i;
    }
}

}  // namespace

namespace {

// The sample data's envelope, made by its script: the S-curve through its five keys.
TEST_F(TouchRegions, TheSampleEnvelopeIsAGentleSCurve)
{
    ZRtavlibFuncsIF* saved = g_tavlibFuncs;
    InstallMediaService();
    const std::string script = std::string(KR_SOURCE_DIR) + "/data/parts/40-touchenvelope.sh";
    // src is set to the current directory, which is the fixture's own folder, so the sample data
    // is made there before the load looks for it.
    ASSERT_EQ(std::system(("src=. bash -c '. \"" + script + "\"'").c_str()), 0);
    testing::internal::CaptureStdout();
    LoadTouchSensitivityEnvelope();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded sensitivity envelope for touch regions.\n");
    ZREnvelope* e = GetTouchSensitivityEnvelope();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->KeyCount(), 5u);
    const float keys[][2] = {{0, 0}, {0.25f, 0.1f}, {0.5f, 0.45f}, {0.75f, 0.85f}, {1, 1}};
    for (const auto& k : keys) EXPECT_NEAR(e->Evaluate(k[0]), k[1], 1e-6) << k[0];
    float previous = -1;
    // The step is 1/32, which a float holds exactly, so the sum reaches 1 without drift. Starting
    // previous at -1 lets the first value pass.
    for (float t = 0; t <= 1.0001f; t += 0.03125f) {
        const float v = e->Evaluate(t);
        EXPECT_GE(v, previous) << t;
        previous = v;
    }
    // Releases the envelope and clears the global pointer, so e must not be used after this line.
    ReleaseTouchSensitivityEnvelope();
    EXPECT_EQ(GetTouchSensitivityEnvelope(), nullptr);
    g_tavlibFuncs = saved;
}

}  // namespace
