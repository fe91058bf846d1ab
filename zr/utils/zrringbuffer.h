// Single-producer, single-consumer byte ring. The base class takes no lock and never waits:
// a write that does not fit calls the virtual WaitForSpace, whose base version stops the
// program; derived classes make room there (for example by calling Grow under their lock).
#pragma once

#include <cstdint>

class ZRRingBuffer {
public:
    // size must be a power of two (or 0 for no storage). One byte always stays free, so the
    // ring holds at most size - 1 bytes.
    explicit ZRRingBuffer(unsigned size);
    ~ZRRingBuffer();  // not virtual
    ZRRingBuffer(const ZRRingBuffer&) = delete;
    ZRRingBuffer& operator=(const ZRRingBuffer&) = delete;

    void FreeBuffer();

    unsigned GetAvailableSpace() const;
    unsigned GetUsedSpace() const;

    // Appends len bytes, calling WaitForSpace(len) first when they do not fit.
    void Write(const void* src, unsigned len);
    // Removes and copies up to len bytes; returns the number copied.
    unsigned Read(void* dst, unsigned len);
    // Removes up to len bytes without copying.
    void Skip(unsigned len);
    // Doubles the ring, keeping its contents and their order.
    void Grow();

    // Must return only when GetAvailableSpace() >= bytesWanted. The base version prints the
    // free space and stops the program through _ZRassert.
    virtual void WaitForSpace(unsigned bytesWanted);

protected:
    unsigned char* data;
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t mask;
};
