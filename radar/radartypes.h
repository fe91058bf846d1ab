// The radar type table: which of the 24 radar types are shown, and per type the points and
// colours of the blips that the radar controls collect for the frame. One process-wide table,
// created when the game sets up its subsystems and freed at their shutdown.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"

constexpr int kRadarTypeCount = 24;

struct RadarTypeEntry {
    gvector* points = nullptr;  // x, y in screen pixels, z the blip's forward component
    float* colors = nullptr;    // r, g, b, a per point
    int32_t shown = 1;
    int32_t capacity = 0;
    int32_t count = 0;
};

struct RadarTypeTable {
    RadarTypeEntry entries[kRadarTypeCount];

    // Appends one point with its colour to a type's arrays; both grow together by 8 entries
    // when full. Nothing for a type outside 0..23.
    void AddPoint(int type, const gvector& point, const float rgba[4]);
};

// Creates the table (every type shown, no points; nothing when it exists).
void CreateRadarTypeTable();
// Frees every type's arrays and the table, and clears the pointer.
void DestroyRadarTypeTable();
// The process-wide table (null before creation and after destruction).
extern RadarTypeTable* g_radarTypeTable;
