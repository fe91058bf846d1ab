// The driver's view of space: viewport, scissor and 2D offset, the perspective, the camera,
// the projection, view and model matrices (kept in step with GL's), the lights, the ambient
// light and fog.
#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "zr/math/matrix.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Turns the driver's camera, viewport, light and fog settings into fixed-function GL state and
// keeps CPU copies of the matrices that GL is given. Projection and view live in file-level
// matrices, stored by rows for column vectors, and UpdateViewProj has to follow a change to
// either. Model transforms go to the matrix library's stack and to GL side by side. SetCamera is
// the centre: SetFOV and SetAspect store a value and run it, and it rebuilds the projection, the
// view, GL's model-view matrix and the lights in that order. state->matrixTarget records which GL
// matrix is current and so decides whether a matrix call also reaches the stack.
zrmatrix sProjMat = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
zrmatrix sViewMat = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
zrmatrix sViewProjMat = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
gvector OpenGLRef::camup{0, 1, 0};
gvector OpenGLRef::camright{1, 0, 0};

static constexpr float kPi = 3.1415927f;
static constexpr float kDegPerRad = 57.29578f;

// ---- helpers ----

static gvector Cross(const gvector& a, const gvector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static gvector Normalised(const gvector& v)
{
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero, so callers get zeros
    // rather than NaN and can test for them, as RotateEulerMatrix does.
    return n > 0 ? gvector{v.x / n, v.y / n, v.z / n} : v;
}

void ___gluLookAt(zrmatrix& m, float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy,
                  float uz)
{
    // Multiplies m on the right by the camera's rotation and then by a translation of -eye, so
    // whatever m held (the x mirror in ViewMatrix) is applied last. Only the direction from eye to
    // centre counts, not its length. If up is parallel to that direction, the cross product is
    // zero and the s and u rows become zeros, which flattens the view.
    const gvector f = Normalised({cx - ex, cy - ey, cz - ez});
    const gvector s = Normalised(Cross(f, {ux, uy, uz}));
    const gvector u = Cross(s, f);
    zrmatrix r = {{s.x, s.y, s.z, 0}, {u.x, u.y, u.z, 0}, {-f.x, -f.y, -f.z, 0}, {0, 0, 0, 1}};
    zrmatrix t;
    multmat(m, r, t);
    translatemat(t, -ex, -ey, -ez);
    copymat(t, m);
}

// The projection of SetCamera with m[0][0] = cot × xscale; false (out untouched) when
// degenerate.
static bool Perspective(zrmatrix& out, float fovDegrees, float xscale, float zn, float zf, bool valid)
{
    // The depth terms map eye z = -zn to -1 and z = -zf to 1 after the divide by w = -z. With zn =
    // 1 and zf = 101 they are -1.02 and -2.02: z = -1 gives (1.02 - 2.02) / 1 = -1, and z = -101
    // gives (103.02 - 2.02) / 101 = 1. A fov of 90 has cot = 1, so an xscale of 0.75 puts 0.75 in
    // m[0][0].
    const float half = fovDegrees * 0.5f * kPi / 180.0f;
    const float s = std::sin(half);
    if (!valid || zf - zn == 0 || s == 0)
        return false;
    const float cot = std::cos(half) / s;
    identitymat(out);
    out[0][0] = cot * xscale;
    out[1][1] = cot;
    out[2][2] = -(zn + zf) / (zf - zn);
    out[2][3] = -2 * zn * zf / (zf - zn);
    out[3][2] = -1;
    out[3][3] = 0;
    return true;
}

void ___gluPerspective(float fov, float a, float zn, float zf, zrmatrix& out)
{
    if (a != 0)
        Perspective(out, fov, 1.0f / a, zn, zf, true);
}

void OpenGLRef::TargetSize(float& w, float& h) const
{
    // A bound texture target sets the size that viewport and scissor fractions refer to. Otherwise
    // it is m_width by m_height, which DoFBOstuff sets to the size of the presentation target or
    // the framebuffer.
    if (renderTarget) {
        w = float(renderTarget->width);
        h = float(renderTarget->height);
        return;
    }
    w = float(m_width);
    h = float(m_height);
}

// Without a state block the model-view matrix counts as current, so the CPU stack is still kept up
// to date.
bool OpenGLRef::OnModelView() const { return !state || state->matrixTarget == kMatrixTargetModelView; }

void OpenGLRef::UpdateViewProj() { multmat(sProjMat, sViewMat, sViewProjMat); }

void OpenGLRef::LoadMatrix(const zrmatrix& m)
{
    // The driver stores matrices by rows while glLoadMatrixf reads columns. The transpose entry
    // point takes the rows as they are; without it the matrix is transposed into a temporary
    // first. MultMatrix makes the same choice.
    if ((optionFlags & kOptTransposeMatrix) && _glLoadTransposeMatrixfARB) {
        _glLoadTransposeMatrixfARB(const_cast<GLfloat*>(&m[0][0]));
        return;
    }
    zrmatrix t;
    TransposeMatrix(t, m);
    glLoadMatrixf(&t[0][0]);
}

void OpenGLRef::MultMatrix(const zrmatrix& m)
{
    if ((optionFlags & kOptTransposeMatrix) && _glMultTransposeMatrixfARB) {
        _glMultTransposeMatrixfARB(const_cast<GLfloat*>(&m[0][0]));
        return;
    }
    zrmatrix t;
    TransposeMatrix(t, m);
    glMultMatrixf(&t[0][0]);
}

// ---- viewport, scissor, 2D offset ----

void OpenGLRef::SetViewport(float x, float y, float w, float h)
{
    // The fractions are kept as given, because Set2DOffset passes them in again to move the
    // viewport, and GetViewport returns them.
    viewportFrac[0] = x;
    viewportFrac[1] = y;
    viewportFrac[2] = w;
    viewportFrac[3] = h;
    float W, H;
    TargetSize(W, H);
    viewportPx[0] = std::floor(x * W);
    viewportPx[1] = std::floor(y * H);
    viewportPx[2] = std::floor(W * w);
    viewportPx[3] = std::floor(h * H);
    aspect = viewportPx[2] == 0 ? 1.0f : viewportPx[2] / viewportPx[3];
    // Fractions count from the top, GL's y from the bottom, so the lower edge is subtracted from
    // the target height. On an 800x600 target, y = 0 and h = 0.5 give 0 and 300 pixels and a GL y
    // of 600 - 300 = 300. An offset2D of (10, 20) then moves the origin to (10, 280), that is
    // right and down.
    const float rect[4] = {float(int(viewportPx[0])) + offset2D[0],
                           float(int(H - (viewportPx[1] + viewportPx[3]))) - offset2D[1],
                           float(int(viewportPx[2])), float(int(viewportPx[3]))};
    // glViewport is sent only when the rectangle differs from the last one. setViewport shares
    // this cache, so code that changes the viewport by another path must also invalidate the
    // cache.
    if (std::memcmp(rect, glViewportCache, sizeof rect) == 0)
        return;
    std::memcpy(glViewportCache, rect, sizeof rect);
    glViewport(GLint(rect[0]), GLint(rect[1]), GLsizei(rect[2]), GLsizei(rect[3]));
}

void OpenGLRef::setViewport(float x, float y, float w, float h)
{
    // Takes pixels with GL's bottom-left origin and leaves viewportFrac, viewportPx and aspect
    // alone. Flip can therefore use it for the letterboxed frame without disturbing the viewport
    // that the camera's projection was built from.
    const float rect[4] = {x + offset2D[0], y - offset2D[1], w, h};
    if (std::memcmp(rect, glViewportCache, sizeof rect) == 0)
        return;
    std::memcpy(glViewportCache, rect, sizeof rect);
    glViewport(GLint(rect[0]), GLint(rect[1]), GLsizei(rect[2]), GLsizei(rect[3]));
}

void OpenGLRef::GetViewport(float* out)
{
    if (out)
        std::memcpy(out, viewportFrac, sizeof viewportFrac);
}

void OpenGLRef::SetScissorRect(float x, float y, float w, float h)
{
    scissorFrac[0] = x;
    scissorFrac[1] = y;
    scissorFrac[2] = w;
    scissorFrac[3] = h;
    float W, H;
    TargetSize(W, H);
    glScissor(GLint(x * W), GLint(y * H), GLsizei(w * W), GLsizei(h * H));
}

void OpenGLRef::GetScissorRect(float* out)
{
    if (out)
        std::memcpy(out, scissorFrac, sizeof scissorFrac);
}

void OpenGLRef::Set2DOffset(float x, float y)
{
    offset2D[0] = x;
    offset2D[1] = y;
    SetViewport(viewportFrac[0], viewportFrac[1], viewportFrac[2], viewportFrac[3]);
}

void OpenGLRef::Get2DOffset(float& x, float& y)
{
    x = offset2D[0];
    y = offset2D[1];
}

// ---- perspective and camera ----

void OpenGLRef::SetCamera(ZRGL_RenderEyeTypes, gvector* position, gvector* direction, gvector* up)
{
    // While the display is closed nothing is stored, not even the vectors. With it open, a null
    // pointer keeps the current value of that vector.
    if (!displayOpen)
        return;
    // 1.
    if (position)
        camPosition = *position;
    if (direction)
        camDirection = *direction;
    if (up)
        camup = *up;
    // 2. While a texture is the target, drawing stays flipped vertically (see SetRenderTarget).
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (renderTarget)
        glScalef(1, -1, 1);
    // gluPerspective multiplies onto the flip already loaded, so GL holds flip × perspective. That
    // negates the second row of the projection, which the loop below does to sProjMat to keep the
    // two equal.
    gluPerspective(fov, aspect, zNear, zFar);
    // 3. (a projection kept from degenerate parameters is flipped already)
    if (Perspective(sProjMat, fov, aspect != 0 ? 1.0f / aspect : 0.0f, zNear, zFar, aspect != 0) && renderTarget)
        for (float& v : sProjMat[1])
            v = -v;
    // 4.
    camright = Cross(camDirection, camup);
    // 5.
    glMatrixMode(GL_MODELVIEW);
    // Recorded before IdentityMatrix runs, since OnModelView reads it there. With a texture unit
    // still recorded, the stack would not be reset and GL would get a bare identity without the
    // camera.
    if (state)
        state->matrixTarget = kMatrixTargetModelView;
    IdentityMatrix();
    // 6.
    ViewMatrix(sViewMat, camPosition, camDirection, camup);
    // The lights come after the new view because GL transforms a light's position by the
    // model-view matrix current at the time of the glLightfv call. Sent earlier, they would stay
    // placed relative to the old camera.
    UpdateViewProj();
    // 7.
    for (int i = 0; i < maxLights && i < 8; i++)
        if (lights[i])
            SetupLight(i, lights[i]);
}

void OpenGLRef::GetCameraInfo(ZRGL_RenderEyeTypes, gvector* position, gvector* direction, gvector* up)
{
    if (position)
        *position = camPosition;
    if (direction)
        *direction = camDirection;
    if (up)
        *up = camup;
}

void OpenGLRef::SetFOV(float degrees)
{
    // With the display closed the value is only stored, and it enters the projection at the next
    // SetCamera that runs with the display open.
    fov = degrees;
    SetCamera(ZRGL_RenderEyeTypes(0), &camPosition, &camDirection, &camup);
}

void OpenGLRef::SetAspect(float a)
{
    // Takes height over width, the inverse of the stored aspect: 0.75 is stored as 1.333. The next
    // SetViewport replaces it with the ratio of the viewport's pixels.
    aspect = 1.0f / a;
    SetCamera(ZRGL_RenderEyeTypes(0), &camPosition, &camDirection, &camup);
}

static void DepthTerms(float zn, float zf)
{
    // Rewrites only the two depth terms of the third row, so a vertical flip in the second row
    // survives a change of clip distance. Equal distances would divide by zero and leave the old
    // terms in place.
    if (zf - zn == 0)
        return;
    sProjMat[2][2] = -(zf + zn) / (zf - zn);
    sProjMat[2][3] = -2 * zn * zf / (zf - zn);
}

void OpenGLRef::LoadProjection(const zrmatrix& m)
{
    glMatrixMode(GL_PROJECTION);
    LoadMatrix(m);
    // Model-view mode is put back and recorded, so the matrix calls that follow do not land on the
    // projection.
    glMatrixMode(GL_MODELVIEW);
    if (state)
        state->matrixTarget = kMatrixTargetModelView;
}

void OpenGLRef::ApplyDepthRange()
{
    DepthTerms(zNear, zFar);
    UpdateViewProj();
    if (displayOpen)
        LoadProjection(sProjMat);
}

void OpenGLRef::SetNearZClip(float z)
{
    zNear = z;
    ApplyDepthRange();
}

void OpenGLRef::SetFarZClip(float z)
{
    zFar = z;
    ApplyDepthRange();
}

void OpenGLRef::SetProjectionOffset(const gvector& scale, const gvector& offset)
{
    // With the display open and usable perspective values, SetCamera first rebuilds the plain
    // projection, so repeated calls replace the offset rather than add to it. For the same reason
    // a later SetCamera, SetFOV or SetAspect drops the offset.
    SetCamera(ZRGL_RenderEyeTypes(0), &camPosition, &camDirection, &camup);
    translatemat(sProjMat, offset);
    scalemat(sProjMat, scale);
    UpdateViewProj();
    // GL draws with the same projection that the driver reports.
    if (displayOpen)
        LoadProjection(sProjMat);
}

// ---- matrices ----

void OpenGLRef::IdentityMatrix()
{
    glLoadIdentity();
    if (!OnModelView())
        return;
    // The stack's top holds the model transform alone, while GL's model-view matrix holds view ×
    // model. An identity model therefore means identity on the stack but the mirror and camera in
    // GL, the same product that ViewMatrix builds. On a texture matrix the plain identity above is
    // enough.
    identitymat();
    glScalef(-1, 1, 1);
    gluLookAt(camPosition.x, camPosition.y, camPosition.z, camPosition.x + camDirection.x,
              camPosition.y + camDirection.y, camPosition.z + camDirection.z, camup.x, camup.y, camup.z);
}

void OpenGLRef::SetViewMatrix(const zrmatrix& m)
{
    // The camera vectors are not changed, so a later IdentityMatrix or SetCamera goes back to the
    // view they describe. The stack is reset because GL now holds the view with no model
    // transform.
    copymat(m, sViewMat);
    UpdateViewProj();
    glMatrixMode(GL_MODELVIEW);
    if (state)
        state->matrixTarget = kMatrixTargetModelView;
    glLoadIdentity();
    identitymat();
    LoadMatrix(m);
}

void OpenGLRef::SetProjectionMatrix(const zrmatrix& m)
{
    copymat(m, sProjMat);
    UpdateViewProj();
    LoadProjection(m);
}

void OpenGLRef::SetMatrix(const zrmatrix& m)
{
    if (!displayOpen)
        return;
    if (OnModelView()) {
        setmat(m);
        glMatrixMode(GL_MODELVIEW);
    }
    LoadMatrix(m);
}

void OpenGLRef::GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) { copymat(sProjMat, out); }
void OpenGLRef::GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) { copymat(sViewMat, out); }
void OpenGLRef::GetModelMatrix(zrmatrix& out) { copymat(matrix_stack_top(), out); }

