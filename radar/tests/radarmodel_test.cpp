// The radar model's frame pass: blip classification and fading, line of sight, sighting
// through the player and the AWACS entries, the rationed sighting queue, the target grace and
// the player's ship.
#include "radarworld.h"

#include <cmath>
#include <functional>
#include <memory>

#include "addons/shipitem.h"
#include "items/itemhandle.h"
#include "oe/paramtable.h"
#include "zr/collide/tests/obbtestutil.h"
#include "zr/events/gameclock.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

// An object answering the radar's commands; a negative setting means "does not answer".
class BlipObject : public Object {
public:
    // A return of 0 leaves the caller's out parameter unwritten, which is how a test makes the
    // object silent on one property. The const pointers in 106 and 123 are the setters; the other
    // pointer cases write through the caller's pointer.
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        // Asked apart from the pointer's value, so an object can answer with a null target as well
        // as not answer at all.
        case 25:
            if (!answersTarget) return 0;
            *va_arg(args, Object**) = missileTarget;
            return 1;
        case 57:
            if (!scene) return 0;
            *va_arg(args, ZR3DObject**) = scene;
            return 1;
        // The return value is itself the answer here; nothing is read from the argument list.
        case 80:
            return answers80 ? 1 : 0;
        case 84:
            if (radarType < 0) return 0;
            *va_arg(args, int32_t*) = radarType;
            return 1;
        case 86:
            if (targetable < 0) return 0;
            *va_arg(args, int32_t*) = targetable;
            return 1;
        case 90:
            *va_arg(args, float*) = activation;
            return 1;
        case 104:
            if (occlusion < 0) return 0;
            *va_arg(args, int32_t*) = occlusion;
            return 1;
        case 105:
            if (!answersSighter) return 0;
            *va_arg(args, int32_t*) = sighter;
            return 1;
        case 106:
            if (!answersSighter) return 0;
            // Holds the bits of an unsigned object id in a signed field, hence the casts wherever
            // the tests compare it with MakeID results.
            sighter = *va_arg(args, const int32_t*);
            // Counting writes lets a test tell a skipped update from one that stored the same
            // value again.
            ++sighterWrites;
            return 1;
        case 108:
            *va_arg(args, uint32_t*) = owner;
            return 1;
        case 119:
            *va_arg(args, int32_t*) = inert;
            return 1;
        case 121:
            if (proximity < 0) return 0;
            *va_arg(args, float*) = proximity;
            return 1;
        case 122:
            *va_arg(args, int32_t*) = queued;
            return 1;
        case 123:
            queued = *va_arg(args, const int32_t*);
            return 1;
        default:
            return 0;
        }
    }
    bool answersTarget = false;
    Object* missileTarget = nullptr;
    ZR3DObject* scene = nullptr;
    bool answers80 = false;
    int32_t radarType = -1;
    int32_t targetable = -1;
    float activation = 0;
    int32_t occlusion = -1;
    bool answersSighter = true;
    int32_t sighter = 0;
    int sighterWrites = 0;
    uint32_t owner = 0;
    int32_t inert = 0;
    float proximity = -1;
    int32_t queued = 0;
};

// Differs from kOwnNode, so objects built with the default node count as remote.
constexpr uint16_t kOtherNode = 2;

// Supplies the world with typed objects, a fixed player character id and shortcuts to the radar's
// results. The sighting queue, its clock and the storm flag are globals that outlive one test, so
// they are reset on both entry and exit.
struct RadarFrame : RadarWorld {
    uint32_t playerChar = 77;
    int32_t friendlyFire = 0;

    RadarFrame()
    {
        g_radarSightingQueue.clear();
        g_radarSightingClock = 0;
        g_radarStorm = 0;
        // The radar receives addresses, not values, so a test can change playerChar or
        // friendlyFire in place.
        radar.SetPlayerCharIdSource(&playerChar);
        radar.SetFriendlyFireSource(&friendlyFire);
    }
    ~RadarFrame() override
    {
        // Done in the destructor so that it also happens when an ASSERT ends a test early.
        ReleaseControlledShip();
        g_radarSightingQueue.clear();
        g_radarSightingClock = 0;
        g_radarStorm = 0;
    }

    // Creates an object and hands it to the engine. The returned pointer is borrowed: the engine
    // holds the reference, and removing the object or clearing the engine ends the pointer's use.
    // Object ids must be distinct within a node, because the two together form the id.
    BlipObject* Put(uint16_t objectId, int classId, int family, gvector position, uint16_t node = kOtherNode,
                    float radius = 5.0f)
    {
        auto* o = new BlipObject;
        o->SetID(MakeID(node, objectId));
        o->classType = classId;
        o->genericType = family;
        o->position = position;
        o->shape.radius = radius;
        // The id, position and radius are filled in first, so the object enters the engine
        // complete. Moving it afterwards means updating its octree entry by hand, as the occlusion
        // test with the tree does.
        EXPECT_TRUE(engine.AddObject(o, false));
        return o;
    }
    // A player ship of another node sighted by the player.
    BlipObject* PlayerShip(uint16_t objectId, gvector position, uint16_t node = kOtherNode)
    {
        BlipObject* o = Put(objectId, 1, 1, position, node);
        // Object 0 on the own node stands for the player as sighter. A test that wants an
        // unsighted ship has to set this back to 0.
        o->sighter = int32_t(MakeID(kOwnNode, 0));
        return o;
    }
    // A fixed object that blocks the radar (occlusion kind 1) between the origin and +z.
    BlipObject* Occluder(uint16_t objectId, gvector position, int kind = 1, float radius = 20.0f)
    {
        // It lives on the own node, so its id cannot collide with a ship of the same number on the
        // default remote node. A radius of 20 around a point on the z axis cuts any segment
        // running along that axis through it.
        BlipObject* o = Put(objectId, 0, 0, position, kOwnNode, radius);
        o->occlusion = kind;
        return o;
    }

