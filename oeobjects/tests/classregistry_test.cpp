/*
 * Checks the path from a class name to a live object: the registry turns a table row into an
 * object definition, the manager numbers the definition, and its prototype is cloned into objects.
 * Recorder objects, filed under their type, show which of them a redefinition reaches and in what
 * order. The last tests compare the collide and pair functions with tables written out here,
 * including class numbers outside them. CaptureLog gathers the messages that the registry tests
 * look for.
 */
#include "oeobjects/classregistry.h"

#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oeobjects/factories.h"
#include "zr/kernel/zrlog.h"

namespace {

// Installs itself as the game log and raises the level to 10 for its scope. The destructor puts
// back both, so a test may change g_loglevel freely while one is alive.
class CaptureLog : public GameLog {
public:
    // The old level is saved in the initialiser list, before the body overwrites it.
    CaptureLog() : m_prev(SetGameLog(this)), m_level(g_loglevel) { g_loglevel = 10; }
    ~CaptureLog() override
    {
        SetGameLog(m_prev);
        g_loglevel = m_level;
    }
    void Write(const char* t) override { text += t; }
    std::string text;

private:
    GameLog* m_prev;
    int m_level;
};

// A game object that notes every re-read of its parameters.
std::vector<std::string> g_reads;
// The constructor that takes parameters makes the prototype and tags it "proto". The copy
// constructor copies the tag, so a clone also reads "proto" until the test gives it a tag of its
// own.
struct Recorder : OEObject {
    std::string tag;
    explicit Recorder(ParameterTable*) : tag("proto") {}
    Recorder(const Recorder& o) = default;
    Object* Clone() override { return new Recorder(*this); }
    void ReadParameters(ParameterTable* p) override
    {
        OEObject::ReadParameters(p);
        const char* v = p ? p->GetParameter("Colour") : nullptr;
        // A dash stands for a missing table or key, so such a read still leaves an entry.
        g_reads.push_back(tag + "=" + (v ? v : "-"));
    }
};
using RecorderFactory = ClassFactory<Recorder, 6>;
// A registry row holds a plain function pointer, hence this function around the factory's
// constructor.
ObjectDef* MakeRecorder() { return new RecorderFactory; }

// Adds a definition and returns its type number. The manager picks the number, counting from 0 in
// a fresh manager; a name already defined is redefined under its old number.
uint32_t Define(ObjectManager& mgr, const char* name, const char* cls, const char* colour)
{
    DefinitionRecord r{name, cls, "Generic"};
    ParameterTable t;
    t.SetParameter("Colour", colour);
    return mgr.AddObjectDef(&r, &t, kNoTypeId);
}

}  // namespace

TEST(ClassRegistry, SixteenRowsWithTheirClassesAndTypes)
{
    struct Row {
        const char* name;
        int32_t classType;
        // A reference, because type_info objects cannot be copied.
        const std::type_info& proto;
    };
    const Row rows[] = {
        {"StdObjectClass", 0, typeid(FixedObject)},      {"StdShipClass", 1, typeid(StdShip)},
        {"StdMissileClass", 2, typeid(StdMissile)},      {"StdTorpedoClass", 8, typeid(StdMissile)},
        {"UberMissileClass", 3, typeid(UberMissile)},    {"SafeZoneClass", 14, typeid(SafeZoneObject)},
        {"StdMineClass", 4, typeid(StdMine)},            {"WeaponMineClass", 5, typeid(WeaponMine)},
        {"StdExplosionClass", 9, typeid(StdExplosion)},  {"BeamClass", 7, typeid(Beamer)},
        {"BeamFenceClass", 14, typeid(BeamFence)},       {"SpawnZoneClass", 15, typeid(SpawnZoneObject)},
        {"PowerUpClass", 6, typeid(PowerUpObject)},      {"StationObjectClass", 0, typeid(StationObject)},
        {"NavPointClass", 13, typeid(NavPointObject)},   {"NGonClass", 14, typeid(NGon)},
    };
    ASSERT_EQ(GetDynamicClassMGR().Classes().size(), 16u);
    ObjectManager mgr;
    SetClassDefs(mgr);
    // The definitions go into an empty manager in table order, so the row index is also the
    // expected type number.
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(ObjectClassTable[i].className, rows[i].name);
        std::string def = std::string("def") + std::to_string(i);
        ASSERT_EQ(Define(mgr, def.c_str(), rows[i].name, "x"), static_cast<uint32_t>(i));
        ObjectDef* d = mgr.FindObjectDef(def.c_str());
        EXPECT_EQ(d->classType, rows[i].classType) << rows[i].name;
        // The prototype is itself a live object of the type. It is the one that remains in the
        // counts below when the clone is released.
        Object* proto = d->GetPrototype();
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(typeid(*proto), rows[i].proto) << rows[i].name;
        EXPECT_EQ(proto->classType, rows[i].classType);
        EXPECT_EQ(proto->type, static_cast<uint32_t>(i));
        // Clones carry the class type and are live objects of the type.
        _object s;
        s.type = static_cast<uint32_t>(i);
        Object* c = mgr.CreateObject(&s);
        EXPECT_EQ(typeid(*c), rows[i].proto);
        EXPECT_EQ(c->classType, rows[i].classType);
        EXPECT_EQ(LiveObjectsByType().count(static_cast<uint32_t>(i)), 2u);
        c->Release();
        EXPECT_EQ(LiveObjectsByType().count(static_cast<uint32_t>(i)), 1u);
    }
    // Clearing the manager destroys the prototypes, the last live objects of this test.
    mgr.Clear();
    EXPECT_TRUE(LiveObjectsByType().empty());
}

