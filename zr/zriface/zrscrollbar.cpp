/*
 * Turns a range, a page and a position into a thumb on a track, and mouse, key and pan input into
 * commands to the owner. Layout fixes the track, ComputeFraction and PlaceThumb derive the thumb
 * from it, and the quad builders cut the result against m_clip for Draw. The input handlers leave
 * m_pos alone: they send a code, and the thumb follows when the owner answers with SetScrollPos.
 * Animate repeats a held arrow and runs the glide after a pan, from the m_state and m_velocity the
 * handlers left.
 */
#include "zr/zriface/zrscrollbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"

float ScrollBarThickness = 16;

namespace {

// Indexed like m_materials: the constructor loads entry i into material i, so both orders must
// stay the same.
const char* const kSkinImages[ZRScrollBar::kMaterials] = {
    "scrollbar_background.png",    "scrollbar_button_up.png",     "scrollbar_button_down.png",
    "scrollbar_button.png",        "scrollbar_button_up_sel.png", "scrollbar_button_down_sel.png",
};

ZRTexture* Load(const char* name)
{
    return (g_supervisor && name && name[0]) ? g_supervisor->GetTexture(name, ZRScrollBar::kTextureFlags) : nullptr;
}

void Release(ZRTexture* t)
{
    if (t && g_supervisor)
        g_supervisor->ReleaseTexture(t);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr float kCap = 8;
constexpr float kRepeatDelay = 0.38f;
constexpr float kRepeatStep = 0.05f;
constexpr float kGlideStep = 1.0f / 30.0f;

}  // namespace

ZRScrollBar::ZRScrollBar(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_SCROLLBAR, 0)
{
    m_flags = ZRWND_VISIBLE | ZRWND_TABSTOP;
    char skin[900] = "images/station/";
    // The buffer already holds the default folder, which stays in use when g_iniFuncs is null.
    if (g_iniFuncs)
        g_iniFuncs->GetString("Kestrune", "skin", "images/station/", skin, sizeof skin - 1, "config.ini");
    for (int i = 0; i < kMaterials; i++) {
        ZRMaterial& m = m_materials[i];
        m.diffuse = gcolor(1, 1, 1, 1);
        m.ambient = gcolor(0, 0, 0, 0);
        m.specular = gcolor(0, 0, 0, 0);
        m.objectcolor = gcolor(0, 0, 0, 0);
        m.flags = 45;
        m.refcount = 0;
        // The file name is appended directly, so a configured folder has to end in a slash.
        m.textures[0] = Load((std::string(skin) + kSkinImages[i]).c_str());
    }
    for (int q = 0; q < kQuads; q++) {
        ZRPrimitive& p = m_quads[q];
        p = ZRPrimitive{};
        p.type = ZRPRIM_TRISTRIP;
        p.flags = ZRPRIM_SCREENPIXELS;
        p.numitems = 4;
        p.positions = m_positions[q];
        p.texcoords = m_texcoords[q];
        // The arrow quads get no material here because Draw picks one by hover and focus.
        if (q <= kTrackEnd)
            p.material = &m_materials[kBackground];
        else if (q >= kThumbStart)
            p.material = &m_materials[kThumb];
    }
}

ZRScrollBar::~ZRScrollBar()
{
    for (ZRMaterial& m : m_materials) {
        Release(m.textures[0]);
        m.textures[0] = nullptr;
    }
    m_updating = false;
    // A held arrow has captured the mouse. The capture is given up only if it still belongs to
    // this bar, so that another window keeps its own.
    if (m_state == 2 || m_state == 3) {
        m_state = 0;
        if (GetCapture() == this)
            ReleaseCapture();
    }
}

void ZRScrollBar::Send(int code, intptr_t value)
{
    if (m_owner)
        m_owner->OnCommand(m_id, code, value, 0, 0);
}

// Positions travel as the float x; the value holds them truncated.
void ZRScrollBar::SendPosition(int code, float position)
{
    // A position of 12.75 arrives as value 12 and x 12.75, so an owner that needs the fraction
    // reads x.
    if (m_owner)
        m_owner->OnCommand(m_id, code, intptr_t(position), position, 0);
}

// The thumb's share of the track: page 50 in a range of 0 to 200 gives 0.25. An empty range gives
// exactly 1, which the other methods test for as nothing to scroll.
void ZRScrollBar::ComputeFraction() { m_fraction = m_max == m_min ? 1.0f : m_page / (m_max - m_min); }

// Puts the position back to the minimum, so a caller that wants to keep its place calls
// SetScrollPos afterwards. A page that is zero, negative or above the maximum becomes the maximum:
// range 0 to 100 with page 0 gives a thumb that fills the track.
void ZRScrollBar::SetRange(float minimum, float maximum, float page)
{
    if (maximum < minimum) {
        LogPrintf("ZRScrollBar: maximum %g below minimum %g, raised to the minimum\n", double(maximum),
                  double(minimum));
        maximum = minimum;
    }
    m_min = minimum;
    m_max = maximum;
    m_page = page;
    if (m_page > m_max || m_page <= 0)
        m_page = m_max;
    ComputeFraction();
    m_pos = m_min;
    PlaceThumb();
    BuildThumbQuads();
}

// Sends no command, so the owner can call it from its handler of 137 without setting off another
// one.
void ZRScrollBar::SetScrollPos(float position)
{
    m_pos = Clamp(position, m_min, m_max);
    PlaceThumb();
    BuildThumbQuads();
}

void ZRScrollBar::PlaceThumb()
{
    // The factor 1 - m_fraction makes the thumb's end meet the track's end at the maximum. With
    // range 0 to 200, fraction 0.25 and a track of 160 the thumb is 40 long; position 100 gives
    // offset 60 and position 200 gives 120. The test for 1 also keeps an empty range from dividing
    // by zero.
    const float offset = m_fraction == 1.0f ? 0.0f : (m_pos - m_min) * (1 - m_fraction) * m_tracklength / (m_max - m_min);
    m_thumbstart = m_trackstart + offset;
    m_thumbend = m_thumbstart + m_fraction * m_tracklength;
}

// Expects the window's own rectangle: the quad builders read m_x, m_y, m_width and m_height
// directly, so other arguments would part the track from its quads. A square bar counts as
// horizontal.
void ZRScrollBar::Layout(float x, float y, float width, float height)
{
    m_horizontal = width < height ? 0 : 1;
    const float length = m_horizontal ? width : height;
    const float thickness = m_horizontal ? height : width;
    const float s = m_horizontal ? x : y;
    if (m_noarrows) {
        m_trackstart = s;
        m_trackend = s + length;
        m_tracklength = length;
    } else {
        m_trackstart = s + thickness;
        m_trackend = s + length - thickness;
        m_tracklength = length - 2 * thickness;
        // When the square arrows leave less track than one thickness, arrows and track take a
        // third each: length 40 and thickness 16 would leave 8, so each gets about 13.3.
        if (thickness > m_tracklength) {
            m_tracklength = length / 3;
            m_trackstart = s + length / 3;
            m_trackend = s + length - length / 3;
        }
    }
    BuildTrackQuads();
    ComputeFraction();
    m_pos = Clamp(m_pos, m_min, m_max);
    PlaceThumb();
    BuildThumbQuads();
}

// The start and end run along the bar, v0 and v1 along the image. Equal v values, as the middle
// pieces pass, stretch a single line of the image over the whole piece.
void ZRScrollBar::BuildQuad(int quad, float start, float end, float v0, float v1)
{
    float* pos = m_positions[quad];
    float* tc = m_texcoords[quad];
    for (int i = 0; i < 4; i++)
        pos[3 * i + 2] = 0;
    if (!m_horizontal) {
        ClipImageQuad(m_x, start, m_x + m_width, end, 0, v0, 1, v1, 0, m_clip, pos, tc);
        return;
    }
    // Drawn transposed: along the bar is the texture's v, across (from the top) its u.
    const float clip[4] = {m_clip[1], m_clip[0], m_clip[3], m_clip[2]};
    // Rectangle and clip both go in with x and y exchanged, so the cut happens in one common
    // space; the loop below then swaps each vertex back to screen axes.
    ClipImageQuad(m_y, start, m_y + m_height, end, 0, v0, 1, v1, 0, clip, pos, tc);
    for (int i = 0; i < 4; i++)
        std::swap(pos[3 * i], pos[3 * i + 1]);
}

// Needs m_trackstart and m_trackend from Layout. Without arrows these are the bar's ends, so the
// arrow quads have no length, and Draw leaves them out.
void ZRScrollBar::BuildTrackQuads()
{
    const float s = m_horizontal ? m_x : m_y;
    const float e = s + (m_horizontal ? m_width : m_height);
    BuildQuad(kTrackStart, s, s + kCap, 0, 0.5f);
    BuildQuad(kTrackMiddle, s + kCap, e - kCap, 0.5f, 0.5f);
    BuildQuad(kTrackEnd, e - kCap, e, 0.5f, 1);
    BuildQuad(kArrowFirst, s, m_trackstart, 0, 1);
    BuildQuad(kArrowSecond, m_trackend, e, 0, 1);
}

void ZRScrollBar::BuildThumbQuads()
{
    const float len = m_thumbend - m_thumbstart;
    // Below 16 pixels the two caps share the thumb and the middle is empty: a length of 10 gives
    // caps of 5, which would otherwise overlap.
    const float cap = len < 2 * kCap ? len / 2 : kCap;
    BuildQuad(kThumbStart, m_thumbstart, m_thumbstart + cap, 0, 0.5f);
    BuildQuad(kThumbMiddle, m_thumbstart + cap, m_thumbend - cap, 0.5f, 0.5f);
    BuildQuad(kThumbEnd, m_thumbend - cap, m_thumbend, 0.5f, 1);
}

void ZRScrollBar::UpdateClipRects()
{
    // The clip rectangle first, so that the quads are cut against the new one.
    ZRWnd::UpdateClipRects();
    BuildThumbQuads();
    BuildTrackQuads();
}

void ZRScrollBar::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Layout(m_x, m_y, m_width, m_height);
}

