// The four sounds of a game object, heard through the supervisor's list of 3D sound objects
// with the pull test sound driver: the begin sound's age limit, the loop that follows the
// body, the end sound, the collision sound's half-second cooldown and a re-definition of the
// loop while objects are in the world.
#include "oeobjects/stdsndobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/classregistry.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

using Strings = std::vector<std::string>;

// The fixture gives each test a supervisor with a running mixer, named sounds and its own object
// engine. Tests build a prototype, clone instances from it, put them in the world themselves and
// then read the global list of 3D sound objects. That list outlives a single case, so a test that
// loops over cases has to empty it before the next one.
class StdSndObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.AddPlugin("pullsound");
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        ASSERT_EQ(m_sup->StartSoundMixer(), 1);
        std::vector<int16_t> s(44100, 1000);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any DefineSound names it. 44100 samples of two bytes make 88200 bytes.
        std::ofstream(m_dir.Path() / "s.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
        for (const char* name : {"begin", "end", "bump"})
            m_sup->DefineSound(name, "s.raw", 1, kSnd16Bit, 0, 44100, 3000);
        // The loops share the one-shots' sample file and differ only by kSndLoops and their names,
        // so a listed name tells which slot played.
        for (const char* name : {"hum", "drone"})
            m_sup->DefineSound(name, "s.raw", 1, kSnd16Bit | kSndLoops, 0, 44100, 3000);
        const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m_sup->SetListener(gvector(0, 0, 0), gvector(0, 0, 0), rows);
        // The engine is registered globally but is a member of the fixture, so TearDown has to
        // clear the pointer before the fixture goes.
        SetObjectEngine(&engine);
        engine.SetStep(32);
        engine.SetTime(10000);
    }
    void TearDown() override
    {
        // Every object leaves the world before the first reference is dropped; the reference in
        // m_held keeps each pointer usable through its removal.
        for (StdSndObject* o : m_held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        for (StdSndObject* o : m_held) o->Release();
        m_held.clear();
        SetObjectEngine(nullptr);
        // The one-shots still listed leave with their voices.
        for (int i = 0; i < 4 && Get3DSoundObjectCount(); ++i) {
            // Stopping a sound does not shorten the list; the update after it drops the stopped
            // entries. The outer loop is bounded, so an entry that stays cannot hang the teardown.
            for (size_t k = 0; k < Get3DSoundObjectCount(); ++k) StopSound(Get3DSoundObject(k)->m_sound);
            Update3DSoundObjects(0);
        }
        m_sup->ShutdownSound();
        m_sup->FreeSoundSamples();
        // Reset by hand because reverse member order would destroy the supervisor only after the
        // engine and the tables.
        m_sup.reset();
    }

    // A prototype of the keys, filed under the type like a factory's.
    StdSndObject* Prototype(const std::vector<std::pair<const char*, const char*>>& keys, uint32_t type = 40)
    {
        auto table = std::make_unique<ParameterTable>();
        for (const auto& [k, v] : keys) table->SetParameter(k, v);
        auto* obj = new StdSndObject(table.get());
        obj->AddRef();
        obj->type = type;
        obj->FileLive();
        // Moving the unique_ptr leaves the table at the same address, so the sound names the
        // object took from it stay valid.
        m_tables.push_back(std::move(table));
        m_held.push_back(obj);
        return obj;
    }
    // The instance is not added to the world here, so a test can still change its node or state
    // time before AddToWorld reads them.
    StdSndObject* Instance(StdSndObject* proto, const gvector& at, const gvector& velocity = gvector())
    {
        auto* obj = static_cast<StdSndObject*>(proto->Clone());
        obj->AddRef();
        m_held.push_back(obj);
        uint32_t id = 0;
        engine.AssignObjectID(id);
        obj->SetID(id);
        obj->position = at;
        obj->velocity = velocity;
        obj->time = engine.GetTime();
        return obj;
    }
    // The names of the listed sound objects, in list order.
    static Strings Listed()
    {
        Strings out;
        for (size_t i = 0; i < Get3DSoundObjectCount(); ++i) {
            ZR3DSoundObject* o = Get3DSoundObject(i);
            // An entry without a sound, voice or name becomes "?", which keeps its place in the
            // list and makes a comparison fail instead of crashing.
            const void* name = o->m_sound && o->m_sound->voice ? o->m_sound->voice->GetData(kSndDataName) : nullptr;
            out.push_back(name ? static_cast<const char*>(name) : "?");
        }
        return out;
    }
    // New sounds go to the end of the list, so this is the latest one. It needs at least one
    // entry, as a count of 0 gives no valid index.
    static ZR3DSoundObject* Last() { return Get3DSoundObject(Get3DSoundObjectCount() - 1); }
    static void Collide(StdSndObject* o, const gvector& at)
    {
        gvector impact, second, normal(0, 1, 0), point = at;
        o->OnCollision(nullptr, impact, second, normal, point);
    }

    TempWorkDir m_dir;
    std::unique_ptr<ZRSupervisor> m_sup;
    ObjectEngine engine;
    // Owns the tables the objects' sound names point into; TearDown releases the objects while
    // these still exist.
    std::vector<std::unique_ptr<ParameterTable>> m_tables;
    std::vector<StdSndObject*> m_held;
};

