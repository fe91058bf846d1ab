// The user-interface space that the game client publishes for the layers below it (the UI
// toolkit's driver reads it): its size and screen class, the placement frames of 3D dialogs,
// the modal-exit flag and the nested frame loop. The client writes the frames every frame and
// installs its frame loop at start-up; nothing here depends on the client.
#pragma once

#include <atomic>

// The UI width and height in pixels: 800 by 500 in VR mode, else the window's size.
float GetUIXSize();
float GetUIYSize();

// The device's screen-size class: 5 on this platform (classes of 2 or less are small screens).
int GetScreenSizeCategory();

// A placement frame: a 3x3 rotation (row-major) and a position.
struct UIPlacementFrame {
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float position[3] = {0, 0, 0};
};
// The aim direction's frame, updated by the frame render every frame.
extern UIPlacementFrame AimFrame;
// The head's view frame, recorded by the frame render every frame in VR mode.
extern UIPlacementFrame VRViewFrame;

// Ends the innermost running frame loop after the current frame (set when a modal dialog
// closes); the loop clears it when it returns.
extern std::atomic<int> g_leaveLoopFlag;

// The nested frame loop (the client's GameLoop): installed by the client at start-up; runs
// frames until the modal-exit flag, the quit flag or the window's close ends it. Without an
// installed loop RunNestedFrameLoop returns at once (clearing the modal-exit flag).
void SetNestedFrameLoop(void (*loop)());
bool NestedFrameLoopInstalled();
void RunNestedFrameLoop();

// The pointer's last position in UI pixels, as the client's input reports it through an
// installed query (0, 0 without one).
void SetUIPointerQuery(void (*query)(float* x, float* y));
bool UIPointerQueryInstalled();
void GetUIPointer(float* x, float* y);
