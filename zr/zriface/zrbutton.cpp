/*
 * Runs a push button: a frame image, an optional text label, overlay images for hover and state,
 * and clicks from mouse, hotkey or focused keys. Style, state, label placement and the input flags
 * are packed into m_stateword and changed by masking. Input reaches the owner as commands: 129 for
 * a press, 130 for a drag, 128 for a click and 176 for a long press timed by Animate. Positions
 * and sizes passed in exclude the glow border that the stored window includes, and PlaceLabel has
 * to run after a change to the geometry, text or font.
 */
#include "zr/zriface/zrbutton.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/textdraw.h"

namespace {

constexpr uint32_t kImageFlags = 0xe8000110u;

void Release(ZRTexture* t)
{
    if (t && g_supervisor)
        g_supervisor->ReleaseTexture(t);
}

// A null or empty name gives no texture. A texture that is returned has to be given back through
// Release.
ZRTexture* Load(const char* name)
{
    return name && name[0] && g_supervisor ? g_supervisor->GetTexture(name, kImageFlags) : nullptr;
}

// For these keys a button that wants long presses waits for the release, or for the timer, before
// it sends a command.
bool IsConfirmPad(int key) { return key == 8032 || key == 7959; }

// tolower is defined only for unsigned char values and EOF, so larger key codes such as 8032 pass
// through unchanged.
int Lower(int c) { return c >= 0 && c < 256 ? tolower(c) : c; }

}  // namespace

ZRButton::ZRButton(const char* text, CmdTarget* owner, ZRWnd* parent, const char* frameImage)
    : ZRWnd(owner, parent, ZRWND_KIND_BUTTON, 1), m_frame(frameImage, this, this)
{
    m_flags = ZRWND_VISIBLE | ZRWND_TABSTOP;
    m_images[0] = Load(frameImage ? frameImage : "images/int_button.tga");
    // SetLabelText does not create a label, so a button that gets its text later must be built
    // with an empty string and not null.
    if (text) {
        m_label = new CTextDraw(this, this);
        m_label->SetFontSize(m_labelheight);
        m_label->SetText(text);
        m_label->SetVisible(1);
    }
}

ZRButton::~ZRButton()
{
    delete m_label;
    m_label = nullptr;
    for (ZRTexture*& t : m_images) {
        Release(t);
        t = nullptr;
    }
    // Otherwise the capture would go on pointing at a destroyed button.
    if (CmdTarget::GetCapture() == this)
        ReleaseCapture();
    StopUpdates();
    ZRfree(m_clicksound);
    m_clicksound = nullptr;
}

// ---- State ----

void ZRButton::SetState(int state)
{
    if (GetState() == state)
        return;
    // Three bits in two's complement, so only -4 to 3 survive: -1 is stored as 7 and read back as
    // -1, while 5 would read back as -3.
    m_stateword = uint16_t((m_stateword & ~(7u << kStateShift)) | ((unsigned(state) & 7u) << kStateShift));
}

int ZRButton::GetState()
{
    const int bits = (m_stateword >> kStateShift) & 7;
    return bits >= 4 ? bits - 8 : bits;
}

// Style 2 can be switched on here but not off; the other styles swap 0 and 1.
void ZRButton::Toggle()
{
    if (Style() == 2)
        SetState(1);
    else
        SetState(1 - GetState());
}

void ZRButton::PlayClickSound()
{
    // No sound name means the default sound, while an empty name makes the button silent.
    const char* name = m_clicksound ? m_clicksound : "androidclick";
    if (!name[0] || !g_supervisor)
        return;
    g_supervisor->PlaySound(name);  // the handle is not kept
}

// ---- Geometry ----

