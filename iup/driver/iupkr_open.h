// The toolkit's life cycle and the calls the driver answers by itself: open and close, the
// default font size, the event-loop entry points (the game's frame loop drives the interface,
// so they return at once), image files and the font-name mapping.
#pragma once

#include "iup/core/iup.h"

int IupOpen();
void IupClose();
void IupSetDefaultFontSize(float size);
float iupkrGetDefaultFontSize();
int IupMainLoop();
int IupLoopStep();
void IupFlush();
int IupHelp(const char* url);
char* IupMapFont(const char* font);
char* IupUnMapFont(const char* font);
Ihandle* IupLoadImage(const char* filename);
int IupSaveImage(Ihandle* image, const char* filename, const char* format);
// The message box: a modal dialog of the message's lines and an "Ok" button, centred.
void IupMessage(const char* title, const char* message);
// IupMessage of a printf-formatted text (up to 32,766 characters).
void iupLedErrorMessage(const char* title, const char* format, ...);
// The dialog IupMessage shows, laid out and not shown (the caller destroys it).
Ihandle* iupkrMessageDialog(const char* title, const char* message);
Ihandle* IupTimer();
Ihandle* iupdrvCreateFileDlg();
// Called with the Lua state and a theme file name after the bindings are open. It reads
// nothing: the theme is the built-in one, with the sample's images under images/.
struct lua_State;
void iupkrLoadTheme(lua_State* L, const char* filename);

// The copyright notice the toolkit reports as its COPYRIGHT global.
extern const char* const IUPKR_COPYRIGHT;
