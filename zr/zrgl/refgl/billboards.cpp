// Billboards: textured quads built on the CPU around each point of a primitive, facing the
// camera (world space) or flat on the screen, drawn in batches from two scratch buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zr/math/matrix.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Turns each point of a primitive into a four-corner quad in client memory and draws the quads
// with the fixed-function pipeline. render_point_textures() picks one of three layouts (screen,
// flat or camera-facing), writes the corners into a scratch buffer and hands full batches to
// DrawBillboardBatch(). That call flips the index kept here, so the next batch goes into the other
// buffer. Slot 1 serves screen quads and slot 0 the other two layouts. Anyone holding a buffer
// pointer must therefore fetch it again after each draw.
int g_billboardScratch[2] = {0, 1};

namespace {

// 12 bytes of position, 4 of colour and 8 of texture coordinates. PutVertex() and the pointer
// offsets 12 and 16 in DrawBillboardBatch() rely on this layout and must change with it.
constexpr int kBillboardVertexBytes = 24;
// A multiple of 4, so a batch fills up exactly at the end of a quad. It holds 4096 quads, or
// 393,216 bytes, and the assertion below checks that this fits a scratch buffer.
constexpr int kBillboardBatchVertices = 16384;
constexpr float kSmallestSize = 0.0001f;
static_assert(kBillboardBatchVertices * kBillboardVertexBytes <= int(kVertexScratchBytes));

// Clamping comes first because converting an out-of-range float to a byte is undefined. The
// fraction is cut off, so 0.5 gives 127.
uint8_t ColourByte(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

struct Quad {
    gvector corner[4];
};

void PutVertex(uint8_t* at, const gvector& p, const uint8_t rgba[4], float u, float v)
{
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(at, xyz, 12);
    std::memcpy(at + 12, rgba, 4);
    const float uv[2] = {u, v};
    std::memcpy(at + 16, uv, 8);
}

gvector Add(const gvector& a, const gvector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
gvector Sub(const gvector& a, const gvector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
gvector Scale(const gvector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Uses only the upper-left 3x3 part of the matrix, with v as a column vector.
gvector Rotate(const float m[4][4], const gvector& v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

}  // namespace

// Builds the rotation about an axis through the origin; the axis must have unit length. Only the
// 3x3 part is written, so the caller fills in the rest. For axis (0, 0, 1) and a quarter turn, (1,
// 0, 0) goes to (0, 1, 0).
void RotateAngleMatrix(float m[4][4], gvector axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    m[0][0] = c + x * x * t;
    m[0][1] = x * y * t - z * s;
    m[0][2] = x * z * t + y * s;
    m[1][0] = x * y * t + z * s;
    m[1][1] = c + y * y * t;
    m[1][2] = y * z * t - x * s;
    m[2][0] = x * z * t - y * s;
    m[2][1] = y * z * t + x * s;
    m[2][2] = c + z * z * t;
}

void OpenGLRef::DrawBillboardBatch(uint8_t* buffer, int vertices, bool screen)
{
    // With no buffer object bound, GL reads the pointers below as addresses in client memory;
    // otherwise it would take them as offsets into the buffer.
    set_vb(nullptr);
    set_ib(0);
    // clientBits mirrors which arrays are enabled (1 for colours, 2 for normals), so GL is called
    // only on a change. The vertices carry no normals, so that array has to be off.
    if (state->clientBits & 2u) {
        glDisableClientState(GL_NORMAL_ARRAY);
        state->clientBits &= ~2u;
    }
    if (!(state->clientBits & 1u)) {
        glEnableClientState(GL_COLOR_ARRAY);
        state->clientBits |= 1u;
    }
    // The scratch buffers are rewritten between batches: the pointers are always set again.
    glColorPointer(4, GL_UNSIGNED_BYTE, kBillboardVertexBytes, buffer + 12);
    state->colorPointer = buffer + 12;
    glVertexPointer(3, GL_FLOAT, kBillboardVertexBytes, buffer);
    state->vertexPointer = buffer;
    const ZRGLTexture* diffuse = nullptr;
    if (currentMaterial && currentMaterial->textures[0])
        diffuse = currentMaterial->textures[0]->m_texture;
    set_texture(0, diffuse);
    if (diffuse)
        enable_tex2d(0, diffuse->target);
    else
        disable_tex2d(0);
    set_env_mode(0, GL_MODULATE);
    disable_texgen_s(0);
    disable_texgen_t(0);
    enable_clientstate(0);
    if (state->numUnits > 0) {
        state->units[0].coordPointer = buffer + 16;
        // glTexCoordPointer applies to the active client texture unit, so unit 0 is selected
        // first.
        client_active_texture(0);
        glTexCoordPointer(2, GL_FLOAT, kBillboardVertexBytes, buffer + 16);
    }
    if (numTextureUnits > 0)
        disable_all(1);
    glDrawArrays(GL_QUADS, 0, vertices);
    drawCallCount++;
    vertCount += uint32_t(vertices);
    // Each quad counts as two triangles: 4 vertices add 2.
    polyCount += uint32_t(vertices / 2);
    g_billboardScratch[screen ? 1 : 0] ^= 1;
}

void OpenGLRef::render_point_textures(ZRPrimitive* prim, OGLVB*)
{
    if (prim->numitems < 1 || !prim->positions || !vertexScratch[0] || !vertexScratch[1])
        return;
    const ZRMaterial* m = currentMaterial;
    // Corners lie at the centre plus or minus this value, so the full point size is halved.
    const float s = prim->pointsize * 0.5f;
    const ZRGLTexture* diffuse = (m && m->textures[0]) ? m->textures[0]->m_texture : nullptr;
    if (diffuse) {
        UnitTexture(0, diffuse, GL_MODULATE);
        disable_clientstate(0);
        disable_all(1);
    } else {
        disable_all(0);
    }
    // With lighting on, the fixed pipeline would compute its own colours instead of simply using
    // the ones written into the vertices.
    SetLighting(false);

    const bool flagged = enableValues[4] != 0 && prim->flags >= 0x40;  // flat corners, no culling
    const bool screen = !enableValues[4] && (prim->flags & 0xC0) != 0;
    const bool world = !screen && !flagged;
    uint8_t base[4] = {255, 255, 255, 255};
    if (m)
        base[0] = ColourByte(m->diffuse.r), base[1] = ColourByte(m->diffuse.g), base[2] = ColourByte(m->diffuse.b),
        base[3] = ColourByte(m->diffuse.a);

    zrmatrix T;
    // Screen quads use their positions directly and never read T, so it is left unset for them.
    if (!screen)
        multmat(sViewProjMat, matrix_stack_top(), T);
    const float aspectRatio = aspect != 0 ? aspect : 1.0f;
    const gvector viewAxis = camDirection;

    uint8_t* buffer = vertexScratch[g_billboardScratch[screen ? 1 : 0]];
    int written = 0;
    // Draws what has been collected and picks up the buffer for the next batch. An empty batch is
    // skipped, which also leaves the scratch index alone.
    auto flush = [&]() {
        if (written > 0)
            DrawBillboardBatch(buffer, written, screen);
        written = 0;
        buffer = vertexScratch[g_billboardScratch[screen ? 1 : 0]];
    };

    for (int i = 0; i < prim->numitems; i++) {
        const gvector p{prim->positions[3 * i], prim->positions[3 * i + 1], prim->positions[3 * i + 2]};
        float size = s;
        if (prim->pointsizes) {
            size = prim->pointsizes[i] * 0.5f;
            // Only sizes given per point are tested; one too small is skipped and takes up no room
            // in the batch.
            if (size < kSmallestSize)
                continue;
        }
        Quad q;
        if (screen) {
            q.corner[0] = {p.x - size, p.y - size, 0};
            q.corner[1] = {p.x + size, p.y - size, 0};
            q.corner[2] = {p.x + size, p.y + size, 0};
            q.corner[3] = {p.x - size, p.y + size, 0};
        } else {
            // Per-point sizes of a flat primitive keep its flat corners, only scaled. Its
            // axes are the pixels' own, y down: the corners then wind as the screen sprites'
            // do (with u pointing up they would be culled as back faces) and the texture
            // stands upright.
            gvector r = flagged ? gvector{size, 0, 0} : Scale(camright, size);
            gvector u = flagged ? gvector{0, size, 0} : Scale(camup, -size);
            gvector c;
            multmat_w(T, p, c);
            if (world && c.z <= 0)
                continue;  // behind the camera
            if (world) {
                gvector e;
                multmat_w(T, Add(p, u), e);
                // The projected up vector gives the half height, and dividing by the aspect ratio
                // gives the half width. The limits are -1 and 1 on both axes: with d = 0.3 and a
                // ratio of 1.5 the half width is 0.2, so a centre at x = 1.25 is dropped and one
                // at 1.1 is kept.
                const float d = std::fabs(e.y - c.y);
                if (c.y - d >= 1 || c.y + d <= -1 || c.x + d / aspectRatio <= -1 || c.x - d / aspectRatio >= 1)
                    continue;  // outside the view
            }
            // Both edge vectors turn by the same angle about the view direction, so they stay at
            // right angles and the quad keeps its shape.
            if (prim->data.rotations && prim->data.rotations[i] > 0) {
                float rot[4][4] = {};
                RotateAngleMatrix(rot, viewAxis, prim->data.rotations[i]);
                r = Rotate(rot, r);
                u = Rotate(rot, u);
            }
            if (flagged) {
                q.corner[0] = Sub(Sub(p, r), u);
                q.corner[1] = Sub(Add(p, r), u);
                q.corner[2] = Add(Add(p, r), u);
                q.corner[3] = Add(Sub(p, r), u);
                // Turning about the camera's direction can tilt the corners out of the plane, so z
                // is forced back to 0.
                for (gvector& k : q.corner)
                    k.z = 0;
            } else {
                q.corner[0] = Sub(Sub(p, r), u);
                q.corner[1] = Add(Sub(p, r), u);
                q.corner[2] = Add(Add(p, r), u);
                q.corner[3] = Sub(Add(p, r), u);
            }
        }
        uint8_t rgba[4] = {base[0], base[1], base[2], base[3]};
        // Colours given per point replace the material's colour, including its alpha, rather than
        // multiplying it.
        if (prim->colors) {
            const float* c = prim->colors + 4 * i;
            rgba[0] = ColourByte(c[0]), rgba[1] = ColourByte(c[1]), rgba[2] = ColourByte(c[2]), rgba[3] = ColourByte(c[3]);
        }
        static const float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; k++)
            PutVertex(buffer + size_t(written + k) * kBillboardVertexBytes, q.corner[k], rgba, kUV[k][0], kUV[k][1]);
        written += 4;
        if (written >= kBillboardBatchVertices)
            flush();
    }
    // Draws the last, partly filled batch. For 5000 visible points the loop draws 4096 quads and
    // this call the remaining 904.
    flush();
}
