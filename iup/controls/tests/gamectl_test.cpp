// The progress bar and axis calibrator classes: attributes onto their widgets, sizes, and
// the calibrator's handles and drags.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "iup/tests/charcell.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/controls/iupjoystick.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/controls/iupprogressbar.h"
#include "zr/zriface/cmdtarget.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/zrprogress.h"

namespace {

class GameCtlTest : public ::testing::Test {
protected:
    CharCellKeeper cell;  // IupOpen measures it from the fonts
    // The order matters: the tables and dialog lists come first, then the driver, then IupOpen,
    // which measures the character cell through it. The control classes are registered once IUP is
    // open.
    void SetUp() override
    {
        iupkrCreateTables();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
        IupOpen();
        IupProgressbarOpen();
        IupJoystickOpen();
    }
    // Undoes SetUp in reverse: IUP closes while its driver is still installed, and the tables go
    // last.
    void TearDown() override
    {
        IupClose();
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupkrDestroyTables();
    }
    // The driver that was installed before the test, put back so that later tests in the process
    // find it again.
    const IupDriver* m_previous = nullptr;
};

// The widget is there as soon as the element is created: these tests read it without mapping
// anything.
ZRProgressbar* Bar(Ihandle* e) { return reinterpret_cast<ZRProgressbar*>(iupGetEnv(e, "DATA")); }

TEST_F(GameCtlTest, ProgressbarValuesMarkTheGeometryOnlyOnChange)
{
    Ihandle* e = IupProgressbar();
    ASSERT_NE(e, nullptr);
    ZRProgressbar* bar = Bar(e);
    ASSERT_NE(bar, nullptr);
    // The steps run in order on one bar, so each depends on those before it: the second VALUE
    // "0.5" is no change because the first one set it. Input that does not fit, such as three
    // numbers for UV or an unknown TYPE, leaves the bar as it was, and so does a null VALUE.
    struct Step {
        const char* name;
        const char* value;
        bool dirty;
    };
    const Step steps[] = {
        {"VALUE", "0.5", true},      {"VALUE", "0.5", false},     {"ALTVALUE", "0", false},
        {"ALTVALUE", "0.25", true},  {"MINVALUE", "0", true},     {"UV", "0 0 1", false},
        {"UV", "0 0.5 1 1", true},   {"SEGMENTED", "1 2", false}, {"SEGMENTED", "0.1 0.1 0.9 0.9", true},
        {"TYPE", "DIAGONAL", false}, {"TYPE", "VERTICAL", true},  {"MODE", "binary", false},
        {"MODE", "TRINARY", true},   {"VALUE", nullptr, false},
    };
    for (const Step& s : steps) {
        // Cleared before each step, so that a mark left by an earlier one cannot pass for this
        // one's.
        bar->m_dirty = 0;
        IupStoreAttribute(e, s.name, s.value);
        EXPECT_EQ(bar->m_dirty != 0, s.dirty) << s.name << " " << (s.value ? s.value : "(null)");
    }
    EXPECT_FLOAT_EQ(bar->m_value, 0.5f);
    EXPECT_FLOAT_EQ(bar->m_altvalue, 0.25f);
    EXPECT_FLOAT_EQ(bar->m_uv[1], 0.5f);
    EXPECT_EQ(bar->m_segmented, 1);
    EXPECT_FLOAT_EQ(bar->m_centeruv[2], 0.9f);
    EXPECT_EQ(bar->m_vertical, 1);
    EXPECT_EQ(bar->m_trinary, 1);
    IupStoreAttribute(e, "MINVALUE", "2");
    IupStoreAttribute(e, "MAXVALUE", "6");
    // The scale is one over the range: 1 / (6 - 2) = 0.25.
    EXPECT_FLOAT_EQ(bar->m_scale, 0.25f);
    IupDestroy(e);
}

TEST_F(GameCtlTest, ProgressbarPartColoursAndBlendLetters)
{
    Ihandle* e = IupProgressbar();
    ZRProgressbar* bar = Bar(e);
    struct Case {
        const char* name;
        const char* value;
        int part;
        unsigned flags;  // 0: unchanged
    };
    // The letter after the four numbers picks the blend bits, and 0xc is set with each of these
    // letters; "x" adds nothing to it. The last value has too few numbers and changes no material.
    const Case cases[] = {
        {"UPPERCOLOR", "255 0 0 255 &", 0, 8193 | 0xc},
        {"LOWERCOLOR", "0 255 0 128 *", 1, 33 | 0xc},
        {"MIDDLEABOVECOLOR", "0 0 255 255 +", 2, 3 | 0xc},
        {"MIDDLEBELOWCOLOR", "10 10 10 255 x", 3, 0xc},
        {"UPPERCOLOR", "1 2", 0, 0},
    };
    for (const Case& c : cases) {
        // Every material starts from the same marker value, so a write to the wrong part shows up
        // as well as a missing one.
        for (ZRMaterial* m : bar->m_materials)
            m->flags = 0x7777;
        IupStoreAttribute(e, c.name, c.value);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(bar->m_materials[p]->flags, p == c.part && c.flags ? c.flags : 0x7777u) << c.name << " " << p;
        // Storing a part's colour must not leave that part selected.
        EXPECT_EQ(bar->m_selectedpart, -1);
    }
    // Part 0 still has the red of the first case, so the refused "1 2" did not touch its colour.
    EXPECT_GT(bar->m_materials[0]->diffuse.r, 0.99f);
    EXPECT_LT(bar->m_materials[1]->diffuse.r, 0.01f);
    IupDestroy(e);
}

TEST_F(GameCtlTest, NaturalSizes)
{
    struct Case {
        bool joystick;
        const char* size;
        int w, h, answer;
    };
    // For the progress bar the answer has bit 1 set when the width was left open and bit 2 when
    // the height was: "40x0" gives 2. An open side becomes 1. The joystick answers 3 even with a
    // full size, though it does use that size.
    const Case cases[] = {
        {false, nullptr, 1, 1, 3},
        {false, "40x0", 40, 1, 2},
        {false, "0x12", 1, 12, 1},
        {true, nullptr, 128, 128, 3},
        {true, "300x40", 300, 40, 3},
    };
    for (const Case& c : cases) {
        Ihandle* e = c.joystick ? IupJoystick() : IupProgressbar();
        if (c.size)
            IupStoreAttribute(e, "RASTERSIZE", c.size);
        EXPECT_EQ(iupCpiSetNaturalSize(e), c.answer) << (c.size ? c.size : "(none)");
        EXPECT_EQ(e->naturalwidth, c.w);
        EXPECT_EQ(e->naturalheight, c.h);
        IupDestroy(e);
    }
}

// Points at the running fixture's list, because the callback gets no object to record into. It is
// valid for as long as that fixture lives.
std::vector<std::pair<int, int>>* s_actions = nullptr;

int Action(Ihandle*, int what, int value)
{
    s_actions->emplace_back(what, value);
    return IUP_DEFAULT;
}

class CalibratorTest : public GameCtlTest {
protected:
    void SetUp() override
    {
        GameCtlTest::SetUp();
        s_actions = &actions;
        IupSetFunction("calib", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(Action)));
        e = IupJoystick();
        IupSetAttribute(e, "ACTION", "calib");
        // Here DATA holds a link to the widget, unlike the progress bar, where it is the widget
        // itself.
        w = reinterpret_cast<IupkrJoystickLink*>(iupGetEnv(e, "DATA"))->widget;
        w->SetPos(100, 50);
        w->SetSize(400, 100);  // 5 axis units per pixel, handles 30 pixels
        for (auto [n, v] : {std::pair{"LEFTSAT", "-800"}, {"LEFTDEAD", "-100"}, {"CENTER", "0"},
                            {"RIGHTDEAD", "100"}, {"RIGHTSAT", "800"}, {"RAWVALUE", "250"}})
            IupStoreAttribute(e, n, v);
    }
    void TearDown() override
    {
        IupDestroy(e);
        // A test may end with the mouse still captured, as the last one does, and the capture must
        // not reach the next test.
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
        GameCtlTest::TearDown();
    }
    // Turns an axis value into a window x: -800 gives 200 * 400 / 2000 + 100 = 140, and 0 gives
    // 300.
    float X(float v) const { return (v + 1000) * 400 / 2000 + 100; }
    std::vector<std::pair<int, int>> actions;
    Ihandle* e = nullptr;
    ZRiupJoystickCalibrator* w = nullptr;
};

