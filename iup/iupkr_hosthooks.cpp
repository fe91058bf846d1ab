/*
 * Passes the host's function pointers on to the setters of the modules that call them, keeping no
 * copy of the struct.
 */
#include "iup/iupkr_hosthooks.h"

#include "iup/iupjoystick.h"
#include "iup/iupnavmap.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/dialoglists.h"

void InstallToolkitHostHooks(const ToolkitHostHooks& hooks)
{
    SetNestedFrameLoop(hooks.frameLoop);
    SetUIPointerQuery(hooks.pointer);
    SetDialogHeadMouseQuery(hooks.headMouseMode);
    iupkrSetPrimitives(hooks.primitives);
    iupkrSetModifierQuery(hooks.modifierKeys);
}