void OpenGLRef::SetTextureTransform(int unit)
{
    // A unit of 0 or more makes that unit's texture matrix current, and a negative one returns to
    // model-view. GL has one texture matrix per active unit, so going from unit to unit needs only
    // the active-unit call; glMatrixMode is sent just when crossing between the two kinds. Until
    // the return, matrix calls bypass the CPU stack.
    const int cached = state ? state->matrixTarget : kMatrixTargetModelView;
    if (unit >= 0) {
        if (_glActiveTextureARB)
            _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
        if (state)
            state->activeUnit = unit;
        if (cached == kMatrixTargetModelView)
            glMatrixMode(GL_TEXTURE);
    } else if (cached != kMatrixTargetModelView) {
        glMatrixMode(GL_MODELVIEW);
    }
    if (state)
        state->matrixTarget = unit >= 0 ? unit : kMatrixTargetModelView;
}

void OpenGLRef::PushMatrix()
{
    if (optionFlags & kOptTrace)
        errorprintf("glPushMatrix", 0, "");
    // Push and pop have to see the same matrix target, or the CPU stack and GL's model-view stack
    // end up at different depths.
    if (OnModelView())
        pushmat();
    glPushMatrix();
}

void OpenGLRef::PopMatrix()
{
    if (optionFlags & kOptTrace)
        errorprintf("glPopMatrix", 0, "");
    if (OnModelView())
        popmat();
    glPopMatrix();
}

