// The toolkit's edit, list, button and canvas widgets: keys, characters and clicks into ACTION,
// K_ANY and BUTTON_CB, the undo of a refused edit, canvas lines, scrolling and the capture, and
// the cases where a callback destroys its element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iup/driver/giupdialog.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zriupbutton.h"
#include "iup/driver/zriupedit.h"
#include "iup/driver/zriuplist.h"
#include "iup/driver/zrcanvas.h"
#include "iup/driver/zrmenu.h"
#include "iup/core/iupkr_screen.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/zrscrollbar.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// What the callbacks heard, and what they answer.
struct Heard {
    std::vector<std::string> calls;
    int answer = IUP_DEFAULT;
    bool destroy = false;  // the callback destroys its dialog
    Ihandle* dialog = nullptr;
};
Heard* g_heard = nullptr;

int EditAction(Ihandle*, int c, char* after)
{
    g_heard->calls.push_back(std::to_string(c) + ":" + (after ? after : "(null)"));
    if (g_heard->destroy) {
        IupDestroy(g_heard->dialog);
        g_heard->dialog = nullptr;
    }
    return g_heard->answer;
}

int ButtonCb(Ihandle*, int button, int pressed, int x, int y, char* status)
{
    g_heard->calls.push_back("button " + std::to_string(button) + " " + std::to_string(pressed) + " " +
                             std::to_string(x) + "," + std::to_string(y) + " [" + status + "]");
    return g_heard->answer;
}

int MotionCb(Ihandle*, int x, int y, char* status)
{
    g_heard->calls.push_back("motion " + std::to_string(x) + "," + std::to_string(y) + " [" + status + "]");
    return IUP_DEFAULT;
}

int ScrollCb(Ihandle*, int op, int posx, int posy)
{
    g_heard->calls.push_back("scroll " + std::to_string(op) + " " + std::to_string(posx) + " " + std::to_string(posy));
    return IUP_DEFAULT;
}

int CanvasAction(Ihandle*, int posx, int posy)
{
    g_heard->calls.push_back("draw " + std::to_string(posx) + " " + std::to_string(posy));
    if (g_heard->destroy) {
        IupDestroy(g_heard->dialog);
        g_heard->dialog = nullptr;
    }
    return IUP_DEFAULT;
}

int KeyAny(Ihandle*, int c)
{
    g_heard->calls.push_back("k_any " + std::to_string(c));
    if (g_heard->destroy) {
        IupDestroy(g_heard->dialog);
        g_heard->dialog = nullptr;
    }
    return g_heard->answer;
}

// A CmdTarget owner that records the notifications the edit sends (Enter 148, Escape 149 ...).
class DriverWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dir.MakeSampleContent() || !dir.MakeSkins())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        sup->Renderer()->m_width = 1280;
        sup->Renderer()->m_height = 768;
        iupkrCreateTables();
        iupCoreOpenHook();
        iupNamesInit();
        iupFuncInit();
        iupLexInit();
        iupCpiInit();
        iupGlobalsInit();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
        g_heard = &heard;
        IupSetFunction("edit_action", reinterpret_cast<Icallback>(EditAction));
        IupSetFunction("k_any", reinterpret_cast<Icallback>(KeyAny));
        IupSetFunction("button_cb", reinterpret_cast<Icallback>(ButtonCb));
        IupSetFunction("motion_cb", reinterpret_cast<Icallback>(MotionCb));
        IupSetFunction("scroll_cb", reinterpret_cast<Icallback>(ScrollCb));
        IupSetFunction("canvas_action", reinterpret_cast<Icallback>(CanvasAction));
    }
    void TearDown() override
    {
        if (!sup)
            return;
        if (heard.dialog)
            IupDestroy(heard.dialog);
        g_heard = nullptr;
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupGlobalsFinish();
        iupNamesFinish();
        iupLexFinish();
        iupCpiFinish();
        iupFuncFinish();
        iupCoreCloseHook();
        iupkrDestroyTables();
        AFont::ReleaseDefaultFont();
        sup.reset();
        g_srgb = 0;
    }
    // A mapped dialog around one element; the element's widget.
    template <typename W>
    W* MapIn(Ihandle* e)
    {
        heard.dialog = IupDialog(IupVbox(e, nullptr));
        IupShow(heard.dialog);  // shown: hit tests need a visible chain
        return dynamic_cast<W*>(static_cast<ZRWnd*>(e->handle));
    }

    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
    const IupDriver* m_previous = nullptr;
    Heard heard;
};

constexpr int kBS = 8, kLeft = 0xF1C, kUp = 0xF1E, kHatUp = 0x1F13, kPadA = 0x1F60;

}  // namespace

TEST_F(DriverWidgetTest, EditKeysAndCharactersGoToActionWithTheTextAfter)
{
    Ihandle* t = IupText("edit_action");
    IupSetAttribute(t, "VALUE", "abc");
    ZRiupEdit* e = MapIn<ZRiupEdit>(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_iuppassword, 0);
    EXPECT_STREQ(e->GetBuffer(), "abc");
    e->SetFocus();
    e->SetCaretPos(-1);

    e->OnChar('d', 0);
    e->OnKey(kBS, 1, 0);
    e->OnKey(kLeft, 1, 0);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"100:abcd", "8:abc", "3868:abc"}));
    EXPECT_STREQ(e->GetBuffer(), "abc");

    // -1 undoes the key or the character.
    heard.answer = IUP_IGNORE;
    heard.calls.clear();
    e->SetCaretPos(-1);
    e->OnKey(kBS, 1, 0);
    EXPECT_STREQ(e->GetBuffer(), "abc");
    e->OnChar('x', 0);
    EXPECT_STREQ(e->GetBuffer(), "abc");
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"8:ab", "120:abcx"}));

    // Keys that do not edit (and releases without the long-press flag) pass by ACTION.
    heard.calls.clear();
    e->OnKey('q', 1, 0);
    e->OnKey(kBS, 0, 0);
    EXPECT_TRUE(heard.calls.empty());
    // With the long-press flag, a release calls ACTION without a text.
    e->SetFlags(e->m_flags | 0x20000000);
    EXPECT_EQ(e->OnKey(kBS, 0, 0), 1);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"8:(null)"}));
}

