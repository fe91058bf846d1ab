// The toolkit's tables with the widget driver installed around each test, and the same with
// a supervisor on a recording renderer and the sample fonts.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgettest.h"
#include "iup/tests/charcell.h"

// The toolkit's tables with the widget driver installed, around each test.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cases measure in the driver's start cell, whatever a case before opened.
        g_iupkrCharWidth = 10.0f;
        g_iupkrCharHeight = 16.0f;
        iupkrCreateTables();
        iupCoreOpenHook();
        iupNamesInit();
        iupFuncInit();
        iupLexInit();
        iupCpiInit();
        iupGlobalsInit();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
    }
    void TearDown() override
    {
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupGlobalsFinish();
        iupNamesFinish();
        iupLexFinish();
        iupCpiFinish();
        iupFuncFinish();
        iupCoreCloseHook();
        iupkrDestroyTables();
        g_srgb = 0;
    }
    const IupDriver* m_previous = nullptr;
    CharCellKeeper m_cell;
};

// The same with a supervisor on a recording renderer and the sample fonts.
class WidgetDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        if (!dir.MakeSampleContent() || !dir.MakeSkins())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        SetScreen(1280, 768);
        DriverTest::SetUp();
    }
    void TearDown() override
    {
        if (!sup)
            return;
        DriverTest::TearDown();
        AFont::ReleaseDefaultFont();
        sup.reset();
    }
    void SetScreen(int w, int h)
    {
        sup->Renderer()->m_width = w;
        sup->Renderer()->m_height = h;
    }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
};
