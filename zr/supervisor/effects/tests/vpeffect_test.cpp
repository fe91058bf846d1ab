// The vertex effects of materials over a program that declares a chosen set of parameters
// (with array sizes) and records what is set, and a renderer with set matrices and lights.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zr/math/matrix.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/effects/tests/effecttestutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// The 16 floats in memory order, the form in which SetMatrix records a matrix.
std::vector<float> Flat(const zrmatrix& m) { return std::vector<float>(&m[0][0], &m[0][0] + 16); }

// A size mismatch ends only this helper; the calling test goes on.
void ExpectNear(const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_NEAR(a[i], b[i], 1e-5) << i;
}

// A vertex effect bound to its own program. The destructor does not unbind, so a test that counts
// freed handles calls UnbindParameters itself.
struct Bound {
    DeclaringProgram* prog;
    ZRVPEffect effect{0x112};
    explicit Bound(std::vector<std::string> names) : prog(new DeclaringProgram(std::move(names)))
    {
        effect.program = prog;
        effect.BindParameters(nullptr);
    }
    ~Bound()
    {
        // Cleared first, because the effect is destroyed after this body, when the program is
        // already deleted.
        effect.program = nullptr;
        delete prog;
    }
};

}  // namespace

// A size of 15 matches nothing, and of the sizes 2 and 4 the smaller is taken. When
// ModelView_matrix is declared there is a single instance: an array of 32 is still bound, but the
// array of 16 that gives 16 instances in the first case is not.
TEST(VPEffect, InstancingFoundOnlyAtTheExactArraySize)
{
    struct Case {
        std::vector<std::string> names;
        int instances;
        bool array;
    } cases[] = {
        {{"Model_matrix_array[16]", "ModelInverseTranspose_matrix_array[16]"}, 16, true},
        {{"Model_matrix_array[15]"}, 1, false},
        {{"ModelView_matrix", "Model_matrix_array[32]"}, 1, true},
        {{"ModelView_matrix", "Model_matrix_array[16]"}, 1, false},
        {{"Model_matrix_array[2]", "Model_matrix_array[4]"}, 2, true},
        {{}, 1, false},
    };
    for (const Case& c : cases) {
        Bound b(c.names);
        SCOPED_TRACE(c.names.empty() ? "none" : c.names.back());
        EXPECT_EQ(b.effect.numinstances, c.instances);
        EXPECT_EQ(b.effect.Has(ZRBaseVPEffect::MODEL_ARRAY), c.array);
    }
}

