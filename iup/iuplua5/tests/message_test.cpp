// The message box's layout: one label per line, the "Ok" button registered by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iup/core/iup.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"

namespace {

// Walks the tree depth first and adds a match before looking below it, so the result is in layout
// order; `e` itself is not tested. Types are compared by address, so callers pass the toolkit's
// own constants such as `LABEL_`.
void Collect(Ihandle* e, const char* type, std::vector<Ihandle*>* out)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (c->type == type) out->push_back(c);
        Collect(c, type, out);
    }
}

}  // namespace

TEST(MessageBox, OneLabelPerLineAndTheOkButton)
{
    iupkrCreateTables();
    IupOpen();
    struct Case {
        const char* message;
        std::vector<std::string> labels;
    };
    // A newline ends a line rather than opening another: "one\ntwo\n" gives two labels and "\n" a
    // single empty one, while empty and null messages give none.
    const Case cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"", {}},
        {nullptr, {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        Ihandle* d = iupkrMessageDialog("Note", c.message);
        ASSERT_NE(d, nullptr);
        std::vector<Ihandle*> labels, buttons;
        Collect(d, LABEL_, &labels);
        Collect(d, BUTTON_, &buttons);
        std::vector<std::string> titles;
        // A null TITLE counts as empty text, since a `std::string` can't be built from null.
        for (Ihandle* l : labels) titles.push_back(IupGetAttribute(l, "TITLE") ? IupGetAttribute(l, "TITLE") : "");
        EXPECT_EQ(titles, c.labels) << (c.message ? c.message : "(null)");
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_STREQ(IupGetAttribute(buttons[0], "TITLE"), "Ok");
        EXPECT_EQ(IupGetHandle("IupMessageOkButton"), buttons[0]);
        EXPECT_STREQ(IupGetAttribute(d, "DEFAULTENTER"), "IupMessageOkButton");
        EXPECT_STREQ(IupGetAttribute(d, "RESIZE"), "NO");
        // The button closes its dialog with status 1.
        Icallback ok = IupGetFunction(IupGetAttribute(buttons[0], "ACTION"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok(buttons[0]), IUP_CLOSE);
        // Read before `IupDestroy`, as the status lives on the dialog.
        EXPECT_STREQ(IupGetAttribute(d, "STATUS"), "1");
        IupDestroy(d);
    }
    // No dialog is left by now, and the loop has to return instead of waiting.
    EXPECT_EQ(IupMainLoop(), 0);
    IupClose();
}
