// The effect tests' fixture: an effect database read from the test's definitions, a
// supervisor whose renderer records every call (and notes the primitives it is given), the
// effect manager, and a wall clock that only the test moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/events/gameclock.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxlines.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxpgroups.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/utils/zrrandom.h"

// One primitive as the renderer saw it.
struct DrawnPrimitive {
    int type;
    int numitems;
    // Three floats per item, copied because the source can change after the draw: the shared
    // cones, for example, are rescaled in place.
    std::vector<float> positions;
    std::vector<float> colors;
    // Two floats per item; left empty for types outside the range from ZRPRIM_TRIFAN to
    // ZRPRIM_TRISTRIP.
    std::vector<float> texcoords;
    ZRMaterial* material;
    const ZRPrimitive* source = nullptr;  // the primitive handed over
};

// Most overrides that record something call ResourceRenderer first, so its own record stays
// complete, and then keep the details that the effect tests check.
class DrawRecorder : public ResourceRenderer {
public:
    int SetMaterial(ZRMaterial* m) override
    {
        ResourceRenderer::SetMaterial(m);
        material = m;
        return 1;
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned count) override
    {
        ResourceRenderer::RenderPrimitive(p, count);
        // A primitive without a material of its own is noted with the one last given to
        // SetMaterial.
        DrawnPrimitive d{p->type, p->numitems, {}, {}, {}, p->material ? p->material : material};
        d.source = p;
        if (p->positions)
            d.positions.assign(p->positions, p->positions + 3 * p->numitems);
        if (p->colors)
            d.colors.assign(p->colors, p->colors + 4 * p->numitems);
        // A range test on the enum, so it depends on the order of the primitive types.
        if (p->type >= ZRPRIM_TRIFAN && p->type <= ZRPRIM_TRISTRIP && p->texcoords)
            d.texcoords.assign(p->texcoords, p->texcoords + 2 * p->numitems);
        drawn.push_back(std::move(d));
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        ResourceRenderer::IsEnabled(id);
        // Answers from renderMode for this one id and reports everything else as off.
        return int(id) == 22 ? renderMode : 0;
    }
    void GetProjectionMatrix(ZRGL_RenderEyeTypes, zrmatrix& m) override { copymat(projection, m); }
    void GetViewMatrix(ZRGL_RenderEyeTypes, zrmatrix& m) override { copymat(view, m); }
    // The identity whatever was rotated or scaled before: those calls are recorded, not multiplied
    // into a matrix.
    void GetModelMatrix(zrmatrix& m) override { identitymat(m); }
    void GetCameraInfo(ZRGL_RenderEyeTypes, gvector* pos, gvector*, gvector*) override
    {
        if (pos)
            *pos = camera;
    }

    void RotateEulerMatrix(float angle, const gvector& axis) override
    {
        ResourceRenderer::RotateEulerMatrix(angle, axis);
        // Keeps the last rotation alone, while scales collects each call.
        eulerAngle = angle;
        eulerAxis = axis;
    }

    void ScaleMatrix(const gvector& v) override
    {
        ResourceRenderer::ScaleMatrix(v);
        scales.push_back(v);
    }

    std::vector<DrawnPrimitive> drawn;
    std::vector<gvector> scales;  // every ScaleMatrix argument in order
    float eulerAngle = 0;
    gvector eulerAxis{0, 0, 0};
    ZRMaterial* material = nullptr;
    int renderMode = 0;
    zrmatrix projection{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    zrmatrix view{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    gvector camera{0, 0, 0};
};

// The pointer travels as void*, so it is turned into a ZRGL* first and cast back to exactly that
// type on destruction.
inline void* InstantiateDrawRecorder(void*) { return static_cast<ZRGL*>(new DrawRecorder); }
inline void DestroyDrawRecorder(void* driver) { delete static_cast<ZRGL*>(driver); }
inline DriverInfo g_drawRecorderInfo = {"Draw recorder ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER,
                                        1, InstantiateDrawRecorder, DestroyDrawRecorder, nullptr};

// The test's wall clock in microseconds (the scene clock reads it through GameClock::Now).
inline uint64_t g_fxTestMicroseconds = 1000000;
inline uint64_t FXTestClock() { return g_fxTestMicroseconds; }

// Builds the database, supervisor, recorder and manager afresh for each test. The clock is not
// reset and runs on from one test to the next.
class FXTest : public ::testing::Test {
protected:
    // The definitions of the test (the effect database's grammar).
    virtual const char* Definitions() const = 0;

    void SetUp() override
    {
        // Set before the supervisor and manager are made, so they do not start on real time.
        GameClock::SetWallClock(&FXTestClock);
        const std::string text = Definitions();
        // A new name for each test, such as fx/test1.dat, so definitions inserted by an earlier
        // test are not read again.
        file = "fx/test" + std::to_string(++s_files) + ".dat";
        InsertMediaFile(file.c_str(), text.data(), text.size());
        ASSERT_EQ(db.Load(file.c_str()), 1);
        ASSERT_EQ(db.HasParseError(), 0);
        g_fxInfoDatabase = &db;
        sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        // Static, so the null-terminated list outlives SetUp.
        static DriverInfo* records[] = {&g_drawRecorderInfo, nullptr};
        sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(sup->SetVideoDriver(&g_drawRecorderInfo));
        // The cast holds because g_drawRecorderInfo creates a DrawRecorder. The supervisor
        // provides it, so gl must not be used after sup is reset.
        gl = static_cast<DrawRecorder*>(sup->GetDirectVideoDriver());
        manager = std::make_unique<FXManager>();
        g_fxManager = manager.get();
        // Passes the address, so a test changes the quality by assigning to the member; TearDown
        // takes the pointer back before the fixture goes.
        FXSetEffectQualitySource(&quality);
        RandomSeed(1234);
    }
    void TearDown() override
    {
        // Takes things down in reverse: trail lines, then the manager, then the supervisor whose
        // renderer they draw with.
        DestroyAllTrailLines();
        g_fxManager = nullptr;
        manager.reset();
        sup.reset();
        g_fxInfoDatabase = nullptr;
        FXSetEffectQualitySource(nullptr);
        GameClock::SetWallClock(nullptr);
    }
    // Moves the clock on by one frame of that many milliseconds.
    static void NextFrame(int ms = 16) { g_fxTestMicroseconds += uint64_t(ms) * 1000; }
    const FXInfoItem* Item(const char* name) const { return db.FindItem(name); }

    FXInfoDatabase db;
    std::string file;
    std::unique_ptr<ZRSupervisor> sup;
    DrawRecorder* gl = nullptr;
    std::unique_ptr<FXManager> manager;
    int32_t quality = 3;
    static inline int s_files = 0;
};
