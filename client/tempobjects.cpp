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
#include "client/clientengine.h"
#include "client/luafunctions.h"
#include "commonlua/luaeventbuffer.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "zr/encode/encodebuffer.h"

namespace {

struct TempIds {
    uint16_t node = 0;
    uint16_t object = 0;
};

TempIds ReadIds(EncodeBuffer& buf)
{
    TempIds ids;
    ids.node = buf.GetUInt16(enctbl::UID);
    ids.object = buf.GetUInt16(enctbl::OID);
    return ids;
}

// Creates the object of the record's type; null when the type is unknown or there is no
// object engine to take it.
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

int NotCreated(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

}  // namespace

int LuaCreateTempEntity(lua_State* L)
{
    if (lua_isnone(L, 1))
        return 0;
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    const TempIds ids = ReadIds(*buf);
    const uint16_t type = buf->GetUInt16(enctbl::OTYPE);
    gvector position;
    quaternion orientation;
    buf->GetVector3f(position, enctbl::POSITION_E);
    buf->GetUnitQuatQ4f(orientation, enctbl::ORIENTATION, 7);

    _object record;  // at rest: zero velocity and angular velocity
    record.SetID(MakeID(ids.node, ids.object));
    record.type = type;
    record.position = position;
    record.orientation = orientation;
    Object* object = CreateFromRecord(record);
    return object ? AddTempObject(L, object) : NotCreated(L);
}

int LuaCreateTempObject(lua_State* L)
{
    if (lua_isnone(L, 1))
        return 0;
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    const TempIds ids = ReadIds(*buf);
    const uint16_t type = buf->GetUInt16(enctbl::OTYPE);

    _object record;
    record.SetID(MakeID(ids.node, ids.object));
    record.type = type;
    Object* object = CreateFromRecord(record);
    if (!object)
        return NotCreated(L);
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
    if (lua_isnone(L, 1))
        return 0;
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    const TempIds ids = ReadIds(*buf);
    if (ObjectEngine* engine = GetObjectEngine())
        engine->RemoveObject(MakeID(ids.node, ids.object), true);
    return 0;
}
