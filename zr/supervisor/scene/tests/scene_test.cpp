// Scene objects and the supervisor's object lists: posting, walks that lose their entries,
// the update list, motion from the scene clock, world transforms, frustum tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <string>
#include <vector>

#include "zr/events/gameclock.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/scenetestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// A scene object that notes its calls and can run an action from its Update.
class Probe : public ZR3DObject {
public:
    // The log is borrowed and may be null; several probes can share one vector, which then shows
    // the order of calls across objects.
    explicit Probe(std::string n = "", std::vector<std::string>* log = nullptr) : tag(std::move(n)), calls(log) {}
    // The copy shares the log pointer and gets its own copy of the action, which still refers to
    // the same captured variables.
    ZRObject* Clone() override { return new Probe(*this); }
    // The tag is noted before the action runs, so an object that unposts itself still appears in
    // the log. The base Update comes last and handles motion and children.
    void Update(float dt) override
    {
        if (calls)
            calls->push_back(tag);
        if (action)
            action();
        ZR3DObject::Update(dt);
    }
    void Draw(ZRGL*) override { draws++; }
    std::string tag;
    std::vector<std::string>* calls;
    std::function<void()> action;
    int draws = 0;
};

// The cast is unchecked, so the list may hold nothing but Probe objects.
std::vector<std::string> Tags(ZRObjectList& list)
{
    std::vector<std::string> tags;
    list.Walk([&](ZRObject* o) { tags.push_back(static_cast<Probe*>(o)->tag); });
    return tags;
}

// The frozen simulated clock for the duration of a test.
class FrozenClock {
public:
    // The old values are saved in the initializer list, before the body overwrites the globals.
    explicit FrozenClock(int64_t t) : m_step(g_fixedtimestep), m_time(g_simulatedtime)
    {
        g_fixedtimestep = -1;
        g_simulatedtime = t;
        ZRSetSceneClock(nullptr);
    }
    // The clock variables are global to the process, so later tests would run on frozen time if
    // they were not put back.
    ~FrozenClock()
    {
        g_fixedtimestep = m_step;
        g_simulatedtime = m_time;
    }
    // Time is in milliseconds: going from 1000 to 1500 gives a step of half a second.
    void Set(int64_t t) { g_simulatedtime = t; }

private:
    int64_t m_step, m_time;
};

// Members are destroyed in reverse order, so the supervisor goes while the work directory and the
// log still exist. Objects local to a test body are gone before that.
class SceneTest : public testing::Test {
protected:
    TempWorkDir dir;
    CaptureLog log{1};
    ZRSupervisor sup{nullptr, nullptr};
};

}  // namespace

TEST_F(SceneTest, PostListsTakeObjectsAtTheirEnds)
{
    struct Case {
        int list;
        // A pointer to the accessor lets one loop body serve all the lists; it is called as
        // (sup.*c.which)().
        ZRObjectList& (ZRSupervisor::*which)();
        std::vector<std::string> order;
    };
    // Each row gives the order seen after posting a, then b: "a", "b" means the list takes objects
    // at its tail, "b", "a" at its head. 2 and -2 reach the two ends of the draw list, 3 and 4
    // those of the background list.
    const Case cases[] = {
        {0, &ZRSupervisor::GetObjectList, {"a", "b"}},     {1, &ZRSupervisor::GetLateObjectList, {"b", "a"}},
        {2, &ZRSupervisor::GetDrawList, {"a", "b"}},       {-2, &ZRSupervisor::GetDrawList, {"b", "a"}},
        {3, &ZRSupervisor::GetBackgroundList, {"a", "b"}}, {4, &ZRSupervisor::GetBackgroundList, {"b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Probe a("a"), b("b");
        a.Post(c.list);
        b.Post(c.list);
        EXPECT_EQ(Tags((sup.*c.which)()), c.order);
        // Unposting needs the number used for posting and leaves the object at -1 with no link,
        // ready to be posted again.
        a.Unpost(c.list);
        EXPECT_EQ(Tags((sup.*c.which)()), std::vector<std::string>{"b"});
        EXPECT_EQ(a.m_post, -1);
        EXPECT_EQ(a.m_postlink, nullptr);
        b.Unpost(c.list);
        EXPECT_TRUE((sup.*c.which)().Empty());
    }
    // Another number only sets the list number.
    Probe x("x");
    x.Post(7);
    EXPECT_EQ(x.m_post, 7);
    for (auto* l : {&sup.GetObjectList(), &sup.GetLateObjectList(), &sup.GetDrawList(), &sup.GetBackgroundList()})
        EXPECT_TRUE(l->Empty());
    // Even a number without a list counts as posted, so it needs its matching Unpost to get back
    // to -1.
    x.Unpost(7);
    EXPECT_EQ(x.m_post, -1);
}

TEST_F(SceneTest, DestructorUnpostsAndPostingRulesAssert)
{
    {
        // The inner scope ends while the object is still posted, so its destructor has to take it
        // off the list.
        Probe a("a");
        a.Post(0);
        EXPECT_EQ(sup.GetObjectList().Size(), 1u);
    }
    EXPECT_TRUE(sup.GetObjectList().Empty());
    // The statement runs in a child process, so the abort leaves this one intact. Death tests
    // match only stderr, and dup2(2, 1) sends stdout there so that a message printed on either
    // stream is found. The second Post fails because m_post is already 0.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            Probe p;
            p.Post(0);
            p.Post(0);
        },
        "m_post==-1");
    // Posted on 0 but unposted from 1: the numbers must agree.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            Probe p;
            p.Post(0);
            p.Unpost(1);
        },
        "m_post==post");
    // The assertion fires when p goes out of scope. Unlike a posting, enabled updates are not
    // undone by the destructor; the owner must disable them first.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            Probe p;
            p.EnableUpdates();
        },
        "m_enableupdates==0");
}

