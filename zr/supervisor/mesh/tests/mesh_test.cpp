// Meshes: entry filing, the driver buffers of their entries (formats, contents, release and
// remaking), material-spec parsing and material variants, and the mesh manager's buffer
// passes around a change of renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/scenetestutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

struct MemVB : ZRGLVB {
    MemVB(unsigned n, unsigned s, unsigned f) : data(size_t(n) * s), stride(s), fvf(f) {}
    unsigned GetFVF() override { return fvf; }
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    int Lock(unsigned, unsigned, void** out, unsigned) override { *out = data.data(); return 1; }
    int Unlock() override { return 1; }
    unsigned GetID() const override { return 0; }
    std::vector<uint8_t> data;
    unsigned stride, fvf;
};
struct MemIB : ZRGLIB {
    explicit MemIB(unsigned bytes) : data(bytes) {}
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    int Lock(unsigned, unsigned, void** out, unsigned) override { *out = data.data(); return 1; }
    int Unlock() override { return 1; }
    unsigned GetID() const override { return 0; }
    std::vector<uint8_t> data;
};

// Buffer destructions ('v', 'i') and display closes ('C') of every mesh renderer.
std::string g_events;

// A renderer that makes buffers in memory and notes the order of buffer and display calls.
class MeshRenderer : public SceneRenderer {
public:
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned fvf, unsigned) override
    {
        live++;
        return new MemVB(count, stride, fvf);
    }
    void DestroyVertexBuffer(ZRGLVB* b) override
    {
        live--;
        g_events.push_back('v');
        delete b;
    }
    ZRGLIB* CreateIndexBuffer(unsigned bytes, unsigned, unsigned) override
    {
        live++;
        return new MemIB(bytes);
    }
    void DestroyIndexBuffer(ZRGLIB* b) override
    {
        live--;
        g_events.push_back('i');
        delete b;
    }
    void CloseDisp() override { g_events.push_back('C'); }
    void GetRenderTargetSize(float& w, float& h) override
    {
        w = 800;
        h = 600;
    }
    int live = 0;
};

void* InstantiateMeshRenderer(void*) { return static_cast<ZRGL*>(new MeshRenderer); }
void DestroyMeshRenderer(void* d) { delete static_cast<ZRGL*>(d); }
DriverInfo g_meshDriverInfo = {"Mesh ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                               InstantiateMeshRenderer, DestroyMeshRenderer, nullptr};

// A primitive of four vertices with every array, owned by the mesh it is added to.
ZRPrimitive* Prim(uint8_t type, uint8_t flags, bool normals, bool texcoords, int numindices = 0)
{
    const bool triangles = type >= 4 && type <= 7;
    ZRPrimitive* p = NewPrimitive(int(type) | int(flags) << 8, 4, numindices, normals && triangles);
    if (!triangles)
        return p;  // points and lines: positions (and colours) only
    for (int i = 0; i < 12; i++)
        p->positions[i] = float(i);
    if (normals)
        for (int i = 0; i < 12; i++)
            p->normals[i] = 100.0f + float(i);
    if (!texcoords) {
        ZRfree(p->texcoords);
        p->texcoords = nullptr;
    } else if (flags & ZRPRIM_TWOTEXSETS) {
        ZRfree(p->texcoords);
        p->texcoords = static_cast<float*>(ZRmalloc(16 * sizeof(float)));
        for (int i = 0; i < 16; i++)
            p->texcoords[i] = 200.0f + float(i);
    } else {
        for (int i = 0; i < 8; i++)
            p->texcoords[i] = 200.0f + float(i);
    }
    for (int i = 0; i < numindices; i++)
        p->indices[i] = uint16_t(3 - i % 4);
    return p;
}

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static DriverInfo* records[] = {&g_meshDriverInfo, nullptr};
        sup.RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup.SetVideoDriver(&g_meshDriverInfo));
        gl = static_cast<MeshRenderer*>(sup.GetDirectVideoDriver());
        g_events.clear();
    }
    void TearDown() override { FreeAllMeshes(); }
    ZRSupervisor sup;
    MeshRenderer* gl = nullptr;
};

}  // namespace