    struct Classified {
        int type;
        float intensity;
        gvector direction;
    };
    Classified Classify(Object* o)
    {
        Classified c{};
        // A value no fade can produce, so an intensity left unwritten for a hidden object is not
        // mistaken for a real one.
        c.intensity = -1;
        c.type = radar.ClassifyBlip(o, radar.GetRadarRange(), &c.direction, &c.intensity);
        return c;
    }
    // Copies the blips out, so the result stays valid when a later Update rebuilds the radar's own
    // array. A count of 0 yields an empty vector.
    std::vector<RadarBlip> Blips()
    {
        RadarBlip* b = nullptr;
        const int n = radar.GetBlips(&b);
        return std::vector<RadarBlip>(b, b + n);
    }
};

}  // namespace

// ---- classification ----

TEST_F(RadarFrame, IntensitiesFadeFromTheViewerToTwoHundredMetresShortOfTheRange)
{
    struct Case {
        const char* what;
        bool playerShip;
        uint32_t sighter;
        float distance;
        // The expected value is 1 - distance / (range - 200). A power-up uses a range of 5000: at
        // 100 m that is 1 - 100/4800 = 4700/4800, and at 4800 m it reaches 0 and the blip
        // disappears. Player ships fade over 5300 m, or over 8800 m when another node's object
        // sights them.
        float intensity;  // 0: not shown
    };
    const uint32_t ownSight = MakeID(kOwnNode, 0);
    // This test adds no AWACS entry for the id; a sighter on another node is enough to get the
    // longer fade.
    const uint32_t otherAwacs = MakeID(3, 9);
    const Case cases[] = {
        {"power-up at 100 m", false, 0, 100, 4700.0f / 4800},
        {"power-up at 4799 m", false, 0, 4799, 1.0f / 4800},
        {"power-up at 4800 m", false, 0, 4800, 0},
        {"power-up at 2600 m", false, 0, 2600, 2200.0f / 4800},
        {"power-up at 200 m", false, 0, 200, 4600.0f / 4800},
        {"player ship, own sighter, 5299 m", true, ownSight, 5299, 1.0f / 5300},
        {"player ship, own sighter, 5300 m", true, ownSight, 5300, 0},
        {"player ship, other node's AWACS, 8799 m", true, otherAwacs, 8799, 1.0f / 8800},
        {"player ship, other node's AWACS, 8800 m", true, otherAwacs, 8800, 0},
        {"player ship without a sighter, 10 m", true, 0, 10, 0},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlipObject* o = c.playerShip ? PlayerShip(id, {0, 0, c.distance}) : Put(id, 6, 0, {0, 0, c.distance});
        // Replaces the sighter PlayerShip has just set. The power-ups run with 0 and still show,
        // so they need no sighter, while a player ship with 0 stays hidden even at 10 m.
        o->sighter = int32_t(c.sighter);
        ++id;
        const Classified r = Classify(o);
        if (c.intensity == 0) {
            EXPECT_EQ(r.type, -1);
        } else {
            EXPECT_EQ(r.type, c.playerShip ? 5 : 10);
            // The tolerance scales with the expected value: near the edge that is only about
            // 1/4800, where a fixed tolerance could accept an intensity of 0.
            EXPECT_NEAR(r.intensity, c.intensity, c.intensity * 1e-3f);
            EXPECT_NEAR(r.direction.z, 1.0f, 1e-6f);
        }
    }
}

// The range in force is the base range, the storm range, or the ranges of the AWACS entry kept for
// the player. The same 200 m margin is taken off each: 500 leaves 300, 2000 leaves 1800 and 400
// leaves 200.
TEST_F(RadarFrame, StormAndAwacsRangesReplaceTheBaseRange)
{
    BlipObject* near = Put(1, 6, 0, {0, 0, 299});
    BlipObject* mid = Put(2, 6, 0, {0, 0, 1799});
    g_radarStorm = 1;  // 500 m
    // 1 - 299/300 = 1/300, just inside the edge, while the object at 1799 m lies far beyond it.
    EXPECT_NEAR(Classify(near).intensity, 1.0f / 300, 1e-5f);
    EXPECT_EQ(Classify(mid).type, -1);
    g_radarStorm = 0;
    // The player's own entry: object 0 on the own node; normal 2000, storm 400.
    radar.AddAWACS(MakeID(kOwnNode, 0), 0, 2000, 300, 400);
    EXPECT_FLOAT_EQ(radar.GetRadarRange(), 2000.0f);
    EXPECT_NEAR(Classify(mid).intensity, 1.0f / 1800, 1e-4f);
    g_radarStorm = 1;
    EXPECT_EQ(Classify(near).type, -1);  // 400 - 299 < 200
    // Ranges of 200 m or less show nothing.
    for (float range : {0.0f, 150.0f, 200.0f}) {
        // Adding the same id again replaces the earlier entry. The storm is still on at this
        // point, so the ranges are all set alike and the result does not depend on which one is
        // picked. A range of 200 leaves a fade distance of exactly 0 and 150 a negative one, and
        // neither may be divided by.
        radar.AddAWACS(MakeID(kOwnNode, 0), 0, range, range, range);
        BlipObject* close = Put(3, 6, 0, {0, 0, 1});
        EXPECT_EQ(Classify(close).type, -1) << range;
        // Frees the id, since each pass creates object 3 anew.
        engine.RemoveObject(close->GetID(), false);
    }
}

