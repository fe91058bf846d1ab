// The media layer's tokenizer, line reader, quoted-string reader and typed reads over fuzz
// bytes, with small buffers whose ends are checked by the sanitizers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "zr/archive/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // A size of 0 also passes a null pointer to the readers; the vector still holds one byte, so
    // data() stays usable.
    const size_t bufsize = data[0] % 24;  // 0 .. 23 bytes, exactly allocated
    const int mode = data[1];
    data += 2;
    size -= 2;
    UnmountAllArchives();
    InsertMediaFile("fuzz", data, size);
    MediaFile* f = MediaOpen("fuzz", "rb", nullptr);
    std::vector<char> buf(bufsize ? bufsize : 1);
    // The cap ends runs in which calls consume nothing or push characters back. Mode 4 starts at
    // the newline skipper, then runs the default case, then case 0.
    for (int steps = 0; steps < 4096 && !(MediaEof(f) && MediaTell(f) >= (int64_t)size); ++steps) {
        switch ((mode + steps) % 6) {
            case 0: MediaReadToken(f, bufsize ? buf.data() : nullptr, bufsize, 1); break;
            case 1: MediaReadToken(f, bufsize ? buf.data() : nullptr, bufsize, 0); break;
            case 2:
                // The length passed is one below the allocation, so a one-byte buffer asks for 0.
                if (bufsize)
                    MediaGetLine(buf.data(), (int)bufsize - 1, f);
                else
                    MediaGetChar(f);
                break;
            case 3: MediaReadQuoted(f, bufsize ? buf.data() : nullptr, bufsize); break;
            case 4: MediaSkipNewlines(f); break;
            default:
                MediaReadInt32(f);
                MediaUngetChar('x', f);
                MediaGetWord(f);
                break;
        }
    }
    MediaClose(f);

    std::vector<char> text(data, data + size);
    // NextTokenFromString gets no length, so this zero is its only end mark; a zero inside the
    // input ends the text sooner.
    text.push_back(0);
    const char* p = text.data();
    for (int steps = 0; steps < 4096; ++steps) {
        const char* next = NextTokenFromString(p, bufsize ? buf.data() : nullptr, bufsize, mode & 1);
        // The result may rest on the final zero, at text.data() + size, but not beyond.
        if (next < p || next > text.data() + size)
            __builtin_trap();
        if (next == p && !*p)
            break;
        p = next;
    }
    IsPlainWord(text.data());
    UnmountAllArchives();
    return 0;
}