TEST(MeshFormats, TableOfPrimitives)
{
    struct {
        uint8_t type, flags;
        bool normals, texcoords;
        unsigned fvf, stride;
    } cases[] = {
        {6, 0x20, true, true, 530, 40}, {6, 0, true, true, 274, 32}, {5, 0, true, true, 274, 32},
        {6, 0x20, false, true, 0, 0},   {6, 0, true, false, 0, 0},   {3, 0, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        ZRPrimitive* p = Prim(c.type, c.flags, c.normals, c.texcoords);
        unsigned stride = 99;
        EXPECT_EQ(ZRMeshBufferFormat(p, &stride), c.fvf) << int(c.type) << " " << int(c.flags);
        EXPECT_EQ(stride, c.stride);
        p->FreeData();
        ZRfree(p);
    }
}

TEST(MaterialSpecs, Parsing)
{
    struct {
        const char* spec;
        bool astc;
        const char* suffix;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {"glow", false, "glow", {}},
        {"red;Color=\"1 0 0\";Techniques=\"t2\";", false, "red", {{"Color", "1 0 0"}, {"Techniques", "t2"}}},
        {"x;A=\"1\"B=\"2\"", false, "x", {{"A", "1"}, {"", "2"}}},  // the separator is skipped unread
        {"x;A=\"1\";B=\"unclosed", false, "x", {{"A", "1"}}},
        {"x;Tex=\"a.dds b.dds\"", true, "x", {{"Tex", "a.astc b.dds"}}},
        {"x;Tex=\"a.dds\"", false, "x", {{"Tex", "a.dds"}}},
        {"x;novalue", false, "x", {}},
        {"x;K=", false, "x", {}},
        {";K=\"v\"", false, "", {{"K", "v"}}},
    };
    for (const auto& c : cases) {
        ZRMaterialSpec s;
        ParseMaterialSpec(c.spec, c.astc, s);
        EXPECT_EQ(s.suffix, c.suffix) << c.spec;
        EXPECT_EQ(s.pairs, c.pairs) << c.spec;
    }
}

TEST_F(MeshTest, EntriesBuffersAndRelease)
{
    auto* mesh = new ZRMesh;
    ZRPrimitive* lit = Prim(6, 0x20, true, true, 6);
    lit->material = sup.GetMaterial("opaque");
    ZRPrimitive* glass = Prim(5, 0, true, true);
    glass->material = sup.GetMaterial("glass");
    glass->material->flags = 1;
    ZRPrimitive* lines = Prim(3, 0, false, false);
    lines->material = sup.GetMaterial("opaque");
    mesh->AddPrimitive(lit, nullptr, nullptr, nullptr, nullptr);
    mesh->AddPrimitive(glass, nullptr, nullptr, nullptr, nullptr);
    mesh->AddPrimitive(lines, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(mesh->m_opaque.size(), 2u);
    ASSERT_EQ(mesh->m_translucent.size(), 1u);
    EXPECT_EQ(mesh->m_translucent[0]->primitive, glass);

    mesh->CreateBuffers();
    ZROPrimitive* e = mesh->m_opaque[0];
    ASSERT_NE(e->vb, nullptr);
    ASSERT_NE(e->ib, nullptr);
    auto* vb = static_cast<MemVB*>(e->vb);
    EXPECT_EQ(vb->fvf, 530u);
    // Vertex 1: position, normal, first and second texture coordinates.
    const float* v1 = reinterpret_cast<const float*>(vb->data.data() + 40);
    EXPECT_EQ(v1[0], 3.0f);
    EXPECT_EQ(v1[3], 103.0f);
    EXPECT_EQ(v1[6], 202.0f);
    EXPECT_EQ(v1[8], 210.0f);
    EXPECT_EQ(std::memcmp(static_cast<MemIB*>(e->ib)->data.data(), lit->indices, 12), 0);
    EXPECT_NE(mesh->m_translucent[0]->vb, nullptr);
    EXPECT_EQ(mesh->m_translucent[0]->ib, nullptr);  // a strip has no indices
    EXPECT_EQ(mesh->m_opaque[1]->vb, nullptr);       // drawn from memory
    EXPECT_EQ(gl->live, 3);
    mesh->CreateBuffers();  // kept, not made twice
    EXPECT_EQ(gl->live, 3);

    mesh->ReleaseBuffers();
    EXPECT_EQ(gl->live, 0);
    EXPECT_EQ(e->vb, nullptr);
    mesh->CreateBuffers();
    EXPECT_EQ(gl->live, 3);
    EXPECT_EQ(mesh->Release(), 0);  // destroys buffers, frees the primitives, releases materials
    EXPECT_EQ(gl->live, 0);
}

TEST_F(MeshTest, MaterialVariantsAreSharedPerSuffix)
{
    auto* mesh = new ZRMesh;
    mesh->m_radius = 5;
    mesh->m_sqradius = 25;
    ZRPrimitive* p = Prim(6, 0, true, true, 3);
    p->material = sup.GetMaterial("hull");
    ZROPrimitive* original = mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    RegisterMesh(mesh, "hull");

    ZRMesh* a = mesh->ApplyMaterialSpec("glow");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, mesh);
    EXPECT_EQ(a->m_source, mesh);
    EXPECT_EQ(a->m_radius, 5.0f);
    EXPECT_EQ(a->GetRefCount(), 2);  // the caller's and the manager's
    ASSERT_EQ(a->m_opaque.size(), 1u);
    EXPECT_EQ(a->m_opaque[0]->source, original);
    EXPECT_EQ(a->m_opaque[0]->primitive->positions, p->positions);  // arrays shared
    // The same suffix gives the same variant; a variant of the variant names the base mesh.
    ZRMesh* b = mesh->ApplyMaterialSpec("glow;Glow=\"0.5\"");
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->GetRefCount(), 3);
    ZRMesh* c = a->ApplyMaterialSpec("glow");
    EXPECT_EQ(c, a);
    ZRMesh* d = a->ApplyMaterialSpec("red");
    EXPECT_EQ(d->m_opaque[0]->source, original);
    // A variant keeps no buffers of its own.
    mesh->CreateBuffers();
    a->CreateBuffers();
    EXPECT_EQ(a->m_opaque[0]->vb, nullptr);
    EXPECT_NE(original->vb, nullptr);
    a->Release();
    b->Release();
    c->Release();
    d->Release();
    UnregisterMesh("hull");
    mesh->Release();
}

