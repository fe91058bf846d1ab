#include "oeobjects/gameobjects.h"

#define OE_GAME_CLASS_CTOR(Name) \
    Name::Name(ParameterTable*) {}

OE_GAME_CLASS_CTOR(StdMissile)
OE_GAME_CLASS_CTOR(UberMissile)
OE_GAME_CLASS_CTOR(SafeZoneObject)
OE_GAME_CLASS_CTOR(StdMine)
OE_GAME_CLASS_CTOR(WeaponMine)
OE_GAME_CLASS_CTOR(StdExplosion)
OE_GAME_CLASS_CTOR(Beamer)
OE_GAME_CLASS_CTOR(SpawnZoneObject)
OE_GAME_CLASS_CTOR(StationObject)
OE_GAME_CLASS_CTOR(NGon)
