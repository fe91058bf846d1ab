// The ProcessEvent forms with arguments, the ship palette and the sRGB conversion it uses.
#include "luatest.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"

// ---- ProcessEvent forms ----

namespace {
// A handler that records every call as "<argument count> <type:value>..." with tables
// written as their sorted key=value pairs.
const char* kRecordingHandler = R"(
seen = {}
function ProcessEvent(...)
  local parts = {tostring(select('#', ...))}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'table' then
      local keys = {}
      for k, x in pairs(v) do keys[#keys + 1] = tostring(k) .. '=' .. type(x) .. ':' .. tostring(x) end
      table.sort(keys)
      parts[#parts + 1] = '{' .. table.concat(keys, ',') .. '}'
    else
      parts[#parts + 1] = type(v) .. ':' .. tostring(v)
    end
  end
  seen[#seen + 1] = table.concat(parts, ' ')
end
)";
}  // namespace

TEST_F(LuaTest, ProcessEventFormsPushTheirArguments) {
    Run(kRecordingHandler);
    lua_pushstring(L, "below");
    ProcessEvent("START");
    ProcessChatMsgPrintEvent("[x] a log line");
    ProcessCommandEvent(7, {"a", "b c"});
    ProcessCommandEvent(7, {});
    ProcessCommandEvent(12, {""});
    ProcessStartDemoModeLoopEvent("demo3");
    EXPECT_EQ(lua_gettop(L), 1);
    const char* expected[] = {
        "1 string:START",
        "2 string:CHAT_MSG_PRINT {msg=string:[x] a log line}",
        "3 string:COMMAND number:7 {1=string:a,2=string:b c}",
        "2 string:COMMAND number:7",  // no words: no table
        "3 string:COMMAND number:12 {1=string:}",
        "2 string:STARTDEMOMODELOOP string:demo3",
    };
    EXPECT_EQ(Eval("return #seen"), std::to_string(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(Eval("return seen[" + std::to_string(i + 1) + "]"), expected[i]);
}

TEST_F(LuaTest, ProcessEventFormsWithoutHandlerOrStateDoNothing) {
    lua_pushnumber(L, 1);
    std::string out = CaptureStdout([] {
        ProcessChatMsgPrintEvent("line");
        ProcessCommandEvent(1, {"w"});
        ProcessStartDemoModeLoopEvent("d");
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(lua_gettop(L), 1);
    Run("ProcessEvent = 'not a function'");
    out = CaptureStdout([] { ProcessCommandEvent(1, {}); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(lua_gettop(L), 1);
    Run(kRecordingHandler);
    g_luaState = nullptr;
    ProcessChatMsgPrintEvent("line");
    ProcessCommandEvent(1, {"w"});
    ProcessStartDemoModeLoopEvent("d");
    g_luaState = L;
    EXPECT_EQ(Eval("return #seen"), "0");
}

TEST_F(LuaTest, ProcessEventFormsGoThroughTheSafeCall) {
    Run("logged = {}\nfunction logerror(m) logged[#logged + 1] = m end\n"
        "function ProcessEvent(name, a, b) error(name .. ':' .. tostring(type(a) == 'table' and a.msg or a) .."
        " ':' .. tostring(b and #b), 0) end");
    lua_pushstring(L, "below");
    const std::string out = CaptureStdout([] {
        ProcessChatMsgPrintEvent("hi");
        ProcessCommandEvent(5, {"p", "q"});
        ProcessStartDemoModeLoopEvent("loopdemo");
    });
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
    // Each error reached logerror and standard output with the traceback appended.
    EXPECT_EQ(Eval("return #logged"), "3");
    EXPECT_EQ(Eval("return logged[1]:match('^[^\\n]*')"), "CHAT_MSG_PRINT:hi:nil");
    EXPECT_EQ(Eval("return logged[2]:match('^[^\\n]*')"), "COMMAND:5:2");
    EXPECT_EQ(Eval("return logged[3]:match('^[^\\n]*')"), "STARTDEMOMODELOOP:loopdemo:nil");
    EXPECT_EQ(out, Eval("return table.concat(logged)"));
    EXPECT_NE(out.find("CHAT_MSG_PRINT:hi:nil\nstack traceback:\n"), std::string::npos) << out;
}

// ---- sRGB to linear ----

namespace {
struct SrgbSwitch {
    explicit SrgbSwitch(int on) : saved(g_srgb) { g_srgb = on; }
    ~SrgbSwitch() { g_srgb = saved; }
    int saved;
};
}  // namespace

TEST(SRGBToLinear, MatchesImageMagickForEveryByteValue) {
    if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    // One image per byte value (exact in ImageMagick's 16-bit quantum), converted to linear RGB.
    std::string cmd = "convert";
    for (int k = 0; k < 256; ++k) cmd += " xc:'srgb(" + std::to_string(k) + ",0,0)'";
    cmd += " -colorspace RGB -format '%[fx:r]\\n' info: 2>/dev/null";
    std::istringstream in(RunCommand(cmd));
    std::vector<double> reference;
    for (double v; in >> v;) reference.push_back(v);
    ASSERT_EQ(reference.size(), 256u);
    SrgbSwitch on(1);
    for (int k = 0; k < 256; ++k) {
        const float c = float(k) / 255.0f;
        float colour[4] = {c, c, c, 0.25f};
        SRGBToLinear(colour, colour);  // in place
        // ImageMagick's result is quantized to 1/65535 and printed with 6 digits.
        EXPECT_NEAR(colour[0], reference[size_t(k)], 2e-5) << "byte " << k;
        EXPECT_EQ(colour[0], colour[1]);
        EXPECT_EQ(colour[0], colour[2]);
        EXPECT_EQ(colour[3], 0.25f);
    }
}

TEST(SRGBToLinear, PiecesClampingAndTheSwitch) {
    SrgbSwitch on(1);
    struct Case {
        float in, out;
    } cases[] = {
        {-0.5f, 0.0f},
        {0.0f, 0.0f},
        {0.04045f, 0.04045f / 12.92f},  // the last value of the straight piece
        {0.02f, 0.02f / 12.92f},
        {0.5f, 0.21404114f},            // the standard's mid grey
        {1.0f, 1.0f},
        {1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        const float src[4] = {c.in, 0.5f, c.in, 7.0f};
        float dst[4] = {};
        SRGBToLinear(src, dst);
        EXPECT_FLOAT_EQ(dst[0], c.out) << c.in;
        EXPECT_FLOAT_EQ(dst[1], 0.21404114f);
        EXPECT_FLOAT_EQ(dst[2], c.out);
        EXPECT_EQ(dst[3], 7.0f);  // alpha copied, not clamped
        EXPECT_EQ(src[0], c.in);  // source untouched
    }
    // The two pieces meet at the threshold.
    float lo[4] = {0.04045f, 0, 0, 1}, hi[4] = {0.04046f, 0, 0, 1};
    SRGBToLinear(lo, lo);
    SRGBToLinear(hi, hi);
    EXPECT_NEAR(lo[0], hi[0], 1e-6);

    g_srgb = 0;  // not a linear-light renderer: copied unchanged, clamping included
    const float src[4] = {-0.5f, 0.5f, 1.5f, 0.75f};
    float dst[4] = {};
    SRGBToLinear(src, dst);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], src[i]);
}

// ---- the ship palette (read once per run: every case runs in a child process) ----

namespace {
struct ChildRun {
    bool exited = false;
    int code = -1;
    std::string out;
};

// In a child process: a fresh state in an empty directory holding the palette script (when
// given), linear colour rendering switched as asked; then body runs and the child ends with 0.
template <typename F>
ChildRun RunInChild(const char* script, int srgb, F&& body) {
    int fds[2];
    ChildRun r;
    // The folder is the parent's: it is removed here whichever way the child ends.
    char dir[] = "/tmp/commonlua_paletteXXXXXX";
    if (!mkdtemp(dir)) return r;
    struct Remove {
        const char* dir;
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } remove{dir};
    if (pipe(fds) != 0) return r;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        if (chdir(dir) != 0) _exit(90);
        if (script) {
            if (mkdir("lua", 0700) != 0 || mkdir("lua/dat", 0700) != 0) _exit(91);
            std::ofstream("lua/dat/shippalette.lua") << script;
        }
        g_srgb = srgb;
        lua_State* L = CreateLuaState();
        g_luaState = L;
        body(L);
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

// Prints "<index>: r g b a" for each index.
void PrintColours(std::initializer_list<int> indexes) {
    for (int i : indexes) {
        const float* c = GetShipPaletteColor(i);
        std::printf("%d: %.9g %.9g %.9g %.9g\n", i, c[0], c[1], c[2], c[3]);
    }
}

// A palette script of n entries; entry k is gvector(k / 1000, 0.5, 0.25).
std::string Palette(int n, const std::string& after = "") {
    return "ShipPalette = {}\nfor k = 1, " + std::to_string(n) +
           " do ShipPalette[k] = gvector(k / 1000, 0.5, 0.25) end\n" + after;
}

// "<index>: <k / 1000> 0.5 0.25 1" for entry k, as the unconverted colours print.
std::string Entry(int index, int k) {
    char line[96];
    std::snprintf(line, sizeof line, "%d: %.9g 0.5 0.25 1\n", index, double(float(k / 1000.0)));
    return line;
}

std::string White(int index) { return std::to_string(index) + ": 1 1 1 1\n"; }
}  // namespace

TEST(ShipPalette, IndexIsTheLowByteModuloTheCount) {
    // 50 colours: 300 & 255 = 44 is below the count (entry 45).
    ChildRun r = RunInChild(Palette(50).c_str(), 0, [](lua_State*) { PrintColours({300, 0, 49, 50, 255, -1}); });
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    // 255 and -1 (low byte 255): 255 modulo 50 = 5, entry 6.
    EXPECT_EQ(r.out, Entry(300, 45) + Entry(0, 1) + Entry(49, 50) + Entry(50, 1) + Entry(255, 6) + Entry(-1, 6));
    // 30 colours: 44 modulo 30 = 14 (entry 15). Exactly 45: 44 is the last.
    r = RunInChild(Palette(30).c_str(), 0, [](lua_State*) { PrintColours({300, 29, 30}); });
    EXPECT_EQ(r.out, Entry(300, 15) + Entry(29, 30) + Entry(30, 1));
    r = RunInChild(Palette(45).c_str(), 0, [](lua_State*) { PrintColours({300, 45}); });
    EXPECT_EQ(r.out, Entry(300, 45) + Entry(45, 1));
}

TEST(ShipPalette, AtMost256ColoursAndTheRestIsNotRead) {
    // Entries past the 256th are never looked at, so a bad one there raises nothing.
    ChildRun r = RunInChild(Palette(300, "ShipPalette[257] = 'not a colour'").c_str(), 0,
                            [](lua_State*) { PrintColours({255, 256, 300}); });
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    EXPECT_EQ(r.out, Entry(255, 256) + Entry(256, 1) + Entry(300, 45));
}

TEST(ShipPalette, ColoursAreConvertedToLinearWithOpaqueAlpha) {
    ChildRun r = RunInChild("ShipPalette = {gvector(0.5, 0.02, 1), gvector(0.75, 0, 0.3)}", 1,
                            [](lua_State*) { PrintColours({0, 1}); });
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    auto lin = [](float c) {
        float v[4] = {c, c, c, c};
        SrgbSwitch on(1);
        SRGBToLinear(v, v);
        return double(v[0]);
    };
    char expected[256];
    std::snprintf(expected, sizeof expected, "0: %.9g %.9g 1 1\n1: %.9g 0 %.9g 1\n", lin(0.5f), lin(0.02f),
                  lin(0.75f), lin(0.3f));
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.out.find("0: 0.214041"), std::string::npos) << r.out;
}

TEST(ShipPalette, NoScriptOrNoColoursGiveOpaqueWhite) {
    ChildRun r = RunInChild(nullptr, 1, [](lua_State*) { PrintColours({0, 300, 255}); });
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    EXPECT_EQ(r.out.rfind("Unable to load lua/dat/shippalette.lua!\nError:\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n0: 1 1 1 1\n300: 1 1 1 1\n255: 1 1 1 1\n"), std::string::npos) << r.out;

    // A script that fails after setting the palette: white all the same.
    r = RunInChild(Palette(10, "error('late', 0)").c_str(), 0, [](lua_State*) { PrintColours({3}); });
    EXPECT_NE(r.out.find("late"), std::string::npos);
    EXPECT_NE(r.out.find("Unable to execute lua/dat/shippalette.lua!\nError:\n3: 1 1 1 1\n"), std::string::npos)
        << r.out;

    for (const char* script : {"", "ShipPalette = {}", "ShipPalette = gvector(1, 0, 0)", "return 1, 2, 3"}) {
        r = RunInChild(script, 0, [](lua_State* L) {
            PrintColours({7});
            std::printf("top %d\n", lua_gettop(L));
        });
        EXPECT_EQ(r.out, White(7) + "top 0\n") << script;
    }
}

TEST(ShipPalette, ReadOnceAndTheStackKept) {
    ChildRun r = RunInChild(Palette(3, "return 'chunk result'").c_str(), 0, [](lua_State* L) {
        lua_pushstring(L, "below");
        PrintColours({1});
        std::printf("top %d\n", lua_gettop(L));
        luaL_dostring(L, "ShipPalette = {gvector(9, 9, 9)}");
        lua_settop(L, 0);
        PrintColours({1});
    });
    EXPECT_EQ(r.out, Entry(1, 2) + "top 1\n" + Entry(1, 2));
}

TEST(ShipPalette, AnEntryThatIsNoGVectorRaisesTheTypeError) {
    const char* script = "ShipPalette = {gvector(0.1, 0.2, 0.3), gvector(0.4, 0.5, 0.6), 'red'}";
    // Outside a protected call the error ends the program through the panic function.
    ChildRun r = RunInChild(script, 0, [](lua_State*) { PrintColours({0}); });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, EXIT_FAILURE);
    EXPECT_EQ(r.out.rfind("*** Lua error: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("gvector expected, got string"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("0: "), std::string::npos) << r.out;

    // Raised inside a protected call (a binding asking for a colour), the error is caught
    // there; the colours read before it remain.
    r = RunInChild(script, 0, [](lua_State* L) {
        lua_pushcfunction(L, [](lua_State*) {
            GetShipPaletteColor(0);
            return 0;
        });
        const int status = lua_pcall(L, 0, 0, 0);
        std::printf("status %d: %s\n", status, lua_tostring(L, -1));
        lua_settop(L, 0);
        PrintColours({0, 1, 2});
    });
    EXPECT_NE(r.out.find("status 2: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gvector expected, got string)\n0: 0.100000001 0.200000003 0.300000012 1\n"
                         "1: 0.400000006 0.5 0.600000024 1\n2: 0.100000001 0.200000003 0.300000012 1\n"),
              std::string::npos)
        << r.out;

    // A bad first entry leaves no colour at all: every index gives opaque white.
    r = RunInChild("ShipPalette = {5}", 0, [](lua_State* L) {
        lua_pushcfunction(L, [](lua_State*) {
            GetShipPaletteColor(0);
            return 0;
        });
        std::printf("status %d\n", lua_pcall(L, 0, 0, 0));
        lua_settop(L, 0);
        PrintColours({0, 300});
    });
    EXPECT_EQ(r.out, "status 2\n" + White(0) + White(300));
}
