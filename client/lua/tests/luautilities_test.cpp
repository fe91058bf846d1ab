// The scripts' utility tables: Base64, zlib, SHA-1 and the calendar against independent
// tools (coreutils, Python's zlib and hashlib, date), the cipher's layout and refusals, the
// login proof against the login's own, files and media entries, config.ini, and the cases
// the scripts rely on as one table.
#include <crypt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/lua/luautilities.h"
#include "commonlua/tests/luatest.h"
#include "whxmnet/login.h"
#include "zr/archive/media.h"

namespace fs = std::filesystem;

namespace {

// Binary mode and the stream buffer keep zero bytes and line ends as they are. A file that can't
// be opened reads as an empty string, so a tool that failed to write its output shows up as a
// wrong comparison or size, not as an error here.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held and writes by length, zero bytes included. The stream closes on
// return, so a command started afterwards sees the complete file.
void WriteAll(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

// The command starts in the test's own folder, because SetUp has changed the current directory.
// That is why the scripts below can name files such as plain.bin without a path.
std::string Shell(const std::string& command) { return RunCommand(command); }

// Cuts newlines and spaces from the end only, enough for the newline that the tools print after
// their answer. Leading blanks stay and would show in a comparison.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Gives each test a fresh folder as current directory and a fresh Lua state that holds the
// standard libraries and the two utility openers, without the rest of the client's tables.
class LuaUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the six X's, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/krutilXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Saved before the change of directory, since TearDown needs it to get back.
        old = fs::current_path();
        fs::current_path(dir);
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenLuaUtilities(L);
        OpenLuaIniAndHashes(L);
    }
    void TearDown() override
    {
        // The state is closed while its folder still exists. The process then leaves the folder
        // before it is deleted, so that the next test doesn't begin in a directory that is gone.
        lua_close(L);
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // Runs a chunk and answers its first result as text (or "error: ..." when it raised).
    std::string Run(const std::string& chunk)
    {
        // The "=" makes the chunk's name plain "test", hence the "test:1:" in the expected errors.
        // Loading and calling both leave one message on the stack when they fail, so a single pop
        // serves both. The call asks for one result: further ones are dropped, and none at all
        // becomes nil.
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") || lua_pcall(L, 0, 1, 0)) {
            std::string err = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return err;
        }
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        // Strings are copied by length, so zero bytes survive, and numbers arrive as Lua's text
        // for them. Booleans are spelled out. Anything else, a table included, comes back as
        // "nil", so chunks use tostring or type where the difference matters.
        std::string out = s ? std::string(s, n) : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "nil");
        // Popped only after the copy, as the pointer from lua_tolstring is good only while the
        // value is on the stack.
        lua_pop(L, 1);
        return out;
    }
    // Hands bytes to the script without passing them through Lua source, where zero bytes, quotes
    // and backslashes would need escaping.
    void SetGlobal(const char* name, const std::string& bytes)
    {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }
    // The generator's sequence for a given seed is fixed by the C++ standard, so a failing test
    // meets the same bytes again on the next run.
    std::string Bytes(size_t n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (char& c : s) c = char(rng());
        return s;
    }

    lua_State* L = nullptr;
    fs::path dir, old;
};

