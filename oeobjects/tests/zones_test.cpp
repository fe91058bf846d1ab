#include "oeobjects/zones.h"

#include <cmath>

#include <gtest/gtest.h>

#include "oe/paramtable.h"

namespace {

TEST(LuaZone, RegisteredUnderItsNameAndTypeWithTheBuiltInParameters)
{
    ObjectManager manager;
    RegisterLuaZoneDef(manager);
    ObjectDef* def = manager.FindObjectDef("lua_zone");
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(def, manager.GetObjectDef(10000));
    EXPECT_EQ(10000, def->typeId);
    def->LoadPrototype();
    Object* proto = def->prototype;
    ASSERT_NE(nullptr, dynamic_cast<GenericZoneObject*>(proto));
    EXPECT_EQ(10, proto->classType);
    EXPECT_EQ(0, proto->genericType);
    EXPECT_EQ(10000u, proto->type);
    EXPECT_STREQ("1", def->GetParameter("NoOG"));
    EXPECT_STREQ(" ", def->GetParameter("Name"));
    EXPECT_STREQ("true", def->GetParameter("UnSelectable"));
    // The default size 5 5 5: a box with half extents 2.5 and the half diagonal as radius.
    auto* zone = static_cast<GenericZoneObject*>(proto);
    EXPECT_FLOAT_EQ(2.5f, zone->GetHalfExtents().x);
    EXPECT_FALSE(zone->IsSphere());
    EXPECT_FLOAT_EQ(std::sqrt(3 * 2.5f * 2.5f), proto->shape.radius);
    EXPECT_TRUE(proto->proximity);
    EXPECT_EQ(0.0f, proto->mass);
    EXPECT_EQ(0.0f, proto->invMass);
}

TEST(LuaZone, SizeAndShapeFromTheParameters)
{
    struct Case {
        const char* size;
        const char* issphere;
        bool sphere;
        float radius;
    } cases[] = {
        {"2 4 6", nullptr, false, std::sqrt(1.0f + 4.0f + 9.0f)},
        {"2 4 6", "1", true, 3.0f},
        {"2 4 6", "01", true, 3.0f},
        {"2 4 6", "1.0", false, std::sqrt(14.0f)},
        {"2 4 6", "-1", false, std::sqrt(14.0f)},
        {"2 4 6", "true", false, std::sqrt(14.0f)},
        {"8", "1", true, 4.0f},  // missing values are 0
    };
    for (const Case& c : cases) {
        ParameterTable params;
        params.SetParameter("size", c.size);
        if (c.issphere)
            params.SetParameter("issphere", c.issphere);
        GenericZoneObject zone(&params);
        EXPECT_EQ(c.sphere, zone.IsSphere()) << c.size << " / " << (c.issphere ? c.issphere : "-");
        EXPECT_FLOAT_EQ(c.radius, zone.shape.radius) << c.size << " / " << (c.issphere ? c.issphere : "-");
        EXPECT_FLOAT_EQ(c.radius * c.radius, zone.shape.radius2);
    }
}

TEST(LuaZone, SizeCommands)
{
    GenericZoneObject zone(nullptr);
    const float size[3] = {10, 20, 30};
    EXPECT_EQ(1, zone.DoCmd(28, size));
    float out[3] = {};
    EXPECT_EQ(1, zone.DoCmd(29, out));
    EXPECT_FLOAT_EQ(10, out[0]);
    EXPECT_FLOAT_EQ(20, out[1]);
    EXPECT_FLOAT_EQ(30, out[2]);
    EXPECT_FLOAT_EQ(std::sqrt(25.0f + 100.0f + 225.0f), zone.shape.radius);
    Object* clone = zone.Clone();
    EXPECT_FLOAT_EQ(15, static_cast<GenericZoneObject*>(clone)->GetHalfExtents().z);
    delete clone;
    EXPECT_EQ(0, zone.DoCmd(12345));
}

}  // namespace
