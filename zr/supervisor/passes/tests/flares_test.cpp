// The flare collection: batches of 256 per material, immediate drawing for the background,
// the pass's drawing and emptying, the material references.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
// Keeps the count, material, first position and first size of every drawn primitive.
class FlareRenderer : public RecordingRenderer {
public:
    FlareRenderer() : RecordingRenderer(nullptr, nullptr) {}
    struct Draw {
        int count;
        ZRMaterial* material;
        float x, size, rotation;
        int type;
    };
    int SetMaterial(ZRMaterial* m) override
    {
        materials.push_back(m);
        return 1;
    }
    // Copies the values out at draw time instead of keeping the pointer, because the collection
    // empties and refills the same batch after drawing it. It reads item 0 of each array, so a
    // primitive must hold at least one flare.
    void RenderPrimitive(ZRPrimitive* p, unsigned) override
    {
        draws.push_back({p->numitems, p->material, p->positions[0], p->pointsizes[0], p->data.rotations[0], p->type});
    }
    std::vector<ZRMaterial*> materials;
    std::vector<Draw> draws;
};

class Flares : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_a = m_sup->GetMaterial("flare-a");
        m_b = m_sup->GetMaterial("flare-b");
    }
    // Flare i sits at x = first + i, so the x of a draw's first item tells which flare began it:
    // Add(m, 2, 10) gives x = 10 and 11.
    void Add(ZRMaterial* m, int n, float first = 0)
    {
        for (int i = 0; i < n; i++)
            m_flares.AddFlare(&m_gl, m, gvector(first + float(i), 0, 0), gcolor(1, 1, 1, 1), 2.0f, 0.5f);
    }
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ZRMaterial* m_a = nullptr;
    ZRMaterial* m_b = nullptr;
    // Declared after m_sup so that it is destroyed first, giving back its material references
    // while the supervisor that handed out the materials still exists.
    AllFlares m_flares;
    FlareRenderer m_gl;
};
}  // namespace

TEST_F(Flares, ThreeHundredFlaresDrawAsAFullBatchAndTheRest)
{
    ASSERT_NE(m_a, nullptr);
    // The supervisor's own references are already in this count, so the checks compare against it
    // rather than against a fixed number.
    const int refs = m_a->refcount;
    Add(m_a, 300);
    EXPECT_EQ(m_a->refcount, refs + 1);  // one reference per batch
    // Flare 257 finds the batch full, which draws the first 256 and leaves 300 - 256 = 44 for
    // Render.
    ASSERT_EQ(m_gl.draws.size(), 1u);
    EXPECT_EQ(m_gl.draws[0].count, 256);
    EXPECT_EQ(m_gl.draws[0].x, 0.0f);
    m_flares.Render(&m_gl, 0);
    ASSERT_EQ(m_gl.draws.size(), 2u);
    EXPECT_EQ(m_gl.draws[1].count, 44);
    EXPECT_EQ(m_gl.draws[1].x, 256.0f);  // the 257th flare starts the emptied batch
    EXPECT_EQ(m_gl.draws[1].type, ZRPRIM_TEXTUREDPOINTS);
    EXPECT_EQ(m_gl.materials, std::vector<ZRMaterial*>(2, m_a));

    // Emptied by the pass: an empty batch is not drawn, and lives on.
    m_flares.Animate(0.1f);
    m_flares.Render(&m_gl, 0);
    EXPECT_EQ(m_gl.draws.size(), 2u);
    EXPECT_EQ(m_flares.GetBatchCount(), 1u);
    // Exactly 256 stays in the batch until the pass.
    Add(m_a, 256);
    // Filling the batch does not draw it; only a further flare or the pass does.
    EXPECT_EQ(m_gl.draws.size(), 2u);
    EXPECT_EQ(m_flares.GetBatch(m_a)->numitems, 256);
}

TEST_F(Flares, OneBatchPerMaterialInAddressOrder)
{
    // Which material has the lower address can vary between runs, so the pair is sorted here.
    // Adding to the higher one first makes insertion order differ from the expected draw order.
    ZRMaterial* low = m_a < m_b ? m_a : m_b;
    ZRMaterial* high = m_a < m_b ? m_b : m_a;
    Add(high, 3);
    Add(low, 2);
    EXPECT_EQ(m_flares.GetBatchCount(), 2u);
    // The result is the batch's count including this flare: 2 + 1 = 3.
    EXPECT_EQ(m_flares.AddFlare(&m_gl, low, gvector(0, 0, 0), gcolor(1, 0, 0, 1), 4, 0), 3);
    m_flares.Render(&m_gl, 7);
    ASSERT_EQ(m_gl.draws.size(), 2u);
    EXPECT_EQ(m_gl.draws[0].material, low);
    EXPECT_EQ(m_gl.draws[0].count, 3);
    EXPECT_EQ(m_gl.draws[1].material, high);
    EXPECT_EQ(m_gl.draws[1].count, 3);
}

TEST_F(Flares, ImmediateModeDrawsAtOnceWithoutABatch)
{
    m_flares.m_immediate = 1;
    Add(m_a, 2, 10);
    ASSERT_EQ(m_gl.draws.size(), 2u);
    for (const auto& d : m_gl.draws) {
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.size, 2.0f);
        EXPECT_EQ(d.rotation, 0.5f);
    }
    EXPECT_EQ(m_gl.draws[1].x, 11.0f);
    EXPECT_EQ(m_flares.GetBatchCount(), 0u);
    // Back in batch mode, Render would draw anything the immediate flares had left behind.
    m_flares.m_immediate = 0;
    m_flares.Render(&m_gl, 0);
    EXPECT_EQ(m_gl.draws.size(), 2u);
}

TEST_F(Flares, TheCollectionGivesBackItsReferences)
{
    const int refs = m_a->refcount;
    {
        // The inner scope makes the destructor run before the final count is checked.
        AllFlares flares;
        // One flare stays in its batch, so no renderer is needed here.
        flares.AddFlare(nullptr, m_a, gvector(0, 0, 0), gcolor(1, 1, 1, 1), 1, 0);
        EXPECT_EQ(m_a->refcount, refs + 1);
        // Clone returns the same object and adds no owner, so the reference is given back once.
        EXPECT_EQ(flares.Clone(), &flares);
    }
    EXPECT_EQ(m_a->refcount, refs);
}
