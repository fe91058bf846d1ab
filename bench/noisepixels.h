// The image the renderer benchmarks upload: side × side BGRA texels of a fixed hash pattern,
// made once per side and kept for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MakeNoisePixels(int side)
{
    std::vector<uint8_t> v(size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint8_t(i * 2654435761u >> 24);
    return v;
}
