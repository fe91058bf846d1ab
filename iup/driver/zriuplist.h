// The toolkit's plain list ("list" elements with child elements or CONTROL): an engine list
// box whose key presses go to the element's K_ANY callback first.
#pragma once

#include "zr/zriface/zrlistbox.h"

class ZRiupList : public ZRListBox {
public:
    ZRiupList(CmdTarget* owner, ZRWnd* parent);

    int OnKey(int key, int down, unsigned modifiers) override;
};

// The construction entry the mapping uses for plain lists.
ZRiupList* iupkrCreateListWidget(CmdTarget* owner, ZRWnd* parent);

// The K_ANY rule of lists and buttons: on a press, an element with K_ANY hears the key; any
// answer but IUP_CONTINUE ends the handling (IUP_IGNORE as 0, not handled, so the key goes
// on to the game). Answers 1 with *result set when the callback took the key.
bool iupkrKeyAnyFirst(ZRWnd* widget, int key, int down, int* result);
