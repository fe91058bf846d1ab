// Sprite particle groups: the keys and their defaults, the size curve of every scale type
// against an independent model (sprite_size_model.py), envelopes, ageing and the frame
// stamp, growth and removal with lights, and drawing one primitive per material pass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "zr/fx/fxmaterial.h"
#include "zr/fx/fxpgroups.h"
#include "zr/fx/tests/fxtestutil.h"

namespace {
const char kDefinitions[] =
    "FXMat \"Glow\" { RGBInitial = \"1 0.5 0.25\" ; AlphaInitial = \"1\" ; RGBFinal = \"1 0.5 0.25\" ;"
    " AlphaFinal = \"0.5\" ; FinalTime = \"2\" ; Blend = \"oneone\" ; }\n"
    "FXMat \"Hidden\" { Texture = \"fx/transparent.png\" ; Blend = \"oneone\" ; }\n"
    "FXPGroupSprite \"Plain\" { Material = \"Glow\" ; }\n"
    "FXPGroupSprite \"Keys\" { Material = \"Glow\" ; SizeInitial = \"2\" ; PeakTime = \"0.5\" ; MatAgeScale = \"4\" ;"
    " Scale = \"3\" ; }\n"
    "FXPGroupSprite \"Lit\" { Material = \"Glow\" ; LightScale = \"2\" ; LightColor = \"1 0.5\" ; SizeInitial = \"1\" ;"
    " SizePeak = \"3\" ; SizeFinal = \"2\" ; PeakTime = \"1\" ; FinalTime = \"4\" ; }\n"
    "FXPGroupSprite \"Damped\" { Material = \"Glow\" ; VelocityDamper = \"1\" ; FinalTime = \"2\" ; }\n"
    "FXPGroupSprite \"Ghost\" { Material = \"Hidden\" ; LightScale = \"1\" ; }\n"
    "FXPGroupSprite \"Shaped\" { Material = \"Glow\" ; Envelope = \"fx/size.env\" ; SizeInitial = \"9\" ; }\n"
    "FXPGroupSprite \"EmptyShape\" { Material = \"Glow\" ; Envelope = \"fx/empty.env\" ; PeakTime = \"2\" ; }\n"
    "FXPGroupSprite \"NoMaterial\" { SizeInitial = \"2\" ; }\n"
    "FXPGroupSprite \"UnknownMaterial\" { Material = \"Nowhere\" ; }\n";

// Linear keys: 1 at 0, 4 at 1, 2 at 3.
const char kEnvelope[] = "DREN\n1\n3\n0\n0\n0\n1\n0 1 0 0 0\n4\n1 1 0 0 0\n2\n3 1 0 0 0\n";

class SpriteTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    void SetUp() override
    {
        InsertMediaFile("fx/size.env", kEnvelope, sizeof kEnvelope - 1);
        InsertMediaFile("fx/empty.env", "NOTANENVELOPE\n", 14);
        FXTest::SetUp();
    }
    FXSpriteParticles* Group(const char* name)
    {
        return static_cast<FXSpriteParticles*>(manager->GetParticleGroup(Item(name)));
    }
    void Add(FXParticleGroup* g, gvector p = {0, 0, 0}, gvector v = {0, 0, 0}, gvector pv = {0, 0, 0},
             float scale = 1, float age = 0)
    {
        g->AddParticle(p, v, pv, scale, age);
    }
};

// The independent model's table: scale type, PeakTime, FinalTime and the sizes at the
// ages below for SizeInitial 2, SizePeak 6, SizeFinal 1 and particle scale 1.5.
struct ModelCase {
    int type;
    float peak, final;
    float sizes[6];
};
const float kModelAges[6] = {0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 2.4f};
const ModelCase kModelSizes[] = {
    {0, 0.5f, 2.5f, {3.000000f, 5.400000f, 9.000000f, 7.125000f, 3.375000f, 1.875000f}},
    {1, 0.5f, 2.5f, {3.000000f, 3.960000f, 9.000000f, 8.531250f, 4.781250f, 2.231250f}},
    {2, 0.5f, 2.5f, {3.000000f, 6.794733f, 9.000000f, 5.250000f, 2.504809f, 1.689904f}},
    {3, 0.5f, 2.5f, {3.000000f, 5.400000f, 3.115826f, 1.848119f, 1.516158f, 1.504732f}},
    {4, 0.5f, 2.5f, {3.000000f, 5.400000f, 1.848119f, 1.516158f, 1.500035f, 1.500003f}},
    {5, 0.5f, 2.5f, {3.000000f, 5.400000f, 7.017317f, 5.558771f, 3.696483f, 3.218151f}},
    {7, 0.5f, 2.5f, {3.000000f, 5.400000f, 9.000000f, 7.125000f, 3.375000f, 1.875000f}},
    {2, 0.0f, 2.5f, {9.000000f, 6.878680f, 5.645898f, 4.256584f, 2.291796f, 1.651531f}},
    {3, 0.0f, 2.5f, {9.000000f, 5.558771f, 3.115826f, 1.848119f, 1.516158f, 1.504732f}},
    {0, 1.0f, 1.0f, {3.000000f, 4.200000f, 6.000000f, 1.500000f, 1.500000f, 1.500000f}},
};
// The envelope fx/size.env at the same ages for particle scale 2.
const float kEnvelopeSizes[6] = {2.000000f, 3.200000f, 5.000000f, 8.000000f, 6.000000f, 5.200000f};
}  // namespace

