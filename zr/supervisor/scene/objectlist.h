// The supervisor's object lists: doubly linked lists of scene objects whose nodes the objects
// keep, so that removal is constant time. A walk saves the next node in a cursor; removing the
// node the cursor points at advances the cursor first, so a walk survives its objects
// unposting themselves or others.
#pragma once

#include <cstddef>

class ZRObject;
class ZRObjectList;
struct ZRMeshSceneRecord;

struct ZRObjectNode {
    ZRObject* object = nullptr;
    ZRObjectNode* prev = nullptr;
    ZRObjectNode* next = nullptr;
    ZRObjectList* owner = nullptr;
    ZRMeshSceneRecord* scene = nullptr;  // mesh-object list: the object's scene record, if any
};

// A running walk's position.
struct ZRListCursor {
    ZRObjectList* list = nullptr;   // the list being walked
    ZRObjectNode* next = nullptr;   // the node the walk goes on with
    ZRListCursor* outer = nullptr;  // the walk this one runs inside (same group)
};

// The walk cursor shared by a group of lists: the innermost running walk, which links to the
// walks it runs inside.
struct ZRListWalkGroup {
    ZRListCursor* top = nullptr;
};

class ZRObjectList {
public:
    ZRObjectList() = default;
    ZRObjectList(const ZRObjectList&) = delete;
    ZRObjectList& operator=(const ZRObjectList&) = delete;
    ~ZRObjectList() { Clear(); }

    // The cursor group that walks of this list use (set once by the owner).
    void SetWalkGroup(ZRListWalkGroup* group) { m_group = group; }
    // True while a walk of this list runs.
    bool IsWalking() const;

    ZRObjectNode* PushBack(ZRObject* object);
    ZRObjectNode* PushFront(ZRObject* object);
    // Unlinks and frees a node of this list (advancing a walk standing before it); false when
    // the node is null or belongs to another list.
    bool Remove(ZRObjectNode* node);
    // Removes the first node holding the object; false when it is not listed.
    bool RemoveObject(ZRObject* object);
    // Frees every node (the objects keep dangling links: the caller clears them first).
    void Clear();

    ZRObjectNode* Front() const { return m_head; }
    ZRObjectNode* Back() const { return m_tail; }
    size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    bool Contains(const ZRObject* object) const;

    // Calls fn(object) for every object in list order. The function may remove any node,
    // the current one included, and may walk lists of the same group.
    template <typename Fn>
    void Walk(Fn&& fn)
    {
        WalkNodes([&](ZRObjectNode* node) { fn(node->object); });
    }

    // The same walk handing out the nodes.
    template <typename Fn>
    void WalkNodes(Fn&& fn)
    {
        ZRListWalkGroup* group = m_group ? m_group : &m_owngroup;
        ZRListCursor cursor;
        cursor.list = this;
        cursor.outer = group->top;
        group->top = &cursor;
        struct Pop {
            ZRListWalkGroup* g;
            ZRListCursor* c;
            ~Pop() { g->top = c->outer; }
        } pop{group, &cursor};
        for (ZRObjectNode* node = m_head; node; node = cursor.next) {
            cursor.next = node->next;
            fn(node);
        }
    }

private:
    ZRObjectNode* m_head = nullptr;
    ZRObjectNode* m_tail = nullptr;
    size_t m_count = 0;
    ZRListWalkGroup* m_group = nullptr;
    ZRListWalkGroup m_owngroup;
};
