// The scripts and the edit widget: iup.RetrievePassword hands over what was typed into a
// masked text, and the edit's click hooks iup.editclickhandler and iup.dblclickhandler.
#include "iupluatest.h"

#include <cstring>
#include <memory>

#include "iup/driver/zriupedit.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/gdialog.h"
#include "zr/zriface/zrcombo.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// The widget fixture with a look at the edit widget of an element.
class IupLuaEditTest : public IupLuaWidgetTest {
protected:
    ZRiupEdit* EditOf(const char* global) {
        Ihandle* e = Element(global);
        return e ? dynamic_cast<ZRiupEdit*>(static_cast<ZRWnd*>(e->handle)) : nullptr;
    }
};

}  // namespace

TEST_F(IupLuaEditTest, RetrievePasswordGivesTheTypedTextOfAMaskedText) {
    Run("name = iup.text{} pass = iup.text{ password = 'YES' } notes = iup.multiline{} loose = iup.text{} "
        "dlg = iup.dialog{ iup.vbox{ name, pass, notes } } dlg:show()");
    ZRiupEdit* pass = EditOf("pass");
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->m_password, 1) << "the base edit masks the display";
    pass->SetFocus();
    for (char c : std::string("s3cret")) pass->OnChar(static_cast<unsigned char>(c), 0);
    EXPECT_EQ(Eval("return iup.RetrievePassword(pass.handle)"), "s3cret");
    EXPECT_EQ(Eval("return select('#', iup.RetrievePassword(notes.handle))"), "0") << "multiline: nothing";
    EXPECT_EQ(Eval("return select('#', iup.RetrievePassword(loose.handle))"), "0") << "no widget: nothing";
    EXPECT_EQ(Eval("return iup.RetrievePassword(name.handle)"), "");
    EXPECT_NE(Eval("return iup.RetrievePassword(42)").find("iup handle expected"), std::string::npos);
    pass->KillFocus();
}

TEST_F(IupLuaEditTest, TheEditCallsTheScriptsClickHooks) {
    Run("t = iup.text{ rastersize = '200x30' } dlg = iup.dialog{ iup.vbox{ t } } dlg:show() "
        "heard = {} "
        "function iup.editclickhandler(obj, code) heard[#heard + 1] = 'click ' .. code .. ' ' .. tostring(obj == t) "
        "  return answer end "
        "function iup.dblclickhandler(obj) heard[#heard + 1] = 'double ' .. tostring(obj == t) return 7 end");
    ZRiupEdit* e = EditOf("t");
    ASSERT_NE(e, nullptr);
    float x = 0, y = 0, w = 0, h = 0;
    e->GetPos(&x, &y);
    e->GetSize(&w, &h);
    // A left release over the edit: the hook hears 8 (plus 0x10000000 for the game's own
    // cursor); -2 stops the event there.
    Run("answer = -2");
    EXPECT_EQ(e->OnMouseButton(8, 0, x + w / 2, y + h / 2), -2);
    EXPECT_EQ(e->OnMouseButton(8 | 0x10000000, 0, x + w / 2, y + h / 2), -2);
    // A pad confirm on a one-line edit without ACTION goes to the hook too.
    EXPECT_EQ(e->OnKey(0x1F60, 1, 0), -2);
    // No number reads as -2 as well; any other number lets the edit handle the click itself.
    Run("answer = nil");
    EXPECT_EQ(e->OnMouseButton(8, 0, x + w / 2, y + h / 2), -2);
    Run("answer = 0");
    EXPECT_EQ(e->OnMouseButton(8, 0, x + w / 2, y + h / 2), 1);
    // A double click goes to its hook, whose answer is the result.
    EXPECT_EQ(e->OnMouseButton(0x800009, 0, x + w / 2, y + h / 2), 7);
    EXPECT_EQ(Eval("return table.concat(heard, ',')"),
              "click 8 true,click 268435464 true,click 8032 true,click 8 true,click 8 true,double true");
    // A hook that is not a function is skipped.
    Run("iup.editclickhandler = 5 heard = {}");
    EXPECT_EQ(e->OnMouseButton(8, 0, x + w / 2, y + h / 2), 1);
    EXPECT_EQ(Eval("return #heard"), "0");
}

