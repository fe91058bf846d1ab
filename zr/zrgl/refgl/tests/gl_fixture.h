// A driver made in-process with test services and a temporary working folder, under the
// virtual X server that the test command starts. The display offers the injected modes.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/osglue/osglue.h"
#include "services.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"

// Sets up the services, the injected mode list and the settings in SetUp, but leaves making the
// driver to the test. Open makes it on demand and sets the mode closest to the wanted size,
// returning null when a step fails, so callers check its result. TearDown destroys the driver
// first and only then takes away the mode list and the temporary folder.
class RefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
        tmp = std::make_unique<ScopedTempDir>();
        funcs = {&ini, g_logFuncs, nullptr};
        _sysfuncs(&funcs);
        static const OSDisplayMode kModes[] = {{800, 600, 32, 60},  {1023, 768, 32, 60},  {1024, 768, 32, 60},
                                               {1280, 720, 32, 60}, {1920, 1200, 32, 60}, {1024, 768, 16, 60}};
        OSDisplayInjectModes(kModes, int(std::size(kModes)));
        WINDOWMODE = 0;
        ini.Put("config.ini", "version", 3);
        ini.Put("config.ini", "windowmode", 1);
    }

    void TearDown() override
    {
        Destroy();
        OSDisplayInjectModes(nullptr, 0);
        // Put back for the next test, since the hook is a global and a replacement would outlast
        // this one.
        g_refGetString = [](unsigned name) { return glGetString(name); };
        tmp.reset();
    }

    OpenGLRef* Make()
    {
        drv = static_cast<OpenGLRef*>(static_cast<ZRGL*>(_instantiate(nullptr)));
        return drv;
    }

    // Needs a driver made before, as the mode list is read through drv.
    int ModeIndex(int w, int h, int bpp = 32) { return FindClosestMode(w, h, bpp, drv->GetDispInfo()); }

    // Makes the driver and opens a window of w x h.
    OpenGLRef* Open(int w = 1024, int h = 768)
    {
        if (!drv)
            Make();
        // A driver object can exist and still test false, so both the pointer and the object are
        // checked.
        if (!drv || !*drv)
            return nullptr;
        const int m = ModeIndex(w, h);
        if (m < 0 || !drv->SetMode(m, "refgl test"))
            return nullptr;
        return drv;
    }

    void Destroy()
    {
        if (drv)
            _destroy(static_cast<ZRGL*>(drv));
        drv = nullptr;
    }

    void Pump(int ms)
    {
        // The time is counted in sleeps of 5 ms: Pump(100) makes 20 rounds.
        for (int t = 0; t < ms; t += 5) {
            drv->RenderMsgPump(0);
            usleep(5000);
        }
    }

    std::string Log(const char* name) const { return ReadFile(name); }

    MemoryIni ini;
    ZRSysFuncs funcs{};
    std::unique_ptr<ScopedTempDir> tmp;
    OpenGLRef* drv = nullptr;
};
