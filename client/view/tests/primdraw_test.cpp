// Immediate-mode drawing: the shared primitive and material that each call hands the renderer.
#include <gtest/gtest.h>

#include <vector>

#include "client/view/primdraw.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// What the renderer was given at one RenderPrimitive.
struct Drawn {
    ZRMaterial* set;       // the material of the SetMaterial before it
    ZRMaterial material;   // a copy of that material then
    ZRPrimitive prim;      // a copy of the primitive
    std::vector<float> v;  // its vertices then
};

class PrimRenderer : public RecordingRenderer {
public:
    PrimRenderer() : RecordingRenderer(nullptr, nullptr) {}
    int SetMaterial(ZRMaterial* m) override
    {
        last = m;
        return 0;
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned instances) override
    {
        EXPECT_EQ(instances, 1u);
        drawn.push_back({last, *last, *p, std::vector<float>(p->positions, p->positions + p->numitems * 3)});
    }
    ZRMaterial* last = nullptr;
    std::vector<Drawn> drawn;
};

}  // namespace

TEST(PrimDraw, EachShapeFillsTheSharedPrimitive)
{
    PrimRenderer gl;
    PrimSetColor(gcolor(1, 1, 1, 1));
    PrimDraw3DLine({1, 2, 3}, {4, 5, 6}, &gl);
    PrimDrawTriangle(&gl, 10, 20, 30, 40, 50, 60);
    PrimDrawBox(&gl, 100, 200, 50, 20);  // reversed corners keep the listed order
    PrimDrawLine(&gl, 7, 8, 9, 10);
    ASSERT_EQ(gl.drawn.size(), 4u);
    struct Want {
        int type, flags, numitems;
        std::vector<float> v;
        bool texcoords;
    };
    const Want want[] = {
        {2, 0, 2, {1, 2, 3, 4, 5, 6}, false},
        // The 2-D calls write x and y only: z keeps what the 3-D line left.
        {5, 0x40, 3, {10, 20, 3, 30, 40, 6, 50, 60, 0}, true},
        {4, 0x40, 4, {100, 200, 3, 50, 200, 6, 50, 20, 0, 100, 20, 0}, true},
        {2, 0x40, 2, {7, 8, 3, 9, 10, 6}, true},  // lines write no texture coordinates
    };
    for (size_t i = 0; i < 4; i++) {
        const Drawn& d = gl.drawn[i];
        EXPECT_EQ(d.set, PrimDrawMaterial()) << i;
        EXPECT_EQ(d.prim.material, PrimDrawMaterial()) << i;
        EXPECT_EQ(d.prim.type, want[i].type) << i;
        EXPECT_EQ(d.prim.flags, want[i].flags) << i;
        EXPECT_EQ(d.prim.numitems, want[i].numitems) << i;
        EXPECT_EQ(d.prim.colors, nullptr) << i;
        EXPECT_EQ(d.v, want[i].v) << i;
        if (want[i].type != 2) {
            ASSERT_NE(d.prim.texcoords, nullptr);
            for (int k = 0; k < 8; k++)
                EXPECT_EQ(d.prim.texcoords[k], 0.0f);
            EXPECT_EQ(d.prim.normals, nullptr);
        }
    }
    EXPECT_EQ(PrimDrawMaterial()->fragmenteffect, nullptr);
    EXPECT_EQ(PrimDrawMaterial()->textures[0], nullptr);
}

TEST(PrimDraw, TheColourHoldsUntilChangedAndBlendsBelowFullAlpha)
{
    PrimRenderer gl;
    PrimSetColor(gcolor(0.2f, 0.4f, 0.6f, 0.5f));
    PrimDrawBox(&gl, 0, 0, 1, 1);
    PrimDraw3DLine({0, 0, 0}, {1, 1, 1}, &gl);
    PrimDrawTriangle(&gl, 0, 0, 1, 0, 0, 1);
    PrimSetColor(gcolor(1, 0, 0, 1));
    PrimDrawLine(&gl, 0, 0, 1, 1);
    ASSERT_EQ(gl.drawn.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(gl.drawn[i].material.diffuse, gcolor(0.2f, 0.4f, 0.6f, 0.5f));
        EXPECT_EQ(gl.drawn[i].material.flags, 45u);
    }
    EXPECT_EQ(gl.drawn[3].material.diffuse, gcolor(1, 0, 0, 1));
    EXPECT_EQ(gl.drawn[3].material.flags, 12u);
}
