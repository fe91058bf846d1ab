// GMouse: the game's own mouse cursor, a textured quad: a fixed list of cursor images, each
// with a hot spot given as fractions of the image's size, one of them current, drawn at the
// pointer position with a base and an extra scale. A window in form only: no owner, no
// parent, no input.
#pragma once

#include <vector>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/zrwnd.h"

class GMouse : public ZRWnd {
public:
    // names: a null-terminated list of image names (kept, not copied); hotspots: one (fx, fy)
    // pair per image (copied). Each image is loaded as a texture; image 0 becomes current.
    GMouse(const char* const* names, const float* hotspots);
    // Releases every cursor material (and with it its texture) and frees the tables; the name
    // list stays the caller's.
    ~GMouse() override;

    // ---- ZRWnd ----
    ZRObject* Clone() override { return new GMouse(m_names, m_hotspots.data()); }
    void Animate(float) override {}
    // Shown and with a texture: the current image with its hot spot on the position.
    void Draw(ZRGL* gl) override;
    // The image size (the window rectangle is not touched).
    void SetSize(float width, float height) override;
    // The pointer position.
    void GetPos(float* x, float* y) override;
    virtual void SetCursorPos(float x, float y);

    // Ignored unless 0 <= index < count: that image becomes current, with its size and hot spot.
    void SetCursor(int index);
    // The current image's hot spot from fractions (the stored pairs stay).
    void SetHotSpot(float fx, float fy);
    // Shows an image of its own (the size and hot spot stay the previous cursor's); nothing
    // when it does not load.
    void SetImage(const char* name);
    // Replaces an image and its hot-spot pair (a null name: no texture).
    void SetCursorImage(int index, const char* name, const float* hotspot);
    // A negative alpha is stored without its sign and makes the material flags 31 (else 61).
    void SetCursorColor(int index, const float* color);
    void SetBaseScale(float x, float y) { m_scale[0] = x; m_scale[1] = y; }
    void SetScale(float x, float y) { m_scale[2] = x; m_scale[3] = y; }
    void Show(int on) { m_shown = on; }
    int GetShown() const { return m_shown; }

    int GetCount() const { return m_count; }
    // The current cursor image's index (-1 while the image of SetImage is shown or there is none).
    int GetCurrentIndex() const;
    const ZRMaterial* GetCurrentMaterial() const { return m_current; }
    ZRMaterial* GetCursorMaterial(int index) { return m_materials[size_t(index)]; }
    const ZRPrimitive& GetPrimitive() const { return m_primitive; }

    const char* const* m_names;
    std::vector<float> m_hotspots;     // fx, fy per image
    std::vector<ZRMaterial*> m_materials;  // unnamed supervisor materials, one per image
    ZRMaterial* m_custom = nullptr;
    int m_count = 0;
    float m_posx = 0, m_posy = 0;
    float m_hotx = 0, m_hoty = 0;
    float m_imagewidth = 0, m_imageheight = 0;
    float m_scale[4] = {1, 1, 1, 1};  // base x, base y, extra x, extra y
    int m_shown = 1;

private:
    void TakeImage(int index);

    ZRMaterial* m_current = nullptr;
    ZRPrimitive m_primitive{};
    float m_positions[12] = {};
    float m_texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
};
