// The predefined modal dialogs: a list to choose from, an alarm with up to three buttons, a
// data-entry form, a text editor and the file chooser. Each builds its tree, pops it up
// (the game's frame loop runs until it is hidden), reads the answer, destroys it and returns.
#include "iup/dialogs/idlglist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"

namespace {

// The comparison is exact: no language set, or any other spelling such as "English", gives the
// other labels.
bool English()
{
    const char* language = IupGetLanguage();
    return language && std::strcmp(language, "ENGLISH") == 0;
}

const char* OkLabel() { return English() ? "OK" : "Confirma"; }
const char* CancelLabel() { return English() ? "Cancel" : "Cancela"; }

// The name registered here is how SetCommonAttributes points Enter and Esc at a button. Each new
// dialog of the same kind binds the name to its own button again.
Ihandle* NamedButton(const char* label, const char* action, const char* name)
{
    Ihandle* button = IupButton(label, action);
    IupSetAttribute(button, "SIZE", "50x");
    IupSetHandle(name, button);
    return button;
}

// Makes a new fill at each call, because an element can have only one parent and the layouts need
// several.
Ihandle* Spacer()
{
    Ihandle* fill = IupFill();
    IupSetAttributes(fill, "SIZE=1x");
    return fill;
}

// The row under the content: a stretching fill, OK, a one-pixel fill and Cancel.
Ihandle* ButtonRow(Ihandle* ok, Ihandle* cancel)
{
    // Takes up the free width to the left, which pushes both buttons to the right edge.
    Ihandle* stretch = IupFill();
    IupSetAttributes(stretch, "EXPAND=HORIZONTAL");
    Ihandle* row = IupHbox(stretch, ok, Spacer(), cancel, nullptr);
    IupSetAttribute(row, "MARGIN", "0x0");
    return row;
}

Ihandle* OuterBox(Ihandle* content, Ihandle* buttons)
{
    Ihandle* box = IupVbox(content, Spacer(), buttons, nullptr);
    IupSetAttribute(box, "MARGIN", "10x10");
    IupSetAttribute(box, "GAP", "5");
    return box;
}

// enter and esc are names of buttons, not elements, and must be those given to NamedButton. The
// parent and the icon are read from the globals at each call, so a change applies to the next
// dialog.
void SetCommonAttributes(Ihandle* dialog, const char* title, const char* enter, const char* esc, bool fixed)
{
    IupStoreAttribute(dialog, "TITLE", title ? title : "");
    IupSetAttribute(dialog, "MINBOX", "NO");
    IupSetAttribute(dialog, "MAXBOX", "NO");
    if (fixed)
        IupSetAttribute(dialog, "RESIZE", "NO");
    IupSetAttribute(dialog, "DEFAULTENTER", enter);
    IupSetAttribute(dialog, "DEFAULTESC", esc);
    IupStoreAttribute(dialog, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));
    IupStoreAttribute(dialog, "ICON", IupGetGlobal("ICON"));
}

// Copies text into a caller's buffer of size bytes, cut to fit and always terminated.
void CopyOut(char* buffer, size_t size, const char* text)
{
    // With no room for even the terminator nothing is written. Otherwise a null text gives an
    // empty string, and "hello" in a buffer of 4 becomes "hel".
    if (!buffer || size == 0)
        return;
    std::snprintf(buffer, size, "%s", text ? text : "");
}

int CbOk(Ihandle* self)
{
    // The answer is kept on the dialog, not the button, because the function that opened it reads
    // it there after the popup ends. IUP_CLOSE is what ends the popup.
    IupSetAttribute(IupGetDialog(self), "STATUS", "1");
    return IUP_CLOSE;
}

int CbCancel(Ihandle* self)
{
    IupSetAttribute(IupGetDialog(self), "STATUS", "-1");
    return IUP_CLOSE;
}

int CbButton(Ihandle* self)
{
    // One callback serves all the alarm's buttons: each carries its own number, which is copied to
    // the dialog for IupAlarm to read.
    IupStoreAttribute(IupGetDialog(self), "_BUTTON_NUMBER", IupGetAttribute(self, "_BUTTON_NUMBER"));
    return IUP_CLOSE;
}

// The fields' ACTION: called as a text field's action (element, key, new text).
int DoNothing(Ihandle*, int, char*) { return IUP_DEFAULT; }

// The last selection of a single-choice list: the same item selected again within half a
// second is a double selection.
int s_lastItem = -1;
// Has a meaning only together with s_lastItem. Both outlive a dialog, so they carry over from one
// list to the next unless iupListDialogForget is called.
std::chrono::steady_clock::time_point s_lastTime;

