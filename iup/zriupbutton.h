// The toolkit's push button: an engine button whose events the toolkit turns into callbacks.
#pragma once

#include "zr/zriface/zrbutton.h"

class ZRiupButton : public ZRButton {
public:
    ZRiupButton(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage);
};

// The construction entry the mapping uses for buttons.
ZRiupButton* iupkrCreateButtonWidget(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage);
