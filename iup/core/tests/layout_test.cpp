// Layout tables worked out by hand from the layout rules. Leaves ask for their own SIZE (the
// stub driver has no natural-size code of its own); the stub measures text at 10 pixels a
// character and 16 a line.
#include <string>
#include <vector>

#include "iup/core/iupkr_screen.h"
#include "iup/tests/iuptest.h"

namespace {

using Layout = IupScreenTest;

Ihandle* Button(const char* title, const char* size, const char* expand = "NO")
{
    Ihandle* b = IupButton(title, nullptr);
    IupSetAttribute(b, "SIZE", size);
    IupSetAttribute(b, "EXPAND", expand);
    return b;
}

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

Rect RectOf(Ihandle* e) { return {e->posx, e->posy, e->currentwidth, e->currentheight}; }

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

}  // namespace

TEST_F(Layout, FillTakesTheSpareWidthUnlessAChildExpands)
{
    // hbox 200 wide, GAP 5: 50 + fill + 50 leaves 200 - 100 - 2 * 5 = 90 for the fill.
    Ihandle* b1 = Button("b1", "50x20");
    Ihandle* fill = IupFill();
    Ihandle* b2 = Button("b2", "50x20");
    Ihandle* box = IupHbox(b1, fill, b2, nullptr);
    IupSetAttributes(box, "SIZE=200, GAP=5");
    Ihandle* dlg = IupDialog(box);
    EXPECT_EQ(iupLayoutCompute(dlg), 0);
    EXPECT_EQ(fill->expand, unsigned(IUP_EXPAND_HFREE));
    EXPECT_EQ(RectOf(b1), (Rect{0, 0, 50, 20}));
    EXPECT_EQ(RectOf(fill), (Rect{55, 0, 90, 0}));
    EXPECT_EQ(RectOf(b2), (Rect{150, 0, 50, 20}));
    EXPECT_EQ(RectOf(dlg), (Rect{0, 0, 200, 20}));

    // The second button expanding horizontally takes all 90 pixels; the fill stays 0 wide.
    IupSetAttribute(b2, "EXPAND", "HORIZONTAL");
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(fill), (Rect{55, 0, 0, 0}));
    EXPECT_EQ(RectOf(b2), (Rect{60, 0, 140, 20}));
    EXPECT_EQ(iupLayoutCompute(nullptr), 1);
}

TEST_F(Layout, SparePixelsFallOnTheLaterChildren)
{
    // 160 - 3 * 50 = 10 spare pixels: 3, 3 and 4.
    Ihandle* a = Button("a", "50x20", "HORIZONTAL");
    Ihandle* b = Button("b", "50x20", "HORIZONTAL");
    Ihandle* c = Button("c", "50x20", "HORIZONTAL");
    Ihandle* box = IupHbox(a, b, c, nullptr);
    IupSetAttribute(box, "SIZE", "160");
    Ihandle* dlg = IupDialog(box);
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(a), (Rect{0, 0, 53, 20}));
    EXPECT_EQ(RectOf(b), (Rect{53, 0, 53, 20}));
    EXPECT_EQ(RectOf(c), (Rect{106, 0, 54, 20}));
    // The same in a vbox, turned: 80 - 3 * 20 - 2 * GAP 4 = 12 over three: 4, 4, 4; with a
    // margin of 1 by 2 the children start at (1, 2) and are 48 wide (50 - 2 * 1 - nothing).
    Ihandle* d = Button("d", "50x20", "VERTICAL");
    Ihandle* e = Button("e", "50x20", "VERTICAL");
    Ihandle* f = Button("f", "50x20", "YES");
    Ihandle* vbox = IupVbox(d, e, f, nullptr);
    IupSetAttributes(vbox, "SIZE=x84, GAP=4, MARGIN=1x2");
    Ihandle* dlg2 = IupDialog(vbox);
    iupLayoutCompute(dlg2);
    // natural: width 50 + 2 = 52, height 84 (request; content 60 + 8 + 4 = 72).
    // free = 84 - 60 - 8 - 4 = 12, A = 3 (all have 0x20): 4 each.
    EXPECT_EQ(RectOf(vbox), (Rect{0, 0, 52, 84}));
    EXPECT_EQ(RectOf(d), (Rect{1, 2, 50, 24}));
    EXPECT_EQ(RectOf(e), (Rect{1, 30, 50, 24}));
    EXPECT_EQ(RectOf(f), (Rect{1, 58, 50, 24}));  // horizontal bit: 52 - 2 * 1 = 50
}

