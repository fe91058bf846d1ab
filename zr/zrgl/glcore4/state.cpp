// Render state, viewport and scissor, camera and matrices, lights, fog, clears, the frame
// counters and the frame read-back.
#include <GL/glew.h>

#include <unistd.h>

#include <cmath>
#include <numbers>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/glcore4.h"

// ---- builders ----

bool GL4Perspective(zrmatrix& out, float fov, float aspect, float n, float f)
{
    // The scale is the cotangent of half the angle, so fov 90 gives c = 1. With n = 1 and f = 3,
    // out[2][2] is -2 and out[2][3] is -3: z = -1 lands on depth -1, and z = -3 gives 3 over w =
    // 3, depth 1.
    const double half = double(fov) * std::numbers::pi / 180.0 / 2.0;
    const double s = std::sin(half);
    // Each test guards a division below. Returning before the first write leaves out as it was,
    // and SetCamera relies on that to keep its last usable projection.
    if (aspect == 0.0f || f == n || s == 0.0)
        return false;
    const float c = float(std::cos(half) / s);
    for (auto& row : out)
        for (float& v : row)
            v = 0.0f;
    out[0][0] = c / aspect;
    out[1][1] = c;
    out[2][2] = -(f + n) / (f - n);
    out[2][3] = -2.0f * f * n / (f - n);
    out[3][2] = -1.0f;
    return true;
}

// A zero vector comes back unchanged, since dividing by its length would fill the matrix with NaN.
static gvector NormalizeOrKeep(const gvector& v)
{
    const float l = Length(v);
    return l == 0.0f ? v : gvector(v.x / l, v.y / l, v.z / l);
}

