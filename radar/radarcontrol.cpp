/*
 * Draws the radar widget of the HUD and wraps it as the toolkit class "radar". On each draw the
 * mode picks one of three paths: an icon with blips over it, an arrow towards a target outside the
 * view, or a marker at the gun's lead point. Blips go from the radar model through the
 * process-wide radar type table, which is refilled just before it is drawn, so several radars can
 * share it. The toolkit callbacks reach the widget through a link record kept on the handle, and
 * attributes the widget does not know fall through to the toolkit's defaults.
 */
#include "radar/radarcontrol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/driver/iupkr_driver.h"
#include "iup/controls/iupkr_gamectl.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/hmdlayer.h"

// Indexed by radar type number. A row without a texture (14 to 20) gets no material in the
// constructor, so blips of that type are never drawn, whatever size they are given.
const RadarTypeDefault kRadarTypeDefaults[kRadarTypeCount] = {
    {"images/hud_radar_targetblip.gtx", {1, 0, 0, 1}, 17.066668f},
    {"images/hud_radar_targetblip.gtx", {1, 0, 0, 1}, 17.066668f},
    {"images/hud_radar_blip.gtx", {0, 0, 1, 1}, 4.2666669f},
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 4.2666669f},
    {"images/hud_radar_blip.gtx", {0, 1, 0, 1}, 6.8266673f},
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.8266673f},
    {"images/hud_radar_blip.gtx", {1, 1, 0, 1}, 4.2666669f},
    {"images/hud_radar_blip.gtx", {0, 1, 1, 1}, 6.8266673f},
    {"images/hud_radar_blip.gtx", {1, 1, 1, 1}, 6.8266673f},
    {"images/hud_radar_blip.gtx", {0.6f, 0.6f, 0.6f, 1}, 4.2666669f},
    {"images/hud_radar_blip.gtx", {1, 0, 1, 1}, 4.2666669f},
    {"images/hud_radar_station.gtx", {1, 1, 1, 1}, 12.8f},
    {"images/hud_radar_flag.gtx", {0, 1, 0, 1}, 6.8266673f},
    {"images/hud_radar_flag.gtx", {0, 1, 0, 1}, 6.8266673f},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {nullptr, {1, 1, 1, 1}, 0},
    {"images/hud_radar_wormhole.png", {1, 1, 1, 1}, 12.8f},
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.8266673f},
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.8266673f},
};

