/*
 * Draws a list of borrowed scene objects inside a window's rectangle, through a viewport and
 * camera set for the view or, when the interface has its own 3D space, at the current matrix.
 * Around the objects Draw swaps the global lights, ambient colour and shadow setting for the
 * view's own and then puts the saved ones back. The single-model view owns one mesh object that is
 * also in the list, so it is unlisted before each delete. Its Animate places and spins the model,
 * while the mouse handlers turn it through m_current, the orientation they share.
 */
#include "zr/zriface/zr3dview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "zr/math/vecmath.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/effects/shadowstate.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/zriface/dialoglists.h"

float g_vrCursorOffset[2] = {0, 0};

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
// 2 × tan 30°: the height of the 60-degree view at depth 1.
constexpr float kViewHeightAtOne = 1.1547005f;

// What Draw changes around the objects and puts back afterwards.
struct SavedLighting {
    float ambient[3] = {0, 0, 0};
    ZRLight* lights[2] = {nullptr, nullptr};
    int32_t shadows = 1;
};

// Reads both light slots before removing either, and returns what RestoreLighting needs. Each call
// must be paired with one RestoreLighting on the same gl, or the rest of the frame keeps the
// view's light and no shadows.
SavedLighting SetViewLighting(ZRGL* gl, ZRLight* light)
{
    SavedLighting s;
    if (g_supervisor) {
        std::copy(g_supervisor->GetAmbientColor(), g_supervisor->GetAmbientColor() + 3, s.ambient);
        float dim[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        // The 0.3 grey is an sRGB value, converted in place to about 0.07 linear by the standard
        // curve.
        SRGBToLinear(dim, dim);
        g_supervisor->SetAmbientLight(dim[0], dim[1], dim[2]);
    }
    s.lights[0] = gl->GetLight(0);
    s.lights[1] = gl->GetLight(1);
    gl->RemoveLight(0);
    gl->RemoveLight(1);
    gl->AddLight(light);
    if (g_supervisor)
        g_supervisor->SetFirstLightOnly(1);
    s.shadows = g_zrShadowSettings.rdoshadows;
    g_zrShadowSettings.rdoshadows = 0;
    return s;
}

void RestoreLighting(ZRGL* gl, const SavedLighting& s)
{
    g_zrShadowSettings.rdoshadows = s.shadows;
    // Slot 0 holds the view's light, because both slots were emptied before it was added. It has
    // to go before the saved lights return in slot order; slots that were empty stay empty.
    gl->RemoveLight(0);
    for (ZRLight* l : s.lights)
        if (l)
            gl->AddLight(l);
    if (g_supervisor) {
        g_supervisor->SetFirstLightOnly(0);
        g_supervisor->SetAmbientLight(s.ambient[0], s.ambient[1], s.ambient[2]);
    }
}

// The scene object an attribute cell carries, or null when the cell is not tagged as one.
ZR3DObject* CellObject(const ZRAttrValue* value)
{
    // The tag is the only evidence that the untyped pointer is a ZR3DObject, so it is checked
    // before the cast.
    if (!value || value->index != ZR3DVIEW_OBJECT_TAG)
        return nullptr;
    return static_cast<ZR3DObject*>(const_cast<void*>(value->p));
}

// Guards LoadModel against nested calls (one flag for the process).
bool s_loadingModel = false;

}  // namespace

// ---- ZR3DView ----

ZR3DView::ZR3DView(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, ZRWND_KIND_VIEW3D, 0)
{
    m_flags = ZRWND_VISIBLE;
    m_light = new ZRLight;
    m_light->type = ZRLIGHT_DRIVER;
    // The unit vector along (1, 2, -1): above, to the right and on the near side for the default
    // camera, which looks along +z.
    m_light->position = gvector(0.408248f, 0.816497f, -0.408248f);
    m_light->radius = 100;
    m_light->color[0] = m_light->color[1] = m_light->color[2] = 1;
    m_light->range = 100;
    m_light->attenuation[0] = 1;
    m_light->attenuation[1] = m_light->attenuation[2] = 0;
    m_light->orientation = quaternion(0, 0, 0, 0);
    EnableUpdates();
}

ZR3DView::~ZR3DView()
{
    DisableUpdates();
    m_objects.clear();
    delete m_light;
    m_light = nullptr;
}

// The object must not be null, since Animate calls through each entry, and must be removed before
// its owner deletes it. Adding it twice animates and draws it twice.
void ZR3DView::AddObject(ZR3DObject* object) { m_objects.push_back(object); }

void ZR3DView::RemoveObject(ZR3DObject* object)
{
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
}

void ZR3DView::Animate(float dt)
{
    for (ZR3DObject* o : m_objects)
        o->Animate(dt);
}

