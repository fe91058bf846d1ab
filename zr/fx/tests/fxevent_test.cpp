// Effect events and the manager's caches: the emitters an event owns, quality shut-off and
// resumption, finished events, shared groups with separate emitters, posting, the cache keys
// of unnamed items, preloading and clearing; effect tags of mesh nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zr/fx/fxcontinuous.h"
#include "zr/fx/fxemitters.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/tests/fxtestutil.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshobject.h"
// (The supervisor tests' helpers; this test loads no plug-ins.)
#ifndef KR_TEST_PLUGIN_DIR
#define KR_TEST_PLUGIN_DIR ""
#endif
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {
// Effects defined in the text below are started as events, stepped by hand and judged by the
// particles that reach the shared "Sink" group. An event looks its effect up by name, gets its own
// emitter for each emitter item from the manager and drives them in Animate until they are done.
// The manager caches one prototype per item, and the particle groups, so events have separate
// emitters but feed the same group. The mesh tests start events from text tags on nodes instead.
// The last test swaps the global database for the sample one and must put it back.
const char kDefinitions[] =
    "FXMat \"Glow\" { Blend = \"oneone\" ; }\n"
    "FXPGroupSprite \"Sink\" { Material = \"Glow\" ; FinalTime = \"1000\" ; }\n"
    "Effect \"Fountain\" {\n"
    "  FXEmitterExplosion { PGroup = \"Sink\" ; PPS = \"10\" ; Duration = \"-1\" ; Scale = \"2\" ; MinSpeed = \"1\" ; }\n"
    "  FXMat { QualityShutoff = \"2\" ; }\n"
    "}\n"
    "Effect \"MaterialOnly\" { FXMat { Texture = \"x.png\" ; } }\n"
    "Effect \"Short\" { FXEmitterExplosion { PGroup = \"Sink\" ; PPS = \"2\" ; } }\n"
    "Effect \"Boom\" {\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; } FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; } FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; } FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; } FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; } FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "  FXEmitterPlanar { PGroup = \"Sink\" ; }\n"
    "}\n"
    "Effect \"Boom1\" { FXEmitterExplosion { PGroup = \"Sink\" ; } }\n"
    "Effect \"Nested\" { FXEmitterEvent { EventName = \"Short\" ; Scale = \"3\" ; } }\n"
    "Effect \"Exhaust1\" { FXEmitterExplosion { PGroup = \"Sink\" ; PPS = \"4\" ; Duration = \"-1\" ; } }\n"
    "Effect \"Glint\" { FXEmitterExplosion { PGroup = \"Sink\" ; PPS = \"4\" ; Duration = \"-1\" ; } }\n"
    "FXEmitterExplosion \"NamedSpark\" { PGroup = \"Sink\" ; }\n";

class EventTest : public FXTest {
protected:
    const char* Definitions() const override { return kDefinitions; }
    // The total over all events of the test, because they feed one group.
    int Sunk() { return static_cast<FXSpriteParticles*>(manager->GetParticleGroup(Item("Sink")))->GetCount(); }
};

// A mesh object whose mesh has nodes (name, flags word, tag).
struct TaggedMesh {
    struct Node {
        const char* name;
        // Goes into the node's type field as it is. A node with 1 here starts no effect even with
        // a valid tag.
        int flags;
        const char* tag;  // null: no tag
    };
    // Builds the mesh by hand: each node gets its own copies of name and tag, and the same
    // position (1, 2, 3), which the tests look for in the attached events.
    explicit TaggedMesh(std::initializer_list<Node> nodes)
    {
        mesh = new ZRMesh;
        mesh->m_nodes = new std::vector<ZRMeshNode>;
        for (const Node& n : nodes) {
            ZRMeshNode node;
            node.name = ZRstrdup(n.name);
            node.position = gvector(1, 2, 3);
            node.type = n.flags;
            if (n.tag) {
                // The size includes the closing null, so "Type=4" takes 7 bytes and the tag can be
                // read as a C string.
                node.extrabytes = uint32_t(std::strlen(n.tag) + 1);
                node.extra = ZRmalloc(node.extrabytes);
                std::memcpy(node.extra, n.tag, node.extrabytes);
            }
            mesh->m_nodes->push_back(node);
        }
        object = std::make_unique<ZRMeshObject>(mesh, nullptr, nullptr);
        // The object keeps the creator's reference and gives it back when it goes.
    }
    // Walks the object's child list in its order, which the tests use as node order. The cast is
    // unchecked, so the object may have no children but effect events.
    std::vector<FXEvent*> Events() const
    {
        std::vector<FXEvent*> out;
        for (ZR3DObject* c = object->firstchild; c; c = c->nextsibling)
            out.push_back(static_cast<FXEvent*>(c));
        return out;
    }
    // Not to be deleted by the test, since the object gives the reference back.
    ZRMesh* mesh;
    std::unique_ptr<ZRMeshObject> object;
};
}  // namespace

TEST_F(EventTest, QualityShutsTheEventOffAndOnAgain)
{
    FXEvent e("Fountain", 1, 0);
    ASSERT_EQ(e.emitters.size(), 1u);
    // The cutoff comes from the effect's FXMat item, not from the emitter. A quality equal to it
    // already shuts the event off: 2 stops it, 3 lets it run.
    EXPECT_EQ(e.qualitycutoff, 2);
    EXPECT_FLOAT_EQ(e.emitters[0]->scale, 2);  // event scale × the item's
    e.Animate(0.25f);
    const int before = Sunk();
    EXPECT_GT(before, 0);
    quality = 2;
    e.Animate(0.25f);
    EXPECT_EQ(e.shutoff, 1);
    EXPECT_EQ(e.emitters[0]->state, -1);
    EXPECT_FLOAT_EQ(e.emitters[0]->intensity, 0);
    e.Animate(0.25f);
    EXPECT_EQ(Sunk(), before);
    // A shut-off event must not count as finished, or it could not resume when the quality rises.
    EXPECT_EQ(e.finished, 0);
    quality = 3;
    e.Animate(0.25f);
    EXPECT_EQ(e.shutoff, 0);
    EXPECT_EQ(e.emitters[0]->state, 1);
    EXPECT_FLOAT_EQ(e.emitters[0]->intensity, 1);
    EXPECT_GT(Sunk(), before);
}

TEST_F(EventTest, EventsWithoutEmittersFinish)
{
    FXEvent unknown("NoSuchEffect", 1, 0);
    // An unknown name finishes the event in the constructor. A known effect without emitters, as
    // below, finishes only at its first Animate.
    EXPECT_EQ(unknown.finished, 1);
    FXEvent material("MaterialOnly", 1, 0);
    EXPECT_EQ(material.finished, 0);
    EXPECT_TRUE(material.emitters.empty());
    material.Animate(0.1f);
    EXPECT_EQ(material.finished, 1);
    // A burst emitter returns 1 on the call that emits and 0 on the next, so the event finishes on
    // the second frame.
    FXEvent shot("Short", 1, 0);
    shot.Animate(0.1f);
    EXPECT_EQ(shot.finished, 0);
    shot.Animate(0.1f);
    EXPECT_EQ(shot.finished, 1);
    EXPECT_EQ(Sunk(), 2);
}

TEST_F(EventTest, EventsShareGroupsButNotEmitters)
{
    FXEvent a("Fountain", 1, 0), b("Fountain", 1, 0);
    ASSERT_EQ(a.emitters.size(), 1u);
    EXPECT_NE(a.emitters[0], b.emitters[0]);
    auto* pa = static_cast<FXParticleEmitter*>(a.emitters[0]);
    auto* pb = static_cast<FXParticleEmitter*>(b.emitters[0]);
    ASSERT_EQ(pa->groups.size(), 1u);
    EXPECT_EQ(pa->groups[0], pb->groups[0]);
    a.position = gvector(0, 0, 0);
    b.position = gvector(100, 0, 0);
    a.Animate(0.25f);
    b.Animate(0.25f);
    // Each event adds three particles for 0.25 seconds at 10 a second, and the common group shows
    // the sum of both.
    EXPECT_EQ(Sunk(), 6);
    // Clone hands over a new event that the caller must delete. It has its own emitters but keeps
    // the quality cutoff.
    std::unique_ptr<FXEvent> c(static_cast<FXEvent*>(a.Clone()));
    ASSERT_EQ(c->emitters.size(), 1u);
    EXPECT_NE(c->emitters[0], a.emitters[0]);
    EXPECT_EQ(c->qualitycutoff, 2);
}

TEST_F(EventTest, UnpostAndPostLeaveTheEmittersRunning)
{
    FXEvent e("Fountain", 1, 0);
    e.Post(0);
    e.Unpost(0);
    // Leaving the scene switches the emitters off with state -1, so posting again has to set them
    // back to 1. Otherwise the event would return silent.
    EXPECT_EQ(e.emitters[0]->state, -1);
    e.Post(0);
    EXPECT_EQ(e.emitters[0]->state, 1);
    EXPECT_EQ(e.state, 1);
    // The event lives on the stack, so it is taken out of the scene before it goes.
    e.Unpost(0);
}

TEST_F(EventTest, ParentVelocityReachesEmittersThatWantIt)
{
    ZR3DObject ship;
    ship.velocity = gvector(5, 0, 0);
    // Made with new and handed to the ship as a child; the test doesn't delete it.
    auto* e = new FXEvent("Nested", 1, 0);
    ship.AddChild(e);
    auto* nested = static_cast<FXEventEmitter*>(e->emitters[0]);
    ASSERT_NE(nested->child, nullptr);
    // The outer event's scale of 1 times the item's 3.
    EXPECT_FLOAT_EQ(nested->child->effectscale, 3);
    e->Animate(0.1f);
    EXPECT_EQ(e->finished, 0);
    EXPECT_EQ(Sunk(), 2);
    // The end travels upwards within one frame: the inner burst is done, so the nested event
    // finishes, its emitter returns 0 and the outer event finishes too.
    e->Animate(0.1f);
    EXPECT_EQ(e->finished, 1);  // the nested event is done
}

TEST_F(EventTest, UnnamedItemsOfDifferentEffectsNeverShareAPrototype)
{
    // The eleventh item of Boom and the first of Boom1 once shared the key "Boom10".
    std::unique_ptr<FXEmitter> boom(manager->GetEffectEmitter(db.FindEffect("Boom"), 10));
    std::unique_ptr<FXEmitter> boom1(manager->GetEffectEmitter(db.FindEffect("Boom1"), 0));
    ASSERT_NE(boom, nullptr);
    ASSERT_NE(boom1, nullptr);
    EXPECT_NE(dynamic_cast<FXPlanarEmitter*>(boom.get()), nullptr);
    EXPECT_NE(dynamic_cast<FXParticleEmitter*>(boom1.get()), nullptr);
    // Named items keep their names; every call gives a new clone of one prototype.
    std::unique_ptr<FXEmitter> n1(manager->GetEmitter(Item("NamedSpark")));
    std::unique_ptr<FXEmitter> n2(manager->GetEmitter(Item("NamedSpark")));
    EXPECT_NE(n1, n2);
    // One prototype each for Boom's item, Boom1's item and NamedSpark. The clones handed out are
    // not counted.
    EXPECT_EQ(manager->GetEmitterCount(), 3u);
    // The effect exists, but its item 0 is a material, which makes no emitter.
    EXPECT_EQ(manager->GetEffectEmitter(db.FindEffect("MaterialOnly"), 0), nullptr);
}

TEST_F(EventTest, PreloadMakesEveryNamedItemAndClearEmptiesTheCaches)
{
    // A group in use before the preload stays the same object (its users keep it).
    FXEvent running("Fountain", 1, 0);
    FXParticleGroup* sink = manager->GetParticleGroup(Item("Sink"));
    manager->PreloadAll();
    // Preloading must reuse cached groups. If it replaced this one, the running event would go on
    // feeding the old group and the count below would miss its particles.
    EXPECT_EQ(manager->GetParticleGroup(Item("Sink")), sink);
    running.Animate(0.25f);
    EXPECT_EQ(Sunk(), 3);
    EXPECT_EQ(manager->GetGroupCount(), 1u);
    // The preload covers named items only. The unnamed emitters of the other effects get a
    // prototype when an event first asks for them.
    EXPECT_EQ(manager->GetEmitterCount(), 2u);  // the fountain's item and NamedSpark
    EXPECT_EQ(manager->GetMaterialCount(), 1u);
    manager->Clear();
    EXPECT_EQ(manager->GetGroupCount(), 0u);
    EXPECT_EQ(manager->GetEmitterCount(), 0u);
    EXPECT_EQ(manager->GetMaterialCount(), 0u);
}

TEST_F(EventTest, MeshNodeTagsStartTheirEffects)
{
    // Set up before the attachment, so that it catches the messages logged there.
    CaptureLog log;
    TaggedMesh m({
        {"Exhaust1", 0, "Type = 4; Scale = 2"},
        {"Offsets", 0, "Type = 4; Effect = Glint; TimeOffset = 1; TimeOffset = 0.5"},
        {"Tight", 0, "Type=4"},
        {"Untyped", 0, "Effect = Glow"},
        {"Other", 0, "Type = 7; Effect = Glint"},
        {"Lines", 0, "Colour red;\nType\t=\t4;\r\nEffect = Glint"},
        {"Flagged", 1, "Type = 4; Effect = Glint"},
        {"Numbered", 0, "4 Type = 4"},
        {"Bare", 0, nullptr},
        {"Missing", 0, "Type = 4; Effect = NoSuchEffect"},
    });
    AttachMeshNodeEffects(m.object.get());
    const std::vector<FXEvent*> events = m.Events();
    // Four of the ten nodes start an event: Exhaust1, Offsets, Lines and Missing. The unknown
    // effect counts too, as it still gets a child.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->emitters.size(), 1u);  // the node's name is the effect
    EXPECT_FLOAT_EQ(events[0]->effectscale, 2);
    EXPECT_FLOAT_EQ(events[0]->timeoffset, 0);
    EXPECT_FLOAT_EQ(events[0]->position.y, 2);
    // Repeated keys add up here: 1 + 0.5.
    EXPECT_FLOAT_EQ(events[1]->timeoffset, 1.5f);
    EXPECT_FLOAT_EQ(events[1]->effectscale, 1);
    EXPECT_EQ(events[2]->emitters.size(), 1u);  // tabs and line ends split words too
    EXPECT_EQ(events[3]->finished, 1);           // an unknown effect: a finished child
    // Words are split at white space, so "Type=4" is a single word and no type is found in it.
    EXPECT_TRUE(log.Has("Error: Unspecified Type in Tight: Type=4"));
    EXPECT_TRUE(log.Has("Error: Unspecified Type in Untyped: Effect = Glow"));
    // A type other than 4 is a valid tag meant for something else: no event and no message.
    EXPECT_EQ(log.Count("Error: Unspecified Type in Other: Type = 7; Effect = Glint"), 0);
    // The children move with the object and feed the shared group.
    m.object->Animate(0.25f);
    EXPECT_GT(Sunk(), 0);
    // A null object must be accepted; the test passes by getting through the call.
    AttachMeshNodeEffects(nullptr);
}

// The shipped sample effects, as the data script writes them, make real emitters and groups.
TEST_F(EventTest, TheSampleEffectsPlay)
{
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char tmpl[] = "/tmp/fxevent_sample_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The script takes its folders from the variables src, root and out. Source and output are
    // both the temporary folder, so the source tree isn't written to.
    const std::string command = "src='" + dir + "' root='" KR_SOURCE_DIR "' out='" + dir +
                                "' bash -c '. \"$root/data/parts/20-effects.sh\"' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot run the sample data script";
    // Declared before the events, so it is destroyed after them.
    FXInfoDatabase sample;
    for (const char* f : {"dat/effects.dat", "dat/effects.dds.dat", "dat/materials.dat", "dat/effectcomponents.dat"})
        ASSERT_EQ(sample.Load((dir + "/" + f).c_str()), 1) << f;
    // The files can go now, since the database has been loaded.
    std::system(("rm -rf '" + dir + "'").c_str());
    // Cached prototypes and groups come from the other database, so they are dropped before the
    // switch.
    manager->Clear();
    g_fxInfoDatabase = &sample;

    FXEvent fountain("SampleFountain", 1, 0);
    ASSERT_EQ(fountain.emitters.size(), 1u);
    auto* spray = dynamic_cast<FXParticleEmitter*>(fountain.emitters[0]);
    ASSERT_NE(spray, nullptr);
    ASSERT_EQ(spray->groups.size(), 1u);
    auto* sparks = static_cast<FXSpriteParticles*>(spray->groups[0]);
    EXPECT_NE(sparks->material, nullptr);
    EXPECT_FLOAT_EQ(sparks->finaltime, 1.6f);
    fountain.Animate(0.25f);
    EXPECT_GT(sparks->GetCount(), 10);

    FXEvent burst("SampleExplosion", 1, 0);
    EXPECT_EQ(burst.emitters.size(), 2u);
    // The missiles' trail and the laser bolt's streak.
    for (const char* name : {"SampleTrail", "SampleBolt"}) {
        SCOPED_TRACE(name);
        FXEvent trail(name, 1, 0);
        ASSERT_EQ(trail.emitters.size(), 1u);
        auto* tail = dynamic_cast<FXTrailEmitter*>(trail.emitters[0]);
        ASSERT_NE(tail, nullptr);
        ASSERT_NE(tail->line, nullptr);
        EXPECT_NE(tail->material, nullptr);
    }
    FXEvent glints("SampleGlints", 1, 0);
    EXPECT_EQ(glints.qualitycutoff, 2);
    FXEvent shock("SampleShockwave", 1, 0);
    ASSERT_EQ(shock.emitters.size(), 2u);
    auto* nested = dynamic_cast<FXEventEmitter*>(shock.emitters[1]);
    // The second emitter is itself an event, with two emitters of its own.
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->child, nullptr);
    EXPECT_EQ(nested->child->emitters.size(), 2u);

    // The sample shuttle's engine node tag: one exhaust event of a trail, one flare and a beam,
    // whose flare emitter keeps one flare object, posted, over the frames.
    {
        // The inner block ends the ship, and with it the attached events, before the trail lines
        // and caches are cleared below.
        TaggedMesh ship({{"EngineNode", 0, "Type = 4; Effect = SampleExhaust"}});
        AttachMeshNodeEffects(ship.object.get());
        const std::vector<FXEvent*> events = ship.Events();
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0]->finished, 0);
        int trails = 0, beams = 0;
        std::vector<FXContinuousFlareEmitter*> flares;
        for (FXEmitter* e : events[0]->emitters) {
            // A comparison adds 0 or 1, so this counts the emitters of each kind whatever their
            // order in the effect.
            trails += dynamic_cast<FXContinuousTrailEmitter*>(e) != nullptr;
            beams += dynamic_cast<FXContinuousTexLineEmitter*>(e) != nullptr;
            if (auto* f = dynamic_cast<FXContinuousFlareEmitter*>(e))
                flares.push_back(f);
        }
        EXPECT_EQ(trails, 1);
        EXPECT_EQ(beams, 1);
        ASSERT_EQ(flares.size(), 1u);
        FlareObj* flare = flares[0]->object;
        ASSERT_NE(flare, nullptr);
        for (int i = 0; i < 3; i++)
            ship.object->Animate(0.1f);
        // The same pointer after three frames shows that the emitter moves its flare along instead
        // of making a new one each time.
        EXPECT_EQ(flares[0]->object, flare);
        EXPECT_EQ(flares[0]->posted, 1);
    }

    // Lines outlive their emitters, so those of the trail events above are still registered and
    // have to be removed here.
    DestroyAllTrailLines();
    manager->Clear();
    // The global points at a local database until now; later code must not find it after this
    // function returns.
    g_fxInfoDatabase = &db;
}
