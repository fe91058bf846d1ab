// ZRIcon: one textured (or plainly coloured) quad over the window rectangle, clipped to the
// window's clip rectangle, with a UV rectangle and an orientation. ZRLabel: static text (a
// CTextDraw child) with an alignment, a font size and an optional background icon.
#pragma once

#include <cstdint>

#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrprimitive.h"
#include "zr/zriface/zrwnd.h"

class CTextDraw;
struct ZRTexture;

// Installs the shadow-map display's icon drawing into the supervisor's debug-draw hooks.
void InstallDebugDrawIcon();

class ZRIcon : public ZRWnd {
public:
    // Loads the image (when given) with the flags 0xe8000110; size 32 x 32.
    ZRIcon(const char* image, CmdTarget* owner, ZRWnd* parent);
    ~ZRIcon() override;

    void Draw(ZRGL* gl) override;
    void UpdateClipRects() override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;

    // Null or "": no texture; a name not starting with "c": that texture (flags | 0x500); a
    // "c" name: one number is the 3D-interface switch, three a diffuse colour (0-255), any
    // other count loads the name (flags | 0x100). The old texture goes after the new is chosen.
    void SetImage(const char* name, int flags);
    // One more reference of the texture; the previous one released.
    void SetTexture(ZRTexture* texture);
    void SetUV(const float* rect);
    void SetOrientation(int code);
    void RebuildQuad();

    ZRMaterial m_material;
    ZRPrimitive m_quad{};
    float m_positions[12] = {};
    float m_texcoords[8] = {};
    int m_orientation = 0;
    int m_3dswitch = 0;
    float m_uv[4] = {0, 0, 1, 1};
};

class ZRLabel : public ZRWnd {
public:
    // With a text: a word-wrapped text drawer child (no owner), alignment 0, size 16.
    ZRLabel(const char* text, CmdTarget* owner, ZRWnd* parent);
    ~ZRLabel() override;

    // The background, then the text; no other children.
    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;

    // 0 <= a < 3, else 0; re-places the text when it changes.
    void SetAlignment(int a);
    void SetFontSize(float size);
    // Creates the background icon (render flags 33) on the first colour with alpha above 0.
    void SetBackgroundColor(const float* color);
    // The text (the drawer is made on the first text of a label made without one).
    void SetText(const char* text);

    CTextDraw* m_text = nullptr;
    int m_alignment = 0;
    float m_fontsize = 16;
    ZRIcon* m_background = nullptr;

private:
    void MakeText();
};