TEST_F(LuaUtilitiesTest, Base64AgainstCoreutilsAndTheStandardVectors)
{
    // The standard's vectors.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        SetGlobal("s", plain);
        EXPECT_EQ(Run("return base64.Encode(s)"), coded) << plain;
        SetGlobal("s", coded);
        EXPECT_EQ(Run("return base64.Decode(s)"), plain) << coded;
    }
    // A missing argument counts as an empty string in both directions, whereas a table is refused
    // at the end of this test.
    EXPECT_EQ(Run("return base64.Encode() .. '|' .. base64.Decode()"), "|");
    // Random bytes of every remainder, coded by coreutils.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 255u, 1000u, 4097u}) {
        // The size doubles as the seed. The sizes leave 0, 1 and 2 bytes over after whole groups
        // of three (255, 1000 and 4097, for example), so the three forms of padding all occur.
        const std::string data = Bytes(n, unsigned(n));
        WriteAll(dir / "in.bin", data);
        // -w0 keeps base64 from breaking its output into lines, which Encode doesn't do.
        const std::string theirs = Trim(Shell("base64 -w0 " + (dir / "in.bin").string()));
        SetGlobal("s", data);
        EXPECT_EQ(Run("return base64.Encode(s)"), theirs) << n;
        SetGlobal("t", theirs);
        EXPECT_EQ(Run("return base64.Decode(t)"), data) << n;
    }
    // A space stands for "+"; an incomplete group ends the decoding.
    SetGlobal("s", std::string("\xfb\xef\xbe", 3));
    // The bytes FB EF BE are 24 bits that split into four groups of 111110, which is 62, the index
    // of "+". That gives the next check a text made of nothing but plus signs.
    EXPECT_EQ(Run("return base64.Encode(s)"), "++++");
    EXPECT_EQ(Run("return base64.Decode('    ') == s and base64.Decode('++ +') == s"), "true");
    // Ten characters are two whole groups, "foo" and "bar", and a remainder "Zm" that is dropped
    // rather than decoded to a part.
    EXPECT_EQ(Run("return base64.Decode('Zm9vYmFyZm')"), "foobar");
    // Padding closes its own group but not the text: "Zg==" gives "f", and decoding goes on with
    // "Zm8=" for "fo".
    EXPECT_EQ(Run("return base64.Decode('Zg==Zm8=')"), "ffo");
    // pcall calls the function directly, so Lua has no name for it and writes '?'. select(2, ...)
    // skips pcall's false and keeps the message.
    EXPECT_EQ(Run("return select(2, pcall(base64.Encode, {}))"),
              "bad argument #1 to '?' (string expected, got table)");
}

TEST_F(LuaUtilitiesTest, ZlibAgainstPython)
{
    // The published check values, then Python's answers on the same bytes.
    EXPECT_EQ(Run("return string.format('%08X %08X', zlib.crc32('123456789'), zlib.adler32('Wikipedia'))"),
              "CBF43926 11E60398");
    EXPECT_EQ(Run("return string.format('%08x %08x', zlib.crc32('123456789'), zlib.adler32('123456789'))"),
              Trim(Shell("/usr/bin/python3 -c \"import zlib; print('%08x %08x' % (zlib.crc32(b'123456789'), "
                         "zlib.adler32(b'123456789')))\"")));
    // Continued from a start value, the same as all at once.
    EXPECT_EQ(Run("return zlib.crc32('6789', zlib.crc32('12345')) == zlib.crc32('123456789') and "
                  "zlib.adler32('6789', zlib.adler32('12345')) == zlib.adler32('123456789')"),
              "true");
    // Over no bytes a checksum gives back its start: 0 for CRC-32 and 1 for Adler-32. The last
    // call shows that a start that is not a number, here 'x', is taken as 0 and raises nothing.
    EXPECT_EQ(Run("return zlib.crc32('') .. ' ' .. zlib.adler32('') .. ' ' .. zlib.crc32('', 'x')"), "0 1 0");

    // 3000 bytes that hardly compress, then 5000 that compress to almost nothing, 8000 in total.
    // That total is the size passed to uncompress below: 8000 just fits, and 7999 is refused.
    const std::string data = Bytes(3000, 7) + std::string(5000, 'k');
    WriteAll(dir / "plain.bin", data);
    // Python's stream inflated here.
    Shell("/usr/bin/python3 -c \"import zlib,sys; open('py.z','wb').write(zlib.compress(open('plain.bin','rb').read(), 6))\"");
    SetGlobal("z", ReadAll(dir / "py.z"));
    SetGlobal("s", data);
    EXPECT_EQ(Run("local d, n = zlib.uncompress(z, 8000); return d == s and n == 8000"), "true");
    // Ours inflated by Python, and at level 9 (the header's level bits say so).
    ASSERT_EQ(Run("local f = io.open('lua.z', 'wb'); local d, n = zlib.compress(s); f:write(d); f:close(); "
                  "return n == #d and d:byte(2) == 0xDA"),
              "true");
    EXPECT_EQ(Trim(Shell("/usr/bin/python3 -c \"import zlib; print(zlib.decompress(open('lua.z','rb').read()) == "
                         "open('plain.bin','rb').read())\"")),
              "True");
    // compress returns two values, but as an argument that isn't the last it is cut to one, so #s
    // really is the second argument of uncompress.
    EXPECT_EQ(Run("local d, n = zlib.uncompress(zlib.compress(s), #s); return d == s and n == #s"), "true");
    EXPECT_EQ(Run("local d, n = zlib.uncompress(zlib.compress(''), 0); return d == '' and n == 0"), "true");

    // Refusals: a result larger than the size, a damaged stream, a negative size and one
    // beyond the bound all answer nil and 0.
    for (const char* call : {"zlib.uncompress(z, 7999)", "zlib.uncompress('not a stream', 100)",
                             "zlib.uncompress(z, -1)", "zlib.uncompress(z, 64 * 1048576 + 1)"}) {
        // tostring is needed because joining nil to a string would raise an error and hide the
        // answer.
        EXPECT_EQ(Run(std::string("local d, n = ") + call + "; return tostring(d) .. ' ' .. n"), "nil 0") << call;
    }
    // An argument of the wrong type raises an error, unlike the refusals above, which answer
    // quietly with nil and 0.
    EXPECT_NE(Run("return zlib.uncompress(z, 'many')").find("bad argument #2"), std::string::npos);
    EXPECT_NE(Run("return zlib.compress()").find("bad argument #1"), std::string::npos);
}

