/*
 * Keeps two parallel arrays per radar type that grow as points are added, in one heap table whose
 * global pointer decides whether creating or destroying does anything.
 */
#include "radar/radartypes.h"

#include "zr/kernel/zrmalloc.h"

RadarTypeTable* g_radarTypeTable = nullptr;

void RadarTypeTable::AddPoint(int type, const gvector& point, const float rgba[4])
{
    if (type < 0 || type >= kRadarTypeCount)
        return;
    RadarTypeEntry& e = entries[type];
    if (e.count >= e.capacity) {
        // The ninth point finds count and capacity both 8, so there is room for 16 points: 16
        // vectors and 64 floats.
        const int32_t capacity = e.capacity + 8;
        // A failed reallocation stops the program.
        e.points = static_cast<gvector*>(ZRrealloc(e.points, sizeof(gvector) * size_t(capacity)));
        if (!e.points)
            _ZRassert("e.points", __FILE__, __LINE__);
        e.colors = static_cast<float*>(ZRrealloc(e.colors, sizeof(float) * 4 * size_t(capacity)));
        if (!e.colors)
            _ZRassert("e.colors", __FILE__, __LINE__);
        e.capacity = capacity;
    }
    e.points[e.count] = point;
    for (int i = 0; i < 4; i++)
        e.colors[e.count * 4 + i] = rgba[i];
    e.count++;
}

void CreateRadarTypeTable()
{
    if (!g_radarTypeTable)
        g_radarTypeTable = new RadarTypeTable;
}

void DestroyRadarTypeTable()
{
    if (!g_radarTypeTable)
        return;
    // The entries have no destructor, so deleting the table alone would leak their arrays.
    for (RadarTypeEntry& e : g_radarTypeTable->entries) {
        ZRfree(e.points);
        ZRfree(e.colors);
    }
    delete g_radarTypeTable;
    // Makes a repeated destroy return early and lets a later create start afresh.
    g_radarTypeTable = nullptr;
}
