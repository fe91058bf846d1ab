#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "backgrounds/particlefield.h"
#include "zr/archive/media.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxparticles.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/tests/restestutil.h"

namespace {

const char kEffects[] = R"(
FXMat "NebulaPuff" {
	Inner = "200" ;
	Outer = "600" ;
	Radius = "100" ;
	Rotation = "30" ;
}
Effect "DustMotes" {
	FXEmitterExplosion {
		PPS = "0" ;
	}
}
InfoList "EmptyList" {
}
)";

// A renderer with a fixed camera 2 (position and view direction) and identity matrices, so
// that every point in front of it has the projected z of its distance.
class CameraRenderer : public ResourceRenderer {
public:
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector* position, gvector* direction, gvector* up) override
    {
        if (position)
            *position = camera;
        if (direction)
            *direction = view;
        if (up)
            *up = gvector{0, 1, 0};
    }
    void GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override { identitymat(out); }
    void GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& out) override
    {
        identitymat(out);
        out[2][3] = -camera.z;  // z relative to the camera
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned) override
    {
        Record(kRenderPrimitive);
        drawnVertices += p->numitems;
    }
    int IsEnabled(ZRGL_ENABLE id) override { return id == ZRGL_RENDERPASS ? pass : ResourceRenderer::IsEnabled(id); }
    gvector camera{0, 0, 0};
    gvector view{0, 0, 1};
    int drawnVertices = 0;
    int pass = 0;
};

// Makes the camera renderer the supervisor's driver; null when that fails.
CameraRenderer* InstallCameraRenderer(ZRSupervisor& sup)
{
    static DriverInfo info = {"Camera ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                              [](void*) -> void* { return static_cast<ZRGL*>(new CameraRenderer); },
                              DestroyResourceRenderer, nullptr};
    static DriverInfo* records[] = {&info, nullptr};
    sup.RegisterDrivers(records, nullptr);
    if (!sup.SetVideoDriver(&info))
        return nullptr;
    return static_cast<CameraRenderer*>(sup.GetDirectVideoDriver());
}

class ParticleFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InsertMediaFile("dat/pftest.dat", kEffects, sizeof(kEffects) - 1);
        ASSERT_EQ(m_db.Load("dat/pftest.dat"), 1);
        g_fxInfoDatabase = &m_db;
        BindParticleFieldSettings(&m_junk, nullptr);
    }
    void TearDown() override
    {
        BindParticleFieldSettings(nullptr, nullptr);
        g_fxInfoDatabase = nullptr;
        RemoveMediaFile("dat/pftest.dat");
        DestroyParticleSpriteBatch();
    }
    FXInfoDatabase m_db;
    int32_t m_junk = 2;
};

}  // namespace

TEST_F(ParticleFieldTest, GridPlacementFillsLayersOfTheCubeRoot)
{
    const float box[3] = {100, 100, 100};
    ParticleField field("DustMotes", 180, box, 1, true, 0.25f);
    ASSERT_EQ(field.count, 180u);
    EXPECT_EQ(field.minShare, 3);  // effect events always draw all
    // g = 5: a cell of 40 from box.x alone; layer iz holds z about -80 + 40 iz.
    int layers[8] = {};
    for (unsigned i = 0; i < field.count; ++i) {
        const float z = field.objects[i]->position.z;
        const int iz = int(std::lround((z + 80) / 40));
        ASSERT_GE(iz, 0);
        ASSERT_LT(iz, 8);
        EXPECT_NEAR(z, -80 + 40 * iz, 1.0f + 1e-4f);
        ++layers[iz];
    }
    for (int iz = 0; iz < 5; ++iz)
        EXPECT_EQ(layers[iz], 25) << iz;
    EXPECT_EQ(layers[5], 25);
    EXPECT_EQ(layers[6], 25);
    EXPECT_EQ(layers[7], 5);

    // The same name, count and box give the same layout (the generator is seeded).
    ParticleField again("DustMotes", 180, box, 1, true, 0.25f);
    for (unsigned i = 0; i < field.count; ++i) {
        EXPECT_EQ(again.objects[i]->position.x, field.objects[i]->position.x);
        EXPECT_EQ(again.objects[i]->position.z, field.objects[i]->position.z);
    }
    // A copy places its objects anew from the same seed: its first object where the source's
    // is (the later ones differ, as the copy also draws every object's motion), and two
    // copies alike.
    std::unique_ptr<ZRObject> copy(field.Clone()), second(field.Clone());
    auto* c = static_cast<ParticleField*>(copy.get());
    auto* d = static_cast<ParticleField*>(second.get());
    ASSERT_EQ(c->count, 180u);
    EXPECT_EQ(c->minShare, 3);
    EXPECT_EQ(c->objects[0]->position.y, field.objects[0]->position.y);
    EXPECT_NE(c->objects[0], field.objects[0]);
    for (unsigned i = 0; i < c->count; ++i)
        EXPECT_EQ(c->objects[i]->position.z, d->objects[i]->position.z);
}

