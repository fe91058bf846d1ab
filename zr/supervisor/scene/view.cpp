// The supervisor's view, fog and callback state. Every setter stores its value and passes it
// on to the drawing interface when there is one, so that a new renderer can be given the
// whole state again after a switch.
#include <cmath>
#include <cstring>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/hostcallbacks.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

// Scales a vector to unit length, so that the planes built from it measure real distances. For
// example (0, 3, 4) has squared length 25 and becomes (0, 0.6, 0.8). Below a squared length of
// 0.000001 (length 0.001) the zero vector comes back instead, which avoids dividing by almost
// nothing.
gvector PlaneNormal(const gvector& n)
{
    float len2 = LengthSquared(n);
    if (len2 < 0.000001f)
        return {0, 0, 0};
    return n * (1.0f / std::sqrt(len2));
}

// Gives a·x + b·y + c·z + d, which is 0 at `through` and positive on the side the normal points
// to. Normal (0, 0, 2) through (0, 0, 5) becomes (0, 0, 1, -5), so a point at z = 7 yields 2.
ZRPlane MakePlane(const gvector& normal, const gvector& through)
{
    gvector n = PlaneNormal(normal);
    return {n.x, n.y, n.z, -DotProduct(n, through)};
}

}  // namespace

// Rebuilds the one shared m_frustum from an eye's camera and the clip and FOV values, so it holds
// the eye computed last. All six normals point inwards, which SphereInFrustum relies on.
void ZRSupervisor::ComputeFrustum(int eye)
{
    const ZREyeCamera& cam = m_cameras[eye];
    const gvector& P = cam.position;
    const gvector& D = cam.direction;
    const gvector& U = cam.up;
    const gvector& R = cam.right;
    const float n = m_nearclip, f = m_farclip;
    // Half the height and half the width of the near rectangle. With a 90 degree FOV m_fovtan is
    // 1, so n = 1 and m_invaspect = 0.5 give h = 1 and w = 2.
    const float h = m_fovtan * n;
    const float w = h / m_invaspect;
    const gvector C = P + D * n;

    const gvector TL = C + U * h - R * w;
    const gvector BL = C - U * h - R * w;
    const gvector TR = C + U * h + R * w;
    const gvector BR = C - U * h + R * w;

    // The operand order decides which way a normal points. Looking along +z from the origin with n
    // = h = w = 1, BL is (-1, -1, 1) and TL (-1, 1, 1); the product is (2, 0, 2), so the inner
    // point (0, 0, 5) comes out positive. Swapping the operands would turn the plane outwards.
    m_frustum.planes[0] = MakePlane(CrossProduct(P - BL, TL - BL), BL);  // left
    m_frustum.planes[1] = MakePlane(CrossProduct(TR - BR, P - BR), BR);  // right
    m_frustum.planes[2] = MakePlane(CrossProduct(BR - BL, P - BL), BL);  // bottom
    m_frustum.planes[3] = MakePlane(CrossProduct(P - TL, TR - TL), TL);  // top
    // The direction goes in without being normalised, so it has to be of unit length for the near
    // and far tests to be in world units.
    m_frustum.planes[4] = {D.x, D.y, D.z, -DotProduct(C, D)};            // near
    m_frustum.planes[5] = {-D.x, -D.y, -D.z, DotProduct(P + D * f, D)};  // far
}

// Null arguments keep the stored vectors. An eye outside the array is ignored, since it is used as
// an index.
void ZRSupervisor::SetCamera(ZRGL_RenderEyeTypes eye, const gvector* position, const gvector* direction,
                             const gvector* up)
{
    if (eye < 0 || eye >= kZRGLNumEyes)
        return;
    ZREyeCamera& cam = m_cameras[eye];
    if (position)
        cam.position = *position;
    if (direction)
        cam.direction = *direction;
    if (up)
        cam.up = *up;
    // The right vector is up × direction: (0, 1, 0) and (0, 0, 1) give (1, 0, 0). It is not
    // normalised, so its length is 1 just when the two are perpendicular unit vectors.
    if (direction || up) {
        const gvector& u = cam.up;
        const gvector& d = cam.direction;
        cam.right = {u.y * d.z - d.y * u.z, u.z * d.x - d.z * u.x, d.y * u.x - u.y * d.x};
    }
    // Sends the stored vectors and not the arguments, so the renderer gets a full camera even when
    // one part alone was changed.
    if (m_videodriver)
        m_videodriver->SetCamera(eye, &cam.position, &cam.direction, &cam.up);
    if (position)
        m_camerafogclass = ClassifyAgainstFogVolumes(cam.position, 0);
    ComputeFrustum(eye);
}

// Takes the full vertical angle and keeps the tangent of its half: 90 degrees times pi / 360 is 45
// degrees, tangent 1. ComputeFrustum and ScreenToWorld scale it by the near distance.
void ZRSupervisor::SetFOV(float degrees)
{
    m_fov = degrees;
    m_fovtan = std::tan(degrees * float(M_PI) / 360.0f);
    if (m_videodriver)
        m_videodriver->SetFOV(degrees);
    ComputeFrustum(0);
}

