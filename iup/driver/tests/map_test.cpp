// The widget driver: colour and rectangle texts, natural sizes and decorations, mapping a
// dialog onto the engine's widgets, relayout, teardown and the veto.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "iup/driver/giupdialog.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zriupbutton.h"
#include "iup/driver/zriupedit.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/zrtextlist.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zricon.h"
#include "iup/tests/drivertest.h"

namespace {

struct Rect {
    float x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& o, const Rect& r) { return o << r.x << "," << r.y << " " << r.w << "x" << r.h; }

Rect RectOf(Ihandle* e)
{
    auto* w = static_cast<ZRWnd*>(e->handle);
    Rect r{};
    w->GetPos(&r.x, &r.y);
    w->GetSize(&r.w, &r.h);
    return r;
}

}  // namespace

// ---- colour and rectangle texts ----

TEST(ColorTexts, NumbersDividedBy255ThenSRGBToLinear)
{
    g_srgb = 1;
    // Expected values: the IEC sRGB decoding formula, computed with python3.
    const struct {
        const char* text;
        float r, g, b, a;
    } cases[] = {
        {"128 128 128", 0.215861f, 0.215861f, 0.215861f, 1.0f},
        {"0 10 200 128", 0.0f, 0.003035f, 0.577580f, 128 / 255.0f},
        {"255 11 0 0 +", 1.0f, 0.003347f, 0.0f, 0.0f},
        {"1 2", 0, 0, 0, 1},  // fewer than three numbers: opaque black
        {"red", 0, 0, 0, 1},
        {"", 0, 0, 0, 1},
        {nullptr, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const IupkrColor got = iupkrStringToColor(c.text);
        EXPECT_NEAR(got.r, c.r, 1e-5) << (c.text ? c.text : "null");
        EXPECT_NEAR(got.g, c.g, 1e-5) << (c.text ? c.text : "null");
        EXPECT_NEAR(got.b, c.b, 1e-5) << (c.text ? c.text : "null");
        EXPECT_NEAR(got.a, c.a, 1e-6) << (c.text ? c.text : "null");
    }
    g_srgb = 0;
    EXPECT_NEAR(iupkrStringToColor("128 128 128").r, 128 / 255.0f, 1e-6) << "without linear rendering: /255 only";
}

TEST(ColorTexts, WindowColoursAndBlendFlags)
{
    ZRIcon icon(nullptr, nullptr, nullptr);
    ZRAttrValue v{};
    auto bg = [&] {
        icon.GetAttr(6, &v);
        return *static_cast<const gcolor*>(v.p);
    };
    auto flags = [&] { return icon.m_material.flags; };
    const unsigned before = flags();
    iupkrSetWindowBgColor(&icon, "255 0 0");
    EXPECT_EQ(bg().r, 1.0f);
    EXPECT_EQ(bg().a, 1.0f);
    EXPECT_EQ(flags(), before) << "three numbers leave the blend flags alone";
    const struct {
        const char* text;
        float alpha;
        unsigned blend;
    } blends[] = {{"0 0 255 51 +", 0.2f, 3}, {"0 0 255 102 *", 0.4f, 33}, {"0 0 255 255 &", 1.0f, 8193}};
    for (const auto& b : blends) {
        iupkrSetWindowBgColor(&icon, b.text);
        EXPECT_NEAR(bg().a, b.alpha, 1e-6) << b.text;
        ZRAttrValue f{};
        icon.GetAttr(71, &f);
        EXPECT_EQ(unsigned(f.i) & b.blend, b.blend) << b.text;
    }
    // Too few numbers and nulls are ignored.
    iupkrSetWindowBgColor(&icon, "7 7");
    EXPECT_EQ(bg().b, 1.0f);
    iupkrSetWindowBgColor(nullptr, "1 2 3");
    iupkrSetWindowFgColor(&icon, nullptr);
    // The alpha of a colour attribute, clamped to 0..255.
    for (const auto& [text, alpha] : std::vector<std::pair<const char*, float>>{{"-5", 0.0f}, {"300", 1.0f}, {"51", 0.2f}}) {
        iupkrSetWindowAlpha(&icon, 6, text);
        EXPECT_NEAR(bg().a, alpha, 1e-6) << text;
    }
}

TEST(ColorTexts, RectanglesNeedFourFloats)
{
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(iupkrStringToRect("0.25 0.5 0.75 1", out), 1);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[3], 1.0f);
    for (const char* bad : {"1 2 3", "", "a b c d", static_cast<const char*>(nullptr)}) {
        float keep[4] = {7, 7, 7, 7};
        EXPECT_EQ(iupkrStringToRect(bad, keep), 0) << (bad ? bad : "null");
        EXPECT_EQ(keep[0], 7.0f);
    }
}

TEST_F(DriverTest, SwitchesAndFontSizes)
{
    Ihandle* box = IupVbox(nullptr);
    Ihandle* label = IupLabel("x");
    IupAppend(box, label);
    const struct {
        const char* value;
        int want;
    } cases[] = {{"yes", 1}, {"On", 1}, {"NO", 0}, {"off", 0}, {"maybe", -1}, {nullptr, 1}};  // unset: the driver's default YES
    for (const auto& c : cases) {
        iupSetEnv(label, "BORDER", c.value);
        EXPECT_EQ(iupkrGetBoolAttribute(label, "BORDER"), c.want) << (c.value ? c.value : "null");
    }
    // FONT is inherited.
    iupSetEnv(box, "FONT", "+2");
    const char* name = "?";
    EXPECT_EQ(iupkrFontSize(iupGetEnv(label, "FONT"), &name), 18.0f);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(iupkrFontSize("-4", nullptr), 12.0f);
    EXPECT_EQ(iupkrFontSize("12:Play-Bold", &name), 12.0f);
    EXPECT_STREQ(name, "Play-Bold");
    // Sizes that are no number or no integer holds: the default size, or the bound.
    const struct {
        const char* font;
        float want;
    } hostile[] = {{"nan", 16.0f},          {"-nan:Play", 16.0f}, {"inf", 16.0f},          {"+inf", 16.0f},
                   {"-infinity", 16.0f},    {"1e300", 100000.0f}, {"-1e300", -99984.0f}, {"+3e9", 100016.0f},
                   // A face name with no number before it (the text editor's) is no size.
                   {"COURIER_NORMAL_12", 16.0f}, {"+", 16.0f},  {":Play", 16.0f},       {"0", 0.0f}};
    for (const auto& c : hostile) EXPECT_EQ(iupkrFontSize(c.font, nullptr), c.want) << c.font;
    EXPECT_EQ(iupkrLineCount("a\nb\\nc"), 3);
    EXPECT_EQ(iupkrLineCount(nullptr), 1);
    IupDestroy(box);
}

// ---- decorations ----

TEST_F(DriverTest, DialogDecorations)
{
    const struct {
        const char* attributes;
        int width, height;
    } cases[] = {
        {"RESIZE=YES, TITLE=t, MENU=m", 8, 8 + 16 + 20},
        {"RESIZE=YES", 8, 8},
        {"TITLE=t", 4, 4 + 16},
        {"MAXBOX=YES", 4, 20},
        {"BORDER=YES", 4, 4},
        {"BORDER=NO, MENUBOX=NO", 0, 0},
        {"TITLE=t, FULLSCREEN=YES", 0, 0},
    };
    for (const auto& c : cases) {
        Ihandle* d = IupDialog(nullptr);
        IupSetAttributes(d, c.attributes);
        EXPECT_EQ(iupdrvDialogBorderWidth(d), c.width) << c.attributes;
        EXPECT_EQ(iupdrvDialogBorderHeight(d), c.height) << c.attributes;
        IupDestroy(d);
    }
    Ihandle* label = IupLabel("x");
    EXPECT_EQ(iupdrvDialogBorderWidth(label), 0);
    // A frame without a widget has the fixed insets.
    Ihandle* frame = IupFrame(nullptr);
    EXPECT_EQ(iupdrvFrameBorderLeft(frame), 18);
    EXPECT_EQ(iupdrvFrameBorderTop(frame), 12);
    EXPECT_EQ(iupdrvFrameBorderRight(frame), 8);
    EXPECT_EQ(iupdrvFrameBorderBottom(frame), 8);
    IupDestroy(label);
    IupDestroy(frame);
}

// ---- natural sizes ----

