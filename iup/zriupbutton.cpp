/*
 * Passes every argument straight to the engine button and returns a heap object that the caller
 * receives.
 */
#include "iup/zriupbutton.h"

ZRiupButton::ZRiupButton(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage)
    : ZRButton(title, owner, parent, frameImage)
{
}

ZRiupButton* iupkrCreateButtonWidget(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage)
{
    return new ZRiupButton(title, owner, parent, frameImage);
}
