/*
 * Implements the canvas widget: it draws itself with an optional border, scroll bars and a list of
 * line segments, and turns widget events into calls of the script callbacks named in the element's
 * attributes. Drawing, key, mouse and enter/leave events reach the element first and then, unless
 * a callback consumed them or the canvas is gone, the ZRWnd base. A callback may destroy the
 * element, so handlers that go on working afterwards save its serial beforehand and check it
 * before touching the widget again. Scroll bar commands arrive through OnCommand, which also
 * routes notifications of child controls by element type. The free functions at the end adjust the
 * bars and lines from outside, and those for the bars do nothing or return 0 when the canvas lacks
 * the bar.
 */
#include "iup/driver/zrcanvas.h"

#include <cmath>
#include <cstring>

#include "iup/core/iup.h"
#include "iup/driver/iupkr_canvaslines.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/iupkr_theme.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/zrscrollbar.h"

namespace {

using ActionCb = int (*)(Ihandle*, int, int);
using ButtonCb = int (*)(Ihandle*, int, int, int, int, char*);
using MotionCb = int (*)(Ihandle*, int, int, char*);
using ScrollCb = int (*)(Ihandle*, int, int, int);
using KeyAnyCb = int (*)(Ihandle*, int);
using KeyPressCb = int (*)(Ihandle*, int, int);

// Looks up in two steps: the attribute holds a function's name, and that name yields the pointer.
// The cast checks nothing, so F must match the signature the callback was registered with.
template <typename F>
F Callback(Ihandle* e, const char* name)
{
    return e ? reinterpret_cast<F>(IupGetFunction(IupGetAttribute(e, name))) : nullptr;
}

// The element still stands behind the widget after a callback (which may have destroyed it).
bool StillOurs(Ihandle* e, uint64_t serial, const ZRWnd* widget)
{
    // The serial test comes first because e may be dead, and e->handle is read only once it
    // passes. The widget pointer is merely compared, so it may dangle. The comparison also catches
    // a live element that now has another widget.
    return iupkrIsLiveHandleSerial(e, serial) && e->handle == widget;
}

// Callbacks take integer positions, so the fraction is cut off: 7.9 is reported as 7. A missing
// bar counts as position 0.
int PosOf(ZRScrollBar* bar) { return bar ? int(bar->m_pos) : 0; }

void SetBarInt(ZRScrollBar* bar, int id, int32_t v)
{
    if (!bar)
        return;
    ZRAttrValue a{};
    a.i = v;
    bar->SetAttr(id, &a);
}

void SetBarFloat(ZRScrollBar* bar, int id, float v)
{
    if (!bar)
        return;
    ZRAttrValue a{};
    a.f = v;
    bar->SetAttr(id, &a);
}


}  // namespace

// The border is all or nothing: four lines or none, which is why other methods test only
// m_border[0]. Each bar exists only if its flag was given, so its pointer needs a null check
// before use.
ZRCanvas::ZRCanvas(uint32_t flags, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent), m_barthickness(ScrollBarThickness)
{
    if (flags & ZRCANVAS_BORDER) {
        const IupkrColor c = iupkrStringToColor(iupkrTheme.frameColor);
        for (ZR2DLine*& l : m_border) {
            l = new ZR2DLine(0, this, this);
            l->m_material.diffuse = gcolor(c.r, c.g, c.b, c.a);
        }
    }
    if (flags & ZRCANVAS_HSCROLL) {
        m_hbar = new ZRScrollBar(this, this);
        m_hbar->m_horizontal = 1;
    }
    if (flags & ZRCANVAS_VSCROLL)
        m_vbar = new ZRScrollBar(this, this);
    m_flags |= ZRWND_VISIBLE;
}

