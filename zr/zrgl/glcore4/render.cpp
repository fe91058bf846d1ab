// Drawing primitives: the current material, the vertex sources (caller buffers or the
// dynamic buffers), the material and screen-space programs, the attribute bindings and the
// per-type draws, with textured points expanded into quads on the CPU.
#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/glcore4/materials.h"

uint32_t GL4PackColor(const float* c)
{
    auto b = [](float v) { return uint32_t(uint8_t(int(v * 255.0f))); };
    return b(c[0]) | (b(c[1]) << 8) | (b(c[2]) << 16) | (b(c[3]) << 24);
}

// Gives the scale that turns screen coordinates into clip space. In pixels an 800x600 viewport
// yields 0.0025 and about -0.00333, so 800 pixels span the full clip width of 2; otherwise
// coordinates run from 0 to 1 and the scale is 2 and -2. An empty viewport gives 0 instead of a
// division by zero. For a texture target the signs of out[1] and out[3] are turned, which mirrors
// the picture vertically.
void GL4ScreenScaler(unsigned flags, int viewportWidth, int viewportHeight, bool target, float out[4])
{
    if (flags & ZRPRIM_SCREENPIXELS) {
        out[0] = viewportWidth ? 2.0f / float(viewportWidth) : 0.0f;
        out[1] = viewportHeight ? -2.0f / float(viewportHeight) : 0.0f;
    } else {
        out[0] = 2.0f;
        out[1] = -2.0f;
    }
    out[2] = 1.0f;
    out[3] = 1.0f;
    if (target) {
        out[1] = -out[1];
        out[3] = -1.0f;
    }
}

// Whether a host effect holds a driver program (the effect's type information stays in the
// program, so the sanitizer's dynamic-type check is left out).
__attribute__((no_sanitize("vptr"))) static bool holds(const ZREffect* e) { return e && e->program; }

// Makes the material current for the draws that follow and brings GL state in line with it.
// Passing null clears the current material and returns -1; RenderPrimitive2 then falls back on the
// primitive's own material. Effects that hold a program are not bound here, only the slots without
// one are cleared.
int OpenGLES::SetMaterial(ZRMaterial* material)
{
    m_material = material;
    if (!material)
        return -1;
    if (material->flags != m_statebits)
        SetState(material->flags);
    if (!holds(material->programeffect))
        UseFullProgram(nullptr);
    if (!holds(material->vertexeffect))
        SetVertexProgram(nullptr);
    if (!holds(material->fragmenteffect))
        SetPixelProgram(nullptr);
    if (m_enable[ZRGL_WRITEMODE] != 1) {
        const float c[4] = {material->diffuse.r, material->diffuse.g, material->diffuse.b, material->diffuse.a};
        SetConstantColour(c);
    }
    if (g_printtrace) {
        auto tex = [&](int i) -> const void* { return material->textures[i]; };
        char line[256];
        snprintf(line, sizeof line, "mat=%p t=%p b=%p i=%p e=%p l=%f s=%f", static_cast<void*>(material), tex(0),
                 tex(1), tex(3), tex(2), double(material->illumination), double(material->specularpower));
        errorprintf("SetMaterial", 0, line);
    }
    return 0;
}

// The colour attribute's constant value: sent unless GL holds it already (the host sets every
// object's material, most often the same colour again).
void OpenGLES::SetConstantColour(const float rgba[4])
{
    // The flag is needed as well as the comparison: while it is false, m_constcolour says nothing
    // about what GL holds.
    if (m_constcolourknown && memcmp(m_constcolour, rgba, sizeof m_constcolour) == 0)
        return;
    glVertexAttrib4f(2, rgba[0], rgba[1], rgba[2], rgba[3]);
    memcpy(m_constcolour, rgba, sizeof m_constcolour);
    m_constcolourknown = true;
}

void OpenGLES::RenderPrimitive(ZRPrimitive* prim, unsigned instances)
{
    if (!prim || prim->numitems == 0)
        return;
    RenderPrimitive2(nullptr, nullptr, prim, instances);
}

