// The predefined dialogs on the widget driver: their trees, the answers they read back after
// the modal loop, and the buttons' widths. The modal loop is the test's: it plays the user.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iup/tests/charcell.h"
#include "iup/dialogs/idlglist.h"
#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

std::function<void()> s_user;  // what the user does while a dialog is up

// Installed by SetUp as the nested frame loop, so each modal call runs s_user once and then goes
// on to read its answer. The check matters because calling an empty std::function throws, and
// AlarmButtonsAndAnswers calls IupAlarm before it sets one.
void PlayUser()
{
    if (s_user)
        s_user();
}

// Opens the toolkit on the widget driver for each test. Tests put the user's actions in s_user and
// then call a dialog function; Press and Select are meant to run inside s_user, since they find
// the dialog through button names that exist only while it is up.
class DialogsTest : public ::testing::Test {
protected:
    CharCellKeeper cell;  // IupOpen measures it from the fonts
    void SetUp() override
    {
        // A skip here returns from SetUp with sup still null, which is how TearDown knows that
        // nothing was opened.
        if (!dir.MakeSampleContent() || !dir.MakeSkins())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        sup->Renderer()->m_width = 1280;
        sup->Renderer()->m_height = 768;
        // The tables and the driver come before IupOpen, and TearDown undoes the steps with
        // IupClose first, then the driver, then the tables.
        iupkrCreateTables();
        InitDialogLists();
        m_previous = iupkrInstallDriver();
        IupOpen();
        SetNestedFrameLoop(PlayUser);
        iupListDialogForget();
    }
    void TearDown() override
    {
        // gtest runs TearDown after a skipped SetUp too.
        if (!sup)
            return;
        SetNestedFrameLoop(nullptr);
        // Some tests store lambdas that capture their locals by reference, so the function must
        // not outlive the test.
        s_user = nullptr;
        // Takes the list's first dialog afresh on each round, because IupDestroy has just removed
        // the previous one.
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        IupClose();
        iupdrvInstall(m_previous);
        FreeDialogLists();
        iupkrDestroyTables();
        AFont::ReleaseDefaultFont();
        sup.reset();
    }
    // Presses a named button of the open dialog as its click would.
    static int Press(const char* name)
    {
        // ACTION holds the name of a callback, not its address, so the click takes two lookups:
        // button by name, then function by name. A missing step fails the test and answers 0.
        Ihandle* b = IupGetHandle(name);
        EXPECT_NE(b, nullptr) << name;
        if (!b)
            return 0;
        Icallback cb = IupGetFunction(IupGetAttribute(b, "ACTION"));
        EXPECT_NE(cb, nullptr) << name;
        return cb ? cb(b) : 0;
    }
    // Selects an item, counted from 1, by calling the list's callback directly with state 1. The
    // list has no name of its own, so it is reached from the OK button: up to the dialog, then
    // down two first children.
    static int Select(int item)
    {
        Ihandle* ok = IupGetHandle("IupListOkButton");
        Ihandle* list = ok ? IupGetDialog(ok)->firstchild->firstchild : nullptr;
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(list ? list->type : nullptr, LIST_);
        // The real signature has more parameters than Icallback; the step through void (*)() keeps
        // the compiler from warning about mismatched function types.
        auto cb = reinterpret_cast<int (*)(Ihandle*, char*, int, int)>(
            reinterpret_cast<void (*)()>(IupGetFunction("iup_cb_lista")));
        return cb ? cb(list, nullptr, item, 1) : 0;
    }
    const IupDriver* m_previous = nullptr;
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
};


TEST_F(DialogsTest, ListSingleChoice)
{
    char a[] = "one", b[] = "two", c[] = "three", d[] = "four";
    char* items[] = {a, b, c, d};
    int marks[4] = {};
    // The third item and OK: its 0-based index.
    s_user = [] {
        EXPECT_STREQ(IupGetAttribute(IupGetDialog(IupGetHandle("IupListOkButton")), "_LIST_NUMBER"), "0");
        EXPECT_EQ(Select(3), IUP_DEFAULT);
        EXPECT_EQ(Press("IupListOkButton"), IUP_CLOSE);
    };
    // Select counts from 1 and the answer from 0: item 3 comes back as 2.
    EXPECT_EQ(IupListDialog(1, "Pick", 4, items, 0, 20, 1, marks), 2);
    EXPECT_EQ(IupGetHandle("IupListOkButton"), nullptr);  // the names went with the dialog
    // Cancel.
    s_user = [] {
        Select(2);
        Press("IupListCancelButton");
    };
    EXPECT_EQ(IupListDialog(1, "Pick", 4, items, 2, 20, 5, marks), -1);
    // The same item twice in quick succession closes with it.
    s_user = [] {
        // The last selection before this was item 2 in the cancelled list, so the first Select(4)
        // cannot count as the second of a pair.
        EXPECT_EQ(Select(4), IUP_DEFAULT);
        EXPECT_EQ(Select(4), IUP_CLOSE);
    };
    // Closing without OK or Cancel leaves STATUS unset: 0 is no cancel, so the index counts.
    EXPECT_EQ(IupListDialog(1, "Pick", 4, items, 9, 20, 1, marks), 3);
}