TEST_F(SceneTest, WalksSurviveObjectsRemovingThemselvesAndOthers)
{
    std::vector<std::string> seen;
    Probe a("a", &seen), b("b", &seen), c("c", &seen), d("d", &seen);
    for (Probe* p : {&a, &b, &c, &d})
        p->Post(0);
    // b takes itself and the object after it out; d is still reached.
    b.action = [&] {
        // This runs inside b's own Update, so the walk loses both the entry it stands on and the
        // one it would visit next.
        b.Unpost(0);
        c.Unpost(0);
    };
    sup.GetObjectList().Walk([](ZRObject* o) { o->Update(0); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(Tags(sup.GetObjectList()), (std::vector<std::string>{"a", "d"}));

    // A nested walk of another list of the same group keeps the outer walk's place, even
    // when the inner one removes the outer walk's next entry.
    seen.clear();
    Probe e("e", &seen);
    e.Post(2);
    // The outer walk stands on a, with d as its next entry, while the inner walk over the draw
    // list updates e and then unposts d.
    a.action = [&] {
        sup.GetDrawList().Walk([&](ZRObject* o) {
            o->Update(0);
            // Unposting an object that is already off the list would trip the m_post==post
            // assertion.
            if (d.m_post == 0)
                d.Unpost(0);
        });
    };
    sup.GetObjectList().Walk([](ZRObject* o) { o->Update(0); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "e"}));
    // Both walks have to be closed off, the nested one as well as the outer.
    EXPECT_FALSE(sup.GetObjectList().IsWalking());
    a.action = nullptr;
    a.Unpost(0);
    e.Unpost(2);
}

TEST_F(SceneTest, UpdateListAndDestroyedObjectsLeaveIt)
{
    std::vector<std::string> seen;
    Probe a("a", &seen), b("b", &seen);
    a.EnableUpdates();
    a.EnableUpdates();
    b.EnableUpdates();
    // Enabling a twice still enters it once, so the list holds just a and b.
    EXPECT_EQ(sup.GetUpdateList().Size(), 2u);
    // An object disabling another's updates from inside the walk.
    a.action = [&] { b.DisableUpdates(); };
    // b is still ahead of the walk when a disables it, so it must not be updated.
    sup.GetUpdateList().Walk([](ZRObject* o) { o->Update(0); });
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    EXPECT_EQ(b.m_enableupdates, 0);
    // Two calls answer the two enables above. The state has to be back at 0 before a is destroyed,
    // because the destructor asserts it.
    a.DisableUpdates();
    a.DisableUpdates();
    EXPECT_TRUE(sup.GetUpdateList().Empty());
}

TEST(SceneLists, ObjectsOutlivingTheSupervisorKeepNoDanglingLinks)
{
    TempWorkDir dir;
    CaptureLog log(1);
    // Both objects are on the heap so that the supervisor can be deleted first, the reverse of the
    // usual order.
    auto* other = new ZRSupervisor(nullptr, nullptr);
    auto* p = new Probe("p");
    p->Post(3);
    p->EnableUpdates();
    delete other;  // the lists go with it
    // Deleting the lists must clear the links held in the objects; otherwise the calls below would
    // follow freed nodes.
    EXPECT_EQ(p->m_postlink, nullptr);
    EXPECT_EQ(p->m_updatelink, nullptr);
    // Still required without a supervisor, since the destructor asserts that updates are off.
    p->DisableUpdates();
    delete p;  // unposts without touching freed nodes (ASan would tell)
}

TEST_F(SceneTest, MotionStepsFromTheSceneClockNotFromDt)
{
    FrozenClock clock(1000);
    // The child is allocated because a parent deletes its children; one on the stack would be
    // freed wrongly.
    Probe parent, *child = new Probe;
    parent.AddChild(child);
    parent.lastupdate = 1000;
    // The child starts 500 ms behind its parent, so at 1500 the parent steps 0.5 s and the child 1
    // s. This shows that each object keeps its own time.
    child->lastupdate = 500;
    parent.flags |= 1;
    child->flags |= 1;
    parent.velocity = {1, 2, 3};
    child->velocity = {0, 0, 10};
    clock.Set(1500);
    // One call moves both objects, as the parent passes the update on to its child.
    parent.Update(99.0f);  // dt is ignored for the own motion
    EXPECT_EQ(parent.position, gvector(0.5f, 1.0f, 1.5f));
    EXPECT_EQ(child->position, gvector(0, 0, 10));  // the child's own step: one second
    // Same frame again: nothing moves.
    parent.Update(99.0f);
    EXPECT_EQ(parent.position, gvector(0.5f, 1.0f, 1.5f));
    // Without bit 0 no motion; bit 1 turns by the angular velocity times the step.
    parent.flags &= ~1u;
    parent.flags |= 2;
    parent.angularvelocity = {0, 0, 0.2f};
    // The last update was at 1500, so the step is exactly one second and the turn equals the
    // angular velocity, {0, 0, 0.2}.
    clock.Set(2500);
    parent.Update(0);
    // Identity rotation: this type lists x, y, z, w, while the glm constructor takes w first.
    quaternion expect{0, 0, 0, 1};
    expect.Integrate({0, 0, 0.2f});
    EXPECT_EQ(parent.position, gvector(0.5f, 1.0f, 1.5f));
    EXPECT_FLOAT_EQ(parent.orientation.z, expect.z);
    EXPECT_FLOAT_EQ(parent.orientation.w, expect.w);
    // An object left at time 0 integrates over the whole game time on its first update.
    Probe late;
    late.flags |= 1;
    late.velocity = {1, 0, 0};
    // lastupdate is 0 and the clock stands at 2500, so the step is 2.5 s and a speed of 1 moves it
    // 2.5 units.
    late.Update(0);
    EXPECT_FLOAT_EQ(late.position.x, 2.5f);
}

TEST_F(SceneTest, WorldTransformMatchesGlmThroughScaledRotatedParents)
{
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int trial = 0; trial < 50; trial++) {
        // A chain of three: root, middle, leaf.
        Probe* root = new Probe;
        Probe* mid = new Probe;
        Probe* leaf = new Probe;
        root->AddChild(mid);
        mid->AddChild(leaf);
        glm::vec3 expectPos;
        glm::quat expectQ(1, 0, 0, 0);
        for (Probe* p : {root, mid, leaf}) {
            glm::quat g = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
            p->orientation = {g.x, g.y, g.z, g.w};
            p->position = {10 * u(rng), 10 * u(rng), 10 * u(rng)};
            // Scales fall between 0.5 and 2.5, so none is zero or mirrored.
            p->scale = {1.5f + u(rng), 1.5f + u(rng), 1.5f + u(rng)};
            // Odd trials turn the scale on for all three objects; even ones check that a scale
            // without bit 2 has no effect.
            if (trial % 2)
                p->flags |= 4;
        }
        // The leaf's point through its ancestors: scaled when the parent has bit 2, then by
        // the transposed rotation of the parent, then moved by the parent's position.
        expectPos = glm::vec3(leaf->position.x, leaf->position.y, leaf->position.z);
        expectQ = glm::quat(leaf->orientation.w, leaf->orientation.x, leaf->orientation.y, leaf->orientation.z);
        // Goes from the nearest parent up to the root. The leaf's own scale is left out, as it
        // does not affect the leaf's own position.
        for (Probe* P : {mid, root}) {
            glm::quat pq(P->orientation.w, P->orientation.x, P->orientation.y, P->orientation.z);
            if (P->flags & 4)
                expectPos *= glm::vec3(P->scale.x, P->scale.y, P->scale.z);
            expectPos = glm::transpose(glm::mat3_cast(pq)) * expectPos +
                        glm::vec3(P->position.x, P->position.y, P->position.z);
            // The parent goes on the right to match the transposed rotations: transposing a
            // product reverses it, so the leaf's turn applies first and the parent's after it.
            expectQ = expectQ * pq;
        }
        gvector pos;
        quaternion q;
        leaf->GetWorldTransform(&pos, &q);
        EXPECT_NEAR(pos.x, expectPos.x, 1e-3f);
        EXPECT_NEAR(pos.y, expectPos.y, 1e-3f);
        EXPECT_NEAR(pos.z, expectPos.z, 1e-3f);
        quaternion onlyQ;
        // The position may be null when only the orientation is wanted, and the result must be
        // exactly the same.
        leaf->GetWorldTransform(nullptr, &onlyQ);
        for (auto [got, want] : {std::pair{q.x, expectQ.x}, {q.y, expectQ.y}, {q.z, expectQ.z}, {q.w, expectQ.w}})
            EXPECT_NEAR(got, want, 1e-4f);
        EXPECT_EQ(onlyQ, q);
        delete root;  // deletes its children
    }
}

