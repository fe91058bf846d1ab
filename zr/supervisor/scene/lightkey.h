// A collected light and its sort key (driver lights -100, -99 …; host lights the squared
// distance): the element of the light lists that the effect binders read.
#pragma once

class ZRLight;

struct ZRLightKey {
    ZRLight* light;
    float key;
};
