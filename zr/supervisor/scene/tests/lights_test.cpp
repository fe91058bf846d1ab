// The supervisor's lights: driver and host lights, light links, the light search, ClearScene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/scenetestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

ZRLight* MakeLight(int type, gvector pos, float range = 100, float colour = 1)
{
    auto* l = new ZRLight;
    l->type = type;
    l->position = pos;
    l->range = range;
    l->radius = range;
    l->color[0] = l->color[1] = l->color[2] = colour;
    return l;
}

// A root scene object filed in the object octree.
struct Thing {
    ZR3DObject object;
    SceneOctreeEntry entry{&object};
    explicit Thing(gvector p, float r = 1)
    {
        object.position = p;
        object.radius = r;
    }
};

class LightsTest : public testing::Test {
protected:
    void SetUp() override { gl = InstallSceneRenderer(sup); }
    TempWorkDir dir;
    CaptureLog log{1};
    ZRSupervisor sup{nullptr, nullptr};
    SceneRenderer* gl = nullptr;
};

}  // namespace

TEST_F(LightsTest, DriverLightsGoToTheRendererHostLightsToTheOctree)
{
    ASSERT_NE(gl, nullptr);
    std::unique_ptr<ZRLight> sun(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0})), lamp(MakeLight(ZRLIGHT_POINT, {5, 0, 0})),
        spot(MakeLight(ZRLIGHT_SPOT, {-5, 0, 0}));
    sun->Post(9);
    lamp->Post(0);
    spot->Post(0);
    EXPECT_EQ(gl->lights, std::vector<ZRLight*>{sun.get()});
    EXPECT_EQ(sup.GetDriverLightCount(), 1u);
    EXPECT_EQ(sup.GetHostLightCount(), 2u);
    EXPECT_FALSE(sun->octreeentry->IsFiled());
    EXPECT_EQ(lamp->radius, 200);
    EXPECT_EQ(spot->radius, 300);
    EXPECT_TRUE(lamp->octreeentry->IsFiled());
    EXPECT_EQ(sup.GetLight(0), sun.get());
    EXPECT_EQ(sup.GetLight(5), nullptr);
    sup.UpdateLight(0, sun.get());
    sup.UpdateLight(3, sun.get());
    EXPECT_EQ(gl->updated, std::vector<int>{0});
    // Removal: the renderer's index for a driver light; the host light leaves the octree.
    sun->Unpost(9);
    EXPECT_EQ(gl->removed, std::vector<int>{0});
    lamp.reset();  // the destructor removes a posted light
    EXPECT_EQ(sup.GetHostLightCount(), 1u);
    EXPECT_EQ(sup.GetDriverLightCount(), 0u);
    // A renderer switch gives the driver lights again.
    std::unique_ptr<ZRLight> sun2(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0}));
    sun2->Post(0);
    gl->lights.clear();
    sup.RestoreDriverState();
    EXPECT_EQ(gl->lights, std::vector<ZRLight*>{sun2.get()});
}

