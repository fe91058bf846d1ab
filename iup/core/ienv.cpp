// The attribute environment: element and global attributes, the value readers, the text of
// many name=value pairs, the language and the named callback functions.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// Exists between iupGlobalsInit and iupGlobalsFinish. Outside that span a set reaches the driver
// alone and a get has only the driver to ask.
Itable* s_globals = nullptr;
Itable* s_functions = nullptr;
// Only the pointer is kept, so the caller's text must outlive its use as the language.
const char* s_language = nullptr;

constexpr size_t kFormatBufferSize = 32767;
constexpr size_t kListBufferSize = 10240;
constexpr size_t kTokenBufferSize = 256;

// One buffer serves every IupSetfAttribute call, so its text is good only until the next one.
char s_formatBuffer[kFormatBufferSize];
char* s_listBuffer = nullptr;

// The attribute-text parser's process-wide state.
char s_token[kTokenBufferSize];
// Set while IupSetAttributes runs and null again afterwards; NextToken needs it to point into a
// terminated text.
const char* s_cursor = nullptr;

int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool Mapped(Ihandle* self) { return self->handle != nullptr; }

// The common path of the attribute setters. The driver is asked first, then the element's table is
// changed, and the class is told last, so a class that reads the table finds the new state. A null
// value removes the entry and is not put to the driver.
void SetOrStore(Ihandle* self, const char* name, const char* value, int itemType)
{
    if (!self || !name)
        return;
    // A zero result is what stops the change, in spite of the function's name. An element without
    // a native handle is not asked about.
    if (value && Mapped(self) && !iupdrvAttributeVeto(self, name))
        return;
    if (value)
        iupTableSet(self->env, name, const_cast<char*>(value), itemType);
    else
        iupTableRemove(self->env, name);
    iupCpiSetAttr(self, name, value);
}

}  // namespace

