// The game's configuration variables: their start values and save lines, the save read back
// through the command processor, the not-saved flag, the change reactions and the script
// functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "client/tests/luatablestest.h"
#include "client/data/clientengine_graphics.h"
#include "client/data/configvars.h"
#include "client/tests/cfgtest_util.h"

namespace {

// Drives the game's configuration variables through console commands, direct table calls, saved
// files and script functions, and checks both the text read back and the globals behind the
// variables. The client and server tables, the settings structures and the command processor are
// global state that the fixture and the tests share. Shadow names begin as placeholders on one
// spare integer, and a test must call RegisterShadowConfigVariables before those names reach the
// renderer's settings. Tests that write files remove them at their end, and the process id in the
// file name keeps parallel runs apart.
std::string TempFile(const char* name)
{
    return testing::TempDir() + "cfg_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened reads as empty text, the same as an empty file, so a comparison
// with expected lines is what shows that the file was written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    // Opening this way drops any earlier content. The temporary stream is closed at the end of the
    // statement, so the text is on file before a following save appends to it.
    std::ofstream(path) << text;
}

// The saved lines of the client table at its start values, in registration order.
const char kStartLines[] =
    "set update_k \"-3.500000\"\n"
    "set snd_vel \"3000.000000\"\n"
    "set fov \"75.000000\"\n"
    "set rHiRezBK \"-1\"\n"
    "set rDoFogBlobs \"1\"\n"
    "set rDoEffects \"3\"\n"
    "set rDoSpaceJunk \"2\"\n"
    "set rSceneLODBias \"1.000000\"\n"
    "set rDistanceLODBias \"0.000000\"\n"
    "set rRenderStationInMenu \"1\"\n"
    "set rRenderStationInLoginMenu \"1\"\n"
    "set rRenderStationInPDAMenu \"1\"\n"
    "set rStationMenuAlpha \"0.700000\"\n"
    "set doKeyRamp \"0\"\n"
    "set flymodeflag \"0\"\n"
    "set useGamepadInUI \"0\"\n"
    "set chat_filter \"1\"\n"
    "set snd_mixahead \"0.200000\"\n"
    "set snd_volume \"1.000000\"\n"
    "set snd_musicvolume \"1.000000\"\n"
    "set snd_performAudioLimiting \"1\"\n"
    "set tts_volume \"1.000000\"\n"
    "set autoaim \"1\"\n"
    "set autofire \"1\"\n"
    "set autodock \"1\"\n"
    "set flightCameraMode \"0\"\n"
    "set rHUDfadeout \"4.000000\"\n"
    "set filterprivatemsgs \"1\"\n"
    "set filtersectormsgs \"1\"\n"
    "set filterhelpmsgs \"1\"\n"
    "set filtergroupmsgs \"1\"\n"
    "set filterguildmsgs \"1\"\n"
    "set filterlongrangemsgs \"0\"\n"
    "set filterchannelmsgs \"1\"\n"
    "set rHUDxscale \"640.000000\"\n"
    "set rHUDyscale \"480.000000\"\n"
    "set rTargetBoxMode \"0\"\n"
    "set rForwardAimOffset \"5.000000\"\n"
    "set hailmsg \"Hail\"\n"
    "set convergence \"0\"\n"
    "set oculusuiwidth \"1536\"\n"
    "set nShowNetQualReport \"0\"\n"
    "set rdozprepass \"0\"\n"
    "set rdoshadows \"1\"\n"
    "set stopshipinuimode \"1\"\n";

// Kept in registration order, because the expected placeholder lines are built by walking this
// array. The name rdoshadows is absent: it has a variable of its own from the start and is saved
// among the start lines.
const char* const kShadowNames[] = {
    "rblurshadow",   "freezefrustums", "rshowshadowmaps",   "rshowfogmaps",     "rcascadeblend",
    "rminshadowattenuation", "rlightbleedfactor", "rcasecadistance0", "rcasecadistance1", "rcasecadistance2",
    "rshadowmapsize", "rdossao",       "rshowssao",         "rssaostrength",    "rssaobase",
    "rssaoradius",   "rssaoanglemodifier", "rshadowbias0",  "rshadowbias1",     "rshadowbias2",
    "rshadowbias3",  "rpoissonblur0",  "rpoissonblur1",     "rpoissonblur2",    "rpoissonblur3"};

// Registered after the placeholders. Once those are replaced, these two lines follow the start
// lines directly and the shadow lines come after them.
const char kEndLines[] =
    "set rglow \"1\"\n"
    "set controlresponse \"1.000000\"\n";

// The eight shadow settings that are saved. The others, such as rshadowmapsize and rcascadeblend,
// are registered too but never reach the file.
const char kShadowLines[] =
    "set rshadowbias0 \"0.005000\"\n"
    "set rshadowbias1 \"0.003000\"\n"
    "set rshadowbias2 \"0.003000\"\n"
    "set rshadowbias3 \"0.010000\"\n"
    "set rpoissonblur0 \"1300.000000\"\n"
    "set rpoissonblur1 \"2000.000000\"\n"
    "set rpoissonblur2 \"2500.000000\"\n"
    "set rpoissonblur3 \"3000.000000\"\n";

using ConfigVars = ConfigFixture;

}  // namespace