void ZRScrollBar::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    Layout(m_x, m_y, m_width, m_height);
}

void ZRScrollBar::Draw(ZRGL* gl)
{
    if (m_clip[1] >= m_clip[3] || m_clip[0] >= m_clip[2])
        return;
    if (!IsShown())
        return;
    auto quad = [&](int q, ZRMaterial* material) {
        ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(material) : material;
        gl->SetMaterial(m);
        m_quads[q].material = material;
        gl->RenderPrimitive(&m_quads[q], 1);
    };
    for (int q = kTrackStart; q <= kTrackEnd; q++)
        quad(q, &m_materials[kBackground]);
    if (!m_noarrows) {
        int first = kFirst, second = kSecond;
        // A hovered arrow is highlighted alone, even when the bar has the focus; focus by itself
        // highlights both.
        if (m_hover == 1) {
            first = kFirstSel;
        } else if (m_hover == 2) {
            second = kSecondSel;
        } else if (GetFocus() == this) {
            first = kFirstSel;
            second = kSecondSel;
        }
        quad(kArrowFirst, &m_materials[first]);
        quad(kArrowSecond, &m_materials[second]);
    }
    for (int q = kThumbStart; q <= kThumbEnd; q++)
        quad(q, &m_materials[kThumb]);
}

void ZRScrollBar::SetImage(int material, const char* name)
{
    ZRTexture* old = m_materials[material].textures[0];
    m_materials[material].textures[0] = Load(name);
    Release(old);
}