TEST_F(Layout, SizeTextsKeywordsPercentAndPixels)
{
    // The window is 1024 by 768.
    Ihandle* label = IupLabel("l");
    const struct {
        const char* size;
        int given, w, h;
    } cases[] = {
        {"HALFx%25", 3, 512, 192},  {"halfx", 1, 512, 0},      {"x30", 2, 0, 30},
        {"50x", 1, 50, 0},          {"50X30", 1, 50, 0},        // an upper-case X does not split
        {" 7x-3", 3, 7, -3},        {"12abc", 1, 12, 0},        {"%x%", 0, 0, 0},
        {"SIXTH", 1, 170, 0},       {"sixth", 0, 0, 0},         // split at its x: "si" and "th"
        {"FULLxTHREEQUARTER", 3, 1024, 576}, {"THIRDxTWOTHIRD", 3, 341, 512},
        {"QUARTERxEIGHTH", 3, 256, 96},      {"FIFTHxTWOFIFTH", 3, 204, 307},
        {"THREEFIFTHxFOURFIFTH", 3, 614, 614}, {"word", 0, 0, 0},
        {"%150x%0", 3, 1536, 0},    {"", 0, 0, 0},
        // Beyond a million pixels either way a size counts as a million.
        {"99999999999x-99999999999", 3, 1000000, -1000000}, {"%99999999999", 1, 1000000, 0},
    };
    for (const auto& c : cases) {
        IupSetAttribute(label, "SIZE", c.size);
        int w = -1, h = -1;
        EXPECT_EQ(iupGetUserSize(label, &w, &h), c.given) << c.size;
        EXPECT_EQ(w, c.w) << c.size;
        EXPECT_EQ(h, c.h) << c.size;
    }
    // RASTERSIZE wins over SIZE; both are the element's own (never inherited).
    IupSetAttribute(label, "RASTERSIZE", "9x8");
    int w = 0, h = 0;
    EXPECT_EQ(iupGetUserSize(label, &w, &h), 3);
    EXPECT_EQ(w, 9);
    IupSetAttribute(label, "RASTERSIZE", nullptr);
    IupSetAttribute(label, "SIZE", nullptr);
    Ihandle* box = IupHbox(label, nullptr);
    IupSetAttribute(box, "SIZE", "5x5");
    EXPECT_EQ(iupGetUserSize(label, &w, &h), 0);
    // A text longer than 39 characters is read from its first 39.
    IupSetAttribute(label, "SIZE", "000000000000000000000000000000000000012345");
    EXPECT_EQ(iupGetUserSize(label, &w, &h), 1);
    EXPECT_EQ(w, 12);
    IupDestroy(box);
}

TEST_F(Layout, ScreenFractionsOfDialogsAndTheThreeScreenSpan)
{
    SetWindow(3840, 1080, 1);
    EXPECT_EQ(iupkrGetScreenWidth(), 1280);
    EXPECT_EQ(iupkrGetScreenHeight(), 1080);
    Ihandle* label = IupLabel("l");
    IupSetAttribute(label, "SIZE", "FULL");
    int w = 0, h = 0;
    iupGetUserSize(label, &w, &h);
    EXPECT_EQ(w, 1280);
    SetWindow(3841, 1080, 1);
    EXPECT_EQ(iupkrGetScreenWidth(), 1280);  // rounded down
    SetWindow(1280, 720, 0);
    driver.dialogBorder = 4;
    Ihandle* dlg = IupDialog(nullptr);
    EXPECT_EQ(iupdrvGetScreenWidthForDialog(dlg, 1, 2), 636);
    EXPECT_EQ(iupdrvGetScreenHeightForDialog(dlg, 1, 2), 356);
    EXPECT_EQ(iupdrvGetScreenWidthForDialog(label, 1, 2), 640);  // no decoration
    g_vrMode = 1;
    EXPECT_EQ(iupkrGetScreenWidth(), 800);
    EXPECT_EQ(iupkrGetScreenHeight(), 500);
    g_vrMode = 0;
    IupDestroy(label);
}