TEST_F(ConfigVars, SaveAppendsTheStartValuesInRegistrationOrder)
{
    const std::string path = TempFile("start.cfg");
    // The line written beforehand must still lead the file afterwards, which proves that saving
    // appends and does not replace.
    WriteFile(path, "bind x Activate\n");
    EXPECT_EQ(SaveConfigVariables(path.c_str()), 0);

    std::string placeholders;
    // All the placeholders share one integer that still holds 0, so each name is saved with the
    // same value.
    for (const char* name : kShadowNames) placeholders += std::string("set ") + name + " \"0\"\n";
    EXPECT_EQ(ReadFile(path), std::string("bind x Activate\n") + kStartLines + placeholders + kEndLines);

    // The shadow renderer's settings replace the placeholders: the SSAO names are gone, the
    // unsaved ones are not written, the biases and blur radii are, at the end of the table.
    RegisterShadowConfigVariables();
    // Emptied first, since a save appends and the lines of the first one would otherwise still be
    // there.
    WriteFile(path, "");
    SaveConfigVariables(path.c_str());
    EXPECT_EQ(ReadFile(path), std::string(kStartLines) + kEndLines + kShadowLines);
    std::remove(path.c_str());

    // The server table holds sFriendlyFire alone; the client table does not.
    EXPECT_NE(GetServerVariableTable()->Find("sFriendlyFire"), nullptr);
    EXPECT_EQ(GetServerVariableTable()->Entries().size(), 1u);
    EXPECT_EQ(GetClientVariableTable()->Find("sFriendlyFire"), nullptr);

    // The folder does not exist, so the file cannot be opened for appending; that gives -1 where a
    // successful save gives 0.
    EXPECT_EQ(SaveConfigVariables("/nonexistent-folder/whxm.cfg"), -1);
}