TEST_F(LightsTest, TenLightsKeepLinkOrderElevenComeNearestFirst)
{
    ASSERT_NE(gl, nullptr);
    for (int count : {10, 11}) {
        SCOPED_TRACE(count);
        Thing thing({0, 0, 0}, 5);
        sup.InsertSceneObject(&thing.entry);
        std::vector<std::unique_ptr<ZRLight>> lights;
        for (int i = 0; i < count; i++) {
            // Farther lights first, so that nearest-first differs from the link order.
            lights.emplace_back(MakeLight(ZRLIGHT_POINT, {float(30 - i), 0, 0}, 20));
            lights.back()->Post(0);
        }
        // A dim light never takes part.
        std::unique_ptr<ZRLight> dim(MakeLight(ZRLIGHT_POINT, {1, 0, 0}, 20, 0.05f));
        dim->Post(0);
        EXPECT_TRUE(sup.IsLinked(&thing.entry, lights[0].get()));
        std::vector<ZRSupervisor::LightKey> out;
        ASSERT_EQ(sup.CollectLights(thing.object.position, &out, &thing.entry, 5), count);
        std::vector<float> keys;
        for (auto& k : out)
            keys.push_back(k.key);
        if (count == 10) {
            // In the order of the link set (by entry address): just check it was not sorted
            // when the addresses do not happen to follow the distances.
            std::vector<ZRLight*> linked;
            for (auto& k : out)
                linked.push_back(k.light);
            std::vector<ZRLight*> byAddress = linked;
            std::sort(byAddress.begin(), byAddress.end(), [](ZRLight* a, ZRLight* b) {
                return a->octreeentry < b->octreeentry;
            });
            EXPECT_EQ(linked, byAddress);
        } else {
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            EXPECT_EQ(keys.front(), 20.0f * 20.0f);
        }
        for (auto& k : out)
            EXPECT_NE(k.light, dim.get());
        // A driver light comes first with key -100; a child object gets none of the host lights.
        std::unique_ptr<ZRLight> sun(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0}));
        sun->Post(0);
        ASSERT_EQ(sup.CollectLights(thing.object.position, &out, &thing.entry, 5), count + 1);
        EXPECT_EQ(out[0].light, sun.get());
        EXPECT_EQ(out[0].key, -100);
        ZR3DObject parent;
        parent.AddChild(&thing.object);
        EXPECT_EQ(sup.CollectLights(thing.object.position, &out, &thing.entry, 5), 1);
        parent.RemoveChild(&thing.object);
        // Renderers with two dynamic lights or fewer take only the driver lights.
        gl->dynamicLights = 2;
        EXPECT_EQ(sup.CollectLights(thing.object.position, &out, &thing.entry, 5), 1);
        gl->dynamicLights = 8;
        sup.SetCurrentLights(&out);
        ZRLight* current[4];
        EXPECT_EQ(sup.GetCurrentLights(current, 4), 1);
        EXPECT_EQ(sup.GetCurrentLights(current, 0), 0);
        sup.SetCurrentLights(nullptr);
        sup.RemoveSceneObject(&thing.entry);
        EXPECT_EQ(sup.GetLinkCount(), 0u);
    }
}

TEST_F(LightsTest, FirstLightSwitchTakesTheRenderersLightZeroOrNone)
{
    ASSERT_NE(gl, nullptr);
    std::unique_ptr<ZRLight> sun(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0}));
    sun->Post(0);
    sup.SetFirstLightOnly(1);
    std::vector<ZRSupervisor::LightKey> out{{nullptr, 5}};
    EXPECT_EQ(sup.CollectLights({0, 0, 0}, &out, nullptr, 1), 0);
    EXPECT_TRUE(out.empty());
    gl->light0 = sun.get();
    ASSERT_EQ(sup.CollectLights({0, 0, 0}, &out, nullptr, 1), 1);
    EXPECT_EQ(out[0].light, sun.get());
    EXPECT_EQ(out[0].key, -100);
}

TEST_F(LightsTest, MovingLightsAndObjectsRelink)
{
    ASSERT_NE(gl, nullptr);
    Thing thing({0, 0, 0}, 1);
    sup.InsertSceneObject(&thing.entry);
    std::unique_ptr<ZRLight> lamp(MakeLight(ZRLIGHT_POINT, {500, 0, 0}, 10));
    lamp->Post(0);
    EXPECT_FALSE(sup.IsLinked(&thing.entry, lamp.get()));
    lamp->position = {5, 0, 0};
    sup.UpdateHostLights();
    EXPECT_TRUE(sup.IsLinked(&thing.entry, lamp.get()));
    // The object moves away: its octree cell changes and its links are rebuilt.
    thing.object.position = {-400, 0, 0};
    ASSERT_TRUE(sup.UpdateSceneObject(&thing.entry));
    sup.UnlinkObject(&thing.entry);
    sup.LinkObjectToLights(&thing.entry);
    EXPECT_FALSE(sup.IsLinked(&thing.entry, lamp.get()));
    sup.RemoveSceneObject(&thing.entry);
}

