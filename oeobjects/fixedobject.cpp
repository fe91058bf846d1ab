/*
 * Runs the standard tick only for an object found moving on its first tick, a verdict that
 * Evaluate reaches once and keeps.
 */
#include "oeobjects/fixedobject.h"

#include "oe/objectengine.h"

namespace {
float LengthSquared3(const gvector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace

void FixedObject::Evaluate()
{
    if (m_evaluated) return;
    m_moving = LengthSquared3(velocity) != 0.0f;
    m_evaluated = true;
    // Spin alone counts as movement, so a spinning object with zero velocity is not removed here.
    if (LengthSquared3(angvelocity) != 0.0f) {
        m_moving = true;
        return;
    }
    if (!m_moving) {
        if (ObjectEngine* engine = GetObjectEngine()) engine->RemoveFromUpdateSet(this);
    }
}

void FixedObject::UpdateLocal()
{
    Evaluate();
    if (m_moving) StdObject::UpdateLocal();
}

void FixedObject::UpdateRemote()
{
    Evaluate();
    if (m_moving) StdObject::UpdateRemote();
}
