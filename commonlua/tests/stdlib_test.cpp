// The standard library in the game's state behaves as Debian's own interpreter does.
#include "luatest.h"

#include <unistd.h>

#include <fstream>

namespace {

// Each snippet prints its result, and its output must be the same in two separate processes. So
// values that vary are reduced to something stable, such as type(os.time()), and errors are
// printed through pcall with their message and position.
const char* const kSnippets[] = {
    "print(string.format('%5.2f|%d|%s|%q', 3.14159, 42, 'x', 'a\\nb'))",
    "print(pcall(error, 'plain', 0))",
    "print(pcall(error, 'with level'))",
    "print(pcall(function() local t; return t.x end))",
    "print(pcall(function() return 1 + {} end))",
    "print(pcall(function() return #nil end))",
    "print(pcall(string.rep))",
    "print(pcall(string.sub, 'abc', {}))",
    "print(pcall(setmetatable, 1, {}))",
    "print(select('#', nil, nil), select(2, 'a', 'b', 'c'))",
    "print(table.concat({1, 2, 3}, '-'), #'abc', ('x'):rep(3))",
    "print(tostring(1/0), tostring(-1/0), tostring(0/0) == tostring(0/0), 2^53, 1e300 * 10)",
    "print(loadstring('x = = 1'))",
    "print(type(loadstring('return 1', '=name')))",
    "print(pcall(loadstring('error(\"deep\")', '=chunk')))",
    "print(math.floor(-3.5), math.fmod(7, 3), math.max(1, 5, 3), string.byte('A'), string.char(72, 105))",
    "print(string.find('hello world', 'o w'), string.match('key=val', '(%w+)=(%w+)'), string.gsub('aaa', 'a', 'b'))",
    "print(tonumber('0x10'), tonumber('10', 2), tonumber('z', 36), tonumber('nope'))",
    "print(type(io.write), type(os.time()), os.getenv('KR_SURELY_UNSET_VARIABLE'))",
    "print(pcall(coroutine.wrap(function() error('in co', 0) end)))",
    "local t = setmetatable({}, {__index = function(_, k) return k .. '!' end}) print(t.abc, rawget(t, 'abc'))",
    "print(next({}), type(next), unpack({1, 2, 3}))",
    "print(pcall(require, 'surely_not_a_module_name_kr'))",
    "print(string.format('%s', 12), 10 / 4, 7 % -3, -7 % 3)",
    "print(xpcall(function() error('x', 0) end, function(m) return 'handled ' .. m end))",
    // Script files: the loaders' messages and chunk names.
    "print(loadfile('commonlua_no_such_script.lua'))",
    "print(pcall(dofile, 'commonlua_no_such_script.lua'))",
    "print(pcall(dofile, 'commonlua_fixture_runtime.lua'))",
    "print(loadfile('commonlua_fixture_syntax.lua'))",
    "print(dofile('commonlua_fixture_ok.lua'))",
    "package.path = './?.lua' print(pcall(require, 'commonlua_fixture_syntax'))",
    "package.path = './?.lua' print(require('commonlua_fixture_ok'))",
};

}  // namespace

// All snippets share this test's one state, while the reference interpreter starts fresh for each.
// A snippet therefore must not rely on, or be disturbed by, globals or loaded modules left by an
// earlier one.
TEST_F(LuaTest, StandardLibraryMatchesTheReferenceInterpreter) {
    if (std::system("command -v lua5.1 > /dev/null 2>&1") != 0) GTEST_SKIP() << "lua5.1 is not installed";
    // The snippets look only at files that exist nowhere, so the search paths do not matter;
    // give both sides the same ones.
    Run("package.path = './?.lua'; package.cpath = './?.so'");
    // Both sides run in the build directory, where these fixtures are written.
    ASSERT_EQ(chdir(KR_BUILD_DIR), 0);
    // One file fails when run, on its third line, where a number is added to nil. One fails to
    // compile, and one returns "ok" followed by the arguments its loader passes.
    const std::pair<const char*, const char*> fixtures[] = {
        {"commonlua_fixture_runtime.lua", "local a = 1\nlocal b = nil\nreturn a + b\n"},
        {"commonlua_fixture_syntax.lua", "local x =\n\n= 2\n"},
        {"commonlua_fixture_ok.lua", "return 'ok', ...\n"},
    };
    // The temporary stream is closed at the end of the statement, so each file is complete before
    // a snippet loads it.
    for (auto [name, text] : fixtures) std::ofstream(name) << text;
    for (const char* code : kSnippets) {
        const std::string file = KR_BUILD_DIR "/commonlua_snippet.lua";
        {
            std::ofstream f(file);
            f << "package.path = './?.lua'; package.cpath = './?.so'\n" << code << "\n";
        }
        int status = 0;
        // Standard error is merged in, so a snippet that fails in the interpreter shows its
        // message in the comparison.
        const std::string expected = RunCommand("cd " KR_BUILD_DIR " && lua5.1 - < " + file + " 2>&1", &status);
        const std::string full = std::string("package.path = './?.lua'; package.cpath = './?.so'\n") + code + "\n";
        const std::string got = CaptureStdout([&] {
            // The chunk name matches the one the interpreter gives to standard input, so messages
            // begin with "stdin:2:" on both sides. A failed assertion leaves only this lambda; the
            // loop goes on and the comparison below reports the difference.
            ASSERT_EQ(luaL_loadbuffer(L, full.data(), full.size(), "=stdin"), 0) << lua_tostring(L, -1);
            ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        });
        EXPECT_EQ(got, expected) << code;
        std::remove(file.c_str());
    }
    // Removed only now, since several snippets load these files by name.
    for (auto [name, text] : fixtures) std::remove(name);
}
