/*
 * Runs Lua snippets in the game's own state and compares what they answer with expected text for
 * vectors, quaternions, 3D helpers and 32-bit operations. Tables of snippet and answer hold the
 * edge cases, and every row goes through Eval, which leaves the Lua stack as it found it. A small
 * bound class counts its own constructions and destructions, to show which objects the binder
 * hands to the garbage collector. The last test writes random operations as text lines, feeds the
 * same text to a Lua driver and to a Python script, and compares the two outputs line by line and
 * number by number.
 */
#include "luatest.h"

#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "commonlua/luamath.h"
#include "commonlua/luna.h"

// Rows share one Lua state but use only locals, so their order does not matter. Components are
// joined without a separator: "2612" is 2, 6 and 12, the result of mul3(2, 3, 4) on (1, 2, 3).
TEST_F(LuaTest, VectorEdgeCases) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // Vector times vector is the dot product (4 + 10 + 18 = 32) and vector over vector is the
    // cross product. A write goes by the first letter of its key: v.yes = 7 replaces the earlier
    // v.y = 5, while v.w and v[1] change nothing, hence "173". Reading v.x gives the method, not
    // the number. The digits of 0.60000002384186 show that components are kept in single
    // precision.
    const Case cases[] = {
        {"local v = gvector(1, 2, 3) + 1 return v:x() .. v:y() .. v:z()", "234"},
        {"local v = gvector(1, 0, 0) / gvector(0, 1, 0) return v:x() .. v:y() .. v:z()", "001"},
        {"return gvector(1, 2, 3) * gvector(4, 5, 6)", "32"},
        {"local v = gvector(1, 2, 3) * 2 return v:x() .. v:y() .. v:z()", "246"},
        {"local v = gvector(4, 2, 8) / 2 return v:x() .. v:y() .. v:z()", "214"},
        {"local v = gvector(4, 2, 8) - gvector(1, 1, 1) return v:x() .. v:y() .. v:z()", "317"},
        {"local v = -gvector(1, -2, 3) return v:x() .. v:y() .. v:z()", "-12-3"},
        {"local v = gvector(1, 2, 3) v.y = 5 v.yes = 7 v.w = 9 v[1] = 4 return v:x() .. v:y() .. v:z()", "173"},
        {"local v = gvector(0, 0, 0.0001) v:normalize() return v:length()", "0"},
        {"local v = gvector(3, 0, 4) v:normalize() return v:x() .. ',' .. v:z()", "0.60000002384186,0.80000001192093"},
        {"local v = gvector(3, 4, 0) return v:length() .. ',' .. v:lengthsqr()", "5,25"},
        {"local v = gvector(1, 2, 3) v:mul3(2, 3, 4) return v:x() .. v:y() .. v:z()", "2612"},
        {"local v = gvector(1, 2, 3) v:mul3(gvector(2, 2, 2)) return v:x() .. v:y() .. v:z()", "246"},
        {"local v = gvector(1, 2, 3) v:div(0) return tostring(v:x())", "inf"},
        {"local v = gvector(1, 2, 3) v:mul('x') return v:x() + v:y() + v:z()", "0"},
        {"local a = gvector(0/0, 1, 1) return tostring(a:equal(a))", "false"},
        {"local a = gvector(1, 2, 3) local b = a:clone() b:SetX(9) return a:x() .. b:x()", "19"},
        {"local a = gvector(1, 2, 3) a:cross(gvector(0, 0, 1)) return a:x() .. a:y() .. a:z()", "2-10"},
        {"return gvector(1, 2, 3).x == gvector.x", "true"},
        {"return gvector(1, 2, 3).foo", "nil"},
        {"return gvector.__newindex", "nil"},
        {"return getmetatable(gvector(1, 2, 3)) == gvector", "true"},
        {"return select(2, pcall(function() return 2 * gvector(1, 2, 3) end))", "ERRPART:gvector expected, got number"},
        {"return select(2, pcall(function() return gvector() end))",
         "ERRPART:bad argument #1 to 'gvector' (number expected, got no value)"},
        {"return select(2, pcall(gvector.length, 5))", "ERRPART:bad argument #1 to '?' (gvector expected, got number)"},
        {"return select(2, pcall(function() return gvector.length(5) end))",
         "ERRPART:bad argument #1 to 'length' (gvector expected, got number)"},
        {"return select(2, pcall(function() return gvector(1,2,3):dot(quaternion(1,0,0,0)) end))",
         "ERRPART:calling 'dot' on bad self (gvector expected, got userdata)"},
    };
    // Argument numbers inside methods count one lower: the binder has removed self.
    for (const Case& c : cases) {
        // A Lua error comes back as text starting with "ERR: ", so a row that fails unexpectedly
        // shows its message in the mismatch instead of ending the test.
        const std::string got = Eval(c.code);
        const std::string expected = c.expected;
        // rfind with position 0 is a starts-with test. The marker is 8 characters long, so
        // substr(8) is the message itself. It is searched for inside the answer because Lua may
        // put a chunk name and line in front of it.
        if (expected.rfind("ERRPART:", 0) == 0)
            EXPECT_NE(got.find(expected.substr(8)), std::string::npos) << c.code << " -> " << got;
        else
            EXPECT_EQ(got, expected) << c.code;
    }
}

