#!/usr/bin/python3
"""An independent model of the camera views, written from their rules with scipy's Rotation.

It runs every case of CASES (a camera mode entered with the given inputs, then a few frames)
in double precision and writes the expected view position and orientation rows of each frame
as the table camera_model_cases.inc, which camera_test.cpp replays against the camera
controller.

    camera_model.py            rewrite the table beside this script
    camera_model.py --check    fail when the table differs from what the model gives now
"""
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "camera_model_cases.inc")

# Input command indices.
TURN_LEFT, TURN_RIGHT, TURN_UP, TURN_DOWN = 1, 2, 3, 4
ROTATE_CW, ROTATE_CCW, ACCELERATE, DECELERATE = 5, 6, 7, 8
STRAFE_LEFT, STRAFE_RIGHT, STRAFE_UP, STRAFE_DOWN = 17, 18, 19, 20
LOOK_X, LOOK_Y, TURN, PITCH, ROLL, LOOK_PRESS = 36, 37, 40, 41, 42, 46
HEAD_TURN, HEAD_PITCH = 48, 49
PRESSED = 1001


def n(v):
    """The engine's normalisation: below 1e-6 squared length the zero vector."""
    v = np.asarray(v, dtype=float)
    d = v @ v
    return np.zeros(3) if d < 1e-6 else v / np.sqrt(d)


def rot(v, axis, angle):
    return Rotation.from_rotvec(np.asarray(axis, dtype=float) * angle).apply(v)


def rows(q):
    """R(q) as the rows right, up, forward."""
    return Rotation.from_quat(q).as_matrix()


def frame(f, u):
    right = n(np.cross(u, f))
    return np.array([right, n(np.cross(f, right)), f])


def level(m):
    """The head-look reference without an override: level with the horizon."""
    f, u = m[2], m[1]
    if f[0] ** 2 + f[2] ** 2 < 1e-5:
        s = -1.0 if f[1] >= 0 else 1.0
        fwd = n([s * u[0], 0, s * u[2]])
    else:
        fwd = n([f[0], 0, f[2]])
    up = np.array([0.0, 1.0, 0.0])
    return np.array([n(np.cross(up, fwd)), up, fwd])


def map_to_sphere(x, y):
    d = x * x + y * y
    if d > 0.9025:
        k = 0.95 / np.sqrt(d)
        return np.array([x * k, y * k, 0.0])
    return np.array([x, y, np.sqrt(0.9025 - d)])