// Orders like strcmp, so equal texts give 0, not true. A null sorts before any text and two nulls
// are equal. "Font" and "FONT" give 0; "NO" and "Now" give -1, because the shorter text ends
// first.
int iupStrEqualNoCase(const char* a, const char* b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    for (;; ++a, ++b) {
        // The cast keeps bytes from 128 up positive, so they sort after the ASCII letters whether
        // or not char is signed.
        const int ca = Lower(static_cast<unsigned char>(*a));
        const int cb = Lower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// The readers climb to the parents for these two names alone; adding a name here changes both
// iupGetEnv and IupGetAttribute.
int iupIsInheritable(const char* name)
{
    return name && (iupStrEqualNoCase(name, "FONT") == 0 || iupStrEqualNoCase(name, "VISIBLE") == 0);
}

// The values under these names are pointers, not texts. IupGetAttributes asks here before
// printing, since reading such a value with %s would follow it as a string.
int iupIsPointerAttribute(const char* name)
{
    static const char* const kNames[] = {
        "CONID", "WID", "CONTEXT", "VISUAL", "COLORMAP", "XDISPLAY", "XWINDOW", "XSCREEN",
        "iuplua_object_table", "lua5_state_context",
    };
    if (!name)
        return 0;
    for (const char* n : kNames)
        if (iupStrEqualNoCase(name, n) == 0)
            return 1;
    return 0;
}

// ---- Setting ----

void IupSetAttribute(Ihandle* self, const char* name, const char* value)
{
    SetOrStore(self, name, value, IUP_POINTER);
}

// The table keeps a copy, so the caller may reuse its buffer at once. IupSetAttribute keeps the
// pointer instead and needs a text that lasts.
void IupStoreAttribute(Ihandle* self, const char* name, const char* value)
{
    SetOrStore(self, name, value, IUP_STRING);
}

// The result is cut at 32766 characters plus the terminator. It has to be stored as a copy,
// because the next call overwrites the shared buffer.
void IupSetfAttribute(Ihandle* self, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_formatBuffer, kFormatBufferSize, format, args);
    va_end(args);
    SetOrStore(self, name, s_formatBuffer, IUP_STRING);
}

// Changes the table alone: neither the driver nor the class hears of it. The value is kept by
// pointer; iupStoreEnv does the same with a copy.
void iupSetEnv(Ihandle* self, const char* name, const char* value)
{
    if (!self)
        return;
    if (value)
        iupTableSet(self->env, name, const_cast<char*>(value), IUP_POINTER);
    else
        iupTableRemove(self->env, name);
}

void iupStoreEnv(Ihandle* self, const char* name, const char* value)
{
    if (!self)
        return;
    if (value)
        iupTableSet(self->env, name, const_cast<char*>(value), IUP_STRING);
    else
        iupTableRemove(self->env, name);
}

// ---- The attribute text ----

namespace {

// Used only to skip ahead to a token, so bytes from 128 up are dropped in front of a word but kept
// inside one, where EndsWord decides.
bool IsBlank(unsigned char c) { return c < 33 || c >= 128; }

// The terminator counts as an end, which stops the word loop at the end of the text.
bool EndsWord(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == ',' ||
           c == '=';
}

enum class Token { End, Comma, Equals, Text };

// Reads the next token; a text lands in s_token (at most 255 bytes kept).
Token NextToken()
{
    while (*s_cursor && IsBlank(static_cast<unsigned char>(*s_cursor)))
        ++s_cursor;
    // At the end the cursor stays on the terminator, so a further call would give End again.
    const char c = *s_cursor;
    if (!c)
        return Token::End;
    if (c == ',') {
        ++s_cursor;
        return Token::Comma;
    }
    if (c == '=') {
        ++s_cursor;
        return Token::Equals;
    }
    size_t n = 0;
    // Quotes let a text hold commas, equals signs and blanks. There is no escape for a quote
    // inside, and without a closing quote the token runs to the end of the text.
    if (c == '"') {
        ++s_cursor;
        while (*s_cursor && *s_cursor != '"') {
            if (n < kTokenBufferSize - 1)
                s_token[n++] = *s_cursor;
            ++s_cursor;
        }
        if (*s_cursor == '"')
            ++s_cursor;
    } else {
        // Blanks, commas and equals signs were dealt with above, so the first character cannot end
        // the word. At least one is consumed and the parser moves on.
        while (!EndsWord(*s_cursor)) {
            // Bytes past the 255th are read but dropped, so the cursor still ends up behind the
            // whole token.
            if (n < kTokenBufferSize - 1)
                s_token[n++] = *s_cursor;
            ++s_cursor;
        }
    }
    s_token[n] = '\0';
    return Token::Text;
}

}  // namespace

// Reads pairs such as TITLE="a,b", SIZE=10x20. A comma or the end of the text completes a pair. A
// name without a value leaves the table as it is and hands the class a null. Values go straight
// into the table, without the driver check of SetOrStore. Returns self so that calls can be
// nested.
Ihandle* IupSetAttributes(Ihandle* self, const char* text)
{
    if (!self || !text)
        return self;
    s_cursor = text;
    char* name = nullptr;
    char* value = nullptr;
    bool valueMode = false;
    for (;;) {
        const Token t = NextToken();
        if (t == Token::Text) {
            // A second text for the same slot replaces the first: in A B=1 the name ends up as B.
            char*& slot = valueMode ? value : name;
            std::free(slot);
            slot = ZRstrdup(s_token);
        } else if (t == Token::Equals) {
            valueMode = true;
        } else {
            // Without a name nothing is set, so doubled or trailing commas do no harm, and the
            // value in =x is just freed.
            if (name) {
                // The class is handed the table's copy, which lives as long as the attribute.
                const char* stored = nullptr;
                if (value) {
                    iupTableSet(self->env, name, value, IUP_STRING);
                    stored = static_cast<const char*>(iupTableGet(self->env, name));
                }
                iupCpiSetAttr(self, name, stored);
            }
            std::free(name);
            std::free(value);
            name = value = nullptr;
            valueMode = false;
            // Tested after the pair is stored, so the last pair needs no comma behind it.
            if (t == Token::End)
                break;
        }
    }
    s_cursor = nullptr;
    return self;
}

// ---- Reading ----

char* iupGetEnvLocal(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    return static_cast<char*>(iupTableGet(self->env, name));
}

// Looks in the element's own table and, for an inheritable name, in the tables of its parents,
// nearest first. Classes and their defaults are not asked; IupGetAttribute does that.
char* iupGetEnv(Ihandle* self, const char* name)
{
    if (!self)
        return nullptr;
    if (char* v = static_cast<char*>(iupTableGet(self->env, name)))
        return v;
    if (!iupIsInheritable(name))
        return nullptr;
    for (Ihandle* p = self->parent; p; p = p->parent)
        if (char* v = static_cast<char*>(iupTableGet(p->env, name)))
            return v;
    return nullptr;
}

int iupGetEnvInt(Ihandle* self, const char* name)
{
    const char* v = iupGetEnv(self, name);
    return v ? std::atoi(v) : 0;
}

// The order of the sources decides: the class's live value, the element's table, the parents'
// tables for an inheritable name, then the class default. A parent's class is not asked, just its
// table.
char* IupGetAttribute(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    if (char* v = iupCpiGetAttr(self, name))
        return v;
    if (char* v = static_cast<char*>(iupTableGet(self->env, name)))
        return v;
    if (iupIsInheritable(name))
        for (Ihandle* p = self->parent; p; p = p->parent)
            if (char* v = static_cast<char*>(iupTableGet(p->env, name)))
                return v;
    return iupCpiGetDefaultAttr(self, name);
}

// Has three results: 1 for YES or ON, 0 for NO or OFF, -1 when unset or anything else. Comparing
// with 0 or with 1 therefore treats an unset attribute differently; LeafSize counts an unset
// WORDWRAP as on.
int iupCheck(Ihandle* self, const char* name)
{
    const char* v = IupGetAttribute(self, name);
    if (!v)
        return -1;
    if (iupStrEqualNoCase(v, "NO") == 0 || iupStrEqualNoCase(v, "OFF") == 0)
        return 0;
    if (iupStrEqualNoCase(v, "YES") == 0 || iupStrEqualNoCase(v, "ON") == 0)
        return 1;
    return -1;
}

// A leading number wins, so "12x34" gives 12. YES and ON count as 1 in capitals only, unlike in
// iupCheck, and everything else gives 0.
int IupGetInt(Ihandle* self, const char* name)
{
    const char* v = IupGetAttribute(self, name);
    if (!v)
        return 0;
    int i = 0;
    if (std::sscanf(v, "%d", &i) == 1)
        return i;
    if (std::strcmp(v, "YES") == 0 || std::strcmp(v, "ON") == 0)
        return 1;
    return 0;
}

float IupGetFloat(Ihandle* self, const char* name)
{
    const char* v = IupGetAttribute(self, name);
    float f = 0;
    if (!v || std::sscanf(v, "%f", &f) != 1)
        return 0;
    return f;
}

// Returns the second number of a pair: "100x50" gives 50. A text without both numbers gives 0.
int IupGetIntInt(Ihandle* self, const char* name)
{
    const char* v = IupGetAttribute(self, name);
    int a = 0, b = 0;
    if (!v || std::sscanf(v, "%dx%d", &a, &b) != 2)
        return 0;
    return b;
}

// Accepts three numbers, as in "10 20 30", or the name of a colour element. The numbers are read
// into locals first, so on a 0 result the outputs are left as they were.
int IupGetRGB(const char* text, unsigned* r, unsigned* g, unsigned* b)
{
    if (!text)
        return 0;
    unsigned cr = 0, cg = 0, cb = 0;
    if (std::sscanf(text, "%u %u %u", &cr, &cg, &cb) == 3) {
        *r = cr;
        *g = cg;
        *b = cb;
        return 1;
    }
    Ihandle* color = IupGetHandle(text);
    if (color && color->type == COLOR_) {
        *r = unsigned(IupGetInt(color, "255 0 0"));
        *g = unsigned(IupGetInt(color, "0 255 0"));
        *b = unsigned(IupGetInt(color, "0 0 255"));
        return 1;
    }
    return 0;
}

int iupGetColorAttribute(Ihandle* self, const char* name, unsigned* r, unsigned* g, unsigned* b)
{
    return IupGetRGB(IupGetAttribute(self, name), r, g, b);
}

// Reads a bare table, so no class value, parent or default takes part. A missing or non-numeric
// text gives 0.
int iupTableGetWidth(Itable* table)
{
    const char* v = static_cast<const char*>(iupTableGet(table, "WIDTH"));
    int i = 0;
    return v && std::sscanf(v, "%d", &i) == 1 ? i : 0;
}

int iupTableGetHeight(Itable* table)
{
    const char* v = static_cast<const char*>(iupTableGet(table, "HEIGHT"));
    int i = 0;
    return v && std::sscanf(v, "%d", &i) == 1 ? i : 0;
}

// Lists the names in the element's own table with their looked-up values, as in
// TITLE="OK",SIZE="40x20". The text lives in one shared buffer, so copy it before the next call.
char* IupGetAttributes(Ihandle* self)
{
    if (!self || !self->env)
        return nullptr;
    if (!s_listBuffer) {
        s_listBuffer = static_cast<char*>(std::malloc(kListBufferSize));
        if (!s_listBuffer)
            return nullptr;
    }
    // Entries that do not fit whole are left out; the text always stays terminated.
    size_t used = 0;
    s_listBuffer[0] = '\0';
    for (const void* key = iupTableFirst(self->env); key; key = iupTableNext(self->env)) {
        const char* name = static_cast<const char*>(key);
        char pointer[32];
        // The full lookup may ask a class, which must not walk this table: keep the cursor.
        const ItableContext saved = self->env->context;
        const char* value = IupGetAttribute(self, name);
        self->env->context = saved;
        if (iupIsPointerAttribute(name)) {
            std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(value));
            value = pointer;
        }
        // snprintf returns the length it wanted to write. With 10 bytes left, an entry of 10
        // characters has no room for its terminator; n is 10, and the entry is cut away again at
        // used.
        const int n = std::snprintf(s_listBuffer + used, kListBufferSize - used, "%s%s=\"%s\"", used ? "," : "",
                                    name, value ? value : "");
        if (n < 0 || size_t(n) >= kListBufferSize - used) {
            s_listBuffer[used] = '\0';
            break;
        }
        used += size_t(n);
    }
    return s_listBuffer;
}

