// The game's object classes as the class registry builds them: each has a parameter
// constructor (the prototype, from its definition's parameters), a copy constructor (the
// clones) and Clone. Their behaviour is added class by class.
#pragma once

#include "oe/oeobject.h"
#include "oeobjects/explosion.h"
#include "oeobjects/fence.h"
#include "oeobjects/fixedobject.h"
#include "oeobjects/guidedmissile.h"
#include "oeobjects/mine.h"
#include "oeobjects/navpoint.h"
#include "oeobjects/ngon.h"
#include "oeobjects/powerup.h"
#include "oeobjects/ship.h"
#include "oeobjects/station.h"
#include "oeobjects/stdobject.h"
#include "oeobjects/weapon.h"
#include "oeobjects/zones.h"

class ParameterTable;

#define OE_GAME_CLASS(Name, Base)                                 \
    class Name : public Base {                                    \
    public:                                                       \
        explicit Name(ParameterTable* params);                    \
        Name(const Name& other) = default;                        \
        Object* Clone() override { return new Name(*this); }      \
    };

OE_GAME_CLASS(Beamer, OEObject)

#undef OE_GAME_CLASS
