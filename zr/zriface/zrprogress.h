// ZRProgressbar: a value between a minimum and a maximum drawn as a bar of image parts: the
// filled lower part, the empty upper part and, in trinary mode, a middle band between the
// value and an alternate value. Each part is the whole bar's (nine-slice) image clipped to
// the part's rectangle, so the fill reveals a fixed image. Callers write the public fields
// and set dirty.
#pragma once

#include <cstdint>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/zrwnd.h"

class ZRProgressbar : public ZRWnd {
public:
    ZRProgressbar(CmdTarget* owner, ZRWnd* parent);
    // Releases the four materials.
    ~ZRProgressbar() override;

    // Rebuilds when dirty, then the upper, the lower and (trinary) the middle part.
    void Draw(ZRGL* gl) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;

    // Part 0 upper, 1 lower, 2 middle above, 3 middle below.
    void SetImage(int part, const char* name);
    void UpdateGeometry();

    float m_value = 0;
    float m_altvalue = 0;
    float m_minimum = 0;
    float m_maximum = 1;
    float m_scale = 1;
    int m_vertical = 0;
    int m_trinary = 0;
    int m_selectedpart = -1;
    int m_dirty = 1;
    int m_segmented = 0;
    float m_uv[4] = {0, 0, 1, 1};
    float m_centeruv[4] = {0, 0, 1, 1};
    ZRMaterial* m_materials[4] = {};
    ZRPrimitive m_primitives[3] = {};
    float m_positions[3][48] = {};
    float m_texcoords[3][32] = {};
    uint16_t m_indices[3][54] = {};
    // Which primitives the last build filled (the middle only in trinary mode).
    bool m_built[3] = {false, false, false};

private:
    bool m_ownmaterials = false;
};
