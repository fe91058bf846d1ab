// The predefined modal dialogs. Each call builds its dialog, shows it modally (the game's
// frame loop runs inside the call), reads the answer and destroys the dialog.
#pragma once

#include <chrono>
#include <cstddef>

#include "iup/core/iup.h"

// Single choice (type 1): the 0-based index of the chosen item, -1 on Cancel. Multiple choice
// (type 2): "STATUS", with marks[0 .. size-1] replaced by the live selection.
int IupListDialog(int type, const char* title, int size, char** items, int initial, int columns, int lines,
                  int* marks);
// The number of the button pressed (1 to 3), 0 when the dialog closed otherwise or without b1.
int IupAlarm(const char* title, const char* message, const char* b1, const char* b2, const char* b3);
// A form of count labelled fields: "STATUS" (1, -1 or 0), -2 when the fields cannot be
// allocated. Every values[i] is replaced by a new heap copy of its field's text (the caller
// frees them); the texts given are only read.
int iupDataEntry(int count, const int* maxlen, const int* columns, const char* title, const char** labels,
                 char** values);
// The text editor: "STATUS"; on 1 the edited text is copied into text (size bytes, cut to fit).
int IupGetText(const char* title, char* text, size_t size);
// The file chooser on the path's directory and filter: its "STATUS", -3 for a null path, -2
// when no chooser can be made (no class answers "filedlg" here). The chosen file is copied
// into path (size bytes, cut to fit).
int IupGetFile(char* path, size_t size);

// Two selections of the same list item at most this far apart close a single-choice list.
extern const std::chrono::milliseconds iupDoubleSelectionTime;
// Forgets the last list selection.
void iupListDialogForget();
