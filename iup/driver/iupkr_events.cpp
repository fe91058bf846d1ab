// Widget notifications into the elements' callbacks: lists, buttons and toggles, the caret,
// focus, the pointer entering and leaving, and the default buttons of a dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/driver/giupdialog.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/zrbutton.h"
#include "zr/zriface/zrchoice.h"

namespace {

// Turns widget notifications into calls of the callbacks named in an element's attributes, and
// their return codes into closing the dialog or an answer for the widget. A callback may destroy
// the element that raised it, so code that goes on afterwards compares the serial taken
// beforehand. The dispatch depth and the dead-widget list belong together: while an IupkrDispatch
// object lives, widgets queued for deletion stay allocated, and a flush at depth zero frees them.
// Lists and radios keep their last reported state in the element's environment to work out what
// changed.
int s_dispatchDepth = 0;
std::vector<ZRWnd*>* s_deadWidgets = nullptr;

// Two lookups: the attribute holds the name of a function, and that name is resolved to the
// pointer. A null element or an unset attribute gives null, so callers can test the result in an
// if.
Icallback Callback(Ihandle* self, const char* name)
{
    const char* fn = self ? IupGetAttribute(self, name) : nullptr;
    return fn ? IupGetFunction(fn) : nullptr;
}

// Casts the callback to a function taking exactly the argument types passed here. The compiler
// cannot check them against the real callback, so the types at the call site must match its
// signature.
template <typename... A>
int Call(Icallback cb, Ihandle* self, A... args)
{
    using F = int (*)(Ihandle*, A...);
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(cb))(self, args...);
}

// The element is alive (by the serial taken before the callback) and still has its widget.
bool StillThere(Ihandle* self, uint64_t serial, ZRWnd* widget)
{
    // The serial test has to come first: self->handle may be read only once the element is known
    // to be alive.
    return iupkrIsLiveHandleSerial(self, serial) && self->handle == widget;
}

const char* ItemText(Ihandle* self, int index)
{
    // Item texts are attributes named by their 1-based number: index 3 reads the attribute "3".
    char name[16];
    std::snprintf(name, sizeof name, "%d", index);
    return iupGetEnvLocal(self, name);
}

}  // namespace

// ---- dispatch bookkeeping ----

IupkrDispatch::IupkrDispatch() { ++s_dispatchDepth; }
IupkrDispatch::~IupkrDispatch() { --s_dispatchDepth; }

bool iupkrInDispatch() { return s_dispatchDepth > 0; }

// Takes over the widget: the next flush outside a dispatch deletes it. Queue a widget once, since
// every entry is deleted.
void iupkrDeferDelete(ZRWnd* widget)
{
    if (!s_deadWidgets)
        s_deadWidgets = new std::vector<ZRWnd*>;
    s_deadWidgets->push_back(widget);
}

void iupkrFlushDeadWidgets()
{
    if (s_dispatchDepth > 0 || !s_deadWidgets)
        return;
    // The list is emptied before the first delete, so a destructor that defers another widget
    // starts a new list and does not change the one being walked.
    std::vector<ZRWnd*> dead;
    dead.swap(*s_deadWidgets);
    delete s_deadWidgets;
    s_deadWidgets = nullptr;
    for (ZRWnd* w : dead)
        delete w;
}

size_t iupkrDeadWidgetCount() { return s_deadWidgets ? s_deadWidgets->size() : 0; }

// ---- callbacks ----

void iupkrCallEnterWindowCb(Ihandle* self)
{
    if (Icallback cb = Callback(self, "ENTERWINDOW_CB"))
        cb(self);
}

void iupkrCallLeaveWindowCb(Ihandle* self)
{
    if (Icallback cb = Callback(self, "LEAVEWINDOW_CB"))
        cb(self);
}

void iupkrCallCaretCb(Ihandle* self, ZRWnd*, int code)
{
    if (!self || self->type != MULTILINE_ || (code != 135 && code != 136))
        return;
    // Both callback numbers carry the same flag: code 136 calls with 1, 1 and code 135 with 0, 0.
    const int f = code == 136 ? 1 : 0;
    if (Icallback cb = Callback(self, "CARET_CB"))
        Call(cb, self, f, f);
}