TEST_F(WidgetDriverTest, ButtonHeightFollowsTheScreen)
{
    Ihandle* b = IupButton("OK", nullptr);
    int tw = 0;
    iupkrGetTextSize(b, "OK", &tw, nullptr, 0);
    EXPECT_GT(tw, 0);
    const struct {
        int screen, height;
    } cases[] = {{768, 24}, {1200, 24}, {1201, 16 + 16}, {1440, 32}};
    for (const auto& c : cases) {
        SetScreen(1280, c.screen);
        int w = 0, h = 0;
        iupdrvButtonNaturalSize(b, "OK", &w, &h);
        EXPECT_EQ(w, 4 * 10 + tw) << c.screen;
        EXPECT_EQ(h, c.height) << c.screen;
    }
    // A given size stays; BORDER is the margin in character widths.
    IupSetAttribute(b, "RASTERSIZE", "77x");
    IupSetAttribute(b, "BORDER", "2");
    int w = 0, h = 0;
    iupdrvButtonNaturalSize(b, "OK", &w, &h);
    EXPECT_EQ(w, 77);
    IupSetAttribute(b, "RASTERSIZE", nullptr);
    iupdrvButtonNaturalSize(b, "OK", &w, &h);
    EXPECT_EQ(w, 2 * 10 + tw);
    IupDestroy(b);
}

TEST_F(WidgetDriverTest, LeafNaturalSizes)
{
    // Labels: the title's width + 1, lines x character height.
    Ihandle* label = IupLabel("two\nlines");
    int tw = 0;
    iupkrGetTextSize(label, "two\nlines", &tw, nullptr, 1);
    int w = 0, h = 0;
    iupdrvLabelNaturalSize(label, "two\nlines", &w, &h);
    EXPECT_EQ(w, tw + 1);
    EXPECT_EQ(h, 2 * 16);
    // Toggles: the title plus a check box, never lower than a character.
    Ihandle* toggle = IupToggle("", nullptr);
    iupdrvToggleNaturalSize(toggle, "", &w, &h);
    EXPECT_EQ(w, 0 + 16 + 1);
    EXPECT_EQ(h, 16);
    // Text: six characters without a value, pads from BORDER and the margins.
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "BORDER=YES, MARGINX=3, MARGINY=1");
    iupdrvTextNaturalSize(text, &w, &h);
    EXPECT_EQ(w, 2 * 3 + 2 + 60);
    EXPECT_EQ(h, 2 + 2 + 16);
    // Multiline: measured only while it is being mapped; a newline and backslash-n alike.
    Ihandle* ml = IupMultiLine(nullptr);
    IupSetAttribute(ml, "VALUE", "abc\nde");
    iupdrvMultilineNaturalSize(ml, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    iupSetEnv(ml, "IUPWIN_IS_MAPPING", "YES");
    for (const char* value : {"abc\nde", "abc\\nde"}) {
        IupSetAttribute(ml, "VALUE", value);
        iupdrvMultilineNaturalSize(ml, &w, &h);
        EXPECT_EQ(w, 30 + 20 + 12) << value;
        EXPECT_EQ(h, int(2.5f * 16)) << value;
    }
    IupSetAttribute(ml, "VALUE", "a\\\\b");  // a pair of backslashes is one character
    iupdrvMultilineNaturalSize(ml, &w, &h);
    EXPECT_EQ(w, 30 + 20 + 12);
    // Lists: a drop-down with a border is 2 + a character high.
    Ihandle* list = IupList(nullptr);
    IupSetAttributes(list, "DROPDOWN=YES, BORDER=YES, 1=a, 2=bbbb");
    iupdrvListNaturalSize(list, &w, &h);
    EXPECT_EQ(h, 2 + 16);
    int count = 0, chars = 0, widest = 0;
    iupkrListItemsWidth(list, &count, &chars, &widest);
    EXPECT_EQ(w, 2 + 30 + widest + 32);
    // Every own attribute named by a number above 0 is an item, VALUE is not.
    IupSetAttributes(list, "7=ccccccc, VALUE=2, 0=zero");
    iupkrListItemsWidth(list, &count, &chars, &widest);
    EXPECT_EQ(count, 3);
    int seven = 0;
    iupkrGetTextSize(list, "ccccccc", &seven, nullptr, 0);
    EXPECT_EQ(widest, seven);
    int cw = 0, ch = 0;
    iupkrGetCharSize(list, &cw, &ch);
    EXPECT_EQ(chars, seven / cw);
    for (Ihandle* e : {label, toggle, text, ml, list})
        IupDestroy(e);
}

// ---- mapping ----

namespace {

// The dialog of the checks: boxes, a label, a button, toggles in a radio, a frame and a zbox.
struct SampleDialog {
    Ihandle *dialog, *label, *button, *toggleA, *toggleB, *radio, *frame, *inner, *zbox, *layer1, *layer2;
    SampleDialog()
    {
        label = IupLabel("Name");
        button = IupButton("OK", nullptr);
        toggleA = IupToggle("A", nullptr);
        toggleB = IupToggle("B", nullptr);
        radio = IupRadio(IupVbox(toggleA, toggleB, nullptr));
        inner = IupLabel("inside");
        frame = IupFrame(inner);
        layer1 = IupLabel("one");
        layer2 = IupLabel("two");
        IupSetHandle("layer1", layer1);
        IupSetHandle("layer2", layer2);
        zbox = IupZbox(layer1, layer2, nullptr);
        IupSetAttribute(zbox, "VALUE", "layer2");
        dialog = IupDialog(IupVbox(IupHbox(label, button, nullptr), radio, frame, zbox, nullptr));
        IupSetAttributes(dialog, "TITLE=Sample, RESIZE=YES, RASTERSIZE=300x200");
    }
};

}  // namespace

TEST_F(WidgetDriverTest, MappedWidgetsLieAtTheDialogPlusItsInsetPlusTheLayout)
{
    SampleDialog s;
    IupMap(s.dialog);
    auto* d = static_cast<GiupDialog*>(s.dialog->handle);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(iupkrElementFromWindow(d), s.dialog);
    EXPECT_EQ(iupGetEnvLocal(s.dialog, "IUPWIN_IS_MAPPING"), nullptr);
    // The dialog widget's size: the layout plus the decorations.
    float dw = 0, dh = 0;
    d->GetSize(&dw, &dh);
    EXPECT_EQ(dw, float(s.dialog->currentwidth + 8));
    EXPECT_EQ(dh, float(s.dialog->currentheight + 8 + 16));
    float ix = 0, iy = 0;
    iupkrDialogClientOffset(d, &ix, &iy);
    EXPECT_EQ(ix, 4.0f);
    EXPECT_EQ(iy, 4.0f + 16.0f);

    auto expect = [&](float dx, float dy) {
        for (Ihandle* e : {s.label, s.button, s.toggleA, s.toggleB, s.frame, s.inner, s.layer1, s.layer2}) {
            ASSERT_NE(e->handle, nullptr) << IupGetType(e);
            auto* w = static_cast<ZRWnd*>(e->handle);
            EXPECT_EQ(w->m_parent, d) << "every control is a child of the dialog widget";
            EXPECT_EQ(w->m_owner, d);
            EXPECT_EQ(iupkrElementFromWindow(w), e);
            const Rect want{dx + ix + float(e->posx), dy + iy + float(e->posy), float(e->currentwidth),
                            float(e->currentheight)};
            EXPECT_EQ(RectOf(e), want) << IupGetType(e) << " " << (iupGetEnvLocal(e, "TITLE") ? iupGetEnvLocal(e, "TITLE") : "");
        }
    };
    expect(0, 0);
    // Containers share the dialog's widget.
    EXPECT_EQ(s.radio->handle, d);
    EXPECT_EQ(s.zbox->handle, d);
    // Mapping order: the frame lies behind its content.
    ZRWnd* frameWidget = static_cast<ZRWnd*>(s.frame->handle);
    EXPECT_EQ(frameWidget->m_nextsibling, static_cast<ZRWnd*>(s.inner->handle));
    // Toggles in a radio are radio buttons.
    EXPECT_EQ(static_cast<ZRButton*>(s.toggleA->handle)->Style(), 512 >> 8);
    EXPECT_EQ(static_cast<ZRButton*>(s.toggleB->handle)->Style(), 512 >> 8);
    // The hidden zbox layer got VISIBLE "NO" in its own table; the shown one did not.
    EXPECT_STREQ(iupGetEnvLocal(s.layer1, "VISIBLE"), "NO");
    EXPECT_EQ(iupGetEnvLocal(s.layer2, "VISIBLE"), nullptr);
    EXPECT_FALSE(static_cast<ZRWnd*>(s.layer1->handle)->m_flags & ZRWND_VISIBLE);
    EXPECT_STREQ(iupGetEnvLocal(s.zbox, "DRV_ZBOX_OLDVALUE"), "layer2");
    // A button widget is the toolkit's own.
    EXPECT_NE(dynamic_cast<ZRiupButton*>(static_cast<ZRWnd*>(s.button->handle)), nullptr);

    // Moving the dialog and relaying out puts every control at the new origin.
    d->SetPos(100, 50);
    iupdrvResizeObjects(s.dialog);
    expect(100, 50);

    IupDestroy(s.dialog);
    EXPECT_TRUE(s_wndlookup->empty());
    EXPECT_TRUE(s_animations->empty());
}

