// AllFlares: the one collection of flare sprites, batched per material and drawn by the
// scene passes.
#pragma once

#include <cstddef>
#include <map>

struct ZRMaterial;
struct ZRPrimitive;

class AllFlares {
public:
    AllFlares() = default;
    AllFlares(const AllFlares&) = delete;
    AllFlares& operator=(const AllFlares&) = delete;
    virtual ~AllFlares();

    // The number of material batches.
    size_t GetBatchCount() const { return m_batches.size(); }

    // 0 batching, 1 drawing each flare at once (while the background is drawn).
    int m_immediate = 0;

private:
    std::map<ZRMaterial*, ZRPrimitive*> m_batches;
};

// The global flare collection (made by the supervisor's Init, deleted by its destructor).
extern AllFlares* g_allFlares;
