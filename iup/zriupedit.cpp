/*
 * Forwards construction to the engine's edit and list box, and wraps both in functions that return
 * a new heap object.
 */
#include "iup/zriupedit.h"

ZRiupEdit::ZRiupEdit(const char* caption, CmdTarget* owner, ZRWnd* parent) : ZREdit(caption, owner, parent) {}

ZRiupList::ZRiupList(CmdTarget* owner, ZRWnd* parent) : ZRListBox(owner, parent) {}

ZRiupEdit* iupkrCreateEditWidget(const char* caption, CmdTarget* owner, ZRWnd* parent)
{
    return new ZRiupEdit(caption, owner, parent);
}

ZRiupList* iupkrCreateListWidget(CmdTarget* owner, ZRWnd* parent) { return new ZRiupList(owner, parent); }
