// The interface opener's small tables: every name in its order; what the fixed ones answer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "client/data/configvars.h"
#include "client/tests/luatablestest.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

using Names = std::vector<std::string>;

// Walks the interface's tables and collects the names of the one called table, in array order. A
// name that matches no table gives an empty list, so a misspelt or dropped table fails the
// comparison and does not crash.
Names ListOf(const char* table)
{
    const LuaStateContents& c = ClientLuaStateContents();
    Names names;
    // The two arrays run in parallel: slot i of kLuaInterfaceTables names the functions in
    // interfaceTables[i]. A luaL_Reg array has no count and ends at the entry with a null name; a
    // null array adds nothing.
    for (int i = 0; i < kLuaInterfaceTableCount; i++)
        if (!std::strcmp(kLuaInterfaceTables[i], table))
            for (const luaL_Reg* f = c.interfaceTables[i]; f && f->name; f++) names.push_back(f->name);
    return names;
}

// Comparing whole vectors makes an added, missing, renamed, doubled or moved function fail. A
// change to one of these tables needs the same change here, at the same position.
TEST(LuaFixedTables, EveryNameInItsOrder)
{
    EXPECT_EQ(ListOf("zrrender"), (Names{"DrawTriangle", "DrawBox", "DrawLine", "Draw3DLine", "SetColor"}));
    EXPECT_EQ(ListOf("zrsound"), (Names{"ZRPlayMusic", "ZRStopMusic", "ZRPlayList", "ZRPlaySound", "ZRCreateSound",
                                        "ZRLoadSound", "SetSoundDuckingLevel", "GetSoundDuckingLevel", "MuteSound",
                                        "ZRPlayHaptic", "ZREnableHaptic", "ZRIsHapticEnabled"}));
    EXPECT_EQ(ListOf("SharedPreferences"), (Names{"putBoolean", "getBoolean"}));
    EXPECT_EQ(ListOf("Analytics"), (Names{"setUserID", "logEvent", "logTimedEvent", "endTimedEvent"}));
    EXPECT_EQ(ListOf("TextToSpeech"), (Names{"Init", "Shutdown", "StopSpeaking", "IsSpeaking", "Speak", "SpeakAppend",
                                             "PlaySilence", "PlaySilenceAppend"}));
    EXPECT_EQ(ListOf("SpeechToText"), (Names{"Start", "Cancel", "Stop", "IsSupported", "GetResults", "GetState"}));
    EXPECT_EQ(ListOf("OVR"),
              (Names{"IsInStereoMode", "SetMSAAMode", "GetMSAAMode", "SetRenderDepth", "GetRenderDepth",
                     "SetMirrorMode", "GetMirrorMode", "SetDynamicScalingPercentage", "GetDynamicScalingPercentage",
                     "SetHQCompositorFlag", "GetHQCompositorFlag", "ResetOrientation", "EnableHeadFlyMode",
                     "IsHeadFlyModeEnabled", "SetHeadFlySensitivity", "GetHeadFlySensitivity", "SetHeadFlyDeadzone",
                     "GetHeadFlyDeadzone", "SetStopShipInUIMode", "GetStopShipInUIMode", "EnableHeadMouseMode",
                     "IsHeadMouseModeEnabled", "SetHeadMouseLookMode", "GetHeadMouseLookMode", "HasController",
                     "SetBool", "GetBool", "SetInt", "GetInt", "SetFloat", "GetFloat", "SetFloatArray",
                     "GetFloatArray", "SetString", "GetString"}));
}

