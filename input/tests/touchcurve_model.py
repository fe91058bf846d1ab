"""A model of the touch regions' response curves and smoothing, written from their description:
reads cases from the file given first and writes the expected outputs to the file given second.

Input lines:
  curve <curve> <flags> <x> <y>            -> "<x> <y>" after invert, curve and clamp
  smooth <curve> <flags> <dt> <n> x1 y1 .. -> n lines "<x> <y>": the smoothed output per frame
"""
import sys

import numpy as np

INVERT_X, INVERT_Y = 0x10, 0x20


def curve(c, flags, s):
    s = np.array(s, dtype=np.float64)
    if flags & INVERT_X:
        s[0] = -s[0]
    if flags & INVERT_Y:
        s[1] = -s[1]
    length = np.hypot(s[0], s[1])
    kind = c & 0xFF
    if kind == 1:
        s = 0.75 * s ** 3
    elif kind == 2:
        s = s / max(1.0, length) * min(1.0, length)
    elif kind == 3:
        s = s / max(1.0, length) * min(1.0, 0.75 * length ** 3)
    return np.clip(s, -1.0, 1.0)


def main():
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if w[0] == "curve":
                s = curve(int(w[1]), int(w[2]), [float(w[3]), float(w[4])])
                out.append("%.9g %.9g" % (s[0], s[1]))
            elif w[0] == "smooth":
                c, flags, dt, n = int(w[1]), int(w[2]), float(w[3]), int(w[4])
                values = [float(v) for v in w[5:]]
                k = 1.0 - 0.1 ** (dt / (50.0 + dt))
                smoothed = np.zeros(2)
                for i in range(n):
                    s = curve(c, flags, values[2 * i:2 * i + 2])
                    if c & 0xFF00:
                        out.append("%.9g %.9g" % (s[0], s[1]))
                        continue
                    smoothed[np.abs(smoothed) < 1e-10] = 0.0
                    smoothed = smoothed + (s - smoothed) * k
                    out.append("%.9g %.9g" % (smoothed[0], smoothed[1]))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
