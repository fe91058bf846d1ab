// The solid, streak, mesh-object and emitter particle groups: detail levels by distance,
// cylinders against cones (keys and envelopes), the cone rescaled in place, the cylinder
// lights, the size curve's stages, mesh objects and child emitters over their lives, and
// Clear of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "zr/fx/fxemitters.h"
#include "zr/fx/fxparticles.h"
#include "zr/fx/fxpgroups.h"
#include "zr/fx/tests/fxtestutil.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {
// The tests find these items by name. Nowhere and NoSuchEmitter name no item, which gives the
// failure cases, and keys left out of an item test the defaults, as with Radius2Initial in Cone.
const char kDefinitions[] =
    "FXMat \"Glow\" { RGBInitial = \"1 1 1\" ; Blend = \"oneone\" ; }\n"
    "FXPGroupSphere \"Ball\" { Material = \"Glow\" ; FinalTime = \"10\" ; }\n"
    "FXPGroupSphere \"Zero\" { Material = \"Glow\" ; SizeInitial = \"0\" ; FinalTime = \"10\" ; }\n"
    "FXPGroupSphere \"Curve\" { Material = \"Glow\" ; SizeInitial = \"2\" ; SizePeak = \"6\" ; SizeFinal = \"1\" ;"
    " PeakTime = \"1\" ; FinalTime = \"3\" ; ScaleType = \"3\" ; Scale = \"2\" ; }\n"
    "FXPGroupSphere \"Spin\" { Material = \"Glow\" ; MinAngularVelocity = \"0 0 1\" ; FinalTime = \"10\" ;"
    " VelocityDamper = \"1\" ; }\n"
    "FXPGroupCylinder \"Tube\" { Material = \"Glow\" ; SizeInitial = \"1\" ; SizePeak = \"2\" ;"
    " Radius2Initial = \"1\" ; Radius2Peak = \"2\" ; LengthInitial = \"5\" ; PeakTime = \"1\" ; FinalTime = \"4\" ; }\n"
    "FXPGroupCylinder \"Cone\" { Material = \"Glow\" ; SizeInitial = \"1\" ; Radius2Final = \"3\" ;"
    " FinalTime = \"4\" ; }\n"
    "FXPGroupCylinder \"TwoChannels\" { Material = \"Glow\" ; Envelope = \"fx/two.env\" ; }\n"
    "FXPGroupCylinder \"ThreeChannels\" { Material = \"Glow\" ; Envelope = \"fx/three.env\" ; }\n"
    "FXPGroupCylinder \"LitTube\" { Material = \"Glow\" ; LightScale = \"2\" ; LightColor = \"1 0.5 0\" ;"
    " SizeInitial = \"3\" ; FinalTime = \"5\" ; }\n"
    "FXPGroupPlane \"Sheet\" { Material = \"Glow\" ; SizeInitial = \"4\" ; FinalTime = \"2\" ; }\n"
    "FXPGroupTexturedLine \"Streak\" { Material = \"Glow\" ; SizeInitial = \"0.5\" ; FinalTime = \"2\" ;"
    " Scale = \"2\" ; }\n"
    "InfoList \"Rocks\" { - \"rock fx/rock.hxm\" ; }\n"
    "InfoList \"Nothing\" { }\n"
    "FXPGroupMeshObject \"Debris\" { ObjectList = \"Rocks\" ; SizeInitial = \"2\" ; FinalTime = \"3\" ;"
    " MaxAngularVelocity = \"1\" ; }\n"
    "FXPGroupMeshObject \"NoList\" { ObjectList = \"Nowhere\" ; }\n"
    "FXPGroupMeshObject \"EmptyList\" { ObjectList = \"Nothing\" ; }\n"
    "FXPGroupSprite \"Sparks\" { Material = \"Glow\" ; FinalTime = \"5\" ; }\n"
    "FXEmitterExplosion \"Burst\" { PGroup = \"Sparks\" ; PPS = \"4\" ; Duration = \"0.5\" ; }\n"
    "FXPGroupEmitter \"Carriers\" { EmitterName = \"Burst\" ; FinalTime = \"10\" ; }\n"
    "InfoList \"Bursts\" { - \"Burst\" ; - \"NoSuchEmitter\" ; }\n"
    "FXPGroupEmitter \"FromList\" { EmitterName = \"Bursts\" ; FinalTime = \"10\" ; }\n"
    "FXPGroupEmitter \"Nameless\" { EmitterName = \"Nowhere\" ; }\n";

