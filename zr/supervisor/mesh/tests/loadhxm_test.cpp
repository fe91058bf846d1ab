// The model readers end to end: fixture files of the independent Python writer
// (make_model_fixtures.py) opened through the archive layer and turned into meshes, with
// their materials and textures on the supervisor's caches, through the mesh manager too.
#include "zr/supervisor/mesh/loadhxm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

// What the mesh-loaded callback was given, in order.
std::vector<std::pair<ZRMesh*, std::string>> s_loaded;
// Each entry carries the one reference the loader gives out. The pointer returned by LoadZRMeshes
// or LoadHXM is the same mesh, so it is released through this list or directly, but not both. A
// null name is replaced because std::string cannot be built from a null pointer.
void Collect(ZRMesh* mesh, const char* name) { s_loaded.emplace_back(mesh, name ? name : "(null)"); }

// Gives each test its own temporary directory of generated model files and a supervisor with a
// recording renderer. Tests either call the loaders directly with Collect or go through LoadMesh,
// and TearDown covers both kinds of ownership.
class ModelReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once, so the test body does not run, but TearDown still does. By
        // then s_loaded is empty, and m_sup is still null.
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        bool ok = false;
        // The fixture writer runs inside the temporary directory, and the image step then adds 2
        // by 2 pictures under textures/ for the materials to find. The final redirection sends
        // that step's import error into out, where the check for PIL looks for it.
        const std::string out = RunCommand(
            "cd '" + m_dir.Path().string() + "' && /usr/bin/python3 '" KR_TEST_DIR
            "/make_model_fixtures.py' && mkdir -p textures && /usr/bin/python3 -c \"from PIL import Image; "
            "[Image.new('RGB', (2, 2)).save('textures/' + n) for n in "
            "('hull.png', 'a.png', 'b.png', 'b_glow.png', 'tex3.png', 'tex2.png')]\" 2>&1",
            &ok);
        // Only a failure whose output mentions PIL becomes a skip; other failures of the command
        // reach the assertion below and print their output.
        if (!ok && out.find("PIL") != std::string::npos)
            GTEST_SKIP() << "PIL is missing";
        ASSERT_TRUE(ok) << out;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        m_gl = InstallResourceRenderer(*m_sup);
        ASSERT_NE(m_gl, nullptr);
        s_loaded.clear();
    }
    // Meshes must go while the supervisor still lives, since their materials and textures sit on
    // its caches. A test that releases the listed meshes itself has to clear s_loaded as well, or
    // they would be released a second time here.
    void TearDown() override
    {
        for (auto& [mesh, name] : s_loaded)
            mesh->Release();
        s_loaded.clear();
        // Drops the references the mesh manager holds for meshes loaded through LoadMesh, which
        // never enter s_loaded.
        FreeAllMeshes();
    }
    // Opaque entries come first, then translucent ones, so index 0 is the first opaque entry
    // whenever there is one. The pointers are borrowed and are good only while the mesh lives.
    static std::vector<const ZROPrimitive*> Entries(const ZRMesh* m)
    {
        std::vector<const ZROPrimitive*> out;
        for (const ZROPrimitive* e : m->m_opaque)
            out.push_back(e);
        for (const ZROPrimitive* e : m->m_translucent)
            out.push_back(e);
        return out;
    }

    // Members are destroyed in reverse order, so the supervisor goes before the log capture and
    // the directory.
    TempWorkDir m_dir;
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ResourceRenderer* m_gl = nullptr;
};

