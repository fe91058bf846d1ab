/*
 * Exercises the zone objects: the script zone, which keeps a set of the ships inside it and
 * reports them through the event client, and the server zones, which go by a user record instead.
 * The first tests need no world. Those on ZoneTest install an engine and a recording event client,
 * place objects, and then call OnProximity, UpdateLocal, DoCmd or the state methods by hand in
 * place of a running game loop. Results are read from the recorded events, the reference counts
 * and the zone's shape. The last test also needs a supervisor and a registered mesh, because a
 * safe zone with a beam texture builds lines and markers.
 */
#include "oeobjects/zones.h"

#include <cmath>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oe/usermanager.h"
#include "oeobjects/fixedobject.h"
#include "tests/support/capturelog.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxlines.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

TEST(LuaZone, RegisteredUnderItsNameAndTypeWithTheBuiltInParameters)
{
    ObjectManager manager;
    RegisterLuaZoneDef(manager);
    ObjectDef* def = manager.FindObjectDef("lua_zone");
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(def, manager.GetObjectDef(10000));
    EXPECT_EQ(10000, def->typeId);
    // The prototype is read only after this call, and the checks below go to that object rather
    // than to the definition.
    def->LoadPrototype();
    Object* proto = def->prototype;
    ASSERT_NE(nullptr, dynamic_cast<GenericZoneObject*>(proto));
    EXPECT_EQ(10, proto->classType);
    EXPECT_EQ(0, proto->genericType);
    EXPECT_EQ(10000u, proto->type);
    EXPECT_STREQ("1", def->GetParameter("NoOG"));
    EXPECT_STREQ(" ", def->GetParameter("Name"));
    EXPECT_STREQ("true", def->GetParameter("UnSelectable"));
    // The default size 5 5 5: a box with half extents 2.5 and the half diagonal as radius.
    auto* zone = static_cast<GenericZoneObject*>(proto);
    EXPECT_FLOAT_EQ(2.5f, zone->GetHalfExtents().x);
    EXPECT_FALSE(zone->IsSphere());
    EXPECT_FLOAT_EQ(std::sqrt(3 * 2.5f * 2.5f), proto->shape.radius);
    EXPECT_TRUE(proto->proximity);
    EXPECT_EQ(0.0f, proto->mass);
    EXPECT_EQ(0.0f, proto->invMass);
}

// Sizes are full edge lengths. "2 4 6" gives half extents 1, 2, 3, so a box gets the half diagonal
// sqrt(14), about 3.74, as its radius, while a sphere gets the largest half extent, 3. The flag
// texts "1" and "01" switch to a sphere; "1.0", "-1" and "true" leave a box.
TEST(LuaZone, SizeAndShapeFromTheParameters)
{
    struct Case {
        const char* size;
        const char* issphere;
        bool sphere;
        float radius;
    } cases[] = {
        {"2 4 6", nullptr, false, std::sqrt(1.0f + 4.0f + 9.0f)},
        {"2 4 6", "1", true, 3.0f},
        {"2 4 6", "01", true, 3.0f},
        {"2 4 6", "1.0", false, std::sqrt(14.0f)},
        {"2 4 6", "-1", false, std::sqrt(14.0f)},
        {"2 4 6", "true", false, std::sqrt(14.0f)},
        {"8", "1", true, 4.0f},  // missing values are 0
    };
    for (const Case& c : cases) {
        ParameterTable params;
        params.SetParameter("size", c.size);
        // A null entry leaves the parameter unset, which is a different case from setting it to
        // some text that does not mean a sphere.
        if (c.issphere)
            params.SetParameter("issphere", c.issphere);
        GenericZoneObject zone(&params);
        EXPECT_EQ(c.sphere, zone.IsSphere()) << c.size << " / " << (c.issphere ? c.issphere : "-");
        EXPECT_FLOAT_EQ(c.radius, zone.shape.radius) << c.size << " / " << (c.issphere ? c.issphere : "-");
        // The squared radius is stored beside the radius, so code that changes one has to change
        // the other.
        EXPECT_FLOAT_EQ(c.radius * c.radius, zone.shape.radius2);
    }
}