// One row per classification rule, all placed at 100 m so that type and fade can be checked
// together. The expected type -1 means that the object gives no blip.
TEST_F(RadarFrame, TypesByClassStatusAndOverride)
{
    // Number 50 stays clear of the ids the rows count up from 1. The ship is also the target that
    // makes the incoming missile incoming.
    BlipObject* ownShip = PlayerShip(50, {0, 0, 10}, kOwnNode);
    ownShip->type = 0x8000 | 3;
    // Cleared so that the sighter found at the end can only come from classifying the ship.
    ownShip->sighter = 0;

    struct Case {
        const char* what;
        int type;
        float intensity;
        // Creation is deferred to the loop, so each object enters the world just before it is
        // classified, and the friendly entries set below the table are already in place by then.
        std::function<BlipObject*(RadarFrame&, uint16_t)> make;
    };
    // At 100 m everything but a player ship fades against 5000 m, player ships against 5500 m.
    const gvector at{0, 0, 100};
    // 1 - 100/4800 and 1 - 100/5300: the shown range less the 200 m margin.
    const float fade = 4700.0f / 4800, shipFade = 5200.0f / 5300;
    const Case cases[] = {
        {"class 2", -1, 0, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 2, 0, at); }},
        {"class 9", -1, 0, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 9, 0, at); }},
        {"class 7", -1, 0, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 7, 0, at); }},
        {"power-up", 10, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 6, 0, at); }},
        {"own missile", 2, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 3, 0, at, kOwnNode); }},
        {"other missile", 6, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 3, 0, at); }},
        {"incoming missile", 3, fade,
         [&](RadarFrame& f, uint16_t id) {
             BlipObject* m = f.Put(id, 3, 0, at);
             m->answersTarget = true;
             m->missileTarget = ownShip;
             return m;
         }},
        {"station", 9, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 0, 0, at); }},
        {"untargetable station", 9, 0.2f * fade,
         [&](RadarFrame& f, uint16_t id) {
             BlipObject* o = f.Put(id, 0, 0, at);
             // Not being targetable keeps the type and dims the blip to a fifth, about 0.196
             // instead of 0.979. An object that does not answer, as in the row before, counts as
             // targetable.
             o->targetable = 0;
             return o;
         }},
        {"own mine", 2, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 4, 0, at, kOwnNode); }},
        {"mine laid by the player", 2, fade,
         [&](RadarFrame& f, uint16_t id) {
             BlipObject* o = f.Put(id, 5, 0, at);
             // The mine belongs to another node, so the matching character id alone makes it the
             // player's own.
             o->owner = f.playerChar;
             return o;
         }},
        {"enemy mine", 6, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 4, 0, at); }},
        {"inert enemy mine", 9, 0.2f * fade,
         [&](RadarFrame& f, uint16_t id) {
             BlipObject* o = f.Put(id, 4, 0, at);
             // Inertness outranks hostility: the mine changes from type 6 to the neutral 9 and
             // dims to a fifth.
             o->inert = 1;
             return o;
         }},
        {"ship of another family", 9, fade, [&](RadarFrame& f, uint16_t id) { return f.Put(id, 1, 4, at); }},
        {"player ship, status 0", 5, shipFade, [&](RadarFrame& f, uint16_t id) { return f.PlayerShip(id, at, 5); }},
        {"player ship, status 1", 22, shipFade, [&](RadarFrame& f, uint16_t id) { return f.PlayerShip(id, at, 6); }},
        {"player ship, status 2", 23, shipFade, [&](RadarFrame& f, uint16_t id) { return f.PlayerShip(id, at, 7); }},
        {"player ship, status 3", 4, shipFade, [&](RadarFrame& f, uint16_t id) { return f.PlayerShip(id, at, 8); }},
        {"player ship, flags 1", 7, shipFade, [&](RadarFrame& f, uint16_t id) { return f.PlayerShip(id, at, 9); }},
        {"the own ship", -1, 0, [&](RadarFrame&, uint16_t) { return ownShip; }},
        {"explicit type", 15, 1,
         [&](RadarFrame& f, uint16_t id) {
             BlipObject* o = f.Put(id, 7, 0, {0, 0, 90000});  // beyond range: no fade
             // An explicit type bypasses both the class rules, since class 7 is otherwise hidden,
             // and the distance fade.
             o->radarType = 15;
             return o;
         }},
    };
    // Entries are keyed by node, and the player ship rows pick theirs through the node they pass.
    // Node 5 has no entry and reads as status 0.
    radar.SetFriendlyStatus(6, 1, 0);
    radar.SetFriendlyStatus(7, 2, 0);
    radar.SetFriendlyStatus(8, 3, 0);
    // The flag wins over the status: node 9 shows type 7, where the same status 3 gives node 8
    // type 4.
    radar.SetFriendlyStatus(9, 3, 1);
    radar.SetFriendlyStatus(10, 3, 0);
    // A negative status removes the entry instead of storing it.
    radar.SetFriendlyStatus(10, -1, 0);  // erased again
    EXPECT_EQ(radar.m_friendly.count(10), 0u);
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlipObject* o = c.make(*this, id++);
        const Classified r = Classify(o);
        EXPECT_EQ(r.type, c.type);
        // For a hidden object only the type has a meaning.
        if (c.type >= 0) {
            EXPECT_FLOAT_EQ(r.intensity, c.intensity);
        }
    }
    // The own ship sighted itself; the incoming missile left its distance.
    EXPECT_EQ(uint32_t(ownShip->sighter), ownShip->GetID());
    // Stored squared, and measured from the viewer at the origin: the missile is 100 m from there
    // but only 90 m from the ship it aims at.
    EXPECT_FLOAT_EQ(radar.m_nearestMissile2, 100.0f * 100.0f);
}

