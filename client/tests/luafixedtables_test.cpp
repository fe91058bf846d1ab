// The interface opener's small tables: every name in its order; what the fixed ones answer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "client/tests/luatablestest.h"

namespace {

using Names = std::vector<std::string>;

// Walks two parallel arrays: the index where the table's name matches in kLuaInterfaceTables picks
// the luaL_Reg array in interfaceTables, which is read up to its entry with a null name. An
// unknown name or a null array gives an empty list, so a missing table shows up as a failed
// comparison in the caller.
Names ListOf(const char* table)
{
    const LuaStateContents& c = ClientLuaStateContents();
    Names names;
    for (int i = 0; i < kLuaInterfaceTableCount; i++)
        if (!std::strcmp(kLuaInterfaceTables[i], table))
            for (const luaL_Reg* f = c.interfaceTables[i]; f && f->name; f++) names.push_back(f->name);
    return names;
}

TEST(LuaFixedTables, EveryNameInItsOrder)
{
    // Whole vectors are compared, so an added, dropped, renamed or swapped function fails the
    // test, not just a missing one.
    EXPECT_EQ(ListOf("zrrender"), (Names{"DrawTriangle", "DrawBox", "DrawLine", "Draw3DLine", "SetColor"}));
    EXPECT_EQ(ListOf("zrsound"), (Names{"ZRPlayMusic", "ZRStopMusic", "ZRPlayList", "ZRPlaySound", "ZRCreateSound",
                                        "ZRLoadSound", "SetSoundDuckingLevel", "GetSoundDuckingLevel", "MuteSound",
                                        "ZRPlayHaptic", "ZREnableHaptic", "ZRIsHapticEnabled"}));
    EXPECT_EQ(ListOf("SharedPreferences"), (Names{"putBoolean", "getBoolean"}));
    EXPECT_EQ(ListOf("Analytics"), (Names{"setUserID", "logEvent", "logTimedEvent", "endTimedEvent"}));
    EXPECT_EQ(ListOf("TextToSpeech"), (Names{"Init", "Shutdown", "StopSpeaking", "IsSpeaking", "Speak", "SpeakAppend",
                                             "PlaySilence", "PlaySilenceAppend"}));
    EXPECT_EQ(ListOf("SpeechToText"), (Names{"Start", "Cancel", "Stop", "IsSupported", "GetResults", "GetState"}));
}

TEST(LuaFixedTables, Answers)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // zrsound is not registered here, and no row below calls it.
    for (const char* t : {"zrrender", "SharedPreferences", "Analytics", "TextToSpeech", "SpeechToText"})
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
    };
    // Rows with select('#', ...) count results, which tells a function that returns nothing from
    // one that returns nil. A sum of such counts is 0 only when every call in it returns nothing.
    for (const auto& [chunk, answer] : rows) {
        std::string got;
        // Taken before the chunk is loaded: with LUA_MULTRET, whatever lies above this index
        // afterwards is the chunk's results.
        const int top = lua_gettop(L);
        // A chunk that fails to compile is not called; either failure leaves its message on top of
        // the stack.
        if (luaL_loadstring(L, chunk) || lua_pcall(L, 0, LUA_MULTRET, 0)) {
            // The message without the chunk's place and the function's name.
            got = std::regex_replace(lua_tostring(L, -1), std::regex("^\\[string .*\\]:1: (bad argument #\\d) to '\\w+'"),
                                     "$1 to '?'");
        } else {
            // Three results such as false, false, 0 become "false false 0"; a chunk without
            // results leaves the text empty, as the first row expects.
            for (int i = top + 1; i <= lua_gettop(L); i++) {
                if (i > top + 1) got += " ";
                // lua_tostring gives null for a boolean, hence the separate branch. It also does
                // so for nil and tables, so a row may return only booleans, numbers and strings.
                got += lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false") : lua_tostring(L, i);
            }
        }
        // Drops the results or the error message, so each row starts at the same stack height.
        lua_settop(L, top);
        EXPECT_EQ(got, answer) << chunk;
    }
    lua_close(L);
}

}  // namespace
