// The scripts' object engine in the client's real Lua state, over the real object engine and
// object manager: the tables OE and OManager and the class OEObject (their lists in order, the
// id forms, the engine's tick under the game clock, argument counts, null handles, the object
// commands as a recording object receives them, a large attached ship's state through the
// object addition, the update queue, the scripts' GetState/SetState and the scene dump) and the
// queries and distances on the sample collision meshes (hxm/box.obb and hxm/shuttle.obb, made
// by the sample-data parts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/engine/clientengine.h"
#include "client/lua/luatables.h"
#include "client/engine/oelua.h"
#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luastate.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/tests/fakes.h"
#include "oeobjects/fence.h"
#include "oeobjects/ship.h"
#include "radar/radarmodel.h"
#include "tests/support/capturelog.h"
#include "zr/collide/primitives.h"
#include "zr/events/gameclock.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const Names kOENames = {
    "CreateObject", "AddToWorld", "SetObjectPosition", "SetObjectSelectability", "SetObjectOrientation",
    "SetObjectHideFromRadar", "SetMineInfo", "ObjectExplode", "SetObjectShieldInfo", "GetObjectByID",
    "SplitNodeObjectID", "GetObjectTypeByID", "GetObjectParameterByID", "GetRemoteObjects", "GetLocalObjects",
    "GetRemoteObjectCount", "GetLocalObjectCount", "OctreeQuerySphereEmpty", "OctreeQuerySphere",
    "OctreeQueryCylinderEmpty", "OctreeQueryCylinderEmptyExact", "OctreeQueryCylinder", "IsPointInsideObject",
    "GetDistanceCenterByID", "DumpScene", "Interact", "Update", "UpdateTime", "ProcessUpdateQueue",
    "FindMajorWorldAxis", "DoFrame", "Pause", "Clear", "SetID", "GetID", "IsPrimaryType", "FrameAdvance",
    "SetNumWorkerThreads", "MakeBeamObject"};

const Names kOManagerNames = {"AddObjectDef", "GetObjectPrototype", "TypeToClassType", "TypeToGenericClassType",
                              "TypeToObjectName", "ObjectNameToType", "DefineEntity", "GetParameter",
                              "FindObjectsByGenericType"};

const Names kMethodNames = {
    "IsNotNULL", "ID", "IsValid", "Node", "ObjectID", "GetObjectType", "GetTrajectory", "GetControls",
    "GetParentID", "GetRadius", "GetPosition", "GetWorldPosition", "GetOrientation", "GetWorldAxis_t", "GetAxis_t",
    "GetVolume", "GetColor", "GetOverlayIndex", "GetClassType", "GetGenericClassType", "GetDescription",
    "DistanceExact", "DistanceCenter", "DistanceCenterPoint", "DistancePoint", "GetParameter", "GetExtraNode",
    "GetNumExtraNodes", "GetMass", "GetBaseMass", "VelocityOf", "GetHealth", "Release", "SetColor",
    "SetOverlayIndex", "GetCargoType", "GetCargoData", "GetCargoQuantity", "SetDisabledTag", "GetDisabledTag",
    "Explode", "Unexplode", "Create", "AddToWorld", "SetPosition", "SetOrientation", "GetState", "SetState",
    "SetTrajectory", "SetDynamic", "AddChild", "RemoveFromWorld", "SendUpdate", "PseudoExplode", "SetCargoType",
    "SetCargoData", "SetCargoQuantity", "SetZoneExtents", "GetZoneExtents", "SetTarget", "GetPowerupTimeout",
    "SetPowerupTimeout", "SetInvulnerableTimer", "GetInvulnerableTimer", "SetDescription", "SetRadius",
    "SetRadarBlipType", "SetHUDIconType", "SetVisibility", "SetMass", "SetShieldStrength", "GetShieldStrength",
    "SetShieldMaxStrength", "GetShieldMaxStrength", "SetShieldRechargeRate", "GetShieldRechargeRate",
    "GetDamageAmount", "ApplyDamage", "IsNearInFront", "SetOwnerChar", "GetOwnerChar", "SetOwnerGroup",
    "GetOwnerGroup", "SetOwnerNode", "GetOwnerNode"};

Names NamesOf(const luaL_Reg* list)
{
    Names out;
    for (; list && list->name; ++list) out.push_back(list->name);
    return out;
}

// An object that records every command it receives and answers as told: a getter's value is
// written through the argument as the command's record; `answer` is the command's result.
class RecordingObject : public Object {
public:
    struct Call {
        uint32_t code;
        int32_t value;  // the 32-bit value the argument points to (or the pointer value for 1)
        float number;   // the same read as a float
        const void* pointer;
        const void* second;
        ObjectDamageRecord hit;  // command 10's record
    };

    int32_t Do(uint32_t code, va_list args) override
    {
        va_list copy;
        va_copy(copy, args);
        void* p = va_arg(copy, void*);
        void* q = code == 9 ? va_arg(copy, void*) : nullptr;
        va_end(copy);
        Call c{code, 0, 0.0f, p, q, {}};
        if (code == 1) {
            c.value = static_cast<int32_t>(reinterpret_cast<intptr_t>(p));
        } else if (p && code != 4 && code != 23 && code != 82 && code != 83 && code != 9) {
            std::memcpy(&c.value, p, 4);
            std::memcpy(&c.number, p, 4);
        }
        if (code == 10) c.hit = *static_cast<const ObjectDamageRecord*>(p);
        calls.push_back(c);
        if (!answer) return 0;
        switch (code) {
        case 2: {
            auto* r = static_cast<ObjectControls*>(p);
            *r = ObjectControls{{1, 2, 3}, {4, 5, 6}, 0.5f, 0.25f};
            break;
        }
        case 5:
            *static_cast<const char**>(p) = "a rock";
            break;
        case 7:
            // As ships and stations do: a pointer to the object's own record.
            damage.hullMax = 16777217;  // through single precision: 16777216
            damage.hull = 300;
            *static_cast<ObjectDamageBlock**>(p) = &damage;
            break;
        case 9: {
            auto* r = static_cast<ObjectDamageReport*>(q);
            *r = ObjectDamageReport{{1, 2, 3}, 7, -8, 2.5f};
            break;
        }
        case 22: {
            auto* list = static_cast<ObjectExtraNodes*>(p);
            list->push_back({gvector(1, 0, 0), quaternion(), "gun", "left"});
            list->push_back({gvector(0, 2, 0), quaternion(0, 0, 1, 0), "dock", "top"});
            break;
        }
        case 29:
            static_cast<float*>(p)[0] = 10;
            static_cast<float*>(p)[1] = 20;
            static_cast<float*>(p)[2] = 30;
            break;
        case 80: {
            float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
            if (classType == 1) {
                const int32_t index = 6;
                std::memcpy(p, &index, 4);
            } else {
                std::memcpy(p, rgba, sizeof rgba);
            }
            break;
        }
        case 73:
        case 77: {
            const float f = 1.5f;
            std::memcpy(p, &f, 4);
            break;
        }
        default:
            if (p && (code == 12 || code == 39 || code == 95 || code == 97 || code == 99 || code == 102 ||
                      code == 108 || code == 110 || code == 112 || code == 117))
                *static_cast<int32_t*>(p) = static_cast<int32_t>(code) * 10;
        }
        return 1;
    }

    std::vector<Call> calls;
    bool answer = true;
    ObjectDamageBlock damage;
};

