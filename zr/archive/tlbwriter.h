// Writing a resource archive (used by tlbtool and the tests; the program only reads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TlbWriterEntry {
    std::string name;
    std::vector<unsigned char> data;
    uint32_t method = 0;      // 0 stored, 1 LZSS, 2 LZHUF, 3 LZ4 framing
    bool encipher = false;    // with the given key, or the archive key
};

// Writes the archive to path. Empty entries are always stored. Enciphered entries occupy
// their stored bytes rounded up to a multiple of 8. false with a reason in *error.
bool WriteTlbArchive(const std::string& path, const std::vector<TlbWriterEntry>& entries,
                     const unsigned char* key, std::string* error);

// The whole archive as bytes (the same layout WriteTlbArchive writes).
bool BuildTlbArchive(const std::vector<TlbWriterEntry>& entries, const unsigned char* key,
                     std::vector<unsigned char>* out, std::string* error);
