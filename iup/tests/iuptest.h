// The toolkit core for tests: its tables opened in start-up order around each test, and a
// stub driver that records what the core asks of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_tables.h"

// A driver table whose slots log to `calls` or answer from the fields below. The slots look the
// fields up at each call, so a test can change them after `Install`; `measures` is the exception.
struct StubDriver {
    // Calls in order: "set NAME=VALUE" ("set NAME" for null), "destroy TITLE", "detach TITLE",
    // "treewidgets TITLE", "lua TITLE".
    std::vector<std::string> calls;
    // The getters return pointers into the strings of these maps, so a result is good only until
    // its entry is changed or erased.
    std::map<std::string, std::string> defaults;  // name -> the driver's default value
    std::map<std::string, std::string> live;      // name -> the driver's live value
    std::map<std::string, std::string> globals;   // the driver's live globals
    std::vector<std::string> refused;             // names the veto refuses
    int dialogBorder = 0;                         // both directions
    int frameL = 0, frameR = 0, frameT = 0, frameB = 0;
    int charWidth = 10, charHeight = 16;  // the stub's text metrics
    // Read only by `Install`, so a change made in a test body needs another `Install` to count.
    bool measures = true;                 // installs the text measure

    // The slots are plain function pointers and their lambdas can't capture, so they reach the
    // stub through this pointer. Only the stub installed last is heard.
    static inline StubDriver* current = nullptr;
    IupDriver table{};

    static std::string Title(Ihandle* e)
    {
        const char* t = e ? iupGetEnvLocal(e, "TITLE") : nullptr;
        return t ? t : "?";
    }

    // Starts from an empty table, so a slot not filled here stays null, and a second call drops
    // what an earlier one set. The driver is given the address of `table`, so the stub must
    // outlive its installation.
    void Install()
    {
        current = this;
        table = IupDriver{};
        table.setAttribute = [](Ihandle*, const char* name, const char* value) {
            current->calls.push_back(std::string("set ") + name + (value ? std::string("=") + value : ""));
        };
        table.getAttribute = [](Ihandle*, const char* name) -> char* {
            auto i = current->live.find(name);
            return i == current->live.end() ? nullptr : const_cast<char*>(i->second.c_str());
        };
        table.getDefaultAttribute = [](Ihandle*, const char* name) -> char* {
            auto i = current->defaults.find(name);
            return i == current->defaults.end() ? nullptr : const_cast<char*>(i->second.c_str());
        };
        // 0 refuses the name and 1 lets it through; an empty `refused` lets every name through.
        table.attributeVeto = [](Ihandle*, const char* name) {
            for (const auto& r : current->refused)
                if (r == name)
                    return 0;
            return 1;
        };
        table.getGlobal = [](const char* name) -> char* {
            auto i = current->globals.find(name);
            return i == current->globals.end() ? nullptr : const_cast<char*>(i->second.c_str());
        };
        table.destroyHandle = [](Ihandle* e) { current->calls.push_back("destroy " + Title(e)); };
        table.detachButton = [](Ihandle* e) { current->calls.push_back("detach " + Title(e)); };
        table.destroyTreeWidgets = [](Ihandle* e) { current->calls.push_back("treewidgets " + Title(e)); };
        table.freeLuaObject = [](Ihandle* e) { current->calls.push_back("lua " + Title(e)); };
        table.dialogBorderWidth = [](Ihandle* e) { return e->type == DIALOG_ ? current->dialogBorder : 0; };
        table.dialogBorderHeight = [](Ihandle* e) { return e->type == DIALOG_ ? current->dialogBorder : 0; };
        table.frameBorderLeft = [](Ihandle*) { return current->frameL; };
        table.frameBorderRight = [](Ihandle*) { return current->frameR; };
        table.frameBorderTop = [](Ihandle*) { return current->frameT; };
        table.frameBorderBottom = [](Ihandle*) { return current->frameB; };
        if (measures) {
            // Every character is charWidth wide; a wrapped text breaks into lines of the width.
            table.getTextSize = [](Ihandle*, const char* text, int* w, int* h, int wrap) {
                // Counts bytes, newlines included, as one row. With the default cell, 25
                // characters are 250 wide; wrapped into a width of 100 they take 10 per line, so
                // (25 + 9) / 10 = 3 lines and a height of 48.
                const int width = int(std::string(text).size()) * current->charWidth;
                int lines = 1;
                if (*w != 0 && wrap && width > *w) {
                    // At least one character per line, or a width below one cell would divide by
                    // zero.
                    const int perLine = std::max(1, *w / current->charWidth);
                    lines = (int(std::string(text).size()) + perLine - 1) / perLine;
                }
                // A size of 0 asks for a measurement and anything else is kept as the caller's.
                // The width is filled in only after the wrap test above, which needs the value
                // passed in.
                if (*w == 0)
                    *w = width;
                if (h && *h == 0)
                    *h = lines * current->charHeight;
            };
        }
        iupdrvInstall(&table);
    }
};