// A missile aimed at a ship of the own node alternates between types 3 and 6 with the sign of the
// blink timer, while its distance is tracked in both phases.
TEST_F(RadarFrame, IncomingMissileBlinksAndKeepsTheNearestDistance)
{
    BlipObject* own = PlayerShip(50, {0, 0, 0}, kOwnNode);
    BlipObject* far = Put(1, 3, 0, {0, 0, 400});
    BlipObject* near = Put(2, 3, 0, {0, 300, 0});
    for (BlipObject* m : {far, near}) {
        m->answersTarget = true;
        m->missileTarget = own;
    }
    radar.m_blinkTimer = -0.01f;  // off phase: the plain remote type
    EXPECT_EQ(Classify(far).type, 6);
    EXPECT_EQ(Classify(near).type, 6);
    // The farther missile is classified once more after the nearer one, to show that 400 does not
    // overwrite the smaller 300.
    EXPECT_EQ(Classify(far).type, 6);
    EXPECT_FLOAT_EQ(radar.m_nearestMissile2, 300.0f * 300.0f);
    // A missile at a ship of another node is not incoming.
    BlipObject* other = Put(3, 3, 0, {0, 0, 10});
    other->answersTarget = true;
    other->missileTarget = PlayerShip(4, {0, 0, 20});
    // Zero already belongs to the on phase, so the type 6 that follows is due to the target and
    // not to the blink.
    radar.m_blinkTimer = 0;
    EXPECT_EQ(Classify(other).type, 6);
    EXPECT_EQ(Classify(far).type, 3);
}

// An object of type 8 becomes its own sighter, so it needs no further checks: its id leaves the
// queue and its queued mark is cleared.
TEST_F(RadarFrame, SelfSightingTypesLeaveTheQueue)
{
    radar.SetFriendlyStatus(kOtherNode, 0, 2);  // flags bit 1: like an explicit type 8
    BlipObject* ship = PlayerShip(1, {0, 0, 50000});
    ship->sighter = 0;
    // The id is listed twice to show that every occurrence goes, and the unrelated id between them
    // must survive even though no object carries it.
    g_radarSightingQueue = {ship->GetID(), MakeID(9, 9), ship->GetID()};
    ship->queued = 1;
    const Classified r = Classify(ship);
    EXPECT_EQ(r.type, 8);
    EXPECT_FLOAT_EQ(r.intensity, 1.0f);  // far beyond range, unattenuated
    EXPECT_EQ(uint32_t(ship->sighter), ship->GetID());
    EXPECT_EQ(ship->queued, 0);
    EXPECT_EQ(g_radarSightingQueue, (std::list<uint32_t>{MakeID(9, 9)}));

    BlipObject* beacon = Put(2, 7, 0, {0, 0, 10});
    // The type can also come from the object's own answer, here for a class that is hidden without
    // one.
    beacon->radarType = 8;
    EXPECT_EQ(Classify(beacon).type, 8);
    EXPECT_EQ(uint32_t(beacon->sighter), beacon->GetID());
}

// Covers what classification leaves behind besides the blip: the destination seen and the nearest
// working distance, where -1 stands for none.
TEST_F(RadarFrame, NavPointsDestinationAndNearestDistance)
{
    BlipObject* nav = Put(1, 13, 0, {0, 0, 2000});
    nav->radarType = 13;
    // This switch alone hides the nav point; it lies well within range.
    radar.m_showNavPoint3000 = 0;
    EXPECT_EQ(Classify(nav).type, -1);
    radar.m_showNavPoint3000 = 1;
    // The destination is recorded when a blip's type equals this arrow type.
    radar.m_destArrowType = 13;
    EXPECT_EQ(Classify(nav).type, 13);
    EXPECT_EQ(radar.m_destSeen, 1);
    EXPECT_FLOAT_EQ(radar.m_destPosition.z, 2000.0f);

    // Stations: the surface distance counts when within their proximity distance.
    BlipObject* station = Put(2, 0, 0, {0, 0, 1000}, kOwnNode, 100.0f);
    // Surface distance is 1000 - 100 = 900, which is inside 950 and therefore recorded.
    station->proximity = 950;
    radar.m_nearestWorking = -1;
    Classify(station);
    EXPECT_FLOAT_EQ(radar.m_nearestWorking, 900.0f);
    station->proximity = 850;
    // Reset first, because the 900 from the previous call would otherwise still be there. Now 900
    // exceeds 850 and nothing is recorded.
    radar.m_nearestWorking = -1;
    Classify(station);
    EXPECT_FLOAT_EQ(radar.m_nearestWorking, -1.0f);

    // A type-12 jump point: 3000 inside its activation radius, else 0.
    BlipObject* jump = Put(3, 13, 0, {0, 0, 400});
    jump->radarType = 12;
    // The jump point is 400 m away, so a radius of 500 contains the viewer and 300 does not.
    jump->activation = 500;
    Classify(jump);
    EXPECT_FLOAT_EQ(radar.m_nearestWorking, 3000.0f);
    jump->activation = 300;
    Classify(jump);
    // There is no reset in between: the 0 has to replace the 3000 of the previous call.
    EXPECT_FLOAT_EQ(radar.m_nearestWorking, 0.0f);
}