TEST_F(MeshTest, ManagerPassesAndDriverSwitch)
{
    auto* mesh = new ZRMesh;
    ZRPrimitive* p = Prim(6, 0, true, true, 3);
    p->material = sup.GetMaterial("m");
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    RegisterMesh(mesh, "ship");
    CreateAllMeshBuffers();
    EXPECT_EQ(gl->live, 2);
    ReleaseAllMeshBuffers();
    EXPECT_EQ(gl->live, 0);
    EXPECT_EQ(g_events, "vi");
    CreateAllMeshBuffers();
    EXPECT_EQ(gl->live, 2);
    // Switching the renderer: the buffers go before the old display closes (this test
    // renderer offers no display mode, so the switch itself then fails).
    g_events.clear();
    static DriverInfo other = {"Other mesh ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                               InstantiateMeshRenderer, DestroyMeshRenderer, nullptr};
    static DriverInfo* records[] = {&g_meshDriverInfo, &other, nullptr};
    sup.RegisterDrivers(records, nullptr);
    sup.SetVideoDriver(&other);
    EXPECT_EQ(g_events.substr(0, 3), "viC");
    EXPECT_EQ(mesh->m_opaque[0]->vb, nullptr);
    EXPECT_EQ(mesh->m_opaque[0]->ib, nullptr);
}

// ---- mesh objects ----

#include "zr/supervisor/mesh/meshobject.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/supervisor/scene/renderbuckets.h"

namespace {

ZRMesh* MeshOfRadius(ZRSupervisor& sup, float r, const char* material, uint32_t flags = 0)
{
    auto* m = new ZRMesh;
    m->m_radius = r;
    m->m_sqradius = r * r;
    ZRPrimitive* p = Prim(6, 0, true, true, 3);
    p->material = sup.GetMaterial(material);
    p->material->flags = flags;
    m->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    return m;
}

class MeshObjectTest : public MeshTest {
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        sup.SetFOV(90);  // tan(fov / 2) = 1
        gvector eye{0, 0, 0}, dir{0, 0, 1}, up{0, 1, 0};
        sup.SetCamera(ZRGL_RenderEyeTypes(0), &eye, &dir, &up);
    }
    int BucketEntries() const
    {
        int n = 0;
        for (int b = 0; b < 3; b++)
            n += int(const_cast<ZRSupervisor&>(sup).GetRenderBucket(b).Size());
        return n;
    }
};

}  // namespace

