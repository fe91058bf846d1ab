// The render layer of the game: its list of objects to draw, created empty when the game
// sets up its subsystems, and the layer's own set-up; both are released at shutdown.
//
// So far the list exists and the set-up has nothing to prepare; what the layer draws comes
// with the scene's own work.
#pragma once

#include <vector>

class ZRObject;

using RenderLayerList = std::vector<ZRObject*>;

// Creates the empty list (nothing when it exists) and runs the layer's set-up.
void CreateRenderLayer();
// Releases the layer's set-up, then frees the list (not the objects in it) and clears the
// pointer.
void DestroyRenderLayer();
// The process-wide list (null before creation and after destruction).
extern RenderLayerList* g_renderLayerList;
