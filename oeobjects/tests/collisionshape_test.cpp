// The standard object's collision shape from its definition (the OBB tree, the swept line,
// the sphere, the shape of add type 5 and the failed load), the copies' shapes, the swept
// line's length, and the collision-mesh display: the trees drawn as flat triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oe/readobb.h"
#include "oe/tests/obbfile.h"
#include "oeobjects/gameobjects.h"
#include "oeobjects/makeprimfromobb.h"
#include "zr/collide/obbtree.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

using Keys = std::map<std::string, std::string>;

// Meshes "rock" (a mesh of the cache with the tree hxm/rock.obb: two faces, radius 2, with
// mass properties) and "bare" (a mesh without a tree); no default tree.
class CollisionShapeTest : public ::testing::Test {
protected:
    // The engine has to be registered and the tree file written before a test builds an object, as
    // definitions are read during construction. "bare" is registered like "rock" but gets no .obb
    // file, which makes it the case of the failed load.
    void SetUp() override
    {
        SetObjectEngine(&engine);
        std::filesystem::create_directory(m_dir.Path() / "hxm");
        ObbFile rock = TwoTriangleFile(2);
        rock.volume = 8;
        rock.com[0] = 0.5f;
        rock.com[1] = 0.25f;
        std::ofstream(m_dir.Path() / "hxm/rock.obb", std::ios::binary) << rock.Bytes();
        for (const char* name : {"rock", "bare"}) {
            auto* mesh = new ZRMesh;
            mesh->m_radius = 2.0f;
            RegisterMesh(mesh, name);
        }
    }
    // The order matters: the objects are released while the mesh cache and the engine are still
    // there, then the meshes are freed, and the engine pointer is cleared last.
    void TearDown() override
    {
        // The display switch is global and not part of the fixture, so a test that turned it on
        // would otherwise change the meshes of the tests after it.
        SetCollisionMeshDisplay(false);
        ReleaseAll();
        FreeAllMeshes();
        SetObjectEngine(nullptr);
    }
    // The objects go (with their meshes and materials, while a supervisor still holds them).
    void ReleaseAll()
    {
        // Objects known to the engine are taken out first; the reference held here keeps each
        // pointer usable until the second loop drops it. Clearing the list lets a test call this
        // itself and TearDown call it again.
        for (Object* o : m_held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        for (Object* o : m_held) o->Release();
        m_held.clear();
    }
    // Builds a definition's object from the keys and holds one reference to it. It gets no id. Its
    // table goes into m_tables, so it stays alive until the fixture is destroyed, after TearDown
    // has released the object; moving the unique_ptr does not change the address the object was
    // given.
    StdObject* Prototype(const Keys& keys)
    {
        auto table = std::make_unique<ParameterTable>();
        for (const auto& [k, v] : keys) table->SetParameter(k.c_str(), v.c_str());
        auto* obj = new FixedObject(table.get());
        obj->AddRef();
        m_held.push_back(obj);
        m_tables.push_back(std::move(table));
        return obj;
    }
    // Clones a prototype and, unlike Prototype, gives the result an id from the engine. The copy
    // is not in the world until the test calls AddToWorld.
    StdObject* Instance(StdObject* proto)
    {
        auto* obj = static_cast<StdObject*>(proto->Clone());
        obj->AddRef();
        m_held.push_back(obj);
        uint32_t id = 0;
        engine.AssignObjectID(id);
        obj->SetID(id);
        return obj;
    }

    // Members are destroyed in reverse order, so the tables go before the engine, and the
    // directory with the tree file goes last.
    TempWorkDir m_dir;
    ObjectEngine engine;
    std::vector<Object*> m_held;
    std::vector<std::unique_ptr<ParameterTable>> m_tables;
};

const Keys kRock = {{"MeshName", "rock"}, {"MeshFile", "hxm/rock.dfs"}};

// Takes the base keys by value, so kRock itself stays unchanged; a key present in both gets its
// value from the second map.
Keys With(Keys keys, const Keys& more)
{
    for (const auto& [k, v] : more) keys[k] = v;
    return keys;
}

}  // namespace

