// modelwriter: writes the chunked model files ("FORM"/"HXM1") of the sample content.
//   modelwriter shuttle OUT.dfs     the sample ship "shuttle": the hull's material
//                                   "shuttle" (colour, specular, diffuse map shuttle.png),
//                                   the glowing material "shuttle_glow" (colour, full
//                                   illumination) and one object "shuttle" of two indexed
//                                   triangle lists: the hull, and the engine nozzle with the
//                                   light on the tall fin's top, and the hierarchy node
//                                   "EngineNode" behind the nozzle, turned to point
//                                   backwards, whose tag starts the sample exhaust on every
//                                   object of the model ("Type = 4; Effect = SampleExhaust")
//   modelwriter beacon OUT.dfs      the sample beacon "beacon": a mast on a foot (material
//                                   "beacon", diffuse map beacon.png) with two hierarchy
//                                   nodes whose tags name effects: "FountainNode" at the
//                                   mast's top ("Type = 4; Effect = SampleFountain") and
//                                   "MarkerNode" of a type the effect layer ignores
//   modelwriter kestrel OUT.dfs     the sample game's ship "kestrel": the shuttle's hull and
//                                   lights with a gun node "GunNode" at the nose (tag "0",
//                                   a port node the ship's "ActivePorts" names), the
//                                   launchers' port nodes "MissileNode", "TorpedoNode" and
//                                   "MineNode" (tag "1") and the
//                                   engine's exhaust point "EngineNode" behind the nozzle
//                                   ("Type = 3; Name = SampleExhaust": the engine add-on
//                                   starts the sample exhaust there and drives it)
//   modelwriter mine OUT.dfs        the sample game's mine "mine": a hub with six spikes
//                                   (material "mine") and "LightNode" on top ("Type = 4;
//                                   Effect = SampleMineLight": the mine's blinking light)
//   modelwriter drone OUT.dfs       the sample game's drone "drone": a flat body between two
//                                   side pods (material "drone"), a red eye in front and
//                                   blue pod ends behind ("drone_glow", full illumination)
//   modelwriter station OUT.dfs     the sample game's station "station": a hub with a
//                                   docking arm towards -z, a ring of four spokes and two
//                                   panels (material "station"), lights ("station_lights")
//   modelwriter rock OUT.dfs        a rock "rock" of the sector's debris field (material
//                                   "rock", flat-shaded, no texture, no nodes)
//   modelwriter freighter OUT.dfs   the sample game's freighter "freighter": an octagonal
//                                   prism some 70 m long along +z (flat-shaded, material
//                                   "freighter"), a bridge block on top at the stern, a turret
//                                   on its roof with the port node "TurretNode" (tag "0") and
//                                   engine lights behind ("freighter_glow")
//   modelwriter cockpit OUT.dfs     the sample cockpit: object "Cockpit01" (material
//                                   "cockpit_frame", no texture), a frame of struts around
//                                   the viewer at the origin, open to the front (+z)
//   modelwriter hulk OUT.dfs        the sample sector's hulk "hulk", written with the older
//                                   chunks: materials "hulk" and "hulk_mast" (MAT1, MAT2 with
//                                   ambient colour, flags and illumination), the object "hulk"
//                                   (GOBJ) with a progressive-mesh description (PMSH: two
//                                   edge collapses of its shared-vertex body, PRI2) and a
//                                   node of type 1 (HIER) that attaches the second object
//                                   "hulk_mast" (GOB2, a description without collapses, PMH2,
//                                   and a PRIM primitive with its extra array)
//   modelwriter derelict OUT.hxm    the sample sector's derelict "derelict" in the old model
//                                   format ("HXM Test4": a directory, colour materials, object
//                                   records of indexed triangle lists) beside a second object
//                                   "derelict_plate"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Raw(const void* p, size_t n)
    {
        const uint8_t* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    // NUL-terminated, padded to an even number of bytes.
    void Padded(const std::string& s)
    {
        Raw(s.c_str(), s.size() + 1);
        if ((s.size() + 1) & 1)
            b.push_back(0);
    }
    // A fixed 32-byte field holding a NUL-terminated name of at most 31 characters.
    void Fixed(const std::string& s)
    {
        char f[32] = {};
        std::memcpy(f, s.c_str(), std::min<size_t>(s.size(), 31));
        Raw(f, 32);
    }
    void Chunk(const char* id, const Bytes& data)
    {
        Raw(id, 4);
        U32(uint32_t(data.b.size()));
        Raw(data.b.data(), data.b.size());
    }
};

struct Vertex {
    float p[3], n[3], uv[2];
};

struct MeshBuilder {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;

