/*
 * Edits a byte string and keeps the caret, the visible part, the text drawer and the scroll bar in
 * step with it. OnChar takes typed bytes and clipboard controls, OnKey takes navigation and
 * deletion, and both finish in UpdateView once the text or caret may have changed. UpdateView
 * brings the caret into view: one-line mode moves m_firstvisible and shows the rest through
 * ShowOneLine, multi-line mode shows the whole buffer and slides the drawer through ApplyOffset.
 * UpdateScrollBar measures the drawer, so the drawer must hold the current text at its current
 * width first. The editing code relies on a null-terminated m_buffer and on 0 <= m_caret <=
 * m_length <= m_capacity.
 */
#include "zr/zriface/zredit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrscrollbar.h"

namespace {

enum : int {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEscape = 27,
    kKeyHome = 3841,
    kKeyEnd = 3844,
    kKeyDelete = 3846,
    kKeyPageUp = 3851,
    kKeyPageDown = 3852,
    kKeyLeft = 3868,
    kKeyRight = 3869,
    kKeyUp = 3870,
    kKeyDown = 3871,
    kKeyDPadUp = 7955,
    kKeyDPadDown = 7956,
};

// Keys a focused edit leaves to its parent: F1-F12, the D-pad, the second confirm code and
// the game-pad buttons.
bool PassesOn(int key)
{
    // OnKey asks this last, after its own cases. The D-pad codes 7955 and 7956 therefore still
    // scroll a read-only edit that has a scroll bar, and go to the base handler otherwise.
    switch (key) {
    case 3962: case 3960: case 3939: case 3958: case 3936: case 3937:
    case 3938: case 3940: case 3941: case 3949: case 3943: case 3951:
    case 7955: case 7956: case 7957: case 7958: case 7959:
    case 8032: case 8033: case 8035: case 8036: case 8038: case 8039: case 8042: case 8043:
        return true;
    default:
        return false;
    }
}

// Copied in place of a password: a fixed 12 characters, so the clipboard carries neither the text
// nor its length.
const char kPasswordCopy[] = "************";

}  // namespace

// Bytes 32-127 and tab pass unchanged, and carriage return becomes line feed. Bytes with no entry
// become '?', so the result is one byte for one byte and callers need no length change.
unsigned char ZREdit::Fold(unsigned char ch)
{
    if (ch >= 32 && ch <= 127)
        return ch;
    if (ch == 9)
        return 9;
    if (ch == 13)
        return 10;
    static const char kLow[] = "AACENOUaaaaaaceeeeiiiinooooouuuu";  // 128-159
    static const char kAO[] = "AAO";                                // 203-205
    static const char kMid[] = "AEAEEIIIIOO";                       // 229-239
    static const char kOU[] = "OUUU";                               // 241-244
    // The table starts at byte 128, so byte 138 reads kLow[10], which is 'a'. A table must keep
    // exactly as many letters as its range has bytes, here 32.
    if (ch >= 128 && ch <= 159)
        return uint8_t(kLow[ch - 128]);
    if (ch >= 203 && ch <= 205)
        return uint8_t(kAO[ch - 203]);
    if (ch >= 229 && ch <= 239)
        return uint8_t(kMid[ch - 229]);
    if (ch >= 241 && ch <= 244)
        return uint8_t(kOU[ch - 241]);
    switch (ch) {
    case 216: return 'y';
    case 217: return 'Y';
    case 210: case 211: return '"';
    case 212: case 213: return '`';
    case 218: return '/';
    case 226: return ',';
    default: return '?';
    }
}

// The edit starts as an empty, one-line, writable field. The scroll bar and its background do not
// exist until SetMultiLine creates them, so other methods test m_scrollbar first.
ZREdit::ZREdit(const char* caption, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_EDIT, 1),
      m_frame(nullptr, nullptr, this),
      m_textarea(nullptr, this, ZRWND_KIND_SEGMENTED),
      m_scrollbarthickness(ScrollBarThickness)
{
    m_flags = 0x29;
    m_caretmaterial = ZRMaterial{};
    m_caretmaterial.diffuse = gcolor(1, 1, 1, 1);
    m_caretmaterial.ambient = gcolor(0, 0, 0, 0);
    m_caretmaterial.specular = gcolor(0, 0, 0, 0);
    m_caretmaterial.objectcolor = gcolor(0, 0, 0, 0);
    m_caretmaterial.flags = 12;
    m_caretmaterial.refcount = 0;
    // The primitive points at the material and vertices inside this object, so Draw just rewrites
    // m_caretvertices. A bytewise copy of the edit would keep pointing into the original.
    m_caretprim.material = &m_caretmaterial;
    m_caretprim.type = ZRPRIM_LINES;
    m_caretprim.flags = ZRPRIM_SCREENPIXELS;
    m_caretprim.numitems = 2;
    m_caretprim.positions = m_caretvertices;

    m_frame.SetCenterUV(0.5f, 0.5f, 0.5f, 0.5f);
    m_frame.m_material.flags = 3 | 12;
    m_frame.m_material.diffuse = gcolor(m_normalcolor[0], m_normalcolor[1], m_normalcolor[2], m_normalcolor[3]);
    m_textarea.m_flags = ZRWND_VISIBLE;

    // The drawer is a child of m_textarea, not of the edit itself. Layout keeps the area fixed
    // while the drawer slides inside it.
    m_text = new CTextDraw(nullptr, &m_textarea);
    m_text->SetText("");
    m_text->SetFontSize(16);
    if (caption) {
        m_caption = new CTextDraw(nullptr, this);
        m_caption->SetText(caption);
        m_caption->SetFontSize(16);
    }
    // The extra byte holds the terminator when the text fills the capacity. calloc makes the
    // buffer a valid empty string from the start.
    m_buffer = static_cast<char*>(calloc(size_t(m_capacity) + 1, 1));
    for (ZR2DLine*& l : m_lines) {
        l = new ZR2DLine(0, nullptr, this);
        l->m_material.diffuse = gcolor(42.0f / 255, 78.0f / 255, 85.0f / 255, 1);
    }
}

