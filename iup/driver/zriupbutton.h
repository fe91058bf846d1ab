// The toolkit's push button: an engine button whose events the toolkit turns into callbacks.
#pragma once

#include "zr/zriface/zrbutton.h"

class ZRiupButton : public ZRButton {
public:
    ZRiupButton(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage);

    // A press goes to the element's K_ANY first (see iupkrKeyAnyFirst).
    int OnKey(int key, int down, unsigned modifiers) override;
};

// The construction entry the mapping uses for buttons.
ZRiupButton* iupkrCreateButtonWidget(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage);
