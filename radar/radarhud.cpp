// The HUD overlays the radar model draws over the scene: the nav-point markers with their
// labels and destination arrows, the selected target's box or corner brackets and the aim
// marker; and the drawing resources they use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/inputmanager.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/collide/obbtree.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

constexpr int kNavPointClass = 13;

// Returns null when the effect manager or the info database does not exist, so whatever is stored
// from here has to be tested before use, as DrawMarker does.
FXMaterial* EffectMaterial(const char* name)
{
    if (!g_fxManager || !g_fxInfoDatabase) return nullptr;
    return g_fxManager->GetMaterial(g_fxInfoDatabase->FindItem(name));
}

gvector Row(const float* m, int r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

// A vector in the viewer's frame (x right, y up, z forward).
gvector ToViewer(const float* m, const gvector& v)
{
    // This is a rotation alone, so v has to be relative to the viewer already. The dot products
    // undo the viewer's rotation because the rows of m are taken as perpendicular unit vectors.
    return {DotProduct(Row(m, 0), v), DotProduct(Row(m, 1), v), DotProduct(Row(m, 2), v)};
}

}  // namespace

// The drivers' matrices work in their own view space (z pointing backwards), so the point is
// turned into it and divided by its projected depth.
bool RadarProjectViewPoint(ZRGL* gl, const gvector& c, float* sx, float* sy)
{
    zrmatrix m;
    identitymat(m);
    gl->GetProjectionMatrix(ZRGL_RenderEyeTypes(2), m);
    // Only z changes sign between the two frames: a point 10 m ahead has c.z = 10 and v.z = -10.
    const gvector v(c.x, c.y, -c.z);
    gvector p;
    multmat(m, v, p);
    const float w = m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3];
    // Written as a negated test so that a NaN is rejected together with zero and negative depths.
    // On false, sx and sy keep the caller's values.
    if (!(w > 0)) return false;
    // Half of the reciprocal, because the result runs from -0.5 to 0.5 across the view instead of
    // -1 to 1. With p.x = 5 and w = 10, sx is 0.25, which is three quarters of the way across once
    // a caller adds 0.5. The y result is negated so that it grows downwards.
    const float u = 0.5f / w;
    *sx = p.x * u;
    *sy = -p.y * u;
    return true;
}

namespace {

// The display size.
void DisplaySize(float* w, float* h)
{
    *w = float(GetHMDXSize());
    *h = float(GetHMDYSize());
}

// The basis of a flat layer facing the viewer at a point (rows side, up, forward).
void FacingBasis(const gvector& toPoint, const gvector& viewerUp, float out[9])
{
    auto unit = [](const gvector& v) {
        const float l2 = LengthSquared(v);
        // A vector shorter than about 0.001 becomes the zero vector, which avoids a division by
        // zero when the point lies on the viewer.
        return l2 < 1e-6f ? gvector{} : v * (1.0f / std::sqrt(l2));
    };
    const gvector f = unit(toPoint);
    const gvector side = unit(CrossProduct(f, viewerUp));
    // The up vector is worked out again from side and f, since viewerUp is in general not
    // perpendicular to the line towards the point.
    const gvector up = unit(CrossProduct(side, f));
    const gvector rows[3] = {side, up, f};
    for (int r = 0; r < 3; r++) {
        out[3 * r] = rows[r].x;
        out[3 * r + 1] = rows[r].y;
        out[3 * r + 2] = rows[r].z;
    }
}

void DrawPrimitiveWith(ZRGL* gl, ZRPrimitive* prim, ZRMaterial* material)
{
    prim->material = material;
    // LoadMaterialTextures may answer another material than the one given, so its result is what
    // goes to SetMaterial. Without a supervisor, or with a null material, the argument is passed
    // on unchanged.
    ZRMaterial* m = g_supervisor && material ? g_supervisor->LoadMaterialTextures(material) : material;
    gl->SetMaterial(m);
    gl->RenderPrimitive(prim, 1);
}

}  // namespace

// ---- resources ----