void ZRSupervisor::SetNearZClip(float z)
{
    m_nearclip = z;
    if (m_videodriver)
        m_videodriver->SetNearZClip(z);
    ComputeFrustum(0);
}

void ZRSupervisor::SetFarZClip(float z)
{
    m_farclip = z;
    if (m_videodriver)
        m_videodriver->SetFarZClip(z);
    ComputeFrustum(0);
}

// Stored without a call to the renderer and without a new frustum.
void ZRSupervisor::Set3DViewport(float x, float y, float width, float height)
{
    m_viewport3d[0] = x;
    m_viewport3d[1] = y;
    m_viewport3d[2] = width;
    m_viewport3d[3] = height;
}

void ZRSupervisor::SetAmbientLight(float r, float g, float b)
{
    m_ambient[0] = r;
    m_ambient[1] = g;
    m_ambient[2] = b;
    if (m_videodriver)
        m_videodriver->SetAmbientLight(r, g, b);
}

// The shadow pass reads m_fogon too and publishes no shadow maps while it is set.
void ZRSupervisor::FogEnable(int on)
{
    m_fogon = on;
    if (m_videodriver)
        m_videodriver->FogEnable(on);
}

void ZRSupervisor::FogColor(const gcolor& color)
{
    m_fogcolor = color;
    if (m_videodriver)
        m_videodriver->FogColor(color);
}

void ZRSupervisor::FogMode(int mode)
{
    m_fogmode = mode;
    if (m_videodriver)
        m_videodriver->FogMode(mode);
}

void ZRSupervisor::FogStart(float start)
{
    m_fogstart = start;
    if (m_videodriver)
        m_videodriver->FogStart(start);
}

void ZRSupervisor::FogEnd(float end)
{
    m_fogend = end;
    if (m_videodriver)
        m_videodriver->FogEnd(end);
}

void ZRSupervisor::FogDensity(float density)
{
    m_fogdensity = density;
    if (m_videodriver)
        m_videodriver->FogDensity(density);
}

// The pair is kept in m_callbacks as well, so that it can be handed out again after
// DetachInputCallbacks or a change of renderer.
void ZRSupervisor::CharCallback(ZRGLCharFunc func, void* user)
{
    m_callbacks->charfunc = func;
    m_callbacks->charuser = user;
    if (m_videodriver)
        m_videodriver->CharCallback(func, user);
}

void ZRSupervisor::KeyCallback(ZRGLKeyFunc func, void* user)
{
    m_callbacks->keyfunc = func;
    m_callbacks->keyuser = user;
    if (m_videodriver)
        m_videodriver->KeyCallback(func, user);
}

void ZRSupervisor::MouseMoveCallback(ZRGLMouseMoveFunc func, void* user)
{
    m_callbacks->mousemovefunc = func;
    m_callbacks->mousemoveuser = user;
    if (m_videodriver)
        m_videodriver->MouseMoveCallback(func, user);
}

void ZRSupervisor::MouseButtonCallback(ZRGLMouseButtonFunc func, void* user)
{
    m_callbacks->mousebuttonfunc = func;
    m_callbacks->mousebuttonuser = user;
    if (m_videodriver)
        m_videodriver->MouseButtonCallback(func, user);
}

void ZRSupervisor::LoadTexturesCallback(ZRGLLoadFunc func, void* user)
{
    // Stored only: the supervisor itself is the renderer's load-textures handler.
    m_callbacks->loadtexturesfunc = func;
    m_callbacks->loadtexturesuser = user;
}

void ZRSupervisor::LoadUnmanagedResourcesCallback(ZRGLLoadFunc func, void* user)
{
    m_callbacks->loadunmanagedfunc = func;
    m_callbacks->loadunmanageduser = user;
    if (m_videodriver)
        m_videodriver->LoadUnmanagedResourcesCallback(func, user);
}

// Sends the stored state to the renderer that m_videodriver points to now, so the pointer has to
// be switched before the call. Nothing is computed anew except the driver lights' indices.
void ZRSupervisor::RestoreDriverState()
{
    ZRGL* gl = m_videodriver;
    if (!gl)
        return;
    // Empty callbacks are skipped here, so the new renderer keeps whatever it had for them.
    if (m_callbacks->charfunc)
        gl->CharCallback(m_callbacks->charfunc, m_callbacks->charuser);
    if (m_callbacks->keyfunc)
        gl->KeyCallback(m_callbacks->keyfunc, m_callbacks->keyuser);
    if (m_callbacks->mousemovefunc)
        gl->MouseMoveCallback(m_callbacks->mousemovefunc, m_callbacks->mousemoveuser);
    if (m_callbacks->mousebuttonfunc)
        gl->MouseButtonCallback(m_callbacks->mousebuttonfunc, m_callbacks->mousebuttonuser);

    // Recomputed on each restore, so g_dx11 turns false again when the new renderer has another
    // name or gives no display info.
    ZRGLDispInfo* info = gl->GetDispInfo();
    g_dx11 = info && info->name && strstr(info->name, "DirectX11") != nullptr;

    gl->SetFOV(m_fov);
    gl->SetNearZClip(m_nearclip);
    gl->SetFarZClip(m_farclip);
    for (int eye = 0; eye < kZRGLNumEyes; eye++)
        gl->SetCamera(ZRGL_RenderEyeTypes(eye), &m_cameras[eye].position, &m_cameras[eye].direction,
                      &m_cameras[eye].up);
    gl->SetAmbientLight(m_ambient[0], m_ambient[1], m_ambient[2]);
    gl->FogStart(m_fogstart);
    gl->FogEnd(m_fogend);
    gl->FogDensity(m_fogdensity);
    gl->FogMode(m_fogmode);
    gl->FogColor(m_fogcolor);
    // Enabled after the other fog values, so the renderer has them before it is told to use them.
    gl->FogEnable(m_fogon);
    // Indices given out by the previous renderer mean nothing to this one. Driver lights get a new
    // index, the other types -1.
    for (LightNode& n : m_driverlights)
        n.index = n.light->type == ZRLIGHT_DRIVER ? gl->AddLight(n.light) : -1;
}