void GL4ViewMatrix(zrmatrix& out, const gvector& pos, const gvector& dir, const gvector& up)
{
    // Look-at rotation for eye pos and centre pos + dir, mirrored in x, times T(-pos).
    const gvector f = NormalizeOrKeep(dir);
    // When dir and up are parallel the cross product vanishes, which leaves s and u zero and the
    // first two rotation rows empty, so callers need an up that does not lie along dir.
    const gvector s = NormalizeOrKeep(CrossProduct(f, up));
    const gvector u = CrossProduct(s, f);
    const float rows[3][3] = {{-s.x, -s.y, -s.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
    for (int r = 0; r < 3; r++) {
        out[r][0] = rows[r][0];
        out[r][1] = rows[r][1];
        out[r][2] = rows[r][2];
        // Minus the dot product of the row and pos, so that pos itself maps to the origin: row (0,
        // 0, 1) with pos.z = 5 gives -5.
        out[r][3] = -(rows[r][0] * pos.x + rows[r][1] * pos.y + rows[r][2] * pos.z);
    }
    out[3][0] = out[3][1] = out[3][2] = 0.0f;
    out[3][3] = 1.0f;
}

void GL4OrthoMatrix(zrmatrix& m, const gvector& lo, const gvector& hi)
{
    for (auto& row : m)
        for (float& v : row)
            v = 0.0f;
    // Maps lo..hi to -1..1, so lo and hi must differ on all three axes. For x from 0 to 800 the
    // scale is 0.0025 and the offset -1, which takes 800 to 1.
    m[0][0] = 2.0f / (hi.x - lo.x);
    m[0][3] = -(hi.x + lo.x) / (hi.x - lo.x);
    m[1][1] = 2.0f / (hi.y - lo.y);
    m[1][3] = -(hi.y + lo.y) / (hi.y - lo.y);
    // Negative because the view looks down -z: with lo.z = 0 and hi.z = 10, z = 0 goes to -1 and z
    // = -10 to 1.
    m[2][2] = -2.0f / (hi.z - lo.z);
    m[2][3] = -(hi.z + lo.z) / (hi.z - lo.z);
    m[3][3] = 1.0f;
}

// ---- frame ----

int OpenGLES::BeginScene()
{
    // A suspended driver leaves before the reset, so the counters still hold the last frame's
    // values, while a closed one has them zeroed first. Both paths sleep so that a caller looping
    // on the 0 result does not spin.
    if (m_suspended) {
        usleep(20000);
        return 0;
    }
    m_polys = m_verts = m_drawcalls = m_programswitches = 0;
    m_arraybinds = m_elementbinds = m_texturebinds = 0;
    if (!m_isopen) {
        usleep(15000);
        return 0;
    }
    return 1;
}

int OpenGLES::CLS(int bits)
{
    if (!m_isopen)
        return 1;
    GLbitfield mask = 0;
    if (bits & ZRGL_CLEAR_COLOR)
        mask |= GL_COLOR_BUFFER_BIT;
    if (bits & ZRGL_CLEAR_DEPTH) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // glClear leaves the depth buffer alone while the depth mask is off, so writing is
        // switched on first and stays on. The bit goes from m_statebits too, or SetState would
        // compare against a state GL no longer has.
        if (m_statebits & G3D_NODEPTHWRITE) {
            m_statebits &= ~G3D_NODEPTHWRITE;
            glDepthMask(GL_TRUE);
        }
    }
    if (bits & ZRGL_CLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask)
        glClear(mask);
    m_freshframe = 1;
    return 1;
}

void OpenGLES::SetClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void OpenGLES::SetClearDepth(float d) { glClearDepth(d); }
void OpenGLES::SetClearStencil(unsigned s) { glClearStencil(GLint(s)); }

void* OpenGLES::GetBuffer(unsigned& pitch)
{
    pitch = unsigned(m_width) * 4;
    // The buffer is allocated on first use and then reused, so the caller gets a pointer into
    // driver memory whose contents the next call overwrites.
    if (!m_readback) {
        m_readback = static_cast<uint8_t*>(malloc(size_t(m_width) * size_t(m_height) * 4));
        if (!m_readback)
            return nullptr;
    }
    // A row is width * 4 bytes, already a multiple of 4, so this alignment adds no padding and the
    // pitch holds. Rows arrive bottom first, as GL counts y from the lower edge.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, m_readback);
    return m_readback;
}

// ---- state ----

void OpenGLES::SetState(unsigned bits)
{
    // From here on bits is the effective value, not the caller's argument, and that is what
    // m_statebits keeps for the next comparison.
    bits = ZRGLEffectiveState(bits, m_enable[ZRGL_WRITEMODE]);
    const unsigned old = m_statebits;
    m_statebits = bits;
    bool both = false;
    const unsigned blend = ZRGLChooseBlendBit(old, bits, &both);
    if ((bits & G3D_ADDITIVEBLEND) && (bits & G3D_ALPHABLEND))
        errorprintf("zr/zrgl/glcore4/state", __LINE__, kZRGLBothBlendsMessage);
    // Only differences reach GL: a bit present in both old and new is in neither mask and causes
    // no call. This works only while m_statebits matches the real GL state, so code that changes
    // one must change the other.
    const unsigned set = bits & ~old, cleared = old & ~bits;
    if (set & G3D_NODEPTHWRITE)
        glDepthMask(GL_FALSE);
    else if (cleared & G3D_NODEPTHWRITE)
        glDepthMask(GL_TRUE);
    if (set & G3D_BLEND)
        glEnable(GL_BLEND);
    else if (cleared & G3D_BLEND)
        glDisable(GL_BLEND);
    switch (blend) {
    case G3D_ADDITIVEBLEND: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case G3D_ALPHABLEND: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case G3D_PREMULADDITIVE: glBlendFunc(GL_ONE, GL_ONE); break;
    case G3D_PREMULALPHA: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    default: break;
    }
    if (set & G3D_NODEPTHTEST)
        glDisable(GL_DEPTH_TEST);
    else if (cleared & G3D_NODEPTHTEST)
        glEnable(GL_DEPTH_TEST);
}

void OpenGLES::DepthEnable(int on)
{
    // The bit stands for the test being off, hence the inverted comparison. GL is called only when
    // request and bit disagree, and the bit moves along so that SetState keeps comparing against
    // the real state.
    const bool off = (m_statebits & G3D_NODEPTHTEST) != 0;
    if (on && off) {
        m_statebits &= ~G3D_NODEPTHTEST;
        glEnable(GL_DEPTH_TEST);
    } else if (!on && !off) {
        m_statebits |= G3D_NODEPTHTEST;
        glDisable(GL_DEPTH_TEST);
    }
}

void OpenGLES::DepthWriteEnable(int on)
{
    const bool off = (m_statebits & G3D_NODEPTHWRITE) != 0;
    if (on && off) {
        m_statebits &= ~G3D_NODEPTHWRITE;
        glDepthMask(GL_TRUE);
    } else if (!on && !off) {
        m_statebits |= G3D_NODEPTHWRITE;
        glDepthMask(GL_FALSE);
    }
}

// GL_NEVER to GL_ALWAYS are eight consecutive values, so an offset is enough: 3 gives GL_LEQUAL,
// which is also the fallback for a value out of range.
static GLenum CmpFunc(int f) { return (f >= 0 && f <= 7) ? GLenum(GL_NEVER + f) : GL_LEQUAL; }

void OpenGLES::DepthFunc(ZRGL_CMP_FUNC f) { glDepthFunc(CmpFunc(f)); }

void OpenGLES::StencilFunc(ZRGL_CMP_FUNC f, int ref, unsigned mask) { glStencilFunc(CmpFunc(f), ref, mask); }

void OpenGLES::DepthBias(float factor, float units)
{
    if (units != 0.0f)
        glEnable(GL_POLYGON_OFFSET_FILL);
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(factor, units);
}

void OpenGLES::StencilEnable(int on)
{
    if (on)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
}

void OpenGLES::StencilWriteMask(unsigned mask) { glStencilMask(mask); }

static GLenum StencilOpGL(int op)
{
    switch (op) {
    case 1: return GL_ZERO;
    case 2: return GL_REPLACE;
    case 3: return GL_INCR;
    case 4: return GL_DECR;
    case 5: return GL_INVERT;
    // Takes 0 as well as unknown values, so an unexpected operation leaves the stencil buffer
    // unchanged.
    default: return GL_KEEP;
    }
}

void OpenGLES::StencilOp(ZRGL_STENCIL_OP fail, ZRGL_STENCIL_OP zfail, ZRGL_STENCIL_OP pass)
{
    glStencilOp(StencilOpGL(fail), StencilOpGL(zfail), StencilOpGL(pass));
}

void OpenGLES::BlendEnable(int on)
{
    // Unlike DepthEnable this calls GL even without a change. The blend factors stay as SetState
    // or BlendFunc left them.
    if (on) {
        m_statebits |= G3D_BLEND;
        glEnable(GL_BLEND);
    } else {
        m_statebits &= ~G3D_BLEND;
        glDisable(GL_BLEND);
    }
}

static GLenum BlendFactor(int f)
{
    // Indexed by the ZRGL_BLEND_OP value, so the order is fixed: 2 is GL_SRC_ALPHA and 3 its
    // complement. A new entry also needs the bound in the return line raised.
    static const GLenum map[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return (f >= 0 && f <= 10) ? map[f] : GL_ONE;
}

void OpenGLES::BlendFunc(ZRGL_BLEND_OP src, ZRGL_BLEND_OP dst) { glBlendFunc(BlendFactor(src), BlendFactor(dst)); }

int OpenGLES::IsEnabled(ZRGL_ENABLE id)
{
    switch (int(id)) {
    case 0: case 1: case 2: case 8: case 9: case 10: case 22: case 23: return m_enable[id];
    case 4: return g_do_shaders;
    case 5: return 0x300;
    // Undoes the scaling in Enable, which takes thousandths: 1500 is stored as 1.5 and read back
    // as 1500.
    case 11: return int(m_value11 * 1000.0f);
    case 12: return int(m_value12 * 1000.0f);
    case 13: return int(m_value13);
    case 14: return m_enable[14] != 0;
    case 15: return 0;
    case 16: return 1;
    case 17: return 1;
    case 19: return m_set.numdynamiclights;
    case 20: return m_set.doshadows;
    case 21: return m_set.dossao;
    default: return 0;
    }
}

void OpenGLES::Enable(ZRGL_ENABLE id, int v)
{
    switch (int(id)) {
    case 0: case 1: case 2: case 9: case 10: case 22: case 23: m_enable[id] = v; break;
    case 4: g_do_shaders = v; break;
    case 8:
        if (v != m_enable[8]) {
            m_enable[8] = v;
            // The sense is inverted: 1 masks out all four colour channels and any other value lets
            // them through.
            const GLboolean on = v == 1 ? GL_FALSE : GL_TRUE;
            glColorMask(on, on, on, on);
        }
        break;
    case 11: m_value11 = float(v) / 1000.0f; break;
    case 12: m_value12 = float(v) / 1000.0f; break;
    case 13: m_value13 = float(v); break;
    case 14:
        // Kept as 0 or 2, though IsEnabled reports 0 or 1. The current bits then pass through
        // SetState again, so the effective state is worked out anew.
        m_enable[14] = v ? 2 : 0;
        SetState(m_statebits);
        break;
    case 15:
        m_enable[15] = v;
        // Works one way: passing 0 later does not bring usenonshader back.
        if (v)
            m_set.usenonshader = 0;
        break;
    case 16: m_enable[16] = 1; break;
    default: break;
    }
}

// ---- viewport ----

void OpenGLES::setViewport(int x, int y, int w, int h)
{
    // m_glviewport mirrors what GL was last given. A glViewport call that bypasses this method
    // would make the mirror stale, and a later request for the old rectangle would be skipped.
    if (m_glviewport[0] == x && m_glviewport[1] == y && m_glviewport[2] == w && m_glviewport[3] == h)
        return;
    glViewport(x, y, w, h);
    m_glviewport[0] = x;
    m_glviewport[1] = y;
    m_glviewport[2] = w;
    m_glviewport[3] = h;
}

void OpenGLES::SetViewport(float x, float y, float w, float h)
{
    m_viewportf[0] = x;
    m_viewportf[1] = y;
    m_viewportf[2] = w;
    m_viewportf[3] = h;
    int targetw = 0, targeth = 0;
    TargetSize(targetw, targeth);
    const float tw = float(targetw), th = float(targeth);
    // The rectangle is given as fractions of the target. Floor rounds negative positions down as
    // well, so -0.5 becomes -1, where a plain cast would give 0.
    const int px = int(std::floor(x * tw)), py = int(std::floor(y * th));
    const int pw = int(std::floor(w * tw)), ph = int(std::floor(h * th));
    m_viewportpx[0] = px;
    m_viewportpx[1] = py;
    m_viewportpx[2] = pw;
    m_viewportpx[3] = ph;
    // Only the ratio is stored here; m_proj picks it up at the next SetCamera. An empty height
    // falls back to 1 to avoid dividing by zero.
    m_aspect = ph > 0 ? float(pw) / float(ph) : 1.0f;
    // The caller's y runs down from the top, GL's runs up from the bottom. On an 800x600 target, y
    // = 0 and h = 0.5 give py = 0 and ph = 300, so GL gets y = 300, the upper half.
    setViewport(px, int(th) - (py + ph), pw, ph);
}

void OpenGLES::GetViewport(float* out)
{
    if (!out)
        return;
    for (int i = 0; i < 4; i++)
        out[i] = m_viewportf[i];
}

void OpenGLES::SetScissorRect(float x, float y, float w, float h)
{
    m_scissorf[0] = x;
    m_scissorf[1] = y;
    m_scissorf[2] = w;
    m_scissorf[3] = h;
    int targetw = 0, targeth = 0;
    TargetSize(targetw, targeth);
    const float tw = float(targetw), th = float(targeth);
    glScissor(GLint(x * tw), GLint(y * th), GLsizei(w * tw), GLsizei(h * th));
}

void OpenGLES::GetScissorRect(float* out)
{
    if (!out)
        return;
    for (int i = 0; i < 4; i++)
        out[i] = m_scissorf[i];
}

void OpenGLES::Set2DOffset(float x, float y)
{
    m_offset2d[0] = x;
    m_offset2d[1] = y;
    // SetViewport also recomputes m_aspect from the pixel size, which replaces a ratio given
    // through SetAspect.
    SetViewport(m_viewportf[0], m_viewportf[1], m_viewportf[2], m_viewportf[3]);
}

void OpenGLES::Get2DOffset(float& x, float& y)
{
    x = m_offset2d[0];
    y = m_offset2d[1];
}

// ---- camera and projection ----

void OpenGLES::UpdateVP() { multmat(m_proj, m_view, m_vp); }

void OpenGLES::SetCamera(ZRGL_RenderEyeTypes, gvector* pos, gvector* dir, gvector* up)
{
    // A null pointer keeps the stored vector. The setters below pass the members' own addresses,
    // which just rebuilds the matrices from the current camera.
    if (pos) m_campos = *pos;
    if (dir) m_camdir = *dir;
    if (up) m_camup = *up;
    // While a texture is the target, drawing stays flipped vertically (see SetRenderTarget);
    // a projection kept from degenerate parameters is already so.
    if (GL4Perspective(m_proj, m_fov, m_aspect, m_near, m_far) && m_rendertarget)
        FlipProjectionY();
    m_camright = CrossProduct(m_camdir, m_camup);
    // Matrix calls go to the model stack again, even if SetTextureTransform(0) was in force
    // before.
    m_matrixtarget = -1;
    GL4ViewMatrix(m_view, m_campos, m_camdir, m_camup);
    UpdateVP();
}

void OpenGLES::SetFOV(float degrees)
{
    m_fov = degrees;
    SetCamera(ZRGL_EYE_MAIN, &m_campos, &m_camdir, &m_camup);
}

void OpenGLES::SetAspect(float x)
{
    // x is height over width, the inverse of m_aspect: 0.75 is stored as 1.333. It must not be
    // zero.
    m_aspect = 1.0f / x;
    SetCamera(ZRGL_EYE_MAIN, &m_campos, &m_camdir, &m_camup);
}

void OpenGLES::SetNearZClip(float n)
{
    m_near = n;
    // Replaces just the two depth entries, so the scaling in x and y survives. When near equals
    // far the old entries stay, which avoids a division by zero while both planes are being moved.
    if (m_far != m_near) {
        m_proj[2][2] = -(m_far + m_near) / (m_far - m_near);
        m_proj[2][3] = -2.0f * m_far * m_near / (m_far - m_near);
    }
    UpdateVP();
}

void OpenGLES::SetFarZClip(float f)
{
    m_far = f;
    if (m_far != m_near) {
        m_proj[2][2] = -(m_far + m_near) / (m_far - m_near);
        m_proj[2][3] = -2.0f * m_far * m_near / (m_far - m_near);
    }
    UpdateVP();
}

void OpenGLES::SetProjectionOffset(const gvector& scale, const gvector& offset)
{
    // Starts from a freshly built projection, so repeated calls do not accumulate. The offset
    // lasts until SetCamera next rebuilds m_proj.
    SetCamera(ZRGL_EYE_MAIN, &m_campos, &m_camdir, &m_camup);
    translatemat(m_proj, offset);
    scalemat(m_proj, scale);
    UpdateVP();
}

void OpenGLES::SetViewMatrix(const zrmatrix& m)
{
    // The stored camera vectors are not touched, so GetCameraInfo does not follow this matrix and
    // the next SetCamera replaces it.
    copymat(m, m_view);
    UpdateVP();
}

void OpenGLES::SetProjectionMatrix(const zrmatrix& m)
{
    copymat(m, m_proj);
    UpdateVP();
}

void OpenGLES::GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) { copymat(m_view, out); }
void OpenGLES::GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) { copymat(m_proj, out); }
void OpenGLES::GetModelMatrix(zrmatrix& out) { copymat(matrix_stack_top(), out); }

