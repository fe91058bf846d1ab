// The store sub-allocator of the OpenGL 4 driver: one large GL buffer object split into
// regions. The block bookkeeping is plain logic and needs no GL; the GL name, usage and
// target are carried for the driver.
#pragma once

#include <cstdint>
#include <vector>

struct VBOBlock {
    int32_t offset;
    uint32_t length;
};

class rawVBO {
public:
    rawVBO(uint32_t size, int usage, unsigned target, unsigned name);

    // First fit from the head of the free list; the block's offset, or -1 when nothing fits.
    int32_t allocate(uint32_t bytes);
    // Returns the used block starting at offset, merged with its free neighbours. False when
    // no used block starts there.
    bool unallocate(int32_t offset);

    unsigned name() const { return m_name; }
    void setName(unsigned name) { m_name = name; }
    int usage() const { return m_usage; }
    unsigned target() const { return m_target; }
    uint32_t size() const { return m_size; }
    const std::vector<VBOBlock>& freeList() const { return m_free; }
    const std::vector<VBOBlock>& usedList() const { return m_used; }

private:
    unsigned m_name;
    int m_usage;
    unsigned m_target;
    uint32_t m_size;
    std::vector<VBOBlock> m_free;  // front = head of the list
    std::vector<VBOBlock> m_used;
};

// True when [offset, offset + bytes) lies inside a region of regionBytes bytes; bytes 0
// stands for the whole region and is valid only with offset 0. Sums that wrap are refused.
constexpr bool RegionRangeValid(uint32_t offset, uint32_t bytes, uint32_t regionBytes)
{
    if (bytes == 0)
        return offset == 0;
    if (offset >= regionBytes || bytes > regionBytes)
        return false;
    return uint64_t(offset) + uint64_t(bytes) <= uint64_t(regionBytes);
}

// count × stride, or false when the product does not fit in 32 bits.
constexpr bool RegionBytes(uint32_t count, uint32_t stride, uint32_t* out)
{
    uint64_t p = uint64_t(count) * uint64_t(stride);
    if (p > 0xFFFFFFFFull)
        return false;
    *out = uint32_t(p);
    return true;
}