TEST_F(CalibratorTest, HandlesAreStrictAndTestedInOrder)
{
    struct Case {
        float x, y;
        int handle;
    };
    // Handles 1 and 3 lie to the right of their values and 2 and 4 to the left, so 1 covers x 140
    // to 170 and 4 covers 430 to 460, with both ends excluded. Downwards the bottom row, y 150,
    // still counts.
    const Case cases[] = {
        {X(-800) + 1, 60, 1},   {X(-800), 60, 0},       {X(-800) + 30, 60, 0},  {X(-100) - 1, 60, 2},
        {X(-100), 60, 0},       {X(100) + 29, 60, 3},   {X(800) - 15, 60, 4},   {X(800), 60, 0},
        {X(800) - 15, 49, 0},   {X(800) - 15, 150, 4},  {X(800) - 15, 151, 0},  {X(0), 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w->HandleAt(c.x, c.y), c.handle) << c.x << "," << c.y;
    // Overlapping handles: the first in order wins.
    IupStoreAttribute(e, "LEFTDEAD", "-780");
    // LEFTDEAD at -780 puts handle 2 over x 114 to 144, so x 142 lies in both it and handle 1.
    EXPECT_EQ(w->HandleAt(X(-800) + 2, 60), 1);
}

TEST_F(CalibratorTest, DraggingTheLeftDeadEdgePastTheCentreMovesIt)
{
    const float x = X(-100) - 5;
    EXPECT_EQ(w->OnMouseButton(8 | 1, 0, x, 60), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), w);
    EXPECT_EQ(w->OnMouseMove(0, x + 40, 60), 1);  // +200 units: -100 to 100, the right edge
    // The drag carries the centre along from 0 to 100, and this is reported as a second action
    // with the number 5.
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{2, 100}, {5, 100}}));
    EXPECT_STREQ(IupGetAttribute(e, "LEFTDEAD"), "100");
    EXPECT_STREQ(IupGetAttribute(e, "CENTER"), "0");  // the stored text, not the widget's value
    EXPECT_FLOAT_EQ(w->m_center, 100);
    EXPECT_EQ(w->OnMouseButton(8, 0, x + 40, 60), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
}

