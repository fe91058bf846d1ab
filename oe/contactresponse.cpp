#include "oe/contactresponse.h"

#include "oe/objectengine.h"
#include "oe/physicsworker.h"

namespace {

constexpr float kMaxAngularSpeed = 5.0f;

bool IsLocal(const Object* o)
{
    ObjectEngine* oe = GetObjectEngine();
    return oe && oe->IsLocalNode(o->nodeid);
}

gvector UnitOrZero(const gvector& v)
{
    const float l2 = LengthSquared(v);
    return l2 < 1e-6f ? gvector() : v * (1.0f / std::sqrt(l2));
}

void CapSpin(Object* o)
{
    const float w2 = LengthSquared(o->angvelocity);
    if (w2 > kMaxAngularSpeed * kMaxAngularSpeed) o->angvelocity = o->angvelocity * (kMaxAngularSpeed / std::sqrt(w2));
}

void Advance(Object* o, float s)
{
    o->position = o->position + o->velocity * s;
    o->orientation.Integrate(o->angvelocity * s);
    o->InvalidateCaches();
}

// The impulse of one contact point: restitution 0.9 along the normal, given to the bodies the
// response may change. False when the point separates or rests.
bool AddImpulse(const gvector& point, const gvector& normal, ContactAccumulator& acc, gvector& approach)
{
    Object* a = acc.a;
    Object* b = acc.b;
    const gvector rA = point - a->CenterOfMass();
    const gvector rB = point - b->CenterOfMass();
    const gvector vrel = b->VelocityAtPoint(point) - a->VelocityAtPoint(point);
    const float vn = DotProduct(vrel, normal);
    if (vn >= 0) return false;
    approach = normal * vn;
    const float j0 = -1.9f * vn;
    const float* iA = a->GetWorldInverseInertia();
    const float* iB = b->GetWorldInverseInertia();
    const gvector tA = CrossProduct(MatrixTimesColumn(iA, CrossProduct(rA, normal)), rA);
    const gvector tB = CrossProduct(MatrixTimesColumn(iB, CrossProduct(rB, normal)), rB);
    auto changeA = [&](float j) {
        acc.dvA = acc.dvA + normal * (a->invMass * j);
        acc.dwA = acc.dwA + MatrixTimesColumn(iA, CrossProduct(rA, normal * j));
    };
    auto changeB = [&](float j) {
        acc.dvB = acc.dvB + normal * (b->invMass * j);
        acc.dwB = acc.dwB + MatrixTimesColumn(iB, CrossProduct(rB, normal * j));
    };
    if (a->dynamic && b->dynamic) {
        const float j = j0 / (a->invMass + b->invMass + DotProduct(normal, tA + tB));
        if (IsLocal(b)) changeB(j);
        if (IsLocal(a)) changeA(j);
    } else if (!a->dynamic) {
        if (b->dynamic) changeB(j0 / (b->invMass + DotProduct(normal, tB)));
    } else {
        changeA(j0 / (a->invMass + DotProduct(normal, tA)));
    }
    return true;
}

// Several points of one touch (the corners of a face on a face) share one blow: each point's
// impulse alone is reckoned as if the whole closing speed stopped there, and the lever arms of
// the points off the centre line take most of it as spin that the other points then cancel,
// so that their average leaves two boxes meeting face on with about half their speed. The
// touch is answered as one contact at the mean of its points along their mean normal instead,
// which gives the full bounce and keeps the momentum and the angular momentum of the pair. A
// touch whose mean normal cancels out, or whose mean point does not close, keeps the average.
bool ReplaceByMeanContact(ContactAccumulator& acc)
{
    if (acc.impulses < 2) return false;
    const float n2 = LengthSquared(acc.normalSum);
    if (n2 < 1e-6f) return false;
    ContactAccumulator mean;
    mean.a = acc.a;
    mean.b = acc.b;
    const gvector point = acc.pointSum * (1.0f / static_cast<float>(acc.impulses));
    gvector approach;
    if (!AddImpulse(point, acc.normalSum * (1.0f / std::sqrt(n2)), mean, approach)) return false;
    acc.dvA = mean.dvA;
    acc.dwA = mean.dwA;
    acc.dvB = mean.dvB;
    acc.dwB = mean.dwB;
    return true;
}

}  // namespace

bool ComputeContactImpulse(const gvector& point, const gvector& normal, ContactAccumulator& acc)
{
    Object* a = acc.a;
    Object* b = acc.b;
    acc.lastPoint = point;
    acc.lastNormal = normal;
    if (a->mass == 0 || b->mass == 0) {
        if (a->mass == 0 && b->mass == 0) return false;
        if (a->mass == 0)
            acc.impactA = UnitOrZero(gvector() - (point - a->CenterOfMass()));
        else
            acc.impactB = UnitOrZero(gvector() - (point - b->CenterOfMass()));
        acc.count = 1;
        return false;
    }
    // Each body hears of the fastest approach along a contact's normal, as the other body's
    // velocity relative to it: what the blow stops. A touch in passing, whose relative velocity
    // lies mostly along the surfaces, changes the motion little and is no head-on blow; taken at
    // the whole relative velocity it would cost as much as one, and the blow that follows on the
    // next step would cost it again.
    gvector approach;
    if (!AddImpulse(point, normal, acc, approach)) return true;
    ++acc.impulses;
    acc.pointSum = acc.pointSum + point;
    acc.normalSum = acc.normalSum + normal;
    const float v2 = LengthSquared(approach);
    if (v2 > LengthSquared(acc.impactA)) acc.impactA = approach;
    if (v2 > LengthSquared(acc.impactB)) acc.impactB = gvector() - approach;
    ++acc.count;
    return true;
}

bool ApplyContactResponse(Object* a, Object* b, const ContactRecord* record, float dt)
{
    if (!(record->timeOfImpact < 1.0f) || record->contacts.empty()) return false;
    ContactAccumulator acc;
    acc.a = a;
    acc.b = b;
    for (const ContactEntry& c : record->contacts) ComputeContactImpulse(c.point, c.normal, acc);
    if (acc.count == 0) return false;
    const float f = ReplaceByMeanContact(acc) ? 1.0f : 1.0f / static_cast<float>(acc.count);
    a->velocity = a->velocity - acc.dvA * f;
    a->angvelocity = a->angvelocity + acc.dwA * f;
    CapSpin(a);
    b->velocity = b->velocity + acc.dvB * f;
    b->angvelocity = b->angvelocity - acc.dwB * f;
    CapSpin(b);
    const float s = record->timeOfImpact > 0 ? record->timeOfImpact * dt : 0.0f;
    if (s > 0) {
        Advance(a, s);
        Advance(b, s);
    }
    a->InvalidateCaches();
    b->InvalidateCaches();
    const float k = 2.0f / 3.0f;
    gvector impactA = acc.impactA * k, secondA = acc.secondA * k, normalA = acc.lastNormal, pointA = acc.lastPoint;
    a->OnCollision(b, impactA, secondA, normalA, pointA);
    gvector impactB = acc.impactB * k, secondB = acc.secondB * k, normalB = acc.lastNormal, pointB = acc.lastPoint;
    b->OnCollision(a, impactB, secondB, normalB, pointB);
    if (s != 0) {
        Advance(a, -s);
        Advance(b, -s);
    }
    return true;
}

void CollidePair(Object* a, Object* b, float dt)
{
    ContactRecord record;
    TestContactPair(a, b, &record, dt);
    ApplyContactResponse(a, b, &record, dt);
}