TEST_F(DriverWidgetTest, SingleAndMultiLineEditsTakeDifferentPadKeys)
{
    const struct {
        bool multi;
        int key;
        bool heard;
    } cases[] = {
        {false, kHatUp, true}, {false, 0x1F17, true}, {false, kPadA, true},
        {true, kHatUp, true},  {true, 0x1F17, false}, {true, kPadA, false}, {true, kUp, true},
    };
    for (const auto& c : cases) {
        Ihandle* t = c.multi ? IupMultiLine("edit_action") : IupText("edit_action");
        ZRiupEdit* e = MapIn<ZRiupEdit>(t);
        ASSERT_NE(e, nullptr);
        e->SetFocus();
        heard.calls.clear();
        e->OnKey(c.key, 1, 0);
        EXPECT_EQ(heard.calls.size(), c.heard ? 1u : 0u) << c.multi << " " << c.key;
        IupDestroy(heard.dialog);
        heard.dialog = nullptr;
    }
}

TEST_F(DriverWidgetTest, EscapeGoesToActionFirstAndMinusOneSwallowsIt)
{
    Ihandle* t = IupText("edit_action");
    IupSetAttribute(t, "VALUE", "abc");
    ZRiupEdit* e = MapIn<ZRiupEdit>(t);
    ASSERT_NE(e, nullptr);
    // The edit tells its owner of Escape with 149; record what the dialog widget hears.
    struct Spy : CmdTarget {
        std::vector<int> codes;
        int OnCommand(uint64_t, int code, intptr_t, float, float) override { codes.push_back(code); return 0; }
        void OnChar(unsigned char, unsigned) override {}
        int OnKey(int, int, unsigned) override { return 0; }
        int OnMouseMove(unsigned, float, float) override { return 0; }
        int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
        void OnLoseFocus() override {}
    } spy;
    CmdTarget* owner = e->m_owner;
    e->m_owner = &spy;
    e->SetFocus();
    heard.answer = IUP_IGNORE;
    spy.codes.clear();  // the focus change
    // The key press of Escape waits for its character; ACTION hears the character.
    EXPECT_EQ(e->OnKey(27, 1, 0), 1);
    EXPECT_TRUE(spy.codes.empty());
    e->OnChar(27, 0);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"27:abc"}));
    EXPECT_TRUE(spy.codes.empty()) << "Escape swallowed";
    heard.answer = IUP_DEFAULT;
    e->OnChar(27, 0);
    EXPECT_EQ(spy.codes, (std::vector<int>{149}));
    e->KillFocus();
    e->m_owner = owner;
}

TEST_F(DriverWidgetTest, ACallbackThatDestroysItsDialogLeavesTheWidgetAlone)
{
    // Under ASan a touch of the deleted widget after the callback is a use after free.
    for (int answer : {IUP_IGNORE, IUP_CLOSE, IUP_DEFAULT}) {
        for (int step = 0; step < 3; step++) {
            Ihandle* t = IupText("edit_action");
            IupSetAttribute(t, "VALUE", "abc");
            ZRiupEdit* e = MapIn<ZRiupEdit>(t);
            ASSERT_NE(e, nullptr);
            e->SetFocus();
            heard.answer = answer;
            heard.destroy = true;
            if (step == 0)
                e->OnChar('d', 0);
            else if (step == 1)
                e->OnKey(kBS, 1, 0);
            else
                e->OnChar(27, 0);
            EXPECT_EQ(heard.dialog, nullptr);
            EXPECT_EQ(CmdTarget::GetFocus(), nullptr);
            heard.destroy = false;
        }
    }
}

TEST_F(DriverWidgetTest, ADoubleClickWithoutTheScriptHookIsSwallowed)
{
    Ihandle* t = IupText(nullptr);
    IupSetAttribute(t, "VALUE", "abcdef");
    IupSetAttribute(t, "RASTERSIZE", "200x30");
    ZRiupEdit* e = MapIn<ZRiupEdit>(t);
    ASSERT_NE(e, nullptr);
    float x = 0, y = 0, w = 0, h = 0;
    e->GetPos(&x, &y);
    e->GetSize(&w, &h);
    ASSERT_GT(w, 10);
    // An unfocused edit takes the focus and places its caret on a click; not on a double click.
    // (A shown dialog gives its first edit the focus: taken away first.)
    e->KillFocus();
    CmdTarget* before = CmdTarget::GetFocus();
    ASSERT_NE(before, static_cast<CmdTarget*>(e));
    EXPECT_EQ(e->OnMouseButton(0x800000 | 9, 0, x + w / 2, y + h / 2), 1);
    EXPECT_EQ(CmdTarget::GetFocus(), before) << "the double click was swallowed";
    e->OnMouseButton(9, 0, x + w / 2, y + h / 2);
    EXPECT_EQ(CmdTarget::GetFocus(), static_cast<CmdTarget*>(e)) << "a plain click focuses the edit";
    e->KillFocus();
}