void ZRScrollBar::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        m_noarrows = value->i;
        Layout(m_x, m_y, m_width, m_height);
        return;
    case 10:
        SetScrollPos(float(value->i));
        return;
    case 11:
        // Attributes 11, 12 and 26 go through SetRange and so reset the position; set 10 after
        // them.
        SetRange(float(value->i), m_max, m_page);
        return;
    case 12:
        SetRange(m_min, float(value->i), m_page);
        return;
    case 26:
        SetRange(m_min, m_max, value->f);
        return;
    case 32:
    case 42:
        SetImage(kFirst, static_cast<const char*>(value->p));
        return;
    case 35:
    case 45:
        SetImage(kFirstSel, static_cast<const char*>(value->p));
        return;
    case 37:
    case 47:
        SetImage(kSecond, static_cast<const char*>(value->p));
        return;
    case 40:
    case 50:
        SetImage(kSecondSel, static_cast<const char*>(value->p));
        return;
    case 52:
        SetImage(kBackground, static_cast<const char*>(value->p));
        return;
    case 53:
        SetImage(kThumb, static_cast<const char*>(value->p));
        return;
    case 71:
        for (ZRMaterial& m : m_materials)
            m.flags = uint32_t(value->i) | 12u;
        return;
    default:
        ZRWnd::SetAttr(id, value);
    }
}

