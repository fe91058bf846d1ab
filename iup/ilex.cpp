// The class-keyword table of the dialog-description language: every registered class under
// its lower-cased name. The lexer itself reads it.
#include <cctype>
#include <string>

#include "iup/iup.h"

namespace {

Itable* s_keywords = nullptr;

}  // namespace

void iupLexInit()
{
    if (!s_keywords)
        s_keywords = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
}

void iupLexFinish()
{
    iupTableDestroy(s_keywords);
    s_keywords = nullptr;
}

void iupLexRegisterClass(const char* name, Iclass* ic)
{
    if (!s_keywords || !name || !*name)
        return;
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    iupTableSet(s_keywords, lower.c_str(), ic, IUP_POINTER);
}

Iclass* iupLexGetClass(const char* keyword)
{
    if (!s_keywords || !keyword || !*keyword)
        return nullptr;
    return static_cast<Iclass*>(iupTableGet(s_keywords, keyword));
}