int CbList(Ihandle* self, char*, int item, int state)
{
    // An item that loses its selection is reported too, with state 0, and must neither change the
    // answer nor count as a click.
    if (!state)
        return IUP_DEFAULT;
    // Items count from 1 and the answer from 0, so item 3 is stored as "2".
    IupSetfAttribute(IupGetDialog(self), "_LIST_NUMBER", "%d", item - 1);
    const auto now = std::chrono::steady_clock::now();
    // The same item at 0 ms and 400 ms closes the dialog; at 0 ms and 600 ms it stays open and the
    // second selection starts a new interval. Closing this way leaves STATUS unset, which
    // IupListDialog relies on to tell it from Cancel.
    if (item == s_lastItem && now - s_lastTime <= iupDoubleSelectionTime)
        return IUP_CLOSE;
    s_lastItem = item;
    s_lastTime = now;
    return IUP_DEFAULT;
}

// Changes only the pointer's type. Whoever calls it must cast it back to these four parameters, as
// a call through another type is undefined.
Icallback AsCallback(int (*f)(Ihandle*, char*, int, int))
{
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

void Show(Ihandle* dialog) { IupPopup(dialog, -1, -1); }

}  // namespace

// The limit is inclusive: a gap of exactly 500 ms still counts as double.
const std::chrono::milliseconds iupDoubleSelectionTime{500};

// Makes the next selection a first one, since -1 equals no item number. The time needn't be reset,
// as it is checked only when the item matches.
void iupListDialogForget() { s_lastItem = -1; }

// With type 1 the answer is the chosen index from 0, or -1 after Cancel, although initial counts
// from 1. With other types the answer is STATUS, and marks, if given, carries the selection in and
// out. marks and a non-null items need an entry for each item shown.
int IupListDialog(int type, const char* title, int size, char** items, int initial, int columns, int lines,
                  int* marks)
{
    // Brings the count into 0 to 999; items past the limit are neither shown nor marked.
    const int n = size > 999 ? 999 : (size < 0 ? 0 : size);
    Ihandle* list = IupList("iup_cb_lista");
    for (int i = 0; i < n; ++i)
        IupSetAttribute(list, std::to_string(i + 1).c_str(), items ? items[i] : nullptr);
    // A null entry after the last item ends the list.
    IupSetAttribute(list, std::to_string(n + 1).c_str(), nullptr);

    IupSetFunction("iup_cb_ok", CbOk);
    IupSetFunction("iup_cb_cancela", CbCancel);
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "IupListOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancela", "IupListCancelButton");
    Ihandle* dialog = IupDialog(OuterBox(list, ButtonRow(ok, cancel)));

    if (type == 1) {
        const int start = (initial < 1 || initial > n) ? 1 : initial;
        // Set beforehand so that OK without a new selection returns the starting item: initial 3
        // stores "2". A start outside 1 to n becomes 1.
        IupSetfAttribute(dialog, "_LIST_NUMBER", "%d", start - 1);
        IupSetfAttribute(list, "VALUE", "%d", start);
        IupSetFunction("iup_cb_lista", AsCallback(CbList));
    } else if (marks) {
        IupSetAttribute(list, "MULTIPLE", "YES");
        // One character for each item: marks 1, 0, 1 become "+-+".
        std::string value(size_t(n), '-');
        for (int i = 0; i < n; ++i)
            if (marks[i])
                value[size_t(i)] = '+';
        IupStoreAttribute(list, "VALUE", value.c_str());
    }
    // 20 columns and 5 lines give "100x49". A single line gets 16, where the formula would give
    // 13.
    IupSetfAttribute(list, "SIZE", "%dx%d", columns * 5, lines == 1 ? 16 : lines * 9 + 4);
    SetCommonAttributes(dialog, title, "IupListOkButton", "IupListCancelButton", true);
    Show(dialog);

    // Read while the list still exists. The marks are rewritten after Cancel as well, so the
    // caller has to look at the result first; items beyond the end of VALUE count as unmarked.
    if (type != 1 && marks) {
        const char* value = IupGetAttribute(list, "VALUE");
        const size_t len = value ? std::strlen(value) : 0;
        for (int i = 0; i < n; ++i)
            marks[i] = size_t(i) < len && value[i] == '+' ? 1 : 0;
    }
    int result = IupGetInt(dialog, "STATUS");
    // Only Cancel's -1 is passed on for a single choice. OK and a double selection both answer
    // with the stored index.
    if (type == 1 && result != -1)
        result = IupGetInt(dialog, "_LIST_NUMBER");
    IupDestroy(dialog);
    return result;
}