TEST_F(ConfigVars, SavedValuesReadBackThroughTheUserFilePass)
{
    // Needed before the values are set: without it rpoissonblur2 and rshadowbias3 would both land
    // in the shared placeholder integer and lose their own values.
    RegisterShadowConfigVariables();
    struct Change {
        // The text read back can differ from the text set. Floats are held in single precision and
        // written with six decimals, so 6158.4834 returns as 6158.483398, and string variables are
        // shown in single quotes. The hail text carries a semicolon and quotes to show that
        // neither ends the command early when the saved line is run.
        const char* name;
        const char* value;
        const char* readBack;
    } changes[] = {
        {"update_k", "0", "0.000000"},
        {"fov", "90.5", "90.500000"},
        {"rHiRezBK", "4", "4"},
        {"rDoSpaceJunk", "1", "1"},
        {"rSceneLODBias", "6158.4834", "6158.483398"},
        {"rDistanceLODBias", "2.0526314", "2.052631"},
        {"snd_performAudioLimiting", "0", "0"},
        {"filterlongrangemsgs", "1", "1"},
        {"hailmsg", "Hail; and 'well' met", "'Hail; and 'well' met'"},
        {"oculusuiwidth", "1920", "1920"},
        {"rpoissonblur2", "1234.5", "1234.500000"},
        {"rshadowbias3", "0.25", "0.250000"},
    };
    ConsoleVars* t = GetClientVariableTable();
    for (const Change& c : changes) ASSERT_EQ(t->Set(c.name, c.value), 1) << c.name;
    const std::string path = TempFile("roundtrip.cfg");
    WriteFile(path, "");
    SaveConfigVariables(path.c_str());

    // Back to the start values, then the game routine's pass over the user file: only its
    // "set" lines run, silently.
    ResetSettings();
    // Confirms that the reset took effect; otherwise the values checked below could simply be
    // those set before the save.
    EXPECT_EQ(Text("fov"), "75.000000");
    g_commandProcessor->SetSetOnly(true);
    EXPECT_EQ(g_commandProcessor->LoadCommands(path.c_str()), 1);
    g_commandProcessor->SetSetOnly(false);
    for (const Change& c : changes) EXPECT_EQ(Text(c.name), c.readBack) << c.name;
    // 6158.4834 is entry 10 of the scene table. The distance bias was saved as 2.052631, slightly
    // below entry 6 at 2.0526314, and still gives level 6.
    EXPECT_EQ(g_sceneLODLevel, 10) << "the change reactions ran for the loaded lines";
    EXPECT_EQ(g_distanceLODLevel, 6);
    EXPECT_TRUE(log.lines.empty());
    std::remove(path.c_str());
}

TEST_F(ConfigVars, ShadowNamesBeforeAndAfterTheRenderersSettings)
{
    // Before: every shadow name reaches one spare integer, which is not carried over.
    Run("set rshadowbias3 0.5; set rdossao 1");
    // Both commands write the same integer, the second one last, so the 1 meant for rdossao is
    // what rshadowbias3 shows.
    EXPECT_EQ(Text("rshadowbias3"), "1") << "placeholder shared with rdossao";
    RegisterShadowConfigVariables();
    // The renderer's own start value appears, not the 1 left in the placeholder.
    EXPECT_EQ(Text("rshadowbias3"), "0.010000");
    EXPECT_EQ(Text("rcasecadistance2"), "3000.000000");
    EXPECT_EQ(Text("rshadowmapsize"), "1024");
    log.lines.clear();
    Run("set rdossao 1");
    // The SSAO names existed as placeholders only, so after the replacement a set fails like one
    // for an unknown name.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error: variable 'rdossao' not found."});

    // The unsaved variables stay out of the file whatever their value.
    Run("set rshadowmapsize 2048; set rcascadeblend 0.5; set rpoissonblur0 99");
    EXPECT_EQ(g_zrShadowSettings.rshadowmapsize, 2048u);
    const std::string path = TempFile("shadow.cfg");
    WriteFile(path, "");
    SaveConfigVariables(path.c_str());
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved.find("rshadowmapsize"), std::string::npos);
    EXPECT_EQ(saved.find("rcascadeblend"), std::string::npos);
    EXPECT_NE(saved.find("set rpoissonblur0 \"99.000000\"\n"), std::string::npos);
    std::remove(path.c_str());

    // The cascade distances never decrease (the fourth has no variable).
    Run("set rcasecadistance1 50");
    // The 50 is lifted to the distance before it, which is 100.
    EXPECT_FLOAT_EQ(g_zrShadowSettings.splits[1], 100.0f);
    Run("set rcasecadistance0 4000");
    EXPECT_FLOAT_EQ(g_zrShadowSettings.splits[1], 4000.0f);
    // Raising the first distance to 4000 pushes up each later one that is smaller: the second from
    // 100 and the third from 3000. The fourth is already at 20000 and stays.
    EXPECT_FLOAT_EQ(g_zrShadowSettings.splits[2], 4000.0f);
    EXPECT_FLOAT_EQ(g_zrShadowSettings.splits[3], 20000.0f);
    Run("set rcasecadistance2 0");
    // Zero is exempt from the lifting, although the distance before it is 4000.
    EXPECT_FLOAT_EQ(g_zrShadowSettings.splits[2], 0.0f) << "a distance of 0 is left alone";
}