// ---- Globals ----

void iupGlobalsInit()
{
    if (!s_globals)
        s_globals = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
}

// Clearing the pointer lets a later iupGlobalsInit make a new table.
void iupGlobalsFinish()
{
    iupTableDestroy(s_globals);
    s_globals = nullptr;
}

namespace {

// The driver is told even when there is no table, and a null value reaches it as null.
void SetGlobal(const char* name, const char* value, int itemType)
{
    if (!name)
        _ZRassert("key != NULL", "iup/ienv", __LINE__);
    if (s_globals) {
        if (value)
            iupTableSet(s_globals, name, const_cast<char*>(value), itemType);
        else
            iupTableRemove(s_globals, name);
    }
    iupdrvSetGlobal(name, value);
}

}  // namespace

void IupSetGlobal(const char* name, const char* value) { SetGlobal(name, value, IUP_POINTER); }

void IupStoreGlobal(const char* name, const char* value) { SetGlobal(name, value, IUP_STRING); }

// The driver's answer comes before the table, so a stored value can be hidden by a live one.
char* IupGetGlobal(const char* name)
{
    if (!name)
        _ZRassert("key != NULL", "iup/ienv", __LINE__);
    if (char* v = iupdrvGetGlobal(name))
        return v;
    return s_globals ? static_cast<char*>(iupTableGet(s_globals, name)) : nullptr;
}

