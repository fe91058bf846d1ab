// ZREdit: the text entry. One line with horizontal scrolling by characters, or several lines
// with word wrap and a vertical scroll bar. The text lives in a byte buffer of fixed capacity
// (160 characters by default) drawn by a text drawer inside a nine-slice frame with four
// border lines and a caret line, with an optional caption left of the field. Password mode
// masks the text; the system clipboard is reached through the renderer. The owner hears
// 148 (Enter), 149 (Escape), 150 (focus lost), 151 (typed Tab, with the caret), 152 (Tab,
// page or vertical arrow key of a one-line edit, with the key) and 135/136 (scroll offset
// below / at its maximum).
#pragma once

#include <cstdint>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/segicon.h"
#include "zr/zriface/zrwnd.h"

class CTextDraw;
class ZRIcon;
class ZRScrollBar;

class ZREdit : public ZRWnd {
public:
    ZREdit(const char* caption, CmdTarget* owner, ZRWnd* parent);
    ~ZREdit() override;

    void Draw(ZRGL* gl) override;
    void UpdateClipRects() override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    void OnChar(unsigned char ch, unsigned modifiers) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    // The focus with character capture on and the focus colour; the previous focus target.
    CmdTarget* SetFocus() override;

    // ---- text ----
    void SetText(const char* text);
    void AppendText(const char* text);
    void InsertText(const char* text);
    void SetCaretPos(int pos);  // -1: the end
    // One character at the caret as typed (folded), without updating the view.
    void InsertChar(int ch);
    const char* GetBuffer() const { return m_buffer; }
    int64_t GetLength() const { return m_length; }

    // ---- look ----
    void SetCaption(const char* caption);
    void SetFont(const char* name);
    void SetFontSize(float size);
    void SetAlignment(int alignment);
    void SetTextColor(const float* color);
    void SetCaptionColor(const float* color);
    void SetFocusColor(const float* color);
    void SetNormalColor(const float* color);
    void SetBorderColor(const float* color);
    void SetFrameCenterUV(const float* rect);
    void SetFrameUV(const float* rect);
    void SetScrollBarStyle(int style);

    // ---- modes ----
    void SetPassword(bool on);
    void SetMultiLine(bool on, bool hangingindent);

    // ---- geometry ----
    void Layout();
    void UpdateView();
    void UpdateScrollBar();
    void SetScrollOffset(float offset);

    // The ASCII byte a typed byte becomes (Mac OS Roman letters lose their diacritics).
    static unsigned char Fold(unsigned char ch);

    ZRMaterial m_caretmaterial;
    ZRPrimitive m_caretprim{};
    float m_caretvertices[6] = {};
    CTextDraw* m_caption = nullptr;
    CTextDraw* m_text = nullptr;
    char* m_buffer = nullptr;
    int64_t m_length = 0;
    int32_t m_capacity = 160;
    int32_t m_caret = 0;
    ZR2DLine* m_lines[4] = {};  // top, right, bottom, left
    ZRScrollBar* m_scrollbar = nullptr;
    ZRIcon* m_scrollbg = nullptr;
    ZRSegmentedIcon m_frame;
    ZRWnd m_textarea;
    int32_t m_firstvisible = 0;
    int32_t m_tabflag = 0;
    int32_t m_clickflag = 0;
    float m_focuscolor[4] = {42.0f / 255, 78.0f / 255, 78.0f / 255, 0.5f};
    float m_normalcolor[4] = {20.0f / 255, 50.0f / 255, 50.0f / 255, 0.5f};
    float m_fontsize = 16;
    float m_maxscroll = 0;
    float m_scrolloffset = 0;
    float m_inset[2] = {0, 0};
    float m_scrollbarthickness;
    uint8_t m_password = 0;
    uint8_t m_readonly = 0;
    uint8_t m_multiline = 0;

private:
    float Border() const { return (m_flags & 0x20) ? 1.0f : 0.0f; }
    float CaptionWidth();
    bool HasFocus() const;
    void ShowColor(const float* color);
    // The visible text to the drawer (masked in password mode).
    void ShowOneLine();
    // Clamps, notifies 135/136, stores, places the drawer and the bar.
    void ApplyOffset(float offset);
    void Copy();
    void SetCapacity(int capacity);
    ZRGL* Renderer() const;
};