// Every renderer setting name of the shadow and scene passes is registered on the one store
// the renderer reads, so a change through the table is what the passes see.
TEST_F(ConfigVars, RendererSettingNamesReachTheRenderersOwnStore)
{
    RegisterShadowConfigVariables();
    ZRShadowSettings& s = g_zrShadowSettings;
    const struct {
        const char* name;
        // Addresses are compared, not values, so a second variable that happens to hold the same
        // number cannot pass for the one the renderer reads.
        const void* variable;
    } cases[] = {
        {"rdoshadows", &s.rdoshadows},
        {"rglow", &g_glowOption},
        {"rshadowmapsize", &s.rshadowmapsize},
        {"rcasecadistance0", &s.splits[0]},
        {"rcasecadistance1", &s.splits[1]},
        {"rcasecadistance2", &s.splits[2]},
        {"rblurshadow", &s.rblurshadow},
        {"rshadowbias0", &s.bias[0]},
        {"rshadowbias1", &s.bias[1]},
        {"rshadowbias2", &s.bias[2]},
        {"rshadowbias3", &s.bias[3]},
        {"rpoissonblur0", &s.poisson[0]},
        {"rpoissonblur1", &s.poisson[1]},
        {"rpoissonblur2", &s.poisson[2]},
        {"rpoissonblur3", &s.poisson[3]},
        {"rcascadeblend", &s.params[0]},
        {"rminshadowattenuation", &s.params[1]},
        {"rlightbleedfactor", &s.params[2]},
        {"freezefrustums", &s.freezefrustums},
        {"rshowshadowmaps", &s.rshowshadowmaps},
    };
    for (const auto& c : cases) {
        const ConsoleVar* var = GetClientVariableTable()->Find(c.name);
        // Stops the test on a missing name, because the next line reads through the pointer.
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_EQ(var->variable, c.variable) << c.name;
    }
    Run("set rdoshadows 0; set rglow 0");
    EXPECT_EQ(s.rdoshadows, 0);
    EXPECT_EQ(g_glowOption, 0);
}

TEST_F(ConfigVars, ChangeReactions)
{
    // Numbers are clamped after the set: space junk to 0..3, volumes and menu alpha to 0..1, and
    // the interface width to at least 800, so 799 becomes 800 and 800 stays. Text with trailing
    // letters counts up to the last digit, so "12abc" gives 12.
    struct Case {
        const char* name;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"rDoSpaceJunk", "7", "3"},          {"rDoSpaceJunk", "-1", "0"},
        {"snd_volume", "-2", "0.000000"},     {"snd_musicvolume", "3", "1.000000"},
        {"tts_volume", "0.25", "0.250000"},   {"rStationMenuAlpha", "1.5", "1.000000"},
        {"snd_mixahead", "-1", "0.000000"},   {"oculusuiwidth", "640", "800"},
        {"oculusuiwidth", "799", "800"},      {"oculusuiwidth", "800", "800"},
        {"filterhelpmsgs", "12abc", "12"},    {"hailmsg", "", "''"},
    };
    // The rows run in order on the same variables. The 12 that filterhelpmsgs keeps from the last
    // rows is what the refusal below is checked against.
    for (const Case& c : cases) {
        // The quotes let an empty value through as an argument, as the hailmsg row needs.
        Run((std::string("set ") + c.name + " \"" + c.value + "\"").c_str());
        EXPECT_EQ(Text(c.name), c.readBack) << c.name << " " << c.value;
    }

    // Refused: negative text for an unsigned variable keeps the value.
    log.lines.clear();
    Run("set filterhelpmsgs -1");
    EXPECT_EQ(Text("filterhelpmsgs"), "12");
    // A refused value gives the same message as an unknown name, because both count as a failed
    // set.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Error: variable 'filterhelpmsgs' not found."});

    Run("set snd_mixahead 10");
    EXPECT_FLOAT_EQ(g_gameSettings.snd_mixahead, 5.0f);
    // The sample count follows the clamped time at 44100 samples per second: 10 is cut to 5
    // seconds, giving 220500 and not 441000.
    EXPECT_EQ(g_sndMixAheadSamples, 220500u);
    Run("set snd_mixahead 0.5");
    EXPECT_EQ(g_sndMixAheadSamples, 22050u);

    // A text longer than the buffer keeps its first 255 characters.
    GetClientVariableTable()->Set("hailmsg", std::string(300, 'h').c_str());
    // The comparison builds a string up to the terminating zero, so it also shows that the
    // shortened text is still terminated.
    EXPECT_EQ(std::string(g_gameSettings.hailmsg), std::string(255, 'h'));
}

