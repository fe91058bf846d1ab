// The hash table against vectors and collision groups computed by python3
// (make_hash_fixtures.py) and against a model of its buckets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "iup/core/itable.h"
#include "iup/tests/iuptest.h"

namespace {

// Checks the string- and pointer-indexed hash table at three levels: hash values against stored
// vectors, single buckets against hand-worked cases, and long random runs against a model made of
// nested vectors. Much of it reads the table's own fields (size, entries, count,
// numberOfElements), so bucket layout and growth points are pinned along with look-up results.
// Iteration goes through one cursor kept in the table: First sets it, Next moves it and GetCurr
// reads the value under it. The last test runs the Python generator again and compares its output
// with the stored fixtures.
std::vector<std::string> Keys(Itable* t)
{
    std::vector<std::string> keys;
    for (const void* k = iupTableFirst(t); k; k = iupTableNext(t))
        keys.emplace_back(static_cast<const char*>(k));
    return keys;
}

// Takes two hex digits per byte, so "4161" gives "Aa" with its bytes swapped, "aA" being "6141". A
// lone "-" stands for the empty key, because a blank field could not be read by the %s in the
// vector loop.
std::string FromHex(const std::string& hex)
{
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

TEST(Itable, HashAndBucketsMatchPython)
{
    FILE* f = std::fopen(KR_TEST_DIR "/hash_vectors.txt", "r");
    ASSERT_TRUE(f);
    char hex[256];
    unsigned long long h, b31, b101, b401;
    int n = 0;
    // The width 255 leaves room in hex for the terminating zero. Reading stops at the first row
    // that does not give all five fields, so the count check after the loop is what notices an
    // empty or badly cut file.
    while (std::fscanf(f, "%255s %llu %llu %llu %llu", hex, &h, &b31, &b101, &b401) == 5) {
        const std::string key = FromHex(hex);
        EXPECT_EQ(iupTableHash(key.c_str()), h) << hex;
        EXPECT_EQ(iupTableHash(key.c_str()) % 31, b31);
        EXPECT_EQ(iupTableHash(key.c_str()) % 101, b101);
        EXPECT_EQ(iupTableHash(key.c_str()) % 401, b401);
        ++n;
    }
    std::fclose(f);
    EXPECT_GT(n, 60);
    // Worked by hand with h = h * 31 + c: "Aa" is 65 * 31 + 97 = 2112 and "BB" is 66 * 31 + 66 =
    // 2112.
    EXPECT_EQ(iupTableHash("Aa"), 2112u);
    EXPECT_EQ(iupTableHash("BB"), 2112u);
    EXPECT_EQ(iupTableHash("FONT"), 2163791u);
    // The byte counts as a signed char: 0xe9 is -23, which wraps to 4294967296 - 23. Hashing it as
    // unsigned would give 233.
    EXPECT_EQ(iupTableHash("\xe9"), 4294967273u);

    Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    EXPECT_EQ(t->size, 101u);
    iupTableSet(t, "FONT", const_cast<char*>("x"), IUP_POINTER);
    // 2163791 % 101 = 68, so "FONT" lands in this bucket of the default table.
    EXPECT_EQ(t->entries[68].count, 1u);
    iupTableDestroy(t);
}

TEST(Itable, EqualHashesAreDistinctKeysInOneBucketInInsertionOrder)
{
    Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    // "BB" goes in before "Aa", so the order checked below can only come from insertion and not
    // from sorting.
    iupTableSet(t, "BB", const_cast<char*>("second-key"), IUP_STRING);
    iupTableSet(t, "Aa", const_cast<char*>("first-key"), IUP_STRING);
    EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "Aa")), "first-key");
    EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "BB")), "second-key");
    EXPECT_EQ(t->numberOfElements, 2u);
    const ItableEntry& e = t->entries[2112 % 101];
    ASSERT_EQ(e.count, 2u);
    EXPECT_STREQ(static_cast<char*>(e.items[0].key), "BB");
    EXPECT_STREQ(static_cast<char*>(e.items[1].key), "Aa");
    iupTableRemove(t, "BB");
    EXPECT_EQ(iupTableGet(t, "BB"), nullptr);
    EXPECT_STREQ(static_cast<char*>(iupTableGet(t, "Aa")), "first-key");
    iupTableDestroy(t);

    // Every collision group: all distinct, removing one keeps the others.
    for (const auto& group : ReadCollisionGroups()) {
        Itable* g = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
        for (const auto& k : group)
            iupTableSet(g, k.c_str(), const_cast<char*>(k.c_str()), IUP_STRING);
        EXPECT_EQ(Keys(g), group);  // one bucket, insertion order
        // Needs groups of at least four keys; index 3 is the one expected to be missing in the
        // loop below.
        iupTableRemove(g, group[3].c_str());
        for (size_t i = 0; i < group.size(); ++i) {
            auto* v = static_cast<char*>(iupTableGet(g, group[i].c_str()));
            // The lookup with the hash given finds the same item among the equal hashes.
            const uint32_t hash = iupTableHash(group[i].c_str());
            // Compares pointers, not texts: both look-ups must reach the same stored value, or
            // both give null for the removed key.
            EXPECT_EQ(iupTableGetHashed(g, group[i].c_str(), hash), v);
            if (i == 3)
                EXPECT_EQ(v, nullptr);
            else
                EXPECT_STREQ(v, group[i].c_str());
        }
        iupTableDestroy(g);
    }
}

