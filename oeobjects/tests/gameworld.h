// A small game world for the weapon and explosion tests: the engine of node 1 with the
// program's class registry, definitions made from key tables, an event recorder as the
// sender, a Lua relation query and the collision pass.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "commonlua/luastate.h"
#include "oe/eventbaseclient.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oe/tests/samplecube.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/gameobjects.h"
#include "zr/encode/encodebuffer.h"

using Keys = std::map<std::string, std::string>;

inline Keys With(Keys keys, const Keys& more)
{
    for (const auto& [k, v] : more) keys[k] = v;
    return keys;
}

struct SentEvent {
    uint32_t target;
    std::vector<uint8_t> bytes;
};

struct EventLog : EventBaseClient {
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        sent.push_back({target, std::vector<uint8_t>(event->GetData(), event->GetData() + event->GetLength())});
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<SentEvent> sent;
};

// The fields of a hit report (code 23).
struct HitReport {
    uint32_t code, time, node, victim, source;
};

inline HitReport DecodeHit(const SentEvent& e)
{
    EncodeBuffer buf;  // reads the recorded bytes in place
    buf.SetBuffer(const_cast<uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()));
    buf.BeginRead();
    HitReport h{};
    h.code = buf.GetUInt8(enctbl::GETYPE);
    h.time = buf.GetUInt32(enctbl::TIMER);
    h.node = buf.GetUInt16(enctbl::UID);
    h.victim = buf.GetUInt16(enctbl::OID);
    h.source = buf.GetUInt16(enctbl::OID);
    return h;
}

class GameWorld : public ::testing::Test {
protected:
    static constexpr uint16_t kOwnNode = 1;

    void SetUp() override
    {
        engine.SetNodeID(kOwnNode);
        SetObjectEngine(&engine);
        SetClassDefs(manager);
        WHXMObject::SetEventClient(&events);
        GetShipServices().objects = &manager;
        GetShipServices().friendlyFire = &friendlyFire;
        lua = luaL_newstate();
        g_luaState = lua;
        Teammates(false);
    }
    void TearDown() override
    {
        for (Object* o : held) {
            if (o->IsValid()) o->RemoveFromWorld();
        }
        engine.Update();  // the removals of this tick
        for (Object* o : held) o->Release();
        held.clear();
        engine.SetNumWorkerThreads(0);
        engine.Clear();
        g_luaState = nullptr;
        lua_close(lua);
        WHXMObject::SetEventClient(nullptr);
        GetShipServices() = ShipServices{};
        InstallGameClassHooks(GameClassHooks());
        SetObjectEngine(nullptr);
    }

    // The scripts' answer to every relation query.
    void Teammates(bool yes)
    {
        const std::string code = std::string("function IsTeammate(a, b) return ") + (yes ? "true" : "false") + " end";
        ASSERT_EQ(luaL_dostring(lua, code.c_str()), 0);
    }

    uint32_t Define(const char* name, const char* className, const char* generic, const Keys& keys = {})
    {
        DefinitionRecord r{name, className, generic};
        ParameterTable t;
        for (const auto& [k, v] : keys) t.SetParameter(k.c_str(), v.c_str());
        const uint32_t type = manager.AddObjectDef(&r, &t, kNoTypeId);
        EXPECT_NE(type, kNoTypeId) << name;
        return type;
    }

    // An instance of the type on the node, held by the test (not yet in the world).
    template <typename T>
    T* Make(uint32_t type, uint16_t node, const gvector& position, const gvector& velocity = {})
    {
        _object s;
        uint32_t id = 0;
        EXPECT_TRUE(engine.AllocateObjectID(id, node));
        s.SetID(id);
        s.type = type;
        s.position = position;
        s.velocity = velocity;
        s.time = engine.GetTime();
        Object* o = manager.CreateObject(&s);
        EXPECT_NE(o, nullptr);
        held.push_back(o);
        T* t = dynamic_cast<T*>(o);
        EXPECT_NE(t, nullptr);
        return t;
    }

    // The 2 x 2 x 2 box as the collision shape, unit scale.
    static void GiveCube(Object* o)
    {
        o->shape.kind = kShapeOBBTree;
        o->shape.tree = SampleCube();
        o->shape.meshscale = gvector(1, 1, 1);
        o->shape.radius = SampleCube()->radius;
        o->shape.radius2 = o->shape.radius * o->shape.radius;
    }

    void Tick()
    {
        engine.Interact();
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }

    // The live objects of the type that are in the world, in filing order.
    static std::vector<OEObject*> InWorld(uint32_t type)
    {
        std::vector<OEObject*> out;
        const auto range = LiveObjectsByType().equal_range(LiveObjectKey(type));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->IsValid()) out.push_back(it->second);
        return out;
    }

    std::vector<const SentEvent*> Sent(uint8_t code) const
    {
        std::vector<const SentEvent*> out;
        for (const SentEvent& e : events.sent)
            if (!e.bytes.empty() && DecodeHit(e).code == code) out.push_back(&e);
        return out;
    }

    ObjectEngine engine;
    ObjectManager manager;
    EventLog events;
    int32_t friendlyFire = 0;
    lua_State* lua = nullptr;
    std::vector<Object*> held;
};
