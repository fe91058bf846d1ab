// The UI screen of the toolkit's driver: the size the dialogs are laid out in.
#pragma once

// The UI width (800 in VR mode, else the window's), a third of it on a three-screen span.
int iupkrGetScreenWidth();
// The UI height (500 in VR mode, else the window's).
int iupkrGetScreenHeight();

// The default character size in pixels (10 by 16 until the toolkit opens and whenever the
// default font size changes); the character height is also a dialog title bar's height.
extern float g_iupkrCharWidth;
extern float g_iupkrCharHeight;
// The scroll-bar thickness of list boxes and canvases (16 until the toolkit opens).
extern float g_iupkrScrollBarWidth;
