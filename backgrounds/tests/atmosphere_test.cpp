/*
 * Checks the planet atmosphere numerically: the optical depth table and the scattered vertex
 * colours against reference vectors from the included .inc, then the wavelengths, the outer mesh
 * and the cases that must stay black. The colour test sets position and orientation before the
 * lights and then calls Scatter with a table of its own, built from the same four parameters. The
 * atmospheres and the table are locals, so the tests share nothing but the constant vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "backgrounds/atmosphere.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

#include "backgrounds/tests/atmosphere_vectors.inc"

// Compares by relative error, so one tolerance serves large and tiny values: with expected 0.5 and
// tolerance 1e-4 the result may be off by 0.00005.
void ExpectRelative(double expected, double actual, double tolerance, const char* what)
{
    // The floor keeps an expected value of 0 from dividing by zero.
    const double scale = std::fmax(std::fabs(expected), 1e-12);
    EXPECT_LE(std::fabs(actual - expected) / scale, tolerance) << what << ": expected " << expected << ", got "
                                                              << actual;
}

}  // namespace

// The table and the scattered colours against the numpy model of atmosphere_model.py.
TEST(PlanetAtmosphereTest, TableEntriesMatchTheModel)
{
    OpticalDepthTable table;
    table.Build(1000, 1200, 0.25f, 0.1f);
    ASSERT_NE(table.data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data) % 64, 0u);
    for (const TableVector& v : kTableVectors) {
        const float* e = table.Entry(v.row, v.column);
        for (int ch = 0; ch < 4; ++ch) {
            SCOPED_TRACE(testing::Message() << "row " << v.row << " column " << v.column << " channel " << ch);
            ExpectRelative(v.c[ch], e[ch], 1e-4, "entry");
        }
    }
    // Row 0, column 0 looks straight up from the surface: lit, density about 1.
    EXPECT_NEAR(table.Entry(0, 0)[0], 1.0, 1e-6);
    // Rebuilding with the same shape keeps the allocation.
    void* block = table.block;
    // Same four arguments as the first Build, so the block pointer must not move.
    table.Build(1000, 1200, 0.25f, 0.1f);
    EXPECT_EQ(table.block, block);
}

TEST(PlanetAtmosphereTest, VertexColoursMatchTheModel)
{
    // Hue 230: blue is the largest channel, so the hue is 240 + 60 * (0 - 1/6) / (1 - 0) = 230
    // degrees.
    const float colour[3] = {0, 1.0f / 6.0f, 1};
    PlanetAtmosphere a(colour, 8, 10, 1000, 1200);
    const float where[3] = {0, 0, 5000};
    a.SetPosition(where);
    a.SetOrientation(quaternion{0, 0, 0, 1});
    const float l1[3] = {10000, 5000, 0}, c1[3] = {1, 0.95f, 0.9f}, zero[3] = {0, 0, 0};
    a.SetLights(l1, c1, zero, zero);
    ASSERT_EQ(a.built, 1);

    OpticalDepthTable table;
    table.Build(1000, 1200, 0.25f, 0.1f);
    // The light direction of the inner shell (identity orientation); the rebuild left the outer
    // shell's turned one behind.
    const float toLight[3] = {10000, 5000, -5000};
    // Light minus planet position is (10000, 5000, -5000), with length about 12247, so the unit
    // direction is about (0.816, 0.408, -0.408).
    const float l = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    for (int i = 0; i < 3; ++i)
        a.lightDirection[i] = toLight[i] / l;
    for (const ColourVector& v : kColourVectors) {
        const float vertex[3] = {float(v.v[0]), float(v.v[1]), float(v.v[2])};
        float s[3];
        a.Scatter(s, vertex, table);
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(testing::Message() << "vertex " << v.v[0] << " " << v.v[1] << " " << v.v[2] << " channel "
                                            << ch);
            // The reference colours already include the light colour and the cap at 1, so the raw
            // scattering gets both before the comparison.
            ExpectRelative(v.rgb[ch], std::fmin(1.0f, s[ch] * c1[ch]), 1e-4, "colour");
        }
    }

    // Every vertex of the inner shell got its colour from the scattering, alpha 1.
    ZRPrimitive* shell = a.innerShell;
    // Without this check an empty shell would pass the loop below untested.
    ASSERT_GT(shell->numitems, 0);
    for (int i = 0; i < shell->numitems; ++i) {
        float s[3];
        // Positions take three floats a vertex and colours four. This relies on lightDirection
        // still holding the inner shell's direction set above.
        a.Scatter(s, shell->positions + 3 * i, table);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_FLOAT_EQ(shell->colors[4 * i + ch], std::fmin(1.0f, s[ch] * c1[ch])) << i;
        EXPECT_EQ(shell->colors[4 * i + 3], 1.0f);
    }
    // A vertex at the camera gives no light.
    const float camera[3] = {0, 0, -5000};
    // Filled with ones so that the zeros below prove Scatter writes its output even when it finds
    // no light.
    float s[3] = {1, 1, 1};
    a.Scatter(s, camera, table);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0);
}

TEST(PlanetAtmosphereTest, HueChoosesTheWavelengths)
{
    const float hue230[3] = {0, 1.0f / 6.0f, 1};
    const float hue50[3] = {float(kHue50Colour[0]), float(kHue50Colour[1]), float(kHue50Colour[2])};
    PlanetAtmosphere a(hue230, 4, 6, 1000, 1200);
    PlanetAtmosphere b(hue50, 4, 6, 1000, 1200);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a.wavelength[k], kHue230Wavelength[k], 1e-5);
        EXPECT_NEAR(b.wavelength[k], kHue50Wavelength[k], 1e-5);
        EXPECT_NEAR(a.wavelength4[k], std::pow(kHue230Wavelength[k], 4), 1e-5);
    }
    EXPECT_NEAR(a.wavelength[0], 0.66, 1e-5);
    EXPECT_NEAR(a.wavelength[2], 0.48, 1e-5);
    // One over the shell thickness: 1 / (1200 - 1000) = 0.005.
    EXPECT_FLOAT_EQ(a.scale, 1.0f / 200);
}

TEST(PlanetAtmosphereTest, OuterBandStartsAtTheRimLatitude)
{
    const float colour[3] = {0.2f, 0.4f, 1};
    PlanetAtmosphere a(colour, 4, 6, 1000, 1200);
    const float where[3] = {0, 3000, 0};
    a.SetPosition(where);
    ZRPrimitive* band = a.outerShell;
    // 20 rings of 100 vertices. The 19 gaps between them hold 100 quads of two triangles, hence 6
    // indices a quad and 11400 in total.
    ASSERT_EQ(band->numitems, 100 * 20);
    EXPECT_EQ(band->data.trianglearray.numindices, 100 * 19 * 6);
    // The first ring lies at latitude0 = acos(inner / outer) ≈ 0.5857, radius 1.01 × outer.
    const float* v = band->positions;
    const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_NEAR(r, 1.01f * 1200, 1e-2);
    // The arcsine of height over radius gives the latitude of the first vertex.
    EXPECT_NEAR(std::asin(v[1] / r), std::acos(1000.0 / 1200.0), 1e-4);
    EXPECT_NEAR(std::acos(1000.0 / 1200.0), 0.5857, 1e-4);
    // Every index addresses a vertex of the band.
    for (int i = 0; i < band->data.trianglearray.numindices; ++i)
        ASSERT_LT(band->indices[i], band->numitems);
}

TEST(PlanetAtmosphereTest, LightInsideTheShellOrTooDarkGivesBlack)
{
    const float colour[3] = {0.2f, 0.4f, 1};
    const float where[3] = {0, 0, 5000};
    const float zero[3] = {0, 0, 0};
    struct Case {
        float position[3];
        float colour[3];
    } cases[] = {
        {{0, 100, 5000}, {1, 1, 1}},        // inside the outer sphere
        {{10000, 5000, 0}, {0.2f, 0.2f, 0.1f}},  // squared length below 0.1
    };
    // Each case gets a fresh atmosphere, so no colours carry over. The first light is 100 from the
    // centre, well inside 1200; the second has squared colour length 0.04 + 0.04 + 0.01 = 0.09.
    for (const Case& c : cases) {
        PlanetAtmosphere a(colour, 6, 8, 1000, 1200);
        a.SetPosition(where);
        a.SetOrientation(quaternion{0, 0, 0, 1});
        a.SetLights(c.position, c.colour, zero, zero);
        for (ZRPrimitive* shell : {a.innerShell, a.outerShell})
            for (int i = 0; i < 4 * shell->numitems; ++i)
                ASSERT_EQ(shell->colors[i], 0.0f);
    }
}
