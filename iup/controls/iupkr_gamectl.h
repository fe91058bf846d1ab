// What the game's control classes (progress bar, joystick calibrator) share: their widget
// joins the parent element's widget at MAP and leaves at DESTROY, and the natural and current
// size and position methods follow one pattern.
#pragma once

#include "iup/core/iup.h"

class ZRWnd;

// Appends the widget to the parent element's widget, makes that widget's command target its
// owner, and records and registers it as the element's widget.
void iupkrGameCtlMap(Ihandle* self, Ihandle* parent, ZRWnd* widget);
// Releases the capture and the focus when the widget holds them.
void iupkrGameCtlLetGo(ZRWnd* widget);
// Releases what the widget holds (capture, focus), unregisters it and deletes it (after the
// event in progress, when one runs); the element keeps no widget.
void iupkrGameCtlDestroyWidget(Ihandle* self, ZRWnd* widget);
// The user size with each side at most `below` replaced by `size`; answers 1 when the width
// took it plus 2 when the height did.
int iupkrGameCtlNaturalSize(Ihandle* self, int below, int size);
// Moves the element's widget to (x, y) plus its parent widget's origin and sizes it to the
// current size; stores x and y.
void iupkrGameCtlPosition(Ihandle* self, int x, int y);
int iupkrGameCtlCurrentSize(Ihandle* self, int w, int h);

// Registers a class without a creation format with these methods (nothing when it exists).
void iupkrGameCtlClass(const char* name, const IclassMethods& methods);
