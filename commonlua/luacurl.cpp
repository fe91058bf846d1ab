/*
 * Exposes libcurl to Lua as the global table cURL, with easy, multi and share handles held as
 * userdata. An easy handle transfers in one of three ways: perform blocks and calls Lua callbacks
 * directly, perform_async hands it to one request thread, and a multi handle queues chunks that an
 * iterator gives out. The request thread does not touch Lua; it writes heap copies and a final
 * reply, which DispatchReply turns into callback calls. Registry references keep handles alive
 * while libcurl may use them. luaopen_cURL must run first, since it creates the metatables and the
 * queue table.
 */
#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include "commonlua/luacurl.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "commonlua/luatimer.h"
#include "commonlua/threadedrpc.h"

namespace {

// The metatable names double as type tags: luaL_checkudata accepts a userdata only when its
// metatable is the one registered under the name.
constexpr const char* kEasy = "CURL.easy";
constexpr const char* kMulti = "CURL.multi";
constexpr const char* kShared = "CURL.shared";
// Registry field of a table that holds one queue per multi handle, keyed by the handle's address.
constexpr const char* kRegistryTable = "_LUA_CURL";
// luaL_ref numbers its references from 1, so zeroed memory reads as holding none; EasyInit counts
// on this.
constexpr int kNoRef = 0;

// The request thread (below).
void ShutdownWorker();
bool IsAsyncTransferHandle(CURL* curl);

// ---- the handles ----

struct LuaCurlEasy;

// Where a chunk of a transfer driven by a multi handle goes: the multi handle's queue.
struct ChunkRecord {
    lua_State* L;
    LuaCurlEasy* easy;
    void* multi;
    const char* kind;  // "data" or "header"
};

// libcurl keeps plain pointers to the error buffer, header list, form and chunk records, so they
// must stay in place as long as the handle may use them. The struct is raw userdata memory that no
// constructor or destructor runs on, which is why the form data is held by pointer.
struct LuaCurlEasy {
    CURL* curl;
    char error[CURL_ERROR_SIZE];
    curl_slist* headers;          // the one string-list option, CURLOPT_HTTPHEADER
    curl_httppost* form;          // the last form set with post
    std::vector<std::string>* formData;  // in-memory file parts the form points into
    int shareRef;                 // keeps a share handle set on this handle alive
    ChunkRecord chunks[2];        // data and header records while in a multi handle
};

struct LuaCurlMulti {
    CURLM* multi;
    // Unfinished transfers as of the last curl_multi_perform. It starts at 1 so that the first
    // iteration performs instead of ending at once.
    int running;
    int added;
};

struct LuaCurlShared {
    CURLSH* share;
};

LuaCurlEasy* CheckEasy(lua_State* L, int index) { return static_cast<LuaCurlEasy*>(luaL_checkudata(L, index, kEasy)); }
LuaCurlMulti* CheckMulti(lua_State* L, int index)
{
    return static_cast<LuaCurlMulti*>(luaL_checkudata(L, index, kMulti));
}
LuaCurlShared* CheckShared(lua_State* L, int index)
{
    return static_cast<LuaCurlShared*>(luaL_checkudata(L, index, kShared));
}

// Raises the handle's error text (libcurl's own text for the code when the buffer is empty).
int RaiseEasy(lua_State* L, LuaCurlEasy* e, CURLcode code)
{
    // The text goes in through %s, so a percent sign in it is not read as a format.
    return luaL_error(L, "%s", e->error[0] ? e->error : curl_easy_strerror(code));
}

// Does not return when code is an error, so a caller must have stored or released what it owns
// before calling.
void Check(lua_State* L, LuaCurlEasy* e, CURLcode code)
{
    if (code != CURLE_OK)
        RaiseEasy(L, e, code);
}

// ---- module functions ----

int EasyInit(lua_State* L)
{
    auto* e = static_cast<LuaCurlEasy*>(lua_newuserdata(L, sizeof(LuaCurlEasy)));
    // Cleared before the metatable is attached: an error raised from here on leaves a userdata
    // that EasyGC can finalize, with null pointers and no reference in it.
    std::memset(e, 0, sizeof *e);
    luaL_getmetatable(L, kEasy);
    lua_setmetatable(L, -2);
    e->curl = curl_easy_init();
    if (!e->curl)
        return luaL_error(L, "something went wrong and you cannot use the other curl functions");
    if (curl_easy_setopt(e->curl, CURLOPT_ERRORBUFFER, e->error) != CURLE_OK)
        return luaL_error(L, "cannot set error buffer");
    return 1;
}

int MultiInit(lua_State* L)
{
    auto* m = static_cast<LuaCurlMulti*>(lua_newuserdata(L, sizeof(LuaCurlMulti)));
    // Null before the metatable goes on, so that MultiGC has nothing to clean up when
    // curl_multi_init fails.
    m->multi = nullptr;
    m->running = 1;
    m->added = 0;
    luaL_getmetatable(L, kMulti);
    lua_setmetatable(L, -2);
    m->multi = curl_multi_init();
    if (!m->multi)
        return luaL_error(L, "something went wrong and you cannot use the other curl functions");
    // Its queue of chunks, which also keeps its easy handles.
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    // The key is only an address and does not keep the multi handle alive; MultiGC removes the
    // entry.
    lua_pushlightuserdata(L, m);
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return 1;
}

int ShareInit(lua_State* L)
{
    auto* s = static_cast<LuaCurlShared*>(lua_newuserdata(L, sizeof(LuaCurlShared)));
    s->share = nullptr;
    luaL_getmetatable(L, kShared);
    lua_setmetatable(L, -2);
    s->share = curl_share_init();
    if (!s->share)
        return luaL_error(L, "something went wrong and you cannot use the other curl functions");
    return 1;
}

int GetDate(lua_State* L)
{
    const time_t t = curl_getdate(luaL_checkstring(L, 1), nullptr);
    if (t == time_t(-1))
        return luaL_error(L, "fails to parse the date string");
    lua_pushnumber(L, lua_Number(t));
    return 1;
}

// Shared by the module function, which has no handle and finds its text at index 1, and the easy
// method, whose text follows the handle at index 2. Lua copies the result before curl_free returns
// the buffer to the library.
int PushUnescaped(lua_State* L, CURL* curl, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    int outLength = 0;
    char* out = curl_easy_unescape(curl, text, int(length), &outLength);
    if (!out)
        return luaL_error(L, "out of memory");
    lua_pushstring(L, out);  // cut at a decoded zero byte
    curl_free(out);
    return 1;
}

int Unescape(lua_State* L) { return PushUnescaped(L, nullptr, 1); }

int Version(lua_State* L)
{
    lua_pushstring(L, curl_version());
    return 1;
}

int VersionInfo(lua_State* L)
{
    const curl_version_info_data* d = curl_version_info(CURLVERSION_NOW);
    lua_newtable(L);
    lua_pushstring(L, d->version);
    lua_setfield(L, -2, "version");
    lua_pushinteger(L, lua_Integer(d->version_num));
    lua_setfield(L, -2, "version_num");
    lua_pushstring(L, d->host);
    lua_setfield(L, -2, "host");
    // The position in the list is the bit number: ipv6 is tested with 1 << 0 and idn with 1 << 10,
    // so the order must not change.
    static const char* const kFeatures[] = {"ipv6", "kerberos4", "ssl",      "libz",      "ntlm", "gssnegotiate",
                                            "debug", "asynchdns", "spnego", "largefile", "idn"};
    lua_newtable(L);
    for (int i = 0; i < 11; i++) {
        lua_pushboolean(L, (d->features & (1 << i)) != 0);
        lua_setfield(L, -2, kFeatures[i]);
    }
    lua_setfield(L, -2, "features");
    lua_pushstring(L, d->ssl_version ? d->ssl_version : "");
    lua_setfield(L, -2, "ssl_version");
    lua_pushstring(L, d->libz_version ? d->libz_version : "");
    lua_setfield(L, -2, "libz_version");
    lua_newtable(L);
    for (int i = 0; d->protocols && d->protocols[i]; i++) {
        lua_pushstring(L, d->protocols[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "protocols");
    // age tells which fields the running library's structure has. The ares fields exist from 1 and
    // libidn from 2; reading them below that would go past what the library filled in.
    if (d->age >= 1) {
        lua_pushstring(L, d->ares ? d->ares : "");
        lua_setfield(L, -2, "ares");
        lua_pushinteger(L, d->ares_num);
        lua_setfield(L, -2, "ares_num");
    }
    if (d->age >= 2) {
        lua_pushstring(L, d->libidn ? d->libidn : "");
        lua_setfield(L, -2, "libidn");
    }
    return 1;
}

// ---- easy handle: options and information ----

int SetOption(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    // One function serves all the setopt_ methods: AddClosures stored the option number as the
    // closure's upvalue.
    const auto option = CURLoption(lua_tointeger(L, lua_upvalueindex(1)));
    CURLcode code = CURLE_OK;
    // libcurl keeps the list pointer and makes no copy, so the easy handle owns the list until the
    // next call replaces it or EasyGC frees it.
    if (option == CURLOPT_HTTPHEADER) {
        curl_slist* list = nullptr;
        if (lua_isstring(L, 2)) {
            list = curl_slist_append(list, lua_tostring(L, 2));
        } else if (lua_istable(L, 2)) {
            for (int i = 1;; i++) {
                // The list ends at the first nil. Numbers are taken as text, and values that are
                // neither strings nor numbers are left out. An empty table gives a null list,
                // which takes the custom headers off.
                lua_rawgeti(L, 2, i);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    break;
                }
                if (const char* line = lua_tostring(L, -1))
                    list = curl_slist_append(list, line);
                lua_pop(L, 1);
            }
        } else {
            return luaL_error(L, "wrong argument (%s): expected string or table", luaL_typename(L, 2));
        }
        // The new list is set before the old one is freed, so the handle does not point at freed
        // memory in between.
        code = curl_easy_setopt(e->curl, option, list);
        curl_slist_free_all(e->headers);
        e->headers = list;
    } else if (option == CURLOPT_PROXYTYPE) {
        const char* kind = luaL_checkstring(L, 2);
        // A long, because curl_easy_setopt is variadic and reads exactly that type for this
        // option.
        long type;
        if (!std::strcmp(kind, "HTTP"))
            type = CURLPROXY_HTTP;
        else if (!std::strcmp(kind, "SOCKS4"))
            type = CURLPROXY_SOCKS4;
        else if (!std::strcmp(kind, "SOCKS5"))
            type = CURLPROXY_SOCKS5;
        else
            return luaL_error(L, "Invalid proxytype: %s", kind);
        code = curl_easy_setopt(e->curl, option, type);
    } else if (option == CURLOPT_SHARE) {
        LuaCurlShared* s = CheckShared(L, 2);
        code = curl_easy_setopt(e->curl, option, s->share);
        // The reference changes only after libcurl has accepted the new share. If it refuses, the
        // earlier share stays referenced.
        if (code == CURLE_OK) {
            // The share handle stays while this handle may use it.
            if (e->shareRef != kNoRef)
                luaL_unref(L, LUA_REGISTRYINDEX, e->shareRef);
            lua_pushvalue(L, 2);
            e->shareRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    } else if (option >= CURLOPTTYPE_OFF_T) {
        // Option numbers are grouped by argument type with rising bases, so testing from the
        // highest base down finds the group. The casts matter because a variadic call does not
        // convert to the type the library will read.
        code = curl_easy_setopt(e->curl, option, curl_off_t(luaL_checkinteger(L, 2)));
    } else if (option >= CURLOPTTYPE_OBJECTPOINT) {
        code = curl_easy_setopt(e->curl, option, luaL_checkstring(L, 2));  // the library copies it
    } else {
        code = curl_easy_setopt(e->curl, option, long(luaL_checkinteger(L, 2)));
    }
    Check(L, e, code);
    return 0;
}

int GetInfo(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    const auto info = CURLINFO(lua_tointeger(L, lua_upvalueindex(1)));
    CURLcode code = CURLE_OK;
    // The kind of result is part of the info number. Each local must have exactly that C type,
    // because libcurl writes through its address.
    switch (info & CURLINFO_TYPEMASK) {
    case CURLINFO_STRING: {
        char* s = nullptr;
        code = curl_easy_getinfo(e->curl, info, &s);
        Check(L, e, code);
        // The library gives null for a text it does not have; the script then gets an empty
        // string.
        lua_pushstring(L, s ? s : "");
        return 1;
    }
    case CURLINFO_LONG: {
        long v = 0;
        code = curl_easy_getinfo(e->curl, info, &v);
        Check(L, e, code);
        lua_pushinteger(L, lua_Integer(v));
        return 1;
    }
    case CURLINFO_DOUBLE: {
        double v = 0;
        code = curl_easy_getinfo(e->curl, info, &v);
        Check(L, e, code);
        lua_pushnumber(L, v);
        return 1;
    }
    case CURLINFO_SLIST: {
        curl_slist* list = nullptr;
        code = curl_easy_getinfo(e->curl, info, &list);
        Check(L, e, code);
        lua_newtable(L);
        int i = 1;
        for (curl_slist* p = list; p; p = p->next) {
            lua_pushstring(L, p->data);
            lua_rawseti(L, -2, i++);
        }
        // This list, unlike the string answers, is the caller's to free; Lua already has copies of
        // its entries.
        curl_slist_free_all(list);
        return 1;
    }
    default:
        return 0;
    }
}

// ---- easy handle: synchronous transfers ----

// The state of a synchronous perform: the Lua state (the callbacks table at stack index 2) and
// the first error a callback raised. A callback error is caught, the transfer aborted, and the
// error raised again once the library has returned: the error never unwinds through its frames.
struct SyncTransfer {
    lua_State* L;
    int errorRef = LUA_NOREF;
};

bool CallField(SyncTransfer* t, const char* field, int nargs, int nresults)
{
    lua_State* L = t->L;
    lua_getfield(L, 2, field);
    // The arguments were pushed first, but lua_pcall wants the function below them: with one
    // argument it goes in at -2.
    lua_insert(L, -(nargs + 1));
    if (lua_pcall(L, nargs, nresults, 0) != 0) {
        // luaL_ref pops the error and keeps it in the registry until EasyPerform raises it. Later
        // errors are dropped, so the script sees the first cause and not its consequences.
        if (t->errorRef == LUA_NOREF)
            t->errorRef = luaL_ref(L, LUA_REGISTRYINDEX);
        else
            lua_pop(L, 1);
        return false;
    }
    return true;
}

size_t SyncChunk(SyncTransfer* t, const char* field, const char* data, size_t size)
{
    // What the callback returns is ignored; only an error stops the transfer.
    lua_pushlstring(t->L, data, size);
    if (!CallField(t, field, 1, 0))
        return 0;  // aborts the transfer
    return size;
}

size_t SyncWrite(char* data, size_t size, size_t n, void* user)
{
    return SyncChunk(static_cast<SyncTransfer*>(user), "writefunction", data, size * n);
}

size_t SyncHeader(char* data, size_t size, size_t n, void* user)
{
    return SyncChunk(static_cast<SyncTransfer*>(user), "headerfunction", data, size * n);
}

size_t SyncRead(char* buffer, size_t size, size_t n, void* user)
{
    auto* t = static_cast<SyncTransfer*>(user);
    lua_State* L = t->L;
    const size_t most = size * n;
    // The script is told how many bytes libcurl has room for and must not return a longer string.
    lua_pushnumber(L, lua_Number(most));
    if (!CallField(t, "readfunction", 1, 1))
        return CURL_READFUNC_ABORT;
    size_t length = 0;
    size_t result = 0;
    // lua_type and not lua_isstring, so that a number is not taken as upload text.
    if (lua_type(L, -1) == LUA_TSTRING) {
        const char* s = lua_tolstring(L, -1, &length);
        if (length > most) {
            // Stored like a callback's own error, so that it too is raised only after the library
            // has returned. A string of exactly most bytes still passes.
            lua_pushfstring(L, "String returned from readfunction is too long (%d)", int(length));
            if (t->errorRef == LUA_NOREF)
                t->errorRef = luaL_ref(L, LUA_REGISTRYINDEX);
            else
                lua_pop(L, 1);
            result = CURL_READFUNC_ABORT;
        } else {
            std::memcpy(buffer, s, length);
            // An empty string gives 0 here, which ends the upload.
            result = length;
        }
    } else if (lua_isnumber(L, -1) && lua_tonumber(L, -1) == lua_Number(CURL_READFUNC_ABORT)) {
        result = CURL_READFUNC_ABORT;
    }
    // Anything else ends the upload.
    lua_pop(L, 1);
    return result;
}

int EasyPerform(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    if (lua_isnoneornil(L, 2)) {
        // CallField looks the callbacks up at stack index 2, so a table must sit exactly there
        // even when the script gave none.
        lua_settop(L, 1);
        lua_newtable(L);
    } else {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_settop(L, 2);
    }
    SyncTransfer t{L};
    struct Hook {
        const char* field;
        CURLoption function, data;
        void* callback;
    };
    const Hook hooks[] = {{"writefunction", CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA, reinterpret_cast<void*>(SyncWrite)},
                          {"headerfunction", CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA,
                           reinterpret_cast<void*>(SyncHeader)},
                          {"readfunction", CURLOPT_READFUNCTION, CURLOPT_READDATA, reinterpret_cast<void*>(SyncRead)}};
    for (const Hook& h : hooks) {
        lua_getfield(L, 2, h.field);
        // Only fields that are functions now are hooked. CallField reads the field again for every
        // chunk, so a script may exchange a hooked function during the transfer.
        const bool set = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (set) {
            curl_easy_setopt(e->curl, h.function, h.callback);
            curl_easy_setopt(e->curl, h.data, &t);
        }
    }
    // RaiseEasy prefers this buffer to the code's own text, so a message left by an earlier
    // failure would hide the present one.
    e->error[0] = 0;
    const CURLcode code = curl_easy_perform(e->curl);
    // The callbacks come off the handle again (header, write, read), also after a failure: the
    // transfer record they point at is gone.
    curl_easy_setopt(e->curl, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_READDATA, nullptr);
    if (t.errorRef != LUA_NOREF) {
        // A callback's error wins over libcurl's code, which would only say that the transfer was
        // aborted. The value is pushed before its reference is released, so it stays alive in
        // between.
        lua_rawgeti(L, LUA_REGISTRYINDEX, t.errorRef);
        luaL_unref(L, LUA_REGISTRYINDEX, t.errorRef);
        return lua_error(L);
    }
    Check(L, e, code);
    return 0;
}

int EasyEscape(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    // The explicit length makes the library escape zero bytes inside the text too. A length of 0
    // makes it measure the text itself, which gives 0 again for an empty string.
    char* out = curl_easy_escape(e->curl, text, int(length));
    if (!out)
        return luaL_error(L, "out of memory");
    lua_pushstring(L, out);
    curl_free(out);
    return 1;
}

int EasyUnescape(lua_State* L) { return PushUnescaped(L, CheckEasy(L, 1)->curl, 2); }

int EasyPost(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    // The two ends of the part list that curl_formadd extends; first is what the handle gets.
    curl_httppost* first = nullptr;
    curl_httppost* last = nullptr;
    // In-memory parts point at these strings, so they belong with the form: both go to the handle
    // on success and both are freed on failure.
    auto* data = new std::vector<std::string>;
    data->reserve(64);
    // luaL_error leaves the function by a jump, so the part list and the strings are freed before
    // it. A negative code marks a message of this function, which is raised without a libcurl
    // number.
    auto fail = [&](const char* message, int code) {
        curl_formfree(first);
        delete data;
        if (code < 0)
            return luaL_error(L, "%s", message);
        return luaL_error(L, "cannot add form: %s (%d)", message, code);
    };
    // Calls the global pairs and not lua_next, so a replacement made by a script takes effect
    // here.
    lua_getglobal(L, "pairs");
    lua_pushvalue(L, 2);
    lua_call(L, 1, 3);  // next, table, nil
    for (;;) {
        // Copies function, table and control, each found at -3 as the stack grows by one. The call
        // uses up the copies, and the originals serve the next round.
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 2);
        if (lua_isnil(L, -2)) {
            lua_pop(L, 2);
            break;
        }
        // Stack: next, table, control, key, value.
        lua_pushvalue(L, -2);
        // The text is taken from a copy of the key, because lua_tostring turns a number into a
        // string in place and a changed key would confuse next. A key that is neither string nor
        // number gives an empty name.
        const std::string name = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        CURLFORMcode code;
        if (!lua_istable(L, -1)) {
            size_t length = 0;
            const char* contents = lua_tolstring(L, -1, &length);
            // The library copies both name and contents, so neither has to outlive this round. The
            // explicit length keeps zero bytes inside the contents.
            code = curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_COPYCONTENTS,
                                contents ? contents : "", CURLFORM_CONTENTSLENGTH, long(contents ? length : 0),
                                CURLFORM_END);
        } else {
            lua_getfield(L, -1, "file");
            lua_getfield(L, -2, "data");
            lua_getfield(L, -3, "type");
            // Counted from the top after the three pushes: file is at -3, data at -2 and type at
            // -1.
            const char* file = lua_tostring(L, -3);
            if (!file)
                return fail("Mandatory: \"file\"", -1);
            size_t dataLength = 0;
            const char* bytes = lua_tolstring(L, -2, &dataLength);
            const char* type = lua_tostring(L, -1);
            // Four entries are the longest case: buffer name, buffer pointer, content type and end
            // mark.
            curl_forms parts[4];
            int n = 0;
            if (bytes) {
                // The form points into its buffer: the handle keeps a copy while the form lives.
                data->emplace_back(bytes, dataLength);
                parts[n++] = {CURLFORM_BUFFER, file};
                parts[n++] = {CURLFORM_BUFFERPTR, data->back().data()};
                code = CURL_FORMADD_OK;
            } else {
                // Without data the library reads the named file itself when the form is sent.
                parts[n++] = {CURLFORM_FILE, file};
            }
            if (type)
                parts[n++] = {CURLFORM_CONTENTTYPE, type};
            parts[n] = {CURLFORM_END, nullptr};
            // An array entry holds only a char pointer, so the buffer's length is passed as an
            // argument of its own.
            if (bytes)
                code = curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_BUFFERLENGTH,
                                    long(dataLength), CURLFORM_ARRAY, parts, CURLFORM_END);
            else
                code = curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_ARRAY, parts,
                                    CURLFORM_END);
            lua_pop(L, 3);
        }
        if (code != CURL_FORMADD_OK)
            return fail(name.c_str(), int(code));
        lua_pop(L, 1);  // the value; the key stays as the control
        // Writes the key over the old control value, which leaves function, table and control in
        // place for the next round.
        lua_replace(L, -2);
    }
    lua_pop(L, 3);
    const CURLcode set = curl_easy_setopt(e->curl, CURLOPT_HTTPPOST, first);
    if (set != CURLE_OK) {
        curl_formfree(first);
        delete data;
        return RaiseEasy(L, e, set);
    }
    // The previous form is no longer used by the handle.
    curl_formfree(e->form);
    delete e->formData;
    // From here on the form and its strings belong to the handle; the next post or EasyGC frees
    // them.
    e->form = first;
    e->formData = data;
    return 0;
}

