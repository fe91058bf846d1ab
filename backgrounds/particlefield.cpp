/*
 * Fills a box around the camera with drifting objects and keeps it filled as the camera moves. The
 * ParticleField constructor looks its name up in the effect database, makes one kind of object
 * from what it finds and places the objects from a fixed random seed. Animate folds objects that
 * left the box back in on the far side, then updates the share of them that the space junk setting
 * allows; Render draws that same share. Nebula objects only queue sprites, which the field flushes
 * at the end of its own Render.
 */
#include "backgrounds/particlefield.h"

#include <cmath>
#include <cstdlib>

#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxparticles.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrgl_enums.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/utils/zrrandom.h"

namespace {

// While unbound, the setting reads as 2 and the space view counts as active.
const int32_t* s_spaceJunk = nullptr;
bool (*s_spaceViewActive)() = nullptr;

// Seeding before the first draw lets a field's layout repeat from one construction to the next.
constexpr unsigned kFieldSeed = 31337;
constexpr float kTwoPi = 6.2831855f;
// Beyond this camera coordinate the fields neither wrap nor animate.
constexpr float kFarCoordinate = 1000000.0f;
// The spin flag of a scene object's motion flags.
constexpr uint32_t kSpinFlag = 2;

bool SpaceViewActive() { return !s_spaceViewActive || s_spaceViewActive(); }

ZRGL* Driver() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

gvector CameraPosition(ZRGL* gl)
{
    // Without a driver the camera counts as being at the origin.
    gvector p{0, 0, 0};
    if (gl)
        gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &p, nullptr, nullptr);
    return p;
}

float ItemNumber(FXInfoItem* item, const char* key, float fallback)
{
    const char* v = item ? item->GetParam(key) : nullptr;
    // Text that does not start with a number gives 0 from atof, not the fallback.
    return v ? float(std::atof(v)) : fallback;
}

// The spin, orientation step and clock offset a field gives each object as it places it.
void StartMotion(ZR3DObject* o, float s1, float s2, float s3)
{
    // Maps draws from 0 to 1 onto -0.5 to 0.5, so 0.75 becomes a spin of 0.25 and the objects turn
    // both ways.
    o->angularvelocity = gvector{s1 - 0.5f, s2 - 0.5f, s3 - 0.5f};
    if (o->angularvelocity.x != 0 || o->angularvelocity.y != 0 || o->angularvelocity.z != 0)
        o->flags |= kSpinFlag;
    else
        o->flags &= ~kSpinFlag;
    // Turning by a random stretch of up to 4 time units keeps the objects from starting out
    // aligned.
    o->orientation.Integrate(o->angularvelocity * (RandomFloat01() * 4.0f));
    o->lastupdate = int32_t(uint32_t(ZRSceneTime()) - RandomUInt32() % 1000u);
    o->Animate(0);
}

// Folds one coordinate offset d back into [-h, h]; true when it changed.
bool Wrap(float& d, float h)
{
    // The offset moves by whole box widths and keeps its place within the box. With h 100, -250
    // gives floor(350 / 200) = 1 width and becomes -50, while -150 becomes 50. h must be above
    // zero, as it is divided by.
    if (d < -h) {
        d += std::floor(std::fabs(d - h) / (2 * h)) * 2 * h;
        return true;
    }
    if (d > h) {
        d -= std::floor(std::fabs(d + h) / (2 * h)) * 2 * h;
        return true;
    }
    return false;
}

}  // namespace

void BindParticleFieldSettings(const int32_t* spaceJunk, bool (*spaceViewActive)())
{
    s_spaceJunk = spaceJunk;
    s_spaceViewActive = spaceViewActive;
}

int GetSpaceJunkSetting() { return s_spaceJunk ? *s_spaceJunk : 2; }

// ---- MeshParticleObject ----------------------------------------------------------------------

MeshParticleObject::MeshParticleObject(const char* meshFile, const char* meshName)
{
    meshObject = CreateMeshObject(LoadMesh(meshFile, meshName, nullptr), nullptr, nullptr);
    if (meshObject)
        AttachMeshNodeEffects(meshObject);
}

MeshParticleObject::MeshParticleObject(const MeshParticleObject& other) : ParticleFieldObject(other)
{
    // The copy needs its own mesh object, because each destructor deletes the one it holds.
    if (other.meshObject)
        meshObject = static_cast<ZRMeshObject*>(other.meshObject->Clone());
}

MeshParticleObject::~MeshParticleObject() { delete meshObject; }

void MeshParticleObject::Animate(float dt)
{
    if (!SpaceViewActive())
        return;
    // Spin costs an update per object and runs only from setting 3 up. Below that the mesh object
    // keeps its orientation, but still follows the position, which the field may have wrapped.
    if (GetSpaceJunkSetting() >= 3) {
        orientation.Integrate(angularvelocity * dt);
        if (meshObject)
            meshObject->orientation = orientation;
    }
    if (meshObject) {
        meshObject->position = position;
        meshObject->Animate(dt);
    }
}