TEST_F(SpriteTest, KeysAndTheirDefaults)
{
    FXSpriteParticles* plain = Group("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->scaletype, 2);
    EXPECT_FLOAT_EQ(plain->sizeinitial, 1);
    EXPECT_FLOAT_EQ(plain->sizepeak, 1);
    EXPECT_FLOAT_EQ(plain->sizefinal, 1);
    EXPECT_FLOAT_EQ(plain->finaltime, 1);  // PeakTime 0 + 1
    EXPECT_FLOAT_EQ(plain->lightscale, -1);
    EXPECT_FLOAT_EQ(plain->matagescale, 1);
    EXPECT_EQ(plain->lights, nullptr);
    EXPECT_EQ(plain->m_prim.type, ZRPRIM_TEXTUREDPOINTS);
    EXPECT_EQ(plain->m_prim.material, plain->material->m_material);
    // Shared: the same object for every user, posted to scene list 0 once.
    EXPECT_EQ(Group("Plain"), plain);
    EXPECT_EQ(plain->m_post, 0);
    EXPECT_EQ(manager->GetGroupCount(), 1u);

    FXSpriteParticles* keys = Group("Keys");
    EXPECT_FLOAT_EQ(keys->sizepeak, 2);
    EXPECT_FLOAT_EQ(keys->sizefinal, 2);
    EXPECT_FLOAT_EQ(keys->finaltime, 1.5f);
    EXPECT_FLOAT_EQ(keys->matagescale, 0.25f);
    EXPECT_FLOAT_EQ(keys->scale, 3);
    EXPECT_FLOAT_EQ(keys->m_prim.pointsize, 2);
    EXPECT_NEAR(keys->k, -2.3025851f / (0.3f * 1.5f), 1e-6);

    FXSpriteParticles* lit = Group("Lit");
    EXPECT_FLOAT_EQ(lit->lightcolor.x, 1);
    EXPECT_FLOAT_EQ(lit->lightcolor.y, 0.5f);
    EXPECT_FLOAT_EQ(lit->lightcolor.z, 0);  // missing numbers are 0
}

TEST_F(SpriteTest, GroupsWithoutAMaterialItemAreRefused)
{
    EXPECT_EQ(manager->GetParticleGroup(Item("NoMaterial")), nullptr);
    EXPECT_EQ(manager->GetParticleGroup(Item("UnknownMaterial")), nullptr);
    EXPECT_EQ(manager->GetParticleGroup(Item("Glow")), nullptr);  // no group item
    EXPECT_EQ(manager->GetGroupCount(), 0u);
}

TEST_F(SpriteTest, SizeCurvesMatchTheModel)
{
    FXSpriteParticles* g = Group("Plain");
    g->sizeinitial = 2;
    g->sizepeak = 6;
    g->sizefinal = 1;
    for (const ModelCase& c : kModelSizes) {
        g->scaletype = c.type;
        g->peaktime = c.peak;
        g->finaltime = c.final;
        g->k = -2.3025851f / (0.3f * c.final);
        for (int i = 0; i < 6; i++) {
            g->Clear();
            Add(g, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.5f, kModelAges[i]);
            EXPECT_NEAR(g->m_prim.pointsizes[0], c.sizes[i], 2e-4)
                << "type " << c.type << " peak " << c.peak << " age " << kModelAges[i];
        }
    }
}

TEST_F(SpriteTest, AnEnvelopeReplacesTheSizesAndGivesTheLifetime)
{
    FXSpriteParticles* g = Group("Shaped");
    ASSERT_NE(g->envelope, nullptr);
    EXPECT_FLOAT_EQ(g->sizeinitial, 4);
    EXPECT_FLOAT_EQ(g->sizepeak, 4);
    EXPECT_FLOAT_EQ(g->sizefinal, 4);
    EXPECT_FLOAT_EQ(g->finaltime, 3);  // the last key
    for (int i = 0; i < 6; i++) {
        g->Clear();
        Add(g, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, kModelAges[i]);
        EXPECT_NEAR(g->m_prim.pointsizes[0], kEnvelopeSizes[i], 1e-4) << "age " << kModelAges[i];
    }
    // A file that is no envelope: no envelope, the plain keys hold.
    FXSpriteParticles* e = Group("EmptyShape");
    EXPECT_EQ(e->envelope, nullptr);
    EXPECT_FLOAT_EQ(e->finaltime, 3);
}

TEST_F(SpriteTest, AgeingMovesDampsAndExpiresButNotInTheFrameOfBirth)
{
    FXSpriteParticles* g = Group("Damped");
    Add(g, {1, 0, 0}, {0, 0, 2}, {4, 0, 0});
    g->Animate(0.5f);  // same frame: not advanced
    EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0);
    EXPECT_FLOAT_EQ(g->m_prim.positions[0], 1);
    NextFrame();
    g->Animate(0.5f);
    // The move uses the velocity before damping; only the parent part is damped (4 / 2 s).
    EXPECT_FLOAT_EQ(g->m_prim.positions[0], 1 + 4 * 0.5f);
    EXPECT_FLOAT_EQ(g->m_prim.positions[2], 2 * 0.5f);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].velocity.x, 4 - 2 * 0.5f);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].velocity.z, 2);
    // The colour follows the material over the age.
    EXPECT_NEAR(g->m_prim.colors[3], 1 - 0.5f * 0.25f, 1e-5);
    for (int i = 0; i < 3; i++) {
        NextFrame();
        g->Animate(0.5f);
    }
    EXPECT_EQ(g->GetCount(), 0);  // age 2 reached the lifetime
}