void OpenGLRef::MultiplyMatrix(const zrmatrix& m)
{
    if (OnModelView())
        multmat(m);
    MultMatrix(m);
}

void OpenGLRef::TranslateMatrix(const gvector& v)
{
    if (optionFlags & kOptTrace)
        errorprintf("glTranslatef", 0, "");
    if (OnModelView())
        translatemat(v);
    glTranslatef(v.x, v.y, v.z);
}

void OpenGLRef::ScaleMatrix(const gvector& v)
{
    if (OnModelView())
        scalemat(v);
    glScalef(v.x, v.y, v.z);
}

void OpenGLRef::RotateMatrix(const quaternion& q)
{
    if (OnModelView())
        rotatemat(q);
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z;
    // The vector part is the axis times the sine of the half angle, so a near-zero length means no
    // rotation and no axis to divide out.
    if (n2 > 1e-7f) {
        const float n = std::sqrt(n2);
        // Rounding can push w slightly past 1, where acos returns NaN. The angle is negated to
        // match the library's sense of rotation: z = w = 0.7071 gives acos = 45 degrees and a call
        // of -90 degrees about z.
        const float w = q.w < -1 ? -1 : q.w > 1 ? 1 : q.w;
        glRotatef(-2 * std::acos(w) * kDegPerRad, q.x / n, q.y / n, q.z / n);
    }
}