int EasyPostRaw(lua_State* L)
{
    LuaCurlEasy* e = CheckEasy(L, 1);
    // The library makes its own copy, so the Lua string may be collected afterwards. No length is
    // given, so the body ends at its first zero byte.
    Check(L, e, curl_easy_setopt(e->curl, CURLOPT_COPYPOSTFIELDS, luaL_checkstring(L, 2)));
    return 0;
}

int EasyGC(lua_State* L)
{
    // Every field is cleared after its release, so a script that calls __gc itself leaves nothing
    // for the collector to free a second time.
    auto* e = static_cast<LuaCurlEasy*>(luaL_checkudata(L, 1, kEasy));
    // Only while the state closes can a handle go during its asynchronous transfer.
    if (e->curl && IsAsyncTransferHandle(e->curl))
        ShutdownWorker();
    // The libcurl handle goes first, as until then it may still use the header list, the form and
    // the share that are released below.
    if (e->curl)
        curl_easy_cleanup(e->curl);
    e->curl = nullptr;
    curl_slist_free_all(e->headers);
    e->headers = nullptr;
    curl_formfree(e->form);
    e->form = nullptr;
    delete e->formData;
    e->formData = nullptr;
    if (e->shareRef != kNoRef)
        luaL_unref(L, LUA_REGISTRYINDEX, e->shareRef);
    e->shareRef = kNoRef;
    return 0;
}

