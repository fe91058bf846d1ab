/*
 * Draws a value as a partly filled bar by cutting one full-size image into two or three clip
 * rectangles. The constructor points one primitive per rectangle at vertex and index arrays held
 * in the object itself. A change of position, size or image raises m_dirty, and the next Draw has
 * UpdateGeometry turn the values into clip rectangles before it renders them.
 */
#include "zr/zriface/zrprogress.h"

#include <algorithm>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/segicon.h"

ZRProgressbar::ZRProgressbar(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_SEGMENTED, 0)
{
    m_flags = ZRWND_VISIBLE;
    // Remembered so that the destructor matches how the materials were obtained: deleted if made
    // here without a supervisor, otherwise handed back to it.
    m_ownmaterials = g_supervisor == nullptr;
    for (ZRMaterial*& m : m_materials)
        m = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new ZRMaterial;
    for (int p = 0; p < 3; p++) {
        ZRPrimitive& prim = m_primitives[p];
        prim.material = m_materials[p];
        prim.type = ZRPRIM_TRIFAN;
        prim.flags = ZRPRIM_SCREENPIXELS;
        prim.numitems = 4;
        prim.positions = m_positions[p];
        prim.texcoords = m_texcoords[p];
        prim.indices = m_indices[p];
        prim.data.trianglearray.numindices = 54;
        int k = 0;
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++) {
                // The mesh is a grid of 4 by 4 vertices and a is the first one of a cell: row 1,
                // column 2 gives 6 and the triangles 6, 7, 10 and 10, 7, 11. Nine cells of six
                // indices make the 54.
                const uint16_t a = uint16_t(4 * row + col);
                const uint16_t tri[6] = {a, uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 4), uint16_t(a + 1),
                                         uint16_t(a + 5)};
                for (uint16_t i : tri)
                    m_indices[p][k++] = i;
            }
    }
}

ZRProgressbar::~ZRProgressbar()
{
    for (ZRMaterial*& m : m_materials) {
        if (m_ownmaterials)
            delete m;
        else if (g_supervisor)
            g_supervisor->ReleaseMaterial(m);
        m = nullptr;
    }
}

void ZRProgressbar::SetImage(int part, const char* name)
{
    if (part < 0 || part > 3)
        return;
    ZRMaterial* m = m_materials[part];
    ZRTexture* old = m->textures[0];
    // The new texture is requested before the old one goes back, so setting the same name again
    // keeps it held throughout. A null or empty name clears the part.
    m->textures[0] = name && name[0] && g_supervisor ? g_supervisor->GetTexture(name, 0xe8000111u) : nullptr;
    if (old && g_supervisor)
        g_supervisor->ReleaseTexture(old);
    m_dirty = 1;
}

void ZRProgressbar::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    m_dirty = 1;
}

void ZRProgressbar::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    m_dirty = 1;
}

void ZRProgressbar::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        break;
    case 6:
        if (value->p) {
            const float* c = static_cast<const float*>(value->p);
            // A negative m_selectedpart colours all four materials, 0 to 3 just that one.
            for (int p = 0; p < 4; p++)
                if (m_selectedpart < 0 || m_selectedpart == p)
                    m_materials[p]->diffuse = gcolor(c[0], c[1], c[2], c[3]);
        }
        break;
    case 71:
        if (m_selectedpart >= 0 && m_selectedpart < 4)
            m_materials[m_selectedpart]->flags = uint32_t(value->i) | 0xc;
        else if (m_selectedpart < 0)
            for (ZRMaterial* m : m_materials)
                m->flags = uint32_t(value->i);
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

void ZRProgressbar::UpdateGeometry()
{
    m_dirty = 0;
    auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    // m_scale turns the distance from the minimum into a share of the bar: minimum 20, value 50
    // and scale 0.01 give 0.3. m_maximum is not read here, so a caller that changes the range must
    // set m_scale as well.
    const float F = clamp01((m_value - m_minimum) * m_scale);
    const float A = clamp01((m_altvalue - m_minimum) * m_scale);
    const float lo = m_trinary ? std::min(F, A) : F, hi = m_trinary ? std::max(F, A) : F;
    const float x = m_x, y = m_y, w = m_width, h = m_height;
    const float s = m_segmented ? (m_vertical ? w : h) : 0;
    // The clip rectangles (left, top, right, bottom) of primitives 0, 1 and 2.
    float clips[3][4];
    if (!m_vertical) {
        // With x 0, w 200, lo 0.3 and hi 0.5 the lower part covers 0 to 60, the band 60 to 100 and
        // the upper part 100 to 200.
        const float cl[3][4] = {{x + hi * w, y, x + w, y + h}, {x, y, x + lo * w, y + h},
                                {x + lo * w, y, x + hi * w, y + h}};
        std::copy(&cl[0][0], &cl[0][0] + 12, &clips[0][0]);
    } else {
        // A vertical bar fills from the bottom: y 10, h 100 and lo 0.25 put the lower part at 85
        // to 110.
        const float cl[3][4] = {{x, y, x + w, y + h - hi * h}, {x, y + h - lo * h, x + w, y + h},
                                {x, y + h - hi * h, x + w, y + h - lo * h}};
        std::copy(&cl[0][0], &cl[0][0] + 12, &clips[0][0]);
    }
    for (int p = 0; p < 3; p++) {
        m_built[p] = false;
        if (p == 2 && !m_trinary)
            continue;
        m_built[p] = ZRSegmentedIcon::BuildGeometry(clips[p], m_uv, m_centeruv, 0, &m_primitives[p], x, y, w, h, s, s);
    }
}

void ZRProgressbar::Draw(ZRGL* gl)
{
    if (m_dirty)
        UpdateGeometry();
    if (!gl)
        return;
    auto draw = [&](int p, ZRMaterial* material) {
        // Primitive 2 serves materials 2 and 3, so the material is set at each draw.
        m_primitives[p].material = material;
        ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(material) : material;
        gl->SetMaterial(m);
        gl->RenderPrimitive(&m_primitives[p], 1);
    };
    draw(0, m_materials[0]);
    draw(1, m_materials[1]);
    if (m_trinary)
        draw(2, m_value > m_altvalue ? m_materials[2] : m_materials[3]);
}
