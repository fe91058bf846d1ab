// Static and swept tree-pair tests and the mesh-to-mesh distance on the sample collision meshes
// (the shuttle and the cube, written by tools/obbwriter), each beside an independent collision
// library's OBB-tree collision and distance queries on the same triangles and poses. Compare
// the x_ rows of one run; nothing here fails on a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcl/fcl.h>

#include "oe/readobb.h"
#include "zr/archive/media.h"
#include "zr/collide/obbdistance.h"
#include "zr/collide/obbqueries.h"
#include "zr/math/quaternion.h"

namespace {

// One mesh in three forms made from the same triangles. A null tree means the load has not
// happened or has failed; the two fcl models are filled only once tree is set.
struct Mesh {
    const OBBTree* tree = nullptr;
    // Used by the static collision query.
    std::shared_ptr<fcl::BVHModel<fcl::OBBd>> obb;
    // Used by the distance and the continuous queries.
    std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> rss;
};

// BV picks the bounding volume fcl builds its hierarchy from. Load calls this before any timed
// loop, so the build is not part of a measured query.
template <typename BV>
std::shared_ptr<fcl::BVHModel<BV>> Model(const OBBTree* t)
{
    std::vector<fcl::Vector3d> v;
    for (uint32_t i = 0; i < t->numverts; i++)
        v.emplace_back(t->vertices[3 * i], t->vertices[3 * i + 1], t->vertices[3 * i + 2]);
    std::vector<fcl::Triangle> f;
    for (uint32_t i = 0; i < t->numfaces; i++) {
        const OBBFace& face = t->faces[i];
        // A corner is a pointer into the flat vertex array of three floats per vertex, so its
        // offset divided by 3 is the vertex index: a corner at vertices + 12 is vertex 4.
        f.emplace_back(size_t((face.corners[0] - t->vertices) / 3), size_t((face.corners[1] - t->vertices) / 3),
                       size_t((face.corners[2] - t->vertices) / 3));
    }
    auto m = std::make_shared<fcl::BVHModel<BV>>();
    // fcl takes geometry only between beginModel and endModel, and endModel builds the hierarchy.
    m->beginModel();
    m->addSubModel(v, f);
    m->endModel();
    return m;
}

// The writer's mesh of that kind ("box", or "model" over the model writer's shuttle).
const Mesh& Load(const std::string& kind)
{
    // Inserting into a std::map leaves references to older entries valid, so Setup can keep its
    // pointer to "model" while "box" is loaded.
    static std::map<std::string, Mesh> meshes;
    Mesh& m = meshes[kind];
    if (m.tree)
        return m;
    // The process id keeps two runs at the same time out of each other's files.
    const std::string dir = "/tmp/kr_bench_collide_" + std::to_string(getpid());
    const std::string out = dir + "/" + kind + ".obb";
    std::string cmd = "mkdir -p " + dir + " && ";
    const std::string writer = "/usr/bin/python3 '" + std::string(KR_SOURCE_DIR) + "/tools/obbwriter/obbwriter.py' ";
    if (kind == "box")
        cmd += writer + "box " + out;
    else
        cmd += "'" + std::string(KR_MODELWRITER) + "' shuttle " + dir +
               "/shuttle.dfs && " + writer + "model " + dir + "/shuttle.dfs " + out;
    // The steps are chained with &&, so one failing step ends here with tree still null, which
    // Setup checks for.
    if (std::system(cmd.c_str()) != 0)
        return m;
    MediaFile* f = MediaOpen(out.c_str(), "rb", nullptr);
    m.tree = f ? ReadOBBFile(f) : nullptr;
    MediaClose(f);
    std::system(("rm -rf " + dir).c_str());
    if (m.tree) {
        m.obb = Model<fcl::OBBd>(m.tree);
        m.rss = Model<fcl::OBBRSSd>(m.tree);
    }
    return m;
}

// The same placement for both libraries: the bodies for our queries, and fcl transforms at the
// start (ta, tb) and the end (ta1, tb1) of the step.
struct Pose {
    ContactBody a, b;
    fcl::Transform3d ta, tb, ta1, tb1;
};

fcl::Transform3d ToFcl(const ContactBody& h, const gvector& move)
{
    // Our rows are the body's axes: the column-vector rotation is the transpose.
    fcl::Matrix3d r;
    // For example r(0, 1) is rotation[3], the first component of the second row.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = h.rotation[3 * j + i];
    fcl::Transform3d t = fcl::Transform3d::Identity();
    t.linear() = r;
    t.translation() = fcl::Vector3d(h.position.x + move.x, h.position.y + move.y, h.position.z + move.z);
    return t;
}

// Poses within reach of each other: the second body within the sum of the radii, moving
// toward the first over the step.
std::vector<Pose> Poses(const Mesh& a, const Mesh& b, int count)
{
    // The seed is fixed and the generator local, so our benchmark and its fcl counterpart run over
    // identical poses.
    std::mt19937 rng(17);
    std::normal_distribution<float> g;
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Pose> out;
    const float reach = a.tree->radius + b.tree->radius;
    for (int i = 0; i < count; i++) {
        Pose p;
        for (ContactBody* h : {&p.a, &p.b}) {
            // Four independent normal draws scaled to unit length give a rotation spread evenly
            // over all orientations.
            quaternion q(g(rng), g(rng), g(rng), g(rng));
            const float n = std::sqrt(QuaternionDot(q, q));
            QuaternionToMatrix3x3(h->rotation, quaternion(q.x / n, q.y / n, q.z / n, q.w / n));
        }
        // The factor runs from 0.3 to 0.9 of the reach: a draw of 0 gives 0.3 + 0.6 * 0.5 = 0.6.
        p.b.position = Normalize(gvector(u(rng), u(rng), u(rng))) * (reach * (0.3f + 0.6f * (u(rng) + 1) / 2));
        // The step covers 30% of the way to the origin, so a body starting at 0.6 of the reach
        // ends at 0.42.
        p.b.displacement = p.b.position * -0.3f;
        p.ta = ToFcl(p.a, {0, 0, 0});
        p.tb = ToFcl(p.b, {0, 0, 0});
        // The first body stands still, so its end transform equals its start.
        p.ta1 = p.ta;
        p.tb1 = ToFcl(p.b, p.b.displacement);
        out.push_back(p);
    }
    return out;
}

const char* Kind(int64_t pair) { return pair == 0 ? "model" : "box"; }

// The first mesh is the shuttle in both cases; the argument picks the second. On failure poses
// stays empty, and Run takes that as the sign to return without iterating.
void Setup(benchmark::State& state, const Mesh*& a, const Mesh*& b, std::vector<Pose>& poses)
{
    a = &Load("model");
    b = &Load(Kind(state.range(0)));
    if (!a->tree || !b->tree) {
        state.SkipWithError("the sample meshes could not be made");
        return;
    }
    poses = Poses(*a, *b, 256);
    state.SetLabel(state.range(0) == 0 ? "shuttle-shuttle" : "shuttle-box");
}

CollisionShape Shape(const OBBTree* t)
{
    CollisionShape s;
    s.kind = kShapeOBBTree;
    // The shape's field is a non-const pointer, hence the cast.
    s.tree = const_cast<OBBTree*>(t);
    s.radius = t->radius;
    return s;
}

// One query per iteration over the poses in turn; what it answers is summed so that nothing
// is optimised away.
template <typename Query>
void Run(benchmark::State& state, Query query)
{
    const Mesh *a, *b;
    std::vector<Pose> poses;
    Setup(state, a, b, poses);
    if (poses.empty())
        return;
    size_t i = 0;
    double sum = 0;
    // The index wraps, so 1,000 iterations go three times through the 256 poses and then over the
    // first 232 again.
    for (auto _ : state)
        sum += query(*a, *b, poses[i++ % poses.size()]);
    benchmark::DoNotOptimize(sum);
}

void BM_StaticPair(benchmark::State& state)
{
    // One record serves all iterations, so both bodies are set anew and Reset is called before
    // each query.
    ContactRecord r;
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        r.a = p.a;
        r.b = p.b;
        r.Reset();
        CollideTreesStatic(a.tree, b.tree, &r);
        return double(r.contacts.size());
    });
}

