/*
 * Converts option rows to and from Lua tables, shifting between the 0-based selection kept in the
 * rows and the 1-based choice scripts use. Both overloads of each function share one row helper,
 * so the game's and the renderer's lists behave alike.
 */
#include "client/data/optionlists.h"

#include <cmath>

#include "input/ginput.h"
#include "zr/supervisor/core/zrgl.h"

namespace {

// Expects the outer array on top of the stack and leaves it there, with the finished row stored at
// index + 1.
void PushRow(lua_State* L, int index, const char* label, const char* const* choices, int selected)
{
    lua_newtable(L);
    lua_pushstring(L, label ? label : "");
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, selected + 1);
    lua_setfield(L, -2, "value");
    for (int c = 0; choices && choices[c]; c++) {
        lua_pushstring(L, choices[c]);
        lua_rawseti(L, -2, c + 1);
    }
    lua_rawseti(L, -2, index + 1);
}

// The choice array ends with a null pointer; a null array counts as no choices.
int ChoiceCount(const char* const* choices)
{
    int n = 0;
    while (choices && choices[n]) n++;
    return n;
}

// Element index + 1 of the array at stack index 1 (a 1-based choice) into selected (see the
// header).
void ReadRow(lua_State* L, int index, const char* const* choices, int32_t& selected)
{
    if (!lua_istable(L, 1)) return;
    lua_rawgeti(L, 1, index + 1);
    // Numeric strings pass this test too, as Lua converts them.
    if (lua_isnumber(L, -1)) {
        const double v = std::floor(lua_tonumber(L, -1));
        const int n = ChoiceCount(choices);
        // A row without choices holds a number (the frame-rate cap, 0 for none): 0 or more.
        const double low = n > 0 ? 1.0 : 0.0;
        const double high = n > 0 ? double(n) : 2147483647.0;
        // Clamping before the cast keeps the value within int32_t, and NaN is skipped because it
        // would slip through both comparisons. With three choices, 7.9 is floored to 7, clamped to
        // 3 and stored as 2.
        if (!std::isnan(v)) selected = int32_t((v < low ? low : v > high ? high : v) - 1);
    }
    lua_pop(L, 1);
}

}  // namespace

int PushOptionList(lua_State* L, const OptionTable& table)
{
    // One table is left on the stack however many rows it has, so the returned row count is not a
    // count of Lua results.
    lua_createtable(L, table.count, 0);
    for (int i = 0; i < table.count; i++) PushRow(L, i, table.rows[i].label, table.rows[i].choices, table.rows[i].value);
    return table.count;
}

int PushOptionList(lua_State* L, const DLLoptions& options)
{
    lua_createtable(L, options.numoptions, 0);
    for (int i = 0; i < options.numoptions; i++)
        PushRow(L, i, options.options[i].name, options.options[i].choices, options.options[i].selected);
    return options.numoptions;
}

void ReadOptionList(lua_State* L, OptionTable& table)
{
    for (int i = 0; i < table.count; i++) {
        // Starts from the present value, so writing it back changes nothing when ReadRow finds no
        // number.
        int32_t v = table.rows[i].value;
        ReadRow(L, i, table.rows[i].choices, v);
        table.rows[i].value = v;
    }
}

void ReadOptionList(lua_State* L, DLLoptions& options)
{
    for (int i = 0; i < options.numoptions; i++) ReadRow(L, i, options.options[i].choices, options.options[i].selected);
}