void OpenGLES::GetCameraInfo(ZRGL_RenderEyeTypes, gvector* pos, gvector* dir, gvector* up)
{
    if (pos) *pos = m_campos;
    if (dir) *dir = m_camdir;
    if (up) *up = m_camup;
}

void OpenGLES::ProjectionMatrix(zrmatrix& out, float fov, float a, float n, float f)
{
    // Here too the ratio is height over width. For a zero ratio, or values GL4Perspective refuses,
    // out keeps its contents.
    if (a == 0.0f)
        return;
    GL4Perspective(out, fov, 1.0f / a, n, f);
}

void OpenGLES::ViewMatrix(zrmatrix& out, const gvector& pos, const gvector& dir, const gvector& up)
{
    GL4ViewMatrix(out, pos, dir, up);
}

void OpenGLES::OrthoProjectionMatrix(zrmatrix& out, const gvector& lo, const gvector& hi)
{
    GL4OrthoMatrix(out, lo, hi);
}

// ---- model and texture matrices ----

void OpenGLES::SetTextureTransform(int unit)
{
    // Chooses the target of the matrix calls below: 0 is the texture stack, -1 the model stack.
    // Other units are ignored and leave the choice as it was.
    if (unit == -1 || unit == 0)
        m_matrixtarget = unit;
}

