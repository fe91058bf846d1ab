// The layout engine: natural sizes bottom-up, current sizes top-down, positions top-down.
// The passes allocate nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"

namespace {

// Nonzero only during the current pass of a dialog whose SHRINK is YES. The size functions read it
// to decide whether the natural size is a lower limit.
int s_shrink = 0;

// Each axis has two bits, the ordinary one and the free one that a fill uses. Either makes an
// element growable on that axis; ShareBox tells them apart.
constexpr unsigned H_BITS = IUP_EXPAND_HFREE | IUP_EXPAND_WIDTH;
constexpr unsigned V_BITS = IUP_EXPAND_HEIGHT | IUP_EXPAND_VFREE;

// A share of the screen as num/den; the driver turns it into pixels.
struct Fraction {
    const char* name;
    int num, den;
};

const Fraction kFractions[] = {
    {"FULL", 1, 1},         {"HALF", 1, 2},   {"THIRD", 1, 3},    {"TWOTHIRD", 2, 3},
    {"QUARTER", 1, 4},      {"THREEQUARTER", 3, 4}, {"EIGHTH", 1, 8}, {"FIFTH", 1, 5},
    {"TWOFIFTH", 2, 5},     {"THREEFIFTH", 3, 5},   {"FOURFIFTH", 4, 5}, {"SIXTH", 1, 6},
};

// Sizes read from texts are kept within a million pixels either way, so that the sums and
// shares of a layout never overflow.
constexpr long kMaxPixels = 1000000;

// Takes a long so that the limit is applied before the value is narrowed to int.
int Clamp(long v) { return int(std::clamp(v, -kMaxPixels, kMaxPixels)); }

// A decimal integer as "%d" reads it (leading blanks and a sign), clamped.
bool ReadNumber(const char* text, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // No digits were read, and the output is left alone. Text after a number is ignored, so
    // "12abc" reads as 12.
    if (end == text)
        return false;
    *out = Clamp(v);
    return true;
}

// One part of a size text: a keyword, "%n" or a pixel count. False when it gives nothing.
bool ReadPart(Ihandle* self, const char* part, bool width, int* out)
{
    if (!part || !*part)
        return false;
    // A den of 0 means that no fraction has been found, so the part is still to be read as a pixel
    // count.
    int num = 0, den = 0;
    for (const Fraction& f : kFractions) {
        if (iupStrEqualNoCase(part, f.name) == 0) {
            num = f.num;
            den = f.den;
            break;
        }
    }
    // The percent sign comes first: "%50" becomes 50/100 of the screen width or height.
    if (!den && part[0] == '%') {
        int n = 0;
        if (!ReadNumber(part + 1, &n))
            return false;
        num = n;
        den = 100;
    }
    if (den) {
        *out = Clamp(width ? iupdrvGetScreenWidthForDialog(self, num, den) : iupdrvGetScreenHeightForDialog(self, num, den));
        return true;
    }
    return ReadNumber(part, out);
}

// Copies a size text into a 40-byte buffer and splits it at the first lower-case x.
void Split(const char* text, char (&buf)[40], const char** w, const char** h)
{
    // Anything past 39 characters is cut off. The buffer belongs to the caller, because the two
    // parts point into it.
    std::snprintf(buf, sizeof buf, "%s", text);
    // Only the lower-case letter separates, so SIXTHxHALF splits into SIXTH and HALF. "100x50"
    // gives both parts, "100" leaves the height null, and "x50" gives an empty width that ReadPart
    // refuses.
    char* x = std::strchr(buf, 'x');
    *w = buf;
    *h = nullptr;
    if (x) {
        *x = '\0';
        *h = x + 1;
    }
}

// RASTERSIZE wins over SIZE. Only the element's own table is read, so neither a class value nor a
// parent can supply a size here.
const char* OwnSizeText(Ihandle* self)
{
    const char* text = iupGetEnvLocal(self, "RASTERSIZE");
    return text ? text : iupGetEnvLocal(self, "SIZE");
}

// A gap is read like any size part, so keywords and percentages work too. A missing or unreadable
// one counts as 0.
int Gap(Ihandle* self, bool width)
{
    const char* text = IupGetAttribute(self, "GAP");
    int g = 0;
    if (!text)
        return 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s", text);
    return ReadPart(self, buf, width, &g) ? g : 0;
}

// "10x5" gives 10 left and right and 5 above and below. A lone "10" sets the horizontal margin and
// leaves the vertical one at 0.
void Margin(Ihandle* self, int* mw, int* mh)
{
    *mw = *mh = 0;
    const char* text = IupGetAttribute(self, "MARGIN");
    if (!text)
        return;
    char buf[40];
    const char *w, *h;
    Split(text, buf, &w, &h);
    int v = 0;
    if (ReadPart(self, w, true, &v))
        *mw = v;
    if (h && ReadPart(self, h, false, &v))
        *mh = v;
}

// Kinds are compared by pointer, which works because each element holds the shared constant.
bool IsLeaf(const char* t)
{
    return t == BUTTON_ || t == TOGGLE_ || t == LIST_ || t == TEXT_ || t == MULTILINE_ || t == LABEL_;
}

// The driver or its text function may be absent; LeafSize then keeps a label's natural height.
bool CanMeasureText()
{
    const IupDriver* d = iupdrvInstalled();
    return d && d->getTextSize;
}

// ---- Natural pass ----

void NaturalBox(Ihandle* self, bool horizontal)
{
    // The driver's figure is a lower limit along the box's length; across it, the children and the
    // margin decide.
    int rw = 0, rh = 0;
    if (horizontal)
        iupdrvHboxNaturalSize(self, &rw, &rh);
    else
        iupdrvVboxNaturalSize(self, &rw, &rh);
    const int gap = Gap(self, horizontal);
    int mw, mh;
    Margin(self, &mw, &mh);
    int sum = 0, widest = 0, n = 0;
    unsigned childMask = 0;
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        // The child has to be measured before its natural size is read, and the same call returns
        // its expand mask.
        childMask |= unsigned(iupSetNaturalSize(c));
        sum += horizontal ? c->naturalwidth : c->naturalheight;
        widest = std::max(widest, horizontal ? c->naturalheight : c->naturalwidth);
        ++n;
    }
    if (horizontal) {
        // Children 40 and 60 wide with a gap of 5 and a horizontal margin of 10 give 100 + 5 + 20
        // = 125, or the driver's width if that is larger.
        self->naturalwidth = std::max(sum + (n - 1) * gap + 2 * mw, rw);
        self->naturalheight = std::max(widest + 2 * mh, 0);
    } else {
        self->naturalwidth = std::max(widest + 2 * mw, 0);
        self->naturalheight = std::max(sum + (n - 1) * gap + 2 * mh, rh);
    }
    // A box grows only in directions where at least one child can, whatever its own EXPAND says.
    // An empty box does not grow.
    self->expand &= childMask;
}