TEST_F(DriverWidgetTest, ListAndButtonKeyAnyMinusOneLetsTheKeyOnAndOthersStopIt)
{
    Ihandle* b = IupButton("OK", nullptr);
    IupSetAttribute(b, "K_ANY", "k_any");
    ZRiupButton* button = MapIn<ZRiupButton>(b);
    ASSERT_NE(button, nullptr);
    const struct {
        int answer, result;
    } cases[] = {{IUP_IGNORE, 0}, {IUP_DEFAULT, IUP_DEFAULT}, {IUP_CLOSE, IUP_CLOSE}, {5, 5}};
    for (const auto& c : cases) {
        heard.answer = c.answer;
        heard.calls.clear();
        EXPECT_EQ(button->OnKey('a', 1, 0), c.result) << c.answer;
        EXPECT_EQ(heard.calls, (std::vector<std::string>{"k_any 97"}));
    }
    heard.calls.clear();
    button->OnKey('a', 0, 0);
    EXPECT_TRUE(heard.calls.empty()) << "releases go to the button itself";
    heard.answer = IUP_CONTINUE;
    button->OnKey('a', 1, 0);
    EXPECT_EQ(heard.calls.size(), 1u);

    // A list widget answers the same way; one whose callback destroys it answers handled.
    ZRiupList* list = iupkrCreateListWidget(nullptr, nullptr);
    heard.calls.clear();
    EXPECT_EQ(list->OnKey('a', 1, 0), 0) << "without an element: the list box's own keys";
    EXPECT_TRUE(heard.calls.empty());
    delete list;
    heard.destroy = true;
    heard.answer = IUP_CONTINUE;
    EXPECT_EQ(button->OnKey('a', 1, 0), 1);
    EXPECT_EQ(heard.dialog, nullptr);
}

TEST_F(DriverWidgetTest, CanvasLinesAreStripsRelativeToTheCanvas)
{
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    IupSetAttribute(c, "CANVASLINES", "w3;c255,0,0,255;10,10-60,10-60,40");
    ZRCanvas* canvas = MapIn<ZRCanvas>(c);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->m_lines.size(), 2u);
    float cx = 0, cy = 0;
    canvas->GetPos(&cx, &cy);
    const struct {
        float x, y, w, h;
    } want[] = {{10, 10, 53, 0}, {60, 10, 0, 33}};
    for (int i = 0; i < 2; i++) {
        ZR2DLine* l = canvas->m_lines[i];
        EXPECT_EQ(l->m_textured, 1);
        EXPECT_FLOAT_EQ(l->m_x, cx + want[i].x) << i;
        EXPECT_FLOAT_EQ(l->m_y, cy + want[i].y) << i;
        EXPECT_FLOAT_EQ(l->m_width, want[i].w) << i;
        EXPECT_FLOAT_EQ(l->m_height, want[i].h) << i;
        EXPECT_FLOAT_EQ(l->m_halfwidth * 2, 3.0f) << i;
        EXPECT_EQ(l->m_material.diffuse.r, 1.0f);
        EXPECT_EQ(l->m_material.diffuse.g, 0.0f);
        EXPECT_EQ(l->m_material.flags, 33u | 0xcu);
        EXPECT_TRUE(l->m_flags & ZRWND_DISABLED);
    }
    // A ";" ends a polyline: two segments, not three; a new text replaces the lines.
    iupkrSetCanvasLines(canvas, "0,0-10,0;20,0-30,0");
    ASSERT_EQ(canvas->m_lines.size(), 2u);
    EXPECT_FLOAT_EQ(canvas->m_lines[1]->m_x, cx + 20);
    EXPECT_FLOAT_EQ(canvas->m_lines[1]->m_width, 12);  // 10 and the default width 2
    iupkrSetCanvasLines(canvas, nullptr);
    EXPECT_TRUE(canvas->m_lines.empty());
}

TEST_F(DriverWidgetTest, CanvasButtonsTakeTheCaptureAndMotionFollowsItAcrossTheEdge)
{
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    IupSetAttribute(c, "BUTTON_CB", "button_cb");
    IupSetAttribute(c, "MOTION_CB", "motion_cb");
    ZRCanvas* canvas = MapIn<ZRCanvas>(c);
    ASSERT_NE(canvas, nullptr);
    float x = 0, y = 0;
    canvas->GetPos(&x, &y);
    // A press with the double-click flag: the button argument keeps it, the status shows "1"
    // at position 3 and nothing for the double click; the canvas takes the capture.
    EXPECT_EQ(canvas->OnMouseButton(0x800009, 0x80000000u, x + 10.7f, y + 20.2f), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), static_cast<CmdTarget*>(canvas));
    const std::string press = "button " + std::to_string(0x800008) + " 1 " + std::to_string(int(x + 10.7f)) + "," +
                              std::to_string(int(y + 20.2f)) + " [S 1              ]";
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls[0], press);
    // Outside the canvas the captured motion still arrives, in absolute coordinates.
    heard.calls.clear();
    EXPECT_EQ(canvas->OnMouseMove(8, x + 500, y + 300), 1);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"motion " + std::to_string(int(x + 500)) + "," +
                                                     std::to_string(int(y + 300)) + " [  1              ]"}));
    // The release outside: the capture goes first, then BUTTON_CB with pressed 0.
    heard.calls.clear();
    EXPECT_EQ(canvas->OnMouseButton(8, 0, x + 500, y + 300), 1);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls[0].substr(0, 11), "button 8 0 ");
    // Now outside and without capture: nothing reaches the callbacks.
    heard.calls.clear();
    canvas->OnMouseMove(0, x + 500, y + 300);
    EXPECT_TRUE(heard.calls.empty());

    // -5 and -3 take no capture; -3 closes the dialog (2 from the button routine).
    for (int answer : {-5, int(IUP_CLOSE)}) {
        heard.answer = answer;
        EXPECT_EQ(iupkrCallButtonCb(c, canvas, 9, 0, 1, x + 1, y + 1), answer == IUP_CLOSE ? 2 : 1);
        EXPECT_EQ(CmdTarget::GetCapture(), nullptr) << answer;
    }
    EXPECT_EQ(iupkrCallButtonCb(nullptr, canvas, 9, 0, 1, x, y), 0);
}