TEST_F(CollisionShapeTest, TheShapeTable)
{
    // Loading by name hands out the one shared tree, so the cases can compare pointers instead of
    // contents.
    OBBTree* rock = LoadOBBTree("rock", false);
    ASSERT_NE(rock, nullptr);
    struct Case {
        const char* what;
        Keys keys;
        int32_t kind;
        float radius;
        bool tree;       // the object's shape holds the rock's tree
        bool sceneTree;  // the scene object holds it as its collision tree
    };
    // The expected radius is the tree's radius 2 times the largest scale factor: "2 3" gives 2 * 3
    // = 6. With add type 5 the factor counts twice, 2 * 2 * 2 = 8. The swept line ignores the mesh
    // and starts with radius 25, and its prototype holds no tree.
    const std::vector<Case> cases = {
        {"a tree", kRock, 1, 2, true, true},
        {"scaled by the largest factor", With(kRock, {{"Scale", "2 3"}}), 1, 6, true, true},
        {"a sphere for any value but false", With(kRock, {{"UseOBBSphere", "TRUE"}}), 3, 2, true, false},
        {"UseOBBSphere false", With(kRock, {{"UseOBBSphere", "false"}}), 1, 2, true, true},
        {"UseOBBLine false keeps the tree", With(kRock, {{"UseOBBLine", "false"}}), 1, 2, true, true},
        {"UseOBBLine 0 is the swept line", With(kRock, {{"UseOBBLine", "0"}}), 2, 25, false, false},
        {"NoOG: no tree", With(kRock, {{"NoOG", "yes"}}), 0, 0, false, false},
        {"NoOG with add type 5 loads it, scaled twice, kind 0",
         With(kRock, {{"NoOG", "1"}, {"MeshAddType", "5"}, {"Scale", "2"}}), 0, 8, true, true},
        {"a tree without a scene object", {{"MeshName", "rock"}}, 1, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdObject* o = Prototype(c.keys);
        EXPECT_EQ(o->shape.kind, c.kind);
        EXPECT_FLOAT_EQ(o->shape.radius, c.radius);
        // The square must be taken after scaling: for scale "2 3" it is 36, not 4 * 3.
        EXPECT_FLOAT_EQ(o->shape.radius2, c.radius * c.radius);
        EXPECT_EQ(o->shape.tree, c.tree ? rock : nullptr);
        // The last row has no MeshFile and so no scene object to ask; its sceneTree value is then
        // not looked at.
        if (ZRMeshObject* scene = o->GetSceneObject()) {
            EXPECT_EQ(scene->m_obbtree, c.sceneTree ? rock : nullptr);
        }
    }
}

TEST_F(CollisionShapeTest, TheCentreOfMassComesFromTheTreeOnlyForTreesAndLines)
{
    // The tree's centre (0.5, 0.25, 0), which the mass set-up of a tree keeps as it is; a
    // sphere takes "CoM", times the scale.
    StdObject* tree = Prototype(With(kRock, {{"Scale", "2"}, {"CoM", "9 9 9"}, {"Mass", "3"}}));
    // Neither "CoM" (9 9 9) nor the scale of 2 shows in the result, while "Mass" is still taken
    // from the definition.
    EXPECT_EQ(tree->comOffset, gvector(0.5f, 0.25f, 0));
    EXPECT_EQ(tree->mass, 3.0f);
    StdObject* sphere = Prototype(With(kRock, {{"UseOBBSphere", "1"}, {"CoM", "1 2 3"}, {"Scale", "2"}}));
    EXPECT_EQ(sphere->comOffset, gvector(2, 4, 6));
}

TEST_F(CollisionShapeTest, AMeshWithoutATreeLogsMessage94AndHasNoShape)
{
    // The log is captured before the prototype is built, because the message comes from reading
    // the definition.
    CaptureLog log;
    StdObject* o = Prototype({{"MeshName", "bare"}, {"MeshFile", "hxm/bare.dfs"}});
    EXPECT_TRUE(log.HasPrefix("Error loading OBBTree for bare.")) << log.m_text;
    EXPECT_EQ(o->shape.kind, 0);
    EXPECT_EQ(o->shape.tree, nullptr);
    EXPECT_NE(o->GetSceneObject(), nullptr);  // still drawn
}

TEST_F(CollisionShapeTest, CopiesShareTheTreeAndBuildTheirOwnLine)
{
    // The copy points to the same tree as the cache and keeps the scale beside it in meshscale;
    // the radius 2 * 2 = 4 is the shape's own, so the shared tree need not change.
    StdObject* tree = Instance(Prototype(With(kRock, {{"Scale", "2"}})));
    EXPECT_EQ(tree->shape.kind, 1);
    EXPECT_EQ(tree->shape.tree, LoadOBBTree("rock", false));
    EXPECT_EQ(tree->shape.radius, 4.0f);
    EXPECT_EQ(tree->shape.meshscale, gvector(2, 2, 2));

    // No mesh is named: the line needs nothing but its key. The prototype has no tree, and each
    // copy makes its own, because the line's length follows the motion of the single object.
    StdObject* proto = Prototype({{"UseOBBLine", "true"}});
    EXPECT_EQ(proto->shape.tree, nullptr);
    StdObject* a = Instance(proto);
    StdObject* b = Instance(proto);
    ASSERT_NE(a->shape.tree, nullptr);
    EXPECT_NE(a->shape.tree, b->shape.tree);
    const OBBTree* line = a->shape.tree;
    EXPECT_EQ(a->shape.kind, 2);
    EXPECT_EQ(a->shape.radius, 25.0f);
    EXPECT_EQ(line->numnodes, 1u);
    // The line is a triangle folded flat: corners 0 and 2 are the same vertex and corner 1 is the
    // other, three floats further on. That gives the collision code a face to work on with only
    // two vertices.
    EXPECT_EQ(line->numfaces, 1u);
    EXPECT_EQ(line->numverts, 2u);
    EXPECT_EQ(line->radius, 25.0f);
    EXPECT_EQ(line->radius2, 625.0f);
    EXPECT_TRUE(line->nodes[0].IsLeaf());
    EXPECT_EQ(line->nodes[0].Face(), &line->faces[0]);
    EXPECT_EQ(line->nodes[0].extent[0], 0.01f);
    EXPECT_EQ(line->nodes[0].axis[2][2], 1.0f);
    EXPECT_EQ(line->faces[0].corners[0], line->vertices);
    EXPECT_EQ(line->faces[0].corners[1], line->vertices + 3);
    EXPECT_EQ(line->faces[0].corners[2], line->vertices);
    EXPECT_EQ(line->faces[0].normal[1], 1.0f);
}

TEST_F(CollisionShapeTest, TheSweptLineCoversTheLastStep)
{
    // The step is in milliseconds, so 120 units a second over 0.1 s make the 12 units below.
    engine.SetStep(100);
    StdObject* o = Instance(Prototype({{"UseOBBLine", "1"}}));
    o->velocity = gvector(0, 0, 120);  // 12 units a step
    o->AddToWorld(false);
    o->UpdateLocal();
    ASSERT_TRUE(o->prevSaved);
    const OBBTree* line = o->shape.tree;
    // In the object's own space the line runs from z = -12, where the object was a step ago, to 0,
    // where it is now, so the node's centre is at -6. The starting length of 25 is replaced in the
    // shape and in the tree alike, and the squares must follow: 12 * 12 = 144.
    EXPECT_NEAR(o->shape.radius, 12.0f, 1e-4);
    EXPECT_NEAR(o->shape.radius2, 144.0f, 1e-2);
    EXPECT_NEAR(line->radius, 12.0f, 1e-4);
    EXPECT_NEAR(line->nodes[0].extent[2], 12.0f, 1e-4);  // the full length
    EXPECT_NEAR(line->nodes[0].center[2], -6.0f, 1e-4);
    EXPECT_NEAR(line->vertices[2], -12.0f, 1e-4);
    EXPECT_EQ(line->vertices[5], 0.0f);
}

TEST_F(CollisionShapeTest, TheDisplayDrawsTheTreeInPlaceOfTheModel)
{
    ZRSupervisor sup(nullptr, nullptr);
    // Switched on before the prototype is built, since the scene object gets its mesh at
    // construction. The hue is read before that too, to see it move by one mesh.
    SetCollisionMeshDisplay(true);
    const int hue = GetCollisionMeshHue();
    StdObject* o = Prototype(With(kRock, {{"Scale", "2"}}));
    ZRMeshObject* scene = o->GetSceneObject();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->m_lods.size(), 1u);
    const ZRMesh* mesh = scene->m_lods.front().mesh;
    EXPECT_NE(mesh, FindMesh("rock"));
    ASSERT_EQ(mesh->m_opaque.size(), 1u);
    // Two faces with three corners each; the vertices are not shared between faces.
    EXPECT_EQ(mesh->m_opaque[0]->primitive->numitems, 6);
    EXPECT_EQ(scene->scale, gvector(2, 2, 2));
    EXPECT_TRUE(scene->flags & 4);
    EXPECT_EQ(scene->m_obbtree, LoadOBBTree("rock", false));
    // The hue moves on by 19 and wraps at 360: 345 would give 364, which is 345 - 341 = 4.
    EXPECT_EQ(GetCollisionMeshHue(), hue + 19 <= 359 ? hue + 19 : hue - 341);
    // A copy draws the same mesh.
    StdObject* copy = Instance(o);
    EXPECT_EQ(copy->GetSceneObject()->m_lods.front().mesh, mesh);
    // The supervisor is a local and is gone before TearDown runs, so the objects have to be
    // released here.
    ReleaseAll();
}

