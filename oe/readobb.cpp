/*
 * Turns an OBB file into a tree held in a single heap block, and keeps loaded trees by mesh name.
 * LoadOBBTree asks the cache, then tries its candidate paths; ReadOBBFile sizes the block from the
 * header counts, reads the sections in file order and links them by pointers into that block. A
 * failed check frees the block and is named through the failure argument, and the loader moves on
 * to the next path. The Jacobi solver at the end works on its arguments alone and shares nothing
 * with the trees.
 */
#include "oe/readobb.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"

namespace {

constexpr uint64_t kNodeRecord = 52;
constexpr uint64_t kTrailer = 44;  // radius, volume, centre of mass, moments, products

// Works for any non-zero a, not just powers of two: AlignUp(13, 8) is 20 / 8 * 8 = 16.
uint64_t AlignUp(uint64_t n, uint64_t a)
{
    return (n + a - 1) / a * a;
}

struct BlockLayout {
    uint64_t vertices, faces, nodes, size;
};

// Byte offsets of the arrays behind the OBBTree header, in the order vertices, faces, nodes. The
// reader allocates by this and BlockSize reports by it, so a change to the block's shape belongs
// here. The 64-bit arithmetic keeps 32-bit counts from wrapping.
BlockLayout Layout(uint64_t numverts, uint64_t numfaces, uint64_t numnodes)
{
    BlockLayout l;
    l.vertices = AlignUp(sizeof(OBBTree), alignof(float));
    l.faces = AlignUp(l.vertices + 12 * numverts, alignof(OBBFace));
    l.nodes = AlignUp(l.faces + sizeof(OBBFace) * numfaces, alignof(OBBNode));
    l.size = l.nodes + sizeof(OBBNode) * numnodes;
    return l;
}

size_t BlockSize(const OBBTree* t)
{
    if (!t->nodes)
        return sizeof(OBBTree);
    return size_t(Layout(t->numverts, t->numfaces, t->numnodes).size);
}

// Little-endian field readers over the file, each read count checked.
struct Reader {
    MediaFile* file;
    // Sticky: after the first short read nothing more is read and later fields come back as zero,
    // so a caller may read a batch and check once, before it uses the values.
    bool ok = true;