TEST_F(ModelReaders, ChunkedFileGivesMeshesWithTheirMaterialsNodesAndPrimitives)
{
    // The loader does not stop at the first match: it hands the objects it builds to the callback
    // and answers with the last one of the wanted name.
    ZRMesh* ship = LoadZRMeshes("ship", "all.dfs", m_sup.get(), Collect);
    // both objects named ship reach the callback and the later one is answered; the object
    // without sub-chunks makes no mesh
    ASSERT_EQ(s_loaded.size(), 2u);
    EXPECT_EQ(s_loaded[0].second, "ship");
    EXPECT_EQ(s_loaded[1].second, "ship");
    ASSERT_EQ(ship, s_loaded[1].first);
    EXPECT_EQ(ship->m_radius, 3.0f);
    EXPECT_EQ(ship->m_sqradius, 9.0f);
    // The later ship has radii but no primitives, yet it is still the answer: the choice goes by
    // position in the file, not by content.
    EXPECT_TRUE(Entries(ship).empty());

    const ZRMesh* m = s_loaded[0].first;
    EXPECT_EQ(m->m_radius, 2.0f);
    EXPECT_EQ(m->m_sqradius, 4.0f);
    ASSERT_NE(m->m_nodes, nullptr);
    const std::vector<ZRMeshNode>& nodes = *m->m_nodes;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_STREQ(nodes[0].name, "root");
    EXPECT_EQ(nodes[0].position.z, 3.0f);
    EXPECT_EQ(nodes[0].orientation.w, 1.0f);
    EXPECT_EQ(nodes[0].extra, nullptr);
    EXPECT_STREQ(nodes[1].name, "abc");
    EXPECT_EQ(nodes[1].type, 1);
    // The rotation is a unit quaternion: 0.6² + 0.8² = 0.36 + 0.64 = 1.
    EXPECT_FLOAT_EQ(nodes[1].orientation.y, 0.6f);
    EXPECT_FLOAT_EQ(nodes[1].orientation.w, 0.8f);
    ASSERT_EQ(nodes[1].extrabytes, 3u);
    EXPECT_EQ(static_cast<const unsigned char*>(nodes[1].extra)[0], 9);
    // The text tag: the extra bytes up to a zero byte, or all of them; none without bytes.
    EXPECT_EQ(ZRMeshNodeTag(nodes[0]), "");
    EXPECT_EQ(ZRMeshNodeTag(nodes[1]).size(), 3u);
    // Five bytes with a zero at index 3: with all five counted the tag is "3 x" and the 'y' is
    // ignored. With extrabytes 2 it is "3 ", so the count bounds the read even when no zero byte
    // comes first.
    char tagged[] = {'3', ' ', 'x', '\0', 'y'};
    ZRMeshNode node;
    node.extra = tagged;
    node.extrabytes = sizeof tagged;
    EXPECT_EQ(ZRMeshNodeTag(node), "3 x");
    node.extrabytes = 2;
    EXPECT_EQ(ZRMeshNodeTag(node), "3 ");
    node.extra = nullptr;  // the node owns nothing here

    // "hull" carries flag bit 0 (FLAG 0x101): its primitive is translucent; the rest opaque
    ASSERT_EQ(m->m_translucent.size(), 1u);
    const ZRPrimitive* hull = m->m_translucent.front()->primitive;
    ASSERT_NE(hull->material, nullptr);
    EXPECT_STREQ(hull->material->name, "hull");
    // Of the file's 0x101 only bit 0 shows up in the material; bit 0x100 does not.
    EXPECT_EQ(hull->material->flags, 1u);
    EXPECT_EQ(hull->material->specularpower, 128.0f);
    ASSERT_NE(hull->material->textures[0], nullptr);
    EXPECT_STREQ(hull->material->textures[0]->m_name, "textures/hull.png");
    // Type 6 is an indexed triangle list: four vertices and six indices make a quad of two
    // triangles.
    EXPECT_EQ(hull->TypeWord(), 6);
    EXPECT_EQ(hull->numitems, 4);
    EXPECT_EQ(hull->data.trianglearray.numindices, 6);
    // Positions and normals take three floats a vertex and texture coordinates two. These checks
    // therefore read the x of vertex 1, the normal z of vertex 0, the u of vertex 2 and the last
    // index.
    EXPECT_EQ(hull->positions[3], 1.0f);
    EXPECT_EQ(hull->normals[2], 1.0f);
    EXPECT_EQ(hull->texcoords[4], 1.0f);
    EXPECT_EQ(hull->indices[5], 3);

    ASSERT_EQ(m->m_opaque.size(), 6u);
    // Each step of the iterator below consumes one entry, so the checks must stay in the order of
    // the primitives; an added or removed check shifts all that follow.
    auto it = m->m_opaque.begin();
    const ZRPrimitive* two = (*it++)->primitive;  // mode 2: four floats a vertex, flag 0x20
    EXPECT_STREQ(two->material->name, "ab");
    EXPECT_EQ(two->material->specularpower, 0.0f);  // black specular
    EXPECT_EQ(two->flags, 0x20);
    // ZRMeshBufferFormat answers 0 for a triangle list without normals, so a primitive like this
    // one gets no buffer format.
    EXPECT_EQ(two->normals, nullptr);
    // With four vertices the first set fills floats 0 to 7 and the second 8 to 15, so these two
    // checks read the first and last float of the second set.
    EXPECT_EQ(two->texcoords[8], 0.5f);    // the second set follows the first
    EXPECT_EQ(two->texcoords[15], 0.0f);
    const ZRPrimitive* plain = (*it++)->primitive;  // PRIM, no material name, mode 0
    EXPECT_EQ(plain->TypeWord(), 0x0106);
    ASSERT_NE(plain->material, nullptr);
    EXPECT_EQ(plain->material->name, nullptr);
    // Mode 0 stores no coordinates, yet the reader supplies a zeroed array instead of null.
    // ZRMeshBufferFormat gives a triangle list no format when that array is missing.
    ASSERT_NE(plain->texcoords, nullptr);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(plain->texcoords[i], 0.0f);
    const ZRPrimitive* points = (*it++)->primitive;
    EXPECT_EQ(points->type, 1);
    EXPECT_EQ(points->pointsize, 2.5f);
    EXPECT_EQ(points->numitems, 3);
    EXPECT_EQ((*it++)->primitive->type, 4);
    EXPECT_EQ((*it++)->primitive->type, 3);
    EXPECT_EQ((*it++)->primitive->type, 9);

    // the file's own references are given back: the materials live through their primitives
    EXPECT_EQ(hull->material->refcount, 1);
    // Releasing the last references destroys the meshes along with their primitives and materials.
    // From here on m, ship, hull and nodes dangle, so every check that reads them has to come
    // earlier.
    for (auto& [mesh, name] : s_loaded)
        mesh->Release();
    s_loaded.clear();
    // A null answer shows that the material cache holds no reference of its own: a material leaves
    // it with its last user.
    EXPECT_EQ(m_sup->FindMaterial("hull"), nullptr);
    EXPECT_EQ(m_sup->FindMaterial("ab"), nullptr);
}