// ---- the HTTP request thread ----

struct LuaCurlRequest {
    CURL* curl;
};

struct LuaCurlReply {
    int32_t kind;  // 0 body data, 1 header data, 2 done, 3 error
    char* data;    // a heap copy for kinds 0 and 1; the game thread frees it
    int32_t length;
};

using CurlWorker = ThreadedRPC<LuaCurlRequest, LuaCurlReply>;

// The one transfer context: the callbacks of the transfer that runs, its upload, and the easy
// handle it uses (kept referenced until its final reply).
struct AsyncContext {
    lua_State* L = nullptr;
    int done = kNoRef, err = kNoRef, write = kNoRef, header = kNoRef, easy = kNoRef;
    CURL* curl = nullptr;
    bool uploading = false;
    std::string upload;
    size_t readPosition = 0;
};

std::mutex g_workerMutex;
CurlWorker* g_worker = nullptr;
// The request thread reads upload and readPosition through AsyncRead, so the game thread must
// leave both alone from Send until the final reply.
AsyncContext g_async;

void ReleaseRef(lua_State* L, int& ref)
{
    // Without a state the number is only forgotten. Clearing ref makes a second release do
    // nothing.
    if (ref != kNoRef && L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = kNoRef;
}

void ReleaseTransfer()
{
    lua_State* L = g_async.L;
    for (int* r : {&g_async.done, &g_async.err, &g_async.write, &g_async.header, &g_async.easy})
        ReleaseRef(L, *r);
    g_async.upload.clear();
    g_async.readPosition = 0;
}

// The easy handle's reference doubles as the busy flag: it is taken just before Send and cleared
// when the final reply is handled.
bool TransferRunning() { return g_async.easy != kNoRef; }
bool IsAsyncTransferHandle(CURL* curl) { return g_async.curl == curl; }

// Ends the request thread (after the transfer it is working on) and forgets the transfer: the
// Lua state is closing, its references go with it.
void ShutdownWorker()
{
    // When no worker exists only the context is reset, so the sentinel's call after one from
    // EasyGC does no further work.
    CurlWorker* worker = nullptr;
    {
        // Taken out under the lock; stopped outside it, as a starting worker takes it too.
        std::lock_guard<std::mutex> lock(g_workerMutex);
        worker = g_worker;
        g_worker = nullptr;
    }
    if (worker) {
        worker->Stop();
        // Replies that did not get to DispatchReply still own their heap copies.
        worker->DrainReplies([](const LuaCurlReply& r) { std::free(r.data); });
        delete worker;
    }
    g_async = AsyncContext();
}

// A registry value whose collection (when the state closes) ends the request thread.
int SentinelGC(lua_State*)
{
    ShutdownWorker();
    return 0;
}

void WorkerThread(CurlWorker* rpc, void*)
{
    {
        // Taken and released at once, just to wait: EasyPerformAsync builds the worker while
        // holding this mutex, so after this point g_worker is stored, and AsyncChunk reads it from
        // this thread.
        std::lock_guard<std::mutex> lock(g_workerMutex);
    }
    LuaCurlRequest request;
    while (rpc->ReadRequest(request)) {
        const CURLcode code = curl_easy_perform(request.curl);
        // Written after perform has returned, so it follows all the chunks of its transfer. It
        // carries no error text; that stays in the easy handle's buffer, and the err callback is
        // called without arguments.
        rpc->WriteReply({code == CURLE_OK ? 2 : 3, nullptr, 0});
    }
}

size_t AsyncChunk(int kind, const char* data, size_t size)
{
    // malloc(0) may return null, which would look like a lack of memory and abort the transfer, so
    // at least one byte is asked for.
    char* copy = static_cast<char*>(std::malloc(size ? size : 1));
    if (!copy)
        return 0;
    // libcurl's buffer is valid only during the callback, while the reply is handled later on
    // another thread.
    std::memcpy(copy, data, size);
    g_worker->WriteReply({kind, copy, int32_t(size)});
    return size;
}

size_t AsyncWrite(char* data, size_t size, size_t n, void*) { return AsyncChunk(0, data, size * n); }
// Body or header data of an asynchronous transfer without a callback of its kind is dropped.
size_t AsyncDrop(char*, size_t size, size_t n, void*) { return size * n; }
size_t AsyncHeader(char* data, size_t size, size_t n, void*) { return AsyncChunk(1, data, size * n); }

size_t AsyncRead(char* buffer, size_t size, size_t n, void* user)
{
    auto* c = static_cast<AsyncContext*>(user);
    // Hands the upload out piece by piece: with 10 bytes and room for 4, successive calls return
    // 4, 4, 2 and then 0, which marks the end.
    const size_t left = c->upload.size() - c->readPosition;
    const size_t take = std::min(left, size * n);
    std::memcpy(buffer, c->upload.data() + c->readPosition, take);
    c->readPosition += take;
    return take;
}

void CallRef(lua_State* L, int ref, const char* data, int length)
{
    // A callback that was not given is skipped. Null data means a call without arguments, as for
    // done and err; chunks come with a pointer even when they are empty.
    if (ref == kNoRef || !L)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    int nargs = 0;
    if (data) {
        lua_pushlstring(L, data, size_t(length));
        nargs = 1;
    }
    LuaSafeCall(L, nargs, 0);
}

void DispatchReply(const LuaCurlReply& reply)
{
    lua_State* L = g_async.L;
    switch (reply.kind) {
    case 0:
    case 1:
        if (L)
            CallRef(L, reply.kind == 0 ? g_async.write : g_async.header, reply.data ? reply.data : "", reply.length);
        // Freed only after the call; Lua has its own copy of the bytes by then.
        std::free(reply.data);
        break;
    case 2:
    case 3: {
        g_async.upload.clear();
        // The context is emptied before the call, so that the callback may start the next
        // transfer with callbacks of its own.
        int call = reply.kind == 2 ? g_async.done : g_async.err;
        int other = reply.kind == 2 ? g_async.err : g_async.done;
        g_async.done = g_async.err = kNoRef;
        ReleaseRef(L, other);
        ReleaseRef(L, g_async.write);
        ReleaseRef(L, g_async.header);
        // The handle's transfer callbacks of this transfer come off it again.
        if (CURL* c = g_async.curl) {
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
            // Left on the handle, these settings would make its next transfer upload again and
            // read from the shared context. An INFILESIZE of -1 means that the size is unknown.
            if (g_async.uploading) {
                curl_easy_setopt(c, CURLOPT_READFUNCTION, nullptr);
                curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
                curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
                curl_easy_setopt(c, CURLOPT_INFILESIZE, -1L);
            }
        }
        g_async.curl = nullptr;
        g_async.uploading = false;
        // The function and the handle are held by local references until the callback has
        // returned, because it may start a new transfer and fill g_async again. Only then are both
        // released.
        int easy = g_async.easy;
        g_async.easy = kNoRef;
        CallRef(L, call, nullptr, 0);
        ReleaseRef(L, call);
        ReleaseRef(L, easy);
        break;
    }
    default:
        std::free(reply.data);
        break;
    }
}

int TakeFunction(lua_State* L, int table, const char* field)
{
    lua_getfield(L, table, field);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return kNoRef;
    }
    // luaL_ref also pops the function, so the stack is level on both ways out.
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int EasyPerformAsync(lua_State* L)
{
    {
        std::lock_guard<std::mutex> lock(g_workerMutex);
        if (!g_worker) {
            if (!GetLuaEventLoop())
                return luaL_error(L, "no event loop for the transfer's replies");
            g_worker = new CurlWorker(GetLuaEventLoop(), WorkerThread, DispatchReply, nullptr, nullptr);
        }
    }
    LuaCurlEasy* e = CheckEasy(L, 1);
    if (lua_isnoneornil(L, 2)) {
        lua_settop(L, 1);
        lua_newtable(L);
    } else {
        luaL_checktype(L, 2, LUA_TTABLE);
    }
    if (TransferRunning())
        return luaL_error(L, "a transfer is already running");
    // Both required callbacks are checked before any reference is taken, so a missing one raises
    // an error with nothing to give back.
    lua_getfield(L, 2, "done");
    const bool hasDone = lua_isfunction(L, -1);
    lua_getfield(L, 2, "err");
    const bool hasErr = lua_isfunction(L, -1);
    lua_pop(L, 2);
    if (!hasDone)
        return luaL_error(L, "missing done callback");
    if (!hasErr)
        return luaL_error(L, "missing err callback");
    // The main state is preferred to L, which may be a coroutine that is gone by the time the
    // replies arrive.
    g_async.L = g_luaState ? g_luaState : L;
    g_async.done = TakeFunction(L, 2, "done");
    g_async.err = TakeFunction(L, 2, "err");
    g_async.write = TakeFunction(L, 2, "write");
    g_async.header = TakeFunction(L, 2, "header");
    // Body and header data go to their callbacks, or are dropped when there is none.
    CURLcode code = curl_easy_setopt(e->curl, CURLOPT_WRITEFUNCTION,
                                     g_async.write != kNoRef ? AsyncWrite : AsyncDrop);
    if (code == CURLE_OK)
        code = curl_easy_setopt(e->curl, CURLOPT_HEADERFUNCTION,
                                g_async.header != kNoRef ? AsyncHeader : AsyncDrop);
    if (code != CURLE_OK) {
        ReleaseTransfer();
        return RaiseEasy(L, e, code);
    }
    lua_getfield(L, 2, "putData");
    // A number is accepted and sent as its text. The bytes are copied into upload because Lua's
    // string need not outlive this function, while the request thread reads them later.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        g_async.upload.assign(bytes, length);
        g_async.readPosition = 0;
        curl_easy_setopt(e->curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e->curl, CURLOPT_READFUNCTION, AsyncRead);
        // The static context and not a local, since the reads happen after this function may have
        // returned.
        curl_easy_setopt(e->curl, CURLOPT_READDATA, &g_async);
        curl_easy_setopt(e->curl, CURLOPT_INFILESIZE, long(length));
        g_async.uploading = true;
    } else {
        g_async.upload.clear();
    }
    g_async.curl = e->curl;
    lua_pop(L, 1);
    // The handle stays referenced until the final reply.
    lua_pushvalue(L, 1);
    g_async.easy = luaL_ref(L, LUA_REGISTRYINDEX);
    e->error[0] = 0;
    // Everything the request thread reads, from the callbacks on the handle to the upload, must be
    // in place before this call.
    if (!g_worker->Send({e->curl}))
        ReleaseTransfer();  // the previous request still waits to be written: this one is dropped
    return 0;
}