TEST_F(DriverWidgetTest, CanvasScrollingMovesTheBarAndCallsScrollCb)
{
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    IupSetAttribute(c, "SCROLLBAR", "YES");
    IupSetAttribute(c, "XMIN", "0");
    IupSetAttribute(c, "XMAX", "100");
    IupSetAttribute(c, "DX", "10");
    IupSetAttribute(c, "YMIN", "0");
    IupSetAttribute(c, "YMAX", "50");
    IupSetAttribute(c, "DY", "20");
    IupSetAttribute(c, "POSY", "5");
    IupSetAttribute(c, "SCROLL_CB", "scroll_cb");
    ZRCanvas* canvas = MapIn<ZRCanvas>(c);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->m_hbar, nullptr);
    ASSERT_NE(canvas->m_vbar, nullptr);
    EXPECT_EQ(iupkrGetCanvasPosY(canvas), 5);
    const struct {
        bool horizontal;
        int code;
        const char* heard;
    } cases[] = {
        {false, 134, "scroll 4 0 25"}, {false, 131, "scroll 1 0 24"}, {false, 132, "scroll 2 0 25"},
        {false, 133, "scroll 3 0 5"},  {false, 136, "scroll 5 0 50"}, {false, 134, "scroll 4 0 50"},
        {false, 135, "scroll 5 0 0"},  {true, 132, "scroll 9 1 0"},   {true, 134, "scroll 7 11 0"},
        {true, 131, "scroll 8 10 0"},  {true, 133, "scroll 6 0 0"},   {true, 136, "scroll 10 100 0"},
    };
    for (const auto& k : cases) {
        heard.calls.clear();
        ZRScrollBar* bar = k.horizontal ? canvas->m_hbar : canvas->m_vbar;
        canvas->OnCommand(bar->m_id, k.code, 0, 0, 0);
        EXPECT_EQ(heard.calls, (std::vector<std::string>{k.heard})) << k.code;
    }
    // A dragged thumb carries its position as a float in the value's 32 bits.
    float pos = 17.9f;
    uint32_t bits = 0;
    std::memcpy(&bits, &pos, sizeof bits);
    heard.calls.clear();
    canvas->OnCommand(canvas->m_vbar->m_id, 137, intptr_t(bits), 0, 0);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"scroll 12 100 17"}));
    heard.calls.clear();
    canvas->OnCommand(canvas->m_vbar->m_id, 140, 0, 0, 0);
    EXPECT_TRUE(heard.calls.empty()) << "other codes scroll nothing";

    // A canvas without bars reads 0 for both positions.
    Ihandle* plain = IupCanvas(nullptr);
    Ihandle* d2 = IupDialog(plain);
    IupMap(d2);
    auto* pc = static_cast<ZRCanvas*>(static_cast<ZRWnd*>(plain->handle));
    EXPECT_EQ(iupkrGetCanvasPosX(pc), 0);
    EXPECT_EQ(iupkrGetCanvasPosY(pc), 0);
    iupkrSetCanvasPosX(pc, 4);
    IupDestroy(d2);
}

// The setter and getter tables reach a mapped canvas: scroll positions and lines.
TEST_F(DriverWidgetTest, CanvasPositionsAndLinesThroughTheAttributeTables)
{
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    IupSetAttribute(c, "SCROLLBAR", "YES");
    IupSetAttribute(c, "XMAX", "100");
    IupSetAttribute(c, "DX", "10");
    IupSetAttribute(c, "YMAX", "50");
    IupSetAttribute(c, "DY", "20");
    ZRCanvas* canvas = MapIn<ZRCanvas>(c);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->m_hbar, nullptr);
    IupSetAttribute(c, "POSX", "30");
    IupSetAttribute(c, "POSY", "12");
    EXPECT_EQ(iupkrGetCanvasPosX(canvas), 30);
    EXPECT_EQ(iupkrGetCanvasPosY(canvas), 12);
    EXPECT_STREQ(IupGetAttribute(c, "POSX"), "30");
    EXPECT_STREQ(IupGetAttribute(c, "POSY"), "12");
    IupSetAttribute(c, "CANVASLINES", "0,0-10,0;20,0-30,0");
    EXPECT_EQ(canvas->m_lines.size(), 2u);
    IupSetAttribute(c, "CANVASLINES", nullptr);
    EXPECT_TRUE(canvas->m_lines.empty());
}

TEST_F(DriverWidgetTest, CanvasActionDrawsWithThePositionsAndMayDestroyTheDialog)
{
    Ihandle* c = IupCanvas("canvas_action");
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    ZRCanvas* canvas = MapIn<ZRCanvas>(c);
    ASSERT_NE(canvas, nullptr);
    canvas->Draw(sup->Renderer());
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"draw 0 0"}));
    // Under ASan: nothing touches the canvas after an ACTION that destroyed it.
    heard.destroy = true;
    canvas->Draw(sup->Renderer());
    EXPECT_EQ(heard.dialog, nullptr);
}

// ---- menus ----

namespace {

int g_itemActions = 0;
Ihandle* g_lastItem = nullptr;
int ItemAction(Ihandle* self)
{
    g_itemActions++;
    g_lastItem = self;
    return IUP_DEFAULT;
}

bool OnOverlays(ZRWnd* w)
{
    const auto& o = g_dialogLists->overlays;
    return std::find(o.begin(), o.end(), w) != o.end();
}

float Centre(ZRWnd* w, float* y)
{
    *y = w->m_y + w->m_height / 2;
    return w->m_x + w->m_width / 2;
}

}  // namespace

