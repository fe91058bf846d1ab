// Picking through Game.GetObjectAtScreenPos: the nearer of two objects on the view axis, a
// point off the axis, the controlled ship's object passed over, the radar range as the reach,
// and no value at all for empty space.
#include "client/view/picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "addons/shipitem.h"
#include "client/tests/luatablestest.h"
#include "commonlua/luastate.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oe/tests/samplecube.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

class Picking : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(SampleCube(), nullptr);
        engine.SetNodeID(1);
        SetObjectEngine(&engine);
        // The radar's reach as the program starts with it, whatever earlier tests left.
        g_radarBaseRange = 5000.0f;
        sup.SetFOV(60.0f);
        const gvector position(0, 0, -50), direction(0, 0, 1), up(0, 1, 0);
        sup.SetCamera(ZRGL_RenderEyeTypes(0), &position, &direction, &up);
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterClientLuaTable(L, "Game");
    }
    void TearDown() override
    {
        ReleaseControlledShip();
        for (Object* o : held)
            if (o->IsValid()) o->RemoveFromWorld();
        engine.Update();
        for (Object* o : held) o->Release();
        engine.Clear();
        SetObjectEngine(nullptr);
        lua_close(L);
        g_radarBaseRange = 5000.0f;
    }

    // A 2 x 2 x 2 box of the node at the point, in the world.
    Object* Box(uint16_t node, uint16_t id, const gvector& at, bool inWorld = true)
    {
        auto* o = new Object;
        o->AddRef();
        held.push_back(o);
        o->SetID(MakeID(node, id));
        o->position = at;
        o->shape.kind = kShapeOBBTree;
        o->shape.tree = SampleCube();
        o->shape.meshscale = gvector(1, 1, 1);
        o->shape.radius = SampleCube()->radius;
        o->shape.radius2 = o->shape.radius * o->shape.radius;
        if (inWorld) o->AddToWorld(false);
        return o;
    }

    // The controlled ship: a ship item that holds the object as its ship.
    void Control(Object* ship)
    {
        auto* item = new ShipItem(1, ParameterTable());
        ship->AddRef();
        item->m_ship = ship;
        SetControlledShip(ItemRef::New(item).Detach());
    }

    // The values of the call, space-separated ("" for none), and their count.
    std::string Pick(float x, float y, int* count = nullptr)
    {
        const std::string code = "local function pack(...) return {n = select('#', ...), ...} end\n"
                                 "local r = pack(Game.GetObjectAtScreenPos(" +
                                 std::to_string(x) + ", " + std::to_string(y) +
                                 "))\n"
                                 "local s = {} for i = 1, r.n do s[i] = tostring(r[i]) end\n"
                                 "return r.n, table.concat(s, ' ')";
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + error;
        }
        if (count) *count = static_cast<int>(lua_tointeger(L, -2));
        std::string out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }

    ObjectEngine engine;
    ZRSupervisor sup{nullptr, nullptr};
    RadarModel radar;
    lua_State* L = nullptr;
    std::vector<Object*> held;
};

TEST_F(Picking, TheNearerOfTwoObjectsOnTheViewAxisIsNamed)
{
    Box(1, 20, {0, 0, 20});
    Box(3, 7, {0.3f, 0.2f, 0});
    int count = -1;
    EXPECT_EQ(Pick(0.5f, 0.5f, &count), "3 7");  // node id, then object id
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetObjectAtScreenPos(0.5f, 0.5f)->objectid, 7);
}

// The segment runs from the camera through the screen point, not along the view direction.
TEST_F(Picking, APointOffTheAxisNamesTheObjectUnderIt)
{
    Box(2, 1, {0, 0, 0});
    const gvector C = sup.GetCameraRecord(0).position;
    const gvector towards = sup.ScreenToWorld(0.2f, 0.7f) - C;
    const gvector at = C + towards * (100.0f / Length(towards));
    ASSERT_GT(std::fabs(at.x), 10.0f);  // well away from the axis
    Box(2, 2, at);
    EXPECT_EQ(Pick(0.2f, 0.7f), "2 2");
    EXPECT_EQ(Pick(0.5f, 0.5f), "2 1");
    // The mirrored point sees nothing.
    EXPECT_EQ(Pick(0.8f, 0.3f), "");
}

TEST_F(Picking, TheControlledShipsObjectIsPassedOver)
{
    Object* own = Box(1, 1, {0, 0, -40});
    Box(4, 9, {0, 0, 10});
    EXPECT_EQ(Pick(0.5f, 0.5f), "1 1");  // not controlled yet
    Control(own);
    EXPECT_EQ(Pick(0.5f, 0.5f), "4 9");
    // A ship item without a ship object excludes nothing (the released item took its ship out
    // of the world; it comes back as a plain object).
    SetControlledShip(ItemRef::New(new ShipItem(1, ParameterTable())).Detach());
    EXPECT_FALSE(own->IsValid());
    own->AddToWorld(false);
    EXPECT_EQ(Pick(0.5f, 0.5f), "1 1");
}

TEST_F(Picking, EmptySpaceGivesNoValue)
{
    int count = -1;
    EXPECT_EQ(Pick(0.5f, 0.5f, &count), "");
    EXPECT_EQ(count, 0);  // nothing at all, not nil
    // An object beyond the radar range is out of reach: 150 away with a range of 100.
    Box(2, 5, {0, 0, 100});
    EXPECT_EQ(Pick(0.5f, 0.5f), "2 5");
    g_radarBaseRange = 100.0f;
    count = -1;
    EXPECT_EQ(Pick(0.5f, 0.5f, &count), "");
    EXPECT_EQ(count, 0);
    // Off the axis the reach is the same 100 along the direction through the point.
    const gvector C = sup.GetCameraRecord(0).position;
    const gvector towards = sup.ScreenToWorld(0.1f, 0.9f) - C;
    ASSERT_GT(Length(towards), 1.2f);
    Object* beyond = Box(2, 6, C + towards * (103.0f / Length(towards)));
    EXPECT_EQ(Pick(0.1f, 0.9f), "");
    beyond->RemoveFromWorld();
    Box(2, 7, C + towards * (97.0f / Length(towards)));
    EXPECT_EQ(Pick(0.1f, 0.9f), "2 7");
}

TEST_F(Picking, TheCoordinatesMustBeNumbers)
{
    ASSERT_NE(luaL_dostring(L, "return Game.GetObjectAtScreenPos('left', 0.5)"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("number expected"), std::string::npos);
    lua_settop(L, 0);
}

}  // namespace