namespace {

// A tree of n faces over three vertices, with one node.
struct SyntheticTree {
    // The tree points into this struct's own members, so a SyntheticTree must stay where it was
    // built and outlive every use of its tree. All faces start out as the same triangle with
    // normal +z; a test that has to tell them apart changes them afterwards.
    explicit SyntheticTree(uint32_t n, uint32_t nodes = 1) : faces(n), node{}
    {
        for (OBBFace& f : faces) {
            // A vertex is three floats, so corner 2 starts at vertices + 6, the point (0, 1, 0).
            for (int c = 0; c < 3; ++c) f.corners[c] = vertices + 3 * c;
            f.normal[0] = 0;
            f.normal[1] = 0;
            f.normal[2] = 1;
        }
        tree.numnodes = nodes;
        tree.numfaces = n;
        tree.numverts = 3;
        tree.nodes = &node;
        tree.faces = faces.data();
        tree.vertices = vertices;
        tree.radius = 3;
        tree.radius2 = 9;
    }
    float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<OBBFace> faces;
    OBBNode node;
    OBBTree tree;
};

gcolor ColorOf(const ZRMesh* mesh) { return mesh->m_opaque.at(0)->primitive->material->diffuse; }

// The expected step of the hue, worked out apart from the tested code: 323 gives 342, and 342
// gives 361 - 360 = 1.
int NextHue(int h) { return h + 19 <= 359 ? h + 19 : h - 341; }

}  // namespace

