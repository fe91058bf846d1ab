/*
 * Checks how Lua scripts are found, loaded and run through dofile, loadfile, require and
 * LuaRunFile. Scripts come from three places: text registered in memory, a mounted archive, and
 * plain files on disk, which are read with g_luaArchiveMode switched off. The fixture sets fixed
 * search paths and removes the registered scripts after each test. Results and error messages are
 * mostly compared as exact text, so a change of wording in the loader shows up here. Two further
 * tests cover package.loadlib and the coroutine functions.
 */
#include "luatest.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "commonlua/lualoader.h"
#include "zr/archive/media.h"
#include "zr/archive/tlbwriter.h"

namespace {

// The size is passed explicitly, so text with zero bytes, such as dumped bytecode, is registered
// in full.
void Insert(const std::string& name, const std::string& text) {
    InsertMediaFile(name.c_str(), text.data(), text.size());
}

class LoaderTest : public LuaTest {
protected:
    // Short relative templates replace Lua's defaults, so the list of tried files in a failed
    // require is the same on every machine.
    void SetUp() override {
        LuaTest::SetUp();
        Run("package.path = '?.lua;lib/?/init.lua'; package.cpath = 'clib/?.so'");
    }
    // Scripts are registered by name and not through the Lua state, so each one has to be removed
    // by name or a later test could find it.
    void TearDown() override {
        for (const auto& n : m_inserted) RemoveMediaFile(n.c_str());
        LuaTest::TearDown();
    }
    // Use this instead of Insert in tests: it also records the name for TearDown.
    void Script(const std::string& name, const std::string& text) {
        Insert(name, text);
        m_inserted.push_back(name);
    }
    std::vector<std::string> m_inserted;
};

}  // namespace

TEST_F(LoaderTest, InMemoryScriptsLoadThroughEveryLoader) {
    Script("mem/one.lua", "count = (count or 0) + 1; return 'one', ...");
    // require passes the module name as the chunk's argument, so name shows what the loader handed
    // over.
    Script("a/b.lua", "return {name = ..., n = select('#', ...)}");
    Script("lib/pkg/init.lua", "return 'pkg'");
    EXPECT_EQ(Eval("return select(2, dofile('mem/one.lua'))"), "nil");
    EXPECT_EQ(Eval("return dofile('mem/one.lua')"), "one");
    // The chunk returns 'one' followed by its own arguments, so 'x' and 'y' make three values.
    EXPECT_EQ(Eval("local f = loadfile('mem/one.lua'); return select('#', f('x', 'y'))"), "3");
    EXPECT_EQ(Eval("return require('a.b').name"), "a.b");
    EXPECT_EQ(Eval("return require('a.b') == package.loaded['a.b']"), "true");
    // The first template looks for pkg.lua, which is not registered; the second one finds
    // lib/pkg/init.lua.
    EXPECT_EQ(Eval("return require('pkg')"), "pkg");
    // mem/one.lua has run three times by now: twice through dofile and once through loadfile.
    EXPECT_EQ(Eval("return count"), "3");
    // Clears the stack so that the count below covers only what LuaRunFile leaves.
    lua_settop(L, 0);
    EXPECT_EQ(LuaRunFile(L, "mem/one.lua"), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "one");
}

TEST_F(LoaderTest, ChunkNamesAndLineNumbers) {
    Script("mem/err.lua", "\n\nerror('here')");
    EXPECT_EQ(Eval("return select(2, pcall(dofile, 'mem/err.lua'))"), "mem/err.lua:3: here");
    // The leading '@' marks the chunk name as a file name; Lua leaves it out of messages.
    EXPECT_EQ(Eval("local f = loadfile('mem/err.lua'); return debug.getinfo(f, 'S').source"), "@mem/err.lua");
}

TEST_F(LoaderTest, MissingScriptsAndSyntaxErrors) {
    EXPECT_EQ(Eval("return select(2, loadfile('nowhere.lua'))"),
              "cannot open nowhere.lua: No such file or directory");
    EXPECT_EQ(Eval("return select(2, pcall(dofile, 'nowhere.lua'))"),
              "cannot open nowhere.lua: No such file or directory");
    // The order is preload, each package.path template, then package.cpath. The last entry comes
    // from the search for a library named after the part before the first dot, here x.
    EXPECT_EQ(Eval("return select(2, pcall(require, 'x.y'))"),
              "module 'x.y' not found:\n\tno field package.preload['x.y']\n\tno file 'x/y.lua'"
              "\n\tno file 'lib/x/y/init.lua'\n\tno file 'clib/x/y.so'\n\tno file 'clib/x.so'");
    Script("mem/bad.lua", "x = = 1");
    EXPECT_EQ(Eval("return select(2, loadfile('mem/bad.lua'))"), "mem/bad.lua:1: unexpected symbol near '='");
    EXPECT_EQ(Eval("return select(2, pcall(require, 'mem.bad'))"),
              "error loading module 'mem.bad' from file 'mem/bad.lua':\n\tmem/bad.lua:1: unexpected symbol near '='");
}

