// Blanks cut off the ends of a C string, in place.
#pragma once

#include <cstddef>

// Removes trailing spaces, carriage returns and line feeds.
void StripTrailingSpace(char* text);
// Removes the leading spaces of text, whose length is given (the rest moves to the front with
// the terminating zero).
void StripLeadingSpaces(char* text, size_t length);