void iupkrCallFocusCb(ZRWnd* receiver, Ihandle* self, int subcode)
{
    if (!self)
        return;
    if (subcode == kCmdFocusLost) {
        if (Icallback cb = Callback(self, "KILLFOCUS_CB"))
            Call(cb, self, 0);
        return;
    }
    if (subcode != kCmdFocusGained)
        return;
    // Taken before GETFOCUS_CB runs, because that callback may destroy the element or give it
    // another widget.
    const uint64_t serial = self->serial;
    ZRWnd* widget = static_cast<ZRWnd*>(self->handle);
    if (Icallback cb = Callback(self, "GETFOCUS_CB"))
        cb(self);
    if (!StillThere(self, serial, widget) || !widget)
        return;
    // LASTFOCUS_IUPWIN holds the element's address itself, cast to a text pointer. A reader must
    // cast it back and never treat it as a string.
    if (self->type != DIALOG_)
        if (Ihandle* dialog = IupGetDialog(self); dialog && dialog->type == DIALOG_)
            iupSetEnv(dialog, "LASTFOCUS_IUPWIN", reinterpret_cast<const char*>(self));
    if (receiver && receiver->m_parent)
        receiver->m_parent->OnCommand(widget->m_id, 169, reinterpret_cast<intptr_t>(widget), 0, 0);
}

int iupkrListNotify(Ihandle* self, ZRWnd* widget, int code, intptr_t value)
{
    if (!self || self->type != LIST_)
        return 0;
    const uint64_t serial = self->serial;
    // The low 16 bits are the 0-based row; the callbacks and VALUE count from 1.
    const int index = int(value & 0xffff);
    if (code == 145 || code == 146) {
        // A drop-down's item lost (145) or got (146) the selection: the answer is the widget's,
        // not acted on here (-3 closes nothing).
        if (Icallback cb = Callback(self, "ACTION"))
            return Call(cb, self, const_cast<char*>(ItemText(self, int(value) + 1)), int(value) + 1,
                        code == 146 ? 1 : 0);
        return 0;
    }
    if (code == 168) {
        if (Icallback cb = Callback(self, "BEGINDRAG_CB"))
            Call(cb, self, int(value) + 1);
        return 0;
    }
    if (code != 117 && code != 121)
        return 0;
    const bool control = self->firstchild || iupCheck(self, "CONTROL") == 1;
    const bool multiple = !control && iupCheck(self, "MULTIPLE") == 1;
    const char* oldText = iupGetEnvLocal(self, "KR_LISTSEL");
    const std::string oldSel = oldText ? oldText : "";
    const bool hadOld = oldText != nullptr;
    std::string newSel;
    // The driver's VALUE getter answers "1" for a list of controls whatever row is chosen, so the
    // row comes from the notification.
    if (control) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", index + 1);
        newSel = text;
    } else {
        const char* v = iupdrvGetAttribute(self, "VALUE");
        newSel = v ? v : "";
    }
    bool closed = false;
    if (Icallback cb = Callback(self, "ACTION")) {
        auto action = [&](int i, int state) {
            const int r = Call(cb, self, const_cast<char*>(ItemText(self, i)), i, state);
            if (r == IUP_CLOSE) {
                closed = true;
                iupkrCloseDialogOfWindow(widget);
            }
            return r;
        };
        // Example: KR_LISTSEL "2" and VALUE "5". Code 117 reports item 2 with state 0, then item 5
        // with state 1; code 121 reports just item 5, with state 2. A number below 1 means no item
        // and is not reported.
        if (!multiple) {
            const int oldIndex = hadOld ? std::atoi(oldSel.c_str()) : 0;
            const int newIndex = std::atoi(newSel.c_str());
            int r = 0;
            if (code == 117 && oldIndex >= 1)
                r = action(oldIndex, 0);
            if (r != IUP_CLOSE && StillThere(self, serial, widget) && newIndex >= 1)
                action(newIndex, code == 117 ? 1 : 2);
        } else {
            // Compares the marks one by one: from "+--" to "+-+" just item 3 is reported, with
            // state 1. Without a stored selection, the '+' items are reported.
            for (size_t i = 0; i < newSel.size() && !closed; ++i) {
                const char was = hadOld && i < oldSel.size() ? oldSel[i] : '-';
                const char now = newSel[i];
                if (hadOld && was == now)
                    continue;
                if (!hadOld && now != '+')
                    continue;
                action(int(i) + 1, now == '+' ? 1 : 0);
                if (!StillThere(self, serial, widget))
                    return 0;
            }
        }
    }
    // Storing the selection needs a living element but not its widget, so this test is weaker than
    // StillThere.
    if (!iupkrIsLiveHandleSerial(self, serial))
        return 0;
    iupSetEnv(self, "KR_LISTSEL", nullptr);
    iupStoreEnv(self, "KR_LISTSEL", newSel.c_str());
    return 0;
}

