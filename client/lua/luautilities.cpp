// The scripts' utility tables (see luautilities.h).
#include "client/lua/luautilities.h"

#include <crypt.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/engine/clientengine.h"
#include "commonlua/luacall.h"
#include "whxmnet/login.h"
#include "zr/archive/blowfish.h"
#include "zr/archive/media.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/fileops.h"
#include "zr/kernel/inifile.h"
#include "zr/utils/sha1.h"
#include "zr/utils/sha2.h"
#include "zr/utils/strutil.h"
#include "zr/utils/zrhash.h"

namespace {

// The game's calendar runs this many years ahead of the real one.
constexpr int kGameYearOffset = 2428;
// The largest result zlib.uncompress allocates for.
constexpr lua_Integer kMaxUncompressSize = lua_Integer(64) << 20;
// bcrypt's cost is an exponent: 11 means 2^11 = 2048 rounds of key setup, and each step up doubles
// the time of a hash.
constexpr int kSaltCost = 11;

// An optional string argument: null (and n = 0) for nil or none, else the checked string.
const char* OptString(lua_State* L, int arg, size_t* n)
{
    *n = 0;
    if (lua_isnoneornil(L, arg)) return nullptr;
    return luaL_checklstring(L, arg, n);
}

// Rounds up to the cipher's 8-byte blocks: 13 gives 20 & ~7 = 16, while 16 stays 16 and 0 stays 0.
uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// ---- zrmisc ----

int LuaGetGameTime(lua_State* L)
{
    const GameClock* clock = GetClientGameClock();
    lua_pushnumber(L, clock ? lua_Number(uint32_t(clock->GetTime())) : 0);
    return 1;
}

// Gives the second time minus the first, as a signed 32-bit difference. The subtraction is
// unsigned so that it wraps instead of overflowing: from 4294967290 to 5 is 11, which keeps
// differences right across a wrap of GetGameTime's 32-bit value.
int LuaDiffTime(lua_State* L)
{
    const int64_t a = LuaCheckedInt64(L, 1, lua_tonumber(L, 1));
    const int64_t b = LuaCheckedInt64(L, 2, lua_tonumber(L, 2));
    lua_pushnumber(L, int32_t(uint32_t(uint64_t(b) - uint64_t(a))));
    return 1;
}

// Expects the table on top of the stack. Once the value is pushed the table sits at -2, and
// lua_setfield pops the value again, so calls can follow one another.
void SetField(lua_State* L, const char* key, int value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int LuaDate(lua_State* L)
{
    const char* format = luaL_optstring(L, 1, "%c");
    time_t t = time(nullptr);
    if (!lua_isnoneornil(L, 2)) {
        const lua_Number given = luaL_checknumber(L, 2);
        // A time no calendar holds (or not a number at all) cannot be converted.
        if (!(given >= -1e15 && given <= 1e15)) {
            // The range test is written negated because both comparisons are false for NaN, which
            // therefore ends up here too instead of reaching the cast to time_t.
            lua_pushnil(L);
            return 1;
        }
        // A given -1 means the current time, just like a missing argument.
        if (given != -1) t = time_t(given);
    }
    struct tm tm;
    bool converted;
    // A leading '!' asks for UTC instead of local time and is skipped, so that "!*t" still matches
    // the table form below.
    if (format[0] == '!') {
        converted = gmtime_r(&t, &tm) != nullptr;
        format++;
    } else {
        converted = localtime_r(&t, &tm) != nullptr;
    }
    if (!converted) {
        lua_pushnil(L);
        return 1;
    }
    // The shift comes after the conversion, so weekday, day of the year and daylight saving stay
    // those of the real date. For 2024 tm_year goes from 124 to 2552, and both "%Y" and the
    // table's year then show 4452.
    tm.tm_year += kGameYearOffset;
    if (!std::strcmp(format, "*t")) {
        lua_createtable(L, 0, 9);
        SetField(L, "sec", tm.tm_sec);
        SetField(L, "min", tm.tm_min);
        SetField(L, "hour", tm.tm_hour);
        SetField(L, "day", tm.tm_mday);
        // struct tm counts months, weekdays and days of the year from 0 and years from 1900,
        // whereas the script's table counts from 1 and holds the full year.
        SetField(L, "month", tm.tm_mon + 1);
        SetField(L, "year", tm.tm_year + 1900);
        SetField(L, "wday", tm.tm_wday + 1);
        SetField(L, "yday", tm.tm_yday + 1);
        // tm_isdst is negative when daylight saving is unknown, and that is reported as false.
        lua_pushboolean(L, tm.tm_isdst > 0);
        lua_setfield(L, -2, "isdst");
        return 1;
    }
    char out[256];
    // strftime returns 0 when the text and its terminator do not fit in the 256 bytes. An empty
    // format skips the call and ends in the same error.
    const size_t n = format[0] ? strftime(out, sizeof out, format, &tm) : 0;
    if (n == 0) return luaL_error(L, "`date' format too long");
    lua_pushlstring(L, out, n);
    return 1;
}

int LuaZRGetHostName(lua_State* L)
{
    char name[256] = {};
    // One byte less than the array is offered because gethostname may leave a cut name
    // unterminated. The last byte stays 0 from the initialiser.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        lua_pushstring(L, "unknown hostname");
    else
        lua_pushstring(L, name);
    return 1;
}

int LuaStrNatCmp(lua_State* L)
{
    lua_pushinteger(L, StrNatCmp(luaL_checkstring(L, 1), luaL_checkstring(L, 2)));
    return 1;
}

int LuaStrNatCaseCmp(lua_State* L)
{
    lua_pushinteger(L, StrNatCaseCmp(luaL_checkstring(L, 1), luaL_checkstring(L, 2)));
    return 1;
}

// ---- zrsys ----

// Paths the scripts may create, rename or delete: relative ones that stay under the
// program's folder (no component ".."), never absolute ones.
bool PathUnderProgram(const char* path)
{
    // Null is refused here, so callers can pass the result of lua_tostring on without a check of
    // their own.
    if (!path || !path[0] || path[0] == '/') return false;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        // Whole components are compared: "a/../b" is refused, while "a/..b" passes because its
        // second component is three characters long or more.
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

// Collects what EnumerateDirectory reports, in the order reported. The names are copied into
// strings, so the lists do not depend on the callback's pointers.
class DirectoryLister : public EnumerateFilesCallbackIF {
public:
    std::vector<std::string> directories;
    std::vector<std::string> files;
    void FileFound(const char* name, int, const char*) override { files.emplace_back(name); }
    void DirectoryFound(const char* name, int, const char*) override { directories.emplace_back(name); }
};

void PushArray(lua_State* L, const std::vector<std::string>& names)
{
    lua_createtable(L, int(names.size()), 0);
    for (size_t i = 0; i < names.size(); i++) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        // Lua arrays start at 1, so entry 0 of the vector goes to index 1. lua_rawseti pops the
        // name and leaves the table on top.
        lua_rawseti(L, -2, int(i + 1));
    }
}

int LuaZRDir(lua_State* L)
{
    const int top = lua_gettop(L);
    // The path is the last argument, not the first: with two arguments the second is listed.
    // Anything but a string or number there, or no argument, lists the current folder.
    const char* path = top > 0 && lua_isstring(L, top) ? lua_tostring(L, top) : ".";
    DirectoryLister lister;
    EnumerateDirectory(path, &lister);
    // The push order is the order of the results: directories first, then files.
    PushArray(L, lister.directories);
    PushArray(L, lister.files);
    return 2;
}

int LuaIsExist(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    lua_pushboolean(L, path && FileExists(path) == 1);
    return 1;
}

int LuaIsExistInMedia(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    lua_pushboolean(L, path && MediaFileExists(path) == 1);
    return 1;
}

int LuaMakeDir(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    // Creates one level only, so parent folders must be made first. The script is not told about a
    // failure, such as a folder that already exists.
    if (PathUnderProgram(path)) mkdir(path, 0777);
    return 0;
}

int LuaRenameFile(lua_State* L)
{
    const char* from = lua_tostring(L, 1);
    const char* to = lua_tostring(L, 2);
    // Both ends have to pass the path check, otherwise nothing is renamed.
    if (PathUnderProgram(from) && PathUnderProgram(to)) std::rename(from, to);
    return 0;
}

int LuaRemoveFile(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    if (PathUnderProgram(path)) std::remove(path);
    return 0;
}

int LuaRemoveFileInMedia(lua_State* L)
{
    if (const char* name = lua_tostring(L, 1)) RemoveMediaFile(name);
    return 0;
}

int LuaInsertAsFileInMedia(lua_State* L)
{
    size_t nameLength, size;
    const char* name = OptString(L, 1, &nameLength);
    const char* data = OptString(L, 2, &size);
    // Nil for either argument makes the call do nothing. The data goes with its length, so zero
    // bytes inside it are kept.
    if (name && data) InsertMediaFile(name, data, size);
    return 0;
}

int LuaSaveAsFile(lua_State* L)
{
    size_t pathLength, size;
    const char* path = OptString(L, 1, &pathLength);
    const char* data = OptString(L, 2, &size);
    // The checks precede fopen because "wb" empties an existing file at once. An empty string is
    // still data and gives an empty file; only nil or no data stops here.
    if (!data || !PathUnderProgram(path)) return 0;
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return 0;
}

int LuaEscapeString(lua_State* L)
{
    size_t n;
    const char* text = luaL_checklstring(L, 1, &n);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // The loop runs by length, not up to a terminator, so zero bytes inside the text are reached
    // and escaped. A zero byte becomes the two characters \0, byte 26 becomes \Z, and quotes,
    // backslashes and newlines get a backslash in front.
    for (size_t i = 0; i < n; i++) {
        const char c = text[i];
        switch (c) {
        case '\0': luaL_addlstring(&b, "\\0", 2); break;
        case 26: luaL_addlstring(&b, "\\Z", 2); break;
        case '\n':
        case '"':
        case '\'':
        case '\\':
            luaL_addchar(&b, '\\');
            luaL_addchar(&b, c);
            break;
        default: luaL_addchar(&b, c);
        }
    }
    luaL_pushresult(&b);
    return 1;
}

int LuaReadFile(lua_State* L)
{
    const char* path = lua_tostring(L, 1);
    if (!path) return 0;
    MediaFile* f = MediaOpen(path, "rb", nullptr);
    // A file that cannot be opened gives no result, while an empty file gives an empty string.
    if (!f) return 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        // Each round reads straight into the Lua buffer, whose free room after luaL_prepbuffer is
        // LUAL_BUFFERSIZE. A short read ends the loop, so a file of an exact multiple of that size
        // takes one more read that gets 0 bytes.
        char* at = luaL_prepbuffer(&b);
        const uint64_t got = MediaRead(at, LUAL_BUFFERSIZE, f);
        luaL_addsize(&b, size_t(got));
        if (got < LUAL_BUFFERSIZE) break;
    }
    MediaClose(f);
    luaL_pushresult(&b);
    return 1;
}

// ---- cypher ----

void InitCipher(lua_State* L, int arg, BlowfishContext* ctx)
{
    size_t n;
    const char* key = luaL_checklstring(L, arg, &n);
    // The key is always 8 bytes: a shorter one is filled up with zeros, and bytes after the eighth
    // are ignored. Encode and Decode both come through here, so the same argument gives them the
    // same key.
    unsigned char k[8] = {};
    std::memcpy(k, key, n < 8 ? n : 8);
    BlowfishInit(ctx, k);
}

// The result is the data's length in 4 plain bytes, followed by the encrypted data filled up to
// whole blocks: 13 bytes of data give 4 + 16 = 20.
int LuaCypherEncode(lua_State* L)
{
    size_t n;
    const char* data = OptString(L, 1, &n);
    // The stored length has 32 bits, so longer data is refused with an empty string, as is nil.
    // The key argument is not looked at in that case.
    if (!data || n > UINT32_MAX) {
        lua_pushliteral(L, "");
        return 1;
    }
    BlowfishContext ctx;
    InitCipher(L, 2, &ctx);
    std::vector<unsigned char> out(4 + RoundUp8(n), 0);
    const uint32_t length = uint32_t(n);
    // Low byte first: a length of 300 is stored as 44, 1, 0, 0. Decode puts it together in the
    // same order.
    for (int i = 0; i < 4; i++) out[i] = uint8_t(length >> (8 * i));
    std::memcpy(out.data() + 4, data, n);
    BlowfishEncrypt(&ctx, out.data() + 4, n);
    lua_pushlstring(L, reinterpret_cast<const char*>(out.data()), out.size());
    return 1;
}

int LuaCypherDecode(lua_State* L)
{
    size_t n;
    const char* data = OptString(L, 1, &n);
    // Too short for the stored length, or a stored length beyond the bytes that follow: refused.
    uint32_t length = 0;
    // The cast to uint8_t matters where char is signed: a byte of 200 would otherwise be widened
    // as a negative number and set all the higher bits.
    if (data && n >= 4)
        for (int i = 0; i < 4; i++) length |= uint32_t(uint8_t(data[i])) << (8 * i);
    // The test n < 4 must stand before n - 4, which is unsigned and would wrap to a huge value for
    // shorter input.
    if (!data || n < 4 || length > n - 4) {
        lua_pushliteral(L, "");
        return 1;
    }
    BlowfishContext ctx;
    InitCipher(L, 2, &ctx);
    // Room for the stored length rounded up to whole blocks after the 4 length bytes.
    std::vector<unsigned char> buffer(4 + RoundUp8(n), 0);
    std::memcpy(buffer.data(), data, n);
    BlowfishDecrypt(&ctx, buffer.data() + 4, length);
    // Only the stored length is returned, which cuts off the zeros Encode added to fill the last
    // block.
    lua_pushlstring(L, reinterpret_cast<const char*>(buffer.data() + 4), length);
    return 1;
}

int LuaBcryptStuff(lua_State* L)
{
    size_t passwordLength, challengeLength, saltLength;
    const char* password = luaL_checklstring(L, 1, &passwordLength);
    const char* challenge = luaL_checklstring(L, 2, &challengeLength);
    const char* salt = luaL_checklstring(L, 3, &saltLength);
    whxm::LoginProof proof;
    // The salt is handed on as a C string, so comparing strlen with the Lua length also rules out
    // a zero byte inside it.
    if (saltLength == size_t(whxm::kSaltLength) && std::strlen(salt) == saltLength) {
        // The challenge is brought to exactly 32 bytes: a shorter one is followed by zeros, a
        // longer one is cut.
        uint8_t c[32] = {};
        std::memcpy(c, challenge, challengeLength < 32 ? challengeLength : 32);
        // On failure the proof is replaced by a fresh one, so no partly computed result reaches
        // the script.
        if (!whxm::ComputeLoginProof(password, c, salt, &proof, nullptr, 0)) proof = whxm::LoginProof{};
    }
    // Raw bytes, not hex, and the same number of them whether or not the computation succeeded.
    lua_pushlstring(L, reinterpret_cast<const char*>(proof.longProof), sizeof proof.longProof);
    return 1;
}

int LuaMakeBcryptSalt(lua_State* L)
{
    unsigned char random[32];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues until all 32 are
    // there. No bytes or an error raises a Lua error, so a salt is never made from a partly filled
    // array.
    while (got < sizeof random) {
        const ssize_t r = getrandom(random + got, sizeof random - got, 0);
        if (r <= 0) return luaL_error(L, "no random bytes for a salt");
        got += size_t(r);
    }
    char salt[64];
    // The prefix "$2a$" selects bcrypt. The text is written into the caller's array, and null
    // means failure.
    if (!crypt_gensalt_rn("$2a$", kSaltCost, reinterpret_cast<const char*>(random), int(sizeof random), salt,
                          int(sizeof salt)))
        return luaL_error(L, "the salt generator refused");
    lua_pushstring(L, salt);
    return 1;
}

int LuaBcryptPasswd(lua_State* L)
{
    const char* password = luaL_checkstring(L, 1);
    size_t saltLength;
    const char* salt = luaL_checklstring(L, 2, &saltLength);
    // A bcrypt hash has 60 characters, plus the terminator.
    char hash[61];
    // Salts of another length, and those the login would refuse (a cost that would keep the
    // game thread busy for minutes), give the empty string.
    if (saltLength != size_t(whxm::kSaltLength) || !whxm::CheckBcryptSalt(salt, nullptr, 0) ||
        !whxm::BcryptHash(password, salt, hash)) {
        lua_pushliteral(L, "");
        return 1;
    }
    unsigned char digest[32];
    // The first 29 characters are the prefix, the cost and the salt (7 + 22), and the last 31 are
    // the hash proper. Only those 31 go into SHA-256, and the script gets the 32 raw bytes of the
    // digest.
    Sha256Digest(hash + 60 - 31, 31, digest);
    lua_pushlstring(L, reinterpret_cast<const char*>(digest), sizeof digest);
    return 1;
}

// ---- base64 ----

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The reverse of the alphabet. Characters outside it keep 0, '=' included, so padding adds no bits
// and stray characters decode as 'A' instead of being reported.
struct Base64Table {
    uint8_t value[256] = {};
    Base64Table()
    {
        for (int i = 0; i < 64; i++) value[uint8_t(kBase64Alphabet[i])] = uint8_t(i);
        // A space counts as '+', which is index 62, so text whose plus signs were turned into
        // spaces by URL form decoding still decodes.
        value[uint8_t(' ')] = 62;
    }
};

int LuaBase64Encode(lua_State* L)
{
    size_t n;
    const char* s = OptString(L, 1, &n);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(s);
    // Three bytes become four characters, with missing bytes taken as 0 and marked by '='. "M"
    // (0x4D) gives v = 0x4D0000, then indices 19 and 16 and two paddings: "TQ==". For nil n is 0,
    // so the null pointer is never read.
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = uint32_t(d[i]) << 16 | (i + 1 < n ? uint32_t(d[i + 1]) << 8 : 0) | (i + 2 < n ? d[i + 2] : 0);
        luaL_addchar(&b, kBase64Alphabet[v >> 18]);
        luaL_addchar(&b, kBase64Alphabet[(v >> 12) & 63]);
        luaL_addchar(&b, i + 1 < n ? kBase64Alphabet[(v >> 6) & 63] : '=');
        luaL_addchar(&b, i + 2 < n ? kBase64Alphabet[v & 63] : '=');
    }
    luaL_pushresult(&b);
    return 1;
}