// The driver reports which sides it was given, bit 1 for the width and bit 2 for the height. A
// given side keeps the driver's value once there is a child; without a child both of its values
// stand.
void NaturalDialog(Ihandle* self)
{
    int rw = 0, rh = 0;
    const int given = iupdrvDialogNaturalSize(self, &rw, &rh);
    self->naturalwidth = rw;
    self->naturalheight = rh;
    Ihandle* child = self->firstchild;
    if (!child)
        return;
    // The child's bits are added here, where the other containers mask theirs with them.
    self->expand |= unsigned(iupSetNaturalSize(child));
    if (!given) {
        self->naturalwidth = child->naturalwidth;
        self->naturalheight = child->naturalheight;
        return;
    }
    // A side that was not given does not fall below the current size. If only the width is given,
    // the height becomes the larger of the child's natural height and the dialog's present one.
    if (!(given & 1))
        self->naturalwidth = std::max(child->naturalwidth, self->currentwidth);
    if (!(given & 2))
        self->naturalheight = std::max(child->naturalheight, self->currentheight);
}

// The mask set here replaces the one from EXPAND. A fill without a size along its direct parent
// box takes that box's free bit, so it soaks up spare length. With a size there, or outside such a
// box, it stays fixed.
void NaturalFill(Ihandle* self)
{
    int w = 0, h = 0;
    iupdrvFillNaturalSize(self, &w, &h);
    self->naturalwidth = w;
    self->naturalheight = h;
    const Ihandle* p = self->parent;
    if (p && p->type == HBOX_ && w < 1)
        self->expand = IUP_EXPAND_HFREE;
    else if (p && p->type == VBOX_ && h < 1)
        self->expand = IUP_EXPAND_VFREE;
    else
        self->expand = 0;
}

// ---- Current pass ----

