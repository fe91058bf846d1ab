// What the toolkit needs of the program that hosts it, installed in one step by the game and
// by the toolkit's test host alike: the nested frame loop of modal popups, the pointer's
// position for placing dialogs, and the head-mouse switch of the dialogs' focus; the immediate-
// mode drawing of the calibration bars, the modifier keys of the navigation map's clicks and
// the game's cursor widget that drag and drop reads and switches.
#pragma once

#include <cstdint>

struct IupkrPrimitives;
class GMouse;

struct ToolkitHostHooks {
    void (*frameLoop)() = nullptr;                  // runs frames until the modal exit
    void (*pointer)(float* x, float* y) = nullptr;  // the pointer in UI pixels
    int (*headMouseMode)() = nullptr;               // non-zero: the window under the pointer takes the focus
    const IupkrPrimitives* primitives = nullptr;    // flat triangles, boxes and lines
    uint32_t (*modifierKeys)() = nullptr;           // the modifier keys as button-status flags
    GMouse* (*cursor)() = nullptr;                  // the game's cursor widget, or null
};

// Installs all of them (null entries clear theirs).
void InstallToolkitHostHooks(const ToolkitHostHooks& hooks);

// The modifier keys of the game's input (shift, control ... as button-status flags) that the
// click callbacks of the navigation map and the matrix report; 0 while no query is installed.
void iupkrSetModifierQuery(uint32_t (*query)());
bool iupkrModifierQueryInstalled();
uint32_t iupkrModifierKeys();

// The game's cursor widget (its position and cursor images) for drag and drop; null while no
// query is installed or the game has none.
void iupkrSetCursorQuery(GMouse* (*query)());
bool iupkrCursorQueryInstalled();
GMouse* iupkrCursorWidget();