namespace {

constexpr uint32_t kTextureFlags = 0xe8000110u;
// The cosine of 15 degrees: a target inside this cone of the forward axis gets no arrow.
constexpr float kArrowCone = 0.9659258f;

// Null without a supervisor or a name; the result is stored as it comes, and ReleaseTexture
// accepts that null again.
ZRTexture* LoadTexture(const char* name)
{
    return g_supervisor && name ? g_supervisor->GetTexture(name, kTextureFlags) : nullptr;
}

void ReleaseTexture(ZRTexture* texture)
{
    if (g_supervisor && texture) g_supervisor->ReleaseTexture(texture);
}

// Row r of a 3x3 matrix stored row by row: row 2 is elements 6 to 8. In the viewer's orientation,
// row 2 is the forward axis, and rows 0 and 1 span the screen plane.
gvector Row(const float* m, int r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

// ModeOf returns the index of the matching name as the mode, so the order must agree with the
// kRadar mode constants.
const char* const kModeNames[] = {"FRONT", "BACK", "WRAPAROUND", "3D", "ARROW", "LEADOFF"};

}  // namespace

// ---- the widget ----

ZRiupRadar::ZRiupRadar() : ZRIcon(nullptr, nullptr, nullptr)
{
    m_blips.type = ZRPRIM_TEXTUREDPOINTS;
    m_blips.flags = ZRPRIM_SCREENPIXELS;
    for (int t = 0; t < kRadarTypeCount; t++) {
        const RadarTypeDefault& d = kRadarTypeDefaults[t];
        m_blipSizes[t] = d.size;
        // The size is kept even for a type without a texture; its material slot is left alone, and
        // the rest of the class tests that slot for null.
        if (!d.texture || !g_supervisor) continue;
        ZRMaterial* m = g_supervisor->GetMaterial(nullptr);
        m->diffuse = gcolor(d.color[0], d.color[1], d.color[2], d.color[3]);
        m->illumination = 1.0f;
        m->flags = 45;
        m->textures[0] = LoadTexture(d.texture);
        m_blipMaterials[t] = m;
    }
    const ZRGL* gl = g_supervisor ? g_supervisor->GetDirectVideoDriver() : nullptr;
    // 48 pixels from a height of 1201 up outside VR, else 24, also when there is no driver: a
    // height of 1200 gives 24, 1440 gives 48. ARROWSIZE replaces the value later.
    m_arrowSize = gl && gl->m_height >= 1201 && !g_vrMode ? 48.0f : 24.0f;
}

ZRiupRadar::~ZRiupRadar()
{
    for (ZRMaterial*& m : m_blipMaterials) {
        if (!m) continue;
        // The texture is given back and its slot cleared first, so the material that is released
        // next no longer refers to it.
        ReleaseTexture(m->textures[0]);
        m->textures[0] = nullptr;
        if (g_supervisor) g_supervisor->ReleaseMaterial(m);
        m = nullptr;
    }
    ReleaseTexture(m_overImage);
    m_overImage = nullptr;
}

// The comparison is exact and case-sensitive; null or an unknown name falls back to FRONT.
int ZRiupRadar::ModeOf(const char* text)
{
    for (int i = 0; i < 6; i++)
        if (text && std::strcmp(text, kModeNames[i]) == 0) return i;
    return kRadarFront;
}

void ZRiupRadar::SetMode(int mode)
{
    // Setting the current mode again must not reset the quad and its texture coordinates.
    if (mode == m_mode) return;
    m_mode = mode;
    m_quad.numitems = 4;
    if (mode == kRadarArrow) {
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        std::memcpy(m_texcoords, uv, sizeof uv);
    } else {
        RebuildQuad();
    }
}

// True means the name was recognised, even if its value was then ignored (an index out of range,
// an unreadable rectangle); false sends the attribute on to the toolkit's default. The value must
// not be null, since the parsing calls read it directly; SetAttr below checks that.
bool ZRiupRadar::SetAttribute(const char* name, const char* value)
{
    if (!name) return false;
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("IMAGE")) {
        ZRAttrValue v{};
        v.p = value;
        SetAttr(13, &v);
    } else if (is("IMAGEOVER")) {
        ReleaseTexture(m_overImage);
        m_overImage = LoadTexture(value);
    } else if (is("COLOROVER")) {
        const IupkrColor c = iupkrStringToColor(value);
        m_overColor[0] = c.r;
        m_overColor[1] = c.g;
        m_overColor[2] = c.b;
        m_overColor[3] = c.a;
    } else if (is("BLIPSCALE")) {
        m_blipScale = float(std::atof(value));
    } else if (is("TYPE")) {
        SetMode(ModeOf(value));
    } else if (is("BGCOLOR")) {
        iupkrSetWindowBgColor(this, value);
    } else if (is("PORTID")) {
        m_port = std::atoi(value);
    } else if (is("UV")) {
        float rect[4];
        if (iupkrStringToRect(value, rect)) SetUV(rect);
    } else if (is("ARROWSIZE")) {
        m_arrowSize = float(std::atof(value));
    } else {
        // The indexed names, looked at only when no named attribute matched.
        int n = -1;
        // Catches anything after the number: "BLIPSIZE5" scans one item and matches, while
        // "BLIPSIZE5X" scans two and is refused.
        char rest = 0;
        if (std::sscanf(name, "BLIPCOLOR%d%c", &n, &rest) == 1) {
            // Alpha is preset so that three numbers are enough: "255 0 51" becomes 1, 0, 0.2 with
            // alpha 1. Fewer than three leave the colour as it was.
            int c[4] = {0, 0, 0, 255};
            const int count = std::sscanf(value, "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]);
            if (n >= 0 && n < kRadarTypeCount && m_blipMaterials[n] && (count == 3 || count == 4))
                m_blipMaterials[n]->diffuse = gcolor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        } else if (std::sscanf(name, "BLIPSIZE%d%c", &n, &rest) == 1) {
            if (n >= 0 && n < kRadarTypeCount) m_blipSizes[n] = float(std::atof(value));
        } else if (std::sscanf(name, "BLIPTEXTURE%d%c", &n, &rest) == 1) {
            // The texture lives in the type's material, so a type that was built without one
            // ignores this attribute.
            if (n >= 0 && n < kRadarTypeCount && m_blipMaterials[n]) {
                ReleaseTexture(m_blipMaterials[n]->textures[0]);
                m_blipMaterials[n]->textures[0] = LoadTexture(value);
            }
        } else {
            return false;
        }
    }
    return true;
}

// Sorts the model's blips into one point list per type, in screen coordinates for the current
// mode. It must run in each Draw, because another radar may have filled the shared table for its
// own position and mode.
void ZRiupRadar::RebuildBlipLists()
{
    RadarTypeTable* table = g_radarTypeTable;
    if (!table) return;
    // Counts are cleared before the model is looked up, so that without a model the lists are
    // empty rather than left over from an earlier draw.
    for (RadarTypeEntry& e : table->entries) e.count = 0;
    RadarModel* radar = GetRadarModel();
    if (!radar) return;
    RadarBlip* blips = nullptr;
    const int n = radar->GetBlips(&blips);
    const float w = m_width, h = m_height;
    const float cx = m_x + w / 2, cy = m_y + h / 2;
    for (int i = 0; i < n; i++) {
        const RadarBlip& b = blips[i];
        // The type is used as an index, so its range is tested first. The shown flag is what the
        // radartoggle, radarhide and radarshow commands change.
        if (b.type < 0 || b.type >= kRadarTypeCount || !table->entries[b.type].shown) continue;
        gvector point;
        switch (m_mode) {
        case kRadarFront:
        case kRadarBack:
            // Front takes z >= 0 and back takes the rest, so a blip exactly abeam appears on the
            // front radar and not on both.
            if ((m_mode == kRadarFront) != (b.z >= 0)) continue;
            // The rim lies at 42.5% of the size from the centre, inside the widget's edge: with a
            // width of 128, x = 1 lands 54.4 pixels right of centre. Y is subtracted because
            // screen y grows downward.
            point = gvector(cx + 0.425f * w * b.x, cy - 0.425f * h * b.y, b.z);
            break;
        case kRadarWraparound: {
            // The length of the sideways part. At 0 there is no direction to divide out, hence the
            // separate case.
            const float p = std::sqrt(b.x * b.x + b.y * b.y);
            if (p == 0) {
                // Straight ahead at the centre, straight behind at the rim below it.
                point = b.z >= 0 ? gvector(cx, cy, b.z) : gvector(cx, cy + 0.425f * h, b.z);
            } else {
                // The angle from straight ahead as a fraction of a half turn: 0 ahead, 0.5 abeam
                // (z = 0), 1 behind, so the whole sphere fits in the disc. The clamp keeps a z
                // rounded just past 1 from making acos return NaN.
                const float f = std::acos(std::fmax(-1.0f, std::fmin(1.0f, b.z))) / 3.1415927f;
                point = gvector(cx + 0.425f * w * (b.x / p) * f, cy - 0.425f * h * (b.y / p) * f, b.z);
            }
            break;
        }
        default:
            // Continues the loop over the blips, not the switch, so a mode without a projection
            // here adds no points.
            continue;
        }
        // Alpha comes from the blip's intensity, while the material supplies red, green and blue,
        // which is how BLIPCOLOR reaches the points.
        float rgba[4] = {1, 1, 1, b.intensity};
        if (const ZRMaterial* m = m_blipMaterials[b.type]) {
            rgba[0] = m->diffuse.r;
            rgba[1] = m->diffuse.g;
            rgba[2] = m->diffuse.b;
        }
        table->AddPoint(b.type, point, rgba);
    }
}

// The lead marker and the arrow replace the icon; in the other modes the icon is drawn first and
// the blips go over it.
void ZRiupRadar::Draw(ZRGL* gl)
{
    if (!gl) return;
    if (m_mode == kRadarLeadOff) {
        DrawLeadMarker(gl);
        return;
    }
    if (m_mode == kRadarArrow) {
        DrawArrow(gl);
        return;
    }
    ZRIcon::Draw(gl);
    if (!IsShown()) return;
    RebuildBlipLists();
    RadarTypeTable* table = g_radarTypeTable;
    if (!table) return;
    for (int t = 0; t < kRadarTypeCount; t++) {
        RadarTypeEntry& e = table->entries[t];
        ZRMaterial* material = m_blipMaterials[t];
        // One primitive per type, since texture and point size belong to the type.
        if (e.count == 0 || !material) continue;
        m_blips.material = material;
        m_blips.numitems = e.count;
        // The primitive borrows the table's arrays, so it is valid just until the lists are
        // rebuilt.
        m_blips.positions = &e.points[0].x;
        m_blips.colors = e.colors;
        m_blips.pointsize = m_blipSizes[t] * m_blipScale;
        m_blips.normals = nullptr;
        m_blips.data.trianglearray.numindices = 0;
        ZRMaterial* loaded = g_supervisor ? g_supervisor->LoadMaterialTextures(material) : material;
        gl->SetMaterial(loaded);
        gl->RenderPrimitive(&m_blips, 1);
    }
}

// Draws the quad as it stands: the caller sets corners, texture coordinates and material
// beforehand.
void ZRiupRadar::DrawIconQuad(ZRGL* gl)
{
    ZRMaterial* m = g_supervisor ? g_supervisor->LoadMaterialTextures(&m_material) : &m_material;
    gl->SetMaterial(m);
    gl->RenderPrimitive(&m_quad, 1);
}

// The selected target comes first, then the destination if one has been seen; with neither,
// nothing is drawn.
void ZRiupRadar::DrawArrow(ZRGL* gl)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !IsShown()) return;
    gvector position;
    if (Object* target = radar->PeekTargetObject())
        position = GetRadarDisplayTransform(target, nullptr);
    else if (radar->m_destSeen)
        position = radar->m_destPosition;
    else
        return;
    const gvector rel = position - radar->m_viewerPosition;
    const float* o = radar->m_viewerOrientation;
    // Dropping the forward component leaves the direction in the screen plane; b is negated below
    // because screen y grows downward.
    const float a = DotProduct(Row(o, 0), rel), b = DotProduct(Row(o, 1), rel);
    const float l2 = a * a + b * b;
    const float ux = l2 < 0.000001f ? 0.0f : a / std::sqrt(l2);
    const float uy = l2 < 0.000001f ? 0.0f : -b / std::sqrt(l2);
    const float nx = -uy, ny = ux;
    m_quad.numitems = 4;
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    std::memcpy(m_texcoords, uv, sizeof uv);
    const float length = Length(rel);
    // A target within 15 degrees of the forward axis needs no arrow. The length test avoids
    // dividing by zero when it sits at the viewer.
    if (length > 0 && DotProduct(Row(o, 2), rel) / length >= kArrowCone) return;
    const float S = m_arrowSize, W = m_width;
    const float cx = m_x + m_width / 2, cy = m_y + m_height / 2;
    // Tip, two sides, tail: a square standing on its corner and pointing outward. With W = 100 and
    // S = 24 the tip is 100 from the centre, the sides 76 out and 24 to either side, the tail at
    // 52. The texture's (0,0) corner falls on the tip.
    const float corners[4][2] = {{cx + ux * W, cy + uy * W},
                                 {cx + ux * (W - S) + nx * S, cy + uy * (W - S) + ny * S},
                                 {cx + ux * (W - S) - nx * S, cy + uy * (W - S) - ny * S},
                                 {cx + ux * (W - 2 * S), cy + uy * (W - 2 * S)}};
    for (int i = 0; i < 4; i++) {
        m_positions[3 * i] = corners[i][0];
        m_positions[3 * i + 1] = corners[i][1];
        m_positions[3 * i + 2] = 0;
    }
    DrawIconQuad(gl);
}