ZREdit::~ZREdit()
{
    delete m_scrollbar;
    m_scrollbar = nullptr;
    delete m_scrollbg;
    m_scrollbg = nullptr;
    for (ZR2DLine*& l : m_lines) {
        delete l;
        l = nullptr;
    }
    // Deleted here because its parent, the member m_textarea, is destroyed only after this body
    // ends.
    delete m_text;
    m_text = nullptr;
    delete m_caption;
    m_caption = nullptr;
    free(m_buffer);
    m_buffer = nullptr;
    // SetFocus turned character capture on. An edit destroyed while focused has to turn it off
    // again, as OnLoseFocus would.
    if (HasFocus()) {
        if (ZRGL* gl = Renderer())
            gl->CaptureChar(0);
    }
}

ZRGL* ZREdit::Renderer() const { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

bool ZREdit::HasFocus() const { return GetFocus() == static_cast<const CmdTarget*>(this); }

float ZREdit::CaptionWidth() { return m_caption ? m_caption->MeasureText(-1) : 0.0f; }

void ZREdit::ShowColor(const float* c) { m_frame.m_material.diffuse = gcolor(c[0], c[1], c[2], c[3]); }

// ---- text ----

void ZREdit::SetText(const char* text)
{
    if (!text)
        text = "";
    // Text beyond the capacity is cut off. With room for 160, a 200-byte string keeps its first
    // 160 bytes and the caret lands at 160.
    const size_t n = strnlen(text, size_t(m_capacity));
    memcpy(m_buffer, text, n);
    m_buffer[n] = 0;
    m_firstvisible = 0;
    m_length = int64_t(n);
    m_caret = int32_t(n);
    UpdateView();
    UpdateScrollBar();
}

// Adds as much as fits at the end and leaves the caret where it is.
void ZREdit::AppendText(const char* text)
{
    if (!text)
        return;
    const size_t have = strlen(m_buffer);
    const size_t room = size_t(m_capacity) > have ? size_t(m_capacity) - have : 0;
    const size_t n = strnlen(text, room);
    memcpy(m_buffer + have, text, n);
    m_buffer[have + n] = 0;
    m_length = int64_t(have + n);
    // UpdateView is avoided here because it would scroll to the caret. Updating just the bar keeps
    // the reader's scroll position while text is added below.
    if (m_multiline) {
        m_text->SetText(m_buffer);
        UpdateScrollBar();
    } else {
        UpdateView();
    }
}

// Inserts at the caret until the capacity is reached; the rest is dropped. Bytes go in as they
// are, without the folding that InsertChar does.
void ZREdit::InsertText(const char* text)
{
    if (!text)
        return;
    size_t have = strlen(m_buffer);
    size_t room = size_t(m_capacity) > have ? size_t(m_capacity) - have : 0;
    for (const char* p = text; *p && room > 0; p++) {
        // Dropping carriage returns turns a CR LF pair into the single line feed used as the line
        // break in the buffer.
        if (*p == 13)
            continue;
        // The count includes the terminator. With "abc" and the caret at 1, three bytes move ('b',
        // 'c' and the null), opening a gap at index 1.
        memmove(m_buffer + m_caret + 1, m_buffer + m_caret, have - size_t(m_caret) + 1);
        m_buffer[m_caret++] = *p;
        have++;
        room--;
    }
    m_length = int64_t(have);
    UpdateView();
    UpdateScrollBar();
}

// A position outside 0..m_length means the end, so -1 and an overlong value act alike.
void ZREdit::SetCaretPos(int pos)
{
    if (pos < 0 || pos > m_length)
        pos = int(m_length);
    m_caret = pos;
    UpdateView();
}

void ZREdit::InsertChar(int ch)
{
    unsigned char c = uint8_t(ch);
    if (c < 32 || c > 127)
        c = Fold(c);
    // A full buffer ignores the character silently: neither the caret nor the length changes, and
    // the owner is not told.
    if (m_caret == m_capacity || m_length >= m_capacity)
        return;
    memmove(m_buffer + m_caret + 1, m_buffer + m_caret, size_t(m_length - m_caret) + 1);
    m_buffer[m_caret] = char(c);
    m_caret++;
    m_length++;
}

// Replaces the buffer, so pointers obtained earlier from GetBuffer or attribute 9 become invalid.
// A negative capacity counts as 0, which leaves room for the terminator alone.
void ZREdit::SetCapacity(int capacity)
{
    if (capacity < 0)
        capacity = 0;
    char* fresh = static_cast<char*>(calloc(size_t(capacity) + 1, 1));
    const size_t n = strnlen(m_buffer, size_t(capacity));
    memcpy(fresh, m_buffer, n);
    free(m_buffer);
    m_buffer = fresh;
    m_capacity = capacity;
    m_length = int64_t(n);
    // Shortening the text can leave both positions past its end. With "abcdefgh" cut to capacity
    // 5, a caret at 8 moves to 5.
    m_caret = std::min(m_caret, int32_t(n));
    m_firstvisible = std::min(m_firstvisible, int32_t(n));
    UpdateView();
    UpdateScrollBar();
}

// ---- look ----

void ZREdit::SetCaption(const char* caption)
{
    if (!caption) {
        delete m_caption;
        m_caption = nullptr;
    } else {
        if (!m_caption) {
            m_caption = new CTextDraw(nullptr, this);
            m_caption->SetFontSize(m_fontsize);
        }
        m_caption->SetText(caption);
    }
    // The caption's width shifts the left edge of the field, so the geometry is worked out again
    // with the size and position unchanged. SetPos also places a newly made caption.
    SetSize(m_width, m_height);
    SetPos(m_x, m_y);
}

void ZREdit::SetFont(const char* name)
{
    m_text->SetFont(name);
    if (m_caption)
        m_caption->SetFont(name);
    Layout();
}

void ZREdit::SetFontSize(float size)
{
    m_fontsize = size;
    m_text->SetFontSize(size);
    if (m_caption)
        m_caption->SetFontSize(size);
    Layout();
}

void ZREdit::SetAlignment(int alignment) { m_text->SetAlignment(alignment); }

// The caret takes the text colour but with alpha fixed at 1, so it stays opaque over translucent
// text.
void ZREdit::SetTextColor(const float* c)
{
    m_text->SetColor(c);
    m_caretmaterial.diffuse = gcolor(c[0], c[1], c[2], 1);
}

void ZREdit::SetCaptionColor(const float* c)
{
    if (m_caption)
        m_caption->SetColor(c);
}

void ZREdit::SetFocusColor(const float* c)
{
    // The colour is stored either way but shown at once only if it belongs to the current state;
    // otherwise the next focus or mouse change brings it up.
    std::copy(c, c + 4, m_focuscolor);
    if (HasFocus())
        ShowColor(m_focuscolor);
}

void ZREdit::SetNormalColor(const float* c)
{
    std::copy(c, c + 4, m_normalcolor);
    if (!HasFocus())
        ShowColor(m_normalcolor);
}

void ZREdit::SetBorderColor(const float* c)
{
    for (ZR2DLine* l : m_lines)
        l->m_material.diffuse = gcolor(c[0], c[1], c[2], c[3]);
}

void ZREdit::SetFrameCenterUV(const float* rect)
{
    m_frame.SetCenterUV(rect);
    // The image size has to be set before SetSize is repeated, so that the frame is sized with the
    // current texture's dimensions.
    if (const ZRTexture* t = m_frame.m_material.textures[0]) {
        m_frame.m_imagewidth = float(t->m_width);
        m_frame.m_imageheight = float(t->m_height);
        m_frame.SetSize(m_frame.m_width, m_frame.m_height);
    }
}

void ZREdit::SetFrameUV(const float* rect) { m_frame.SetUV(rect); }

void ZREdit::SetScrollBarStyle(int style)
{
    if (m_scrollbar) {
        ZRAttrValue v{};
        v.i = style;
        m_scrollbar->SetAttr(0, &v);
    }
}

// ---- modes ----

void ZREdit::SetPassword(bool on)
{
    m_password = on ? 1 : 0;
    if (m_multiline)
        m_text->SetText(m_buffer);
    else
        ShowOneLine();
}

// The bar and its background are created and deleted as a pair, which lets UpdateScrollBar test
// m_scrollbar alone before using both.
void ZREdit::SetMultiLine(bool on, bool hangingindent)
{
    m_text->SetWordWrap(on);
    m_text->SetHangingIndent(hangingindent);
    m_multiline = on ? 1 : 0;
    // The bar's owner is this edit, so its scroll commands arrive in OnCommand. m_multiline is
    // already set at this point because UpdateScrollBar returns at once without it.
    if (on && !m_scrollbar) {
        m_scrollbar = new ZRScrollBar(this, this);
        m_scrollbg = new ZRIcon(nullptr, nullptr, this);
        const float uv[4] = {1, 0, 1, 1};
        m_scrollbg->SetUV(uv);
        m_scrollbg->SetTexture(m_frame.m_material.textures[0]);
        m_scrollbg->m_material.diffuse = m_frame.m_material.diffuse;
        UpdateScrollBar();
    } else if (!on && m_scrollbar) {
        delete m_scrollbar;
        m_scrollbar = nullptr;
        delete m_scrollbg;
        m_scrollbg = nullptr;
    }
}

// ---- geometry ----

void ZREdit::Layout()
{
    // Places the parts from the outside in: caption, border, frame, inset, text. It reads m_x,
    // m_y, m_width and m_height, so the base class must have stored them first. For x 10, width
    // 200, caption 40 and border 1, left is 50, g is 159, and the frame starts at 51 and is 158
    // wide without a scroll bar.
    const float b = Border();
    const float cw = CaptionWidth();
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    const float left = x + cw;
    const float g = std::max(0.0f, w - cw - b), d = std::max(0.0f, h - b);
    // Entries are a start point and a signed extent, running clockwise: along the top, down the
    // right, back along the bottom, up the left.
    const float ends[4][4] = {
        {left, y, g, 0},
        {left + g, y, 0, d},
        {left + g, y + d, -g, 0},
        {left, y + d, 0, -d},
    };
    for (int i = 0; i < 4; i++) {
        m_lines[i]->SetPos(ends[i][0], ends[i][1]);
        m_lines[i]->SetSize(ends[i][2], ends[i][3]);
    }
    m_frame.SetPos(left + b, y + b);
    m_textarea.SetPos(left + m_inset[0] + b, y + m_inset[1] + b);
    // Scrolling is done by raising the drawer by the offset. One-line mode scrolls by characters
    // instead, so the offset is left out there.
    m_text->SetPos(left + m_inset[0] + b, y + m_inset[1] + b - (m_multiline ? m_scrolloffset : 0));
    float g2 = g - b;
    // The bar takes its strip from the frame and the text, so wrapped lines end before it.
    if (m_multiline && m_scrollbar)
        g2 -= m_scrollbarthickness;
    m_frame.SetSize(std::max(0.0f, g2), std::max(0.0f, d - b));
    m_textarea.SetSize(std::max(0.0f, g2 - 2 * m_inset[0]), std::max(0.0f, d - b - 2 * m_inset[1]));
    m_text->SetSize(m_textarea.m_width, m_textarea.m_height);
}

void ZREdit::ShowOneLine()
{
    // The drawer receives just the text from m_firstvisible on. Indices it takes or returns in
    // one-line mode are therefore relative to m_firstvisible.
    const char* from = m_buffer + std::min<int64_t>(m_firstvisible, m_length);
    if (m_password) {
        char stars[161];
        // The mask holds at most 160 stars, matching the array with its terminator.
        const size_t n = std::min<size_t>(strlen(from), 160);
        memset(stars, '*', n);
        stars[n] = 0;
        m_text->SetText(stars);
    } else {
        m_text->SetText(from);
    }
}

void ZREdit::UpdateView()
{
    if (m_multiline) {
        m_text->SetText(m_buffer);
        // This sets m_maxscroll for the new text and reclamps the old offset, so the caret
        // position read next is the one on screen.
        UpdateScrollBar();
        float cx, cy;
        m_text->GetCharPos(m_caret, &cx, &cy);
        const float L = m_text->GetLineHeight();
        float px, py;
        m_text->GetPos(&px, &py);
        const float y = m_y, h = m_height;
        float top;
        // The caret line is above the field, so the text moves down until that line meets the top
        // edge. Without border or inset, a field at 100, a drawer at 40 and a caret line at 70
        // give top 70 and offset 30.
        if (y > cy) {
            top = y - cy + py;
        } else if (cy + L >= y + h) {
            const float e = y + h - (cy + L);
            top = e >= y ? e + py : py - (cy - y);
        } else {
            // The caret line is already in view, so the scroll position stays as it is.
            return;
        }
        float offset = y - top;
        if (offset >= m_maxscroll)
            offset = m_maxscroll;
        else if (offset <= 0)
            offset = 0;
        ApplyOffset(offset);
        return;
    }
    // Steps back eight characters at a time until the caret is to the right of the first visible
    // one, so some text before it shows. With m_firstvisible 20 and the caret at 20 or 18, the
    // view starts at 12.
    while (m_caret <= m_firstvisible) {
        m_firstvisible -= 8;
        if (m_firstvisible <= 0) {
            m_firstvisible = 0;
            break;
        }
    }
    float width = m_inset[0] + CaptionWidth();
    for (int64_t i = m_firstvisible; i < m_caret && i < m_length; i++)
        width += m_text->GetCharWidth(uint8_t(m_buffer[i]));
    const float limit = m_width - 3 - m_inset[0];
    // Drops characters on the left until the caret fits. With a limit of 97, no caption,
    // characters 10 wide and the caret at 12, the width falls from 120 to 90 and m_firstvisible
    // becomes 3. A field not yet sized has no positive limit and skips this.
    if (limit > 0) {
        while (width > limit && m_firstvisible < m_length && m_buffer[m_firstvisible]) {
            width -= m_text->GetCharWidth(uint8_t(m_buffer[m_firstvisible]));
            m_firstvisible++;
        }
    }
    ShowOneLine();
}

void ZREdit::ApplyOffset(float offset)
{
    // The clamp returns m_maxscroll itself at the upper end, which is why the exact comparison
    // below is reliable. Text that fits has a maximum of 0 and so reports 136.
    offset = std::clamp(offset, 0.0f, m_maxscroll);
    // Sent on each call, even for an unchanged offset, and before the new offset is stored. The
    // owner must not destroy the edit here, since its members are used afterwards.
    if (m_owner)
        m_owner->OnCommand(m_id, offset == m_maxscroll ? 136 : 135, 0, 0, 0);
    m_scrolloffset = offset;
    const float b = Border();
    m_text->SetPos(m_x + CaptionWidth() + m_inset[0] + b, m_y + m_inset[1] + b - offset);
    if (m_scrollbar)
        m_scrollbar->SetScrollPos(offset);
}

void ZREdit::UpdateScrollBar()
{
    // In one-line mode this does nothing, so callers need not check the mode.
    if (!m_multiline)
        return;
    const float b = Border();
    const float visible = m_height - 2 * (m_inset[1] + b);
    const float text = m_text->GetTextHeight();
    m_maxscroll = std::max(0.0f, text - visible);
    if (m_scrollbar) {
        const float x = m_x + m_width - m_scrollbarthickness - b, y = m_y + b;
        const float w = m_scrollbarthickness, h = m_height - 2 * b;
        m_scrollbar->SetPos(x, y);
        m_scrollbar->SetSize(w, h);
        // The third value is to the range what the visible height is to the text: 100 visible of
        // 400 gives a range of 300 and a value of 75. The test avoids dividing by zero when the
        // text has no height.
        m_scrollbar->SetRange(0, m_maxscroll, text > 0 ? visible * m_maxscroll / text : 0);
        m_scrollbg->SetPos(x, y);
        m_scrollbg->SetSize(w, h);
    }
    // The maximum may have shrunk, for example after text was removed, so the current offset is
    // clamped and applied again.
    ApplyOffset(m_scrolloffset);
}

void ZREdit::SetScrollOffset(float offset) { ApplyOffset(offset); }

void ZREdit::SetPos(float x, float y)
{
    // The base call comes first because Layout works from the stored position.
    ZRWnd::SetPos(x, y);
    if (m_caption)
        m_caption->SetPos(x, y + Border());
    Layout();
    UpdateScrollBar();
}

void ZREdit::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    // Layout gives the drawer its new width before UpdateScrollBar measures the text height, which
    // depends on how the lines wrap.
    Layout();
    m_firstvisible = 0;
    UpdateScrollBar();
}

