/*
 * Drives a NavPointObject directly, without adding it to a world, through numbered commands,
 * parameter tables, cloning, renaming and its network state. A state test fills one object, sends
 * it through a single buffer into a second one and compares the two. The fixture installs its own
 * engine for the length of each test. Together the tests fix three rules: an absent name differs
 * from an empty one inside the object, names on the wire stop at 255 characters, and a state with
 * a non-finite number changes nothing in the receiver.
 */
#include "oeobjects/navpoint.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "tests/support/capturelog.h"
#include "zr/encode/encodebuffer.h"

namespace {

class NavPointTest : public ::testing::Test {
protected:
    void SetUp() override { SetObjectEngine(&engine); }
    void TearDown() override { SetObjectEngine(nullptr); }

    // Uses one buffer for both directions, so the write must be ended before the read begins.
    static void Transfer(NavPointObject& from, NavPointObject& to)
    {
        EventBuf buf(1024);
        buf.BeginWrite();
        from.WriteState(buf);
        buf.EndWrite();
        buf.BeginRead();
        to.ReadState(buf);
    }

    ObjectEngine engine;
};

TEST_F(NavPointTest, DefaultsAndCommands)
{
    NavPointObject p(nullptr);
    EXPECT_EQ(p.shape.kind, kShapeNone);
    EXPECT_FALSE(p.dynamic);
    EXPECT_EQ(p.mass, 0.0f);
    EXPECT_EQ(p.invMass, 0.0f);
    EXPECT_EQ(p.bodyInvInertia[0], 0.0f);

    // The start value 7 matches no expected answer, so the -1 below can only come from the
    // command.
    int32_t i = 7;
    float f = 0;
    const char* text = nullptr;
    // A point without "RadarBlip" answers -1, and says it answered.
    EXPECT_EQ(p.DoCmd(84, &i), 1);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(p.DoCmd(88, &i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(p.DoCmd(90, &f), 1);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(p.DoCmd(121, &f), 1);
    EXPECT_EQ(f, 3000.0f);
    // The object has no name yet, but this command hands out an empty string instead of null,
    // unlike GetName.
    EXPECT_EQ(p.DoCmd(5, &text), 1);
    EXPECT_STREQ(text, "");

    // Setters and getters come in pairs: 85 sets what 84 reads, 89 pairs with 88, 91 with 90, and
    // 4 with 5.
    i = 4;
    p.DoCmd(85, &i);
    i = 9;
    p.DoCmd(89, &i);
    f = 12.5f;
    p.DoCmd(91, &f);
    p.DoCmd(4, "Gate");
    EXPECT_EQ(p.radarBlip, 4);
    EXPECT_EQ(p.hudIcon, 9);
    EXPECT_EQ(p.radius, 12.5f);
    p.DoCmd(5, &text);
    EXPECT_STREQ(text, "Gate");
    // A code the object does not handle returns 0, which is how a caller tells it from an answered
    // -1.
    EXPECT_EQ(p.DoCmd(200, &i), 0);
}

TEST_F(NavPointTest, DefinitionKeysAndClones)
{
    ParameterTable params;
    params.SetParameter("RadarBlip", "3");
    params.SetParameter("HUDicon", "-2");
    params.SetParameter("radius", "250.5");
    NavPointObject p(&params);
    EXPECT_EQ(p.radarBlip, 3);
    EXPECT_EQ(p.hudIcon, -2);
    EXPECT_EQ(p.radius, 250.5f);
    p.SetName("Home");
    Object* copy = p.Clone();
    auto* c = static_cast<NavPointObject*>(copy);
    EXPECT_EQ(c->radarBlip, 3);
    EXPECT_EQ(c->hudIcon, -2);
    EXPECT_EQ(c->radius, 250.5f);
    // The definition values are copied but the name is not; a clone starts unnamed.
    EXPECT_EQ(c->GetName(), nullptr);
    EXPECT_EQ(c->mass, 0.0f);
    delete copy;
}

TEST_F(NavPointTest, NamesReuseTheirBuffer)
{
    NavPointObject p(nullptr);
    p.SetName("A longer name");
    const char* buffer = p.GetName();
    p.SetName("A longer name");
    EXPECT_EQ(p.GetName(), buffer);
    // "Short" needs 5 characters and the buffer already held 13, so the pointer must stay the
    // same. The 23-character name further down may move it, so only its text is compared.
    p.SetName("Short");
    EXPECT_EQ(p.GetName(), buffer);
    EXPECT_STREQ(p.GetName(), "Short");
    p.SetName("Much longer than before");
    EXPECT_STREQ(p.GetName(), "Much longer than before");
    p.SetName(nullptr);
    EXPECT_EQ(p.GetName(), nullptr);
}

TEST_F(NavPointTest, StatesCarryTheFieldsAndNamesUpTo255Characters)
{
    struct Case {
        std::string sent;
        const char* before;  // the receiver's name first (null: none)
        const char* expected;
    };
    const std::string longest(255, 'n');
    const std::string tooLong(300, 'x');
    const std::string cut(255, 'x');
    // A null expected name means the receiver must end with no name at all. The "Old" rows show
    // that an incoming state replaces or clears the name already there: nothing sent over "Old"
    // leaves null.
    const Case cases[] = {
        {longest, nullptr, longest.c_str()},
        {tooLong, nullptr, cut.c_str()},
        {"", nullptr, nullptr},
        {"", "Old", nullptr},
        {"Beacon", "Old", "Beacon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        NavPointObject from(nullptr), to(nullptr);
        from.position = gvector(1, 2, 3);
        from.radarBlip = -1;
        from.hudIcon = 6;
        from.radius = 40.0f;
        from.SetName(c.sent.empty() ? nullptr : c.sent.c_str());
        to.SetName(c.before);
        Transfer(from, to);
        EXPECT_FALSE(to.StateRejected());
        EXPECT_EQ(to.radarBlip, -1);
        EXPECT_EQ(to.hudIcon, 6);
        EXPECT_EQ(to.radius, 40.0f);
        if (c.expected)
            EXPECT_STREQ(to.GetName(), c.expected);
        else
            EXPECT_EQ(to.GetName(), nullptr);
    }
}

TEST_F(NavPointTest, StatesWithNumbersThatAreNotFiniteAreRefused)
{
    for (int which = 0; which < 2; ++which) {
        NavPointObject from(nullptr), to(nullptr);
        if (which == 0)
            from.radius = std::numeric_limits<float>::infinity();
        else
            from.position.y = std::numeric_limits<float>::quiet_NaN();
        // A valid value sent beside the bad one. The receiver must still show its default 0
        // afterwards, which proves that a refused state is not applied in part.
        from.hudIcon = 5;
        const std::string log = LogOf([&] { Transfer(from, to); });
        EXPECT_NE(log.find("weird: "), std::string::npos) << log;
        EXPECT_TRUE(to.StateRejected());
        EXPECT_EQ(to.hudIcon, 0);
        EXPECT_EQ(to.radius, 0.0f);
    }
}

}  // namespace