TEST(MeshLOD, ChoiceAndMetric)
{
    const float two[2] = {1.0f, 0.02f};
    EXPECT_EQ(ZRChooseLODIndex(two, 2, 0.02f), 1);
    EXPECT_EQ(ZRChooseLODIndex(two, 2, 0.021f), 0);
    const float withlod1[2] = {1.0f, -1.0f};
    for (float m : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(ZRChooseLODIndex(withlod1, 2, m), 0);  // -1 is never chosen
    const float three[3] = {1.0f, -1.0f, 0.02f};
    EXPECT_EQ(ZRChooseLODIndex(three, 3, 0.01f), 2);
    EXPECT_EQ(ZRChooseLODIndex(three, 3, 0.5f), 0);
    EXPECT_FLOAT_EQ(ZRLODMetric(1, 50, 1, 0), 0.02f);
    EXPECT_FLOAT_EQ(ZRLODMetric(1, 50, 1, 1), 0.01f);
    EXPECT_EQ(ZRLODMetric(10, 1, 1, 0), 1.0f);  // clamped
}

TEST_F(MeshObjectTest, LevelOfDetailFrustumSubPixelAndBuckets)
{
    ZRMesh* main = MeshOfRadius(sup, 1, "main");
    ZRMesh* lod2 = MeshOfRadius(sup, 1, "lod2", 1);  // translucent: the third bucket
    ZRMeshObject obj(main, nullptr, lod2);
    ASSERT_EQ(obj.m_lods.size(), 2u);
    EXPECT_EQ(obj.m_lods.back().threshold, 0.02f);
    EXPECT_EQ(obj.radius, 1.0f);
    obj.Post(0);
    EXPECT_EQ(obj.m_handlevalid, 1);
    EXPECT_EQ(sup.GetMeshObjectList().Size(), 1u);

    // Metric R / D: 1/49.9 → main; 1/50 → lod2 (the bucket nodes move with it).
    obj.position = gvector(0, 0, 49.9f);
    obj.UpdateVisibility();
    EXPECT_EQ(obj.m_currentmesh, main);
    EXPECT_EQ(obj.m_lodvisible, 1);
    EXPECT_NEAR(obj.m_distancekey, 48.9f, 1e-3f);
    EXPECT_EQ(sup.GetRenderBucket(0).Size(), 1u);
    obj.position = gvector(0, 0, 50.0f);
    obj.UpdateVisibility();
    EXPECT_EQ(obj.m_currentmesh, lod2);
    EXPECT_EQ(sup.GetRenderBucket(0).Size(), 0u);
    EXPECT_EQ(sup.GetRenderBucket(2).Size(), 1u);
    EXPECT_EQ(obj.m_prims.size(), 1u);

    // Behind the camera: not visible, out of the buckets; back in front: filed again.
    obj.position = gvector(0, 0, -50);
    obj.UpdateVisibility();
    EXPECT_EQ(obj.m_lodvisible, 0);
    EXPECT_EQ(BucketEntries(), 0);
    obj.position = gvector(0, 0, 5);
    obj.UpdateVisibility();
    EXPECT_EQ(obj.m_currentmesh, main);
    EXPECT_EQ(BucketEntries(), 1);

    // Sub-pixel: k = D > H × R.
    float w = 0, h = 0;
    gl->GetRenderTargetSize(w, h);
    ASSERT_GT(h, 0.0f);
    obj.position = gvector(0, 0, h + 10);
    EXPECT_EQ(obj.ComputeLOD().second, 0.0f);
    obj.position = gvector(0, 0, h - 10);
    EXPECT_GT(obj.ComputeLOD().second, 0.0f);

    obj.Unpost(0);
    EXPECT_EQ(obj.m_handlevalid, 0);
    EXPECT_EQ(BucketEntries(), 0);
    EXPECT_EQ(sup.GetMeshObjectList().Size(), 0u);
}

// A fog volume is a mesh object posted with list 5 and shaped by its collision tree: posting it
// classes the posted mesh objects against the tree (deep inside 2, near the surface 1, outside
// 0), and the camera's class follows; a volume without a tree classes nothing.
TEST_F(MeshObjectTest, FogVolumesAreShapedByTheirCollisionTrees)
{
    auto box = MakeBoxTree(50, 50, 50);
    ZR3DObject plain;
    float alpha = -1;
    EXPECT_EQ(ZRMeshObjectFogVolumeShape(&plain, &alpha), nullptr);
    ZRMeshObject bare(MeshOfRadius(sup, 2, "bare"), nullptr, nullptr);
    EXPECT_EQ(ZRMeshObjectFogVolumeShape(&bare, &alpha), nullptr);
    EXPECT_EQ(alpha, -1.0f);

    struct Case {
        const char* name;
        gvector at;
        int cls;
    };
    const Case cases[] = {
        {"inside", {0, 0, 400}, 2}, {"surface", {0, 0, 448}, 1}, {"outside", {0, 0, 600}, 0}};
    std::vector<std::unique_ptr<ZRMeshObject>> objects;
    for (const Case& c : cases) {
        objects.push_back(std::make_unique<ZRMeshObject>(MeshOfRadius(sup, 1, c.name), nullptr, nullptr));
        objects.back()->position = c.at;
        objects.back()->Post(0);
    }
    ZRMeshObject fog(MeshOfRadius(sup, 2, "cloud"), nullptr, nullptr);
    fog.m_obbtree = &box->tree;
    fog.m_color[3] = 2;  // the surface band: 2 beyond each object's radius
    fog.position = gvector(0, 0, 400);
    EXPECT_EQ(ZRMeshObjectFogVolumeShape(&fog, &alpha), &box->tree);
    EXPECT_EQ(alpha, 2.0f);
    fog.Post(5);
    for (size_t i = 0; i < objects.size(); i++)
        EXPECT_EQ(objects[i]->m_scene.fogclass, cases[i].cls) << cases[i].name;
    for (const Case& c : cases) {
        gvector eye = c.at;
        sup.SetCamera(ZRGL_RenderEyeTypes(0), &eye, nullptr, nullptr);
        EXPECT_EQ(sup.GetCameraFogClass(), c.cls) << c.name;
    }
    fog.Unpost(5);
    for (auto& o : objects)
        o->Unpost(0);
}

TEST_F(MeshObjectTest, FogVolumesClockAndCollection)
{
    ZRMeshObject fog(MeshOfRadius(sup, 2, "fog"), nullptr, nullptr);
    fog.Post(5);
    EXPECT_EQ(sup.GetFogVolumeObjectList().Size(), 1u);
    EXPECT_EQ(sup.GetMeshObjectList().Size(), 0u);
    fog.position = gvector(0, 0, 10);
    fog.UpdateVisibility();
    EXPECT_EQ(BucketEntries(), 1);
    fog.UnpostPrimitives();  // a fog volume leaves its own list
    EXPECT_EQ(sup.GetFogVolumeObjectList().Size(), 0u);
    EXPECT_EQ(BucketEntries(), 0);
    EXPECT_EQ(fog.m_handlevalid, 0);
    fog.m_post = -1;

    // The effect clock: above a day it drops 23 hours.
    fog.Post(0);
    EXPECT_EQ(fog.m_clock, 0.0f);
    fog.Animate(86000.0f);
    fog.Animate(400.5f);
    EXPECT_NEAR(fog.m_clock, 3600.5f, 0.01f);
    fog.Unpost(0);

    // Collection skips 0x8000 materials; a mesh object without meshes files nothing.
    ZRMesh* m = MeshOfRadius(sup, 1, "a");
    ZRPrimitive* hidden = Prim(6, 0, true, true, 3);
    hidden->material = sup.GetMaterial("hidden");
    hidden->material->flags = 0x8000;
    m->AddPrimitive(hidden, nullptr, nullptr, nullptr, nullptr);
    ZRMeshObject obj(m, nullptr, nullptr);
    std::vector<ZRCollectedPrimitive> out;
    obj.CollectPrimitives(&out);
    EXPECT_EQ(out.size(), 1u);
    ZRMeshObject empty(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.ComputeLOD().second, 1.0f);
    out.clear();
    empty.CollectPrimitives(&out);
    EXPECT_TRUE(out.empty());
}

// ---- the mesh manager's lists and objects ----

#include <cstdio>
#include <unistd.h>

namespace {

std::string WriteTemp(const std::string& text)
{
    char path[] = "/tmp/meshlistXXXXXX.lod";
    const int fd = mkstemps(path, 4);
    if (fd < 0)
        return "";
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        close(fd);
        return "";
    }
    close(fd);
    return path;
}

}  // namespace

