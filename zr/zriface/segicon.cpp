/*
 * Builds and draws stretched frames and clipped lines as screen-pixel primitives. A segmented icon
 * cuts its image into a three by three grid whose borders keep their pixel size while the middle
 * stretches; GWindow chooses that grid from a table of styles. ZR2DLine cuts a line against its
 * parent's clip rectangle and can run a moving texture along it. Vertices are stored in absolute
 * positions and already clipped, so changes of position, size or clip go through Rebuild, and Draw
 * only submits what was built last.
 */
#include "zr/zriface/segicon.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/zriface/iconmaterial.h"

// The vertex arrays are handed to the primitives as plain float pointers, which works only while a
// gvector is exactly three packed floats.
static_assert(sizeof(gvector) == 3 * sizeof(float));

namespace {

// The nine cells, the centre last; each cell as (TL, TR, BL) and (BL, TR, BR).
const uint16_t kIndices[54] = {0, 1, 4, 4,  1, 5,  1, 2,  5,  5,  2,  6,  2,  3,  6,  6,  3,  7,
                               4, 5, 8, 8,  5, 9,  6, 7,  10, 10, 7,  11, 8,  9,  12, 12, 9,  13,
                               9, 10, 13, 13, 10, 14, 10, 11, 14, 14, 11, 15, 5, 6, 9, 9, 6, 10};

// Clamps four increasing grid coordinates into [lo, hi]; a clamped coordinate takes the
// texture coordinate interpolated within the band in which the edge lies.
void ClampAxis(float* c, float* t, float lo, float hi)
{
    // The originals are copied because c and t are overwritten in the loop below, while the
    // interpolation still needs the unclamped bands.
    const float c0[4] = {c[0], c[1], c[2], c[3]};
    const float t0[4] = {t[0], t[1], t[2], t[3]};
    auto at = [&](float e) {
        for (int k = 0; k < 3; k++)
            if (e >= c0[k] && e <= c0[k + 1]) {
                // With coordinates 0, 10, 90, 100 and texture values 0, 0.25, 0.75, 1, a lower
                // edge of 50 lies in the middle band and gives 0.25 + 0.5 * 40 / 80 = 0.5. The
                // first two coordinates both move to 50, which leaves the first band without
                // width. A band of zero width takes its first value instead of dividing by zero.
                const float span = c0[k + 1] - c0[k];
                return span > 0 ? t0[k] + (t0[k + 1] - t0[k]) * (e - c0[k]) / span : t0[k];
            }
        return e < c0[0] ? t0[0] : t0[3];
    };
    for (int k = 0; k < 4; k++) {
        if (c0[k] < lo) {
            c[k] = lo;
            t[k] = at(lo);
        } else if (c0[k] > hi) {
            c[k] = hi;
            t[k] = at(hi);
        }
    }
}

// One window style: the centre cell in texture coordinates, the image, its size in pixels (used
// for both width and height), and the insets as left, top, right, bottom.
struct StyleRow {
    float centre[4];
    const char* image;
    float size;
    float insets[2][4];  // mirror 0, mirror 1
};

// Indexed by the type given to SetStyle. Where the two inset rows differ, left and right are
// exchanged: 44, 92, 20, 76 becomes 20, 92, 44, 76.
const StyleRow kStyles[6] = {
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {{44, 92, 20, 76}, {20, 92, 44, 76}}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {{44, 36, 20, 76}, {20, 36, 44, 76}}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {{44, 36, 20, 20}, {20, 36, 44, 20}}},
    {{0.40625f, 0.40625f, 0.59375f, 0.59375f}, nullptr, 64, {{18, 18, 18, 18}, {18, 18, 18, 18}}},
    {{0.5f, 0.375f, 0.8125f, 0.625f}, "images/station/hud_display.png", 64, {{18, 12, 8, 8}, {8, 12, 18, 8}}},
    {{0.515625f, 0.375f, 0.609375f, 0.625f}, "images/station/hud_logpanel_display.tga", 64,
     {{13, 7, 13, 3}, {13, 7, 13, 3}}},
};

}  // namespace

// ---- ZRSegmentedIcon ----