// Returns the number of the pressed button, 1 to 3, or 0 at once when there is no first label.
int IupAlarm(const char* title, const char* message, const char* b1, const char* b2, const char* b3)
{
    if (!b1)
        return 0;
    const std::string text = message ? message : "";

    Ihandle* lines = IupVbox(nullptr);
    IupSetAttribute(lines, "MARGIN", "0x0");
    IupSetAttribute(lines, "GAP", "0");
    IupSetAttribute(lines, "ALIGNMENT", "ACENTER");
    size_t start = 0;
    // Makes one centred label for each line of the message. "a\n\nb" gives "a", an empty line and
    // "b", while the empty rest after a final newline is left out, so "a\n" gives one label and an
    // empty message none.
    for (;;) {
        const size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (nl == std::string::npos && line.empty())
            break;
        IupAppend(lines, IupHbox(IupFill(), IupLabel(line.c_str()), IupFill(), nullptr));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }

    const char* labels[3] = {b1, b2, b3};
    Ihandle* buttons[3] = {};
    Ihandle* row = IupHbox(IupFill(), nullptr);
    const char* last = "IupAlarmButton1";
    for (int i = 0; i < 3; ++i) {
        // A missing label leaves a gap in the numbering: with b2 null, the third button still
        // answers 3.
        if (!labels[i])
            continue;
        const std::string action = "iup_cb_button" + std::to_string(i + 1);
        const std::string name = "IupAlarmButton" + std::to_string(i + 1);
        // Fills before, between and after the buttons share the free width, which spaces them
        // evenly.
        if (i > 0)
            IupAppend(row, IupFill());
        buttons[i] = NamedButton(labels[i], action.c_str(), name.c_str());
        IupStoreAttribute(buttons[i], "_BUTTON_NUMBER", std::to_string(i + 1).c_str());
        IupSetFunction(action.c_str(), CbButton);
        IupAppend(row, buttons[i]);
        // Taken from the library because the local name ends with this pass of the loop. The last
        // button present becomes the one for Esc; with a single button, Enter and Esc both press
        // it.
        last = IupGetName(buttons[i]);
    }
    IupAppend(row, IupFill());

    Ihandle* box = IupVbox(Spacer(), lines, Spacer(), row, nullptr);
    IupSetAttribute(box, "MARGIN", "10x10");
    IupSetAttribute(box, "GAP", "5");
    Ihandle* dialog = IupDialog(box);
    SetCommonAttributes(dialog, title, "IupAlarmButton1", last, true);

    // Mapped before it is shown so that the buttons have real sizes to compare. The widest width
    // is then given to all of them.
    IupMap(dialog);
    int widest = 0;
    for (Ihandle* b : buttons)
        if (b && IupGetInt(b, "SIZE") > widest)
            widest = IupGetInt(b, "SIZE");
    for (Ihandle* b : buttons)
        if (b)
            IupSetfAttribute(b, "SIZE", "%dx", widest);
    // Drops the size worked out while mapping, so that the dialog is laid out again around the
    // widened buttons.
    IupStoreAttribute(dialog, "RASTERSIZE", nullptr);
    Show(dialog);

    const int result = IupGetInt(dialog, "_BUTTON_NUMBER");
    IupDestroy(dialog);
    return result;
}

