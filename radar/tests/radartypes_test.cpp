#include <gtest/gtest.h>

#include "radar/radartypes.h"

TEST(RadarTypeTable, CreatedWithEveryTypeShownAndNoPoints)
{
    CreateRadarTypeTable();
    ASSERT_NE(g_radarTypeTable, nullptr);
    for (const RadarTypeEntry& e : g_radarTypeTable->entries) {
        EXPECT_EQ(e.shown, 1);
        EXPECT_EQ(e.count, 0);
        EXPECT_EQ(e.capacity, 0);
        EXPECT_EQ(e.points, nullptr);
        EXPECT_EQ(e.colors, nullptr);
    }
    RadarTypeTable* table = g_radarTypeTable;
    CreateRadarTypeTable();  // a second set-up keeps the table
    EXPECT_EQ(g_radarTypeTable, table);
    DestroyRadarTypeTable();
    EXPECT_EQ(g_radarTypeTable, nullptr);
    DestroyRadarTypeTable();
}

TEST(RadarTypeTable, PointsAndColoursGrowTogetherByEight)
{
    CreateRadarTypeTable();
    RadarTypeEntry& e = g_radarTypeTable->entries[23];
    for (int i = 0; i < 17; i++) {
        const float rgba[4] = {float(i), 0.5f, 0.25f, 1.0f};
        g_radarTypeTable->AddPoint(23, gvector(float(i), float(-i), 0.5f), rgba);
        EXPECT_EQ(e.count, i + 1);
        EXPECT_EQ(e.capacity, ((i / 8) + 1) * 8) << "after point " << i;
    }
    // Every point and colour survived the two reallocations.
    for (int i = 0; i < 17; i++) {
        EXPECT_EQ(e.points[i], gvector(float(i), float(-i), 0.5f));
        EXPECT_EQ(e.colors[i * 4], float(i));
        EXPECT_EQ(e.colors[i * 4 + 3], 1.0f);
    }
    // Other types are untouched; a type outside 0..23 adds nothing.
    const float rgba[4] = {1, 1, 1, 1};
    g_radarTypeTable->AddPoint(-1, gvector(), rgba);
    g_radarTypeTable->AddPoint(24, gvector(), rgba);
    for (int t = 0; t < 23; t++)
        EXPECT_EQ(g_radarTypeTable->entries[t].count, 0);
    DestroyRadarTypeTable();  // frees the arrays (the sanitizer build checks for leaks)
    EXPECT_EQ(g_radarTypeTable, nullptr);
}
