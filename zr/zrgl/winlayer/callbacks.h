// The window callbacks shared by the renderer drivers. The layer installs its GLFW
// callbacks on a window and hands each event, already in the drivers' terms (native key
// events, modifier words for the pointer), to the driver object that owns the window.
#pragma once

#include "zr/zrgl/winlayer/keymap.h"

struct GLFWwindow;

class LayerClient {
public:
    // The window was asked to close.
    virtual void LayerClose() = 0;
    // The pointer entered (1) or left (0) the window.
    virtual void LayerCursorEnter(GLFWwindow* window, int entered) = 0;
    virtual void LayerMouseButton(int button, int action, int mods) = 0;
    // Pointer position in window points; modifiers as the host's modifier word.
    virtual void LayerCursorPos(double x, double y, unsigned modifiers) = 0;
    virtual void LayerKey(const NativeKeyEvent* event) = 0;
    virtual void LayerChar(unsigned codepoint) = 0;
    virtual void LayerFramebufferSize(GLFWwindow* window, int width, int height) = 0;
    virtual void LayerScroll(double dx, double dy, unsigned modifiers) = 0;

protected:
    ~LayerClient() = default;
};

// Makes client the window's user pointer and installs the callbacks.
void LayerInstallCallbacks(GLFWwindow* window, LayerClient* client);
