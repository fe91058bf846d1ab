#include "radar/radarmodel.h"

#include "zr/kernel/zrmalloc.h"

namespace {
RadarModel* s_radar = nullptr;
}

int g_radarStorm = 0;
float g_radarBaseRange = 5000.0f;
float g_radarFogRange = 500.0f;
float g_radarStormRange = 500.0f;

RadarModel* GetRadarModel() { return s_radar; }

RadarModel::RadarModel() { s_radar = this; }

RadarModel::~RadarModel()
{
    if (m_blips) ZRfree(m_blips);
    m_blips = nullptr;
    if (s_radar == this) s_radar = nullptr;
}