void ZREdit::UpdateClipRects()
{
    CaptionWidth();
    ZRWnd::UpdateClipRects();
}

// ---- attributes ----

void ZREdit::SetAttr(int id, ZRAttrValue* value)
{
    // Read before the id is looked at, so value must not be null whatever the id. The colour
    // pointer is followed only for ids 5 and 6, after a null test.
    const float* color = static_cast<const float*>(value->p);
    switch (id) {
    case 0:
    case 13:
    case 71:
        // The frame and the scroll bar's background get the same attribute so they keep matching.
        m_frame.SetAttr(id, value);
        if (m_scrollbg)
            m_scrollbg->SetAttr(id, value);
        if (id == 13) {
            if (const ZRTexture* t = m_frame.m_material.textures[0]) {
                m_frame.m_imagewidth = float(t->m_width);
                m_frame.m_imageheight = float(t->m_height);
            }
            m_frame.SetSize(m_frame.m_width, m_frame.m_height);
        }
        return;
    case 5:
        if (color)
            SetTextColor(color);
        return;
    case 6:
        if (color) {
            // Both state colours are set, so after this the field looks the same with and without
            // the focus.
            std::copy(color, color + 4, m_normalcolor);
            std::copy(color, color + 4, m_focuscolor);
            ShowColor(color);
        }
        return;
    case 7: SetCaption(static_cast<const char*>(value->p)); return;
    case 8: SetAlignment(value->i); return;
    case 9: SetText(static_cast<const char*>(value->p)); return;
    case 27: m_tabflag = value->i; return;
    case 28: SetFontSize(value->f); return;
    case 29: SetFont(static_cast<const char*>(value->p)); return;
    case 30: SetPassword(value->i != 0); return;
    case 31: m_readonly = value->i ? 1 : 0; return;
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:
        if (m_scrollbar)
            m_scrollbar->SetAttr(id, value);
        return;
    case 54:
        // Kept even while there is no bar, so a later switch to multi-line uses it. With a bar,
        // Layout must first resize the text, because the bar's range depends on its height.
        m_scrollbarthickness = value->f;
        if (m_scrollbar) {
            Layout();
            UpdateScrollBar();
        }
        return;
    case 68: SetCapacity(value->i); return;
    case 70: SetCaretPos(value->i); return;
    default: ZRWnd::SetAttr(id, value); return;
    }
}