// values goes in as the initial texts and comes out as new strings from strdup, after Cancel too.
// The caller must free those and keep its own hold on the old pointers, which are overwritten and
// not freed here. The other arrays need count entries as well.
int iupDataEntry(int count, const int* maxlen, const int* columns, const char* title, const char** labels,
                 char** values)
{
    if (count < 0)
        return -2;
    // Reserved before any element is made, so that running out of memory can return -2 with
    // nothing to destroy.
    std::vector<Ihandle*> fields;
    try {
        fields.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    IupSetFunction("do_nothing", iupkrCallback(DoNothing));
    Ihandle* rows = IupVbox(nullptr);
    for (int i = 0; i < count; ++i) {
        Ihandle* field = IupText("do_nothing");
        IupSetAttribute(field, "VALUE", values[i]);
        // The width follows from the columns: 10 columns give "44". NC below limits what can be
        // typed and is independent of it.
        IupStoreAttribute(field, "SIZE", std::to_string(columns[i] * 4 + 4).c_str());
        IupStoreAttribute(field, "NC", std::to_string(maxlen[i]).c_str());
        Ihandle* row = IupHbox(IupLabel(labels[i]), IupFill(), field, nullptr);
        IupSetAttribute(row, "MARGIN", "0x0");
        IupSetAttribute(row, "ALIGNMENT", "ACENTER");
        IupAppend(rows, row);
        // Kept by index, so that each answer goes back to the slot its initial text came from.
        fields[size_t(i)] = field;
    }
    IupSetFunction("iup_cb_ok", CbOk);
    IupSetFunction("iup_cb_cancel", CbCancel);
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "iupDataEntryOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancel", "iupDataEntryCancelButton");
    Ihandle* dialog = IupDialog(OuterBox(IupFrame(rows), ButtonRow(ok, cancel)));
    SetCommonAttributes(dialog, title, "iupDataEntryOkButton", "iupDataEntryCancelButton", true);
    Show(dialog);

    for (int i = 0; i < count; ++i) {
        const char* value = IupGetAttribute(fields[size_t(i)], "VALUE");
        // Copied because the text belongs to the field, which is destroyed with the dialog below.
        values[i] = strdup(value ? value : "");
    }
    const int result = IupGetInt(dialog, "STATUS");
    IupDestroy(dialog);
    return result;
}

// text is both the initial content and the place for the answer, and size is that of the whole
// buffer, terminator included.
int IupGetText(const char* title, char* text, size_t size)
{
    IupSetFunction("do_nothing", iupkrCallback(DoNothing));
    Ihandle* edit = IupMultiLine("do_nothing");
    IupSetAttribute(edit, "EXPAND", "YES");
    IupSetAttribute(edit, "SIZE", "200x80");
    IupStoreAttribute(edit, "VALUE", text ? text : "");
    IupSetAttribute(edit, "FONT", "COURIER_NORMAL_12");
    IupSetFunction("iup_cb_ok", CbOk);
    IupSetFunction("iup_cb_cancela", CbCancel);
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "IupGetTextOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancela", "IupGetTextCancelButton");
    Ihandle* dialog = IupDialog(OuterBox(edit, ButtonRow(ok, cancel)));
    // The one dialog here that can be resized with these attributes; the edit field expands along
    // with it.
    SetCommonAttributes(dialog, title, "IupGetTextOkButton", "IupGetTextCancelButton", false);
    Show(dialog);

    const int result = IupGetInt(dialog, "STATUS");
    // The caller's buffer changes only after OK, and the copy must come before the field is
    // destroyed.
    if (result == 1)
        CopyOut(text, size, IupGetAttribute(edit, "VALUE"));
    IupDestroy(dialog);
    return result;
}

// path goes in as a directory with a filter and comes out as the chosen file. A null path returns
// -3, a chooser that can't be made -2, and otherwise the chooser's own STATUS is passed on.
int IupGetFile(char* path, size_t size)
{
    if (!path)
        return -3;
    const std::string whole = path;
    std::string dir, filter = "*.*";
    // Looks for the last separator of either kind: "C:\data\*.txt" splits into "C:\data\" and
    // "*.txt". Without one, the directory stays empty and the filter "*.*". The test comes before
    // the decrement, so an empty path ends the loop at once.
    for (size_t i = whole.size(); i-- > 1;) {
        if (whole[i] == '/' || whole[i] == '\\') {
            dir = whole.substr(0, i + 1);
            filter = whole.substr(i + 1);
            break;
        }
    }
    Ihandle* chooser = iupdrvCreateFileDlg();
    if (!chooser)
        return -2;
    IupStoreAttribute(chooser, "FILTER", filter.c_str());
    IupStoreAttribute(chooser, "DIRECTORY", dir.c_str());
    IupSetAttribute(chooser, "ALLOWNEW", "YES");
    // Keeps browsing from changing the process's current directory, on which relative paths
    // elsewhere depend.
    IupSetAttribute(chooser, "NOCHANGEDIR", "YES");
    IupStoreAttribute(chooser, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));
    IupStoreAttribute(chooser, "ICON", IupGetGlobal("ICON"));
    IupPopup(chooser, -1, -1);
    // Copied whatever the STATUS is; without a VALUE the caller's path stays as it was.
    if (const char* value = IupGetAttribute(chooser, "VALUE"))
        CopyOut(path, size, value);
    const int result = IupGetInt(chooser, "STATUS");
    IupDestroy(chooser);
    return result;
}