void OpenGLRef::RotateEulerMatrix(float radians, const gvector& axis)
{
    // The model matrix follows GL: the rotation glRotatef makes (counter-clockwise about
    // the normalised axis, column vectors), which is the library's rotation by -angle.
    if (OnModelView()) {
        const gvector a = Normalised(axis);
        if (a.x != 0 || a.y != 0 || a.z != 0) {
            zrmatrix r;
            rotateanglemat(r, a, -radians);
            multmat(r);
        }
    }
    glRotatef(radians * kDegPerRad, axis.x, axis.y, axis.z);
}

void OpenGLRef::ProjectionMatrix(zrmatrix& out, float fovDegrees, float a, float zn, float zf)
{
    // Here a is the factor on cot itself, not width over height as in ___gluPerspective. Zero or
    // an infinite a, whose inverse is zero, leaves out untouched.
    Perspective(out, fovDegrees, a, zn, zf, a != 0 && 1.0f / a != 0);
}

void OpenGLRef::OrthoProjectionMatrix(zrmatrix& out, const gvector& mn, const gvector& mx)
{
    // Maps the box from mn to mx onto -1..1, with z negated because GL looks down -z. For x from 0
    // to 800 the scale is 0.0025 and the offset -1, so 0 gives -1 and 800 gives 1. The two corners
    // must differ on each axis, since the extents are divisors.
    identitymat(out);
    out[0][0] = 2 / (mx.x - mn.x);
    out[1][1] = 2 / (mx.y - mn.y);
    out[2][2] = -2 / (mx.z - mn.z);
    out[0][3] = -(mx.x + mn.x) / (mx.x - mn.x);
    out[1][3] = -(mx.y + mn.y) / (mx.y - mn.y);
    out[2][3] = -(mx.z + mn.z) / (mx.z - mn.z);
    out[3][3] = 1;
}