int LuaBase64Decode(lua_State* L)
{
    // Built on the first call and shared by the later ones, which only read it.
    static const Base64Table table;
    size_t n;
    const char* s = OptString(L, 1, &n);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // Only whole groups of four are decoded, and one to three characters left at the end are
    // dropped. Line breaks are not skipped: they would count as characters and shift the groups.
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint8_t* g = reinterpret_cast<const uint8_t*>(s + i);
        const uint32_t v = uint32_t(table.value[g[0]]) << 18 | uint32_t(table.value[g[1]]) << 12 |
                           uint32_t(table.value[g[2]]) << 6 | table.value[g[3]];
        luaL_addchar(&b, char(v >> 16));
        // Padding ends the group but not the loop, so padded texts joined together decode one
        // after the other. "TQ==" stops here after its single byte 0x4D.
        if (g[2] == '=') continue;
        luaL_addchar(&b, char(v >> 8));
        if (g[3] == '=') continue;
        luaL_addchar(&b, char(v));
    }
    luaL_pushresult(&b);
    return 1;
}

// ---- zlib ----

int PushNoData(lua_State* L)
{
    // Failures keep the two results of a success, data and size, with nil and 0 in their place.
    lua_pushnil(L);
    lua_pushinteger(L, 0);
    return 2;
}

