// The factories of the class table, one per row.
#pragma once

#include "oeobjects/classregistry.h"
#include "oeobjects/gameobjects.h"

// The number is a class type and not a unique key: FixedObject and StationObject share 0, while
// SafeZoneObject, BeamFence and NGon share 14, so the number alone cannot tell these classes
// apart. StdMissile goes the other way and is built under both 2 and 8, through two factories.
class StdObjectFactory : public ClassFactory<FixedObject, 0> {};
class StdShipFactory : public ClassFactory<StdShip, 1> {};
class StdMissileFactory : public ClassFactory<StdMissile, 2> {};
class StdTorpedoFactory : public ClassFactory<StdMissile, 8> {};
class UberMissileFactory : public ClassFactory<UberMissile, 3> {};
class SafeZoneObjectFactory : public ClassFactory<SafeZoneObject, 14> {};
class StdMineFactory : public ClassFactory<StdMine, 4> {};
class WeaponMineFactory : public ClassFactory<WeaponMine, 5> {};
class StdExplosionFactory : public ClassFactory<StdExplosion, 9> {};
class BeamFactory : public ClassFactory<Beamer, 7> {};
class BeamFenceFactory : public ClassFactory<BeamFence, 14> {};
class SpawnZoneObjectFactory : public ClassFactory<SpawnZoneObject, 15> {};
class PowerUpFactory : public ClassFactory<PowerUpObject, 6> {};
class StationObjectFactory : public ClassFactory<StationObject, 0> {};
class NavPointObjectFactory : public ClassFactory<NavPointObject, 13> {};
class NGonFactory : public ClassFactory<NGon, 14> {};