TEST_F(DriverWidgetTest, VerticalMenuPositionsAndTheScreenClamp)
{
    ZRMenu m(nullptr, nullptr);
    m.m_itemheight = 16;
    m.LayoutItems(0);
    m.SetPos(100, 50);
    m.AddItem(nullptr, ZRMENU_ITEM, 1, "Open", nullptr);
    m.AddItem(nullptr, ZRMENU_SEPARATOR, 2, nullptr, nullptr);
    m.AddItem(nullptr, ZRMENU_ITEM, 3, "Save as", nullptr);
    ASSERT_EQ(m.m_entries.size(), 3u);
    const float widest = m.m_widest;
    EXPECT_GT(widest, 0);
    // Rows of item height + 4 from the menu's top, labels 16 right of its left edge.
    float t = 0;
    for (const auto& e : m.m_entries) {
        EXPECT_FLOAT_EQ(e.label->m_x, 116);
        EXPECT_FLOAT_EQ(e.label->m_y, 50 + t);
        EXPECT_FLOAT_EQ(e.label->m_width, widest);
        EXPECT_FLOAT_EQ(e.label->m_height, 20);
        t += 20;
    }
    EXPECT_FLOAT_EQ(m.m_width, widest + 32);
    EXPECT_FLOAT_EQ(m.m_height, 60);
    // The separator shows "------" and is disabled.
    auto sep = std::next(m.m_entries.begin());
    EXPECT_TRUE(sep->label->m_flags & ZRWND_DISABLED);
    EXPECT_EQ(std::string(sep->label->m_text->GetText()), "------");

    // Clamped into the screen: up and left at the bottom-right corner; a negative x becomes
    // 0; y is never raised to 0.
    const float sw = float(iupkrGetScreenWidth()), sh = float(iupkrGetScreenHeight());
    m.SetPos(sw - 5, sh - 5);
    EXPECT_FLOAT_EQ(m.m_x, sw - m.m_width);
    EXPECT_FLOAT_EQ(m.m_y, sh - m.m_height);
    m.SetPos(-30, -12);
    EXPECT_FLOAT_EQ(m.m_x, 0);
    EXPECT_FLOAT_EQ(m.m_y, -12);
    EXPECT_FLOAT_EQ(m.m_entries.front().label->m_x, 16) << "the entries move with the menu";

    // Check marks: none until a non-zero value.
    EXPECT_EQ(m.GetItemCheck(1), -1);
    m.SetItemCheck(1, 0);
    EXPECT_EQ(m.GetItemCheck(1), -1);
    m.SetItemCheck(1, 1);
    EXPECT_EQ(m.GetItemCheck(1), 1);
    m.SetItemCheck(1, 0);
    EXPECT_EQ(m.GetItemCheck(1), 0);
    EXPECT_EQ(m.GetItemCheck(99), -1);
}

TEST_F(DriverWidgetTest, MenuBarWrapsAndShowsNoSeparators)
{
    ZRMenu bar(nullptr, nullptr);
    bar.m_itemheight = 16;
    bar.LayoutItems(1);
    bar.SetPos(10, 20);
    bar.SetSize(1000, 0);
    bar.AddBarItem(nullptr, ZRMENU_ITEM, 1, "File", nullptr);
    bar.AddBarItem(nullptr, ZRMENU_SEPARATOR, 2, nullptr, nullptr);
    bar.AddBarItem(nullptr, ZRMENU_ITEM, 3, "Options", nullptr);
    ASSERT_EQ(bar.m_entries.size(), 2u);
    const ZRLabel* file = bar.m_entries.front().label;
    const ZRLabel* options = bar.m_entries.back().label;
    EXPECT_FLOAT_EQ(file->m_x, 10);
    EXPECT_FLOAT_EQ(file->m_y, 22);
    EXPECT_FLOAT_EQ(options->m_x, 10 + file->m_width);
    EXPECT_FLOAT_EQ(options->m_y, 22);
    EXPECT_FLOAT_EQ(file->m_width, file->m_text->MeasureText(-1) + 15);
    EXPECT_FLOAT_EQ(bar.m_height, 20);
    // Narrower than both entries: the second wraps into a second row; the bar doubles.
    bar.SetSize(file->m_width + 5, 0);
    EXPECT_FLOAT_EQ(options->m_x, 10);
    EXPECT_FLOAT_EQ(options->m_y, 42);
    EXPECT_FLOAT_EQ(bar.m_height, 40);
}