TEST_F(SceneTest, RenderTouchesMatricesOnlyWhenItDraws)
{
    SceneRenderer gl;
    Probe obj;
    obj.Render(&gl, 1);  // childless, translucent pass: nothing at all
    EXPECT_TRUE(gl.slots.empty());
    obj.Render(&gl, 0);
    // No scale call is recorded, because bit 2 is not set on this object.
    EXPECT_EQ(gl.slots, (std::vector<int>{RecordingRenderer::kPushMatrix, RecordingRenderer::kTranslateMatrix,
                                           RecordingRenderer::kRotateMatrix, RecordingRenderer::kPopMatrix}));
    EXPECT_EQ(obj.draws, 1);
    gl.slots.clear();
    obj.visible = 0;
    obj.Render(&gl, 0);
    EXPECT_TRUE(gl.slots.empty());
    // With children: an invisible child is neither drawn nor asked for primitives; the scale
    // goes in only with bit 2.
    obj.visible = 1;
    obj.flags |= 4;
    Probe* shown = new Probe;
    Probe* hidden = new Probe;
    hidden->visible = 0;
    obj.AddChild(shown);
    obj.AddChild(hidden);
    obj.Render(&gl, 0);
    // Only the parent has bit 2 set, so the shown child adds no scale call of its own.
    EXPECT_EQ(gl.Count(RecordingRenderer::kScaleMatrix), 1);
    EXPECT_EQ(shown->draws, 1);
    EXPECT_EQ(hidden->draws, 0);
    gl.slots.clear();
    obj.Render(&gl, 1);  // a parent of children walks them in the second pass
    // The single push is the parent's. The visible child has no children, so it does nothing in
    // this pass and its draw count stays at 1.
    EXPECT_EQ(gl.Count(RecordingRenderer::kPushMatrix), 1);
    EXPECT_EQ(shown->draws, 1);
    // Removal hands the child back to the caller, so hidden is deleted by hand below, while shown
    // goes with its parent.
    obj.RemoveChild(hidden);
    obj.RemoveChild(hidden);  // not a child any more: nothing
    EXPECT_EQ(hidden->parent, nullptr);
    delete hidden;
}