class Model:
    def __init__(self, case):
        self.c = case
        self.cmd = {}
        self.base = np.eye(3)
        self.look = np.zeros(3)
        self.attached = np.eye(3)
        self.fixed = np.eye(3)
        self.free = Rotation.identity()
        self.offset = np.zeros(3)
        self.velocity = np.zeros(3)
        self.chase_up = np.zeros(3)
        self.last_press = 0
        self.steer = np.zeros(2)
        self.pos = np.array(case["start_pos"], dtype=float)
        self.orient = rows(case["start_quat"])
        self.ship_pos = np.array(case["ship_pos"], dtype=float)
        self.ship_m = rows(case["ship_quat"])
        self.ship_vel = np.array(case["ship_vel"], dtype=float)
        self.radius = case["radius"]

    def v(self, index):
        return self.cmd.get(index, 0)

    def head_look(self):
        return self.c["fixed_world"]

    # ---- entry steps ----
    def enter(self):
        self.cmd = dict(self.c["entry"])
        mode = self.c["mode"]
        if mode == 1:
            self.base = self.ship_m.copy()
            self.attached = self.ship_m.copy()
            self.fixed = level(self.base) if self.head_look() else self.base.copy()
            self.look = self.base[2].copy()
        elif mode in (2, 3, 4):
            d = 2 * self.radius
            self.base = self.ship_m.copy()
            U, F = self.base[1], self.base[2]
            self.offset = U * d / 3 - F * d
            self.velocity = np.zeros(3)
            self.look = F.copy()
            self.chase_up = U.copy()
        elif mode == 5:
            self.free = Rotation.from_matrix(self.orient)
        elif mode == 6:
            self.base = self.ship_m.copy()
            self.look = np.zeros(3)
            self.last_press = self.v(LOOK_PRESS)

    # ---- shared steps ----
    def mouse_look_steer(self, dt):
        t = rot(self.look, self.base[1], self.v(LOOK_X) / 4000)
        self.look = n(rot(t, self.base[0], self.v(LOOK_Y) / 4000))
        f = self.look
        r = n(np.cross(self.base[1], f))
        u = np.cross(f, r)
        roll = self.v(ROTATE_CCW) - self.v(ROTATE_CW) + self.v(ROLL)
        u = n(rot(u, f, -(roll / 750 * dt)))
        r = n(np.cross(u, f))
        self.base = np.array([r, u, f])

    def grow_steering(self):
        self.steer += [self.v(LOOK_X) / 500, self.v(LOOK_Y) / 500]

    def follow(self, dt):
        if not self.c["mouse_look"]:
            self.grow_steering()
            self.look = self.ship_m[2].copy()
            self.base = self.ship_m.copy()
        else:
            self.mouse_look_steer(dt)

    # ---- the views ----
    def frame_step(self, dt):
        mode = self.c["mode"]
        getattr(self, "mode%d" % mode)(dt)

    def mode1(self, dt):
        if not self.c["mouse_look"]:
            self.grow_steering()
            self.attached = self.ship_m.copy()
            if self.head_look():
                self.base = self.fixed.copy()
                self.look = self.fixed[2].copy()
            else:
                self.look = self.ship_m[2].copy()
                self.base = self.attached.copy()
        else:
            self.mouse_look_steer(dt)
        self.pos = self.ship_pos.copy()
        self.orient = self.base.copy()

    def chase(self, dt, aim):
        P, U, F = self.ship_pos, self.ship_m[1], self.ship_m[2]
        self.follow(dt)
        self.offset = self.offset + self.velocity * dt
        d = 2 * self.radius
        self.velocity = (U * d / 3 - F * d - self.ship_vel * 0.02 * (0.1 * d) - self.offset) * 2.5
        look = (np.zeros(3) - self.offset) if aim else (U * d / 3 - self.offset)
        self.orient = frame(n(look), U)
        self.pos = P + self.offset

    def mode2(self, dt):
        self.chase(dt, True)

    def mode3(self, dt):
        self.chase(dt, False)

    def mode4(self, dt):
        P = self.ship_pos
        self.follow(dt)
        v = n(self.offset - P) * 40
        self.offset = rot(v, self.chase_up, dt) + P
        self.orient = frame(n(P - self.offset), self.chase_up)
        self.chase_up = self.orient[1].copy()
        self.pos = self.offset.copy()

    def mode5(self, dt):
        if self.c["mouse_look"]:
            a, b = -self.v(LOOK_X) / 200, -self.v(LOOK_Y) / 200
            s = (self.v(ACCELERATE) - self.v(DECELERATE)) / 2000
        else:
            a = (self.v(TURN_LEFT) - self.v(TURN_RIGHT)) * 0.0005
            b = (self.v(TURN_UP) - self.v(TURN_DOWN)) * 0.0005
            s = (self.v(ACCELERATE) - self.v(DECELERATE)) * 0.0005
        p0, p1 = map_to_sphere(0, 0), map_to_sphere(0.02 * a, -0.02 * b)
        c = np.cross(p0, p1)
        q = Rotation.identity() if np.linalg.norm(c) < 1e-5 else Rotation.from_quat([*c, p0 @ p1])
        self.free = q * self.free
        m = self.free.as_matrix()
        h = (self.v(STRAFE_RIGHT) - self.v(STRAFE_LEFT)) / 2000
        vv = (self.v(STRAFE_UP) - self.v(STRAFE_DOWN)) / 2000
        self.pos = self.pos + m[0] * h + m[1] * vv + m[2] * s
        self.orient = m

    def seat_direction(self, M):
        d = n(rot(rot([0, 0, 1], [0, 1, 0], 1.3 * self.look[0]), [1, 0, 0], 1.3 * self.look[1]))
        return d[0] * M[0] + d[1] * M[1] + d[2] * M[2]

    def clamp_disc(self):
        self.look[2] = 0
        r2 = self.look[0] ** 2 + self.look[1] ** 2
        if r2 > 1:
            self.look[:2] /= np.sqrt(r2)

    def mode6(self, dt):
        M = self.ship_m  # the seat at the target's centre with its orientation
        eye = self.ship_pos + M[2] * 1.5
        vr, demo, ml = self.c["vr"], self.c["demo"], self.c["mouse_look"]
        if (not ml and not vr) or demo:
            if not (vr and demo):
                k = -500 / dt
                self.look[0] += (self.v(TURN_LEFT) - self.v(TURN_RIGHT) + self.v(TURN) + self.v(HEAD_TURN)) / k
                self.look[1] += (self.v(TURN_UP) - self.v(TURN_DOWN) + self.v(PITCH) + self.v(HEAD_PITCH)) / k
                press = self.v(LOOK_PRESS)
                if press == 0 and self.last_press != 0:
                    self.look[0] = self.look[1] = 0
                self.last_press = press
                self.look[0] += self.v(LOOK_X) * 0.00025
                self.look[1] += self.v(LOOK_Y) * 0.00025
            self.clamp_disc()
            self.orient = frame(self.seat_direction(M), M[1])
            self.attached = self.orient.copy()
        elif not ml:
            self.base = M.copy()
            self.attached = M.copy()
            self.look = M[2].copy()
            self.orient = M.copy()
        else:
            k = -500 / dt
            self.look[0] += (self.v(TURN_LEFT) - self.v(TURN_RIGHT) + self.v(TURN)) / k
            self.look[1] += (self.v(TURN_UP) - self.v(TURN_DOWN) + self.v(PITCH)) / k
            self.look[0] += self.v(LOOK_X) / 4000
            self.look[1] += self.v(LOOK_Y) / 4000
            self.clamp_disc()
            f = self.seat_direction(M)
            r = n(np.cross(M[1], f))
            u = np.cross(f, r)
            roll = self.v(ROTATE_CCW) - self.v(ROTATE_CW) + self.v(ROLL)
            u = n(rot(u, f, -(roll / 750 * dt)))
            r = n(np.cross(u, f))
            self.base = np.array([r, u, f])
            self.orient = self.base.copy()
        self.pos = eye

    def run(self):
        self.enter()
        self.cmd = dict(self.c["input"])
        out = []
        for _ in range(self.c["frames"]):
            self.frame_step(self.c["dt"])
            out.append(np.concatenate([self.pos, self.orient.reshape(9)]))
        return out, self.steer.copy()