TEST(VPEffect, ValuesOfAFirstDrawAndOfFurtherInstances)
{
    MatrixRenderer gl;
    // The arrays of 8 select eight instances; the other names are single values that a first draw
    // has to set.
    Bound b({"Model_matrix_array[8]", "ModelInverseTranspose_matrix_array[8]", "ModelViewProj_matrix_Right",
             "View_matrix", "Proj_matrix", "diffuseMaterial", "illumMaterial", "specularMaterial",
             "light0VecV", "light0VecW", "light0color", "light1VecW", "light1color", "ambientcolor",
             "eyePosW", "eyePosO", "fogcolor", "stereoInfo", "time"});
    ASSERT_EQ(b.effect.numinstances, 8);
    EXPECT_TRUE(b.effect.Has(ZRBaseVPEffect::LIGHT0VEC));  // "light0VecV" in the handle of "light0Vec"

    ZRMaterial mat;
    mat.diffuse = {0.5f, 0.25f, 1.0f, 0.75f};
    // At exactly 1.0 the diffuse colour moves to the illumination parameter and the diffuse one
    // becomes black with alpha 1.
    mat.illumination = 1.0f;
    mat.specular = {0.2f, 0.3f, 0.4f, 1.0f};
    mat.specularpower = 40;
    b.effect.Apply(&gl, &mat, 0);
    auto one = [&](const char* n) {
        const auto s = b.prog->Find(n);
        EXPECT_EQ(s.size(), 1u) << n;
        return s.empty() ? std::vector<float>() : s[0]->v;
    };
    ExpectNear(one("Model_matrix_array[8]"), Flat(gl.model));
    // The expected normal matrix is the inverse of the model matrix, then transposed.
    zrmatrix inv, it;
    InvertMatrix(inv, gl.model);
    TransposeMatrix(it, inv);
    ExpectNear(one("ModelInverseTranspose_matrix_array[8]"), Flat(it));
    zrmatrix pv, mvp;
    // Projection times view first, then times model, so a vertex passes through the model matrix
    // first.
    multmat(gl.proj, gl.view, pv);
    multmat(pv, gl.model, mvp);
    ExpectNear(one("ModelViewProj_matrix_Right"), Flat(mvp));
    ExpectNear(one("View_matrix"), Flat(gl.view));
    ExpectNear(one("diffuseMaterial"), {0, 0, 0, 1});  // illumination exactly 1.0
    ExpectNear(one("illumMaterial"), {0.5f, 0.25f, 1.0f});
    // The vertex effect sends the specular power unscaled in the fourth value, unlike the fragment
    // effect with its division by 128.
    ExpectNear(one("specularMaterial"), {0.2f, 0.3f, 0.4f, 40});
    EXPECT_EQ(mat.specular.a, 1.0f);  // put back
    ExpectNear(one("light0VecW"), {0, 1, 0});  // no renderer light
    ExpectNear(one("light0color"), {0, 0, 0});
    gvector v;
    // The view-space vector is the default light direction (0, 1, 0) taken through the view
    // matrix.
    multmat2(gl.view, gvector{0, 1, 0}, v);
    ExpectNear(one("light0VecV"), {v.x, v.y, v.z});
    ExpectNear(one("ambientcolor"), {0.1f, 0.2f, 0.3f});
    ExpectNear(one("eyePosW"), {7, 8, 9});
    // The eye at (7, 8, 9) minus the model's translation (5, -2, 1) is (2, 10, 8); that difference
    // is then taken into object space.
    multmat2r(gl.model, gvector{2, 10, 8}, v);
    ExpectNear(one("eyePosO"), {v.x, v.y, v.z});
    ExpectNear(one("fogcolor"), {0.4f, 0.5f, 0.6f, 1.0f});
    ExpectNear(one("stereoInfo"), {0, 1});
    // Read before the records are cleared, as the starting point for the later comparison.
    const float t0 = one("time")[0];

    // a further instance sets only its elements of the two arrays
    b.prog->sets.clear();
    b.effect.Apply(&gl, &mat, 3);
    ASSERT_EQ(b.prog->sets.size(), 2u);
    EXPECT_EQ(b.prog->sets[0].element, 3);
    EXPECT_EQ(b.prog->sets[1].element, 3);

    // a light of the renderer; stereo on; the time goes on growing
    ZRLight light;
    light.position = {3, 0, 4};
    light.color[0] = 0.9f;
    // The renderer only borrows the light; with it set, the default direction and the black colour
    // give way to the light's own values.
    gl.light0 = &light;
    gl.stereo = 1;
    mat.illumination = 0.5f;
    b.prog->sets.clear();
    b.effect.Apply(&gl, &mat, 0);
    ExpectNear(one("light0VecW"), {3, 0, 4});
    EXPECT_FLOAT_EQ(one("light0color")[0], 0.9f);
    // Below an illumination of 1.0 the diffuse colour is sent unchanged, alpha included.
    ExpectNear(one("diffuseMaterial"), {0.5f, 0.25f, 1.0f, 0.75f});
    ExpectNear(one("stereoInfo"), {0.5f, 0.5f});
    // The time grew by one step of 0.001 in total, although an Apply for instance 3 lies between
    // the two first draws.
    EXPECT_NEAR(one("time")[0], t0 + 0.001f, 1e-6);
    b.effect.UnbindParameters(&gl);
    EXPECT_EQ(b.effect.parammask, 0u);
    // Unbinding releases the whole handle table, including handles whose names the program does
    // not declare.
    EXPECT_EQ(b.prog->freed, ZRBaseVPEffect::kHandles);
}