void ZRButton::SetPos(float a, float b)
{
    // The caller gives the corner inside the glow: (100, 50) with a glow of 4 is stored as (96,
    // 46), and GetPos adds the 4 back.
    const float x = a - m_glow, y = b - m_glow;
    if (x == m_x && y == m_y)
        return;
    ZRWnd::SetPos(x, y);
    if (Style() == 0)
        m_frame.SetPos(x, y);
    else
        m_frame.SetPos(x, y + floorf((m_height - m_labelheight) / 2));
    // The button has moved under a resting pointer, so the old hover state no longer holds.
    if (m_mouseover)
        ClearAllMouseOver();
    PlaceLabel();
}

void ZRButton::SetSize(float a, float b)
{
    ZRWnd::SetSize(a + 2 * m_glow, b + 2 * m_glow);
    if (Style() == 0) {
        m_frame.SetSize(a + 2 * m_glow, b + 2 * m_glow);
    } else {
        m_frame.SetSize(m_labelheight, m_labelheight);
        // The square is centred again because its offset depends on the height that has just
        // changed.
        m_frame.SetPos(m_x, m_y + floorf((b + 2 * m_glow - m_labelheight) / 2));
    }
    PlaceLabel();
}

void ZRButton::GetPos(float* x, float* y)
{
    *x = m_x + m_glow;
    *y = m_y + m_glow;
}

void ZRButton::GetSize(float* width, float* height)
{
    *width = m_width - 2 * m_glow;
    *height = m_height - 2 * m_glow;
}

// Reads the position, size, label height, glow and style, so those must be up to date before the
// call. With width 100, text 40 wide and no glow, code 0 puts the text 30 in, and a code other
// than 0 and 1 puts it 60 in, against the right edge.
void ZRButton::PlaceLabel()
{
    if (!m_label)
        return;
    const float L = m_labelheight, g = m_glow;
    const float yc = m_y + (m_height - L) * 0.5f;
    if (Style() != 0) {
        // The text starts one pixel right of the square frame. Style 1 keeps it at the top, the
        // others centre it.
        m_label->SetPos(m_x + L + 1 - 2 * g, Style() == 1 ? m_y : yc);
        return;
    }
    const int bits = (m_stateword >> kPlacementShift) & 15;
    // Four bits in two's complement, so -1 is stored as 15 and comes back as -1.
    const int code = bits >= 8 ? bits - 16 : bits;
    const float tw = m_label->MeasureText(-1);
    if (code == 0) {
        m_label->SetPos(m_x + (m_width - tw) * 0.5f, yc);
    } else if (code == 1) {
        const AFontSelection sel = m_label->GetGlyphSet();
        float tracking = 0;
        // The margin counts widths of "x" (code 120), so it grows with the font; a set that ends
        // before 120 is measured by glyph 127. A margin of 2 with tracking 8 and scale 1 gives 16
        // pixels.
        if (sel.set)
            tracking = float(AFont::GlyphOf(*sel.set, sel.set->lastcode < 120 ? 127 : 'x').tracking);
        m_label->SetPos(m_x + m_labelmargin * tracking * sel.scale + g, yc);
    } else {
        m_label->SetPos(m_x + (m_width - tw) - g, yc);
    }
}

void ZRButton::SetTextAlignment(int code)
{
    m_stateword = uint16_t((m_stateword & ~(15u << kPlacementShift)) | ((unsigned(code) & 15u) << kPlacementShift));
    PlaceLabel();
}

void ZRButton::SetFontSize(float size)
{
    if (m_label) {
        m_label->SetFontSize(size);
        const AFontSelection sel = m_label->GetGlyphSet();
        // Takes the height of the glyph set really chosen, which can differ from the requested
        // size. PlaceLabel centres with it, so it is set first.
        m_labelheight = sel.set ? float(sel.set->size) * sel.scale : size;
        PlaceLabel();
    } else {
        m_labelheight = size;
    }
    if (Style() != 0)
        m_frame.SetSize(m_labelheight, m_labelheight);
}