int ZREdit::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
    case 13:
    case 71:
        return m_frame.GetAttr(id, value);
    case 5:
        value->p = &m_text->m_color;
        return ZRATTR_POINTER;
    case 9:
        // This is the live buffer, not a copy. It changes with further editing, and SetCapacity
        // frees it.
        value->p = m_buffer;
        return ZRATTR_STRING;
    case 27: value->i = m_tabflag; return ZRATTR_INT;
    case 30: value->i = m_password; return ZRATTR_INT;
    case 31: value->i = m_readonly; return ZRATTR_INT;
    case 56: value->i = m_maxscroll > 0 ? 1 : 0; return ZRATTR_INT;
    case 58: {
        if (m_scrollbar) {
            // A zero type means the bar gave no answer; the result is then the integer 0, as it is
            // without a bar.
            const int type = m_scrollbar->GetAttr(58, value);
            if (type)
                return type;
        }
        value->i = 0;
        return ZRATTR_INT;
    }
    case 68: value->i = m_capacity; return ZRATTR_INT;
    default: return ZRWnd::GetAttr(id, value);
    }
}

// ---- commands ----

int ZREdit::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    // Codes 135 and 136 are orders here, to go to the top or the bottom, while the same numbers
    // sent to the owner report the position. Steps are a font size or half the height, and
    // ApplyOffset clamps whatever results.
    switch (code) {
    case 131: ApplyOffset(m_scrolloffset - m_text->GetFontSize()); return 0;
    case 132: ApplyOffset(m_scrolloffset + m_text->GetFontSize()); return 0;
    case 133: ApplyOffset(m_scrolloffset - m_height / 2); return 0;
    case 134: ApplyOffset(m_scrolloffset + m_height / 2); return 0;
    case 135: ApplyOffset(0); return 0;
    case 136: ApplyOffset(m_maxscroll); return 0;
    case 137: ApplyOffset(x); return 0;
    case 139: case 140: case 141:
        if (m_scrollbar)
            m_scrollbar->OnCommand(id, code, value, x, y);
        return 0;
    case 142: case 143: case 144:
        return ZRWnd::OnCommand(id, code, value, x, y);
    default:
        return 0;
    }
    return 0;
}

