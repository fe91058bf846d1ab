// What the container, tree and matrix controls share.
#include <string>

#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "zr/zriface/zrwnd.h"

void iupkrMapBorderless(Ihandle* self, Ihandle* parent)
{
    const char* border = iupGetEnvLocal(self, "BORDER");
    const std::string saved = border ? border : "";
    iupSetEnv(self, "BORDER", "NO");
    iupCpiDefaultMap(self, parent);
    if (border)
        iupStoreEnv(self, "BORDER", saved.c_str());
    else
        iupSetEnv(self, "BORDER", nullptr);
}

void iupkrDeleteControlWidget(ZRWnd* widget)
{
    if (!widget)
        return;
    if (widget->m_parent)
        widget->m_parent->RemoveChild(widget);
    // A widget whose own event runs this goes once the event is over.
    if (iupkrInDispatch())
        iupkrDeferDelete(widget);
    else
        delete widget;
}