TEST(Itable, OwnedValuesNullValuesAndRemovalOrder)
{
    Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    char text[] = "hello";
    iupTableSet(t, "K", text, IUP_STRING);
    // The address is kept so that the next steps can tell a kept copy from a fresh one with equal
    // text.
    void* copy = iupTableGet(t, "K");
    EXPECT_NE(copy, static_cast<void*>(text));
    iupTableSet(t, "K", text, IUP_STRING);  // same text: the first copy stays
    EXPECT_EQ(iupTableGet(t, "K"), copy);
    iupTableSet(t, "K", nullptr, IUP_POINTER);  // a null value changes nothing
    EXPECT_EQ(iupTableGet(t, "K"), copy);
    iupTableSet(t, "K", text, IUP_POINTER);  // a borrowed value replaces (and frees) the copy
    EXPECT_EQ(iupTableGet(t, "K"), static_cast<void*>(text));
    EXPECT_EQ(iupTableGetItemType(t, "K"), IUP_POINTER);
    iupTableDestroy(t);

    // Three items of one bucket (31 buckets: 0, 31 and 62 share bucket 0 in a pointer table).
    Itable* p = iupTableCreate(IUPTABLE_POINTERINDEXED, 0);
    // Small integers serve as pointer keys; they are compared by value and not dereferenced here.
    // 31, 62 and 93 are multiples of 31, so they share bucket 0.
    auto key = [](uintptr_t v) { return reinterpret_cast<const void*>(v); };
    iupTableSet(p, key(31), const_cast<char*>("a"), IUP_POINTER);
    iupTableSet(p, key(62), const_cast<char*>("b"), IUP_POINTER);
    iupTableSet(p, key(93), const_cast<char*>("c"), IUP_POINTER);
    ASSERT_EQ(p->entries[0].count, 3u);
    // Removing the first item must close the gap and keep the order: 62 moves to index 0 and 93 to
    // index 1.
    iupTableRemove(p, key(31));
    ASSERT_EQ(p->entries[0].count, 2u);
    EXPECT_EQ(p->entries[0].items[0].key, key(62));
    EXPECT_EQ(p->entries[0].items[1].key, key(93));
    iupTableRemove(p, key(1000));  // missing: nothing
    EXPECT_EQ(p->numberOfElements, 2u);
    iupTableDestroy(p);
}