void ZRSupervisor::CallUnmanagedResourcesCallback()
{
    if (m_callbacks->loadunmanagedfunc)
        m_callbacks->loadunmanagedfunc(m_callbacks->loadunmanageduser);
}

// Maps (u, v) to a point on eye 0's near rectangle: (0, 0) is its top left corner, (1, 1) the
// bottom right and (0.5, 0.5) the centre. Values outside 0…1 run on past the edges. The corners
// are built as in ComputeFrustum, so the two have to change together.
gvector ZRSupervisor::ScreenToWorld(float u, float v) const
{
    const ZREyeCamera& cam = m_cameras[0];
    const float n = m_nearclip;
    const float h = m_fovtan * n;
    const float w = h / m_invaspect;
    const gvector C = cam.position + cam.direction * n;
    const gvector TL = C + cam.up * h - cam.right * w;
    const gvector BL = C - cam.up * h - cam.right * w;
    const gvector TR = C + cam.up * h + cam.right * w;
    const gvector BR = C - cam.up * h + cam.right * w;
    const gvector top = TL + (TR - TL) * u;
    const gvector bottom = BL + (BR - BL) * u;
    return top + (bottom - top) * v;
}

// Combines m_frustum with the position of camera 0. A result of 0 means out of view, so callers
// can use it as a yes or no.
float ZRSupervisor::VisibleDistance(const gvector& centre, float radius) const
{
    return SphereFrustumDistance(&m_frustum, &centre, &GetCameraRecord(0).position, radius);
}

void ZRSupervisor::SetBaseAmbient(float r, float g, float b)
{
    m_backgroundambient[0] = r;
    m_backgroundambient[1] = g;
    m_backgroundambient[2] = b;
}

void ZRSupervisor::SetStormAmbient(float r, float g, float b)
{
    m_stormambient[0] = r;
    m_stormambient[1] = g;
    m_stormambient[2] = b;
}

// Clears the callbacks in the renderer alone; m_callbacks keeps them for ReattachInputCallbacks. A
// setter called in between still reaches the renderer directly.
void ZRSupervisor::DetachInputCallbacks()
{
    ZRGL* gl = m_videodriver;
    if (!gl)
        return;
    gl->MouseButtonCallback(nullptr, nullptr);
    gl->MouseMoveCallback(nullptr, nullptr);
    gl->KeyCallback(nullptr, nullptr);
    gl->CharCallback(nullptr, nullptr);
}

// Sends empty pairs as well, unlike RestoreDriverState, so the renderer ends up exactly with the
// stored state.
void ZRSupervisor::ReattachInputCallbacks()
{
    ZRGL* gl = m_videodriver;
    if (!gl)
        return;
    gl->MouseButtonCallback(m_callbacks->mousebuttonfunc, m_callbacks->mousebuttonuser);
    gl->MouseMoveCallback(m_callbacks->mousemovefunc, m_callbacks->mousemoveuser);
    gl->KeyCallback(m_callbacks->keyfunc, m_callbacks->keyuser);
    gl->CharCallback(m_callbacks->charfunc, m_callbacks->charuser);
}

// With a render proxy this pumps the game side alone and returns its result, or 0 without a
// renderer. Without a proxy one call does both halves: the game pump's result is dropped and the
// one from RenderMsgPump is returned.
int ZRSupervisor::GameMsgPump(int arg)
{
    ZRGL* gl = m_videodriver;
    if (m_proxies[0])
        return gl ? gl->GameMsgPump(arg) : 0;
    if (!gl)
        return 1;
    gl->GameMsgPump(arg);
    return RenderMsgPump(arg);
}

// The frame is rendered after the messages are handled, and the result is that of the pump.
// Without a renderer it is 1.
int ZRSupervisor::RenderMsgPump(int arg)
{
    ZRGL* gl = m_videodriver;
    if (!gl)
        return 1;
    int result = gl->RenderMsgPump(arg);
    gl->RenderFrame();
    return result;
}


// Both leave their outputs unwritten, so a caller must not read them after the false.
bool ZRSupervisor::GetViewOffset(float*, float*) const { return false; }
bool ZRSupervisor::GetBackingScale(float*, float*) const { return false; }
