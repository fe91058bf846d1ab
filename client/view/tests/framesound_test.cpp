// The frame's sound step: the camera hands the listener over, the 3D sounds are updated and
// finished voices leave the mixer, so that the ducking of a vocal voice ends.
#include <gtest/gtest.h>

#include <string>

#include "client/tests/luatablestest.h"
#include "client/view/camera.h"
#include "client/view/framerender.h"
#include "client/loop/gameloop.h"
#include "client/view/hmd.h"
#include "client/tests/framefixture.h"
#include "client/tests/silentsound.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

#include <lua.hpp>

namespace {

struct FrameSound : FrameFixture {
    FrameSound()
    {
        ResetFrameRenderState();
        ResetHMDState();
        ResetCameraState();
        sup->RegisterDrivers(s_silentList, nullptr);
        EXPECT_EQ(sup->SetSoundDriver(&s_silent), 1);
        EXPECT_EQ(sup->IsSoundOn(), 1);
        sup->DefineSound("voice", nullptr, 0, 0, 0, 44100, 3000);
        sup->DefineSound("vocal", nullptr, 0, kSndVocal, 0, 44100, 3000);
    }
    ~FrameSound() override
    {
        s_silentFails = 0;
        sup->ShutdownSound();
        ResetCameraState();
    }
};

}  // namespace

TEST_F(FrameSound, AFrameDropsFinishedVoicesAndStoppedSoundObjects)
{
    SoundHandle* a = sup->PlaySound("voice");
    SoundHandle* b = sup->PlaySound("vocal");
    auto* placed = new ZR3DSoundObject("voice");
    placed->Post(1);
    placed->Release();
    ASSERT_EQ(sup->GetPlayingSoundCount(), 3u);
    ASSERT_EQ(Get3DSoundObjectCount(), 1u);
    RenderGameFrame(1);
    EXPECT_EQ(sup->GetPlayingSoundCount(), 3u);  // all still playing

    StopSound(a);
    StopSound(b);
    StopSound(placed->m_sound);
    RenderGameFrame(1);
    EXPECT_EQ(Get3DSoundObjectCount(), 0u);
    EXPECT_EQ(sup->GetPlayingSoundCount(), 0u);
    ReleaseSound(a);
    ReleaseSound(b);

    // Also when nothing may be drawn.
    SoundHandle* c = sup->PlaySound("voice");
    StopSound(c);
    gl->beginAnswer = 0;
    RenderGameFrame(1);
    EXPECT_EQ(sup->GetPlayingSoundCount(), 0u);
    ReleaseSound(c);
}

TEST_F(FrameSound, TheCameraHandsTheListenerOver)
{
    // Mode 0 computes nothing: the record keeps what is set here.
    SetCameraMode(&g_cameraRecord, 0, false);
    g_cameraRecord.listenerPosition = gvector(1, 2, 3);
    const float rows[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 9; ++i)
        g_cameraRecord.orientation[i] = rows[i];
    RenderGameFrame(1);
    const ZRSupervisor::Listener& l = sup->GetListener();
    EXPECT_EQ(l.position.x, 1);
    EXPECT_EQ(l.position.y, 2);
    EXPECT_EQ(l.position.z, 3);
    EXPECT_EQ(l.velocity.x, 0);
    EXPECT_EQ(l.velocity.y, 0);
    EXPECT_EQ(l.velocity.z, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(l.orientation[i], rows[i]);
    // The origin view puts the listener at the origin with the identity orientation.
    SetCameraMode(&g_cameraRecord, 8, false);
    RenderGameFrame(1);
    EXPECT_EQ(sup->GetListener().position.z, 0);
    EXPECT_EQ(sup->GetListener().orientation[0], 1);
}

TEST_F(FrameSound, TheScriptsAudioDriverSwitchEndsTheProgramWhenNothingStarts)
{
    lua_State* L = luaL_newstate();
    RegisterClientLuaTable(L, "Game");
    RegisterClientLuaTable(L, "zrinterface");
    // No name: the error of argument 1, as the video driver's switch raises.
    ASSERT_NE(luaL_dostring(L, "zrinterface.SetAudioDriver()"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("bad argument #1 to 'SetAudioDriver'"), std::string::npos)
        << lua_tostring(L, -1);
    lua_settop(L, 0);
    // An unknown name and the current driver's name change nothing.
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetAudioDriver('No such driver')"), 0);
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetAudioDriver('Silent sound driver')"), 0);
    EXPECT_STREQ(sup->GetSoundDriverName(), "Silent sound driver");
    // A driver that cannot be made: the one before comes back.
    ASSERT_EQ(luaL_dostring(L, "zrinterface.SetAudioDriver('Failing sound driver')"), 0);
    EXPECT_STREQ(sup->GetSoundDriverName(), "Silent sound driver");
    EXPECT_EQ(sup->IsSoundOn(), 1);
    // Neither starts: the program ends with status -1.
    s_silentFails = 1;
    EXPECT_EXIT(luaL_dostring(L, "zrinterface.SetAudioDriver('Failing sound driver')"), testing::ExitedWithCode(255),
                "");
    lua_close(L);
}