TEST_F(ParticleFieldTest, ShareFollowsTheSpaceJunkLevel)
{
    const float box[3] = {100, 100, 100};
    ParticleField puffs("NebulaPuff", 180, box, 0, false, 0.25f);
    ParticleField events("DustMotes", 180, box, 0, false, 0.25f);
    EXPECT_EQ(puffs.nebula, 1);
    struct Case {
        int junk;
        unsigned puffs, events;
    } cases[] = {{0, 180, 180}, {1, 180, 180}, {2, 180, 180}, {3, 180, 180}};
    for (const Case& k : cases) {
        m_junk = k.junk;
        EXPECT_EQ(puffs.GetShare(), k.puffs);
        EXPECT_EQ(events.GetShare(), k.events);
    }
    // A field of plain share: take the nebula and event rules away.
    puffs.nebula = 0;
    const unsigned expected[4] = {0, 60, 120, 180};
    for (int junk = 0; junk < 4; ++junk) {
        m_junk = junk;
        EXPECT_EQ(puffs.GetShare(), expected[junk]) << junk;
    }
}

TEST_F(ParticleFieldTest, NamesThatResolveToNothingGiveAnEmptyField)
{
    const float box[3] = {10, 10, 10};
    for (const char* name : {"NoSuchThing", "EmptyList"}) {
        ParticleField field(name, 50, box, 0, false, 0.25f);
        EXPECT_EQ(field.count, 0u) << name;
        EXPECT_EQ(field.objects, nullptr);
        field.Animate(1);
        field.Render(nullptr, 1);
    }
}

TEST_F(ParticleFieldTest, WrapFoldsObjectsBackIntoTheBox)
{
    ZRSupervisor sup(nullptr, nullptr);
    CameraRenderer* gl = InstallCameraRenderer(sup);
    ASSERT_NE(gl, nullptr);

    const float box[3] = {100, 100, 100};
    ParticleField field("DustMotes", 8, box, 0, true, 0.25f);
    ASSERT_EQ(field.count, 8u);
    field.objects[0]->position = gvector{-150, 0, 0};
    field.objects[1]->position = gvector{0, 350, 20};
    field.objects[2]->position = gvector{30, -40, 50};
    field.Animate(0.1f);  // before the interval: nothing moves
    EXPECT_EQ(field.objects[0]->position.x, -150);
    field.Animate(0.2f);
    EXPECT_FLOAT_EQ(field.objects[0]->position.x, 50);
    EXPECT_FLOAT_EQ(field.objects[1]->position.y, -50);
    EXPECT_FLOAT_EQ(field.objects[1]->position.z, 20);
    EXPECT_FLOAT_EQ(field.objects[2]->position.x, 30);
    EXPECT_EQ(field.wrapTime, 0);

    // Far out, the field neither wraps nor animates, and keeps its time.
    gl->camera = gvector{2000000, 0, 0};
    field.objects[0]->position = gvector{-150, 0, 0};
    field.Animate(0.3f);
    EXPECT_EQ(field.objects[0]->position.x, -150);
    EXPECT_FLOAT_EQ(field.wrapTime, 0.3f);

    // An effect particle at the camera has intensity 0, at the box corner 1.
    gl->camera = gvector{0, 0, 0};
    ParticleField faded("DustMotes", 2, box, 0, false, 0.25f);
    auto* at = static_cast<FXEventParticleObject*>(faded.objects[0]);
    auto* corner = static_cast<FXEventParticleObject*>(faded.objects[1]);
    at->position = gvector{0, 0, 0};
    corner->position = gvector{100, 100, 100};
    at->Animate(0);
    corner->Animate(0);
    EXPECT_FLOAT_EQ(at->event->intensity, 0);
    EXPECT_NEAR(corner->event->intensity, 1, 1e-5);
}