// Two channels (length, radius) and three (length, radius, second radius), constant.
const char kTwoChannels[] = "DREN\n2\n2\n0\n0\n0\n4 1.5\n0 1 0 0 0\n4 1.5\n2 1 0 0 0\n";
// Both keys hold the same values, so the age at which a test evaluates between them makes no
// difference.
const char kThreeChannels[] = "DREN\n3\n2\n0\n0\n0\n4 1.5 0.5\n0 1 0 0 0\n4 1.5 0.5\n2 1 0 0 0\n";

// Adds the shared particle meshes and two envelope files to the base fixture. Each test runs
// between CreateFXParticleMeshes and DestroyFXParticleMeshes, so g_fxParticleMeshes can be
// compared with what the recorder saw.
class SolidGroupTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    void SetUp() override
    {
        // The envelopes are in place before the base SetUp makes the manager, and so before a
        // group can ask for them. The minus 1 leaves out the terminating zero of the string
        // literal.
        InsertMediaFile("fx/two.env", kTwoChannels, sizeof kTwoChannels - 1);
        InsertMediaFile("fx/three.env", kThreeChannels, sizeof kThreeChannels - 1);
        FXTest::SetUp();
        CreateFXParticleMeshes();
    }
    void TearDown() override
    {
        // The base goes first: it destroys the manager while the meshes its groups draw from still
        // exist.
        FXTest::TearDown();
        DestroyFXParticleMeshes();
    }
    // The dynamic_cast gives null both for a refused item and for a group of another class, so a
    // non-null result also proves the kind.
    template <typename T>
    T* Group(const char* name)
    {
        return dynamic_cast<T*>(manager->GetParticleGroup(Item(name)));
    }
    // The posted lights of a cylinder group.
    static int PostedLights(const FXCylinderParticles* g)
    {
        int n = 0;
        // Walks the four lights of each slot up to the capacity, not just up to the particle
        // count, so a light left posted in a freed slot is counted too. A group whose light array
        // is still null counts as 0.
        for (int i = 0; g->lights && i < 4 * g->capacity; i++)
            n += g->lights[i]->m_post != -1;
        return n;
    }
};

TEST_F(SolidGroupTest, TheManagerMakesEveryKindByItsTypeCode)
{
    EXPECT_NE(Group<FXSphereParticles>("Ball"), nullptr);
    EXPECT_NE(Group<FXCylinderParticles>("Tube"), nullptr);
    EXPECT_NE(Group<FXPlaneParticles>("Sheet"), nullptr);
    EXPECT_NE(Group<FXTextureLineParticles>("Streak"), nullptr);
    EXPECT_NE(Group<FXMeshObjectParticles>("Debris"), nullptr);
    EXPECT_NE(Group<FXEmitterParticles>("Carriers"), nullptr);
    // one shared group per item, posted to list 0
    FXParticleGroup* ball = manager->GetParticleGroup(Item("Ball"));
    // Asking twice must give the same pointer; the tests below rely on it when they fetch a group
    // again and expect to find their particles in it.
    EXPECT_EQ(ball, manager->GetParticleGroup(Item("Ball")));
    EXPECT_EQ(ball->m_post, 0);
}