    void Bytes(void* p, uint64_t n)
    {
        if (ok && MediaRead(p, n, file) != n)
            ok = false;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    float F32()
    {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    void Vec(float* v)
    {
        for (int k = 0; k < 3; k++)
            v[k] = F32();
    }
};

// The bytes left from the current position to the end, or -1 when the file cannot tell.
int64_t Remaining(MediaFile* file)
{
    const int64_t here = MediaTell(file);
    if (here < 0 || MediaSeek(file, 0, 2) != 0)
        return -1;
    const int64_t end = MediaTell(file);
    if (MediaSeek(file, here, 0) != 0 || end < here)
        return -1;
    return end - here;
}

// The failure argument receives the pointer, not a copy, and is read after the block is gone;
// check must therefore be a string that outlives the call, such as a literal.
OBBTree* Fail(void* block, const char** failure, const char* check)
{
    ZRfree(block);
    if (failure)
        *failure = check;
    return nullptr;
}

bool Finite(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Mesh name (as the caller gave it) -> tree, or null for a file of a wrong version. Created by
// the first LoadOBBTree, never emptied.
using OBBTreeCache = std::map<std::string, OBBTree*>;
OBBTreeCache* g_cache = nullptr;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

OBBTree* ReadOBBFile(MediaFile* file, const char** failure)
{
    if (failure)
        *failure = nullptr;
    Reader in{file};
    const uint32_t version = in.U32();
    if (!in.ok)
        return Fail(nullptr, failure, "version");
    // Another version is not reported as a failure: the result is null with failure still null,
    // which LoadOBBTree treats as a final answer and caches.
    if (version != 1)
        return nullptr;
    const uint32_t numverts = in.U32(), numfaces = in.U32(), numnodes = in.U32();
    if (!in.ok)
        return Fail(nullptr, failure, "counts");
    // The bytes that must follow the header: three floats a vertex, three 16-bit indices a face,
    // twelve floats and two 16-bit links a node, then eleven floats. With 8 vertices, 12 faces and
    // 1 node that is 96 + 72 + 52 + 44 = 264. Testing it before the allocation stops a corrupt
    // count from asking for a huge block; if the length is unknown, the checked reads still catch
    // a short file.
    const uint64_t need = 12 * uint64_t(numverts) + 6 * uint64_t(numfaces) + kNodeRecord * numnodes + kTrailer;
    const int64_t left = Remaining(file);
    if (left >= 0 && uint64_t(left) < need)
        return Fail(nullptr, failure, "file size");

    const BlockLayout layout = Layout(numverts, numfaces, numnodes);
    unsigned char* block = static_cast<unsigned char*>(ZRmalloc(size_t(layout.size)));
    std::memset(block, 0, size_t(layout.size));
    OBBTree* tree = new (block) OBBTree;
    tree->numverts = numverts;
    tree->numfaces = numfaces;
    tree->numnodes = numnodes;
    tree->vertices = numverts ? reinterpret_cast<float*>(block + layout.vertices) : nullptr;
    tree->faces = numfaces ? reinterpret_cast<OBBFace*>(block + layout.faces) : nullptr;
    tree->nodes = numnodes ? reinterpret_cast<OBBNode*>(block + layout.nodes) : nullptr;

    for (uint64_t i = 0; i < 3 * uint64_t(numverts); i++)
        tree->vertices[i] = in.F32();
    if (!in.ok)
        return Fail(block, failure, "vertices");
    // NaN or infinite geometry would reach the narrow phase as contact points no response can use.
    for (uint64_t i = 0; i < 3 * uint64_t(numverts); i++)
        if (!std::isfinite(tree->vertices[i]))
            return Fail(block, failure, "isfinite(vertex)");

    for (uint32_t f = 0; f < numfaces; f++) {
        // A braced list is evaluated left to right, so the three reads keep the file's order; as
        // function arguments they would not be sure to.
        const uint16_t idx[3] = {in.U16(), in.U16(), in.U16()};
        if (!in.ok)
            return Fail(block, failure, "faces");
        static const char* const checks[3] = {"idx[0] < numverts", "idx[1] < numverts", "idx[2] < numverts"};
        OBBFace& face = tree->faces[f];
        for (int k = 0; k < 3; k++) {
            if (idx[k] >= numverts)
                return Fail(block, failure, checks[k]);
            face.corners[k] = &tree->vertices[3 * size_t(idx[k])];
        }
        const gvector p0(face.corners[0][0], face.corners[0][1], face.corners[0][2]);
        const gvector p1(face.corners[1][0], face.corners[1][1], face.corners[1][2]);
        const gvector p2(face.corners[2][0], face.corners[2][1], face.corners[2][2]);
        // The normal is (p1 - p0) x (p2 - p1), with the edge brought to unit length first. For
        // (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), so counter-clockwise corners face the viewer.
        // An edge shorter than 0.001 or a nearly collinear triangle gives a zero normal instead of
        // a division by almost nothing.
        gvector e = p2 - p1;
        const float e2 = LengthSquared(e);
        e = e2 < 1e-6f ? gvector(0, 0, 0) : e * (1.0f / std::sqrt(e2));
        gvector n = CrossProduct(p1 - p0, e);
        const float n2 = LengthSquared(n);
        n = n2 < 1e-6f ? gvector(0, 0, 0) : n * (1.0f / std::sqrt(n2));
        face.normal[0] = n.x;
        face.normal[1] = n.y;
        face.normal[2] = n.z;
    }

    // The raw child indices, two for each node, kept beside the tree because the walk from the
    // root further down needs them as numbers.
    std::vector<uint16_t> links(2 * size_t(numnodes));
    for (uint32_t i = 0; i < numnodes; i++) {
        OBBNode& node = tree->nodes[i];
        in.Vec(node.center);
        for (int k = 0; k < 3; k++)
            in.Vec(node.axis[k]);
        links[2 * i] = in.U16();
        links[2 * i + 1] = in.U16();
        if (!in.ok)
            return Fail(block, failure, "nodes");
        if (!Finite(node.center))
            return Fail(block, failure, "isfinite(node.center)");
        for (int k = 0; k < 3; k++)
            if (!Finite(node.axis[k]))
                return Fail(block, failure, "isfinite(node.axis)");
        for (int k = 0; k < 3; k++) {
            float* a = node.axis[k];
            // The file stores each axis scaled by its extent: (0, 3, 4) becomes extent 5 and axis
            // (0, 0.6, 0.8). The squares are taken in double, as those of large finite floats
            // would overflow a float.
            const double l2 = double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2];
            if (l2 > 1e-12) {
                const double l = std::sqrt(l2);
                node.extent[k] = float(l);
                for (int c = 0; c < 3; c++)
                    a[c] = float(a[c] / l);
            } else {
                node.extent[k] = 0;
                // A flat box still gets a full frame: its third direction is the cross product of
                // the first two. A missing first or second axis stays zero, and then this product
                // is zero as well.
                if (k == 2) {
                    const float* x = node.axis[0];
                    const float* y = node.axis[1];
                    a[0] = x[1] * y[2] - x[2] * y[1];
                    a[1] = x[2] * y[0] - x[0] * y[2];
                    a[2] = x[0] * y[1] - x[1] * y[0];
                } else {
                    a[0] = a[1] = a[2] = 0;
                }
            }
        }
        node.volume = node.extent[0] * node.extent[1] * node.extent[2];
    }
    for (uint32_t i = 0; i < numnodes; i++) {
        OBBNode& node = tree->nodes[i];
        const uint16_t ai = links[2 * i], bi = links[2 * i + 1];
        // 0xFFFF in the first link marks a leaf, whose second link is a face index; otherwise both
        // links are node indices. Since a is null just for leaves, it tells the two kinds apart
        // once the indices are gone.
        if (ai == 0xFFFF) {
            if (bi >= numfaces)
                return Fail(block, failure, "node.b_index<numfaces");
            node.a = nullptr;
            node.b = &tree->faces[bi];
        } else {
            if (ai >= numnodes)
                return Fail(block, failure, "node.a_index<numnodes");
            if (bi >= numnodes)
                return Fail(block, failure, "node.b_index<numnodes");
            node.a = &tree->nodes[ai];
            node.b = &tree->nodes[bi];
        }
    }
    // Every node reached from the root is reached once: no cycle, no shared child.
    if (numnodes) {
        // Node 0 is the root. A node whose two links are both 1 fails when 1 is popped the second
        // time, and a cycle fails on its return, so the loop ends. The explicit stack keeps a deep
        // tree off the call stack. Nodes the root does not reach are accepted.
        std::vector<bool> seen(numnodes);
        std::vector<uint32_t> stack{0};
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            if (seen[i])
                return Fail(block, failure, "each node reached once from the root");
            seen[i] = true;
            if (links[2 * i] != 0xFFFF) {
                stack.push_back(links[2 * i]);
                stack.push_back(links[2 * i + 1]);
            }
        }
    }

    const float radius = in.F32();
    // The in.ok test leaves a short read to the "mass properties" check at the end, so that the
    // log names the real cause.
    if (in.ok && !std::isfinite(radius))
        return Fail(block, failure, "isfinite(radius)");  // a NaN radius would switch collisions off
    tree->radius = radius;
    tree->radius2 = radius * radius;
    tree->volume = in.F32();
    float v[3];
    in.Vec(v);
    tree->centerOfMass = gvector(v[0], v[1], v[2]);
    in.Vec(v);
    tree->moments = gvector(v[0], v[1], v[2]);
    in.Vec(v);
    tree->products = gvector(v[0], v[1], v[2]);
    if (!in.ok)
        return Fail(block, failure, "mass properties");
    return tree;
}

// The returned tree belongs to the cache and is shared by later calls with the same name, so
// callers must not free it.
OBBTree* LoadOBBTree(const char* name, bool useObb2)
{
    if (!g_cache)
        g_cache = new OBBTreeCache;
    if (!name)
        return nullptr;
    const std::string key(name);
    const auto found = g_cache->find(key);
    if (found != g_cache->end())
        return found->second;
    const std::string ext = useObb2 ? ".obb2" : ".obb";
    const std::string hxm = "hxm/" + key + ext, temp = "temp/" + key + ext;
    // "Rock" is tried as hxm/Rock.obb, hxm/rock.obb, temp/Rock.obb and temp/rock.obb, in that
    // order; the lower-case forms serve file systems that distinguish case.
    const std::string paths[4] = {hxm, Lower(hxm), temp, Lower(temp)};
    for (int i = 0; i < 4; i++) {
        const std::string& path = paths[i];
        if (i % 2 && path == paths[i - 1])
            continue;  // already lower case: the same file again
        MediaFile* file = MediaOpen(path.c_str(), "rb", nullptr);
        if (!file)
            continue;
        const char* failure = nullptr;
        OBBTree* tree = ReadOBBFile(file, &failure);
        MediaClose(file);
        // Decided by failure and not by a null tree, because a file of another version gives null
        // without a failure and must end the search here.
        if (failure) {
            LogPrintf("Broken OBB file '%s': failed check '%s'\n", path.c_str(), failure);
            continue;
        }
        g_cache->emplace(key, tree);
        return tree;
    }
    // The test for "default" ends the recursion below when the default file itself cannot be
    // loaded. The fallback is cached under "default" and not under the requested name, so a
    // missing mesh is searched for and logged again on each request.
    if (useObb2 || key == "default")
        return nullptr;
    LogPrintf("WARNING! Using default OBB for meshname: '%s'\n", name);
    return LoadOBBTree("default", false);
}

void OBBShutdown() {}

size_t ReportOBBTreeMemory(const OBBTree* tree, MemoryReport& report, const char* name)
{
    return report.Add(name, BlockSize(tree));
}

size_t ReportOBBCacheMemory(MemoryReport& report, const char* prefix)
{
    size_t total = 0, own = sizeof(OBBTreeCache);
    if (g_cache) {
        for (const auto& [name, tree] : *g_cache) {
            // A name cached with a null tree still costs its map entry and is counted here. The 1
            // is the string's terminator.
            own += sizeof(OBBTreeCache::value_type) + name.size() + 1;
            if (tree)
                total += ReportOBBTreeMemory(tree, report, (std::string(prefix) + "[" + name + "]").c_str());
        }
    }
    return report.Add(prefix, own + total);
}

size_t ReportOBBHolderMemory(const OBBHolder* holder, MemoryReport& report, const char* name)
{
    size_t tree = 0;
    if (holder->tree)
        tree = ReportOBBTreeMemory(holder->tree, report, (std::string(name) + ".obb_tree").c_str());
    return report.Add(name, sizeof(OBBHolder) + tree);
}

// Cyclic Jacobi rotations on a symmetric matrix. Only the diagonal and the upper triangle of a are
// read, and the upper triangle is destroyed. On success the columns of v are the eigenvectors, d
// holds the matching eigenvalues, unsorted, and the result is the number of sweeps used, 0 for a
// diagonal matrix. If 50 sweeps do not suffice, v and d are left untouched.
int JacobiEigen3(double a[3][3], double v[3][3], double d[3])
{
    double w[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // e is the running diagonal, b its value at the start of the sweep and z the sum of the
    // sweep's changes. Rebuilding e from b + z after each sweep keeps rounding errors from piling
    // up.
    double b[3], z[3] = {0, 0, 0}, e[3];
    for (int k = 0; k < 3; k++)
        b[k] = e[k] = a[k][k];
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < 50; i++) {
        const double sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm == 0) {
            std::memcpy(v, w, sizeof(w));
            for (int k = 0; k < 3; k++)
                d[k] = e[k];
            return i;
        }
        // The first three sweeps skip small elements: if the off-diagonal sum is 9, only those
        // above 0.2 are rotated away. Later sweeps take everything that is not zero.
        const double threshold = i < 3 ? 0.2 * sm / 9 : 0;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const int r = 3 - p - q;  // the third index
            const double g = 100 * std::fabs(a[p][q]);
            // From the fifth sweep on, an element too small for even its hundredfold to change
            // either diagonal value is simply cleared, which lets the sum reach exactly zero and
            // end the loop.
            if (i >= 4 && std::fabs(e[p]) + g == std::fabs(e[p]) && std::fabs(e[q]) + g == std::fabs(e[q])) {
                a[p][q] = 0;
            } else if (std::fabs(a[p][q]) > threshold) {
                double h = e[q] - e[p], t;
                // With a diagonal gap this large, theta squared could overflow, and t = a[p][q] /
                // h is already exact to working precision.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = a[p][q] / h;
                } else {
                    // t is the smaller root of t * t + 2 * theta * t - 1 = 0, so a rotation is at
                    // most 45 degrees. With both diagonal values 2 and the element 1, theta is 0,
                    // t is 1, h becomes 1 and the eigenvalues come out as 1 and 3.
                    const double theta = 0.5 * h / a[p][q];
                    t = 1 / (std::fabs(theta) + std::sqrt(1 + theta * theta));
                    if (theta < 0)
                        t = -t;
                }
                const double c = 1 / std::sqrt(1 + t * t), s = t * c, tau = s / (1 + c);
                h = t * a[p][q];
                z[p] -= h;
                z[q] += h;
                e[p] -= h;
                e[q] += h;
                a[p][q] = 0;
                // The other two upper elements: the one in row or column p, the one in q.
                double& x = r < p ? a[r][p] : a[p][r];
                double& y = r < q ? a[r][q] : a[q][r];
                // Both old values are saved because each new one needs them. As 1 - s * tau equals
                // c, the next line is c * xo - s * yo, written as a correction to the old value to
                // lose less precision.
                const double xo = x, yo = y;
                x = xo - s * (yo + xo * tau);
                y = yo + s * (xo - yo * tau);
                // The same rotation applied to columns p and q of w, which thereby gathers the
                // product of all rotations.
                for (int k = 0; k < 3; k++) {
                    const double vp = w[k][p], vq = w[k][q];
                    w[k][p] = vp - s * (vq + vp * tau);
                    w[k][q] = vq + s * (vp - vq * tau);
                }
            }
        }
        for (int k = 0; k < 3; k++) {
            b[k] += z[k];
            e[k] = b[k];
            z[k] = 0;
        }
    }
    std::fprintf(stderr, "eigen: too many iterations in Jacobi transform (%d).\n", 50);
    return 50;
}

// Overwrites the upper triangle of a and drops the eigenvalues. The identity set first is what the
// caller gets if the iteration does not converge, since JacobiEigen3 then leaves v alone.
void EigenVectors3(double v[3][3], double a[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            v[i][j] = i == j ? 1 : 0;
    double d[3];
    JacobiEigen3(a, v, d);
}