TEST_F(WidgetDriverTest, DialogStyles)
{
    const struct {
        const char* attributes;
        uint32_t style;
    } cases[] = {
        {"MAXBOX=YES, MINBOX=YES, MENUBOX=YES, BORDER=NO, RESIZE=YES", 0x400000 | 0x80000 | 0x40000 | 0x20000 | 0x10000},
        {"MAXBOX=NO, MINBOX=NO, MENUBOX=NO, BORDER=NO, RESIZE=YES", 0x180000},
        {"BORDER=YES", 0x100020},
        {"TITLE=t", 0x400000},
        {"TITLE=t, FULLSCREEN=YES", 0x100000},
        {"TITLE=t, FULLSCREEN=yes", 0x400000},  // FULLSCREEN is exact
        {"TOPMOST=YES, BORDER=NO", 0x100000 | 0x10000000},
        {"TOPMOST=YES", 0x100020 | 0x10000000},  // BORDER defaults to YES
        {"PARENTDIALOG=nowhere, TITLE=t", 0x300020},
        {"PARENTDIALOG=nowhere, BORDER=YES", 0x100020},
        {"PARENTDIALOG=nowhere, BORDER=NO", 0x100000},
        {"PARENTDIALOG=nowhere", 0x100020},
    };
    for (const auto& c : cases) {
        Ihandle* d = IupDialog(nullptr);  // a dialog without a child maps too
        IupSetAttributes(d, c.attributes);
        IupMap(d);
        ASSERT_NE(d->handle, nullptr) << c.attributes;
        EXPECT_EQ(static_cast<ZRWnd*>(d->handle)->m_flags & ~uint32_t(ZRWND_VISIBLE), c.style) << c.attributes;
        IupDestroy(d);
    }
    // A parent dialog is mapped first and owns the new one.
    Ihandle* parent = IupDialog(nullptr);
    IupSetHandle("owner", parent);
    Ihandle* child = IupDialog(nullptr);
    IupSetAttribute(child, "PARENTDIALOG", "owner");
    IupMap(child);
    ASSERT_NE(parent->handle, nullptr);
    EXPECT_EQ(static_cast<ZRWnd*>(child->handle)->m_owner, static_cast<ZRWnd*>(parent->handle));
    IupDestroy(child);
    IupDestroy(parent);
    EXPECT_TRUE(s_wndlookup->empty());
}

TEST_F(WidgetDriverTest, CommonAttributes)
{
    Ihandle* plus = IupLabel("a");
    Ihandle* named = IupButton("b", nullptr);
    Ihandle* hidden = IupLabel("c");
    Ihandle* box = IupVbox(plus, named, hidden, nullptr);
    IupSetAttribute(plus, "FONT", "+2");
    IupSetAttributes(named, "FONT=12:Play-Bold, TABSTOP=NO, ACTIVE=NO");
    IupSetAttribute(hidden, "VISIBLE", "NO");
    Ihandle* dialog = IupDialog(box);
    IupMap(dialog);
    EXPECT_EQ(static_cast<ZRLabel*>(plus->handle)->m_fontsize, 18.0f);
    Ihandle* sized = IupLabel("d");
    IupSetAttribute(sized, "FONT", "12:Play-Bold");
    IupAppend(box, sized);
    // A toggle outside a radio is a check box.
    Ihandle* check = IupToggle("c", nullptr);
    IupAppend(box, check);
    IupMap(dialog);
    ASSERT_NE(check->handle, nullptr) << "a second map maps what is new";
    EXPECT_EQ(static_cast<ZRButton*>(check->handle)->Style(), 256 >> 8);
    ASSERT_NE(sized->handle, nullptr);
    EXPECT_EQ(static_cast<ZRLabel*>(sized->handle)->m_fontsize, 12.0f);
    auto* button = static_cast<ZRButton*>(named->handle);
    EXPECT_FALSE(button->m_flags & ZRWND_TABSTOP);
    EXPECT_TRUE(button->m_flags & ZRWND_DISABLED);
    EXPECT_FALSE(static_cast<ZRWnd*>(hidden->handle)->m_flags & ZRWND_VISIBLE);
    EXPECT_TRUE(static_cast<ZRWnd*>(plus->handle)->m_flags & ZRWND_VISIBLE);
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, TeardownReleasesFocusCaptureAndOverlays)
{
    Ihandle* button = IupButton("b", nullptr);
    Ihandle* dialog = IupDialog(button);
    IupMap(dialog);
    auto* w = static_cast<ZRWnd*>(button->handle);
    w->SetFocus();
    w->SetCapture();
    g_dialogLists->overlays.push_back(w);
    AddDialog(static_cast<GDialog*>(dialog->handle), 0);
    IupDetach(button);
    EXPECT_EQ(button->handle, nullptr);
    EXPECT_EQ(CmdTarget::GetFocus(), nullptr);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_TRUE(g_dialogLists->overlays.empty());
    IupDestroy(button);
    // A modal dialog that goes while shown ends the frame loop showing it.
    auto* d = static_cast<GDialog*>(dialog->handle);
    d->SetFlags(d->m_flags | GIUPDLG_MODAL);
    d->Show(0);
    g_leaveLoopFlag = 0;
    IupDestroy(dialog);
    EXPECT_EQ(g_leaveLoopFlag.load(), 1);
    g_leaveLoopFlag = 0;
    EXPECT_TRUE(g_dialogLists->dialogs.empty());
    EXPECT_TRUE(s_wndlookup->empty());
}

TEST_F(WidgetDriverTest, LiveGlobalsAreComputedWhenAskedAndOthersAreNull)
{
    SetScreen(1280, 720);
    sup->Renderer()->m_bpp = 16;
    EXPECT_STREQ(iupkrGetGlobal("SCREENSIZE"), "1280x720");
    EXPECT_STREQ(iupkrGetGlobal("SCREENDEPTH"), "16");
    SetScreen(1024, 600);
    sup->Renderer()->m_bpp = 32;
    EXPECT_STREQ(IupGetGlobal("SCREENSIZE"), "1024x600") << "before the table's value";
    EXPECT_STREQ(IupGetGlobal("SCREENDEPTH"), "32");
    EXPECT_STREQ(iupkrGetGlobal("CURSORPOS"), "0x0") << "no pointer query installed";
    for (const char* other : {"DRIVER", "screensize", "SCREENSIZEX", ""})
        EXPECT_EQ(iupkrGetGlobal(other), nullptr) << other;
    EXPECT_EQ(iupkrGetGlobal(nullptr), nullptr);
}

TEST_F(DriverTest, TheVetoLocksAButtonsAction)
{
    Ihandle* b = IupButton("b", "first");
    IupSetAttribute(b, "ACTIONLOCKED", "YES");
    b->handle = reinterpret_cast<void*>(1);  // mapped: the veto is asked
    IupSetAttribute(b, "ACTION", "second");
    EXPECT_STREQ(iupGetEnvLocal(b, "ACTION"), "first");
    IupSetAttribute(b, "ACTIONLOCKED", "NO");
    EXPECT_STREQ(iupGetEnvLocal(b, "ACTIONLOCKED"), "YES") << "ACTIONLOCKED cannot change on a mapped button";
    IupSetAttribute(b, "ACTIONLOCKED", nullptr);  // removing is never vetoed
    EXPECT_EQ(iupGetEnvLocal(b, "ACTIONLOCKED"), nullptr);
    IupSetAttribute(b, "ACTION", "second");
    EXPECT_STREQ(iupGetEnvLocal(b, "ACTION"), "second");
    Ihandle* label = IupLabel("l");
    label->handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(iupdrvAttributeVeto(label, "ACTIONLOCKED"), 1);
    label->handle = nullptr;
    b->handle = nullptr;
    IupDestroy(label);
    IupDestroy(b);
}

