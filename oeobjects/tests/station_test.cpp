/*
 * Checks station and n-gon objects from outside: what a tag's text parses to, how hit points
 * become a damage level, and what numbered commands and encoded states do to an object. The
 * station fixture registers a mesh with tagged nodes and builds stations from parameters naming
 * that mesh, so a tag travels from node to damage effect. State tests write a buffer and read it
 * back, partly by hand, which pins the order and encoding of the fields as well as their values.
 * The fixtures set an object engine before each test and unset it afterwards.
 */
#include "oeobjects/station.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ngon.h"
#include "tests/support/capturelog.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

// A station mesh whose nodes carry the tags.
class StationTest : public ::testing::Test {
protected:
    void SetUp() override { SetObjectEngine(&engine); }
    void TearDown() override
    {
        // The stations go first, while the engine is still set and the mesh they were built from
        // still exists; only then are the meshes freed.
        objects.clear();
        FreeAllMeshes();
        SetObjectEngine(nullptr);
    }
    // Gives the mesh one node per tag, all with the same name and position, so that tests differ
    // only in the tag text. The mesh is not deleted here: FreeAllMeshes in TearDown clears the
    // cache it is registered in.
    void Mesh(const std::vector<const char*>& tags)
    {
        auto* mesh = new ZRMesh;
        mesh->m_radius = 10.0f;
        mesh->m_nodes = new std::vector<ZRMeshNode>;
        for (const char* tag : tags) {
            ZRMeshNode node;
            node.name = ZRstrdup("spot");
            node.position = gvector(1, 2, 3);
            // The extra byte carries the terminating zero, so the node's data can be read as a C
            // string: "Type=5" takes 7 bytes.
            node.extrabytes = uint32_t(std::strlen(tag) + 1);
            node.extra = ZRmalloc(node.extrabytes);
            std::memcpy(node.extra, tag, node.extrabytes);
            mesh->m_nodes->push_back(node);
        }
        RegisterMesh(mesh, "station");
    }
    // The table is shared by all calls in a test, so a key stays set: a null hitPoints keeps the
    // value of an earlier call. The returned pointer is owned by objects and stays good until
    // TearDown, since growth of the vector moves the unique_ptrs and not the stations.
    StationObject* Station(const char* hitPoints)
    {
        params.SetParameter("MeshName", "station");
        params.SetParameter("MeshFile", "hxm/station.dfs");
        params.SetParameter("NoOG", "1");
        if (hitPoints) params.SetParameter("HitPoints", hitPoints);
        objects.push_back(std::make_unique<StationObject>(&params));
        return objects.back().get();
    }

    ObjectEngine engine;
    ParameterTable params;
    std::vector<std::unique_ptr<StationObject>> objects;
};

TEST(StationTag, Tokens)
{
    // The values -1, -1, 1.0 and "" are what a field holds when its key was not found. A negative
    // Index that was read is a different case: -4 comes back as 0.
    struct Case {
        const char* tag;
        int type, index;
        float scale;
        const char* name;
    } cases[] = {
        {"Type = 5 ; Index = 3 ; Scale = 2.5 ; Name = Fire", 5, 3, 2.5f, "Fire"},
        {"Type = 5 ; Index = -4 ; Size = 0.5 ; Name = Smoke", 5, 0, 0.5f, "Smoke"},
        // A value ends at a blank only: "5;Index" is read as 5, and the "=" after it is no key.
        {"Type = 5;Index = -4;Size = 0.5;Name = Smoke", 5, -1, 0.5f, ""},
        // Key, equals sign and value in one token: not a key, and what follows up to the
        // next ";" is skipped.
        {"Type=5; Name = Fire", -1, -1, 1.0f, ""},
        {"Type=5 ; Name = Fire", -1, -1, 1.0f, ""},
        {"Type=5 ; Name = Fire ; Type = 5", 5, -1, 1.0f, ""},
        // A key whose next token is no equals sign is ignored.
        {"Type 5 ; Name = Fire", -1, -1, 1.0f, "Fire"},
        {"Colour = red ; Type = 5", 5, -1, 1.0f, ""},
        {"Velocity = 1 2 3 ; Type = 5", 5, -1, 1.0f, ""},
        {"", -1, -1, 1.0f, ""},
        {"Type =", -1, -1, 1.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const StationEffectTag t = ParseStationEffectTag(c.tag);
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.index, c.index);
        EXPECT_FLOAT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.name, c.name);
    }
    // Only the first 1023 characters count, and a name keeps at most 255.
    std::string longTag = "Name = " + std::string(300, 'n') + " ; Type = 5";
    // The text before the semicolon is 307 characters, well inside the 1023, so only the limit on
    // the name can shorten it here.
    EXPECT_EQ(ParseStationEffectTag(longTag.c_str()).name.size(), 255u);
    // 1020 blanks leave room for "Typ" alone, so the key is cut and the type stays at -1.
    std::string farTag = std::string(1020, ' ') + "Type = 5";
    EXPECT_EQ(ParseStationEffectTag(farTag.c_str()).type, -1);
}