// The driver table the program runs with (the widget driver, then the binding's slots): a
// null slot would leave that part of the toolkit answering as if no driver were there.
TEST_F(IupLuaWidgetTest, TheInstalledDriverTableHasNoEmptySlot) {
    const IupDriver* installed = iupdrvInstalled();
    ASSERT_NE(installed, nullptr);
    static_assert(sizeof(IupDriver) % sizeof(void (*)()) == 0, "a table of function pointers only");
    constexpr size_t kSlots = sizeof(IupDriver) / sizeof(void (*)());
    void (*slots[kSlots])();
    std::memcpy(slots, installed, sizeof slots);
    for (size_t i = 0; i < kSlots; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;

    sup->Renderer()->m_bpp = 32;
    SetUIPointerQuery([](float* x, float* y) {
        *x = 510.9f;
        *y = 410.2f;
    });
    EXPECT_EQ(Eval("return iup.GetGlobal('SCREENSIZE')"), "1280x768");
    EXPECT_EQ(Eval("return iup.GetGlobal('CURSORPOS')"), "510x410");
    EXPECT_EQ(Eval("return iup.GetGlobal('SCREENDEPTH')"), "32");
    SetUIPointerQuery(nullptr);
}

// A script places a dialog with showxy and the placement constants: each constant is the code
// the toolkit resolves against the screen (1280x768 here) and the dialog's size, so a HUD
// strip goes to a corner and a box to the middle; plain numbers are pixels.
TEST_F(IupLuaWidgetTest, ShowxyPlacesDialogsByThePlacementConstants) {
    Run("d = iup.dialog{iup.label{title = 'x'}, rastersize = '300x100', border = 'NO', menubox = 'NO'}");
    Ihandle* dialog = Element("d");
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* args;
        float x, y;
    } cases[] = {
        {"iup.LEFT, iup.TOP", 0, 0},
        {"iup.RIGHT, iup.BOTTOM", 1280 - 300, 768 - 100},
        {"iup.CENTER, iup.CENTER", (1280 - 300) / 2, (768 - 100) / 2},
        {"iup.RIGHT, iup.TOP", 1280 - 300, 0},
        {"17, 23", 17, 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(std::string("return d:showxy(") + c.args + ")"), "0") << c.args;
        auto* w = static_cast<GDialog*>(dialog->handle);
        ASSERT_NE(w, nullptr);
        float x = -1, y = -1;
        w->GetPos(&x, &y);
        EXPECT_EQ(x, c.x) << c.args;
        EXPECT_EQ(y, c.y) << c.args;
        EXPECT_TRUE(w->IsShown()) << c.args;
    }
    EXPECT_EQ(Eval("return d:hide()"), "0");
}

// A script's drop-down list: its action hears the item that lost the selection and the one that
// got it when the player picks in the combo, and what the script answers goes back to the combo
// (nil as the default); a -3 leaves the dialog open.
TEST_F(IupLuaWidgetTest, ADropDownsActionAnswerGoesBackToTheCombo) {
    Run("heard = {} answer = nil "
        "l = iup.list{ dropdown = 'YES', "
        "  action = function(self, text, i, v) heard[#heard + 1] = text .. ' ' .. i .. ' ' .. v "
        "    return answer end } "
        "for i, t in ipairs{ 'red', 'green', 'blue' } do iup.SetAttribute(l.handle, tostring(i), t) end "
        "l.value = 1 dlg = iup.dialog{ iup.vbox{ l } } dlg:show()");
    Ihandle* list = Element("l");
    Ihandle* dialog = Element("dlg");
    ASSERT_TRUE(list && dialog);
    auto* combo = dynamic_cast<ZRCombo*>(static_cast<ZRWnd*>(list->handle));
    auto* dw = static_cast<ZRWnd*>(dialog->handle);
    ASSERT_NE(combo, nullptr);
    combo->OnCommand(combo->m_list.m_id, 117, 2, 0, 0);
    EXPECT_EQ(Eval("return table.concat(heard, ',')"), "red 1 0,blue 3 1");
    const struct {
        const char* answer;
        int code, want;
        const char* heard;
    } cases[] = {
        {"nil", 146, IUP_DEFAULT, "green 2 1"},
        {"5", 145, 5, "green 2 0"},
        {"-3", 146, IUP_CLOSE, "green 2 1"},
        {"-1", 145, IUP_IGNORE, "green 2 0"},
    };
    for (const auto& c : cases) {
        Run(std::string("heard = {} answer = ") + c.answer);
        EXPECT_EQ(dw->OnCommand(combo->m_id, c.code, 1, 0, 0), c.want) << c.answer;
        EXPECT_EQ(Eval("return table.concat(heard, ',')"), c.heard) << c.answer;
        EXPECT_TRUE(dw->IsShown()) << c.answer;
    }
    EXPECT_EQ(Eval("return dlg:hide()"), "0");
}