TEST_F(ConfigVars, LevelOfDetailFromTheBiases)
{
    // The expected levels fit the last table entry that is not below the bias, or level 0 if there
    // is none. So 6158.4834 equals entry 10 and gives 10, the slightly larger 6158.49 gives 9, and
    // 200000000 exceeds the whole table and gives 0. The offset is (19 - scene level) * 4 / 19:
    // level 10 gives 36 / 19, about 1.8947.
    struct Case {
        const char* line;
        int scene, distance;
        float offset;
    } cases[] = {
        {"set rSceneLODBias 1.0", 19, 19, 0.0f},
        {"set rSceneLODBias 6158.4834", 10, 19, 1.8947369f},
        {"set rSceneLODBias 6158.49", 9, 19, 2.1052632f},
        {"set rSceneLODBias 200000000.0", 0, 19, 4.0f},
        {"set rSceneLODBias 2.6366508", 18, 19, 0.21052632f},
        {"set rDistanceLODBias 3.0", 18, 0, 0.21052632f},
        {"set rDistanceLODBias 2.8421052", 18, 1, 0.21052632f},
        {"set rDistanceLODBias 2.2105262", 18, 5, 0.21052632f},
        {"set rDistanceLODBias 0.0", 18, 19, 0.21052632f},
        {"set rDistanceLODBias -5", 18, 19, 0.21052632f},
    };
    // Settings carry over from row to row: the distance level stays 19 through the scene rows, and
    // the distance rows keep scene level 18 with its offset.
    for (const Case& c : cases) {
        Run(c.line);
        EXPECT_EQ(g_sceneLODLevel, c.scene) << c.line;
        EXPECT_EQ(g_distanceLODLevel, c.distance) << c.line;
        EXPECT_FLOAT_EQ(g_sceneLODOffset, c.offset) << c.line;
    }
    // The tables: the values the presets use, and both decreasing.
    EXPECT_EQ(g_sceneLODTable[0], 100000000.0f);
    EXPECT_EQ(g_sceneLODTable[10], 6158.4834f);
    EXPECT_EQ(g_sceneLODTable[18], 2.6366508f);
    EXPECT_EQ(g_sceneLODTable[19], 1.0f);
    EXPECT_EQ(g_distanceLODTable[1], 2.8421052f);
    EXPECT_EQ(g_distanceLODTable[5], 2.2105262f);
    EXPECT_EQ(g_distanceLODTable[6], 2.0526314f);
    for (int i = 0; i < kLODLevels; ++i) {
        // Twenty steps evenly spaced in the exponent, from 10^8 down to 1. Step 10 is 10^(72/19),
        // about 6158.48. The tolerance scales with the entry because the values span eight powers
        // of ten.
        EXPECT_NEAR(g_sceneLODTable[i], std::pow(10.0, 8.0 * (19 - i) / 19.0), 2e-6 * g_sceneLODTable[i]) << i;
        // Even steps of 3/19 from 3 down to 0, so a fixed tolerance is enough here.
        EXPECT_NEAR(g_distanceLODTable[i], 3.0 - 3.0 * i / 19.0, 1e-6) << i;
        // The first entry has no predecessor to compare with.
        if (i) {
            EXPECT_LT(g_sceneLODTable[i], g_sceneLODTable[i - 1]);
            EXPECT_LT(g_distanceLODTable[i], g_distanceLODTable[i - 1]);
        }
    }
}

