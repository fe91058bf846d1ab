// The chat filter over fuzz bytes: the input is split at its first two zero bytes into the
// list of words to hide, the list of harmless words and the text to filter; the text is a
// buffer of exactly its length, so a scan past its end shows up under the sanitizers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/data/chatfilter.h"
#include "zr/archive/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* a = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!a) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(std::memchr(a + 1, 0, size_t(end - (a + 1))));
    if (!b) return 0;
    FreeChatFilter();
    InsertMediaFile(kProfanityListPath, data, uint64_t(a - data));
    InsertMediaFile(kNonProfanityListPath, a + 1, uint64_t(b - (a + 1)));
    std::vector<char> text(b + 1, end);
    FilterChatBuffer(text.data(), text.size());
    text.push_back('\0');
    FilterChat(text.data());
    RemoveMediaFile(kProfanityListPath);
    RemoveMediaFile(kNonProfanityListPath);
    return 0;
}