TEST_F(ParticleFieldTest, NebulaPuffsFadeAndBatchTheirBillboards)
{
    ZRSupervisor sup(nullptr, nullptr);
    CameraRenderer* gl = InstallCameraRenderer(sup);
    ASSERT_NE(gl, nullptr);

    const float box[3] = {1000, 1000, 1000};
    ParticleField field("NebulaPuff", 1, box, 0, false, 0.25f);
    ASSERT_EQ(field.count, 1u);
    auto* puff = static_cast<FXNebulaParticleObject*>(field.objects[0]);
    EXPECT_FLOAT_EQ(puff->inner, 200);
    EXPECT_FLOAT_EQ(puff->outer, 600);
    EXPECT_NEAR(puff->rotation, 30 * 3.1416f / 180, 1e-6);
    EXPECT_NE(puff->material, nullptr);
    EXPECT_EQ(puff->material->flags, 7u);
    // Weight 0.5 at inner, 0 at outer and beyond, rising from radius / 4.
    EXPECT_FLOAT_EQ(puff->GetFade(200), 0.5f);
    EXPECT_FLOAT_EQ(puff->GetFade(600), 0);
    EXPECT_FLOAT_EQ(puff->GetFade(700), 0);
    EXPECT_FLOAT_EQ(puff->GetFade(25), 0);
    EXPECT_FLOAT_EQ(puff->GetFade(400), 0.25f);

    // At inner straight ahead: only the billboard facing the axis shows, with alpha 0.5.
    puff->position = gvector{0, 0, 200};
    ASSERT_NE(g_particleSpriteBatch, nullptr);
    puff->Render(gl, 0);  // nothing in pass 0
    EXPECT_EQ(g_particleSpriteBatch->primitive.numitems, 0);
    puff->Render(gl, 1);
    ASSERT_EQ(g_particleSpriteBatch->primitive.numitems, 4);
    EXPECT_FLOAT_EQ(g_particleSpriteBatch->primitive.colors[3], 0.5f);
    EXPECT_EQ(g_particleSpriteBatch->primitive.data.trianglearray.numindices, 6);
    // The quad's corners lie radius away from the centre along two axes across the view.
    const float* v = g_particleSpriteBatch->primitive.positions;
    EXPECT_NEAR(std::fabs(v[0]), 100, 1e-3);
    EXPECT_NEAR(v[2], 200, 1e-3);
    // The field's render draws the batch once, in a pass other than 0, and empties it.
    field.Render(gl, 1);
    EXPECT_EQ(g_particleSpriteBatch->primitive.numitems, 0);
    EXPECT_EQ(gl->drawnVertices, 8);  // the sprite above and the field's own puff again

    // Behind the camera: nothing.
    puff->position = gvector{0, 0, -200};
    puff->Render(gl, 1);
    EXPECT_EQ(g_particleSpriteBatch->primitive.numitems, 0);
}

TEST_F(ParticleFieldTest, SpriteBatchDropsWhenFullOrBehind)
{
    ResourceRenderer plain;
    CameraRenderer gl;
    CreateParticleSpriteBatch();
    ParticleSpriteBatch* b = g_particleSpriteBatch;
    const float rgba[4] = {1, 1, 1, 1}, up[3] = {0, 1, 0};
    const float ahead[3] = {0, 0, 50}, behind[3] = {0, 0, 0.005f};
    b->AddSprite(&gl, nullptr, behind, rgba, up, 1, 0);
    EXPECT_EQ(b->primitive.numitems, 0);
    for (int i = 0; i < 200; ++i)
        b->AddSprite(&gl, nullptr, ahead, rgba, up, 1, 0.3f);
    EXPECT_EQ(b->primitive.numitems, 512);
    EXPECT_EQ(b->primitive.data.trianglearray.numindices, 768);
    EXPECT_EQ(b->primitive.indices[767], 511);
    b->Flush(&gl, 0);  // pass 0 keeps them
    EXPECT_EQ(b->primitive.numitems, 512);
    b->Flush(&gl, 1);
    EXPECT_EQ(b->primitive.numitems, 0);
    EXPECT_EQ(gl.drawnVertices, 512);
}