TEST_F(LightsTest, ClearSceneThenUpdatesAndUnposts)
{
    ASSERT_NE(gl, nullptr);
    Thing a({0, 0, 0}, 1), b({50, 0, 0}, 3);
    sup.InsertSceneObject(&a.entry);
    sup.InsertSceneObject(&b.entry);
    std::unique_ptr<ZRLight> lamp(MakeLight(ZRLIGHT_POINT, {5, 0, 0}, 10));
    std::unique_ptr<ZRLight> sun(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0}));
    lamp->Post(0);
    sun->Post(0);
    sup.ClearScene();
    EXPECT_FALSE(a.entry.IsFiled());
    EXPECT_FALSE(lamp->octreeentry->IsFiled());
    EXPECT_EQ(sup.GetObjectOctree().GetNodeCount(), 1);
    EXPECT_EQ(sup.GetLinkCount(), 0u);
    EXPECT_EQ(sup.GetHostLightCount() + sup.GetDriverLightCount(), 0u);
    // Later updates file the entries afresh; removals and unposts touch no freed node.
    EXPECT_TRUE(sup.UpdateSceneObject(&a.entry));
    EXPECT_TRUE(a.entry.IsFiled());
    std::vector<SceneOctreeEntry*> found;
    EXPECT_EQ(sup.GetObjectOctree().QuerySphere(&found, {0, 0, 0}, 1), 1);
    sup.RemoveSceneObject(&a.entry);
    sup.RemoveSceneObject(&b.entry);
    lamp->Unpost(0);
    sun.reset();
    EXPECT_EQ(sup.GetObjectOctree().GetNodeCount(), 1);
}

TEST(Lights, WithoutARendererEveryLightIsAHostLight)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    std::unique_ptr<ZRLight> sun(MakeLight(ZRLIGHT_DRIVER, {0, 1, 0}));
    sun->Post(0);
    EXPECT_EQ(sup.GetHostLightCount(), 1u);
    EXPECT_EQ(sun->radius, 200);
    sun->Unpost(0);
    EXPECT_EQ(sup.GetHostLightCount(), 0u);
}

#include "zr/collide/tests/obbtestutil.h"

TEST(FogVolumes, ClassesInsideNearAndOutsideABox)
{
    auto box = MakeBoxTree(10, 10, 10);
    ZR3DObject volume;
    volume.position = {100, 0, 0};
    struct Case {
        gvector p;
        float margin;
        int cls;
    };
    // Alpha 2: deep inside beyond margin + 2 from the surface.
    const Case cases[] = {
        {{100, 0, 0}, 1, 2},   // the centre: 10 from every face
        {{108.5f, 0, 0}, 1, 1}, // inside, 1.5 from the surface
        {{111, 0, 0}, 2, 1},    // outside within the margin
        {{113, 0, 0}, 2, 0},    // outside beyond it
        {{100, 0, 0}, 9, 1},    // margin + alpha above the depth
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyFogVolume(c.p, &volume, &box->tree, 2, c.margin), c.cls) << c.p.x << " " << c.margin;
    // Scaled with flag bit 2: the box reaches x = 120.
    volume.flags |= 4;
    volume.scale = {2, 1, 1};
    EXPECT_EQ(ClassifyFogVolume({115, 0, 0}, &volume, &box->tree, 2, 1), 2);
}

namespace {
const OBBTree* s_fogTree = nullptr;
}

TEST(FogVolumes, CameraClassIsTheLargestOverPostedVolumes)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    gvector at{0, 0, 0};
    sup.SetCamera(ZRGL_RenderEyeTypes(0), &at, nullptr, nullptr);
    EXPECT_EQ(sup.GetCameraFogClass(), 0);  // no volumes
    auto box = MakeBoxTree(10, 10, 10);
    s_fogTree = &box->tree;
    sup.SetFogVolumeShapeFunc([](ZRObject*, float* alpha) {
        *alpha = 3;
        return s_fogTree;
    });
    ZR3DObject near, far;
    near.position = {0, 0, 8};  // the camera 2 inside its surface
    far.position = {500, 0, 0};
    ZRObjectNode* a = sup.AddFogVolumeObject(&far);
    ZRObjectNode* b = sup.AddFogVolumeObject(&near);
    sup.SetCamera(ZRGL_RenderEyeTypes(0), &at, nullptr, nullptr);
    EXPECT_EQ(sup.GetCameraFogClass(), 1);
    at = {0, 0, 5};
    sup.SetCamera(ZRGL_RenderEyeTypes(0), &at, nullptr, nullptr);
    EXPECT_EQ(sup.GetCameraFogClass(), 2);
    // Removal by node asserts that the node is in the list it names.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            sup.RemoveMeshObject(a);
        },
        "__i != m_meshobjectList.end\\(\\)");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            sup.RemoveFogVolumeObject(nullptr);
        },
        "__i != m_fogvolumeobjectList.end\\(\\)");
    sup.RemoveFogVolumeObject(a);
    sup.RemoveFogVolumeObject(b);
    EXPECT_TRUE(sup.GetFogVolumeObjectList().Empty());
}