TEST_F(Layout, EmptyBoxesAndSpacingTexts)
{
    // n - 1 = -1: natural width 2 * 3 - 5 = 1, height 2 * 2 = 4.
    Ihandle* empty = IupHbox(nullptr);
    IupSetAttributes(empty, "MARGIN=3x2, GAP=5");
    iupSetNaturalSize(empty);
    EXPECT_EQ(empty->naturalwidth, 1);
    EXPECT_EQ(empty->naturalheight, 4);
    EXPECT_EQ(empty->expand, 0u);
    // The GAP is read whole: "5x3" is 5 in an hbox and in a vbox alike.
    Ihandle* a = Button("a", "10x10");
    Ihandle* b = Button("b", "10x10");
    Ihandle* h = IupHbox(a, b, nullptr);
    IupSetAttribute(h, "GAP", "5x3");
    iupSetNaturalSize(h);
    EXPECT_EQ(h->naturalwidth, 25);
    Ihandle* c = Button("c", "10x10");
    Ihandle* d = Button("d", "10x10");
    Ihandle* v = IupVbox(c, d, nullptr);
    IupSetAttribute(v, "GAP", "5x3");
    iupSetNaturalSize(v);
    EXPECT_EQ(v->naturalheight, 25);
    // A fill's size is its length along its box, whatever the box: 1x is 1 pixel high here.
    Ihandle* fill = IupFill();
    IupSetAttribute(fill, "SIZE", "1x");
    Ihandle* vf = IupVbox(fill, nullptr);
    iupSetNaturalSize(vf);
    EXPECT_EQ(fill->naturalheight, 1);
    EXPECT_EQ(fill->naturalwidth, 0);
    EXPECT_EQ(fill->expand, 0u);  // sized: it does not take spare space
    Ihandle* loose = IupFill();
    iupSetNaturalSize(loose);
    EXPECT_EQ(loose->expand, 0u);  // a fill outside a box never expands
    for (Ihandle* e : {empty, h, v, vf, loose})
        IupDestroy(e);
}

TEST_F(Layout, ExpandTextsAndMasksRestrictedByTheChildren)
{
    const struct {
        const char* text;
        unsigned mask;
    } cases[] = {{nullptr, 0xF0}, {"YES", 0xF0}, {"NO", 0}, {"HORIZONTAL", 0xC0}, {"VERTICAL", 0x30},
                 {"yes", 0x30},   {"no", 0x30},  {"", 0x30}};
    for (const auto& c : cases)
        EXPECT_EQ(iupGetExpandMask(c.text), c.mask) << (c.text ? c.text : "(none)");
    // An expanding hbox of labels that do not expand does not expand.
    Ihandle* l1 = IupLabel("a");
    Ihandle* l2 = IupLabel("b");
    IupSetAttribute(l1, "EXPAND", "NO");
    IupSetAttribute(l2, "EXPAND", "NO");
    Ihandle* box = IupHbox(l1, l2, nullptr);
    IupSetAttribute(box, "EXPAND", "YES");
    EXPECT_EQ(iupSetNaturalSize(box), 0);
    // A vertical child keeps the vertical bits of a box that expands in both ways.
    IupSetAttribute(l2, "EXPAND", "VERTICAL");
    EXPECT_EQ(iupSetNaturalSize(box), 0x30);
    // The driver's default applies when the element has no EXPAND.
    driver.defaults["EXPAND"] = "HORIZONTAL";
    IupSetAttribute(l2, "EXPAND", nullptr);
    EXPECT_EQ(iupSetNaturalSize(box), 0xC0);
    IupDestroy(box);
}