// ---- multi handles ----

size_t MultiChunk(char* data, size_t size, size_t n, void* user)
{
    // Runs inside the curl_multi_perform that MultiIterate calls. No script function is called
    // here: the chunk is appended to the queue as a table of data, kind and easy handle, and the
    // iterator hands it out later.
    auto* r = static_cast<ChunkRecord*>(user);
    lua_State* L = r->L;
    const size_t length = size * n;
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    lua_pushlightuserdata(L, r->multi);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        // Answering the full length lets the transfer go on, with the data dropped, when the multi
        // handle has no queue any more.
        return length;
    }
    const int queue = lua_gettop(L);
    lua_createtable(L, 3, 0);
    lua_pushlstring(L, data, length);
    lua_rawseti(L, -2, 1);
    lua_pushstring(L, r->kind);
    lua_rawseti(L, -2, 2);
    lua_pushlightuserdata(L, r->easy);
    // MultiAddHandle stored the easy userdata under its address, so the entry can carry the handle
    // object the script knows.
    lua_rawget(L, queue);
    lua_rawseti(L, -2, 3);
    // The address keys do not count towards the length, so the queued chunks are the entries from
    // 1 to lua_objlen.
    lua_rawseti(L, queue, int(lua_objlen(L, queue)) + 1);
    lua_pop(L, 2);
    return length;
}