TEST_F(SolidGroupTest, SphereDetailLevelsFollowTheCameraDistance)
{
    struct Case {
        float distance;
        const char* group;
        int quality;
        int level;
    };
    // At quality 3 and size 1 a level spans 16 units: 15 gives 0, 16 gives 1, 48 gives 3, and 200
    // stays at 3, the coarsest. A size of 0 goes straight to level 3 even at distance 0. At
    // quality 1 the first change already comes between 5 and 6.
    const Case cases[] = {
        {15, "Ball", 3, 0}, {16, "Ball", 3, 1}, {32, "Ball", 3, 2}, {48, "Ball", 3, 3},
        {200, "Ball", 3, 3}, {0, "Zero", 3, 3}, {5, "Ball", 1, 0}, {6, "Ball", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " " + c.group);
        auto* g = Group<FXSphereParticles>(c.group);
        // Ball is shared by several rows, so the particle of the row before has to go or there
        // would be more than one draw.
        g->Clear();
        quality = c.quality;
        // The recorder's camera sits at the origin, so the z coordinate is the distance itself.
        g->AddParticle({0, 0, c.distance}, {0, 0, 0}, {0, 0, 0}, 1, 0);
        gl->drawn.clear();
        g->Render(gl, 1);
        ASSERT_EQ(gl->drawn.size(), 1u);
        EXPECT_EQ(gl->drawn[0].numitems, g_fxParticleMeshes->spheres[c.level]->numitems);
    }
    EXPECT_EQ(FXSphereParticles::DetailLevel(10, 1, -1, 16), 0);  // a negative level is 0
}

TEST_F(SolidGroupTest, NothingIsDrawnInTheOpaqueStageOrWithEffectsOff)
{
    auto* g = Group<FXSphereParticles>("Ball");
    g->AddParticle({0, 0, 5}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    g->Render(gl, 0);
    quality = 0;
    g->Render(gl, 1);
    // One check covers both calls: stage 0 at full quality, then stage 1 at quality 0. A draw from
    // either would be in the recorder.
    EXPECT_TRUE(gl->drawn.empty());
}

TEST_F(SolidGroupTest, TheSizeCurveTakesThePeakAsTheStageBeforeAndActsLinearForExponentialTypes)
{
    auto* g = Group<FXSphereParticles>("Curve");
    g->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.5f, 0);
    // A reference, so the loop can set the age in the record itself and ask for the size without
    // frames having to pass.
    FXSphereParticles::Info& r = g->m_pinfo[0];
    struct Case {
        float age, size;
    };
    // record scale 1.5 x group scale 2 = 3; ScaleType 3 is linear here
    const Case cases[] = {{0, 6}, {0.5f, 12}, {1, 18}, {2, 10.5f}, {3, 3}};
    // Worked through with the factor 3: age 0.5 is halfway from 2 to 6, so 4 x 3 = 12. Age 2 is
    // halfway from the peak at 1 to the end at 3, so 3.5 x 3 = 10.5.
    for (const Case& c : cases) {
        r.age = c.age;
        EXPECT_FLOAT_EQ(g->Size(r), c.size) << c.age;
    }
    // Type 2 weights by the square root of the stage fraction: age 2 lies at 0.5 between 1 and 3,
    // so the final size counts for about 0.707 and the result is about 2.46.
    EXPECT_FLOAT_EQ(FXStageCurve(2, 1, 3, 2, 2, 6, 1), (1 - std::sqrt(0.5f)) * 6 + std::sqrt(0.5f) * 1);
    // Type 1 weights by the square: age 0.5 on the way to a peak at 1 gives 0.25, so the size is
    // 1.5 + 1.5 = 3.
    EXPECT_FLOAT_EQ(FXStageCurve(0.5f, 1, 3, 1, 2, 6, 1), 0.75f * 2 + 0.25f * 6);
    // FinalTime equal to PeakTime: the end of the curve after the peak
    EXPECT_FLOAT_EQ(FXStageCurve(1.5f, 1, 1, 0, 2, 6, 1), 1);
}