ZRSegmentedIcon::ZRSegmentedIcon(const char* image, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_SEGMENTED, 0)
{
    memcpy(m_indices, kIndices, sizeof m_indices);
    m_material.diffuse = gcolor(1, 1, 1, 1);
    m_material.flags = 12;
    m_primitive.material = &m_material;
    m_primitive.flags = ZRPRIM_SCREENPIXELS;
    m_primitive.positions = reinterpret_cast<float*>(m_positions);
    m_primitive.texcoords = m_texcoords;
    m_primitive.indices = m_indices;
    m_primitive.data.trianglearray.numindices = 54;
    m_primitive.type = ZRPRIM_TRISTRIP;
    m_primitive.numitems = 4;
    // SetSize already writes vertices through the primitive, so its position and texture pointers
    // have to be set before this call.
    SetSize(32, 32);
    SetImage(image, 0);
}

ZRSegmentedIcon::~ZRSegmentedIcon()
{
    ReleaseIconTexture(m_material.textures[0]);
    m_material.textures[0] = nullptr;
}

void ZRSegmentedIcon::SetImage(const char* name, uint32_t extraflags)
{
    ZRTexture* old = m_material.textures[0];
    m_material.textures[0] = nullptr;
    int r, g, b;
    // A name such as "c255,128,0" is a colour and not an image: it gives red 1, green about 0.5
    // and blue 0, keeps the alpha and leaves the icon without a texture. A name that begins with c
    // but lacks the three numbers is loaded as an image.
    if (name && name[0] == 'c' && sscanf(name + 1, "%d,%d,%d", &r, &g, &b) == 3) {
        m_material.diffuse.r = float(r) / 255.0f;
        m_material.diffuse.g = float(g) / 255.0f;
        m_material.diffuse.b = float(b) / 255.0f;
    } else if (name && name[0] && g_supervisor) {
        m_material.textures[0] = g_supervisor->GetTexture(name, extraflags | kTextureFlags);
    }
    // Released last, so that loading the same image again does not give up its reference before
    // the new one is taken.
    ReleaseIconTexture(old);
}

void ZRSegmentedIcon::SetTexture(ZRTexture* texture)
{
    ReplaceIconTexture(m_material, texture);
}

void ZRSegmentedIcon::SetOrientation(int orientation)
{
    if (orientation != m_orientation) {
        m_orientation = orientation;
        Rebuild();
    }
}

void ZRSegmentedIcon::SetUV(const float* rect)
{
    memcpy(m_uv, rect, sizeof m_uv);
    Rebuild();
}

void ZRSegmentedIcon::GetUV(float* rect) const
{
    memcpy(rect, m_uv, sizeof m_uv);
}

void ZRSegmentedIcon::SetCenterUV(float uL, float vT, float uR, float vB)
{
    m_centeruv[0] = uL;
    m_centeruv[1] = vT;
    m_centeruv[2] = uR;
    m_centeruv[3] = vB;
    // An image size of zero makes BuildGeometry draw one plain quad, so the image size has to be
    // set after the centre. Nothing is rebuilt here; that is left to the caller.
    m_imagewidth = m_imageheight = 0;
}

void ZRSegmentedIcon::SetImageSize(float width, float height)
{
    m_imagewidth = width;
    m_imageheight = height;
    // Setting the unchanged size again applies the new minimum and rebuilds. The window can grow
    // by this but does not shrink.
    SetSize(m_width, m_height);
}

void ZRSegmentedIcon::MinimumSize(float* width, float* height) const
{
    // The borders are what remains of the image without its centre cell. For uv 0 to 1, a centre
    // of 0.5 to 0.625 across and 0.375 to 0.625 down, and an image size of 256, this gives 224 by
    // 192. Quarter turns exchange the two.
    const float across = ((m_uv[2] - m_uv[0]) - (m_centeruv[2] - m_centeruv[0])) * m_imagewidth;
    const float down = ((m_uv[3] - m_uv[1]) - (m_centeruv[3] - m_centeruv[1])) * m_imageheight;
    if (m_orientation == 2 || m_orientation == 4) {
        *width = down;
        *height = across;
    } else {
        *width = across;
        *height = down;
    }
}