int MultiAddHandle(lua_State* L)
{
    LuaCurlMulti* m = CheckMulti(L, 1);
    LuaCurlEasy* e = CheckEasy(L, 2);
    const CURLMcode code = curl_multi_add_handle(m->multi, e->curl);
    if (code != CURLM_OK)
        return luaL_error(L, "cannot add handle: %s", curl_multi_strerror(code));
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    lua_pushlightuserdata(L, m);
    lua_rawget(L, -2);
    // Keeps the easy handle from being collected while the multi handle uses it. The key is an
    // address, so it does not mix with the numbered chunks in the same table.
    lua_pushlightuserdata(L, e);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    m->added++;
    e->chunks[0] = {L, e, m, "data"};
    e->chunks[1] = {L, e, m, "header"};
    curl_easy_setopt(e->curl, CURLOPT_WRITEFUNCTION, MultiChunk);
    curl_easy_setopt(e->curl, CURLOPT_WRITEDATA, &e->chunks[0]);
    // With header data set but no header function, libcurl passes headers to the write function
    // along with the header data pointer. MultiChunk thus gets both kinds and tells them apart by
    // the record.
    curl_easy_setopt(e->curl, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(e->curl, CURLOPT_HEADERDATA, &e->chunks[1]);
    return 0;
}

// Pushes the first queued entry's three values on top; 0 when the queue is empty.
int PopQueued(lua_State* L, LuaCurlMulti* m)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    lua_pushlightuserdata(L, m);
    lua_rawget(L, -2);
    const int queue = lua_gettop(L);
    const int n = int(lua_objlen(L, queue));
    if (n == 0) {
        lua_pop(L, 2);
        return 0;
    }
    // Takes the first entry and moves the others down one place: of three, entries 2 and 3 go to 1
    // and 2 and slot 3 is cleared. The cost grows with the length of the queue.
    lua_rawgeti(L, queue, 1);
    for (int i = 1; i < n; i++) {
        lua_rawgeti(L, queue, i + 1);
        lua_rawseti(L, queue, i);
    }
    lua_pushnil(L);
    lua_rawseti(L, queue, n);
    const int entry = lua_gettop(L);
    // The three values on top are the results.
    lua_rawgeti(L, entry, 1);
    lua_rawgeti(L, entry, 2);
    lua_rawgeti(L, entry, 3);
    return 3;
}