TEST(StationLevel, FromTheRatio)
{
    // The level is the number of full tenths left, capped at 7: 699 of 1000 gives 6, 399 gives 3,
    // and 1000 of 1000 would be 10 but gives 7. The last row guards the arithmetic: in 32 bits
    // 4000000000 * 10 wraps to 1345294336, which would give level 0.
    struct Case {
        uint32_t current, max;
        int level;
    } cases[] = {{1000, 1000, 7}, {700, 1000, 7}, {699, 1000, 6}, {100, 1000, 1}, {99, 1000, 0},
                 {0, 1000, 0},    {399, 1000, 3}, {4000000000u, 4000000000u, 7}};
    for (const Case& c : cases) EXPECT_EQ(StationDamageLevel(c.current, c.max), c.level) << c.current;
}

TEST_F(StationTest, DamageEffectsShowFromTheirLevel)
{
    Mesh({"Type = 5 ; Index = 0 ; Name = Sparks", "Type = 5 ; Index = 1 ; Name = Sparks",
          "Type = 5 ; Index = 9 ; Name = Sparks", "Type = 4 ; Index = 2", "3 Type = 5", "Type=5; Index = 2"});
    StationObject* s = Station("1000");
    ASSERT_NE(s->GetSceneObject(), nullptr);
    // Only the first three tags become effects, in node order. The others have another type, a
    // leading token that is no key, or a key glued to its equals sign.
    ASSERT_EQ(s->GetDamageEffects().size(), 3u);
    EXPECT_EQ(s->GetDamageEffects()[0].effect->position, gvector(1, 2, 3));
    ShipDamageBlock block;
    block.hull = 100;
    EXPECT_EQ(s->DoCmd(58, &block), 0);
    EXPECT_EQ(s->GetDamageBlock().hull, 100u);
    // Level 1: index 0 stays off, 1 and 9 show.
    const auto& fx = s->GetDamageEffects();
    EXPECT_FALSE(fx[0].attached);
    EXPECT_TRUE(fx[1].attached);
    EXPECT_TRUE(fx[2].attached);
    EXPECT_EQ(fx[1].effect->parent, s->GetSceneObject());
    // Full hit points are level 7, and an effect shows while its index is at least the level.
    // Index 1 therefore goes off again, while 9 lies above the highest level and shows at any
    // damage.
    block.hull = 1000;
    s->DoCmd(58, &block);
    EXPECT_FALSE(fx[1].attached);
    EXPECT_TRUE(fx[2].attached);
    // A clone has its own effects, none attached.
    std::unique_ptr<StationObject> copy(static_cast<StationObject*>(s->Clone()));
    ASSERT_EQ(copy->GetDamageEffects().size(), 3u);
    EXPECT_NE(copy->GetDamageEffects()[2].effect, fx[2].effect);
    EXPECT_FALSE(copy->GetDamageEffects()[2].attached);
    // Without hit points there are none.
    params.SetParameter("HitPoints", "0");
    // Reading parameters again rebuilds the effects of a live station. fx refers to the list that
    // is emptied here, so it must not be indexed after this call.
    s->ReadParameters(&params);
    EXPECT_TRUE(s->GetDamageEffects().empty());
    EXPECT_EQ(s->GetDamageBlock().hull, 0u);
}