// ---- Language ----

void IupSetLanguage(const char* language)
{
    s_language = language;
    iupdrvSetLanguage(language);
}

// Gives an empty text rather than null before a language is set. The caller must not write to the
// result.
char* IupGetLanguage() { return const_cast<char*>(s_language ? s_language : ""); }

// ---- Named functions ----

void iupFuncInit()
{
    if (!s_functions)
        s_functions = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
}

void iupFuncFinish()
{
    iupTableDestroy(s_functions);
    s_functions = nullptr;
}

// Returns what was registered under exactly this name, without the iup-default fallback of
// IupGetFunction. It is read before the table changes, so the caller can put it back later.
Icallback IupSetFunction(const char* name, Icallback func)
{
    if (!s_functions || !name)
        return nullptr;
    auto previous = reinterpret_cast<Icallback>(iupTableGet(s_functions, name));
    if (func)
        iupTableSet(s_functions, name, reinterpret_cast<void*>(func), IUP_POINTER);
    else
        iupTableRemove(s_functions, name);
    // The driver holds the idle function as well, and a null func is passed on to it.
    if (std::strcmp(name, "iup-idle") == 0)
        iupdrvSetIdleFunction(func);
    return previous;
}

Icallback IupGetFunction(const char* name)
{
    if (!name || !s_functions)
        return nullptr;
    if (void* f = iupTableGet(s_functions, name))
        return reinterpret_cast<Icallback>(f);
    // A missing idle function must stay missing; otherwise iup-default would be returned as the
    // idle function.
    if (std::strcmp(name, "iup-idle") == 0)
        return nullptr;
    return reinterpret_cast<Icallback>(iupTableGet(s_functions, "iup-default"));
}

// MAP_CB holds the name of a function, not a pointer. A name that is not registered falls back to
// iup-default through IupGetFunction, and with neither the result is IUP_DEFAULT.
int iupCallMapCb(Ihandle* self)
{
    const char* name = IupGetAttribute(self, "MAP_CB");
    if (!name)
        return IUP_DEFAULT;
    Icallback cb = IupGetFunction(name);
    return cb ? cb(self) : IUP_DEFAULT;
}