int MultiIterate(lua_State* L)
{
    // Needs no type check, because MultiPerform verified the value before it became the upvalue.
    auto* m = static_cast<LuaCurlMulti*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_settop(L, 0);
    for (;;) {
        // Chunks left over from an earlier step are handed out, one per call, before any further
        // network work is done.
        if (const int n = PopQueued(L, m))
            return n;
        // Returning no values ends the script's for loop.
        if (m->running == 0)
            return 0;
        CURLMcode code;
        // Some libcurl versions use this code to ask for another call at once.
        do {
            code = curl_multi_perform(m->multi, &m->running);
        } while (code == CURLM_CALL_MULTI_PERFORM);
        if (code != CURLM_OK)
            return luaL_error(L, "cannot perform: %s", curl_multi_strerror(code));
        // Looked at before running, so the last chunks of a transfer that has just finished are
        // still delivered.
        if (const int n = PopQueued(L, m))
            return n;
        if (m->running == 0)
            return 0;
        // Wait for one of the transfers' descriptors, or a short while when there is none yet.
        int ready = 0;
        // Blocks the calling script for at most 1000 ms before the next perform.
        code = curl_multi_wait(m->multi, nullptr, 0, 1000, &ready);
        if (code != CURLM_OK)
            return luaL_error(L, "select: %s", curl_multi_strerror(code));
    }
}