TEST_F(Layout, ZboxAlignments)
{
    // zbox 100 x 60, child 20 x 10: dw = 80, dh = 50; the zbox stands at (7, 9) in a frame of
    // borders 7 and 9 (left, top) and 1 (right, bottom).
    driver.frameL = 7;
    driver.frameT = 9;
    driver.frameR = driver.frameB = 1;
    const struct {
        const char* alignment;
        int x, y;
    } cases[] = {
        {"ACENTER", 40, 25}, {"NORTH", 40, 0}, {"ATOP", 40, 0},  {"SOUTH", 40, 50}, {"ABOTTOM", 40, 50},
        {"WEST", 0, 25},     {"ALEFT", 0, 25}, {"EAST", 80, 25}, {"ARIGHT", 80, 25}, {"NE", 80, 0},
        {"SE", 80, 50},      {"NW", 0, 0},     {"SW", 0, 50},    {"se", 40, 25},     {nullptr, 40, 25},
    };
    Ihandle* child = Button("c", "20x10");
    Ihandle* z = IupZbox(child, nullptr);
    IupSetAttribute(z, "SIZE", "100x60");
    Ihandle* frame = IupFrame(z);
    Ihandle* dlg = IupDialog(frame);
    for (const auto& c : cases) {
        IupSetAttribute(z, "ALIGNMENT", c.alignment);
        iupLayoutCompute(dlg);
        EXPECT_EQ(RectOf(z), (Rect{7, 9, 100, 60}));
        EXPECT_EQ(RectOf(frame), (Rect{0, 0, 108, 70}));
        EXPECT_EQ(RectOf(child), (Rect{7 + c.x, 9 + c.y, 20, 10})) << (c.alignment ? c.alignment : "(none)");
    }
}

TEST_F(Layout, BoxAlignmentsAndMargins)
{
    // hbox with MARGIN 2x3 and GAP 1 around a 10-high and a 20-high button: 20 + 2 * 3 = 26
    // high (nothing in it expands, so it keeps that height in a taller dialog).
    // top y 3; centre 3 + ((26 - h) - 6) / 2; bottom 3 + (26 - h) - 6.
    Ihandle* small = Button("s", "10x10");
    Ihandle* tall = Button("t", "10x20");
    Ihandle* box = IupHbox(small, tall, nullptr);
    IupSetAttributes(box, "MARGIN=2x3, GAP=1, SIZE=x90");  // an hbox ignores a requested height
    Ihandle* dlg = IupDialog(box);
    IupSetAttribute(dlg, "SIZE", "x40");
    const struct {
        const char* alignment;
        int smallY, tallY;
    } cases[] = {{"ATOP", 3, 3},    {"NORTH", 3, 3},  {nullptr, 3, 3}, {"ACENTER", 8, 3},
                 {"ABOTTOM", 13, 3}, {"SOUTH", 13, 3}, {"acenter", 3, 3}, {"EAST", 3, 3}};
    for (const auto& c : cases) {
        IupSetAttribute(box, "ALIGNMENT", c.alignment);
        iupLayoutCompute(dlg);
        EXPECT_EQ(RectOf(box), (Rect{0, 0, 25, 26}));
        EXPECT_EQ(RectOf(dlg), (Rect{0, 0, 25, 40}));
        EXPECT_EQ(RectOf(small), (Rect{2, c.smallY, 10, 10})) << (c.alignment ? c.alignment : "(none)");
        EXPECT_EQ(RectOf(tall), (Rect{13, c.tallY, 10, 20})) << (c.alignment ? c.alignment : "(none)");
    }
    // The vbox turned: 10- and 20-wide buttons in a vbox 20 + 2 * 2 = 24 wide with MARGIN 2x3:
    // left x 2; centre 2 + ((24 - w) - 4) / 2; right 2 + (24 - w) - 4.
    Ihandle* narrow = Button("n", "10x5");
    Ihandle* wide = Button("w", "20x5");
    Ihandle* vbox = IupVbox(narrow, wide, nullptr);
    IupSetAttributes(vbox, "MARGIN=2x3, GAP=1");
    Ihandle* dlg2 = IupDialog(vbox);
    const struct {
        const char* alignment;
        int narrowX;
    } vcases[] = {{"ALEFT", 2}, {"WEST", 2}, {"ACENTER", 7}, {"EAST", 12}, {"ARIGHT", 12}, {"SOUTH", 2}};
    for (const auto& c : vcases) {
        IupSetAttribute(vbox, "ALIGNMENT", c.alignment);
        iupLayoutCompute(dlg2);
        EXPECT_EQ(RectOf(narrow), (Rect{c.narrowX, 3, 10, 5})) << c.alignment;
        EXPECT_EQ(RectOf(wide), (Rect{2, 9, 20, 5})) << c.alignment;
    }
}