TEST_F(LoaderTest, RunFileMessages) {
    std::string out = CaptureStdout([&] { EXPECT_EQ(LuaRunFile(L, "kr/missing.lua"), LUA_ERRFILE); });
    EXPECT_EQ(out, "Unable to load kr/missing.lua!\nError:\ncannot open kr/missing.lua: No such file or directory\n");
    // Drops whatever the failed load left, so the stack check at the end concerns only the second
    // script.
    lua_settop(L, 0);

    Script("kr/boom.lua", "local x = nil\nreturn x.y");
    out = CaptureStdout([&] { EXPECT_EQ(LuaRunFile(L, "kr/boom.lua"), LUA_ERRRUN); });
    // With position 0, rfind matches only at the start, which makes this a prefix test. The
    // traceback lines that follow are not compared.
    EXPECT_EQ(out.rfind("kr/boom.lua:2: attempt to index local 'x' (a nil value)\nstack traceback:\n", 0), 0u) << out;
    const std::string tail = "Unable to execute kr/boom.lua!\nError:\n";
    // Without this check a shorter output would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Bytecode is refused by every loader, from memory as well as from disk.
TEST_F(LoaderTest, PrecompiledChunksAreRefused) {
    Run("local s = string.dump(function() return 1 end)\n"
        "local f = io.open('" KR_BUILD_DIR "/commonlua_bytecode.luac', 'wb'); f:write(s); f:close()\n"
        "dumped = s");
    // The dump is fetched with its length because bytecode contains zero bytes. s points into
    // Lua's own string and is used again after the pop, so the global dumped must keep that string
    // alive until the last file is written.
    lua_getglobal(L, "dumped");
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    Script("mem/bin.lua", std::string(s, len));
    lua_pop(L, 1);
    const std::string refused = "cannot load mem/bin.lua: precompiled chunks are not accepted";
    EXPECT_EQ(Eval("return select(2, loadfile('mem/bin.lua'))"), refused);
    EXPECT_EQ(Eval("return select(2, pcall(dofile, 'mem/bin.lua'))"), refused);
    EXPECT_EQ(Eval("return select(2, pcall(require, 'mem.bin'))"),
              "error loading module 'mem.bin' from file 'mem/bin.lua':\n\t" + refused);
    // The plain-file path refuses them too, also behind a '#' line.
    g_luaArchiveMode = false;
    const std::string path = KR_BUILD_DIR "/commonlua_bytecode.luac";
    EXPECT_EQ(Eval("return select(2, loadfile('" + path + "'))"),
              "cannot load " + path + ": precompiled chunks are not accepted");
    {
        std::ofstream f(KR_BUILD_DIR "/commonlua_hashbin.luac", std::ios::binary);
        // The loader skips a first line that starts with '#', so the bytecode begins only on the
        // second line and has to be recognised there.
        f << "#!/bin/lua\n" << std::string(s, len);
    }
    EXPECT_NE(Eval("return select(2, loadfile('" KR_BUILD_DIR "/commonlua_hashbin.luac'))").find("precompiled"),
              std::string::npos);
    // The flag is global; left off, it would make later tests read plain files.
    g_luaArchiveMode = true;
    std::remove(KR_BUILD_DIR "/commonlua_bytecode.luac");
    std::remove(KR_BUILD_DIR "/commonlua_hashbin.luac");
}

TEST_F(LoaderTest, HashLineOnlySkippedForPlainFiles) {
    const std::string path = KR_BUILD_DIR "/commonlua_hash.lua";
    {
        // The inner block closes the stream, so the text is on disk before loadfile opens the
        // file.
        std::ofstream f(path);
        f << "#!/usr/bin/lua\nlocal a = 1\nerror('line three')\n";
    }
    // The message names the chunk by its path, which Lua shortens to "..." and its tail when
    // it is long: only the line number and the text are compared, and that the name is the
    // file's (a tail of its path), wherever the tree is built.
    auto expectMessage = [&](const std::string& message, const std::string& rest) {
        // Keeps the subtraction below from wrapping. A failed ASSERT leaves only this lambda, so
        // the test still goes on to restore the mode and delete the file.
        ASSERT_GE(message.size(), rest.size()) << message;
        EXPECT_EQ(message.substr(message.size() - rest.size()), rest) << message;
        std::string name = message.substr(0, message.size() - rest.size());
        if (name.rfind("...", 0) == 0) name = name.substr(3);
        // An empty name would match the tail of any path.
        ASSERT_FALSE(name.empty()) << message;
        // Compares as many characters from the end of the path as the name has. min makes a name
        // longer than the path fail the comparison instead of making substr throw.
        EXPECT_EQ(path.substr(path.size() - std::min(path.size(), name.size())), name) << message;
    };
    // Archive mode: the file is read through the media layer as it is.
    expectMessage(Eval("return select(2, loadfile('" + path + "'))"), ":1: unexpected symbol near '#'");
    g_luaArchiveMode = false;
    expectMessage(Eval("return select(2, pcall(dofile, '" + path + "'))"), ":3: line three");
    g_luaArchiveMode = true;
    std::remove(path.c_str());
}

TEST_F(LoaderTest, ScriptsInsideAnArchive) {
    std::vector<TlbWriterEntry> entries;
    auto add = [&](const char* name, const std::string& text, uint32_t method, bool encipher) {
        TlbWriterEntry e;
        e.name = name;
        e.data.assign(text.begin(), text.end());
        e.method = method;
        e.encipher = encipher;
        entries.push_back(e);
    };
    std::string big = "local t = {}\n";
    // 400 such lines make a script of about 20,000 bytes. It returns #t, so a result of 400 shows
    // that no line was lost between reads.
    for (int i = 0; i < 400; ++i) big += "t[#t + 1] = " + std::to_string(i) + " -- padding to cross the read block\n";
    big += "return #t";
    add("arc/plain.lua", "return 'stored'", 0, false);
    add("arc/lzss.lua", "return 'lzss' .. ('!'):rep(3)", 1, false);
    add("arc/big.lua", big, 3, true);
    add("arc/mod/sub.lua", "return {from = 'archive'}", 2, false);
    add("arc/err.lua", "\nerror('in archive')", 0, false);
    const std::string path = KR_BUILD_DIR "/commonlua_scripts.tlb";
    std::string error;
    ASSERT_TRUE(WriteTlbArchive(path, entries, nullptr, &error)) << error;
    // Everything below needs the mounted archive, hence ASSERT.
    ASSERT_EQ(MountArchive(path.c_str()), 0);

    EXPECT_EQ(Eval("return dofile('arc/plain.lua')"), "stored");
    EXPECT_EQ(Eval("return loadfile('arc/lzss.lua')()"), "lzss!!!");
    EXPECT_EQ(Eval("return dofile('arc/big.lua')"), "400");
    // This path stays set for the rest of the test; SetUp replaces it for the next one.
    EXPECT_EQ(Eval("package.path = 'arc/?.lua'; return require('mod.sub').from"), "archive");
    EXPECT_EQ(Eval("return select(2, pcall(dofile, 'arc/err.lua'))"), "arc/err.lua:2: in archive");
    lua_settop(L, 0);
    EXPECT_EQ(LuaRunFile(L, "arc/big.lua"), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 400);
    // Unmounting comes before the file is deleted, and keeps the arc/ names from reaching later
    // tests.
    UnmountAllArchives();
    std::remove(path.c_str());
}

// loadlib's third result names the failed step: 'open' for the library, 'init' for the symbol. The
// message text comes from the system, so it is only searched for the file name.
TEST_F(LoaderTest, LoadlibDiagnostics) {
    std::string out = CaptureStdout([&] {
        EXPECT_EQ(Eval("local f, msg, where = package.loadlib('/nonexistent/lib.so', 'luaopen_x')\n"
                       "return tostring(f) .. '|' .. where .. '|' .. tostring(msg:find('lib.so') ~= nil)"),
                  "nil|open|true");
    });
    EXPECT_EQ(out, "ERRLIB: /nonexistent/lib.so\n");
    out = CaptureStdout([&] {
        EXPECT_EQ(Eval("local f, msg, where = package.loadlib('libm.so.6', 'no_such_symbol')\n"
                       "return tostring(f) .. '|' .. where"),
                  "nil|init");
        // The function is only looked up. It must not be called from Lua, since cos does not have
        // the signature of a Lua C function. The lookup prints nothing, which leaves one line in
        // the captured output.
        EXPECT_EQ(Eval("return type(package.loadlib('libm.so.6', 'cos'))"), "function");
    });
    EXPECT_EQ(out, "ERRFUNC: no_such_symbol\n");
}

TEST_F(LuaTest, CoroutineTypeErrors) {
    // pcall calls the C function directly, so Lua has no calling code to take a name from and
    // writes '?'. The next check calls from a Lua function and gets both the name and the line.
    EXPECT_EQ(Eval("return select(2, pcall(coroutine.status, 42))"),
              "bad argument #1 to '?' (coroutine(status) expected expected, got number)");
    EXPECT_NE(Eval("local ok, m = pcall(function() return coroutine.resume(nil) end) return m")
                  .find(":1: bad argument #1 to 'resume' (coroutine(resume) expected expected, got nil)"),
              std::string::npos);
    // The first resume passes 1 and yields 1 + 1 = 2, leaving the coroutine suspended. The second
    // makes b = 5, returns 10 and ends it. Booleans go through tostring because table.concat
    // accepts only strings and numbers.
    EXPECT_EQ(Eval("local co = coroutine.create(function(a) local b = coroutine.yield(a + 1); return b * 2 end)\n"
                   "local r = {coroutine.resume(co, 1)}; local s1 = coroutine.status(co)\n"
                   "local r2 = {coroutine.resume(co, 5)}\n"
                   "return table.concat({tostring(r[1]), r[2], s1, tostring(r2[1]), r2[2], coroutine.status(co)}, ',')"),
              "true,2,suspended,true,10,dead");
}
