// FrameTimeGraph: the frame-time graph drawn over the screen: a line strip of the last N
// samples across the screen (0 at the bottom, the range at mid-height) over an optional grid
// of horizontal lines every grid step.
#pragma once

struct ZRPrimitive;
class ZRGL;

class FrameTimeGraph {
public:
    // samples: number of samples shown; range: the value drawn at mid-height; grid: the step
    // between grid lines (0: no grid); r, g, b: the graph's colour (the grid has half of it).
    FrameTimeGraph(int samples, float range, float grid, float r, float g, float b);
    ~FrameTimeGraph();
    FrameTimeGraph(const FrameTimeGraph&) = delete;
    FrameTimeGraph& operator=(const FrameTimeGraph&) = delete;

    // Shifts every sample one place to the left and puts the new one last.
    void AddSample(float value);
    // The grid (when there is one), then the graph.
    void Draw(ZRGL* gl);

    ZRPrimitive* GetGraph() const { return m_graph; }
    ZRPrimitive* GetGrid() const { return m_grid; }
    int GetSampleCount() const { return m_samples; }

private:
    ZRPrimitive* m_graph = nullptr;
    ZRPrimitive* m_grid = nullptr;
    int m_samples = 0;
    float m_range = 0;
    float m_step = 0;
};