TEST_F(Layout, NestedBoxesInADialog)
{
    // dialog SIZE 300x200, vbox MARGIN 10x10 GAP 5:
    //   hbox GAP 4: ok (60x25, EXPAND NO), text (100x25, EXPAND HORIZONTAL)
    //   canvas (50x50, EXPAND YES)
    // natural: hbox 60 + 4 + 100 = 164 x 25; canvas 50 x 50;
    //          vbox 164 + 20 = 184 wide, 25 + 5 + 50 + 20 = 100 high; its mask 0xF0 & (0xC0 | 0xF0).
    // current: the vbox takes the dialog's 300 x 200; free height 200 - 75 - 5 - 20 = 100 goes to
    //   the canvas (the only child with 0x20): 150 high; widths 300 - 20 = 280 for both (both
    //   expand horizontally); in the hbox free 280 - 160 - 4 = 116 goes to the text: 216.
    Ihandle* ok = Button("ok", "60x25");
    Ihandle* text = IupText(nullptr);
    IupSetAttributes(text, "SIZE=100x25, EXPAND=HORIZONTAL");
    Ihandle* hbox = IupHbox(ok, text, nullptr);
    IupSetAttribute(hbox, "GAP", "4");
    Ihandle* canvas = IupCanvas(nullptr);
    IupSetAttribute(canvas, "SIZE", "50x50");
    Ihandle* vbox = IupVbox(hbox, canvas, nullptr);
    IupSetAttributes(vbox, "MARGIN=10x10, GAP=5");
    Ihandle* dlg = IupDialog(vbox);
    IupSetAttribute(dlg, "SIZE", "300x200");
    iupLayoutCompute(dlg);
    EXPECT_EQ(vbox->naturalwidth, 184);
    EXPECT_EQ(vbox->naturalheight, 100);
    EXPECT_EQ(RectOf(vbox), (Rect{0, 0, 300, 200}));
    EXPECT_EQ(RectOf(hbox), (Rect{10, 10, 280, 25}));
    EXPECT_EQ(RectOf(ok), (Rect{10, 10, 60, 25}));
    EXPECT_EQ(RectOf(text), (Rect{74, 10, 216, 25}));
    EXPECT_EQ(RectOf(canvas), (Rect{10, 40, 280, 150}));

    // Laying out the subtree again inside the rectangle it has keeps it.
    EXPECT_EQ(iupLayoutCompute(hbox), 0);
    EXPECT_EQ(RectOf(hbox), (Rect{10, 10, 280, 25}));
    EXPECT_EQ(RectOf(text), (Rect{74, 10, 216, 25}));
}

