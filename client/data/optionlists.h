// Option lists in the scripts' form: an array with one table per row, each holding the row's
// label as `name`, the chosen choice (1-based) as `value` and the choice labels at 1..n.
// The game's own tables (OptionTable) and the renderer's (DLLoptions) have the same shape.
#pragma once

#include <lua.hpp>

struct OptionTable;
struct DLLoptions;

// Pushes the list; answers the row count.
int PushOptionList(lua_State* L, const OptionTable& table);
int PushOptionList(lua_State* L, const DLLoptions& options);

// Reads the array of numbers at stack index 1 back into the rows: element i - 1 becomes row
// i's choice, clamped into the row's choices; a row without choices takes any value of 0 or
// more (its value is a number itself, the frame-rate cap with 0 for none). A missing or non-numeric element leaves its row as it was.
void ReadOptionList(lua_State* L, OptionTable& table);
void ReadOptionList(lua_State* L, DLLoptions& options);
