// The contact response: a tested pair's contact points become velocity changes of the two
// bodies (restitution 0.9), and both bodies hear of the collision. Game thread only.
#pragma once

#include "oe/object.h"
#include "zr/collide/contactrecord.h"

struct ContactAccumulator {
    Object* a = nullptr;
    Object* b = nullptr;
    gvector impactA, secondA;
    gvector impactB, secondB;
    gvector dvA, dwA;
    gvector dvB, dwB;
    gvector lastPoint, lastNormal;
    int32_t count = 0;
    // The contacts that gave an impulse: their number and the sums of their points and normals.
    int32_t impulses = 0;
    gvector pointSum, normalSum;
};

// Adds one contact (normal from A toward B) to the accumulator.
bool ComputeContactImpulse(const gvector& point, const gvector& normal, ContactAccumulator& acc);
// True when a response was applied: the record has a time of impact below 1 and contacts,
// and at least one of them produced a response.
bool ApplyContactResponse(Object* a, Object* b, const ContactRecord* record, float dt);
// The inline path: a record on the stack, the contact test, then the response.
void CollidePair(Object* a, Object* b, float dt);