TEST_F(LuaTest, QuaternionAndMath3dEdgeCases) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // The constructor normalizes (w of 2 reads back as 1) but set does not: 1, 2, 3, 4 gives
    // normsqr 1 + 4 + 9 + 16 = 30. zero() leaves the identity, w = 1, and normalizing four zeros
    // gives NaN, which differs from itself. In the torpedo rows a gap of 10 closing at speed 1
    // with a last argument of 2 answers 8. Bit results are unsigned except for arshift, fractions
    // are cut toward zero, and a shift of 33 acts as a shift of 1.
    const Case cases[] = {
        {"local q = -quaternion(1, 0, 0, 0) return q:w() .. q:x() .. q:y() .. q:z()", "-1000"},
        {"local q = quaternion(2, 0, 0, 0) return q:w()", "1"},
        {"local q = quaternion(1, 0, 0, 0) local r = q:set(1, 2, 3, 4) return r .. ':' .. q:normsqr()", "4:30"},
        {"local q = quaternion(0, 1, 0, 0) q:zero() return q:w() .. q:x() .. q:y() .. q:z()", "1000"},
        {"local q = quaternion(1, 0, 0, 0) q.x = 5 q.wobble = 2 q.a = 3 return q:w() .. q:x()", "25"},
        {"local q = quaternion(1, 1, 1, 1) return q:norm()", "1"},
        {"local q = quaternion(1, 0, 0, 0) q:set(0, 0, 0, 0) q:normalize() return tostring(q:w() ~= q:w())", "true"},
        {"local q = quaternion(1,0,0,0) local c = q:clone() c:SetW(3) return q:w() .. c:w() .. tostring(q:equal(c))",
         "13false"},
        {"return math3d.MakeQuatFromGVectors(nil, gvector(1, 0, 0))", "nil"},
        {"return select('#', math3d.MakeQuatFromGVectors(gvector(1, 0, 0)))", "0"},
        {"local q = quaternion(1, 0, 0, 0) q:make(gvector(1, 0, 0), gvector(0, 1, 0)) "
         "local v = math3d.RotateGVector(gvector(1, 0, 0), q) return math.floor(v:y() * 1000 + 0.5)",
         "1000"},
        {"return select(2, pcall(function() quaternion(1,0,0,0):make(gvector(1,0,0), 3) end))",
         "ERRPART:bad argument #1 to 'make' (gvector expected, got number)"},
        {"local m = math3d.QuatToMatrix(quaternion(1, 0, 0, 0)) return m.x:x() .. m.y:y() .. m.z:z() .. m.x:y()", "1110"},
        {"local v = math3d.addvector(gvector(1, 2, 3), gvector(1, 1, 1)) return v:x() .. v:y() .. v:z()", "234"},
        {"local v = math3d.crossvector(gvector(1, 0, 0), gvector(0, 1, 0)) return v:z()", "1"},
        {"local v = math3d.MapToSphere(0, 0) return string.format('%.4f', v:z())", "0.9500"},
        {"return math3d.ShipTorpedoCollisionCheck(gvector(0,0,0), gvector(0,0,0), gvector(1,0,0), gvector(0,0,0), 2)",
         "0"},
        {"return math3d.ShipTorpedoCollisionCheck(gvector(0,0,0), gvector(0,0,0), gvector(10,0,0), gvector(-1,0,0), 2)",
         "8"},
        {"return math3d.ShipTorpedoCollisionCheck(gvector(0,0,0), gvector(0,0,0), gvector(10,0,0), gvector(1,0,0), 2)",
         "2"},
        {"return math3d.BitAnd(6, 3, 7) .. bit.band(6, 3, 7)", "22"},
        {"return bit.bnot(0)", "4294967295"},
        {"return bit.arshift(-8, 1)", "-4"},
        {"return bit.lshift(1, 33)", "2"},
        {"return bit.band(4294967295, -1)", "4294967295"},
        {"return bit.band(7.9, 3.2) .. ',' .. bit.bor(-1.5, 0)", "3,4294967295"},
        {"return bit.arshift(4294967295, 0) .. ',' .. bit.arshift(-2147483648, 31)", "-2147483648,-1"},
        {"return bit.rshift(-1, 28) .. ',' .. bit.bxor(5, 3, 1)", "15,7"},
        {"return bit.band(2^63 + 2^20, 2^20)", "1048576"},
        {"return bit.band(0/0, 1) .. bit.bor(1/0, 0)", "00"},
        {"return select(2, pcall(bit.band))", "ERRPART:bad argument #1 to '?' (number expected, got no value)"},
        {"return select(2, pcall(function() return bit.lshift(1, 'x') end))",
         "ERRPART:bad argument #2 to 'lshift' (number expected, got string)"},
    };
    // Plain rows must match the printed number exactly, so 4294967295 also proves that a result
    // did not turn into -1.
    for (const Case& c : cases) {
        const std::string got = Eval(c.code);
        const std::string expected = c.expected;
        if (expected.rfind("ERRPART:", 0) == 0)
            EXPECT_NE(got.find(expected.substr(8)), std::string::npos) << c.code << " -> " << got;
        else
            EXPECT_EQ(got, expected) << c.code;
    }
}

