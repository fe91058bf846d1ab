// A driver made in-process with test services and a temporary working directory, under
// the virtual X server that the test command starts.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "fakes.h"
#include "zr/zrgl/glcore4/glcore4.h"

class GL4Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
        tmp = std::make_unique<ScopedTempDir>();
        funcs = {&ini, &log, nullptr};
        glcore4_sysfuncs(&funcs);
        // An 800x600 custom window mode on the 1280x720 virtual screen.
        ini.Put("config.ini", "gl4", "xsize", 800);
        ini.Put("config.ini", "gl4", "ysize", 600);
        ini.Put("config.ini", "gl4", "windowmode", 1);
    }

    void TearDown() override
    {
        Destroy();
        tmp.reset();
    }

    OpenGLES* Make()
    {
        drv = static_cast<OpenGLES*>(static_cast<ZRGL*>(glcore4_instantiate(nullptr)));
        return drv;
    }

    // Makes the driver and opens the custom mode (the last one). On a heavily loaded machine
    // the virtual server now and then refuses a window or context: one more try.
    OpenGLES* Open()
    {
        for (int attempt = 0; attempt < 2; attempt++) {
            Destroy();
            Make();
            if (!drv || !*drv)
                continue;
            const ZRGLDispInfo* di = drv->GetDispInfo();
            if (drv->SetMode(di->nummodes - 1, "glcore4 test"))
                return drv;
        }
        return nullptr;
    }

    void Destroy()
    {
        if (drv)
            glcore4_destroy(static_cast<ZRGL*>(drv));
        drv = nullptr;
    }

    void Pump(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            drv->RenderMsgPump(0);
            usleep(5000);
        }
    }

    FakeIni ini;
    FileLog log;
    ZRSysFuncs funcs{};
    std::unique_ptr<ScopedTempDir> tmp;
    OpenGLES* drv = nullptr;
};