TEST_F(StationTest, Damage)
{
    Mesh({});
    // Damage is the sum of the parts, each made positive and cut to a whole number: -3.7, 2.2 and
    // 0.9 give 3 + 2 + 0 = 5, so 1000 becomes 995. A sign of -1 adds the sum instead. The huge
    // station needs integer arithmetic, as a float cannot hold 3999999999 exactly.
    struct Case {
        const char* what;
        const char* max;
        uint32_t start;
        gvector parts;
        int32_t sign;
        uint32_t after;
    } cases[] = {
        {"truncated parts", "1000", 1000, gvector(-3.7f, 2.2f, 0.9f), 1, 995},
        {"too much", "1000", 4, gvector(5, 0, 0), 1, 0},
        {"repair", "1000", 500, gvector(0, 100, 0), -1, 600},
        {"repair stops at the maximum", "1000", 990, gvector(0, 100, 0), -1, 1000},
        {"repair larger than the hit points", "1000", 50, gvector(0, 100, 0), -1, 0},
        {"no hit points", "0", 0, gvector(10, 0, 0), 1, 0},
        {"huge station", "4000000000", 3999999999u, gvector(1e6f, 0, 0), 1, 3998999999u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationObject* s = Station(c.max);
        ShipDamageBlock block;
        block.hull = c.start;
        // Command 58 replaces the damage block, which lets each case start from its own hull value
        // before command 10 applies the damage.
        s->DoCmd(58, &block);
        DamageRecord r;
        r.vector = c.parts;
        r.sign = c.sign;
        EXPECT_EQ(s->DoCmd(10, &r), 0);
        EXPECT_EQ(s->GetDamageBlock().hull, c.after);
    }
}

TEST_F(StationTest, Commands)
{
    Mesh({});
    StationObject* s = Station("1234");
    uint32_t max = 0;
    EXPECT_EQ(s->DoCmd(6, &max), 0) << "writes the maximum but answers false";
    EXPECT_EQ(max, 1234u);
    // Command 7 hands out the address of the station's own block and not a copy, so a write
    // through this pointer would change the station.
    ShipDamageBlock* block = nullptr;
    EXPECT_EQ(s->DoCmd(7, &block), 0);
    EXPECT_EQ(block, &s->GetDamageBlock());
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(s->DoCmd(79, color), 1);
    float back[4] = {};
    EXPECT_EQ(s->DoCmd(80, back), 1);
    EXPECT_NEAR(back[1], 0.5f, 1e-5f);
    ZRMeshObject* scene = s->GetSceneObject();
    // Checked before the lookup because operator[] would insert a missing key and hide that the
    // colour was never passed on.
    ASSERT_EQ(scene->m_fxvalues.count("Color"), 1u);
    EXPECT_FLOAT_EQ(scene->m_fxvalues["Color"][0], scene->m_color[0]);
}

// The station's state: the motion, the colour (three floats) and the hit-point byte.
TEST_F(StationTest, StateRoundTripsAndRefusesNonFiniteNumbers)
{
    Mesh({});
    StationObject* from = Station("20000000");
    ShipDamageBlock block;
    // 19000000 * 255 is 4845000000, more than 32 bits hold, so this value fails if the product is
    // not widened.
    block.hull = 19000000;
    from->DoCmd(58, &block);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    from->DoCmd(79, color);
    EventBuf buf(256);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    // Read field by field.
    buf.BeginRead();
    // The reads must follow the order and encodings used by WriteState. Values that are not
    // checked are still read, to move the buffer on to the next field.
    buf.GetUInt32(enctbl::TIMER);
    gvector v;
    buf.GetVector3f(v, enctbl::POSITION_E);
    buf.GetVector3f(v, enctbl::VELOCITY_E);
    quaternion q;
    buf.GetUnitQuat4f(q, enctbl::ORIENTATION);
    buf.GetVector3f(v, enctbl::ANGVELOCITY_E);
    gvector rgb;
    buf.GetVector3f(rgb, enctbl::FLOAT1_E);
    EXPECT_NEAR(rgb.z, 0.75f, 1e-5f);
    // 19 million of 20 million: 242 of 255 (no overflow in the product).
    EXPECT_EQ(buf.GetUInt8(enctbl::NONE), 242);

    StationObject* to = Station("20000000");
    buf.BeginRead();
    to->ReadState(buf);
    EXPECT_FALSE(to->StateRejected());
    // The byte is a share of the receiver's own maximum, so the hull comes back coarser than it
    // was sent: 242 * 20000000 / 255 is 18980392, not 19000000.
    EXPECT_EQ(to->GetDamageBlock().hull, uint32_t(uint64_t(242) * 20000000 / 255));
    float back[4] = {};
    to->DoCmd(80, back);
    EXPECT_NEAR(back[0], 0.25f, 1e-5f);

    EventBuf bad(256);
    bad.BeginWrite();
    _object_position s;
    WHXMObject::WriteMotion(bad, s);
    // The motion before this is well formed, so the NaN in the colour is the sole reason to
    // refuse. The hit-point byte that follows is valid and would set the hull to 784313 if it were
    // applied.
    bad.PutVector3f(gvector(std::numeric_limits<float>::quiet_NaN(), 0, 0), enctbl::FLOAT1_E);
    bad.PutUInt8(10, enctbl::NONE);
    bad.EndWrite();
    bad.BeginRead();
    const std::string log = LogOf([&] { to->ReadState(bad); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    // The hull still has the value from the good state: a refused state does not change it.
    EXPECT_EQ(to->GetDamageBlock().hull, uint32_t(uint64_t(242) * 20000000 / 255));
}

// The n-gon's state as written: time, vertex 0, four colour bytes, the count, the others.
struct NGonState {
    // The count is kept apart from the vertices so that a test can announce more vertices than the
    // data carries.
    uint32_t time = 0;
    std::vector<gvector> vertices;
    uint8_t color[4] = {};
    uint16_t count = 0;
};

void WriteNGon(EventBuf& buf, const NGonState& s)
{
    buf.BeginWrite();
    buf.PutUInt32(s.time, enctbl::TIMER);
    // Vertex 0 has a fixed place in the layout whatever the count says, so an empty list still
    // writes one.
    buf.PutVector3f(s.vertices.empty() ? gvector() : s.vertices[0], enctbl::POSITION_E);
    for (uint8_t c : s.color) buf.PutUInt8(c, enctbl::NONE);
    buf.PutUInt16(s.count, enctbl::NONE);
    for (size_t i = 1; i < s.vertices.size(); i++) buf.PutVector3f(s.vertices[i], enctbl::POSITION_E);
    buf.EndWrite();
}

// Reads as many vertices as the count announces, and at least vertex 0. It is meant for states
// whose count matches their data.
NGonState ReadNGon(EventBuf& buf)
{
    NGonState s;
    buf.BeginRead();
    s.time = buf.GetUInt32(enctbl::TIMER);
    gvector v;
    buf.GetVector3f(v, enctbl::POSITION_E);
    s.vertices.push_back(v);
    for (uint8_t& c : s.color) c = buf.GetUInt8(enctbl::NONE);
    s.count = buf.GetUInt16(enctbl::NONE);
    for (int i = 1; i < s.count; i++) {
        buf.GetVector3f(v, enctbl::POSITION_E);
        s.vertices.push_back(v);
    }
    return s;
}

// The n-gons are locals of the tests, so they are destroyed before TearDown unsets the engine.
class NGonTest : public ::testing::Test {
protected:
    void SetUp() override { SetObjectEngine(&engine); }
    void TearDown() override { SetObjectEngine(nullptr); }
    ObjectEngine engine;
};

TEST_F(NGonTest, StatesWithFewAndManyVertices)
{
    struct Case {
        const char* what;
        uint16_t count;
        int carried;  // vertices in the data after vertex 0
        size_t kept;
    } cases[] = {
        {"count 0", 0, 0, 1},
        {"count 1", 1, 0, 1},
        {"count 20", 20, 19, 20},
        {"count beyond the data", 50, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NGonState s;
        s.time = 1234;
        s.color[0] = 255;
        s.color[3] = 51;
        s.count = c.count;
        // Each vertex encodes its own number, so the last one kept shows where reading stopped:
        // with count 50 and vertices 0 to 3 in the data it is (3, 6, -1).
        for (int i = 0; i <= c.carried; i++) s.vertices.push_back(gvector(float(i), 2.0f * i, -1.0f));
        EventBuf buf(1024);
        WriteNGon(buf, s);
        NGon n(nullptr);
        buf.BeginRead();
        n.ReadState(buf);
        ASSERT_EQ(n.GetVertices().size(), c.kept);
        EXPECT_EQ(n.GetPolygon().Points().size(), c.kept);
        EXPECT_EQ(n.GetVertices().back(), gvector(float(c.kept - 1), 2.0f * (c.kept - 1), -1.0f));
        EXPECT_FLOAT_EQ(n.GetColor()[0], 1.0f);
        // Colour bytes are divided by 255: 51 becomes 0.2.
        EXPECT_FLOAT_EQ(n.GetColor()[3], 0.2f);
        EXPECT_EQ(n.time, 1234);
        // Holds for counts 1 and 20 only. Count 0 still keeps vertex 0 and count 50 keeps 4, so
        // their counts differ from what was read.
        if (c.count == c.kept) {
            // Written again, the state is the same.
            EventBuf again(1024);
            again.BeginWrite();
            n.WriteState(again);
            again.EndWrite();
            const NGonState r = ReadNGon(again);
            EXPECT_EQ(r.count, c.count);
            EXPECT_EQ(r.vertices, std::vector<gvector>(n.GetVertices().begin(), n.GetVertices().begin() + std::max<int>(c.count, 1)));
            EXPECT_EQ(r.color[0], 255);
            EXPECT_EQ(r.color[3], 51);
        }
    }
}

TEST_F(NGonTest, NonFiniteVerticesAreRefused)
{
    NGonState s;
    s.count = 2;
    s.vertices = {gvector(1, 1, 1), gvector(std::numeric_limits<float>::infinity(), 0, 0)};
    EventBuf buf(256);
    WriteNGon(buf, s);
    NGon n(nullptr);
    buf.BeginRead();
    const std::string log = LogOf([&] { n.ReadState(buf); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    // One infinite vertex refuses the whole list: vertex 0, which was finite, is not kept either.
    EXPECT_TRUE(n.GetVertices().empty());
    // A clone has no vertices, no shape and no mass.
    std::unique_ptr<NGon> copy(static_cast<NGon*>(n.Clone()));
    EXPECT_EQ(copy->shape.kind, 0);
    EXPECT_EQ(copy->mass, 0.0f);
}

}  // namespace