// ---- input ----

void ZREdit::Copy()
{
    ZRGL* gl = Renderer();
    if (!gl)
        return;
    if (m_password)
        gl->SetClipboardText(kPasswordCopy, unsigned(sizeof kPasswordCopy - 1));
    else
        gl->SetClipboardText(m_buffer, unsigned(m_length));
}

void ZREdit::OnChar(unsigned char ch, unsigned)
{
    // Copying comes before the read-only test so that it also works in a read-only field.
    if (ch == 3) {
        Copy();
        return;
    }
    if (m_readonly)
        return;
    switch (ch) {
    // OnKey does the work for these keys; catching them here keeps their bytes out of the text.
    case 8:
    case 27:
    case 127:
        break;
    case 9:
        if (m_multiline)
            InsertChar(9);
        else if (m_tabflag && m_owner)
            m_owner->OnCommand(m_id, 151, m_caret, 0, 0);
        break;
    case 13:
        if (m_multiline) {
            // The line break is stored as byte 10 directly. The terminator moves along with the
            // tail, and a full buffer ignores the key.
            if (m_caret != m_capacity && m_length < m_capacity) {
                memmove(m_buffer + m_caret + 1, m_buffer + m_caret, size_t(m_length - m_caret) + 1);
                m_buffer[m_caret++] = 10;
                m_length++;
            }
        } else if (m_owner) {
            // The view is still updated after this returns, so the owner must not destroy the edit
            // while handling the command.
            m_owner->OnCommand(m_id, 148, 0, 0, 0);
        }
        break;
    case 22:
        if (ZRGL* gl = Renderer()) {
            // The text belongs to the renderer's clipboard interface and is given back through
            // FreeClipboardText once InsertText has copied it.
            if (char* text = gl->GetClipboardText()) {
                InsertText(text);
                gl->FreeClipboardText(text);
            }
        }
        break;
    case 24:
        Copy();
        // There is no selection, so cutting takes the entire text. The caret and the first visible
        // position have to return to 0 with the length.
        memset(m_buffer, 0, size_t(m_capacity) + 1);
        m_firstvisible = 0;
        m_length = 0;
        m_caret = 0;
        UpdateView();
        UpdateScrollBar();
        break;
    default:
        InsertChar(ch);
        break;
    }
    UpdateView();
    m_clickflag = 0;
}

