// The "joystick" control class: the axis-calibration bar of the joystick options. Values run
// from -1000 to 1000; the user drags the two saturation points and the two dead-zone edges.
#pragma once

#include <cstdint>

#include "iup/core/iup.h"
#include "zr/zriface/zrwnd.h"

class ZRGL;

// The immediate-mode drawing the calibrator uses, installed by the game client (which owns
// the shared primitive); without it the calibrator draws nothing.
struct IupkrPrimitives {
    void (*setColor)(const float* rgba) = nullptr;
    void (*box)(ZRGL* gl, float x1, float y1, float x2, float y2) = nullptr;
    void (*triangle)(ZRGL* gl, float x1, float y1, float x2, float y2, float x3, float y3) = nullptr;
    void (*line)(ZRGL* gl, float x1, float y1, float x2, float y2) = nullptr;
};
void iupkrSetPrimitives(const IupkrPrimitives* primitives);
bool iupkrPrimitivesInstalled();

class ZRiupJoystickCalibrator;

// The element and its widget, stored on the element as "DATA".
struct IupkrJoystickLink {
    Ihandle* self = nullptr;
    ZRiupJoystickCalibrator* widget = nullptr;
};

class ZRiupJoystickCalibrator : public ZRWnd {
public:
    explicit ZRiupJoystickCalibrator(IupkrJoystickLink* link);

    void Draw(ZRGL* gl) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnLoseFocus() override;

    // The handle under a point: 0 none, 1 left saturation, 2 left dead-zone edge, 3 right
    // dead-zone edge, 4 right saturation.
    int HandleAt(float x, float y);
    // Moves a handle to a value within its neighbours, moves the centre into the dead zone and
    // calls ACTION.
    void UpdateZone(int handle, float value);
    // The pixel column of an axis value (floored).
    float Column(float value);

    IupkrJoystickLink* m_link;
    float m_leftsat = 0, m_rightsat = 0, m_leftdead = 0, m_rightdead = 0, m_center = 0, m_raw = 0;
    float m_lastx = 0;
    int m_dragging = 0;
    float m_dragvalue = 0;
};

void IupJoystickOpen();
Ihandle* IupJoystick();