    uint32_t Add(const float p[3], const float n[3], float u, float w)
    {
        Vertex x{};
        std::memcpy(x.p, p, 12);
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; i++)
            x.n[i] = len > 0 ? n[i] / len : 0;
        x.uv[0] = u;
        x.uv[1] = w;
        v.push_back(x);
        return uint32_t(v.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { idx.insert(idx.end(), {a, b, c}); }

    // A convex box of eight corners (0-3 the bottom face counter-clockwise seen from above,
    // 4-7 the top face above them in the same order), flat-shaded, every face wound
    // counter-clockwise seen from outside; texture coordinates in [u0, u1] x [v0, v1].
    void Box(const float c[8][3], float u0, float u1, float v0, float v1)
    {
        static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (auto& f : faces) {
            const float* a = c[f[0]];
            const float* b = c[f[1]];
            const float* d = c[f[2]];
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            uint32_t k[4];
            for (int i = 0; i < 4; i++)
                k[i] = Add(c[f[i]], n, uv[i][0], uv[i][1]);
            Tri(k[0], k[1], k[2]);
            Tri(k[0], k[2], k[3]);
        }
    }

    // A flat disc of the given radius in the plane z = const around (cx, cy), facing -z (a
    // fan of segs triangles round its centre), texture coordinates at (u, v).
    void DiscFacingBack(float cx, float cy, float z, float radius, int segs, float u, float w)
    {
        const float n[3] = {0, 0, -1};
        const float centre[3] = {cx, cy, z};
        const uint32_t c = Add(centre, n, u, w);
        std::vector<uint32_t> rim;
        for (int s = 0; s <= segs; s++) {
            const float a = 2 * 3.14159265f * s / segs;
            const float p[3] = {cx + radius * std::cos(a), cy + radius * std::sin(a), z};
            rim.push_back(Add(p, n, u, w));
        }
        // Counter-clockwise seen from -z: against the angle's direction.
        for (int s = 0; s < segs; s++)
            Tri(c, rim[size_t(s) + 1], rim[size_t(s)]);
    }
};

// The hull of the sample ship: a fuselage of revolution along +z (the nose), two swept wings
// and three fins. Units are metres; the ship is some 12 m long.
MeshBuilder Shuttle()
{
    MeshBuilder m;
    const int segs = 16, rings = 10;
    const float len = 12.0f;
    // radius profile from the tail (t = 0) to the nose (t = 1)
    auto radius = [](float t) { return 1.1f * std::sqrt(std::sin(3.14159265f * (0.08f + 0.9f * t))); };
    std::vector<uint32_t> grid;
    for (int r = 0; r <= rings; r++) {
        const float t = float(r) / rings;
        const float z = -len / 2 + t * len * 0.92f;
        const float rad = radius(t);
        for (int s = 0; s <= segs; s++) {
            const float a = 2 * 3.14159265f * s / segs;
            const float ca = std::cos(a), sa = std::sin(a);
            const float p[3] = {rad * ca, 0.8f * rad * sa, z};
            const float n[3] = {ca, sa / 0.8f, 0.15f * (0.5f - t)};
            grid.push_back(m.Add(p, n, float(s) / segs, 0.5f * t));
        }
    }
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segs; s++) {
            const uint32_t a = grid[r * (segs + 1) + s], b = grid[r * (segs + 1) + s + 1];
            const uint32_t c = grid[(r + 1) * (segs + 1) + s + 1], d = grid[(r + 1) * (segs + 1) + s];
            m.Tri(a, b, c);
            m.Tri(a, c, d);
        }
    // nose tip and tail cap
    const float nose[3] = {0, 0, len / 2}, nosen[3] = {0, 0, 1};
    const uint32_t tip = m.Add(nose, nosen, 0.5f, 0.5f);
    const float tail[3] = {0, 0, -len / 2}, tailn[3] = {0, 0, -1};
    const uint32_t cap = m.Add(tail, tailn, 0.5f, 0.0f);
    for (int s = 0; s < segs; s++) {
        m.Tri(grid[rings * (segs + 1) + s], grid[rings * (segs + 1) + s + 1], tip);
        m.Tri(grid[s + 1], grid[s], cap);
    }
    // wings: thin swept boxes out to +-x
    for (int side = -1; side <= 1; side += 2) {
        const float sx = float(side);
        float w[8][3] = {{0.8f * sx, -0.1f, -3.5f}, {5.5f * sx, -0.05f, -3.8f}, {5.5f * sx, -0.05f, -2.6f},
                         {0.8f * sx, -0.1f, 1.0f},  {0.8f * sx, 0.12f, -3.5f}, {5.5f * sx, 0.05f, -3.8f},
                         {5.5f * sx, 0.05f, -2.6f}, {0.8f * sx, 0.12f, 1.0f}};
        if (side > 0)  // the corners above run clockwise seen from above on this side
            for (int i : {0, 4})
                std::swap(w[i + 1], w[i + 3]);
        m.Box(w, 0.0f, 0.5f, 0.5f, 1.0f);
    }
    // a tall fin on top and two small ones below, angled out
    const float fin[8][3] = {{-0.06f, 0.6f, -5.6f}, {-0.06f, 0.6f, -2.8f}, {0.06f, 0.6f, -2.8f},
                             {0.06f, 0.6f, -5.6f},  {-0.04f, 2.6f, -6.0f}, {-0.04f, 2.6f, -5.0f},
                             {0.04f, 2.6f, -5.0f},  {0.04f, 2.6f, -6.0f}};
    m.Box(fin, 0.5f, 1.0f, 0.5f, 1.0f);
    for (int side = -1; side <= 1; side += 2) {
        const float sx = float(side);
        // The fin's outer end is its bottom face, the end at the hull its top face.
        float f[8][3] = {{1.2f * sx - 0.04f, -1.4f, -5.8f}, {1.2f * sx - 0.04f, -1.4f, -5.1f},
                         {1.2f * sx + 0.04f, -1.4f, -5.1f}, {1.2f * sx + 0.04f, -1.4f, -5.8f},
                         {0.5f * sx - 0.05f, -0.5f, -5.4f}, {0.5f * sx - 0.05f, -0.5f, -4.0f},
                         {0.5f * sx + 0.05f, -0.5f, -4.0f}, {0.5f * sx + 0.05f, -0.5f, -5.4f}};
        m.Box(f, 0.5f, 1.0f, 0.5f, 1.0f);
    }
    return m;
}

// The glowing parts of the sample ship: the engine nozzle, a disc just behind the tail cap,
// and the light on the tall fin's top, a small box over its tip.
MeshBuilder ShuttleLights()
{
    MeshBuilder m;
    m.DiscFacingBack(0.0f, 0.0f, -6.02f, 0.28f, 16, 0.5f, 0.5f);
    const float light[8][3] = {{-0.1f, 2.6f, -5.75f}, {-0.1f, 2.6f, -5.25f}, {0.1f, 2.6f, -5.25f},
                               {0.1f, 2.6f, -5.75f},  {-0.1f, 2.85f, -5.75f}, {-0.1f, 2.85f, -5.25f},
                               {0.1f, 2.85f, -5.25f}, {0.1f, 2.85f, -5.75f}};
    m.Box(light, 0.0f, 1.0f, 0.0f, 1.0f);
    return m;
}

// A hierarchy node: name, position, orientation (x, y, z, w), flags word and text tag.
struct Node {
    std::string name;
    float position[3];
    float orientation[4];
    int32_t flags;
    std::string tag;
};

// A material of a model: colour, specular colour and power, an optional diffuse map and an
// optional illumination level (below 0: none).
struct MaterialDesc {
    std::string name;
    float colour[4];
    float specular[4];
    std::string texture;
    float illumination = -1;
};