int ZREdit::OnKey(int key, int down, unsigned modifiers)
{
    if (!down)
        return ZRWnd::OnKey(key, down, modifiers);
    if (!HasFocus()) {
        // Letters are lowered before the comparison, so the hotkey matches in either case provided
        // it is stored in lower case. The range test keeps tolower within the values it accepts.
        if (m_hotkey && m_hotkey == (key >= 0 && key < 256 ? tolower(key) : key)) {
            SetFocus();
            m_clickflag = 1;
            return 1;
        }
        return ZRWnd::OnKey(key, down, modifiers);
    }
    // With no caret to move, the navigation keys scroll instead. An arrow that can scroll no
    // further leaves code at 0, so the key goes to the base handler rather than being swallowed.
    if (m_readonly && m_scrollbar) {
        int code = 0;
        switch (key) {
        case kKeyHome: code = 135; break;
        case kKeyEnd: code = 136; break;
        case kKeyPageUp: code = 133; break;
        case kKeyPageDown: code = 134; break;
        case kKeyLeft: case kKeyDown: case kKeyDPadDown:
            code = m_scrolloffset < m_maxscroll ? 132 : 0;
            break;
        case kKeyRight: case kKeyUp: case kKeyDPadUp:
            code = m_scrolloffset > 0 ? 131 : 0;
            break;
        default: break;
        }
        if (key == kKeyLeft || key == kKeyRight) {
            // The horizontal arrows scroll a read-only text as well.
        }
        if (!code)
            return ZRWnd::OnKey(key, down, modifiers);
        OnCommand(m_id, code, 0, 0, 0);
        return 1;
    }
    switch (key) {
    case kKeyBackspace:
        if (m_readonly)
            return 1;
        if (m_caret > 0) {
            m_caret--;
            // The caret has already moved back, so the count covers the tail and the terminator.
            // For "abc" with the caret at 2, two bytes move down to index 1 and leave "ac".
            memmove(m_buffer + m_caret, m_buffer + m_caret + 1, size_t(m_length - m_caret));
            if (m_length > 0)
                m_length--;
        }
        break;
    case kKeyTab:
    case kKeyPageUp:
    case kKeyPageDown:
        // Swallowed without telling the owner. In a writable multi-line field the tab itself is
        // inserted by OnChar.
        if (m_readonly || m_multiline)
            return 1;
        if (m_owner)
            m_owner->OnCommand(m_id, 152, key, 0, 0);
        // The owner has been told by now. With m_tabflag set the key normally stops here; the
        // modifier bit lets it reach the base handler as well.
        if ((modifiers & 0x40000000u) || !m_tabflag)
            return ZRWnd::OnKey(key, down, modifiers);
        return 1;
    case kKeyEscape:
        if (m_owner)
            m_owner->OnCommand(m_id, 149, 0, 0, 0);
        return 1;
    case kKeyHome:
        m_caret = 0;
        m_firstvisible = 0;
        break;
    case kKeyEnd:
        m_caret = int32_t(m_length);
        break;
    case kKeyDelete:
        if (m_readonly)
            return 1;
        if (m_length > 0 && m_caret < m_length) {
            memmove(m_buffer + m_caret, m_buffer + m_caret + 1, size_t(m_length - m_caret));
            m_length--;
        }
        break;
    case kKeyLeft:
        if (m_caret > 0)
            m_caret--;
        break;
    case kKeyRight:
        if (m_caret < m_length)
            m_caret++;
        break;
    case kKeyUp:
    case kKeyDown:
        if (m_multiline) {
            float cx, cy;
            m_text->GetCharPos(m_caret, &cx, &cy);
            // Picks a point just above or just below the caret's line at the same x and asks the
            // drawer which character is there. The clamp keeps that answer inside the text.
            const float ty = key == kKeyUp ? cy - 1 : cy + m_text->GetFontSize() + 0.01f;
            m_caret = std::clamp<int32_t>(m_text->CharIndexAt(cx, ty) + m_firstvisible, 0, int32_t(m_length));
        } else {
            if (m_owner)
                m_owner->OnCommand(m_id, 152, key, 0, 0);
            return 1;
        }
        break;
    default:
        // Other keys are reported as handled, so typing in the field does not set off a parent's
        // key handling; the character itself arrives through OnChar.
        if (PassesOn(key))
            return ZRWnd::OnKey(key, down, modifiers);
        return 1;
    }
    UpdateView();
    m_clickflag = 0;
    return 1;
}

