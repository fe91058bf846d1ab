// The dialog manager's lists: the dialogs, back to front, and the overlay windows drawn on
// top of them. Created once at start-up before any dialog is listed and freed once at
// shutdown; freeing releases the lists, not the windows in them.
//
// So far the lists exist; listing, drawing and the input routing come with the widgets' own
// work.
#pragma once

#include <vector>

class ZRWnd;

struct DialogLists {
    std::vector<ZRWnd*> dialogs;   // back to front
    std::vector<ZRWnd*> overlays;  // drawn after every dialog
};

// Creates both lists, empty (nothing when they exist).
void InitDialogLists();
// Frees both lists (not the windows in them) and clears the pointer.
void FreeDialogLists();
// The process-wide lists (null before InitDialogLists and after FreeDialogLists).
extern DialogLists* g_dialogLists;