TEST(Itable, CursorAnswersNullOutsideAnIteration)
{
    Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    EXPECT_EQ(iupTableFirst(t), nullptr);
    EXPECT_EQ(iupTableGetCurr(t), nullptr);
    iupTableSet(t, "A", const_cast<char*>("1"), IUP_POINTER);
    iupTableSet(t, "B", const_cast<char*>("2"), IUP_POINTER);
    EXPECT_EQ(iupTableGetCurr(t), nullptr);  // before any First
    ASSERT_NE(iupTableFirst(t), nullptr);
    EXPECT_NE(iupTableGetCurr(t), nullptr);
    ASSERT_NE(iupTableNext(t), nullptr);
    // With two keys the second Next runs off the end. From then on the cursor has no current item,
    // and a further Next does not start over.
    EXPECT_EQ(iupTableNext(t), nullptr);
    EXPECT_EQ(iupTableGetCurr(t), nullptr);
    EXPECT_EQ(iupTableNext(t), nullptr);
    iupTableDestroy(t);
}

TEST(Itable, GrowsAtThe17th52ndAnd202ndKey)
{
    Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 0);
    const struct {
        unsigned key, sizeBefore, sizeAfter;
    } steps[] = {{16, 31, 31}, {17, 31, 101}, {51, 101, 101}, {52, 101, 401}, {201, 401, 401}, {202, 401, 1601}};
    unsigned stored = 0;
    for (const auto& s : steps) {
        // Stops with s.key - 1 keys stored, so the single set that follows inserts exactly the key
        // under test.
        while (stored + 1 < s.key) {
            iupTableSet(t, ("k" + std::to_string(stored++)).c_str(), const_cast<char*>("v"), IUP_POINTER);
        }
        EXPECT_EQ(t->size, s.sizeBefore) << s.key;
        // The name is a temporary that dies with this statement, so the look-ups after the loop
        // work only if the table keeps its own copy of the key.
        iupTableSet(t, ("k" + std::to_string(stored++)).c_str(), const_cast<char*>("v"), IUP_POINTER);
        EXPECT_EQ(t->size, s.sizeAfter) << s.key;
    }
    // Every key survives the moves.
    for (unsigned i = 0; i < stored; ++i)
        EXPECT_NE(iupTableGet(t, ("k" + std::to_string(i)).c_str()), nullptr);
    // Replacing an existing key never grows the table.
    iupTableSet(t, "k0", const_cast<char*>("w"), IUP_POINTER);
    EXPECT_EQ(t->size, 1601u);
    iupTableDestroy(t);

    // At the largest size the table no longer grows.
    Itable* big = iupTableCreate(IUPTABLE_POINTERINDEXED, 12);
    EXPECT_EQ(big->size, 64007u);
    EXPECT_EQ(big->tableSizeIndex, 8u);
    iupTableDestroy(big);
}