TEST_F(Layout, NegativeFreeSpaceOnlyThroughTheBoxsOwnBitAndShrink)
{
    // Two 40-wide buttons (80) in a dialog asking for 50 x 30.
    //  Without SHRINK: the hbox keeps its natural 80 (at least the natural size); free 0.
    //  With SHRINK YES: the hbox takes 50; free 50 - 80 = -30 over A = 2 expanding buttons,
    //  handed out because the hbox's own mask has 0x40: -15 each, 25 wide.
    Ihandle* a = Button("a", "40x20", "YES");
    Ihandle* b = Button("b", "40x20", "YES");
    Ihandle* box = IupHbox(a, b, nullptr);
    Ihandle* dlg = IupDialog(box);
    IupSetAttribute(dlg, "SIZE", "50x30");
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(dlg), (Rect{0, 0, 50, 30}));
    EXPECT_EQ(RectOf(box), (Rect{0, 0, 80, 30}));
    EXPECT_EQ(RectOf(a), (Rect{0, 0, 40, 30}));
    EXPECT_EQ(RectOf(b), (Rect{40, 0, 40, 30}));
    EXPECT_EQ(iupLayoutShrinkMode(), 0);
    IupSetAttribute(dlg, "SHRINK", "YES");
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(box), (Rect{0, 0, 50, 30}));
    EXPECT_EQ(RectOf(a), (Rect{0, 0, 25, 30}));
    EXPECT_EQ(RectOf(b), (Rect{25, 0, 25, 30}));
    EXPECT_EQ(iupLayoutShrinkMode(), 0);  // only during the current-size pass
    IupSetAttribute(dlg, "SHRINK", "Yes");  // exactly YES only
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(box), (Rect{0, 0, 80, 30}));

    // With SHRINK but buttons that do not expand, the hbox's mask has no 0x40: no negative
    // share, the buttons keep their 40.
    IupSetAttribute(dlg, "SHRINK", "YES");
    IupSetAttribute(a, "EXPAND", "NO");
    IupSetAttribute(b, "EXPAND", "NO");
    iupLayoutCompute(dlg);
    EXPECT_EQ(RectOf(box), (Rect{0, 0, 80, 20}));
    EXPECT_EQ(RectOf(a), (Rect{0, 0, 40, 20}));
    EXPECT_EQ(RectOf(b), (Rect{40, 0, 40, 20}));
}

TEST_F(Layout, DialogRequestsAndLabelsReMeasuredAtTheirWidth)
{
    // FULLx with 300 pixels of content and no current height: the natural height is 300.
    Ihandle* tallButton = Button("t", "10x300");
    Ihandle* dlg = IupDialog(tallButton);
    IupSetAttribute(dlg, "SIZE", "FULLx");
    iupSetNaturalSize(dlg);
    EXPECT_EQ(dlg->naturalwidth, 1024);
    EXPECT_EQ(dlg->naturalheight, 300);
    dlg->currentheight = 400;
    iupSetNaturalSize(dlg);
    EXPECT_EQ(dlg->naturalheight, 400);  // the larger of the content and the current height
    IupSetAttribute(dlg, "FULLSCREEN", "yes");
    iupSetNaturalSize(dlg);
    EXPECT_EQ(dlg->naturalwidth, 1024);
    EXPECT_EQ(dlg->naturalheight, 768);

    // A 23-character title at 100 pixels wraps into 3 lines of 16 unless WORDWRAP is NO.
    Ihandle* label = IupLabel("a long title that wraps");
    IupSetAttribute(label, "EXPAND", "HORIZONTAL");
    Ihandle* vbox = IupVbox(label, nullptr);
    Ihandle* d2 = IupDialog(vbox);
    IupSetAttribute(d2, "SIZE", "100x");
    iupLayoutCompute(d2);
    EXPECT_EQ(RectOf(label), (Rect{0, 0, 100, 48}));
    IupSetAttribute(label, "WORDWRAP", "NO");
    iupLayoutCompute(d2);
    EXPECT_EQ(RectOf(label), (Rect{0, 0, 100, 16}));
    IupSetAttribute(label, "WORDWRAP", "maybe");  // only NO stops the wrapping
    iupLayoutCompute(d2);
    EXPECT_EQ(label->currentheight, 48);
    IupSetAttribute(label, "IMAGE", "img");  // a label with an image is not re-measured
    iupLayoutCompute(d2);
    EXPECT_EQ(label->currentheight, 0);
}