TEST_F(SceneTest, SimpleObjectSortsPrimitivesByTranslucency)
{
    SceneRenderer gl;
    ZRMaterial opaque, blended;
    blended.flags = 1;
    ZRPrimitive p1{}, p2{}, p3{};
    p1.material = &opaque;
    p2.material = &blended;
    p3.material = &opaque;
    ZRSimpleObject obj;
    for (ZRPrimitive* p : {&p1, &p2, &p3})
        obj.AddPrimitive(p);
    // Sorting by bit 0 of the material flags keeps the order in which the primitives were added.
    EXPECT_EQ(obj.m_opaque, (std::vector<ZRPrimitive*>{&p1, &p3}));
    EXPECT_EQ(obj.m_translucent, std::vector<ZRPrimitive*>{&p2});
    obj.Render(&gl, 0);
    // p1 and p3 share a material, yet it is set once for each primitive.
    EXPECT_EQ(gl.Count(RecordingRenderer::kSetMaterial), 2);
    EXPECT_EQ(gl.Count(RecordingRenderer::kRenderPrimitive), 2);
    gl.slots.clear();
    obj.Render(&gl, 1);
    EXPECT_EQ(gl.slots, (std::vector<int>{RecordingRenderer::kSetMaterial, RecordingRenderer::kRenderPrimitive}));
    ZRObject* copy = obj.Clone();
    // A clone starts without the original's primitives.
    EXPECT_TRUE(static_cast<ZRSimpleObject*>(copy)->m_opaque.empty());
    delete copy;
}