void MeshParticleObject::Render(ZRGL* gl, int pass)
{
    if (meshObject && SpaceViewActive())
        meshObject->RenderImmediate(gl, pass, false);
}

// ---- FXEventParticleObject -------------------------------------------------------------------

FXEventParticleObject::FXEventParticleObject(const char* effectName, float scale)
    : event(new FXEvent(effectName, 1, 0)), distanceScale(scale)
{
}

FXEventParticleObject::FXEventParticleObject(const FXEventParticleObject& other)
    : ParticleFieldObject(other), event(static_cast<FXEvent*>(other.event->Clone())), distanceScale(other.distanceScale)
{
}

FXEventParticleObject::~FXEventParticleObject() { delete event; }

void FXEventParticleObject::Animate(float dt)
{
    // Intensity grows with distance from the camera, and a scale of 0 turns this off. The field
    // passes the half diagonal of its box: for 100 on each axis that is about 173.2, so an object
    // 86.6 away gets 0.5.
    if (distanceScale > 0) {
        const gvector c = CameraPosition(Driver());
        event->SetIntensity(Length(gvector{position.x - c.x, position.y - c.y, position.z - c.z}) / distanceScale);
    }
    event->position = position;
    event->Animate(dt);
}

// ---- FXNebulaParticleObject ------------------------------------------------------------------

namespace {

ZRMaterial* NebulaMaterial() { return g_supervisor ? g_supervisor->GetMaterial("nebulamat") : nullptr; }

}  // namespace

FXNebulaParticleObject::FXNebulaParticleObject(FXInfoItem* item)
{
    inner = ItemNumber(item, "Inner", 0);
    outer = ItemNumber(item, "Outer", 100);
    radius = ItemNumber(item, "Radius", 100);
    rotation = ItemNumber(item, "Rotation", 0) * 3.1416f / 180.0f;
    // The spin lies between minus and plus rotation: 90 degrees is about 1.571, and a draw of 0.75
    // gives about 0.785 radians per time unit.
    spin = rotation * 2 * (RandomFloat01() - 0.5f);
    material = NebulaMaterial();
    if (material) {
        const char* texture = item ? item->GetParam("Texture") : nullptr;
        ZRTexture* t = g_supervisor->GetTexture(texture, 257);
        ZRTexture* old = material->textures[0];
        // The new texture is in place before the old one is released, so the material does not
        // point at a released texture.
        material->textures[0] = t;
        if (old)
            g_supervisor->ReleaseTexture(old);
        material->flags = 7;
        material->diffuse = gcolor(1, 1, 1, 1);
    }
}

FXNebulaParticleObject::FXNebulaParticleObject(const FXNebulaParticleObject& other)
    : ParticleFieldObject(other), inner(other.inner), outer(other.outer), radius(other.radius), rotation(other.rotation)
{
    for (int i = 0; i < 4; ++i)
        colour[i] = other.colour[i];
    // A copy draws its own spin within the same limit, so clones do not all turn alike.
    spin = rotation * 2 * (RandomFloat01() - 0.5f);
    material = NebulaMaterial();
}

FXNebulaParticleObject::~FXNebulaParticleObject()
{
    // Pairs with the GetMaterial call that each constructor makes.
    if (material && g_supervisor)
        g_supervisor->ReleaseMaterial(material);
}

void FXNebulaParticleObject::Animate(float dt)
{
    // One correction by a full turn is enough as long as a single step stays below a full turn.
    angle += dt * spin;
    if (angle < 0)
        angle += kTwoPi;
    else if (angle > kTwoPi)
        angle -= kTwoPi;
}

float FXNebulaParticleObject::GetFade(float x) const
{
    // Rises from 0 at a quarter of the radius to 0.5 at inner, then falls to 0 at outer. With
    // radius 400, inner 200 and outer 400, both 150 and 300 give 0.25. Closer than radius / 4 the
    // result is negative, and Render skips it.
    if (x <= inner)
        return (x - radius / 4) * 0.5f / (inner - radius / 4);
    if (x <= outer)
        return (outer - x) * 0.5f / (outer - inner);
    return 0;
}