void ContainerOwnSize(Ihandle* self, int w, int h)
{
    const bool H = self->expand & H_BITS, V = self->expand & V_BITS;
    // With a natural width of 100 and 80 offered, a growable container stays at 100 normally and
    // goes down to 80 in shrink mode. One that cannot grow keeps its natural size in both modes.
    if (!s_shrink) {
        self->currentwidth = std::max(self->naturalwidth, H ? w : 0);
        self->currentheight = std::max(self->naturalheight, V ? h : 0);
    } else {
        self->currentwidth = H ? w : self->naturalwidth;
        self->currentheight = V ? h : self->naturalheight;
    }
}

// A growable leaf takes the offered size even below its natural one; the natural limit applies to
// containers and dialogs.
void LeafSize(Ihandle* self, int w, int h)
{
    const bool H = self->expand & H_BITS, V = self->expand & V_BITS;
    self->currentwidth = H ? w : self->naturalwidth;
    // A text label of fixed height is measured again, because the height of wrapped text depends
    // on the width just chosen. The width must therefore be set before this point.
    if (self->type == LABEL_ && !V && !IupGetAttribute(self, "IMAGE") && CanMeasureText()) {
        if (const char* title = IupGetAttribute(self, "TITLE")) {
            int tw = self->currentwidth, th = 0;
            // iupCheck gives -1 for an unset WORDWRAP, so wrapping is on unless the attribute is
            // NO or OFF.
            iupkrGetTextSize(self, title, &tw, &th, iupCheck(self, "WORDWRAP") != 0 ? 1 : 0);
            self->naturalheight = th;
        }
    }
    self->currentheight = V ? h : self->naturalheight;
}

// The children of an hbox (horizontal) or a vbox share the box's free length.
void ShareBox(Ihandle* self, bool horizontal)
{
    // Children with the ordinary bit come first in the sharing; those with just the free bit, such
    // as fills, are served by a separate rule. The cross bits matter for the other axis.
    const unsigned fitBit = horizontal ? IUP_EXPAND_WIDTH : IUP_EXPAND_HEIGHT;
    const unsigned freeBit = horizontal ? IUP_EXPAND_HFREE : IUP_EXPAND_VFREE;
    const unsigned crossBits = horizontal ? V_BITS : H_BITS;
    const int gap = Gap(self, horizontal);
    int mw, mh;
    Margin(self, &mw, &mh);
    int sum = 0, n = 0, A = 0, F = 0;
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        sum += horizontal ? c->naturalwidth : c->naturalheight;
        A += (c->expand & fitBit) ? 1 : 0;
        F += (c->expand & freeBit) ? 1 : 0;
        ++n;
    }
    const int length = horizontal ? self->currentwidth : self->currentheight;
    // This is negative when the box is shorter than its contents.
    const int free = length - sum - (n - 1) * gap - 2 * (horizontal ? mw : mh);
    int share1 = 0, rem1 = 0, share2 = 0, rem2 = 0;
    // Spare length goes to the A ordinary children. If the box itself grows along this axis a
    // negative amount is shared too, which makes them smaller.
    if (A && (free > 0 || (self->expand & fitBit))) {
        share1 = free / A;
        rem1 = free % A;
    }
    // Fills get spare length when no ordinary child wants it. They also share, whatever the sign,
    // when the box has the free bit without the ordinary one.
    if (F && ((A == 0 && free > 0) || ((self->expand & freeBit) && !(self->expand & fitBit)))) {
        share2 = free / F;
        rem2 = free % F;
    }
    // The division's remainder is spread one pixel at a time. With 11 pixels for 3 children the
    // share is 3 and the remainder 2; the accumulator passes 3 at the second and third child,
    // giving 3, 4 and 4, so no pixel is lost.
    int acc1 = 0, acc2 = 0;
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        int extra = 0;
        if (c->expand & fitBit) {
            extra = share1;
            acc1 += rem1;
            if (acc1 >= A) {
                ++extra;
                acc1 -= A;
            }
        } else if (c->expand & freeBit) {
            extra = share2;
            acc2 += rem2;
            if (acc2 >= F) {
                ++extra;
                acc2 -= F;
            }
        }
        if (horizontal) {
            // Across the box a growable child fills the space between the margins; any other keeps
            // its natural size.
            const int ch = (c->expand & crossBits) ? self->currentheight - 2 * mh : c->naturalheight;
            iupSetCurrentSize(c, c->naturalwidth + extra, ch);
        } else {
            const int cw = (c->expand & crossBits) ? self->currentwidth - 2 * mw : c->naturalwidth;
            iupSetCurrentSize(c, cw, c->naturalheight + extra);
        }
    }
}

// ---- Position pass ----

