// ZRCanvas: the widget of "canvas" elements. It calls the element's ACTION every frame so a
// script can draw into it, reports motion, buttons, keys and scrolling to the element's
// callbacks, may carry two scroll bars and a border, draws the lines of a "CANVASLINES" text
// and may hold child controls. Also the button-callback routine with its capture rules that
// the driver's mouse widgets share.
#pragma once

#include <cstdint>
#include <vector>

#include "zr/zriface/zrwnd.h"

struct Ihandle;
class ZR2DLine;
class ZRScrollBar;

// Construction flags.
enum : uint32_t {
    ZRCANVAS_BORDER = 0x20,
    ZRCANVAS_VSCROLL = 0x1000000,
    ZRCANVAS_HSCROLL = 0x2000000,
};

class ZRCanvas : public ZRWnd {
public:
    ZRCanvas(uint32_t flags, CmdTarget* owner, ZRWnd* parent);
    ~ZRCanvas() override;

    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned button, unsigned modifiers, float x, float y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    // Places the bars and the border lines around (x, y, w, h).
    void PlaceScrollbars(float x, float y, float w, float h);

    ZR2DLine* m_border[4] = {};  // top, right, bottom, left; only with the border flag
    ZRScrollBar* m_hbar = nullptr;
    ZRScrollBar* m_vbar = nullptr;
    std::vector<ZR2DLine*> m_lines;  // the CANVASLINES
    float m_barthickness;
};

ZRCanvas* iupkrCreateCanvasWidget(uint32_t flags, CmdTarget* owner, ZRWnd* parent);
void iupkrSetCanvasScrollbarSize(ZRCanvas* canvas, float thickness);
void iupkrSetCanvasPosX(ZRCanvas* canvas, float position);
void iupkrSetCanvasPosY(ZRCanvas* canvas, float position);
int iupkrGetCanvasPosX(ZRCanvas* canvas);
int iupkrGetCanvasPosY(ZRCanvas* canvas);
void iupkrSetCanvasXMax(ZRCanvas* canvas, float value);
void iupkrSetCanvasXMin(ZRCanvas* canvas, float value);
void iupkrSetCanvasYMax(ZRCanvas* canvas, float value);
void iupkrSetCanvasYMin(ZRCanvas* canvas, float value);
void iupkrSetCanvasDX(ZRCanvas* canvas, float value);
void iupkrSetCanvasDY(ZRCanvas* canvas, float value);
void iupkrSetCanvasXStyle(ZRCanvas* canvas, int style);
void iupkrSetCanvasYStyle(ZRCanvas* canvas, int style);
// Replaces the canvas lines by those of the text (see iupkrParseCanvasLines).
void iupkrSetCanvasLines(ZRCanvas* canvas, const char* text);
// A scroll notification of one of the canvas's bars: moves it and calls SCROLL_CB.
void iupkrCanvasScroll(ZRCanvas* canvas, ZRScrollBar* bar, int code, intptr_t value);

// Calls the element's BUTTON_CB for a button event of the widget: answers 0 without the
// callback, 1 after it, 2 when it answered IUP_CLOSE (the dialog was closed). With capture
// handling a press takes the mouse capture (unless the answer is -5 or -3) and a release
// gives it up before the call.
int iupkrCallButtonCb(Ihandle* self, ZRWnd* widget, uint32_t button, uint32_t modifiers, int capture, float x,
                      float y);