// A model of the table: buckets of keys in insertion order, grown by the same rule.
TEST(Itable, RandomOperationsFollowTheModelOfBucketOrder)
{
    // A fixed seed repeats the same operations on each run; the four rounds draw on from one
    // generator and so differ from each other.
    std::mt19937 rng(2112);
    const unsigned primes[] = {31, 101, 401, 1601, 4001, 8009, 16001, 32003, 64007};
    for (int round = 0; round < 4; ++round) {
        Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 0);
        unsigned sizeIndex = 0;
        std::vector<std::vector<std::pair<std::string, std::string>>> model(31);
        size_t count = 0;
        // Hashes against the model's current bucket count, so it stays right after growth. The
        // pointer it returns holds only until the model next changes.
        auto find = [&](const std::string& k) -> std::pair<std::string, std::string>* {
            for (auto& item : model[iupTableHash(k.c_str()) % model.size()])
                if (item.first == k)
                    return &item;
            return nullptr;
        };
        // Whole collision groups keep some buckets crowded, while the random names, which may
        // repeat, spread over the rest.
        const std::vector<std::string> pool = [&] {
            std::vector<std::string> p;
            for (const auto& g : ReadCollisionGroups())
                p.insert(p.end(), g.begin(), g.end());
            for (int i = 0; i < 300; ++i)
                p.push_back("KEY" + std::to_string(rng() % 1000));
            return p;
        }();
        for (int op = 0; op < 3000; ++op) {
            const std::string& k = pool[rng() % pool.size()];
            const std::string v = std::to_string(rng() % 100);
            // About two operations in three set a key and one removes, so the table fills far
            // enough to grow.
            if (rng() % 3) {
                if (auto* item = find(k)) {
                    item->second = v;
                } else {
                    // Growth is decided before the new key is counted, with integer division: 31 /
                    // 15 = 2 stays, 31 / 16 = 1 grows, hence at the 17th key. The count test
                    // avoids dividing by zero, and the index limit keeps ++sizeIndex within
                    // primes.
                    if (count >= 1 && sizeIndex <= 7 && model.size() / count < 2) {
                        std::vector<std::vector<std::pair<std::string, std::string>>> grown(primes[++sizeIndex]);
                        // Items move bucket by bucket, so growth can change their relative order.
                        // Hashes 106 and 5 sit in buckets 13 and 5 of 31 and both go to bucket 5
                        // of 101, where 5 comes first even if 106 was inserted earlier.
                        for (auto& bucket : model)
                            for (auto& item : bucket)
                                grown[iupTableHash(item.first.c_str()) % grown.size()].push_back(item);
                        model.swap(grown);
                    }
                    model[iupTableHash(k.c_str()) % model.size()].emplace_back(k, v);
                    ++count;
                }
                // v ends with this pass of the loop, so the value is stored as IUP_STRING, which
                // makes the table copy it.
                iupTableSet(t, k.c_str(), const_cast<char*>(v.c_str()), IUP_STRING);
            } else {
                auto& bucket = model[iupTableHash(k.c_str()) % model.size()];
                for (auto i = bucket.begin(); i != bucket.end(); ++i)
                    if (i->first == k) {
                        bucket.erase(i);
                        --count;
                        // The erase invalidates the iterator, so the loop must end here.
                        break;
                    }
                iupTableRemove(t, k.c_str());
            }
        }
        std::vector<std::string> expected;
        for (auto& bucket : model)
            for (auto& item : bucket)
                expected.push_back(item.first + "=" + item.second);
        std::vector<std::string> actual;
        for (const void* key = iupTableFirst(t); key; key = iupTableNext(t))
            actual.push_back(std::string(static_cast<const char*>(key)) + "=" +
                             static_cast<const char*>(iupTableGetCurr(t)));
        // Compares whole sequences, so a right set of keys in the wrong bucket order fails too.
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(t->numberOfElements, count);
        EXPECT_EQ(t->size, model.size());
        iupTableDestroy(t);
    }
}

TEST(ItableDeath, NullTableOrKeyStops)
{
    // A death test matches only what the child writes to stderr; dup2 sends stdout there as well,
    // so the message is seen on either stream.
    EXPECT_DEATH({ dup2(2, 1); iupTableGet(nullptr, "A"); }, "iup/itable:[0-9]+\nExpression: it && key");
    EXPECT_DEATH({ dup2(2, 1); iupTableFirst(nullptr); }, "Expression: it\n");
}

namespace {

// Reads in binary, so line endings count in the comparison. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

// The committed fixtures are what python3 computes now.
TEST(Itable, FixturesAreUpToDateWithPython)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    char tmpl[] = "/tmp/itablefixXXXXXX";
    // mkdtemp writes the final name into tmpl, which is why it is an array and dir is copied only
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // Running from the scratch directory makes the script's output land there, apart from the
    // stored fixtures.
    const std::string cmd = "cd '" + dir + "' && /usr/bin/python3 '" KR_TEST_DIR "/make_hash_fixtures.py'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* name : {"hash_vectors.txt", "hash_collisions.txt"}) {
        EXPECT_EQ(ReadFile(dir + "/" + name), ReadFile(std::string(KR_TEST_DIR "/") + name)) << name;
        std::remove((dir + "/" + name).c_str());
    }
    // rmdir removes only an empty directory, so the generated files have to be deleted first.
    rmdir(dir.c_str());
}