bool ZRSegmentedIcon::BuildGeometry(const float* clip, const float* uv, const float* cuv, int orientation,
                                    ZRPrimitive* p, float x, float y, float w, float h, float iw, float ih)
{
    // On false the primitive keeps its previous vertices. Rebuild ignores the answer, and Draw
    // makes its own clip test before using them.
    if (clip[3] < y || clip[1] > y + h || clip[2] < x || clip[0] > x + w)
        return false;
    // Only both sizes at zero select the plain quad; with one of them set, the grid is built and
    // the borders measured by the other have no width.
    if (iw == 0 && ih == 0) {
        ClipImageQuad(x, y, x + w, y + h, uv[0], uv[1], uv[2], uv[3], orientation, clip, p->positions,
                      p->texcoords);
        p->type = ZRPRIM_TRISTRIP;
        p->numitems = 4;
        return true;
    }
    // The texture coordinates along the columns and down the rows, and which of u and v
    // each follows: quarter turns put v along the columns.
    const float uL = uv[0], vT = uv[1], uR = uv[2], vB = uv[3];
    const float cuL = cuv[0], cvT = cuv[1], cuR = cuv[2], cvB = cuv[3];
    float ct[4], rt[4];
    bool columnsAreU = true;
    // ct and rt list the texture coordinates in screen order, left to right and top to bottom.
    // Orientation 1 reverses the columns, 3 reverses both axes, and 2 and 4 are the quarter turns.
    switch (orientation) {
    case 1: {
        const float c[4] = {uR, cuR, cuL, uL}, r[4] = {vT, cvT, cvB, vB};
        memcpy(ct, c, sizeof ct);
        memcpy(rt, r, sizeof rt);
        break;
    }
    case 2: {
        const float c[4] = {vB, cvB, cvT, vT}, r[4] = {uL, cuL, cuR, uR};
        memcpy(ct, c, sizeof ct);
        memcpy(rt, r, sizeof rt);
        columnsAreU = false;
        break;
    }
    case 3: {
        const float c[4] = {uR, cuR, cuL, uL}, r[4] = {vB, cvB, cvT, vT};
        memcpy(ct, c, sizeof ct);
        memcpy(rt, r, sizeof rt);
        break;
    }
    case 4: {
        const float c[4] = {vT, cvT, cvB, vB}, r[4] = {uR, cuR, cuL, uL};
        memcpy(ct, c, sizeof ct);
        memcpy(rt, r, sizeof rt);
        columnsAreU = false;
        break;
    }
    default: {
        const float c[4] = {uL, cuL, cuR, uR}, r[4] = {vT, cvT, cvB, vB};
        memcpy(ct, c, sizeof ct);
        memcpy(rt, r, sizeof rt);
        break;
    }
    }
    // On a quarter turn the columns run along the image's height, so their borders are measured
    // with ih and those of the rows with iw.
    const float cs = columnsAreU ? iw : ih, rs = columnsAreU ? ih : iw;
    // A reversed sequence (mirrored or turned) measures its borders the other way.
    const float cdir = ct[3] >= ct[0] ? 1.0f : -1.0f, rdir = rt[3] >= rt[0] ? 1.0f : -1.0f;
    // In orientation 1 with u values 0, 0.5, 0.625, 1 and width 256, ct is 1, 0.625, 0.5, 0 and
    // cdir is -1. The left border becomes 0.375 * 256 = 96 and the right one 128, both positive.
    const float left = (ct[1] - ct[0]) * cdir * cs, right = (ct[3] - ct[2]) * cdir * cs;
    const float top = (rt[1] - rt[0]) * rdir * rs, bottom = (rt[3] - rt[2]) * rdir * rs;
    // The middle takes what the borders leave: width 300 with borders of 128 and 96 leaves 76. In
    // a window narrower than its borders the middle is 0 and the borders reach past the edge,
    // which SetSize prevents through its minimum.
    const float mw = fmaxf(0.0f, w - left - right), mh = fmaxf(0.0f, h - top - bottom);
    float cx[4] = {x, x + left, x + left + mw, x + left + mw + right};
    float ry[4] = {y, y + top, y + top + mh, y + top + mh + bottom};
    // Clamping follows the layout, so clipping cuts cells off without changing the scale of the
    // part that stays visible.
    ClampAxis(cx, ct, clip[0], clip[2]);
    ClampAxis(ry, rt, clip[1], clip[3]);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Row by row numbering, on which the index table relies: vertex 5 is the top-left
            // corner of the centre cell.
            const int v = r * 4 + c;
            p->positions[v * 3 + 0] = cx[c];
            p->positions[v * 3 + 1] = ry[r];
            p->positions[v * 3 + 2] = 0;
            p->texcoords[v * 2 + 0] = columnsAreU ? ct[c] : rt[r];
            p->texcoords[v * 2 + 1] = columnsAreU ? rt[r] : ct[c];
        }
    p->type = ZRPRIM_TRIANGLES;
    p->numitems = 16;
    return true;
}

