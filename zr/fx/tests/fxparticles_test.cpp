#include <gtest/gtest.h>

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
    db.Clear();
    EXPECT_EQ(db.GetEntryCount(), 0u);
}