TEST_F(RadarFrame, SceneObjectsGiveThePositionAndHideWhileNotReady)
{
    ZR3DObject scene;
    // Deliberately off the object's own position on +z, so the direction shows which of the two
    // was used.
    scene.position = {0, 100, 0};
    BlipObject* o = Put(1, 6, 0, {0, 0, 100});
    o->scene = &scene;
    Classified r = Classify(o);
    EXPECT_EQ(r.type, 10);
    EXPECT_NEAR(r.direction.y, 1.0f, 1e-6f);
    // The viewer turned: right = -z, up = y, forward = x.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    // Directions are given in the viewer's frame: with forward along world x, the scene object at
    // x = 100 comes out on +z.
    radar.SetViewpoint({}, turned);
    scene.position = {100, 0, 0};
    r = Classify(o);
    EXPECT_NEAR(r.direction.z, 1.0f, 1e-6f);
    scene.visible = 0;
    EXPECT_EQ(Classify(o).type, -1);
    o->scene = nullptr;  // the scene object goes before the engine clears
}

// ---- the frame ----

TEST_F(RadarFrame, UpdateStoresBlipsOnlyWhileShownAndTwiceForTheTarget)
{
    BlipObject* target = PlayerShip(1, {0, 0, 100});
    // Placed on the own node so that they follow the remote target in the blip order the checks
    // below rely on.
    for (uint16_t i = 0; i < 40; ++i) Put(uint16_t(100 + i), 6, 0, {float(i), 0, 50}, kOwnNode);
    radar.SetTarget(target->GetID());
    ASSERT_EQ(radar.GetTarget(), target->GetID());

    radar.Update(0.001f);
    EXPECT_EQ(radar.GetBlipCount(), 0);
    EXPECT_FLOAT_EQ(radar.m_nearestDistance, 0.0f);  // hidden, no ship of the player

    radar.m_radarShown = 1;
    radar.Update(0.001f);
    const std::vector<RadarBlip> blips = Blips();
    // Fatal on purpose, because the following lines index the vector. The count is 40 power-ups
    // plus two blips for the target.
    ASSERT_EQ(blips.size(), 42u);
    // Remote objects come first: the target, then its second blip.
    EXPECT_EQ(blips[0].type, 5);
    EXPECT_NEAR(blips[0].intensity, 5200.0f / 5300, 1e-6f);
    // The marker shares the target's position but takes type 0 and full intensity, without the
    // fade of the first blip.
    EXPECT_EQ(blips[1].type, 0);
    EXPECT_FLOAT_EQ(blips[1].intensity, 1.0f);
    EXPECT_FLOAT_EQ(blips[1].z, blips[0].z);
    EXPECT_EQ(blips[2].type, 10);
    EXPECT_GE(radar.m_blipCapacity, 42);
    // The array grows in steps of 16, so 42 blips need room for at least 48.
    EXPECT_EQ(radar.m_blipCapacity % 16, 0);
    EXPECT_FLOAT_EQ(radar.m_nearestDistance, -1.0f);
}

// The timer runs down and has 0.333 added once it falls below minus half of that: -0.2 + 0.333 =
// 0.133. The phases above and below zero are therefore about equally long.
TEST_F(RadarFrame, BlinkTimerCyclesThroughAThirdOfASecond)
{
    radar.m_blinkTimer = 0;
    radar.Update(0.1f);
    EXPECT_FLOAT_EQ(radar.m_blinkTimer, -0.1f);
    radar.Update(0.1f);  // -0.2 < -0.1665: wraps
    EXPECT_NEAR(radar.m_blinkTimer, 0.133f, 1e-5f);
}

// Unsighted ships wait in a shared queue and are checked one at a time, about every 0.02 seconds,
// with at most one check per frame. A checked ship goes to the back, so the ships take turns.
TEST_F(RadarFrame, TheSightingQueueIsPacedAndRationed)
{
    radar.m_radarShown = 1;
    BlipObject* a = PlayerShip(1, {0, 0, 100});
    BlipObject* b = PlayerShip(2, {0, 0, 200});
    a->sighter = b->sighter = 0;
    radar.Update(0.01f);  // both enter the queue, no check yet
    EXPECT_EQ(g_radarSightingQueue, (std::list<uint32_t>{a->GetID(), b->GetID()}));
    EXPECT_EQ(a->queued, 1);
    EXPECT_EQ(a->sighterWrites + b->sighterWrites, 0);

    // The clock holds 0.01 + 0.015 = 0.025; one check uses 0.02 and leaves 0.005 for the next
    // frame.
    radar.Update(0.015f);  // 0.025: one check
    EXPECT_EQ(uint32_t(a->sighter), MakeID(kOwnNode, 0));
    EXPECT_EQ(b->sighter, 0);
    EXPECT_NEAR(g_radarSightingClock, 0.005f, 1e-6f);
    EXPECT_EQ(g_radarSightingQueue, (std::list<uint32_t>{b->GetID(), a->GetID()}));

    // Five seconds would be worth some 250 checks. Dropping the surplus keeps a long frame from
    // causing a burst of line of sight work in the frames after it.
    radar.Update(5.0f);  // a long frame: still one check, and the clock starts over
    EXPECT_EQ(uint32_t(b->sighter), MakeID(kOwnNode, 0));
    EXPECT_FLOAT_EQ(g_radarSightingClock, 0.0f);
    // Listed in the order in which the ships were sighted.
    EXPECT_EQ(radar.m_sightedBy[MakeID(kOwnNode, 0)], (std::list<uint32_t>{a->GetID(), b->GetID()}));

    // Vanished ids are dropped when they reach the front.
    g_radarSightingQueue.push_front(MakeID(7, 7));
    engine.RemoveObject(a->GetID(), false);
    radar.Update(0.03f);
    EXPECT_EQ(g_radarSightingQueue, (std::list<uint32_t>{b->GetID()}));
}

