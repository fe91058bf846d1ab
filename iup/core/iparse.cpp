// The parser of the dialog-description language: one element expression after the other,
// each built with the toolkit's constructors, its bracketed attributes applied and its names
// registered. The first error stops the load; elements built before it stay.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iup/core/ilex.h"
#include "iup/core/iup.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// A recursive-descent parser with one token of look-ahead: IupLoad calls iupParse per top-level
// expression, which goes to ParseFunction for keywords and ParseName for names, and both come back
// to iupParse for nested elements. The lexer holds the current token, so its text, kind and class
// are copied before Match moves on. A null element alone is not an error; s_error tells, and
// callers test it after each nested parse. Levels are counted too: a = fill() takes two, one for
// the name and one for the element.
constexpr int kMaxDepth = 200;

int s_error = 0;  // the error that stops all further parsing
int s_depth = 0;

// Keeps the first error and answers true from then on, even when passed 0. Match therefore fails
// after any earlier error.
bool Failed(int error)
{
    if (error && !s_error)
        s_error = error;
    return s_error != 0;
}

bool Match(int token) { return !Failed(iupLexMatch(token)); }

Ihandle* iupParse();

// A token 4 text (string) or token 5 text (name), copied; null after an error.
bool ReadText(int token, std::string* out)
{
    if (!iupLexIsToken(token)) {
        // The token is known to differ, so this call does not advance; it only formats the
        // "expected ... but found ..." message.
        Failed(iupLexMatch(token));
        return false;
    }
    *out = iupLexText();
    return Match(token);
}

bool ReadNumber(int* out)
{
    if (!iupLexIsToken(LEX_NAME)) {
        Failed(iupLexMatch(LEX_NAME));
        return false;
    }
    *out = iupLexGetInt();
    // Numbers arrive as name tokens, so any word is accepted here and one without leading digits
    // counts as 0.
    return Match(LEX_NAME);
}

bool Comma() { return Match(LEX_COMMA); }

// An element that receives its children and then gets its kind (so no ALIGNMENT of its own).
Ihandle* ParseChildren(const char* kind)
{
    // All children are read before the container is created, so a syntax error among them leaves
    // no half-built container. At least one is required: in hbox() the closing parenthesis reaches
    // iupParse and is an error.
    std::vector<Ihandle*> children;
    do {
        Ihandle* child = iupParse();
        if (s_error)
            return nullptr;
        children.push_back(child);
    } while (iupLexIsToken(LEX_COMMA) && Match(LEX_COMMA));
    // The loop ends either because no comma follows or because Match failed on the token after it;
    // only s_error tells the two apart.
    if (s_error)
        return nullptr;
    Ihandle* self = iupElementCreate(nullptr);
    if (!self)
        return nullptr;
    for (Ihandle* c : children)
        iupTreeAppend(self, c);  // an element that has a parent already stays there
    self->type = kind;
    return self;
}

Ihandle* ParseImage()
{
    int width = 0, height = 0;
    if (!ReadNumber(&width) || !Comma() || !ReadNumber(&height))
        return nullptr;
    const size_t w = width > 0 ? size_t(width) : 0, h = height > 0 ? size_t(height) : 0;
    std::vector<unsigned char> pixels;
    if (w && h) {
        // Dividing first keeps w * h from overflowing: for 65536 by 65536 the limit is 32768, so
        // the size is refused.
        if (h > (size_t(1) << 31) / w)
            return nullptr;
        // Each pixel brings its own leading comma, so a 2 by 2 image reads 2, 2, 0, 1, 1, 0 as the
        // size and four pixels. A size with a zero or negative side reads none.
        for (size_t i = 0; i < w * h; ++i) {
            int v = 0;
            if (!Comma() || !ReadNumber(&v))
                return nullptr;
            // Only the low 8 bits are kept, so 256 becomes 0.
            pixels.push_back(static_cast<unsigned char>(v));
        }
    }
    return IupImage(unsigned(w), unsigned(h), pixels.empty() ? nullptr : pixels.data());
}

Ihandle* ParseHotkeys()
{
    Itable* keys = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    do {
        std::string key, function;
        if (!ReadText(LEX_STR, &key) || !Comma() || !ReadText(LEX_NAME, &function)) {
            iupTableDestroy(keys);
            return nullptr;
        }
        // IUP_STRING makes the table own a copy, which is needed because function is destroyed at
        // the end of this round.
        iupTableSet(keys, key.c_str(), const_cast<char*>(function.c_str()), IUP_STRING);
    } while (iupLexIsToken(LEX_COMMA) && Match(LEX_COMMA));
    if (s_error) {
        iupTableDestroy(keys);
        return nullptr;
    }
    return IupKeyAction(keys);
}