void FXNebulaParticleObject::Render(ZRGL* gl, int pass)
{
    if (pass == 0 || !gl || !g_particleSpriteBatch)
        return;
    gvector c{0, 0, 0}, view{0, 0, 1};
    gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &c, &view, nullptr);
    const gvector d{position.x - c.x, position.y - c.y, position.z - c.z};
    // A negative dot product means that the centre lies behind the camera.
    if (d.x * view.x + d.y * view.y + d.z * view.z < 0)
        return;
    const float distance = Length(d);
    const float w = GetFade(distance) * colour[3];
    if (w <= 0 || distance <= 0)
        return;
    const gvector n{d.x / distance, d.y / distance, d.z / distance};
    // One weight for each axis direction, in the order +z, +x, -z, -x, +y, -y. With w 0.5 and the
    // object straight along +z, the first is 0.5 and the others are -0.5 and get skipped. Since n
    // is a unit vector, a w of 0.25 or less draws nothing.
    const float alphas[6] = {2 * w * n.z - 0.5f,  2 * w * n.x - 0.5f, -2 * w * n.z - 0.5f,
                             -2 * w * n.x - 0.5f, 2 * w * n.y - 0.5f, -2 * w * n.y - 0.5f};
    static const float kUpY[3] = {0, 1, 0};
    static const float kUpZ[3] = {0, 0, 1};
    const bool glowPass = gl->IsEnabled(ZRGL_RENDERPASS) == 1;
    const float p[3] = {position.x, position.y, position.z};
    for (int b = 0; b < 6; ++b) {
        if (alphas[b] <= 0)
            continue;
        const float rgba[4] = {glowPass ? 0 : colour[0], glowPass ? 0 : colour[1], glowPass ? 0 : colour[2],
                               alphas[b]};
        // The last two weights belong to views along y, where an up vector of y would run along
        // the view, so they use z.
        g_particleSpriteBatch->AddSprite(gl, material, p, rgba, b < 4 ? kUpY : kUpZ, radius, angle);
    }
}

void FXNebulaParticleObject::SetColor(const float rgba[4])
{
    for (int i = 0; i < 4; ++i)
        colour[i] = rgba[i];
}

// ---- ParticleField ---------------------------------------------------------------------------

gvector ParticleField::DrawPosition(int g, int& ix, int& iy, int& iz) const
{
    // The three draws come before the branch, so both kinds of placement use up the same number of
    // random values.
    const float r1 = RandomFloat01();
    const float r2 = RandomFloat01();
    const float r3 = RandomFloat01();
    if (!gridPlacement)
        return gvector{2 * box[0] * r1 - box[0], 2 * box[1] * r2 - box[1], 2 * box[2] * r3 - box[2]};
    // The grid cell comes from the x extent alone.
    const float cell = 2 * box[0] / float(g);
    // With a box of 100 and g 4 the cell is 50, so the centres run from -75 to 75, each shifted by
    // up to 1.
    const float half = cell / 2;
    const gvector p{2 * (r1 - 0.5f) + cell * float(ix) + (half - box[0]),
                    2 * (r2 - 0.5f) + cell * float(iy) + (half - box[1]),
                    2 * (r3 - 0.5f) + cell * float(iz) + (half - box[2])};
    // x runs fastest, then y, then z, and iz has no upper limit. Ten objects give g 2: eight fill
    // the 2 by 2 by 2 grid and the last two start a third layer.
    if (++ix >= g) {
        ix = 0;
        if (++iy >= g) {
            iy = 0;
            ++iz;
        }
    }
    return p;
}

namespace {

// A count of 1 or more gives at least 1, so DrawPosition does not divide by zero.
int GridSide(unsigned count) { return int(std::floor(std::pow(float(count), 0.33333334f))); }

}  // namespace

ParticleField::ParticleField(const char* name, unsigned n, const float extents[3], int grid, bool noDistanceFade,
                             float interval)
    : count(n), wrapInterval(interval), gridPlacement(grid)
{
    if (count > kMaxObjects) {
        LogPrintf("particle field '%s': %u objects are clamped to %u\n", name ? name : "", count, kMaxObjects);
        count = kMaxObjects;
    }
    for (int i = 0; i < 3; ++i)
        box[i] = extents[i];
    FXInfoList* list = g_fxInfoDatabase && name ? g_fxInfoDatabase->FindList(name) : nullptr;
    FXInfoEffect* effect = g_fxInfoDatabase && name ? g_fxInfoDatabase->FindEffect(name) : nullptr;
    FXInfoItem* item = g_fxInfoDatabase && name ? g_fxInfoDatabase->FindItem(name) : nullptr;
    const int rows = list ? list->GetRowCount() : 0;
    // A list without rows counts as not found unless the name is also an item or an effect.
    if ((!list && !effect && !item) || (!item && !effect && rows == 0) || count == 0) {
        count = 0;
        return;
    }
    objects = new ParticleFieldObject*[count];
    RandomSeed(kFieldSeed);
    const int g = GridSide(count);
    const float fade = noDistanceFade ? 0 : Length(gvector{box[0], box[1], box[2]});
    int ix = 0, iy = 0, iz = 0;
    for (unsigned i = 0; i < count; ++i) {
        const gvector p = DrawPosition(g, ix, iy, iz);
        // Separate statements fix the order of the draws, which the evaluation order of call
        // arguments would not.
        const float s1 = RandomFloat01();
        const float s2 = RandomFloat01();
        const float s3 = RandomFloat01();
        ParticleFieldObject* o;
        // List rows come first, then the item, then the effect. The last two kinds are shown in
        // full whatever the space junk setting is: nebula and a minShare of 3 see to that in
        // GetShare.
        if (rows > 0) {
            FXInfoRow* row = list->GetRow(int(RandomUInt32() % unsigned(rows)));
            o = new MeshParticleObject(row->GetString(0), row->GetString(1));
            StartMotion(o, s1, s2, s3);
        } else if (item) {
            o = new FXNebulaParticleObject(item);
            nebula = 1;
        } else {
            minShare = 3;
            o = new FXEventParticleObject(name, fade);
        }
        o->position = p;
        objects[i] = o;
    }
    CreateParticleSpriteBatch();
}