// Keeps the inner rectangle and grows or shrinks the window around it: inner x 100 and width 50
// with the glow going from 0 to 4 become 96 and 58. m_glow has to change before SetPos and
// SetSize, which apply it.
void ZRButton::SetInset(float border)
{
    const float g = m_glow;
    m_glow = border;
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    SetPos(x + g, y + g);
    SetSize(w - 2 * g, h - 2 * g);
}

void ZRButton::SetTextMargin(float margin)
{
    if (margin == m_labelmargin)
        return;
    m_labelmargin = margin;
    PlaceLabel();
}

void ZRButton::SetHighlightColor(const float* color)
{
    if (m_label)
        m_label->SetHighlightColor(color);
}

void ZRButton::SetFrameCenterUV(const float* rect)
{
    m_frame.SetCenterUV(rect);
    if (m_images[0]) {
        m_frame.m_imagewidth = float(m_images[0]->m_width);
        m_frame.m_imageheight = float(m_images[0]->m_height);
        m_frame.SetSize(m_frame.m_width, m_frame.m_height);
    }
}

void ZRButton::SetFrameUV(const float* rect) { m_frame.SetUV(rect); }

void ZRButton::SetLabelText(const char* text)
{
    if (!m_label)
        return;
    // Null keeps the text and only works out the hotkey highlight again, which attribute 19 uses
    // after a new hotkey.
    if (text)
        m_label->SetText(text);
    m_label->SetHighlightIndex(-1);
    if (m_hotkey >= 0 && m_hotkey < 256) {
        const char* t = m_label->GetText();
        const int hk = tolower(m_hotkey);
        // The first match wins, ignoring case: hotkey "S" in "Reset" highlights index 2. The loop
        // ends at the terminator, so hotkey 0 matches nothing.
        for (int i = 0; t[i]; i++)
            if (tolower(static_cast<unsigned char>(t[i])) == hk) {
                m_label->SetHighlightIndex(i);
                break;
            }
    }
    PlaceLabel();
}

float ZRButton::GetTextWidth() { return m_label ? m_label->MeasureText(-1) : 0.0f; }

void ZRButton::SetTextureAt(int slot, ZRTexture* texture)
{
    if (slot < 0 || slot >= 6)
        return;
    // The new reference is taken before the old one is released, so setting the same texture again
    // cannot drop its last reference.
    if (texture)
        texture->m_refcount++;
    ZRTexture* old = m_images[slot];
    m_images[slot] = texture;
    Release(old);
}

void ZRButton::SetImageAt(int slot, const char* name)
{
    if (slot < 0 || slot >= 6)
        return;
    ZRTexture* old = m_images[slot];
    m_images[slot] = Load(name);
    Release(old);
}

void ZRButton::SetSizeSnap(int on)
{
    if (m_label)
        m_label->SetSizeSnap(on != 0);
}

void ZRButton::SetFont(const char* name)
{
    if (m_label && name) {
        m_label->SetFont(name);
        PlaceLabel();
    }
}

void ZRButton::ApplyStyle(int value)
{
    // Bits 8 to 10 hold the style and the low seven the frame's orientation: 0x201 is style 2 with
    // orientation 1.
    m_stateword = uint16_t((m_stateword & ~kStyleMask) | ((unsigned(value) >> 8) & 7u));
    const int orientation = value & 0x7f;
    if (Style() != 0) {
        if (m_label)
            m_label->SetWordWrap(true);
        m_frame.SetCenterUV(0, 0, 1, 1);
    } else {
        m_frame.SetCenterUV(0.5f, 0.5f, 0.5f, 0.5f);
        if (m_images[0]) {
            m_frame.m_imagewidth = float(m_images[0]->m_width);
            m_frame.m_imageheight = float(m_images[0]->m_height);
            m_frame.SetSize(m_frame.m_width, m_frame.m_height);
        }
    }
    ZRAttrValue o{};
    o.i = orientation;
    m_frame.SetAttr(0, &o);
    // Puts in a state other than 0 so that SetState(0) does not return early as unchanged.
    m_stateword = uint16_t((m_stateword & ~(7u << kStateShift)) | (3u << kStateShift));
    SetState(0);
    // Passing the same inner size back makes SetSize lay out the frame and label for the new
    // style.
    const float x = m_x, y = m_y, w = m_width, h = m_height, g = m_glow;
    SetPos(x + g, y + g);
    SetSize(w - 2 * g, h - 2 * g);
}