void ZR3DView::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 21:
        if (ZR3DObject* o = CellObject(value))
            AddObject(o);
        return;
    case 22:
        if (ZR3DObject* o = CellObject(value))
            RemoveObject(o);
        return;
    default:
        ZRWnd::SetAttr(id, value);
    }
}

int ZR3DView::GetAttr(int id, ZRAttrValue* value) { return ZRWnd::GetAttr(id, value); }

void ZR3DView::DrawObjects(ZRGL* gl, int pass, bool firstLOD)
{
    // Entries that are not mesh objects are animated with the others but skipped here.
    for (ZR3DObject* o : m_objects)
        if (auto* mesh = dynamic_cast<ZRMeshObject*>(o))
            mesh->RenderImmediate(gl, pass, firstLOD);
}

void ZR3DView::Draw(ZRGL* gl)
{
    if (!IsShown() || m_objects.empty() || !gl) {
        DrawChildren(gl);
        return;
    }
    if (gl->IsEnabled(ZRGL_SCREENPRIMMATERIAL)) {
        // The interface has its own 3D space: the objects are drawn where the matrix stands.
        gl->PushMatrix();
        // PlaceModel stores the window's centre with y negated, because model y points up and
        // window y down. This flip turns it back into window coordinates.
        gl->ScaleMatrix(gvector(1, -1, 1));
        const SavedLighting saved = SetViewLighting(gl, m_light);
        for (ZR3DObject* o : m_objects)
            if (auto* mesh = dynamic_cast<ZRMeshObject*>(o)) {
                mesh->RenderImmediate(gl, 0, true);
                mesh->RenderImmediate(gl, 1, true);
            }
        RestoreLighting(gl, saved);
        gl->PopMatrix();
        return;
    }
    float viewport[4] = {0, 0, 1, 1};
    gl->GetViewport(viewport);
    const int eye = gl->IsEnabled(ZRGL_STEREOEYE);
    // The lower limit of 1 keeps the divisions below defined when a size is 0.
    const float W = float(std::max(1, GetHMDXViewport()));
    const float H = float(std::max(1, GetHMDYViewport()));
    // From here the rectangle is in fractions of the viewport: x 100 and width 400 in a 1000 pixel
    // viewport give 0.1005 and 0.4005.
    float fx = (m_x + 0.5f) / W;
    if (g_supervisor && g_supervisor->IsTripleScreen())
        fx += 1.0f / 3.0f;
    if (eye) {
        const float offset = float(gl->IsEnabled(ZRGL_VALUE13)) / W;
        fx += eye == 1 ? -offset : offset;
    }
    const float fy = (m_y + 0.5f) / H;
    const float fw = (m_width + 0.5f) / W;
    const float fh = (m_height + 0.5f) / H;
    const float rect[4] = {viewport[0] + viewport[2] * fx, viewport[1] + viewport[3] * fy, fw * viewport[2],
                           fh * viewport[3]};

    const SavedLighting saved = SetViewLighting(gl, m_light);
    if (g_supervisor) {
        // ProjectToScreen assumes the same 60 degrees through kViewHeightAtOne, so the two must
        // change together.
        g_supervisor->SetFOV(60.0f);
        gl->SetViewport(rect[0], rect[1], rect[2], rect[3]);
        g_supervisor->SetCamera(ZRGL_EYE_MAIN, &m_camerapos, &m_cameradir, &m_cameraup);
    } else {
        gl->SetViewport(rect[0], rect[1], rect[2], rect[3]);
    }
    if (eye) {
        const float sx = W / float(std::max(1, GetHMDXSize()));
        const float sy = H / float(std::max(1, GetHMDYSize()));
        gl->SetScissorRect(m_x * sx, m_y * sy, m_width * sx, m_height * sy);
        gl->Enable(ZRGL_VALUE14, 1);
    }
    DrawObjects(gl, 0, false);
    // Unbinds whatever programs the objects left, so that neither the second pass nor later
    // drawing inherits them.
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    DrawObjects(gl, 1, false);
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    RestoreLighting(gl, saved);
    // The viewport goes back before the children are drawn, as they are laid out in the whole
    // interface and not in this rectangle.
    gl->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (eye)
        gl->Enable(ZRGL_VALUE14, 0);
    DrawChildren(gl);
}

// With the default camera, a 200 by 100 view at (0, 0) and the point (1, 0, 2), s is 1 / (2 ×
// 1.1547) = 0.433 and fx is 0.5 + 0.5 × 0.433 = 0.7165, so the answer is x 143.3, y 50 and depth
// 2. The 60 degrees span the height, hence the height to width factor on x.
float ZR3DView::ProjectToScreen(const gvector& p, gvector* out)
{
    const float depth = DotProduct(m_cameradir, p);
    float fx = 0.5f, fy = 0.5f;
    if (depth > 0) {
        const float s = 1.0f / (depth * kViewHeightAtOne);
        const gvector right = CrossProduct(m_cameraup, m_cameradir);
        fx = 0.5f + (m_height / m_width) * s * DotProduct(right, p);
        fy = 0.5f - s * DotProduct(m_cameraup, p);
    }
    if (out)
        *out = gvector(m_x + m_width * fx, m_y + m_height * fy, depth);
    return depth;
}