void ZRSegmentedIcon::Rebuild()
{
    BuildGeometry(m_clip, m_uv, m_centeruv, m_orientation, &m_primitive, m_x, m_y, m_width, m_height, m_imagewidth,
                  m_imageheight);
}

void ZRSegmentedIcon::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Rebuild();
}

void ZRSegmentedIcon::SetSize(float width, float height)
{
    float mw, mh;
    MinimumSize(&mw, &mh);
    ZRWnd::SetSize(width < mw ? mw : width, height < mh ? mh : height);
    Rebuild();
}

void ZRSegmentedIcon::UpdateClipRects()
{
    Rebuild();
    ZRWnd::UpdateClipRects();
}

void ZRSegmentedIcon::Draw(ZRGL* gl)
{
    if (!IsShown() || !OverlapsClip(this))
        return;
    // Zero alpha together with flag bit 1 skips only the icon's own quad; its children are still
    // drawn.
    if (!(m_material.diffuse.a == 0 && (m_material.flags & 1)) && gl) {
        ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&m_material) : &m_material;
        gl->SetMaterial(m);
        gl->RenderPrimitive(&m_primitive, 1);
    }
    DrawChildren(gl);
}

void ZRSegmentedIcon::SetAttr(int id, ZRAttrValue* value)
{
    // The material takes 5, 6 and 71 first. It refuses 13, because a new image has to go through
    // SetImage.
    if (SetIconMaterialAttr(m_material, id, value))
        return;
    switch (id) {
    case 0:
        SetOrientation(value->i);
        break;
    case 13:
        SetImage(static_cast<const char*>(value->p), 0);
        break;
    case 23:
        m_imagewidth = value->f;
        SetSize(m_width, m_height);
        break;
    case 24:
        m_imageheight = value->f;
        SetSize(m_width, m_height);
        break;
    case 69:
        // Makes the whole image the centre cell, with no borders, so it is stretched as one quad.
        // Other values are ignored.
        if (value->i == 0) {
            SetCenterUV(0, 0, 1, 1);
            SetSize(m_width, m_height);
        }
        break;
    default:
        ZRWnd::SetAttr(id, value);
        break;
    }
}

int ZRSegmentedIcon::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        value->i = m_orientation;
        return ZRATTR_INT;
    case 23:
        value->f = m_imagewidth;
        return ZRATTR_FLOAT;
    case 24:
        value->f = m_imageheight;
        return ZRATTR_FLOAT;
    default:
        break;
    }
    // An id unknown to the material has to answer zero here to reach the window's own attributes.
    if (const int type = GetIconMaterialAttr(m_material, id, value))
        return type;
    return ZRWnd::GetAttr(id, value);
}

// ---- GWindow ----

GWindow::GWindow(CmdTarget* owner, ZRWnd* parent) : ZRSegmentedIcon(nullptr, owner, parent)
{
    m_material.flags = 31;
    m_orientation = 0;
    // SetCenterUV zeroes the image size, so the 256 must follow it.
    SetCenterUV(0.5f, 0.375f, 0.625f, 0.625f);
    m_imagewidth = m_imageheight = 256;
    m_primitive.data.trianglearray.numindices = 54;
    SetSize(224, 192);
}