TEST_F(SolidGroupTest, ParticlesPointAlongTheirVelocitySpinInTheirFrameAndDampTheirOwnVelocity)
{
    auto* g = Group<FXSphereParticles>("Spin");
    // The own velocity is (4, 0, 0) and the parent's is (0, 1, 0). They are kept on different axes
    // so that the checks can tell which one steers the orientation and which one is damped.
    g->AddParticle({1, 2, 3}, {4, 0, 0}, {0, 1, 0}, 1, 0);
    // A copy of the record as it was at birth; the checks after Animate read the group's record
    // again.
    FXSphereParticles::Info r = g->m_pinfo[0];
    float m[9];
    QuaternionToMatrix3x3(m, r.orientation);
    // the third row of the orientation is the direction of the own velocity
    EXPECT_NEAR(m[6], 1, 1e-5f);
    EXPECT_NEAR(m[7], 0, 1e-5f);
    EXPECT_NEAR(m[8], 0, 1e-5f);
    // angular velocity (0, 0, 1) turned by the transpose: (M20, M21, M22)
    EXPECT_NEAR(r.angularvelocity.x, m[6], 1e-5f);
    EXPECT_NEAR(r.angularvelocity.z, m[8], 1e-5f);
    // The own speed spread over the lifetime, 4 / 10 = 0.4 per second. The parent's part gets no
    // damping, the reverse of what the sprite groups do.
    EXPECT_FLOAT_EQ(r.damping.x, 4.0f / 10);
    EXPECT_FLOAT_EQ(r.damping.y, 0);
    EXPECT_FLOAT_EQ(r.velocity.y, 1);
    // not moved in the frame of its birth, moved in the next
    g->Animate(0.5f);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].position.x, 1);
    NextFrame();
    g->Animate(0.5f);
    // 1 + 4 x 0.5 = 3: the move uses the velocity from before this step's damping. With the damped
    // 3.8 it would end at 2.9.
    EXPECT_FLOAT_EQ(g->m_pinfo[0].position.x, 3);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].velocity.x, 4 - 0.2f);
    // a zero velocity gives the identity before the rotation step
    g->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    EXPECT_EQ(g->m_pinfo[1].orientation, quaternion(0, 0, 0, 1));
}

