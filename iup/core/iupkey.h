// The key-name table ("K_exclam" ... "K_mF12") and its look-ups.
#pragma once

// Calls func(name, code, data) for every row of the table, in table order.
void IupKeyForEach(void (*func)(const char* name, int code, void* data), void* data);
// The number of rows.
int iupKeyCount();
// The name of the first row with the code; for a code in no row a one-character text of the
// code (one shared buffer, overwritten by the next such call).
const char* iupKeyCodeToName(int code);
// The code of the row with exactly that name; for any other name its first character.
int iupKeyNameToCode(const char* name);