// ---- Drawing ----

void ZRButton::Draw(ZRGL* gl)
{
    const float* c = m_clip;
    // Nothing is drawn when the clip rectangle (left, top, right, bottom) is empty or misses the
    // window.
    if (!IsShown() || !gl || m_x >= c[2] || c[0] >= m_x + m_width || m_y >= c[3] || c[0] >= c[2] ||
        c[1] >= m_y + m_height || c[1] >= c[3])
        return;
    const float* frameColour;
    const float* labelColour;
    ZRTexture* base;
    ZRTexture* overlay = nullptr;
    ZRTexture* hover = nullptr;
    bool pushed = false;
    static const float kWhite[4] = {1, 1, 1, 1};
    // Slots 0 to 2 are the normal, pressed and disabled base images, 3 the hover overlay, and 4
    // and 5 the overlay for a non-zero state when enabled and disabled. A missing base falls back
    // to slot 0.
    if (m_flags & ZRWND_DISABLED) {
        frameColour = kWhite;
        labelColour = m_disabledtext;
        base = m_images[2];
        if (GetState() != 0)
            overlay = m_images[5];
    } else {
        const bool hot = m_mouseover || CmdTarget::GetFocus() == this;
        frameColour = hot ? m_hotframe : m_normalframe;
        labelColour = hot ? m_hottext : m_normaltext;
        if (hot)
            hover = m_images[3];
        base = (m_stateword & kPressedLook) ? m_images[1] : m_images[0];
        if (GetState() != 0)
            overlay = m_images[4];
        if (hot && (m_stateword & kHotOffsetOn) && gl->IsEnabled(ZRGL_SCREENPRIMMATERIAL)) {
            gl->PushMatrix();
            gl->TranslateMatrix(gvector(m_hotoffset[0], m_hotoffset[1], m_hotoffset[2]));
            pushed = true;
        }
    }
    if (!base)
        base = m_images[0];
    m_frame.m_material.diffuse = gcolor(frameColour[0], frameColour[1], frameColour[2], frameColour[3]);
    // The label's colour is set at each draw, so a colour given to the label directly does not
    // last.
    if (m_label)
        m_label->SetColor(labelColour);
    m_frame.SetTexture(base);
    m_frame.Draw(gl);
    // Draws the frame again with another image on top, then restores the material flags so the
    // next base draw is not affected.
    auto drawWith = [&](ZRTexture* t, uint32_t flags) {
        m_frame.SetTexture(t);
        const uint32_t saved = m_frame.m_material.flags;
        m_frame.m_material.flags = flags | 12;
        m_frame.Draw(gl);
        m_frame.m_material.flags = saved;
    };
    if (overlay)
        drawWith(overlay, 33);
    if (hover)
        drawWith(hover, 3);
    if (m_label)
        m_label->Draw(gl);
    if (pushed)
        gl->PopMatrix();
    m_frame.SetTexture(base);
}

// ---- Input ----

void ZRButton::StartTimer(unsigned modifiers)
{
    m_modifiers = modifiers;
    // With this modifier bit the press already counts as long, so Animate(0) reports it at once;
    // otherwise the timer starts at 1 and is counted down by dt.
    if (modifiers & 0x1000000u) {
        m_timer = 0;
        m_updating = true;
        Animate(0);
    } else {
        m_timer = 1;
        m_updating = true;
    }
}