void OpenGLRef::ViewMatrix(zrmatrix& out, const gvector& p, const gvector& d, const gvector& up)
{
    identitymat(out);
    // The mirror in x goes in first and so acts after the look-at. It reverses the winding of
    // triangles on the screen.
    scalemat(out, -1, 1, 1);
    ___gluLookAt(out, p.x, p.y, p.z, p.x + d.x, p.y + d.y, p.z + d.z, up.x, up.y, up.z);
}

// ---- lights ----

// The host's object classes keep their type information in the program, which a plug-in
// cannot see; the sanitizer's dynamic-type check of the light is left out here.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
void OpenGLRef::SetupLight(int i, ZRLight* light)
{
    if (!light || i < 0 || i >= maxLights)
        return;
    const GLenum id = GLenum(GL_LIGHT0 + i);
    const gvector& p = light->position;
    switch (light->type) {
    case 0: {
        // A w of 0 makes GL treat the position as a direction towards a light at infinity. The w
        // of 1 in the other cases makes it a point.
        const float v[4] = {p.x, p.y, p.z, 0};
        glLightfv(id, GL_POSITION, v);
        break;
    }
    case 1: {
        const float v[4] = {p.x, p.y, p.z, 1};
        glLightfv(id, GL_POSITION, v);
        break;
    }
    case 2: {
        const float v[4] = {p.x, p.y, p.z, 1};
        glLightfv(id, GL_POSITION, v);
        // The spot points along the light's forward axis (the third row of its rotation).
        float r[9];
        QuaternionToMatrix3x3(r, light->orientation);
        const float dir[3] = {r[6], r[7], r[8]};
        glLightfv(id, GL_SPOT_DIRECTION, dir);
        // The cone angle is in radians and GL wants degrees from the axis to the edge: 0.5236
        // becomes 30.
        glLightf(id, GL_SPOT_CUTOFF, light->coneangle * 180.0f / kPi);
        glLightf(id, GL_CONSTANT_ATTENUATION, light->attenuation[0]);
        glLightf(id, GL_LINEAR_ATTENUATION, light->attenuation[1]);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light->attenuation[2]);
        break;
    }
    default:
        break;
    }
    const float c[4] = {light->color[0], light->color[1], light->color[2], 1};
    glLightfv(id, GL_DIFFUSE, c);
    if (optionFlags & kOptSpecular)
        glLightfv(id, GL_SPECULAR, c);
    glEnable(id);
}