void ZRiupRadar::DrawLeadMarker(ZRGL* gl)
{
    RadarModel* radar = GetRadarModel();
    if (!radar || !IsShown()) return;
    // The switch is turned off for this draw and its old value put back; each exit from here on
    // has to call restore.
    const int switch23 = gl->IsEnabled(ZRGL_SCREENPRIMMATERIAL);
    if (switch23) gl->Enable(ZRGL_SCREENPRIMMATERIAL, 0);
    auto restore = [&] {
        if (switch23) gl->Enable(ZRGL_SCREENPRIMMATERIAL, switch23);
    };
    gvector lead;
    if (!radar->ComputeLeadPoint(&lead, m_port)) {
        restore();
        return;
    }
    const ZREyeCamera camera = g_supervisor ? g_supervisor->GetCameraRecord(0) : ZREyeCamera{};
    // The lead is relative to the viewer's position, so it is shifted to be relative to the camera
    // before being split along the camera's axes.
    const gvector p = radar->m_viewerPosition - camera.position + lead;
    const gvector c(DotProduct(camera.right, p), DotProduct(camera.up, p), DotProduct(camera.direction, p));
    // Rejects a point behind the camera or level with it; written as a negation so that NaN is
    // rejected too.
    if (!(c.z > 0)) {
        restore();
        return;
    }
    const float s = m_width / 2;

    // The auto-aim highlight: the over-image and over-colour while the lead lies within the
    // gun's auto-aim cone.
    const RadarHUDSources& hud = radar->m_hud;
    bool highlight = false;
    if (hud.autoaim && *hud.autoaim && Length(lead) > 0) {
        const gvector forward = Row(radar->m_viewerOrientation, 2);
        // Both sides are cosines, so a larger value means closer to the axis and inside the cone.
        highlight = DotProduct(lead * (1.0f / Length(lead)), forward) > radar->GetAutoAimThreshold(m_port);
    }
    // The over-image and over-colour are lent to the icon's material for one draw. No path may
    // return before they are put back, or the widget would keep the highlight and lose its own
    // image.
    ZRTexture* savedTexture = m_material.textures[0];
    const gcolor savedColor = m_material.diffuse;
    if (highlight) {
        m_material.textures[0] = m_overImage;
        m_material.diffuse = gcolor(m_overColor[0], m_overColor[1], m_overColor[2], m_overColor[3]);
    }

    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    std::memcpy(m_texcoords, uv, sizeof uv);
    m_quad.numitems = 4;
    auto quad = [&](float X, float Y, float half) {
        const float corners[4][2] = {{X - half, Y - half}, {X + half, Y - half}, {X - half, Y + half}, {X + half, Y + half}};
        for (int i = 0; i < 4; i++) {
            m_positions[3 * i] = corners[i][0];
            m_positions[3 * i + 1] = corners[i][1];
            m_positions[3 * i + 2] = 0;
        }
    };
    if (switch23 && hud.pushHUDTransform && hud.popHUDTransform) {
        // In VR: a flat quad facing the viewer at the lead point.
        const gvector world = radar->m_viewerPosition + lead;
        const gvector f = lead * (1.0f / Length(lead));
        auto unit = [](const gvector& v) {
            const float l2 = LengthSquared(v);
            return l2 < 1e-6f ? gvector{} : v * (1.0f / std::sqrt(l2));
        };
        const gvector side = unit(CrossProduct(f, Row(radar->m_viewerOrientation, 1)));
        // Crossing again makes up perpendicular to both side and the line of sight, which the
        // viewer's own up axis need not be.
        const gvector up = unit(CrossProduct(side, f));
        const float basis[9] = {side.x, side.y, side.z, up.x, up.y, up.z, f.x, f.y, f.z};
        // Scale grows with distance so the marker keeps its apparent size: with s = 20, a lead
        // 1000 away gives k = 2.65 and one 2000 away gives 5.3.
        const float k = 0.0053f * (Length(lead) * s / 40.0f);
        hud.pushHUDTransform(1, gl, world, basis, gvector(k, -k, k), gvector(0, 0, 0));
        quad(0, 0, s);
        DrawIconQuad(gl);
        // Must match the push above, after the quad has been drawn.
        hud.popHUDTransform(1, gl);
    } else {
        float sx = 0, sy = 0;
        if (RadarProjectViewPoint(gl, c, &sx, &sy)) {
            const float W = float(GetHMDXSize()), H = float(GetHMDYSize());
            const float* v = radar->m_viewport;
            // sx and sy are offsets from the viewport's middle as fractions of its size: with W =
            // 1920, a full viewport and sx = 0.25, X is 1440.
            float X = W * (v[0] + (0.5f + sx) * v[2]);
            const float Y = H * (v[1] + (0.5f + sy) * v[3]);
            // W spans three screens, so X is made to count from the left edge of the middle one:
            // 1440 becomes 800.
            if (g_supervisor && g_supervisor->IsTripleScreen()) X -= W / 3.0f;
            quad(X, Y, s);
            DrawIconQuad(gl);
        }
    }
    m_material.textures[0] = savedTexture;
    m_material.diffuse = savedColor;
    restore();
}