def q_axis(axis, degrees):
    return list(Rotation.from_rotvec(np.array(axis, dtype=float) / np.linalg.norm(axis) * np.radians(degrees)).as_quat())


TILTED = q_axis([1, 2, -0.5], 40)   # a ship turned about a skew axis
PITCHED = q_axis([1, 0, 0], -89.9)  # nose nearly straight up: the level heading uses the up row


def case(name, mode, **kw):
    c = dict(name=name, mode=mode, mouse_look=0, fixed_world=0, vr=0, demo=0,
             ship_pos=[100, -20, 300], ship_quat=TILTED, ship_vel=[0, 0, 0], radius=10.0,
             start_pos=[0, 0, 0], start_quat=[0, 0, 0, 1], entry=[], input=[], dt=0.05, frames=3)
    c.update(kw)
    return c


CASES = [
    # Cockpit.
    case("cockpit, mouse look off: at the ship, its rows; the look axes steer the ship", 1,
         input=[(LOOK_X, 200), (LOOK_Y, -100)]),
    case("cockpit, mouse look on: the view turns by the look axes and rolls", 1, mouse_look=1,
         input=[(LOOK_X, 300), (LOOK_Y, 120), (ROTATE_CCW, PRESSED), (ROLL, -200)]),
    case("cockpit with head look: level with the horizon along the ship's heading", 1, fixed_world=1),
    case("cockpit with head look, the nose straight up: the heading from the up row", 1, fixed_world=1,
         ship_quat=PITCHED),
    case("cockpit, dt 0: mouse look turns, the roll does not", 1, mouse_look=1, dt=0.0,
         input=[(LOOK_X, -400), (ROTATE_CW, PRESSED)]),
    # Chase.
    case("chase with aim, mouse look off, a moving ship", 2, ship_vel=[5, 0, 40], dt=0.1,
         input=[(LOOK_X, 50)]),
    case("chase, mouse look on", 3, mouse_look=1, ship_vel=[0, 10, -20], dt=0.1,
         input=[(LOOK_X, 250), (LOOK_Y, -90)]),
    case("chase, dt 0: the offset stays, the spring velocity is recomputed", 3, ship_vel=[0, 0, 60],
         dt=0.0, frames=2),
    case("chase with aim, radius 25, four frames", 2, radius=25.0, ship_vel=[-30, 0, 0], dt=0.033,
         frames=4),
    # Orbit.
    case("orbit at 40 units, one radian per second", 4, dt=0.25),
    case("orbit, dt 0: no turn", 4, dt=0.0, frames=2),
    # Free camera.
    case("free camera, mouse look off: turns, flies and strafes per frame", 5,
         start_pos=[10, 20, 30], start_quat=q_axis([0, 1, 0], 30),
         input=[(TURN_LEFT, PRESSED), (TURN_UP, 500), (ACCELERATE, PRESSED), (STRAFE_RIGHT, PRESSED),
                (STRAFE_DOWN, 400)]),
    case("free camera, mouse look on", 5, mouse_look=1, start_pos=[-5, 0, 2], start_quat=TILTED,
         input=[(LOOK_X, 40), (LOOK_Y, -20), (DECELERATE, PRESSED), (STRAFE_UP, PRESSED)]),
    case("free camera, dt 0 still moves (per frame, not per second)", 5, dt=0.0,
         start_quat=q_axis([1, 0, 0], 20), input=[(ACCELERATE, 800), (TURN_RIGHT, 300)]),
    # Seat view.
    case("seat, mouse look off: the turn axes and the look axes turn the view", 6,
         input=[(TURN_LEFT, PRESSED), (TURN, 300), (HEAD_PITCH, -200), (LOOK_X, 400), (LOOK_Y, 100)]),
    case("seat: the yaw and pitch pair stays in the unit disc", 6, dt=1.0,
         input=[(TURN, 1000), (PITCH, -1000)]),
    case("seat: releasing the look press zeroes the angles", 6, entry=[(LOOK_PRESS, PRESSED)],
         input=[(LOOK_X, 500)], frames=2),
    case("seat, mouse look on: look axes over 4000 and the roll", 6, mouse_look=1,
         input=[(LOOK_X, 800), (LOOK_Y, -300), (TURN_RIGHT, PRESSED), (ROTATE_CCW, PRESSED)]),
    case("seat in VR mode: the seat's own orientation", 6, vr=1, input=[(LOOK_X, 800)]),
    case("seat in VR mode while a demo plays: the angles do not change", 6, vr=1, demo=1,
         input=[(LOOK_X, 800), (TURN, 500)]),
    case("seat, mouse look on while a demo plays: as without mouse look", 6, mouse_look=1, demo=1,
         input=[(LOOK_X, 800), (TURN_LEFT, PRESSED)]),
]


