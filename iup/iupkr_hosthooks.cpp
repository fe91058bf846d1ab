#include "iup/iupkr_hosthooks.h"

#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/dialoglists.h"

void InstallToolkitHostHooks(const ToolkitHostHooks& hooks)
{
    SetNestedFrameLoop(hooks.frameLoop);
    SetUIPointerQuery(hooks.pointer);
    SetDialogHeadMouseQuery(hooks.headMouseMode);
}
