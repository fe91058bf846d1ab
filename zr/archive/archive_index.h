// The media index's entries, shared between the archive layer and the media layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zr/archive/archive.h"

// One entry of the media index. Handles over an in-memory entry keep it alive (shared
// ownership), so removing or replacing an entry while such a handle is open only takes it
// out of the index; its data block goes when the last handle closes.
struct MediaEntry {
    std::string name;
    uint64_t size = 0;
    uint32_t stored_len = 0;
    uint32_t data_offset = 0;
    uint32_t flags = 0;
    unsigned char* data = nullptr;                // in-memory entries only (ZRmalloc'd)
    std::shared_ptr<const std::string> archive;   // archive entries only

    MediaEntry() = default;
    MediaEntry(const MediaEntry&) = delete;
    MediaEntry& operator=(const MediaEntry&) = delete;
    ~MediaEntry();

    bool InMemory() const { return (flags & kTlbInMemory) != 0; }
    TlbRecord Record() const;
};

// The entry of exactly that name, or null (also when no index exists).
std::shared_ptr<MediaEntry> FindMediaEntry(const char* name);
// Takes the entry out of the index if it is still the one indexed under its name.
void DropMediaEntry(const std::shared_ptr<MediaEntry>& entry);
