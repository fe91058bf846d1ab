// The contact record of one tested pair: both bodies' poses and motions over the step, the
// time of impact and the contacts the narrow phase found. A contact is a world point and a unit
// normal pointing from the first body (a) into the second (b).
#pragma once

#include <cstdint>
#include <vector>

#include "zr/math/gvector.h"

// One body's half of a contact record. A mesh vertex v maps to world as (v ∘ scale) × rotation
// + position (row vector times the row-major matrix, whose rows are the body's axes).
struct ContactBody {
    gvector position;
    gvector scale{1.0f, 1.0f, 1.0f};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector displacement;  // velocity × dt
    gvector rotationStep;  // angular velocity × dt
};

struct ContactEntry {
    gvector point;
    gvector normal;
};

// The two halves have one layout, so a test that wants the bodies the other way round
// exchanges them as wholes.
struct ContactRecord {
    ContactBody a;
    ContactBody b;
    float timeOfImpact = 1.0f;  // fraction of the step; 1: nothing within it
    std::vector<ContactEntry> contacts;

    void AddContact(const gvector& point, const gvector& normal) { contacts.push_back({point, normal}); }
    // Ready for the next pair: time of impact 1 and no contacts (the list keeps its storage).
    void Reset()
    {
        timeOfImpact = 1.0f;
        contacts.clear();
    }
};

// A mesh point of a half in world space, and a mesh direction turned into world orientation.
inline gvector BodyPoint(const ContactBody& h, const float* v)
{
    const float x = v[0] * h.scale.x, y = v[1] * h.scale.y, z = v[2] * h.scale.z;
    const float* m = h.rotation;
    return {x * m[0] + y * m[3] + z * m[6] + h.position.x, x * m[1] + y * m[4] + z * m[7] + h.position.y,
            x * m[2] + y * m[5] + z * m[8] + h.position.z};
}

inline gvector TurnRow(const float* m, const float* v)
{
    return {v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
            v[0] * m[2] + v[1] * m[5] + v[2] * m[8]};
}
inline gvector TurnRow(const float* m, const gvector& v)
{
    const float f[3] = {v.x, v.y, v.z};
    return TurnRow(m, f);
}