TEST(MakePrimFromOBB, FlatTrianglesOfTheTreeInOneColourPerMesh)
{
    ZRSupervisor sup(nullptr, nullptr);
    EXPECT_EQ(MakePrimFromOBB(nullptr), nullptr);
    SyntheticTree two(2);
    // Gives face 1 another first corner and the opposite normal, so that the checks below can tell
    // whose data landed where.
    two.faces[1].corners[0] = two.vertices + 6;
    two.faces[1].normal[2] = -1;
    // The counter starts at 0 in a fresh process; earlier meshes of this one are made up for
    // (every hue comes round again, 19 and 360 having no common factor).
    while (GetCollisionMeshHue() != 0) MakePrimFromOBB(&two.tree)->Release();

    // A tree without nodes: an empty mesh, and the hue stays.
    SyntheticTree empty(0, 0);
    ZRMesh* none = MakePrimFromOBB(&empty.tree);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_opaque.empty() && none->m_translucent.empty());
    EXPECT_EQ(none->m_radius, 0.0f);
    EXPECT_EQ(GetCollisionMeshHue(), 0);
    none->Release();
    ZRMesh* first = MakePrimFromOBB(&two.tree);
    ASSERT_EQ(first->m_opaque.size(), 1u);
    const ZRPrimitive* p = first->m_opaque[0]->primitive;
    EXPECT_EQ(p->type, ZRPRIM_TRIANGLES);
    EXPECT_EQ(p->numitems, 6);
    ASSERT_EQ(p->data.trianglearray.numindices, 6);
    // Indices simply count up, because every corner is written out as a vertex of its own; shared
    // vertices could not carry the differing normals of their faces.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p->indices[i], i);
        EXPECT_EQ(p->texcoords[2 * i], 0.0f);
        EXPECT_EQ(p->texcoords[2 * i + 1], 0.0f);
        EXPECT_EQ(p->normals[3 * i + 2], i < 3 ? 1.0f : -1.0f);  // one normal per face
    }
    EXPECT_EQ(p->positions[3], 1.0f);   // face 0, corner 1: (1, 0, 0)
    EXPECT_EQ(p->positions[10], 1.0f);  // face 1, corner 0: (0, 1, 0)
    EXPECT_EQ(p->colors, nullptr);
    EXPECT_EQ(p->material->name, nullptr);
    EXPECT_EQ(first->m_radius, 3.0f);
    EXPECT_EQ(first->m_sqradius, 9.0f);
    // The caller holds the only reference and has to release it.
    EXPECT_EQ(first->m_refcount, 1);
    // The first mesh is pure red, the second (of the same tree) hue 19.
    const gcolor red = ColorOf(first);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
    ZRMesh* second = MakePrimFromOBB(&two.tree);
    const gcolor c = ColorOf(second);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    // Between hue 0 and 60 red is full and green rises evenly, so hue 19 has green 19 / 60, about
    // 0.317.
    EXPECT_FLOAT_EQ(c.g, 19.0f / 60.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    first->Release();
    second->Release();

    // The hue runs 0, 19, ..., 342 and then 1.
    for (int k = 2; k < 18; ++k) MakePrimFromOBB(&two.tree)->Release();
    EXPECT_EQ(GetCollisionMeshHue(), 342);
    MakePrimFromOBB(&two.tree)->Release();
    EXPECT_EQ(GetCollisionMeshHue(), 1);
}