int ZRButton::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    if (!(flags & 8))
        return ZRWnd::OnMouseButton(flags, modifiers, x, y);
    // Being disabled, or an event outside the button, cancels the press: a release there sends no
    // click.
    if ((m_flags & ZRWND_DISABLED) || !HitTest(x, y)) {
        if (CmdTarget::GetCapture() == this)
            ReleaseCapture();
        StopUpdates();
        if (m_mouseover)
            ClearAllMouseOver();
        return 1;
    }
    if (flags & 1) {
        // Touch-hover buttons take no capture, which is why the release below accepts the flag in
        // its place.
        if (!(m_flags & kTouchHover))
            SetCapture();
        m_stateword &= uint16_t(~(kDragReported | kLongPressFired));
        m_press[0] = x;
        m_press[1] = y;
        if (m_owner)
            m_owner->OnCommand(m_id, 129, intptr_t(flags), 0, 0);
        if (m_flags & kWantsLongPress)
            StartTimer(modifiers);
        return 1;
    }
    if (CmdTarget::GetCapture() == this || (m_flags & kTouchHover)) {
        SetFocus();
        if (CmdTarget::GetCapture() == this)
            ReleaseCapture();
        StopUpdates();
        // The long press has already sent its command, so this release must not count as a click
        // too.
        if (m_stateword & kLongPressFired) {
            m_stateword &= uint16_t(~kLongPressFired);
            return 1;
        }
        PlayClickSound();
        // Toggled before the command goes out, so the owner's handler reads the new state.
        Toggle();
        if (m_owner)
            m_owner->OnCommand(m_id, 128, intptr_t(flags), 0, 0);
    }
    return 1;
}

int ZRButton::OnMouseMove(unsigned, float x, float y)
{
    // Reported once per press, after moving more than 5 on either axis: from x 100, 105 is not yet
    // a drag and 106 is.
    if (!(m_stateword & kDragReported) && CmdTarget::GetCapture() == this &&
        (fabsf(x - m_press[0]) > 5 || fabsf(y - m_press[1]) > 5)) {
        m_stateword |= kDragReported;
        if (m_owner)
            m_owner->OnCommand(m_id, 130, 0, 0, 0);
    }
    return 0;
}

void ZRButton::OnMouseEnter()
{
    ZRWnd::OnMouseEnter();
    // Coming back during a captured press shows the pressed image again, which leaving had
    // removed.
    if (CmdTarget::GetCapture() == this)
        m_stateword |= kPressedLook;
}

void ZRButton::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    m_stateword &= uint16_t(~kPressedLook);
}

int ZRButton::OnKey(int key, int down, unsigned modifiers)
{
    const bool enabled = !(m_flags & ZRWND_DISABLED) && IsShown();
    const bool focused = CmdTarget::GetFocus() == this;
    // The hotkey works without focus and ignores case; 0 means there is none.
    const bool hot = m_hotkey != 0 && (key == m_hotkey || Lower(key) == Lower(m_hotkey));
    const bool confirm = focused && (key == 32 || key == 13 || IsConfirmPad(key));
    if (down && (hot || confirm) && enabled) {
        PlayClickSound();
        if (!(Style() == 2 && GetState() != 0))
            SetState(1 - GetState());
        if (CmdTarget::GetCapture() == this)
            ReleaseCapture();
        StopUpdates();
        SetFocus();
        m_stateword &= uint16_t(~kLongPressFired);
        // The command waits here: a release in time sends 128, and holding until the timer runs
        // out sends 176.
        if (IsConfirmPad(key) && (m_flags & kWantsLongPress)) {
            StartTimer(modifiers);
        } else if (m_owner) {
            m_owner->OnCommand(m_id, 128, key, 0, 0);
        }
        return 1;
    }
    if (!down && IsConfirmPad(key) && enabled && focused && (m_flags & kWantsLongPress)) {
        if (CmdTarget::GetCapture() == this)
            ReleaseCapture();
        // Read before StopUpdates, so the answer does not depend on what that call resets.
        const bool timing = m_timer > 0;
        StopUpdates();
        if ((m_stateword & kLongPressFired) || !timing) {
            m_stateword &= uint16_t(~kLongPressFired);
        } else {
            PlayClickSound();
            Toggle();
            if (m_owner)
                m_owner->OnCommand(m_id, 128, key, 0, 0);
        }
    }
    return ZRWnd::OnKey(key, down, modifiers);
}

