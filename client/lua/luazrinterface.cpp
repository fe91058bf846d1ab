// The test bed's functions of the scripts' zrinterface table: the scene camera and lights, and
// the frame steps a script runs its own loop with.
#include "client/luafunctions.h"

#include "client/view/camera.h"
#include "client/engine/clientengine.h"
#include "client/view/framerender.h"
#include "client/loop/gameloop.h"
#include "client/view/hmd.h"
#include "input/gamepadcursor.h"
#include "commonlua/luamath.h"
#include "zr/console/command.h"
#include "zr/events/gameclock.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"

namespace {

ZRGL* DrawingInterface() { return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr; }

float FrameSeconds()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetFrameTime() : 0.0f;
}

// The time step argument of the script frame calls: the game clock's frame time by default.
float FrameStepArgument(lua_State* L)
{
    return lua_gettop(L) >= 1 && lua_isnumber(L, 1) ? float(lua_tonumber(L, 1)) : FrameSeconds();
}

}  // namespace

// zrinterface.SetCamera (position, direction, up): the camera of eye 2. The frame sets its
// cameras from the camera record every frame, so the record takes the view too, and the free
// camera (the start-up mode, which the login's menu scene runs in) flies on from it: the
// scripts' view is the one drawn.
int LuaSetCamera(lua_State* L)
{
    const gvector position = CheckGVector(L, 1), direction = CheckGVector(L, 2), up = CheckGVector(L, 3);
    if (g_supervisor)
        g_supervisor->SetCamera(ZRGL_RenderEyeTypes(2), &position, &direction, &up);
    const gvector right = CrossProduct(up, direction);
    const gvector rows[3] = {right, up, direction};
    for (int r = 0; r < 3; ++r) {
        g_cameraRecord.orientation[3 * r] = rows[r].x;
        g_cameraRecord.orientation[3 * r + 1] = rows[r].y;
        g_cameraRecord.orientation[3 * r + 2] = rows[r].z;
    }
    g_cameraRecord.viewPosition = position;
    PointFreeCamera(direction, up);
    return 0;
}

// zrinterface.AddDirectionalLight (direction): a white driver light kept for the program's life.
int LuaAddDirectionalLight(lua_State* L)
{
    const gvector direction = CheckGVector(L, 1);
    if (!g_supervisor)
        return 0;
    ZRLight* light = new ZRLight;
    light->type = ZRLIGHT_DRIVER;
    light->position = direction;  // a directional light keeps its direction there
    light->color[0] = light->color[1] = light->color[2] = 1;
    light->range = 100;
    light->attenuation[0] = 1;
    g_supervisor->AddLight(light);
    return 0;
}

// zrinterface.ZRPoll (): the frame time, and true when the window is closing.
int LuaZRPoll(lua_State* L)
{
    const int open = GameMsgPump(0);
    GameClock* clock = GetClientGameClock();
    const float dt = clock ? clock->Update() : 0.0f;
    if (g_vrMode)
        SetHMDFrameTime(dt);
    lua_pushnumber(L, dt);
    if (!open) {
        lua_pushboolean(L, 1);
        return 2;
    }
    return 1;
}

// zrinterface.ZRUpdateFrame (dt): the sounds, then the scene's animation.
int LuaZRUpdateFrame(lua_State* L)
{
    const float dt = FrameStepArgument(L);
    if (g_supervisor) {
        g_supervisor->UpdateSounds();
        g_supervisor->Update(dt);
    }
    return 0;
}

// One frame of the scene and the interface, on the desktop or through the head-mounted display.
namespace {
void RenderScriptFrame(ZRGL* gl, ZRSupervisor* sup, float dt)
{
    sup->BuildRenderLists(dt);
    const int began = gl->BeginScene();
    if (began) {
        if (!g_vrMode) {
            gl->CLS(7);
            sup->RenderShadowMaps();
            sup->DrawScene(gl);
            DrawDialogs(gl);
            if (GMouse* mouse = GetMouseCursorWidget())
                mouse->Draw(gl);
        } else {
            RenderScriptHMDFrame(gl, dt);
        }
        gl->EndScene();
        sup->WaitForRenderWorkers();
        FlipFrame(gl, began, 1);
    }
}
}  // namespace

// zrinterface.ZRRenderFrame (dt): one desktop frame of the scene and the interface.
int LuaZRRenderFrame(lua_State* L)
{
    const float dt = FrameStepArgument(L);
    ZRGL* gl = DrawingInterface();
    ZRSupervisor* sup = g_supervisor;
    if (gl && sup)
        RenderScriptFrame(gl, sup, dt);
    // The gamepad moves the interface's cursor after the frame, as in the game's frame tick.
    UpdateGamepadCursor(dt);
    return 0;
}


// zrinterface.ZRProcessCommand (line): one console command line.
int LuaZRProcessCommand(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING && g_commandProcessor)
        g_commandProcessor->ProcessCommand(lua_tostring(L, 1));
    return 0;
}