TEST_F(DriverWidgetTest, ASubmenuItemOfAPopupRunsItsActionOnceAndClosesBoth)
{
    IupSetFunction("item_action", ItemAction);
    g_itemActions = 0;
    Ihandle* deep = IupItem("Deep", "item_action");
    Ihandle* off = IupItem("Off", "item_action");
    IupSetAttribute(off, "ACTIVE", "NO");
    Ihandle* menu = IupMenu(off, IupSubmenu("More", IupMenu(deep, IupItem("Other", "item_action"), nullptr)), nullptr);
    ASSERT_EQ(IupPopup(menu, 0, 0), 0);
    auto* top = static_cast<ZRMenu*>(static_cast<ZRWnd*>(menu->handle));
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsShown());
    EXPECT_TRUE(OnOverlays(top));
    EXPECT_EQ(CmdTarget::GetCapture(), static_cast<CmdTarget*>(top));
    ASSERT_EQ(top->m_entries.size(), 2u);
    ZRMenu::Entry& more = top->m_entries.back();
    ASSERT_NE(more.submenu, nullptr);
    ASSERT_NE(more.marker, nullptr);
    EXPECT_EQ(more.submenu->m_owner, static_cast<CmdTarget*>(top));

    // A release on the inactive item does nothing; the menu stays open.
    float y = 0, x = Centre(top->m_entries.front().label, &y);
    EXPECT_EQ(top->OnMouseButton(8, 0, x, y), 0);
    EXPECT_EQ(g_itemActions, 0);
    EXPECT_TRUE(top->IsShown());

    // The pointer over "More" opens the submenu right of the menu.
    x = Centre(more.label, &y);
    top->OnMouseMove(0, x, y);
    ASSERT_EQ(top->m_open, &more);
    ZRMenu* sub = more.submenu;
    EXPECT_TRUE(sub->IsShown());
    EXPECT_FLOAT_EQ(sub->m_x, top->m_x + top->m_width);
    EXPECT_FLOAT_EQ(sub->m_y, more.label->m_y);

    // A release on "Deep": the choice travels up; the top menu closes both and runs ACTION once.
    x = Centre(sub->m_entries.front().label, &y);
    EXPECT_EQ(top->OnMouseButton(8, 0, x, y), 1);
    EXPECT_EQ(g_itemActions, 1);
    EXPECT_EQ(g_lastItem, deep);
    EXPECT_FALSE(top->IsShown());
    EXPECT_FALSE(sub->IsShown());
    EXPECT_FALSE(OnOverlays(top));
    EXPECT_FALSE(OnOverlays(sub));
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_EQ(top->m_open, nullptr);

    // Popped up again with the submenu open, then destroyed: closed, released, off the list.
    IupPopup(menu, 0, 0);
    x = Centre(more.label, &y);
    top->OnMouseMove(0, x, y);
    ASSERT_TRUE(sub->IsShown());
    IupDestroy(menu);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_EQ(CmdTarget::GetFocus(), nullptr);
    EXPECT_TRUE(g_dialogLists->overlays.empty());
}

int CloseAction(Ihandle* self)
{
    g_itemActions++;
    g_lastItem = self;
    return IUP_CLOSE;
}

// A choice in a dialog's menu bar reaches the dialog (1337) and runs the item's ACTION once;
// an answer of -3 closes the dialog.
TEST_F(DriverWidgetTest, AMenuBarChoiceRunsTheItemActionThroughTheDialog)
{
    IupSetFunction("item_action", ItemAction);
    IupSetFunction("close_action", CloseAction);
    Ihandle* file = IupItem("File", "item_action");
    Ihandle* quit = IupItem("Quit", "close_action");
    Ihandle* menu = IupMenu(file, quit, nullptr);
    IupSetHandle("choicebar", menu);
    Ihandle* d = IupDialog(IupVbox(IupLabel("x"), nullptr));
    IupSetAttribute(d, "MENU", "choicebar");
    IupSetAttribute(d, "RASTERSIZE", "300x150");
    IupShow(d);
    auto* bar = static_cast<ZRMenu*>(static_cast<ZRWnd*>(menu->handle));
    auto* dw = static_cast<GiupDialog*>(d->handle);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->m_owner, static_cast<CmdTarget*>(dw));
    g_itemActions = 0;
    g_lastItem = nullptr;
    bar->OnCommand(0, ZRMENU_CHOSEN, reinterpret_cast<intptr_t>(file), 0, 0);
    EXPECT_EQ(g_itemActions, 1);
    EXPECT_EQ(g_lastItem, file);
    EXPECT_TRUE(dw->IsShown());
    bar->OnCommand(0, ZRMENU_CHOSEN, reinterpret_cast<intptr_t>(quit), 0, 0);
    EXPECT_EQ(g_itemActions, 2);
    EXPECT_EQ(g_lastItem, quit);
    EXPECT_FALSE(dw->IsShown()) << "-3 closes the dialog";
    IupDestroy(d);
}

CmdTarget* g_captureAtAction = nullptr;

int CaptureAction(Ihandle* self)
{
    g_itemActions++;
    g_lastItem = self;
    g_captureAtAction = CmdTarget::GetCapture();
    return IUP_DEFAULT;
}

// A click on a bar's title opens its submenu with the mouse held by the bar; a click on an item
// runs its ACTION with the mouse free (the action may show a modal dialog that needs it).
TEST_F(DriverWidgetTest, AMenuBarItemsActionRunsWithTheMouseFree)
{
    IupSetFunction("capture_action", CaptureAction);
    Ihandle* name = IupItem("Name", "capture_action");
    Ihandle* menu = IupMenu(IupSubmenu("Ship", IupMenu(name, nullptr)), nullptr);
    IupSetHandle("capturebar", menu);
    Ihandle* d = IupDialog(IupVbox(IupLabel("x"), nullptr));
    IupSetAttribute(d, "MENU", "capturebar");
    IupSetAttribute(d, "RASTERSIZE", "300x150");
    IupShow(d);
    auto* bar = static_cast<ZRMenu*>(static_cast<ZRWnd*>(menu->handle));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->m_entries.size(), 1u);
    ZRMenu::Entry& ship = bar->m_entries.front();
    float y = 0, x = Centre(ship.label, &y);
    EXPECT_EQ(bar->OnMouseButton(9, 0, x, y), 1);
    bar->OnMouseButton(8, 0, x, y);
    ASSERT_EQ(bar->m_open, &ship);
    EXPECT_EQ(CmdTarget::GetCapture(), static_cast<CmdTarget*>(bar));
    ZRMenu* sub = ship.submenu;
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->IsShown());
    g_itemActions = 0;
    g_lastItem = nullptr;
    g_captureAtAction = bar;
    x = Centre(sub->m_entries.front().label, &y);
    bar->OnMouseButton(9, 0, x, y);
    bar->OnMouseButton(8, 0, x, y);
    EXPECT_EQ(g_itemActions, 1);
    EXPECT_EQ(g_lastItem, name);
    EXPECT_EQ(g_captureAtAction, nullptr);
    EXPECT_EQ(CmdTarget::GetCapture(), nullptr);
    EXPECT_FALSE(sub->IsShown());
    IupDestroy(d);
}

