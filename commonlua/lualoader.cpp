/*
 * Loads Lua scripts from the media layer or from plain files and replaces parts of the standard
 * library so that scripts go through this path too. LuaLoadFile picks the source and leaves a
 * compiled chunk or a message on the stack; loadfile, dofile and the Lua searcher of require are
 * built on it. The searchers find files through the templates in the package table, which they
 * carry as upvalue 1, and those for C libraries share one handle per path through the registry.
 * The standard libraries must be open before the changes are installed, since their tables are
 * altered in place.
 */
#include "commonlua/lualoader.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commonlua/luastate.h"
#include "zr/archive/media.h"

namespace {

constexpr int kSignatureByte = 27;  // first byte of a precompiled chunk
constexpr size_t kReadSize = 1024;

// What Reader needs between calls. Either f or media is set, never both. The buffer has to outlive
// lua_load, which uses each block until it asks for the next, so the structure lives in the
// function that calls lua_load.
struct LoadState {
    bool extraline = false;
    FILE* f = nullptr;
    MediaFile* media = nullptr;
    // A block read ahead to look at the first byte, delivered before anything else.
    size_t pending = 0;
    char buff[kReadSize];
};

const char* Reader(lua_State*, void* ud, size_t* size) {
    LoadState* ls = static_cast<LoadState*>(ud);
    // Stands in for a skipped first line, so that line numbers in error messages still match the
    // file.
    if (ls->extraline) {
        ls->extraline = false;
        *size = 1;
        return "\n";
    }
    if (ls->pending) {
        *size = ls->pending;
        ls->pending = 0;
        return ls->buff;
    }
    if (ls->media) {
        // A null result tells lua_load that the input has ended; an empty read is treated the same
        // way.
        if (MediaEof(ls->media)) return nullptr;
        *size = size_t(MediaRead(ls->buff, sizeof ls->buff, ls->media));
        return *size ? ls->buff : nullptr;
    }
    if (std::feof(ls->f)) return nullptr;
    *size = std::fread(ls->buff, 1, sizeof ls->buff, ls->f);
    return *size > 0 ? ls->buff : nullptr;
}

int ErrFile(lua_State* L, const char* what, int fnameindex) {
    // Fetched first, before the Lua calls below have a chance to change errno.
    const char* serr = std::strerror(errno);
    // The + 1 steps over the '@' or '=' that marks the chunk name, leaving the bare path for the
    // message.
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
    // Takes the chunk name out from under the message, so the caller finds just the message on the
    // stack.
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

int RefuseBinary(lua_State* L, int fnameindex) {
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot load %s: precompiled chunks are not accepted", filename);
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

int LoadFromMedia(lua_State* L, const char* path, int fnameindex) {
    LoadState ls;
    ls.media = MediaOpen(path, "r", nullptr);
    if (!ls.media) return ErrFile(L, "open", fnameindex);
    // One block is read ahead to inspect its first byte, then handed to Reader as pending, so
    // nothing has to be put back into the stream. Unlike the plain file path, this one does not
    // skip a first line starting with '#'.
    ls.pending = size_t(MediaRead(ls.buff, sizeof ls.buff, ls.media));
    if (ls.pending > 0 && static_cast<unsigned char>(ls.buff[0]) == kSignatureByte) {
        MediaClose(ls.media);
        return RefuseBinary(L, fnameindex);
    }
    const int status = lua_load(L, Reader, &ls, lua_tostring(L, -1));
    MediaClose(ls.media);
    // The chunk name lies below the chunk or message that lua_load pushed; removing it leaves just
    // the result.
    lua_remove(L, fnameindex);
    return status;
}

int LoadFromStdio(lua_State* L, const char* path, int fnameindex) {
    LoadState ls;
    if (!path) {
        ls.f = stdin;
    } else {
        ls.f = std::fopen(path, "r");
        if (!ls.f) return ErrFile(L, "open", fnameindex);
    }
    int c = std::getc(ls.f);
    if (c == '#') {
        ls.extraline = true;
        // Skips to the end of the line and then fetches the first character of the next one, so
        // the test for a precompiled chunk below also covers a file that starts with a '#' line.
        while ((c = std::getc(ls.f)) != EOF && c != '\n') {
        }
        if (c == '\n') c = std::getc(ls.f);
    }
    if (c == kSignatureByte) {
        if (path) std::fclose(ls.f);
        return RefuseBinary(L, fnameindex);
    }
    // Puts the inspected character back for Reader. For an empty file c is EOF, and ungetc then
    // does nothing.
    std::ungetc(c, ls.f);
    const int status = lua_load(L, Reader, &ls, lua_tostring(L, -1));
    // Has to be asked before fclose, after which the stream may not be used. Standard input is
    // left open.
    const int readstatus = std::ferror(ls.f);
    if (path) std::fclose(ls.f);
    if (readstatus) {
        // Drops whatever lua_load pushed, because a chunk compiled from a partly read file is not
        // to be used. The chunk name is on top again, as ErrFile needs it.
        lua_settop(L, fnameindex);
        return ErrFile(L, "read", fnameindex);
    }
    lua_remove(L, fnameindex);
    return status;
}

// ---- base library ----

int LoadAux(lua_State* L, int status) {
    // The loadfile convention: the chunk alone on success, otherwise nil followed by the message.
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int B_loadfile(lua_State* L) {
    const char* fname = luaL_optstring(L, 1, nullptr);
    return LoadAux(L, LuaLoadFile(L, fname));
}

int B_dofile(lua_State* L) {
    const char* fname = luaL_optstring(L, 1, nullptr);
    // Remembered before loading, so the difference at the end is the number of values the script
    // returned.
    const int n = lua_gettop(L);
    if (LuaLoadFile(L, fname) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// ---- package library (the package table is upvalue 1) ----

constexpr int kErrLib = 1;
// Kept apart from kErrLib because a library that opens but lacks the function is no error to
// Loader_Croot.
constexpr int kErrFunc = 2;
const char* const kLibPrefix = "LOADLIB: ";

// Pushes the next template of a semicolon-separated list and returns the place where it ended, or
// null when none is left. From ";;a/?.lua;b/?.lua" it pushes "a/?.lua" and returns a pointer to
// the semicolon before "b". Empty entries are skipped.
const char* PushNextTemplate(lua_State* L, const char* path) {
    while (*path == ';') path++;
    if (*path == '\0') return nullptr;
    const char* l = std::strchr(path, ';');
    if (!l) l = path + std::strlen(path);
    lua_pushlstring(L, path, size_t(l - path));
    return l;
}

// Tries each template for a module and returns the first file that exists. Otherwise it returns
// null with the list of tried files on top of the stack, which the searcher hands to require as
// its reason. For "a.b" and the template "lib/?.lua" the file tried is "lib/a/b.lua".
const char* FindFile(lua_State* L, const char* name, const char* pname) {
    name = luaL_gsub(L, name, ".", "/");
    lua_getfield(L, lua_upvalueindex(1), pname);
    // The string stays on the stack during the loop, since path keeps pointing into it.
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, "'package.%s' must be a string", pname);
    lua_pushliteral(L, "");
    while ((path = PushNextTemplate(L, path)) != nullptr) {
        const char* filename = luaL_gsub(L, lua_tostring(L, -1), "?", name);
        lua_remove(L, -2);
        if (MediaFileExists(filename)) return filename;
        // The stack holds the message so far and the file name. The name is replaced by its
        // message line and both are joined, so one string is left for the next round.
        lua_pushfstring(L, "\n\tno file '%s'", filename);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    return nullptr;
}

void LoadError(lua_State* L, const char* filename) {
    luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
               lua_tostring(L, -1));
}

int Loader_Lua(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "path");
    if (!filename) return 1;
    // A file that exists but does not load raises an error at once, instead of letting require go
    // on and report the module as missing.
    if (LuaLoadFile(L, filename) != 0) LoadError(L, filename);
    return 1;
}

// Returns the slot for the library's handle, kept in the registry under its path so that repeated
// requests share one handle. A new slot holds null until LoadFunc opens the library; after a
// failed open it is still null, so a later call tries again.
void** RegisterLib(lua_State* L, const char* path) {
    void** plib;
    lua_pushfstring(L, "%s%s", kLibPrefix, path);
    lua_gettable(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) {
        plib = static_cast<void**>(lua_touserdata(L, -1));
    } else {
        lua_pop(L, 1);
        plib = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
        *plib = nullptr;
        luaL_getmetatable(L, "_LOADLIB");  // the stock library's handle type closes it on collection
        lua_setmetatable(L, -2);
        lua_pushfstring(L, "%s%s", kLibPrefix, path);
        lua_pushvalue(L, -2);
        lua_settable(L, LUA_REGISTRYINDEX);
    }
    return plib;
}

int LoadFunc(lua_State* L, const char* path, const char* sym) {
    void** reg = RegisterLib(L, path);
    if (!*reg) {
        *reg = dlopen(path, RTLD_NOW);
        if (!*reg) {
            lua_pushstring(L, dlerror());
            std::printf("ERRLIB: %s\n", path);
            std::fflush(stdout);
            return kErrLib;
        }
    }
    // The function is only looked up and pushed here, not run. The slot's userdata remains on the
    // stack beneath it, which does no harm because the callers return just the topmost values.
    lua_CFunction f = reinterpret_cast<lua_CFunction>(dlsym(*reg, sym));
    if (!f) {
        lua_pushstring(L, dlerror());
        std::printf("ERRFUNC: %s\n", sym);
        std::fflush(stdout);
        return kErrFunc;
    }
    lua_pushcfunction(L, f);
    return 0;
}

int P_loadlib(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* init = luaL_checkstring(L, 2);
    const int stat = LoadFunc(L, path, init);
    if (stat == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushstring(L, stat == kErrLib ? "open" : "init");
    return 3;
}

// Builds the name of the entry function. Everything up to the first hyphen is dropped, so a
// library file can carry a prefix: "v2-a.b" gives "luaopen_a_b".
const char* MakeFuncName(lua_State* L, const char* modname) {
    const char* mark = std::strchr(modname, '-');
    if (mark) modname = mark + 1;
    const char* funcname = luaL_gsub(L, modname, ".", "_");
    funcname = lua_pushfstring(L, "luaopen_%s", funcname);
    lua_remove(L, -2);
    return funcname;
}

int Loader_C(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "cpath");
    if (!filename) return 1;
    const char* funcname = MakeFuncName(L, name);
    if (LoadFunc(L, filename, funcname) != 0) LoadError(L, filename);
    return 1;
}

// Looks for a submodule inside the library of its root package: for "a.b.c" it searches the file
// of "a" and asks it for luaopen_a_b_c. A name without a dot is left alone, as Loader_C handles
// it.
int Loader_Croot(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* p = std::strchr(name, '.');
    if (!p) return 0;
    lua_pushlstring(L, name, size_t(p - name));
    const char* filename = FindFile(L, lua_tostring(L, -1), "cpath");
    if (!filename) return 1;
    const char* funcname = MakeFuncName(L, name);
    const int stat = LoadFunc(L, filename, funcname);
    if (stat != 0) {
        // A root library without this submodule is normal, so only a failure to open it raises an
        // error; otherwise require gets a message and goes on.
        if (stat != kErrFunc) LoadError(L, filename);
        lua_pushfstring(L, "\n\tno module '%s' in file '%s'", name, filename);
        return 1;
    }
    return 1;
}

// ---- coroutine library (the stock function is upvalue 1) ----

int CallStock(lua_State* L) {
    // Called directly as a C function, so it sees the wrapper's arguments and also its upvalues.
    // This suits only stock functions that use no upvalues of their own.
    lua_CFunction stock = lua_tocfunction(L, lua_upvalueindex(1));
    return stock(L);
}

int Co_resume(lua_State* L) {
    if (!lua_tothread(L, 1)) luaL_typerror(L, 1, "coroutine(resume) expected");
    return CallStock(L);
}

int Co_status(lua_State* L) {
    if (!lua_tothread(L, 1)) luaL_typerror(L, 1, "coroutine(status) expected");
    return CallStock(L);
}

int Os_clock_gettime(lua_State* L) {
    lua_pushnumber(L, 0);
    return 1;
}

// Replaces a library function by a wrapper holding the old one as upvalue 1. Do this once per
// state: wrapped twice, CallStock would find the wrapper itself in the upvalue and recurse without
// end.
void WrapStock(lua_State* L, const char* table, const char* name, lua_CFunction wrapper) {
    lua_getfield(L, LUA_GLOBALSINDEX, table);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

int LuaLoadFile(lua_State* L, const char* path) {
    const int fnameindex = lua_gettop(L) + 1;
    if (!path) {
        // The '=' makes Lua show the name as it is, while the '@' below marks it as a file name.
        lua_pushliteral(L, "=stdin");
        return LoadFromStdio(L, nullptr, fnameindex);
    }
    lua_pushfstring(L, "@%s", path);
    if (g_luaArchiveMode) return LoadFromMedia(L, path, fnameindex);
    return LoadFromStdio(L, path, fnameindex);
}

void InstallLuaRuntimeChanges(lua_State* L) {
    const int top = lua_gettop(L);

    lua_pushcfunction(L, B_loadfile);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(L, B_dofile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");

    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    const int package = lua_gettop(L);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, P_loadlib, 1);
    lua_setfield(L, package, "loadlib");
    lua_getfield(L, package, "loaders");
    const lua_CFunction loaders[] = {Loader_Lua, Loader_C, Loader_Croot};
    for (int i = 0; i < 3; ++i) {
        lua_pushvalue(L, package);
        // The searchers hold the package table rather than its paths, so a script's change to
        // package.path or package.cpath applies from the next search.
        lua_pushcclosure(L, loaders[i], 1);
        lua_rawseti(L, -2, i + 2);  // entry 1, the preload searcher, stays stock
    }
    lua_settop(L, top);

    WrapStock(L, "coroutine", "resume", Co_resume);
    WrapStock(L, "coroutine", "status", Co_status);

    lua_getfield(L, LUA_GLOBALSINDEX, "os");
    lua_pushcfunction(L, Os_clock_gettime);
    lua_setfield(L, -2, "clock_gettime");
    lua_pop(L, 1);

    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    // Stores the function itself, so replacing debug.traceback later does not change _TRACEBACK.
    lua_getfield(L, -1, "traceback");
    lua_setfield(L, LUA_GLOBALSINDEX, "_TRACEBACK");
    lua_settop(L, top);
}
