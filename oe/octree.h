// The broad phase as the object base uses it: every collidable object in the world has one
// entry, inserted when it enters the world, updated when it moves and removed when it leaves.
#pragma once

#include <cstdint>

class Object;

struct OctreeEntry {
    Object* object = nullptr;
    bool filed = false;  // inserted and not yet removed
    bool local = false;  // the object belonged to the own node when filed
    float edge = 0.0f;   // cube edge: twice the bounding radius
};

class Octree {
public:
    // Coordinates beyond this are refused.
    static constexpr float kFarLimit = 10000000.0f;

    // Files the entry; false (and not filed) when the object is too far out.
    bool InsertObject(OctreeEntry* entry);
    // Unfiles the entry; always true.
    bool RemoveObject(OctreeEntry* entry);
    // Re-files a filed entry after its object moved.
    void UpdateObject(OctreeEntry* entry);

    int32_t NumFiled() const { return m_insertions - m_removals; }

    // Statistics: insertions, removals, and update calls on filed entries.
    int32_t m_insertions = 0;
    int32_t m_removals = 0;
    int32_t m_updates = 0;
};