TEST_F(SolidGroupTest, CylindersAndConesByKeysAndEnvelopes)
{
    struct Case {
        const char* group;
        bool cone;
    };
    // Tube is a cylinder because its second radius keys equal its size keys. Cone differs from its
    // sizes in Radius2Final alone, and that is enough. With envelopes the channel count decides:
    // two give a cylinder, three a cone.
    const Case cases[] = {{"Tube", false}, {"Cone", true}, {"TwoChannels", false}, {"ThreeChannels", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        auto* g = Group<FXCylinderParticles>(c.group);
        // The flag is settled when the group is made, before it has a particle.
        EXPECT_EQ(g->cone != 0, c.cone);
        g->AddParticle({0, 0, 20}, {0, 0, 1}, {0, 0, 0}, 1, 0);
        gl->drawn.clear();
        gl->scales.clear();
        g->Render(gl, 1);
        ASSERT_EQ(gl->drawn.size(), 1u);
        const FXParticleMeshes* m = g_fxParticleMeshes;
        bool isCone = false, isCylinder = false;
        // Compares the primitive's address with the meshes of all four levels, so the result does
        // not depend on which level the distance of 20 selects.
        for (int l = 0; l < 4; l++) {
            isCone |= gl->drawn[0].source == m->cones[l];
            isCylinder |= gl->drawn[0].source == m->cylinders[l];
        }
        EXPECT_EQ(isCone, c.cone);
        EXPECT_EQ(isCylinder, !c.cone);
    }
    // the envelope's channel 1 gives the sizes; with three channels channel 2 is the second radius
    auto* three = Group<FXCylinderParticles>("ThreeChannels");
    EXPECT_FLOAT_EQ(three->sizeinitial, 1.5f);
    float length, radius, radius2;
    three->Evaluate(three->m_pinfo[0], &length, &radius, &radius2);
    EXPECT_FLOAT_EQ(length, 4);
    EXPECT_FLOAT_EQ(radius, 1.5f);
    EXPECT_FLOAT_EQ(radius2, 0.5f);
    auto* two = Group<FXCylinderParticles>("TwoChannels");
    two->Evaluate(two->m_pinfo[0], &length, &radius, &radius2);
    // With two channels there is no second radius to read, and Evaluate reports 0 for it.
    EXPECT_FLOAT_EQ(radius2, 0);
    // a plain cylinder is scaled by (radius, radius, length)
    auto* tube = Group<FXCylinderParticles>("Tube");
    gl->scales.clear();
    // The particle added in the loop is still there at age 0, so this draws one tube with the
    // initial radius 1 and the length 5.
    tube->Render(gl, 1);
    ASSERT_EQ(gl->scales.size(), 1u);
    EXPECT_EQ(gl->scales[0], gvector(1, 1, 5));
}

TEST_F(SolidGroupTest, TheRadius2DefaultsChainAsTheSizesDo)
{
    auto* cone = Group<FXCylinderParticles>("Cone");
    EXPECT_FLOAT_EQ(cone->radius2initial, 1);
    EXPECT_FLOAT_EQ(cone->radius2peak, 1);
    EXPECT_FLOAT_EQ(cone->radius2final, 3);
    auto* tube = Group<FXCylinderParticles>("Tube");
    EXPECT_FLOAT_EQ(tube->radius2final, 2);  // Radius2Peak equals SizePeak: SizeFinal
    // LengthInitial is the one length key that Tube has, and its 5 carries through to the final
    // length.
    EXPECT_FLOAT_EQ(tube->lengthfinal, 5);
}

TEST_F(SolidGroupTest, TheConeRescaledInPlaceMatchesAFreshConeOfTheLastRadii)
{
    auto* g = Group<FXCylinderParticles>("Cone");
    // The second radius heads from 1 towards 3 and then drops back for the last age, so the shared
    // mesh has to shrink as well as grow. Errors that pile up from one rescale to the next would
    // show in the comparison.
    const float ages[] = {0, 1.5f, 3.5f, 0.5f};
    float r1 = 0, r2 = 0;
    for (float age : ages) {
        g->Clear();
        g->AddParticle({0, 0, 1}, {0, 0, 1}, {0, 0, 0}, 1, age);
        g->Render(gl, 1);
        float length;
        // Evaluates the record that was just drawn; after the loop r1 and r2 hold the radii of the
        // last draw.
        g->Evaluate(g->m_pinfo[0], &length, &r1, &r2);
    }
    ZRPrimitive fresh{};
    GenerateConePrimitive(24, 1, false, false, &fresh, 1, 1, 1);
    // The floor of 0.01 matches the radii recorded for the shared cone. An end scaled to radius 0
    // could not be brought back by multiplying it again.
    ScaleConePrimitive(&fresh, std::max(0.01f, r1), std::max(0.01f, r2));
    const ZRPrimitive* shared = g_fxParticleMeshes->cones[0];
    ASSERT_EQ(shared->numitems, fresh.numitems);
    for (int i = 0; i < 3 * fresh.numitems; i++)
        EXPECT_NEAR(shared->positions[i], fresh.positions[i], 1e-4f) << i;
    // The mesh remembers the radii it currently has, per level: the first radius at index 0 and
    // the second at index 1.
    EXPECT_FLOAT_EQ(g_fxParticleMeshes->coneRadii[0][0], std::max(0.01f, r1));
    EXPECT_FLOAT_EQ(g_fxParticleMeshes->coneRadii[0][1], std::max(0.01f, r2));
    fresh.FreeData();
}

TEST_F(SolidGroupTest, CylinderLightsSitAroundTheParticleAndLeaveWithIt)
{
    auto* g = Group<FXCylinderParticles>("LitTube");
    const int before = 0;
    g->AddParticle({10, 0, 0}, {0, 0, 2}, {0, 0, 0}, 1, 0);
    ASSERT_NE(g->lights, nullptr);
    EXPECT_EQ(PostedLights(g), before + 4);
    // the light radius follows the largest size and the particle's scale
    g->AddParticle({10, 0, 0}, {0, 0, 2}, {0, 0, 0}, 2, 0);
    // Each slot owns four consecutive lights, so index 4 is the first light of the second
    // particle.
    EXPECT_FLOAT_EQ(g->lights[4]->radius, 2 * g->lights[0]->radius);
    EXPECT_FLOAT_EQ(g->lights[0]->color[1], 0.5f);
    NextFrame();
    g->Animate(0.5f);
    // Taken after Animate, since the lights have to follow the moved particle and not the point
    // where it was born.
    const gvector p = g->m_pinfo[0].position;
    float m[9];
    QuaternionToMatrix3x3(m, g->m_pinfo[0].orientation);
    // The first two rows of the orientation stand at right angles to the direction of flight, the
    // third row. The lights sit at plus and minus the size, 3, along each of them.
    const gvector expected[4] = {p + gvector(m[0], m[1], m[2]) * 3, p - gvector(m[0], m[1], m[2]) * 3,
                                 p + gvector(m[3], m[4], m[5]) * 3, p - gvector(m[3], m[4], m[5]) * 3};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(Length(g->lights[k]->position - expected[k]), 0, 1e-5f) << k;
        // Size 3 x LightScale 2 x 6 = 36, the same rule as for the sprite lights.
        EXPECT_FLOAT_EQ(g->lights[k]->range, 36);
        EXPECT_FLOAT_EQ(g->lights[k]->attenuation[1], 2.0f / 36);
        EXPECT_FLOAT_EQ(g->lights[k]->attenuation[2], 1.0f / (36 * 36));
    }
    // growth past a block keeps four lights per slot
    for (int i = 0; i < 300; i++)
        g->AddParticle({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 1, 0);
    EXPECT_EQ(PostedLights(g), before + 4 * 302);
    // Particles are not advanced in the frame of their birth, so without a new frame the 300 just
    // added would survive the step of 10 seconds.
    NextFrame();
    g->Animate(10);  // every particle dies
    EXPECT_EQ(g->GetCount(), 0);
    EXPECT_EQ(PostedLights(g), before);
}

TEST_F(SolidGroupTest, PlanesAreRotatedAndScaled)
{
    auto* g = Group<FXPlaneParticles>("Sheet");
    g->AddParticle({0, 0, 3}, {1, 0, 0}, {0, 0, 0}, 0.5f, 0);
    g->Render(gl, 1);
    ASSERT_EQ(gl->drawn.size(), 1u);
    EXPECT_EQ(gl->drawn[0].numitems, g_fxParticleMeshes->plane->numitems);
    ASSERT_EQ(gl->scales.size(), 1u);
    // SizeInitial 4 x particle scale 0.5 = 2, the same on all three axes.
    EXPECT_EQ(gl->scales[0], gvector(2, 2, 2));
}

TEST_F(SolidGroupTest, StreaksRunFromTheBirthPointToTheCurrentPoint)
{
    auto* g = Group<FXTextureLineParticles>("Streak");
    ASSERT_NE(g->line, nullptr);
    g->AddParticle({1, 0, 0}, {0, 2, 0}, {0, 0, 0}, 1, 0);
    NextFrame();
    g->Animate(0.5f);
    // The birth point stays where the particle was added while the current point moves on by 2 x
    // 0.5 = 1 along y.
    EXPECT_EQ(g->m_pinfo[0].birth, gvector(1, 0, 0));
    EXPECT_EQ(g->m_pinfo[0].current, gvector(1, 1, 0));
    g->Render(gl, 1);
    EXPECT_EQ(g->line->GetPoint(0), gvector(1, 0, 0));
    EXPECT_EQ(g->line->GetPoint(1), gvector(1, 1, 0));
    // width: size (0.5 x record scale 2) x record scale again
    EXPECT_FLOAT_EQ(g->line->m_width, 2);
    NextFrame();
    // Brings the age to 2.5, past the lifetime of 2.
    g->Animate(2);
    EXPECT_EQ(g->GetCount(), 0);
}

TEST_F(SolidGroupTest, MeshObjectsStartAtScaleZeroAndTumbleUntilTheyDie)
{
    auto* g = Group<FXMeshObjectParticles>("Debris");
    g->AddParticle({5, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, 0);
    ASSERT_EQ(g->GetCount(), 1);
    ZRMeshObject* o = g->m_pinfo[0].object;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_post, 0);
    // The object is posted at once but has no size until the first Animate in a later frame sets
    // its scale.
    EXPECT_EQ(o->scale, gvector(0, 0, 0));
    EXPECT_TRUE(o->flags & 4);
    g->Animate(0.1f);  // the frame of its birth
    EXPECT_EQ(o->scale, gvector(0, 0, 0));
    NextFrame();
    g->Animate(0.1f);
    EXPECT_FLOAT_EQ(o->scale.x, 2);
    // One step of 0.1 at speed 1 from x = 5. The scale above is SizeInitial 2 x particle scale 1.
    EXPECT_NEAR(o->position.x, 5.1f, 1e-5f);
    NextFrame();
    g->Animate(5);
    EXPECT_EQ(g->GetCount(), 0);
    // without a list or with an empty one the particle is skipped
    auto* none = Group<FXMeshObjectParticles>("NoList");
    // The group itself is made even though its list does not exist; it is AddParticle that adds
    // nothing.
    none->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    EXPECT_EQ(none->GetCount(), 0);
    auto* empty = Group<FXMeshObjectParticles>("EmptyList");
    empty->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    EXPECT_EQ(empty->GetCount(), 0);
}

TEST_F(SolidGroupTest, ACarriedEmitterFeedsItsGroupAndGoesWhenItFinishes)
{
    auto* g = Group<FXEmitterParticles>("Carriers");
    // The group is shared, so this is the same Sparks group that the carried Burst emitter feeds
    // through its PGroup key.
    auto* sparks = Group<FXSpriteParticles>("Sparks");
    g->AddParticle({0, 0, 0}, {0, 0, 10}, {0, 0, 0}, 1, 0);
    ASSERT_EQ(g->GetCount(), 1);
    int frames = 0;
    // The limit of 100 frames makes an emitter that does not finish fail the test instead of
    // hanging it.
    while (g->GetCount() > 0 && frames < 100) {
        // The clock and the Animate step move by the same 0.1 seconds. Burst lasts 0.5 seconds, so
        // a handful of frames should be enough.
        NextFrame(100);
        g->Animate(0.1f);
        frames++;
    }
    EXPECT_EQ(g->GetCount(), 0);
    EXPECT_LT(frames, 20);  // long before its FinalTime of 10 seconds
    EXPECT_GT(sparks->GetCount(), 0);
    // a list row naming no item skips the particle; a name of nothing adds none
    auto* list = Group<FXEmitterParticles>("FromList");
    for (int i = 0; i < 40; i++)
        list->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    // A Burst row adds a particle and a NoSuchEmitter row adds none, so a count strictly between 0
    // and 40 shows that both rows came up. The fixture's fixed random seed makes chance picks
    // repeat from run to run.
    EXPECT_GT(list->GetCount(), 0);
    EXPECT_LT(list->GetCount(), 40);
    auto* nameless = Group<FXEmitterParticles>("Nameless");
    nameless->AddParticle({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0);
    EXPECT_EQ(nameless->GetCount(), 0);
}

TEST_F(SolidGroupTest, ClearOfEveryKindLeavesNothingPosted)
{
    const char* names[] = {"Ball", "LitTube", "Sheet", "Streak", "Debris", "Carriers"};
    for (const char* name : names) {
        FXParticleGroup* g = manager->GetParticleGroup(Item(name));
        for (int i = 0; i < 3; i++)
            g->AddParticle({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 1, 0);
    }
    // Checks that the objects are posted before the clear, so that the clear has something to take
    // away.
    auto* debris = Group<FXMeshObjectParticles>("Debris");
    for (int i = 0; i < debris->GetCount(); i++)
        EXPECT_EQ(debris->m_pinfo[i].object->m_post, 0);
    manager->ClearParticleGroups();
    EXPECT_EQ(PostedLights(Group<FXCylinderParticles>("LitTube")), 0);
    EXPECT_EQ(Group<FXSphereParticles>("Ball")->GetCount(), 0);
    EXPECT_EQ(Group<FXCylinderParticles>("LitTube")->GetCount(), 0);
    EXPECT_EQ(Group<FXPlaneParticles>("Sheet")->GetCount(), 0);
    EXPECT_EQ(Group<FXTextureLineParticles>("Streak")->GetCount(), 0);
    EXPECT_EQ(debris->GetCount(), 0);
    EXPECT_EQ(Group<FXEmitterParticles>("Carriers")->GetCount(), 0);
    gl->drawn.clear();
    // Rendering the emptied groups must leave the recorder empty, which shows that no old record
    // is still drawn.
    for (const char* name : names)
        manager->GetParticleGroup(Item(name))->Render(gl, 1);
    EXPECT_TRUE(gl->drawn.empty());
}
}  // namespace