// ---- the toolkit class ----

namespace {

// The link pointer is stored in the handle's "DATA" entry, cast to the string type the environment
// takes.
IupkrRadarLink* LinkOf(Ihandle* self)
{
    return self ? reinterpret_cast<IupkrRadarLink*>(iupGetEnv(self, "DATA")) : nullptr;
}

int SetNaturalSize(Ihandle* self)
{
    iupkrGameCtlNaturalSize(self, 0, 128);
    return 3;
}

// The element is a plain user handle with a link attached; the link holds the widget until Destroy
// takes both down.
Ihandle* Create(Iclass*, void**)
{
    Ihandle* self = IupUser();
    if (!self) return nullptr;
    auto* link = new IupkrRadarLink;
    link->self = self;
    link->widget = new ZRiupRadar;
    iupSetEnv(self, "DATA", reinterpret_cast<const char*>(link));
    return self;
}

void Destroy(Ihandle* self)
{
    IupkrRadarLink* link = LinkOf(self);
    // Cleared before the widget goes, so that a lookup through LinkOf during the teardown finds
    // null rather than a dying link.
    iupSetEnv(self, "DATA", nullptr);
    if (link) {
        if (link->widget) iupkrGameCtlDestroyWidget(self, link->widget);
        delete link;
    }
    self->handle = nullptr;
}

int Map(Ihandle* self, Ihandle* parent)
{
    IupkrRadarLink* link = LinkOf(self);
    if (link && link->widget) iupkrGameCtlMap(self, parent, link->widget);
    return 0;
}

char* GetAttr(Ihandle* self, const char* name)
{
    // A static writable array, because the callback returns a non-const pointer that must outlive
    // the call.
    static char yes[] = "YES";
    if (name && std::strcmp(name, "HASCOLOROVER") == 0) return yes;
    return self && name ? iupCpiDefaultGetAttr(self, name) : nullptr;
}

void SetAttr(Ihandle* self, const char* name, const char* value)
{
    IupkrRadarLink* link = LinkOf(self);
    ZRiupRadar* w = link ? link->widget : nullptr;
    // The widget is asked first; the default handler gets what it does not recognise, and also
    // null names and values, which never reach the widget's parsing.
    if (!w || !name || !value || !w->SetAttribute(name, value)) iupCpiDefaultSetAttr(self, name, value);
}

}  // namespace

// Null for a null handle or one whose link has been cleared. The widget still belongs to the
// handle, so the caller must not delete it.
ZRiupRadar* iupkrRadarOf(Ihandle* self)
{
    IupkrRadarLink* link = LinkOf(self);
    return link ? link->widget : nullptr;
}

void IupRadarOpen()
{
    // The callbacks are matched by position, so their order must follow the class record's fields.
    iupkrGameCtlClass("radar", {SetNaturalSize, iupkrGameCtlCurrentSize, iupkrGameCtlPosition, Create, Destroy, GetAttr,
                                SetAttr, Map});
}

// Looks the class up by name, so IupRadarOpen has to have run before.
Ihandle* IupRadar() { return IupCreate("radar"); }