const std::vector<std::pair<const char*, const char*>> kAllSounds = {
    {"SoundBegin", "begin"}, {"SoundLoop", "hum"}, {"SoundEnd", "end"}, {"SoundCollision", "bump"}};

}  // namespace

TEST_F(StdSndObjectTest, TheNamesPointIntoTheDefinitionAndCopiesShareThem)
{
    StdSndObject* proto = Prototype(kAllSounds);
    // Both sides are char pointers, so this compares addresses and not text: the name is not
    // copied out of the table.
    EXPECT_EQ(proto->beginSound, m_tables.back()->GetParameter("SoundBegin"));
    StdSndObject* copy = Instance(proto, gvector(1, 0, 0));
    EXPECT_EQ(copy->loopSound, proto->loopSound);
    EXPECT_EQ(copy->collisionSound, proto->collisionSound);
    EXPECT_EQ(copy->GetLoopSound(), nullptr);
    EXPECT_EQ(copy->GetCollisionCooldown(), 0.0f);
}

TEST_F(StdSndObjectTest, TheBeginSoundOnlyForAFreshStateAndTheLoopAlways)
{
    struct Case {
        int32_t age;  // engine time minus state time
        bool begin;
    };
    // The limit of 400 is exclusive. At engine time 10000 a state of 9601 still begins and one of
    // 9600 does not; age -5000 is a state of 15000, ahead of the engine, and counts as fresh.
    const Case cases[] = {{0, true}, {399, true}, {400, false}, {-5000, true}};
    StdSndObject* proto = Prototype(kAllSounds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        StdSndObject* o = Instance(proto, gvector(5, 0, 0), gvector(0, 0, 3));
        // Another node's object enters with the time of the state it was received with (a
        // local one is stamped with the engine time).
        o->nodeid = static_cast<uint16_t>(engine.GetNodeID() + 1);
        o->time = engine.GetTime() - c.age;
        o->AddToWorld(false);
        const Strings expected = c.begin ? Strings{"begin", "hum"} : Strings{"hum"};
        EXPECT_EQ(Listed(), expected);
        ZR3DSoundObject* loop = o->GetLoopSound();
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop, Last());
        EXPECT_EQ(loop->position, gvector(5, 0, 0));
        EXPECT_EQ(loop->velocity, gvector(0, 0, 3));
        EXPECT_EQ(loop->flags & 3u, 1u);  // moving, not rotating
        // The loop is stamped with the engine time and not the state's: at age 399 it reads 10000,
        // not 9601.
        EXPECT_EQ(loop->lastupdate, engine.GetTime());
        if (c.begin) {
            ZR3DSoundObject* begin = Get3DSoundObject(0);
            EXPECT_EQ(begin->position, gvector(5, 0, 0));
            EXPECT_EQ(begin->velocity, gvector(0, 0, 3));
            EXPECT_EQ(begin->m_refcount, 1);  // only the list holds it
        }

        // Leaving: the loop stops and leaves the list, the end sound starts where the object
        // is, without motion.
        o->position = gvector(6, 0, 0);
        // The object was moved from x 5 to 6 without a tick, so an end sound at 6 proves that the
        // position is read on removal and not taken from the loop.
        engine.RemoveObject(o->GetID(), false);
        EXPECT_EQ(o->GetLoopSound(), nullptr);
        const Strings after = c.begin ? Strings{"begin", "end"} : Strings{"end"};
        EXPECT_EQ(Listed(), after);
        EXPECT_EQ(Last()->position, gvector(6, 0, 0));
        EXPECT_EQ(Last()->velocity, gvector(0, 0, 0));
        EXPECT_EQ(Last()->flags & 3u, 0u);
        for (size_t k = 0; k < Get3DSoundObjectCount(); ++k) StopSound(Get3DSoundObject(k)->m_sound);
        Update3DSoundObjects(0);
        // Fatal, because the next case reads the begin sound at index 0 and expects exact lists.
        ASSERT_EQ(Get3DSoundObjectCount(), 0u);
    }
}