TEST_F(WidgetDriverTest, ImageTexturesNeverReadPastTheImage)
{
    const unsigned char pixels[4] = {1, 2, 3, 4};
    Ihandle* image = IupImage(2, 2, pixels);
    // One byte per pixel fits the 4 bytes; four per pixel would read 16.
    IupSetAttribute(image, "DEPTH", "4");
    EXPECT_EQ(iupkrGetImageTexture(image, 0), nullptr);
    IupSetAttribute(image, "DEPTH", "1");
    ZRTexture* t = iupkrGetImageTexture(image, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(iupkrGetImageTexture(image, 0), t) << "cached";
    Ihandle* label = IupLabel("not an image");
    EXPECT_EQ(iupkrGetImageTexture(label, 0), nullptr);
    IupDestroy(label);
    sup->Get()->ReleaseTexture(t);
    IupDestroy(image);
}

// ---- showing, hiding and popups ----

namespace {

// A nested frame loop for the popups: each frame runs the test's step until the modal-exit
// flag is set, then clears it, like the game's loop.
std::vector<int> g_loopDepths;
int g_loopDepth = 0;
void (*g_frameStep)(int frame) = nullptr;
void TestFrameLoop()
{
    ++g_loopDepth;
    for (int frame = 0; frame < 100 && !g_leaveLoopFlag.load(); ++frame)
        if (g_frameStep)
            g_frameStep(frame);
    g_loopDepths.push_back(g_loopDepth);
    --g_loopDepth;
    g_leaveLoopFlag = 0;
}

Ihandle* g_popup[2] = {};

int CloseAtOnce(Ihandle*, int) { return IUP_CLOSE; }

}  // namespace

TEST_F(WidgetDriverTest, ShowPlacesListsAndHides)
{
    SetScreen(1280, 720);
    Ihandle* dialog = IupDialog(IupLabel("hello"));
    IupSetAttributes(dialog, "RASTERSIZE=300x100, BORDER=NO, MENUBOX=NO");
    EXPECT_EQ(IupShowXY(dialog, -3, -2), 0);
    auto* d = static_cast<GDialog*>(dialog->handle);
    float x = 0, y = 0;
    d->GetPos(&x, &y);
    EXPECT_EQ(x, 980.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(IsDialogListed(d), d);
    // The label moved with the dialog.
    EXPECT_EQ(RectOf(dialog->firstchild).x, 980.0f + float(dialog->firstchild->posx));
    // Centre codes.
    const struct {
        int x, y, wantX, wantY;
    } cases[] = {{-1, -4, (1280 - 300) / 2, (720 - 100) / 2}, {-2, -3, 0, 620}, {17, 23, 17, 23}};
    for (const auto& c : cases) {
        IupShowXY(dialog, c.x, c.y);
        d->GetPos(&x, &y);
        EXPECT_EQ(x, float(c.wantX)) << c.x;
        EXPECT_EQ(y, float(c.wantY)) << c.y;
    }
    EXPECT_EQ(IupHide(dialog), 0);
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(IsDialogListed(d), nullptr);
    EXPECT_EQ(IupHide(nullptr), 1);

    // sortOrder BOTTOM lists at the very back.
    Ihandle* front = IupDialog(nullptr);
    IupShow(front);
    IupSetAttribute(dialog, "sortOrder", "BOTTOM");
    IupShow(dialog);
    ASSERT_EQ(g_dialogLists->dialogs.size(), 2u);
    EXPECT_EQ(g_dialogLists->dialogs.front(), d);

    // SHOW_CB answering -3 hides the dialog again and the show reports 1.
    IupHide(dialog);
    IupSetFunction("closeAtOnce", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(CloseAtOnce)));
    IupSetAttribute(dialog, "SHOW_CB", "closeAtOnce");
    EXPECT_EQ(IupShowXY(dialog, 0, 0), 1);
    EXPECT_FALSE(d->IsShown());
    IupDestroy(front);
    IupDestroy(dialog);
    EXPECT_TRUE(g_dialogLists->dialogs.empty());
}

TEST_F(WidgetDriverTest, ModalPopupsRunNestedLoopsInnermostFirst)
{
    SetNestedFrameLoop(TestFrameLoop);
    g_loopDepths.clear();
    g_popup[0] = IupDialog(nullptr);
    g_popup[1] = IupDialog(nullptr);
    // Frame 2 of the outer loop pops up the inner dialog; the inner loop hides it on its
    // frame 1; the outer loop's frame 5 hides the outer one.
    g_frameStep = [](int frame) {
        if (g_loopDepth == 1 && frame == 2)
            IupPopup(g_popup[1], 0, 0);
        else if (g_loopDepth == 2 && frame == 1)
            IupHide(g_popup[1]);
        else if (g_loopDepth == 1 && frame == 5)
            IupHide(g_popup[0]);
    };
    EXPECT_EQ(IupPopup(g_popup[0], 0, 0), 0);
    EXPECT_EQ(g_loopDepths, (std::vector<int>{2, 1}));
    EXPECT_FALSE(static_cast<ZRWnd*>(g_popup[0]->handle)->IsShown());
    EXPECT_EQ(g_leaveLoopFlag.load(), 0);

    // A popup of a visible dialog returns at once.
    IupShow(g_popup[1]);
    g_loopDepths.clear();
    EXPECT_EQ(iupkrPopupDialog(g_popup[1], 0, 0), 1);
    EXPECT_TRUE(g_loopDepths.empty());

    // A dialog destroyed inside its own loop ends it; the caller checks it is alive.
    g_loopDepths.clear();
    g_frameStep = [](int frame) {
        if (frame == 3) {
            IupDestroy(g_popup[0]);
            g_popup[0] = nullptr;
        }
    };
    Ihandle* doomed = g_popup[0];
    const uint64_t serial = doomed->serial;
    IupPopup(doomed, 0, 0);
    EXPECT_EQ(g_loopDepths, (std::vector<int>{1}));
    EXPECT_FALSE(iupkrIsLiveHandleSerial(doomed, serial));
    EXPECT_EQ(IupPopup(nullptr, 0, 0), 1);
    g_frameStep = nullptr;
    SetNestedFrameLoop(nullptr);
    IupDestroy(g_popup[1]);
    EXPECT_TRUE(s_wndlookup->empty());
}

// ---- random sequences ----

namespace {

Ihandle* RandomLeaf(std::mt19937& rng)
{
    switch (rng() % 8) {
    case 0: return IupLabel("label");
    case 1: return IupButton("button", nullptr);
    case 2: return IupToggle("toggle", nullptr);
    case 3: return IupFill();
    case 4: return IupText(nullptr);
    case 5: return IupMultiLine(nullptr);
    case 6: {
        Ihandle* list = IupList(nullptr);
        IupSetAttributes(list, "1=one, 2=two, 3=three");
        if (rng() % 2)
            IupSetAttribute(list, "MULTIPLE", "YES");
        return list;
    }
    default: return IupFrame(IupLabel("framed"));
    }
}

Ihandle* RandomBox(std::mt19937& rng, int depth)
{
    Ihandle* box = rng() % 2 ? IupVbox(nullptr) : IupHbox(nullptr);
    const int n = int(rng() % 4);
    for (int i = 0; i < n; ++i)
        IupAppend(box, depth < 2 && rng() % 3 == 0 ? RandomBox(rng, depth + 1) : RandomLeaf(rng));
    return box;
}

void Collect(Ihandle* e, std::vector<Ihandle*>& out)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        out.push_back(c);
        Collect(c, out);
    }
}

// An animation handler that destroys its own element.
int DestroySelf(Ihandle* self, int)
{
    IupDestroy(self);
    return IUP_DEFAULT;
}

// A button or toggle action that destroys its own element during its widget's event.
int DestroySelfAction(Ihandle* self)
{
    IupDestroy(self);
    return IUP_DEFAULT;
}

}  // namespace