// The lines and bars have this canvas as parent and are deleted here, before the base destructor
// runs.
ZRCanvas::~ZRCanvas()
{
    for (ZR2DLine*& l : m_border) {
        delete l;
        l = nullptr;
    }
    delete m_hbar;
    m_hbar = nullptr;
    delete m_vbar;
    m_vbar = nullptr;
    for (ZR2DLine* l : m_lines)
        delete l;
    m_lines.clear();
}

void ZRCanvas::Draw(ZRGL* gl)
{
    if (Ihandle* e = iupkrElementFromWindow(this))
        if (auto action = Callback<ActionCb>(e, "ACTION")) {
            // Read before the call, since e may no longer be valid after it.
            const uint64_t serial = e->serial;
            action(e, PosOf(m_hbar), PosOf(m_vbar));
            // The script may have destroyed the canvas (or its dialog) while drawing.
            if (!StillOurs(e, serial, this))
                return;
        }
    // The base draws after ACTION, so line segments the callback replaces are already in place for
    // this frame.
    ZRWnd::Draw(gl);
}

// Bars and border use the same coordinate space as the canvas, not offsets from its corner, so a
// move has to place them again just as a resize does.
void ZRCanvas::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    PlaceScrollbars(m_x, m_y, m_width, m_height);
}

void ZRCanvas::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    PlaceScrollbars(m_x, m_y, m_width, m_height);
}

// With a border, the bars move in by one unit to leave its lines uncovered. For x=10, y=20, w=200,
// h=100 and t=16, the horizontal bar goes to (11, 103) with size 198 by 16, the vertical one to
// (193, 21) with size 16 by 98.
void ZRCanvas::PlaceScrollbars(float x, float y, float w, float h)
{
    const float t = m_barthickness;
    if (!m_border[0]) {
        if (m_hbar) {
            m_hbar->SetPos(x, y + h - t);
            m_hbar->SetSize(w, t);
        }
        if (m_vbar) {
            m_vbar->SetPos(x + w - t, y);
            m_vbar->SetSize(t, h);
        }
        return;
    }
    if (m_hbar) {
        m_hbar->SetPos(x + 1, y + h - t - 1);
        m_hbar->SetSize(w - 2, t);
    }
    if (m_vbar) {
        m_vbar->SetPos(x + w - t - 1, y + 1);
        m_vbar->SetSize(t, h - 2);
    }
    // Each row is a start point and a signed extent, and each line starts where the previous one
    // ends. At the origin with w=100 and h=50, the third runs from (99, 49) by -99 back to x=0.
    const float lines[4][4] = {
        {x, y, w - 1, 0},
        {x + w - 1, y, 0, h - 1},
        {x + w - 1, y + h - 1, -(w - 1), 0},
        {x, y + h - 1, 0, -(h - 1)},
    };
    for (int i = 0; i < 4; i++) {
        m_border[i]->SetPos(lines[i][0], lines[i][1]);
        m_border[i]->SetSize(lines[i][2], lines[i][3]);
    }
}

void ZRCanvas::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    // These ids go to the bars alone; the base class does not see them.
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:
        if (m_hbar)
            m_hbar->SetAttr(id, value);
        if (m_vbar)
            m_vbar->SetAttr(id, value);
        return;
    // Recolours the border from four floats in r, g, b, a order. Without a border or a colour
    // pointer the request is dropped, not passed to the base.
    case 6:
        if (m_border[0] && value->p) {
            const float* c = static_cast<const float*>(value->p);
            for (ZR2DLine* l : m_border)
                l->m_material.diffuse = gcolor(c[0], c[1], c[2], c[3]);
        }
        return;
    default:
        ZRWnd::SetAttr(id, value);
        return;
    }
}