int MultiPerform(lua_State* L)
{
    CheckMulti(L, 1);
    lua_pushvalue(L, 1);
    // The closure holds the multi handle as its upvalue, so the handle cannot be collected while a
    // loop still uses the iterator.
    lua_pushcclosure(L, MultiIterate, 1);
    return 1;
}

int MultiGC(lua_State* L)
{
    auto* m = static_cast<LuaCurlMulti*>(luaL_checkudata(L, 1, kMulti));
    if (m->multi)
        curl_multi_cleanup(m->multi);
    m->multi = nullptr;
    // The queue goes only after the libcurl handle is cleaned up, because it is what keeps the
    // easy handles alive while they are attached.
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, m);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 0;
}

// ---- share handles ----

int SharedSetopt(lua_State* L)
{
    LuaCurlShared* s = CheckShared(L, 1);
    const char* kind = luaL_checkstring(L, 2);
    // A long for the same reason as in SetOption: the call is variadic.
    long data;
    if (!std::strcmp(kind, "COOKIE"))
        data = CURL_LOCK_DATA_COOKIE;
    else if (!std::strcmp(kind, "DNS"))
        data = CURL_LOCK_DATA_DNS;
    else
        return luaL_error(L, "Invalid share type: %s", kind);
    const CURLSHcode code = curl_share_setopt(s->share, CURLSHOPT_SHARE, data);
    if (code != CURLSHE_OK)
        return luaL_error(L, "%s", curl_share_strerror(code));
    return 0;
}

// A share handle still used by an easy handle (only while the state closes: each easy handle
// keeps its share alive) stays; a collection never raises.
int SharedGC(lua_State* L)
{
    auto* s = static_cast<LuaCurlShared*>(luaL_checkudata(L, 1, kShared));
    if (s->share && curl_share_cleanup(s->share) == CURLSHE_OK)
        s->share = nullptr;
    return 0;
}

// ---- the opener ----

struct Named {
    const char* name;
    int number;
};

// The option setters, in registration order, with their option numbers.
const Named kSetters[] = {
    {"verbose", CURLOPT_VERBOSE},
    {"header", CURLOPT_HEADER},
    {"noprogrss", CURLOPT_NOPROGRESS},
    {"nosignal", CURLOPT_NOSIGNAL},
    {"autoreferer", CURLOPT_AUTOREFERER},
    {"encoding", CURLOPT_ACCEPT_ENCODING},
    {"followlocation", CURLOPT_FOLLOWLOCATION},
    {"unrestricted_AUTH", CURLOPT_UNRESTRICTED_AUTH},
    {"maxredirs", CURLOPT_MAXREDIRS},
    {"referer", CURLOPT_REFERER},
    {"useragent", CURLOPT_USERAGENT},
    {"httpheader", CURLOPT_HTTPHEADER},
    {"cookie", CURLOPT_COOKIE},
    {"cookiefile", CURLOPT_COOKIEFILE},
    {"cookiejar", CURLOPT_COOKIEJAR},
    {"cookiesession", CURLOPT_COOKIESESSION},
    {"httpget", CURLOPT_HTTPGET},
    {"transfertext", CURLOPT_TRANSFERTEXT},
    {"crlf", CURLOPT_CRLF},
    {"range", CURLOPT_RANGE},
    {"resume_from", CURLOPT_RESUME_FROM},
    {"resume_from_large", CURLOPT_RESUME_FROM_LARGE},
    {"customrequest", CURLOPT_CUSTOMREQUEST},
    {"filetime", CURLOPT_FILETIME},
    {"nobody", CURLOPT_NOBODY},
    {"infilesize", CURLOPT_INFILESIZE},
    {"infilesize_large", CURLOPT_INFILESIZE_LARGE},
    {"upload", CURLOPT_UPLOAD},
    {"maxfilesize", CURLOPT_MAXFILESIZE},
    {"maxfilesize_large", CURLOPT_MAXFILESIZE_LARGE},
    {"timecondition", CURLOPT_TIMECONDITION},
    {"timevalue", CURLOPT_TIMEVALUE},
    {"url", CURLOPT_URL},
    {"proxy", CURLOPT_PROXY},
    {"proxyport", CURLOPT_PROXYPORT},
    {"proxytype", CURLOPT_PROXYTYPE},
    {"httpproxytunnel", CURLOPT_HTTPPROXYTUNNEL},
    {"interface", CURLOPT_INTERFACE},
    {"dns_cache_timeout", CURLOPT_DNS_CACHE_TIMEOUT},
    {"dns_use_global_cache", CURLOPTTYPE_LONG + 91},
    {"buffersize", CURLOPT_BUFFERSIZE},
    {"port", CURLOPT_PORT},
    {"timeout", CURLOPT_TIMEOUT},
    {"connecttimeout", CURLOPT_CONNECTTIMEOUT},
    {"TCP_nodelay", CURLOPT_TCP_NODELAY},
    {"ssl_verifypeer", CURLOPT_SSL_VERIFYPEER},
    {"sslcert", CURLOPT_SSLCERT},
    {"sslcerttype", CURLOPT_SSLCERTTYPE},
    {"sslcertpasswd", CURLOPT_KEYPASSWD},
    {"sslkey", CURLOPT_SSLKEY},
    {"sslkeytype", CURLOPT_SSLKEYTYPE},
    {"sslkeypasswd", CURLOPT_KEYPASSWD},
    {"sslengine", CURLOPT_SSLENGINE},
    {"sslengine_default", CURLOPT_SSLENGINE_DEFAULT},
    {"ssl_verifypeer", CURLOPT_SSL_VERIFYPEER},
    {"cainfo", CURLOPT_CAINFO},
    {"capath", CURLOPT_CAPATH},
    {"random_file", CURLOPT_RANDOM_FILE},
    {"egdsocket", CURLOPT_EGDSOCKET},
    {"ssl_verifyhost", CURLOPT_SSL_VERIFYHOST},
    {"ssl_cipher_list", CURLOPT_SSL_CIPHER_LIST},
    {"share", CURLOPT_SHARE},
};