// Command 28 takes a full size and 29 gives it back, while the zone keeps halves: 10 20 30 becomes
// 5 10 15, with a radius of sqrt(350), about 18.7. A command the zone does not know returns 0.
TEST(LuaZone, SizeCommands)
{
    GenericZoneObject zone(nullptr);
    const float size[3] = {10, 20, 30};
    EXPECT_EQ(1, zone.DoCmd(28, size));
    float out[3] = {};
    EXPECT_EQ(1, zone.DoCmd(29, out));
    EXPECT_FLOAT_EQ(10, out[0]);
    EXPECT_FLOAT_EQ(20, out[1]);
    EXPECT_FLOAT_EQ(30, out[2]);
    EXPECT_FLOAT_EQ(std::sqrt(25.0f + 100.0f + 225.0f), zone.shape.radius);
    // The clone has to carry the size set by command, not the default half extent of 2.5. No
    // reference was taken on it, so it is deleted directly.
    Object* clone = zone.Clone();
    EXPECT_FLOAT_EQ(15, static_cast<GenericZoneObject*>(clone)->GetHalfExtents().z);
    delete clone;
    EXPECT_EQ(0, zone.DoCmd(12345));
}

// The zone events as "kind zone-id other-id".
class ZoneEvents : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer*, uint32_t) override {}
    // The cast does not look at the kind, so this client only suits tests in which the local
    // events carry a ZoneTrigger. Kind 5 is an entry and 6 a departure. The ids are turned into
    // text at once, so an entry stays readable after its objects are gone.
    void LocalGameEvent(int kind, const void* data) override
    {
        auto* z = static_cast<const localevent::ZoneTrigger*>(data);
        seen.push_back(std::to_string(kind) + " " + std::to_string(z->first->objectid) + " " +
                       std::to_string(z->second->objectid));
    }
    std::vector<std::string> seen;
};

// Holds one reference to each object made through Make, so a test can still inspect an object
// after the engine has removed it.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        WHXMObject::SetEventClient(&events);
    }
    void TearDown() override
    {
        // The objects are released while the engine and the event client are still installed, so
        // code that runs on their destruction finds both.
        for (Object* o : held) o->Release();
        WHXMObject::SetEventClient(nullptr);
        SetObjectEngine(nullptr);
    }
    // Takes the reference kept in held, then assigns an id from the engine and the position. It
    // does not add the object to the world: a caller that wants that does so afterwards, when id
    // and position are set.
    template <typename T>
    T* Make(T* o, const gvector& at)
    {
        o->AddRef();
        held.push_back(o);
        uint32_t id = 0;
        engine.AssignObjectID(id);
        o->SetID(id);
        o->position = at;
        return o;
    }
    // An object of the generic type (1: ship) in the world.
    Object* Body(int32_t genericType, const gvector& at)
    {
        Object* o = Make(new FixedObject(nullptr), at);
        o->genericType = genericType;
        // The world takes a reference of its own beside the one in held, so an object made here
        // starts with a count of 2. The reference checks in the tests build on that number.
        o->AddToWorld(false);
        return o;
    }
    // The parameter table dies when this returns, so the size has to be taken over in the zone's
    // constructor.
    GenericZoneObject* Zone(const char* size, const gvector& at)
    {
        ParameterTable params;
        params.SetParameter("size", size);
        GenericZoneObject* z = Make(new GenericZoneObject(&params), at);
        z->AddToWorld(false);
        return z;
    }
    // OnProximity and Contains take the squared distance between the centres as their second
    // argument; this computes it from the current positions, so it must be called again after a
    // move.
    static float D2(Object* a, Object* b)
    {
        const gvector d = a->position - b->position;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    }

    ObjectEngine engine;
    ZoneEvents events;
    std::vector<Object*> held;
};