TEST_F(WidgetDriverTest, RandomMapRefreshDetachAndDestroyKeepTheRegistriesConsistent)
{
    IupSetFunction("destroyself", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(DestroySelf)));
    IupSetFunction("destroyselfaction", DestroySelfAction);
    std::mt19937 rng(22);
    for (int round = 0; round < 40; ++round) {
        Ihandle* dialog = IupDialog(RandomBox(rng, 0));
        if (rng() % 2)
            IupSetAttribute(dialog, "TITLE", "random");
        IupMap(dialog);
        for (int step = 0; step < 6; ++step) {
            std::vector<Ihandle*> all;
            Collect(dialog, all);
            Ihandle* pick = all.empty() ? nullptr : all[rng() % all.size()];
            switch (rng() % 7) {
            case 0:
                IupRefresh(dialog);
                break;
            case 5:
                // A click whose action destroys the clicked element while its event runs.
                if (pick && pick->handle && (pick->type == BUTTON_ || pick->type == TOGGLE_)) {
                    IupSetAttribute(pick, "ACTION", "destroyselfaction");
                    auto* d = static_cast<GiupDialog*>(dialog->handle);
                    d->OnCommand(static_cast<ZRWnd*>(pick->handle)->m_id, 128, 0, 0, 0);
                }
                break;
            case 6:
                if (pick) {
                    static const char* const kNames[] = {"VISIBLE", "VALUE", "FONT", "ACTIVE", "1", "TITLE"};
                    static const char* const kValues[] = {"NO", "YES", "2", "+-+", "12", nullptr, "new"};
                    IupStoreAttribute(pick, kNames[rng() % 6], kValues[rng() % 7]);
                }
                break;
            case 1:
                if (pick && pick != dialog->firstchild) {
                    IupDetach(pick);
                    IupDestroy(pick);
                }
                break;
            case 2:
                if (pick && (pick->type == VBOX_ || pick->type == HBOX_)) {
                    IupAppend(pick, RandomLeaf(rng));
                    IupMap(dialog);  // maps only what is new
                }
                break;
            case 3:
                if (pick && pick->handle && pick->type != FILL_ && pick->type != VBOX_ && pick->type != HBOX_) {
                    IupSetAttribute(pick, "ANIM_CB", "destroyself");
                    IupAnimate(pick, 0, 0, 10, 10, 5, 5, 10, 10, 10, 0);
                }
                break;
            default:
                IupShowXY(dialog, int(rng() % 500), int(rng() % 300));
                break;
            }
            IupUpdateAnimations(0.5f);  // every animation ends: self-destroying handlers run
        }
        // Every registered widget belongs to a live element of this dialog.
        std::vector<Ihandle*> all;
        Collect(dialog, all);
        all.push_back(dialog);
        for (const auto& [id, element] : *s_wndlookup)
            EXPECT_NE(std::find(all.begin(), all.end(), element), all.end());
        IupDestroy(dialog);
        EXPECT_TRUE(s_wndlookup->empty()) << round;
        EXPECT_TRUE(s_animations->empty()) << round;
        EXPECT_TRUE(g_dialogLists->dialogs.empty()) << round;
    }
}

// ---- setters and getters on mapped elements ----