void GWindow::SetStyle(int type, int mirror, bool withcentre)
{
    // The style keeps the type as given, even one outside 1 to 5 that uses row 0 of the table.
    m_style = uint32_t(type * 16 + mirror);
    m_orientation = mirror;
    // The centre cell holds the last six indices, so a count of 48 draws the frame without its
    // middle.
    m_primitive.data.trianglearray.numindices = withcentre ? 54 : 48;
    const StyleRow& s = kStyles[type >= 1 && type <= 5 ? type : 0];
    SetCenterUV(s.centre);
    // Rows without an image clear the texture, so an image of the caller's own has to be set after
    // the style.
    SetImage(s.image, 0);
    m_imagewidth = m_imageheight = s.size;
    memcpy(m_insets, s.insets[mirror ? 1 : 0], sizeof m_insets);
    SetSize(m_width, m_height);
    Rebuild();
}

void GWindow::SetInsets(float left, float top, float right, float bottom)
{
    // Only stored: the geometry does not depend on the insets, and the next SetStyle overwrites
    // them.
    m_insets[0] = left;
    m_insets[1] = top;
    m_insets[2] = right;
    m_insets[3] = bottom;
}

void GWindow::GetUV(float* rect) const
{
    // Answers the insets in pixels, not the texture coordinates that the base class gives.
    memcpy(rect, m_insets, sizeof m_insets);
}

void GWindow::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0: {
        // The low byte packs type and mirror: 7 is type 3 with mirror 1, and from 12 on the plain
        // style 0 is used. Reading attribute 0 gives the other packing, type * 16 + mirror, so 7
        // reads back as 49.
        const unsigned b = unsigned(value->i) & 0xff;
        if (b < 12)
            SetStyle(int(b / 2), int(b % 2), true);
        else
            SetStyle(0, 0, true);
        break;
    }
    case 71:
        m_material.flags = uint32_t(value->i) | 12;
        break;
    default:
        ZRSegmentedIcon::SetAttr(id, value);
        break;
    }
}

int GWindow::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        value->i = int32_t(m_style);
        return ZRATTR_INT;
    case 71:
        value->i = int32_t(m_material.flags);
        return ZRATTR_INT;
    default:
        return ZRSegmentedIcon::GetAttr(id, value);
    }
}

// ---- ZR2DLine ----

ZR2DLine::ZR2DLine(int textured, CmdTarget* owner, ZRWnd* parent)
    : ZRWnd(owner, parent, ZRWND_KIND_LINE, 0), m_textured(textured)
{
    m_material.diffuse = gcolor(0.02f, 0.6f, 0.9f, 1);
    m_material.flags = textured ? 15 : 12;
    m_primitive.material = &m_material;
    m_primitive.flags = ZRPRIM_SCREENPIXELS;
    m_primitive.positions = reinterpret_cast<float*>(m_positions);
    // A textured line is a four-corner strip with a width; a plain one has just two end points and
    // uses no texture coordinates.
    if (textured) {
        m_primitive.type = ZRPRIM_TRISTRIP;
        m_primitive.numitems = 4;
        m_primitive.texcoords = m_texcoords;
    } else {
        m_primitive.type = ZRPRIM_LINES;
        m_primitive.numitems = 2;
    }
    Rebuild();
}

ZR2DLine::~ZR2DLine()
{
    ReleaseIconTexture(m_material.textures[0]);
    m_material.textures[0] = nullptr;
    m_updating = false;
}

void ZR2DLine::SetImage(const char* name)
{
    if (!m_textured)
        return;
    if (name) {
        ZRTexture* t = g_supervisor ? g_supervisor->GetTexture(name, 257) : nullptr;
        ZRTexture* old = m_material.textures[0];
        m_material.textures[0] = t;
        if (!old)
            m_updating = true;
        else
            ReleaseIconTexture(old);
    } else {
        ReleaseIconTexture(m_material.textures[0]);
        m_material.textures[0] = nullptr;
        m_updating = false;
    }
}

