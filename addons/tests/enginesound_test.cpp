// The engine's sounds through the supervisor's list of 3D sound objects with the pull test
// sound driver: the engine hum's pitch from the speed, the turbo sound, the blow-off when the
// turbo runs dry, and the stop of both with the engine's fade.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "addons/engineaddon.h"
#include "addons/addonmanager.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

class EngineSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.AddPlugin("pullsound");
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        ASSERT_EQ(m_sup->StartSoundMixer(), 1);
        std::vector<int16_t> s(44100, 1000);
        std::ofstream(m_dir.Path() / "s.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
        for (const char* name : {"hum", "whine", "pop"})
            m_sup->DefineSound(name, "s.raw", 1, kSnd16Bit | kSndLoops, 0, 44100, 3000);
        const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m_sup->SetListener(gvector(0, 0, 0), gvector(0, 0, 0), rows);
        SetObjectEngine(&engine);
        engine.SetStep(20);
        engine.SetTime(10000);
    }
    void TearDown() override
    {
        if (ship) {
            if (ship->IsValid()) engine.RemoveObject(ship->GetID(), false);
            ship->Release();
        }
        m.Clear();
        SetObjectEngine(nullptr);
        for (int i = 0; i < 4 && Get3DSoundObjectCount(); ++i) {
            for (size_t k = 0; k < Get3DSoundObjectCount(); ++k) StopSound(Get3DSoundObject(k)->m_sound);
            Update3DSoundObjects(0);
        }
        m_sup->ShutdownSound();
        m_sup->FreeSoundSamples();
        m_sup.reset();
    }
    static std::string Name(ZR3DSoundObject* o)
    {
        const void* n = o && o->m_sound && o->m_sound->voice ? o->m_sound->voice->GetData(kSndDataName) : nullptr;
        return n ? static_cast<const char*>(n) : "";
    }
    static float Param(ZR3DSoundObject* o, unsigned id) { return o->m_sound->voice->GetParam(id); }
    // Whether the voice's fade-out has begun: pausing such a voice leaves it stopped (state 0)
    // while one without a fade stays paused (-1). Pauses the voice.
    static bool Fading(ZR3DSoundObject* o)
    {
        o->m_sound->voice->SetParam(kSndParamState, -1.0f);
        return Param(o, kSndParamState) == 0.0f;
    }

    TempWorkDir m_dir;
    std::unique_ptr<ZRSupervisor> m_sup;
    ObjectEngine engine;
    AddOnManager m;
    StdShip* ship = nullptr;
};

TEST_F(EngineSoundTest, HumTurboBlowOffAndTheStop)
{
    ParameterTable keys;
    keys.SetParameter("Type", "3");
    keys.SetParameter("Sound", "hum");
    keys.SetParameter("SoundTurbo", "whine");
    keys.SetParameter("SoundBOV", "pop");
    keys.SetParameter("SoundIdleFreq", "1000");
    keys.SetParameter("SoundWOTFreq", "3000");
    keys.SetParameter("TurboEnergyUsage", "100");
    ASSERT_EQ(m.AddAddOnDef("engine", keys), 1);
    auto* e = static_cast<EngineAddOn*>(m.CreateAddOn("engine"));
    ParameterTable shipKeys;
    shipKeys.SetParameter("Mass", "1");
    StdShip proto(&shipKeys);
    ship = static_cast<StdShip*>(proto.Clone());
    ship->AddRef();
    uint32_t id = 0;
    engine.AllocateObjectID(id, 0);
    ship->SetID(id);
    engine.AddObject(ship, true);
    ship->energy = 1000.0f;

    auto frame = [&](float turbo, const gvector& v) {
        e->controls[kEngineTurbo] = turbo;
        ship->velocity = v;
        e->Trigger(kAddOnFire, ItemRef(), ship);
        e->Update(OEStep());
    };
    // The hum: idle + (full - idle) × speed / maximum speed, at most 4 times the maximum.
    frame(0, {0, 0, 25});
    ASSERT_NE(e->engineSound, nullptr);
    EXPECT_EQ(Name(e->engineSound), "hum");
    EXPECT_TRUE(e->engineSound->IsRegistered());
    EXPECT_FLOAT_EQ(Param(e->engineSound, kSndParamFrequency), 2000.0f);
    frame(0, {0, 0, 1000});
    EXPECT_FLOAT_EQ(Param(e->engineSound, kSndParamFrequency), 1000.0f + 2000.0f * 4.0f);
    EXPECT_EQ(e->secondSound, nullptr);

    // The turbo sound while the turbo runs.
    frame(1, {});
    ASSERT_NE(e->secondSound, nullptr);
    EXPECT_EQ(Name(e->secondSound), "whine");
    EXPECT_EQ(e->secondSoundState, 1);
    ZR3DSoundObject* whine = e->secondSound;
    whine->AddRef();

    // It runs dry: the turbo sound fades out and the blow-off plays.
    ship->energy = 0.0f;
    frame(1, {});
    EXPECT_TRUE(Fading(whine));
    whine->Release();
    ASSERT_NE(e->secondSound, nullptr);
    EXPECT_EQ(Name(e->secondSound), "pop");
    EXPECT_EQ(e->secondSoundState, 0);

    // Property 12 with a null pointer stops both with the same fade and lets them go.
    ZR3DSoundObject* hum = e->engineSound;
    ZR3DSoundObject* pop = e->secondSound;
    hum->AddRef();
    pop->AddRef();
    e->SetProperty(kAddOnStopSounds, reinterpret_cast<const void*>(1));
    EXPECT_EQ(e->engineSound, hum) << "a non-null pointer stops nothing";
    EXPECT_EQ(Param(hum, kSndParamState), 1.0f) << "still playing";
    e->SetProperty(kAddOnStopSounds, nullptr);
    EXPECT_EQ(e->engineSound, nullptr);
    EXPECT_EQ(e->secondSound, nullptr);
    EXPECT_TRUE(Fading(hum));
    EXPECT_TRUE(Fading(pop));
    hum->Release();
    pop->Release();
    e->Release();
}

}  // namespace