void OpenGLES::SetMatrix(const zrmatrix& m)
{
    if (m_matrixtarget == 0)
        copymat(m, m_texstack[m_texdepth]);
    else
        setmat(m);
}

void OpenGLES::PushMatrix()
{
    if (m_matrixtarget == 0) {
        // The stack holds 4 matrices; a push at the top keeps the depth (the top stays).
        if (m_texdepth < 3) {
            copymat(m_texstack[m_texdepth], m_texstack[m_texdepth + 1]);
            m_texdepth++;
        }
    } else {
        pushmat();
    }
}

void OpenGLES::PopMatrix()
{
    if (m_matrixtarget == 0) {
        // A pop at the bottom does nothing. As a push at depth 3 does not move the depth but its
        // pop does, pushes should nest no deeper than three.
        if (m_texdepth > 0)
            m_texdepth--;
    } else {
        popmat();
    }
}

static void PostMultiply(zrmatrix& target, const zrmatrix& m)
{
    // The product goes through r so that target is not overwritten while it is still being read.
    zrmatrix r;
    multmat(target, m, r);
    copymat(r, target);
}

void OpenGLES::MultiplyMatrix(const zrmatrix& m)
{
    if (m_matrixtarget == 0)
        PostMultiply(m_texstack[m_texdepth], m);
    else
        multmat(m);
}

