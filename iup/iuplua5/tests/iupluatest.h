// The fixture: the game's Lua state with the user interface installed and our lua/iup files
// (data/iup) given to the media layer.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "iup/core/iupdrv.h"
#include "iup/iuplua5/iupkr_ui.h"
#include "iup/iuplua5/iuplua.h"
#include "zr/archive/media.h"
#include "iup/driver/iupkr_driver.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/tests/widgettest.h"
#include <memory>

// SetUp and TearDown mirror each other: the media files go in before the state is created and come
// out after it is closed. A derived fixture that overrides either has to call this one, or L stays
// null.
class IupLuaTest : public ::testing::Test {
protected:
    // Names of lua/iup files to leave out of the media layer.
    virtual std::set<std::string> Missing() const { return {}; }

    void SetUp() override {
        const std::string dir = std::string(KR_SOURCE_DIR) + "/data/iup";
        const std::set<std::string> missing = Missing();
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                // At least five characters means one before the extension: "a.lua" passes, a bare
                // ".lua" doesn't. Testing the size first also keeps size() - 4 from wrapping on
                // short entries such as "..".
                if (n.size() < 5 || n.substr(n.size() - 4) != ".lua" || missing.count(n)) continue;
                std::ifstream in(dir + "/" + n, std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                const std::string text = ss.str();
                const std::string name = "lua/iup/" + n;
                InsertMediaFile(name.c_str(), text.data(), text.size());
                m_inserted.push_back(name);
            }
            closedir(d);
        }
        // A directory that can't be opened leaves the list empty and ends here, as does a
        // Missing() that leaves fewer than 20 files.
        ASSERT_GE(m_inserted.size(), 20u);
        InstallLuaUserInterface();
        L = CreateLuaState();
        g_luaState = L;
    }
    void TearDown() override {
        CloseLuaState(L);
        g_luaState = nullptr;
        for (const auto& n : m_inserted) RemoveMediaFile(n.c_str());
        SetLuaUIToolkit(LuaUIToolkit{nullptr, nullptr});
    }

    // Needs a chunk that returns: "return 1 + 1" gives "2", and one without a return gives "nil".
    // Errors come back as text starting "ERR: " rather than failing the test, and the stack ends
    // at its old height.
    std::string Eval(const std::string& code) {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            out = std::string("ERR: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            lua_insert(L, -2);
            lua_call(L, 1, 1);
            // Copied while the value is still on the stack, since Lua may free the string once it
            // is popped.
            out = lua_tostring(L, -1);
        }
        lua_settop(L, top);
        return out;
    }
    // A failed assertion leaves only this function, so the test goes on. Success empties the whole
    // stack, including values the caller had pushed.
    void Run(const std::string& code) {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The element behind a global's handle (or object's handle).
    Ihandle* Element(const char* global) {
        lua_getglobal(L, global);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "handle");
            // Drops the object's table from under its handle, so one pop balances both paths.
            lua_remove(L, -2);
        }
        Ihandle* self = iuplua_testihandle(L, -1);
        lua_pop(L, 1);
        return self;
    }

    lua_State* L = nullptr;
    std::vector<std::string> m_inserted;
};

// The Lua state with the widget driver installed underneath, on a recording renderer.
class IupLuaWidgetTest : public IupLuaTest {
protected:
    void SetUp() override {
        if (!dir.MakeSampleContent())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        sup->Renderer()->m_width = 1280;
        sup->Renderer()->m_height = 768;
        m_previous = iupkrInstallDriver();
        IupLuaTest::SetUp();
    }
    void TearDown() override {
        // A skipped SetUp still gets its TearDown, with nothing built to take down.
        if (!sup) return;
        // The Lua state closes while the driver and the supervisor are still in place.
        IupLuaTest::TearDown();
        iupdrvInstall(m_previous);
        AFont::ReleaseDefaultFont();
        sup.reset();
        g_srgb = 0;
    }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
    const IupDriver* m_previous = nullptr;
};

// A trampoline by name, as the function type it has.
template <typename F>
F As(const char* name) {
    // The cast checks nothing: F must match the function's real signature. An unknown name stays
    // null.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(IupGetFunction(name)));
}

template <typename F>
std::string CaptureStdout(F&& f) {
    // Text buffered earlier goes out first, so it can't end up in the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Returns standard output only. The exit status is dropped, so a command that fails silently looks
// like one that printed nothing.
inline std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}