int LuaZlibCompress(lua_State* L)
{
    size_t n;
    const char* data = luaL_checklstring(L, 1, &n);
    // size goes into compress2 as the room available and comes back as the bytes used.
    // compressBound gives the worst case, so data that does not shrink still fits.
    uLongf size = compressBound(uLong(n));
    // The nothrow form returns null when memory runs out, which becomes a normal nil and 0 result
    // instead of a C++ exception inside a Lua call.
    std::unique_ptr<Bytef[]> out(new (std::nothrow) Bytef[size]);
    if (!out || compress2(out.get(), &size, reinterpret_cast<const Bytef*>(data), uLong(n), 9) != Z_OK)
        return PushNoData(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(out.get()), size);
    lua_pushinteger(L, lua_Integer(size));
    return 2;
}

int LuaZlibUncompress(lua_State* L)
{
    size_t n;
    const char* data = luaL_checklstring(L, 1, &n);
    const lua_Integer want = luaL_checkinteger(L, 2);
    // The range is checked before the cast to unsigned, where a negative size would turn into a
    // huge one. The upper limit, 64 << 20, is 67108864 bytes.
    if (want < 0 || want > kMaxUncompressSize) return PushNoData(L);
    uLongf size = uLongf(want);
    std::unique_ptr<Bytef[]> out(new (std::nothrow) Bytef[size ? size : 1]);
    // The wanted size is an upper limit: data that unpacks to more fails, data that unpacks to
    // less succeeds and returns its real length.
    if (!out || uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(data), uLong(n)) != Z_OK)
        return PushNoData(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(out.get()), size);
    lua_pushinteger(L, lua_Integer(size));
    return 2;
}