TEST_F(ModelReaders, TextureModesAboveTwoReadOneSet)
{
    ZRMesh* m = LoadZRMeshes("m3", "mode3.dfs", m_sup.get(), Collect);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->m_opaque.size(), 2u);
    for (const ZROPrimitive* e : m->m_opaque) {
        EXPECT_EQ(e->primitive->flags, 0);  // no second set
        // The u of vertex 1 and the v of vertex 3. A reader that took the mode as a number of sets
        // would read on into the index data, and the index check below would catch it.
        EXPECT_EQ(e->primitive->texcoords[2], 1.0f);
        EXPECT_EQ(e->primitive->texcoords[7], 1.0f);
        EXPECT_EQ(e->primitive->indices[4], 2);  // the indices follow the one set
    }
    // The second primitive is of type 7, so the rule is checked for both of these indexed types.
    EXPECT_EQ(m->m_opaque.back()->primitive->type, 7);
}

TEST_F(ModelReaders, MissingFilesAndObjectsAreReported)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadZRMeshes("ship", "nofile.dfs", m_sup.get(), Collect), nullptr);
    EXPECT_EQ(LoadZRMeshes("zzz", "tangents.dfs", m_sup.get(), Collect), nullptr);
    // Googletest allows one stdout capture at a time, so this one must be ended before the next
    // begins further down.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("LoadZRMeshes: Can't load 'ship' in 'nofile.dfs'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LoadZRMeshes: Can't load 'zzz' in 'tangents.dfs'\n"), std::string::npos) << out;
    EXPECT_TRUE(m_log.Has("Error: Couldn't find zzz in file tangents.dfs.")) << m_log.m_text;
    // A file that cannot be opened gives only the line on stdout. The log line about a missing
    // object appears when the file was read but the name was not in it.
    EXPECT_FALSE(m_log.HasPrefix("Error: Couldn't find ship"));
    // the other object still reached the callback
    ASSERT_EQ(s_loaded.size(), 1u);
    EXPECT_EQ(s_loaded[0].second, "bent");

    // a null name reads the whole file, answers null and prints nothing
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadZRMeshes(nullptr, "nofile.dfs", m_sup.get(), Collect), nullptr);
    EXPECT_EQ(LoadZRMeshes(nullptr, "all.dfs", m_sup.get(), Collect), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One mesh from tangents.dfs and the two ships of all.dfs make three; the missing file adds
    // none.
    EXPECT_EQ(s_loaded.size(), 3u);
}

