#!/usr/bin/python3
"""An independent model of the VR aim direction and the aim cursor, written from their rules
with numpy and scipy's Rotation.

Every case of CASES is a camera orientation C, a head orientation H (the combined eye
orientation E is H applied after C), the conditions of the frame and the aim orientation of
the previous frame. The model gives, in double precision, the frame's aim orientation, the
gaze direction, where the gaze meets the HUD panel (the hit point and the UI point for an
800 by 500 VR layer and a 1024 by 768 window) and the aim cursor's distance and scale. The
result is the table aim_model_cases.inc, which aimdirection_test.cpp replays against the
client's aim.

    aim_model.py            rewrite the table beside this script
    aim_model.py --check    fail when the table differs from what the model gives now
"""
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "aim_model_cases.inc")

PIXEL = 0.0053
PANEL_CENTRE = np.array([0.0, 0.0, 3.0])


def n(v):
    """Normalised; below 1e-6 squared length the zero vector."""
    v = np.asarray(v, dtype=float)
    d = v @ v
    return np.zeros(3) if d < 1e-6 else v / np.sqrt(d)


def rows(rotvec):
    """A rotation as its matrix (rows right, up, forward) from a rotation vector in degrees."""
    return Rotation.from_rotvec(np.radians(np.asarray(rotvec, dtype=float))).as_matrix()


def aim(case):
    C, H = case["C"], case["H"]
    E = H @ C
    mode = case["mode"]
    look = case["look"]
    focus = case["focus"]
    seat = mode == 6
    cockpit = mode == 1 or (mode == 0 and case["cinematic_cockpit"])
    if seat and not case["demo"]:
        if focus:
            if H[2, 2] >= 0:
                R = H
            else:
                f = n([H[2, 0], H[2, 1], 0.0])
                r = n(np.cross(H[1], f))
                u = np.cross(f, r)
                R = np.array([r, u, f])
            A = R @ C
        else:
            A = C
    elif cockpit:
        if look == 3:
            A = np.eye(3)
        elif look in (1, 2) and focus:
            A = H @ C
        else:
            A = C
    else:
        A = C
    frozen = cockpit and look in (1, 2, 3) and not focus
    if frozen and not case["recentre"]:
        A = case["previous"]
    gaze = A @ E[2] if frozen else H[2]
    return A, gaze


def panel(d, w, h):
    """The gaze from the viewer meeting the HUD panel: hit point and UI point."""
    normal = np.array([0.0, 0.0, -1.0])
    t = ((PANEL_CENTRE - 0.0) @ normal) / min(d @ normal, -1e-6)
    hit = t * d
    local = hit - PANEL_CENTRE
    return hit, (local[0] / PIXEL + w / 2, local[1] / -PIXEL + h / 2)


def cursor(hit):
    distance = min(np.linalg.norm(hit), 1000.0)
    return distance, distance * 32 / 80


def case(name, mode, look=0, focus=True, demo=False, recentre=False, cinematic_cockpit=False,
         C=(0, 0, 0), H=(0, 0, 0), previous=(0, 0, 0), H_matrix=None):
    return {
        "name": name, "mode": mode, "look": look, "focus": focus, "demo": demo,
        "recentre": recentre, "cinematic_cockpit": cinematic_cockpit,
        "C": rows(C), "H": H_matrix if H_matrix is not None else rows(H), "previous": rows(previous),
    }


# A turned camera, a head looking left and up, one looking back over the shoulder, and the
# previous frame's aim.
CAM = (10, -35, 5)
HEAD = (-12, 28, 4)
BACK = (20, 150, -10)
PREV = (3, 60, -7)
STRAIGHT_BACK = np.diag([-1.0, 1.0, -1.0])  # the head turned half round: h6 = h7 = 0