TEST_F(ZoneTest, ShipsEnterAndLeaveOnce)
{
    GenericZoneObject* zone = Zone("10 10 10", gvector());
    Object* ship = Body(1, gvector(1, 1, 1));
    Object* missile = Body(2, gvector(1, 1, 1));
    const std::string z = std::to_string(zone->objectid), s = std::to_string(ship->objectid);
    // The missile stands on the same spot as the ship but has generic type 2. It must leave no
    // entry in the event list compared below.
    zone->OnProximity(missile, D2(zone, missile));
    zone->OnProximity(ship, D2(zone, ship));
    zone->OnProximity(ship, D2(zone, ship));
    // Three references: held, the world and the zone's member set. The second OnProximity with the
    // ship inside must add neither a reference nor an event.
    EXPECT_EQ(ship->GetRefCount(), 3) << "the set holds one reference";
    // The half extent is 5 and the bounding radius sqrt(75), about 8.66, so a ship at x = 6 passes
    // a test against the radius alone. Only the box test makes it leave.
    ship->position = gvector(6, 0, 0);  // outside the box, inside the bounding sphere
    zone->OnProximity(ship, D2(zone, ship));
    zone->OnProximity(ship, D2(zone, ship));
    EXPECT_EQ(events.seen, (std::vector<std::string>{"5 " + z + " " + s, "6 " + z + " " + s}));
    EXPECT_EQ(ship->GetRefCount(), 2);
}

TEST_F(ZoneTest, AShipLeavingTheWorldLeavesAtTheNextTick)
{
    GenericZoneObject* zone = Zone("10 10 10", gvector());
    Object* ship = Body(1, gvector());
    zone->OnProximity(ship, 0.0f);
    // The removal itself sends no event, so the list still has just the entry. The zone notices in
    // its next UpdateLocal, sends the departure and drops the member.
    engine.RemoveObject(ship->GetID(), false);
    EXPECT_EQ(events.seen.size(), 1u);
    zone->UpdateLocal();
    ASSERT_EQ(events.seen.size(), 2u);
    EXPECT_EQ(events.seen[1][0], '6');
    EXPECT_TRUE(zone->GetMembers().empty());
}

// Removing the zone sends one departure per member, after the two entries, and gives up the member
// references, which brings both ships back to a count of 2.
TEST_F(ZoneTest, ARemovedZoneLetsEveryMemberLeave)
{
    GenericZoneObject* zone = Zone("10 10 10", gvector());
    Object* a = Body(1, gvector(1, 0, 0));
    Object* b = Body(1, gvector(-1, 0, 0));
    zone->OnProximity(a, D2(zone, a));
    zone->OnProximity(b, D2(zone, b));
    engine.RemoveObject(zone->GetID(), false);
    ASSERT_EQ(events.seen.size(), 4u);
    EXPECT_EQ(events.seen[2][0], '6');
    EXPECT_EQ(events.seen[3][0], '6');
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);
}

TEST_F(ZoneTest, ADestroyedZoneOnlyReleasesItsMembers)
{
    Object* ship = Body(1, gvector());
    // This zone is made without Make and never enters the world, so the test holds its only
    // reference and the Release below destroys it. The one event in the list is the ship's entry.
    auto* zone = new GenericZoneObject(nullptr);
    zone->AddRef();
    zone->OnProximity(ship, 0.0f);
    EXPECT_EQ(ship->GetRefCount(), 3);
    zone->Release();
    EXPECT_EQ(ship->GetRefCount(), 2);
    EXPECT_EQ(events.seen.size(), 1u) << "no script hears of a zone being destroyed";
}

// Size 10 4 4 has half extents 5, 2, 2. A ship at y = 4.5 is outside the box's 2 but within the
// sphere's 5; at y = 5.5 it is outside both.
TEST_F(ZoneTest, ASphereHoldsWhatLiesWithinItsLargestHalfExtent)
{
    ParameterTable params;
    params.SetParameter("size", "10 4 4");
    params.SetParameter("issphere", "1");
    GenericZoneObject* zone = Make(new GenericZoneObject(&params), gvector());
    EXPECT_FLOAT_EQ(zone->shape.radius, 5.0f);
    Object* ship = Body(1, gvector(0, 4.5f, 0));  // outside the box, inside the sphere
    EXPECT_TRUE(zone->Contains(ship, D2(zone, ship)));
    ship->position = gvector(0, 5.5f, 0);
    EXPECT_FALSE(zone->Contains(ship, D2(zone, ship)));
}