// The checksum of all bytes of the first argument continued from the second (when a number).
template <uLong (*Sum)(uLong, const Bytef*, uInt)>
int LuaZlibChecksum(lua_State* L)
{
    size_t n = 0;
    const char* data = lua_tolstring(L, 1, &n);
    // Called with a null pointer, the zlib functions return their starting value, 1 for adler32
    // and 0 for crc32. Passing an earlier result as the second argument continues it, so a text
    // summed in two parts gives the sum of the whole.
    uLong sum = lua_isnumber(L, 2) ? uLong(uint32_t(LuaCheckedInt64(L, 2, lua_tonumber(L, 2)))) : Sum(0, nullptr, 0);
    const Bytef* at = reinterpret_cast<const Bytef*>(data);
    while (data && n > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so long data goes in
        // pieces of at most 1 GiB, each continuing the sum of the one before.
        const uInt part = n > (1u << 30) ? (1u << 30) : uInt(n);
        sum = Sum(sum, at, part);
        at += part;
        n -= part;
    }
    // Pushed as a number and not as an integer, so that sums above 2147483647 stay positive
    // whatever the width of lua_Integer.
    lua_pushnumber(L, lua_Number(uint32_t(sum)));
    return 1;
}

// ---- zrini ----

const char* IniFile(lua_State* L, int arg) { return luaL_optstring(L, arg, "config.ini"); }

