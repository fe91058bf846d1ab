// The model-file parser on fixtures made by an independent Python writer
// (make_model_fixtures.py): every chunk of both formats read back, and a table of damaged
// files that must fail cleanly.
#include "zr/supervisor/mesh/modelfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace modelfile;

namespace {

// The fixture files are written once for the whole suite into a temporary directory, and the tests
// only read them. s_dir carries the state between the steps: empty means that nothing was
// generated, so SetUp skips every test and the teardown has nothing to delete.
class ModelFixtures : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Without Python it returns with s_dir still
    // empty, which turns the tests into skips rather than failures.
    static void SetUpTestSuite()
    {
        if (access("/usr/bin/python3", X_OK) != 0)
            return;
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/modelfixXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Set before the script runs, so that TearDownTestSuite knows which directory to remove
        // even when the script fails.
        s_dir = tmpl;
        // The script is given no output path, so the cd decides where its files land. KR_TEST_DIR
        // must expand to a string literal, because it is joined to its neighbours at compile time.
        const std::string cmd =
            "cd '" + s_dir + "' && /usr/bin/python3 '" KR_TEST_DIR "/make_model_fixtures.py'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        if (!s_dir.empty())
            std::system(("rm -rf '" + s_dir + "'").c_str());
    }
    void SetUp() override
    {
        if (s_dir.empty())
            GTEST_SKIP() << "no /usr/bin/python3";
    }
    // A file that can't be opened gives an empty vector instead of an error, so a missing fixture
    // shows up in the caller's checks on the parsed result.
    static std::vector<uint8_t> Read(const std::string& name)
    {
        std::ifstream f(s_dir + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // Lists the fixtures whose names start with prefix and end with ext. The order is whatever
    // readdir returns, so callers must not rely on it.
    static std::vector<std::string> Names(const std::string& prefix, const std::string& ext)
    {
        std::vector<std::string> out;
        DIR* d = opendir(s_dir.c_str());
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // rfind with position 0 matches only at the start of the name: "damaged-" does not
            // pick up "pmdamaged-x.dfs". The size check comes first so that the subtraction in the
            // compare below can't wrap around.
            if (n.rfind(prefix, 0) == 0 && n.size() > ext.size() &&
                n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
                out.push_back(n);
        }
        closedir(d);
        return out;
    }
    static std::string s_dir;
};
std::string ModelFixtures::s_dir;

// Returns the nth chunk with this id, counting from 0, or null when there are too few. The pointer
// refers into m.chunks, so it is good only while the material lives and its chunk list is
// unchanged.
const MaterialChunk* Find(const Material& m, const char* id, int nth = 0)
{
    for (auto& c : m.chunks)
        if (std::string(c.id) == id && nth-- == 0)
            return &c;
    return nullptr;
}

}  // namespace

TEST_F(ModelFixtures, ChunkedFormEveryChunkReadBack)
{
    const auto data = Read("all.dfs");
    ASSERT_TRUE(IsForm(data.data(), data.size()));
    const Form f = ReadForm(data.data(), data.size());
    ASSERT_TRUE(f.valid);
    EXPECT_TRUE(f.errors.empty());
    ASSERT_EQ(f.materials.size(), 2u);
    ASSERT_EQ(f.objects.size(), 3u);
    ASSERT_EQ(f.order.size(), 5u);  // the unknown top-level chunk left out
    EXPECT_EQ(f.order[0].kind, FormChunk::MATERIAL);
    EXPECT_EQ(f.order[2].kind, FormChunk::OBJECT);

    const Material& hull = f.materials[0];
    EXPECT_EQ(hull.name, "hull");
    // The nine are COLR, AMBI, SPEC, DIFF, BUMP, REFL, ILUM, SHAD and FLAG, each looked up below.
    ASSERT_EQ(hull.chunks.size(), 9u);  // XTRA skipped
    EXPECT_FLOAT_EQ(Find(hull, "COLR")->values[3], 0.5f);
    EXPECT_FLOAT_EQ(Find(hull, "AMBI")->values[2], 0.3f);
    EXPECT_FLOAT_EQ(Find(hull, "SPEC")->values[3], 500.0f);
    EXPECT_EQ(Find(hull, "DIFF")->name, "hull.png");
    EXPECT_EQ(Find(hull, "BUMP")->name, "hull_n.png");
    EXPECT_EQ(Find(hull, "REFL")->name, "env_cubemap.png");
    EXPECT_FLOAT_EQ(Find(hull, "ILUM")->values[0], 0.75f);
    EXPECT_TRUE(Find(hull, "ILUM")->hasname);
    EXPECT_EQ(Find(hull, "ILUM")->name, "glow.png");
    EXPECT_EQ(Find(hull, "SHAD")->name, "metal");
    EXPECT_EQ(Find(hull, "FLAG")->flags, 0x101u);

    const Material& ab = f.materials[1];  // fixed name field
    EXPECT_EQ(ab.name, "ab");
    EXPECT_FALSE(Find(ab, "ILUM")->hasname);  // size 4: the level only
    EXPECT_FLOAT_EQ(Find(ab, "ILUM")->values[0], 0.5f);

    const Object& ship = f.objects[0];
    EXPECT_EQ(ship.name, "ship");
    EXPECT_FALSE(ship.failed) << ship.error;
    EXPECT_TRUE(ship.hasinfo);
    EXPECT_FLOAT_EQ(ship.radius, 2.0f);
    EXPECT_FLOAT_EQ(ship.sqradius, 4.0f);
    ASSERT_EQ(ship.nodes.size(), 2u);
    EXPECT_EQ(ship.nodes[0].name, "root");
    EXPECT_FLOAT_EQ(ship.nodes[0].position[2], 3.0f);
    EXPECT_FLOAT_EQ(ship.nodes[0].orientation[3], 1.0f);  // (0, 0, 0, 2) normalised
    EXPECT_TRUE(ship.nodes[0].extra.empty());
    EXPECT_EQ(ship.nodes[1].name, "abc");  // three letters in four bytes
    EXPECT_FLOAT_EQ(ship.nodes[1].orientation[1], 0.6f);
    EXPECT_FLOAT_EQ(ship.nodes[1].orientation[3], 0.8f);
    EXPECT_EQ(ship.nodes[1].type, 1);
    EXPECT_EQ(ship.nodes[1].extra, (std::vector<uint8_t>{9, 8, 7}));

    ASSERT_EQ(ship.primitives.size(), 7u);
    const Primitive& p0 = ship.primitives[0];
    EXPECT_EQ(p0.material, "hull");
    EXPECT_EQ(p0.Type(), 6);
    // numitems counts vertices, and the arrays follow from it: 4 vertices give 12 position floats,
    // 12 normal floats and 8 texture coordinates.
    EXPECT_EQ(p0.numitems, 4);
    EXPECT_EQ(p0.numindices, 6);
    EXPECT_EQ(p0.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(p0.normals.size(), 12u);
    EXPECT_EQ(p0.texcoords, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(p0.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    const Primitive& p1 = ship.primitives[1];  // mode 2: four floats per vertex, flag 0x20
    EXPECT_EQ(p1.material, "ab");
    EXPECT_EQ(p1.Flags() & 0x20, 0x20);
    EXPECT_EQ(p1.texcoords.size(), 16u);
    // At four floats per vertex, index 9 is 2 * 4 + 1, the second float of vertex 2.
    EXPECT_FLOAT_EQ(p1.texcoords[9], 0.5f);
    EXPECT_TRUE(p1.normals.empty());

    const Primitive& p2 = ship.primitives[2];  // PRIM: no material, mode 0, extra array dropped
    EXPECT_FALSE(p2.hasmaterial);
    EXPECT_EQ(p2.typeword, 0x0106u);
    // Eight zeros, not an empty array, unlike the absent normals of p1 above.
    EXPECT_EQ(p2.texcoords, std::vector<float>(8, 0.0f));

    EXPECT_EQ(ship.primitives[3].Type(), 1);
    EXPECT_FLOAT_EQ(ship.primitives[3].pointsize, 2.5f);
    EXPECT_EQ(ship.primitives[4].Type(), 4);
    EXPECT_EQ(ship.primitives[5].Type(), 3);
    EXPECT_EQ(ship.primitives[6].Type(), 9);

    // Names need not be unique: both objects are kept, and the radius (2 for the first, 3 here)
    // tells them apart.
    EXPECT_EQ(f.objects[1].name, "ship");  // the second object of that name (fixed name)
    EXPECT_FLOAT_EQ(f.objects[1].radius, 3.0f);
    EXPECT_FALSE(f.objects[2].hasmesh);  // no sub-chunks: no mesh
}

TEST_F(ModelFixtures, LongNamesKeepTheirLimitAndTheRestIsConsumed)
{
    const auto data = Read("longnames.dfs");
    const Form f = ReadForm(data.data(), data.size());
    ASSERT_EQ(f.materials.size(), 1u);
    EXPECT_EQ(f.materials[0].name, std::string(254, 'm'));
    ASSERT_EQ(f.materials[0].chunks.size(), 1u);  // the sub-chunk after the name still found
    ASSERT_EQ(f.objects.size(), 1u);
    const Object& o = f.objects[0];
    EXPECT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.name, std::string(127, 'o'));
    ASSERT_EQ(o.nodes.size(), 1u);
    EXPECT_EQ(o.nodes[0].name, std::string(127, 'n'));
    ASSERT_EQ(o.primitives.size(), 1u);
    // The reference to a material is cut at the same 254 characters as a material's own name, so a
    // long name cut on both sides can still match.
    EXPECT_EQ(o.primitives[0].material, std::string(254, 'p'));
}

TEST_F(ModelFixtures, ProgressiveDescriptionsReadWithTheirRecords)
{
    for (const char* name : {"progressive.dfs", "progressive2.dfs"}) {
        SCOPED_TRACE(name);
        const auto data = Read(name);
        Form f = ReadForm(data.data(), data.size());
        ASSERT_EQ(f.objects.size(), 1u);
        Object& o = f.objects[0];
        EXPECT_FALSE(o.failed) << o.error;
        const Progressive& pm = o.progressive;
        ASSERT_TRUE(pm.present);
        EXPECT_EQ(pm.padded, std::string(name) == "progressive2.dfs");
        EXPECT_EQ(pm.materials, (std::vector<std::string>{"hull", "ab"}));
        ASSERT_EQ(pm.records.size(), 3u);
        // errors 0.5, 0.2, 0.9 raised to 0.5, 0.5, 0.9
        EXPECT_FLOAT_EQ(pm.records[0].error, 0.5f);
        // Each error becomes the larger of its own value and the one before it, so the list never
        // decreases: max(0.5, 0.2) = 0.5, then max(0.5, 0.9) = 0.9.
        EXPECT_FLOAT_EQ(pm.records[1].error, 0.5f);
        EXPECT_FLOAT_EQ(pm.records[2].error, 0.9f);
        ASSERT_EQ(pm.records[0].changes.size(), 1u);
        const auto& ch = pm.records[0].changes[0];
        EXPECT_EQ(ch.primitive, 0u);
        EXPECT_EQ(ch.vertex, 3);
        EXPECT_EQ(ch.triangles, (std::vector<int32_t>{3, 0, 2, 3}));
        EXPECT_EQ(ch.moves, (std::vector<int32_t>{4, 2}));
        EXPECT_EQ(pm.records[1].changes[0].moves, (std::vector<int32_t>{1, 0, 2, 1}));
        // A record without changes is legal and keeps its place in the list.
        EXPECT_TRUE(pm.records[2].changes.empty());
        // every primitive after the description is kept (the mesh reader's bake keeps the
        // indexed triangle lists)
        ASSERT_EQ(o.primitives.size(), 3u);
        EXPECT_EQ(o.primitives[0].material, "hull");
        EXPECT_EQ(o.primitives[2].material, "ab");
        EXPECT_FLOAT_EQ(o.radius, 5.0f);
    }
}

TEST_F(ModelFixtures, DamagedDescriptionsAreDroppedAndTheMeshKeptWhole)
{
    const auto names = Names("pmdamaged-", ".dfs");
    // The exact count also guards the loop, which would pass without checking anything if no file
    // were found.
    ASSERT_EQ(names.size(), 8u);
    for (const auto& n : names) {
        const auto data = Read(n);
        Form f = ReadForm(data.data(), data.size());
        ASSERT_EQ(f.objects.size(), 1u) << n;
        Object& o = f.objects[0];
        // Damage in the description must stay there: the object does not fail, the loss is
        // reported through progressivedropped, and the three primitives remain as in the intact
        // files.
        EXPECT_FALSE(o.failed) << n << ": " << o.error;
        EXPECT_FALSE(o.progressive.present) << n;
        EXPECT_TRUE(o.progressivedropped) << n;
        EXPECT_EQ(o.primitives.size(), 3u) << n;
    }
}

TEST_F(ModelFixtures, DamagedObjectsFailAndTheirNeighbourSurvives)
{
    const auto names = Names("damaged-", ".dfs");
    ASSERT_GT(names.size(), 50u);
    int withbad = 0;
    for (const auto& n : names) {
        const auto data = Read(n);
        const Form f = ReadForm(data.data(), data.size());  // never reads past the bytes
        for (auto& o : f.objects) {
            // A cut file may end before the object's name can be read, so the failure is required
            // only where the name came through.
            if (o.name == "bad") {
                withbad++;
                EXPECT_TRUE(o.failed) << n;
                EXPECT_FALSE(o.error.empty()) << n;
            }
            // Holds for failed objects too: whatever primitives they keep may only index their own
            // vertices, 0 to numitems - 1.
            for (auto& p : o.primitives)
                for (uint16_t i : p.indices)
                    EXPECT_LT(i, p.numitems) << n;
        }
        // In the remaining files the damage stays inside the first object, so the reader must find
        // the next one. A new fixture that destroys what follows needs "cut" in its name or an
        // entry here.
        if (n.find("cut") == std::string::npos && n != "damaged-unterminated_name.dfs" &&
            n != "damaged-hugechunk.dfs") {
            ASSERT_EQ(f.objects.size(), 2u) << n;
            EXPECT_FALSE(f.objects[1].failed) << n;
            EXPECT_EQ(f.objects[1].name, "good") << n;
        }
    }
    // Counts the objects named "bad" over all files, so adding a fixture with such an object means
    // raising this number.
    EXPECT_EQ(withbad, 12);  // every hand-made case named its object
    const auto huge = Read("damaged-hugechunk.dfs");
    const Form f = ReadForm(huge.data(), huge.size());
    EXPECT_TRUE(f.materials.empty());
    EXPECT_FALSE(f.errors.empty());
}

// A plain TEST, since the bytes are built here: it runs even where Python is missing.
TEST(ModelFile, FormTypeMustBeHXM1)
{
    // The size bytes, low byte first, give 4, which covers just the type code after them. Both
    // arrays are thus complete forms with no chunks, and differ only in the type.
    const uint8_t other[] = {'F', 'O', 'R', 'M', 4, 0, 0, 0, 'I', 'L', 'B', 'M'};
    EXPECT_FALSE(ReadForm(other, sizeof other).valid);
    const uint8_t empty[] = {'F', 'O', 'R', 'M', 4, 0, 0, 0, 'H', 'X', 'M', '1'};
    const Form f = ReadForm(empty, sizeof empty);
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.objects.empty());
}

TEST_F(ModelFixtures, OldTest4FilesFindTheirObjectsThroughTheDirectory)
{
    for (const char* name : {"test4b.hxm", "test4.hxm"}) {
        SCOPED_TRACE(name);
        const auto data = Read(name);
        const OldFile f = ReadOldHeader(data.data(), data.size());
        ASSERT_TRUE(f.error.empty()) << f.error;
        ASSERT_EQ(f.directory.size(), 2u);
        ASSERT_EQ(f.materials.size(), 3u);
        EXPECT_FLOAT_EQ(f.materials[0].rgb[1], 0.5f);
        EXPECT_EQ(f.materials[0].texture, "a.png");
        EXPECT_FLOAT_EQ(f.materials[1].transparency, 0.5f);
        EXPECT_FLOAT_EQ(f.materials[2].illumination, 0.5f);
        EXPECT_EQ(f.materials[2].illummap, std::string(name) == "test4b.hxm" ? "b_glow.png" : "");

        OldObject o;
        std::string err;
        ASSERT_TRUE(FindOldObject(f, data.data(), data.size(), "first", o, err)) << err;
        ASSERT_EQ(o.prims.size(), 1u);
        EXPECT_EQ(o.prims[0].prim.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(o.prims[0].prim.texcoords.size(), 8u);
        // o is reused on purpose of the check below: two primitives are expected, where appending
        // to the result for "first" would give three.
        ASSERT_TRUE(FindOldObject(f, data.data(), data.size(), "second", o, err)) << err;
        ASSERT_EQ(o.prims.size(), 2u);
        EXPECT_EQ(o.prims[0].material, 2);
        EXPECT_FLOAT_EQ(o.prims[0].prim.positions[1], 4.0f);
        EXPECT_TRUE(o.prims[0].prim.normals.empty());
        EXPECT_EQ(o.prims[1].prim.Type(), 0);
        EXPECT_FALSE(FindOldObject(f, data.data(), data.size(), "missing", o, err));
        // An unknown name is not an error: the call returns false and leaves err empty. Damaged
        // data returns false with a message, so callers can tell the two apart.
        EXPECT_TRUE(err.empty());
    }
}

TEST_F(ModelFixtures, OldTest3AndTest2FacesBecomePrimitivesByMaterial)
{
    for (const char* name : {"test3.hxm", "test2.hxm"}) {
        SCOPED_TRACE(name);
        const auto data = Read(name);
        const OldFile f = ReadOldHeader(data.data(), data.size());
        ASSERT_TRUE(f.error.empty());
        ASSERT_EQ(f.materials.size(), 2u);
        if (std::string(name) == "test2.hxm") {
            EXPECT_EQ(f.materials[0].text, "tex2.png");
            EXPECT_EQ(f.materials[1].text, "color 255 0 51");
        } else {
            EXPECT_EQ(f.materials[0].texture, "tex3.png");
        }
        OldObject o;
        std::string err;
        ASSERT_TRUE(FindOldObject(f, data.data(), data.size(), "box", o, err)) << err;
        EXPECT_EQ(o.faces.size(), 4u);
        EXPECT_FLOAT_EQ(o.faces[0].normal[2][1], 2.0f);  // doubles read as floats
        std::vector<OldObject::Prim> prims;
        // The flags say, per material index, whether it is textured. That decides how face corners
        // are merged into vertices, and each material in use yields one primitive.
        ASSERT_TRUE(BuildOldFaces(o, {true, false}, prims, err)) << err;
        ASSERT_EQ(prims.size(), 2u);
        // material 0 (textured): keys (t, p) = (0,0) (1,1) (2,2) (3,2) (3,3): five vertices
        EXPECT_EQ(prims[0].material, 0);
        EXPECT_EQ(prims[0].prim.numitems, 5);
        // Position 2 occurs with texture records 2 and 3, so it becomes two vertices, 2 and 3. The
        // corner (0,0) is shared by both triangles and stays vertex 0.
        EXPECT_EQ(prims[0].prim.indices, (std::vector<uint16_t>{0, 1, 2, 0, 3, 4}));
        EXPECT_FLOAT_EQ(prims[0].prim.texcoords[6], 0.75f);  // 1 - u of record 3
        EXPECT_FLOAT_EQ(prims[0].prim.texcoords[7], 0.25f);
        // material 1 (a colour): keys are positions alone: 0, 1, 2, 3
        EXPECT_EQ(prims[1].prim.numitems, 4);
        // Without texture keys the two uses of position 2 fall together, which leaves four
        // vertices instead of five.
        EXPECT_EQ(prims[1].prim.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_FLOAT_EQ(prims[1].prim.texcoords[0], 1.0f);  // record 0 for every vertex
    }
}

TEST_F(ModelFixtures, DamagedOldFilesFailCleanly)
{
    const auto bad = Read("badheader.hxm");
    EXPECT_EQ(ReadOldHeader(bad.data(), bad.size()).version, OldVersion::NONE);
    for (const auto& n : Names("damaged-", ".hxm")) {
        const auto data = Read(n);
        // The header's error is not checked first, so FindOldObject must also cope with the result
        // of a header that failed to parse.
        const OldFile f = ReadOldHeader(data.data(), data.size());
        OldObject o;
        std::string err;
        // The file name decides which object to ask for, so a new fixture must follow this naming.
        // "t4b" is tested before "offset" and wins when both occur.
        const char* want = n.find("t4b") != std::string::npos ? "second" : n.find("offset") != std::string::npos ? "first" : "box";
        if (FindOldObject(f, data.data(), data.size(), want, o, err)) {
            std::vector<OldObject::Prim> prims;
            // Only a cut file may still succeed, when the wanted object survived the cut. Its
            // faces must then build as well, here with every material taken as textured.
            EXPECT_TRUE(n.find("cut") != std::string::npos) << n;
            EXPECT_TRUE(BuildOldFaces(o, std::vector<bool>(f.materials.size(), true), prims, err)) << n;
        } else if (n.find("face") != std::string::npos || n.find("offset") != std::string::npos) {
            EXPECT_FALSE(err.empty()) << n;
        }
    }
}