TEST_F(ModelReaders, ProgressiveObjectsAreBakedAtFullDetail)
{
    ZRMesh* pm = LoadZRMeshes("pm", "progressive.dfs", m_sup.get(), Collect);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->m_radius, 5.0f);
    // The result is an ordinary mesh: the collapse records are used up in loading and the detail
    // cannot be changed afterwards.
    EXPECT_EQ(pm->m_progressive, 0);
    auto e = Entries(pm);
    ASSERT_EQ(e.size(), 2u);  // the line primitive is dropped
    for (const ZROPrimitive* p : e)
        EXPECT_EQ(p->primitive->type, 6);
    EXPECT_EQ(e[0]->primitive->data.trianglearray.numindices, 6);  // no collapse applied
    // the baked primitives hold the file's arrays and materials, the mesh is ordinary
    const ZRPrimitive* hull = e[0]->primitive;
    ASSERT_NE(hull->material, nullptr);
    EXPECT_STREQ(hull->material->name, "hull");
    EXPECT_STREQ(e[1]->primitive->material->name, "ab");
    EXPECT_EQ(hull->numitems, 4);
    // The six indices 0 1 2 and 0 2 3 are the two triangles of the untouched quad. An applied
    // collapse would have changed the indices or their count.
    EXPECT_EQ(std::vector<uint16_t>(hull->indices, hull->indices + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::vector<float>(hull->positions, hull->positions + 12),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(std::vector<float>(hull->texcoords, hull->texcoords + 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(e[1]->primitive->data.trianglearray.numindices, 3);
    EXPECT_EQ(e[1]->primitive->numitems, 3);
    // the padded-name description gives the same mesh
    ZRMesh* pm2 = LoadZRMeshes("pm", "progressive2.dfs", m_sup.get(), Collect);
    ASSERT_NE(pm2, nullptr);
    EXPECT_EQ(pm2->m_progressive, 0);
    EXPECT_EQ(Entries(pm2).size(), 2u);

    // what came before the description gives only its radii
    ZRMesh* late = LoadZRMeshes("late", "progressive-late.dfs", m_sup.get(), Collect);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->m_radius, 7.0f);
    ASSERT_NE(late->m_nodes, nullptr);
    // Exactly one node and, below, one primitive: anything kept from before the description would
    // raise these counts, while the radius 7 comes through.
    ASSERT_EQ(late->m_nodes->size(), 1u);
    EXPECT_STREQ((*late->m_nodes)[0].name, "kept");
    ASSERT_EQ(Entries(late).size(), 1u);
    EXPECT_EQ(Entries(late)[0]->primitive->numitems, 4);

    // a damaged description is dropped and the object kept whole, with all its primitives
    ZRMesh* whole = LoadZRMeshes("pm", "pmdamaged-primindex.dfs", m_sup.get(), Collect);
    ASSERT_NE(whole, nullptr);
    // Three entries rather than the two of the baked mesh: the line primitive that baking drops is
    // still here.
    EXPECT_EQ(Entries(whole).size(), 3u);
}

TEST_F(ModelReaders, DescriptionsThatDoNotFitThePrimitivesAreDroppedAndTheMeshKeptWhole)
{
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string n = f.path().filename().string();
        // rfind with start 0 can match only at the beginning, so this is a prefix test.
        if (n.rfind("pmunfit-", 0) != 0)
            continue;
        SCOPED_TRACE(n);
        files++;
        // Without this, the message of an earlier file would still be in the log. The check below
        // looks for this file's own name.
        m_log.m_text.clear();
        ZRMesh* whole = LoadZRMeshes("pm", n.c_str(), m_sup.get(), Collect);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->m_progressive, 0);
        const auto e = Entries(whole);
        ASSERT_EQ(e.size(), 3u);  // the line primitive too
        EXPECT_EQ(e[0]->primitive->numitems, 4);
        EXPECT_EQ(e[0]->primitive->data.trianglearray.numindices, 6);
        // Unchanged indices show that a rejected description leaves nothing half applied.
        EXPECT_EQ(std::vector<uint16_t>(e[0]->primitive->indices, e[0]->primitive->indices + 6),
                  (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(whole->m_radius, 5.0f);
        EXPECT_TRUE(m_log.Has("Error: object pm: description dropped: it does not fit the primitives in " + n + "."))
            << m_log.m_text;
    }
    // The exact count keeps the loop from passing when no file matched. It must follow the number
    // of pmunfit files that the writer makes.
    EXPECT_EQ(files, 7);
}

TEST_F(ModelReaders, DamagedChunkedFilesFailTheirObjectOnly)
{
    int files = 0;
    for (const auto& f : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string n = f.path().filename().string();
        // Damaged files of the old format share this prefix, so the extension picks out the
        // chunked ones.
        if (n.rfind("damaged-", 0) != 0 || f.path().extension() != ".dfs")
            continue;
        files++;
        s_loaded.clear();
        testing::internal::CaptureStdout();
        ZRMesh* bad = LoadZRMeshes("bad", n.c_str(), m_sup.get(), Collect);
        // Ends the capture and throws the text away; the failed lookups are expected to print, and
        // only their results matter here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(bad, nullptr) << n;
        // Set when the intact neighbour reached the callback. It is demanded only where the damage
        // stays inside "bad"; for the cut, huge-chunk and unterminated-name files either outcome
        // is accepted.
        bool good = false;
        for (auto& [mesh, name] : s_loaded) {
            EXPECT_NE(name, "bad") << n;
            good |= name == "good";
            mesh->Release();
        }
        s_loaded.clear();
        // the named cases damage only the object beside "good"
        if (n.rfind("damaged-cut", 0) != 0 && n != "damaged-hugechunk.dfs" && n != "damaged-unterminated_name.dfs")
            EXPECT_TRUE(good) << n;
    }
    EXPECT_GT(files, 50);
    // The log is not cleared between files, so this asks for at least one error over the whole
    // loop, not one for each file.
    EXPECT_TRUE(m_log.HasPrefix("Error: ")) << m_log.m_text;
}

TEST_F(ModelReaders, OldFilesGiveTheirObjectOrThePlaceholder)
{
    for (const char* file : {"test4b.hxm", "test4.hxm"}) {
        SCOPED_TRACE(file);
        // The previous file's meshes must go first, because the check below expects exactly one
        // entry in the list.
        for (auto& [mesh, name] : s_loaded)
            mesh->Release();
        s_loaded.clear();
        ZRMesh* first = LoadHXM("first", file, m_sup.get(), Collect);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(s_loaded.size(), 1u);
        EXPECT_EQ(s_loaded[0].first, first);
        EXPECT_EQ(s_loaded[0].second, "first");
        auto e = Entries(first);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]->primitive->numitems, 4);
        EXPECT_EQ(e[0]->primitive->data.trianglearray.numindices, 6);
        EXPECT_STREQ(e[0]->primitive->material->textures[0]->m_name, "textures/a.png");
        EXPECT_FLOAT_EQ(first->m_sqradius, 2.0f);
        EXPECT_FLOAT_EQ(first->m_radius, std::sqrt(2.0f));

        ZRMesh* second = LoadHXM("second", file, m_sup.get(), Collect);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(Entries(second).size(), 2u);
        EXPECT_FLOAT_EQ(second->m_radius, 5.0f);
        // material 2 is translucent (t 0.25), material 1 (t 0.5) a plain colour
        ASSERT_EQ(second->m_translucent.size(), 2u);
        const ZRMaterial* m2 = second->m_translucent.front()->primitive->material;
        // Masking makes this a test that bits 0, 2 and 5 are all set, whatever the other bits
        // hold.
        EXPECT_EQ(m2->flags & 0x25u, 0x25u);
        // Opacity is one minus the file's t: 1 − 0.25 = 0.75.
        EXPECT_FLOAT_EQ(m2->diffuse.a, 0.75f);
        // Only test4b.hxm puts a texture in slot 3 for this material. The std::string is needed
        // because comparing two char pointers would compare addresses, not text.
        if (std::string(file) == "test4b.hxm")
            EXPECT_STREQ(m2->textures[3]->m_name, "textures/b_glow.png");
        else
            EXPECT_EQ(m2->textures[3], nullptr);
    }
    for (auto& [mesh, name] : s_loaded)
        mesh->Release();
    s_loaded.clear();

    ZRMesh* box = LoadHXM("box", "test3.hxm", m_sup.get(), Collect);
    ASSERT_NE(box, nullptr);
    auto e = Entries(box);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->primitive->material->textures[0] != nullptr, true);  // material 0 sorted first
    EXPECT_FLOAT_EQ(box->m_radius, std::sqrt(2.0f));
    ZRMesh* box2 = LoadHXM("box", "test2.hxm", m_sup.get(), Collect);
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(Entries(box2).size(), 2u);

    // a header of no known version gives null
    EXPECT_EQ(LoadHXM("box", "badheader.hxm", m_sup.get(), Collect), nullptr);
}