TEST(MakePrimFromOBB, ALargeTreeIsSplitSoThatEveryIndexFits)
{
    ZRSupervisor sup(nullptr, nullptr);
    SyntheticTree big(2 * kMaxFacesPerPrimitive + 10);
    const int hue = GetCollisionMeshHue();
    ZRMesh* mesh = MakePrimFromOBB(&big.tree);
    ASSERT_EQ(mesh->m_opaque.size(), 3u);
    // 2 * max + 10 faces fill two primitives and leave 10 faces, or 30 indices, for the third.
    // Indices start again at 0 in each primitive, which keeps them within their type.
    const int32_t counts[3] = {int32_t(3 * kMaxFacesPerPrimitive), int32_t(3 * kMaxFacesPerPrimitive), 30};
    for (int k = 0; k < 3; ++k) {
        const ZRPrimitive* p = mesh->m_opaque[size_t(k)]->primitive;
        EXPECT_EQ(p->numitems, counts[k]);
        EXPECT_EQ(p->data.trianglearray.numindices, counts[k]);
        EXPECT_EQ(p->indices[counts[k] - 1], counts[k] - 1);
        EXPECT_EQ(p->material->diffuse.g, mesh->m_opaque[0]->primitive->material->diffuse.g);  // one colour
    }
    // The hue moves once per mesh, however many primitives it was split into.
    EXPECT_EQ(GetCollisionMeshHue(), NextHue(hue));
    mesh->Release();
}

TEST(HLSToRGB, TheStandardConversion)
{
    struct Case {
        float h, l, s, r, g, b;
    };
    // Arguments are hue, lightness, saturation. For (180, 0.25, 1) the largest channel is 0.25 * 2
    // = 0.5 and the smallest 0, giving (0, 0.5, 0.5). For (300, 0.75, 1) they are 1 and 0.5. With
    // saturation 0 the hue has no effect and all channels equal the lightness.
    const Case cases[] = {
        {0, 0.5f, 1, 1, 0, 0},   {120, 0.5f, 1, 0, 1, 0},  {240, 0.5f, 1, 0, 0, 1},
        {60, 0.5f, 1, 1, 1, 0},  {180, 0.25f, 1, 0, 0.5f, 0.5f}, {300, 0.75f, 1, 1, 0.5f, 1},
        {90, 0.4f, 0, 0.4f, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        float rgb[3];
        HLSToRGB(c.h, c.l, c.s, rgb);
        EXPECT_NEAR(rgb[0], c.r, 1e-6);
        EXPECT_NEAR(rgb[1], c.g, 1e-6);
        EXPECT_NEAR(rgb[2], c.b, 1e-6);
    }
}

TEST_F(CollisionShapeTest, ARedefinitionKeepsTheLineTreeAndTheExplosionState)
{
    StdObject* o = Instance(Prototype({{"UseOBBLine", "1"}}));
    const OBBTree* line = o->shape.tree;
    ASSERT_NE(line, nullptr);
    // State gathered while the object lives, set to values other than the defaults so that a reset
    // by ReadParameters would show.
    o->exploded = 1;
    o->keepAfterExploding = 1;
    o->skinIndex = 4;
    ParameterTable again;
    again.SetParameter("UseOBBLine", "yes");
    o->ReadParameters(&again);
    EXPECT_EQ(o->shape.kind, 2);
    // The same pointer: reading the key again must reuse the object's line instead of building a
    // second one.
    EXPECT_EQ(o->shape.tree, line);
    EXPECT_EQ(o->exploded, 1);
    EXPECT_EQ(o->keepAfterExploding, 1);
    EXPECT_EQ(o->skinIndex, 4);
    // Re-defined without a shape key: no shape (the line tree stays the object's, unused).
    o->ReadParameters(m_tables.emplace_back(std::make_unique<ParameterTable>()).get());
    EXPECT_EQ(o->shape.kind, 0);
    EXPECT_EQ(o->shape.tree, nullptr);
}