TEST_F(DialogsTest, ListSizesAndStartItem)
{
    char a[] = "one", b[] = "two";
    char* items[] = {a, b};
    int marks[2] = {0, 1};
    struct Case {
        int type, initial, columns, lines;
        const char* size;
        const char* value;
    };
    // Widths are 5 units a column (20 gives 100, 4 gives 20). Heights are 9 a line plus 4 for 2
    // and 5 lines (22 and 49), while a single line gives 16, not 13. A start item of 0, or of 3 in
    // a list of two, falls back to item 1; in the multiple choice the marks {0, 1} become "-+".
    const Case cases[] = {
        {1, 0, 20, 1, "100x16", "1"},
        {1, 2, 20, 5, "100x49", "2"},
        {1, 3, 4, 2, "20x22", "1"},
        {2, 0, 10, 1, "50x16", "-+"},
    };
    for (const Case& c : cases) {
        s_user = [&] {
            Ihandle* ok = IupGetHandle("IupListOkButton");
            Ihandle* dialog = IupGetDialog(ok);
            Ihandle* list = dialog->firstchild->firstchild;
            EXPECT_STREQ(iupGetEnvLocal(list, "SIZE"), c.size);
            EXPECT_STREQ(iupGetEnvLocal(list, "VALUE"), c.value);
            EXPECT_STREQ(IupGetAttribute(dialog, "DEFAULTESC"), "IupListCancelButton");
            EXPECT_STREQ(IupGetAttribute(ok, "TITLE"), "OK");
            Press("IupListCancelButton");
        };
        IupListDialog(c.type, "Sizes", 2, items, c.initial, c.columns, c.lines, marks);
    }
}

TEST_F(DialogsTest, LanguageNamesTheButtons)
{
    // The lower-case "english" is there to show that the language name is matched by case: it gets
    // the Portuguese titles.
    for (const char* language : {"ENGLISH", "english", "PORTUGUESE"}) {
        IupSetLanguage(language);
        const bool english = std::string(language) == "ENGLISH";
        s_user = [&] {
            EXPECT_STREQ(IupGetAttribute(IupGetHandle("IupGetTextOkButton"), "TITLE"), english ? "OK" : "Confirma");
            EXPECT_STREQ(IupGetAttribute(IupGetHandle("IupGetTextCancelButton"), "TITLE"),
                         english ? "Cancel" : "Cancela");
            Press("IupGetTextCancelButton");
        };
        char text[16] = "keep";
        EXPECT_EQ(IupGetText("T", text, sizeof text), -1);
        // Cancel leaves the caller's buffer as it was.
        EXPECT_STREQ(text, "keep");
    }
    // Puts the language back so that tests reading button titles, such as ListSizesAndStartItem
    // with its "OK", do not depend on the order they run in.
    IupSetLanguage("ENGLISH");
}

TEST_F(DialogsTest, AlarmButtonsAndAnswers)
{
    // Without a first button the answer is 0, even though a second label is given.
    EXPECT_EQ(IupAlarm("T", "Q", nullptr, "No", nullptr), 0);
    int widths[3] = {};
    s_user = [&] {
        Ihandle* dialog = IupGetDialog(IupGetHandle("IupAlarmButton1"));
        EXPECT_STREQ(IupGetAttribute(dialog, "DEFAULTENTER"), "IupAlarmButton1");
        EXPECT_STREQ(IupGetAttribute(dialog, "DEFAULTESC"), "IupAlarmButton3");
        // The widths are copied out while the dialog is up, because the named buttons are gone
        // once IupAlarm returns.
        for (int i = 0; i < 3; ++i)
            widths[i] = IupGetInt(IupGetHandle(("IupAlarmButton" + std::to_string(i + 1)).c_str()), "SIZE");
        Press("IupAlarmButton2");
    };
    EXPECT_EQ(IupAlarm("T", "line one\nline two\n", "Yes", "A much longer label", "No"), 2);
    EXPECT_GT(widths[0], 0);
    // The buttons share one width, so the long middle label widens "Yes" and "No" as well.
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[1], widths[2]);
    // Two buttons: Escape names the second; closing without a button answers 0.
    s_user = [] {
        EXPECT_STREQ(IupGetAttribute(IupGetDialog(IupGetHandle("IupAlarmButton1")), "DEFAULTESC"), "IupAlarmButton2");
    };
    EXPECT_EQ(IupAlarm("T", "Q", "Yes", "No", nullptr), 0);
}

