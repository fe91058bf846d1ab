// What the toolkit needs of the program that hosts it, installed in one step by the game and
// by the toolkit's test host alike: the nested frame loop of modal popups, the pointer's
// position for placing dialogs, and the head-mouse switch of the dialogs' focus.
#pragma once

struct ToolkitHostHooks {
    void (*frameLoop)() = nullptr;                  // runs frames until the modal exit
    void (*pointer)(float* x, float* y) = nullptr;  // the pointer in UI pixels
    int (*headMouseMode)() = nullptr;               // non-zero: the window under the pointer takes the focus
};

// Installs all three (null entries clear theirs).
void InstallToolkitHostHooks(const ToolkitHostHooks& hooks);