// (The scripts' quaternion takes w first: quaternion(w, x, y, z).)
class OELuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fixedtimestep = -1;  // the game clock stands still unless a test moves it
        g_simulatedtime = 1000000;
        engine = std::make_unique<ClientEngine>();
        L = CreateClientLuaState();
        engine->SetLuaState(L);
        GetOEPauseState() = OEPauseState();
        Run(R"LUA(
            OManager.DefineEntity("object", "testrock", "StdObjectClass", "Generic", { Radius = "5" })
            OManager.DefineEntity("object", "testpost", "StdObjectClass", "Fixed", { Rigid = "1" })
        )LUA");
    }
    void TearDown() override
    {
        lua_settop(L, 0);
        Run("collectgarbage()");
        engine.reset();
        DestroyObjectManager();
        g_fixedtimestep = 0;
        g_simulatedtime = 0;
        GetOEPauseState() = OEPauseState();
        GetMineTuning() = MineTuning();
    }

    void Run(const char* code)
    {
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The values of the expression joined by ",": numbers with 6 digits, vectors as (x, y, z)
    // rounded to 1e-5, everything else as Lua's tostring gives it.
    std::string Eval(const std::string& expression)
    {
        const std::string code = "return (function(...)\n"
                                 "  local out = {}\n"
                                 "  for i = 1, select('#', ...) do\n"
                                 "    local v = select(i, ...)\n"
                                 "    if type(v) == 'number' then out[i] = string.format('%.6g', v)\n"
                                 "    elseif getmetatable(v) == gvector then\n"
                                 "      local function r(c) return math.floor(c * 1e5 + 0.5) / 1e5 end\n"
                                 "      out[i] = string.format('(%.6g, %.6g, %.6g)', r(v:x()), r(v:y()), r(v:z()))\n"
                                 "    else out[i] = tostring(v) end\n"
                                 "  end\n"
                                 "  return table.concat(out, ',')\n"
                                 "end)(" + expression + ")";
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return e;
        }
        std::string out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }
    Object* Global(const char* name)
    {
        lua_getglobal(L, name);
        Object* o = ToOEObject(L, -1);
        lua_pop(L, 1);
        return o;
    }
    // A recording object as the global name (one reference, the handle's).
    RecordingObject* Recorder(const char* name, int32_t classType = 0)
    {
        auto* r = new RecordingObject;
        r->classType = classType;
        PushOEObject(L, r);
        lua_setglobal(L, name);
        return r;
    }
    ObjectEngine& OE() { return engine->GetEngine(); }

    std::unique_ptr<ClientEngine> engine;
    lua_State* L = nullptr;
};

TEST(OELuaLists, TablesAndClassFollowTheirOrder)
{
    EXPECT_EQ(NamesOf(ClientOEFunctions()), kOENames);
    EXPECT_EQ(NamesOf(ClientOManagerFunctions()), kOManagerNames);
    Names methods;
    for (const auto* m = LuaOEObject::methods; m->name; ++m) methods.push_back(m->name);
    EXPECT_EQ(methods, kMethodNames);
}

TEST_F(OELuaTest, EveryNameIsAFunctionOfTheState)
{
    for (const auto& [table, names] : {std::pair{"OE", kOENames}, std::pair{"OManager", kOManagerNames},
                                       std::pair{"OEObject", kMethodNames}})
        for (const std::string& n : names)
            EXPECT_EQ(Eval(std::string("type(") + table + "." + n + ")"), "function") << table << "." << n;
    EXPECT_EQ(Eval("type(Game.Storm)"), "function");
}

