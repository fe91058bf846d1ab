// The lexer of the dialog-description language (LED). One file at a time; process-wide state.
#pragma once

#include "iup/core/iup.h"

// Token numbers.
enum : int {
    LEX_END = -1,    // end of input, or the byte 26
    LEX_NONE = 0,    // nothing valid
    LEX_BEGP = 1,    // (
    LEX_ENDP = 2,    // )
    LEX_ATTR = 3,    // an attribute block, brackets excluded
    LEX_STR = 4,     // a quoted text
    LEX_NAME = 5,    // a word that is no keyword (numbers too)
    LEX_NUMBER = 6,  // never produced
    LEX_ASSIGN = 7,  // =
    LEX_COMMA = 8,   // ,
    LEX_FUNC = 9,    // a keyword naming an element kind or a registered class
    LEX_ENDB = 10,   // ] outside an attribute block
};

// Opens the file and reads the first token: 0, or the error number (1: not opened; line 0).
int iupLexStart(const char* filename);
// Reads the next token: 0 or an error number.
int iupLexAdvance();
int iupLexLookAhead();
int iupLexIsToken(int token);
// Advances over the given token, else error 2.
int iupLexMatch(int token);
// Advances and answers 1 when the current token is the given one (error in *error), else 0.
int iupLexSeen(int token, int* error);
int iupLexGetInt();
char* iupLexName();  // a heap copy of the token text
const char* iupLexText();
const char* iupLexElementType();
Iclass* iupLexControlClass();
int iupLexLine();
void iupLexClose();
// Formats the message of an error (1 file name; 2 expected and found token names; 3 none;
// any other number a detail text) and returns the number.
int iupLexError(int number, ...);
// The same for a detail text (error 5 and above) reported at the given line.
int iupLexErrorAt(int line, int number, const char* detail);
char* iupLedErrorText();

// Reads a LED file and builds its elements: null on success, else the error message (valid
// until the next load).
char* IupLoad(const char* filename);
