// Temporary objects: local objects that scripts make and remove from a description in an
// EventBuffer, read from the buffer's current read position.
//
//   OE.CreateTempEntity (buffer) -> true when made
//       node id, object id, type id (16 bits each), position, orientation: an object at rest
//       added to the world as a local object.
//   OE.CreateTempObject (buffer) -> true when made
//       node id, object id, type id, then an embedded packet holding the object's network
//       state, which the new object reads before it is added as a local object.
//   OE.DeleteTempObject (buffer)
//       node id, object id: that object leaves the object engine.
// Each answers nothing when called without an argument and raises the type error for an
// argument that is not an EventBuffer.
#include "client/engine/clientengine.h"
#include "client/luafunctions.h"
#include "commonlua/luaeventbuffer.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "zr/encode/encodebuffer.h"

namespace {

// The EventBuffer argument; null when there is none. Any other value raises the type error.
EncodeBuffer* TempArgument(lua_State* L)
{
    return lua_isnone(L, 1) ? nullptr : CheckEventBuffer(L, 1);
}

uint32_t ReadTempId(EncodeBuffer& buf)
{
    const uint16_t node = buf.GetUInt16(enctbl::UID);
    const uint16_t object = buf.GetUInt16(enctbl::OID);
    return MakeID(node, object);
}

// The head of a description: the ids and the type, in a record otherwise zero.
_object ReadTempRecord(EncodeBuffer& buf)
{
    _object record;
    record.SetID(ReadTempId(buf));
    record.type = buf.GetUInt16(enctbl::OTYPE);
    return record;
}

// Creates the object of the record's type at the engine's time; null when the type is
// unknown or there is no object engine to take it.
Object* CreateFromRecord(_object& record)
{
    ObjectManager* manager = GetObjectManager();
    ObjectEngine* engine = GetObjectEngine();
    if (!manager || !engine)
        return nullptr;
    record.time = engine->GetTime();
    return manager->CreateObject(&record);
}

// Adds the new object as a local one; the engine keeps its own reference.
int AddTempObject(lua_State* L, Object* object)
{
    object->AddToWorld(false);
    object->Release();
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int LuaCreateTempEntity(lua_State* L)
{
    EncodeBuffer* buf = TempArgument(L);
    if (!buf)
        return 0;
    _object record = ReadTempRecord(*buf);  // at rest: zero velocity and angular velocity
    buf->GetVector3f(record.position, enctbl::POSITION_E);
    buf->GetUnitQuatQ4f(record.orientation, enctbl::ORIENTATION, 7);
    Object* object = CreateFromRecord(record);
    if (!object) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return AddTempObject(L, object);
}

int LuaCreateTempObject(lua_State* L)
{
    EncodeBuffer* buf = TempArgument(L);
    if (!buf)
        return 0;
    _object record = ReadTempRecord(*buf);
    Object* object = CreateFromRecord(record);
    if (!object) {
        lua_pushboolean(L, 0);
        return 1;
    }
    EventBuf packet(32);
    if (buf->GetPacket(packet, enctbl::STATESIZE)) {
        packet.BeginRead();
        object->ReadState(packet);
        packet.EndRead();
    }
    return AddTempObject(L, object);
}

int LuaDeleteTempObject(lua_State* L)
{
    EncodeBuffer* buf = TempArgument(L);
    if (!buf)
        return 0;
    const uint32_t id = ReadTempId(*buf);
    if (ObjectEngine* engine = GetObjectEngine())
        engine->RemoveObject(id, true);
    return 0;
}
