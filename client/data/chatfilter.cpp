// The chat profanity filter's word tree, its list files and the scan.
#include "client/data/chatfilter.h"

#include <cctype>
#include <cstring>
#include <map>
#include <vector>
#include <string>

#include <lua.hpp>

#include "client/data/clientengine_graphics.h"
#include "client/data/configvars.h"
#include "client/luafunctions.h"
#include "commonlua/luastate.h"
#include "zr/archive/media.h"

const char* const kProfanityListPath = "dat/profanity.txt";
const char* const kNonProfanityListPath = "dat/nonprofanity.txt";

namespace {

// One node of the word tree: the children by character (signed, ordered by value) and the
// mark of a word ending here. The root's mark is the loaded flag.
struct FilterNode {
    std::map<int8_t, FilterNode*> children;
    uint8_t mark = kChatFilterNone;
};

FilterNode* s_root = nullptr;

// Lines of a list file are read this many characters at a time.
constexpr int kLineChars = 255;

void DeleteNode(FilterNode* node)
{
    // Iterative, so that a very long word cannot exhaust the stack.
    std::vector<FilterNode*> pending{node};
    while (!pending.empty()) {
        FilterNode* n = pending.back();
        pending.pop_back();
        for (auto& child : n->children) pending.push_back(child.second);
        delete n;
    }
}

// Leading spaces, trailing spaces, CR and LF removed, in place.
char* TrimWord(char* line)
{
    while (*line == ' ') ++line;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    return line;
}

int8_t Lower(char c)
{
    return static_cast<int8_t>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

void AddFilterWord(const char* word, uint8_t mark)
{
    if (!word || !*word) return;
    if (!s_root) s_root = new FilterNode;
    FilterNode* node = s_root;
    for (const char* p = word; *p; ++p) {
        FilterNode*& child = node->children[static_cast<int8_t>(*p)];
        if (!child) child = new FilterNode;
        node = child;
    }
    node->mark = mark;
}

int LoadFilterWordList(const char* path, uint8_t mark)
{
    MediaFile* file = MediaOpen(path, "rb", nullptr);
    if (!file) return 0;
    if (!s_root) s_root = new FilterNode;
    char line[kLineChars + 1];
    while (MediaGetLine(line, kLineChars, file)) {
        AddFilterWord(TrimWord(line), mark);
        // The line after each word is read and ignored.
        if (!MediaGetLine(line, kLineChars, file)) break;
    }
    MediaClose(file);
    s_root->mark = 1;
    return 1;
}

bool IsChatFilterLoaded()
{
    return s_root && s_root->mark != 0;
}

void FilterChatBuffer(char* text, size_t length)
{
    if (!text) return;
    if (!IsChatFilterLoaded()) {
        LoadFilterWordList(kProfanityListPath, kChatFilterHide);
        LoadFilterWordList(kNonProfanityListPath, kChatFilterHarmless);
        if (!IsChatFilterLoaded()) return;
    }
    size_t p = 0;
    while (p < length && text[p]) {
        const FilterNode* node = s_root;
        size_t i = 0;
        size_t len = 0;
        while (p + i < length && text[p + i]) {
            auto it = node->children.find(Lower(text[p + i]));
            if (it == node->children.end()) break;
            node = it->second;
            ++i;
            if (node->mark == kChatFilterHide)
                len = i;
            else if (node->mark == kChatFilterHarmless)
                len = 0;
        }
        if (len > 0) {
            std::memset(text + p, '*', len);
            p += i;
        } else {
            p += 1;
        }
    }
}

char* FilterChat(char* text)
{
    static char s_empty[1];
    if (!text) {
        s_empty[0] = '\0';
        return s_empty;
    }
    FilterChatBuffer(text, std::strlen(text));
    return text;
}

void FreeChatFilter()
{
    if (s_root) DeleteNode(s_root);
    s_root = nullptr;
}

// ---- Script function ----

// zrmisc.chatfilter (text): the filtered copy, nothing while chat_filter is 0.
int LuaChatFilter(lua_State* L)
{
    // A variable that is not registered (-1) leaves the filter on, as its default does.
    if (GetConfigInt(GetClientVariableTable(), "chat_filter") == 0) return 0;
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushstring(L, "");
        return 1;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    std::string copy(text, length);
    FilterChatBuffer(copy.data(), copy.size());
    lua_pushlstring(L, copy.data(), copy.size());
    return 1;
}