TEST_F(SceneTest, CloneCopiesTheTreeUnposted)
{
    FrozenClock clock(100);
    ZRCamera cam;
    cam.position = {1, 2, 3};
    cam.flags = 5;
    cam.name = "eye";
    cam.AddChild(new ZRCamera);
    // Two children of different types show that cloning keeps both their order and their actual
    // class.
    cam.AddChild(new ZRLight);
    // The source is posted on purpose, so that the copy's -1 proves that list membership is not
    // copied.
    cam.Post(0);
    cam.lastupdate = 77;
    auto* copy = static_cast<ZRCamera*>(cam.Clone());
    EXPECT_EQ(copy->m_post, -1);
    // The original had 77. Starting at 0 means that a moving copy steps over the whole clock time
    // on its first update unless lastupdate is set.
    EXPECT_EQ(copy->lastupdate, 0);
    EXPECT_EQ(copy->position, cam.position);
    EXPECT_EQ(copy->flags, 5u);
    EXPECT_STREQ(copy->name, "eye");
    ASSERT_NE(copy->firstchild, nullptr);
    EXPECT_EQ(copy->firstchild->parent, copy);
    ASSERT_NE(dynamic_cast<ZRLight*>(copy->firstchild->nextsibling), nullptr);
    EXPECT_EQ(copy->firstchild->nextsibling->nextsibling, nullptr);
    delete copy;
    cam.Unpost(0);
}

namespace {

// Plane normals point inward, and a point exactly on a plane counts as inside. For the plane {0,
// 0, 1, -1}, z = 0.5 gives -0.5 and is rejected, while z = 1 gives 0 and passes.
bool InsideAll(const ZRPlane* f, const gvector& p)
{
    for (int i = 0; i < 6; i++)
        if (f[i].a * p.x + f[i].b * p.y + f[i].c * p.z + f[i].d < 0)
            return false;
    return true;
}

}  // namespace