namespace {

// A mesh object as the supervisor sees it: posted with its scene record, filed in the object
// octree when it has a mesh.
struct MeshThing : ZR3DObject {
    ZRMeshSceneRecord scene{this};
    ZRObjectNode* node = nullptr;
    MeshThing(gvector p, float r)
    {
        position = p;
        radius = r;
    }
    void PostTo(ZRSupervisor& sup, bool hasMesh) { node = sup.AddMeshObject(this, &scene, hasMesh); }
    void UnpostFrom(ZRSupervisor& sup)
    {
        sup.RemoveMeshObject(node);
        node = nullptr;
    }
};

}  // namespace

TEST_F(LightsTest, PostedMeshObjectsAreFiledLinkedAndRelinkedByUpdateLightLinks)
{
    ASSERT_NE(gl, nullptr);
    std::unique_ptr<ZRLight> lamp(MakeLight(ZRLIGHT_POINT, {5, 0, 0}, 10));
    lamp->Post(0);
    MeshThing near({0, 0, 0}, 1), bare({1, 0, 0}, 1);
    near.PostTo(sup, true);
    bare.PostTo(sup, false);  // no mesh: listed, not filed
    EXPECT_TRUE(near.scene.filed);
    EXPECT_TRUE(near.scene.entry.IsFiled());
    EXPECT_TRUE(near.scene.relink);
    EXPECT_FALSE(bare.scene.entry.IsFiled());
    EXPECT_EQ(sup.GetMeshObjectList().Size(), 2u);
    // The marked object is linked at the next update, the mark cleared.
    EXPECT_FALSE(sup.IsLinked(&near.scene.entry, lamp.get()));
    sup.UpdateLightLinks();
    EXPECT_TRUE(sup.IsLinked(&near.scene.entry, lamp.get()));
    EXPECT_FALSE(near.scene.relink);
    EXPECT_FALSE(sup.IsLinked(&bare.scene.entry, lamp.get()));
    // Moving out of its cell rebuilds the links; a move within the cell keeps them.
    near.position = {0.5f, 0, 0};
    sup.UpdateLightLinks();
    EXPECT_TRUE(sup.IsLinked(&near.scene.entry, lamp.get()));
    near.position = {-900, 0, 0};
    sup.UpdateLightLinks();
    EXPECT_FALSE(sup.IsLinked(&near.scene.entry, lamp.get()));
    EXPECT_TRUE(near.scene.entry.IsFiled());
    // Removal takes the object out of the octree and its links with it.
    near.position = {0, 0, 0};
    sup.UpdateLightLinks();
    EXPECT_EQ(sup.GetLinkCount(), 1u);
    near.UnpostFrom(sup);
    bare.UnpostFrom(sup);
    EXPECT_FALSE(near.scene.entry.IsFiled());
    EXPECT_EQ(sup.GetLinkCount(), 0u);
    EXPECT_EQ(sup.GetObjectOctree().GetNodeCount(), 1);
    sup.UpdateLightLinks();  // nothing listed any more
}