void PlaceBox(Ihandle* self, int x, int y, bool horizontal)
{
    // The names are matched exactly, and a missing or unknown alignment means the start edge.
    const char* a = IupGetAttribute(self, "ALIGNMENT");
    auto is = [a](const char* v) { return a && std::strcmp(a, v) == 0; };
    // 0 start, 1 centre, 2 end.
    int mode = 0;
    if (is("ACENTER"))
        mode = 1;
    else if (horizontal ? (is("SOUTH") || is("ABOTTOM")) : (is("EAST") || is("ARIGHT")))
        mode = 2;
    const int gap = Gap(self, horizontal);
    int mw, mh;
    Margin(self, &mw, &mh);
    int cx = x + mw, cy = y + mh;
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        if (horizontal) {
            // In a box 50 high with a margin of 5, a child of 20 has 20 pixels of room: it starts
            // at 5, 15 or 25 for start, centre or end.
            const int room = (self->currentheight - c->currentheight) - 2 * mh;
            iupSetPosition(c, cx, y + mh + (mode == 0 ? 0 : mode == 1 ? room / 2 : room));
            // The step uses the current size, so the current pass must have run before positions
            // are set.
            cx += c->currentwidth + gap;
        } else {
            const int room = (self->currentwidth - c->currentwidth) - 2 * mw;
            iupSetPosition(c, x + mw + (mode == 0 ? 0 : mode == 1 ? room / 2 : room), cy);
            cy += c->currentheight + gap;
        }
    }
}

// The children share one area and are placed independently of each other. Names of one side fix
// one axis and leave the other centred. With 40 by 20 pixels to spare, NORTH gives an offset of
// (20, 0) and NE (40, 0); without a known name it is (20, 10).
void PlaceZbox(Ihandle* self, int x, int y)
{
    const char* a = IupGetAttribute(self, "ALIGNMENT");
    auto is = [a](const char* v) { return a && std::strcmp(a, v) == 0; };
    for (Ihandle* c = self->firstchild; c; c = c->brother) {
        const int dw = self->currentwidth - c->currentwidth;
        const int dh = self->currentheight - c->currentheight;
        int ox = dw / 2, oy = dh / 2;
        if (is("NORTH") || is("ATOP"))
            oy = 0;
        else if (is("SOUTH") || is("ABOTTOM"))
            oy = dh;
        else if (is("WEST") || is("ALEFT"))
            ox = 0;
        else if (is("EAST") || is("ARIGHT"))
            ox = dw;
        else if (is("NE"))
            ox = dw, oy = 0;
        else if (is("SE"))
            ox = dw, oy = dh;
        else if (is("NW"))
            ox = 0, oy = 0;
        else if (is("SW"))
            ox = 0, oy = dh;
        iupSetPosition(c, x + ox, y + oy);
    }
}

}  // namespace

// A missing EXPAND means both directions. Matching is exact, and any text other than YES, NO or
// HORIZONTAL is taken as vertical.
unsigned iupGetExpandMask(const char* text)
{
    if (!text || std::strcmp(text, "YES") == 0)
        return IUP_EXPAND_BOTH;
    if (std::strcmp(text, "NO") == 0)
        return 0;
    if (std::strcmp(text, "HORIZONTAL") == 0)
        return H_BITS;
    return V_BITS;
}

int iupLayoutShrinkMode() { return s_shrink; }

// The result is 1 here and 2 for the height, so the two can be combined into one mask of given
// sides.
int iupGetSizeWidth(Ihandle* self, const char* text, int* out) { return ReadPart(self, text, true, out) ? 1 : 0; }

int iupGetSizeHeight(Ihandle* self, const char* text, int* out) { return ReadPart(self, text, false, out) ? 2 : 0; }

// "100x50" returns 3, "100" returns 1 and "x50" returns 2. A side that is not given is 0, so test
// the mask rather than the value.
int iupGetUserSize(Ihandle* self, int* w, int* h)
{
    *w = *h = 0;
    const char* text = OwnSizeText(self);
    if (!text)
        return 0;
    char buf[40];
    const char *pw, *ph;
    Split(text, buf, &pw, &ph);
    int given = iupGetSizeWidth(self, pw, w);
    if (ph)
        given |= iupGetSizeHeight(self, ph, h);
    return given;
}