// Opens the core's tables in start-up order and closes them in shut-down order.
class IupTest : public ::testing::Test {
protected:
    // The stub goes in last, over tables that are already open.
    void SetUp() override
    {
        iupkrCreateTables();
        iupCoreOpenHook();
        iupNamesInit();
        iupFuncInit();
        iupLexInit();
        iupCpiInit();
        iupGlobalsInit();
        driver.Install();
    }
    // Dialogs go first, while the tables are open and the stub is still installed, so their
    // destruction still reaches it. The order below is not the exact reverse of `SetUp`: names
    // finish before lex, cpi and func.
    void TearDown() override
    {
        // Every dialog, then the tables.
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        iupGlobalsFinish();
        iupNamesFinish();
        iupLexFinish();
        iupCpiFinish();
        iupFuncFinish();
        iupCoreCloseHook();
        // Unhooks the table before the `driver` member that holds it is destroyed with the
        // fixture.
        iupdrvInstall(nullptr);
        iupkrDestroyTables();
    }

    StubDriver driver;
};

// Gives one group per line of the file, its words split at spaces. A file that can't be opened
// gives an empty result and not a failure, so a test has to check that it got groups.
inline std::vector<std::vector<std::string>> ReadCollisionGroups()
{
    std::vector<std::vector<std::string>> groups;
    FILE* f = std::fopen(KR_TEST_DIR "/hash_collisions.txt", "r");
    if (!f)
        return groups;
    char line[1024];
    // A line must fit the buffer: `fgets` hands over a longer one in pieces, and each piece would
    // become a group of its own.
    while (std::fgets(line, sizeof line, f)) {
        std::vector<std::string> g;
        for (char* tok = std::strtok(line, " \n"); tok; tok = std::strtok(nullptr, " \n"))
            g.emplace_back(tok);
        // Blank lines yield no group.
        if (!g.empty())
            groups.push_back(g);
    }
    std::fclose(f);
    return groups;
}

#include <unistd.h>

#include <filesystem>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

// A renderer whose window size and three-screen switch the test sets.
class ScreenRenderer : public RecordingRenderer {
public:
    ScreenRenderer() : RecordingRenderer(nullptr, nullptr, "Screen test ZRGL driver") {}
    int IsEnabled(ZRGL_ENABLE id) override { return id == ZRGL_TRIPLESCREEN ? triple : 0; }
    int triple = 0;
};

namespace screenfixture {
inline ScreenRenderer* s_next = nullptr;
// Converts to `ZRGL*` before the pointer becomes `void*`, because `Destroy` casts back to exactly
// that type. It creates nothing itself: `s_next` must be set before the driver is made.
inline void* Make(void*) { return static_cast<ZRGL*>(s_next); }
inline void Destroy(void* p) { delete static_cast<ZRGL*>(p); }
inline DriverInfo s_info = {"Screen test ZRGL driver", ZRExpectedDriverVersion(ZRDRIVER_RENDERER), 0, ZRDRIVER_RENDERER, 1, Make, Destroy, nullptr};
inline DriverInfo* s_list[] = {&s_info, nullptr};
}  // namespace screenfixture

// The toolkit core with a supervisor whose window is 1024 by 768 pixels.
class IupScreenTest : public IupTest {
protected:
    // The working directory moves to a fresh folder before the supervisor is built, and `s_next`
    // is set before `SetVideoDriver` selects the driver that hands it out. The window gets its
    // size before the toolkit core opens.
    void SetUp() override
    {
        char tmpl[] = "/tmp/iupscreenXXXXXX";
        m_dir = mkdtemp(tmpl);
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        sup = new ZRSupervisor(nullptr, nullptr);
        screenfixture::s_next = gl = new ScreenRenderer;
        sup->RegisterDrivers(screenfixture::s_list, nullptr);
        sup->SetVideoDriver(&screenfixture::s_info);
        SetWindow(1024, 768, 0);
        IupTest::SetUp();
    }
    // The core closes while the supervisor still exists. The old working directory is restored
    // before the temporary folder is removed, and the error code keeps a failed removal from
    // throwing.
    void TearDown() override
    {
        IupTest::TearDown();
        delete sup;
        std::filesystem::current_path(m_oldcwd);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        // A global that would otherwise carry a test's setting into the next one.
        g_vrMode = 0;
    }
    // Writes straight to the renderer, so a test can also call it midway; a nonzero `triple` is
    // what `IsEnabled` then reports for `ZRGL_TRIPLESCREEN`.
    void SetWindow(int w, int h, int triple)
    {
        gl->m_width = w;
        gl->m_height = h;
        gl->triple = triple;
    }
    ZRSupervisor* sup = nullptr;
    // Not deleted by the fixture, since the driver entry's `Destroy` does that.
    ScreenRenderer* gl = nullptr;

private:
    std::filesystem::path m_dir, m_oldcwd;
};