TEST_F(SceneTest, FrustumAndScreenToWorldMatchGlmOnRandomCameras)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    int compared = 0;
    for (int trial = 0; trial < 40; trial++) {
        glm::vec3 eye(100 * u(rng), 100 * u(rng), 100 * u(rng));
        glm::vec3 dir = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)));
        // The cross product makes up perpendicular to the view direction, which keeps the
        // degenerate parallel case out of this test.
        glm::vec3 up = glm::normalize(glm::cross(dir, glm::vec3(u(rng), u(rng), u(rng))));
        const float fov = 30 + 60 * (u(rng) + 1) / 2;
        // The near plane lies between 0.5 and 2.5, the far plane between 200 and 400.
        const float n = 0.5f + (u(rng) + 1), f = 200 + 100 * (u(rng) + 1);
        sup.SetFOV(fov);
        sup.SetNearZClip(n);
        sup.SetFarZClip(f);
        gvector P{eye.x, eye.y, eye.z}, D{dir.x, dir.y, dir.z}, U{up.x, up.y, up.z};
        sup.SetCamera(ZRGL_RenderEyeTypes(0), &P, &D, &U);
        const float aspect = 1 / sup.GetInverseAspect();
        // Left-handed, with depth running from -1 to 1, so a visible point has x, y and z all
        // between -w and w.
        glm::mat4 clip = glm::perspectiveLH_NO(glm::radians(fov), aspect, n, f) * glm::lookAtLH(eye, eye + dir, up);
        for (int i = 0; i < 200; i++) {
            // The cloud of points is centred 100 units ahead of the eye and reaches 200 each way,
            // so it falls both inside and outside the frustum.
            glm::vec3 q = eye + glm::vec3(u(rng), u(rng), u(rng)) * 200.0f + dir * 100.0f;
            glm::vec4 c = clip * glm::vec4(q, 1);
            // The smallest of the six distances is positive only when the point is inside all
            // planes. With w = 1 and x = 3 it is at most -2. Behind the eye w is negative, and
            // then w - x and w + x cannot both be positive.
            float margin = std::min({c.w - c.x, c.w + c.x, c.w - c.y, c.w + c.y, c.w - c.z, c.w + c.z});
            if (std::abs(margin) < 0.01f * std::abs(c.w) + 1e-3f)
                continue;  // too near a plane for float rounding
            EXPECT_EQ(InsideAll(sup.GetFrustum(), {q.x, q.y, q.z}), margin > 0) << trial << " " << i;
            compared++;
        }
        // ScreenToWorld: the near-plane point of NDC (2u - 1, 1 - 2v).
        glm::mat4 inv = glm::inverse(clip);
        for (auto [su, sv] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {1.0f, 1.0f}}) {
            // Depth -1 is the near plane. Screen v runs downwards, so (0, 0) maps to (-1, 1), the
            // upper left corner.
            glm::vec4 w = inv * glm::vec4(2 * su - 1, 1 - 2 * sv, -1, 1);
            // Undoes the perspective division before the point is compared in world space.
            w /= w.w;
            gvector got = sup.ScreenToWorld(su, sv);
            EXPECT_NEAR(got.x, w.x, 2e-3f);
            EXPECT_NEAR(got.y, w.y, 2e-3f);
            EXPECT_NEAR(got.z, w.z, 2e-3f);
        }
    }
    // More than half of the 8000 points must survive the margin filter, or the loop would prove
    // little.
    EXPECT_GT(compared, 4000);
}

TEST_F(SceneTest, DefaultCameraAndParallelUp)
{
    // Before any SetCamera call the view looks along +z from the origin with the near plane at 1,
    // so the screen centre is (0, 0, 1).
    EXPECT_EQ(sup.ScreenToWorld(0.5f, 0.5f), gvector(0, 0, 1));
    // With up parallel to the direction there is no sideways axis: their cross product is zero,
    // and so are the side planes built from it.
    gvector D{0, 0, 1}, U{0, 0, 1};
    sup.SetCamera(ZRGL_RenderEyeTypes(0), nullptr, &D, &U);
    const ZRPlane* f = sup.GetFrustum();
    // Planes 0 to 3 are the sides. All zeros evaluate to 0 for any point, which is not negative
    // and therefore inside.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ((std::vector<float>{f[i].a, f[i].b, f[i].c, f[i].d}), (std::vector<float>{0, 0, 0, 0})) << i;
    EXPECT_TRUE(InsideAll(f, {1e4f, -1e4f, 50}));  // the side planes accept every point
    EXPECT_FALSE(InsideAll(f, {0, 0, 0.5f}));       // the near plane still holds
}