// The text is one length along the nearest enclosing hbox or vbox, so "20" is a width in an hbox
// and a height in a vbox. It is not split at x. Outside such a box there is no size.
int iupGetUserSizeFill(Ihandle* self, int* w, int* h)
{
    *w = *h = 0;
    const char* text = OwnSizeText(self);
    if (!text)
        return 0;
    const Ihandle* box = self->parent;
    while (box && box->type != HBOX_ && box->type != VBOX_)
        box = box->parent;
    if (!box)
        return 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s", text);
    return box->type == HBOX_ ? iupGetSizeWidth(self, buf, w) : iupGetSizeHeight(self, buf, h);
}

// Works from the leaves up: a container measures its children before it sets its own size. The
// mask from EXPAND is set first because the branches below narrow or replace it, and the returned
// mask is what the parent combines.
int iupSetNaturalSize(Ihandle* self)
{
    self->expand = iupGetExpandMask(IupGetAttribute(self, "EXPAND"));
    // An element with a class is left to that class, and the built-in kinds below are not tried.
    // Without the hook its natural size stays as it was.
    if (self->iclass) {
        if (self->iclass->SetNaturalSize)
            self->iclass->SetNaturalSize(self);
        return int(self->expand);
    }
    const char* t = self->type;
    if (t == DIALOG_) {
        NaturalDialog(self);
    } else if (t == HBOX_ || t == VBOX_) {
        NaturalBox(self, t == HBOX_);
    } else if (t == ZBOX_) {
        int rw = 0, rh = 0;
        iupdrvZboxNaturalSize(self, &rw, &rh);
        unsigned childMask = 0;
        for (Ihandle* c = self->firstchild; c; c = c->brother) {
            childMask |= unsigned(iupSetNaturalSize(c));
            // The children lie on top of each other, so the largest on each axis counts, not the
            // sum.
            rw = std::max(rw, c->naturalwidth);
            rh = std::max(rh, c->naturalheight);
        }
        self->naturalwidth = rw;
        self->naturalheight = rh;
        self->expand &= childMask;
    } else if (t == FRAME_) {
        int rw = 0, rh = 0;
        iupdrvFrameNaturalSize(self, &rw, &rh);
        unsigned childMask = 0;
        if (Ihandle* c = self->firstchild) {
            childMask = unsigned(iupSetNaturalSize(c));
            // The child must fit inside the borders, so these are added to its size before the
            // comparison with the driver's minimum.
            rw = std::max(rw, iupdrvFrameBorderLeft(self) + iupdrvFrameBorderRight(self) + c->naturalwidth);
            rh = std::max(rh, iupdrvFrameBorderTop(self) + iupdrvFrameBorderBottom(self) + c->naturalheight);
        }
        self->naturalwidth = rw;
        self->naturalheight = rh;
        self->expand &= childMask;
    } else if (t == RADIO_) {
        unsigned childMask = 0;
        if (Ihandle* c = self->firstchild) {
            childMask = unsigned(iupSetNaturalSize(c));
            // A radio adds no space of its own and takes over its child's size.
            self->naturalwidth = c->naturalwidth;
            self->naturalheight = c->naturalheight;
        }
        self->expand &= childMask;
    } else if (t == FILL_) {
        NaturalFill(self);
    } else if (t == BUTTON_) {
        iupdrvButtonNaturalSize(self, IupGetAttribute(self, "TITLE"), &self->naturalwidth, &self->naturalheight);
    } else if (t == LABEL_) {
        iupdrvLabelNaturalSize(self, IupGetAttribute(self, "TITLE"), &self->naturalwidth, &self->naturalheight);
    } else if (t == TOGGLE_) {
        iupdrvToggleNaturalSize(self, IupGetAttribute(self, "TITLE"), &self->naturalwidth, &self->naturalheight);
    } else if (t == CANVAS_) {
        iupdrvCanvasNaturalSize(self, &self->naturalwidth, &self->naturalheight);
    } else if (t == LIST_) {
        iupdrvListNaturalSize(self, &self->naturalwidth, &self->naturalheight);
    } else if (t == TEXT_) {
        iupdrvTextNaturalSize(self, &self->naturalwidth, &self->naturalheight);
    } else if (t == MULTILINE_) {
        iupdrvMultilineNaturalSize(self, &self->naturalwidth, &self->naturalheight);
    }
    return int(self->expand);
}