// The casts are unchecked, so both buffers must be objects of this driver's own classes, or null.
void OpenGLES::RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* prim, unsigned instances)
{
    if (!prim || prim->numitems == 0)
        return;
    RenderPrimitive2(static_cast<OGLVB*>(vb), static_cast<OGLIB*>(ib), prim, instances);
}

// Appends bytes to a dynamic buffer at its write position, orphaning it when they do not fit.
template <typename B>
static uint32_t Append(B* buffer, uint32_t size, uint32_t& pos, const void* data, uint32_t bytes)
{
    // The sum is taken in 64 bits so that it cannot wrap. Data that ends exactly at size still
    // fits: with size 100 and pos 60, 40 bytes go in and 41 start over at 0. A single request must
    // not be larger than size. The returned position is relative to the buffer, so callers add its
    // m_offset themselves.
    if (uint64_t(pos) + bytes > size) {
        pos = 0;
        buffer->BufferData(size, nullptr, 1);
    }
    const uint32_t at = pos;
    buffer->BufferSubData(at, bytes, data);
    pos += bytes;
    return at;
}

// Interleaves the caller's separate arrays in a staging area, then uploads them in one piece to
// one of two dynamic buffers. Lit vertices take 32 bytes (position, normal, texture coordinates),
// the rest 24 (position, packed colour, texture coordinates). pos receives the place of the first
// vertex. The current material must be set, because its diffuse colour fills in for missing vertex
// colours.
OGLVB* OpenGLES::fill_dynamic_vb(ZRPrimitive* prim, uint32_t& pos)
{
    ZRASSERT(prim->numitems <= 65535);
    ZRPrimitive* p = prim;
    const uint32_t n = uint32_t(p->numitems < 0 ? 0 : p->numitems > 65535 ? 65535 : p->numitems);
    const bool texcoords = p->type >= 4 && p->type <= 7 && p->texcoords;
    // Sizes and angles of textured points sit in the normal slot: never normals.
    const bool lit = !(p->flags & (ZRPRIM_SCREENPIXELS | ZRPRIM_SCREENUNITS)) && p->type >= 4 && p->type <= 7 &&
                     p->normals;
    // Region 0 is the coloured layout and region 1 the lit one. Staging areas and write positions
    // are indexed one higher, since entry 0 belongs to the textured points.
    const int region = lit ? 1 : 0;
    OGLVB* vb = m_dynregions[region];
    auto* out = static_cast<float*>(m_staging[1 + region]);
    const float* tc = texcoords ? p->texcoords : nullptr;
    if (lit) {
        for (uint32_t i = 0; i < n; i++, out += 8) {
            memcpy(out, p->positions + 3 * i, 12);
            memcpy(out + 3, p->normals + 3 * i, 12);
            out[6] = tc ? tc[2 * i] : 0.0f;
            out[7] = tc ? tc[2 * i + 1] : 0.0f;
        }
    } else {
        // Reads four floats starting at r, so r, g, b and a must stay adjacent and in that order
        // in the material.
        const uint32_t fixed = GL4PackColor(&m_material->diffuse.r);
        for (uint32_t i = 0; i < n; i++, out += 6) {
            memcpy(out, p->positions + 3 * i, 12);
            const uint32_t c = p->colors ? GL4PackColor(p->colors + 4 * i) : fixed;
            memcpy(out + 3, &c, 4);
            out[4] = tc ? tc[2 * i] : 0.0f;
            out[5] = tc ? tc[2 * i + 1] : 0.0f;
        }
    }
    // The upload size comes from the buffer's stride, which therefore has to match the 32 or 24
    // bytes written per vertex above.
    pos = Append(vb, vb->m_size, m_writepos[1 + region], m_staging[1 + region], n * vb->m_stride);
    return vb;
}

