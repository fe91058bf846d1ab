#include "iup/driver/zriupedit.h"

#include <string>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"

namespace {

using EditAction = int (*)(Ihandle*, int, char*);

// The toolkit keys that edit the text and so go to ACTION first.
bool IsEditingKey(int key, bool multiline)
{
    switch (key) {
    case 8:       // K_BS
    case 0xF01:   // K_HOME
    case 0xF04:   // K_END
    case 0xF06:   // K_DEL
    case 0xF0B:   // K_PGUP
    case 0xF0C:   // K_PGDN
    case 0xF1C:   // K_LEFT
    case 0xF1D:   // K_RIGHT
    case 0xF1E:   // K_UP
    case 0xF1F:   // K_DOWN
        return true;
    default:
        break;
    }
    if (key >= 0x1F13 && key <= 0x1F16)  // the hat directions
        return true;
    return !multiline && (key == 0x1F17 || key == 0x1F60);
}

EditAction ActionOf(Ihandle* e)
{
    if (!e)
        return nullptr;
    return reinterpret_cast<EditAction>(reinterpret_cast<void (*)()>(IupGetFunction(IupGetAttribute(e, "ACTION"))));
}

// The element still stands behind this widget: it lives (by serial) and still has it.
bool StillOurs(Ihandle* e, uint64_t serial, const ZRWnd* widget)
{
    return iupkrIsLiveHandleSerial(e, serial) && e->handle == widget;
}

}  // namespace

ZRiupEdit::ZRiupEdit(const char* caption, CmdTarget* owner, ZRWnd* parent) : ZREdit(caption, owner, parent)
{
    m_iuppassword = 0;
}

ZRiupEdit::~ZRiupEdit() = default;

int ZRiupEdit::GetAttr(int id, ZRAttrValue* value)
{
    return ZREdit::GetAttr(id, value);
}

// Runs ACTION with the text after an edit; -3 closes the dialog, -1 puts the copied text back,
// both only while the element and this widget live (the callback may have destroyed either).
// Answers whether this widget is still there.
static bool AfterEdit(ZRiupEdit* self, Ihandle* e, EditAction action, int code, const std::string& before)
{
    const uint64_t serial = e->serial;
    std::string after = self->m_iuppassword ? std::string("...") : std::string(self->GetBuffer());
    const int answer = action(e, code, after.data());
    if (!StillOurs(e, serial, self))
        return false;
    if (answer == IUP_CLOSE) {
        iupkrCloseDialogOfWindow(self);
        return StillOurs(e, serial, self);
    }
    if (answer == IUP_IGNORE)
        self->SetText(before.c_str());
    return true;
}

int ZRiupEdit::OnKey(int key, int down, unsigned modifiers)
{
    Ihandle* e = iupkrElementFromWindow(this);
    if (!e)
        return ZREdit::OnKey(key, down, modifiers);
    EditAction action = ActionOf(e);
    if (action && down && IsEditingKey(key, m_multiline != 0)) {
        const std::string before(GetBuffer());
        const int result = ZREdit::OnKey(key, down, modifiers);
        AfterEdit(this, e, action, key, before);
        return result;
    }
    // The engine's edit reports Escape (149) from its key; with ACTION the Escape character
    // that follows decides instead (see OnChar), so ACTION can swallow it.
    if (action && down && key == 27)
        return 1;
    if (action && !down && (m_flags & 0x20000000)) {
        action(e, key, nullptr);
        return 1;
    }
    if (!m_multiline && !(m_flags & ZRWND_DISABLED) && down && !action && (key == 0x1F60 || key == 0x1F17)) {
        const uint64_t serial = e->serial;
        int answer = 0;
        const int args[1] = {key};
        if (iupdrvCallScriptHook(e, "editclickhandler", 1, args, &answer) && answer == IUP_DEFAULT)
            return IUP_DEFAULT;
        if (!StillOurs(e, serial, this))
            return 1;
    }
    return ZREdit::OnKey(key, down, modifiers);
}

void ZRiupEdit::OnChar(unsigned char ch, unsigned modifiers)
{
    Ihandle* e = iupkrElementFromWindow(this);
    if (!e) {
        ZREdit::OnChar(ch & 0xff, modifiers);
        return;
    }
    EditAction action = ActionOf(e);
    if (!action || m_iuppassword) {
        ZREdit::OnChar(ch, modifiers);
        return;
    }
    if (ch != 27) {
        const std::string before(GetBuffer());
        ZREdit::OnChar(ch, modifiers);
        AfterEdit(this, e, action, ch, before);
        return;
    }
    // Escape: ACTION hears it before the edit reports it to the dialog.
    const uint64_t serial = e->serial;
    std::string text(GetBuffer());
    const int answer = action(e, 27, text.data());
    if (!StillOurs(e, serial, this) || answer == IUP_IGNORE)
        return;
    if (answer == IUP_CLOSE) {
        iupkrCloseDialogOfWindow(this);
        return;
    }
    // Passed on: the edit's own Escape, reported to the owner as from its key.
    ZREdit::OnChar(ch, modifiers);
    if (m_owner)
        m_owner->OnCommand(m_id, 149, 0, 0, 0);
}

int ZRiupEdit::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    Ihandle* e = iupkrElementFromWindow(this);
    if (flags & 0x800000) {
        if (!e)
            return ZREdit::OnMouseButton(flags, modifiers, x, y);
        int answer = 0;
        if (iupdrvCallScriptHook(e, "dblclickhandler", 0, nullptr, &answer))
            return answer;
        return 1;  // swallowed: no caret placement for a double click
    }
    if (e && (flags & 9) == 8 && !(m_flags & ZRWND_DISABLED) && HitTest(x, y)) {
        const uint64_t serial = e->serial;
        int answer = 0;
        const int args[1] = {int(8 | (flags & 0x10000000))};
        if (iupdrvCallScriptHook(e, "editclickhandler", 1, args, &answer) && answer == IUP_DEFAULT)
            return IUP_DEFAULT;
        if (!StillOurs(e, serial, this))
            return 1;
    }
    return ZREdit::OnMouseButton(flags, modifiers, x, y);
}

ZRiupEdit* iupkrCreateEditWidget(const char* caption, CmdTarget* owner, ZRWnd* parent)
{
    return new ZRiupEdit(caption, owner, parent);
}
