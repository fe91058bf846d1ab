/*
 * Checks the shared objects the particle code keeps behind global pointers, and the starting state
 * of an effect database. Each global test runs the same cycle: create, inspect through the global,
 * destroy, then expect a null pointer. The tests share these globals within one process, so each
 * must destroy what it creates or the next would start from a leftover object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zr/fx/fxinfo.h"
#include "zr/fx/fxparticles.h"

TEST(FXParticles, SpriteBatchIsOneIndexedTriangleBufferOf512Vertices)
{
    CreateParticleSpriteBatch();
    ParticleSpriteBatch* batch = g_particleSpriteBatch;
    ASSERT_NE(batch, nullptr);
    CreateParticleSpriteBatch();  // a second call keeps the batch
    EXPECT_EQ(g_particleSpriteBatch, batch);
    EXPECT_EQ(batch->capacity, 512);
    EXPECT_EQ(batch->primitive.type, ZRPRIM_TRIANGLES);
    // Storage for all 512 vertices exists from the start, while the counts in use begin at zero.
    EXPECT_EQ(batch->primitive.numitems, 0);
    EXPECT_EQ(batch->primitive.data.trianglearray.numindices, 0);
    EXPECT_EQ(batch->primitive.normals, nullptr);
    ASSERT_NE(batch->primitive.positions, nullptr);
    ASSERT_NE(batch->primitive.colors, nullptr);
    ASSERT_NE(batch->primitive.texcoords, nullptr);
    ASSERT_NE(batch->primitive.indices, nullptr);
    // The whole of every array is writable (the sanitizer build checks the bounds).
    batch->primitive.positions[512 * 3 - 1] = 1.0f;
    batch->primitive.colors[512 * 4 - 1] = 1.0f;
    batch->primitive.texcoords[512 * 2 - 1] = 1.0f;
    // The 768 indices match 128 four-vertex quads (512 / 4) at six indices each; 511 is the
    // highest vertex number they may hold.
    batch->primitive.indices[767] = 511;
    DestroyParticleSpriteBatch();
    EXPECT_EQ(g_particleSpriteBatch, nullptr);
    DestroyParticleSpriteBatch();  // nothing when there is none
}

TEST(FXParticles, MeshesAndNameMapAreCreatedOnceAndReleased)
{
    CreateFXParticleMeshes();
    FXParticleMeshes* meshes = g_fxParticleMeshes;
    ASSERT_NE(meshes, nullptr);
    for (const float* radii : meshes->coneRadii) {
        EXPECT_EQ(radii[0], 1.0f);
        EXPECT_EQ(radii[1], 1.0f);
    }
    CreateFXParticleMeshes();
    EXPECT_EQ(g_fxParticleMeshes, meshes);
    // Detail levels 0 to 3: unit spheres with texture coordinates and no normals, two-sided
    // cones and cylinders of height 1 along z, one two-sided unit plane in x-y.
    const int spheres[4][2] = {{14, 18}, {10, 14}, {8, 10}, {6, 8}};
    const int cones[4] = {24, 18, 12, 8}, cylinders[4] = {32, 24, 16, 10};
    for (int i = 0; i < 4; i++) {
        const ZRPrimitive* s = meshes->spheres[i];
        ASSERT_NE(s, nullptr);
        // A grid of rings and segments with both edges counted: level 0 gives 15 * 19 = 285
        // vertices.
        EXPECT_EQ(s->numitems, (spheres[i][0] + 1) * (spheres[i][1] + 1)) << i;
        EXPECT_NE(s->texcoords, nullptr);
        EXPECT_EQ(s->normals, nullptr);
        EXPECT_NEAR(s->positions[0] * s->positions[0] + s->positions[1] * s->positions[1] +
                        s->positions[2] * s->positions[2],
                    1, 1e-5);
        const ZRPrimitive* c = meshes->cones[i];
        ASSERT_NE(c, nullptr);
        // Two ends times two sides for each of the segments + 1 columns, so 24 segments give 4 *
        // 25 = 100.
        EXPECT_EQ(c->numitems, 4 * (cones[i] + 1)) << i;  // both sides
        EXPECT_FLOAT_EQ(c->positions[2], 1);               // the first ring at height 1
        // Element 5 is the z of the second vertex, so the vertices alternate between the two ends
        // instead of finishing one ring first.
        EXPECT_FLOAT_EQ(c->positions[5], 0);
        const ZRPrimitive* y = meshes->cylinders[i];
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->numitems, 4 * (cylinders[i] + 1)) << i;
        EXPECT_EQ(y->normals, nullptr);
    }
    const ZRPrimitive* plane = meshes->plane;
    ASSERT_NE(plane, nullptr);
    // Four corners for each of the two sides.
    ASSERT_EQ(plane->numitems, 8);
    EXPECT_EQ(plane->normals, nullptr);
    for (int v = 0; v < 8; v++) {
        EXPECT_FLOAT_EQ(std::fabs(plane->positions[3 * v]), 0.5f);
        EXPECT_FLOAT_EQ(std::fabs(plane->positions[3 * v + 1]), 0.5f);
        EXPECT_FLOAT_EQ(plane->positions[3 * v + 2], 0);
    }
    DestroyFXParticleMeshes();
    EXPECT_EQ(g_fxParticleMeshes, nullptr);

    CreateFXNameMap();
    ASSERT_NE(g_fxNameMap, nullptr);
    EXPECT_TRUE(g_fxNameMap->empty());
    DestroyFXNameMap();
    EXPECT_EQ(g_fxNameMap, nullptr);
}

TEST(FXInfoDatabase, StartsEmptyAndClears)
{
    FXInfoDatabase db;
    EXPECT_EQ(db.GetEntryCount(), 0u);
    // Clearing must also work on a database that never loaded anything.
    db.Clear();
    EXPECT_EQ(db.GetEntryCount(), 0u);
}
