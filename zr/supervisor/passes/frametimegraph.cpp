/*
 * Draws a scrolling graph of the latest samples as a line strip in screen units, over an optional
 * grid of horizontal lines. The constructor fixes the x of every point and builds the grid once;
 * after that AddSample changes only the y values. Draw sends the grid first and the graph after
 * it. Each of the two primitives has its own material, which FreeLines gives up with the arrays.
 */
#include "zr/supervisor/passes/frametimegraph.h"

#include <cmath>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
// A screen-space line primitive (0 to 1 across the viewport) with its own material.
ZRPrimitive* NewLines(uint8_t type, int count, float r, float g, float b)
{
    auto* prim = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    *prim = ZRPrimitive{};
    prim->type = type;
    prim->flags = ZRPRIM_SCREENUNITS;
    prim->numitems = count;
    // Room for one vertex is kept even for a count of 0, so the request is never for zero bytes.
    prim->positions = static_cast<float*>(ZRmalloc(sizeof(float) * 3 * size_t(count > 0 ? count : 1)));
    for (int i = 0; i < 3 * count; i++)
        prim->positions[i] = 0;
    if (g_supervisor) {
        prim->material = g_supervisor->GetMaterial(nullptr);
        prim->material->diffuse = gcolor(r, g, b, 1);
    }
    return prim;
}

void FreeLines(ZRPrimitive*& prim)
{
    if (!prim)
        return;
    if (g_supervisor)
        g_supervisor->ReleaseMaterial(prim->material);
    else
        delete prim->material;
    ZRfree(prim->positions);
    ZRfree(prim->colors);
    ZRfree(prim);
    prim = nullptr;
}

void DrawLines(ZRGL* gl, ZRPrimitive* prim)
{
    ZRMaterial* material = g_supervisor ? g_supervisor->LoadMaterialTextures(prim->material) : prim->material;
    gl->SetMaterial(material);
    gl->RenderPrimitive(prim, 1);
}
}  // namespace

FrameTimeGraph::FrameTimeGraph(int samples, float range, float grid, float r, float g, float b)
    : m_samples(samples > 0 ? samples : 0), m_range(range), m_step(grid)
{
    m_graph = NewLines(ZRPRIM_LINESTRIP, m_samples, r, g, b);
    // The points are spread evenly without touching either edge: 3 samples lie at x 0.25, 0.5 and
    // 0.75.
    for (int i = 0; i < m_samples; i++)
        m_graph->positions[3 * i] = float(i + 1) / float(m_samples + 1);
    if (grid != 0) {
        // Only whole steps count: a range of 100 with a grid of 30 gives 3 lines, thus 6 vertices,
        // at y 1, 0.85 and 0.7.
        const int lines = range != 0 ? int(std::floor(range / grid)) : 0;
        const int count = lines > 0 ? 2 * lines : 0;
        m_grid = NewLines(ZRPRIM_LINES, count, r / 2, g / 2, b / 2);
        for (int k = 0; k < lines; k++) {
            const float y = (2.0f - (grid / range) * float(k)) * 0.5f;
            float* p = m_grid->positions + 6 * k;
            p[0] = 0, p[1] = y, p[2] = 0;
            p[3] = 1, p[4] = y, p[5] = 0;
        }
    }
}

FrameTimeGraph::~FrameTimeGraph()
{
    FreeLines(m_grid);
    FreeLines(m_graph);
}

void FrameTimeGraph::AddSample(float value)
{
    if (m_samples == 0)
        return;
    float* p = m_graph->positions;
    // Moves each y one point to the left. Going upwards reads every value before it is
    // overwritten, and the last point is then free for the new sample.
    for (int i = 0; i + 1 < m_samples; i++)
        p[3 * i + 1] = p[3 * (i + 1) + 1];
    // The same scale as the grid: 0 lies at y 1 and m_range at 0.5, so 50 in a range of 100 gives
    // 0.75. Nothing is clamped, and larger values go below 0.5.
    p[3 * (m_samples - 1) + 1] = (2.0f - value / m_range) * 0.5f;
}

void FrameTimeGraph::Draw(ZRGL* gl)
{
    if (!gl)
        return;
    if (m_grid)
        DrawLines(gl, m_grid);
    DrawLines(gl, m_graph);
}