TEST(MeshLists, LODLines)
{
    struct {
        const char* line;
        float before, threshold;
        int second, first;
    } cases[] = {
        {"0.5", 0, 0.5f, 0, 0},
        {"0.5 3/7", 0, 0.5f, 7, 3},
        {"", 0.3f, 0.3f, 0, 0},         // nothing read: the threshold stays
        {"junk", 0.3f, 0.3f, 0, 0},
        {"0.25 4", 0, 0.25f, 0, 4},     // two values: the first number only
        {"-1 2/9", 0, -1.0f, 9, 2},
    };
    for (const auto& c : cases) {
        float t = c.before;
        int second = 5, first = 5;
        ParseLODLine(c.line, t, second, first);
        EXPECT_EQ(t, c.threshold) << c.line;
        EXPECT_EQ(second, c.second) << c.line;
        EXPECT_EQ(first, c.first) << c.line;
    }
}

TEST_F(MeshTest, LoadingByNameListsAndLODFiles)
{
    ZRMesh* hull = MeshOfRadius(sup, 3, "hull");
    RegisterMesh(hull, "ship");
    ZRMesh* a = LoadMesh("hxm/ship.dfs", "ship", nullptr);
    ZRMesh* b = LoadMesh(nullptr, "ship", nullptr);
    EXPECT_EQ(a, hull);
    EXPECT_EQ(b, hull);
    EXPECT_EQ(hull->GetRefCount(), 3);
    a->Release();
    b->Release();

    // Flags 3: ship_lod1 from hxm/ship_lod1.dfs (missing) and ship_lod2.
    RegisterMesh(MeshOfRadius(sup, 1, "low"), "ship_lod2");
    ZRMeshObject* obj = LoadMeshObject("ship", "hxm/ship.dfs", 3);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->m_lods.size(), 2u);
    EXPECT_EQ(obj->m_lods.back().threshold, 0.02f);
    EXPECT_STREQ(obj->name, "ship");
    delete obj;
    EXPECT_EQ(LoadMeshObject("nothing", "hxm/nothing.dfs", 0), nullptr);
    EXPECT_EQ(LoadMeshObject("ship", nullptr, 0), nullptr);

    // A .lod list: groups of three lines; missing meshes are skipped.
    const std::string list = WriteTemp("ship\nhxm/ship.dfs\n1.0\nghost\nhxm/ghost.dfs\n0.5 3/7\n"
                                       "ship_lod2\nhxm/ship_lod2.dfs\n0.02 1/2\n");
    ASSERT_FALSE(list.empty());
    obj = LoadMeshObject("x", list.c_str(), 0);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->m_lods.size(), 2u);
    EXPECT_EQ(obj->m_lods.front().mesh, hull);
    EXPECT_EQ(obj->radius, 3.0f);
    EXPECT_EQ(obj->m_lods.back().threshold, 0.02f);
    EXPECT_EQ(obj->m_lods.back().second, 2);
    EXPECT_EQ(obj->m_lods.back().first, 1);
    delete obj;
    ZRMesh* first = LoadMesh(list.c_str(), nullptr, nullptr);
    EXPECT_EQ(first, hull);
    first->Release();
    unlink(list.c_str());

    // All missing, or an empty list: an empty object.
    const std::string missing = WriteTemp("a\nb.dfs\n1\nc\nd.dfs\n1\n");
    obj = LoadMeshObject("x", missing.c_str(), 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->m_lods.empty());
    delete obj;
    unlink(missing.c_str());
    EXPECT_EQ(LoadMeshObject("x", "/nonexistent/list.lod", 0), nullptr);
}