TEST_F(LuaUtilitiesTest, ZlibBombIsRefusedWithinItsBound)
{
    // 1 GiB of zeros, compressed by Python piece by piece (about 1 MB).
    Shell("/usr/bin/python3 -c \"import zlib\nc = zlib.compressobj(9)\nf = open('bomb.z', 'wb')\nb = bytes(1 << 24)\n"
          "for _ in range(64): f.write(c.compress(b))\nf.write(c.flush())\"");
    const std::string bomb = ReadAll(dir / "bomb.z");
    // Shows that the script did its work. Had it failed, ReadAll would give an empty string, and
    // the refusals below would pass without having met the large stream.
    ASSERT_GT(bomb.size(), 100000u);
    ASSERT_LT(bomb.size(), 4000000u);
    SetGlobal("z", bomb);
    // The stream does hold exactly 1073741824 bytes (64 pieces of 2^24), but that size is itself
    // beyond the bound of 64 MiB.
    EXPECT_EQ(Run("local d, n = zlib.uncompress(z, 1073741824); return tostring(d) .. ' ' .. n"), "nil 0");
    // Here the size is exactly the bound and so is allowed; the refusal comes from the stream,
    // which grows past it while being inflated.
    EXPECT_EQ(Run("local d, n = zlib.uncompress(z, 64 * 1048576); return tostring(d) .. ' ' .. n"), "nil 0");
}

