/*
 * Builds a whole archive in memory and then writes it to a file in one go. The bytes are the
 * 4-byte magic, the data of the entries back to back, the packed directory and a 16-byte trailer.
 * Directory records hold sizes but no offsets, so their order must match the order of the data. A
 * failed step returns false with a reason in *error, which must point to a string.
 */
#include "zr/archive/tlbwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zr/archive/archive.h"
#include "zr/archive/blowfish.h"
#include "zr/encode/compr.h"

namespace {

// Low byte first on any host: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<unsigned char>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back((unsigned char)(v >> (8 * i)));
}

// Compresses with the method's coder; false when the coder refuses.
bool Pack(uint32_t method, const std::vector<unsigned char>& in, std::vector<unsigned char>* out) {
    std::unique_ptr<Compressor> c(CreateCompressorForMethod(method));
    if (!c)
        return false;
    // Leaves room for input that grows when packed: 10 bytes get a buffer of 1044.
    out->assign(in.size() * 2 + 1024, 0);
    const uint64_t n = c->Compress(out->data(), out->size(), in.data(), in.size());
    if (n == 0 || n > out->size())
        return false;
    out->resize(n);
    return true;
}

}  // namespace

bool BuildTlbArchive(const std::vector<TlbWriterEntry>& entries, const unsigned char* key,
                     std::vector<unsigned char>* out, std::string* error) {
    out->assign(kTlbMagic, kTlbMagic + 4);
    std::vector<unsigned char> dir;
    for (const TlbWriterEntry& e : entries) {
        if (e.data.size() > 0xFFFFFFFFu || e.name.size() + 1 > 0xFFFFFFFFu) {
            *error = e.name + ": too large for an archive";
            return false;
        }
        uint32_t method = e.data.empty() ? (uint32_t)kTlbStored : e.method;
        if (method > kTlbLZ4) {
            *error = e.name + ": unknown method";
            return false;
        }
        std::vector<unsigned char> stored;
        if (method == kTlbStored) {
            stored = e.data;
        } else if (!Pack(method, e.data, &stored)) {
            *error = e.name + ": cannot compress with " + TlbMethodName(method);
            return false;
        }
        uint32_t flags = method;
        // Enciphering follows packing and pads with zeros: 13 stored bytes become 16. The
        // directory keeps the entry's own data size next to this padded size.
        if (e.encipher) {
            // The cipher works on whole 8-byte blocks: the entry occupies them all.
            stored.resize((stored.size() + 7) & ~(size_t)7, 0);
            BlowfishContext bf;
            bf.initialised = 0;
            BlowfishInit(&bf, key ? key : GetArchiveKey());
            BlowfishEncrypt(&bf, stored.data(), stored.size());
            flags |= kTlbEnciphered;
        }
        // The trailer gives the directory's offset in 32 bits, so the data must end below 4 GiB.
        if (out->size() + stored.size() > 0xFFFFFFF0u) {
            *error = "the archive grows past 4 GiB";
            return false;
        }
        out->insert(out->end(), stored.begin(), stored.end());
        Put32(&dir, (uint32_t)e.name.size() + 1);
        Put32(&dir, (uint32_t)e.data.size());
        Put32(&dir, (uint32_t)stored.size());
        Put32(&dir, flags);
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        dir.push_back(0);
    }
    std::vector<unsigned char> packedDir;
    // An archive without entries bypasses Pack, which takes an output of 0 bytes for failure; it
    // is 4 + 16 = 20 bytes long.
    if (!dir.empty() && !Pack(kTlbLZHUF, dir, &packedDir)) {
        *error = "cannot compress the directory";
        return false;
    }
    const uint32_t dirOffset = (uint32_t)out->size();
    out->insert(out->end(), packedDir.begin(), packedDir.end());
    Put32(out, dirOffset);
    Put32(out, (uint32_t)packedDir.size());
    Put32(out, (uint32_t)dir.size());
    Put32(out, kTlbEndMarker);
    return true;
}

bool WriteTlbArchive(const std::string& path, const std::vector<TlbWriterEntry>& entries,
                     const unsigned char* key, std::string* error) {
    std::vector<unsigned char> bytes;
    if (!BuildTlbArchive(entries, key, &bytes, error))
        return false;
    // Opened only after the build has succeeded, so a failed build leaves an existing file as it
    // was.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    const bool wrote = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes can fail as late as fclose, which also has to run after a short write.
    const bool closed = fclose(f) == 0;
    if (!wrote || !closed) {
        *error = path + ": write failed";
        std::remove(path.c_str());
        return false;
    }
    return true;
}