// ---- line of sight and sighting ----

TEST_F(RadarFrame, LineOfSightIsBlockedOnlyByOccludingFixedObjects)
{
    const gvector from{0, 0, 0}, to{0, 0, 1000};
    EXPECT_EQ(radar.HasLineOfSight(from, to), 1);
    BlipObject* o = Occluder(1, {0, 0, 500});
    EXPECT_EQ(radar.HasLineOfSight(from, to), 0);
    // The segment ends at 400, before the sphere begins at 480. Only what lies between the two
    // points may block.
    EXPECT_EQ(radar.HasLineOfSight(from, {0, 0, 400}), 1);  // short of it
    // An object that answers command 80 does not block, even with kind 1.
    o->answers80 = true;
    EXPECT_EQ(radar.HasLineOfSight(from, to), 1);
    o->answers80 = false;
    o->occlusion = 2;
    EXPECT_EQ(radar.HasLineOfSight(from, to), 1);
    o->occlusion = 3;  // needs a tree hit: none without a tree
    EXPECT_EQ(radar.HasLineOfSight(from, to), 1);
    // A ship (class 1) with kind 1 is not even asked.
    engine.RemoveObject(o->GetID(), false);
    BlipObject* ship = Put(2, 1, 1, {0, 0, 500}, kOwnNode, 20.0f);
    ship->occlusion = 1;
    EXPECT_EQ(radar.HasLineOfSight(from, to), 1);
}

TEST_F(RadarFrame, OcclusionKindThreeBlocksOnATreeHit)
{
    auto tree = MakeBoxTree(10, 10, 10);
    // Kind 3 with a sphere of 40 around a much smaller box: the sphere only makes it a candidate,
    // and the tree decides.
    BlipObject* hit = Occluder(1, {0, 0, 500}, 3, 40.0f);
    hit->shape.tree = &tree->tree;
    hit->shape.kind = 1;
    EXPECT_EQ(radar.HasLineOfSight({0, 0, 0}, {0, 0, 1000}), 0);
    // Moved aside: its sphere still meets the segment, its box does not.
    hit->position = {25, 0, 500};
    hit->rotationCached = false;
    // Assigning the position does not tell the octree, so the entry is refreshed by hand; the
    // cached rotation is dropped for the same reason.
    engine.GetOctree().UpdateObject(&hit->octreeEntry);
    EXPECT_EQ(radar.HasLineOfSight({0, 0, 0}, {0, 0, 1000}), 1);
    // The object lives on in the engine until teardown, while the tree dies with this function, so
    // the borrowed pointer is taken back first.
    hit->shape.tree = nullptr;
    hit->shape.kind = 0;
}