// A count left from earlier must not survive a binding without a program: 7 goes back to 1. With
// an empty parameter mask, Apply may be given a null material.
TEST(VPEffect, WithoutAProgramNothingIsBoundOrSet)
{
    MatrixRenderer gl;
    ZRdot3Effect e(0x140312);
    e.numinstances = 7;
    e.BindParameters(&gl);
    EXPECT_EQ(e.numinstances, 1);
    EXPECT_EQ(e.parammask, 0u);
    e.Apply(&gl, nullptr, 0);  // nothing to set, nothing read
}

namespace {

// Vertex and index buffers in memory, with what they were made with.
class MemoryVB : public ZRGLVB {
public:
    MemoryVB(unsigned count, unsigned stride, unsigned format) : fvf(format), bytes(size_t(count) * stride) {}
    unsigned GetFVF() override { return fvf; }
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    // A refused or out-of-range lock returns 0 and leaves the output pointer untouched.
    int Lock(unsigned offset, unsigned n, void** out, unsigned) override
    {
        if (refuse || offset + n > bytes.size())
            return 0;
        *out = bytes.data() + offset;
        return 1;
    }
    // Counts the calls, so a test can check that a successful lock was followed by exactly one
    // unlock. The result is nonzero, as for success.
    int Unlock() override { return ++unlocks; }
    unsigned GetID() const override { return 1; }
    const float* Floats() const { return reinterpret_cast<const float*>(bytes.data()); }
    unsigned fvf;
    std::vector<unsigned char> bytes;
    bool refuse = false;
    int unlocks = 0;
};

class MemoryIB : public ZRGLIB {
public:
    // The size is in bytes, not in indices.
    explicit MemoryIB(unsigned n) : bytes(n) {}
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    int Lock(unsigned offset, unsigned n, void** out, unsigned) override
    {
        if (offset + n > bytes.size())
            return 0;
        *out = bytes.data() + offset;
        return 1;
    }
    int Unlock() override { return 1; }
    unsigned GetID() const override { return 2; }
    std::vector<unsigned char> bytes;
};

// Owns the buffers it hands out. They are held by unique_ptr, so the raw pointers stored in a
// primitive's entry stay valid while the vectors grow.
class BufferRenderer : public MatrixRenderer {
public:
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned) override
    {
        vbs.push_back(std::make_unique<MemoryVB>(count, stride, fvf));
        // The flag is copied when the buffer is made, so refuseLocks has to be set before
        // CreateBuffers is called.
        vbs.back()->refuse = refuseLocks;
        strides.push_back(stride);
        return vbs.back().get();
    }
    ZRGLIB* CreateIndexBuffer(unsigned bytes, unsigned, unsigned) override
    {
        ibs.push_back(std::make_unique<MemoryIB>(bytes));
        return ibs.back().get();
    }
    std::vector<std::unique_ptr<MemoryVB>> vbs;
    std::vector<std::unique_ptr<MemoryIB>> ibs;
    std::vector<unsigned> strides;
    bool refuseLocks = false;
};

// A right triangle in the xy plane with texture coordinates equal to x and y, and a second
// texture set.
struct Triangle {
    float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // The sets lie one after the other, not interleaved: three pairs of set 0, then three pairs of
    // set 1.
    float uv[12] = {0, 0, 1, 0, 0, 1, 0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f};
    uint16_t idx[3] = {0, 1, 2};
    // The primitive points into the arrays of this same object, so the object must stay where it
    // was built.
    ZRPrimitive prim{};
    ZROPrimitive entry;
    explicit Triangle(uint8_t flags)
    {
        prim.type = 6;
        prim.flags = flags;
        prim.numitems = 3;
        prim.positions = pos;
        prim.normals = nrm;
        prim.texcoords = uv;
        prim.data.trianglearray.numindices = 3;
        prim.indices = idx;
        entry.primitive = &prim;
    }
};

}  // namespace