TEST_F(MeshTest, SubObjectsAndARecursiveList)
{
    // The list's first mesh names a type-1 node: loading it reads the same list again.
    ZRMesh* body = MeshOfRadius(sup, 2, "body");
    body->m_nodes = new std::vector<ZRMeshNode>(2);
    (*body->m_nodes)[0].name = ZRstrdup("turret");
    (*body->m_nodes)[0].type = 1;
    (*body->m_nodes)[0].position = gvector(1, 2, 3);
    (*body->m_nodes)[1].name = ZRstrdup("light");
    (*body->m_nodes)[1].type = 2;
    RegisterMesh(body, "body");
    const std::string list = WriteTemp("body\nhxm/body.dfs\n1\n");
    ZRMeshObject* obj = LoadMeshObject("body", list.c_str(), 0);
    ASSERT_NE(obj, nullptr);
    // One child (the turret); the turret's own turret node is already being loaded.
    ASSERT_NE(obj->firstchild, nullptr);
    EXPECT_EQ(obj->firstchild->nextsibling, nullptr);
    EXPECT_EQ(obj->firstchild->position.z, 3.0f);
    EXPECT_EQ(obj->firstchild->firstchild, nullptr);
    delete obj;
    unlink(list.c_str());
}

// ---- progressive mesh objects ----

