/*
 * Draws a horizontal calibration bar for one axis and lets the user drag its four handles,
 * reporting through the element's ACTION callback. Create ties element and widget together through
 * a link record kept in DATA, which the attribute methods use to reach the widget's fields. A
 * press on a handle captures the mouse, moves accumulate an axis value, and UpdateZone clamps it,
 * stores it and calls back. Drawing and hit testing share one scale, so the picked columns match
 * the drawn handles.
 */
#include "iup/controls/iupjoystick.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/controls/iupkr_gamectl.h"
#include "zr/supervisor/core/srgb.h"

namespace {

// Held by pointer, so the installed table must stay alive while a calibrator can draw.
const IupkrPrimitives* s_prims = nullptr;

IupkrJoystickLink* LinkOf(Ihandle* self)
{
    return self ? reinterpret_cast<IupkrJoystickLink*>(iupGetEnv(self, "DATA")) : nullptr;
}

// ACTION names an entry of the function table; with no element, name or function the call is
// skipped. The value is truncated toward zero, so -12.7 reaches the handler as -12.
void CallAction(Ihandle* self, int what, float value)
{
    const char* name = self ? IupGetAttribute(self, "ACTION") : nullptr;
    Icallback cb = name ? IupGetFunction(name) : nullptr;
    if (cb)
        reinterpret_cast<int (*)(Ihandle*, int, int)>(reinterpret_cast<void (*)()>(cb))(self, what, int(value));
}

}  // namespace

void iupkrSetPrimitives(const IupkrPrimitives* primitives) { s_prims = primitives; }

bool iupkrPrimitivesInstalled() { return s_prims != nullptr; }

ZRiupJoystickCalibrator::ZRiupJoystickCalibrator(IupkrJoystickLink* link) : ZRWnd(nullptr, nullptr), m_link(link)
{
    SetVisible(1);
}

// With m_x 10 and a width of 200, value 500 gives 1500 * 200 / 2000 + 10 = column 160.
float ZRiupJoystickCalibrator::Column(float value)
{
    return std::floor((value + 1000.0f) * m_width / 2000.0f + m_x);
}