TEST_F(LuaTest, RandomGVectorStaysOnItsBand) {
    // A fixed seed makes math.random repeat the same sequence in each run.
    Run("math.randomseed(1)");
    for (int i = 0; i < 200; ++i) {
        const std::string r = Eval("local v = math3d.RandomGVector(5, -0.25, 0.5)\n"
                                   "return string.format('%.6f %.6f', v:length(), v:z() / 5)");
        double len = 0, s = 0;
        // An "ERR: ..." answer yields no numbers, so the scan count stops the test here rather
        // than letting the zeros be checked as a result.
        ASSERT_EQ(std::sscanf(r.c_str(), "%lf %lf", &len, &s), 2);
        EXPECT_NEAR(len, 5.0, 1e-4);
        // The small slack covers single-precision rounding and the six printed decimals at the
        // edges of the band.
        EXPECT_GE(s, -0.25 - 1e-5);
        EXPECT_LE(s, 0.5 + 1e-5);
    }
}

// Pins the number of bound functions, so adding or dropping one changes a figure here. The
// metatable is taken from the registry because getmetatable on an object answers the class table,
// as a vector row above checks.
TEST_F(LuaTest, BinderShapeAndMethodCounts) {
    // Methods in the class table plus the metamethods of the method list in the metatable.
    const char* count =
        "local function count(t) local n = 0 for k, v in pairs(t) do if type(v) == 'function' then n = n + 1 end end "
        "return n end\n"
        "local mt = debug.getregistry()[...]\n"
        "local extra = 0 for _, k in ipairs({'__add', '__sub', '__mul', '__div', '__unm', '__newindex'}) do "
        "if mt[k] then extra = extra + 1 end end\n"
        "return count(_G[...]) + extra";
    // Only the first element names its type; the other braces convert to that pair type.
    for (auto [name, n] : {std::pair{"gvector", 30}, {"quaternion", 23}, {"EventBuffer", 49}, {"Timer", 3}}) {
        ASSERT_EQ(luaL_loadstring(L, count), 0);
        // The class name becomes the chunk's "...", which serves as the key both in the registry
        // and in _G.
        lua_pushstring(L, name);
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
        EXPECT_EQ(lua_tonumber(L, -1), n) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(math3d) do n = n + 1 end return n"), "11");
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(bit) do n = n + 1 end return n"), "7");
    const std::string s = Eval("return tostring(gvector(1, 2, 3))");
    // The address differs from run to run, so only its form is checked; regex_match must cover the
    // whole string.
    EXPECT_TRUE(std::regex_match(s, std::regex(R"(gvector \(0x[0-9a-f]+\))"))) << s;
    EXPECT_TRUE(std::regex_match(Eval("return tostring(EventBuffer())"), std::regex(R"(EventBuffer \(0x[0-9a-f]+\))")));
}

// A bound class that counts its constructions and destructions and can fail to construct.
namespace {
// The counters live outside the class because the objects belong to Lua's collector, and the test
// can see their end only through these totals.
int g_built = 0;
int g_destroyed = 0;
class Probe {
public:
    // Both checks can leave the constructor by raising a Lua error. The count is raised after
    // them, so g_built holds finished objects only.
    explicit Probe(lua_State* L) {
        m_value = static_cast<int>(luaL_checknumber(L, 1));  // raises for a non-number
        if (m_value < 0) luaL_error(L, "negative probe");
        ++g_built;
    }
    ~Probe() { ++g_destroyed; }
    // The returned 1 tells Lua how many values on top of the stack are results.
    int get(lua_State* L) {
        lua_pushnumber(L, m_value);
        return 1;
    }
    int m_value;
    // Luna takes the name scripts call and the method list from these two static members.
    static const char className[];
    static const Luna<Probe>::RegType methods[];
};
const char Probe::className[] = "Probe";
// The null pair ends the list.
const Luna<Probe>::RegType Probe::methods[] = {{"get", &Probe::get}, {nullptr, nullptr}};
}  // namespace

// Uses a bare state instead of the fixture, so the only bound objects are the ones made here and
// the totals can be exact.
TEST(LuaBinder, FailedConstructionIsNeverDestroyed) {
    // The counters are global and keep their values if the test is repeated in one process.
    g_built = g_destroyed = 0;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Luna<Probe>::Register(L);
    // p is local and still used after the two collections, so it survives them; keep is global and
    // lives until the state closes. A half-built object registered for collection would already
    // have been destroyed by these collections.
    ASSERT_EQ(luaL_dostring(L,
                            "local ok1 = pcall(Probe, 'x') local ok2 = pcall(Probe, -1)\n"
                            "local p = Probe(7) keep = Probe(8)\n"
                            "collectgarbage() collectgarbage()\n"
                            "return tostring(ok1) .. tostring(ok2) .. p:get() .. keep:get()"),
              0)
        << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "falsefalse78");
    lua_pop(L, 1);
    // The chunk has returned, so nothing refers to p any more and this collection can finalize it.
    ASSERT_EQ(luaL_dostring(L, "collectgarbage()"), 0);
    EXPECT_EQ(g_built, 2);
    EXPECT_EQ(g_destroyed, 1);  // p was collected
    lua_close(L);
    EXPECT_EQ(g_destroyed, 2);  // the failed ones never reach a destructor
}

