// 3D sound objects on the mixer (the pull test driver, no audio thread): level and culling
// from the distance to the listener, pan from its side axis, Doppler, held and stopped voices
// at culling, the in-station switch and the objects' counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

namespace {

int s_inStation = 0;
int InStation() { return s_inStation; }

class Sound3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.AddPlugin("pullsound");
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        ASSERT_EQ(m_sup->StartSoundMixer(), 1);
        // A second of 16-bit mono headerless samples, played as a static and a looping sound.
        std::vector<int16_t> s(44100, 1000);
        std::ofstream(m_dir.Path() / "s.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
        m_sup->DefineSound("once", "s.raw", 1, kSnd16Bit, 0, 44100, 3000);
        m_sup->DefineSound("loop", "s.raw", 1, kSnd16Bit | kSndLoops, 0, 44100, 3000);
        m_sup->DefineSound("station", "s.raw", 1, kSnd16Bit | kSndLoops | kSndMuteInStation, 0, 44100, 3000);
        Listen(gvector(0, 0, 0));
        s_inStation = 0;
        Set3DSoundSettings(&m_speed, InStation);
    }
    void TearDown() override
    {
        m_sup->ShutdownSound();
        m_sup->FreeSoundSamples();
        m_sup.reset();
    }
    void Listen(const gvector& at, const gvector& velocity = gvector(0, 0, 0))
    {
        const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m_sup->SetListener(at, velocity, rows);
    }
    static float P(ZR3DSoundObject* o, unsigned id) { return o->m_sound->voice->GetParam(id); }

    TempWorkDir m_dir;
    std::unique_ptr<ZRSupervisor> m_sup;
    float m_speed = 3000.0f;
};

}  // namespace

TEST_F(Sound3D, LevelFollowsTheDistanceAndFarSoundsAreCulled)
{
    struct Case {
        float distance;
        bool audible;
        float volume;  // level / 255
    };
    const Case cases[] = {
        {0, true, 1.0f},
        {594, true, 1.0f},  // 10 b² / d² still at least 255
        {600, true, 10.0f * 3000 * 3000 / (600.0f * 600.0f) / 255.0f},
        {2999, true, 10.0f * 3000 * 3000 / (2999.0f * 2999.0f) / 255.0f},
        {3001, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        auto* o = new ZR3DSoundObject("once");
        ASSERT_NE(o->m_sound, nullptr);
        o->position = gvector(0, c.distance, 0);
        o->Post(1);
        EXPECT_EQ(o->m_culled, c.audible ? 0 : 1);
        EXPECT_EQ(P(o, kSndParamState), c.audible ? 1.0f : 0.0f);
        if (c.audible)
            EXPECT_NEAR(P(o, kSndParamVolume), c.volume, 1e-5);
        o->Unpost(1);
        o->Release();
    }
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 0u);
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);
}

TEST_F(Sound3D, PanFromTheSideAxisAndDopplerFromTheRelativeVelocity)
{
    auto* o = new ZR3DSoundObject("once");
    // 30 degrees left of straight ahead (the third row), at full level: pan -0.5.
    o->position = gvector(-250, 0, 433.0127f);
    o->Post(1);
    auto* v = static_cast<ZRBaseSoundSource*>(o->m_sound->voice);
    EXPECT_NEAR(P(o, kSndParamPan), -0.5f, 1e-4);
    EXPECT_NEAR(v->m_left, 1.0f, 1e-4);
    EXPECT_NEAR(v->m_right, 0.5f, 1e-4);
    EXPECT_NEAR(P(o, kSndParamFrequency), 44100, 1e-2);  // both at rest

    struct Case {
        gvector object, listener;
        float pitch;
    };
    const gvector ahead(-0.5f, 0, 0.8660254f);
    const Case cases[] = {
        {ahead * -300.0f, gvector(0, 0, 0), 1.1f},  // coming closer
        {ahead * 300.0f, gvector(0, 0, 0), 0.9f},   // going away
        {gvector(0, 0, 0), ahead * 300.0f, 1.1f},   // the listener going towards it
        {ahead * 6000.0f, gvector(0, 0, 0), 0.0f},  // faster than sound: never negative
    };
    for (const Case& c : cases) {
        o->velocity = c.object;
        Listen(gvector(0, 0, 0), c.listener);
        Update3DSoundObjects(0.016f);
        EXPECT_NEAR(P(o, kSndParamFrequency), 44100 * c.pitch, 0.5);
    }
    // The Doppler shift rides on the frequency the owner asked (an engine's pitch, set every
    // tick), in either order, and does not put the voice back to its definition's rate.
    o->velocity = ahead * -300.0f;
    Listen(gvector(0, 0, 0), gvector(0, 0, 0));
    for (float asked : {88200.0f, 22050.0f}) {
        o->m_sound->voice->SetParam(kSndParamFrequency, asked);
        Update3DSoundObjects(0.016f);
        EXPECT_NEAR(P(o, kSndParamFrequency), asked * 1.1f, 1.0f) << asked;
        o->m_sound->voice->SetParam(kSndParamFrequency, asked);
        EXPECT_NEAR(P(o, kSndParamFrequency), asked * 1.1f, 1.0f) << asked;
    }
    o->m_sound->voice->SetParam(kSndParamFrequency, 44100.0f);
    // Without Doppler the pitch stays.
    o->m_doppler = 0;
    o->velocity = ahead * -300.0f;
    o->m_sound->voice->SetParam(kSndParamRelFrequency, 1.0f);
    Update3DSoundObjects(0.016f);
    EXPECT_NEAR(P(o, kSndParamFrequency), 44100, 1e-2);
    o->Unpost(1);
    o->Release();
}