// A second texture pair (flag 0x20) adds 8 bytes to a vertex: 32 becomes 40. Tangent and bitangent
// add 24: 32 becomes 56, or 64 with both. The dot3 effect uses the tangent layout only when it has
// a program; without one it makes the plain layout.
TEST(VPEffect, MeshBuffersInTheLayoutOfTheProgram)
{
    struct Case {
        bool dot3;
        bool program;
        uint8_t flags;
        unsigned stride, fvf;
    } cases[] = {
        {false, true, 0, 32, 0x112},        {false, true, 0x20, 40, 0x212},
        {true, false, 0, 32, 0x112},        {true, false, 0x20, 40, 0x212},
        {true, true, 0, 56, 0x140312},      {true, true, 0x20, 64, 0x500412},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dot3 << c.program << int(c.flags));
        BufferRenderer r;
        Triangle t(c.flags);
        // Declares no parameters, since the layout depends only on whether a program is present.
        DeclaringProgram prog({});
        ZRVPEffect vp(0x112);
        ZRdot3Effect d3(0x140312);
        ZREffect& e = c.dot3 ? static_cast<ZREffect&>(d3) : vp;
        e.program = c.program ? &prog : nullptr;
        EXPECT_EQ(e.CreateBuffers(&r, &t.entry), 1);
        e.program = nullptr;
        ASSERT_EQ(r.vbs.size(), 1u);
        EXPECT_EQ(t.entry.vb, r.vbs[0].get());
        EXPECT_EQ(r.vbs[0]->fvf, c.fvf);
        EXPECT_EQ(r.strides[0], c.stride);
        // The vertex data is written under a single lock that is released again.
        EXPECT_EQ(r.vbs[0]->unlocks, 1);
        const float* v = r.vbs[0]->Floats();
        // Floats per vertex, so v[fl + k] is float k of vertex 1.
        const size_t fl = c.stride / 4;
        EXPECT_EQ(v[fl + 0], 1.0f);       // vertex 1: position x
        EXPECT_EQ(v[fl + 5], 1.0f);       // normal z
        EXPECT_EQ(v[fl + 6], 1.0f);       // texture set 0: u
        if (c.flags & 0x20) {
            EXPECT_EQ(v[fl + 8], 0.25f);  // texture set 1 follows numitems pairs later
            EXPECT_EQ(v[fl + 9], 0.25f);
        }
        if (c.stride >= 56) {
            // The tangent follows position, normal and texture pairs: 3 + 3 + 2 = float 8, or
            // float 10 with the second pair.
            const size_t tan = c.stride == 56 ? 8 : 10;
            for (size_t i = 0; i < 3; i++) {
                EXPECT_FLOAT_EQ(v[i * fl + tan + 0], 1.0f);  // tangent along x (u)
                EXPECT_FLOAT_EQ(v[i * fl + tan + 4], 1.0f);  // bitangent along y (v)
                EXPECT_FLOAT_EQ(v[i * fl + tan + 1], 0.0f);
            }
        }
        ASSERT_EQ(r.ibs.size(), 1u);
        EXPECT_EQ(t.entry.ib, r.ibs[0].get());
        // Three 16-bit indices.
        ASSERT_EQ(r.ibs[0]->bytes.size(), 6u);
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(r.ibs[0]->bytes.data())[2], 2);
    }

    // a lock that fails leaves the buffer made but unfilled, and the index buffer still comes
    BufferRenderer r;
    r.refuseLocks = true;
    Triangle t(0);
    ZRVPEffect vp(0x112);
    // The result is still 1 although no vertex was written. No unlock may follow the failed lock,
    // hence the count of 0.
    EXPECT_EQ(vp.CreateBuffers(&r, &t.entry), 1);
    EXPECT_EQ(r.vbs.at(0)->unlocks, 0);
    EXPECT_EQ(r.ibs.size(), 1u);
}

