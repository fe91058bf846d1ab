// Temporary objects in a real client state: an EventBuffer that the script writes makes a local
// object at rest at its position and orientation, one with an embedded state packet takes that
// state, and the delete removes the object from the engine; unknown types, missing arguments and
// arguments that are not EventBuffers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "client/engine/clientengine.h"
#include "client/loop/gameloop.h"
#include "client/lua/luatables.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"
#include "zr/encode/quantize.h"

namespace {

class TempObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_userConfigLoaded = 0;
        engine = std::make_unique<ClientEngine>();
        SetEventReceiver(engine.get());
        L = CreateClientLuaState();
        engine->SetLuaState(L);
        ASSERT_EQ(0, luaL_dostring(L, R"LUA(
            OManager.DefineEntity("object", "temprock", "StdObjectClass", "Generic", { Radius = "5" })
        )LUA")) << lua_tostring(L, -1);
        rock = GetObjectManager()->ObjectNameToType("temprock");
        ASSERT_NE(rock, kNoTypeId);
        node = engine->GetEngine().GetNodeID();
        lua_pushnumber(L, rock);
        lua_setglobal(L, "ROCK");
        lua_pushnumber(L, node);
        lua_setglobal(L, "NODE");
    }
    void TearDown() override
    {
        lua_settop(L, 0);
        luaL_dostring(L, "collectgarbage()");
        engine.reset();
        SetEventReceiver(nullptr);
        DestroyObjectManager();
    }
    ObjectEngine& OE() { return engine->GetEngine(); }
    void Run(const char* script) { ASSERT_EQ(0, luaL_dostring(L, script)) << lua_tostring(L, -1); }
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        const std::string s = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                              : lua_isnil(L, -1)   ? "nil"
                                                   : lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }

    std::unique_ptr<ClientEngine> engine;
    lua_State* L = nullptr;
    uint32_t rock = 0;
    uint16_t node = 0;
};

TEST_F(TempObjectsTest, ATempEntityIsALocalObjectAtRestWhereTheBufferSays)
{
    const size_t before = OE().LocalObjects().Size();
    Run(R"LUA(
        local b = EventBuffer()
        b:BeginWrite()
        b:PutUInt16(NODE, 7) b:PutUInt16(300, 8) b:PutUInt16(ROCK, 10)
        b:PutVector3f(gvector(10, -20, 30.5), 22)
        b:PutUnitQuatQ4f(quaternion(0.8, 0.6, 0, 0), 19, 7)
        b:EndWrite()
        b:BeginRead()
        made = OE.CreateTempEntity(b)
    )LUA");
    EXPECT_EQ(Global("made"), "true");
    Object* obj = OE().GetObjectByID(MakeID(node, 300));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OE().LocalObjects().Size(), before + 1);
    EXPECT_TRUE(obj->IsValid());
    EXPECT_FALSE(obj->networked);
    EXPECT_EQ(obj->type & kTypeIdMask, rock);
    EXPECT_EQ(obj->GetRefCount(), 1);  // the engine's own; the creation reference is gone
    EXPECT_EQ(obj->position, gvector(10, -20, 30.5f));
    EXPECT_EQ(obj->velocity, gvector(0, 0, 0));
    EXPECT_EQ(obj->angvelocity, gvector(0, 0, 0));
    EXPECT_EQ(obj->time, OE().GetTime());
    quaternion q;
    QuantizeUnitQuat(&q.x, &q.y, &q.z, &q.w, 7, 0.6f, 0, 0, 0.8f);
    EXPECT_FLOAT_EQ(obj->orientation.x, q.x);
    EXPECT_FLOAT_EQ(obj->orientation.w, q.w);
    EXPECT_NEAR(obj->orientation.x, 0.6f, 0.02f);

    // The delete reads node and object id and removes it from the engine.
    Run(R"LUA(
        local b = EventBuffer()
        b:PutUInt16(NODE, 7) b:PutUInt16(300, 8)
        b:EndWrite() b:BeginRead()
        deleted = select("#", OE.DeleteTempObject(b))
    )LUA");
    EXPECT_EQ(Global("deleted"), "0");
    EXPECT_EQ(OE().GetObjectByID(MakeID(node, 300)), nullptr);
    EXPECT_EQ(OE().LocalObjects().Size(), before);
}