// One indexed triangle list of a model with its material.
struct PartDesc {
    MaterialDesc material;
    MeshBuilder mesh;
};

// The materials and one object of one indexed triangle list per part, with hierarchy nodes.
bool WriteModel(const char* path, const std::string& name, const std::vector<PartDesc>& parts,
                const std::vector<Node>& nodes)
{
    Bytes body;
    body.Raw("HXM1", 4);
    for (const PartDesc& part : parts) {
        const MaterialDesc& d = part.material;
        Bytes mat;
        mat.Padded(d.name);
        Bytes colr, spec;
        for (float f : d.colour)
            colr.F32(f);
        for (float f : d.specular)
            spec.F32(f);
        mat.Chunk("COLR", colr);
        mat.Chunk("SPEC", spec);
        if (!d.texture.empty()) {
            Bytes diff;
            diff.Raw(d.texture.data(), d.texture.size());
            mat.Chunk("DIFF", diff);
        }
        if (d.illumination >= 0) {
            Bytes ilum;
            ilum.F32(d.illumination);
            mat.Chunk("ILUM", ilum);
        }
        body.Chunk("MAT2", mat);
    }

    float r2 = 0;
    for (const PartDesc& part : parts)
        for (const Vertex& v : part.mesh.v)
            r2 = std::fmax(r2, v.p[0] * v.p[0] + v.p[1] * v.p[1] + v.p[2] * v.p[2]);
    Bytes info;
    info.F32(std::sqrt(r2));
    info.F32(r2);
    Bytes obj;
    obj.Padded(name);
    obj.Chunk("INFO", info);
    for (const Node& n : nodes) {
        // Padded name, position, orientation, flags word, then the tag with its terminator.
        Bytes h;
        h.Padded(n.name);
        for (float f : n.position)
            h.F32(f);
        for (float f : n.orientation)
            h.F32(f);
        h.U32(uint32_t(n.flags));
        h.Raw(n.tag.c_str(), n.tag.size() + 1);
        obj.Chunk("HIE2", h);
    }
    for (const PartDesc& part : parts) {
        const MeshBuilder& m = part.mesh;
        Bytes prim;
        prim.U32(1);  // has material
        prim.U32(6);  // indexed triangle list
        prim.U32(uint32_t(m.v.size()));
        prim.U32(uint32_t(m.idx.size()));
        for (uint32_t f : {1u, 1u, 1u, 1u})  // positions, normals, texture mode 1, indices
            prim.U32(f);
        for (const Vertex& v : m.v)
            for (float f : v.p)
                prim.F32(f);
        for (const Vertex& v : m.v)
            for (float f : v.n)
                prim.F32(f);
        for (const Vertex& v : m.v)
            for (float f : v.uv)
                prim.F32(f);
        for (uint32_t i : m.idx)
            prim.U32(i);
        prim.Padded(part.material.name);
        obj.Chunk("PRI3", prim);
    }
    body.Chunk("GOB2", obj);
    Bytes file;
    file.Raw("FORM", 4);
    file.U32(uint32_t(body.b.size()));
    file.Raw(body.b.data(), body.b.size());

    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(file.b.data(), 1, file.b.size(), f) == file.b.size();
    return std::fclose(f) == 0 && ok;
}

// The sample beacon: a square mast 6 m high on a wider foot, standing on y = 0 with +y up;
// texture coordinates: the foot in the left half of the texture, the mast in the right.
MeshBuilder Beacon()
{
    MeshBuilder m;
    auto box = [&m](float hx, float y0, float y1, float hz, float u0, float u1) {
        // Bottom face counter-clockwise seen from above, then the top face above it.
        const float c[8][3] = {{-hx, y0, -hz}, {-hx, y0, hz}, {hx, y0, hz}, {hx, y0, -hz},
                               {-hx, y1, -hz}, {-hx, y1, hz}, {hx, y1, hz}, {hx, y1, -hz}};
        m.Box(c, u0, u1, 0.0f, 1.0f);
    };
    box(1.2f, 0.0f, 0.6f, 1.2f, 0.0f, 0.5f);
    box(0.3f, 0.6f, 6.0f, 0.3f, 0.5f, 1.0f);
    return m;
}

// A material of the samples' light grey with their specular highlight.
MaterialDesc Material(const char* name, const char* texture, float illumination = -1)
{
    MaterialDesc d{name, {0.82f, 0.84f, 0.88f, 1.0f}, {0.6f, 0.6f, 0.65f, 40.0f}, texture ? texture : "",
                   illumination};
    return d;
}