void OpenGLES::IdentityMatrix()
{
    if (m_matrixtarget == 0)
        identitymat(m_texstack[m_texdepth]);
    else
        identitymat();
}

void OpenGLES::TranslateMatrix(const gvector& v)
{
    if (m_matrixtarget == 0)
        translatemat(m_texstack[m_texdepth], v);
    else
        translatemat(v);
}

void OpenGLES::RotateMatrix(const quaternion& q)
{
    if (m_matrixtarget == 0)
        rotatemat(m_texstack[m_texdepth], q);
    else
        rotatemat(q);
}

// The model matrix turns by the textbook rotation (as the fixed-function driver does); the
// texture matrix keeps the library's transposed builder.
void OpenGLES::RotateEulerMatrix(float angle, const gvector& axis)
{
    zrmatrix r;
    if (m_matrixtarget == 0) {
        rotateanglemat(r, axis, angle);
        PostMultiply(m_texstack[m_texdepth], r);
    } else {
        RotateAngleMatrix(r, axis, angle);
        multmat(r);
    }
}

void OpenGLES::ScaleMatrix(const gvector& v)
{
    if (m_matrixtarget == 0)
        scalemat(m_texstack[m_texdepth], v);
    else
        scalemat(v);
}

// ---- lights ----

int OpenGLES::AddLight(ZRLight* light)
{
    // A slot is free when its pointer is null, and the lowest free one is taken. The table keeps
    // the caller's pointer, so the light must live until RemoveLight; -1 means all eight slots are
    // in use.
    for (int i = 0; i < 8; i++)
        if (!m_lights[i].light) {
            m_lights[i] = {light, 1};
            return i;
        }
    return -1;
}

