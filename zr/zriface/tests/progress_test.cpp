// The progress bar: the parts' geometry against the independent model, part choice,
// colours and render flags, and rebuilding only when dirty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zrprogress.h"

namespace {

// Both tests write a bar's fields directly and then look at the vertices, materials and draw calls
// that result. The first runs a Python script, keeps its lines that begin with "prog" and gives
// each one a new bar, comparing vertex by vertex. The second takes one bar through a chain of
// steps in which each relies on the values and the dirty mark left by the one before. If the
// script cannot be started the list stays empty, and the size check in the first test reports it.
std::vector<std::string> ProgressModel()
{
    const std::string cmd = "/usr/bin/python3 " + std::string(KR_SOURCE_DIR) + "/zr/zriface/tests/geometry_model.py";
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[16384];
    while (fgets(buf, sizeof buf, p))
        if (strncmp(buf, "prog", 4) == 0)
            out.push_back(buf + 4);
    pclose(p);
    return out;
}

TEST(Progressbar, PartGeometryMatchesTheModel)
{
    QuietLog quiet;
    const std::vector<std::string> cases = ProgressModel();
    ASSERT_GE(cases.size(), 7u) << "the model did not run";
    for (const std::string& line : cases) {
        std::istringstream in(line);
        float value, alt, lo, hi, r[4];
        int vertical, trinary, segmented, parts;
        in >> value >> alt >> lo >> hi >> vertical >> trinary >> segmented >> r[0] >> r[1] >> r[2] >> r[3] >> parts;
        ZRProgressbar bar(nullptr, nullptr);
        EXPECT_EQ(bar.m_primitives[0].type, ZRPRIM_TRIFAN);  // until the first build
        bar.SetPos(r[0], r[1]);
        bar.SetSize(r[2], r[3]);
        bar.m_value = value;
        bar.m_altvalue = alt;
        bar.m_minimum = lo;
        bar.m_maximum = hi;
        // UpdateGeometry is called on bare fields here, so the reciprocal of the range has to be
        // kept in step by hand: a range of 0 to 200 needs 0.005.
        bar.m_scale = 1 / (hi - lo);
        bar.m_vertical = vertical;
        bar.m_trinary = trinary;
        bar.m_segmented = segmented;
        bar.m_centeruv[0] = bar.m_centeruv[1] = 0.25f;
        bar.m_centeruv[2] = bar.m_centeruv[3] = 0.75f;
        bar.UpdateGeometry();
        EXPECT_EQ(bar.m_dirty, 0);
        // The model lists upper (0), lower (1), then middle (2).
        for (int p = 0; p < parts; p++) {
            int n;
            in >> n;
            // These two stop the test at once, since a part with another vertex count would make
            // the comparisons below meaningless.
            ASSERT_TRUE(bar.m_built[p]) << line;
            ASSERT_EQ(bar.m_primitives[p].numitems, n) << "part " << p << ": " << line;
            EXPECT_EQ(bar.m_primitives[p].type, n == 4 ? ZRPRIM_TRISTRIP : ZRPRIM_TRIANGLES);
            for (int v = 0; v < n; v++) {
                float e[4];
                in >> e[0] >> e[1] >> e[2] >> e[3];
                // Positions take three floats a vertex and texture coordinates two, hence the
                // strides; the third position value is not compared.
                EXPECT_NEAR(bar.m_positions[p][v * 3], e[0], 1e-3) << "part " << p << " vertex " << v << ": " << line;
                EXPECT_NEAR(bar.m_positions[p][v * 3 + 1], e[1], 1e-3) << "part " << p << " vertex " << v;
                EXPECT_NEAR(bar.m_texcoords[p][v * 2], e[2], 1e-4) << "part " << p << " vertex " << v;
                EXPECT_NEAR(bar.m_texcoords[p][v * 2 + 1], e[3], 1e-4) << "part " << p << " vertex " << v;
            }
        }
        EXPECT_EQ(bar.m_built[2], trinary != 0);
    }
}

TEST(Progressbar, PartsColoursFlagsAndDirtiness)
{
    QuietLog quiet;
    WidgetTempDir dir;
    if (!dir.MakeSkins())
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    // Declared before the bar, so the bar is destroyed first, while the supervisor and its
    // renderer still exist.
    CaptureSupervisor sup;
    CaptureRenderer* gl = sup.Renderer();
    ZRProgressbar bar(nullptr, nullptr);
    bar.SetPos(0, 0);
    bar.SetSize(100, 10);
    bar.SetImage(1, "images/station/progressbar.png");
    ASSERT_NE(bar.m_materials[1]->textures[0], nullptr);
    EXPECT_EQ(bar.m_materials[1]->textures[0]->m_flags, 0xe8000111u);
    // A colour and flags without a selected part reach all four; flags as given.
    const float red[4] = {1, 0, 0, 1};
    ZRAttrValue v{};
    v.p = red;
    bar.SetAttr(6, &v);
    v.i = 1;
    bar.SetAttr(71, &v);
    for (ZRMaterial* m : bar.m_materials) {
        EXPECT_EQ(m->diffuse.r, 1);
        EXPECT_EQ(m->flags, 1u);
    }
    // With a part selected the change stays in that part, and bits 4 and 8 are added: 1 is stored
    // as 13, while part 3 keeps its 1.
    bar.m_selectedpart = 2;
    v.i = 1;
    bar.SetAttr(71, &v);
    EXPECT_EQ(bar.m_materials[2]->flags, 13u);
    EXPECT_EQ(bar.m_materials[3]->flags, 1u);
    bar.m_selectedpart = -1;

    // Binary: upper then lower. Trinary: the middle from part 2 when value > alternate.
    bar.m_value = 0.5f;
    bar.m_dirty = 1;
    gl->m_drawn.clear();
    bar.Draw(gl);
    ASSERT_EQ(gl->m_drawn.size(), 2u);
    EXPECT_EQ(gl->m_drawn[1].texture, "images/station/progressbar.png");
    EXPECT_FLOAT_EQ(gl->m_drawn[1].positions[3], 50);  // the lower part ends half way
    bar.m_trinary = 1;
    bar.m_altvalue = 0.2f;
    bar.m_dirty = 1;
    // 0.7 lies above the alternate 0.2 and takes material 2, 0.1 lies below and takes material 3.
    // The order matters: the bar leaves the loop built for 0.1, which the next check relies on.
    for (auto [value, material] : {std::pair{0.7f, 2}, std::pair{0.1f, 3}}) {
        bar.m_value = value;
        bar.m_dirty = 1;
        bar.Draw(gl);
        EXPECT_EQ(bar.m_primitives[2].material, bar.m_materials[material]) << value;
    }
    // A field changed without dirty keeps the old picture; SetSize rebuilds.
    bar.m_value = 1;
    bar.Draw(gl);
    EXPECT_FLOAT_EQ(bar.m_positions[1][3], 10);  // lower 0 .. min(0.1, 0.2)
    // The size is the same as before, yet it marks the bar dirty. The rebuild then sees value 1,
    // and the lower part ends at min(1, 0.2) of 100 px, which is 20.
    bar.SetSize(100, 10);
    EXPECT_EQ(bar.m_dirty, 1);
    bar.Draw(gl);
    EXPECT_FLOAT_EQ(bar.m_positions[1][3], 20);
}

}  // namespace