// The commanded size is halved into the base extents without regard to the parent: 10 20 30 gives
// 5 10 15. The parent's scale of 2 then applies on top, so the effective half extents are 10 20 30
// and the radius is sqrt(100 + 400 + 900).
TEST_F(ZoneTest, SizeOnAScaledParent)
{
    Object* parent = Body(0, gvector());
    parent->scale = gvector(2, 2, 2);
    GenericZoneObject* zone = Zone("5 5 5", gvector());
    parent->AddChild(zone, gvector(), quaternion());
    const float size[3] = {10, 20, 30};
    EXPECT_EQ(zone->DoCmd(28, size), 1);
    EXPECT_EQ(zone->GetBaseHalfExtents(), gvector(5, 10, 15));
    EXPECT_EQ(zone->GetHalfExtents(), gvector(10, 20, 30));
    EXPECT_FLOAT_EQ(zone->shape.radius, std::sqrt(1400.0f));
    // The link between the two is undone before TearDown releases them one after the other.
    parent->RemoveChild(zone);
}

TEST_F(ZoneTest, ScriptZoneStateRoundTrips)
{
    ParameterTable params;
    params.SetParameter("size", "2 4 6");
    params.SetParameter("issphere", "1");
    GenericZoneObject* from = Make(new GenericZoneObject(&params), gvector(1, 2, 3));
    EventBuf buf(256);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    // The motion, the base half extents and the sphere flag.
    buf.BeginRead();
    _object_position s;
    WHXMObject::ReadMotion(buf, s);
    EXPECT_EQ(s.position, gvector(1, 2, 3));
    gvector half;
    buf.GetVector3f(half, enctbl::FLOAT1_E);
    EXPECT_EQ(half, gvector(1, 2, 3));
    EXPECT_TRUE(buf.GetBool());
    // The receiver starts as a default box with half extents of 2.5, so the sphere flag, the
    // extents and the radius checked below can only come from the state.
    GenericZoneObject* to = Make(new GenericZoneObject(nullptr), gvector());
    buf.BeginRead();
    to->ReadState(buf);
    EXPECT_TRUE(to->IsSphere());
    EXPECT_EQ(to->GetHalfExtents(), gvector(1, 2, 3));
    EXPECT_FLOAT_EQ(to->shape.radius, 3.0f);
}

// A server zone that counts its calls.
class CountingZone : public StdZoneObject {
public:
    using StdZoneObject::StdZoneObject;
    void OnEnterZone(Object*) override { entered++; }
    void OnLeaveZone(Object*) override { left++; }
    // Both zone commands arrive here and differ only in the flag: 50 passes 1 and 51 passes 0.
    void OnZoneCommand(void*, int32_t flag) override { commands.push_back(flag); }
    int entered = 0, left = 0;
    std::vector<int32_t> commands;
};

// Knows a single user, at node 7, and hands out a pointer to its own record, so a test can change
// currentZone between two calls and the zone sees it.
class Users : public UserManagerIF {
public:
    UserRecord* GetUser(uint16_t node) override { return node == 7 ? &record : nullptr; }
    UserRecord record;
};