// Both id forms, the split, and SetID's node id and object-id counter.
TEST_F(OELuaTest, IdsInBothForms)
{
    EXPECT_EQ(Eval("OE.SplitNodeObjectID(0x00050003)"), "5,3");
    EXPECT_EQ(Eval("OE.SplitNodeObjectID(0xffff0001)"), "65535,1");
    Run("OE.SetID(0x00070005)");
    EXPECT_EQ(OE().GetNodeID(), 5);
    EXPECT_EQ(Eval("OE.GetID()"), "5");
    Run("rock = OE.CreateObject('testrock', { position = gvector(1, 2, 3) }) rock:AddToWorld(false)");
    Object* rock = Global("rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->nodeid, 5);
    EXPECT_EQ(rock->objectid, 7);  // the counter came from the high 16 bits
    EXPECT_EQ(Eval("rock:ID()"), std::to_string(0x00050007));
    EXPECT_EQ(Eval("rock:Node()"), "5");
    EXPECT_EQ(Eval("rock:ObjectID()"), "7");
    EXPECT_EQ(Eval("OE.GetObjectByID(5, 7) == nil"), "false");
    EXPECT_EQ(Eval("OE.GetObjectByID(5, 7):ID() == OE.GetObjectByID(0x00050007):ID()"), "true");
    EXPECT_EQ(Eval("OE.GetObjectByID(5, 8)"), "nil");
    EXPECT_EQ(Eval("OE.GetObjectTypeByID(5, 7) == rock:GetObjectType()"), "true");
    EXPECT_EQ(Eval("select('#', OE.GetObjectTypeByID(0x00050008))"), "0");
    EXPECT_EQ(Eval("OE.GetObjectParameterByID('Radius', 5, 7)"), "5");
    EXPECT_EQ(Eval("OE.GetObjectParameterByID('Radius', 0x00050007)"), "5");
    EXPECT_EQ(Eval("select('#', OE.GetObjectParameterByID('Nothing', 5, 7))"), "0");
    EXPECT_EQ(Eval("OE.GetLocalObjectCount()"), "1");
    EXPECT_EQ(Eval("OE.GetRemoteObjectCount()"), "0");
    EXPECT_EQ(Eval("#OE.GetLocalObjects() .. ' ' .. OE.GetLocalObjects()[1]:ID()"), "1 " + std::to_string(0x00050007));
    EXPECT_EQ(Eval("#OE.GetRemoteObjects()"), "0");
    // A node id alone leaves the counter at 0: the next id is the first free one.
    Run("OE.SetID(9) post = OE.CreateObject('testpost', {})");
    EXPECT_EQ(Global("post")->GetID(), MakeID(9, 1));
    EXPECT_EQ(Eval("OE.IsPrimaryType(0x8001)") + Eval("OE.IsPrimaryType(1)"), "truefalse");
}

TEST_F(OELuaTest, UnknownNamesAndTypes)
{
    const size_t local = OE().LocalObjects().Size();
    EXPECT_EQ(Eval("select('#', OE.CreateObject('nosuch', {}))"), "0");
    EXPECT_EQ(OE().LocalObjects().Size(), local);
    EXPECT_EQ(Eval("select('#', OManager.ObjectNameToType('a', 'b'))"), "2");
    EXPECT_EQ(Eval("OManager.ObjectNameToType('a', 'b')"), "nil,nil");
    const uint32_t rock = GetObjectManager()->ObjectNameToType("testrock");
    EXPECT_EQ(Eval("OManager.ObjectNameToType('testrock', 'x', 'testpost')"),
              std::to_string(rock) + ",nil," + std::to_string(GetObjectManager()->ObjectNameToType("testpost")));
    for (const char* f : {"TypeToClassType", "TypeToGenericClassType", "TypeToObjectName"})
        EXPECT_EQ(Eval(std::string("select('#', OManager.") + f + "(4000))"), "0") << f;
    EXPECT_EQ(Eval("OManager.TypeToObjectName(" + std::to_string(rock) + ".7)"), "testrock");
    EXPECT_EQ(Eval("OManager.TypeToGenericClassType(OManager.ObjectNameToType('testpost'))"), "3");
    EXPECT_EQ(Eval("OManager.GetParameter(" + std::to_string(rock) + ", 'Radius')"), "5");
    EXPECT_EQ(Eval("select('#', OManager.GetParameter(" + std::to_string(rock) + ", 'Mass'))"), "0");
    EXPECT_EQ(Eval("select('#', OManager.GetObjectPrototype('nosuch'))"), "0");
    EXPECT_EQ(Eval("OManager.GetObjectPrototype('testrock'):GetObjectType() == " + std::to_string(rock)), "true");
    EXPECT_EQ(Eval("table.concat(OManager.FindObjectsByGenericType(3), ' ')"), "testpost");
    EXPECT_EQ(Eval("#OManager.FindObjectsByGenericType(2)"), "0");
}

TEST_F(OELuaTest, AddObjectDefNumbersOrTakesTheNextFreeId)
{
    EXPECT_EQ(Eval("OManager.AddObjectDef(nil, 'crate', 'StdObjectClass', 'Generic', { Mass = 5 }) == "
                   "OManager.ObjectNameToType('crate')"),
              "true");
    EXPECT_EQ(Eval("OManager.AddObjectDef(300.9, 'barrel', 'StdObjectClass', 'Weapon', { Mass = '7' })"), "300");
    EXPECT_EQ(Eval("OManager.GetParameter(300, 'Mass')"), "7");
    EXPECT_EQ(Eval("OManager.GetParameter(OManager.ObjectNameToType('crate'), 'Mass')"), "5");
    EXPECT_EQ(Eval("OManager.AddObjectDef(nil, 'thing', 'NoSuchClass', 'Generic', {})"), "nil");
    EXPECT_EQ(Eval("OManager.TypeToGenericClassType(300)"), "2");
}

// Each function with one argument fewer and one more than its contract does nothing and
// returns nothing.
TEST_F(OELuaTest, ArgumentCountsAreContracts)
{
    Run(R"LUA(
        rock = OE.CreateObject('testrock', { position = gvector(1, 2, 3) })
        rock:AddToWorld(false)
        other = OE.CreateObject('testrock', { position = gvector(9, 2, 3) })
        other:AddToWorld(false)
        v, q = gvector(4, 5, 6), quaternion(0, 0, 0, 1)
    )LUA");
    Object* rock = Global("rock");
    const std::string n = std::to_string(rock->nodeid), o = std::to_string(rock->objectid);
    const std::string n2 = std::to_string(Global("other")->nodeid), o2 = std::to_string(Global("other")->objectid);
    struct Case {
        std::string fewer, more;
    };
    const std::vector<Case> cases = {
        {"OE.AddToWorld(rock)", "OE.AddToWorld(rock, false, 1)"},
        {"OE.SetObjectPosition(rock)", "OE.SetObjectPosition(rock, v, 1)"},
        {"OE.SetObjectSelectability(rock)", "OE.SetObjectSelectability(rock, 1, 1)"},
        {"OE.SetObjectOrientation(rock)", "OE.SetObjectOrientation(rock, q, 1)"},
        {"OE.SetObjectHideFromRadar(rock)", "OE.SetObjectHideFromRadar(rock, 1, 1)"},
        {"OE.ObjectExplode()", "OE.ObjectExplode(rock, 1)"},
        {"OE.SetObjectShieldInfo(" + n + ", " + o + ", 5)", "OE.SetObjectShieldInfo(" + n + ", " + o + ", 5, 6, 7)"},
        {"OE.SplitNodeObjectID()", "OE.SplitNodeObjectID(65539, 1)"},
        {"OE.GetDistanceCenterByID(" + n + ", " + o + ", " + n2 + ")",
         "OE.GetDistanceCenterByID(" + n + ", " + o + ", " + n2 + ", " + o2 + ", 1)"},
        {"OE.CreateObject('testrock')", ""},
        {"OManager.AddObjectDef(nil, 'x', 'StdObjectClass', 'Generic')", ""},
        {"OManager.DefineEntity('object', 'y', 'StdObjectClass', 'Generic')", ""},
        {"rock:DistanceExact()", "rock:DistanceExact(other, 1)"},
        {"rock:DistanceCenter()", "rock:DistanceCenter(other, 1)"},
        {"rock:DistanceCenterPoint()", "rock:DistanceCenterPoint(v, 1)"},
        {"rock:DistancePoint()", "rock:DistancePoint(v, 1)"},
        {"rock:AddChild(other)", ""},
    };
    for (const Case& c : cases)
        for (const std::string& call : {c.fewer, c.more}) {
            if (call.empty()) continue;
            EXPECT_EQ(Eval("select('#', " + call + ")"), "0") << call;
        }
    EXPECT_EQ(rock->position, gvector(1, 2, 3));
    EXPECT_EQ(rock->orientation, quaternion());
    EXPECT_EQ(GetObjectManager()->ObjectNameToType("x"), kNoTypeId);
    EXPECT_EQ(GetObjectManager()->ObjectNameToType("y"), kNoTypeId);
    EXPECT_EQ(rock->m_children.size(), 0u);
    // At the right count they act.
    Run("OE.SetObjectPosition(rock, v) OE.SetObjectOrientation(rock, q)");
    EXPECT_EQ(rock->position, gvector(4, 5, 6));
    EXPECT_EQ(rock->orientation, quaternion(0, 0, 1, 0));
    EXPECT_FALSE(rock->rotationCached);
    EXPECT_EQ(Eval("OE.GetDistanceCenterByID(" + n + ", " + o + ", " + n + ", " + o + ")"), "0");
    EXPECT_EQ(Eval("OE.GetDistanceCenterByID(" + n + ", " + o + ", " + n2 + ", " + o2 + ")"), "6.55744");
    EXPECT_EQ(Eval("select('#', OE.GetDistanceCenterByID(" + n + ", " + o + ", 77, 1))"), "0");
    // Wrong types raise the standard argument errors.
    EXPECT_NE(Eval("OE.SetObjectPosition(rock, q)").find("gvector expected"), std::string::npos);
    EXPECT_NE(Eval("OE.SetObjectOrientation({}, q)").find("OEObject expected"), std::string::npos);
}

// The game clock against the engine time: one tick when they are equal, none again within
// the tick; while paused the time advances without steps, and FrameAdvance lets exactly one
// step through however many ticks are due.
TEST_F(OELuaTest, DoFrameFollowsTheGameClock)
{
    GameClock& clock = engine->GetClock();
    clock.Restart(50000);
    OE().SetTime(clock.GetTime());
    const int32_t step = OE().GetStepMs();
    Run("rock = OE.CreateObject('testrock', { velocity = gvector(1, 0, 0) }) rock:AddToWorld(false)");
    Object* rock = Global("rock");
    EXPECT_EQ(Eval("OE.DoFrame()"), "1");
    EXPECT_EQ(Eval("OE.DoFrame()"), "0");
    EXPECT_EQ(OE().GetTime(), 50000 + step);
    // (An object is stepped from the tick after the one it entered the world in.)
    const float x1 = rock->position.x;

    g_simulatedtime += 3 * step;  // three ticks due (the engine time is one ahead of 50000)
    Run("OE.Pause() OE.FrameAdvance()");
    EXPECT_EQ(Eval("OE.DoFrame()"), "3");
    EXPECT_NEAR(rock->position.x, x1 + OE().GetStep(), 1e-6);  // one step ran
    g_simulatedtime += 2 * step;
    EXPECT_EQ(Eval("OE.DoFrame()"), "2");
    EXPECT_NEAR(rock->position.x, x1 + OE().GetStep(), 1e-6);  // none while paused
    // Pause(false) runs one update step at once.
    Run("OE.Pause(false)");
    EXPECT_NEAR(rock->position.x, x1 + 2 * OE().GetStep(), 1e-6);
    EXPECT_EQ(Eval("OE.DoFrame()"), "0");

    // Near the 32-bit wrap: the compare is wrap-safe.
    clock.Restart(0x7fffffff - 5);
    OE().SetTime(0x7fffffff - 5);
    g_simulatedtime += step + 10;
    EXPECT_EQ(Eval("OE.DoFrame()"), "2");
    EXPECT_EQ(OE().GetTime(), static_cast<int32_t>(0x7fffffffu - 5u + 2u * uint32_t(step)));

    // After its ticks DoFrame sends the queued object states.
    Run("rock:RemoveFromWorld() OE.Update() rock:AddToWorld(true) rock:SendUpdate()");
    ASSERT_EQ(OE().UpdateQueue().size(), 1u);
    Run("OE.DoFrame()");
    EXPECT_EQ(OE().UpdateQueue().size(), 0u);

    // UpdateTime advances the time by one tick without a step.
    const int32_t t = OE().GetTime();
    const float x = rock->position.x;
    Run("OE.UpdateTime()");
    EXPECT_EQ(OE().GetTime(), t + step);
    EXPECT_EQ(rock->position.x, x);
    Run("OE.Update()");
    EXPECT_NEAR(rock->position.x, x + OE().GetStep(), 1e-6);
}

TEST_F(OELuaTest, EmptyWorldQueries)
{
    EXPECT_EQ(Eval("#OE.OctreeQuerySphere(gvector(0, 0, 0), 100)"), "0");
    EXPECT_EQ(Eval("OE.OctreeQuerySphereEmpty(gvector(0, 0, 0), 100)"), "true");
    EXPECT_EQ(Eval("#OE.OctreeQueryCylinder(gvector(0, 0, 0), gvector(0, 0, 100), 10, 3)"), "0");
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmpty(gvector(0, 0, 0), gvector(0, 0, 100), 10)"), "true");
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmptyExact(gvector(0, 0, 0), gvector(0, 0, 100), 10)"), "false");
    EXPECT_EQ(Eval("select('#', OE.IsPointInsideObject(gvector(0, 0, 0)))"), "0");
    EXPECT_EQ(Eval("select('#', OE.FindMajorWorldAxis())"), "4");
}

TEST_F(OELuaTest, NullHandlesAndRelease)
{
    Run("empty = OEObject() v = gvector(1, 2, 3)");
    EXPECT_EQ(Eval("empty:IsNotNULL()"), "false");
    EXPECT_EQ(Eval("empty:ID()"), "0");
    EXPECT_EQ(Eval("empty:Node()"), "0");
    EXPECT_EQ(Eval("empty:IsValid()"), "false");
    EXPECT_EQ(Eval("empty:GetTrajectory()"), "nil");
    EXPECT_EQ(Eval("empty:GetControls()"), "nil");
    EXPECT_EQ(Eval("empty:IsNearInFront(empty, 10, 0)"), "nil");
    // Every other method returns nothing on a null handle.
    const std::set<std::string> answering = {"IsNotNULL", "ID", "IsValid", "Node", "GetTrajectory", "GetControls",
                                             "IsNearInFront"};
    Run("buf = EventBuffer() st = {}");
    for (const std::string& m : kMethodNames) {
        if (answering.count(m)) continue;
        // Arguments that every checked method accepts in its first places.
        std::string args = "v";
        if (m == "DistanceExact" || m == "DistanceCenter" || m == "SetTarget" || m == "GetDamageAmount" ||
            m == "AddChild")
            args = m == "AddChild" ? "empty, st" : "empty";
        else if (m == "GetCargoData" || m == "SetCargoData" || m == "GetState" || m == "SetState")
            args = "buf";
        else if (m == "SetOrientation")
            args = "quaternion(1, 0, 0, 0)";
        else if (m == "GetParameter" || m == "SetDescription" || m == "Create")
            args = "'nosuch', st";
        else if (m == "SetTrajectory")
            args = "st";
        else if (m == "AddToWorld" || m == "SetDynamic")
            args = "true";
        else if (m == "GetExtraNode" || m == "SetMass" || m == "SetRadius" || m == "SetPowerupTimeout" ||
                 m == "SetInvulnerableTimer")
            args = "1";
        else if (m == "ApplyDamage")
            args = "v, 5, empty";
        EXPECT_EQ(Eval("select('#', empty:" + m + "(" + args + "))"), "0") << m;
    }
    testing::internal::CaptureStdout();
    Run("empty:SetOwnerChar(3) empty:SetOwnerGroup(4) empty:SetOwnerNode(5)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LuaOEObject::SetOwnerChar no obj!\nLuaOEObject::SetOwnerGroup no obj!\n"
              "LuaOEObject::SetOwnerNode no obj!\n");

    // Release: the handle lets its object go, a second Release does nothing.
    Run("rock = OE.CreateObject('testrock', {}) rock:AddToWorld(false)");
    Object* rock = Global("rock");
    EXPECT_EQ(rock->GetRefCount(), 2);  // the world's and the handle's
    Run("rock:Release() rock:Release()");
    EXPECT_EQ(Eval("rock:IsNotNULL()"), "false");
    EXPECT_EQ(rock->GetRefCount(), 1);
}

TEST_F(OELuaTest, StateAndGeometryOfAHandle)
{
    Run(R"LUA(
        rock = OE.CreateObject('testrock', { position = gvector(1, 2, 3), velocity = gvector(0, 0, 2),
                                             orientation = quaternion(0, 0, 0, 1) })
        v = gvector(0, 0, 0)
        none = select('#', rock:GetPosition(v))
    )LUA");
    EXPECT_EQ(Eval("none"), "0");
    EXPECT_EQ(Eval("v"), "(1, 2, 3)");
    EXPECT_EQ(Eval("rock:GetPosition():z()"), "3");
    EXPECT_EQ(Eval("rock:GetWorldPosition():y()"), "2");
    EXPECT_EQ(Eval("rock:GetOrientation():z()"), "1");
    EXPECT_EQ(Eval("rock:GetTrajectory().velocity:z(), rock:GetTrajectory().orientation:w()"), "2,0");
    EXPECT_EQ(Eval("rock:DistanceCenter(rock)"), "0,(1, 2, 3)");
    EXPECT_EQ(Eval("rock:DistanceCenterPoint(gvector(1, 5, 3))"), "9");
    // The half turn about z: the x row is (-1, 0, 0); computed once and cached.
    Object* rock = Global("rock");
    rock->rotationCached = false;
    EXPECT_EQ(Eval("rock:GetWorldAxis_t().x:x(), rock:GetAxis_t().z:z()"), "-1,1");
    EXPECT_TRUE(rock->rotationCached);
    Run("rock:SetPosition(gvector(7, 8, 9)) rock:SetOrientation(quaternion(1, 0, 0, 0))");
    EXPECT_FALSE(rock->rotationCached);
    EXPECT_FALSE(rock->worldInertiaCached);
    EXPECT_EQ(rock->position, gvector(7, 8, 9));
    Run("rock:SetTrajectory({ position = gvector(1, 1, 1), angvelocity = gvector(0, 1, 0) })");
    EXPECT_EQ(rock->position, gvector(1, 1, 1));
    EXPECT_EQ(rock->velocity, gvector());
    EXPECT_EQ(rock->angvelocity, gvector(0, 1, 0));
    Run("rock:SetDynamic(false) rock:SetMass(40)");
    EXPECT_FALSE(rock->dynamic);
    EXPECT_EQ(Eval("rock:GetMass(), rock:GetBaseMass()"), "40,0");
    EXPECT_EQ(Eval("rock:GetParameter('Radius')"), "5");
    EXPECT_EQ(Eval("rock:GetClassType(), rock:GetGenericClassType()"),
              std::to_string(rock->classType) + ",0");
    EXPECT_EQ(Eval("select('#', rock:GetVolume())"), "0");  // no mesh
    EXPECT_EQ(Eval("select('#', rock:GetParentID())"), "0");

    // Create into a handle: the previous object is let go first; an unknown type changes nothing.
    Run("h = OEObject() made = h:Create('testpost', { position = gvector(0, 4, 0) })");
    EXPECT_EQ(Eval("made, h:GetPosition():y()"), "true,4");
    Object* post = Global("h");
    EXPECT_EQ(post->GetRefCount(), 1);
    EXPECT_EQ(Eval("select('#', h:Create('nosuch', {}))"), "0");
    EXPECT_EQ(Global("h"), post);
    // A child, attached at the state's position; its parent's id.
    EXPECT_EQ(Eval("h:AddChild(rock, { position = gvector(0, 0, 2) })"), "true");
    EXPECT_EQ(rock->parent, post);
    EXPECT_EQ(Eval("rock:GetParentID()"), std::to_string(post->nodeid) + "," + std::to_string(post->objectid));
    // The world: RemoveFromWorld and SendUpdate look at it.
    Run("h:AddToWorld(true) h:SendUpdate()");
    EXPECT_EQ(OE().UpdateQueue().count(post), 1u);
    EXPECT_EQ(Eval("h:RemoveFromWorld()"), "true");
    Run("OE.Update()");
    EXPECT_EQ(Eval("h:IsValid()"), "false");
    EXPECT_EQ(Eval("h:GetPosition():y()"), "4");  // the last state still answers
    post->RemoveChild(rock);
}

// The commands as an object receives them, and the getters' answers (nothing when the
// command is not handled).
TEST_F(OELuaTest, CommandsReachTheObject)
{
    RecordingObject* r = Recorder("r");
    Run("other = OEObject() target = OE.CreateObject('testrock', {}) buf = EventBuffer()");
    Object* target = Global("target");
    r->calls.clear();
    Run(R"LUA(
        r:SetOverlayIndex(3) r:SetDisabledTag(4) r:SetCargoType(0) r:SetCargoType(9.7) r:SetCargoQuantity(12)
        r:SetRadarBlipType(5) r:SetHUDIconType(6) r:SetVisibility(0) r:SetVisibility(1)
        r:SetShieldStrength(7) r:SetShieldMaxStrength(8) r:SetShieldRechargeRate(9)
        r:SetPowerupTimeout(1.25) r:SetInvulnerableTimer(2.5) r:SetRadius(30) r:SetColor(gvector(0.5, 0.25, 1))
        r:SetZoneExtents(gvector(1, 2, 3)) r:Explode() r:Unexplode() r:PseudoExplode() r:SetOverlayIndex("x")
        r:SetTarget(target) r:SetDescription("hello")
        OE.SetObjectSelectability(r, 1) OE.SetObjectHideFromRadar(r, 2) OE.ObjectExplode(r)
    )LUA");
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (const auto& c : r->calls) got.push_back({c.code, c.value});
    const std::vector<std::pair<uint32_t, int32_t>> want = {
        {116, 3}, {101, 4}, {38, 9}, {13, 12}, {85, 5}, {89, 6}, {1, 0}, {1, 1}, {94, 7}, {96, 8}, {98, 9},
        {74, 0}, {76, 0}, {91, 0}, {79, 0}, {28, 0}, {14, 0}, {15, 0}, {16, 0}, {116, 0}, {23, 0}, {4, 0},
        {87, 1}, {120, 2}, {14, 0}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        if (want[i].second) {
            EXPECT_EQ(got[i].second, want[i].second) << i;
        }
    }
    EXPECT_EQ(r->calls[11].number, 1.25f);
    EXPECT_EQ(r->calls[12].number, 2.5f);
    EXPECT_EQ(r->calls[13].number, 30.0f);
    const float* rgba = static_cast<const float*>(r->calls[14].pointer);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(r->calls[14].number, 0.5f);
    EXPECT_EQ(r->calls[20].pointer, target);
    EXPECT_STREQ(static_cast<const char*>(r->calls[21].pointer), "hello");

    // The getters.
    EXPECT_EQ(Eval("r:GetOverlayIndex(), r:GetCargoType(), r:GetCargoQuantity(), r:GetDisabledTag()"),
              "1170,390,120,1020");
    EXPECT_EQ(Eval("r:GetShieldStrength(), r:GetShieldMaxStrength(), r:GetShieldRechargeRate()"), "950,970,990");
    EXPECT_EQ(Eval("r:GetOwnerChar(), r:GetOwnerGroup(), r:GetOwnerNode()"), "1080,1100,1120");
    EXPECT_EQ(Eval("r:GetPowerupTimeout(), r:GetInvulnerableTimer()"), "1.5,1.5");
    EXPECT_EQ(Eval("r:GetDescription()"), "a rock");
    EXPECT_EQ(Eval("r:GetZoneExtents():z()"), "30");
    EXPECT_EQ(Eval("r:GetColor():y()"), "0.5");
    EXPECT_EQ(Eval("r:GetHealth()"), "300,1.67772e+07");
    EXPECT_EQ(Eval("r:GetControls().spin:z(), r:GetControls().thrust:x(), r:GetControls().brake, "
                   "r:GetControls().turbo"),
              "3,4,0.5,0.25");
    EXPECT_EQ(Eval("r:GetNumExtraNodes()"), "2");
    EXPECT_EQ(Eval("r:GetExtraNode(1).name, r:GetExtraNode(1).info, r:GetExtraNode(1).position:y()"), "dock,top,2");
    EXPECT_EQ(Eval("select('#', r:GetExtraNode(2))"), "0");
    EXPECT_EQ(Eval("select('#', r:GetExtraNode(-1))"), "0");
    EXPECT_EQ(Eval("r:GetCargoData(buf), r:SetCargoData(buf)"), "true,true");
    r->calls.clear();
    EXPECT_EQ(Eval("select(2, r:GetDamageAmount(target))"), "7,-8,2.5");
    EXPECT_EQ(r->calls.back().code, 9u);
    EXPECT_EQ(r->calls.back().pointer, target);
    Run("r:ApplyDamage(gvector(1, 2, 3), 40, target) r:ApplyDamage(gvector(0, 0, 0), 5, target, 2, 0.5)");
    const RecordingObject::Call& first = r->calls[r->calls.size() - 2];
    const RecordingObject::Call& second = r->calls.back();
    ASSERT_EQ(first.code, 10u);
    EXPECT_EQ(first.hit.attacker, target);
    EXPECT_EQ(first.hit.point[1], 2.0f);
    EXPECT_EQ(first.hit.amount, 40);
    EXPECT_EQ(first.hit.kind, 4);  // the defaults: kind 4, extra 0
    EXPECT_EQ(first.hit.extra, 0.0f);
    EXPECT_EQ(second.hit.kind, 2);
    EXPECT_EQ(second.hit.extra, 0.5f);

    // Class type 1: the colour is an index.
    RecordingObject* ship = Recorder("ship", 1);
    Run("ship:SetColor(12.9)");
    EXPECT_EQ(ship->calls.back().code, 79u);
    EXPECT_EQ(ship->calls.back().value, 12);
    EXPECT_EQ(Eval("ship:GetColor()"), "6");

    // Commands not handled: the getters return nothing, the buffer commands false.
    r->answer = false;
    for (const char* g : {"GetOverlayIndex", "GetCargoType", "GetCargoQuantity", "GetDisabledTag", "GetShieldStrength",
                          "GetShieldMaxStrength", "GetShieldRechargeRate", "GetOwnerChar", "GetOwnerGroup",
                          "GetOwnerNode", "GetPowerupTimeout", "GetInvulnerableTimer", "GetDescription",
                          "GetZoneExtents", "GetColor", "GetHealth", "GetControls", "GetNumExtraNodes"})
        EXPECT_EQ(Eval(std::string("select('#', r:") + g + "())"), "0") << g;
    EXPECT_EQ(Eval("select('#', r:GetExtraNode(0))"), "0");
    EXPECT_EQ(Eval("select('#', r:GetDamageAmount(target))"), "0");
    EXPECT_EQ(Eval("r:GetCargoData(buf), r:SetCargoData(buf)"), "false,false");

    // The owner setters print their line, then send the command.
    testing::internal::CaptureStdout();
    Run("r:SetOwnerChar(31) r:SetOwnerGroup(-2) r:SetOwnerNode(7)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LuaOEObject::SetOwnerChar:31\nLuaOEObject::SetOwnerGroup:-2\nLuaOEObject::SetOwnerNode:7\n");
    EXPECT_EQ(r->calls[r->calls.size() - 3].code, 107u);
    EXPECT_EQ(r->calls.back().code, 111u);
    EXPECT_EQ(r->calls.back().value, 7);
}

TEST_F(OELuaTest, ShieldInfoByIdAndNearInFront)
{
    Run("a = OE.CreateObject('testrock', { position = gvector(0, 0, 10) }) a:AddToWorld(false)");
    Run("b = OE.CreateObject('testrock', { position = gvector(0, 0, 0) }) b:AddToWorld(false)");
    Object* b = Global("b");
    // b looks along +z (its third row): a lies 10 in front of it.
    EXPECT_EQ(Eval("a:IsNearInFront(b, 101, 0.9)"), "100");
    EXPECT_EQ(Eval("a:IsNearInFront(b, 100, 0.9)"), "nil");  // not below maxdistsq
    EXPECT_EQ(Eval("b:IsNearInFront(a, 101, 0.9)"), "nil");  // behind a
    Run("b:SetOrientation(quaternion(0, 0, 1, 0))");          // b turned about y, a behind it
    EXPECT_EQ(Eval("a:IsNearInFront(b, 101, -0.5)"), "nil");
    EXPECT_TRUE(b->rotationCached);
    // Mine tuning is kept for the mines that are made next.
    // The shield values by id: commands 96, then 98.
    auto* r = new RecordingObject;
    r->SetID(MakeID(OE().GetNodeID(), 500));
    r->AddRef();
    r->AddToWorld(false);
    Run(("OE.SetObjectShieldInfo(" + std::to_string(OE().GetNodeID()) + ", 500, 40, 3)").c_str());
    ASSERT_EQ(r->calls.size(), 2u);
    EXPECT_EQ(r->calls[0].code, 96u);
    EXPECT_EQ(r->calls[0].value, 40);
    EXPECT_EQ(r->calls[1].code, 98u);
    EXPECT_EQ(r->calls[1].value, 3);
    r->Release();
    Run("OE.SetMineInfo(2, 75)");
    EXPECT_EQ(GetMineTuning().radiusFactor, 2.0f);
    EXPECT_EQ(GetMineTuning().minimumRadius, 75.0f);
}

TEST_F(OELuaTest, BeamObjectsEnterTheWorldHeldByTheHandle)
{
    Run(R"LUA(
        OManager.DefineEntity("object", "testfence", "BeamFenceClass", "Generic", {})
        rock = OE.CreateObject('testrock', { position = gvector(0, 0, 50) }) rock:AddToWorld(false)
        beam = OE.MakeBeamObject('testfence', gvector(3, 0, 0), gvector(0, 0, 40), rock)
    )LUA");
    Object* beam = Global("beam");
    ASSERT_NE(beam, nullptr);
    auto* fence = dynamic_cast<BeamFence*>(beam);
    ASSERT_NE(fence, nullptr);
    EXPECT_TRUE(beam->IsValid());
    EXPECT_TRUE(beam->networked);
    EXPECT_EQ(beam->position, gvector(3, 0, 0));
    EXPECT_EQ(fence->endOffset, gvector(0, 0, 40));
    EXPECT_EQ(fence->GetAnchor(), Global("rock"));
    EXPECT_EQ(fence->anchorId, Global("rock")->GetID());
    EXPECT_EQ(beam->GetRefCount(), 2);  // the world's and the handle's
    EXPECT_EQ(Eval("OE.MakeBeamObject('nosuch', gvector(0, 0, 0), gvector(0, 0, 1))"), "nil");
    // A definition of another class is refused, not dressed up as a fence.
    std::string result;
    const std::string log = LogOf([&] { result = Eval("OE.MakeBeamObject('testrock', gvector(0, 0, 0), gvector(0, 0, 1))"); });
    EXPECT_EQ(result, "nil");
    EXPECT_NE(log.find("not a beam fence"), std::string::npos) << log;
}

TEST_F(OELuaTest, StormSetsTheFlagTheBackgroundReads)
{
    g_radarStorm = 0;
    Run("Game.Storm(true)");
    EXPECT_EQ(g_radarStorm, 1);
    Run("Game.Storm()");
    EXPECT_EQ(g_radarStorm, 0);
    Run("Game.Storm(0)");  // a plain truth value: 0 is true in Lua
    EXPECT_EQ(g_radarStorm, 1);
    Run("Game.Storm(false)");
    EXPECT_EQ(g_radarStorm, 0);
}

TEST_F(OELuaTest, EngineStepsClearAndWorkerThreads)
{
    Run("rock = OE.CreateObject('testrock', {}) rock:AddToWorld(false) OE.Interact() OE.ProcessUpdateQueue()");
    Run("OE.SetNumWorkerThreads(2)");
    EXPECT_EQ(OE().GetNumWorkerThreads(), 2);
    // A count no integer holds is an argument error and changes nothing.
    for (const char* count : {"-2147483649", "2^31", "0/0", "1/0"})
        EXPECT_NE(Eval(std::string("pcall(OE.SetNumWorkerThreads, ") + count + ")").find("number out of range"),
                  std::string::npos)
            << count;
    EXPECT_EQ(OE().GetNumWorkerThreads(), 2);
    Run("OE.SetNumWorkerThreads()");
    EXPECT_EQ(OE().GetNumWorkerThreads(), 2);
    Run("OE.SetNumWorkerThreads(0)");
    EXPECT_EQ(OE().GetNumWorkerThreads(), 0);
    EXPECT_EQ(Eval("OE.GetLocalObjectCount()"), "1");
    Run("OE.Clear()");
    EXPECT_EQ(Eval("OE.GetLocalObjectCount()"), "0");
    EXPECT_EQ(Eval("rock:IsValid()"), "false");
}

// A handle whose destructor has run (reached again through another object's finaliser, or
// __gc called by hand) refuses every method instead of using the freed handle.
TEST_F(OELuaTest, ADestroyedHandleRefusesEveryMethod)
{
    Run("rock = OE.CreateObject('testrock', {}) rock:AddToWorld(false) OE.Interact() OE.ProcessUpdateQueue()");
    Run("state = EventBuffer() rock:GetState(state)");
    const char* calls[] = {"o:GetState(state)", "o:IsValid()", "o:GetPosition()", "o:SetColor(1)", "o:Release()",
                           "rock:DistanceCenter(o)", "o:DistanceCenter(rock)"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_NE(Eval(std::string("select(2, pcall(function() local o = OE.GetObjectByID(rock:ID()) "
                                   "debug.getmetatable(o).__gc(o) return ") +
                       call + " end))")
                      .find("OEObject: the object was destroyed"),
                  std::string::npos);
        Run("keep = nil do local o = OE.GetObjectByID(rock:ID()) local p = newproxy(true) "
            "getmetatable(p).__gc = function() keep = o end end collectgarbage('collect') collectgarbage('collect')");
        EXPECT_NE(Eval(std::string("select(2, pcall(function() local o = keep return ") + call + " end))")
                      .find("OEObject: the object was destroyed"),
                  std::string::npos);
        Run("keep = nil collectgarbage('collect')");
    }
    EXPECT_EQ(Eval("rock:IsValid()"), "true");  // the object itself and its other handles live on
}

// A large ship's state, read field by field in the order the ship writes it: time, position,
// full-float velocity, orientation and spin, status, colour, the attachment (parent object,
// offset, 7-bit relative orientation), shield byte and skin byte.
struct LargeShipState {
    uint32_t time = 0;
    gvector position, velocity, angvelocity, offset;
    quaternion orientation, relative;
    int status = -1, colour = -1, shield = -1, skin = -1;
    bool attached = false;
    int parent = -1;
    int bitsLeft = 0;
};

LargeShipState ReadLargeShipState(const uint8_t* bytes, int bits)
{
    EventBuf b;
    b.BeginWrite();
    for (int i = 0; i < bits; ++i) b.PutBit((bytes[i / 8] >> (7 - i % 8)) & 1);
    b.EndWrite();
    b.BeginRead();
    LargeShipState s;
    s.time = b.GetUInt32(enctbl::TIMER);
    b.GetVector3f(s.position, enctbl::POSITION_E);
    b.GetVector3f(s.velocity, enctbl::VELOCITY_E);
    b.GetUnitQuat4f(s.orientation, enctbl::ORIENTATION);
    b.GetVector3f(s.angvelocity, enctbl::ANGVELOCITY_E);
    s.status = b.GetUInt8(enctbl::SHIPFLAGS);
    s.colour = b.GetUInt8(enctbl::NONE);
    s.attached = b.GetBool();
    if (s.attached) {
        s.parent = b.GetUInt16(enctbl::OID);
        b.GetVector3f(s.offset, enctbl::POSITION_E);
        b.GetUnitQuatQ4f(s.relative, enctbl::ORIENTATION, 7);
    }
    s.shield = b.GetUInt8(enctbl::NONE);
    s.skin = b.GetUInt8(enctbl::NONE);
    s.bitsLeft = bits - (b.m_ptr * 8 + (7 - b.m_bit));
    return s;
}

// A ship of 150 units' radius riding on a station sends its motion in full floats and its
// attachment; the same state travels whole through the object addition, the update queue, the
// scripts' GetState/SetState and the scene dump.
TEST_F(OELuaTest, ALargeAttachedShipsStateTravelsWholeThroughEveryPath)
{
    RecordingPeer peer;
    NetworkIF* previous = OE().GetPeer();
    OE().SetPeer(&peer);
    Run(R"LUA(
        OManager.DefineEntity("object", "bigship", "StdShipClass", "Ship", { ShieldMaxStrength = "200" })
        dock = OE.CreateObject('testpost', { position = gvector(100, 0, 0) })
        big = OE.CreateObject('bigship', { position = gvector(1234.567, -0.001953125, 98765.4),
                                           velocity = gvector(0.123456, 71.3, -5.5),
                                           angvelocity = gvector(0.0123, -0.5, 0.25) })
        twin = OE.CreateObject('bigship', {})
    )LUA");
    auto* big = dynamic_cast<StdShip*>(Global("big"));
    auto* twin = dynamic_cast<StdShip*>(Global("twin"));
    Object* dock = Global("dock");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(twin, nullptr);
    for (StdShip* s : {big, twin}) {
        s->shape.radius = 150.0f;
        s->shape.radius2 = 150.0f * 150.0f;
        ASSERT_TRUE(s->IsLargeShip());
    }
    big->shield = 100;
    big->colorIndex = 3;
    Run(R"LUA(
        dock:AddToWorld(true)
        dock:AddChild(big, { position = gvector(0, 7.25, 40), orientation = quaternion(0.8, 0, 0.6, 0) })
        big:AddToWorld(true)
    )LUA");
    ASSERT_EQ(big->parent, dock);

    const auto expectShip = [&](const LargeShipState& s, const char* path) {
        SCOPED_TRACE(path);
        EXPECT_EQ(s.position, big->position) << "full floats";
        EXPECT_EQ(s.velocity, big->velocity);
        EXPECT_EQ(s.angvelocity, big->angvelocity);
        EXPECT_NEAR(s.orientation.w, big->orientation.w, 1e-6f);
        EXPECT_NEAR(s.orientation.y, big->orientation.y, 1e-6f);
        EXPECT_EQ(s.status >> 2, 31) << "full hull";
        EXPECT_EQ(s.colour, 3);
        ASSERT_TRUE(s.attached);
        EXPECT_EQ(s.parent, dock->objectid);
        EXPECT_EQ(s.offset, gvector(0, 7.25f, 40));
        EXPECT_NEAR(s.relative.w, 0.8f, 0.02f);
        EXPECT_NEAR(s.relative.y, 0.6f, 0.02f);
        EXPECT_EQ(s.shield, 127) << "100 × 255 / 200";
        EXPECT_EQ(s.skin, 0);
        EXPECT_EQ(s.bitsLeft, 0) << "nothing after the skin byte";
    };

    // The addition.
    ASSERT_FALSE(peer.calls.empty());
    EXPECT_EQ(peer.calls.back(), "add 0:" + std::to_string(big->objectid));
    const std::vector<uint8_t> added = peer.lastBytes;
    const int addedBits = peer.lastBits;
    expectShip(ReadLargeShipState(added.data(), addedBits), "object add");

    // The update queue.
    Run("big:SendUpdate() OE.ProcessUpdateQueue()");
    EXPECT_EQ(peer.calls.back(), "update 0:" + std::to_string(big->objectid));
    expectShip(ReadLargeShipState(peer.lastBytes.data(), peer.lastBits), "update queue");
    EXPECT_EQ(peer.lastBits, addedBits);

    // The scripts' view: the state written into an EventBuffer, and read by another large ship.
    Run("buf = EventBuffer() buf:BeginWrite() big:GetState(buf) buf:EndWrite()");
    lua_getglobal(L, "buf");
    const EncodeBuffer* buf = CheckEventBuffer(L, -1);
    expectShip(ReadLargeShipState(buf->GetData(), buf->GetBitLength()), "script GetState");
    EXPECT_EQ(buf->GetBitLength(), addedBits);
    lua_settop(L, 0);
    Run("buf:BeginRead() twin:SetState(buf)");
    EXPECT_EQ(twin->position, big->position);
    EXPECT_EQ(twin->velocity, big->velocity);
    EXPECT_EQ(twin->angvelocity, big->angvelocity);
    EXPECT_EQ(twin->colorIndex, 3);
    EXPECT_EQ(twin->shield, 127 * 200 / 255) << "the byte read back against the same maximum";
    EXPECT_EQ(twin->parent, dock) << "attached to the same station";
    if (twin->parent) dock->RemoveChild(twin);

    // The scene dump: the ship's record with its whole state.
    const fs::path dir = fs::temp_directory_path() / ("oelua_bigship_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    Run("OE.DumpScene('scene.dmp')");
    fs::current_path(old);
    std::ifstream in(dir / "scene.dmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    size_t at = 4 + 2;  // version, node id
    const auto le = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n && at < bytes.size(); ++i) v |= uint32_t(uint8_t(bytes[at++])) << (8 * i);
        return v;
    };
    bool found = false;
    for (int table = 0; table < 2 && at < bytes.size(); ++table) {
        const uint32_t count = le(4);
        for (uint32_t i = 0; i < count && at < bytes.size(); ++i) {
            le(2);
            const uint32_t object = le(2);
            le(4);
            const int bits = static_cast<int>(le(4));
            const size_t n = static_cast<size_t>((bits + 7) / 8);
            ASSERT_LE(at + n, bytes.size());
            if (object == big->objectid) {
                found = true;
                EXPECT_EQ(bits, addedBits);
                expectShip(ReadLargeShipState(reinterpret_cast<const uint8_t*>(bytes.data() + at), bits),
                           "scene dump");
            }
            at += n;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(at, bytes.size());

    Run("big:RemoveFromWorld() dock:RemoveFromWorld() OE.Update()");
    OE().SetPeer(previous);
}

// The health of real ships and stations, as their command 7 gives it.
TEST_F(OELuaTest, HealthOfRealShipsAndStations)
{
    Run(R"LUA(
        OManager.DefineEntity("object", "hpship", "StdShipClass", "Ship", { HitPoints = "4500" })
        OManager.DefineEntity("object", "hpstation", "StationObjectClass", "Fixed", { HitPoints = "90000" })
        ship = OE.CreateObject('hpship', {})
        station = OE.CreateObject('hpstation', {})
        rock = OE.CreateObject('testrock', {})
    )LUA");
    auto* ship = dynamic_cast<StdShip*>(Global("ship"));
    ASSERT_NE(ship, nullptr);
    ASSERT_NE(Global("station"), nullptr);
    EXPECT_EQ(Eval("ship:GetHealth()"), "4500,4500");
    ship->damage.hull = 1234;
    EXPECT_EQ(Eval("ship:GetHealth()"), "1234,4500");
    EXPECT_EQ(Eval("station:GetHealth()"), "90000,90000");
    ShipDamageBlock hit;
    hit.hull = 30000;
    Global("station")->DoCmd(58, &hit);
    EXPECT_EQ(Eval("station:GetHealth()"), "30000,90000");
    EXPECT_EQ(Eval("select('#', rock:GetHealth())"), "0") << "an object without the record answers nothing";
}

TEST_F(OELuaTest, DumpSceneNamesItsFile)
{
    const fs::path dir = fs::temp_directory_path() / ("oelua_dump_" + std::to_string(getpid()));
    fs::create_directories(dir / "in");
    const fs::path old = fs::current_path();
    fs::current_path(dir / "in");
    Run("logged = '' function GameLog(text) logged = logged .. text end OE.DumpScene()");
    EXPECT_EQ(Eval("logged"), "Please specify a filename for DumpScene().\n");
    Run("OE.DumpScene('scene.dmp')");
    std::ifstream in("scene.dmp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(bytes.size(), 14u);  // the node id and the two empty tables follow
    // A file that cannot be made is passed over.
    Run("OE.DumpScene('no/such/dir/x')");
    EXPECT_FALSE(fs::exists("no"));
    // A script writes below the program folder only, as the dump command and recordings do.
    const std::string outside = (dir / "abs.dmp").string();
    for (const std::string& name : {std::string("../up.dmp"), std::string("sub/../../up2.dmp"), outside}) {
        Run("logged = ''");
        Run(("OE.DumpScene('" + name + "')").c_str());
        EXPECT_EQ(Eval("logged"), "DumpScene: refused '" + name + "': only names below the program folder are written\n");
    }
    EXPECT_FALSE(fs::exists(dir / "up.dmp"));
    EXPECT_FALSE(fs::exists(dir / "up2.dmp"));
    EXPECT_FALSE(fs::exists(outside));
    fs::current_path(old);
    fs::remove_all(dir);
}

// ---- the sample collision meshes ----

class OELuaMeshTest : public OELuaTest {
protected:
    void SetUp() override
    {
        const std::string modelwriter = std::string(KR_BUILD_DIR) + "/tools/modelwriter/modelwriter";
        if (access(modelwriter.c_str(), X_OK) != 0) GTEST_SKIP() << "modelwriter is not built at " << modelwriter;
        dir = fs::temp_directory_path() / ("oelua_mesh_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string parts = std::string(KR_SOURCE_DIR) + "/data/parts";
        const std::string cmd = "MODELWRITER='" + modelwriter + "' bash -c 'root=\"" + std::string(KR_SOURCE_DIR) +
                                "\"; src=\"" + dir.string() + "\"; out=\"" + dir.string() + "\"; set -e; . \"" +
                                parts + "/60-models.sh\"; . \"" + parts + "/65-collision.sh\"' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        old = fs::current_path();
        fs::current_path(dir);
        OELuaTest::SetUp();
        Run(R"LUA(
            OManager.DefineEntity("object", "mbox", "StdObjectClass", "Fixed", { MeshName = "box" })
            OManager.DefineEntity("object", "mgbox", "StdObjectClass", "Generic", { MeshName = "box" })
            OManager.DefineEntity("object", "mship", "StdObjectClass", "Fixed", { MeshName = "shuttle" })
            OManager.DefineEntity("object", "mshipsphere", "StdObjectClass", "Ship",
                                  { MeshName = "shuttle", UseOBBSphere = "true" })
        )LUA");
    }
    void TearDown() override
    {
        if (dir.empty()) return;
        OELuaTest::TearDown();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    Object* Make(const char* global, const char* type, const gvector& p)
    {
        const std::string code = std::string(global) + " = OE.CreateObject('" + type + "', { position = gvector(" +
                                 std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                                 ") })";
        Run(code.c_str());
        Object* o = Global(global);
        // The standard object's copy does not take its prototype's collision shape yet: the
        // instance gets it here (nothing to do once the copy takes it).
        Object* prototype = GetObjectManager()->FindObjectDef(type)->GetPrototype();
        if (o->shape.kind == kShapeNone && prototype->shape.kind != kShapeNone) o->shape = prototype->shape;
        Run((std::string(global) + ":AddToWorld(false)").c_str());
        return o;
    }
    // The ids (sorted) of a query's result table on top of the stack.
    std::set<uint32_t> Found(const std::string& expression)
    {
        EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << lua_tostring(L, -1);
        std::set<uint32_t> ids;
        const int n = int(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            ids.insert(ToOEObject(L, -1)->GetID());
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return ids;
    }

    fs::path dir, old;
};

TEST_F(OELuaMeshTest, TheSampleMeshesAreLoaded)
{
    Object* box = Make("box", "mbox", gvector(0, 0, 0));
    Object* ship = Make("ship", "mship", gvector(0, 0, 50));
    ASSERT_EQ(box->shape.kind, kShapeOBBTree);
    ASSERT_EQ(ship->shape.kind, kShapeOBBTree);
    EXPECT_EQ(Eval("box:GetVolume()"), "8");
    EXPECT_EQ(Eval("box:GetRadius() > 1.7, box:GetRadius() < 1.8"), "true,true");
    EXPECT_EQ(Eval("ship:GetVolume() > 0"), "true");
}

TEST_F(OELuaMeshTest, DistancesBetweenBoxes)
{
    Make("a", "mbox", gvector(0, 0, 0));
    Make("b", "mbox", gvector(12, 0, 0));  // the facing faces lie at x = 1 and x = 11
    EXPECT_EQ(Eval("(a:DistanceExact(b))"), "10");
    EXPECT_EQ(Eval("select(2, a:DistanceExact(b)):x(), select(3, a:DistanceExact(b)):x()"), "1,11");
    EXPECT_EQ(Eval("a:DistanceCenter(b)"), "11,(11, 0, 0)");
    EXPECT_EQ(Eval("(a:DistancePoint(gvector(0, 5, 0))), select(2, a:DistancePoint(gvector(0, 5, 0))):y()"), "4,1");
    // A turned box: the distance uses the rotation of its world orientation.
    Run("b:SetOrientation(quaternion(0.92387953, 0, 0, 0.38268343))");  // 45 degrees about z
    EXPECT_EQ(Eval("string.format('%.4f', (a:DistanceExact(b)))"), "9.5858");
    // An object without a collision mesh kind 1 or 2 is measured from its centre.
    Run("c = OE.CreateObject('testrock', { position = gvector(0, 4, 0) }) c:AddToWorld(false)");
    EXPECT_EQ(Eval("(a:DistanceExact(c))"), "4");  // (the distance between the positions)
    EXPECT_EQ(Eval("(c:DistanceCenter(a))"), "3");
}

// A sphere and a cylinder query equal the brute-force test over every object, for each filter.
TEST_F(OELuaMeshTest, QueriesEqualBruteForce)
{
    const char* types[] = {"mbox", "mgbox", "mshipsphere"};
    std::vector<Object*> objects;
    uint32_t seed = 7;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 2000) / 10.0f - 100.0f;
    };
    for (int i = 0; i < 60; ++i) {
        const std::string g = "o" + std::to_string(i);
        objects.push_back(Make(g.c_str(), types[i % 3], gvector(rnd(), rnd(), rnd())));
    }
    const gvector centre(5, -10, 20), from(-80, -30, 10), to(70, 40, -20);
    for (int filter : {-1, 0, 1, 3}) {
        for (float radius : {10.0f, 45.0f}) {
            std::set<uint32_t> sphere, cylinder;
            for (Object* o : objects) {
                if (filter != -1 && o->genericType != filter) continue;
                const float reach = radius + o->shape.radius;
                if (LengthSquared(o->position - centre) <= reach * reach) sphere.insert(o->GetID());
                if (PointSegmentDistanceSq(o->position, from, to, nullptr) <= reach * reach)
                    cylinder.insert(o->GetID());
            }
            const std::string f = std::to_string(filter), r = std::to_string(radius);
            SCOPED_TRACE("filter " + f + " radius " + r);
            EXPECT_EQ(Found("OE.OctreeQuerySphere(gvector(5, -10, 20), " + r + ", " + f + ")"), sphere);
            EXPECT_EQ(Found("OE.OctreeQueryCylinder(gvector(-80, -30, 10), gvector(70, 40, -20), " + r + ", " + f +
                            ")"),
                      cylinder);
            EXPECT_EQ(Eval("OE.OctreeQuerySphereEmpty(gvector(5, -10, 20), " + r + ", " + f + ")"),
                      sphere.empty() ? "true" : "false");
            EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmpty(gvector(-80, -30, 10), gvector(70, 40, -20), " + r + ", " + f +
                           ")"),
                      cylinder.empty() ? "true" : "false");
        }
    }
    // The default filter is every object.
    EXPECT_EQ(Found("OE.OctreeQuerySphere(gvector(5, -10, 20), 45)"),
              Found("OE.OctreeQuerySphere(gvector(5, -10, 20), 45, -1)"));
}

// The exact cylinder test answers true when a found mesh meets the segment as a capsule of
// radius 1 (the opposite sense of the plain test).
TEST_F(OELuaMeshTest, CylinderEmptyExactTestsTheMeshes)
{
    Make("box", "mbox", gvector(0, 0, 0));
    // Through the box.
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmptyExact(gvector(-10, 0, 0), gvector(10, 0, 0), 5)"), "true");
    // Found by the octree (radius 5) but 1.5 from the faces: no capsule of radius 1 meets it.
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmpty(gvector(-10, 2.5, 0), gvector(10, 2.5, 0), 5)"), "false");
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmptyExact(gvector(-10, 2.5, 0), gvector(10, 2.5, 0), 5)"), "false");
    // 0.5 from the top face: the capsule meets it.
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmptyExact(gvector(-10, 1.5, 0), gvector(10, 1.5, 0), 5)"), "true");
    // Filtered out: ships only.
    EXPECT_EQ(Eval("OE.OctreeQueryCylinderEmptyExact(gvector(-10, 0, 0), gvector(10, 0, 0), 5, 1)"), "false");
}

TEST_F(OELuaMeshTest, PointsInsideFixedObjects)
{
    Make("box", "mbox", gvector(0, 0, 0));
    Make("ship", "mship", gvector(0, 0, 100));
    Make("gbox", "mgbox", gvector(0, 50, 0));  // not fixed: never a candidate
    // Inside the box, off centre towards +x: it leaves through the face x = 1.
    EXPECT_EQ(Eval("OE.IsPointInsideObject(gvector(0.5, 0.1, 0))"),
              "(1, 0.2, 0),(1, 0, 0)");
    // At the centre the segment runs along x.
    EXPECT_EQ(Eval("OE.IsPointInsideObject(gvector(0, 0, 0), 'ignored')"),
              "(1, 0, 0),(1, 0, 0)");
    // Outside the box (but within its bounding sphere): the nearest crossing faces the point.
    EXPECT_EQ(Eval("select('#', OE.IsPointInsideObject(gvector(1.2, 1.2, 0)))"), "0");
    EXPECT_EQ(Eval("select('#', OE.IsPointInsideObject(gvector(0, 50.5, 0)))"), "0");
    // The shuttle: its centre is inside, a point beside the hull is not.
    EXPECT_EQ(Eval("select('#', OE.IsPointInsideObject(gvector(0, 0, 100.01)))"), "2");
    // The hit lies beyond the point along the segment, its normal points the same way.
    EXPECT_EQ(Eval("(OE.IsPointInsideObject(gvector(0, 0, 100.01))):z() > 100.01"), "true");
    EXPECT_EQ(Eval("select(2, OE.IsPointInsideObject(gvector(0, 0, 100.01))):z() > 0"), "true");
    EXPECT_EQ(Eval("select('#', OE.IsPointInsideObject(gvector(0, 0.9 * ship:GetRadius(), 100)))"), "0");
}

}  // namespace