int OpenGLRef::AddLight(ZRLight* light)
{
    for (int i = 0; i < maxLights && i < 8; i++)
        if (!lights[i]) {
            // The slot keeps the pointer, not a copy, and SetCamera reads through it again on
            // later calls, so the light must live until RemoveLight. The first free slot is taken:
            // with 0 and 2 in use the result is 1, and -1 means that none is free.
            lights[i] = light;
            SetupLight(i, light);
            return i;
        }
    return -1;
}

static bool Occupied(ZRLight* const* lights, int maxLights, int i)
{
    return i >= 0 && i < maxLights && i < 8 && lights[i];
}

void OpenGLRef::RemoveLight(int i)
{
    if (!Occupied(lights, maxLights, i))
        return;
    lights[i] = nullptr;
    glDisable(GLenum(GL_LIGHT0 + i));
}

void OpenGLRef::UpdateLight(int i, ZRLight* light)
{
    if (!Occupied(lights, maxLights, i))
        return;
    lights[i] = light;
    SetupLight(i, light);
}

void OpenGLRef::EnableLight(int i, int on)
{
    if (!Occupied(lights, maxLights, i))
        return;
    if (on)
        glEnable(GLenum(GL_LIGHT0 + i));
    else
        glDisable(GLenum(GL_LIGHT0 + i));
}

ZRLight* OpenGLRef::GetLight(int i) { return (i >= 0 && i < maxLights && i < 8) ? lights[i] : nullptr; }

void OpenGLRef::SetAmbientLight(float r, float g, float b)
{
    if (!state)
        return;
    state->ambient[0] = r;
    // The fourth component keeps the 1 that InitializeContext stored, and GL reads all four.
    state->ambient[1] = g;
    state->ambient[2] = b;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, state->ambient);
}

void OpenGLRef::GetAmbientLight(float& r, float& g, float& b) const
{
    r = state ? state->ambient[0] : 0.0f;
    g = state ? state->ambient[1] : 0.0f;
    b = state ? state->ambient[2] : 0.0f;
}

// ---- fog ----

void OpenGLRef::FogEnable(int on)
{
    const int want = on ? 1 : 0;
    // The stored flag filters repeated calls, so fog switched directly in GL would leave the two
    // out of step.
    if (!state || state->fogEnabled == want)
        return;
    state->fogEnabled = want;
    if (want)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
}

int OpenGLRef::IsFogEnabled() { return state ? state->fogEnabled : 0; }

void OpenGLRef::FogMode(int mode)
{
    // 2 and 3 select the exponential modes that use the density; other values fall back to linear
    // fog, which uses start and end.
    const GLint m = mode == 2 ? GL_EXP : mode == 3 ? GL_EXP2 : GL_LINEAR;
    if (state)
        state->fogMode = m;
    glFogi(GL_FOG_MODE, m);
}

void OpenGLRef::FogDensity(float v)
{
    if (state)
        state->fogDensity = v;
    glFogf(GL_FOG_DENSITY, v);
}

void OpenGLRef::FogStart(float v)
{
    if (state)
        state->fogStart = v;
    glFogf(GL_FOG_START, v);
}

void OpenGLRef::FogEnd(float v)
{
    if (state)
        state->fogEnd = v;
    glFogf(GL_FOG_END, v);
}

void OpenGLRef::FogColor(const gcolor& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    if (state) {
        state->fogColorActive = 1;
        std::memcpy(state->fogColor, v, sizeof v);
    }
    glFogfv(GL_FOG_COLOR, v);
}

void OpenGLRef::GetFogColor(gcolor& out) const
{
    if (!state) {
        out = gcolor(0, 0, 0, 0);
        return;
    }
    out = gcolor(state->fogColor[0], state->fogColor[1], state->fogColor[2], state->fogColor[3]);
}
