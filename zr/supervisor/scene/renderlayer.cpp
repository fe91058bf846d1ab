/*
 * Keeps one process-wide list; creating it twice or destroying it when absent does nothing.
 */
#include "zr/supervisor/scene/renderlayer.h"

RenderLayerList* g_renderLayerList = nullptr;

void CreateRenderLayer()
{
    if (!g_renderLayerList)
        g_renderLayerList = new RenderLayerList;
}

void DestroyRenderLayer()
{
    delete g_renderLayerList;
    g_renderLayerList = nullptr;
}
