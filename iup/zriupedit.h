// The toolkit's text entry and list of controls: engine widgets whose events the toolkit turns
// into callbacks.
#pragma once

#include "zr/zriface/zredit.h"
#include "zr/zriface/zrlistbox.h"

class ZRiupEdit : public ZREdit {
public:
    ZRiupEdit(const char* caption, CmdTarget* owner, ZRWnd* parent);

    // A protected entry keeps its text from the player's edits.
    bool m_protected = false;
};

// A list box whose rows are the child dialogs of a list element.
class ZRiupList : public ZRListBox {
public:
    ZRiupList(CmdTarget* owner, ZRWnd* parent);
};

// The construction entries the mapping uses for texts, multilines and lists of controls.
ZRiupEdit* iupkrCreateEditWidget(const char* caption, CmdTarget* owner, ZRWnd* parent);
ZRiupList* iupkrCreateListWidget(CmdTarget* owner, ZRWnd* parent);