#include <cmath>

#include "zr/supervisor/mesh/pmobject.h"
#include "zr/supervisor/mesh/zrpmesh.h"

namespace {

// A progressive mesh of radius 1: one triangle list of 12 vertices whose records remove one
// vertex each, with the errors 1e-8, 1e-6, 1e-4, 1e-2, 1.
ZRPMesh* ProgressiveOfRadius1(ZRSupervisor& sup)
{
    auto* m = new ZRPMesh;
    m->m_radius = 1;
    m->m_sqradius = 1;
    ZRPrimitive* p = NewPrimitive(ZRPRIM_TRIANGLES, 12, 9, false);
    p->material = sup.GetMaterial("progressive");
    m->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    auto records = std::make_shared<ZRPMesh::Records>();
    int v = 11;
    for (float e : {1e-8f, 1e-6f, 1e-4f, 1e-2f, 1.0f}) {
        modelfile::Collapse rec;
        rec.error = e;
        modelfile::Collapse::Change ch;
        ch.vertex = v--;
        rec.changes.push_back(ch);
        records->push_back(rec);
    }
    EXPECT_TRUE(m->SetDescription(records, {sup.GetMaterial("progressive")}));
    return m;
}

// h of the refinement, computed here in double precision from the object's levels.
double RefineScale(int scene, int distance, double D, double fovDegrees, double aspect)
{
    scene = std::clamp(scene, 0, 19);
    distance = std::clamp(distance, 0, 19);
    const double k = std::pow(10.0, 8.0 * (19 - scene) / 19.0);
    const double p = 3.0 - 3.0 * distance / 19.0;
    return k * 2.0 * std::pow(D, p) * std::tan((fovDegrees * M_PI / 360.0) / aspect * 1.2 * 0.5) / 76800.0;
}

}  // namespace

TEST_F(MeshObjectTest, ProgressiveObjectsRefineWithTheDetailLevelsAndDistance)
{
    const int32_t scene0 = g_sceneLODLevel, distance0 = g_distanceLODLevel;
    ZRPMesh* pm = ProgressiveOfRadius1(sup);
    ZRMesh* fallback = MeshOfRadius(sup, 1, "fallback");
    ZRMeshObject* made = CreateMeshObject(pm, fallback, nullptr);
    auto* obj = dynamic_cast<PMeshObject*>(made);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->m_pmesh, pm);
    EXPECT_EQ(obj->m_refine, 1);
    ASSERT_EQ(obj->m_lods.size(), 2u);
    EXPECT_EQ(obj->m_lods.back().threshold, -1.0f);
    obj->position = gvector(0, 0, 10);
    const double aspect = sup.GetInverseAspect();

    // The distance level 19 makes h independent of the distance; the scene level picks it.
    struct Case {
        int scene;           // scene detail level + offset
        int level;           // records applied afterwards
        bool fallbackShown;  // all applied and h above the last error
    } cases[] = {
        {19, 0, false},  // h² ≈ 3.6e-10: below every error
        {11, 3, false},  // h² ≈ 2e-3: up to the first error at or above it (1e-2)
        {19, 0, false},  // back down to full detail
        {0, 5, true},    // h ≈ 1900: everything applied, the -1 entry is drawn
        {11, 2, false},  // from above: down to the largest error within h² (1e-4)
    };
    g_distanceLODLevel = 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        g_sceneLODLevel = c.scene;
        const double h = RefineScale(c.scene, 19, 10.0, 90.0, aspect);
        const auto [mesh, D] = obj->SelectLOD();
        EXPECT_NEAR(D, 10.0f, 1e-4f);
        EXPECT_EQ(pm->GetLevel(), c.level) << "h " << h << " errors " << pm->GetError(0) << " " << pm->GetError(2) << " " << pm->GetError(3) << " fov " << sup.GetFOV() <<  " asp " << aspect << " lib " << ProgressiveErrorScale(c.scene, 19, 10, 90, float(aspect)) << " D " << D;
        EXPECT_EQ(pm->GetPrimitives()[0]->numitems, 12 - c.level);
        EXPECT_EQ(mesh, c.fallbackShown ? fallback : static_cast<ZRMesh*>(pm));
        EXPECT_EQ(obj->m_currentmesh, mesh);
    }
    // The distance exponent: level 0 gives D³; at 0.1 units the finest scene level stays at
    // full detail, at 100 units it reaches every record.
    g_sceneLODLevel = 19;
    g_distanceLODLevel = 0;
    obj->position = gvector(0, 0, 100);
    EXPECT_GT(RefineScale(19, 0, 100.0, 90.0, aspect), 1.0);
    obj->SelectLOD();
    EXPECT_EQ(pm->GetLevel(), 5);
    obj->position = gvector(0, 0, 0.1f);
    obj->SelectLOD();
    EXPECT_EQ(pm->GetLevel(), 0);

    // The object's offsets move the levels; refine 0 leaves the mesh alone.
    obj->m_sceneoffset = -19;
    g_distanceLODLevel = 19;
    obj->position = gvector(0, 0, 10);
    obj->SelectLOD();
    EXPECT_EQ(pm->GetLevel(), 5);
    obj->m_refine = 0;
    obj->m_sceneoffset = 0;
    obj->SelectLOD();
    EXPECT_EQ(pm->GetLevel(), 5);

    // A clone refines an instance of its own; its offsets come from the first entry.
    obj->m_lods.front().first = -8;
    obj->m_lods.front().second = 0;
    obj->m_refine = 1;
    pm->SetLevel(0);
    auto* twin = static_cast<PMeshObject*>(obj->Clone());
    ASSERT_NE(twin->m_pmesh, nullptr);
    EXPECT_NE(twin->m_pmesh, pm);
    EXPECT_EQ(twin->m_pmesh->m_instance, 1);
    EXPECT_EQ(twin->m_sceneoffset, -8);
    EXPECT_EQ(twin->m_distanceoffset, 0);
    EXPECT_EQ(twin->m_refine, 1);
    twin->position = gvector(0, 0, 10);
    g_sceneLODLevel = 19;  // 19 − 8 = 11
    twin->SelectLOD();
    EXPECT_EQ(twin->m_pmesh->GetLevel(), 3);
    EXPECT_EQ(pm->GetLevel(), 0);
    EXPECT_EQ(pm->GetPrimitives()[0]->numitems, 12);
    delete twin;
    delete obj;
    g_sceneLODLevel = scene0;
    g_distanceLODLevel = distance0;
}