int LuaIniReadInt(lua_State* L)
{
    const int def = LuaOptInt(L, 3, 0);
    lua_pushinteger(L, GetIniFuncs()->GetInt(luaL_optstring(L, 1, ""), luaL_optstring(L, 2, ""), def, IniFile(L, 4)));
    return 1;
}

int LuaIniReadString(lua_State* L)
{
    // The buffer limits a value to 1023 characters and a terminator. It starts zeroed, so it is a
    // valid empty string before the call.
    char value[1024] = {};
    GetIniFuncs()->GetString(luaL_optstring(L, 1, ""), luaL_optstring(L, 2, ""), luaL_optstring(L, 3, ""), value,
                          int(sizeof value), IniFile(L, 4));
    lua_pushstring(L, value);
    return 1;
}

int LuaIniWriteInt(lua_State* L)
{
    // Writing takes no file argument: it goes to config.ini, while the read functions accept
    // another file as their fourth argument.
    GetIniFuncs()->SetInt(luaL_optstring(L, 1, ""), luaL_optstring(L, 2, ""), LuaOptInt(L, 3, 0), "config.ini");
    return 0;
}

int LuaIniWriteString(lua_State* L)
{
    GetIniFuncs()->SetString(luaL_optstring(L, 1, ""), luaL_optstring(L, 2, ""), luaL_optstring(L, 3, ""), "config.ini");
    return 0;
}

