// ZRFullEffect: the renderer's linked program of one vertex and one fragment effect. The
// effect registry makes one for every registered shader that has both kinds.
#pragma once

#include "zr/supervisor/zreffect.h"

class ZRFullEffect : public ZREffect {
public:
    // The two effects it joins (not owned; both live in the registry's cache).
    ZRFullEffect(ZREffect* vertex, ZREffect* fragment) : vertexeffect(vertex), fragmenteffect(fragment) {}
    // The parameter binding of the two parts comes with the material effects' drawing code;
    // until then binding only takes over the parts' light-array flag and instance count.
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;

    ZREffect* vertexeffect;
    ZREffect* fragmenteffect;
};