namespace {

std::vector<std::string> g_calls;

template <typename F>
Icallback Fn(F f)
{
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

int RecordAction(Ihandle* self) { return g_calls.push_back(std::string("action ") + iupGetEnvLocal(self, "TITLE")), IUP_DEFAULT; }
int RecordToggle(Ihandle* self, int state)
{
    g_calls.push_back(std::string(iupGetEnvLocal(self, "TITLE")) + " " + std::to_string(state));
    return IUP_DEFAULT;
}
int RecordList(Ihandle*, char* text, int index, int state)
{
    g_calls.push_back(std::string(text ? text : "?") + " " + std::to_string(index) + " " + std::to_string(state));
    return IUP_DEFAULT;
}
int g_answer = IUP_DEFAULT;
int Answer(Ihandle*) { return g_answer; }
int RecordKey(Ihandle*, int key)
{
    g_calls.push_back("key " + std::to_string(key));
    return g_answer;
}
int DestroyDialogOfSelf(Ihandle* self)
{
    IupDestroy(IupGetDialog(self));
    return IUP_DEFAULT;
}

}  // namespace

TEST_F(WidgetDriverTest, SettersMatchExactlyAndOnlyFontPropagates)
{
    SampleDialog s;
    Ihandle* own = IupLabel("own");
    IupSetAttribute(own, "FONT", "20");  // a label with its own font
    Ihandle* hbox = s.label->parent;
    IupAppend(hbox, own);
    IupMap(s.dialog);
    auto size = [](Ihandle* e) { return static_cast<ZRLabel*>(e->handle)->m_fontsize; };
    // FONT on the box reaches the label but not the one with its own value.
    IupSetAttribute(hbox, "FONT", "30");
    EXPECT_EQ(size(s.label), 30.0f);
    EXPECT_EQ(size(own), 20.0f);
    // Names match exactly: "font" is stored but reaches no setter.
    IupSetAttribute(s.label, "font", "9");
    EXPECT_EQ(size(s.label), 30.0f);
    // A face name with no size before it keeps the default size (at 0 no text would show).
    IupSetAttribute(own, "FONT", "COURIER_NORMAL_12");
    EXPECT_EQ(size(own), 16.0f);
    IupSetAttribute(own, "FONT", "20");
    EXPECT_EQ(size(own), 20.0f);
    // VISIBLE never propagates through the table: a box's NO reaches its children through
    // the visibility walk, and a control under the hidden box stays hidden on YES.
    IupSetAttribute(hbox, "VISIBLE", "NO");
    EXPECT_FALSE(static_cast<ZRWnd*>(s.label->handle)->m_flags & ZRWND_VISIBLE);
    EXPECT_STREQ(iupGetEnvLocal(hbox, "DRV_VISIBLE"), "NO");
    IupSetAttribute(s.label, "VISIBLE", "YES");
    EXPECT_FALSE(static_cast<ZRWnd*>(s.label->handle)->m_flags & ZRWND_VISIBLE);
    EXPECT_EQ(iupGetEnvLocal(s.label, "FONT"), nullptr);
    // BLENDMODE names in any case; 3DALIGNMENT exactly.
    IupSetAttribute(s.dialog, "BLENDMODE", "premultiplied");
    ZRAttrValue v{};
    static_cast<ZRWnd*>(s.dialog->handle)->GetAttr(71, &v);
    EXPECT_EQ(v.i, 8193 | 12);  // the icon adds its own bits 4 and 8
    IupSetAttribute(s.dialog, "BLENDMODE", "sideways");
    static_cast<ZRWnd*>(s.dialog->handle)->GetAttr(71, &v);
    EXPECT_EQ(v.i, 8193 | 12);  // the icon adds its own bits 4 and 8
    auto* d = static_cast<GiupDialog*>(s.dialog->handle);
    IupSetAttribute(s.dialog, "3DALIGNMENT", "atop");
    EXPECT_EQ(d->m_3dalignment, 0);
    IupSetAttribute(s.dialog, "3DALIGNMENT", "ATOP");
    EXPECT_EQ(d->m_3dalignment, 1);
    IupSetAttribute(s.dialog, "3DORIENTATION", "0 0 2 0");
    EXPECT_EQ(d->m_3dorientation[2], 1.0f);  // normalised
    // TABSTOP follows the stored attribute.
    IupSetAttribute(s.button, "TABSTOP", "NO");
    EXPECT_FALSE(static_cast<ZRWnd*>(s.button->handle)->m_flags & ZRWND_TABSTOP);
    EXPECT_STREQ(IupGetAttribute(s.button, "TABSTOP"), "NO");
    IupSetAttribute(s.button, "TABSTOP", "YES");
    EXPECT_STREQ(IupGetAttribute(s.button, "TABSTOP"), "YES");
    // TITLE reaches the widget.
    IupSetAttribute(s.button, "TITLE", "Apply");
    EXPECT_STREQ(static_cast<ZRButton*>(s.button->handle)->m_label->GetText(), "Apply");
    IupDestroy(s.dialog);
}

TEST_F(WidgetDriverTest, GettersAnswerInAnyCaseFromTheWidgets)
{
    Ihandle* button = IupButton("b", nullptr);
    Ihandle* dialog = IupDialog(IupVbox(button, nullptr));
    IupSetAttributes(dialog, "BORDER=YES, MENU=nomenu, RASTERSIZE=200x100");
    IupMap(dialog);
    auto* d = static_cast<ZRWnd*>(dialog->handle);
    EXPECT_EQ(iupdrvDialogBorderWidth(dialog), 4);
    EXPECT_EQ(iupdrvDialogBorderHeight(dialog), 24);
    d->SetSize(400, 300);
    EXPECT_STREQ(iupdrvGetAttribute(dialog, "RASTERSIZE"), "396x276");
    EXPECT_STREQ(iupdrvGetAttribute(dialog, "rastersize"), "396x276");
    EXPECT_STREQ(iupdrvGetAttribute(dialog, "SIZE"), "396x276");
    // While mapping the sizes answer nothing.
    iupSetEnv(dialog, "IUPWIN_IS_MAPPING", "YES");
    EXPECT_EQ(iupdrvGetAttribute(dialog, "RASTERSIZE"), nullptr);
    iupSetEnv(dialog, "IUPWIN_IS_MAPPING", nullptr);
    // VISIBLE through the widget chain: the dialog is not shown.
    EXPECT_TRUE(static_cast<ZRWnd*>(button->handle)->m_flags & ZRWND_VISIBLE);
    EXPECT_STREQ(IupGetAttribute(button, "VISIBLE"), "NO");
    IupShow(dialog);
    EXPECT_STREQ(IupGetAttribute(button, "VISIBLE"), "YES");
    // POSY answers "" where FULLSCREEN answers null; defaults.
    EXPECT_STREQ(iupdrvGetAttribute(button, "POSY"), "");
    EXPECT_EQ(iupdrvGetAttribute(button, "FULLSCREEN"), nullptr);
    EXPECT_STREQ(iupdrvGetDefaultAttribute(button, "posy"), "0.0");
    EXPECT_STREQ(iupdrvGetDefaultAttribute(button, "EXPAND"), "NO");
    EXPECT_STREQ(iupdrvGetDefaultAttribute(dialog->firstchild, "EXPAND"), "YES");
    EXPECT_EQ(iupdrvGetDefaultAttribute(button, "NOSUCH"), nullptr);
    float x = 0, y = 0;
    static_cast<ZRWnd*>(button->handle)->GetPos(&x, &y);
    EXPECT_EQ(std::string(iupdrvGetAttribute(button, "X")), std::to_string(int(x)));
    EXPECT_STREQ(iupdrvGetAttribute(button, "ACTIVE"), "YES");
    IupSetAttribute(button, "ACTIVE", "NO");
    EXPECT_STREQ(iupdrvGetAttribute(button, "ACTIVE"), "NO");
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, RadioTogglesKeepTheLastToggleMappedOrNot)
{
    Ihandle* a = IupToggle("A", nullptr);
    Ihandle* b = IupToggle("B", nullptr);
    IupSetHandle("tA", a);
    IupSetHandle("tB", b);
    Ihandle* radio = IupRadio(IupVbox(a, b, nullptr));
    // Unmapped: only the tables change.
    IupSetAttribute(a, "VALUE", "ON");
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE")), a);
    IupSetAttribute(b, "VALUE", "ON");
    EXPECT_STREQ(iupGetEnvLocal(a, "VALUE"), "OFF");
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE")), b);
    Ihandle* dialog = IupDialog(radio);
    IupMap(dialog);
    EXPECT_STREQ(IupGetAttribute(radio, "VALUE"), "tB");
    EXPECT_STREQ(IupGetAttribute(a, "VALUE"), "OFF");
    // The radio's VALUE names the toggle to turn on.
    IupSetAttribute(radio, "VALUE", "tA");
    EXPECT_STREQ(IupGetAttribute(a, "VALUE"), "ON");
    EXPECT_STREQ(IupGetAttribute(b, "VALUE"), "OFF");
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE")), a);
    IupSetAttribute(radio, "VALUE", "nosuch");  // names nothing: no change
    EXPECT_STREQ(IupGetAttribute(radio, "VALUE"), "tA");
    // Clicking B: A's ACTION with 0 first, then B's with 1.
    g_calls.clear();
    IupSetFunction("rec", Fn(RecordToggle));
    IupSetAttribute(a, "ACTION", "rec");
    IupSetAttribute(b, "ACTION", "rec");
    auto* bw = static_cast<ZRButton*>(b->handle);
    bw->SetState(1);
    static_cast<GiupDialog*>(dialog->handle)->OnCommand(bw->m_id, 128, 0, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A 0", "B 1"}));
    EXPECT_EQ(reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE")), b);
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, ListItemsSelectionsAndTheirTexts)
{
    Ihandle* text = IupList(nullptr);
    Ihandle* multi = IupList(nullptr);
    IupSetAttribute(multi, "MULTIPLE", "YES");
    Ihandle* drop = IupList(nullptr);
    IupSetAttribute(drop, "DROPDOWN", "YES");
    Ihandle* control = IupList(nullptr);
    IupSetAttribute(control, "CONTROL", "YES");
    Ihandle* dialog = IupDialog(IupVbox(text, multi, drop, control, nullptr));
    IupMap(dialog);
    ASSERT_NE(dynamic_cast<ZRTextListbox*>(static_cast<ZRWnd*>(text->handle)), nullptr);
    ASSERT_NE(dynamic_cast<ZRCombo*>(static_cast<ZRWnd*>(drop->handle)), nullptr);
    ASSERT_NE(dynamic_cast<ZRiupList*>(static_cast<ZRWnd*>(control->handle)), nullptr);
    auto* tl = static_cast<ZRTextListbox*>(text->handle);
    auto* ml = static_cast<ZRTextListbox*>(multi->handle);
    auto* combo = static_cast<ZRCombo*>(drop->handle);
    // Item 5 of an empty list: four blanks and the text; a multiple list's selection grows.
    IupSetAttribute(text, "5", "five");
    ASSERT_EQ(tl->GetItemCount(), 5);
    char buf[16];
    tl->GetItemText(0, buf, sizeof buf);
    EXPECT_STREQ(buf, " ");
    tl->GetItemText(4, buf, sizeof buf);
    EXPECT_STREQ(buf, "five");
    IupSetAttribute(multi, "5", "five");
    EXPECT_STREQ(iupGetEnvLocal(multi, "KR_LISTSEL"), "-----");
    // Names below 1 and above 999 are no items.
    IupSetAttribute(text, "0", "zero");
    IupSetAttribute(text, "1000", "many");
    IupSetAttribute(text, "-3", "minus");
    EXPECT_EQ(tl->GetItemCount(), 5);
    // Removing from item 3 of a single list whose selection is 4 drops the selection.
    IupSetAttribute(text, "VALUE", "4");
    EXPECT_STREQ(iupGetEnvLocal(text, "KR_LISTSEL"), "4");
    EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "4");
    IupSetAttribute(text, "3", nullptr);
    EXPECT_EQ(tl->GetItemCount(), 2);
    EXPECT_EQ(iupGetEnvLocal(text, "KR_LISTSEL"), nullptr);
    // Multiple selection as plus and minus.
    IupSetAttribute(multi, "VALUE", "-+--+");
    EXPECT_STREQ(IupGetAttribute(multi, "VALUE"), "-+--+");
    EXPECT_EQ(ml->IsItemSelected(1), 1);
    EXPECT_EQ(ml->IsItemSelected(0), 0);
    // Removing item 1 of the multiple list never leaves a negative length.
    IupSetAttribute(multi, "1", nullptr);
    EXPECT_EQ(ml->GetItemCount(), 0);
    EXPECT_STREQ(iupGetEnvLocal(multi, "KR_LISTSEL"), "");
    // A drop-down's first item becomes current.
    EXPECT_STREQ(IupGetAttribute(drop, "VALUE"), "0");
    IupSetAttribute(drop, "1", "first");
    EXPECT_EQ(combo->m_current, 0);
    EXPECT_STREQ(iupGetEnvLocal(drop, "KR_LISTSEL"), "1");
    EXPECT_STREQ(IupGetAttribute(drop, "VALUE"), "1");
    IupSetAttribute(drop, "VISIBLE_ITEMS", "0");
    EXPECT_EQ(combo->m_visiblerows, 30.0f);
    // A control list answers "1".
    EXPECT_STREQ(IupGetAttribute(control, "VALUE"), "1");

    // Selecting item 3 after item 1: ACTION with the old item off, then the new one on;
    // Return calls only the new one with 2.
    for (int i = 1; i <= 3; ++i)
        IupStoreAttribute(text, std::to_string(i).c_str(), ("t" + std::to_string(i)).c_str());
    IupSetAttribute(text, "VALUE", "1");
    IupSetFunction("reclist", Fn(RecordList));
    IupSetAttribute(text, "ACTION", "reclist");
    g_calls.clear();
    tl->SetSelection(2);
    auto* d = static_cast<GiupDialog*>(dialog->handle);
    d->OnCommand(tl->m_id, 117, 2, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"t1 1 0", "t3 3 1"}));
    g_calls.clear();
    d->OnCommand(tl->m_id, 121, 2, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"t3 3 2"}));
    IupDestroy(dialog);
    EXPECT_TRUE(s_wndlookup->empty());
}