float g_panArgs[4];
int g_panCalls = 0;

template <int Answer>
int PanAnswer(Ihandle*, float a, float b, float c, float d)
{
    g_panCalls++;
    g_panArgs[0] = a;
    g_panArgs[1] = b;
    g_panArgs[2] = c;
    g_panArgs[3] = d;
    return Answer;
}

// A pan gesture that a control reports (codes 142 to 144 go up its parents to the dialog)
// runs the dialog's BEGINPAN_CB, TRACKPAN_CB or ENDPAN_CB with the four floats, and the
// callback's answer comes back to the control; without the callback, or in a dialog without
// BEGINPAN_CB, the answer is 0.
TEST_F(DriverWidgetTest, PanCallbacksAnswerTheNotifyingControl)
{
    IupSetFunction("pan_begin", reinterpret_cast<Icallback>(PanAnswer<11>));
    IupSetFunction("pan_track", reinterpret_cast<Icallback>(PanAnswer<12>));
    IupSetFunction("pan_end", reinterpret_cast<Icallback>(PanAnswer<IUP_CLOSE>));
    Ihandle* l = IupLabel("x");
    Ihandle* d = IupDialog(IupVbox(l, nullptr));
    IupSetAttribute(d, "BEGINPAN_CB", "pan_begin");
    IupSetAttribute(d, "TRACKPAN_CB", "pan_track");
    IupSetAttribute(d, "ENDPAN_CB", "pan_end");
    Ihandle* y = IupLabel("y");
    Ihandle* plain = IupDialog(IupVbox(y, nullptr));
    IupShow(d);
    IupShow(plain);
    auto* w = static_cast<ZRWnd*>(l->handle);
    ASSERT_NE(w, nullptr);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const intptr_t p = intptr_t(uint64_t(bits(1.5f)) | uint64_t(bits(-2.5f)) << 32);
    const struct {
        int code;
        int answer;
    } cases[] = {{142, 11}, {143, 12}, {144, IUP_CLOSE}};
    for (const auto& c : cases) {
        g_panCalls = 0;
        std::fill(std::begin(g_panArgs), std::end(g_panArgs), 0.0f);
        EXPECT_EQ(w->OnCommand(w->m_id, c.code, p, 3.5f, 4.5f), c.answer) << c.code;
        EXPECT_EQ(g_panCalls, 1) << c.code;
        EXPECT_EQ(std::vector<float>(g_panArgs, g_panArgs + 4), (std::vector<float>{1.5f, -2.5f, 3.5f, 4.5f}))
            << c.code;
    }
    EXPECT_TRUE(static_cast<ZRWnd*>(d->handle)->IsShown()) << "a pan answer closes nothing";
    IupSetAttribute(d, "TRACKPAN_CB", nullptr);
    g_panCalls = 0;
    EXPECT_EQ(w->OnCommand(w->m_id, 143, p, 0, 0), 0);
    EXPECT_EQ(g_panCalls, 0);
    auto* other = static_cast<ZRWnd*>(y->handle);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->OnCommand(other->m_id, 142, p, 0, 0), 0);
    EXPECT_EQ(g_panCalls, 0);
    IupDestroy(plain);
    IupDestroy(d);
}

int DropAction(Ihandle*, char* text, int index, int state)
{
    g_heard->calls.push_back(std::string(text ? text : "(null)") + " " + std::to_string(index) + " " +
                             std::to_string(state));
    return g_heard->answer;
}

// A drop-down list's ACTION hears the item that lost the selection (state 0) and the one that
// got it (1). Its answer goes back to the combo that notified, through the dialog or through a
// canvas holding the combo, and nothing acts on it: -3 closes no dialog. Without ACTION: 0.
TEST_F(DriverWidgetTest, DropDownActionAnswersTheNotifyingCombo)
{
    IupSetFunction("drop_action", reinterpret_cast<Icallback>(DropAction));
    Ihandle* drop = IupList(nullptr);
    IupSetAttributes(drop, "DROPDOWN=YES, 1=one, 2=two, 3=three, VALUE=1");
    IupSetAttribute(drop, "ACTION", "drop_action");
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    heard.dialog = IupDialog(IupVbox(drop, c, nullptr));
    IupShow(heard.dialog);
    auto* combo = dynamic_cast<ZRCombo*>(static_cast<ZRWnd*>(drop->handle));
    auto* canvas = static_cast<ZRCanvas*>(static_cast<ZRWnd*>(c->handle));
    auto* dw = static_cast<ZRWnd*>(heard.dialog->handle);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(combo->m_owner, dw);

    // A pick in the combo's list: "one" loses the selection, "three" gets it.
    combo->OnCommand(combo->m_list.m_id, 117, 2, 0, 0);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"one 1 0", "three 3 1"}));
    EXPECT_EQ(combo->m_current, 2);

    ZRWnd* home = combo->m_parent;
    const struct {
        const char* through;
        int code, answer;
        const char* call;
    } cases[] = {
        {"dialog", 145, 7, "two 2 0"},          {"dialog", 146, 7, "two 2 1"},
        {"dialog", 146, IUP_CLOSE, "two 2 1"},  {"dialog", 145, IUP_IGNORE, "two 2 0"},
        {"dialog", 146, IUP_DEFAULT, "two 2 1"}, {"canvas", 146, 9, "two 2 1"},
        {"canvas", 145, IUP_CLOSE, "two 2 0"},
    };
    for (const auto& k : cases) {
        const bool inCanvas = std::string(k.through) == "canvas";
        if (inCanvas && combo->m_parent != canvas) {
            home->RemoveChild(combo);
            canvas->AddChild(combo);
        }
        ZRWnd* receiver = inCanvas ? static_cast<ZRWnd*>(canvas) : dw;
        heard.calls.clear();
        heard.answer = k.answer;
        EXPECT_EQ(receiver->OnCommand(combo->m_id, k.code, 1, 0, 0), k.answer) << k.through << " " << k.code;
        EXPECT_EQ(heard.calls, (std::vector<std::string>{k.call})) << k.through << " " << k.code;
        EXPECT_TRUE(dw->IsShown()) << "the answer closes nothing: " << k.through << " " << k.answer;
    }
    canvas->RemoveChild(combo);
    home->AddChild(combo);

    IupSetAttribute(drop, "ACTION", nullptr);
    heard.calls.clear();
    EXPECT_EQ(dw->OnCommand(combo->m_id, 146, 1, 0, 0), 0);
    EXPECT_TRUE(heard.calls.empty());
}