void RadarModel::CreateDrawingResources()
{
    ZRSupervisor* sup = g_supervisor;
    // With no supervisor nothing below is created. The drawing methods test the quad, the box
    // primitive and the box object for null and then draw nothing.
    if (!sup) return;
    // The setting is joined directly to the file name, so it has to end with a slash. The buffer
    // is one byte larger than the length given to GetString.
    char skin[901] = "images/station/";
    if (g_iniFuncs) g_iniFuncs->GetString("Kestrune", "skin", "images/station/", skin, 900, "config.ini");

    m_navArrow = new ZRIcon((std::string(skin) + "hud_nav_target.png").c_str(), nullptr, nullptr);
    m_navArrow->SetSize(g_radarDestArrowSize, g_radarDestArrowSize);
    ZRAttrValue flags{};
    flags.i = 3;
    m_navArrow->SetAttr(71, &flags);
    // Index 0 is the arrow next to the marker and index 2 the outermost one, so the numbers in the
    // names run the other way from the array.
    m_arrowMaterials[0] = EffectMaterial("HUD_Desination_Arrow_3");
    m_arrowMaterials[1] = EffectMaterial("HUD_Desination_Arrow_2");
    m_arrowMaterials[2] = EffectMaterial("HUD_Desination_Arrow_1");

    m_label = new CTextDraw(nullptr, nullptr);

    // The selection colour and the target-box object.
    m_selMaterial = sup->GetMaterial(nullptr);
    // Zeroed memory leaves the fields not set below at null or zero. It comes from calloc, so
    // DestroyDrawingResources has to use free and not delete.
    m_boxPrimitive = static_cast<ZRPrimitive*>(std::calloc(1, sizeof(ZRPrimitive)));
    m_boxPrimitive->material = m_selMaterial;
    m_boxPrimitive->type = ZRPRIM_LINES;
    m_boxPrimitive->flags = ZRPRIM_SCREENUNITS;
    m_boxPrimitive->numitems = 16;
    // The primitive points into the model's own arrays. Writing m_boxPositions is therefore enough
    // to change what is drawn, and the primitive must not outlive the model.
    m_boxPrimitive->positions = &m_boxPositions[0].x;
    m_boxPrimitive->colors = m_boxColors;
    m_boxObject = new ZRSimpleObject;
    m_boxObject->AddPrimitive(m_boxPrimitive);

    // The aim-direction icon.
    m_aimMaterial = sup->GetMaterial(nullptr);
    m_aimMaterial->textures[0] = sup->GetTexture("images/station/hud_aimdir.png", 0xe8000110u);
    m_aimMaterial->diffuse = gcolor(1, 1, 1, 1);
    m_aimMaterial->flags = 15;

    // The marker quad: corners (right, top), (right, bottom), (left, top), (left, bottom).
    m_markerQuad = static_cast<ZRPrimitive*>(std::calloc(1, sizeof(ZRPrimitive)));
    m_markerQuad->type = ZRPRIM_TRISTRIP;
    m_markerQuad->flags = ZRPRIM_SCREENPIXELS;
    m_markerQuad->numitems = 4;
    m_markerQuad->positions = m_markerPositions;
    m_markerQuad->texcoords = m_markerTexcoords;

    // The HUD icons: one effect material per row of "navicons", the first three usable.
    if (FXInfoList* list = g_fxInfoDatabase ? g_fxInfoDatabase->FindList("navicons") : nullptr) {
        for (int i = 0; i < list->GetRowCount(); i++) {
            const char* name = list->GetRow(i)->GetString(0);
            // A row without a name still adds an entry, a null one, so that an icon number keeps
            // matching its row in the list.
            m_hudIcons.push_back(name ? EffectMaterial(name) : nullptr);
        }
    }
    // With five rows the count is 3, with two rows it is 2. GetHUDIcon and DrawNavPointMarkers
    // check against this count and not against the vector's size.
    m_hudIconCount = std::min<int32_t>(3, int32_t(m_hudIcons.size()));
    m_markerQuad->material = !m_hudIcons.empty() && m_hudIcons[0] ? m_hudIcons[0]->m_material : nullptr;

    m_label->SetSizeSnap(false);
    m_label->SetFontSize(g_radarNavFontHeight);
}

