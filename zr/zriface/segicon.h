// Decoration widgets: ZRSegmentedIcon draws an image as a nine-slice frame (the corners keep
// their size while the edges and the centre stretch), GWindow is a segmented icon with
// built-in frame styles and the insets its content keeps, and ZR2DLine is a one-pixel line or
// a textured strip between two points, clipped to its parent, whose texture can scroll.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/zrwnd.h"

struct ZRTexture;

class ZRSegmentedIcon : public ZRWnd {
public:
    // Texture flags every image of a segmented icon is loaded with.
    static constexpr uint32_t kTextureFlags = 0xE8000510u;

    // Size 32 x 32, then SetImage (name, 0).
    ZRSegmentedIcon(const char* image, CmdTarget* owner, ZRWnd* parent);
    ~ZRSegmentedIcon() override;

    void Draw(ZRGL* gl) override;
    void UpdateClipRects() override;
    void SetPos(float x, float y) override;
    // Raised to the minimum that the borders need, then rebuilt.
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;

    // Empty or null: no texture; "c" and three numbers "r,g,b" (0-255): that diffuse colour
    // and no texture; otherwise the texture of that name. The previous texture is released.
    void SetImage(const char* name, uint32_t extraflags);
    // An already loaded texture (one more reference taken); the previous one is released.
    void SetTexture(ZRTexture* texture);
    void SetOrientation(int orientation);
    void SetUV(const float* rect);
    // The UV rectangle (uL, vT, uR, vB) into rect.
    void GetUV(float* rect) const;
    // The UV rectangle of the image, under the name the toolkit's frame uses.
    void SetSegments(const float* rect) { SetUV(rect); }
    // The stretching part; the image size becomes 0 x 0 (a single stretched quad) until it
    // is set again.
    void SetCenterUV(float uL, float vT, float uR, float vB);
    void SetCenterUV(const float* rect) { SetCenterUV(rect[0], rect[1], rect[2], rect[3]); }
    void SetImageSize(float width, float height);
    void Rebuild();

    // The nine-slice builder: fills the primitive's positions and texture coordinates (16
    // vertices and the 4 x 4 grid, type 6; or one quad of 4 vertices, type 5, when the image
    // size is 0 x 0). False, with the primitive unchanged, when the rectangle lies wholly
    // outside the clip rectangle.
    static bool BuildGeometry(const float* clip, const float* uv, const float* centeruv, int orientation,
                              ZRPrimitive* primitive, float x, float y, float w, float h, float imagewidth,
                              float imageheight);
    // The smallest width and height the borders allow.
    void MinimumSize(float* width, float* height) const;

    gvector m_positions[16];
    uint16_t m_indices[54];
    ZRPrimitive m_primitive{};
    float m_texcoords[32] = {};
    ZRMaterial m_material;
    int32_t m_orientation = 0;
    float m_uv[4] = {0, 0, 1, 1};
    float m_centeruv[4] = {0, 0, 1, 1};
    float m_imagewidth = 0, m_imageheight = 0;
};

class GWindow : public ZRSegmentedIcon {
public:
    GWindow(CmdTarget* owner, ZRWnd* parent);

    int OnKey(int key, int down, unsigned modifiers) override { return ZRWnd::OnKey(key, down, modifiers); }
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;

    // Style word = type x 16 + mirror; the style's centre, image, image size and insets.
    void SetStyle(int type, int mirror, bool withcentre);
    const float* GetInsets() const { return m_insets; }
    void SetInsets(float left, float top, float right, float bottom);
    // A frame's four values are its insets (left, top, right, bottom): the toolkit driver sets
    // and reads a frame's borders through them.
    void SetUV(const float* rect) { SetInsets(rect[0], rect[1], rect[2], rect[3]); }
    void GetUV(float* rect) const;

    uint32_t m_style = 0;
    float m_insets[4] = {44, 92, 20, 76};
};

class ZR2DLine : public ZRWnd {
public:
    // textured 0: a plain one-pixel line; 1: a textured strip.
    ZR2DLine(int textured, CmdTarget* owner, ZRWnd* parent);
    ~ZR2DLine() override;

    bool HitTest(float, float) override { return false; }
    void Draw(ZRGL* gl) override;
    // The texture slides along the strip at one texture unit per second.
    void Animate(float dt) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void UpdateClipRects() override;

    // Textured strips only: the texture of that name, or none for null.
    void SetImage(const char* name);
    void SetRenderFlags(uint32_t flags) { m_material.flags = flags | 12; }
    void Rebuild();
    // True while a textured strip has a texture and wants the per-frame Animate.
    bool WantsUpdates() const { return m_updating; }

    gvector m_positions[4];
    float m_texcoords[8] = {};
    ZRPrimitive m_primitive{};
    ZRMaterial m_material;
    uint8_t m_hidden = 1;
    float m_texturelength = 1;
    float m_halfwidth = 0.004f;
    int32_t m_textured;
    float m_vstart = 0, m_vend = 0;
    float m_phase = 0;

private:
    bool m_updating = false;
};
