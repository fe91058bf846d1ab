/*
 * A push button that offers each key press to the element's K_ANY first and leaves the key to the
 * engine button only when iupkrKeyAnyFirst answers false.
 */
#include "iup/driver/zriupbutton.h"

#include "iup/driver/zriuplist.h"

ZRiupButton::ZRiupButton(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage)
    : ZRButton(title, owner, parent, frameImage)
{
}

int ZRiupButton::OnKey(int key, int down, unsigned modifiers)
{
    int result = 0;
    if (iupkrKeyAnyFirst(this, key, down, &result))
        return result;
    return ZRButton::OnKey(key, down, modifiers);
}

ZRiupButton* iupkrCreateButtonWidget(const char* title, CmdTarget* owner, ZRWnd* parent, const char* frameImage)
{
    return new ZRiupButton(title, owner, parent, frameImage);
}
