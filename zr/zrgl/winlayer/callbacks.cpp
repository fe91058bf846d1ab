/*
 * Routes GLFW's window events to the driver object that owns the window. LayerInstallCallbacks
 * stores that object in the window's user pointer, and each handler fetches it again through
 * Client and drops the event if it is null. The client is not owned here and must outlive the
 * window's events.
 */
#include "zr/zrgl/winlayer/callbacks.h"

#include <GLFW/glfw3.h>

#include "zr/zrgl/winlayer/glfwlayer.h"

// The void pointer must have been stored as a LayerClient*, as LayerInstallCallbacks does; the
// address of a derived object may differ.
static LayerClient* Client(GLFWwindow* w) { return static_cast<LayerClient*>(glfwGetWindowUserPointer(w)); }

// Stock GLFW gives the cursor and scroll callbacks no modifier bits; they come from the
// layer's tracked key state.
static unsigned CurrentModifierWord() { return ModifierWordFromNative(LayerNativeModifiers()); }

static void closeCB(GLFWwindow* w)
{
    if (LayerClient* c = Client(w))
        c->LayerClose();
}

static void cursorEnterCB(GLFWwindow* w, int entered)
{
    if (LayerClient* c = Client(w))
        c->LayerCursorEnter(w, entered);
}

static void mouseButtonCB(GLFWwindow* w, int button, int action, int mods)
{
    if (LayerClient* c = Client(w))
        c->LayerMouseButton(button, action, mods);
}

static void cursorPosCB(GLFWwindow* w, double x, double y)
{
    if (LayerClient* c = Client(w))
        c->LayerCursorPos(x, y, CurrentModifierWord());
}

static void keyCB(GLFWwindow* w, int key, int scancode, int action, int mods)
{
    NativeKeyEvent ev;
    // Translation comes before the client lookup because it also updates the tracked modifiers
    // that the pointer handlers read.
    if (!LayerTranslateKey(key, scancode, action, mods, &ev))
        return;
    // The event lives on this stack frame, so a client that needs it later must copy it.
    if (LayerClient* c = Client(w))
        c->LayerKey(&ev);
}

static void CharCallback(GLFWwindow* w, unsigned codepoint)
{
    if (LayerClient* c = Client(w))
        c->LayerChar(codepoint);
}

static void fbResizeCB(GLFWwindow* w, int width, int height)
{
    if (LayerClient* c = Client(w))
        c->LayerFramebufferSize(w, width, height);
}

static void scrollWheelCB(GLFWwindow* w, double dx, double dy)
{
    if (LayerClient* c = Client(w))
        c->LayerScroll(dx, dy, CurrentModifierWord());
}

void LayerInstallCallbacks(GLFWwindow* w, LayerClient* client)
{
    glfwSetWindowUserPointer(w, client);
    glfwSetWindowCloseCallback(w, closeCB);
    glfwSetCursorEnterCallback(w, cursorEnterCB);
    glfwSetMouseButtonCallback(w, mouseButtonCB);
    glfwSetCursorPosCallback(w, cursorPosCB);
    glfwSetKeyCallback(w, keyCB);
    glfwSetCharCallback(w, CharCallback);
    glfwSetFramebufferSizeCallback(w, fbResizeCB);
    glfwSetScrollCallback(w, scrollWheelCB);
}
