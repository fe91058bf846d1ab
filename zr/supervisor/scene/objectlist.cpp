// The supervisor's object lists.
#include "zr/supervisor/scene/objectlist.h"

// Duplicates are not checked: an object pushed twice has two nodes, and RemoveObject takes only
// the first. A node appended while a walk visits the last one is not reached, as the walk has
// already saved a null next.
ZRObjectNode* ZRObjectList::PushBack(ZRObject* object)
{
    auto* node = new ZRObjectNode;
    node->object = object;
    node->owner = this;
    node->prev = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    m_count++;
    return node;
}

ZRObjectNode* ZRObjectList::PushFront(ZRObject* object)
{
    auto* node = new ZRObjectNode;
    node->object = object;
    node->owner = this;
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    m_count++;
    return node;
}

bool ZRObjectList::Remove(ZRObjectNode* node)
{
    if (!node || node->owner != this)
        return false;
    ZRListWalkGroup* group = m_group ? m_group : &m_owngroup;
    // Outer walks are checked as well as the innermost. With nodes A, B, C and a walk at A,
    // removing B moves the saved next to C; without this the walk would step onto freed memory.
    for (ZRListCursor* c = group->top; c; c = c->outer)
        if (c->list == this && c->next == node)
            c->next = node->next;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    m_count--;
    delete node;
    return true;
}

bool ZRObjectList::RemoveObject(ZRObject* object)
{
    for (ZRObjectNode* n = m_head; n; n = n->next)
        if (n->object == object)
            return Remove(n);
    return false;
}

bool ZRObjectList::Contains(const ZRObject* object) const
{
    for (ZRObjectNode* n = m_head; n; n = n->next)
        if (n->object == object)
            return true;
    return false;
}

bool ZRObjectList::IsWalking() const
{
    const ZRListWalkGroup* group = m_group ? m_group : &m_owngroup;
    // The group's chain can hold walks of other lists, so each cursor's list is compared.
    for (ZRListCursor* c = group->top; c; c = c->outer)
        if (c->list == this)
            return true;
    return false;
}

void ZRObjectList::Clear()
{
    ZRListWalkGroup* group = m_group ? m_group : &m_owngroup;
    // Running walks of this list end once their current callback returns, since WalkNodes then
    // reads a null next.
    for (ZRListCursor* c = group->top; c; c = c->outer)
        if (c->list == this)
            c->next = nullptr;
    for (ZRObjectNode* n = m_head; n;) {
        ZRObjectNode* next = n->next;
        delete n;
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}
