// The glow pass's state that the supervisor owns: its material, its two quads, its effects
// and their own programs (the targets are texture records of the supervisor's tables).
#pragma once

struct ZRMaterial;
struct ZRPrimitive;
class ZREffect;
class ZRGLEffect;

struct ZRGlowPass {
    float texel[2] = {0, 0};
    ZRMaterial* material = nullptr;
    ZRPrimitive* quad = nullptr;     // the screen quad of the blur
    ZRPrimitive* overlay = nullptr;  // the quad that adds the glow over the frame
    ZREffect* vertex = nullptr;
    ZREffect* fragment = nullptr;
    ZREffect* full = nullptr;
    ZRGLEffect* vertexprogram = nullptr;    // the effects' own programs while the pass
    ZRGLEffect* fragmentprogram = nullptr;  // binds them to the full program
};