// Moves the bar first and calls SCROLL_CB second, so the script receives the new positions. An
// unknown code returns before either happens.
void iupkrCanvasScroll(ZRCanvas* canvas, ZRScrollBar* bar, int code, intptr_t value)
{
    float pos = bar->m_pos;
    switch (code) {
    case 131: pos -= 1; break;
    case 132: pos += 1; break;
    case 133: pos -= bar->m_page; break;
    case 134: pos += bar->m_page; break;
    case 135: pos = bar->m_min; break;
    case 136: pos = bar->m_max; break;
    case 137: {
        // The low 32 bits of value are the bit pattern of a float, so they are copied, not
        // converted: 0x3F800000 means 1.0, not 1065353216.
        const uint32_t bits = uint32_t(uint64_t(value));
        std::memcpy(&pos, &bits, sizeof pos);
        break;
    }
    default:
        return;
    }
    bar->SetScrollPos(pos);
    Ihandle* e = iupkrElementFromWindow(canvas);
    auto cb = Callback<ScrollCb>(e, "SCROLL_CB");
    if (!cb)
        return;
    // The script's operation code depends on the bar as well as the command: 131 becomes 8 on the
    // horizontal bar and 1 on the vertical. Both end jumps share one code per bar, and the default
    // is reached only by 137.
    const bool h = bar == canvas->m_hbar;
    int op = 0;
    switch (code) {
    case 131: op = h ? 8 : 1; break;
    case 132: op = h ? 9 : 2; break;
    case 133: op = h ? 6 : 3; break;
    case 134: op = h ? 7 : 4; break;
    case 135: case 136: op = h ? 10 : 5; break;
    default: op = h ? 11 : 12; break;
    }
    cb(e, op, PosOf(canvas->m_hbar), PosOf(canvas->m_vbar));
}

int ZRCanvas::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    // The bars must be matched before the switch below, because codes 135 and 136 are used both by
    // the bars and by child notifications.
    if ((m_hbar && id == m_hbar->m_id) || (m_vbar && id == m_vbar->m_id)) {
        iupkrCanvasScroll(this, (m_hbar && id == m_hbar->m_id) ? m_hbar : m_vbar, code, value);
        return 0;
    }
    // Notifications of the child controls a canvas holds.
    switch (code) {
    case 117: case 121: case 128: case 130: case 135: case 136: case 145: case 146: case 148: case 149:
    case 168: case 173: case 174: case 175: case 176:
        break;
    default:
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    ZRWnd* from = nullptr;
    // Searches direct children only, and the first with a matching id wins.
    for (ZRWnd* c = m_firstchild; c; c = c->m_nextsibling)
        if (c->m_id == id) {
            from = c;
            break;
        }
    Ihandle* element = from ? iupkrElementFromWindow(from) : nullptr;
    if (!element)
        return 0;
    const uint64_t serial = element->serial;
    if (code == kCmdFocus) {
        iupkrCallFocusCb(this, element, int(value));
        // The focus callback may have destroyed the element or given it another widget. If neither
        // happened, the command still goes on to the handling by type.
        if (!iupkrIsLiveHandleSerial(element, serial) || element->handle != from)
            return 0;
    }
    // Types are compared by address, not by text, so element->type has to point at these same
    // constants.
    const char* t = element->type;
    if (t == LIST_)
        return iupkrListNotify(element, from, code, value);  // a drop-down's answer goes back
    if (t == TOGGLE_ || t == BUTTON_)
        iupkrToggleNotify(element, from, code, value);
    else if (t == MULTILINE_)
        iupkrCallCaretCb(element, from, code);
    else if (t == TEXT_ && m_owner)
        m_owner->OnCommand(id, code, value, x, y);
    return 0;
}

