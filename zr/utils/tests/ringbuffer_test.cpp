/*
 * Exercises ZRRingBuffer through a subclass that grows instead of failing when space runs out and
 * that exposes the indexes for checking. The first tests fix exact index values around wrapping,
 * growing and an empty buffer. A randomized test then compares the ring with a std::deque, and a
 * death test covers the base class's own WaitForSpace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include <unistd.h>

#include "zr/utils/zrringbuffer.h"

namespace {

// Makes room by growing, as the render proxy's locked buffer does.
class GrowingRing : public ZRRingBuffer {
public:
    using ZRRingBuffer::ZRRingBuffer;
    // Write relies on this to return with enough room. One growth may not be enough for a large
    // request, hence the loop. The counters let tests check when, and for how many bytes, it was
    // called.
    void WaitForSpace(unsigned bytesWanted) override
    {
        ++waits;
        lastWanted = bytesWanted;
        while (GetAvailableSpace() < bytesWanted)
            Grow();
    }
    unsigned Size() const { return mask + 1; }
    uint32_t ReadIndex() const { return readIndex; }
    uint32_t WriteIndex() const { return writeIndex; }
    int waits = 0;
    unsigned lastWanted = 0;
};

// The step 7 is odd, so 256 consecutive bytes are all different and a misplaced or repeated piece
// is noticed.
std::vector<unsigned char> Bytes(unsigned n, unsigned start)
{
    std::vector<unsigned char> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = (unsigned char)(start + i * 7);
    return v;
}

// Equal indexes mean an empty ring, so one byte must stay unused to tell full from empty: 256
// bytes of array hold 255.
TEST(ZRRingBufferTest, NewRingKeepsOneByteFree)
{
    GrowingRing ring(256);
    EXPECT_EQ(ring.GetAvailableSpace(), 255u);
    EXPECT_EQ(ring.GetUsedSpace(), 0u);

    auto b = Bytes(256, 1);
    ring.Write(b.data(), 255);
    EXPECT_EQ(ring.waits, 0);
    EXPECT_EQ(ring.GetUsedSpace(), 255u);
    EXPECT_EQ(ring.GetAvailableSpace(), 0u);

    GrowingRing other(256);
    // One byte more than the capacity must ask for space exactly once, with the full length of the
    // write.
    other.Write(b.data(), 256);
    EXPECT_EQ(other.waits, 1);
    EXPECT_EQ(other.lastWanted, 256u);
    std::vector<unsigned char> out(256);
    EXPECT_EQ(other.Read(out.data(), 300), 256u);
    EXPECT_EQ(out, b);
}

TEST(ZRRingBufferTest, WrappingWriteAndReadKeepOrder)
{
    GrowingRing ring(256);
    auto fill = Bytes(200, 3);
    std::vector<unsigned char> out(300);
    ring.Write(fill.data(), 200);
    ASSERT_EQ(ring.Read(out.data(), 200), 200u);

    auto b = Bytes(100, 9);  // runs past the end of the array
    // Starting at index 200, 56 bytes fill the array to its end and 44 go to the front, which
    // leaves the write index at 44 and 255 - 100 = 155 bytes free.
    ring.Write(b.data(), 100);
    EXPECT_EQ(ring.WriteIndex(), 44u);
    EXPECT_EQ(ring.GetUsedSpace(), 100u);
    EXPECT_EQ(ring.GetAvailableSpace(), 155u);
    ASSERT_EQ(ring.Read(out.data(), 100), 100u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    EXPECT_EQ(ring.GetUsedSpace(), 0u);

    // A write that ends exactly at the end of the array leaves the write index at 0.
    GrowingRing exact(256);
    exact.Write(fill.data(), 200);
    exact.Read(out.data(), 100);
    // 200 + 56 = 256 must become index 0, not 256. Used space is then 200 - 100 + 56 = 156.
    exact.Write(b.data(), 56);
    EXPECT_EQ(exact.WriteIndex(), 0u);
    EXPECT_EQ(exact.GetUsedSpace(), 156u);
}

TEST(ZRRingBufferTest, ReadAndSkipStopAtUsedBytes)
{
    GrowingRing ring(64);
    std::vector<unsigned char> out(100);
    // Reading an empty ring returns 0 instead of waiting for data.
    EXPECT_EQ(ring.Read(out.data(), 10), 0u);
    auto b = Bytes(40, 5);
    ring.Write(b.data(), 40);
    EXPECT_EQ(ring.Read(out.data(), 100), 40u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    EXPECT_EQ(ring.GetUsedSpace(), 0u);
    EXPECT_EQ(ring.GetAvailableSpace(), 63u);

    // Wrapped data: read and skip with too-large lengths stop at the write index.
    ring.Write(b.data(), 40);  // indexes 40 .. 63, 0 .. 15
    ASSERT_GT(ring.ReadIndex(), ring.WriteIndex());
    EXPECT_EQ(ring.Read(out.data(), 1000), 40u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    auto c = Bytes(60, 11);
    // The 60 bytes start at index 16 and wrap to index 12, so Skip also has to cross the end of
    // the array.
    ring.Write(c.data(), 60);
    ring.Skip(1000);
    EXPECT_EQ(ring.GetUsedSpace(), 0u);
}

TEST(ZRRingBufferTest, GrowKeepsWrappedContents)
{
    GrowingRing ring(16);
    auto b = Bytes(12, 1);
    std::vector<unsigned char> out(64);
    ring.Write(b.data(), 12);
    ring.Read(out.data(), 10);
    // Two old bytes remain at indexes 10 and 11, and the new 12 run from 12 to 15 and then 0 to 7,
    // making 14 used and 1 free.
    ring.Write(b.data(), 12);  // wraps: read index 10, write index 8
    ASSERT_LT(ring.WriteIndex(), ring.ReadIndex());
    unsigned freeBefore = ring.GetAvailableSpace();
    unsigned used = ring.GetUsedSpace();
    ring.Grow();
    EXPECT_EQ(ring.Size(), 32u);
    // The piece from the read index to the old end moves to the end of the larger array, so the
    // read index rises by 16, from 10 to 26, while the wrapped front part keeps its place.
    EXPECT_EQ(ring.ReadIndex(), 26u);
    EXPECT_EQ(ring.GetAvailableSpace(), freeBefore + 16);
    EXPECT_EQ(ring.GetUsedSpace(), used);
    ASSERT_EQ(ring.Read(out.data(), 64), 14u);
    // Growing must not change the order: the two unread bytes come first, then the whole second
    // write.
    std::vector<unsigned char> want = {b[10], b[11]};
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
}

TEST(ZRRingBufferTest, FreeBufferAndEmptyRing)
{
    GrowingRing ring(0);
    // With no array the free space must be 0; the usual size minus one would underflow.
    EXPECT_EQ(ring.GetAvailableSpace(), 0u);
    EXPECT_EQ(ring.GetUsedSpace(), 0u);
    auto b = Bytes(5, 2);
    ring.Write(b.data(), 5);  // grows from nothing
    EXPECT_EQ(ring.waits, 1);
    std::vector<unsigned char> out(5);
    EXPECT_EQ(ring.Read(out.data(), 5), 5u);
    EXPECT_EQ(out, b);
    ring.FreeBuffer();
    EXPECT_EQ(ring.GetAvailableSpace(), 0u);
    EXPECT_EQ(ring.ReadIndex(), 0u);
    EXPECT_EQ(ring.WriteIndex(), 0u);
}

TEST(ZRRingBufferTest, MatchesDequeModelUnderRandomOperations)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        GrowingRing ring(16);
        std::deque<unsigned char> model;
        std::vector<unsigned char> buf(2048);
        for (int step = 0; step < 3000; ++step) {
            // Of ten values, 0 to 3 write, 4 to 7 read, 8 skips, and 9 grows the ring one time in
            // four while it is below 4096 bytes.
            unsigned op = rng() % 10;
            // Operation 0 writes up to 299 bytes, far more than the first 16-byte array holds, so
            // growing inside Write happens too.
            unsigned len = rng() % (op == 0 ? 300 : 40);
            if (op < 4) {
                for (unsigned i = 0; i < len; ++i)
                    buf[i] = (unsigned char)rng();
                // Must be measured before the write, which changes the free space and may grow the
                // ring.
                bool fits = len <= ring.GetAvailableSpace();
                int waits = ring.waits;
                ring.Write(buf.data(), len);
                ASSERT_EQ(ring.waits, waits + (fits ? 0 : 1));
                model.insert(model.end(), buf.begin(), buf.begin() + len);
            } else if (op < 8) {
                unsigned n = ring.Read(buf.data(), len);
                unsigned want = std::min<unsigned>(len, unsigned(model.size()));
                ASSERT_EQ(n, want) << "seed " << seed << " step " << step;
                for (unsigned i = 0; i < n; ++i) {
                    ASSERT_EQ(buf[i], model.front()) << "seed " << seed << " step " << step;
                    model.pop_front();
                }
            } else if (op == 8) {
                ring.Skip(len);
                model.erase(model.begin(), model.begin() + std::min<size_t>(len, model.size()));
            } else if (ring.Size() < 4096 && rng() % 4 == 0) {
                unsigned avail = ring.GetAvailableSpace();
                unsigned size = ring.Size();
                ring.Grow();
                // Doubling the array adds its old size to the free space and leaves the used bytes
                // alone.
                ASSERT_EQ(ring.GetAvailableSpace(), avail + size);
            }
            ASSERT_EQ(ring.GetUsedSpace(), model.size());
            // Holds after every operation, because one byte of the array stays unused.
            ASSERT_EQ(ring.GetUsedSpace() + ring.GetAvailableSpace(), ring.Size() - 1);
            ASSERT_LE(ring.ReadIndex(), ring.Size() - 1);
            ASSERT_LE(ring.WriteIndex(), ring.Size() - 1);
        }
        // Drain and compare the rest.
        while (!model.empty()) {
            unsigned n = ring.Read(buf.data(), 100);
            // Besides checking the read, this stops the loop from running forever if the ring is
            // empty before the model.
            ASSERT_GT(n, 0u);
            for (unsigned i = 0; i < n; ++i) {
                ASSERT_EQ(buf[i], model.front());
                model.pop_front();
            }
        }
        EXPECT_EQ(ring.GetUsedSpace(), 0u);
    }
}

TEST(ZRRingBufferDeathTest, BaseWaitForSpaceStopsTheProgram)
{
    auto b = Bytes(256, 0);
    // EXPECT_DEATH matches only the child's standard error, so dup2 sends standard output there as
    // well. The plain base class is used because GrowingRing would make room instead of stopping.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            ZRRingBuffer ring(256);
            ring.Write(b.data(), 256);
        },
        "GetAvailableSpace\\(\\) = 255, bytesWanted = 256\n\nAssertion failed!\n"
        "\\.\\./\\.\\./zr/utils/zrringbuffer:89\nExpression: GetAvailableSpace\\(\\) >= bytesWanted\n");
}

}  // namespace