TEST_F(ConfigVars, EventsRaisedByChanges)
{
    Run("set flymodeflag 1; set autofire 0; set rHUDxscale 800; set rHUDyscale 600; set autodock 0");
    // Five variables are set but four events are expected, in command order: changing autodock
    // raises none.
    EXPECT_EQ(Events(), (std::vector<std::string>{"FLIGHT_MODE_CHANGED", "AUTOFIRE_MODE_CHANGED", "rHUDxscale",
                                                  "rHUDyscale"}));
    // The interface width's reaction reloads the interface.
    Lua("reloads = 0 function ReloadInterface() reloads = reloads + 1 end");
    Run("set oculusuiwidth 1000");
    EXPECT_EQ(Eval("reloads"), "1");
    g_luaState = nullptr;  // without a state the width is still raised
    Run("set oculusuiwidth 10");
    // Puts the script state back, so that code running after this point finds it again.
    g_luaState = L;
    // The reaction still lifts 10 to the minimum of 800 when it has no interface to reload.
    EXPECT_EQ(g_gameSettings.oculusuiwidth, 800);
}

TEST_F(ConfigVars, AutoAimToggleLimiter)
{
    // Two changes within one second pass; the third is put back with the waiting message.
    Run("set autoaim 0");
    Run("set autoaim 1");
    log.lines.clear();
    Run("set autoaim 0");
    // The third change is undone by the reaction, so the variable returns to the 1 set by the
    // second command.
    EXPECT_EQ(g_gameSettings.autoaim, 1);
    // The change that was put back raises no event. Reading the events also clears them, which is
    // why the later check sees a single new one.
    EXPECT_EQ(Events(), (std::vector<std::string>{"AUTOAIM_MODE_CHANGED", "AUTOAIM_MODE_CHANGED"}));
    // Has to stop the test on a mismatch, since the next check reads the first line.
    ASSERT_EQ(log.lines.size(), 1u);
    // The remaining time depends on how fast the test runs, so the pattern accepts anything from
    // 0.00 to 1.00 with two decimals.
    EXPECT_TRUE(std::regex_match(log.lines[0], std::regex(R"(Auto aim may be toggled in (0\.\d\d|1\.00) seconds\.)")))
        << log.lines[0];
    // One second after the second change the next one passes again.
    usleep(1020 * 1000);
    // The wait of 1.02 seconds lies just beyond the one-second window, leaving a small margin for
    // the clock.
    Run("set autoaim 0");
    EXPECT_EQ(g_gameSettings.autoaim, 0);
    EXPECT_EQ(Events(), std::vector<std::string>{"AUTOAIM_MODE_CHANGED"});
}