void iupkrToggleNotify(Ihandle* self, ZRWnd* widget, int code, intptr_t)
{
    if (!self)
        return;
    if (code == 130 || code == 176) {
        if (Icallback cb = Callback(self, "BEGINDRAG_CB"))
            cb(self);
        return;
    }
    if (code != 128)
        return;
    const uint64_t serial = self->serial;
    if (self->type == BUTTON_) {
        if (Icallback cb = Callback(self, "ACTION"))
            if (cb(self) == IUP_CLOSE)
                iupkrCloseDialogOfWindow(widget);
        return;
    }
    if (self->type != TOGGLE_)
        return;
    const int state = static_cast<ZRButton*>(widget)->GetState();
    Ihandle* radio = iupGetRadio(self);
    if (!radio) {
        if (Icallback cb = Callback(self, "ACTION"))
            if (Call(cb, self, state) == IUP_CLOSE)
                iupkrCloseDialogOfWindow(widget);
        return;
    }
    // A radio's toggle going off is not reported here; the toggle that goes on reports for both.
    if (!state)
        return;
    const uint64_t radioSerial = radio->serial;
    // The previous toggle is kept as an address and may have been destroyed since, so it is
    // checked for life before its fields are read.
    auto* last = reinterpret_cast<Ihandle*>(iupGetEnvLocal(radio, "WIN_LASTTOGGLE"));
    if (last && last != self && iupkrIsLiveHandle(last) && last->handle) {
        static_cast<ZRButton*>(last->handle)->SetState(0);
        if (Icallback cb = Callback(last, "ACTION"))
            if (Call(cb, last, 0) == IUP_CLOSE && StillThere(self, serial, widget))
                iupkrCloseDialogOfWindow(widget);
        if (!StillThere(self, serial, widget))
            return;
    }
    // Recorded before this toggle's own ACTION, so a callback that switches the radio again finds
    // the right previous toggle.
    if (iupkrIsLiveHandleSerial(radio, radioSerial))
        iupSetEnv(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(self));
    if (Icallback cb = Callback(self, "ACTION"))
        if (Call(cb, self, state) == IUP_CLOSE && StillThere(self, serial, widget))
            iupkrCloseDialogOfWindow(widget);
}

// Answers 0 when no button action took the key or it returned IUP_CONTINUE, -1 for IUP_IGNORE and
// 1 otherwise.
int iupkrCallDefaultButton(ZRWnd* dialog, const char* name)
{
    Ihandle* element = iupkrElementFromWindow(dialog);
    if (!element)
        return 0;
    const char* target = IupGetAttribute(element, name);
    Ihandle* button = target ? IupGetHandle(target) : nullptr;
    if (!button || button->type != BUTTON_)
        return 0;
    Icallback cb = Callback(button, "ACTION");
    if (!cb)
        return 0;
    const int r = cb(button);
    if (r == IUP_CONTINUE)
        return 0;
    if (r == IUP_IGNORE)
        return -1;
    if (r == IUP_CLOSE) {
        // The action may have destroyed the dialog; close only what is still there.
        if (iupkrElementFromWindow(dialog) == element)
            iupkrCloseDialogOfWindow(dialog);
    }
    return 1;
}