TEST_F(SceneTest, SphereTestsTouchingIsInside)
{
    ZRFrustum box{};
    // x ≥ -1, x ≤ 1, y ≥ -1, y ≤ 1, z ≥ 1, z ≤ 10
    const ZRPlane planes[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, -1}, {0, 0, -1, 10}};
    for (int i = 0; i < 6; i++)
        box.planes[i] = planes[i];
    struct Case {
        gvector c;
        float r;
        bool inside;
    };
    // A sphere is outside once its centre lies further than its radius behind a plane. Centre x =
    // 3 gives -3 + 1 = -2 on the right plane: radius 2 touches, 1.9 misses. Centre z = -1 gives -2
    // on the near plane and touches; z = 12.5 gives -2.5 on the far plane and misses.
    const Case cases[] = {
        {{0, 0, 5}, 0, true},   {{3, 0, 5}, 2, true},  // touching the right plane
        {{3, 0, 5}, 1.9f, false}, {{0, 0, -1}, 2, true}, {{0, 0, 12.5f}, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SphereInFrustum(&box, &c.c, c.r), c.inside) << c.c.x << "," << c.c.z;
        gvector origin{0, 0, 0};
        float d = SphereFrustumDistance(&box, &c.c, &origin, c.r);
        // The distance runs to the centre, without subtracting the radius. 0 is kept for "not
        // visible", so a visible sphere never reports less than 0.001.
        EXPECT_FLOAT_EQ(d, c.inside ? std::max(0.001f, Length(c.c)) : 0.0f);
    }
    gvector same{0, 0, 5};
    // The viewpoint sits exactly at the centre, so the lower limit is what comes back.
    EXPECT_FLOAT_EQ(SphereFrustumDistance(&box, &same, &same, 1), 0.001f);

    // Objects test their world sphere; CameraDistanceIfVisible uses the supervisor's view.
    Probe parent, *child = new Probe;
    parent.AddChild(child);
    parent.position = {0, 0, 5};
    child->position = {0, 0, 3};
    child->radius = 1;
    float dist = -1;
    // The child stands at world z = 5 + 3 = 8, which is inside the box and 3 away from the
    // viewpoint at z = 5.
    EXPECT_TRUE(child->FrustumDistance(&box, &same, &dist));
    EXPECT_FLOAT_EQ(dist, 3);
    child->position = {0, 0, 7};
    // World z is now 12, 2 beyond the far plane with a radius of only 1.
    EXPECT_FALSE(child->IsInFrustum(&box));
    EXPECT_FALSE(child->FrustumDistance(&box, &same, &dist));
    // The output is written on failure too, so the earlier 3 does not linger.
    EXPECT_EQ(dist, 0);
    gvector ahead{0, 0, 50}, behind{0, 0, -50};
    // The supervisor's view is still the default one at the origin, so a point at z = 50 is 50
    // away.
    EXPECT_FLOAT_EQ(CameraDistanceIfVisible(&ahead, 1), 50);
    EXPECT_EQ(CameraDistanceIfVisible(&behind, 1), 0);
    EXPECT_FLOAT_EQ(sup.VisibleDistance(ahead, 1), 50);
    EXPECT_EQ(sup.VisibleDistance(behind, 1), 0);
}

TEST_F(SceneTest, PumpsAndHooksWithoutARenderer)
{
    // The fixture installs no renderer, and the pumps then answer 1 by themselves.
    EXPECT_EQ(sup.GameMsgPump(0), 1);
    EXPECT_EQ(sup.RenderMsgPump(0), 1);
    EXPECT_FALSE(sup.IsTripleScreen());
    float x = 5, y = 6;
    // Without a renderer to ask, both queries report false.
    EXPECT_FALSE(sup.GetViewOffset(&x, &y));
    EXPECT_FALSE(sup.GetBackingScale(&x, &y));
    sup.SetBaseAmbient(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(sup.GetBackgroundAmbient()[2], 0.3f);
    EXPECT_EQ(sup.GetAmbientColor()[2], 0.3f);  // the renderer's ambient is not touched
}

TEST_F(SceneTest, PumpsAndInputDetachWithARenderer)
{
    SceneRenderer* gl = InstallSceneRenderer(sup);
    ASSERT_NE(gl, nullptr);
    // Captures nothing, so it converts to a plain function pointer; context travels in the
    // separate user pointer.
    ZRGLKeyFunc key = [](int, int, unsigned, void*) {};
    sup.KeyCallback(key, &sup);
    gl->slots.clear();
    // Differs from the 1 returned without a renderer, so a 0 below must have come from the
    // renderer's pump.
    gl->pumpResult = 0;
    EXPECT_EQ(sup.GameMsgPump(0), 0);
    // One game pump by the supervisor reaches the renderer as three calls, in this order.
    EXPECT_EQ(gl->slots, (std::vector<int>{RecordingRenderer::kGameMsgPump, RecordingRenderer::kRenderMsgPump,
                                            RecordingRenderer::kRenderFrame}));
    gl->slots.clear();
    sup.DetachInputCallbacks();
    // Detaching goes through all four input callbacks, including the three this test did not set.
    EXPECT_EQ(gl->slots, (std::vector<int>{RecordingRenderer::kMouseButtonCallback,
                                            RecordingRenderer::kMouseMoveCallback, RecordingRenderer::kKeyCallback,
                                            RecordingRenderer::kCharCallback}));
    EXPECT_EQ(gl->m_keyfunc, nullptr);
    sup.ReattachInputCallbacks();
    // The user pointer given to KeyCallback has to survive the detach, because reattaching takes
    // no arguments.
    EXPECT_EQ(gl->m_keyuser, &sup);
}