// ---- the global hashes ----

int LuaBBHash(lua_State* L)
{
    size_t n;
    const char* text = luaL_checklstring(L, 1, &n);
    // The seed is optional and 0 by default. Feeding one hash in as the seed of the next call
    // chains them.
    const unsigned seed = unsigned(uint32_t(LuaCheckedInt64(L, 2, luaL_optnumber(L, 2, 0))));
    lua_pushnumber(L, lua_Number(HashBytes(text, unsigned(n), seed)));
    return 1;
}

int LuaSHA1(lua_State* L)
{
    size_t n = 0;
    // An argument that is neither string nor number gives null and no error. The loop is then
    // skipped and the result is the SHA-1 of no bytes.
    const char* text = lua_tolstring(L, 1, &n);
    Sha1Context ctx;
    Sha1Init(&ctx);
    const char* at = text;
    while (at && n > 0) {
        const unsigned part = n > (1u << 30) ? (1u << 30) : unsigned(n);
        Sha1Update(&ctx, at, part);
        at += part;
        n -= part;
    }
    unsigned char digest[20];
    Sha1Final(digest, &ctx);
    char hex[41];
    // Each call writes two digits and a terminator that the next call overwrites. The last
    // terminator lands in hex[40], hence the 41 characters.
    for (int i = 0; i < 20; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    lua_pushlstring(L, hex, 40);
    return 1;
}

// luaL_register walks a list until the pair of nulls, so that pair must stay last in this and the
// following lists.
const luaL_Reg kZRMisc[] = {
    {"GetGameTime", LuaGetGameTime},   {"DiffTime", LuaDiffTime},           {"date", LuaDate},
    {"ZRGetHostName", LuaZRGetHostName}, {"strnatcmp", LuaStrNatCmp}, {"strnatcasecmp", LuaStrNatCaseCmp},
    {nullptr, nullptr},
};
const luaL_Reg kZRSys[] = {
    {"ZRDir", LuaZRDir},
    {"IsExist", LuaIsExist},
    {"IsExistInMedia", LuaIsExistInMedia},
    {"MakeDir", LuaMakeDir},
    {"RenameFile", LuaRenameFile},
    {"RemoveFile", LuaRemoveFile},
    {"RemoveFileInMedia", LuaRemoveFileInMedia},
    {"InsertAsFileInMedia", LuaInsertAsFileInMedia},
    {"SaveAsFile", LuaSaveAsFile},
    {"EscapeString", LuaEscapeString},
    {"ReadFile", LuaReadFile},
    {nullptr, nullptr},
};
const luaL_Reg kCypher[] = {
    {"Encode", LuaCypherEncode},           {"Decode", LuaCypherDecode},       {"bcryptstuff", LuaBcryptStuff},
    {"make_bcrypt_salt", LuaMakeBcryptSalt}, {"bcrypt_passwd", LuaBcryptPasswd}, {nullptr, nullptr},
};
const luaL_Reg kBase64[] = {{"Encode", LuaBase64Encode}, {"Decode", LuaBase64Decode}, {nullptr, nullptr}};
// Both checksums are instances of one template, with the zlib function as its parameter, so each
// gets a plain C function that Lua can call.
const luaL_Reg kZlib[] = {
    {"compress", LuaZlibCompress},
    {"uncompress", LuaZlibUncompress},
    {"adler32", LuaZlibChecksum<adler32>},
    {"crc32", LuaZlibChecksum<crc32>},
    {nullptr, nullptr},
};
const luaL_Reg kZRIni[] = {
    {"ReadInt", LuaIniReadInt},
    {"ReadString", LuaIniReadString},
    {"WriteInt", LuaIniWriteInt},
    {"WriteString", LuaIniWriteString},
    {nullptr, nullptr},
};

}  // namespace