// Can be called twice, or after a creation that stopped early, because the pointers it frees are
// set to null and null ones are accepted. The effect materials for the icons and arrows are not
// released here.
void RadarModel::DestroyDrawingResources()
{
    delete m_navArrow;
    m_navArrow = nullptr;
    delete m_label;
    m_label = nullptr;
    // The box object was given the primitive, so it is deleted while that primitive still exists.
    delete m_boxObject;
    m_boxObject = nullptr;
    std::free(m_boxPrimitive);
    m_boxPrimitive = nullptr;
    std::free(m_markerQuad);
    m_markerQuad = nullptr;
    if (g_supervisor) {
        if (m_aimMaterial) {
            // The texture was fetched separately from the material, so it is released separately,
            // and the slot is emptied before the material itself goes.
            g_supervisor->ReleaseTexture(m_aimMaterial->textures[0]);
            m_aimMaterial->textures[0] = nullptr;
        }
        for (ZRMaterial* m : {m_selMaterial, m_aimMaterial})
            if (m) g_supervisor->ReleaseMaterial(m);
    }
    m_selMaterial = m_aimMaterial = nullptr;
    m_hudIcons.clear();
    m_hudIconCount = 0;
}

FXMaterial* RadarModel::GetHUDIcon(int i) const
{
    // Null for a number out of range, and also for a usable row whose material was not found.
    // DrawMarker then falls back to its plain material argument.
    return i >= 0 && i < m_hudIconCount ? m_hudIcons[size_t(i)] : nullptr;
}

// ---- the overlay pass ----

void RadarModel::DrawHUDOverlays(ZRGL* gl)
{
    if (!m_radarShown || !gl) return;
    // The viewport found here is kept so that the last step can put it back for whatever is drawn
    // after the overlays.
    float current[4] = {0, 0, 1, 1};
    gl->GetViewport(current);
    const float* v = m_viewport;
    bool changed = false;
    if (gl->IsEnabled(ZRGL_STEREOEYE)) {
        // In stereo the current viewport is the eye's region, and the radar's viewport is nested
        // inside it. With current {0.5, 0, 0.5, 1} and v {0.25, 0, 0.5, 1}, x becomes 0.5 + 0.5 *
        // 0.25 = 0.625 and the width 0.25. Outside stereo the radar's viewport is used as it
        // stands.
        gl->SetViewport(current[0] + current[2] * v[0], current[1] + current[3] * v[1], current[2] * v[2],
                        current[3] * v[3]);
        changed = true;
    } else if (!std::equal(v, v + 4, current)) {
        gl->SetViewport(v[0], v[1], v[2], v[3]);
        changed = true;
    }

    DrawNavPointMarkers(gl);

    // Peeking skips the validity test, so drawing never drops the target. Both box styles read the
    // first node of the shape's tree without testing it, which is why the tree is checked here.
    Object* target = PeekTargetObject();
    if (target && target->shape.kind == 1 && target->shape.tree && target->shape.tree->nodes) {
        quaternion q;
        const gvector position = GetRadarDisplayTransform(target, &q);
        float orientation[9];
        QuaternionToMatrix3x3(orientation, q);
        if (m_hud.targetBoxMode && *m_hud.targetBoxMode != 0) {
            DrawTargetBox(gl, target, position, q);
        } else {
            const float aspect = g_supervisor ? g_supervisor->GetInverseAspect() : 1.0f;
            // The last argument turns a fraction of the viewport's height into the fraction of its
            // width that covers the same number of pixels. For a full viewport of 1920 by 1080 and
            // an inverse aspect of 0.5625, the smallest bracket is 0.02 * 0.5625 * 1920 = 21.6
            // pixels wide and 0.02 * 1080 = 21.6 high.
            DrawTargetBrackets(gl, target, position, orientation, (v[3] / v[2]) * aspect);
        }
    }

    DrawAimMarker(gl);

    if (changed) gl->SetViewport(current[0], current[1], current[2], current[3]);
}

