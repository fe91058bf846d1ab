// The sound overlay: "sndshow" posts it to post list 1 and takes it down again; its Draw
// writes one line per playing voice, 15 units apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "zr/console/command.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/sndlistrenderer.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// A sound driver without output, so that the mixer exists and nothing mixes.
class SilentDriver : public ZRSoundDriver {
public:
    operator int() const override { return 1; }
    int InitSound(zr_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override {}
    void BeginPainting() override {}
    // A null buffer goes with the size of 0 from GetBufferSize: there is no memory to paint into.
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}
};
// The cast to ZRSoundDriver* comes before the pointer turns into void*, because DestroySilent
// casts the void* back to that same type. Storing a SilentDriver* instead would break the round
// trip.
void* MakeSilent(void*) { return static_cast<ZRSoundDriver*>(new SilentDriver); }
void DestroySilent(void* p) { delete static_cast<ZRSoundDriver*>(p); }
DriverInfo s_silent = {"Silent sound driver", 10, 1, ZRDRIVER_SOUND, 1, MakeSilent, DestroySilent, nullptr};
// The array is passed without a count, so the closing nullptr marks its end.
DriverInfo* s_silentList[] = {&s_silent, nullptr};

void RunCommand(const char* name)
{
    BaseEvent* e = CommandProcessor::FindEvent(name);
    // ASSERT_NE returns from this helper only, not from the test that called it. An unknown name
    // is reported here, and the test runs on without the command.
    ASSERT_NE(e, nullptr) << name;
    e->Execute(0, {});
}

float MinY(const DrawnPrimitive& p)
{
    // Positions are x, y, z triples, so y sits at 1, 4, 7 and so on. A primitive without positions
    // gives back 1e30.
    float y = 1e30f;
    for (size_t i = 1; i < p.positions.size(); i += 3)
        y = std::min(y, p.positions[i]);
    return y;
}

}  // namespace

TEST(SoundOverlay, SndshowPostsItAndItDrawsALinePerVoice)
{
    QuietLog quiet;
    WidgetTempDir dir;
    if (!dir.MakeSampleContent())
        GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
    {
        CaptureSupervisor sup;
        sup->RegisterDrivers(s_silentList, nullptr);
        ASSERT_EQ(sup->SetSoundDriver(&s_silent), 1);
        RegisterSoundCommands();
        InstallSoundListOverlay();
        sup->DefineSound("hum", "hum.wav", 0, 0, 0, 44100, 3000);
        sup->DefineSound("talk", "talk.wav", 0, kSndVocal, 0, 44100, 3000);
        // The plain sound starts before the vocal one, the reverse of the order in which they are
        // drawn, so the order of starting cannot pass for the right answer.
        SoundHandle* a = sup->PlaySound("hum");
        SoundHandle* b = sup->PlaySound("talk");

        RunCommand("sndshow");
        // A null pointer stays null through both casts, so the check below still catches an
        // overlay that was not posted.
        auto* overlay = static_cast<ZRSndListRenderer*>(static_cast<ZRWnd*>(GetSoundListOverlay()));
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->m_post, 1);
        overlay->SetPos(10, 40);
        CaptureRenderer* gl = sup.Renderer();
        // The checks below index m_drawn from 0, so it may hold nothing but what this one Draw
        // adds.
        gl->m_drawn.clear();
        overlay->Draw(gl);
        // The vocal voice first, then the others, numbered on.
        ASSERT_EQ(gl->m_drawn.size(), 2u);
        EXPECT_STREQ(overlay->m_text->GetText(), "2: 000% (1.00) hum:hum.wav");
        EXPECT_NEAR(MinY(gl->m_drawn[1]) - MinY(gl->m_drawn[0]), 15.0f, 1e-4);
        EXPECT_GE(MinY(gl->m_drawn[0]), 40.0f);

        RunCommand("sndshow");
        EXPECT_EQ(GetSoundListOverlay(), nullptr);
        EXPECT_EQ(IsSoundListShown(), 0);
        RunCommand("sndshow");  // shown again, then taken down by the shutdown
        EXPECT_NE(GetSoundListOverlay(), nullptr);
        ReleaseSound(a);
        ReleaseSound(b);
        sup->ShutdownSound();
        EXPECT_EQ(GetSoundListOverlay(), nullptr);
    }
    // The block above has ended, so sup is already destroyed when the default font is released.
    AFont::ReleaseDefaultFont();
}