TEST_F(Sound3D, AHeldLoopResumesAndAStoppedVoiceIsDropped)
{
    auto* loop = new ZR3DSoundObject("loop");
    auto* once = new ZR3DSoundObject("once");
    loop->Post(1);
    once->Post(1);
    loop->Release();  // the list keeps both
    once->Release();
    EXPECT_EQ(Get3DSoundObjectCount(), 2u);
    EXPECT_EQ(P(loop, kSndParamState), 1.0f);
    EXPECT_EQ(P(once, kSndParamState), 1.0f);

    // The listener goes out of reach: the loop is held, the other sound stopped.
    Listen(gvector(0, 5000, 0));
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(P(loop, kSndParamState), -1.0f);
    EXPECT_EQ(P(loop, kSndParamVolume), 0.0f);
    EXPECT_EQ(P(once, kSndParamState), 0.0f);
    // The next update drops the stopped one (its last count), the mixer's update its voice.
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(Get3DSoundObjectCount(), 1u);
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 1u);  // the held loop stays listed

    // Back in reach: the held loop plays on at its level.
    Listen(gvector(0, 1000, 0));
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(P(loop, kSndParamState), 1.0f);
    EXPECT_NEAR(P(loop, kSndParamVolume), 90.0f / 255.0f, 1e-5);
    loop->Unpost(1);  // stopped and its last count gone
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 0u);
}

TEST_F(Sound3D, AStreamIsStoppedWhenCulledAndStationSoundsAreMuted)
{
    if (std::system("command -v sox >/dev/null && command -v oggenc >/dev/null") != 0)
        GTEST_SKIP() << "sox or oggenc is not installed";
    bool ok = false;
    RunCommand("sox -q -n -r 44100 -c 2 -b 16 hum.wav synth 2 sine 55 && oggenc -Q -o hum.ogg hum.wav", &ok);
    ASSERT_TRUE(ok);
    m_sup->DefineSound("hum", "hum.ogg", 1, kSndStream | kSndLoops, 0, 0, 3000);
    auto* hum = new ZR3DSoundObject("hum");
    ASSERT_NE(hum->m_sound->voice, nullptr);
    EXPECT_EQ(P(hum, kSndParamLooping), 0.0f);  // a stream never reports looping
    hum->Post(1);
    EXPECT_EQ(P(hum, kSndParamState), 1.0f);
    Listen(gvector(4000, 0, 0));
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(P(hum, kSndParamState), 0.0f);  // stopped, not held
    hum->Release();
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);

    // In a station, a sound marked for it is silent; out of the station it plays.
    Listen(gvector(0, 0, 0));
    s_inStation = 1;
    auto* st = new ZR3DSoundObject("station");
    auto* loop = new ZR3DSoundObject("loop");
    st->Post(1);
    loop->Post(1);
    EXPECT_EQ(st->m_culled, 1);
    EXPECT_EQ(P(st, kSndParamState), -1.0f);  // held since posting
    EXPECT_EQ(P(loop, kSndParamState), 1.0f);
    s_inStation = 0;
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(P(st, kSndParamState), 1.0f);
    s_inStation = 1;
    Update3DSoundObjects(0.016f);
    EXPECT_EQ(P(st, kSndParamState), -1.0f);
    EXPECT_EQ(P(st, kSndParamVolume), 0.0f);
    s_inStation = 0;
    for (ZR3DSoundObject* o : {st, loop}) {
        o->Unpost(1);
        o->Release();
    }
}

TEST_F(Sound3D, DestroyingACountedObjectIsAnAssertion)
{
    auto* o = new ZR3DSoundObject("once");
    EXPECT_EQ(o->m_refcount, 1);
    // The assertion's text goes to standard output.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            delete o;
        },
        "m_refcount==0");
    o->Release();
}