// A server zone takes its largest half extent as radius even though it is a box, 2.5 for the
// default size, where a script zone takes the half diagonal.
TEST_F(ZoneTest, ServerZones)
{
    CountingZone* zone = Make(new CountingZone(nullptr), gvector());
    EXPECT_EQ(zone->GetHalfExtents(), gvector(2.5f, 2.5f, 2.5f));
    EXPECT_FLOAT_EQ(zone->shape.radius, 2.5f);
    EXPECT_TRUE(zone->proximity);
    EXPECT_EQ(zone->mass, 0.0f);
    // The ship of node 7: its node is set before it enters the world, which files it under its
    // node and id (changed afterwards, the engine could no longer find it to remove it).
    Object* ship = Make(new FixedObject(nullptr), gvector(1, 0, 0));
    ship->genericType = 1;
    ship->nodeid = 7;
    ship->AddToWorld(false);
    ASSERT_EQ(engine.GetObjectByID(ship->GetID()), ship);
    // No user manager: nothing.
    zone->OnProximity(ship, 1.0f);
    EXPECT_EQ(zone->entered, 0);
    Users users;
    g_userManager = &users;
    zone->OnProximity(ship, 1.0f);
    EXPECT_EQ(zone->entered, 1);
    // The counting hook does not record the entry, so the test does it. With currentZone equal to
    // this zone's id, another call for a ship inside must not count a second entry.
    users.record.currentZone = zone->GetID();
    zone->OnProximity(ship, 1.0f);
    EXPECT_EQ(zone->entered, 1);
    // The distance is sqrt(2.4² + 2.4²), about 3.39, against a radius of 2.5, so the ship leaves
    // although each coordinate is below 2.5.
    ship->position = gvector(2.4f, 2.4f, 0);  // in the box, beyond the bounding sphere
    zone->OnProximity(ship, D2(zone, ship));
    EXPECT_EQ(zone->left, 1);
    // The manager is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    g_userManager = nullptr;

    const float size[3] = {2, 8, 4};
    EXPECT_EQ(zone->DoCmd(28, size), 1);
    EXPECT_FLOAT_EQ(zone->shape.radius, 4.0f);
    float out[3] = {};
    zone->DoCmd(29, out);
    EXPECT_EQ(out[1], 8.0f);
    zone->DoCmd(50, nullptr);
    zone->DoCmd(51, nullptr);
    EXPECT_EQ(zone->commands, (std::vector<int32_t>{1, 0}));

    // The state carries the half extents; a non-finite one is refused.
    EventBuf buf(256);
    buf.BeginWrite();
    zone->WriteState(buf);
    buf.EndWrite();
    CountingZone* to = Make(new CountingZone(nullptr), gvector());
    buf.BeginRead();
    to->ReadState(buf);
    EXPECT_EQ(to->GetHalfExtents(), gvector(1, 4, 2));
    // Built by hand in the order WriteState uses, motion first and then the half extents, so that
    // the NaN lands in the extents and the motion before it reads normally.
    EventBuf bad(256);
    bad.BeginWrite();
    WHXMObject::WriteMotion(bad, _object_position());
    bad.PutVector3f(gvector(1, std::numeric_limits<float>::quiet_NaN(), 1), enctbl::FLOAT1_E);
    bad.EndWrite();
    bad.BeginRead();
    const std::string log = LogOf([&] { to->ReadState(bad); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    // The refused state must leave the earlier extents in place, not a mix of old and new
    // components.
    EXPECT_EQ(to->GetHalfExtents(), gvector(1, 4, 2));

    // A server that sends such states over and over fills no log: a few lines a second (the
    // limiter's clock held within one second).
    ResetComplaints();
    SetComplaintClock([] { return uint64_t(5000); });
    const std::string flood = LogOf([&] {
        for (int i = 0; i < 40; i++) {
            // Each round has to rewind the buffer, or the second read would start behind the end
            // of the state.
            bad.BeginRead();
            to->ReadState(bad);
        }
    });
    SetComplaintClock(nullptr);
    size_t lines = 0;
    for (size_t at = flood.find("weird: "); at != std::string::npos; at = flood.find("weird: ", at + 1)) lines++;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, size_t(kComplaintsPerSecond)) << flood;
}

TEST_F(ZoneTest, SafeAndSpawnZonesWithoutABeamTextureHaveNoOutline)
{
    SafeZoneObject* safe = Make(new SafeZoneObject(nullptr), gvector());
    safe->AddToWorld(false);
    EXPECT_EQ(safe->GetBeamMaterial(), nullptr);
    for (int i = 0; i < SafeZoneObject::kLines; i++) EXPECT_EQ(safe->GetLine(i), nullptr);
    SpawnZoneObject* spawn = Make(new SpawnZoneObject(nullptr), gvector());
    EXPECT_FALSE(spawn->proximity);
    // The clone has to keep proximity off as well. It has no reference, so the unique_ptr may
    // delete it.
    std::unique_ptr<Object> copy(spawn->Clone());
    EXPECT_FALSE(copy->proximity);
}

TEST_F(ZoneTest, ASafeZoneOutlinesItsBoxInWorldSpace)
{
    // Declared first so that it outlives the objects, lines and materials made below.
    ZRSupervisor sup(nullptr, nullptr);
    auto* mesh = new ZRMesh;
    mesh->m_radius = 1.0f;
    // Registered before the object is built, under the same name that MeshName gives.
    RegisterMesh(mesh, "marker");
    ParameterTable params;
    params.SetParameter("MeshName", "marker");
    params.SetParameter("MeshFile", "hxm/marker.dfs");
    params.SetParameter("NoOG", "1");
    params.SetParameter("BeamTexture", "beam.dds");
    params.SetParameter("size", "2 4 6");
    auto* proto = new SafeZoneObject(&params);
    proto->AddRef();
    ZRMaterial* material = proto->GetBeamMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->flags, 3u);
    EXPECT_EQ(material->diffuse.r, 1.0f);
    auto* zone = static_cast<SafeZoneObject*>(proto->Clone());
    zone->AddRef();
    // Prototype and clone share one material, compared here by address.
    EXPECT_EQ(zone->GetBeamMaterial(), material);
    uint32_t id = 0;
    engine.AssignObjectID(id);
    zone->SetID(id);
    // With half extents 1, 2, 3 the outline spans x from 9 to 11, y from -2 to 2 and z from -3 to
    // 3. Were it to follow the quarter turn about y set below, x would run from 7 to 13 and z from
    // -1 to 1.
    zone->position = gvector(10, 0, 0);
    // The zone's turn does not turn the outline.
    zone->orientation = quaternion(0, 0.70710677f, 0, 0.70710677f);
    zone->AddToWorld(false);

    struct Edge {
        gvector from, to;
    };
    // Four edges along x, then four along y, then four along z. Within each group the ends go from
    // the lower to the higher value. The order matters, as line i is compared with entry i.
    const Edge edges[12] = {
        {{9, -2, -3}, {11, -2, -3}}, {{9, -2, 3}, {11, -2, 3}}, {{9, 2, -3}, {11, 2, -3}}, {{9, 2, 3}, {11, 2, 3}},
        {{9, -2, -3}, {9, 2, -3}},   {{9, -2, 3}, {9, 2, 3}},   {{11, -2, -3}, {11, 2, -3}}, {{11, -2, 3}, {11, 2, 3}},
        {{9, -2, -3}, {9, -2, 3}},   {{9, 2, -3}, {9, 2, 3}},   {{11, -2, -3}, {11, -2, 3}}, {{11, 2, -3}, {11, 2, 3}},
    };
    for (int i = 0; i < SafeZoneObject::kLines; i++) {
        SCOPED_TRACE(i);
        ZRTexturedLine* line = zone->GetLine(i);
        ASSERT_NE(line, nullptr);
        EXPECT_NE(line->m_post, -1);
        EXPECT_FLOAT_EQ(line->m_width, 0.7f);
        EXPECT_EQ(line->GetPoint(0), edges[i].from);
        // The end is taken as the last point rather than point 1, so the check holds for a line
        // with points in between.
        EXPECT_EQ(line->GetPoint(line->GetPointCount() - 1), edges[i].to);
    }
    // Once round the face at z = -3, then the same round at z = 3, so corner i + 4 lies opposite
    // corner i.
    const gvector corners[8] = {{9, -2, -3}, {11, -2, -3}, {11, 2, -3}, {9, 2, -3},
                                {9, -2, 3},  {11, -2, 3},  {11, 2, 3},  {9, 2, 3}};
    for (int i = 0; i < SafeZoneObject::kMarkers; i++) {
        ASSERT_NE(zone->GetMarker(i), nullptr);
        EXPECT_EQ(zone->GetMarker(i)->position, corners[i]) << i;
        EXPECT_NE(zone->GetMarker(i)->m_post, -1);
    }
    EXPECT_EQ(zone->GetMarker(0)->orientation.z, 1.0f);
    // This is the cosine of half pi in double precision, narrowed to float: a half turn about z.
    // The comparison is exact, and a cosine taken in float would give another tiny number.
    EXPECT_EQ(zone->GetMarker(0)->orientation.w, 6.123234e-17f);
    EXPECT_EQ(zone->GetMarker(5)->orientation.x, -1.0f);

    // The lines must be gone as soon as the zone leaves the world. The test's own reference keeps
    // the zone alive for the check.
    engine.RemoveObject(zone->GetID(), false);
    for (int i = 0; i < SafeZoneObject::kLines; i++) EXPECT_EQ(zone->GetLine(i), nullptr);
    zone->Release();
    proto->Release();
    // The meshes go last, after the objects that use them have been released.
    FreeAllMeshes();
}

}  // namespace
