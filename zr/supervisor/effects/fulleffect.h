// ZRFullEffect: the renderer's linked program of one vertex and one fragment effect. The
// effect registry makes one for every registered shader that has both kinds.
#pragma once

#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/zreffect.h"

class ZRFullEffect : public ZREffect {
public:
    // The two effects it joins (not owned; both live in the registry's cache).
    ZRFullEffect(ZREffect* vertex, ZREffect* fragment)
        : vertexpart(vertex ? vertex->fvf : 0), vertexeffect(vertex), fragmenteffect(fragment)
    {
    }
    ~ZRFullEffect() override;
    // The vertex part's values, then the fragment part's.
    void Apply(ZRGL* gl, ZRMaterial* material, unsigned instance) override;
    // Both parts bound on the linked program; the light-array flag of either part, the
    // instance count of the vertex part.
    void BindParameters(ZRGL* gl) override;
    void UnbindParameters(ZRGL* gl) override;

    ZRBaseVPEffect vertexpart;
    ZRFPEffect fragmentpart;
    ZREffect* vertexeffect;
    ZREffect* fragmenteffect;
};
