// Testbed.CountLive (): what is live in the world and the scene at this frame, by class, for
// the test-bed scripts that check which game objects, add-on kinds and effects a run has
// reached.
#include <cxxabi.h>
#include <lua.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <typeinfo>

#include "addons/addon.h"
#include "client/luafunctions.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "zr/fx/fxemitters.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxpgroups.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

std::string ClassName(const std::type_info& t)
{
    int status = 0;
    char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : t.name();
    std::free(name);
    return out;
}

// The live particles of a shared particle group (groups stay posted while they are empty).
int ParticleCount(const FXParticleGroup* g)
{
    if (auto* s = dynamic_cast<const FXSpriteParticles*>(g)) return s->GetCount();
    if (auto* s = dynamic_cast<const FXSphereParticles*>(g)) return s->GetCount();
    if (auto* s = dynamic_cast<const FXTextureLineParticles*>(g)) return s->GetCount();
    if (auto* s = dynamic_cast<const FXMeshObjectParticles*>(g)) return s->GetCount();
    if (auto* s = dynamic_cast<const FXEmitterParticles*>(g)) return s->GetCount();
    return 0;
}

struct Counter {
    std::map<std::string, int> counts;

    void Add(const std::string& key) { counts[key]++; }

    // A scene object, its emitters when it is an effect event, and its children.
    void Scene(ZRObject* o, const char* list)
    {
        if (!o) return;
        if (auto* g = dynamic_cast<FXParticleGroup*>(o)) {
            if (ParticleCount(g) > 0) Add("particles:" + ClassName(typeid(*g)));
            return;
        }
        Add(std::string(list) + ":" + ClassName(typeid(*o)));
        if (auto* e = dynamic_cast<FXEvent*>(o))
            for (FXEmitter* m : e->emitters)
                if (m) Add("emitter:" + ClassName(typeid(*m)));
        if (auto* s = dynamic_cast<ZR3DObject*>(o))
            for (ZR3DObject* c = s->firstchild; c; c = c->nextsibling) Scene(c, "scene");
    }

    // A game object, and the add-ons mounted on its ports when it is a ship.
    void GameObject(Object* o)
    {
        Add("object:" + ClassName(typeid(*o)));
        if (auto* ship = dynamic_cast<StdShip*>(o))
            for (const ShipPort& port : ship->ports)
                if (port.addon) Add("addon:" + ClassName(typeid(*port.addon)));
    }

    void List(ZRObjectList& l, const char* list)
    {
        for (ZRObjectNode* n = l.Front(); n; n = n->next) Scene(n->object, list);
    }
};

}  // namespace

// Keys "object:<class>" for the world's game objects, "addon:<class>" for the add-ons on the
// ports of the world's ships (one for each port holding one), "scene:<class>" for posted scene
// objects and their children ("fogvolume:<class>" for posted fog volumes), "emitter:<class>"
// for the emitters of live effect events, "particles:<class>" for particle groups holding
// particles; values the counts.
int LuaTestbedCountLive(lua_State* L)
{
    Counter c;
    if (ObjectEngine* engine = GetObjectEngine())
        for (Object* o : engine->LocalObjects().Objects()) c.GameObject(o);
    if (ObjectEngine* engine = GetObjectEngine())
        for (Object* o : engine->RemoteObjects().Objects()) c.GameObject(o);
    if (g_supervisor) {
        ZRSupervisor& s = *g_supervisor;
        c.List(s.GetObjectList(), "scene");
        c.List(s.GetLateObjectList(), "scene");
        c.List(s.GetDrawList(), "scene");
        c.List(s.GetBackgroundList(), "scene");
        c.List(s.GetMeshObjectList(), "scene");
        c.List(s.GetFogVolumeObjectList(), "fogvolume");
    }
    lua_newtable(L);
    for (const auto& [key, n] : c.counts) {
        lua_pushinteger(L, n);
        lua_setfield(L, -2, key.c_str());
    }
    return 1;
}
