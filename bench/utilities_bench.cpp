// base64.Encode, zlib.crc32 and SHA1 over 1 MB called from Lua; Python's base64.b64encode,
// zlib.crc32 and hashlib.sha1 timed on the same bytes are reported beside them (python_ms, the
// milliseconds of one call), so the ratio can be read off one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "client/lua/luautilities.h"

namespace {

constexpr int kBytes = 1 << 20;

// Python's time for one call of expression on 1 MB of the same bytes, in milliseconds
// (-1 without Python).
double PythonMs(const char* module, const char* expression)
{
    const std::string cmd = std::string("/usr/bin/python3 -c \"import timeit, ") + module +
                            "; d = bytes((i * 7 + 3) & 255 for i in range(" + std::to_string(kBytes) +
                            ")); print(min(timeit.repeat(lambda: " + expression + ", number=5, repeat=5)) / 5 * 1000)\"";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double ms = -1;
    if (fscanf(p, "%lf", &ms) != 1) ms = -1;
    pclose(p);
    return ms;
}

void RunLua(benchmark::State& st, const char* call, const char* module, const char* expression)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    OpenLuaUtilities(L);
    OpenLuaIniAndHashes(L);
    std::string data(kBytes, '\0');
    for (int i = 0; i < kBytes; i++) data[i] = char((i * 7 + 3) & 255);
    lua_pushlstring(L, data.data(), data.size());
    lua_setglobal(L, "d");
    luaL_loadstring(L, (std::string("return ") + call).c_str());
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * kBytes);
    st.counters["python_ms"] = PythonMs(module, expression);
    lua_close(L);
}

void BM_Base64Encode(benchmark::State& st) { RunLua(st, "base64.Encode(d)", "base64", "base64.b64encode(d)"); }
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& st) { RunLua(st, "zlib.crc32(d)", "zlib", "zlib.crc32(d)"); }
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_Sha1(benchmark::State& st) { RunLua(st, "SHA1(d)", "hashlib", "hashlib.sha1(d).hexdigest()"); }
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);

}  // namespace