TEST_F(TempObjectsTest, ATempObjectReadsItsStateFromTheEmbeddedPacket)
{
    _object_position s;
    s.position = gvector(-5, 6, 700);
    s.velocity = gvector(1, 2, 3);
    s.time = OE().GetTime();
    EventBuf state(64);
    state.BeginWrite();
    WHXMObject::WriteMotion(state, s);
    state.EndWrite();
    EventBuf desc(64);
    desc.BeginWrite();
    desc.PutUInt16(node, enctbl::UID);
    desc.PutUInt16(301, enctbl::OID);
    desc.PutUInt16(uint16_t(rock), enctbl::OTYPE);
    desc.PutPacket(state, enctbl::STATESIZE);
    desc.EndWrite();
    desc.BeginRead();
    PushEventBuffer(L, desc);
    lua_setglobal(L, "desc");
    Run("made = OE.CreateTempObject(desc)");
    EXPECT_EQ(Global("made"), "true");
    Object* obj = OE().GetObjectByID(MakeID(node, 301));
    ASSERT_NE(obj, nullptr);
    EXPECT_FALSE(obj->networked);
    EXPECT_EQ(obj->GetRefCount(), 1);
    EXPECT_NEAR(obj->position.z, 700.0f, 1.0f);
    EXPECT_NEAR(obj->velocity.y, 2.0f, 0.01f);

    Run(R"LUA(
        local b = EventBuffer()
        b:PutUInt16(NODE, 7) b:PutUInt16(301, 8)
        b:EndWrite() b:BeginRead()
        OE.DeleteTempObject(b)
    )LUA");
    EXPECT_EQ(OE().GetObjectByID(MakeID(node, 301)), nullptr);
}

TEST_F(TempObjectsTest, UnknownTypesMissingAndWrongArguments)
{
    const size_t before = OE().LocalObjects().Size();
    Run(R"LUA(
        local b = EventBuffer()
        b:PutUInt16(NODE, 7) b:PutUInt16(302, 8) b:PutUInt16(4321, 10)
        b:PutVector3f(gvector(1, 2, 3), 22) b:PutUnitQuatQ4f(quaternion(1, 0, 0, 0), 19, 7)
        b:EndWrite() b:BeginRead()
        unknown = OE.CreateTempEntity(b)
        b:BeginRead()
        unknownobject = OE.CreateTempObject(b)
        counts = select("#", OE.CreateTempEntity()) .. select("#", OE.CreateTempObject()) ..
                 select("#", OE.DeleteTempObject())
        local ok, err = pcall(OE.CreateTempEntity, {})
        wrong = tostring(ok) .. " " .. tostring(err)
        ok, err = pcall(OE.DeleteTempObject, 5)
        wrongdelete = tostring(ok) .. " " .. tostring(err)
        ok, err = pcall(OE.CreateTempObject, nil)
        wrongobject = tostring(ok)
        -- Deleting what is not there is harmless.
        local d = EventBuffer()
        d:PutUInt16(NODE, 7) d:PutUInt16(999, 8) d:EndWrite() d:BeginRead()
        OE.DeleteTempObject(d)
    )LUA");
    EXPECT_EQ(Global("unknown"), "false");
    EXPECT_EQ(Global("unknownobject"), "false");
    EXPECT_EQ(Global("counts"), "000");
    EXPECT_NE(Global("wrong").find("false"), std::string::npos);
    EXPECT_NE(Global("wrong").find("EventBuffer expected"), std::string::npos) << Global("wrong");
    EXPECT_NE(Global("wrongdelete").find("EventBuffer expected"), std::string::npos) << Global("wrongdelete");
    EXPECT_EQ(Global("wrongobject"), "false");
    EXPECT_EQ(OE().LocalObjects().Size(), before);
}

}  // namespace