void OpenGLES::RemoveLight(int i)
{
    if (i >= 0 && i < 8 && m_lights[i].light)
        m_lights[i] = {nullptr, 0};
}

void OpenGLES::UpdateLight(int i, ZRLight* light)
{
    // Also switches the light back on after EnableLight(i, 0). An empty slot is left alone, so
    // only AddLight fills one.
    if (i >= 0 && i < 8 && m_lights[i].light)
        m_lights[i] = {light, 1};
}

void OpenGLES::EnableLight(int i, int on)
{
    if (i >= 0 && i < 8 && m_lights[i].light)
        m_lights[i].enabled = on;
}

ZRLight* OpenGLES::GetLight(int i) { return (i >= 0 && i < 8) ? m_lights[i].light : nullptr; }

void OpenGLES::SetAmbientLight(float r, float g, float b)
{
    m_ambient[0] = r;
    m_ambient[1] = g;
    m_ambient[2] = b;
}

void OpenGLES::GetAmbientLight(float& r, float& g, float& b) const
{
    r = m_ambient[0];
    g = m_ambient[1];
    b = m_ambient[2];
}

// ---- fog ----

void OpenGLES::FogStart(float s)
{
    m_fogstart = s;
    // Holds the inverse of the fog range: start 10 and end 60 give 0.02. If start passes through
    // the old end value, the scale is infinite until FogEnd sets a different end and computes it
    // again.
    m_fogscale = 1.0f / (m_fogend - s);
}

void OpenGLES::FogEnd(float e)
{
    m_fogend = e;
    m_fogscale = 1.0f / (e - m_fogstart);
}