// Sends GL the difference between the desired attribute table and the one last bound. The draw
// routines call it just before the GL draw, once the vertex buffer is bound.
void OpenGLES::BindArrays()
{
    if (m_attribsready) {
        // RenderPrimitive2 found the arrays in place (nothing to specify).
        m_attribsready = false;
        m_vbchanged = false;
        ForgetConstantColourIfArray();
        return;
    }
    for (GLuint i = 0; i < GLuint(kGL4NumAttribs); i++) {
        const AttribArray& want = m_desiredattribs[i];
        AttribArray& have = m_boundattribs[i];
        if (want.count) {
            // An equal entry may be skipped only while the buffer is the same:
            // glVertexAttribPointer records the buffer bound at the time of the call, so the same
            // offset in another buffer must be sent again.
            if (!m_vbchanged && have.pointer == want.pointer && have.count == want.count &&
                have.stride == want.stride && have.type == want.type)
                continue;
            // Attribute 2 is the colour; normalising maps its bytes from 0..255 to 0..1.
            glVertexAttribPointer(i, GLint(want.count), want.type, i == 2 ? GL_TRUE : GL_FALSE, GLsizei(want.stride),
                                  reinterpret_cast<const void*>(uintptr_t(want.pointer)));
            if (!have.count)
                glEnableVertexAttribArray(i);
            have = want;
        } else if (have.count) {
            glDisableVertexAttribArray(i);
            have = {0, GL_FLOAT, 0, 0};
            glVertexAttribPointer(i, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
    }
    m_vbchanged = false;
    // RenderPrimitive2 compares the next draw's buffer with this one to decide whether the whole
    // bind can be skipped.
    m_boundfrom = m_desiredfrom;
    ForgetConstantColourIfArray();
}

// Prepares the plain textured program for screen primitives, choosing the second one when the
// texture has a separate alpha texture. Returns true when the viewport was shrunk, in which case
// the caller has to restore it from m_savedviewport after drawing. With a full program set it
// leaves everything as it is.
bool OpenGLES::screenSpaceProgram()
{
    if (m_fullprogram)
        return false;
    ZRMaterial* m = m_material;
    const ZRGLTexture* t = m && m->textures[0] ? m->textures[0]->m_texture : nullptr;
    const int which = t && t->alphatex ? 1 : 0;
    // Sampler uniforms belong to the program, so they are set when the program is switched. A
    // location of -1 means the program has no such uniform.
    if (m_programinuse != m_programs[which]) {
        useProgram(m_programs[which]);
        if (m_blitloc[which][1] >= 0)
            glUniform1i(m_blitloc[which][1], 0);
        if (m_blitloc[which][2] >= 0)
            glUniform1i(m_blitloc[which][2], 1);
    }
    // Keeps RenderPrimitive2 from updating and binding the uniform buffers of an effect that this
    // draw does not use.
    m_currenteffect = nullptr;
    set_texture(0, t);
    if (which)
        set_texture(1, t->alphatex);
    bool shrunk = false;
    if (m_enable[ZRGL_OVERSCAN] != 0) {
        // The setting is in thousandths per side: with 125, a viewport 800 wide moves in by 100
        // and becomes 600 wide.
        memcpy(m_savedviewport, m_glviewport, sizeof m_savedviewport);
        const float s = float(m_enable[ZRGL_OVERSCAN]) / 1000.0f;
        const float w = float(m_glviewport[2]), h = float(m_glviewport[3]);
        setViewport(m_glviewport[0] + int(s * w), m_glviewport[1] + int(s * h), int(w * (1 - 2 * s)),
                    int(h * (1 - 2 * s)));
        shrunk = true;
    }
    return shrunk;
}

// Works on the program in use, so it has to follow screenSpaceProgram.
void OpenGLES::sendScaler(unsigned flags)
{
    const int which = m_programinuse == m_programs[1] ? 1 : 0;
    float sc[4];
    GL4ScreenScaler(flags, m_viewportpx[2], m_viewportpx[3], m_rendertarget != nullptr, sc);
    // Two components are enough to compare: sc[2] is constant, and sc[3] turns negative together
    // with the change of sign in sc[1].
    if (sc[0] != m_lastscaler[0] || sc[1] != m_lastscaler[1]) {
        if (m_blitloc[which][0] >= 0)
            glUniform4fv(m_blitloc[which][0], 1, sc);
        m_lastscaler[0] = sc[0];
        m_lastscaler[1] = sc[1];
    }
}

// Common path of both RenderPrimitive calls. It settles the material, the vertex source, the index
// buffer and the program in that order, then hands over to a draw routine by type. The arrays
// themselves are bound late, inside the draw routine, because indexed draws and textured points
// may still change buffers.
void OpenGLES::RenderPrimitive2(OGLVB* vb, OGLIB* ib, ZRPrimitive* p, unsigned instances)
{
    // A buffer that lost its store when the resources were unloaded is never drawn: its
    // offsets would be read as client memory.
    if ((vb && !vb->m_store) || (ib && !ib->m_store))
        return;
    // The arrays of the buffer the last attribute bind specified, its store still bound: the
    // desired table would equal the bound one and the bind would send nothing. (Textured
    // points draw from the sprite buffer instead.)
    m_attribsready = vb && vb == m_boundfrom && m_boundarray == vb->m_name && p->type != ZRPRIM_TEXTUREDPOINTS &&
                     p->type != ZRPRIM_TEXTUREDPOINTS2;
    if (!m_attribsready) {
        for (AttribArray& a : m_desiredattribs)
            a = {0, GL_FLOAT, 0, 0};
        m_desiredfrom = nullptr;
    }
    CheckGLError(__FILE__, __LINE__);
    if (g_printtrace) {
        char line[128];
        snprintf(line, sizeof line, "v=%p i=%p t=%p", static_cast<void*>(p->positions),
                 static_cast<void*>(p->indices), static_cast<void*>(p->texcoords));
        errorprintf("RenderPrimitive", p->numitems, line);
    }
    // The fallback stays current, so later draws without a SetMaterial call use this primitive's
    // material too.
    if (!m_material)
        m_material = p->material;
    if (!m_material) {
        m_attribsready = false;
        return;
    }
    if (m_attribsready) {
        m_vbchanged = false;
    } else if (vb || p->type == ZRPRIM_TEXTUREDPOINTS) {
        m_vbchanged = set_vb(vb);
    } else {
        uint32_t pos = 0;
        OGLVB* d = fill_dynamic_vb(p, pos);
        set_vb(d);
        // The draws start at vertex 0, so the write position has to go into the attribute offsets:
        // a region at 1000 with data appended at 240 is read from 1240. This replaces the table
        // entries with ones valid for this draw only.
        FVFToAttribs(d->m_fvf, d->m_stride, uint64_t(d->m_offset) + pos, m_desiredattribs);
        m_desiredfrom = nullptr;  // at this draw's write position
        // Forces every wanted attribute to be sent again.
        m_vbchanged = true;
    }
    set_ib(ib);
    // The variant wanted can differ from the one in use, so the program name is compared before
    // each draw and the program is set again if they differ.
    if (m_fullprogram) {
        const unsigned program = m_fullprogram->m_names[m_fullprogram->Variant()];
        if (program != m_programinuse)
            UseFullProgram(m_fullprogram);
    }
    const bool screen = (p->flags & (ZRPRIM_SCREENPIXELS | ZRPRIM_SCREENUNITS)) != 0;
    // Primitives in screen coordinates go through the material programs only when this setting
    // asks for it.
    const bool materialpath = m_enable[ZRGL_SCREENPRIMMATERIAL] || !screen;
    // Mode 0 means no antialiasing, and an index beyond the table counts as off as well.
    const bool aa = m_set.aa_mode > 0 && m_set.aa_mode < m_numaamodes && m_aamodes[m_set.aa_mode].samples >= 2;
    bool shrunk = false;
    if (materialpath) {
        selectMaterial(m_material, p, vb);
        // m_multisample mirrors the GL switch, so glEnable and glDisable are called only when
        // world and screen primitives alternate.
        if (!m_multisample && aa) {
            glEnable(GL_MULTISAMPLE);
            m_multisample = 1;
        }
    } else {
        shrunk = screenSpaceProgram();
        if (!m_fullprogram)
            sendScaler(p->flags);
        if (m_multisample && aa) {
            glDisable(GL_MULTISAMPLE);
            m_multisample = 0;
        }
    }
    if (m_currenteffect) {
        auto* e = const_cast<OGLEffect*>(m_currenteffect);
        e->UpdateUniformBuffers(e->Variant());
        e->BindUniformBuffers(e->Variant());
    }
    switch (p->type) {
    case ZRPRIM_POINTS: drawArrays(GL_POINTS, p, instances, 1, false); break;
    case ZRPRIM_LINESTRIP: drawArrays(GL_LINE_STRIP, p, instances, 1, false); break;
    case ZRPRIM_LINES: drawArrays(GL_LINES, p, instances, 1, false); break;
    case ZRPRIM_TRIFAN: drawArrays(GL_TRIANGLE_FAN, p, instances, 3, true); break;
    case ZRPRIM_TRISTRIP: drawArrays(GL_TRIANGLE_STRIP, p, instances, 3, true); break;
    case ZRPRIM_TRIANGLES:
    case ZRPRIM_INDEXEDSTRIP: drawIndexed(p, ib, instances); break;
    case ZRPRIM_TEXTUREDPOINTS:
    case ZRPRIM_TEXTUREDPOINTS2: drawTexturedPoints(p, instances); break;
    default: break;
    }
    m_attribsready = false;  // a routine that drew nothing did not bind
    if (shrunk)
        setViewport(m_savedviewport[0], m_savedviewport[1], m_savedviewport[2], m_savedviewport[3]);
    if (g_printtrace)
        errorprintf("Done RenderPrimitive", 0, ".");
}

// Draws that have fewer than minimum vertices are dropped before anything is counted or bound.
// With polys set the minimum is 3, which keeps the triangle count positive: a fan or strip of n
// vertices makes n - 2 triangles, so 4 vertices count as 2. Totals are multiplied by the number of
// instances.
void OpenGLES::drawArrays(unsigned mode, ZRPrimitive* p, unsigned instances, int minimum, bool polys)
{
    if (p->numitems < minimum)
        return;
    m_verts += int(instances) * p->numitems;
    if (polys)
        m_polys += int(instances) * (p->numitems - 2);
    m_drawcalls++;
    BindArrays();
    glDrawArraysInstanced(mode, 0, p->numitems, GLsizei(instances));
}

// Draws from the given index buffer, or copies the primitive's own 16-bit indices into the dynamic
// one first. Fewer than 3 indices, or more than 65535 indices or vertices, draw nothing.
void OpenGLES::drawIndexed(ZRPrimitive* p, OGLIB* ib, unsigned instances)
{
    const int count = p->data.trianglearray.numindices;
    if (count < 3 || count > 65535 || p->numitems > 65535)
        return;
    m_verts += int(instances) * p->numitems;
    m_polys += int(instances) * (count / 3);
    m_drawcalls++;
    const GLenum mode = p->type == ZRPRIM_INDEXEDSTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    uintptr_t offset;
    GLenum type = GL_UNSIGNED_SHORT;
    if (ib) {
        type = ib->m_type;
        offset = uintptr_t(ib->m_offset);
    } else {
        if (!p->indices)
            return;
        auto* dib = static_cast<OGLIB*>(m_dynamiceIndexBuffer);
        // Two bytes per index; the limit on count keeps this at 131070 or less, and it must be
        // smaller than the dynamic buffer.
        const uint32_t bytes = uint32_t(count) * 2;
        const uint32_t numbytes = bytes;
        ZRASSERT(numbytes < dib->m_length);
        offset = uintptr_t(dib->m_offset) + Append(dib, dib->m_length, m_ibwritepos, p->indices, bytes);
        // The offset passed to the draw counts from the start of the bound element buffer, so this
        // buffer has to be bound before the draw call.
        set_ib(dib);
    }
    BindArrays();
    glDrawElementsInstanced(mode, count, type, reinterpret_cast<const void*>(offset), GLsizei(instances));
}

// Turns each point into a quad of four 24-byte vertices and draws them in batches. Points that are
// too small, behind the viewer or outside the view are left out on the CPU, so a batch can hold
// fewer quads than points consumed. Sprite vertices and quad indices advance together through
// their buffers from call to call.
void OpenGLES::drawTexturedPoints(ZRPrimitive* p, unsigned instances)
{
    const bool screenflag = (p->flags & (ZRPRIM_SCREENPIXELS | ZRPRIM_SCREENUNITS)) != 0;
    const bool sprites2d = !m_enable[ZRGL_SCREENPRIMMATERIAL] && screenflag;
    const bool screen = screenflag;  // camera axes replaced by screen axes
    const float* sizes = p->pointsizes;
    const float* angles = p->data.rotations;
    const ZRMaterial* m = m_material;
    const uint32_t fixed = GL4PackColor(&m->diffuse.r);
    zrmatrix pvm;
    multmat(m_vp, matrix_stack_top(), pvm);
    struct V {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    static_assert(sizeof(V) == 24);
    auto* staging = static_cast<V*>(m_staging[0]);
    int i = 0;
    const int total = p->numitems;
    while (i < total) {
        int quads = 0;
        // A full batch is 4096 x 4 x 24 = 393216 bytes, exactly the 0x60000 of the sprite buffer.
        // Raising the limit would need larger staging, sprite and index buffers.
        for (; i < total && quads < 4096; i++) {
            float h = p->pointsize * 0.5f;
            if (sizes) {
                // Sizes are full widths, hence the half. Points below the threshold are skipped
                // only when they have sizes of their own.
                h = sizes[i] * 0.5f;
                if (h < 0.0001f)
                    continue;
            }
            const float* c = p->positions + 3 * i;
            const uint32_t col = p->colors ? GL4PackColor(p->colors + 4 * i) : fixed;
            V* q = staging + 4 * quads;
            const gvector mctr{c[0], c[1], c[2]};
            gvector corner[4];
            if (sprites2d) {
                corner[0] = {c[0] - h, c[1] - h, 0};
                corner[1] = {c[0] + h, c[1] - h, 0};
                corner[2] = {c[0] + h, c[1] + h, 0};
                corner[3] = {c[0] - h, c[1] + h, 0};
            } else {
                gvector b, cc;
                if (screen && !sizes) {
                    // Pixel axes, y down: the corners then wind as the flat sprites' do and
                    // the texture stands upright. (With c pointing up the quad winds the
                    // other way and the HUD panel's sprites are culled as back faces.)
                    b = {h, 0, 0};
                    cc = {0, h, 0};
                } else {
                    b = {m_camright.x * h, m_camright.y * h, m_camright.z * h};
                    cc = {m_camup.x * -h, m_camup.y * -h, m_camup.z * -h};
                }
                if (!screen) {
                    gvector t, tc;
                    multmat_w(pvm, mctr, t);
                    // Written as a negation so that a NaN depth is skipped too.
                    if (!(t.z > 0.0f))
                        continue;
                    const gvector top{mctr.x + cc.x, mctr.y + cc.y, mctr.z + cc.z};
                    multmat_w(pvm, top, tc);
                    // Projected half height, used as a radius for the view test. With t.y at 1.2,
                    // a radius of 0.1 leaves the quad outside and 0.3 keeps it. Dividing by the
                    // aspect gives the horizontal extent. The test has to come before the
                    // rotation, which would turn cc away from the vertical and make this distance
                    // too small.
                    const float r = std::fabs(tc.y - t.y);
                    const float a = m_aspect != 0.0f ? m_aspect : 1.0f;
                    if (t.y - r >= 1.0f || t.y + r <= -1.0f || t.x + r / a <= -1.0f || t.x - r / a >= 1.0f)
                        continue;
                }
                // Turning the two half axes once replaces turning four corners. Angles are in
                // radians, and values of zero or below leave the quad unturned.
                if (angles && angles[i] > 0.0f) {
                    zrmatrix rot;
                    const gvector axis = screen ? gvector{0, 0, 1} : m_camdir;
                    RotateAngleMatrix(rot, axis, angles[i]);
                    gvector rb, rc;
                    multmat2(rot, b, rb);
                    multmat2(rot, cc, rc);
                    b = rb;
                    cc = rc;
                }
                // A corner is the centre plus or minus each half axis. In pixel axes, with centre
                // (100, 50) and h = 8, at(-1, -1) gives (92, 42).
                auto at = [&](float sb, float sc) {
                    return gvector{mctr.x + sb * b.x + sc * cc.x, mctr.y + sb * b.y + sc * cc.y,
                                   screen ? 0.0f : mctr.z + sb * b.z + sc * cc.z};
                };
                if (screen) {
                    corner[0] = at(-1, -1);
                    corner[1] = at(1, -1);
                    corner[2] = at(1, 1);
                    corner[3] = at(-1, 1);
                } else {
                    // Corners 1 and 3 are swapped against the screen order, which reverses the
                    // winding. Texture coordinates go by corner number, so changing the order
                    // changes the texture's orientation as well.
                    corner[0] = at(-1, -1);
                    corner[1] = at(-1, 1);
                    corner[2] = at(1, 1);
                    corner[3] = at(1, -1);
                }
            }
            static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++)
                q[k] = {corner[k].x, corner[k].y, corner[k].z, col, uv[k][0], uv[k][1]};
            quads++;
        }
        // An empty batch occurs only when the points have run out, so this ends the outer loop.
        if (!quads)
            continue;
        set_texture(0, m->textures[0] ? m->textures[0]->m_texture : nullptr);
        const uint32_t vertices = uint32_t(quads) * 4, bytes = vertices * 24;
        // Both positions must be reset together. The attributes point at the start of the sprite
        // buffer and the index offset selects the quads, so 96 vertex bytes always go with 12
        // index bytes: after 100 quads the positions are 9600 and 1200.
        if (m_writepos[0] + bytes > 0x60000) {
            m_writepos[0] = 0;
            m_spriteindexoffset = 0;
            m_spritebuffer->BufferData(0x60000, nullptr, 2);
        }
        m_spritebuffer->BufferSubData(m_writepos[0], bytes, staging);
        // set_vb stands first so that it runs even if a change is already pending, and the pending
        // change is kept.
        m_vbchanged = set_vb(m_spritebuffer) || m_vbchanged;
        auto* qib = static_cast<OGLIB*>(m_quadindexbuffer);
        set_ib(qib);
        BindArrays();
        m_drawcalls++;
        // Without an index buffer object the indices are read from client memory, so a real
        // address is passed instead of an offset.
        const void* at = qib ? reinterpret_cast<const void*>(uintptr_t(qib->m_offset) + m_spriteindexoffset)
                             : reinterpret_cast<const uint8_t*>(m_quadindexclient) + m_spriteindexoffset;
        glDrawElementsInstanced(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, at, GLsizei(instances));
        m_verts += int(instances * vertices);
        // Four vertices make two triangles, so 10 quads count as 40 vertices and 20 triangles.
        m_polys += int(instances * vertices / 2);
        m_writepos[0] += bytes;
        m_spriteindexoffset += uint32_t(quads) * 12;
    }
}

// Builds the rotation about an axis through the origin by the axis-angle formula. The axis must
// have length 1, or the result also scales. The angle is in radians: a quarter turn about (0, 0,
// 1) gives first rows of about (0, -1, 0, 0) and (1, 0, 0, 0).
void RotateAngleMatrix(zrmatrix& m, const gvector& axis, float angle)
{
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    const float x = axis.x, y = axis.y, z = axis.z;
    const float fc = float(c), fs = float(s), t = float(1.0 - c);
    const float r[4][4] = {{x * x + (1 - x * x) * fc, x * y * t - z * fs, x * z * t + y * fs, 0},
                           {x * y * t + z * fs, y * y + (1 - y * y) * fc, y * z * t - x * fs, 0},
                           {x * z * t - y * fs, y * z * t + x * fs, z * z + (1 - z * z) * fc, 0},
                           {0, 0, 0, 1}};
    memcpy(m, r, sizeof r);
}