void ZRButton::Animate(float dt)
{
    if (m_updating) {
        if (m_timer > 0)
            m_timer -= dt;
        // The fired flag limits this to one report per hold. With steps of 0.4 the timer goes 0.6,
        // 0.2, -0.2 and the third step reports.
        if (!(m_stateword & kLongPressFired) && !(m_timer > 0)) {
            m_stateword |= kLongPressFired;
            PlayClickSound();
            if (m_owner)
                m_owner->OnCommand(m_id, 176, intptr_t(m_modifiers | 0x1000000u), 0, 0);
        }
    }
    ZRWnd::Animate(dt);
}

// ---- Attributes ----

void ZRButton::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        ApplyStyle(value->i);
        break;
    case 5:
        if (value->p) {
            memcpy(m_hottext, value->p, sizeof m_hottext);
            memcpy(m_normaltext, value->p, sizeof m_normaltext);
        }
        break;
    case 6:
        if (value->p) {
            memcpy(m_normalframe, value->p, sizeof m_normalframe);
            // The hot frame colour follows the normal one until attribute 63 sets its own.
            if (!(m_stateword & kHotFrameColourSet))
                memcpy(m_hotframe, value->p, sizeof m_hotframe);
        }
        break;
    case 7:
    case 9:
        SetLabelText(static_cast<const char*>(value->p));
        break;
    case 13: case 14: case 15: case 16: case 17: case 18:
        SetImageAt(id - 13, static_cast<const char*>(value->p));
        break;
    case 19:
        ZRWnd::SetAttr(19, value);
        SetLabelText(nullptr);
        break;
    case 25:
        SetState(value->i);
        break;
    case 28:
        SetFontSize(value->f);
        break;
    case 29:
        SetFont(static_cast<const char*>(value->p));
        break;
    case 55:
        ZRfree(m_clicksound);
        m_clicksound = value->p ? ZRstrdup(static_cast<const char*>(value->p)) : nullptr;
        break;
    case 61:
        if (value->p) {
            memcpy(m_hotoffset, value->p, sizeof m_hotoffset);
            // The flag is not cleared by a later zero offset, which then moves the button by
            // nothing.
            if (m_hotoffset[0] != 0 || m_hotoffset[1] != 0 || m_hotoffset[2] != 0)
                m_stateword |= kHotOffsetOn;
        }
        break;
    case 62:
        if (value->p)
            SetHighlightColor(static_cast<const float*>(value->p));
        break;
    case 63:
        if (value->p) {
            memcpy(m_hotframe, value->p, sizeof m_hotframe);
            m_stateword |= kHotFrameColourSet;
        }
        break;
    case 69:
    case 71:
        m_frame.SetAttr(id, value);
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRButton::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        // The style is returned in the bits ApplyStyle reads it from, so style 2 gives 512; the
        // orientation is not included.
        value->i = (Style() << 8) + ((m_frame.m_material.textures[0] && Style() == 0) ? 128 : 0);
        return ZRATTR_INT;
    case 5:
        value->p = m_hottext;
        return ZRATTR_POINTER;
    case 6:
        return m_frame.GetAttr(6, value);
    case 7:
        // The pointer belongs to the label and holds only until its text changes.
        value->p = m_label ? m_label->GetText() : "";
        return ZRATTR_STRING;
    case 25:
        value->i = GetState();
        return ZRATTR_INT;
    case 55:
        value->p = m_clicksound;
        return ZRATTR_STRING;
    default:
        return ZRWnd::GetAttr(id, value);
    }
}