TEST_F(ConfigVars, ScriptFunctions)
{
    RegisterClientLuaTable(L, "Game");
    RegisterShadowConfigVariables();
    // Counting the results tells "returns nothing" from "returns nil", which would count as 1. The
    // name is gone because the shadow settings were registered above.
    EXPECT_EQ(Eval("select('#', Game.GetCVar('rdossao'))"), "0");
    // The stored value is a float, and 0.01 in single precision differs slightly from the script's
    // double, so equality would fail.
    EXPECT_EQ(Eval("math.abs(Game.GetCVar('rshadowbias3') - 0.01) < 1e-7"), "true");
    EXPECT_EQ(Eval("Game.GetCVar('fov')"), "75");
    EXPECT_EQ(Eval("Game.GetCVar('hailmsg')"), "Hail");
    EXPECT_EQ(Eval("type(Game.GetCVar('filterhelpmsgs'))"), "number");
    EXPECT_EQ(Eval("select('#', Game.GetCVar(5))"), "0") << "a name that is not text";
    EXPECT_EQ(Eval("select('#', Game.GetCVar())"), "0");
    // Each pair of functions looks in its own table: a client name is unknown to the server
    // functions, and a server name to the client ones.
    EXPECT_EQ(Eval("select('#', Game.GetServerCVar('fov'))"), "0");
    EXPECT_EQ(Eval("Game.GetServerCVar('sFriendlyFire')"), "0");

    EXPECT_EQ(Eval("Game.SetCVar('fov', 90)"), "true");
    EXPECT_FLOAT_EQ(g_gameSettings.fov, 90.0f);
    EXPECT_EQ(Eval("Game.SetCVar('rDoSpaceJunk', '9')"), "true");
    EXPECT_EQ(g_gameSettings.rDoSpaceJunk, 3) << "the change reaction ran";
    EXPECT_EQ(Eval("Game.SetCVar('nosuch', 1)"), "false");
    // False covers a refused value as well as an unknown name; the variable keeps its 1, as the
    // next line checks.
    EXPECT_EQ(Eval("Game.SetCVar('filterhelpmsgs', -1)"), "false");
    EXPECT_EQ(g_gameSettings.filterhelpmsgs, 1u);
    // A table cannot be turned into text for the variable, so it is refused in the same way as a
    // missing second argument.
    EXPECT_EQ(Eval("Game.SetCVar('fov', {})"), "false");
    EXPECT_EQ(Eval("Game.SetCVar('fov')"), "false");
    EXPECT_EQ(Eval("Game.SetCVar('sFriendlyFire', 1)"), "false");
    EXPECT_EQ(Eval("Game.SetServerCVar('sFriendlyFire', '1')"), "true");
    EXPECT_EQ(g_sFriendlyFire, 1);
    EXPECT_EQ(Eval("Game.SetServerCVar('fov', 1)"), "false");

    // Without tables (after the shutdown) nothing is found.
    FreeConfigVariableTables();
    // The script functions have to cope with absent tables, because scripts can still call them
    // after the tables are freed.
    EXPECT_EQ(Eval("select('#', Game.GetCVar('fov'))"), "0");
    EXPECT_EQ(Eval("Game.SetCVar('fov', 1)"), "false");
    // Creates the tables again, so the test does not end with them missing.
    CreateConfigVariableTables();
}

TEST_F(ConfigVars, GraphicsHelpersWorkOnTheClientTable)
{
    ASSERT_EQ(GetClientVariableTable(), GetClientVariableTable());
    EXPECT_EQ(GetConfigInt(GetClientVariableTable(), "rHiRezBK"), -1);
    SetConfigInt(GetClientVariableTable(), "rDoSpaceJunk", 9);
    EXPECT_EQ(g_gameSettings.rDoSpaceJunk, 3) << "the change reaction ran";
    // The low-detail bias of weak hardware sets the biases through the table, so their
    // levels follow: scene step 18, distance step 5.
    ApplyHardwareAdjustments(
        GetClientVariableTable(), [](const char* key) -> const char* {
            // Answers the renderer name alone. The hardware description comes back null, so the
            // Intel match has to be made on this text.
            return std::string(key) == "GL_RENDERER" ? "Mesa DRI Intel(R) HD" : nullptr;
        },
        "x", 0);
    // The biases set are 2.6366508 and 2.2105262, exactly entries 18 and 5 of their tables.
    // Writing the variables directly would skip the reactions and leave the levels as they were.
    EXPECT_EQ(g_sceneLODLevel, 18);
    EXPECT_EQ(g_distanceLODLevel, 5);
    EXPECT_EQ(g_glowOption, 0);
    EXPECT_EQ(g_gameSettings.rHiRezBK, 3);
}