// ---- ZRSingleObjectView ----

ZRSingleObjectView::ZRSingleObjectView(CmdTarget* owner, ZRWnd* parent) : ZR3DView(owner, parent) {}

ZRSingleObjectView::~ZRSingleObjectView() { DeleteModel(); }

void ZRSingleObjectView::DeleteModel()
{
    if (!m_model)
        return;
    RemoveObject(m_model);
    delete m_model;
    m_model = nullptr;
}

// In VR mode the mesh sphere fills the shorter side: 400 by 300 pixels and r = 5 give a scale of
// 150 / 5 = 30. Otherwise the distance does it: at 2r a sphere of radius r spans asin(1/2) = 30
// degrees each side of the axis, exactly the 60-degree view. In VR mode r must not be 0.
void ZRSingleObjectView::PlaceModel(float r)
{
    if (!m_model)
        return;
    if (g_vrMode) {
        m_model->position = gvector(m_x + m_width / 2, -(m_y + m_height / 2), 0);
        const float s = std::min(m_width, m_height) / 2 / r;
        m_model->scale = gvector(s, s, s);
        m_model->flags |= 4;
    } else {
        m_model->position = gvector(0, 0, 2 * r);
    }
}

// A nested call returns at once and changes nothing. The old model is gone before the new mesh is
// looked up, so a failed load leaves the view empty.
void ZRSingleObjectView::LoadModel(const char* mesh, const char* file)
{
    if (s_loadingModel)
        return;
    s_loadingModel = true;
    DeleteModel();
    if (mesh && file)
        if (ZRMesh* m = LoadMesh(file, mesh, nullptr)) {
            m_model = CreateMeshObject(m, nullptr, nullptr);
            if (m_model) {
                m_model->orientation = quaternion();
                PlaceModel(m->m_radius);
                m_model->m_color[0] = m_modelcolor.r;
                m_model->m_color[1] = m_modelcolor.g;
                m_model->m_color[2] = m_modelcolor.b;
                m_model->m_color[3] = m_modelcolor.a;
                AddObject(m_model);
            }
        }
    s_loadingModel = false;
}

void ZRSingleObjectView::SetModelSpec(const char* text)
{
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon || !colon[1]) {
        LoadModel(nullptr, nullptr);
        return;
    }
    const std::string file(text, size_t(colon - text));
    const std::string mesh(colon + 1);
    LoadModel(mesh.c_str(), file.c_str());
}

void ZRSingleObjectView::SetMaterials(const char* text)
{
    if (!m_model)
        return;
    // The copy is made from the current model, so that model can be deleted only afterwards;
    // without a copy it stays.
    ZRMeshObject* copy = m_model->CloneWithMaterials(text);
    if (!copy)
        return;
    DeleteModel();
    m_model = copy;
    AddObject(m_model);
}

// Holds only until the next Animate that finds the view shown and the model with a mesh, because
// PlaceModel sets the position again.
void ZRSingleObjectView::SetObjectPos(const gvector& position)
{
    if (m_model)
        m_model->position = position;
}

// Lasts only in animation modes other than 0 and 2 with no turn in progress; Animate then copies
// it into m_current. Otherwise the spin or m_current overwrites it.
void ZRSingleObjectView::SetObjectRotation(const quaternion& orientation)
{
    if (m_model)
        m_model->orientation = orientation;
}

void ZRSingleObjectView::SetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 0:
        m_animmode = value->i;
        return;
    case 5:
        if (const auto* c = static_cast<const float*>(value->p)) {
            m_modelcolor = gcolor(c[0], c[1], c[2], c[3]);
            if (m_model)
                std::copy(c, c + 4, m_model->m_color);
        }
        return;
    case 7:
        SetModelSpec(static_cast<const char*>(value->p));
        return;
    case 13:
        SetMaterials(static_cast<const char*>(value->p));
        return;
    case 66:
        m_spinrate = value->f;
        return;
    default:
        ZR3DView::SetAttr(id, value);
    }
}

int ZRSingleObjectView::GetAttr(int id, ZRAttrValue* value)
{
    switch (id) {
    case 7:
        value->p = "";
        return ZRATTR_STRING;
    case 66:
        value->f = m_spinrate;
        return ZRATTR_FLOAT;
    default:
        return ZR3DView::GetAttr(id, value);
    }
}

