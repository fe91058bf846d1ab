// ZRButton: the push button, and through its style field the check box and the radio
// button. Draws a nine-slice frame with image overlays and a one-line label whose hot-key
// character is highlighted; turns mouse and key input into press (129), click (128), drag
// start (130) and long press (176) notifications to its owner, with a click sound.
#pragma once

#include <cstdint>

#include "zr/zriface/segicon.h"
#include "zr/zriface/zrwnd.h"

class CTextDraw;
struct ZRTexture;

class ZRButton : public ZRWnd {
public:
    // State word bits.
    enum : uint16_t {
        kStyleMask = 0x7,
        kStateShift = 3,
        kPressedLook = 0x40,
        kPlacementShift = 7,
        kDragReported = 0x800,
        kLongPressFired = 0x1000,
        kHotOffsetOn = 0x2000,
        kHotFrameColourSet = 0x4000,
    };
    // Window flags the button reads.
    enum : uint32_t { kTouchHover = 0x40, kWantsLongPress = 0x20000000u };

    ZRButton(const char* text, CmdTarget* owner, ZRWnd* parent, const char* frameImage);
    ~ZRButton() override;

    void Animate(float dt) override;
    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void GetPos(float* x, float* y) override;
    void GetSize(float* width, float* height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override {}
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    // Stores state & 7 (nothing when the signed 3-bit value already equals state).
    virtual void SetState(int state);
    // The state bits as a signed 3-bit number.
    virtual int GetState();

    void SetTextAlignment(int code);
    void SetFontSize(float size);
    void SetInset(float border);
    void SetTextMargin(float margin);
    void SetHighlightColor(const float* color);
    void SetFrameCenterUV(const float* rect);
    void SetFrameUV(const float* rect);
    // Null keeps the text; highlights the first character equal to the hot key (any case).
    void SetLabelText(const char* text);
    float GetTextWidth();
    void SetTextureAt(int slot, ZRTexture* texture);
    void SetImageAt(int slot, const char* name);
    void SetSizeSnap(int on);
    void SetFont(const char* name);
    // The click sound ("androidclick" without a name, nothing for an empty one).
    void PlayClickSound();
    void NoOpSetter(int) {}
    // True while the long-press timer wants the per-frame Animate.
    bool WantsUpdates() const { return m_updating; }

    int Style() const { return m_stateword & kStyleMask; }
    void ApplyStyle(int value);
    void PlaceLabel();

    uint16_t m_stateword = kDragReported | kHotOffsetOn;
    float m_timer = 0;
    float m_labelheight = 8;
    float m_glow = 0;
    float m_press[2] = {0, 0};
    float m_labelmargin = 2;
    float m_hotframe[4] = {1, 1, 1, 1};
    float m_normalframe[4] = {1, 1, 1, 1};
    float m_hottext[4] = {0, 0.7f, 0.914f, 1};
    float m_normaltext[4] = {0, 0.65625f, 0.586f, 1};
    float m_disabledtext[4] = {0.5f, 0.5f, 0.5f, 1};
    char* m_clicksound = nullptr;
    CTextDraw* m_label = nullptr;
    ZRTexture* m_images[6] = {};
    ZRSegmentedIcon m_frame;
    float m_hotoffset[3] = {0, 0, -5};

private:
    void StartTimer(unsigned modifiers);
    void StopUpdates() { m_updating = false; }
    void Toggle();
    bool m_updating = false;
    unsigned m_modifiers = 0;  // the modifier word of the last press, reported with 176
};