int ZREdit::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    const bool enabled = !(m_flags & ZRWND_DISABLED);
    if (m_scrollbar) {
        // Flag 0x80 scrolls up and 0x40 down by half the height, wherever the pointer is over the
        // edit.
        if ((flags & 1) && (flags & 0xC0) && enabled && HitTest(x, y)) {
            OnCommand(m_id, (flags & 0x80) ? 133 : 134, 0, 0, 0);
            return 1;
        }
        // Testing the capture too lets a drag that began on the bar go on after the pointer leaves
        // it.
        if (m_scrollbar->HitTest(x, y) || GetCapture() == m_scrollbar)
            return m_scrollbar->OnMouseButton(flags, modifiers, x, y);
    }
    if (!(flags & 8))
        return 1;
    const bool hit = HitTest(x, y);
    if (hit && enabled) {
        auto place = [&] {
            // In one-line mode the drawer knows only the text from m_firstvisible on, so that is
            // added back: index 4 with m_firstvisible 12 gives caret 16. The multi-line drawer
            // holds the whole text.
            m_caret = std::clamp<int32_t>(m_text->CharIndexAt(x, y) + (m_multiline ? 0 : m_firstvisible), 0,
                                          int32_t(m_length));
            UpdateView();
        };
        if (HasFocus()) {
            m_clickflag = 0;
            place();
        } else if (m_readonly) {
            // A read-only field does not take the focus from a click and reports the event as
            // unhandled.
            return 0;
        } else if (flags & 1) {
            place();
            SetFocus();
            m_clickflag = 1;
        } else if (m_clickflag) {
            // Reached on a release when the press had set m_clickflag but the focus has since gone
            // elsewhere; the edit takes it back.
            SetFocus();
        }
        return 1;
    }
    // A press outside the field passes the focus and the click to the parent, so clicking
    // elsewhere ends the editing.
    if (!hit && (flags & 1) && m_parent) {
        m_parent->SetFocus();
        return m_parent->OnMouseButton(flags, modifiers, x, y);
    }
    return 1;
}

int ZREdit::OnMouseMove(unsigned flags, float x, float y)
{
    if (m_scrollbar) {
        // A captured bar keeps receiving moves from outside its area; otherwise it is told the
        // pointer has left, which clears its hover state.
        if (m_scrollbar->HitTest(x, y) || GetCapture() == m_scrollbar)
            m_scrollbar->OnMouseMove(flags, x, y);
        else
            m_scrollbar->OnMouseLeave();
    }
    return ZRWnd::OnMouseMove(flags, x, y);
}