TEST_F(CalibratorTest, SaturationClampsAtTheEnd)
{
    IupStoreAttribute(e, "LEFTDEAD", "-1200");
    IupStoreAttribute(e, "CENTER", "-1200");
    const float x = X(-800) + 5;
    ASSERT_EQ(w->OnMouseButton(8 | 1, 0, x, 60), 1);
    // 100 pixels at 5 units each would take -800 to -1300, so the value stops at the axis end,
    // -1000. The action and the stored attribute carry the clamped value.
    w->OnMouseMove(0, x - 100, 60);  // -500 units: -1300
    EXPECT_FLOAT_EQ(w->m_leftsat, -1000);
    EXPECT_EQ(actions.front(), std::make_pair(1, -1000));
    EXPECT_STREQ(IupGetAttribute(e, "LEFTSAT"), "-1000");
    // Losing the focus ends the drag just as releasing the button does.
    w->OnLoseFocus();
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
}

TEST_F(CalibratorTest, OnlyLeftButtonsOverAHandleOrWithTheCapture)
{
    // X(0) is 300, in the gap between handle 2, which ends at 280, and handle 3, which starts at
    // 320.
    EXPECT_EQ(w->OnMouseButton(8 | 1, 0, X(0), 60), 0);    // beside every handle
    EXPECT_EQ(w->OnMouseButton(0x20 | 1, 0, X(-100) - 5, 60), 0);  // right button
    EXPECT_EQ(w->OnMouseMove(0, X(0), 60), 0);
    EXPECT_TRUE(actions.empty());
    // With the capture, a press beside the handles drags nothing: ACTION 0 with the value.
    w->SetCapture();
    EXPECT_EQ(w->OnMouseButton(8 | 1, 0, X(0), 60), 1);
    EXPECT_EQ(w->OnMouseMove(0, X(0) + 2, 60), 1);
    // Two pixels past the middle is 2 * 5 = 10. There is a single entry, so the press itself
    // reported nothing.
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{0, 10}}));
}

}  // namespace