TEST_F(SpriteTest, GrowthPastABlockAndRemovalKeepLightsConsistent)
{
    FXSpriteParticles* g = Group("Lit");
    ASSERT_GT(g->lightscale, 0);
    for (int i = 0; i < 1500; i++)
        Add(g, {float(i), 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, i < 1000 ? 0.0f : 3.9f);
    EXPECT_EQ(g->GetCount(), 1500);
    EXPECT_EQ(g->capacity, 2048);
    ASSERT_NE(g->lights, nullptr);
    for (int i = 0; i < g->capacity; i++)
        ASSERT_NE(g->lights[i], nullptr);
    // Light radius from the largest size and the particle's scale (the supervisor widens
    // it by its own factor when the light is posted); range and attenuation from the size.
    Add(g, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, 0);
    EXPECT_FLOAT_EQ(g->lights[1500]->radius, 2 * g->lights[0]->radius);
    g->RemoveParticle(1500);
    const float size = g->m_prim.pointsizes[0], h = size * 2 * 6;
    EXPECT_FLOAT_EQ(g->lights[0]->range, h);
    EXPECT_FLOAT_EQ(g->lights[0]->attenuation[1], 2 / h);
    EXPECT_FLOAT_EQ(g->lights[0]->attenuation[2], 1 / (h * h));
    EXPECT_EQ(g->lights[0]->type, ZRLIGHT_POINT);
    EXPECT_EQ(g->lights[1499]->m_post, 0);
    EXPECT_EQ(g->lights[1500]->m_post, -1);
    // The old ones die: the survivors are moved in from the end with their lights.
    NextFrame();
    g->Animate(0.2f);
    EXPECT_EQ(g->GetCount(), 1000);
    for (int i = 0; i < g->capacity; i++)
        EXPECT_EQ(g->lights[i]->m_post, i < 1000 ? 0 : -1) << i;
    for (int i = 0; i < 1000; i++)
        EXPECT_LT(g->m_prim.positions[3 * i], 1000) << i;
    g->Clear();
    EXPECT_EQ(g->GetCount(), 0);
    for (int i = 0; i < g->capacity; i++)
        EXPECT_EQ(g->lights[i]->m_post, -1);
}

TEST_F(SpriteTest, ThreeParticlesDrawAsOnePrimitivePerPassOnlyInTheTranslucentStage)
{
    FXSpriteParticles* g = Group("Plain");
    for (int i = 0; i < 3; i++)
        Add(g, {0, 0, float(10 + i)});
    g->Render(gl, 0);
    EXPECT_TRUE(gl->drawn.empty());
    g->Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    EXPECT_EQ(gl->drawn[0].type, ZRPRIM_TEXTUREDPOINTS);
    EXPECT_EQ(gl->drawn[0].numitems, 3);
    EXPECT_FLOAT_EQ(gl->drawn[0].positions[8], 12);
    gl->drawn.clear();
    quality = 0;
    g->Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    quality = 3;
    // The transparent material keeps its particles and lights but draws nothing.
    FXSpriteParticles* ghost = Group("Ghost");
    EXPECT_EQ(ghost->transparent, 1);
    Add(ghost);
    ghost->Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
    EXPECT_EQ(ghost->lights[0]->m_post, 0);
    // The manager's clear empties every group.
    manager->ClearParticleGroups();
    EXPECT_EQ(g->GetCount(), 0);
    EXPECT_EQ(ghost->GetCount(), 0);
}