def fmt(x):
    t = "%.9g" % float(x)
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


def pairs(items, size):
    items = list(items) + [(0, 0)] * (size - len(items))
    return "{" + ", ".join("{%d, %d}" % p for p in items) + "}"


def render():
    out = ["// Made by camera_model.py from its cases; do not edit (run the script instead).\n"]
    for c in CASES:
        assert len(c["input"]) <= 6 and len(c["entry"]) <= 2 and c["frames"] <= 4
        frames, steer = Model(c).run()
        exp = ", ".join("{" + ", ".join(fmt(v) for v in f) + "}" for f in frames)
        out.append("{%s,\n %d, %d, %d, %d, %d,\n" % (
            '"' + c["name"] + '"', c["mode"], c["mouse_look"], c["fixed_world"], c["vr"], c["demo"]))
        out.append(" {%s}, {%s}, {%s}, %s,\n" % (
            ", ".join(fmt(v) for v in c["ship_pos"]), ", ".join(fmt(v) for v in c["ship_quat"]),
            ", ".join(fmt(v) for v in c["ship_vel"]), fmt(c["radius"])))
        out.append(" {%s}, {%s},\n" % (", ".join(fmt(v) for v in c["start_pos"]),
                                       ", ".join(fmt(v) for v in c["start_quat"])))
        out.append(" %s, %s,\n" % (pairs(c["entry"], 2), pairs(c["input"], 6)))
        out.append(" %s, %d,\n {%s},\n {%s}},\n" % (fmt(c["dt"]), c["frames"], exp,
                                                  ", ".join(fmt(v) for v in steer)))
    return "".join(out)


def main():
    text = render()
    if "--check" in sys.argv[1:]:
        with open(TABLE) as f:
            if f.read() != text:
                print("camera_model_cases.inc differs from the model: run camera_model.py")
                return 1
        print("the table matches the model (%d cases)" % len(CASES))
        return 0
    with open(TABLE, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
