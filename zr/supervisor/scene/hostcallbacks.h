// The host's callbacks as the supervisor keeps them (it owns one): each is stored when the
// host sets it and handed to every new drawing interface; the load-textures one is called
// when the passes' resources are re-created.
#pragma once

#include "zr/supervisor/core/zrgl.h"

struct ZRHostCallbacks {
    ZRGLCharFunc charfunc = nullptr;
    ZRGLKeyFunc keyfunc = nullptr;
    ZRGLMouseMoveFunc mousemovefunc = nullptr;
    ZRGLMouseButtonFunc mousebuttonfunc = nullptr;
    ZRGLLoadFunc loadtexturesfunc = nullptr;
    ZRGLLoadFunc loadunmanagedfunc = nullptr;
    void* charuser = nullptr;
    void* keyuser = nullptr;
    void* mousemoveuser = nullptr;
    void* mousebuttonuser = nullptr;
    void* loadtexturesuser = nullptr;
    void* loadunmanageduser = nullptr;
};
