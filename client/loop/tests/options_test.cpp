// The visual-quality presets: what each sets, which preset the settings are recognised as,
// and the first start's choice by video memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "client/tests/luatablestest.h"
#include "client/loop/gameloop.h"
#include "client/loop/options.h"
#include "client/tests/cfgtest_util.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

namespace {

// Puts the settings a preset touches into one string, so a failing case shows them all side by
// side. Eight digits for the distance bias keep 2.2105262 and 2.0526314 exact enough to compare,
// and %g prints a whole value such as 3 without a fraction.
std::string Summary()
{
    const GameSettings& s = g_gameSettings;
    char buf[200];
    std::snprintf(buf, sizeof buf, "glow=%d bk=%d junk=%d fog=%d fx=%d scene=%.7g(%d,%.7g) dist=%.8g(%d)", g_glowOption,
                  s.rHiRezBK, s.rDoSpaceJunk, s.rDoFogBlobs, s.rDoEffects, double(s.rSceneLODBias), g_sceneLODLevel,
                  double(g_sceneLODOffset), double(s.rDistanceLODBias), g_distanceLODLevel);
    return buf;
}

using Options = ConfigFixture;

class MemoryRenderer : public RecordingRenderer {
public:
    MemoryRenderer() : RecordingRenderer(nullptr, nullptr, "Memory test ZRGL driver") {}
    // The amount travels through an int, so anything from 2 GiB up arrives negative: 0xC0000000
    // becomes -1073741824. The caller has to turn it back into an unsigned value before comparing.
    int GetVideoMemory() override { return static_cast<int>(m_memory); }
    unsigned m_memory = 0;
};
// MakeRenderer hands out this object, so it must be set before SetVideoDriver. DestroyRenderer
// deletes it, which ends its use when the supervisor goes.
MemoryRenderer* s_next = nullptr;
void* MakeRenderer(void*) { return static_cast<ZRGL*>(s_next); }
void DestroyRenderer(void* p) { delete static_cast<ZRGL*>(p); }
DriverInfo s_info = {"Memory test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, MakeRenderer, DestroyRenderer, nullptr};
DriverInfo* s_list[] = {&s_info, nullptr};

}  // namespace

TEST_F(Options, PresetsSetTheirValues)
{
    // Presets 4 and 5 give the same result, and numbers outside the range, here 7 and -1, act as
    // preset 3. The distance biases follow 3 - 3 * level / 19: level 5 gives 2.2105262 and level 6
    // gives 2.0526314.
    struct Case {
        int preset;
        const char* summary;
    } cases[] = {
        {1, "glow=0 bk=2 junk=1 fog=0 fx=1 scene=6158.483(10,1.894737) dist=3(0)"},
        {2, "glow=0 bk=3 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.2105262(5)"},
        {3, "glow=0 bk=4 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
        {4, "glow=1 bk=6 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
        {5, "glow=1 bk=6 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
        {6, "glow=2 bk=6 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
        {7, "glow=0 bk=4 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
        {-1, "glow=0 bk=4 junk=3 fog=1 fx=3 scene=1(19,0) dist=2.0526314(6)"},
    };
    for (const Case& c : cases) {
        ApplyVisualQuality(1);  // a different starting point for every case
        ApplyVisualQuality(2);
        ApplyVisualQuality(c.preset);
        EXPECT_EQ(Summary(), c.summary) << c.preset;
    }
    // The derived values are the ones the variables' own reactions give for those biases.
    ApplyVisualQuality(1);
    EXPECT_EQ(g_gameSettings.rSceneLODBias, g_sceneLODTable[10]);
    // Goes through the console on purpose, so that the variables' reactions compute levels and
    // offset from the biases. The summary must equal that of preset 1, or the two ways of setting
    // them have drifted apart.
    Run("set rSceneLODBias 6158.4834; set rDistanceLODBias 3.0");
    EXPECT_EQ(Summary(), "glow=0 bk=2 junk=1 fog=0 fx=1 scene=6158.483(10,1.894737) dist=3(0)");
}

TEST_F(Options, MatchingTheCurrentSettings)
{
    // Preset 4 is left out because its settings are recognised as 5; it has its own check below.
    // Asking for 0 or 7 must never match, whatever is set.
    for (int n : {1, 2, 3, 5, 6}) {
        ApplyVisualQuality(n);
        for (int m = 0; m <= 7; ++m) {
            // Presets 3 and 4 are told apart by the settings, not by the question.
            const int expect = m == n || (n == 3 && m == 4) ? n : 0;
            // The answer is the preset that was recognised, not a yes or no: with preset 3 set,
            // asking for 4 returns 3, while asking for 2 returns 0.
            EXPECT_EQ(MatchVisualQualityPreset(m), expect) << n << " asked " << m;
        }
    }
    // Preset 4 sets background detail 6, so it shows as preset 5.
    ApplyVisualQuality(4);
    EXPECT_EQ(MatchVisualQualityPreset(4), 0);
    EXPECT_EQ(MatchVisualQualityPreset(5), 5);
    // With background detail 4 the glow tells 3 from 4, whichever was asked.
    ApplyVisualQuality(3);
    Run("set rglow 1");
    EXPECT_EQ(MatchVisualQualityPreset(3), 4);
    EXPECT_EQ(MatchVisualQualityPreset(4), 4);
    Run("set rglow 0");
    EXPECT_EQ(MatchVisualQualityPreset(4), 3);

    // The fog blobs and the levels are not compared; the offset and the biases are.
    ApplyVisualQuality(2);
    // Written straight into the variables, so no reaction runs and nothing else changes along with
    // them.
    g_gameSettings.rDoFogBlobs = 0;
    g_distanceLODLevel = 3;
    EXPECT_EQ(MatchVisualQualityPreset(2), 2);
    g_sceneLODOffset = 0.5f;
    EXPECT_EQ(MatchVisualQualityPreset(2), 0);
    // Brings back the offset spoiled above; otherwise the bias checks would fail for the wrong
    // reason.
    ApplyVisualQuality(2);
    // Preset 2 has 2.2105262, so this value is about 3e-7 away and still counts as equal.
    Run("set rDistanceLODBias 2.2105265");
    EXPECT_EQ(MatchVisualQualityPreset(2), 2) << "within 1e-6";
    Run("set rDistanceLODBias 2.2105285");
    EXPECT_EQ(MatchVisualQualityPreset(2), 0) << "2e-6 away";
    ApplyVisualQuality(6);
    Run("set rDoSpaceJunk 2");
    EXPECT_EQ(MatchVisualQualityPreset(6), 0);
}

TEST(OptionsMemory, PresetByVideoMemory)
{
    // Unsigned, so that the products and the largest 32-bit amount in the table stay unsigned. The
    // limits belong to the lower preset: exactly 16 MiB is still 1 and one byte more is 2, and the
    // same holds at 128 and 256 MiB.
    constexpr unsigned MiB = 1024u * 1024u;
    struct Case {
        unsigned bytes;
        int preset;
    } cases[] = {{0, 1},           {16 * MiB, 1},      {16 * MiB + 1, 2}, {32 * MiB, 2},      {64 * MiB, 3},
                 {128 * MiB, 4},   {128 * MiB + 1, 5}, {200 * MiB, 5},    {256 * MiB, 5},     {256 * MiB + 1, 6},
                 {0xFFFFFFFFu, 6}};
    for (const Case& c : cases) EXPECT_EQ(VisualQualityPresetForMemory(c.bytes), c.preset) << c.bytes;
}

TEST_F(Options, FirstStartChoosesByTheDriversMemory)
{
    char tmpl[] = "/tmp/cfgoptXXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directory(dir / "drivers");
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        // The inner block ends the supervisor, and the renderer with it, before the folder is left
        // and deleted.
        ZRSupervisor sup(nullptr, nullptr);
        s_next = new MemoryRenderer;
        ASSERT_EQ(sup.RegisterDrivers(s_list, nullptr), 1);
        ASSERT_EQ(sup.SetVideoDriver(&s_info), 1);

        // 200 MiB lies between the 128 and 256 MiB limits, so the automatic choice is preset 5,
        // which has glow 1 and background detail 6.
        s_next->m_memory = 200u << 20;
        ApplyVisualQuality(0);
        EXPECT_EQ(g_glowOption, 1);
        EXPECT_EQ(g_gameSettings.rHiRezBK, 6);
        EXPECT_EQ(MatchVisualQualityPreset(5), 5);

        // Once a preset was chosen the first-start choice changes nothing.
        s_next->m_memory = 8u << 20;
        ApplyVisualQuality(0);
        EXPECT_EQ(MatchVisualQualityPreset(5), 5);
        // A background detail of -1 marks that no preset was chosen yet. Putting it back makes
        // preset 0 look at the memory again, and 8 MiB then gives preset 1.
        g_gameSettings.rHiRezBK = -1;
        ApplyVisualQuality(0);
        EXPECT_EQ(MatchVisualQualityPreset(1), 1);

        // More than 2 GiB reads as an unsigned amount: the top preset.
        g_gameSettings.rHiRezBK = -1;
        s_next->m_memory = 0xC0000000u;
        ApplyVisualQuality(0);
        // Glow 2 belongs to preset 6 alone. Read as a signed number, 3 GiB would be below every
        // limit and end up at the lowest preset.
        EXPECT_EQ(g_glowOption, 2);
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(Options, ScriptSetsThePresetAndMarksTheConfigurationDirty)
{
    RegisterClientLuaTable(L, "zrinterface");
    // Cleared first, so that the 1 found below can come only from the script's call.
    g_userConfigDirty = 0;
    Lua("zrinterface.SetVisualQuality(2)");  // the 1-based choice: preset 1
    EXPECT_EQ(MatchVisualQualityPreset(1), 1);
    EXPECT_EQ(g_userConfigDirty, 1);
    g_userConfigDirty = 0;
}

namespace {

// A renderer with an option list whose first option is the visual quality.
class OptionsRenderer : public RecordingRenderer {
public:
    OptionsRenderer() : RecordingRenderer(nullptr, nullptr, "Options test ZRGL driver") { m_mode = 0; }
    DLLoptions* GetOptions() override { return &m_list; }
    // Notes the resolution row from the list it is given, not from its own m_rows, so the test
    // sees what the caller passed. The count shows that the call came through at all.
    void SetOptions(DLLoptions* options) override
    {
        m_set++;
        m_written = options->options[1].selected;
    }
    // "Auto" stands at index 0, so the index of a choice equals its preset number; scripts count
    // from 1 and see it one higher. The closing null ends the list.
    const char* const m_quality[8] = {"Auto", "1", "2", "3", "4", "5", "6", nullptr};
    const char* const m_sizes[3] = {"800x600", "1280x720", nullptr};
    DLLoption m_rows[2] = {{"Visual Quality", m_quality, 0}, {"Resolution", m_sizes, 1}};
    DLLoptions m_list = {m_rows, 2};
    int m_set = 0;
    int m_written = -1;
};
OptionsRenderer* s_options = nullptr;
void* MakeOptionsRenderer(void*) { return static_cast<ZRGL*>(s_options); }
// DestroyRenderer can serve both renderer classes because both factories hand out a ZRGL*.
DriverInfo s_optionsInfo = {"Options test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, MakeOptionsRenderer,
                            DestroyRenderer, nullptr};
DriverInfo* s_optionsList[] = {&s_optionsInfo, nullptr};

}  // namespace

TEST_F(Options, VideoOptionsShowTheMatchingPresetAndApplyTheChosenOne)
{
    char tmpl[] = "/tmp/cfgvidXXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directory(dir / "drivers");
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        ZRSupervisor sup(nullptr, nullptr);
        s_options = new OptionsRenderer;
        OptionsRenderer* gl = s_options;
        ASSERT_EQ(sup.RegisterDrivers(s_optionsList, nullptr), 1);
        ASSERT_EQ(sup.SetVideoDriver(&s_optionsInfo), 1);
        RegisterClientLuaTable(L, "zrinterface");

        // The renderer's stored choice is asked for: it shows while the settings match it.
        ApplyVisualQuality(2);
        gl->m_rows[0].selected = 2;
        EXPECT_EQ(Eval("zrinterface.GetVideoOptions()[1].value"), "3") << "preset 2 is choice 3";
        // Preset 2 has space junk 3, so this breaks the match and the display falls back to index
        // 0, which the script sees as 1.
        Run("set rDoSpaceJunk 1");
        EXPECT_EQ(Eval("zrinterface.GetVideoOptions()[1].value"), "1") << "a changed setting is no preset";
        EXPECT_EQ(Eval("zrinterface.GetVideoOptions()[2][2]"), "1280x720");

        // The values go back to the renderer, the chosen preset is applied; out-of-range
        // choices are clamped.
        Lua("zrinterface.SetVideoOptions({6, 9}, true)");
        EXPECT_EQ(gl->m_set, 1);
        // Choice 9 of two sizes is clamped to the last one, index 1. Choice 6 of the first row is
        // index 5 and so preset 5.
        EXPECT_EQ(gl->m_written, 1);
        EXPECT_EQ(MatchVisualQualityPreset(5), 5);
        // 0 lies below the first choice and is clamped to 1, which is "Auto". That runs preset 0,
        // and since a background detail is already set it leaves the settings of preset 5 alone.
        Lua("zrinterface.SetVideoOptions({0, 1})");
        EXPECT_EQ(gl->m_written, 0);
        EXPECT_EQ(MatchVisualQualityPreset(5), 5) << "choice 1 (preset 0) after a preset: no change";
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