// Draws one marker: the icon quad, then optional arrows, then text. relPos is in world axes
// relative to the viewer, size is half the icon's side, and reach is taken off the distance before
// it is shown. An effect material takes precedence over the plain one. If neither exists the quad
// is left out, but arrows and text are still drawn.
void RadarModel::DrawMarker(ZRGL* gl, const gvector& relPos, const char* label, const char* subtitle,
                            const char* extraText, float reach, float size, FXMaterial* effectMaterial,
                            bool withArrows, ZRMaterial* material, bool clampToScreen)
{
    if (!gl || !m_markerQuad) return;
    const gvector c = ToViewer(m_viewerOrientation, relPos);
    const InputManager* input = GetInputManager();
    const bool headMouseLook = input && input->GetHeadMouseLookMode() != 0;
    // A point behind the viewer is dropped, except in VR without head mouse look, where the marker
    // is placed in the world instead of being projected.
    if (c.z <= 0 && !(g_vrMode && !headMouseLook)) return;

    float W = 0, H = 0;
    DisplaySize(&W, &H);
    // Both hooks are required because the push below has to be matched by the pop at the end.
    const bool vr = g_vrMode != 0 && m_hud.pushHUDTransform && m_hud.popHUDTransform;
    float X = 500.0f, Y = 500.0f;
    if (vr) {
        float basis[9];
        FacingBasis(relPos, Row(m_viewerOrientation, 1), basis);
        // The layer's scale grows with the distance, so the marker keeps its apparent size. With
        // size 32 at 200 m, k is 64, the scale is 0.339 and the 64 unit quad spans 21.7 m; at 400
        // m it spans 43.4 m. The -500 offset puts the layer point (500, 500) on the marker, and
        // the negative y scale makes layer y run downwards.
        const float k = Length(relPos) * size / 100.0f;
        m_hud.pushHUDTransform(1, gl, relPos + m_viewerPosition, basis,
                               gvector(0.0053f * k, -0.0053f * k, 0.0053f * k), gvector(-500.0f, -500.0f, 0.0f));
    } else {
        float sx = 0, sy = 0;
        if (!RadarProjectViewPoint(gl, c, &sx, &sy)) return;
        if (clampToScreen) {
            // A clamped marker stays on the edge of the viewport, with its centre on the border:
            // sx = 0.8 becomes 0.5. Without clamping a marker outside the view is dropped.
            sx = std::clamp(sx, -0.5f, 0.5f);
            sy = std::clamp(sy, -0.5f, 0.5f);
        } else if (sx < -0.5f || sx > 0.5f || sy < -0.5f || sy > 0.5f) {
            return;
        }
        const float* v = m_viewport;
        // From the viewport fraction to display pixels: with W = 1920, v[0] = 0.25, v[2] = 0.5 and
        // sx = 0.1, X is 1920 * (0.25 + 0.6 * 0.5) = 1056.
        X = W * (v[0] + (sx + 0.5f) * v[2]);
        Y = H * (v[1] + (sy + 0.5f) * v[3]);
        // On a triple screen 5760 pixels wide, the centre at 2880 moves to 960, the centre of a
        // single screen's width.
        if (g_supervisor && g_supervisor->IsTripleScreen()) X -= W / 3.0f;
    }

    float* p = m_markerPositions;
    // This order has to match the quad's texture coordinates and its triangle strip. Y grows
    // downwards, so Y - size is the top edge.
    const float corners[4][2] = {{X + size, Y - size}, {X + size, Y + size}, {X - size, Y - size}, {X - size, Y + size}};
    for (int i = 0; i < 4; i++) {
        p[3 * i] = corners[i][0];
        p[3 * i + 1] = corners[i][1];
        p[3 * i + 2] = 0;
    }
    const float remaining = std::max(0.0f, Length(relPos) - reach);

    ZRMaterial* used = material;
    if (effectMaterial) {
        // The effect gets 1 once the viewer is within reach and 0 before that. This comes ahead of
        // the text, which copies the material's colour afterwards.
        effectMaterial->Update(remaining <= 0 ? 1.0f : 0.0f);
        used = effectMaterial->m_material;
    }
    if (used) DrawPrimitiveWith(gl, m_markerQuad, used);

    if (withArrows && m_navArrow) {
        const float G = g_radarDestArrowSize;
        const float L = X - size, Rt = X + size, top = Y - G / 2;
        // Three arrows on each side, mirrored about the marker. With X = 500, size 32 and an arrow
        // size of 16, the left ones start at 452, 436 and 420 and the right ones at 532, 548 and
        // 564. One icon object is moved, turned and recoloured for each draw.
        const struct {
            float x;
            int orientation;
            int material;
        } arrows[6] = {{L - G, 1, 0}, {L - 2 * G, 1, 1}, {L - 3 * G, 1, 2},
                       {Rt, 0, 0},    {Rt + G, 0, 1},    {Rt + 2 * G, 0, 2}};
        for (const auto& a : arrows) {
            float color[4] = {1, 1, 1, 1};
            if (FXMaterial* fx = m_arrowMaterials[a.material]) fx->EvaluateColor(m_arrowClock, color);
            m_navArrow->m_material.diffuse = gcolor(color[0], color[1], color[2], color[3]);
            m_navArrow->SetOrientation(a.orientation);
            m_navArrow->SetPos(a.x, top);
            m_navArrow->Draw(gl);
        }
    }

    const bool extra = extraText && extraText[0];
    if (m_label && (label || extra)) {
        if (used) {
            const gcolor& d = used->diffuse;
            const float color[4] = {d.r, d.g, d.b, d.a};
            m_label->SetColor(color);
        }
        const float line = m_label->GetLineHeight();
        // The text has to be set before it is measured, since the centring uses the width of the
        // new text.
        auto put = [&](const char* text, float y) {
            m_label->SetText(text);
            m_label->SetPos(X - m_label->MeasureText() / 2.0f, y);
            m_label->Draw(gl);
        };
        // On the display a line is left out when it would start below the bottom edge. In VR the
        // coordinates belong to the layer, so the display's height does not apply.
        if (label && (vr || Y + size < H)) {
            put(label, Y + size);
            if (vr || Y + size + line < H) {
                char distance[32];
                const char* second = subtitle;
                // The subtitle replaces the distance only within reach; otherwise the distance is
                // shown, cut to whole metres (12.9 gives "12m"). Without a subtitle a marker
                // within reach shows "0m".
                if (!(subtitle && remaining == 0)) {
                    std::snprintf(distance, sizeof distance, "%dm", int(remaining));
                    second = distance;
                }
                put(second, Y + size + line);
            }
        }
        if (extra && Y - size > 0) {
            const float top = Y - size - line;
            if (vr || top < H) put(extraText, top);
        }
    }

    // The early returns all come before the push or on the path without one. A new return between
    // the push and this line would leave the transform in place.
    if (vr) m_hud.popHUDTransform(1, gl);
}