bool WriteShuttle(const char* path)
{
    // The glowing parts: cyan at full illumination, so that they show their colour without
    // light and in the glow pass; no highlight.
    MaterialDesc glow = Material("shuttle_glow", nullptr, 1.0f);
    const float cyan[4] = {0.45f, 0.9f, 1.0f, 1.0f}, none[4] = {0, 0, 0, 0};
    std::memcpy(glow.colour, cyan, sizeof cyan);
    std::memcpy(glow.specular, none, sizeof none);
    // Just behind the nozzle, the sample exhaust that runs on every object of the model: the
    // node is turned half a circle about y, so that the effect's z axis (its thrust) points
    // backwards.
    const std::vector<Node> nodes = {
        {"EngineNode", {0.0f, 0.0f, -6.1f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0, "Type = 4; Effect = SampleExhaust"},
    };
    return WriteModel(path, "shuttle", {{Material("shuttle", "shuttle.png"), Shuttle()}, {glow, ShuttleLights()}},
                      nodes);
}

bool WriteBeacon(const char* path)
{
    const std::vector<Node> nodes = {
        // At the mast's top, its local z axis turned to +y (a quarter turn about x).
        {"FountainNode", {0.0f, 6.0f, 0.0f}, {0.70710678f, 0.0f, 0.0f, 0.70710678f}, 0,
         "Type = 4; Effect = SampleFountain"},
        {"MarkerNode", {0.0f, 0.6f, 1.2f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "Type = 9; Effect = SampleFountain"},
    };
    return WriteModel(path, "beacon", {{Material("beacon", "beacon.png"), Beacon()}}, nodes);
}

// An axis-aligned box between two corners, into m.
void AxisBox(MeshBuilder& m, float x0, float y0, float z0, float x1, float y1, float z1)
{
    // Bottom face counter-clockwise seen from above, then the top face above it.
    const float c[8][3] = {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0},
                           {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}};
    m.Box(c, 0.0f, 1.0f, 0.0f, 1.0f);
}

// A material of one colour at full illumination, without highlight.
MaterialDesc Glow(const char* name, float r, float g, float b)
{
    MaterialDesc d = Material(name, nullptr, 1.0f);
    const float colour[4] = {r, g, b, 1.0f}, none[4] = {0, 0, 0, 0};
    std::memcpy(d.colour, colour, sizeof colour);
    std::memcpy(d.specular, none, sizeof none);
    return d;
}

bool WriteKestrel(const char* path)
{
    // The gun's node half a metre before the nose, its local z along the ship's; the engine's
    // exhaust point just behind the nozzle (the engine add-on turns its exhaust to point
    // backwards and sets its intensity from the thrust). The launchers' nodes under the wings
    // (the missile rack to the left, the torpedo tube to the right) and the mine chute under the
    // tail, all ports of the ship's "ActivePorts".
    const std::vector<Node> nodes = {
        {"GunNode", {0.0f, -0.2f, 6.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
        {"EngineNode", {0.0f, 0.0f, -6.1f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "Type = 3; Name = SampleExhaust"},
        {"MissileNode", {-2.4f, -0.9f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "1"},
        {"TorpedoNode", {2.4f, -0.9f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "1"},
        {"MineNode", {0.0f, -1.0f, -5.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "1"},
        // The beam gun's, the lightning's and the locking beam's ports under the nose and the
        // turret's seat on the back, behind the cockpit (port nodes the ship's "ActivePorts"
        // names).
        {"NoseBeamNode", {0.0f, -0.4f, 6.6f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
        {"NoseArcNode", {0.6f, -0.5f, 5.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
        {"NoseLockNode", {-0.6f, -0.5f, 5.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
        {"TurretNode", {0.0f, 1.2f, -1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
        // The scanner's port on top of the nose (last, so that the ports before keep their
        // places in the ship's port list).
        {"NoseScanNode", {0.0f, 0.5f, 5.5f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"},
    };
    return WriteModel(path, "kestrel",
                      {{Material("shuttle", "shuttle.png"), Shuttle()},
                       {Glow("shuttle_glow", 0.45f, 0.9f, 1.0f), ShuttleLights()}},
                      nodes);
}

// The drone: some 14 m across, 10 m long, nose along +z.
bool WriteDrone(const char* path)
{
    MeshBuilder body, lights;
    AxisBox(body, -3.0f, -1.5f, -5.0f, 3.0f, 1.5f, 4.0f);      // the body
    AxisBox(body, -2.0f, 1.5f, -3.0f, 2.0f, 2.5f, 1.5f);       // its back
    for (float sx : {-1.0f, 1.0f}) {
        AxisBox(body, sx > 0 ? 3.0f : -5.0f, -0.4f, -1.0f, sx > 0 ? 5.0f : -3.0f, 0.4f, 1.0f);  // a strut
        AxisBox(body, sx > 0 ? 5.0f : -7.0f, -1.2f, -4.0f, sx > 0 ? 7.0f : -5.0f, 1.2f, 3.0f);  // a pod
        AxisBox(lights, sx > 0 ? 5.3f : -6.7f, -0.9f, -4.1f, sx > 0 ? 6.7f : -5.3f, 0.9f, -4.0f);
    }
    AxisBox(lights, -0.8f, -0.5f, 4.0f, 0.8f, 0.5f, 4.15f);     // the eye
    MaterialDesc hull = Material("drone", nullptr);
    const float dark[4] = {0.42f, 0.4f, 0.38f, 1.0f};
    std::memcpy(hull.colour, dark, sizeof dark);
    MaterialDesc glow = Glow("drone_glow", 1.0f, 0.25f, 0.15f);
    return WriteModel(path, "drone", {{hull, body}, {glow, lights}}, {});
}

// The mine: a dark hub some 3 m across with six spikes, and the node "LightNode" on its top
// whose tag starts the sample's blinking mine light there.
bool WriteMine(const char* path)
{
    MeshBuilder body;
    AxisBox(body, -1.2f, -1.2f, -1.2f, 1.2f, 1.2f, 1.2f);
    AxisBox(body, -0.25f, -0.25f, 1.2f, 0.25f, 0.25f, 2.0f);
    AxisBox(body, -0.25f, -0.25f, -2.0f, 0.25f, 0.25f, -1.2f);
    AxisBox(body, 1.2f, -0.25f, -0.25f, 2.0f, 0.25f, 0.25f);
    AxisBox(body, -2.0f, -0.25f, -0.25f, -1.2f, 0.25f, 0.25f);
    AxisBox(body, -0.25f, -2.0f, -0.25f, 0.25f, -1.2f, 0.25f);
    AxisBox(body, -0.25f, 1.2f, -0.25f, 0.25f, 1.6f, 0.25f);
    MaterialDesc hull = Material("mine", nullptr);
    const float dark[4] = {0.3f, 0.28f, 0.26f, 1.0f};
    std::memcpy(hull.colour, dark, sizeof dark);
    const std::vector<Node> nodes = {
        {"LightNode", {0.0f, 1.8f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "Type = 4; Effect = SampleMineLight"},
    };
    return WriteModel(path, "mine", {{hull, body}}, nodes);
}

// The station: some 80 m across, its docking arm towards -z where ships come from.
bool WriteStation(const char* path)
{
    MeshBuilder hull, lights;
    AxisBox(hull, -12.0f, -12.0f, -12.0f, 12.0f, 12.0f, 12.0f);   // the hub
    AxisBox(hull, -4.0f, -4.0f, -34.0f, 4.0f, 4.0f, -12.0f);      // the docking arm
    AxisBox(hull, -7.0f, -7.0f, -38.0f, 7.0f, 7.0f, -34.0f);      // its mouth
    // The ring: four spokes out to four blocks round the hub.
    AxisBox(hull, 12.0f, -2.0f, -2.0f, 28.0f, 2.0f, 2.0f);
    AxisBox(hull, -28.0f, -2.0f, -2.0f, -12.0f, 2.0f, 2.0f);
    AxisBox(hull, -2.0f, 12.0f, -2.0f, 2.0f, 28.0f, 2.0f);
    AxisBox(hull, -2.0f, -28.0f, -2.0f, 2.0f, -12.0f, 2.0f);
    AxisBox(hull, 28.0f, -8.0f, -8.0f, 36.0f, 8.0f, 8.0f);
    AxisBox(hull, -36.0f, -8.0f, -8.0f, -28.0f, 8.0f, 8.0f);
    AxisBox(hull, -8.0f, 28.0f, -8.0f, 8.0f, 36.0f, 8.0f);
    AxisBox(hull, -8.0f, -36.0f, -8.0f, 8.0f, -28.0f, 8.0f);
    // Two thin panels behind the hub.
    AxisBox(hull, -30.0f, -0.3f, 14.0f, -4.0f, 0.3f, 24.0f);
    AxisBox(hull, 4.0f, -0.3f, 14.0f, 30.0f, 0.3f, 24.0f);
    // Lights round the arm's mouth.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            AxisBox(lights, 6.0f * sx - 1.0f, 6.0f * sy - 1.0f, -38.3f, 6.0f * sx + 1.0f, 6.0f * sy + 1.0f, -38.0f);
    MaterialDesc grey = Material("station", nullptr);
    return WriteModel(path, "station", {{grey, hull}, {Glow("station_lights", 1.0f, 0.85f, 0.3f), lights}}, {});
}

// An n-sided prism along z from z0 to z1 round (cx, cy), corner radius r, flat-shaded, with
// both end caps; every face counter-clockwise seen from outside.
void Prism(MeshBuilder& m, int sides, float cx, float cy, float r, float z0, float z1)
{
    const float pi = 3.14159265f;
    auto corner = [&](int i, float z, float* p) {
        // A flat face at the bottom: the corners half a side off the axes.
        const float a = 2 * pi * (float(i) + 0.5f) / float(sides);
        p[0] = cx + r * std::cos(a);
        p[1] = cy + r * std::sin(a);
        p[2] = z;
    };
    for (int i = 0; i < sides; i++) {
        float a0[3], a1[3], b0[3], b1[3];
        corner(i, z0, a0);
        corner(i + 1, z0, a1);
        corner(i, z1, b0);
        corner(i + 1, z1, b1);
        const float mid = 2 * pi * (float(i) + 1.0f) / float(sides);
        const float n[3] = {std::cos(mid), std::sin(mid), 0};
        const uint32_t k0 = m.Add(a0, n, 0, 0), k1 = m.Add(a1, n, 1, 0), k2 = m.Add(b1, n, 1, 1), k3 = m.Add(b0, n, 0, 1);
        // (a1 - a0) x (b1 - a0) points outwards.
        m.Tri(k0, k1, k2);
        m.Tri(k0, k2, k3);
    }
    for (int end = 0; end < 2; end++) {
        const float z = end ? z1 : z0;
        const float n[3] = {0, 0, end ? 1.0f : -1.0f};
        const float c[3] = {cx, cy, z};
        const uint32_t centre = m.Add(c, n, 0.5f, 0.5f);
        std::vector<uint32_t> rim;
        for (int i = 0; i <= sides; i++) {
            float p[3];
            corner(i, z, p);
            rim.push_back(m.Add(p, n, 0.5f, 0.5f));
        }
        for (int i = 0; i < sides; i++) {
            if (end)
                m.Tri(centre, rim[size_t(i)], rim[size_t(i) + 1]);
            else
                m.Tri(centre, rim[size_t(i) + 1], rim[size_t(i)]);
        }
    }
}

// The freighter: an octagonal hull 28 m across and 70 m long, nose along +z, a bridge block at
// the stern, a turret on the roof ahead of it, four engine lights behind.
bool WriteFreighter(const char* path)
{
    MeshBuilder hull, lights;
    Prism(hull, 8, 0.0f, 0.0f, 14.0f, -35.0f, 35.0f);
    Prism(hull, 8, 0.0f, 0.0f, 9.0f, 34.9f, 41.0f);            // the bow, its base inside the hull
    AxisBox(hull, -6.0f, 12.5f, -32.0f, 6.0f, 19.0f, -20.0f);   // the bridge
    MeshBuilder turret;
    AxisBox(turret, -3.0f, 12.5f, -3.0f, 3.0f, 15.5f, 3.0f);    // the turret's base on the roof
    AxisBox(turret, -0.5f, 14.0f, 3.0f, 0.5f, 15.0f, 9.0f);     // its barrel
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            AxisBox(lights, 6.0f * sx - 2.0f, 6.0f * sy - 2.0f, -35.3f, 6.0f * sx + 2.0f, 6.0f * sy + 2.0f, -35.0f);
    MaterialDesc plates = Material("freighter", nullptr);
    const float rust[4] = {0.55f, 0.45f, 0.32f, 1.0f};
    std::memcpy(plates.colour, rust, sizeof rust);
    MaterialDesc gun = Material("freighter_turret", nullptr);
    const float steel[4] = {0.35f, 0.38f, 0.42f, 1.0f};
    std::memcpy(gun.colour, steel, sizeof steel);
    // The turret's seat just above its base, looking ahead.
    const std::vector<Node> nodes = {{"TurretNode", {0.0f, 16.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0, "0"}};
    return WriteModel(path, "freighter",
                      {{plates, hull}, {gun, turret}, {Glow("freighter_glow", 0.5f, 0.8f, 1.0f), lights}}, nodes);
}

// The sample cockpit "Cockpit01": a frame of struts around the viewer at the origin (+z ahead,
// +y up), open to the front: four rails along the view from behind the viewer to the front
// frame, the front frame (a sill, a header and two posts) with a thin centre post, a hoop
// overhead and two bars behind. Every strut is a box of its own half thickness, so that no two
// boxes share a corner.
MeshBuilder Cockpit()
{
    MeshBuilder m;
    // A box between two points with a square cross-section of half size t.
    auto strut = [&m](const float a[3], const float b[3], float t) {
        float lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            lo[i] = std::fmin(a[i], b[i]) - t;
            hi[i] = std::fmax(a[i], b[i]) + t;
        }
        // Bottom face counter-clockwise seen from above, then the top face above it.
        const float c[8][3] = {{lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                               {hi[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]},
                               {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}};
        m.Box(c, 0.0f, 1.0f, 0.0f, 1.0f);
    };
    // Beyond the desktop view's near clip of 1 m the front frame shows whole; the rails reach
    // back past the viewer.
    const float x = 1.3f, y0 = -0.8f, y1 = 0.85f, back = -0.8f, front = 1.6f;
    // The rails at the four corners.
    for (float sx : {-x, x})
        for (float sy : {y0, y1}) {
            const float a[3] = {sx, sy, back}, b[3] = {sx, sy, front};
            strut(a, b, 0.05f);
        }
    // The front frame: sill, header, the posts at the sides and the centre post.
    const float sill0[3] = {-x, y0, front}, sill1[3] = {x, y0, front};
    const float head0[3] = {-x, y1, front}, head1[3] = {x, y1, front};
    strut(sill0, sill1, 0.04f);
    strut(head0, head1, 0.04f);
    for (float sx : {-x, x}) {
        const float a[3] = {sx, y0, front}, b[3] = {sx, y1, front};
        strut(a, b, 0.035f);
    }
    const float mid0[3] = {0.0f, y0, front}, mid1[3] = {0.0f, y1, front};
    strut(mid0, mid1, 0.025f);
    // The hoop overhead and the frame behind the viewer.
    const float hoop0[3] = {-x, y1, 0.3f}, hoop1[3] = {x, y1, 0.3f};
    strut(hoop0, hoop1, 0.045f);
    const float rear0[3] = {-x, y1, back}, rear1[3] = {x, y1, back};
    const float floor0[3] = {-x, y0, back}, floor1[3] = {x, y0, back};
    strut(rear0, rear1, 0.03f);
    strut(floor0, floor1, 0.03f);
    return m;
}

bool WriteCockpit(const char* path)
{
    // Mid-grey struts with a faint highlight, no texture.
    MaterialDesc d = Material("cockpit_frame", nullptr);
    const float grey[4] = {0.55f, 0.56f, 0.6f, 1.0f}, spec[4] = {0.3f, 0.3f, 0.3f, 20.0f};
    std::memcpy(d.colour, grey, sizeof grey);
    std::memcpy(d.specular, spec, sizeof spec);
    return WriteModel(path, "Cockpit01", {{d, Cockpit()}}, {});
}

// A rock of the sector's debris field: some 8 m across, an octahedron split twice into 128
// faces whose corners sit at radii between 3 and 4.6 m (a fixed hash of the direction, so
// every run writes the same rock), flat-shaded.
bool WriteRock(const char* path)
{
    struct P {
        float x, y, z;
    };
    auto mid = [](const P& a, const P& b) {
        P m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        const float l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        return P{m.x / l, m.y / l, m.z / l};
    };
    std::vector<std::array<P, 3>> tris;
    const P ax[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int sx : {0, 1})
        for (int sy : {2, 3})
            for (int sz : {4, 5}) {
                // Counter-clockwise seen from outside: flip the winding in the odd octants.
                const bool odd = ((sx == 1) + (sy == 3) + (sz == 5)) & 1;
                tris.push_back(odd ? std::array<P, 3>{ax[sx], ax[sz], ax[sy]} : std::array<P, 3>{ax[sx], ax[sy], ax[sz]});
            }
    for (int level = 0; level < 2; level++) {
        std::vector<std::array<P, 3>> next;
        for (const auto& t : tris) {
            const P ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
            next.push_back({t[0], ab, ca});
            next.push_back({ab, t[1], bc});
            next.push_back({ca, bc, t[2]});
            next.push_back({ab, bc, ca});
        }
        tris.swap(next);
    }
    auto lumpy = [](const P& d) {
        const float h = std::sin(d.x * 12.9898f + d.y * 78.233f + d.z * 37.719f) * 43758.547f;
        const float r = 3.0f + 1.6f * (h - std::floor(h));
        return P{d.x * r, d.y * r * 0.8f, d.z * r};
    };
    MeshBuilder m;
    for (const auto& t : tris) {
        const P a = lumpy(t[0]), b = lumpy(t[1]), c = lumpy(t[2]);
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
        const uint32_t i = m.Add(pa, n, 0.0f, 0.0f), j = m.Add(pb, n, 1.0f, 0.0f), k = m.Add(pc, n, 0.0f, 1.0f);
        m.Tri(i, j, k);
    }
    MaterialDesc d = Material("rock", nullptr);
    const float brown[4] = {0.36f, 0.32f, 0.28f, 1.0f}, dull[4] = {0.05f, 0.05f, 0.05f, 4.0f};
    std::memcpy(d.colour, brown, sizeof brown);
    std::memcpy(d.specular, dull, sizeof dull);
    return WriteModel(path, "rock", {{d, m}}, {});
}

bool Save(const char* path, const Bytes& file)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(file.b.data(), 1, file.b.size(), f) == file.b.size();
    return std::fclose(f) == 0 && ok;
}

// The material sub-chunks of a colour, an ambient colour, a highlight and an illumination level.
void MaterialChunks(Bytes& mat, const float colour[4], const float ambient[4], const float specular[4], float illumination)
{
    Bytes colr, ambi, spec, ilum;
    for (int i = 0; i < 4; i++) {
        colr.F32(colour[i]);
        ambi.F32(ambient[i]);
        spec.F32(specular[i]);
    }
    ilum.F32(illumination);
    mat.Chunk("COLR", colr);
    mat.Chunk("AMBI", ambi);
    mat.Chunk("SPEC", spec);
    mat.Chunk("ILUM", ilum);
}

// An indexed triangle list's type fields and arrays (positions, normals, the texture mode's
// coordinates, indices), after has-material and the type word.
void TriangleListFields(Bytes& prim, const MeshBuilder& m, uint32_t texmode)
{
    prim.U32(uint32_t(m.v.size()));
    prim.U32(uint32_t(m.idx.size()));
    for (uint32_t f : {1u, 1u, texmode, 1u})
        prim.U32(f);
    for (const Vertex& v : m.v)
        for (float f : v.p)
            prim.F32(f);
    for (const Vertex& v : m.v)
        for (float f : v.n)
            prim.F32(f);
    if (texmode == 1)
        for (const Vertex& v : m.v)
            for (float f : v.uv)
                prim.F32(f);
    for (uint32_t i : m.idx)
        prim.U32(i);
}

// The hulk: a body of seven shared corners (an elongated octahedron, 16 m wide and 28 m long,
// nose along +z, with a bump on its upper right front face) and a mast on its back. The body's
// progressive description removes the bump's corner (6, into the nose 4), then the tail's
// (5, into the left corner 1); the triangles each collapse removes lie at the end of the index
// array of its level, the later collapse's before the earlier one's.
bool WriteHulk(const char* path)
{
    const float c[7][3] = {{8, 0, 0}, {-8, 0, 0}, {0, 5, 0}, {0, -5, 0}, {0, 0, 14}, {0, 0, -14}, {4, 2.5f, 7}};
    // Slots: 0 holds the bump's corner 6 (it moves to 4); 4 and 5 hold the tail 5 (it moves to
    // 1); 6 and 7 go with the second collapse, 8 and 9 with the first.
    const int faces[10][3] = {{0, 2, 6}, {0, 3, 4}, {1, 2, 4}, {1, 3, 4}, {0, 2, 5},
                              {0, 3, 5}, {1, 2, 5}, {1, 3, 5}, {2, 4, 6}, {4, 0, 6}};
    MeshBuilder body;
    for (const auto& p : c)
        body.Add(p, p, 0.0f, 0.0f);  // a smooth normal away from the centre
    int tri[10][3];
    for (int t = 0; t < 10; t++) {
        const float* a = c[faces[t][0]];
        const float* b = c[faces[t][1]];
        const float* d = c[faces[t][2]];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float g[3] = {a[0] + b[0] + d[0], a[1] + b[1] + d[1], a[2] + b[2] + d[2]};
        const bool outward = n[0] * g[0] + n[1] * g[1] + n[2] * g[2] > 0;
        tri[t][0] = faces[t][0];
        tri[t][1] = outward ? faces[t][1] : faces[t][2];
        tri[t][2] = outward ? faces[t][2] : faces[t][1];
        body.Tri(uint32_t(tri[t][0]), uint32_t(tri[t][1]), uint32_t(tri[t][2]));
    }
    // One collapse: the corner removed, its triangles (slot by slot), the slots whose corner moves.
    auto collapse = [&tri](int32_t vertex, int32_t into, std::initializer_list<int> removed,
                           std::initializer_list<int> moved, float error) {
        Bytes tric;
        tric.U32(0);  // the first primitive of the description's material list
        tric.U32(uint32_t(vertex));
        tric.U32(uint32_t(removed.size()));
        for (int t : removed) {
            tric.U32(uint32_t(3 * t));
            for (int k = 0; k < 3; k++)
                tric.U32(uint32_t(tri[t][k]));
        }
        tric.U32(uint32_t(moved.size()));
        for (int t : moved)
            for (int k = 0; k < 3; k++)
                if (tri[t][k] == vertex) {
                    tric.U32(uint32_t(3 * t + k));
                    tric.U32(uint32_t(into));
                }
        Bytes ecol;
        ecol.U32(1);
        ecol.F32(error);
        ecol.Chunk("TRIC", tric);
        return ecol;
    };

    MeshBuilder mast;
    AxisBox(mast, -0.6f, 0.0f, -0.6f, 0.6f, 6.0f, 0.6f);
    AxisBox(mast, -3.0f, 4.5f, -0.3f, 3.0f, 5.1f, 0.3f);

    Bytes body_;
    body_.Raw("HXM1", 4);
    {
        // The body's material: dull green, a little self-lit; its flags word with bit 0x100,
        // which the reader clears.
        Bytes mat;
        mat.Fixed("hulk");
        const float colour[4] = {0.32f, 0.55f, 0.3f, 1.0f}, ambient[4] = {0.2f, 0.3f, 0.2f, 1.0f},
                    spec[4] = {0.3f, 0.3f, 0.3f, 16.0f};
        MaterialChunks(mat, colour, ambient, spec, 0.35f);
        Bytes flag;
        flag.U32(0x100);
        mat.Chunk("FLAG", flag);
        body_.Chunk("MAT1", mat);
    }
    {
        Bytes mat;
        mat.Padded("hulk_mast");
        const float colour[4] = {0.3f, 1.0f, 0.35f, 1.0f}, ambient[4] = {0.3f, 1.0f, 0.35f, 1.0f},
                    spec[4] = {0, 0, 0, 0};
        MaterialChunks(mat, colour, ambient, spec, 1.0f);
        body_.Chunk("MAT2", mat);
    }
    {
        Bytes obj;
        obj.Fixed("hulk");
        Bytes info;
        info.F32(14.5f);
        info.F32(14.5f * 14.5f);
        obj.Chunk("INFO", info);
        Bytes pmsh;
        pmsh.U32(1);
        pmsh.Fixed("hulk");
        pmsh.Chunk("ECOL", collapse(6, 4, {8, 9}, {0}, 0.5f));
        pmsh.Chunk("ECOL", collapse(5, 1, {6, 7}, {4, 5}, 2.0f));
        obj.Chunk("PMSH", pmsh);
        // The mast's node on the back, type 1 (the object of its name attaches there), no extra bytes.
        Bytes hier;
        hier.Fixed("hulk_mast");
        for (float f : {0.0f, 3.5f, -5.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            hier.F32(f);
        hier.U32(1);
        obj.Chunk("HIER", hier);
        Bytes prim;
        prim.U32(1);
        prim.U32(6);
        TriangleListFields(prim, body, 0);  // no texture coordinates
        prim.Fixed("hulk");
        obj.Chunk("PRI2", prim);
        body_.Chunk("GOBJ", obj);
    }
    {
        Bytes obj;
        obj.Padded("hulk_mast");
        float r2 = 0;
        for (const Vertex& v : mast.v)
            r2 = std::fmax(r2, v.p[0] * v.p[0] + v.p[1] * v.p[1] + v.p[2] * v.p[2]);
        Bytes info;
        info.F32(std::sqrt(r2));
        info.F32(r2);
        obj.Chunk("INFO", info);
        Bytes pmh2;  // a description without collapses: the mesh as it stands
        pmh2.U32(1);
        pmh2.Padded("hulk_mast");
        obj.Chunk("PMH2", pmh2);
        Bytes prim;
        prim.U32(1);
        prim.U32(6);
        TriangleListFields(prim, mast, 1);
        prim.Fixed("hulk_mast");
        for (size_t i = 0; i < mast.v.size(); i++)  // the extra array, which the reader passes over
            prim.U32(0);
        obj.Chunk("PRIM", prim);
        body_.Chunk("GOB2", obj);
    }
    Bytes file;
    file.Raw("FORM", 4);
    file.U32(uint32_t(body_.b.size()));
    file.Raw(body_.b.data(), body_.b.size());
    return Save(path, file);
}

// The derelict: the rusted hull of a freighter some 24 m long whose bow is torn away, ribs
// sticking out of the break, and a glowing strip along each side; in the old format, beside a
// loose plate "derelict_plate" that the sample does not use.
bool WriteDerelict(const char* path)
{
    MeshBuilder rust, ribs, glow, plate;
    AxisBox(rust, -4.0f, -3.0f, -14.0f, 4.0f, 3.0f, 6.0f);
    AxisBox(rust, -2.5f, 3.0f, -12.0f, 2.5f, 4.5f, -6.0f);
    for (float x : {-3.2f, -1.0f, 1.2f, 3.0f})
        AxisBox(ribs, x - 0.25f, -2.6f, 6.0f, x + 0.25f, 2.6f, 9.5f);
    AxisBox(ribs, -3.6f, 2.4f, 6.0f, 3.6f, 2.9f, 8.0f);
    AxisBox(glow, 4.0f, -0.4f, -12.0f, 4.25f, 0.4f, 3.0f);
    AxisBox(glow, -4.25f, -0.4f, -12.0f, -4.0f, 0.4f, 3.0f);
    AxisBox(plate, -3.0f, -0.1f, -2.0f, 3.0f, 0.1f, 2.0f);
    struct Prim {
        uint32_t material;
        const MeshBuilder* mesh;
    };
    struct Object {
        const char* name;
        std::vector<Prim> prims;
    };
    const std::vector<Object> objects = {{"derelict", {{0, &rust}, {1, &ribs}, {2, &glow}}}, {"derelict_plate", {{1, &plate}}}};
    // The materials: colour, transparency, illumination level, no texture.
    struct Mat {
        float rgb[3], transparency, illumination;
    };
    const Mat mats[3] = {{{0.62f, 0.3f, 0.14f}, 0, 0}, {{0.22f, 0.2f, 0.19f}, 0, 0}, {{1.0f, 0.5f, 0.08f}, 0, 1.0f}};

    Bytes head;
    char text[32] = "HXM Test4";
    head.Raw(text, 32);
    head.U32(uint32_t(objects.size()));
    const size_t directoryAt = head.b.size();
    for (const Object& o : objects) {
        head.Fixed(o.name);
        head.U32(0);  // its record's offset, filled in below
    }
    head.U32(3);
    for (const Mat& m : mats) {
        for (float f : m.rgb)
            head.F32(f);
        head.F32(m.transparency);
        head.F32(m.illumination);
        char tex[32] = {};
        head.Raw(tex, 32);
    }
    Bytes& f = head;
    for (size_t i = 0; i < objects.size(); i++) {
        // A word of another kind before each record, which readers pass over.
        f.U32(7);
        const uint32_t at = uint32_t(f.b.size());
        std::memcpy(&f.b[directoryAt + 36 * i + 32], &at, 4);
        f.U32(1);  // an object record
        f.Fixed(objects[i].name);
        f.Fixed("");  // no parent
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})  // position, orientation, scale
            f.F32(v);
        // Two tracks (a rotation key and a position key), then the end of the tracks.
        f.U32(2);
        f.U32(0);
        f.U32(0);
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f})
            f.F32(v);
        f.U32(1);
        f.U32(0);
        f.U32(0);
        for (float v : {0.0f, 0.0f, 0.0f})
            f.F32(v);
        f.U32(0);
        for (const Prim& p : objects[i].prims) {
            const MeshBuilder& m = *p.mesh;
            for (uint32_t v : {p.material, 6u, uint32_t(m.v.size()), uint32_t(m.idx.size()), 1u, 1u, 1u, 1u})
                f.U32(v);
            for (const Vertex& v : m.v)
                for (float x : v.p)
                    f.F32(x);
            for (const Vertex& v : m.v)
                for (float x : v.n)
                    f.F32(x);
            for (const Vertex& v : m.v)
                for (float x : v.uv)
                    f.F32(x);
            for (uint32_t x : m.idx)
                f.U32(x);
        }
        for (uint32_t v : {0u, 0xFFFFFFFFu, 0u, 0u, 0u, 0u, 0u, 0u})  // the end of the primitives
            f.U32(v);
    }
    return Save(path, f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "shuttle") == 0)
        return WriteShuttle(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "beacon") == 0)
        return WriteBeacon(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "cockpit") == 0)
        return WriteCockpit(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "kestrel") == 0)
        return WriteKestrel(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "drone") == 0)
        return WriteDrone(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "station") == 0)
        return WriteStation(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "freighter") == 0)
        return WriteFreighter(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "rock") == 0)
        return WriteRock(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "mine") == 0)
        return WriteMine(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "hulk") == 0)
        return WriteHulk(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "derelict") == 0)
        return WriteDerelict(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: modelwriter shuttle|beacon|cockpit|kestrel|drone|station|rock|mine|hulk|freighter OUT.dfs\n"
                         "       modelwriter derelict OUT.hxm\n");
    return 2;
}
