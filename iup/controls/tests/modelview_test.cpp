// The "modelview" control class: its attributes onto the single-object view, its natural
// size, and its life with the element.
#include <gtest/gtest.h>

#include "iup/tests/charcell.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/controls/iupmodelview.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// Each test runs inside an opened IUP with one mesh registered as "mv_ship". SetUp builds in
// layers (tables, dialog lists, driver, IupOpen, control class, mesh) and TearDown takes them down
// from the other end, so a step added to one needs its counterpart in the other.
class ModelviewTest : public ::testing::Test {
protected:
    CharCellKeeper cell;  // IupOpen measures it from the fonts
    void SetUp() override
    {
        iupkrCreateTables();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
        IupOpen();
        IupModelviewOpen();
        auto* mesh = new ZRMesh;
        mesh->m_radius = 3;
        RegisterMesh(mesh, "mv_ship");
    }
    void TearDown() override
    {
        // The pointer is fetched while the name is still registered, because it is needed for the
        // Release after IupClose.
        ZRMesh* mesh = FindMesh("mv_ship");
        UnregisterMesh("mv_ship");
        IupClose();
        if (mesh) mesh->Release();  // the map's reference
        // The driver that was installed before SetUp returns only after IupClose, so closing still
        // runs with the one IUP was opened with.
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupkrDestroyTables();
        g_srgb = 0;
    }
    QuietLog quiet;
    const IupDriver* m_previous = nullptr;
};

TEST_F(ModelviewTest, CreateSpinsWithoutAModel)
{
    Ihandle* e = IupModelview();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(iupCpiGetClassName(e->iclass), "modelview");
    // The view exists right after creation; no IupMap call comes in between.
    ZRiupModelView* w = iupkrModelviewOf(e);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_link->self, e);
    EXPECT_EQ(w->m_animmode, 2);
    EXPECT_EQ(w->m_model, nullptr);
    EXPECT_EQ(w->m_owner, nullptr);
    EXPECT_EQ(w->m_parent, nullptr);
    IupDestroy(e);
}

TEST_F(ModelviewTest, AttributesReachTheView)
{
    Ihandle* e = IupModelview();
    ZRiupModelView* w = iupkrModelviewOf(e);
    ASSERT_NE(w, nullptr);
    struct Step {
        const char* name;
        const char* value;
        bool model;
        int mode;
        bool disabled;
    };
    // The rows run on one element and build on each other, so their order matters. "x" expects
    // mode 0, which is also what "0zoom" left, and a model loaded by "a:mv_ship" has to survive
    // the later MODE and ACTIVE rows.
    const Step steps[] = {
        {"VALUE", "ships/shuttle.hxm:mv_ship", true, 2, false},
        {"VALUE", "ships/shuttle.hxm:", false, 2, false},  // nothing after ':' passes no names
        {"VALUE", "mv_ship", false, 2, false},
        {"VALUE", "a:mv_ship", true, 2, false},
        {"MODE", "1", true, 1, false},
        {"MODE", "0zoom", true, 0, false},
        {"MODE", "x", true, 0, false},
        {"ACTIVE", "NO", true, 0, true},
        {"ACTIVE", "maybe", true, 0, false},  // any other text enables
        {"ACTIVE", "off", true, 0, true},
        {"ACTIVE", "YES", true, 0, false},
        {"MODE", "2", true, 2, false},
        {"REPLACEMENTMATERIALSUFFIX", "_red", true, 2, false},
    };
    // All three states are checked after each row, so an attribute that disturbs one it should not
    // touch shows up under its own name and value.
    for (const Step& s : steps) {
        IupStoreAttribute(e, s.name, s.value);
        EXPECT_EQ(w->m_model != nullptr, s.model) << s.name << "=" << s.value;
        EXPECT_EQ(w->m_animmode, s.mode) << s.name << "=" << s.value;
        EXPECT_EQ((w->m_flags & ZRWND_DISABLED) != 0, s.disabled) << s.name << "=" << s.value;
    }
    // The fixture's mesh has radius 3; its model is expected at z 6.
    EXPECT_EQ(w->m_model->position.z, 6);
    // Colours: three numbers take alpha 255; fewer change nothing.
    IupStoreAttribute(e, "FGCOLOR", "255 0 0");
    EXPECT_EQ(w->m_modelcolor, gcolor(1, 0, 0, 1));
    EXPECT_EQ(w->m_model->m_color[0], 1);
    EXPECT_EQ(w->m_model->m_color[1], 0);
    // The fourth number is the alpha: 51 / 255 = 0.2.
    IupStoreAttribute(e, "FGCOLOR", "0 255 0 51");
    EXPECT_EQ(w->m_modelcolor, gcolor(0, 1, 0, 0.2f));
    IupStoreAttribute(e, "FGCOLOR", "9 9");
    EXPECT_EQ(w->m_modelcolor, gcolor(0, 1, 0, 0.2f));
    // Other attributes are the driver's and read back.
    IupStoreAttribute(e, "TIP", "a ship");
    EXPECT_STREQ(IupGetAttribute(e, "TIP"), "a ship");
    IupDestroy(e);
}

TEST_F(ModelviewTest, NaturalSizeTurnsZeroInto32)
{
    struct Case {
        const char* size;
        int w, h;
    };
    // Zero is replaced on each axis by itself, so "40x0" gives 40 x 32. The 32 is no minimum: the
    // 12 of "0x12" stays 12.
    for (const Case& c : {Case{nullptr, 32, 32}, Case{"40x0", 40, 32}, Case{"0x12", 32, 12}, Case{"300x40", 300, 40}}) {
        Ihandle* e = IupModelview();
        if (c.size)
            IupStoreAttribute(e, "RASTERSIZE", c.size);
        EXPECT_EQ(iupCpiSetNaturalSize(e), 3) << (c.size ? c.size : "(none)");
        EXPECT_EQ(e->naturalwidth, c.w);
        EXPECT_EQ(e->naturalheight, c.h);
        IupDestroy(e);
    }
}

}  // namespace
