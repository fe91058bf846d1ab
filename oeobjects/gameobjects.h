// The game's object classes as the class registry builds them: each has a parameter
// constructor (the prototype, from its definition's parameters), a copy constructor (the
// clones) and Clone.
#pragma once

#include "oe/oeobject.h"
#include "oeobjects/beamer.h"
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