void RadarModel::DrawNavPointMarkers(ZRGL* gl)
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe) return;
    // The walk uses a copy of the table, so a change to the table during the commands does not
    // disturb the iteration.
    const std::vector<Object*> objects(oe->RemoteObjects().Objects().begin(), oe->RemoteObjects().Objects().end());
    for (Object* o : objects) {
        if (o->classType != kNavPointClass) continue;
        const char* name = "NavPoint";
        float reach = 0;
        int32_t icon = 0, type = 0;
        // When an object does not answer a command, the value is set back to its default, whatever
        // the call may have written.
        if (!o->DoCmd(90, &reach)) reach = 0;
        if (!o->DoCmd(84, &type)) type = 0;
        const char* answered = nullptr;
        if (o->DoCmd(5, &answered) && answered) name = answered;
        if (!o->DoCmd(88, &icon)) icon = 0;
        if (type == 13) {
            if (!m_showNavPoint3000) continue;
            // A huge reach makes the remaining distance 0, so the marker reads "Activate now.".
            // That needs no large object near, or the nearest at 3000 m or more; at 1200 m the
            // object's own reach stays and the distance is shown. The value tested was published
            // by the last Update.
            if (m_nearestDistance < 0 || m_nearestDistance >= 3000.0f) reach = 1.0e9f;
        }
        if (icon < 0 || icon >= m_hudIconCount) icon = 0;
        const bool activatable = type == 12 || type == 13 || type == 21;
        // Only a destination that is set (type 0 means none) gets the arrows and its name.
        const bool destination = m_destArrowType != 0 && type == m_destArrowType;
        DrawMarker(gl, o->position - m_viewerPosition, name, activatable ? "Activate now." : nullptr,
                   destination && activatable ? m_destName : nullptr, reach, g_radarWormholeIconSize,
                   GetHUDIcon(icon), destination, nullptr, false);
    }
}