// Each row builds a chain of sighters along the z axis and names the one that must end up with the
// ship. A relay is credited to the AWACS that sees the ship, not to the one that passed it on.
TEST_F(RadarFrame, SightingThroughThePlayerAndTheAwacsEntries)
{
    const uint32_t own = MakeID(kOwnNode, 0);
    struct Case {
        const char* what;
        std::function<void(RadarFrame&)> setup;
        gvector ship;
        // 0 means the ship stays unsighted.
        uint32_t sighter;
    };
    const Case cases[] = {
        {"direct, in range", [](RadarFrame&) {}, {0, 0, 4000}, own},
        {"out of range", [](RadarFrame&) {}, {0, 0, 6000}, 0},
        {"blocked by a kind-1 occluder", [](RadarFrame& f) { f.Occluder(900, {0, 0, 2000}); }, {0, 0, 4000}, 0},
        {"own entry relays through an AWACS",
         [](RadarFrame& f) {
             // The reach is compared as a square: 1e8 is 10000 m, and the AWACS at 9000 m lies
             // within it. That AWACS then covers the ship 3000 m further on, which is beyond the
             // player's own 5000 m range.
             f.radar.AddAWACS(MakeID(kOwnNode, 0), 1e8f, 5000, 500, 500);
             f.Put(901, 1, 2, {0, 0, 9000}, 3);
             f.radar.AddAWACS(MakeID(3, 901), 2.0f, 5000, 500, 500);
         },
         {0, 0, 12000}, MakeID(3, 901)},
        {"own entry without reach sees nothing beyond range",
         [](RadarFrame& f) {
             // The relay stands only 3000 m from the ship and has a range of 5000, yet a reach
             // this small never gets to it.
             f.radar.AddAWACS(MakeID(kOwnNode, 0), 1.0f, 5000, 500, 500);
             f.Put(901, 1, 2, {0, 0, 9000}, 3);
             f.radar.AddAWACS(MakeID(3, 901), 0.5f, 5000, 500, 500);
         },
         {0, 0, 12000}, 0},
        {"other node's AWACS, direct",
         [](RadarFrame& f) {
             f.Put(901, 1, 2, {0, 0, 20000}, 3);
             f.radar.AddAWACS(MakeID(3, 901), 2.0f, 5000, 500, 500);
         },
         {0, 0, 22000}, MakeID(3, 901)},
        {"other node's AWACS blocked",
         [](RadarFrame& f) {
             f.Put(901, 1, 2, {0, 0, 20000}, 3);
             f.radar.AddAWACS(MakeID(3, 901), 2.0f, 5000, 500, 500);
             // Halfway between the AWACS and the ship, so it cuts their line and not merely the
             // player's.
             f.Occluder(900, {0, 0, 21000});
         },
         {0, 0, 22000}, 0},
        {"other node's AWACS relays",
         [](RadarFrame& f) {
             f.Put(901, 1, 2, {0, 0, 9000}, 3);
             // The ship is 10000 m away, too far for this entry's own range of 2000. It is passed
             // on to the second AWACS, 7000 m off and within reach, which sees the ship at 3000 m.
             f.radar.AddAWACS(MakeID(3, 901), 1e8f, 2000, 500, 500);
             f.Put(902, 1, 2, {0, 0, 16000}, 4);
             f.radar.AddAWACS(MakeID(4, 902), 2.0f, 5000, 500, 500);
         },
         {0, 0, 19000}, MakeID(4, 902)},
        {"relay out of the AWACS's reach",
         [](RadarFrame& f) {
             f.Put(901, 1, 2, {0, 0, 9000}, 3);
             f.radar.AddAWACS(MakeID(3, 901), 1e8f, 2000, 500, 500);
             // The gap is now 11000 m, and 1.21e8 exceeds the 1e8 of reach, so the second AWACS is
             // never consulted although it is near the ship.
             f.Put(902, 1, 2, {0, 0, 20000}, 4);
             f.radar.AddAWACS(MakeID(4, 902), 2.0f, 5000, 500, 500);
         },
         {0, 0, 23000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the sighted lists too. Each row reuses the same ship id, which would otherwise
        // still be listed from the row before.
        radar.ClearAWACS(true);
        engine.Clear();
        engine.SetNodeID(kOwnNode);  // the clear forgets it
        c.setup(*this);
        BlipObject* ship = PlayerShip(1, c.ship);
        ship->sighter = 0;
        radar.UpdateSighting(ship);
        EXPECT_EQ(uint32_t(ship->sighter), c.sighter);
        EXPECT_EQ(ship->GetRefCount(), 1);  // the engine's: every hold released
        // Skipped for 0, since indexing the map would only create an empty list under that key.
        if (c.sighter) {
            EXPECT_EQ(radar.m_sightedBy[c.sighter], (std::list<uint32_t>{ship->GetID()}));
        }
    }
}

TEST_F(RadarFrame, AnAwacsShipKeepsItsSighterAndSightedByMovesBetweenLists)
{
    BlipObject* awacs = PlayerShip(1, {0, 0, 90000});
    // An arbitrary marker. It must survive, because a ship with an AWACS entry of its own is left
    // out of the sighting update, whatever its distance.
    awacs->sighter = 1234;
    radar.AddAWACS(awacs->GetID(), 2.0f, 5000, 500, 500);
    radar.UpdateSighting(awacs);
    EXPECT_EQ(awacs->sighter, 1234);

    BlipObject* ship = PlayerShip(2, {0, 0, 10});
    ship->sighter = 0;
    radar.SetSightedBy(ship->GetID(), 5);
    radar.SetSightedBy(ship->GetID(), 5);  // unchanged: nothing
    // The second call with the same sighter returns without sending the command again.
    EXPECT_EQ(ship->sighterWrites, 1);
    radar.SetSightedBy(ship->GetID(), 6);
    // Indexing a missing key also yields an empty list, so this holds whether the emptied list is
    // kept or erased.
    EXPECT_TRUE(radar.m_sightedBy[5].empty());
    EXPECT_EQ(radar.m_sightedBy[6], (std::list<uint32_t>{ship->GetID()}));
    // Sighter 0 takes the ship off its list and stores the 0 in the ship itself.
    radar.SetSightedBy(ship->GetID(), 0);
    EXPECT_TRUE(radar.m_sightedBy[6].empty());
    EXPECT_EQ(ship->sighter, 0);
}

TEST_F(RadarFrame, RemovingAndClearingAwacsEntries)
{
    const uint32_t ownAwacs = MakeID(kOwnNode, 4);
    const uint32_t otherAwacs = MakeID(3, 4);
    BlipObject* byOwn = PlayerShip(1, {0, 0, 10});
    BlipObject* byOther = PlayerShip(2, {0, 0, 20});
    BlipObject* byAbsent = PlayerShip(3, {0, 0, 30});
    // The ships must not already hold the ids assigned next, or SetSightedBy would take them as
    // unchanged and list nothing.
    byOwn->sighter = byOther->sighter = byAbsent->sighter = 0;
    radar.SetSightedBy(byOwn->GetID(), ownAwacs);
    radar.SetSightedBy(byOther->GetID(), otherAwacs);
    radar.SetSightedBy(byAbsent->GetID(), MakeID(5, 5));

    // An id that is not in the AWACS map still loses its sighted ships.
    radar.RemoveAWACS(MakeID(5, 5));
    EXPECT_EQ(byAbsent->sighter, 0);
    EXPECT_EQ(radar.m_sightedBy.count(MakeID(5, 5)), 0u);

    radar.AddAWACS(otherAwacs, 2, 3, 4, 5);
    // With true the two maps are emptied without a word to the ships, which keep their sighters.
    radar.ClearAWACS(true);
    EXPECT_TRUE(radar.m_awacs.empty());
    EXPECT_TRUE(radar.m_sightedBy.empty());
    EXPECT_EQ(uint32_t(byOther->sighter), otherAwacs);  // untouched

    // Needed after the silent clear: the ship still holds this sighter, so setting it directly
    // would count as unchanged and leave the ship unlisted. Going through 0 puts it back on the
    // list.
    radar.SetSightedBy(byOther->GetID(), 0);
    radar.SetSightedBy(byOther->GetID(), otherAwacs);
    // With false the listed ship is told as well, and loses its sighter.
    radar.ClearAWACS(false);
    EXPECT_TRUE(radar.m_sightedBy.empty());
    EXPECT_EQ(byOther->sighter, 0);
    EXPECT_EQ(uint32_t(byOwn->sighter), ownAwacs);  // sighted from the own node: kept
}

// ---- the target grace ----

TEST_F(RadarFrame, ALostTargetIsReselectedWithinTheGrace)
{
    // The step is a global, so its value is put back at the end for the tests that follow.
    const int64_t savedStep = g_fixedtimestep;
    g_fixedtimestep = 64;
    g_simulatedtime = 100000;
    GameClock clock(50000);
    // The radar keeps a pointer to this local clock, so it has to be withdrawn before the function
    // returns.
    radar.SetGameClock(&clock);

    // At 20000 m the ship is far outside the base range, so no sighting check can give it a
    // sighter behind the test's back.
    BlipObject* ship = PlayerShip(1, {0, 0, 20000});
    radar.SetTarget(ship->GetID());
    ASSERT_EQ(radar.GetTarget(), ship->GetID());
    // A baseline, so that only the events from losing and regaining the target are counted.
    const int changes = EventCount();

    ship->sighter = 0;
    g_simulatedtime += 2500;
    radar.Update(0.001f);  // lost: the grace starts
    EXPECT_EQ(radar.GetTarget(), 0u);
    EXPECT_EQ(radar.GetPreviousTarget(), ship->GetID());
    EXPECT_EQ(EventCount(), changes + 1);
    radar.Update(0.5f);  // still lost
    EXPECT_EQ(radar.GetTarget(), 0u);
    // The grace starts at 2 seconds in the frame that loses the target, and this frame takes off
    // the first 0.5.
    EXPECT_FLOAT_EQ(radar.m_targetGrace, 1.5f);

    ship->sighter = int32_t(MakeID(kOwnNode, 0));
    radar.Update(0.5f);
    // Being sighted again within the grace is enough; no new SetTarget call is made.
    EXPECT_EQ(radar.GetTarget(), ship->GetID());
    EXPECT_EQ(EventCount(), changes + 2);

    // Lost again; once the grace runs out the previous target is forgotten.
    ship->sighter = 0;
    g_simulatedtime += 2500;
    radar.Update(0.001f);
    EXPECT_EQ(radar.GetTarget(), 0u);
    // Five frames of 0.5 make 2.5 seconds, more than the grace of 2.
    for (int i = 0; i < 5; ++i) radar.Update(0.5f);
    EXPECT_EQ(radar.GetPreviousTarget(), 0u);
    ship->sighter = int32_t(MakeID(kOwnNode, 0));
    radar.Update(0.5f);
    // The ship is visible again, but there is no previous target left to return to.
    EXPECT_EQ(radar.GetTarget(), 0u);

    radar.SetGameClock(nullptr);
    g_fixedtimestep = savedStep;
}

// ---- the player's ship ----

TEST_F(RadarFrame, ThePlayersShipIsTheControlledShipItemsObject)
{
    EXPECT_EQ(GetRadarPlayerShip(), nullptr);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Without a ship the given position is used as it stands and the velocity is zero.
    radar.SetViewpoint({1, 2, 3}, identity);
    EXPECT_FLOAT_EQ(radar.GetViewerPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(LengthSquared(radar.GetViewerVelocity()), 0.0f);

    // A controlled item that is not a ship gives no ship either.
    auto* notShip = new ShipItem(1, ParameterTable());
    // The class type stored in the item decides, not its C++ type, so even a ShipItem can be
    // refused.
    notShip->m_classType = 0;
    SetControlledShip(ItemRef::New(notShip).Detach());
    EXPECT_EQ(GetRadarPlayerShip(), nullptr);

    BlipObject* ship = PlayerShip(9, {0, 0, 700}, kOwnNode);
    ship->type = 0x8000 | 1;
    ship->velocity = {0, 0, 40};
    auto* item = new ShipItem(1, ParameterTable());
    item->m_classType = kItemClassShip;
    ship->AddRef();  // the item's reference
    item->m_ship = ship;
    SetControlledShip(ItemRef::New(item).Detach());
    EXPECT_EQ(GetRadarPlayerShip(), ship);
    radar.SetViewpoint({1, 2, 3}, identity);
    // The ship's position wins over the one passed in: 700 instead of 3.
    EXPECT_FLOAT_EQ(radar.GetViewerPosition().z, 700.0f);
    EXPECT_FLOAT_EQ(radar.m_viewerPosition.z, 700.0f);
    EXPECT_FLOAT_EQ(radar.GetViewerVelocity().z, 40.0f);

    // Hidden radar with a ship: classification still runs (the own ship sights itself), no
    // blips are kept.
    ship->sighter = 0;
    radar.Update(0.001f);
    EXPECT_EQ(uint32_t(ship->sighter), ship->GetID());
    EXPECT_EQ(radar.GetBlipCount(), 0);
    // With no ship the hidden radar leaves 0 here; -1 shows that the search ran and found nothing.
    EXPECT_FLOAT_EQ(radar.m_nearestDistance, -1.0f);
}