TEST_F(StdSndObjectTest, TheLoopFollowsTheStartOfEachTick)
{
    StdSndObject* o = Instance(Prototype({{"SoundLoop", "hum"}}), gvector(0, 0, 0), gvector(0, 0, 10));
    o->AddToWorld(false);
    ZR3DSoundObject* loop = o->GetLoopSound();
    ASSERT_NE(loop, nullptr);
    engine.SetTime(10032);
    o->UpdateLocal();
    EXPECT_EQ(loop->position, o->prevPosition);
    // Shows that the body did move in this tick; otherwise the loop's match with prevPosition
    // would prove nothing.
    EXPECT_NE(o->position, o->prevPosition);
    EXPECT_EQ(loop->velocity, o->prevVelocity);
    EXPECT_EQ(loop->lastupdate, 10032);
}

TEST_F(StdSndObjectTest, CollisionSoundsAreHalfASecondApartAtLeast)
{
    struct Case {
        int ticks;  // of 32 ms between the two collisions
        size_t sounds;
    };
    // With a cooldown of 0.5 s, 15 ticks are 480 ms and leave 0.02 s, so the second collision is
    // silent; 16 ticks are 512 ms and let it sound.
    const Case cases[] = {{9, 1}, {15, 1}, {16, 2}, {19, 2}};
    StdSndObject* proto = Prototype({{"SoundCollision", "bump"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        StdSndObject* o = Instance(proto, gvector(0, 0, 0));
        o->AddToWorld(false);
        Collide(o, gvector(1, 2, 3));
        ASSERT_EQ(Listed(), Strings{"bump"});
        EXPECT_EQ(Last()->position, gvector(1, 2, 3));
        EXPECT_EQ(o->GetCollisionCooldown(), 0.5f);
        // The engine time is not set between these ticks, so the cooldown has to run down by the
        // step in each UpdateLocal, not by the clock.
        for (int t = 0; t < c.ticks; ++t) o->UpdateLocal();
        Collide(o, gvector(4, 0, 0));
        // The first bump is still listed, since nothing has updated the list since, so the count
        // covers both collisions.
        EXPECT_EQ(Get3DSoundObjectCount(), c.sounds);
        engine.RemoveObject(o->GetID(), false);
        for (size_t k = 0; k < Get3DSoundObjectCount(); ++k) StopSound(Get3DSoundObject(k)->m_sound);
        Update3DSoundObjects(0);
    }
}

TEST_F(StdSndObjectTest, ARedefinedLoopRestartsInEveryObjectInTheWorld)
{
    StdSndObject* proto = Prototype({{"SoundLoop", "hum"}}, 41);
    std::vector<StdSndObject*> objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(Instance(proto, gvector(float(i), 0, 0)));
        objects.back()->AddToWorld(false);
    }
    ASSERT_EQ(Get3DSoundObjectCount(), 10u);

    ParameterTable drone;
    drone.SetParameter("SoundLoop", "drone");
    ReloadObjectsOfType(&drone, 41);
    // Exactly ten entries, not twenty: each old loop left the list when its replacement started.
    EXPECT_EQ(Listed(), Strings(10, "drone"));
    for (StdSndObject* o : objects) {
        EXPECT_STREQ(o->loopSound, "drone");
        ASSERT_NE(o->GetLoopSound(), nullptr);
        EXPECT_EQ(o->GetLoopSound()->position, o->position);
    }
    // The prototype takes the name but plays nothing.
    EXPECT_STREQ(proto->loopSound, "drone");
    EXPECT_EQ(proto->GetLoopSound(), nullptr);

    // Without a loop any more: every loop stops.
    ParameterTable silent;
    // A missing key clears the loop name rather than keeping the earlier one.
    ReloadObjectsOfType(&silent, 41);
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);
    for (StdSndObject* o : objects) EXPECT_EQ(o->GetLoopSound(), nullptr);
}

TEST_F(StdSndObjectTest, ADefinitionWithoutSoundsMakesNoSoundObjects)
{
    StdSndObject* o = Instance(Prototype({}), gvector(0, 0, 0), gvector(1, 0, 0));
    o->AddToWorld(false);
    o->UpdateLocal();
    Collide(o, gvector(0, 0, 0));
    ParameterTable none;
    o->ReadParameters(&none);
    engine.RemoveObject(o->GetID(), false);
    // One check at the end covers the one-shots of all the steps above, as they would stay listed
    // until an update of the list.
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);
    EXPECT_EQ(o->GetLoopSound(), nullptr);
}
