#include "zr/kernel/textstrip.h"

#include <cstring>

void StripTrailingSpace(char* text)
{
    size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';
}

void StripLeadingSpaces(char* text, size_t length)
{
    size_t skip = 0;
    while (skip < length && text[skip] == ' ') ++skip;
    if (skip == 0) return;
    // The characters after the blanks and the terminating zero at text[length].
    std::memmove(text, text + skip, length - skip + 1);
}