TEST_F(LuaUtilitiesTest, Sha1AgainstSha1sumAndTheHashOfTheEngine)
{
    for (const std::string& data : {std::string(), std::string("abc"), Bytes(1 << 20, 3)}) {
        WriteAll(dir / "h.bin", data);
        // sha1sum prints the digest and then the file's name; the first 40 characters are the
        // digest in hex.
        const std::string theirs = Shell("sha1sum h.bin").substr(0, 40);
        SetGlobal("s", data);
        EXPECT_EQ(Run("return SHA1(s)"), theirs) << data.size();
    }
    EXPECT_EQ(Run("return SHA1('abc')"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // BBHash: unsigned, the seed 0 when absent, the seed changing the value.
    EXPECT_EQ(Run("local h = BBHash('abc'); return h >= 0 and h < 2^32 and h == BBHash('abc', 0) and "
                  "h ~= BBHash('abc', 1) and h == math.floor(h)"),
              "true");
    // Lua turns a number into its text when a string is asked for, so 12 is hashed as the two
    // characters "12".
    EXPECT_EQ(Run("return BBHash(12) == BBHash('12')"), "true");
    EXPECT_NE(Run("return BBHash()").find("bad argument #1"), std::string::npos);
}

TEST_F(LuaUtilitiesTest, GameCalendarAgainstDate)
{
    // The year of time 0 comes from the date tool, 1970, and the game's calendar runs 2428 years
    // ahead, which gives the 4398 expected further down.
    const int realYear = std::stoi(Trim(Shell("date -u -d @0 +%Y")));
    EXPECT_EQ(Run("return zrmisc.date('!%Y', 0)"), std::to_string(realYear + 2428));
    const int thisYear = std::stoi(Trim(Shell("date -u +%Y")));
    const std::string now = Run("return zrmisc.date('!%Y')");
    // The second year is allowed for a run in which the year changes between the date command and
    // the chunk.
    EXPECT_TRUE(now == std::to_string(thisYear + 2428) || now == std::to_string(thisYear + 2429)) << now;
    // The fields are joined in a fixed order because a Lua table has none of its own. The 5 is
    // wday, a Thursday when Sunday is 1, and the 1 after it is yday.
    EXPECT_EQ(Run("local t = zrmisc.date('!*t', 0); return table.concat({t.year, t.month, t.day, t.hour, t.min, "
                  "t.sec, t.wday, t.yday, tostring(t.isdst)}, ' ')"),
              "4398 1 1 0 0 0 5 1 false");
    // Local time: the standard library's calendar with the years moved.
    EXPECT_EQ(Run("local a, b = zrmisc.date('*t', 86400 * 400), os.date('*t', 86400 * 400); "
                  "return a.year == b.year + 2428 and a.month == b.month and a.day == b.day and a.hour == b.hour"),
              "true");
    // A negative time is taken as the present, the same as leaving the time out.
    EXPECT_EQ(Run("return zrmisc.date('!%Y', -1) == zrmisc.date('!%Y')"), "true");
    EXPECT_EQ(Run("return type(zrmisc.date())"), "string");
}

// The cases the scripts rely on, one row each: a chunk and its answer.
TEST_F(LuaUtilitiesTest, EdgeCases)
{
    // DiffTime drops fractions, subtracts the first from the second and keeps the low 32 bits as a
    // signed number: (1.9, 3.2) is 3 - 1 = 2, 2^32 + 5 gives 5, and 2^31 turns into -2147483648.
    // Encode puts a four-byte length, low byte first, before data padded to eight bytes: 'abc'
    // makes 4 + 8 = 12 bytes starting 3 0 0 0, and an empty text just 4. Decode answers an empty
    // string when the length exceeds the data, as 9 does over eight bytes. Two keys that share
    // their first eight characters work alike.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"return zrmisc.date('!*t', 0).year", "4398"},
        {"return zrmisc.date('', 0)", "error: test:1: `date' format too long"},
        {"return zrmisc.date(string.rep('%Y', 100), 0)", "error: test:1: `date' format too long"},
        {"return zrmisc.date('!%Y', 0 / 0)", "nil"},
        {"return zrmisc.date('!%Y', 1e300)", "nil"},
        {"return zrmisc.DiffTime(1000, 250)", "-750"},
        {"return zrmisc.DiffTime(0, 2^32 + 5)", "5"},
        {"return zrmisc.DiffTime(0, 2^31)", "-2147483648"},
        {"return zrmisc.DiffTime(1.9, 3.2)", "2"},
        {"return zrmisc.GetGameTime()", "0"},
        {"return zrmisc.strnatcmp('a2', 'a10') < 0 and zrmisc.strnatcmp('a10', 'a2') > 0", "true"},
        {"return zrmisc.strnatcasecmp('A2', 'a2') == 0 and zrmisc.strnatcmp('A2', 'a2') ~= 0", "true"},
        {"return select(2, pcall(zrmisc.strnatcmp, 'a'))", "bad argument #2 to '?' (string expected, got no value)"},
        {"local e = cypher.Encode('abc', 'key'); return #e .. ' ' .. e:byte(1) .. e:byte(2) .. e:byte(3) .. e:byte(4)",
         "12 3000"},
        {"return cypher.Decode(cypher.Encode('abc', 'key'), 'key')", "abc"},
        {"return cypher.Decode(cypher.Encode('abc', 'key12345'), 'key12345-more')", "abc"},
        {"return cypher.Decode(cypher.Encode('abcdefgh', 'k'), 'k')", "abcdefgh"},
        {"return cypher.Decode(cypher.Encode('', 'k'), 'k') .. #cypher.Encode('', 'k')", "4"},
        {"return cypher.Encode(nil, 'k') .. cypher.Decode(nil, 'k') .. cypher.Decode('', 'k')", ""},
        {"return cypher.Decode('ab', 'k')", ""},
        {"return cypher.Decode('\\9\\0\\0\\0abcdefgh', 'k')", ""},
        {"return cypher.Decode('\\255\\255\\255\\255abcdefgh', 'k')", ""},
        {"return #cypher.Decode('\\8\\0\\0\\0abcdefgh', 'k')", "8"},
        {"return cypher.Encode('abc', 'k') ~= cypher.Encode('abc', 'l')", "true"},
        {"return #cypher.bcryptstuff('pw', string.rep('c', 32), 'short') .. "
         "tostring(cypher.bcryptstuff('pw', string.rep('c', 32), '') == string.rep('\\0', 32))",
         "32true"},
        {"return cypher.bcrypt_passwd('pw', '$2a$04$short')", ""},
        {"return cypher.bcrypt_passwd('pw', '$2a$31$abcdefghijklmnopqrstuu')", ""},
        {"return zrsys.EscapeString(\"a'b\")", "a\\'b"},
        {"return zrsys.EscapeString('a\\0b\\nc\"d\\\\e\\26f')", "a\\0b\\\nc\\\"d\\\\e\\Zf"},
        {"return zrsys.EscapeString('plain')", "plain"},
        {"return zrsys.IsExist() or zrsys.IsExist('no such file')", "false"},
        {"return zrsys.ReadFile('no such file')", "nil"},
        {"return #SHA1('') .. SHA1(''):match('^[0-9a-f]+$')", "40da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    // The rows set no globals, so they can be added or moved freely. A failing row prints its
    // chunk, and the remaining rows still run.
    for (const auto& [chunk, answer] : rows) EXPECT_EQ(Run(chunk), answer) << chunk;
}

// Numbers no integer holds: refused with the argument error, never converted.
TEST_F(LuaUtilitiesTest, HostileNumbersAreRefused)
{
    // 2^63 is one more than the largest 64-bit signed integer, and 0 / 0 and 1 / 0 are NaN and
    // infinity; converting such values to an integer is undefined in C++, so the check has to come
    // first. The zrini functions take a narrower range, where 2^40 is already too large. Values
    // that fit in 64 bits are cut to 32 instead: a CRC start of 2^32 becomes 0, and a seed of -1
    // equals 2^32 - 1.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"return select(2, pcall(zrmisc.DiffTime, 2^63, 0))", "bad argument #1 to '?' (number out of range)"},
        {"return select(2, pcall(zrmisc.DiffTime, 0, -2^64))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(zrmisc.DiffTime, 0, 0 / 0))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(zrmisc.DiffTime, 1 / 0, 0))", "bad argument #1 to '?' (number out of range)"},
        {"return select(2, pcall(zlib.adler32, 'a', 2^63))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(zlib.crc32, 'a', 2^63))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(zlib.crc32, 'a', 0 / 0))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(BBHash, 'a', 2^63))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(BBHash, 'a', -1 / 0))", "bad argument #2 to '?' (number out of range)"},
        {"return select(2, pcall(zrini.WriteInt, 'S', 'k', 2^40))", "bad argument #3 to '?' (number out of range)"},
        {"return select(2, pcall(zrini.ReadInt, 'S', 'k', 0 / 0))", "bad argument #3 to '?' (number out of range)"},
        // The ends that an integer does hold still work as before.
        {"return zrmisc.DiffTime(-2^63, -2^63 + 2^32)", "0"},
        {"return zlib.crc32('a', 2^32) == zlib.crc32('a', 0)", "true"},
        {"return BBHash('a', -1) == BBHash('a', 2^32 - 1)", "true"},
    };
    for (const auto& [chunk, answer] : rows) EXPECT_EQ(Run(chunk), answer) << chunk;
}

TEST_F(LuaUtilitiesTest, LoginProofsMatchTheLogin)
{
    char salt[64];
    // Cost 4 is the lowest that bcrypt takes, which keeps the hashing in this test short. With no
    // random bytes passed in, the library draws its own, so the salt differs from run to run.
    ASSERT_NE(crypt_gensalt_rn("$2a$", 4, nullptr, 0, salt, sizeof salt), nullptr);
    uint8_t challenge[32];
    // Gives 32 different bytes from 1 to 218, so a challenge that was cut short or reordered would
    // change the proof.
    for (int i = 0; i < 32; i++) challenge[i] = uint8_t(i * 7 + 1);
    whxm::LoginProof proof;
    ASSERT_TRUE(whxm::ComputeLoginProof("secret pw", challenge, salt, &proof, nullptr, 0));
    SetGlobal("salt", salt);
    // The challenge is raw bytes without a terminator, so its length is given; the salt above is
    // ordinary text and ends at its zero.
    SetGlobal("challenge", std::string(reinterpret_cast<char*>(challenge), 32));
    EXPECT_EQ(Run("return cypher.bcryptstuff('secret pw', challenge, salt)"),
              std::string(reinterpret_cast<char*>(proof.longProof), 32));
    // bcrypt_passwd: SHA-256 of the hash characters, checked with Python's hashlib.
    char hash[61];
    ASSERT_TRUE(whxm::BcryptHash("secret pw", salt, hash));
    // A bcrypt string has 60 characters: 7 for "$2a$04$", 22 of salt and 31 of hash. Skipping 29
    // leaves the 31 that bcrypt_passwd digests.
    WriteAll(dir / "tail.txt", std::string(hash + 29, 31));
    const std::string theirs = Trim(Shell(
        "/usr/bin/python3 -c \"import hashlib; print(hashlib.sha256(open('tail.txt','rb').read()).hexdigest())\""));
    // The digest is raw bytes, so the chunk writes each as two hex digits to match Python's
    // hexdigest. The outer parentheses drop gsub's second result, the number of replacements.
    EXPECT_EQ(Run("return (cypher.bcrypt_passwd('secret pw', salt):gsub('.', function(c) "
                  "return string.format('%02x', c:byte()) end))"),
              theirs);
    // New salts: "$2a$11$" and 22 characters, different every time.
    EXPECT_EQ(Run("local a, b = cypher.make_bcrypt_salt(), cypher.make_bcrypt_salt(); "
                  "return #a .. ' ' .. a:sub(1, 7) .. ' ' .. tostring(a ~= b) .. ' ' .. "
                  "tostring(a:match('^%$2a%$11%$[./A-Za-z0-9]+$') ~= nil)"),
              "29 $2a$11$ true true");
}

TEST_F(LuaUtilitiesTest, FilesAndMediaEntries)
{
    fs::create_directory("sub");
    WriteAll("one.txt", "1");
    // A directory is listed in no particular order, hence the sorting. The answer is two lists,
    // folders and files, and the folders include "." and "..".
    EXPECT_EQ(Run("local d, f = zrsys.ZRDir('.'); table.sort(d); table.sort(f); "
                  "return table.concat(d, ',') .. ' ' .. table.concat(f, ',')"),
              ".,..,sub one.txt");
    // Without a path the current folder is listed: 3 folders and 1 file, written side by side as
    // "31".
    EXPECT_EQ(Run("local d, f = zrsys.ZRDir(); return #d .. #f"), "31");
    // Save, read, rename, remove.
    SetGlobal("data", std::string("a\0b\xff", 4));
    // The data holds a zero byte and 0xFF, so saving or reading it as C text would lose part of
    // it.
    EXPECT_EQ(Run("zrsys.SaveAsFile('sub/x.bin', data); return zrsys.ReadFile('sub/x.bin') == data"), "true");
    EXPECT_EQ(Run("zrsys.RenameFile('sub/x.bin', 'sub/y.bin'); return tostring(zrsys.IsExist('sub/x.bin')) .. "
                  "tostring(zrsys.IsExist('sub/y.bin'))"),
              "falsetrue");
    EXPECT_EQ(Run("zrsys.RemoveFile('sub/y.bin'); return zrsys.IsExist('sub/y.bin')"), "false");
    EXPECT_EQ(Run("zrsys.MakeDir('made'); return zrsys.IsExist('made')"), "true");
    // Paths outside the program's folder are refused.
    const std::string outside = (dir / "sub" / "esc.txt").string();
    SetGlobal("outside", outside);
    // Three ways to name a place: an absolute path, a relative one that enters sub and then climbs
    // two levels, and a plain "..". The absolute one is refused even though it points into the
    // test's own folder.
    Run("zrsys.SaveAsFile(outside, 'x'); zrsys.SaveAsFile('sub/../../esc.txt', 'x'); zrsys.MakeDir('../escdir')");
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escdir"));
    Run("zrsys.RemoveFile('" + (dir / "one.txt").string() + "'); zrsys.RenameFile('one.txt', '../one.txt')");
    // One check covers both calls above: had either the removal or the renaming gone through,
    // one.txt would no longer be here.
    EXPECT_TRUE(fs::exists(dir / "one.txt"));
    // In-memory media entries.
    EXPECT_EQ(Run("zrsys.InsertAsFileInMedia('mem/entry.txt', data); return tostring(zrsys.IsExistInMedia("
                  "'mem/entry.txt')) .. tostring(zrsys.ReadFile('mem/entry.txt') == data) .. "
                  "tostring(zrsys.IsExist('mem/entry.txt'))"),
              "truetruefalse");
    // The extra parentheses around ReadFile make its answer exactly one value. tostring raises an
    // error when given no argument at all, so this holds whether the function returns nil or
    // nothing.
    EXPECT_EQ(Run("zrsys.RemoveFileInMedia('mem/entry.txt'); return tostring(zrsys.IsExistInMedia('mem/entry.txt')) "
                  ".. tostring((zrsys.ReadFile('mem/entry.txt')))"),
              "falsenil");
    // A plain file in the folder counts as a media entry too, while IsExist above doesn't see an
    // entry that is held in memory.
    EXPECT_EQ(Run("return zrsys.IsExistInMedia('one.txt')"), "true");
    // A file larger than one read.
    const std::string big = Bytes(100000, 9);
    WriteAll("big.bin", big);
    EXPECT_EQ(Run("return #zrsys.ReadFile('big.bin')"), "100000");
}

TEST_F(LuaUtilitiesTest, ConfigIni)
{
    EXPECT_EQ(Run("zrini.WriteString('Sect', 'name', 'value 1'); zrini.WriteInt('Sect', 'n', -42); "
                  "return zrini.ReadString('Sect', 'name', 'd') .. '|' .. zrini.ReadInt('Sect', 'n', 7) .. '|' .. "
                  "zrini.ReadInt('Sect', 'missing', 7) .. '|' .. zrini.ReadString('Sect', 'missing', 'd')"),
              "value 1|-42|7|d");
    // Looks at the file itself, so the written value must have reached the disk by now and not
    // just a copy that ReadInt answers from.
    EXPECT_NE(ReadAll("config.ini").find("n=-42"), std::string::npos);
    WriteAll("other.ini", "[S]\nk=5\n");
    // The fourth argument names the file. Without it config.ini is read, which has no section S,
    // so the default 0 comes back instead of 5.
    EXPECT_EQ(Run("return zrini.ReadInt('S', 'k', 0, 'other.ini') .. ' ' .. zrini.ReadInt('S', 'k', 0)"), "5 0");
    // The limit of 1023 characters applies to the default as well: 2000 go in and 1023 come out.
    EXPECT_EQ(Run("return #zrini.ReadString('S', 'missing', string.rep('d', 2000), 'other.ini')"), "1023");
}

TEST_F(LuaUtilitiesTest, HostName)
{
    const std::string theirs = Trim(Shell("/usr/bin/python3 -c \"import socket; print(socket.gethostname())\""));
    // Both sides ask the running machine, so the test holds no fixed name and works on any host
    // that has Python at that path.
    EXPECT_EQ(Run("return zrmisc.ZRGetHostName()"), theirs);
}

}  // namespace
