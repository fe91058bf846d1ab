// ZRWnd: the base of every widget: a node in a tree of windows in absolute screen pixels
// (y grows downwards), with flags, a clip rectangle kept in step with the ancestors,
// numbered attributes, the default input behaviour and the drawing of the children.
// Also the clipped textured-quad builders of the image widgets and the 2D batcher.
#pragma once

#include <cstdint>

#include "zr/supervisor/scene/zrobject.h"
#include "zr/zriface/cmdtarget.h"

class ZRGL;

// Window flag bits.
enum : uint32_t {
    ZRWND_TABSTOP = 1,
    ZRWND_GROUP = 2,
    ZRWND_DISABLED = 4,
    ZRWND_VISIBLE = 8,
};

// Window kinds (the widget class codes).
enum : uint8_t {
    ZRWND_KIND_PLAIN = 0,
    ZRWND_KIND_DIALOG = 1,
    ZRWND_KIND_BUTTON = 2,
    ZRWND_KIND_TEXT = 3,
    ZRWND_KIND_VIEW3D = 4,
    ZRWND_KIND_LINE = 5,
    ZRWND_KIND_CHOICE = 6,
    ZRWND_KIND_EDIT = 7,
    ZRWND_KIND_ICON = 8,
    ZRWND_KIND_LABEL = 9,
    ZRWND_KIND_TABS = 12,
    ZRWND_KIND_SEGMENTED = 13,
};

// An attribute value cell: a number in the cell itself, or a pointer (string, colour of four
// floats, object); indexed attributes take the index from the second word.
struct ZRAttrValue {
    union {
        float f;
        int32_t i;
        const void* p;
    };
    int32_t index;
};
static_assert(sizeof(void*) == 8 && sizeof(ZRAttrValue) == 16);

// GetAttr's answer types.
enum : int {
    ZRATTR_NONE = 0,
    ZRATTR_FLOAT = 1,
    ZRATTR_INT = 2,
    ZRATTR_STRING = 3,
    ZRATTR_POINTER = 4,  // also colours
};

class ZRWnd : public ZRObject, public CmdTarget {
public:
    // The kind of the class being made; appended to the parent when one is given; made
    // visible through SetVisible (true).
    ZRWnd(CmdTarget* owner, ZRWnd* parent, uint8_t kind = ZRWND_KIND_PLAIN, uint8_t inputflag = 0);
    // Unlinks the window from its parent; the children lose their parent (they are not
    // destroyed).
    ~ZRWnd() override;

    // ---- ZRObject ----
    ZRObject* Clone() override { return nullptr; }  // windows are not cloned
    void Animate(float) override {}
    // Shown: the children, first to last.
    void Draw(ZRGL* gl) override;

    // ---- The window's own operations ----
    virtual void SetFlags(uint32_t flags) { m_flags = flags; }
    virtual void SetVisible(int on);
    virtual void SetDisabled(int on);
    virtual void UpdateClipRects();
    virtual void SetPos(float x, float y);
    virtual void SetSize(float width, float height);
    virtual void GetPos(float* x, float* y);
    virtual void GetSize(float* width, float* height);
    virtual void SetAttr(int id, ZRAttrValue* value);
    virtual int GetAttr(int id, ZRAttrValue* value);
    virtual bool HitTest(float x, float y);
    virtual void DrawChildren(ZRGL* gl);

    // ---- CmdTarget ----
    // Codes 139 to 144 and 169 go on to the parent under this window's id; others are ignored.
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    // A window that does not take text ignores characters (the first one is logged).
    void OnChar(unsigned char character, unsigned modifiers) override;
    // A press goes to the first shown, enabled child whose hot key is the key in lower
    // case; otherwise (and on release) to the parent; 0 at the top.
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();

    // Links the child as this window's last (front-most) child; nothing when it is one already.
    void AddChild(ZRWnd* child);
    // Unlinks the child when it is one of this window's.
    void RemoveChild(ZRWnd* child);
    // Recomputes this window's clip rectangle against its parent's.
    void UpdateClipRect();
    // The window and every ancestor carry the visible bit.
    bool IsShown() const;
    // The window that takes a point, or null.
    ZRWnd* FindWindowAt(float x, float y);
    // The colour setters: sRGB to linear (when linear rendering is on), then SetAttr 5, 6, 63.
    void SetFgColor(const float* color);
    void SetBgColor(const float* color);
    void SetAltColor(const float* color);

    ZRWnd* m_parent = nullptr;
    ZRWnd* m_firstchild = nullptr;
    ZRWnd* m_lastchild = nullptr;
    ZRWnd* m_prevsibling = nullptr;
    ZRWnd* m_nextsibling = nullptr;
    uint32_t m_flags = ZRWND_VISIBLE;
    int32_t m_hotkey = 0;
    uint8_t m_kind;
    uint8_t m_inputflag;
    uint8_t m_mouseover = 0;
    float m_clip[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0;

private:
    void Unlink(ZRWnd* child);
};

// The clipped textured quad of a screen rectangle (x0, y0)-(x1, y1) with the texture
// rectangle uL, vT, uR, vB, an orientation (0 as is, 1 mirrored, 2 a quarter turn clockwise,
// 3 half a turn, 4 a quarter turn counter-clockwise) and a clip rectangle (left, top, right,
// bottom). Writes x and y of four three-float positions (z untouched) and four (u, v) pairs.
// ClipImageQuad: top left, top right, bottom left, bottom right (a triangle strip);
// ClipBatchQuad: top left, top right, bottom right, bottom left.
void ClipImageQuad(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
                   int orientation, const float* clip, float* positions, float* texcoords);
void ClipBatchQuad(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB,
                   int orientation, const float* clip, float* positions, float* texcoords);