void ZREdit::OnMouseEnter()
{
    ZRWnd::OnMouseEnter();
    if (!m_readonly)
        ShowColor(m_focuscolor);
}

void ZREdit::OnMouseLeave()
{
    ZRWnd::OnMouseLeave();
    // A focused field keeps the focus colour when the pointer leaves.
    if (!HasFocus())
        ShowColor(m_normalcolor);
    if (m_scrollbar)
        m_scrollbar->OnMouseLeave();
}

CmdTarget* ZREdit::SetFocus()
{
    CmdTarget* previous = CmdTarget::SetFocus();
    // Capture is switched on after the base call. If that call makes another edit lose the focus,
    // its OnLoseFocus switches capture off, and the reverse order would leave this field without
    // characters.
    if (ZRGL* gl = Renderer())
        gl->CaptureChar(1);
    ShowColor(m_focuscolor);
    return previous;
}

void ZREdit::OnLoseFocus()
{
    // The owner hears of the loss first, and the edit is used afterwards, so it must still exist
    // when the owner returns.
    if (m_owner)
        m_owner->OnCommand(m_id, 150, 0, 0, 0);
    if (ZRGL* gl = Renderer())
        gl->CaptureChar(0);
    ShowColor(m_normalcolor);
}

// ---- drawing ----

void ZREdit::Draw(ZRGL* gl)
{
    if (m_clip[1] >= m_clip[3] || m_clip[0] >= m_clip[2] || !IsShown())
        return;
    const bool focused = HasFocus();
    m_frame.Draw(gl);
    // Focus on a read-only field is shown by drawing the frame a second time with a faint tint.
    // The material is shared with the normal drawing, so its colour and flags must be put back.
    if (focused && m_readonly) {
        const gcolor keep = m_frame.m_material.diffuse;
        const uint32_t flags = m_frame.m_material.flags;
        const float d = m_frame.m_material.textures[0] ? 1.0f : 0.5f;
        m_frame.m_material.diffuse = gcolor(d, d, d, 0.15f);
        m_frame.m_material.flags = 3;
        m_frame.Draw(gl);
        m_frame.m_material.diffuse = keep;
        m_frame.m_material.flags = flags;
    }
    m_text->Draw(gl);
    if (m_caption)
        m_caption->Draw(gl);
    if (m_scrollbg)
        m_scrollbg->Draw(gl);
    if (m_scrollbar)
        m_scrollbar->Draw(gl);
    if (focused && m_readonly && m_scrollbar && m_scrollbar->IsShown()) {
        // The same highlight for the bar: its materials are saved, tinted for a second pass and
        // restored, or the tint would stay in later frames.
        gcolor keep[ZRScrollBar::kMaterials];
        uint32_t flags[ZRScrollBar::kMaterials];
        for (int i = 0; i < ZRScrollBar::kMaterials; i++) {
            keep[i] = m_scrollbar->m_materials[i].diffuse;
            flags[i] = m_scrollbar->m_materials[i].flags;
            m_scrollbar->m_materials[i].diffuse = gcolor(1, 1, 1, 0.15f);
            m_scrollbar->m_materials[i].flags = 3;
        }
        m_scrollbar->Draw(gl);
        for (int i = 0; i < ZRScrollBar::kMaterials; i++) {
            m_scrollbar->m_materials[i].diffuse = keep[i];
            m_scrollbar->m_materials[i].flags = flags[i];
        }
    }
    if (focused && !m_readonly) {
        const float b = Border();
        const float L = m_text->GetLineHeight();
        float cx, top;
        if (m_multiline) {
            float px, py;
            m_text->GetCharPos(m_caret, &px, &py);
            cx = px + 0.5f;
            top = py + 0.5f;
        } else {
            // Measures the drawn characters before the caret, m_caret - m_firstvisible of them.
            // Rounding down and adding 0.5 puts the line at the centre of a pixel column.
            cx = std::floor(m_text->MeasureText(m_caret - m_firstvisible) + m_x + CaptionWidth()) + m_inset[0] + b +
                 0.5f;
            top = m_y + m_inset[1] + b + 0.5f;
        }
        const float bottom = top + L;
        const float* c = m_clip;
        // The caret is cut to the clip rectangle by hand. With a top of 90.5, a line height of 16
        // and a clip top of 100, it is drawn from 100 to 106.5; outside the rectangle it is left
        // out.
        if (cx >= c[0] && cx <= c[2] && top < c[3] && bottom > c[1]) {
            m_caretvertices[0] = cx;
            m_caretvertices[1] = std::max(top, c[1]);
            m_caretvertices[2] = 0;
            m_caretvertices[3] = cx;
            m_caretvertices[4] = std::min(bottom, c[3]);
            m_caretvertices[5] = 0;
            ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&m_caretmaterial) : &m_caretmaterial;
            gl->SetMaterial(m);
            gl->RenderPrimitive(&m_caretprim, 1);
        }
    }
    // The same flag makes Border() return 1, so the room Layout leaves and the lines drawn here
    // agree.
    if ((m_flags & 0x20) && m_lines[0]->m_x < m_clip[2] && m_lines[0]->m_y < m_clip[3]) {
        for (ZR2DLine* l : m_lines)
            l->Draw(gl);
    }
}