void RadarModel::DrawTargetBox(ZRGL* gl, Object* target, const gvector& position, const quaternion& orientation)
{
    if (!gl || !m_boxPrimitive || !m_boxObject) return;
    const OBBNode& root = target->shape.tree->nodes[0];
    const gvector k = target->scale;
    // One corner of the root box in the object's own axes. Extents count from the centre, and the
    // object's scale is applied after the corner is built because it acts along the object's axes,
    // not the box's.
    auto corner = [&](int s1, int s2, int s3) {
        const float s[3] = {float(s1), float(s2), float(s3)};
        gvector c(root.center[0], root.center[1], root.center[2]);
        for (int a = 0; a < 3; a++)
            c = c + gvector(root.axis[a][0], root.axis[a][1], root.axis[a][2]) * (s[a] * root.extent[a]);
        return gvector(k.x * c.x, k.y * c.y, k.z * c.z);
    };
    int n = 0;
    auto edge = [&](const gvector& a, const gvector& b) {
        m_boxPositions[n++] = a;
        m_boxPositions[n++] = b;
    };
    // The four edges along the third axis, then the two faces, each round in the same order.
    const int quarter[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& q : quarter) edge(corner(q[0], q[1], 1), corner(q[0], q[1], -1));
    // Neighbours in this order differ in one sign, so each step follows a side of the face; the
    // order used for the four edges above would cross a diagonal. Four edges and twice four sides
    // make 12 lines, the 24 points set below.
    const int round[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int s3 : {1, -1})
        for (int i = 0; i < 4; i++)
            edge(corner(round[i][0], round[i][1], s3), corner(round[(i + 1) % 4][0], round[(i + 1) % 4][1], s3));

    // The brackets use the same primitive with other settings, so both styles set these fields
    // again before rendering.
    m_boxPrimitive->type = ZRPRIM_LINES;
    m_boxPrimitive->flags = 0;
    m_boxPrimitive->numitems = 24;
    m_boxPrimitive->colors = nullptr;
    m_boxPrimitive->material = m_selMaterial;
    gl->PushMatrix();
    gl->TranslateMatrix(position);
    gl->RotateMatrix(orientation);
    m_boxObject->Render(gl, 0);
    gl->PopMatrix();
}

