// The chat profanity filter: overwrites offending character runs of chat text with '*'.
//
// Two word lists share one character tree: words to hide (mark 1) and longer harmless words
// that contain them and must stay readable (mark 2). The lists are the data files
// "dat/profanity.txt" and "dat/nonprofanity.txt", read through the media layer by the first
// FilterChat; the tree lives until FreeChatFilter. The scripts reach the filter through
// zrmisc.chatfilter, which the configuration variable chat_filter switches on and off.
#pragma once

#include <cstddef>
#include <cstdint>

// The marks of the word tree.
enum : uint8_t {
    kChatFilterNone = 0,      // nothing ends here
    kChatFilterHide = 1,      // a word to hide ends here
    kChatFilterHarmless = 2,  // a harmless word ends here
};

// The word list files.
extern const char* const kProfanityListPath;     // "dat/profanity.txt"
extern const char* const kNonProfanityListPath;  // "dat/nonprofanity.txt"

// Walks from the root (created when missing), creating the child of each character of the
// word as needed, and sets the mark of the last node. An empty or null word does nothing.
void AddFilterWord(const char* word, uint8_t mark);

// Reads a word list through the media layer: the 1st, 3rd, 5th ... lines are words (leading
// spaces and trailing spaces, CR and LF removed; an empty word adds nothing), the line after
// each word is read and ignored; lines are read 255 characters at a time. A file that cannot
// be opened changes nothing; otherwise the root is created when missing and the loaded flag
// is set. Returns 1 when the file was read, 0 when it could not be opened.
int LoadFilterWordList(const char* path, uint8_t mark);

// Filters text in place and returns it; null gives an empty text. When the tree is not
// loaded, both list files are read first (a missing file is looked for again at the next
// call); with neither read, the text is returned unchanged.
char* FilterChat(char* text);
// The same over length bytes (the scan stops at the first zero byte or the length).
void FilterChatBuffer(char* text, size_t length);

// Deletes the whole tree and clears the root (the next FilterChat reads the lists again).
void FreeChatFilter();

// True while the tree exists and its loaded flag is set.
bool IsChatFilterLoaded();

