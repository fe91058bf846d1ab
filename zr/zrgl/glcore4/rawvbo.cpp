/*
 * Hands out regions of one fixed-size store by moving blocks between a free list and a used list;
 * only offsets and lengths change. The constructor starts with a single free block covering the
 * store, allocation cuts from the front of a free block, and release joins the block with its free
 * neighbours again, so free and used blocks together cover the whole store.
 */
#include "zr/zrgl/glcore4/rawvbo.h"

#include <cstddef>

rawVBO::rawVBO(uint32_t size, int usage, unsigned target, unsigned name)
    : m_name(name), m_usage(usage), m_target(target), m_size(size)
{
    m_free.push_back({0, size});
}

int32_t rawVBO::allocate(uint32_t bytes)
{
    if (bytes == 0)
        return -1;
    for (size_t i = 0; i < m_free.size(); i++) {
        VBOBlock& b = m_free[i];
        if (b.length < bytes)
            continue;
        VBOBlock taken{b.offset, bytes};
        if (b.length == bytes) {
            // An exact fit removes the block, so no empty one is left behind.
            m_free.erase(m_free.begin() + ptrdiff_t(i));
        } else {
            // From {0, 100}, a request for 40 returns 0 and leaves {40, 60}.
            b.offset += int32_t(bytes);
            b.length -= bytes;
        }
        m_used.push_back(taken);
        return taken.offset;
    }
    return -1;
}

bool rawVBO::unallocate(int32_t offset)
{
    size_t u = 0;
    while (u < m_used.size() && m_used[u].offset != offset)
        u++;
    if (u == m_used.size())
        return false;
    VBOBlock freed = m_used[u];
    m_used.erase(m_used.begin() + ptrdiff_t(u));

    const int64_t start = freed.offset;
    const int64_t end = start + freed.length;
    ptrdiff_t before = -1, after = -1;
    for (size_t i = 0; i < m_free.size(); i++) {
        const int64_t fs = m_free[i].offset;
        const int64_t fe = fs + m_free[i].length;
        if (fe == start)
            before = ptrdiff_t(i);
        else if (fs == end)
            after = ptrdiff_t(i);
    }
    if (before >= 0 && after >= 0) {
        // The later block's length has to be read before the erase removes it.
        m_free[size_t(before)].length += freed.length + m_free[size_t(after)].length;
        m_free.erase(m_free.begin() + after);
    } else if (before >= 0) {
        m_free[size_t(before)].length += freed.length;
    } else if (after >= 0) {
        m_free[size_t(after)].offset = freed.offset;
        m_free[size_t(after)].length += freed.length;
    } else {
        m_free.insert(m_free.begin(), freed);
    }
    return true;
}
