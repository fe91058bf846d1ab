// The lexer of the dialog-description language (LED) and its class-keyword table: every
// registered class under its lower-cased name. One file is read at a time; the state is
// process-wide.
#include "iup/core/ilex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "iup/core/iup.h"

namespace {

// Turns the characters of one open file into tokens and turns failures into a message. Characters
// pass from RawChar through ReadChar to ReadToken, which gathers text in s_lex and lets
// ClassifyWord sort words into keywords, registered classes and names. iupLexStart must succeed
// first; then iupLexAdvance replaces the current token, its text and the message together, so
// whatever a caller wants to keep it copies before advancing. The keyword table has its own life
// between iupLexInit and iupLexFinish and is untouched by opening or closing a file.
Itable* s_keywords = nullptr;

constexpr size_t kTokenSize = 40960;  // a token holds at most kTokenSize - 1 characters
constexpr size_t kWordSize = 80;      // keywords and class names hold at most 79 characters

// kind and iclass change only when a keyword is read, so after a name token they still describe
// the keyword before it. pushed uses -2 as its empty mark because fgetc yields 0 to 255 or EOF,
// and an EOF of -1 must stay distinct.
struct LexState {
    const char* filename = "";
    FILE* file = nullptr;
    int line = 0;
    int token = LEX_NONE;
    char text[kTokenSize] = {};
    size_t length = 0;
    const char* kind = nullptr;  // the element kind of the last keyword
    Iclass* iclass = nullptr;    // the class of the last class keyword
    // One decoded character read again as the start of the next token (-2: none).
    int pushed = -2;
};

LexState s_lex;
char s_message[512];

// Holds the address of the kind variable, not its value: the value is read at the moment of a
// match, and the parser can then compare kinds as plain pointers.
struct Keyword {
    const char* word;
    const char* const* kind;
};

const Keyword kKeywords[] = {
    {"user", &USER_},     {"color", &COLOR_},       {"image", &IMAGE_},      {"button", &BUTTON_},
    {"canvas", &CANVAS_}, {"dialog", &DIALOG_},     {"fill", &FILL_},        {"frame", &FRAME_},
    {"hbox", &HBOX_},     {"item", &ITEM_},         {"hotkeys", &KEYACTION_}, {"label", &LABEL_},
    {"list", &LIST_},     {"menu", &MENU_},         {"radio", &RADIO_},      {"separator", &SEPARATOR_},
    {"submenu", &SUBMENU_}, {"text", &TEXT_},       {"multiline", &MULTILINE_}, {"toggle", &TOGGLE_},
    {"vbox", &VBOX_},     {"zbox", &ZBOX_},
};

// A raw byte of the file, or EOF.
int RawChar() { return s_lex.file ? std::fgetc(s_lex.file) : EOF; }

// One character with the escapes applied: a backslash and n give a line feed, a backslash
// and any other character that character. A line feed counts a line.
int ReadChar(bool* escaped = nullptr)
{
    if (escaped)
        *escaped = false;
    // A pushed character returns as it was first decoded: its escape is not applied again and a
    // line feed is not counted twice.
    if (s_lex.pushed != -2) {
        const int c = s_lex.pushed;
        s_lex.pushed = -2;
        return c;
    }
    int c = RawChar();
    if (c == '\\') {
        const int next = RawChar();
        if (next == EOF)
            return EOF;
        if (escaped)
            *escaped = true;
        c = next == 'n' ? '\n' : next;
    }
    if (c == '\n')
        ++s_lex.line;
    return c;
}

void PushBack(int c) { s_lex.pushed = c; }

// Characters beyond the limit are dropped while the caller reads on, so an overlong token still
// ends at its own delimiter. The text is null-terminated after each call.
void Append(int c)
{
    if (s_lex.length + 1 < kTokenSize)
        s_lex.text[s_lex.length++] = char(c);
    s_lex.text[s_lex.length] = 0;
}

void ClearText()
{
    s_lex.length = 0;
    s_lex.text[0] = 0;
}

bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// These characters end a word without belonging to it. Quotes are absent from the list, so a quote
// inside a word is part of that word.
bool EndsWord(int c)
{
    return c == EOF || c == '=' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || IsSpace(c);
}

// Token 9 for a keyword or a registered class (kind and class noted), else token 5.
int ClassifyWord()
{
    // A word of 80 characters or more would not fit in lower with its null, so it is a name
    // without any lookup.
    if (s_lex.length >= kWordSize)
        return LEX_NAME;
    char lower[kWordSize];
    // The bound is inclusive to copy the terminating null; at length 79 that fills exactly the 80
    // bytes.
    for (size_t i = 0; i <= s_lex.length; ++i) {
        const char c = s_lex.text[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    // Built-in keywords are tried first, so a class registered under one of these words is never
    // reached from a file.
    for (const Keyword& k : kKeywords) {
        if (std::strcmp(k.word, lower) == 0) {
            s_lex.kind = *k.kind;
            s_lex.iclass = nullptr;
            return LEX_FUNC;
        }
    }
    if (Iclass* ic = iupLexGetClass(lower)) {
        s_lex.kind = CONTROL_;
        s_lex.iclass = ic;
        return LEX_FUNC;
    }
    return LEX_NAME;
}

int ReadToken()
{
    ClearText();
    int c;
    for (;;) {
        c = ReadChar();
        if (IsSpace(c))
            continue;
        // Comments are skipped only between tokens; inside a quoted text or an attribute block
        // these two characters are ordinary.
        if (c == '#' || c == '%') {
            do
                c = ReadChar();
            while (c != EOF && c != '\n' && c != '\r');
            continue;
        }
        break;
    }
    if (c == EOF || c == 26)
        return LEX_END;
    switch (c) {
    case '(':
        return LEX_BEGP;
    case ')':
        return LEX_ENDP;
    case ',':
        return LEX_COMMA;
    case '=':
        return LEX_ASSIGN;
    case ']':
        return LEX_ENDB;
    case '"':
    case '\'': {
        const int quote = c;
        for (c = ReadChar(); c != EOF && c != quote; c = ReadChar())
            Append(c);
        return LEX_STR;
    }
    case '[': {
        int quotes = 0;
        for (;;) {
            c = ReadChar();
            if (c == EOF) {
                iupLexError(3);
                return LEX_NONE;
            }
            // A bracket closes the block only after an even number of double quotes. In
            // [TITLE="a]b"] the first ] comes after one quote and is kept, the second after two
            // and ends the token. The quotes stay in the text for whoever reads the attributes.
            if (c == ']' && quotes % 2 == 0)
                return LEX_ATTR;
            if (c == '"')
                ++quotes;
            Append(c);
        }
    }
    default:
        break;
    }
    // What remains below '!' here is a control character that is not white space; it yields
    // LEX_NONE, which no grammar rule accepts.
    if (c < '!')
        return LEX_NONE;
    while (!EndsWord(c)) {
        Append(c);
        c = ReadChar();
    }
    // The character that ended the word may be a token itself: in hbox( the parenthesis is put
    // back and read by the next call.
    if (c != EOF)
        PushBack(c);
    return ClassifyWord();
}

const char* TokenName(int token)
{
    switch (token) {
    case LEX_END:
        return "end of file";
    case LEX_BEGP:
        return "(";
    case LEX_ENDP:
        return ")";
    case LEX_ATTR:
        return "[";
    case LEX_STR:
        return "string";
    case LEX_NAME:
        return "identifier";
    case LEX_NUMBER:
        return "number";
    case LEX_ASSIGN:
        return "=";
    case LEX_COMMA:
        return ",";
    case LEX_FUNC:
        return "function name";
    case LEX_ENDB:
        return "]";
    default:
        return "";
    }
}

}  // namespace

void iupLexInit()
{
    // A second call keeps the existing table and the classes in it.
    if (!s_keywords)
        s_keywords = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
}

void iupLexFinish()
{
    iupTableDestroy(s_keywords);
    // The null pointer turns registration and lookup into no-ops until iupLexInit runs again.
    s_keywords = nullptr;
}

void iupLexRegisterClass(const char* name, Iclass* ic)
{
    if (!s_keywords || !name || !*name)
        return;
    // ClassifyWord looks words up in lower case, so a key stored with capitals would never match.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    iupTableSet(s_keywords, lower.c_str(), ic, IUP_POINTER);
}

// Expects the keyword in lower case already; it does no folding itself.
Iclass* iupLexGetClass(const char* keyword)
{
    if (!s_keywords || !keyword || !*keyword)
        return nullptr;
    return static_cast<Iclass*>(iupTableGet(s_keywords, keyword));
}

int iupLexStart(const char* filename)
{
    iupLexClose();
    // Only the pointer is kept, and iupLexError prints it, so the caller's text must stay alive
    // for the whole load.
    s_lex.filename = filename ? filename : "";
    s_lex.token = LEX_NONE;
    s_lex.pushed = -2;
    s_lex.kind = nullptr;
    s_lex.iclass = nullptr;
    s_message[0] = 0;
    ClearText();
    s_lex.file = filename ? std::fopen(filename, "r") : nullptr;
    if (!s_lex.file) {
        s_lex.line = 0;
        return iupLexError(1, s_lex.filename);
    }
    s_lex.line = 1;
    return iupLexAdvance();
}

int iupLexAdvance()
{
    // The message doubles as the error flag. ReadToken reports nothing but error 3, so any text
    // found afterwards means 3.
    s_message[0] = 0;
    s_lex.token = ReadToken();
    return s_message[0] ? 3 : 0;
}

int iupLexLookAhead() { return s_lex.token; }

int iupLexIsToken(int token) { return s_lex.token == token; }

int iupLexMatch(int token)
{
    if (s_lex.token == token)
        return iupLexAdvance();
    return iupLexError(2, TokenName(token), TokenName(s_lex.token));
}

// *error is written only when the token matches; on 0 the caller's variable keeps its old value.
int iupLexSeen(int token, int* error)
{
    if (s_lex.token != token)
        return 0;
    *error = iupLexAdvance();
    return 1;
}

int iupLexGetInt()
{
    // Text that does not start with a number leaves 0, and trailing characters are ignored: "12ab"
    // gives 12, "abc" gives 0.
    int value = 0;
    std::sscanf(s_lex.text, "%d", &value);
    return value;
}

char* iupLexName() { return strdup(s_lex.text); }

// Points into the shared buffer, which the next advance overwrites.
const char* iupLexText() { return s_lex.text; }

const char* iupLexElementType() { return s_lex.kind; }

Iclass* iupLexControlClass() { return s_lex.iclass; }

int iupLexLine() { return s_lex.line; }

void iupLexClose()
{
    if (s_lex.file)
        std::fclose(s_lex.file);
    s_lex.file = nullptr;
}

namespace {

int s_errorLine = -1;  // the line an error names in place of the current one (-1: current)

}  // namespace

int iupLexErrorAt(int line, int number, const char* detail)
{
    s_errorLine = line;
    const int result = iupLexError(number, detail);
    s_errorLine = -1;
    return result;
}

// The number decides how many const char* arguments are read: two for 2, none for 3, one
// otherwise. Passing fewer is undefined behaviour. The number comes back so that a caller can
// report and return in one statement.
int iupLexError(int number, ...)
{
    char detail[256];
    va_list args;
    va_start(args, number);
    switch (number) {
    case 1:
        std::snprintf(detail, sizeof detail, "cannot open file %s", va_arg(args, const char*));
        break;
    case 2: {
        const char* expected = va_arg(args, const char*);
        const char* found = va_arg(args, const char*);
        std::snprintf(detail, sizeof detail, "expected %s but found %s", expected, found);
        break;
    }
    case 3:
        std::snprintf(detail, sizeof detail, "missing ']'");
        break;
    default: {
        const char* text = va_arg(args, const char*);
        std::snprintf(detail, sizeof detail, "%.*s", 255, text ? text : "");
        break;
    }
    }
    va_end(args);
    std::snprintf(s_message, sizeof s_message, "led(%s): bad input at line %d - %s\n", s_lex.filename,
                  s_errorLine >= 0 ? s_errorLine : s_lex.line,
                  detail);
    return number;
}

char* iupLedErrorText() { return s_message; }
