// The UI screen of the toolkit's driver: the size the dialogs are laid out in.
#pragma once

// 800 by 500 in VR mode, else the window's width and height (0 without a renderer).
int iupkrGetScreenWidth();
int iupkrGetScreenHeight();