TEST_F(WidgetDriverTest, ZboxSlidesLayersByTheirWidthOverHalfASecond)
{
    Ihandle* l1 = IupLabel("one");
    Ihandle* l2 = IupLabel("two");
    Ihandle* l3 = IupLabel("three");
    IupSetHandle("z1", l1);
    IupSetHandle("z2", l2);
    IupSetHandle("z3", l3);
    Ihandle* zbox = IupZbox(l1, l2, l3, nullptr);
    IupSetAttributes(zbox, "VALUE=z1, SLIDE=YES, RASTERSIZE=100x20");
    Ihandle* dialog = IupDialog(zbox);
    IupSetAttribute(dialog, "BORDER", "NO");
    IupShowXY(dialog, 50, 40);
    // The layers slide over the zbox's rectangle on the screen.
    EXPECT_EQ(RectOf(l1).x, 50.0f + float(l1->posx));
    const float x0 = 50.0f + float(zbox->posx);
    const float w = float(zbox->currentwidth);
    IupSetAttribute(zbox, "VALUE", "z3");
    EXPECT_TRUE(static_cast<ZRWnd*>(l3->handle)->m_flags & ZRWND_VISIBLE);
    const struct {
        float dt, progress;
    } steps[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.25f, 0.5f}, {0.0f, 1.0f}};
    for (const auto& st : steps) {
        IupUpdateAnimations(st.dt);
        EXPECT_FLOAT_EQ(RectOf(l1).x, x0 - w * st.progress) << st.progress;
        EXPECT_FLOAT_EQ(RectOf(l3).x, x0 + w - w * st.progress) << st.progress;
    }
    // A VALUE naming no layer changes nothing visible.
    IupSetAttribute(zbox, "VALUE", "nosuch");
    EXPECT_TRUE(s_animations->empty() || s_animations->count(l1) == 0);
    IupDestroy(dialog);
    EXPECT_TRUE(s_animations->empty());
}

TEST_F(WidgetDriverTest, DialogEventsReachTheCallbacks)
{
    Ihandle* ok = IupButton("ok", nullptr);
    Ihandle* cancel = IupButton("cancel", nullptr);
    Ihandle* label = IupLabel("l");
    IupSetHandle("okb", ok);
    IupSetHandle("cancelb", cancel);
    IupSetHandle("lab", label);
    Ihandle* dialog = IupDialog(IupVbox(label, IupHbox(ok, cancel, nullptr), nullptr));
    IupSetAttributes(dialog, "TITLE=Events, MENUBOX=YES, DEFAULTENTER=okb, DEFAULTESC=cancelb");
    IupSetFunction("act", Fn(RecordAction));
    IupSetFunction("answer", Fn(Answer));
    IupSetFunction("key", Fn(RecordKey));
    IupSetAttribute(ok, "ACTION", "act");
    IupSetAttribute(cancel, "ACTION", "answer");
    IupSetAttribute(dialog, "K_ANY", "key");
    IupShowXY(dialog, 10, 10);
    auto* d = static_cast<GiupDialog*>(dialog->handle);
    ASSERT_NE(d->m_closebox, nullptr);
    g_calls.clear();
    // A click and Return run the OK button's ACTION.
    d->OnCommand(static_cast<ZRWnd*>(ok->handle)->m_id, 128, 0, 0, 0);
    EXPECT_EQ(d->OnKey(13, 1, 0), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"action ok", "action ok"}));
    // DEFAULTENTER naming a label: Return goes on to K_ANY.
    IupSetAttribute(dialog, "DEFAULTENTER", "lab");
    g_calls.clear();
    g_answer = IUP_DEFAULT;
    d->OnKey(13, 1, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"key 13"}));
    // K_ANY -6 for Tab skips the dialog's navigation; -4 lets it run.
    ZRWnd* focus0 = static_cast<ZRWnd*>(CmdTarget::GetFocus() ? dynamic_cast<ZRWnd*>(CmdTarget::GetFocus()) : nullptr);
    g_answer = -6;
    d->OnKey(9, 1, 0);
    EXPECT_EQ(dynamic_cast<ZRWnd*>(CmdTarget::GetFocus()), focus0);
    // The close box: CLOSE_CB -1 keeps the dialog, -2 closes it.
    IupSetAttribute(dialog, "CLOSE_CB", "answer");
    g_answer = IUP_IGNORE;
    d->OnCommand(d->m_closebox->m_id, 128, 0, 0, 0);
    EXPECT_TRUE(d->IsShown());
    g_answer = IUP_DEFAULT;
    d->OnCommand(d->m_closebox->m_id, 128, 0, 0, 0);
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(IsDialogListed(d), nullptr);
    // Escape with a -3 action closes the dialog.
    IupShow(dialog);
    g_answer = IUP_CLOSE;
    IupSetAttribute(dialog, "K_ANY", nullptr);
    EXPECT_EQ(d->OnKey(27, 1, 0), 1);
    EXPECT_FALSE(d->IsShown());
    // -4 from the default button continues to the dialog's keys; -1 reports not handled.
    IupShow(dialog);
    g_answer = IUP_IGNORE;
    EXPECT_EQ(d->OnKey(27, 1, 0), 0);
    EXPECT_TRUE(d->IsShown());
    g_answer = IUP_DEFAULT;
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, AHandlerThatDestroysItsDialogLeavesTheWidgetUntilTheEventIsOver)
{
    Ihandle* button = IupButton("bye", nullptr);
    Ihandle* dialog = IupDialog(button);
    IupSetFunction("bye", Fn(DestroyDialogOfSelf));
    IupSetAttribute(button, "ACTION", "bye");
    IupShow(dialog);
    auto* d = static_cast<GiupDialog*>(dialog->handle);
    auto* bw = static_cast<ZRWnd*>(button->handle);
    // The click comes the way the pointer brings it: through the button's own handler.
    float x = 0, y = 0, w = 0, h = 0;
    bw->GetPos(&x, &y);
    bw->GetSize(&w, &h);
    RouteMouseButton(d, 1 | 8, 0, x + w / 2, y + h / 2);
    RouteMouseButton(d, 8, 0, x + w / 2, y + h / 2);
    EXPECT_TRUE(s_wndlookup->empty());
    EXPECT_TRUE(g_dialogLists->dialogs.empty());
    IupUpdateAnimations(0);
    EXPECT_EQ(iupkrDeadWidgetCount(), 0u);
}

TEST_F(WidgetDriverTest, TitleBarMovesAndEdgesResizeWithinTheMinimum)
{
    Ihandle* dialog = IupDialog(IupLabel("drag"));
    IupSetAttributes(dialog, "TITLE=Drag, RESIZE=YES, RASTERSIZE=200x100");
    IupShowXY(dialog, 100, 100);
    auto* d = static_cast<GiupDialog*>(dialog->handle);
    const float w0 = d->m_width, h0 = d->m_height;
    // The title bar: press, move by (30, 20), release.
    EXPECT_EQ(d->OnMouseButton(1 | 8, 0, 150, 110), 1);
    d->OnMouseMove(0, 180, 130);
    EXPECT_EQ(d->OnMouseButton(8, 0, 180, 130), 1);
    EXPECT_EQ(d->m_x, 130.0f);
    EXPECT_EQ(d->m_y, 120.0f);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    Ihandle* label = dialog->firstchild;
    EXPECT_EQ(RectOf(label).x, 130.0f + 4 + float(label->posx));
    // The left edge dragged far to the right: width D + 40, the right edge kept.
    const float right = d->m_x + d->m_width;
    EXPECT_EQ(d->OnMouseButton(1 | 8, 0, d->m_x + 1, d->m_y + h0 / 2), 1);
    d->OnMouseMove(0, d->m_x + 1 + 500, d->m_y + h0 / 2);
    d->OnMouseButton(8, 0, 0, 0);
    EXPECT_EQ(d->m_width, 8.0f + 40.0f);
    EXPECT_EQ(d->m_x + d->m_width, right);
    EXPECT_STREQ(iupGetEnvLocal(dialog, "RASTERSIZE"), "40x100");
    (void)w0;
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, AShownDialogIsDrawnWithItsFrameAndControls)
{
    Ihandle* dialog = IupDialog(IupVbox(IupLabel("Name"), IupText(nullptr), IupButton("OK", nullptr), nullptr));
    IupSetAttributes(dialog, "TITLE=Drawn, MENUBOX=YES");
    IupShowXY(dialog, 20, 20);
    CaptureRenderer* gl = sup->Renderer();
    const int before = gl->Calls(RecordingRenderer::kRenderPrimitive);
    EXPECT_EQ(DrawDialogs(gl), 1u);
    const int drawn = gl->Calls(RecordingRenderer::kRenderPrimitive) - before;
    EXPECT_GT(drawn, 6);
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, DestroyingAHiddenFormerPopupLeavesTheRunningLoopAlone)
{
    // The popup ended long ago: its widget still carries the modal flag, but destroying it
    // must not end whatever loop runs now.
    SetNestedFrameLoop(TestFrameLoop);
    g_popup[0] = IupDialog(nullptr);
    g_frameStep = [](int frame) {
        if (frame == 1)
            IupHide(g_popup[0]);
    };
    IupPopup(g_popup[0], 0, 0);
    ASSERT_TRUE(static_cast<ZRWnd*>(g_popup[0]->handle)->m_flags & GIUPDLG_MODAL);
    g_frameStep = nullptr;
    IupDestroy(g_popup[0]);
    g_popup[0] = nullptr;
    EXPECT_EQ(g_leaveLoopFlag.load(), 0);
    SetNestedFrameLoop(nullptr);
}