TEST_F(MeshObjectTest, ProgressiveObjectsRefuseMaterialChanges)
{
    ZRMeshObject* obj = CreateMeshObject(ProgressiveOfRadius1(sup), nullptr, nullptr);
    EXPECT_DEATH(
        {
            dup2(2, 1);
            obj->CloneWithMaterials("hot");
        },
        "Attempting to make PMeshObject twin: hot\n\nAssertion failed!\nzr/supervisor/pmobject:[0-9]+\nExpression: false");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            obj->SetMaterials("hot;Glow=\"1\";");
        },
        "Attempting to change PMeshObject material: hot;Glow=\"1\";\n\nAssertion failed!\nzr/supervisor/pmobject:[0-9]+");
    delete obj;
    // An ordinary mesh still gets an ordinary object.
    ZRMeshObject* plain = CreateMeshObject(MeshOfRadius(sup, 1, "plain"), nullptr, nullptr);
    EXPECT_EQ(dynamic_cast<PMeshObject*>(plain), nullptr);
    delete plain;
}

TEST_F(MeshTest, AListWhoseFirstMeshIsProgressiveMakesAProgressiveObject)
{
    ZRPMesh* pm = ProgressiveOfRadius1(sup);
    RegisterMesh(pm, "pm");
    const std::string list = WriteTemp("pm\nhxm/pm.dfs\n1.0 4/-6\n");
    ZRMeshObject* obj = LoadMeshObject("x", list.c_str(), 0);
    auto* p = dynamic_cast<PMeshObject*>(obj);
    ASSERT_NE(p, nullptr);
    // The mesh manager hands out a progressive mesh as an instance: each object refines its own.
    ASSERT_NE(p->m_pmesh, nullptr);
    EXPECT_NE(p->m_pmesh, pm);
    EXPECT_EQ(p->m_pmesh->m_instance, 1);
    EXPECT_EQ(p->m_lods.front().mesh, p->m_pmesh);
    EXPECT_EQ(p->m_sceneoffset, 4);
    EXPECT_EQ(p->m_distanceoffset, -6);
    delete obj;
    unlink(list.c_str());
}