// A registered class's arguments by its format: c an element, s a string, n a name; an
// upper-case letter reads one or more of its kind and ends the list.
Ihandle* ParseControl(Iclass* ic)
{
    const char* format = iupCpiGetClassFormat(ic);
    const char* name = iupCpiGetClassName(ic);
    if (!format)
        return IupCreate(name);
    if (!*format)
        _ZRassert("num_arg != 0", "iup/iparse", __LINE__);
    std::vector<std::string> texts;  // the strings and names, alive until the element is made
    std::vector<void*> params;
    std::vector<int> textAt;  // positions in params that take a text
    auto readOne = [&](char letter) -> bool {
        switch (letter) {
        case 'c': {
            Ihandle* child = iupParse();
            params.push_back(child);
            return !s_error;
        }
        case 's':
        case 'n': {
            std::string text;
            if (!ReadText(letter == 's' ? LEX_STR : LEX_NAME, &text))
                return false;
            texts.push_back(text);
            textAt.push_back(int(params.size()));
            // A null holds the place of the text. Its address is not taken yet, because texts may
            // still grow and move its strings. For the format sC, the string goes to texts[0] with
            // textAt[0] = 0, and the elements follow from params[1].
            params.push_back(nullptr);
            return true;
        }
        default:
            _ZRassert("0", "iup/iparse", __LINE__);
        }
    };
    for (const char* f = format; *f; ++f) {
        if (f != format && !Comma())
            return nullptr;
        const char letter = *f;
        if (std::isupper(static_cast<unsigned char>(letter))) {
            const char lower = char(std::tolower(static_cast<unsigned char>(letter)));
            do {
                if (!readOne(lower))
                    return nullptr;
            } while (iupLexIsToken(LEX_COMMA) && Match(LEX_COMMA));
            if (s_error)
                return nullptr;
            break;
        }
        if (!readOne(letter))
            return nullptr;
    }
    // texts no longer changes from here on, so the pointers stay good through IupCreatev.
    for (size_t i = 0; i < textAt.size(); ++i)
        params[size_t(textAt[i])] = const_cast<char*>(texts[i].c_str());
    // The null marks the end of the list for IupCreatev.
    params.push_back(nullptr);
    return IupCreatev(name, params.data());
}

// Kinds are compared by address, which works because the lexer hands out the same global pointers.
// Each branch consumes just the arguments; the parentheses belong to ParseFunction, so fill()
// needs them although it takes none.
Ihandle* ParseArguments(const char* kind, Iclass* ic)
{
    std::string a, b;
    if (kind == CONTROL_)
        return ParseControl(ic);
    if (kind == COLOR_) {
        int r = 0, g = 0, bl = 0;
        if (!ReadNumber(&r) || !Comma() || !ReadNumber(&g) || !Comma() || !ReadNumber(&bl))
            return nullptr;
        return IupColor(unsigned(r), unsigned(g), unsigned(bl));
    }
    if (kind == IMAGE_)
        return ParseImage();
    if (kind == BUTTON_ || kind == ITEM_ || kind == TOGGLE_) {
        if (!ReadText(LEX_STR, &a) || !Comma() || !ReadText(LEX_NAME, &b))
            return nullptr;
        if (kind == BUTTON_)
            return IupButton(a.c_str(), b.c_str());
        return kind == ITEM_ ? IupItem(a.c_str(), b.c_str()) : IupToggle(a.c_str(), b.c_str());
    }
    if (kind == CANVAS_ || kind == LIST_ || kind == TEXT_ || kind == MULTILINE_) {
        if (!ReadText(LEX_NAME, &a))
            return nullptr;
        if (kind == CANVAS_)
            return IupCanvas(a.c_str());
        if (kind == LIST_)
            return IupList(a.c_str());
        return kind == TEXT_ ? IupText(a.c_str()) : IupMultiLine(a.c_str());
    }
    // One child is read and no comma is consumed, so a second child fails at the closing
    // parenthesis.
    if (kind == DIALOG_ || kind == FRAME_ || kind == RADIO_) {
        Ihandle* child = iupParse();
        if (s_error)
            return nullptr;
        if (kind == DIALOG_)
            return IupDialog(child);
        return kind == FRAME_ ? IupFrame(child) : IupRadio(child);
    }
    if (kind == HBOX_ || kind == VBOX_ || kind == ZBOX_ || kind == MENU_)
        return ParseChildren(kind);
    if (kind == LABEL_) {
        if (!ReadText(LEX_STR, &a))
            return nullptr;
        return IupLabel(a.c_str());
    }
    if (kind == SUBMENU_) {
        if (!ReadText(LEX_STR, &a) || !Comma())
            return nullptr;
        Ihandle* menu = iupParse();
        if (s_error)
            return nullptr;
        return IupSubmenu(a.c_str(), menu);
    }
    if (kind == KEYACTION_)
        return ParseHotkeys();
    if (kind == FILL_)
        return IupFill();
    if (kind == SEPARATOR_)
        return IupSeparator();
    if (kind == USER_)
        return IupUser();
    _ZRassert("0", "iup/iparse", __LINE__);
}

