// The "modelview" control class: one 3D model inside a dialog (ship and item previews), the
// engine's single-object view under the toolkit. The element's "DATA" holds the link record.
#pragma once

#include "iup/core/iup.h"
#include "zr/zriface/zr3dview.h"

class ZRiupModelView;

// The element and its widget, stored on the element as "DATA".
struct IupkrModelviewLink {
    Ihandle* self = nullptr;
    ZRiupModelView* widget = nullptr;
};

class ZRiupModelView : public ZRSingleObjectView {
public:
    explicit ZRiupModelView(IupkrModelviewLink* link) : ZRSingleObjectView(nullptr, nullptr), m_link(link) {}
    ~ZRiupModelView() override;

    IupkrModelviewLink* m_link;  // not owned
};

void IupModelviewOpen();
Ihandle* IupModelview();
// The view of a "modelview" element, or null.
ZRiupModelView* iupkrModelviewOf(Ihandle* self);