namespace {

int g_classPositions = 0;

Ihandle* CreateKeeper(Iclass*, void**) { return IupUser(); }
void CountPosition(Ihandle*, int, int) { ++g_classPositions; }
int FixedSize(Ihandle*, int* w, int* h)
{
    *w = 30;
    *h = 12;
    return 3;
}

}  // namespace

TEST_F(Layout, ClassElementsAreLaidOutByTheirClasses)
{
    Iclass* ic = iupCpiCreateClass("keeper", nullptr);
    iupCpiSetClassMethod(ic, "CREATE", reinterpret_cast<Imethod>(CreateKeeper));
    iupCpiSetClassMethod(ic, "GETSIZE", reinterpret_cast<Imethod>(FixedSize));
    iupCpiSetClassMethod(ic, "SETCURRENTSIZE", nullptr);
    iupCpiSetClassMethod(ic, "SETPOSITION", reinterpret_cast<Imethod>(CountPosition));
    Ihandle* k = IupCreate("keeper");
    k->currentwidth = 77;
    k->currentheight = 66;
    Ihandle* b = Button("b", "10x10");
    Ihandle* box = IupHbox(b, k, nullptr);
    Ihandle* dlg = IupDialog(box);
    g_classPositions = 0;
    iupLayoutCompute(dlg);
    // The default SETNATURALSIZE asks GETSIZE; without SETCURRENTSIZE the size stays.
    EXPECT_EQ(k->naturalwidth, 30);
    EXPECT_EQ(k->naturalheight, 12);
    EXPECT_EQ(k->currentwidth, 77);
    EXPECT_EQ(k->currentheight, 66);
    // The position is stored before the class's SETPOSITION runs.
    EXPECT_EQ(k->posx, 10);
    EXPECT_EQ(g_classPositions, 1);
    EXPECT_EQ(dlg->naturalwidth, 40);
}

TEST_F(Layout, RadioTakesItsChildsSizeAndFrameItsBorders)
{
    driver.frameL = driver.frameR = 3;
    driver.frameT = 12;
    driver.frameB = 2;
    Ihandle* t1 = IupToggle("t1", nullptr);
    IupSetAttributes(t1, "SIZE=40x10, EXPAND=NO");
    Ihandle* radio = IupRadio(IupVbox(t1, nullptr));
    Ihandle* frame = IupFrame(radio);
    IupSetAttribute(frame, "SIZE", "20x20");
    Ihandle* dlg = IupDialog(frame);
    iupLayoutCompute(dlg);
    // frame natural: max(20, 3 + 3 + 40) by max(20, 12 + 2 + 10).
    EXPECT_EQ(frame->naturalwidth, 46);
    EXPECT_EQ(frame->naturalheight, 24);
    EXPECT_EQ(RectOf(radio), (Rect{3, 12, 40, 10}));
    EXPECT_EQ(RectOf(t1), (Rect{3, 12, 40, 10}));
    Ihandle* lonely = IupFrame(nullptr);
    IupSetAttribute(lonely, "SIZE", "5x6");
    iupSetNaturalSize(lonely);
    EXPECT_EQ(lonely->naturalwidth, 5);
    EXPECT_EQ(lonely->naturalheight, 6);
    IupDestroy(lonely);
}

TEST_F(Layout, RefreshLaysOutAMappedDialogOnly)
{
    static std::vector<std::string> calls;
    calls.clear();
    driver.table.map = [](Ihandle* e) { calls.push_back("map " + std::string(e->type)); };
    driver.table.resizeObjects = [](Ihandle* e) {
        calls.push_back("resize " + std::string(e->type) + " " + std::to_string(e->firstchild->firstchild->currentwidth));
    };
    Ihandle* b = Button("b", "33x10");
    Ihandle* dlg = IupDialog(IupHbox(b, nullptr));
    IupRefresh(b);  // not mapped: nothing
    IupRefresh(nullptr);
    EXPECT_TRUE(calls.empty());
    int widget = 0;
    dlg->handle = &widget;
    IupRefresh(b);
    EXPECT_EQ(calls, (std::vector<std::string>{"map dialog", "resize dialog 33"}));
    dlg->handle = nullptr;
}