Ihandle* ParseFunction()
{
    // Both are fetched before moving on, as any keyword among the arguments overwrites them in the
    // lexer.
    const char* kind = iupLexElementType();
    Iclass* ic = iupLexControlClass();
    if (!Match(LEX_FUNC))
        return nullptr;
    std::string attributes;
    bool hasAttributes = false;
    if (iupLexIsToken(LEX_ATTR)) {
        attributes = iupLexText();
        hasAttributes = true;
        if (!Match(LEX_ATTR))
            return nullptr;
    }
    if (!Match(LEX_BEGP))
        return nullptr;
    Ihandle* self = ParseArguments(kind, ic);
    // Parsing has to stop here: a further successful advance would clear the message that IupLoad
    // returns.
    if (s_error)
        return nullptr;
    if (self && hasAttributes)
        IupSetAttributes(self, attributes.c_str());
    if (!Match(LEX_ENDP)) {
        // The element was made but the file is wrong after it: nothing holds it any more.
        if (self && !self->parent)
            IupDestroy(self);
        return nullptr;
    }
    return self;
}

// Handles both a definition and a reference. In a = b = fill() the inner call registers b first,
// then a, so one element has both names and IupGetName gives a.
Ihandle* ParseName()
{
    const std::string name = iupLexText();
    // Saved before Match, which may count more line feeds on its way to the next token.
    const int line = iupLexLine();
    if (!Match(LEX_NAME))
        return nullptr;
    if (iupLexIsToken(LEX_ASSIGN)) {
        if (!Match(LEX_ASSIGN))
            return nullptr;
        Ihandle* self = iupParse();
        if (s_error)
            return nullptr;
        IupSetHandle(name.c_str(), self);
        return self;
    }
    // The lookup happens at once, so a name must be defined before the place that uses it.
    Ihandle* self = IupGetHandle(name.c_str());
    if (!self) {
        const std::string detail = "symbol '" + name + "' not defined";
        Failed(iupLexErrorAt(line, 5, detail.c_str()));
    }
    return self;
}

Ihandle* iupParse()
{
    if (s_error)
        return nullptr;
    // Bounds the recursion, and with it the call stack: the 201st nested level is refused.
    if (s_depth >= kMaxDepth) {
        Failed(iupLexError(5, "too deeply nested"));
        return nullptr;
    }
    ++s_depth;
    Ihandle* self = nullptr;
    if (iupLexIsToken(LEX_FUNC))
        self = ParseFunction();
    else if (iupLexIsToken(LEX_NAME))
        self = ParseName();
    else
        Failed(iupLexMatch(LEX_NAME));
    --s_depth;
    return self;
}

}  // namespace

char* IupLoad(const char* filename)
{
    // Clears what an earlier failed load left behind; otherwise its error would stop this one at
    // once.
    s_error = 0;
    s_depth = 0;
    if (Failed(iupLexStart(filename))) {
        iupLexClose();
        return iupLedErrorText();
    }
    // Each round consumes at least one token or sets s_error, so the loop ends. Top-level
    // expressions simply follow one another; a comma between them is an error.
    while (!iupLexIsToken(LEX_END)) {
        iupParse();
        if (s_error)
            break;
    }
    // Closing leaves the message untouched, so it can still be returned.
    iupLexClose();
    return s_error ? iupLedErrorText() : nullptr;
}
