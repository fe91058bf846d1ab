// Two standard objects with the sample box mesh (hxm/box.obb, written by the sample data's
// mesh tool) thrown at each other through the object engine's tick: the collision pass finds
// them on the broad phase, tests them on the mesh trees and answers with the bounce.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/stdobject.h"
#include "zr/archive/media.h"
#include "zr/math/vecmath.h"

namespace {

int Always(int32_t, int32_t, bool) { return 1; }

struct Body : StdObject {
    using StdObject::StdObject;
    int hits = 0;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override
    {
        ++hits;
        StdObject::OnCollision(other, impact, second, normal, point);
    }
};

// The world inertia of a body from its inverse.
void Inertia(Object* o, float* m)
{
    std::memcpy(m, o->GetWorldInverseInertia(), 9 * sizeof(float));
    InvertMatrix3x3(m);
}

class StdObjectBounce : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetNodeID(1);
        GameClassHooks hooks;
        hooks.shouldPair = Always;
        hooks.shouldCollide = Always;
        InstallGameClassHooks(hooks);
        // The sample's collision mesh, made as the sample data makes it.
        const std::string path = "/tmp/kr_bounce_box_" + std::to_string(getpid()) + ".obb";
        const std::string cmd = "/usr/bin/python3 '" + std::string(KR_SOURCE_DIR) + "/tools/obbwriter/obbwriter.py' box '" +
                                path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<char> bytes;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        unlink(path.c_str());
        InsertMediaFile("hxm/box.obb", bytes.data(), bytes.size());
        ASSERT_EQ(MediaFileExists("hxm/box.obb"), 1);
    }
    void TearDown() override
    {
        for (Body* b : bodies) {
            if (b->IsValid()) engine.RemoveObject(b->GetID(), false);
            b->Release();
        }
        engine.Clear();
        InstallGameClassHooks(saved);
        RemoveMediaFile("hxm/box.obb");
        SetObjectEngine(nullptr);
    }

    Body* Throw(const char* mass, const gvector& position, const gvector& velocity)
    {
        tables.push_back(std::make_unique<ParameterTable>());
        tables.back()->SetParameter("MeshName", "box");
        tables.back()->SetParameter("Mass", mass);
        Body* b = new Body(tables.back().get());
        b->AddRef();
        uint32_t id = 0;
        engine.AssignObjectID(id);
        b->SetID(id);
        b->position = position;
        b->velocity = velocity;
        b->AddToWorld(false);
        bodies.push_back(b);
        return b;
    }
    // Ticks until both have heard of the collision (false when that takes too long).
    bool TickUntilTheyMeet(Body* a, Body* b)
    {
        for (int t = 0; t < 40; ++t) {
            engine.Interact();
            engine.Update();
            engine.SetTime(engine.GetTime() + engine.GetStepMs());
            if (a->hits || b->hits) return a->hits == 1 && b->hits == 1;
        }
        return false;
    }
    // About the pair's centre of mass; a spin vector turns the other way round (the point
    // velocity is v - w x r).
    static gvector AngularMomentum(Body* a, Body* b)
    {
        const gvector centre = (a->CenterOfMass() * a->mass + b->CenterOfMass() * b->mass) * (1.0f / (a->mass + b->mass));
        gvector l;
        for (Body* o : {a, b}) {
            float I[9];
            Inertia(o, I);
            const gvector w = gvector() - o->angvelocity;
            l = l + CrossProduct(o->CenterOfMass() - centre, o->velocity * o->mass) +
                gvector(I[0] * w.x + I[1] * w.y + I[2] * w.z, I[3] * w.x + I[4] * w.y + I[5] * w.z,
                        I[6] * w.x + I[7] * w.y + I[8] * w.z);
        }
        return l;
    }

    ObjectEngine engine;
    GameClassHooks saved = GetGameClassHooks();
    std::vector<std::unique_ptr<ParameterTable>> tables;
    std::vector<Body*> bodies;
};

}  // namespace

TEST_F(StdObjectBounce, HeadOnTheyPartAtNineTenthsOfTheirClosingSpeed)
{
    Body* a = Throw("3", gvector(40, 40, 40), gvector(8, 0, 0));
    Body* b = Throw("5", gvector(45, 40, 40), gvector(-6, 0, 0));
    ASSERT_EQ(a->shape.kind, kShapeOBBTree);
    ASSERT_NE(a->shape.tree, nullptr);
    ASSERT_FLOAT_EQ(a->mass, 3.0f);
    const float closing = b->velocity.x - a->velocity.x;
    const gvector momentum = a->velocity * a->mass + b->velocity * b->mass;
    ASSERT_TRUE(TickUntilTheyMeet(a, b));
    EXPECT_NEAR(b->velocity.x - a->velocity.x, -0.9f * closing, 1e-3f);
    const gvector after = a->velocity * a->mass + b->velocity * b->mass;
    EXPECT_NEAR(Length(after - momentum), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(a->angvelocity) + Length(b->angvelocity), 0.0f, 1e-4f);
    // They part and meet no more.
    for (int t = 0; t < 20; ++t) {
        engine.Interact();
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }
    EXPECT_EQ(a->hits, 1);
    EXPECT_GT(b->position.x - a->position.x, 2.5f);
}

TEST_F(StdObjectBounce, OffCentreTheySpinAndKeepTheirAngularMomentum)
{
    // Slow enough that neither spin reaches the 5 rad/s the response caps it at.
    Body* a = Throw("3", gvector(40, 40, 40), gvector(3, 0, 0));
    Body* b = Throw("5", gvector(43, 41, 40.3f), gvector(-2, 0, 0));
    const gvector momentum = a->velocity * a->mass + b->velocity * b->mass;
    const gvector angular = AngularMomentum(a, b);
    ASSERT_TRUE(TickUntilTheyMeet(a, b));
    EXPECT_GT(Length(a->angvelocity), 0.05f);
    EXPECT_GT(Length(b->angvelocity), 0.05f);
    EXPECT_LT(Length(a->angvelocity), 5.0f);
    EXPECT_LT(Length(b->angvelocity), 5.0f);
    EXPECT_GT(b->velocity.x - a->velocity.x, 0.0f);  // parting
    const gvector after = a->velocity * a->mass + b->velocity * b->mass;
    EXPECT_NEAR(Length(after - momentum), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(AngularMomentum(a, b) - angular), 0.0f, 1e-3f);
}