// A control inside a canvas notifies the canvas, which runs the control's callbacks as the
// dialog would; the canvas's own enter and leave run its ENTERWINDOW_CB and LEAVEWINDOW_CB.
TEST_F(DriverWidgetTest, ACanvasRunsItsChildControlsCallbacksAndItsEnterAndLeave)
{
    IupSetFunction("item_action", ItemAction);
    Ihandle* c = IupCanvas(nullptr);
    IupSetAttribute(c, "RASTERSIZE", "200x100");
    IupSetAttribute(c, "ENTERWINDOW_CB", "item_action");
    IupSetAttribute(c, "LEAVEWINDOW_CB", "item_action");
    Ihandle* b = IupButton("Go", "item_action");
    Ihandle* d = IupDialog(IupVbox(c, b, nullptr));
    IupShow(d);
    auto* canvas = static_cast<ZRCanvas*>(static_cast<ZRWnd*>(c->handle));
    auto* button = static_cast<ZRWnd*>(b->handle);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(button, nullptr);
    ZRWnd* home = button->m_parent;
    home->RemoveChild(button);
    canvas->AddChild(button);
    g_itemActions = 0;
    g_lastItem = nullptr;
    canvas->OnCommand(button->m_id, 128, 0, 0, 0);
    EXPECT_EQ(g_itemActions, 1);
    EXPECT_EQ(g_lastItem, b);
    canvas->OnCommand(button->m_id, 131, 0, 0, 0);  // not a control notification
    canvas->OnCommand(button->m_id + 1000, 128, 0, 0, 0);  // no such child
    EXPECT_EQ(g_itemActions, 1);
    canvas->OnMouseEnter();
    canvas->OnMouseLeave();
    EXPECT_EQ(g_itemActions, 3);
    EXPECT_EQ(g_lastItem, c);
    canvas->RemoveChild(button);
    home->AddChild(button);
    IupDestroy(d);
}

// A mapped item's TITLE, ACTIVE and VALUE go to its menu widget's entry by the item's number.
TEST_F(DriverWidgetTest, MenuItemAttributesReachTheMenuEntry)
{
    Ihandle* open = IupItem("Open", nullptr);
    Ihandle* menu = IupMenu(open, nullptr);
    IupMap(menu);
    auto* m = static_cast<ZRMenu*>(static_cast<ZRWnd*>(menu->handle));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(static_cast<ZRWnd*>(open->handle), static_cast<ZRWnd*>(m));
    ZRMenu::Entry* e = m->FindEntry(open->number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(IupGetAttribute(open, "VALUE"), nullptr) << "no check mark yet";
    IupSetAttribute(open, "TITLE", "Open file");
    EXPECT_EQ(std::string(e->label->m_text->GetText()), "Open file");
    IupSetAttribute(open, "ACTIVE", "NO");
    EXPECT_TRUE(e->label->m_flags & ZRWND_DISABLED);
    IupSetAttribute(open, "ACTIVE", "YES");
    EXPECT_FALSE(e->label->m_flags & ZRWND_DISABLED);
    IupSetAttribute(open, "VALUE", "ON");
    EXPECT_STREQ(IupGetAttribute(open, "VALUE"), "ON");
    IupSetAttribute(open, "VALUE", "on");  // exact case only
    EXPECT_STREQ(IupGetAttribute(open, "VALUE"), "OFF");
    IupDestroy(menu);
}

TEST_F(DriverWidgetTest, ADialogMenuBarIsLaidOutHorizontallyAndGoesWithTheDialog)
{
    Ihandle* menu = IupMenu(IupItem("File", nullptr), IupSeparator(), IupItem("Help", nullptr), nullptr);
    IupSetHandle("testbar", menu);
    Ihandle* d = IupDialog(IupVbox(IupLabel("x"), nullptr));
    IupSetAttribute(d, "MENU", "testbar");
    IupSetAttribute(d, "TITLE", "Bar");
    IupSetAttribute(d, "RASTERSIZE", "400x200");
    IupShow(d);
    auto* bar = static_cast<ZRMenu*>(static_cast<ZRWnd*>(menu->handle));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_horizontal, 1);
    EXPECT_GT(menu->number, 0);
    EXPECT_EQ(static_cast<GiupDialog*>(d->handle)->m_menu, static_cast<ZRWnd*>(bar));
    // Built as a vertical menu with its separator; laid out as a bar it shows none.
    ASSERT_EQ(bar->m_entries.size(), 3u);
    const auto sep = std::next(bar->m_entries.begin());
    EXPECT_FALSE(sep->label->IsShown());
    EXPECT_FLOAT_EQ(bar->m_entries.back().label->m_x,
                    bar->m_entries.front().label->m_x + bar->m_entries.front().label->m_width);
    // Under ASan/LSan: the bar widget goes with the dialog and its element.
    IupDestroy(d);
    EXPECT_EQ(IupGetHandle("testbar"), nullptr);
}