TEST_F(ModelReaders, PlaceholderForMissingAndDamagedOldFiles)
{
    // Every case ends in the same placeholder; message tells whether the log must also carry the
    // "Can't load" line. That holds only for the file that does not exist, not for a missing
    // object or damaged contents.
    struct Case {
        const char* file;
        const char* name;
        bool message;  // catalogue message 44
    } cases[] = {
        {"nofile.hxm", "x", true},
        {"test4.hxm", "notinthedirectory", false},
        {"test3.hxm", "nosuchobject", false},
        {"damaged-offset.hxm", "first", false},
        {"damaged-facepos.hxm", "box", false},
        {"damaged-facetex.hxm", "box", false},
        {"damaged-facemat.hxm", "box", false},
        {"damaged-facenegpos.hxm", "box", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Most cases demand that the message is absent, so the line logged by the first case must
        // not linger.
        m_log.Clear();
        s_loaded.clear();
        ZRMesh* p = LoadHXM(c.name, c.file, m_sup.get(), Collect);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(s_loaded.size(), 1u);
        EXPECT_EQ(s_loaded[0].first, p);
        EXPECT_EQ(s_loaded[0].second, c.name);
        // The bounding radius stays 0 although the sphere's own vertices lie 2 from the centre, so
        // it does not describe the placeholder's extent.
        EXPECT_EQ(p->m_radius, 0.0f);
        ASSERT_EQ(p->m_opaque.size(), 1u);
        const ZRPrimitive* s = p->m_opaque.front()->primitive;
        EXPECT_EQ(s->type, 7);
        // The seam column is stored twice and the poles have full rows: (4 + 1) × (2 + 1) = 15
        // vertices.
        EXPECT_EQ(s->numitems, 15);  // 4 slices, 2 stacks
        EXPECT_EQ(s->normals, nullptr);
        EXPECT_EQ(s->texcoords, nullptr);
        // Float 5 is the z of vertex 1 (1 × 3 + 2). That vertex is column 0, row 1, so the
        // vertices run down one column before the next begins.
        EXPECT_FLOAT_EQ(s->positions[5], 2.0f);  // radius 2 (column 0, row 1 lies on +z)
        EXPECT_EQ(s->material->illumination, 1.0f);
        EXPECT_EQ(s->material->diffuse.g, 1.0f);
        EXPECT_EQ(m_log.Has(std::string("LoadHXM: Can't load ") + c.file), c.message) << m_log.m_text;
        p->Release();
    }
    // The listed pointer was already released as p, so the list is emptied without another
    // Release; TearDown would otherwise touch a dead mesh.
    s_loaded.clear();

    // every cut of an old file loads something or nothing, never past its bytes
    for (const auto& f : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string n = f.path().filename().string();
        if (n.rfind("damaged-t", 0) != 0 || f.path().extension() != ".hxm")
            continue;
        // The cut files come from more than one fixture, so the object names of all of them are
        // tried. With no callback the returned pointer is the only handle on the mesh and is
        // released here.
        for (const char* name : {"first", "second", "box"})
            if (ZRMesh* m = LoadHXM(name, n.c_str(), m_sup.get(), nullptr))
                m->Release();
    }
}

TEST_F(ModelReaders, TheMeshManagerLoadsBothFormatsOnce)
{
    ZRMesh* bent = LoadMesh("tangents.dfs", "bent", nullptr);
    ASSERT_NE(bent, nullptr);
    EXPECT_EQ(GetMeshCount(), 1);
    // the finished mesh asked the driver for its buffers (normals and texture coordinates)
    EXPECT_EQ(m_gl->Count(RecordingRenderer::kCreateVertexBuffer), 1);
    ZRMesh* again = LoadMesh("tangents.dfs", "bent", nullptr);
    EXPECT_EQ(again, bent);
    EXPECT_EQ(bent->GetRefCount(), 3);  // the map and two callers
    // After both releases the map's reference still keeps the mesh, which is why the counts
    // further down include it.
    bent->Release();
    again->Release();

    // an old file's placeholder is kept under the wanted name like a found mesh
    ZRMesh* missing = LoadMesh("gone.hxm", "gone", nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(GetMeshCount(), 2);
    EXPECT_EQ(missing->GetRefCount(), 2);
    missing->Release();
    ZRMesh* first = LoadMesh("test4.hxm", "first", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_opaque.size(), 1u);
    first->Release();
    // The three are bent, the placeholder gone, and first. Callers have released them all, but the
    // manager keeps them until FreeAllMeshes.
    EXPECT_EQ(GetMeshCount(), 3);
}

}  // namespace

namespace {

TEST_F(ModelReaders, TheSampleShipOfTheModelWriter)
{
    bool ok = false;
    // The textures directory already exists from SetUp; only hxm has to be made. The paths are
    // relative, as are the names given to LoadMesh and stored for the texture.
    const std::string out = RunCommand("mkdir -p hxm && '" KR_MODELWRITER "' shuttle hxm/shuttle.dfs && "
                                       "/usr/bin/python3 -c \"from PIL import Image; "
                                       "Image.new('RGB', (4, 4)).save('textures/shuttle.png')\" 2>&1",
                                       &ok);
    ASSERT_TRUE(ok) << out;
    ZRMesh* ship = LoadMesh("hxm/shuttle.dfs", "shuttle", nullptr);
    ASSERT_NE(ship, nullptr);
    EXPECT_GT(ship->m_radius, 1.0f);
    EXPECT_FLOAT_EQ(ship->m_sqradius, ship->m_radius * ship->m_radius);
    ASSERT_EQ(ship->m_opaque.size(), 2u);  // the hull, then the glowing parts
    const ZRPrimitive* hull = ship->m_opaque.front()->primitive;
    EXPECT_EQ(hull->TypeWord(), 6);
    EXPECT_NE(hull->normals, nullptr);
    EXPECT_NE(hull->texcoords, nullptr);
    const int triangles = hull->data.trianglearray.numindices / 3;
    EXPECT_GE(triangles, 100);
    EXPECT_LE(triangles, 2000);
    // An index at or above numitems would point past the vertex arrays. ASSERT stops at the first
    // bad one instead of reporting thousands.
    for (int i = 0; i < hull->data.trianglearray.numindices; i++)
        ASSERT_LT(hull->indices[i], hull->numitems);
    // every vertex lies inside the bounding sphere of the "INFO" chunk
    for (int i = 0; i < hull->numitems; i++) {
        const float* p = hull->positions + i * 3;
        // Compares squared lengths, so no root is needed. The factor 1.0001 leaves room for
        // rounding when a vertex lies on the sphere itself.
        EXPECT_LE(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], ship->m_sqradius * 1.0001f);
    }
    ASSERT_NE(hull->material, nullptr);
    EXPECT_STREQ(hull->material->name, "shuttle");
    EXPECT_EQ(hull->material->diffuse.r, 1.0f);  // "DIFF" whitens the diffuse colour
    ASSERT_NE(hull->material->textures[0], nullptr);
    EXPECT_STREQ(hull->material->textures[0]->m_name, "textures/shuttle.png");
    EXPECT_GT(hull->material->specularpower, 0.0f);
    const ZRPrimitive* lights = ship->m_opaque.back()->primitive;
    ASSERT_NE(lights->material, nullptr);
    EXPECT_STREQ(lights->material->name, "shuttle_glow");
    ship->Release();
}

}  // namespace