int ZRScrollBar::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        value->i = m_noarrows;
        return ZRATTR_INT;
    case 10:
        value->i = int32_t(m_pos);
        return ZRATTR_INT;
    case 11:
        value->i = int32_t(m_min);
        return ZRATTR_INT;
    case 12:
        value->i = int32_t(m_max);
        return ZRATTR_INT;
    case 26:
        value->f = m_page;
        return ZRATTR_FLOAT;
    case 56:
        value->i = m_width > m_height ? 3 : 1;
        return ZRATTR_INT;
    case 71:
        value->i = int32_t(m_materials[kBackground].flags);
        return ZRATTR_INT;
    default:
        return ZRWnd::GetAttr(id, value);
    }
}

// Moves m_state between 0 (idle), 1 (thumb dragged), 2 (first arrow held) and 3 (second arrow
// held). Each state but 0 holds the mouse capture, so that the release arrives here even when the
// pointer has left the bar.
int ZRScrollBar::OnMouseButton(unsigned flags, unsigned, float x, float y)
{
    if (!(flags & 8))
        return 0;
    const float c = AxisOf(x, y);
    if (!(flags & 1)) {
        if (m_state == 2 || m_state == 3) {
            m_state = 0;
            ReleaseCapture();
            m_updating = false;
        } else if (m_state == 1) {
            m_state = 0;
            ReleaseCapture();
            // Ends a drag with m_pos as it stands, not with a position worked out from the release
            // point.
            SendPosition(138, m_pos);
        }
        return 1;
    }
    if ((m_flags & ZRWND_DISABLED) || !HitTest(x, y)) {
        ReleaseCapture();
        return 1;
    }
    // Presses with 0x80 or 0x40 send the same codes as a press on the track before or after the
    // thumb, wherever on the bar they land.
    if (flags & 0x80) {
        Send(133, 0);
        return 1;
    }
    if (flags & 0x40) {
        Send(134, 0);
        return 1;
    }
    if (c <= m_trackstart || c > m_trackend) {
        const bool first = c <= m_trackstart;
        // The first step goes out at once; further ones come from Animate while the arrow stays
        // held.
        Send(first ? 131 : 132, 0);
        m_updating = true;
        SetCapture();
        m_repeattimer = 0;
        m_state = first ? 2 : 3;
    } else if (c < m_thumbstart) {
        Send(133, 0);
    } else if (c > m_thumbend) {
        Send(134, 0);
    } else {
        SetCapture();
        m_state = 1;
        m_draganchor = c;
        m_dragstartpos = m_pos;
    }
    return 1;
}

int ZRScrollBar::OnMouseMove(unsigned, float x, float y)
{
    const float c = AxisOf(x, y);
    if (m_state == 1 && m_fraction != 1.0f) {
        // The pointer's way as a share of the thumb's free travel: track 160 and thumb 40 leave
        // 120, so 30 pixels are 0.25, or 50 in a range of 0 to 200. It is measured from the press,
        // so a pointer that overshoots the end and returns meets the thumb where it gripped it. A
        // fraction of 1 leaves no travel to divide by and is kept out above.
        const float t = (c - m_draganchor) / (m_tracklength - (m_thumbend - m_thumbstart));
        SendPosition(137, Clamp(m_dragstartpos + (m_max - m_min) * t, m_min, m_max));
        return 1;
    }
    m_hover = c <= m_trackstart ? 1.0f : (c > m_trackend ? 2.0f : 0.0f);
    return 0;
}

void ZRScrollBar::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    m_hover = 0;
}