void ZRSingleObjectView::Animate(float dt)
{
    ZR3DView::Animate(dt);
    if (!m_model)
        return;
    if (!IsShown()) {
        m_model->position = gvector(999, 0, 0);
        m_angle = kHalfPi;
        return;
    }
    m_model->Animate(dt);
    if (m_model->m_lods.empty() || !m_model->m_lods.front().mesh)
        return;
    const float r = m_model->m_lods.front().mesh->m_radius;
    // Repeated each frame so the model follows window moves and resizes, and so the approach below
    // starts from the normal scale and position.
    PlaceModel(r);
    if (m_animmode == 0 || m_animmode == 2) {
        // An approach while the angle is under 0.5. In VR mode the scale grows from 0 to
        // PlaceModel's value, half of it at 0.25; otherwise the distance shrinks from 20r at 0
        // through 11r at 0.25 to 2r.
        if (m_animmode == 0 && m_angle < 0.5f) {
            if (g_vrMode) {
                const float s = 2 * m_angle * std::min(m_width, m_height) / 2 / r;
                m_model->scale = gvector(s, s, s);
            } else {
                m_model->position.z = ((0.5f - m_angle) * 36 + 2) * r;
            }
        }
        if (!m_turning) {
            // The spin axis is a unit vector leaning 0.15 radians, about 8.6 degrees, from the y
            // axis.
            const float s = std::sin(m_angle);
            m_model->orientation = quaternion(0, 0.988771f * s, -0.149438f * s, std::cos(m_angle));
        }
        // The angle is half the rotation, as quaternions take it, so a rate of 0.5 turns the model
        // one radian per unit of dt. Stepping back by 2π from above 4π leaves sine and cosine
        // unchanged and lands above 2π, so the approach does not replay.
        m_angle += dt * m_spinrate;
        if (m_angle > kFourPi)
            m_angle -= kTwoPi;
    }
    // Outside a turn m_current follows the shown orientation, so a drag starts from what the user
    // sees.
    if (!m_turning)
        m_current = m_model->orientation;
    else
        m_model->orientation = m_current;
}

gvector ZRSingleObjectView::SpherePoint(float x, float y) const
{
    gvector p;
    // Maps the window to -1..1 on both axes with y up, so its centre gives (0, 0). The width and
    // height must not be 0.
    MapPointToSphere(p, 2 * (x - m_x) / m_width - 1, 1 - 2 * (y - m_y) / m_height);
    return p;
}

int ZRSingleObjectView::OnMouseButton(unsigned buttons, unsigned, float x, float y)
{
    if (m_flags & ZRWND_DISABLED)
        return 0;
    m_buttons = buttons;
    if (!(buttons & 1)) {
        m_turning = false;
        ReleaseCapture();
        return 1;
    }
    m_turning = true;
    // Without bit 8 the press just holds the model still at m_current; no trackball drag starts.
    if (!(buttons & 8))
        return 1;
    SetCapture();
    m_trackstart = SpherePoint(x, y);
    m_dragstart = m_current;
    return 1;
}

int ZRSingleObjectView::OnMouseMove(unsigned, float x, float y)
{
    if (m_flags & ZRWND_DISABLED)
        return 0;
    if (g_vrMode && DialogHeadMouseMode()) {
        x += g_vrCursorOffset[0];
        y += g_vrCursorOffset[1];
    }
    if (!m_turning)
        return 0;
    if (!(m_buttons & 8))
        return 1;
    m_trackcurrent = SpherePoint(x, y);
    quaternion q;
    QuaternionFromVectors(q, m_trackstart, m_trackcurrent);
    const float n = std::sqrt(QuaternionDot(q, q));
    if (n > 0)
        q = quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    // The rotation is rebuilt from the start of the drag on each move, so rounding does not pile
    // up and bringing the pointer back restores the starting orientation.
    m_current = m_dragstart;
    m_current *= q;
    return 1;
}

float ZRSingleObjectView::ProjectToScreen(const gvector& p, gvector* out)
{
    if (!m_model)
        return ZR3DView::ProjectToScreen(p, out);
    float m[9];
    QuaternionToMatrix3x3(m, m_model->orientation);
    // The point as a row vector times the matrix.
    const gvector r(p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
                    p.x * m[2] + p.y * m[5] + p.z * m[8]);
    if (g_vrMode) {
        // No perspective here: x and y are scaled offsets from the window's centre, with y
        // subtracted because window y grows downwards.
        const gvector o(m_x + m_width / 2 + r.x * m_model->scale.x, m_y + m_height / 2 - r.y * m_model->scale.y,
                        (r.z + m_model->position.z) * m_model->scale.z);
        if (out)
            *out = o;
        return o.z;
    }
    return ZR3DView::ProjectToScreen(r + m_model->position, out);
}
