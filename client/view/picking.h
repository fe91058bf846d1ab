// Picking: the object under a point of the screen, for the scripts' Game.GetObjectAtScreenPos.
#pragma once

#include <lua.hpp>

class Object;

// The object under the screen point (x, y in normalised screen coordinates, 0 at the left and
// top): the first mesh crossed by the segment from the camera towards that point, as long as
// the player's radar range, with the thickness 0.1. The controlled ship's object is passed
// over while it is in the world. Null when nothing is struck or there is no supervisor.
Object* GetObjectAtScreenPos(float x, float y);

// Game.GetObjectAtScreenPos (x, y): the struck object's node id and object id, or no value.
int LuaGetObjectAtScreenPos(lua_State* L);
