// The predefined dialogs, the LED loader and the key names for scripts.
#include "iup/iuplua5/iuplua_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/dialogs/idlglist.h"
#include "iup/core/ilex.h"
#include "iup/core/iupkey.h"
#include "iup/iuplua5/iuplua.h"

namespace {

// The conversion of one data-entry field: the format text of a single conversion, its letter
// and its length modifier (0 for none).
struct Conversion {
    std::string spec;
    char letter = 0;
    char modifier = 0;
};

// strchr also matches the closing zero of the set, so c must not be 0; a format built from a C
// string holds no such character.
bool IsIntLetter(char c) { return std::strchr("Xdioux", c) != nullptr; }
bool IsFloatLetter(char c) { return std::strchr("EGefg", c) != nullptr; }

// A field's conversion text (from its "%" to the line end, at most 31 characters) read as one
// conversion: flags, width and precision, an optional modifier and the letter. Texts that
// hold anything else are refused, so a script's format can never make the formatting read
// more than the one value it is given.
bool ParseConversion(const std::string& text, Conversion* out)
{
    // Traced on "%5.2lf": the letter is f, the modifier l, and the loop checks 5.2. With "%d %s"
    // the letter is s and the loop meets d, so the text is refused; %lld fails the same way at its
    // first l, and a * for the width is not in the accepted set.
    const std::string spec = text.substr(0, 31);
    if (spec.size() < 2 || spec[0] != '%')
        return false;
    const char letter = spec.back();
    const char modifier = spec[spec.size() - 2];
    size_t end = spec.size() - 1;
    if (modifier == 'h' || modifier == 'l' || modifier == 'L')
        --end;
    for (size_t i = 1; i < end; ++i)
        if (!std::strchr("-+ #0123456789.", spec[i]))
            return false;
    // Only pairings that FormatInitial has a matching argument type for get through, since
    // snprintf with a wrong type is undefined: no modifier for s, no L for integers, no h for
    // floats.
    if (letter == 's') {
        if (end != spec.size() - 1)
            return false;
    } else if (IsIntLetter(letter)) {
        if (modifier == 'L')
            return false;
    } else if (IsFloatLetter(letter)) {
        if (modifier == 'h')
            return false;
    } else {
        return false;
    }
    out->spec = spec;
    out->letter = letter;
    // The character before the letter may be a digit or the % itself, as in %10d or %d; those
    // count as no modifier.
    out->modifier = (modifier == 'h' || modifier == 'l' || modifier == 'L') ? modifier : 0;
    return true;
}

// The initial text of a field: the argument formatted with the field's conversion, at most
// maxlen characters.
std::string FormatInitial(lua_State* L, int index, const Conversion& c, int maxlen)
{
    // One byte more than maxlen for the closing zero; snprintf cuts the rest, so 12345 with %d and
    // maxlen 3 gives 123.
    std::vector<char> buffer(size_t(maxlen > 0 ? maxlen : 0) + 1, 0);
    const char* spec = c.spec.c_str();
    // A missing or non-numeric argument reads as 0.
    const double number = lua_tonumber(L, index);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (IsIntLetter(c.letter)) {
        if (c.modifier == 'l')
            std::snprintf(buffer.data(), buffer.size(), spec, static_cast<long>(number));
        else if (c.modifier == 'h')
            std::snprintf(buffer.data(), buffer.size(), spec, static_cast<int>(static_cast<short>(number)));
        else
            std::snprintf(buffer.data(), buffer.size(), spec, static_cast<int>(static_cast<long long>(number)));
    } else if (IsFloatLetter(c.letter)) {
        // Without a modifier the number is rounded to float first, just as PushField reads such a
        // field into a float: 0.1 with %.10f shows 0.1000000015.
        if (c.modifier == 'l')
            std::snprintf(buffer.data(), buffer.size(), spec, number);
        else if (c.modifier == 'L')
            std::snprintf(buffer.data(), buffer.size(), spec, static_cast<long double>(number));
        else
            std::snprintf(buffer.data(), buffer.size(), spec, static_cast<double>(static_cast<float>(number)));
    } else {
        const char* s = lua_tostring(L, index);
        std::snprintf(buffer.data(), buffer.size(), spec, s ? s : "");
    }
#pragma GCC diagnostic pop
    return buffer.data();
}

// Pushes a field's text read back by its conversion; false when nothing was pushed.
bool PushField(lua_State* L, const Conversion& c, const char* text)
{
    if (c.letter == 's') {
        lua_pushstring(L, text);
        return true;
    }
    if (IsFloatLetter(c.letter)) {
        if (c.modifier == 'l' || c.modifier == 'L') {
            // sscanf leaves the variable alone when the text starts with no number, so the field
            // then yields 0.
            double d = 0;
            std::sscanf(text, "%lg", &d);
            lua_pushnumber(L, d);
        } else {
            float f = 0;
            std::sscanf(text, "%g", &f);
            lua_pushnumber(L, f);
        }
        return true;
    }
    // Letters other than d and u are read with %i, where the prefix sets the base: 0x1F gives 31
    // and 010 gives 8. With d and u the text is read in base ten, so 010 gives 10.
    const bool anyBase = c.letter != 'd' && c.letter != 'u';
    if (c.modifier == 'h') {
        short v = 0;
        std::sscanf(text, anyBase ? "%hi" : "%hd", &v);
        lua_pushnumber(L, v);
    } else if (c.modifier == 'l') {
        long v = 0;
        std::sscanf(text, anyBase ? "%li" : "%ld", &v);
        lua_pushnumber(L, double(v));
    } else {
        int v = 0;
        std::sscanf(text, anyBase ? "%i" : "%d", &v);
        lua_pushnumber(L, v);
    }
    return true;
}

struct Field {
    std::string label;
    int maxlen = 0;
    int width = 0;
    Conversion conversion;
};

// The fields of a format's lines after the title; false when a line cannot be read.
bool ParseFields(const std::string& format, std::string* title, std::vector<Field>* fields)
{
    // Traced on "Login\nName:%20.10%s\n": the title is Login, the label Name:, maxlen 20, width 10
    // and the conversion %s. The last line needs its newline too, or it is not read.
    size_t nl = format.find('\n');
    if (nl == std::string::npos)
        return false;
    *title = format.substr(0, nl);
    size_t start = nl + 1;
    for (nl = format.find('\n', start); nl != std::string::npos; nl = format.find('\n', start)) {
        const std::string line = format.substr(start, nl - start);
        start = nl + 1;
        Field f;
        const size_t percent = line.find('%');
        if (percent == std::string::npos)
            return false;
        f.label = line.substr(0, percent);
        if (std::sscanf(line.c_str() + percent + 1, "%d.%d", &f.maxlen, &f.width) != 2)
            return false;
        const size_t spec = line.find('%', percent + 1);
        if (spec == std::string::npos || !ParseConversion(line.substr(spec), &f.conversion))
            return false;
        if (f.maxlen < 0)
            f.maxlen = 0;
        fields->push_back(f);
    }
    return !fields->empty();
}

void SetKey(const char* name, int code, void* data)
{
    lua_State* L = static_cast<lua_State*>(data);
    lua_pushnumber(L, code);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

int iupluaAlarm(lua_State* L)
{
    const char* title = luaL_checkstring(L, 1);
    const char* message = luaL_checkstring(L, 2);
    const char* b1 = iuplua_optstring(L, 3, nullptr);
    const char* b2 = iuplua_optstring(L, 4, nullptr);
    const char* b3 = iuplua_optstring(L, 5, nullptr);
    lua_pushnumber(L, IupAlarm(title, message, b1, b2, b3));
    return 1;
}

// Type 2 gives its answer through the marks: the script's own table is rewritten in place and
// returned. Any other type returns the dialog's number and leaves the table alone.
int iupluaListDialog(lua_State* L)
{
    const int type = int(luaL_checkinteger(L, 1));
    const char* title = luaL_checkstring(L, 2);
    int size = int(luaL_checkinteger(L, 3));
    luaL_checktype(L, 4, LUA_TTABLE);
    const int initial = int(luaL_checkinteger(L, 5));
    const int columns = int(luaL_checkinteger(L, 6));
    const int lines = int(luaL_checkinteger(L, 7));
    luaL_checktype(L, 8, LUA_TTABLE);
    // The dialog reads size items and marks: never more than the tables hold.
    const int items = int(lua_objlen(L, 4));
    const int marked = int(lua_objlen(L, 8));
    // A size of 10 with four list entries becomes 4; for type 2 a marks table of three then lowers
    // it to 3.
    if (size > items)
        size = items;
    if (type == 2 && size > marked)
        size = marked;
    char** list = iuplua_checkstringarray(L, 4);
    int* marks = iuplua_checkintarray(L, 8);
    const int result = IupListDialog(type, title, size, list, initial, columns, lines, marks);
    if (type == 2 && marks)
        for (int i = 0; i < size; ++i) {
            lua_pushnumber(L, marks[i]);
            lua_rawseti(L, 8, i + 1);
        }
    // Runs over items, not size, because the array was built from the whole table and size may
    // have been lowered.
    if (list)
        for (int i = 0; i < items; ++i)
            std::free(list[i]);
    std::free(list);
    std::free(marks);
    if (type == 2)
        return 1;  // the caller's last argument, the marks table
    lua_pushnumber(L, result);
    return 1;
}

int iupluaScanf(lua_State* L)
{
    // Numbers pass this test as well, but their text has no newline, so ParseFields refuses it and
    // the script gets no values.
    if (!lua_isstring(L, 1))
        return luaL_error(L, "IupScanf: incorrect arguments to function");
    const std::string format = lua_tostring(L, 1);
    std::string title;
    std::vector<Field> fields;
    if (!ParseFields(format, &title, &fields))
        return 0;
    const int n = int(fields.size());
    std::vector<std::string> initial;
    std::vector<int> maxlen, widths;
    std::vector<const char*> labels;
    for (int k = 0; k < n; ++k) {
        const Field& f = fields[size_t(k)];
        // Index 1 is the format, so the first field's initial value is argument 2.
        initial.push_back(FormatInitial(L, k + 2, f.conversion, f.maxlen));
        maxlen.push_back(f.maxlen);
        widths.push_back(f.width);
    }
    std::vector<char*> values;
    // A second loop, because initial must have stopped growing: a push_back can move its strings,
    // and a pointer taken earlier from c_str would dangle.
    for (int k = 0; k < n; ++k) {
        labels.push_back(fields[size_t(k)].label.c_str());
        values.push_back(const_cast<char*>(initial[size_t(k)].c_str()));
    }
    const int status = iupDataEntry(n, maxlen.data(), widths.data(), title.c_str(), labels.data(), values.data());
    // The free loop below is for strings from malloc put into values in place of the pointers set
    // above; those belong to initial and must not reach std::free, so this path returns first.
    if (status == -2)
        return 0;
    int pushed = 0;
    if (status >= 1)
        for (int k = 0; k < n; ++k)
            pushed += PushField(L, fields[size_t(k)].conversion, values[size_t(k)]) ? 1 : 0;
    for (char* v : values)
        std::free(v);
    return pushed;
}

int iupluaGetText(lua_State* L)
{
    const char* title = luaL_checkstring(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    // The dialog edits a private copy; the edited text may be longer than the one given.
    constexpr size_t kEditSize = 65536;
    // Sized for the larger of the two: 5 characters get 65536 bytes, 70000 get 70001. The zero
    // fill ends the copied text, as memcpy brings no closing zero along.
    std::vector<char> buffer(length + 1 > kEditSize ? length + 1 : kEditSize, 0);
    std::memcpy(buffer.data(), text, length);
    const int status = IupGetText(title, buffer.data(), buffer.size());
    lua_pushnumber(L, status);
    if (status != 1)
        return 1;
    lua_pushstring(L, buffer.data());
    return 2;
}

int iupluaLoad(lua_State* L)
{
    const char* error = IupLoad(luaL_checkstring(L, 1));
    if (error)
        lua_pushstring(L, error);
    else
        lua_pushnil(L);
    return 1;
}

void iupkeylua_open(lua_State* L)
{
    // SetKey writes to the globals table, so iup has to be entered first or the key names would
    // become plain globals. L travels to it through the data pointer.
    iuplua_enteriup(L);
    IupKeyForEach(SetKey, L);
    iuplua_leaveiup(L);
}