void RadarModel::DrawTargetBrackets(ZRGL* gl, Object* target, const gvector& position, const float orientation[9],
                                    float scale)
{
    if (!gl || !m_boxPrimitive || !m_boxObject) return;
    // Distances here start at the camera, which need not be at the viewer's position.
    const gvector camera = g_supervisor ? g_supervisor->GetCameraRecord(0).position : m_viewerPosition;
    const gvector rel = position - camera;
    const gvector c = ToViewer(m_viewerOrientation, rel);
    if (c.z <= 0) return;

    m_boxPrimitive->type = ZRPRIM_LINES;
    m_boxPrimitive->flags = ZRPRIM_SCREENUNITS;
    m_boxPrimitive->numitems = 16;
    m_boxPrimitive->colors = m_boxColors;
    m_boxPrimitive->material = m_selMaterial;

    // The projected point in the viewport's unit square (y down).
    auto project = [&](const gvector& viewPoint, float* x, float* y) {
        float sx = 0, sy = 0;
        const bool ahead = RadarProjectViewPoint(gl, viewPoint, &sx, &sy);
        *x = 0.5f + sx;
        *y = 0.5f + sy;
        return ahead;
    };
    float cx = 0.5f, cy = 0.5f;
    project(c, &cx, &cy);
    // The rectangle starts as a single point at the target and grows from there, so it still has a
    // place when no corner can be projected.
    float x0 = cx, x1 = cx, y0 = cy, y1 = cy;

    const gvector k = target->scale;
    auto extend = [&](const OBBNode& node) {
        for (int corner = 0; corner < 8; corner++) {
            gvector local(node.center[0], node.center[1], node.center[2]);
            for (int a = 0; a < 3; a++) {
                // Bit a of the corner number picks the side on axis a: corner 5, binary 101, is
                // plus, minus, plus.
                const float s = (corner >> a) & 1 ? 1.0f : -1.0f;
                local = local + gvector(node.axis[a][0], node.axis[a][1], node.axis[a][2]) * (s * node.extent[a]);
            }
            local = gvector(local.x * k.x, local.y * k.y, local.z * k.z);
            const gvector world = Row(orientation, 0) * local.x + Row(orientation, 1) * local.y +
                                  Row(orientation, 2) * local.z + rel;
            float x = 0, y = 0;
            // A corner behind the camera has no screen position and is left out of the rectangle.
            if (!project(ToViewer(m_viewerOrientation, world), &x, &y)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    };
    // Collects the boxes two levels below the root, at most four, which fit the shape more closely
    // than the root box. A branch that ends sooner adds nothing. The lambda takes itself as an
    // argument because it cannot name itself.
    auto walk = [&](auto& self, const OBBNode& node, int depth) -> void {
        if (depth < 3) {
            if (node.a) {
                self(self, *node.a, depth + 1);
                if (const OBBNode* b = node.ChildB()) self(self, *b, depth + 1);
            }
            return;
        }
        extend(node);
    };
    walk(walk, target->shape.tree->nodes[0], 1);

    // Keeps a distant target's brackets visible by giving them a least size, centred on the
    // target's point.
    if (x1 - x0 < 0.02f * scale) {
        x0 = cx - 0.01f * scale;
        x1 = cx + 0.01f * scale;
    }
    if (y1 - y0 < 0.02f) {
        y0 = cy - 0.01f;
        y1 = cy + 0.01f;
    }
    if (g_supervisor && g_supervisor->IsTripleScreen()) {
        // Stretches the middle third of a triple screen to the full unit range: 1/3 becomes 0, 0.5
        // stays and 2/3 becomes 1.
        x0 = 3 * x0 - 1;
        x1 = 3 * x1 - 1;
    }

    // Each arm is a quarter of its side: a rectangle 0.4 wide gets arms of 0.1 and a gap of 0.2
    // between them.
    const float g = (x1 - x0) / 4, h = (y1 - y0) / 4;
    const float v[16][2] = {{x0, y0},     {x0 + g, y0}, {x1 - g, y0}, {x1, y0},     {x1, y0},     {x1, y0 + h},
                            {x1, y1 - h}, {x1, y1},     {x1, y1},     {x1 - g, y1}, {x0 + g, y1}, {x0, y1},
                            {x0, y1},     {x0, y1 - h}, {x0, y0 + h}, {x0, y0}};
    // The rectangle's corners in the selection colour, the inner ends fading out.
    static const bool kCorner[16] = {true, false, false, true, true, false, false, true,
                                     true, false, false, true, true, false, false, true};
    const gcolor sel = m_selMaterial ? m_selMaterial->diffuse : gcolor(1, 1, 1, 1);
    for (int i = 0; i < 16; i++) {
        m_boxPositions[i] = gvector(v[i][0], v[i][1], 0);
        float* col = m_boxColors + 4 * i;
        col[0] = sel.r;
        col[1] = sel.g;
        col[2] = sel.b;
        col[3] = kCorner[i] ? sel.a : 0.0f;
    }
    if (m_selMaterial) m_selMaterial->flags |= 3;
    m_boxObject->Render(gl, 0);
}

// Flight camera mode 2 shows the marker whatever the input; mode 0 needs mouse look, or head mouse
// look together with camera mode 1; other modes hide it. So (0, 0, 1, 1) shows it, while (0, 0, 1,
// 0) and (1, 1, 1, 1) do not.
bool RadarModel::AimMarkerShown(int flightCameraMode, int mouseLook, int headMouseLook, int cameraMode)
{
    if (flightCameraMode == 2) return true;
    return flightCameraMode == 0 && (mouseLook != 0 || (headMouseLook != 0 && cameraMode == 1));
}

void RadarModel::DrawAimMarker(ZRGL* gl)
{
    const InputManager* input = GetInputManager();
    const int flight = m_hud.flightCameraMode ? *m_hud.flightCameraMode : 0;
    const int camera = m_hud.cameraMode ? m_hud.cameraMode() : 0;
    if (!AimMarkerShown(flight, input ? input->GetMouseLook() : 0, input ? input->GetHeadMouseLookMode() : 0, camera))
        return;
    const gvector camPos = g_supervisor ? g_supervisor->GetCameraRecord(0).position : m_viewerPosition;
    // The aim offset starts at the viewer, so the viewer's position relative to the camera is
    // added to get the point as the camera sees it. The marker has no text and is held at the
    // screen's edge when the point lies outside.
    DrawMarker(gl, m_viewerPosition - camPos + m_aimOffset, nullptr, nullptr, nullptr, 0, g_radarAimDirIconSize,
               nullptr, false, m_aimMaterial, true);
}