void ZR2DLine::Rebuild()
{
    m_vstart = 10 * m_texturelength;
    m_vend = 0;
    // Hidden until the end is reached, so each early return below (no parent, empty clip, line
    // outside, no length) leaves nothing to draw.
    m_hidden = 1;
    if (!m_parent)
        return;
    const float L = m_parent->m_clip[0], T = m_parent->m_clip[1];
    // One less than the clip's right and bottom, so that an end point stays on the last pixel
    // inside.
    const float R = m_parent->m_clip[2] - 1, B = m_parent->m_clip[3] - 1;
    if (R < L || B < T)
        return;
    float x0 = m_x, y0 = m_y, x1 = m_x + m_width, y1 = m_y + m_height;
    float v0 = m_vstart, v1 = m_vend;
    // One edge after the other: the end outside moves along the line to the edge.
    auto cut = [&](bool vertical, float edge, bool keepAbove) {
        float& a0 = vertical ? x0 : y0;
        float& a1 = vertical ? x1 : y1;
        float& b0 = vertical ? y0 : x0;
        float& b1 = vertical ? y1 : x1;
        const bool in0 = keepAbove ? a0 >= edge : a0 <= edge;
        const bool in1 = keepAbove ? a1 >= edge : a1 <= edge;
        // Both ends inside leaves the line alone, and both outside the same edge drops it. In what
        // remains the ends lie on different sides, so a1 - a0 below is not zero.
        if (in0 && in1)
            return true;
        if (!in0 && !in1)
            return false;
        // For x from -10 to 30 and an edge at 0, t is 0.25: the start moves to x 0, and y and v
        // advance by a quarter of their range. Cutting v as well keeps the texture in place along
        // the line.
        const float t = (edge - a0) / (a1 - a0);
        const float b = b0 + (b1 - b0) * t, v = v0 + (v1 - v0) * t;
        if (!in0) {
            a0 = edge;
            b0 = b;
            v0 = v;
        } else {
            a1 = edge;
            b1 = b;
            v1 = v;
        }
        return true;
    };
    if (!cut(true, L, true) || !cut(true, R, false) || !cut(false, T, true) || !cut(false, B, false))
        return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = sqrtf(dx * dx + dy * dy);
    if (!(len > 0))
        return;
    m_hidden = 0;
    if (m_textured) {
        // A vector of length m_halfwidth at right angles to the line, added and subtracted at both
        // ends. For a horizontal line with half width 2 it is (0, -2), giving a strip 4 pixels
        // thick.
        const float nx = m_halfwidth * dy / len, ny = m_halfwidth * -dx / len;
        m_positions[0] = gvector(x0 - nx, y0 - ny, 0);
        m_positions[1] = gvector(x0 + nx, y0 + ny, 0);
        m_positions[2] = gvector(x1 - nx, y1 - ny, 0);
        m_positions[3] = gvector(x1 + nx, y1 + ny, 0);
        // Kept without the phase, so Animate can add a new phase each time without cutting the
        // line again.
        m_vstart = v0;
        m_vend = v1;
        const float t[8] = {0, v0 + m_phase, 1, v0 + m_phase, 0, v1 + m_phase, 1, v1 + m_phase};
        memcpy(m_texcoords, t, sizeof t);
    } else {
        // Moves both ends to pixel centres: 12.8 becomes 12.5.
        m_positions[0] = gvector(floorf(x0) + 0.5f, floorf(y0) + 0.5f, 0);
        m_positions[1] = gvector(floorf(x1) + 0.5f, floorf(y1) + 0.5f, 0);
        m_vstart = v0;
        m_vend = v1;
    }
}

void ZR2DLine::Animate(float dt)
{
    if (!m_textured || !m_material.textures[0])
        return;
    // v moves by one whole texture per unit of dt. One unit at most is taken off per call, which
    // lands on the same place in a repeating texture.
    m_phase += dt;
    if (m_phase > 1)
        m_phase -= 1;
    const float t[8] = {0, m_vstart + m_phase, 1, m_vstart + m_phase, 0, m_vend + m_phase, 1, m_vend + m_phase};
    memcpy(m_texcoords, t, sizeof t);
}

void ZR2DLine::Draw(ZRGL* gl)
{
    if (m_hidden || !gl || !IsShown())
        return;
    ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&m_material) : &m_material;
    gl->SetMaterial(m);
    gl->RenderPrimitive(&m_primitive, 1);
}

void ZR2DLine::SetPos(float x, float y)
{
    ZRWnd::SetPos(x, y);
    Rebuild();
}

void ZR2DLine::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    Rebuild();
}

void ZR2DLine::UpdateClipRects()
{
    // The cut ends depend on the parent's clip rectangle, so a change of clip needs new vertices
    // even when the line has not moved.
    Rebuild();
    ZRWnd::UpdateClipRects();
}