TEST_F(LightsTest, ClearSceneThenUpdateLightLinksFilesMeshObjectsAgain)
{
    ASSERT_NE(gl, nullptr);
    MeshThing a({0, 0, 0}, 1);
    a.PostTo(sup, true);
    std::unique_ptr<ZRLight> lamp(MakeLight(ZRLIGHT_POINT, {5, 0, 0}, 10));
    lamp->Post(0);
    sup.UpdateLightLinks();
    ASSERT_TRUE(sup.IsLinked(&a.scene.entry, lamp.get()));
    sup.ClearScene();
    EXPECT_FALSE(a.scene.entry.IsFiled());
    // The light comes back with the new sector; the object is filed again and relinked.
    lamp->Unpost(0);
    lamp->radius = lamp->range;
    lamp->Post(0);
    sup.UpdateLightLinks();
    EXPECT_TRUE(a.scene.entry.IsFiled());
    EXPECT_TRUE(sup.IsLinked(&a.scene.entry, lamp.get()));
    a.UnpostFrom(sup);
    lamp->Unpost(0);
    EXPECT_EQ(sup.GetObjectOctree().GetNodeCount(), 1);
    EXPECT_EQ(sup.GetLinkCount(), 0u);
}

TEST(FogVolumes, MeshObjectsTakeTheirClassWhenEitherSideIsPosted)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    auto box = MakeBoxTree(10, 10, 10);
    s_fogTree = &box->tree;
    sup.SetFogVolumeShapeFunc([](ZRObject*, float* alpha) {
        *alpha = 3;
        return s_fogTree;
    });
    // Radius 1 is the margin: deep inside needs 1 + 3 from the surface.
    MeshThing deep({0, 0, 0}, 1), rim({0, 0, 9.5f}, 1), out({0, 0, 40}, 1);
    deep.PostTo(sup, false);
    rim.PostTo(sup, true);
    out.PostTo(sup, false);
    EXPECT_EQ(deep.scene.fogclass, -1);  // no volumes yet: not classified
    ZR3DObject volume;
    ZRObjectNode* v = sup.AddFogVolumeObject(&volume);
    EXPECT_EQ(deep.scene.fogclass, 2);
    EXPECT_EQ(rim.scene.fogclass, 1);
    EXPECT_EQ(out.scene.fogclass, 0);
    // A second volume far away sets every class against itself.
    ZR3DObject far;
    far.position = {1000, 0, 0};
    ZRObjectNode* f = sup.AddFogVolumeObject(&far);
    EXPECT_EQ(deep.scene.fogclass, 0);
    // Posting again classifies against every volume and only raises the class.
    deep.UnpostFrom(sup);
    deep.PostTo(sup, false);
    EXPECT_EQ(deep.scene.fogclass, 2);
    out.UnpostFrom(sup);
    out.scene.fogclass = 2;
    out.PostTo(sup, false);
    EXPECT_EQ(out.scene.fogclass, 2);
    // Fog volumes never enter the object octree.
    EXPECT_GT(sup.GetObjectOctree().GetNodeCount(), 1);  // rim only
    rim.UnpostFrom(sup);
    EXPECT_EQ(sup.GetObjectOctree().GetNodeCount(), 1);
    deep.UnpostFrom(sup);
    out.UnpostFrom(sup);
    sup.RemoveFogVolumeObject(v);
    sup.RemoveFogVolumeObject(f);
}

TEST(Lights, AMeshObjectOutlivingItsSupervisorIsFiledAfreshByTheNext)
{
    TempWorkDir dir;
    CaptureLog log(1);
    MeshThing thing({0, 0, 0}, 1);
    {
        ZRSupervisor first(nullptr, nullptr);
        thing.PostTo(first, true);
        ASSERT_TRUE(thing.scene.entry.IsFiled());
    }  // its lists and octrees go with it
    EXPECT_FALSE(thing.scene.filed);
    EXPECT_FALSE(thing.scene.entry.IsFiled());
    ZRSupervisor second(nullptr, nullptr);
    thing.PostTo(second, true);
    EXPECT_TRUE(thing.scene.entry.IsFiled());
    std::vector<SceneOctreeEntry*> found;
    EXPECT_EQ(second.GetObjectOctree().QuerySphere(&found, {0, 0, 0}, 1), 1);
    thing.UnpostFrom(second);
    EXPECT_EQ(second.GetObjectOctree().GetNodeCount(), 1);
}
