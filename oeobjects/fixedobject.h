// The fixed objects' family: things that usually do not move (asteroids, structures). On its
// first tick a fixed object finds out whether it moves at all; a still one leaves the object
// engine's per-tick update set, so that a static world costs nothing per tick.
#pragma once

#include "oeobjects/stdobject.h"

class ParameterTable;

class FixedObject : public StdObject {
public:
    explicit FixedObject(ParameterTable* params) : StdObject(params) {}
    // The flags start clear in every copy.
    FixedObject(const FixedObject& other) : StdObject(other) {}

    Object* Clone() override { return new FixedObject(*this); }
    // Only a moving object runs the standard object's tick.
    void UpdateLocal() override;
    void UpdateRemote() override;

    bool IsMoving() const { return m_moving; }
    bool IsEvaluated() const { return m_evaluated; }

private:
    // The first tick's check: moving when it has a velocity or a spin; a still object leaves
    // the per-tick update set.
    void Evaluate();

    bool m_moving = false;
    bool m_evaluated = false;
};