void BM_StaticPair_x_fcl(benchmark::State& state)
{
    // Up to 1,000 contacts with their details, so that fcl goes on past the first touching pair.
    const fcl::CollisionRequestd request(1000, true);
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        // Building these objects falls inside the timed query; they share the mesh by pointer and
        // do not copy it.
        fcl::CollisionObjectd oa(a.obb, p.ta), ob(b.obb, p.tb);
        fcl::CollisionResultd result;
        fcl::collide(&oa, &ob, request, result);
        return double(result.numContacts());
    });
}

void BM_SweptPair(benchmark::State& state)
{
    ContactRecord r;
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        r.a = p.a;
        r.b = p.b;
        r.Reset();
        CollideShapes(Shape(a.tree), Shape(b.tree), &r);
        return double(r.timeOfImpact);
    });
}

void BM_SweptPair_x_fcl(benchmark::State& state)
{
    fcl::ContinuousCollisionRequestd request;
    // Start and end rotations are equal, so linear motion is a pure translation, like the
    // displacement on our side.
    request.ccd_motion_type = fcl::CCDM_LINEAR;
    request.ccd_solver_type = fcl::CCDC_CONSERVATIVE_ADVANCEMENT;
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        fcl::ContinuousCollisionResultd result;
        fcl::continuousCollide(a.rss.get(), p.ta, p.ta1, b.rss.get(), p.tb, p.tb1, request, result);
        return result.time_of_contact;
    });
}

void BM_Distance(benchmark::State& state)
{
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        gvector qa, qb;
        return double(OBBTreeDistance(a.tree, b.tree, p.a.position, p.a.rotation, p.a.scale, p.b.position,
                                      p.b.rotation, p.b.scale, &qa, &qb));
    });
}

void BM_Distance_x_fcl(benchmark::State& state)
{
    // True asks for the nearest points too, as our query returns them through qa and qb.
    const fcl::DistanceRequestd request(true);
    Run(state, [&](const Mesh& a, const Mesh& b, const Pose& p) {
        fcl::CollisionObjectd oa(a.rss, p.ta), ob(b.rss, p.tb);
        fcl::DistanceResultd result;
        fcl::distance(&oa, &ob, request, result);
        return result.min_distance;
    });
}

}  // namespace

// Argument 0 is shuttle against shuttle, 1 is shuttle against box.
BENCHMARK(BM_StaticPair)->Arg(0)->Arg(1);
BENCHMARK(BM_StaticPair_x_fcl)->Arg(0)->Arg(1);
BENCHMARK(BM_SweptPair)->Arg(0)->Arg(1);
BENCHMARK(BM_SweptPair_x_fcl)->Arg(0)->Arg(1);
BENCHMARK(BM_Distance)->Arg(0)->Arg(1);
BENCHMARK(BM_Distance_x_fcl)->Arg(0)->Arg(1);