// ---- against the Python reference ----

namespace {

// Gathers the operations as text, one per line, with the name first and its arguments after it.
// The line count is what both outputs are measured against later.
struct Inputs {
    std::string text;
    int lines = 0;
    void Add(const std::string& op, const std::vector<double>& v) {
        std::ostringstream s;
        // Seventeen significant digits bring any double back unchanged. The default of six would
        // turn 4294967295 into 4.29497e+09.
        s.precision(17);
        s << op;
        for (double x : v) s << ' ' << x;
        text += s.str() + "\n";
        ++lines;
    }
};

// An empty line gives an empty row instead of being dropped, so row i still belongs to operation
// i.
std::vector<std::vector<double>> ParseLines(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> v;
        // Tokens are read as text and converted with strtod, which also accepts "inf" and "nan";
        // reading straight into a double may stop at them.
        std::string tok;
        while (ls >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
        out.push_back(v);
    }
    return out;
}

// The driver gets the whole input as "..." and answers one line per operation, printed with 17
// digits. The order of values in r is the contract with the Python side: qmul gives x, y, z, w and
// then the dot product. That product is taken before a:rotate(b), which changes a in place; vec
// likewise normalizes a clone so that a:length() sees the original. An operation name without a
// branch leaves r nil and makes the chunk fail.
const char* kLuaDriver = R"(
local out = {}
local function q(w, x, y, z) return quaternion(w, x, y, z) end
for line in (...):gmatch('[^\n]+') do
  local p = {}
  for tok in line:gmatch('%S+') do p[#p + 1] = tok end
  local op = table.remove(p, 1)
  for i = 1, #p do p[i] = tonumber(p[i]) end
  local r
  if op == 'band' then r = {bit.band(p[1], p[2], p[3])}
  elseif op == 'bor' then r = {bit.bor(p[1], p[2])}
  elseif op == 'bxor' then r = {bit.bxor(p[1], p[2], p[3])}
  elseif op == 'bnot' then r = {bit.bnot(p[1])}
  elseif op == 'lshift' then r = {bit.lshift(p[1], p[2])}
  elseif op == 'rshift' then r = {bit.rshift(p[1], p[2])}
  elseif op == 'arshift' then r = {bit.arshift(p[1], p[2])}
  elseif op == 'vec' then
    local a, b = gvector(p[1], p[2], p[3]), gvector(p[4], p[5], p[6])
    local c = a / b
    local n = a:clone() n:normalize()
    r = {a * b, c:x(), c:y(), c:z(), a:length(), a:dist(b), n:x(), n:y(), n:z()}
  elseif op == 'rot' then
    local v = math3d.RotateGVector(gvector(p[1], p[2], p[3]), q(p[4], p[5], p[6], p[7]))
    local m = math3d.QuatToMatrix(q(p[4], p[5], p[6], p[7]))
    r = {v:x(), v:y(), v:z(), m.x:x(), m.x:y(), m.x:z(), m.y:x(), m.y:y(), m.y:z(), m.z:x(), m.z:y(), m.z:z()}
  elseif op == 'qmul' then
    local a, b = q(p[1], p[2], p[3], p[4]), q(p[5], p[6], p[7], p[8])
    local d = a:dot(b)
    a:rotate(b)
    r = {a:x(), a:y(), a:z(), a:w(), d}
  elseif op == 'angvel' then
    local a = q(p[1], p[2], p[3], p[4])
    a:angvel(gvector(p[5], p[6], p[7]))
    r = {a:x(), a:y(), a:z(), a:w()}
  elseif op == 'segdist' then
    r = {math3d.PointSegSqrDist(gvector(p[1], p[2], p[3]), gvector(p[4], p[5], p[6]), gvector(p[7], p[8], p[9]))}
  end
  for i = 1, #r do r[i] = string.format('%.17g', r[i]) end
  out[#out + 1] = table.concat(r, ' ')
end
return table.concat(out, '\n') .. '\n'
)";

}  // namespace

TEST_F(LuaTest, BitAndVectorFunctionsAgreeWithPython) {
    if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
    // The fixed seed repeats the same inputs on each run with the same standard library, so a
    // failing line can be reproduced.
    std::mt19937_64 rng(20261221);
    auto wide = [&] {  // integers and fractions across and beyond the 32-bit range
        std::uniform_int_distribution<int> kind(0, 3);
        // The four kinds are integers up to 2^40 either way, the unsigned 32-bit range, fractions
        // up to 5e9 either way, and small numbers from -70 to 70, which as shift counts go below 0
        // and past 32.
        switch (kind(rng)) {
        case 0: return double(std::uniform_int_distribution<int64_t>(-(int64_t(1) << 40), int64_t(1) << 40)(rng));
        case 1: return double(std::uniform_int_distribution<int64_t>(0, 0xffffffffLL)(rng));
        case 2: return std::uniform_real_distribution<double>(-5e9, 5e9)(rng);
        default: return double(std::uniform_int_distribution<int>(-70, 70)(rng));
        }
    };
    // float-exact inputs, so that both sides start from the same values
    auto f = [&] { return double(float(std::uniform_real_distribution<double>(-10, 10)(rng))); };
    Inputs in;
    for (int i = 0; i < 300; ++i) {
        // Values in a braced list are evaluated left to right, so the random sequence falls on the
        // arguments in a fixed order.
        in.Add("band", {wide(), wide(), wide()});
        in.Add("bor", {wide(), wide()});
        in.Add("bxor", {wide(), wide(), wide()});
        in.Add("bnot", {wide()});
        in.Add("lshift", {wide(), wide()});
        in.Add("rshift", {wide(), wide()});
        in.Add("arshift", {wide(), wide()});
    }
    for (int i = 0; i < 200; ++i) {
        in.Add("vec", {f(), f(), f(), f(), f(), f()});
        in.Add("rot", {f(), f(), f(), f(), f(), f(), f()});
        in.Add("qmul", {f(), f(), f(), f(), f(), f(), f(), f()});
        // The factor 0.05 keeps each angular velocity component within 0.5 either way.
        in.Add("angvel", {f(), f(), f(), f(), f() * 0.05, f() * 0.05, f() * 0.05});
        in.Add("segdist", {f(), f(), f(), f(), f(), f(), f(), f(), f()});
    }
    const std::string file = KR_BUILD_DIR "/commonlua_math_inputs.txt";
    {
        // The inner block closes the stream, so the file is complete on disk before Python reads
        // it.
        std::ofstream o(file);
        o << in.text;
    }
    // If the command cannot run, the text is empty and the row count check below fails.
    const std::string expectedText =
        RunCommand("/usr/bin/python3 " KR_TEST_DIR "/math_reference.py < " + file);
    std::remove(file.c_str());

    ASSERT_EQ(luaL_loadstring(L, kLuaDriver), 0);
    lua_pushlstring(L, in.text.data(), in.text.size());
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    // The text is copied before the pop, since Lua may free the string once it is off the stack.
    const std::string gotText = lua_tostring(L, -1);
    lua_pop(L, 1);

    const auto expected = ParseLines(expectedText);
    const auto got = ParseLines(gotText);
    // Both counts are asserted first because the loop indexes the two results by input line: 300 *
    // 7 + 200 * 5 = 3100 rows.
    ASSERT_EQ(expected.size(), size_t(in.lines));
    ASSERT_EQ(got.size(), size_t(in.lines));
    std::istringstream ops(in.text);
    for (int i = 0; i < in.lines; ++i) {
        std::string line;
        std::getline(ops, line);
        // Operations not named here are the bit functions, whose integer results must agree
        // exactly; the named ones go through single-precision arithmetic.
        const bool exact = line.rfind("vec", 0) != 0 && line.rfind("rot", 0) != 0 && line.rfind("qmul", 0) != 0 &&
                           line.rfind("angvel", 0) != 0 && line.rfind("segdist", 0) != 0;
        // Equal lengths make index k valid in both rows.
        ASSERT_EQ(got[i].size(), expected[i].size()) << line;
        for (size_t k = 0; k < got[i].size(); ++k) {
            if (exact)
                EXPECT_EQ(got[i][k], expected[i][k]) << line;
            else
                EXPECT_NEAR(got[i][k], expected[i][k], 2e-4 * (1 + std::fabs(expected[i][k]))) << line;
        }
    }
}