// Works from the top down: w and h are an offer, and each container settles its own size before it
// makes offers to its children. The natural sizes and expand masks must be up to date.
void iupSetCurrentSize(Ihandle* self, int w, int h)
{
    if (self->iclass) {
        if (self->iclass->SetCurrentSize)
            self->iclass->SetCurrentSize(self, w, h);
        return;
    }
    const char* t = self->type;
    if (t == DIALOG_) {
        // Unless shrinking is on, a dialog does not go below its natural size, even when a smaller
        // one is asked for.
        if (!s_shrink) {
            self->currentwidth = std::max(w, self->naturalwidth);
            self->currentheight = std::max(h, self->naturalheight);
        } else {
            self->currentwidth = w;
            self->currentheight = h;
        }
        if (Ihandle* c = self->firstchild)
            iupSetCurrentSize(c, self->currentwidth, self->currentheight);
    } else if (t == HBOX_ || t == VBOX_) {
        ContainerOwnSize(self, w, h);
        ShareBox(self, t == HBOX_);
    } else if (t == ZBOX_) {
        ContainerOwnSize(self, w, h);
        for (Ihandle* c = self->firstchild; c; c = c->brother)
            iupSetCurrentSize(c, self->currentwidth, self->currentheight);
    } else if (t == FRAME_) {
        ContainerOwnSize(self, w, h);
        if (Ihandle* c = self->firstchild)
            iupSetCurrentSize(c, self->currentwidth - iupdrvFrameBorderLeft(self) - iupdrvFrameBorderRight(self),
                              self->currentheight - iupdrvFrameBorderTop(self) - iupdrvFrameBorderBottom(self));
    } else if (t == RADIO_) {
        if (Ihandle* c = self->firstchild) {
            // The child is sized first because the radio copies the result, which may differ from
            // the offer.
            iupSetCurrentSize(c, w, h);
            self->currentwidth = c->currentwidth;
            self->currentheight = c->currentheight;
        }
    } else if (IsLeaf(t) || t == FILL_ || t == CANVAS_) {
        LeafSize(self, w, h);
    }
}

// The position is stored before a class hook or a child is called, so both can read it. Offsets
// add up on the way down, so positions count from the dialog's own corner, which iupLayoutCompute
// puts at 0, 0.
void iupSetPosition(Ihandle* self, int x, int y)
{
    self->posx = x;
    self->posy = y;
    if (self->iclass) {
        if (self->iclass->SetPosition)
            self->iclass->SetPosition(self, x, y);
        return;
    }
    const char* t = self->type;
    if (t == DIALOG_ || t == RADIO_) {
        if (Ihandle* c = self->firstchild)
            iupSetPosition(c, x, y);
    } else if (t == FRAME_) {
        if (Ihandle* c = self->firstchild)
            iupSetPosition(c, x + iupdrvFrameBorderLeft(self), y + iupdrvFrameBorderTop(self));
    } else if (t == HBOX_ || t == VBOX_) {
        PlaceBox(self, x, y, t == HBOX_);
    } else if (t == ZBOX_) {
        PlaceZbox(self, x, y);
    }
}

// Runs the three passes in the order they depend on each other. It writes the fields only; showing
// the result is left to iupdrvResizeObjects. Returns 1 for a null element and 0 otherwise.
int iupLayoutCompute(Ihandle* self)
{
    if (!self)
        return 1;
    if (self->type == DIALOG_) {
        iupSetNaturalSize(self);
        int w = 0, h = 0;
        const int given = iupGetUserSize(self, &w, &h);
        // A side without a user size falls back to the natural one, so this has to follow the
        // natural pass.
        if (!(given & 1))
            w = self->naturalwidth;
        if (!(given & 2))
            h = self->naturalheight;
        const char* shrink = IupGetAttribute(self, "SHRINK");
        s_shrink = shrink && std::strcmp(shrink, "YES") == 0;
        iupSetCurrentSize(self, w, h);
        // Cleared at once, so that the next layout does not run in shrink mode by accident.
        s_shrink = 0;
        iupSetPosition(self, 0, 0);
        return 0;
    }
    // An element that is not a dialog is laid out again within the size and at the place it
    // already has.
    const int w = self->currentwidth, h = self->currentheight, x = self->posx, y = self->posy;
    iupSetNaturalSize(self);
    iupSetCurrentSize(self, w, h);
    iupSetPosition(self, x, y);
    return 0;
}

// Any element may be passed, but the whole dialog around it is laid out again. Nothing happens
// while that dialog has no native handle. The layout must come before iupdrvResizeObjects so that
// the driver works from the new figures.
void IupRefresh(Ihandle* self)
{
    Ihandle* dialog = IupGetDialog(self);
    if (!dialog || !dialog->handle)
        return;
    IupMap(dialog);
    iupLayoutCompute(dialog);
    iupdrvResizeObjects(dialog);
}