void OpenLuaUtilities(lua_State* L)
{
    luaL_register(L, "zrmisc", kZRMisc);
    luaL_register(L, "zrsys", kZRSys);
    luaL_register(L, "cypher", kCypher);
    luaL_register(L, "base64", kBase64);
    luaL_register(L, "zlib", kZlib);
    // Each luaL_register leaves its table on the stack. The count must match the calls above, so
    // that the opener leaves the stack as it found it.
    lua_pop(L, 5);
}

void OpenLuaIniAndHashes(lua_State* L)
{
    lua_register(L, "BBHash", LuaBBHash);
    luaL_register(L, "zrini", kZRIni);
    // Only zrini is popped, since lua_register sets a global and leaves nothing on the stack.
    lua_pop(L, 1);
    lua_register(L, "SHA1", LuaSHA1);
}

// These return the same static arrays that the openers register, not copies, so they stay valid
// for the whole run and a reader finds the end by the null pair.
const luaL_Reg* ClientZRMiscFunctions() { return kZRMisc; }
const luaL_Reg* ClientZRSysFunctions() { return kZRSys; }
const luaL_Reg* ClientCypherFunctions() { return kCypher; }
const luaL_Reg* ClientBase64Functions() { return kBase64; }
const luaL_Reg* ClientZlibFunctions() { return kZlib; }
const luaL_Reg* ClientZRIniFunctions() { return kZRIni; }