CASES = [
    case("seat view, focus, the head ahead: the head after the camera", 6, C=CAM, H=HEAD, previous=PREV),
    case("seat view, focus, the head turned back: the forward row kept level", 6, C=CAM, H=BACK, previous=PREV),
    case("seat view, focus, the head straight back: a zero forward row", 6, C=CAM, H_matrix=STRAIGHT_BACK,
         previous=PREV),
    case("seat view without the focus: the camera", 6, focus=False, C=CAM, H=HEAD, previous=PREV),
    case("seat view while a demo plays back: the camera", 6, demo=True, C=CAM, H=HEAD, previous=PREV),
    case("cockpit, fixed-world head look: the identity", 1, look=3, C=CAM, H=HEAD, previous=PREV),
    case("cockpit, head look 1 with the focus: the head after the camera", 1, look=1, C=CAM, H=HEAD,
         previous=PREV),
    case("cockpit, head look 2 with the focus: the head after the camera", 1, look=2, C=CAM, H=HEAD,
         previous=PREV),
    case("cockpit without head look: the camera", 1, look=0, C=CAM, H=HEAD, previous=PREV),
    case("cockpit without head look or focus: the camera, the head's gaze", 1, look=0, focus=False, C=CAM,
         H=HEAD, previous=PREV),
    case("cockpit, head look 2, a dialog holds the focus: the aim stays", 1, look=2, focus=False, C=CAM,
         H=HEAD, previous=PREV),
    case("cockpit, head look 1, a dialog holds the focus: the aim stays", 1, look=1, focus=False, C=CAM,
         H=BACK, previous=PREV),
    case("cockpit, fixed-world look, a dialog holds the focus: the aim stays", 1, look=3, focus=False, C=CAM,
         H=HEAD, previous=PREV),
    case("cockpit, head look 2, a dialog holds the focus, recentre pending: the camera", 1, look=2,
         focus=False, recentre=True, C=CAM, H=HEAD, previous=PREV),
    case("cinematic showing the cockpit, head look 1 with the focus: as the cockpit", 0, look=1,
         cinematic_cockpit=True, C=CAM, H=HEAD, previous=PREV),
    case("cinematic not showing the cockpit, head look 1: the camera", 0, look=1, C=CAM, H=HEAD,
         previous=PREV),
    case("chase view with head look: the camera", 2, look=1, C=CAM, H=HEAD, previous=PREV),
    case("free camera, head turned back: the camera", 5, look=2, C=CAM, H=BACK, previous=PREV),
]


def f(x):
    s = "%.9g" % float(x)
    if "." not in s and "e" not in s:
        s += ".0"
    return s + "f"


def vec(v):
    return "{" + ", ".join(f(x) for x in v) + "}"


def mat(m):
    return "{" + ", ".join(f(x) for x in np.asarray(m).reshape(9)) + "}"


def table():
    out = ["// Made by aim_model.py from its cases; do not edit (run the script instead)."]
    for c in CASES:
        A, gaze = aim(c)
        hit, vr = panel(gaze, 800.0, 500.0)
        _, desk = panel(gaze, 1024.0, 768.0)
        distance, s = cursor(hit)
        E = c["H"] @ c["C"]
        out.append('{"%s",\n %d, %d, %d, %d, %d, %d,' % (
            c["name"], c["mode"], c["look"], int(c["focus"]), int(c["demo"]), int(c["recentre"]),
            int(c["cinematic_cockpit"])))
        out.append(" %s,\n %s,\n %s,\n %s," % (mat(c["C"]), mat(E), mat(c["H"]), mat(c["previous"])))
        out.append(" %s, %s,\n %s, {%s, %s}, {%s, %s}, %s, %s}," % (
            mat(A), vec(gaze), vec(hit), f(vr[0]), f(vr[1]), f(desk[0]), f(desk[1]), f(distance), f(s)))
    return "\n".join(out) + "\n"


def main():
    text = table()
    if "--check" in sys.argv[1:]:
        with open(TABLE) as fh:
            if fh.read() != text:
                print("aim_model_cases.inc differs from the model; run aim_model.py")
                return 1
        print("aim_model_cases.inc matches the model (%d cases)" % len(CASES))
        return 0
    with open(TABLE, "w") as fh:
        fh.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
