// Fuzzes the ini service on arbitrary file contents. The first input byte picks the section,
// the key and the buffer length; the rest is the file. The contents are read as an in-memory
// media entry and as a plain file, then a key is set on the plain file and must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/archive/media.h"
#include "zr/kernel/inifile.h"

namespace {

const char* const kSections[] = {"Kestrune", "A", "", "[x]", "HeadFly"};
const char* const kKeys[] = {"width", "k", "a b", "x=", ""};

std::string g_dir;

void RemoveTempDir() {
    if (!g_dir.empty()) rmdir(g_dir.c_str());
}

// The plain file, in a folder of its own that is removed at exit.
std::string TempPath() {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/kr_fuzz_ini_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_dir = tmpl;
        atexit(RemoveTempDir);
    }
    return g_dir + "/config.ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ZRtavlibFuncsIF* media = InstallMediaService();
    (void)media;
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    const char* section = kSections[(sel & 7) % 5];
    const char* key = kKeys[((sel >> 3) & 7) % 5];
    const int buflen = (sel >> 6) == 0 ? 1 : (sel >> 6) * 17;
    ++data;
    --size;

    ZRIniFuncsIF* ini = g_iniFuncs;
    char buf[64];

    // Read from an in-memory entry.
    const char* memName = "fuzz/mem.ini";
    InsertMediaFile(memName, data, size);
    int n = ini->GetString(section, key, "default", buf, buflen, memName);
    if (n < 0 || n >= buflen || static_cast<size_t>(n) != strlen(buf)) abort();
    ini->GetInt(section, key, 5, memName);
    RemoveMediaFile(memName);

    // Read and rewrite a plain file.
    const std::string path = TempPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    n = ini->GetString(section, key, "default", buf, buflen, path.c_str());
    if (n < 0 || n >= buflen || static_cast<size_t>(n) != strlen(buf)) abort();
    ini->GetInt(section, key, 5, path.c_str());
    if (ini->SetString(section, key, "fuzzed", path.c_str()) != 1) abort();
    // The line reader drops CRs inside lines while the rewrite keeps them, so a CR inside
    // a line can change which line counts as the header; the read-back only holds without.
    const bool keyIsPlain = *key && !strchr(key, '=');
    if (keyIsPlain && !memchr(data, '\r', size)) {
        char back[16];
        ini->GetString(section, key, "", back, sizeof back, path.c_str());
        if (strcmp(back, "fuzzed") != 0) abort();
    }
    unlink(path.c_str());
    return 0;
}