void ZRiupJoystickCalibrator::Draw(ZRGL* gl)
{
    if (!s_prims || !s_prims->setColor || !s_prims->box || !s_prims->triangle || !s_prims->line)
        return;
    const float srgbGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float grey[4];
    SRGBToLinear(srgbGrey, grey);
    const float white[4] = {1, 1, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    const float X = m_x, Y = m_y, W = m_width, H = m_height;
    const float y0 = Y + 0.3f * H, y1 = Y + 0.6f * H, h = 0.3f * H;
    const float ls = Column(m_leftsat), ld = Column(m_leftdead), rd = Column(m_rightdead), rs = Column(m_rightsat);
    // Five bands: grey outside the saturation points and inside the dead zone, white between.
    const float edges[6] = {X, ls, ld, rd, rs, X + W};
    for (int i = 0; i < 5; ++i) {
        s_prims->setColor(i % 2 ? white : grey);
        s_prims->box(gl, edges[i], y0, edges[i + 1], y1);
    }
    s_prims->setColor(white);
    s_prims->triangle(gl, ls, y1, ls + h, y1 + h, ls, y1 + h);
    s_prims->triangle(gl, ld, y0, ld - h, y0 - h, ld, y0 - h);
    s_prims->triangle(gl, rd, y0, rd, y0 - h, rd + h, y0 - h);
    s_prims->triangle(gl, rs, y1, rs, y1 + h, rs - h, y1 + h);
    const float c = Column(m_center), r = Column(m_raw);
    s_prims->line(gl, c, Y + 0.25f * H, c, Y + 0.75f * H);
    s_prims->setColor(red);
    s_prims->line(gl, r, Y + 0.25f * H, r, Y + 0.75f * H);
}

// Only columns tell the handles apart, so where two overlap the lower number wins. With h 30, left
// saturation at column 50 and the left dead edge at 70, x = 60 fits both and answers 1.
int ZRiupJoystickCalibrator::HandleAt(float x, float y)
{
    if (y < m_y || y > m_y + m_height)
        return 0;
    auto p = [&](float v) { return (v + 1000.0f) * m_width / 2000.0f + m_x; };
    const float h = 0.3f * m_height;
    if (p(m_leftsat) < x && x < p(m_leftsat) + h)
        return 1;
    if (p(m_leftdead) - h < x && x < p(m_leftdead))
        return 2;
    if (p(m_rightdead) < x && x < p(m_rightdead) + h)
        return 3;
    if (p(m_rightsat) - h < x && x < p(m_rightsat))
        return 4;
    return 0;
}

int ZRiupJoystickCalibrator::OnMouseButton(unsigned flags, unsigned, float x, float y)
{
    const int hit = HandleAt(x, y);
    m_dragging = hit;
    const bool captured = CmdTarget::GetCapture() == this;
    // While captured, events off the handles still count, so letting go away from a handle ends
    // the drag.
    if (!(flags & 8) || (!hit && !captured))
        return 0;
    if (!(flags & 1)) {
        ReleaseCapture();
        return 1;
    }
    SetCapture();
    m_lastx = x;
    // Indexed by handle number. Starting from the stored value, not from the pointer's column,
    // keeps the handle from jumping at the press.
    const float values[5] = {0, m_leftsat, m_leftdead, m_rightdead, m_rightsat};
    m_dragvalue = values[hit];
    return 1;
}

int ZRiupJoystickCalibrator::OnMouseMove(unsigned, float x, float)
{
    if (CmdTarget::GetCapture() != this)
        return 0;
    // At width 200 a move of 10 pixels adds 100. The sum stays unclamped, so after an overshoot to
    // 1200 the pointer must come back past 1000 before the right saturation follows.
    if (m_width != 0)
        m_dragvalue += (x - m_lastx) * 2000.0f / m_width;
    m_lastx = x;
    UpdateZone(m_dragging, m_dragvalue);
    return 1;
}

void ZRiupJoystickCalibrator::OnLoseFocus()
{
    if (CmdTarget::GetCapture() == this)
        ReleaseCapture();
}

// Each handle is clamped to its neighbours, which keeps -1000 <= left saturation <= left dead edge
// <= right dead edge <= right saturation <= 1000, provided that order held before.
void ZRiupJoystickCalibrator::UpdateZone(int handle, float v)
{
    float stored = v;
    switch (handle) {
    case 1:
        m_leftsat = v < -1000.0f ? -1000.0f : std::fmin(v, m_leftdead);
        stored = m_leftsat;
        break;
    case 2:
        m_leftdead = v < m_leftsat ? m_leftsat : std::fmin(v, m_rightdead);
        stored = m_leftdead;
        break;
    case 3:
        m_rightdead = v < m_leftdead ? m_leftdead : std::fmin(v, m_rightsat);
        stored = m_rightdead;
        break;
    case 4:
        m_rightsat = v < m_rightdead ? m_rightdead : std::fmin(v, 1000.0f);
        stored = m_rightsat;
        break;
    default:
        break;
    }
    bool moved = false;
    // Dragging the left dead edge from -100 to 50 with the centre at 0 pushes the centre to 50;
    // ACTION then hears (2, 50) and (5, 50).
    if (m_leftdead > m_center) {
        m_center = m_leftdead;
        moved = true;
    } else if (m_center > m_rightdead) {
        m_center = m_rightdead;
        moved = true;
    }
    Ihandle* self = m_link ? m_link->self : nullptr;
    CallAction(self, handle, stored);
    if (moved)
        CallAction(self, 5, m_center);
}

namespace {

int SetNaturalSize(Ihandle* self)
{
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    self->naturalwidth = w == 0 ? 128 : w;
    self->naturalheight = h == 0 ? 128 : h;
    return 3;
}

Ihandle* Create(Iclass*, void**)
{
    Ihandle* self = IupUser();
    if (!self)
        return nullptr;
    auto* link = new IupkrJoystickLink;
    link->self = self;
    link->widget = new ZRiupJoystickCalibrator(link);
    iupSetEnv(self, "DATA", reinterpret_cast<const char*>(link));
    return self;
}

void Destroy(Ihandle* self)
{
    IupkrJoystickLink* link = LinkOf(self);
    iupSetEnv(self, "DATA", nullptr);
    if (link) {
        // The widget's deletion may be deferred past this call, so it must lose its pointer to the
        // link freed below.
        link->widget->m_link = nullptr;
        iupkrGameCtlDestroyWidget(self, link->widget);
        delete link;
    }
    self->handle = nullptr;
}

int Map(Ihandle* self, Ihandle* parent)
{
    if (IupkrJoystickLink* link = LinkOf(self))
        iupkrGameCtlMap(self, parent, link->widget);
    return 0;
}

float* FieldOf(ZRiupJoystickCalibrator* w, const char* name)
{
    if (std::strcmp(name, "RAWVALUE") == 0)
        return &w->m_raw;
    if (std::strcmp(name, "CENTER") == 0)
        return &w->m_center;
    if (std::strcmp(name, "LEFTSAT") == 0)
        return &w->m_leftsat;
    if (std::strcmp(name, "RIGHTSAT") == 0)
        return &w->m_rightsat;
    if (std::strcmp(name, "LEFTDEAD") == 0)
        return &w->m_leftdead;
    if (std::strcmp(name, "RIGHTDEAD") == 0)
        return &w->m_rightdead;
    return nullptr;
}

// Known names write the field directly, without clamping or ACTION; text that holds no number
// stores 0.
void SetAttr(Ihandle* self, const char* name, const char* value)
{
    IupkrJoystickLink* link = LinkOf(self);
    float* field = link && name && value ? FieldOf(link->widget, name) : nullptr;
    if (!field) {
        if (name || !self)
            iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    *field = float(std::atof(value));
}

char* GetAttr(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    IupkrJoystickLink* link = LinkOf(self);
    // CENTER and RAWVALUE read back the stored text.
    if (link && std::strcmp(name, "RAWVALUE") != 0 && std::strcmp(name, "CENTER") != 0) {
        if (float* field = FieldOf(link->widget, name)) {
            // Shared by all joystick elements: the next numeric read overwrites it, so callers
            // copy text they want to keep.
            static char s_text[32];
            std::snprintf(s_text, sizeof s_text, "%d", int(*field));
            return s_text;
        }
    }
    return iupCpiDefaultGetAttr(self, name);
}

}  // namespace

void IupJoystickOpen()
{
    iupkrGameCtlClass("joystick",
                      {SetNaturalSize, iupkrGameCtlCurrentSize, iupkrGameCtlPosition, Create, Destroy, GetAttr, SetAttr, Map});
}

Ihandle* IupJoystick() { return IupCreate("joystick"); }