TEST(ClassRegistry, GenericWordsAndUnknownNames)
{
    CaptureLog log;
    DynamicClassMGR& reg = GetDynamicClassMGR();
    const char* words[] = {"Generic", "Ship", "Weapon", "Fixed"};
    // The position of a word in the list is its generic type number: "Ship" gives 1 and "Fixed"
    // gives 3.
    for (int32_t i = 0; i < 4; ++i) {
        ObjectDef* d = reg.CreateObjectDef("StdShipClass", words[i]);
        EXPECT_EQ(d->genericType, i);
        delete d;
    }
    EXPECT_TRUE(log.text.find("Error") == std::string::npos);
    // Both names are matched with their case. An unknown generic word logs an error and falls back
    // to 0 but still yields a definition, while an unknown class name yields null.
    ObjectDef* d = reg.CreateObjectDef("StdShipClass", "ship");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->genericType, 0);
    EXPECT_NE(log.text.find("Error: unknown generic_class_name 'ship'\n"), std::string::npos);
    delete d;
    EXPECT_EQ(reg.CreateObjectDef("stdshipclass", "Ship"), nullptr);
    EXPECT_NE(log.text.find("no luck creating object def stdshipclass\n"), std::string::npos);
}

TEST(ClassRegistry, DuplicateRowsKeepTheFirst)
{
    CaptureLog log;
    // The repeated row carries a null function, so the non-null check below would fail if it
    // replaced the first.
    const ObjectClassRow rows[] = {{"Rec", &MakeRecorder}, {"Other", &MakeRecorder}, {"Rec", nullptr}};
    // The duplicate message goes to stderr, not to the game log, so it is captured separately.
    testing::internal::CaptureStderr();
    DynamicClassMGR reg(rows, 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Rec already defined\n");
    EXPECT_EQ(reg.Classes().size(), 2u);
    EXPECT_NE(reg.Classes().at("Rec"), nullptr);
    EXPECT_NE(log.text.find("loaded class Rec\n"), std::string::npos);
    EXPECT_NE(log.text.find("loaded class Other\n"), std::string::npos);
    // Level 4: not shown below it.
    g_loglevel = 3;
    log.text.clear();
    DynamicClassMGR quiet(rows, 1);
    EXPECT_TRUE(log.text.empty());
    DynamicClassMGR none(rows, 0);
    EXPECT_TRUE(none.Classes().empty());
}

// A redefinition reaches the prototype and every clone, in the order they were filed.
TEST(ClassRegistry, RedefinitionReloadsEveryLiveObjectInFilingOrder)
{
    const ObjectClassRow rows[] = {{"Rec", &MakeRecorder}};
    DynamicClassMGR reg(rows, 1);
    ObjectManager mgr;
    mgr.SetClassDefs(&reg);
    Define(mgr, "other", "Rec", "grey");  // type 0, another type's objects stay out of it
    ASSERT_EQ(Define(mgr, "thing", "Rec", "red"), 1u);
    ObjectDef* def = mgr.FindObjectDef("thing");
    // Made before any clone, so the prototype is filed first and heads both expected lists. The
    // prototype of "other" is also tagged "proto"; its absence from the lists shows that type 0
    // was not re-read.
    def->GetPrototype();
    mgr.FindObjectDef("other")->GetPrototype();
    std::vector<Object*> clones;
    for (const char* tag : {"c1", "c2", "c3"}) {
        _object s;
        s.type = 0x8001;  // bit 15 is not part of the key
        Object* c = mgr.CreateObject(&s);
        static_cast<Recorder*>(c)->tag = tag;
        clones.push_back(c);
    }
    // Drops whatever was noted while the objects were being made, leaving only the reads of the
    // redefinition.
    g_reads.clear();
    Define(mgr, "thing", "Rec", "blue");
    EXPECT_EQ(g_reads, (std::vector<std::string>{"proto=blue", "c1=blue", "c2=blue", "c3=blue"}));
    // The definition found before the redefinition is still valid and now answers with the new
    // value.
    EXPECT_STREQ(def->GetParameter("Colour"), "blue");
    // A clone that is gone is no longer reached.
    clones[1]->Release();
    g_reads.clear();
    Define(mgr, "thing", "Rec", "green");
    EXPECT_EQ(g_reads, (std::vector<std::string>{"proto=green", "c1=green", "c3=green"}));
    clones[0]->Release();
    clones[2]->Release();
    mgr.Clear();
}

// With the flag true the order of the classes matters: 1 against 2 collides, 2 against 1 does not.
// With it false, either order is enough. Numbers outside 0 to 8 give 0 on both sides.
TEST(ClassMatrices, CollideEdgeCases)
{
    EXPECT_EQ(ShouldClassesCollide(1, 2, true), 1);
    EXPECT_EQ(ShouldClassesCollide(2, 1, true), 0);
    EXPECT_EQ(ShouldClassesCollide(1, 2, false), 1);
    EXPECT_EQ(ShouldClassesCollide(2, 1, false), 1);
    for (bool same : {true, false}) {
        EXPECT_EQ(ShouldClassesCollide(9, 1, same), 0);
        EXPECT_EQ(ShouldClassesCollide(1, 9, same), 0);
        EXPECT_EQ(ShouldClassesCollide(-1, 1, same), 0);
        EXPECT_EQ(ShouldClassesCollide(1, -1, same), 0);
    }
}

// The pair matrix reaches class 11, so class 9 is a real row here though it is out of range for
// colliding; 12 and negative numbers give 0.
TEST(ClassMatrices, PairEdgeCases)
{
    EXPECT_EQ(ShouldClassesPair(9, 1, true), 1);
    EXPECT_EQ(ShouldClassesPair(9, 1, false), 1);
    EXPECT_EQ(ShouldClassesPair(9, 4, false), 1);  // local explosions and remote mines
    EXPECT_EQ(ShouldClassesPair(9, 4, true), 0);
    EXPECT_EQ(ShouldClassesPair(12, 1, true), 0);
    EXPECT_EQ(ShouldClassesPair(1, 12, false), 0);
    EXPECT_EQ(ShouldClassesPair(-3, 1, false), 0);
}

// The four tables, row by row, as the collision rules publish them.
TEST(ClassMatrices, TablesAsPublished)
{
    // The row is the first class and the column the second. A and P1 hold for a true flag, B and
    // P0 for a false one.
    const char* A[9] = {"000000000", "111000010", "100111001", "101011011", "001100011",
                        "001100011", "010000000", "100111001", "101111010"};
    const char* B[9] = {"000000000", "111000011", "110111011", "111011011", "011101011",
                        "011110011", "010000000", "110111001", "111111010"};
    const char* P1[12] = {"000000000000", "111000010000", "100111001000", "111011011000",
                          "011100011100", "011100010100", "010000000000", "100111000000",
                          "101111000000", "010000000000", "010000000000", "000000000000"};
    const char* P0[12] = {"000000000000", "111011011110", "110111001000", "111011011000",
                          "011101011100", "011110011100", "010000000000", "110111000000",
                          "111111000000", "010011000000", "010000000000", "010000000000"};
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            EXPECT_EQ(ShouldClassesCollide(r, c, true), A[r][c] - '0') << r << "," << c;
            // A one in either order counts. For classes 1 and 3, B[1][3] is 0 but B[3][1] is 1, so
            // both orders must answer 1.
            int both = (B[r][c] - '0') | (B[c][r] - '0');
            EXPECT_EQ(ShouldClassesCollide(r, c, false), both) << r << "," << c;
        }
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ(ShouldClassesPair(r, c, true), P1[r][c] - '0') << r << "," << c;
            // Unlike the collide answer, this one is not merged over both orders: P0[1][3] is 0
            // while P0[3][1] is 1. The difference tells the broad phase which object may come
            // first in a pair.
            EXPECT_EQ(ShouldClassesPair(r, c, false), P0[r][c] - '0') << r << "," << c;
        }
}
