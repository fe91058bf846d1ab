/*
 * Keeps a byte queue in one allocated block, with both indices wrapped by mask, the block size
 * minus one. Equal indices mean empty, which is why a full ring stops one byte short: 8 bytes give
 * mask 7 and hold at most 7. Write moves writeIndex while Read and Skip move readIndex, and the
 * two copying methods store their index after the copy. Grow swaps the block and can change mask
 * and readIndex, so it must not overlap a copy by either side.
 */
#include "zr/utils/zrringbuffer.h"

#include <cstdio>
#include <cstring>

#include "zr/kernel/zrmalloc.h"

ZRRingBuffer::ZRRingBuffer(unsigned size)
    : data(size ? static_cast<unsigned char*>(ZRmalloc(size)) : nullptr),
      readIndex(0),
      writeIndex(0),
      mask(size ? size - 1 : 0)
{
}

ZRRingBuffer::~ZRRingBuffer()
{
    FreeBuffer();
}

void ZRRingBuffer::FreeBuffer()
{
    if (data)
        ZRfree(data);
    data = nullptr;
    mask = 0;
    readIndex = 0;
    writeIndex = 0;
}

unsigned ZRRingBuffer::GetAvailableSpace() const
{
    uint32_t r = readIndex;
    uint32_t w = writeIndex;
    // With 8 bytes, r = 2 and w = 5 leave 7 + 2 - 5 = 4 free; wrapped, r = 5 and w = 2 leave 5 - 2
    // - 1 = 2.
    if (r < w)
        return mask + r - w;
    if (r == w)
        return mask;
    return r - w - 1;
}

unsigned ZRRingBuffer::GetUsedSpace() const
{
    uint32_t r = readIndex;
    uint32_t w = writeIndex;
    if (r < w)
        return w - r;
    if (r == w)
        return 0;
    return mask + 1 - r + w;
}

void ZRRingBuffer::WaitForSpace(unsigned bytesWanted)
{
    std::printf("GetAvailableSpace() = %u, bytesWanted = %u\n", GetAvailableSpace(), bytesWanted);
    if (!(GetAvailableSpace() >= bytesWanted))
        _ZRassert("GetAvailableSpace() >= bytesWanted", "../../zr/utils/zrringbuffer", 89);
}

void ZRRingBuffer::Write(const void* src, unsigned len)
{
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (GetAvailableSpace() < len)
        WaitForSpace(len);
    // The override may have grown the ring or let the reader advance.
    uint32_t w = writeIndex;
    uint32_t m = mask;
    // The first n bytes fill the block to its end and the rest goes to the front. With mask 7, w =
    // 6 and len 4, two bytes land at 6 and two at 0, and writeIndex becomes 2.
    if (uint64_t(w) + len > m) {
        uint32_t n = m - w + 1;
        std::memcpy(data + w, s, n);
        s += n;
        len -= n;
        w = 0;
    }
    if (len)
        std::memcpy(data + w, s, len);
    writeIndex = (w + len) & m;
}

unsigned ZRRingBuffer::Read(void* dst, unsigned len)
{
    unsigned char* d = static_cast<unsigned char*>(dst);
    uint32_t r = readIndex;
    uint32_t w = writeIndex;
    if (r == w)
        return 0;
    if (r < w) {
        uint32_t n = len < w - r ? len : w - r;
        if (n)
            std::memcpy(d, data + r, n);
        readIndex = (r + n) & mask;
        return n;
    }
    if (uint64_t(r) + len > mask) {
        uint32_t k = mask - r + 1;
        std::memcpy(d, data + r, k);
        uint32_t n = len - k < w ? len - k : w;
        if (n)
            std::memcpy(d + k, data, n);
        readIndex = n;
        return k + n;
    }
    if (len)
        std::memcpy(d, data + r, len);
    readIndex = (r + len) & mask;
    return len;
}

void ZRRingBuffer::Skip(unsigned len)
{
    uint32_t r = readIndex;
    uint32_t w = writeIndex;
    if (r == w)
        return;
    if (r < w) {
        uint32_t n = len < w - r ? len : w - r;
        readIndex = (r + n) & mask;
        return;
    }
    if (uint64_t(r) + len > mask) {
        uint32_t k = mask - r + 1;
        readIndex = len - k < w ? len - k : w;
        return;
    }
    readIndex = (r + len) & mask;
}

void ZRRingBuffer::Grow()
{
    uint32_t oldSize = mask + 1;
    unsigned char* bigger = static_cast<unsigned char*>(ZRmalloc(size_t(oldSize) * 2));
    if (data) {
        // Two copies: a wrapped run continues from the second copy's tail into the first's head.
        std::memcpy(bigger, data, oldSize);
        std::memcpy(bigger + oldSize, data, oldSize);
        ZRfree(data);
    }
    // A wrapped run now starts in the second copy: size 8 with r = 6, w = 2 gives r = 14 of 16.
    if (writeIndex < readIndex)
        readIndex += oldSize;
    data = bigger;
    mask = 2 * mask + 1;
}