// GetInfo takes the result type from the number, so a new row needs no other code as long as it is
// a string, long, double or list value.
const Named kGetters[] = {
    {"effective_url", CURLINFO_EFFECTIVE_URL},
    {"content_type", CURLINFO_CONTENT_TYPE},
    {"private", CURLINFO_PRIVATE},
    {"response_code", CURLINFO_RESPONSE_CODE},
    {"http_connectcode", CURLINFO_HTTP_CONNECTCODE},
    {"filetime", CURLINFO_FILETIME},
    {"redirect_count", CURLINFO_REDIRECT_COUNT},
    {"header_size", CURLINFO_HEADER_SIZE},
    {"request_size", CURLINFO_REQUEST_SIZE},
    {"ssl_verifyresult", CURLINFO_SSL_VERIFYRESULT},
    {"httpauth_avail", CURLINFO_HTTPAUTH_AVAIL},
    {"proxyauth_avail", CURLINFO_PROXYAUTH_AVAIL},
    {"os_errno", CURLINFO_OS_ERRNO},
    {"num_connects", CURLINFO_NUM_CONNECTS},
    {"total_time", CURLINFO_TOTAL_TIME},
    {"namelookup_time", CURLINFO_NAMELOOKUP_TIME},
    {"connect_time", CURLINFO_CONNECT_TIME},
    {"pretransfer", CURLINFO_PRETRANSFER_TIME},
    {"starttransfer_time", CURLINFO_STARTTRANSFER_TIME},
    {"redirect_time", CURLINFO_REDIRECT_TIME},
    {"size_upload", CURLINFO_SIZE_UPLOAD},
    {"size_download", CURLINFO_SIZE_DOWNLOAD},
    {"speed_download", CURLINFO_SPEED_DOWNLOAD},
    {"speed_upload", CURLINFO_SPEED_UPLOAD},
    {"content_length_download", CURLINFO_CONTENT_LENGTH_DOWNLOAD},
    {"content_length_upload", CURLINFO_CONTENT_LENGTH_UPLOAD},
    {"ssl_engines", CURLINFO_SSL_ENGINES},
};

// NewClass makes the metatable its own __index, so __gc stands among the methods and serves as the
// finalizer. The null pair ends the list for luaL_register.
const luaL_Reg kEasyMethods[] = {{"escape", EasyEscape}, {"perform", EasyPerform}, {"perform_async", EasyPerformAsync},
                                 {"unescape", EasyUnescape}, {"post", EasyPost},    {"post_raw", EasyPostRaw},
                                 {"__gc", EasyGC},           {nullptr, nullptr}};
const luaL_Reg kSharedMethods[] = {{"setopt_share", SharedSetopt}, {"__gc", SharedGC}, {nullptr, nullptr}};
const luaL_Reg kMultiMethods[] = {
    {"add_handle", MultiAddHandle}, {"perform", MultiPerform}, {"__gc", MultiGC}, {nullptr, nullptr}};
const luaL_Reg kModule[] = {{"easy_init", EasyInit},     {"multi_init", MultiInit}, {"share_init", ShareInit},
                            {"getdate", GetDate},        {"unescape", Unescape},    {"version", Version},
                            {"version_info", VersionInfo}, {nullptr, nullptr}};

void NewClass(lua_State* L, const char* name, const luaL_Reg* methods)
{
    // The metatable is left on the stack so that closures can still be added to it; the caller
    // pops it.
    luaL_newmetatable(L, name);
    luaL_register(L, nullptr, methods);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
}

void AddClosures(lua_State* L, const char* prefix, const Named* list, size_t n, lua_CFunction f)
{
    // Expects the metatable on top of the stack. The prefix setopt_ and the row url give the
    // method setopt_url, whose upvalue is the option number.
    for (size_t i = 0; i < n; i++) {
        lua_pushinteger(L, list[i].number);
        lua_pushcclosure(L, f, 1);
        lua_setfield(L, -2, (std::string(prefix) + list[i].name).c_str());
    }
}

}  // namespace

int luaopen_cURL(lua_State* L)
{
    NewClass(L, kEasy, kEasyMethods);
    AddClosures(L, "getinfo_", kGetters, sizeof kGetters / sizeof *kGetters, GetInfo);
    AddClosures(L, "setopt_", kSetters, sizeof kSetters / sizeof *kSetters, SetOption);
    lua_pop(L, 1);
    NewClass(L, kShared, kSharedMethods);
    lua_pop(L, 1);
    NewClass(L, kMulti, kMultiMethods);
    lua_pop(L, 1);
    // Must exist before the first multi_init, which stores the new handle's queue in it.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kRegistryTable);
    // One byte is enough, as the value exists only for its finalizer. The registry holds it, so a
    // normal collection does not take it.
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, SentinelGC);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "_LUA_CURL_WORKER");
    // Sets the global cURL and leaves the same table on the stack as this function's result.
    luaL_register(L, "cURL", kModule);
    const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
    if (code != CURLE_OK)
        return luaL_error(L, "curl_global_init: %s", curl_easy_strerror(code));
    return 1;
}

void OpenLuaCurl(lua_State* L)
{
    lua_pushcfunction(L, luaopen_cURL);
    // An unprotected call: an error from luaopen_cURL goes on to the caller of OpenLuaCurl. The
    // returned table is dropped because the global already holds it.
    lua_call(L, 0, 0);
}