ParticleField::ParticleField(const ParticleField& other)
    : count(other.count), minShare(other.minShare), wrapInterval(other.wrapInterval),
      gridPlacement(other.gridPlacement), nebula(other.nebula)
{
    for (int i = 0; i < 3; ++i)
        box[i] = other.box[i];
    if (count == 0 || !other.objects)
        return;
    objects = new ParticleFieldObject*[count];
    RandomSeed(kFieldSeed);
    const int g = GridSide(count);
    int ix = 0, iy = 0, iz = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Positions are drawn again from the same seed, not copied from the other field, whose
        // objects may have been wrapped since.
        const gvector p = DrawPosition(g, ix, iy, iz);
        const float s1 = RandomFloat01();
        const float s2 = RandomFloat01();
        const float s3 = RandomFloat01();
        auto* o = static_cast<ParticleFieldObject*>(other.objects[i]->Clone());
        StartMotion(o, s1, s2, s3);
        o->position = p;
        objects[i] = o;
    }
}

ParticleField::~ParticleField()
{
    if (objects)
        for (unsigned i = 0; i < count; ++i)
            delete objects[i];
    delete[] objects;
}

void ParticleField::SetColor(const float rgba[4])
{
    // Objects beyond the current share are coloured too, so they match when a higher setting
    // brings them in.
    if (objects)
        for (unsigned i = 0; i < count; ++i)
            objects[i]->SetColor(rgba);
}

unsigned ParticleField::GetShare() const
{
    int share = nebula ? 3 : GetSpaceJunkSetting();
    if (share < minShare)
        share = minShare;
    if (share < 0)
        share = 0;
    // The share counts in thirds: of 100 objects, 1 gives 33, 2 gives 66 and 3 gives 100. A
    // setting of 4 would give 133 and is cut to 100.
    const unsigned m = unsigned(share) * count / 3u;
    return m < count ? m : count;
}

void ParticleField::Animate(float dt)
{
    if (!objects)
        return;
    const unsigned m = GetShare();
    wrapTime += dt;
    if (wrapTime >= wrapInterval) {
        const gvector c = CameraPosition(Driver());
        // Returning here leaves wrapTime at or above the interval, so the next call tests the
        // camera again.
        if (c.x > kFarCoordinate || c.y > kFarCoordinate || c.z > kFarCoordinate)
            return;
        for (unsigned i = 0; i < m; ++i) {
            ParticleFieldObject* o = objects[i];
            float d[3] = {o->position.x - c.x, o->position.y - c.y, o->position.z - c.z};
            bool changed = false;
            // Wrap must stand before changed in this expression. The other way round, the short
            // circuit would skip the remaining axes once one had been folded.
            for (int k = 0; k < 3; ++k)
                changed = Wrap(d[k], box[k]) || changed;
            // With a box of 100 and the camera moved to x 150, an object at 0 has offset -150,
            // which folds to 50 and puts it at 200, ahead of the camera.
            if (changed)
                o->position = gvector{c.x + d[0], c.y + d[1], c.z + d[2]};
        }
        wrapTime = 0;
    }
    for (unsigned i = 0; i < m; ++i) {
        objects[i]->Update(dt);
        objects[i]->Animate(dt);
    }
}

void ParticleField::Render(ZRGL* gl, int pass)
{
    if (!gl || gl->IsEnabled(ZRGL_RENDERPASS) == 1)
        return;
    const unsigned m = objects ? GetShare() : 0;
    for (unsigned i = 0; i < m; ++i)
        objects[i]->Render(gl, pass);
    // The flush must follow the loop, since nebula objects have only added their sprites to the
    // batch by then.
    if (g_particleSpriteBatch)
        g_particleSpriteBatch->Flush(gl, pass);
}