// K_ANY runs on key down only, KEYPRESS_CB on both down and up. IUP_IGNORE from K_ANY stops the
// key before KEYPRESS_CB and the base; from KEYPRESS_CB, only IUP_CLOSE or the loss of the canvas
// stops it.
int ZRCanvas::OnKey(int key, int down, unsigned modifiers)
{
    if (Ihandle* e = iupkrElementFromWindow(this)) {
        const uint64_t serial = e->serial;
        if (down)
            if (auto cb = Callback<KeyAnyCb>(e, "K_ANY")) {
                const int answer = cb(e, key);
                // Reports the key as handled without touching any member, since the canvas itself
                // may be gone.
                if (!StillOurs(e, serial, this))
                    return 1;
                if (answer == IUP_IGNORE)
                    return 1;
                if (answer == IUP_CLOSE) {
                    iupkrCloseDialogOfWindow(this);
                    return 1;
                }
            }
        if (auto cb = Callback<KeyPressCb>(e, "KEYPRESS_CB")) {
            const int answer = cb(e, key, down);
            if (!StillOurs(e, serial, this))
                return 1;
            if (answer == IUP_CLOSE) {
                iupkrCloseDialogOfWindow(this);
                return 1;
            }
        }
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

int ZRCanvas::OnMouseMove(unsigned flags, float x, float y)
{
    const bool enabled = !(m_flags & ZRWND_DISABLED);
    // Capture lets a drag that began inside keep reporting after the pointer leaves the canvas.
    if ((enabled && HitTest(x, y)) || GetCapture() == this) {
        Ihandle* e = iupkrElementFromWindow(this);
        if (auto cb = Callback<MotionCb>(e, "MOTION_CB")) {
            // Lives on the stack, so the script must not keep the pointer after the callback
            // returns.
            char status[18];
            iupkrButtonStatus(status, flags);
            cb(e, int(x), int(y), status);
            return 1;
        }
    }
    return ZRWnd::OnMouseMove(flags, x, y);
}

int ZRCanvas::OnMouseButton(unsigned button, unsigned modifiers, float x, float y)
{
    const bool enabled = !(m_flags & ZRWND_DISABLED);
    if ((enabled && HitTest(x, y)) || GetCapture() == this) {
        // Any nonzero answer ends here: the callback consumed the button, and the canvas may no
        // longer exist. The base sees the event only if there is no BUTTON_CB or the pointer test
        // failed.
        if (iupkrCallButtonCb(iupkrElementFromWindow(this), this, button, modifiers, 1, x, y) != 0)
            return 1;
    }
    return ZRWnd::OnMouseButton(button, modifiers, x, y);
}

void ZRCanvas::OnMouseEnter()
{
    if (Ihandle* e = iupkrElementFromWindow(this)) {
        const uint64_t serial = e->serial;
        iupkrCallEnterWindowCb(e);
        // The base handler works on this object, so it runs only if the callback left the canvas
        // in place.
        if (!StillOurs(e, serial, this))
            return;
    }
    ZRWnd::OnMouseEnter();
}

void ZRCanvas::OnMouseLeave()
{
    if (Ihandle* e = iupkrElementFromWindow(this)) {
        const uint64_t serial = e->serial;
        iupkrCallLeaveWindowCb(e);
        if (!StillOurs(e, serial, this))
            return;
    }
    ZRWnd::OnMouseLeave();
}

// Returns 0 if there is no BUTTON_CB, 2 if the callback answered IUP_CLOSE and 1 otherwise. After
// a nonzero result the widget may be destroyed, so callers must not use it unchecked.
int iupkrCallButtonCb(Ihandle* self, ZRWnd* widget, uint32_t button, uint32_t modifiers, int capture, float x,
                      float y)
{
    auto cb = Callback<ButtonCb>(self, "BUTTON_CB");
    if (!cb)
        return 0;
    char status[18];
    iupkrButtonStatus(status, button | modifiers);
    const int ix = int(x), iy = int(y);
    // Bit 0 tells press from release, and the mask strips the low three bits from the button code:
    // 9 is a press of button 8.
    const int b = int(button & 0xfffff8u);
    const uint64_t serial = self->serial;
    int answer;
    if (button & 1) {
        answer = cb(self, b, 1, ix, iy, status);
        if (!StillOurs(self, serial, widget))
            return answer == IUP_CLOSE ? 2 : 1;
        // Capture is taken only after the callback, once the widget is known to exist. An answer
        // of -5 or IUP_CLOSE declines it.
        if (capture && answer != -5 && answer != IUP_CLOSE)
            widget->SetCapture();
    } else {
        // Released before the callback, which might destroy the widget and leave nothing to
        // release it from.
        if (capture && CmdTarget::GetCapture() == widget)
            widget->ReleaseCapture();
        answer = cb(self, b, 0, ix, iy, status);
        if (!StillOurs(self, serial, widget))
            return answer == IUP_CLOSE ? 2 : 1;
    }
    if (answer != IUP_CLOSE)
        return 1;
    // A press can arrive while capture is still held, so it is dropped here before the dialog
    // closes.
    if (capture && CmdTarget::GetCapture() == widget)
        widget->ReleaseCapture();
    iupkrCloseDialogOfWindow(widget);
    return 2;
}

ZRCanvas* iupkrCreateCanvasWidget(uint32_t flags, CmdTarget* owner, ZRWnd* parent)
{
    return new ZRCanvas(flags, owner, parent);
}

void iupkrSetCanvasScrollbarSize(ZRCanvas* c, float thickness)
{
    c->m_barthickness = thickness;
    // The thickness is only read during layout, so the bars are placed again at once.
    c->PlaceScrollbars(c->m_x, c->m_y, c->m_width, c->m_height);
}

void iupkrSetCanvasPosX(ZRCanvas* c, float p)
{
    if (c->m_hbar)
        c->m_hbar->SetScrollPos(p);
}

void iupkrSetCanvasPosY(ZRCanvas* c, float p)
{
    if (c->m_vbar)
        c->m_vbar->SetScrollPos(p);
}

int iupkrGetCanvasPosX(ZRCanvas* c) { return PosOf(c->m_hbar); }
int iupkrGetCanvasPosY(ZRCanvas* c) { return PosOf(c->m_vbar); }
// The limits reach the bars as integers, so 99.9 becomes 99, while DX and DY below keep their
// fraction.
void iupkrSetCanvasXMax(ZRCanvas* c, float v) { SetBarInt(c->m_hbar, 12, int(v)); }
void iupkrSetCanvasXMin(ZRCanvas* c, float v) { SetBarInt(c->m_hbar, 11, int(v)); }
void iupkrSetCanvasYMax(ZRCanvas* c, float v) { SetBarInt(c->m_vbar, 12, int(v)); }
void iupkrSetCanvasYMin(ZRCanvas* c, float v) { SetBarInt(c->m_vbar, 11, int(v)); }
void iupkrSetCanvasDX(ZRCanvas* c, float v) { SetBarFloat(c->m_hbar, 26, v); }
void iupkrSetCanvasDY(ZRCanvas* c, float v) { SetBarFloat(c->m_vbar, 26, v); }
void iupkrSetCanvasXStyle(ZRCanvas* c, int s) { SetBarInt(c->m_hbar, 0, s); }
void iupkrSetCanvasYStyle(ZRCanvas* c, int s) { SetBarInt(c->m_vbar, 0, s); }

// Replaces the whole set of segments; text that parses to none simply clears the canvas. The
// canvas position goes into the parser, so the segments can be placed without adding it again.
void iupkrSetCanvasLines(ZRCanvas* c, const char* text)
{
    for (ZR2DLine* l : c->m_lines)
        delete l;
    c->m_lines.clear();
    for (const IupkrCanvasSegment& s : iupkrParseCanvasLines(text, c->m_x, c->m_y)) {
        auto* l = new ZR2DLine(1, c, c);
        // The parsed width is the full one: a width of 3 is stored as 1.5.
        l->m_halfwidth = s.width * 0.5f;
        l->SetFlags(l->m_flags | ZRWND_DISABLED);
        l->m_material.diffuse = gcolor(s.color[0], s.color[1], s.color[2], s.color[3]);
        l->SetRenderFlags(s.flags);
        l->SetPos(s.x, s.y);
        l->SetSize(s.w, s.h);
        c->m_lines.push_back(l);
    }
}