// The matrices of cascades 0, 1 and 3 are declared and that of 2 is left out, so each must be
// found by its own name and not by its position among the bound ones.
TEST(VPEffect, ViewToLightMatricesOfTheShadowPass)
{
    MatrixRenderer gl;
    Bound b({"View0ToLight_matrix", "View1ToLight_matrix", "View3ToLight_matrix"});
    ZRCascadeSet set;
    for (int k = 0; k < 4; k++) {
        identitymat(set.matrices[k]);
        // Gives each matrix a different x translation, 1 to 4, so that a wrong cascade is noticed.
        set.matrices[k][0][3] = float(k + 1);
    }
    const ZRShadowState saved = g_shadowState;
    g_shadowState.set = &set;
    b.effect.Apply(&gl, nullptr, 0);
    // The records are not cleared between the two draws, so a count of one per name shows that the
    // second draw sent nothing.
    g_shadowState.set = nullptr;
    b.effect.Apply(&gl, nullptr, 0);  // without a published set nothing is sent
    g_shadowState = saved;
    for (auto [name, k] : {std::pair{"View0ToLight_matrix", 0}, {"View1ToLight_matrix", 1}, {"View3ToLight_matrix", 3}}) {
        const auto s = b.prog->Find(name);
        ASSERT_EQ(s.size(), 1u) << name;
        ExpectNear(s[0]->v, Flat(set.matrices[k]));
    }
}

// The full-screen quad of the glow and lens-warp vertex effects: 24-byte vertices in layout
// 0x142 (position, white, first texture pair) and an empty index buffer for the strip.
TEST(QuadEffects, QuadBuffersHoldPositionWhiteAndTexturePair)
{
    // The corners in strip order, with v running against y: the bottom corners (y = -1) have v = 1
    // and the top ones v = 0.
    float pos[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    float uv[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    // Value-initialised, so the quad has no indices and no normals.
    ZRPrimitive quad{};
    quad.type = ZRPRIM_TRISTRIP;
    quad.numitems = 4;
    quad.positions = pos;
    quad.texcoords = uv;
    ZRGlowEffect glow;
    ZROculusRiftEffect lensWarp;
    for (ZREffect* e : {static_cast<ZREffect*>(&glow), static_cast<ZREffect*>(&lensWarp)}) {
        // A new renderer for each effect, so index 0 is the buffer this effect made.
        BufferRenderer r;
        ZROPrimitive entry;
        entry.primitive = &quad;
        EXPECT_EQ(e->CreateBuffers(&r, &entry), 1);
        ASSERT_EQ(r.vbs.size(), 1u);
        EXPECT_EQ(entry.vb, r.vbs[0].get());
        EXPECT_EQ(r.vbs[0]->fvf, 0x142u);
        EXPECT_EQ(r.strides[0], 24u);
        EXPECT_EQ(r.vbs[0]->unlocks, 1);
        const unsigned char* b = r.vbs[0]->bytes.data();
        for (int i = 0; i < 4; i++, b += 24) {
            float p[3], t[2];
            uint32_t colour = 0;
            // The vertex mixes floats and a packed colour, so each field is copied out at its byte
            // offset: position at 0, colour at 12, texture pair at 16, 24 bytes in all.
            std::memcpy(p, b, 12);
            std::memcpy(&colour, b + 12, 4);
            std::memcpy(t, b + 16, 8);
            EXPECT_EQ(p[0], pos[3 * i]) << i;
            EXPECT_EQ(p[1], pos[3 * i + 1]) << i;
            // The quad supplies no colours; the effect fills in white itself.
            EXPECT_EQ(colour, 0xFFFFFFFFu) << i;
            EXPECT_EQ(t[0], uv[2 * i]) << i;
            EXPECT_EQ(t[1], uv[2 * i + 1]) << i;
        }
        ASSERT_EQ(r.ibs.size(), 1u);
        // The index buffer is created even though it holds zero bytes, so the entry has both
        // buffers.
        EXPECT_TRUE(r.ibs[0]->bytes.empty());
    }
}