// Runs each chunk in one shared Lua state and compares its results, flattened to text, with the
// expected answer. Values that a chunk stores outlast it, so the order of the rows can matter.
// select('#', f()) counts results, which tells "returns nothing" from "returns nil".
TEST(LuaFixedTables, Answers)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Rows can use only the tables named here. zrsound is left out, so a chunk that called it
    // would fail on indexing a nil global.
    for (const char* t : {"zrrender", "SharedPreferences", "Analytics", "TextToSpeech", "SpeechToText", "OVR"})
        RegisterClientLuaTable(L, t);
    // Each chunk answers its results joined by spaces (an error: its message).
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"zrrender.DrawTriangle(1, 2, 3) zrrender.SetColor()", ""},
        {"return select('#', zrrender.DrawBox(1, 2))", "0"},
        {"return SharedPreferences.getBoolean('f', 'k', false)", "false"},
        {"return SharedPreferences.getBoolean('f', 'k', 0)", "true"},
        {"return SharedPreferences.getBoolean('f', 'k', nil)", "bad argument #3 to '?' (boolean expected, got nil)"},
        {"return SharedPreferences.getBoolean('f', {}, true)", "bad argument #2 to '?' (string expected, got table)"},
        {"return select('#', SharedPreferences.putBoolean('f', 'k', true))", "0"},
        {"return select('#', Analytics.setUserID('me'))", "0"},
        {"return select('#', Analytics.logEvent('e')) + select('#', Analytics.logTimedEvent('e', 'a', 'b'))", "0"},
        {"return Analytics.setUserID()", "bad argument #1 to '?' (string expected, got no value)"},
        {"return Analytics.endTimedEvent('e', {})", "bad argument #2 to '?' (string expected, got table)"},
        {"return TextToSpeech.StopSpeaking(), TextToSpeech.IsSpeaking(), TextToSpeech.Speak('hi', 1), "
         "TextToSpeech.SpeakAppend('hi', 1), TextToSpeech.PlaySilence(100), TextToSpeech.PlaySilenceAppend(100)",
         "-1 false -1 -1 -1 -1"},
        {"return select('#', TextToSpeech.Init()) + select('#', TextToSpeech.Shutdown())", "0"},
        {"return SpeechToText.Start(), SpeechToText.IsSupported(), SpeechToText.GetState()", "false false 0"},
        {"return select('#', SpeechToText.Cancel()) + select('#', SpeechToText.Stop()) + "
         "select('#', SpeechToText.GetResults())",
         "0"},
        // The simulated display's settings and the settings store.
        {"return OVR.IsInStereoMode()", "false"},
        {"OVR.SetMSAAMode(true) OVR.SetHQCompositorFlag(true) return OVR.GetMSAAMode(), OVR.GetHQCompositorFlag()",
         "false false"},
        {"OVR.SetDynamicScalingPercentage(0.5) return OVR.GetDynamicScalingPercentage()", "1"},
        {"OVR.SetDynamicScalingPercentage('lots')", "bad argument #1 to '?' (number expected, got string)"},
        {"return select('#', OVR.ResetOrientation()) + select('#', OVR.SetMSAAMode(false)) + "
         "select('#', OVR.SetHQCompositorFlag(false)) + select('#', OVR.SetDynamicScalingPercentage(1))",
         "0"},
        {"return select('#', OVR.SetRenderDepth(24)), OVR.GetRenderDepth(), select('#', OVR.SetMirrorMode(true)), "
         "OVR.GetMirrorMode(), OVR.HasController(0)",
         "0 32 0 false false"},
        {"return OVR.SetBool('k', true), OVR.SetInt('k', 1), OVR.SetFloat('k', 1), OVR.SetFloatArray('k', {1}), "
         "OVR.SetString('k', 'v')",
         "false false false false false"},
        {"return OVR.GetBool('k'), OVR.GetInt('k'), OVR.GetFloat('k'), '[' .. OVR.GetString('k') .. ']'",
         "false 0 0 []"},
        {"local n, t = OVR.GetFloatArray('k') "
         "return select('#', OVR.GetFloatArray('k')), n, type(t), next(t) == nil",
         "2 0 table true"},
    };
    for (const auto& [chunk, answer] : rows) {
        std::string got;
        // Results are counted from this height, not from zero, so anything the registration left
        // on the stack is not taken for an answer.
        const int top = lua_gettop(L);
        // Loading and running both return nonzero on failure and leave the message on top of the
        // stack, so one branch serves both. The || keeps a chunk that did not compile from being
        // called. LUA_MULTRET keeps every result.
        if (luaL_loadstring(L, chunk) || lua_pcall(L, 0, LUA_MULTRET, 0)) {
            // The message without the chunk's place and the function's name.
            got = std::regex_replace(lua_tostring(L, -1), std::regex("^\\[string .*\\]:1: (bad argument #\\d) to '\\w+'"),
                                     "$1 to '?'");
        } else {
            // The results lie between the old height and the new one. A chunk that returns nothing
            // skips the loop and leaves got empty, which is what the "" rows expect.
            for (int i = top + 1; i <= lua_gettop(L); i++) {
                if (i > top + 1) got += " ";
                // Booleans need their own case because lua_tostring answers null for them. It does
                // the same for nil and tables, so a chunk must not return those directly: the
                // GetFloatArray row returns type(t) and next(t) == nil in place of its table.
                got += lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false") : lua_tostring(L, i);
            }
        }
        // Drops the results or the error message, so the next row starts at the same height. got
        // already holds its own copy of the text.
        lua_settop(L, top);
        // The chunk is printed on failure because the rows have no other name.
        EXPECT_EQ(got, answer) << chunk;
    }
    lua_close(L);
}

// The OVR functions over process-wide state: the VR mode and the stop-ship flag.
TEST(LuaFixedTables, StereoModeAndStopShipFlag)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterClientLuaTable(L, "OVR");
    // Runs a chunk and turns its last result into "true" or "false" by Lua's rules, where only nil
    // and false are false: a returned 0 would read "true". The error text is fetched only if the
    // check fails, and the stack is emptied after each call.
    auto eval = [L](const char* chunk) {
        EXPECT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
        std::string out = lua_toboolean(L, -1) ? "true" : "false";
        lua_settop(L, 0);
        return out;
    };
    // The table was registered before this assignment, so a "true" here shows that the function
    // reads g_vrMode when called and not at registration. The value 2 shows that the mode need not
    // be exactly 1.
    g_vrMode = 2;
    EXPECT_EQ(eval("return OVR.IsInStereoMode()"), "true");
    g_vrMode = 0;
    EXPECT_EQ(eval("return OVR.IsInStereoMode()"), "false");

    // The settings outlive this test, so the old value is kept and put back at the end. The checks
    // in between are EXPECT, not ASSERT, so a failed one still reaches the restore.
    const int32_t saved = g_gameSettings.stopshipinuimode;
    EXPECT_EQ(eval("OVR.SetStopShipInUIMode(false) return OVR.GetStopShipInUIMode()"), "false");
    EXPECT_EQ(g_gameSettings.stopshipinuimode, 0);
    EXPECT_EQ(eval("OVR.SetStopShipInUIMode(1) return OVR.GetStopShipInUIMode()"), "true");
    EXPECT_EQ(g_gameSettings.stopshipinuimode, 1);
    // A missing argument counts as false. The flag was 1 just before, so the "false" shows that
    // the call wrote 0 and did not leave the setting alone.
    EXPECT_EQ(eval("OVR.SetStopShipInUIMode() return OVR.GetStopShipInUIMode()"), "false");
    g_gameSettings.stopshipinuimode = 7;  // the console variable may hold any integer
    // The getter answers a boolean for any nonzero value, here 7, while the setter above stores
    // just 0 or 1.
    EXPECT_EQ(eval("return OVR.GetStopShipInUIMode()"), "true");
    g_gameSettings.stopshipinuimode = saved;
    lua_close(L);
}

}  // namespace