TEST_F(DialogsTest, DataEntryReplacesEveryValue)
{
    const int maxlen[2] = {10, 3};
    const int columns[2] = {20, 3};
    const char* labels[2] = {"Name", "Age"};
    char name[] = "Ann", age[] = "30";
    char* values[2] = {name, age};
    s_user = [] {
        Ihandle* ok = IupGetHandle("iupDataEntryOkButton");
        // A failed ASSERT leaves only this lambda; the test body goes on after the dialog returns.
        ASSERT_NE(ok, nullptr);
        Ihandle* frame = IupGetDialog(ok)->firstchild->firstchild;
        ASSERT_EQ(frame->type, FRAME_);
        // The field is the third child of the first row inside the frame.
        Ihandle* field = frame->firstchild->firstchild->firstchild->brother->brother;
        ASSERT_EQ(field->type, TEXT_);
        // 20 columns give 20 * 4 + 4 = 84, and NC carries the maxlen of 10.
        EXPECT_STREQ(iupGetEnvLocal(field, "SIZE"), "84");
        EXPECT_STREQ(iupGetEnvLocal(field, "NC"), "10");
        IupStoreAttribute(field, "VALUE", "Bob");
        Press("iupDataEntryOkButton");
    };
    EXPECT_EQ(iupDataEntry(2, maxlen, columns, "Who", labels, values), 1);
    // The first value comes from the edited field and the second from an untouched one, yet both
    // are replaced. The arrays passed in live on the stack, so the function must not free them.
    EXPECT_STREQ(values[0], "Bob");
    EXPECT_STREQ(values[1], "30");
    EXPECT_NE(values[1], age);  // a new copy, the caller's to free
    std::free(values[0]);
    std::free(values[1]);
}

TEST_F(DialogsTest, GetTextCutsToTheBuffer)
{
    s_user = [] {
        Ihandle* ok = IupGetHandle("IupGetTextOkButton");
        Ihandle* edit = IupGetDialog(ok)->firstchild->firstchild;
        ASSERT_EQ(edit->type, MULTILINE_);
        IupStoreAttribute(edit, "VALUE", "a text longer than the buffer");
        Press("IupGetTextOkButton");
    };
    char text[8] = "short";
    EXPECT_EQ(IupGetText("Edit", text, sizeof text), 1);
    // Eight bytes hold seven characters and the terminator, so the copy ends after the space.
    EXPECT_STREQ(text, "a text ");
}

TEST_F(DialogsTest, FileChooserIsMissing)
{
    char path[64] = "/tmp/*.txt";
    // Without a chooser the path is left alone; a null path is answered with -3 instead of -2.
    EXPECT_EQ(IupGetFile(path, sizeof path), -2);
    EXPECT_STREQ(path, "/tmp/*.txt");
    EXPECT_EQ(IupGetFile(nullptr, 0), -3);
}

TEST_F(DialogsTest, DoubleSelectionNeedsTheSameItemWithinHalfASecond)
{
    char a[] = "one", b[] = "two";
    char* items[] = {a, b};
    int marks[2] = {};
    // The late selection of item 2 does not close the list, but it starts a new pair, so the one
    // right after it does. The answer is then 1, the 0-based index of item 2.
    s_user = [] {
        EXPECT_EQ(Select(1), IUP_DEFAULT);
        EXPECT_EQ(Select(2), IUP_DEFAULT);  // another item
        std::this_thread::sleep_for(iupDoubleSelectionTime + std::chrono::milliseconds(50));
        EXPECT_EQ(Select(2), IUP_DEFAULT);  // too late
        EXPECT_EQ(Select(2), IUP_CLOSE);
    };
    EXPECT_EQ(IupListDialog(1, "Pick", 2, items, 1, 10, 1, marks), 1);
}

}  // namespace