int ZRScrollBar::OnKey(int key, int down, unsigned modifiers)
{
    if (!down)
        return ZRWnd::OnKey(key, down, modifiers);
    int code = 0;
    switch (key) {
    case 3841: code = 135; break;
    case 3844: code = 136; break;
    case 3851: code = 133; break;
    case 3852: code = 134; break;
    // This key pair and the next act only on a horizontal bar, the two after them only on a
    // vertical one. Otherwise the code stays 0 and the key goes to ZRWnd.
    case 3868: case 7957: code = m_horizontal ? 131 : 0; break;
    case 3869: case 7958: code = m_horizontal ? 132 : 0; break;
    case 3870: case 7955: code = m_horizontal ? 0 : 131; break;
    case 3871: case 7956: code = m_horizontal ? 0 : 132; break;
    default: break;
    }
    if (!code)
        return ZRWnd::OnKey(key, down, modifiers);
    Send(code, intptr_t(modifiers));
    return 1;
}

int ZRScrollBar::OnCommand(uint64_t id, int code, intptr_t value, float vx, float vy)
{
    // The pointer position arrives through value (two floats), the velocity as x, y.
    const float* point = reinterpret_cast<const float*>(value);
    switch (code) {
    case 139:
        m_dragstartpos = m_pos;
        if (point)
            m_pananchor = AxisOf(point[0], point[1]);
        return 0;
    case 140:
    case 141: {
        if (m_fraction == 1.0f || !point)
            return 0;
        const float p = AxisOf(point[0], point[1]);
        const float L = m_horizontal ? m_width : m_height;
        // Position units per pixel of pan: length 100, maximum 300 and page 100 give 4/3, so 30
        // pixels move 40 units. The position rises as the pointer moves towards smaller
        // coordinates.
        const float m = ((L + m_max) / m_max) * m_page / L;
        float t = (m_pananchor - p) * m + m_dragstartpos;
        // At a limit the pan is anchored anew at the pointer, so turning back moves the content at
        // once instead of first undoing the overshoot.
        if (t < m_min || t > m_max) {
            t = t < m_min ? m_min : m_max;
            m_dragstartpos = t;
            m_pananchor = p;
        }
        SendPosition(137, t);
        const float v = m * AxisOf(vx, vy);
        if (code == 141 && v != 0) {
            // The sign is turned as for the pan itself, so the glide goes on in the same
            // direction. A v of 0.5 gives -50, and 6 is held to -400.
            m_velocity = Clamp(v * -100.0f, -400.0f, 400.0f);
            m_glidetime = 0;
            m_updating = true;
        }
        return 0;
    }
    case 142:
    case 143:
    case 144:
        return ZRWnd::OnCommand(id, code, value, vx, vy);
    default:
        return 0;
    }
    return 0;
}

void ZRScrollBar::Animate(float dt)
{
    // A glide takes precedence: while it runs, the arrow repeat below is not reached.
    if (m_velocity != 0) {
        m_glidetime += dt;
        if (m_glidetime >= kGlideStep) {
            m_glidetime -= kGlideStep;
            // A fifth is lost per thirtieth of a second, at most once per call. From 50 it takes
            // 28 such steps to fall below 0.1, where the glide stops.
            m_velocity *= 0.8f;
        }
        if (m_velocity > -0.1f && m_velocity < 0.1f) {
            m_velocity = 0;
            m_glidetime = 0;
            m_updating = false;
            return;
        }
        // Unlike a drag, the glide stores the position itself, so the next step builds on it; the
        // thumb is still redrawn only through SetScrollPos.
        m_pos = Clamp(m_pos + m_velocity, m_min, m_max);
        SendPosition(137, m_pos);
        return;
    }
    m_repeattimer += dt;
    if (m_repeattimer >= kRepeatDelay) {
        // Subtracting the step instead of clearing the timer gives a long first wait and short
        // ones after it: 0.38 falls to 0.33, so the next repeat is due 0.05 seconds later.
        m_repeattimer -= kRepeatStep;
        if (m_state == 3)
            Send(132, 0);
        else if (m_state == 2)
            Send(131, 0);
    }
}