TEST_F(WidgetDriverTest, DialogsPlacedIn3DDrawInTheirFrameAndMapPointingLines)
{
    Ihandle* dialog = IupDialog(IupLabel("3d"));
    IupSetAttributes(dialog, "RASTERSIZE=200x100, BORDER=NO, 3DMODE=2, 3DALIGNMENT=ACENTER, "
                             "3DPOSITION=\"0 0 -10\"");
    IupShowXY(dialog, 0, 0);
    IupSetAttribute(dialog, "POPUP3D", "2");  // the distance comes through its setter
    auto* d = static_cast<GiupDialog*>(dialog->handle);
    EXPECT_EQ(d->m_3dmode, 2);
    EXPECT_EQ(d->m_popupdistance, 2.0f);
    CaptureRenderer* gl = sup->Renderer();
    using R = RecordingRenderer;
    const int push = gl->Calls(R::kPushMatrix), pop = gl->Calls(R::kPopMatrix), mult = gl->Calls(R::kMultiplyMatrix),
              translate = gl->Calls(R::kTranslateMatrix), enable = gl->Calls(R::kEnable);
    d->Draw(gl);
    // Mode 2: identity, the aim frame, position, orientation, anchor, scale and the alignment
    // shift with the pop-up distance; capability 23 switched on and back.
    EXPECT_EQ(gl->Calls(R::kPushMatrix) - push, gl->Calls(R::kPopMatrix) - pop);
    EXPECT_GE(gl->Calls(R::kPushMatrix) - push, 1);
    EXPECT_EQ(gl->Calls(R::kMultiplyMatrix) - mult, 1);
    EXPECT_GE(gl->Calls(R::kTranslateMatrix) - translate, 3);
    EXPECT_EQ(gl->Calls(R::kEnable) - enable, 2);
    // A pointing line straight along +z from (10, 5, 0) meets the dialog 10 units on, at its
    // centre shifted by (10, 5): x = w/2 + 10, y = h/2 + 5, depth 0.
    float line[6] = {0, 0, 1, 10, 5, 0};
    ZRAttrValue v{};
    v.p = line;
    ASSERT_EQ(d->GetAttr(60, &v), ZRATTR_POINTER);
    EXPECT_FLOAT_EQ(line[0], 100.0f + 10.0f);
    EXPECT_FLOAT_EQ(line[1], 50.0f + 5.0f);
    EXPECT_FLOAT_EQ(line[2], 0.0f);
    EXPECT_FLOAT_EQ(line[5], -10.0f);  // the hit point replaces the origin
    EXPECT_TRUE(IsPlacedIn3D(d));
    // Flat dialogs answer 0 to the pointing line.
    IupSetAttribute(dialog, "3DMODE", "0");
    float flat[6] = {0, 0, 1, 0, 0, 0};
    v.p = flat;
    EXPECT_EQ(d->GetAttr(60, &v), ZRATTR_INT);
    IupDestroy(dialog);
}

TEST_F(WidgetDriverTest, AListOfControlsHoldsItsChildDialogsAsRowsUntilTheyGo)
{
    Ihandle* row1 = IupDialog(IupLabel("first"));
    Ihandle* row2 = IupDialog(IupLabel("second"));
    Ihandle* list = IupList(nullptr);
    IupAppend(list, row1);
    IupAppend(list, row2);
    Ihandle* dialog = IupDialog(list);
    IupSetAttribute(dialog, "RASTERSIZE", "300x200");
    IupShowXY(dialog, 0, 0);
    auto* box = dynamic_cast<ZRiupList*>(static_cast<ZRWnd*>(list->handle));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetRowCount(), 2);
    EXPECT_EQ(box->GetCell(0, 0), static_cast<ZRWnd*>(row1->handle));
    EXPECT_STREQ(IupGetAttribute(list, "VALUE"), "1");
    // One child dialog goes: its row goes with it; the list still draws.
    IupDestroy(row1);
    EXPECT_EQ(box->GetRowCount(), 1);
    EXPECT_EQ(box->GetCell(0, 0), static_cast<ZRWnd*>(row2->handle));
    DrawDialogs(sup->Renderer());
    // REPOPULATELIST builds the rows again from the children.
    IupSetAttribute(list, "REPOPULATELIST", "YES");
    EXPECT_EQ(box->GetRowCount(), 1);
    IupDestroy(dialog);
    EXPECT_TRUE(s_wndlookup->empty());
}

// A frame under a label: the frame starts below the label, and its child sits inside the
// frame's widget, below the frame's top inset and within its other insets, whatever the style.
TEST_F(WidgetDriverTest, AFramesChildSitsInsideItsInsetsBelowTheControlAbove)
{
    const struct {
        const char* value;  // the frame's VALUE (null: the default style)
        float left, top, right, bottom;
    } cases[] = {
        {nullptr, 18, 12, 8, 8}, {"8", 18, 12, 8, 8}, {"9", 8, 12, 18, 8}, {"6", 18, 18, 18, 18}, {"0", 44, 92, 20, 76},
    };
    // One toggle: less than the frame's least height (its borders); two: more.
    for (const auto& c : cases) {
        for (int toggles = 1; toggles <= 2; ++toggles) {
            const std::string name = std::string(c.value ? c.value : "default") + " with " + std::to_string(toggles);
            Ihandle* above = IupLabel("above");
            Ihandle* inner = IupToggle("inside", nullptr);
            Ihandle* second = toggles > 1 ? IupToggle("second", nullptr) : nullptr;
            Ihandle* frame = IupFrame(IupRadio(IupVbox(inner, second, nullptr)));
            IupSetAttribute(frame, "TITLE", "Sound");
            if (c.value)
                IupSetAttribute(frame, "VALUE", c.value);
            Ihandle* below = IupLabel("below");
            Ihandle* dialog = IupDialog(IupVbox(above, frame, below, nullptr));
            IupSetAttribute(dialog, "TITLE", "Framed");
            ASSERT_EQ(IupShowXY(dialog, 10, 20), 0) << name;
            for (int pass = 0; pass < 2; ++pass) {
                const Rect a = RectOf(above), f = RectOf(frame), i = RectOf(inner), b = RectOf(below);
                EXPECT_GE(f.y, a.y + a.h) << name << " the frame overlaps the label above";
                EXPECT_GE(i.x, f.x + c.left) << name;
                EXPECT_GE(i.y, f.y + c.top) << name << " the child lies over the frame's top border";
                EXPECT_LE(i.x + i.w, f.x + f.w - c.right) << name;
                EXPECT_LE(i.y + i.h, f.y + f.h - c.bottom) << name;
                EXPECT_GE(b.y, f.y + f.h) << name << " the label below overlaps the frame";
                EXPECT_EQ(f.h, float(frame->currentheight)) << name;
                // Laid out again after the first show: the same places.
                IupRefresh(dialog);
            }
            IupDestroy(dialog);
        }
    }
}
