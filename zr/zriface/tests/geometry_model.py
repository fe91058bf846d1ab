#!/usr/bin/python3
"""Expected geometry of nine-slice frames and clipped 2D lines, worked out independently.

Nine-slice: the texture's 4 x 4 grid (u columns uL cuL cuR uR, v rows vT cvT cvB vB) is laid on
the screen grid through the orientation's index map; the corner bands keep their size in
pixels and the middle band takes what is left; clipping clamps grid lines and interpolates
the texture coordinate within the band that holds the clip edge.
Lines: Liang-Barsky clipping against [left, right - 1] x [top, bottom - 1] with v = 10 x length
at the start and 0 at the end.

Prints one line per case:
  nine  CLIP(4) UV(4) CUV(4) ORIENT X Y W H IW IH BUILT [x y u v] * 16
  line  CLIP(4) X Y W H TEXTURED HALFWIDTH LENGTH HIDDEN VSTART VEND [x y] * n
"""
import math

# Screen grid (column c, row r) -> texture grid (i along u, j along v).
MAPS = {
    0: lambda c, r: (c, r),
    1: lambda c, r: (3 - c, r),
    2: lambda c, r: (r, 3 - c),
    3: lambda c, r: (3 - c, 3 - r),
    4: lambda c, r: (3 - r, c),
}


def nine(clip, uv, cuv, o, x, y, w, h, iw, ih):
    if clip[3] < y or clip[1] > y + h or clip[2] < x or clip[0] > x + w:
        return False, []
    U = [uv[0], cuv[0], cuv[2], uv[2]]
    V = [uv[1], cuv[1], cuv[3], uv[3]]
    m = MAPS[o]

    def tex(c, r):
        i, j = m(c, r)
        return U[i], V[j]

    # Along the columns (r = 0) and down the rows (c = 0): which texture axis changes.
    def span(a, b):
        (ua, va), (ub, vb) = a, b
        return abs(ub - ua) * iw + abs(vb - va) * ih

    left = span(tex(0, 0), tex(1, 0))
    right = span(tex(2, 0), tex(3, 0))
    top = span(tex(0, 0), tex(0, 1))
    bottom = span(tex(0, 2), tex(0, 3))
    mw = max(0.0, w - left - right)
    mh = max(0.0, h - top - bottom)
    xs = [x, x + left, x + left + mw, x + left + mw + right]
    ys = [y, y + top, y + top + mh, y + top + mh + bottom]
    # Band fractions for each clamped grid line: (from line, to line, fraction).
    def clamp(lines, lo, hi):
        out = []
        for k, p in enumerate(lines):
            e = lo if p < lo else hi if p > hi else None
            if e is None:
                out.append((p, k, k, 0.0))
                continue
            for b in range(3):
                if lines[b] <= e <= lines[b + 1]:
                    s = lines[b + 1] - lines[b]
                    out.append((e, b, b + 1, (e - lines[b]) / s if s > 0 else 0.0))
                    break
            else:
                out.append((e, 0 if e < lines[0] else 3, 0 if e < lines[0] else 3, 0.0))
        return out

    cx = clamp(xs, clip[0], clip[2])
    ry = clamp(ys, clip[1], clip[3])
    verts = []
    for r in range(4):
        for c in range(4):
            px, c0, c1, fc = cx[c]
            py, r0, r1, fr = ry[r]
            # Bilinear within the cell of texture grid points (texture varies per axis only).
            def lerp(a, b, f):
                return a + (b - a) * f
            t00 = tex(c0, r0)
            t10 = tex(c1, r0)
            t01 = tex(c0, r1)
            t11 = tex(c1, r1)
            top_ = (lerp(t00[0], t10[0], fc), lerp(t00[1], t10[1], fc))
            bot_ = (lerp(t01[0], t11[0], fc), lerp(t01[1], t11[1], fc))
            u = lerp(top_[0], bot_[0], fr)
            v = lerp(top_[1], bot_[1], fr)
            verts.append((px, py, u, v))
    return True, verts


def line(clip, x, y, w, h, textured, hw, length):
    L, T, R, B = clip[0], clip[1], clip[2] - 1, clip[3] - 1
    if R < L or B < T:
        return True, 10 * length, 0, []
    dx, dy = w, h
    t0, t1 = 0.0, 1.0
    for p, q in ((-dx, x - L), (dx, R - x), (-dy, y - T), (dy, B - y)):
        if p == 0:
            if q < 0:
                return True, 10 * length, 0, []
            continue
        t = q / p
        if p < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
    if t0 > t1:
        return True, 10 * length, 0, []
    ax, ay = x + dx * t0, y + dy * t0
    bx, by = x + dx * t1, y + dy * t1
    va, vb = 10 * length * (1 - t0), 10 * length * (1 - t1)
    ln = math.hypot(bx - ax, by - ay)
    if ln <= 0:
        return True, 10 * length, 0, []
    if textured:
        nx, ny = hw * (by - ay) / ln, hw * -(bx - ax) / ln
        pts = [(ax - nx, ay - ny), (ax + nx, ay + ny), (bx - nx, by - ny), (bx + nx, by + ny)]
    else:
        pts = [(math.floor(ax) + 0.5, math.floor(ay) + 0.5), (math.floor(bx) + 0.5, math.floor(by) + 0.5)]
    return False, va, vb, pts


def fmt(vals):
    return " ".join("%.5f" % v for v in vals)


NINE = []
rect = (10, 20, 100, 80)
uv = (0, 0, 1, 1)
cuv = (0.25, 0.2, 0.6, 0.7)
for o in range(5):
    for clip in ((0, 0, 800, 600), (30, 25, 95, 200), (15, 0, 105, 98), (60, 60, 70, 70)):
        NINE.append((clip, uv, cuv, o) + rect + (64, 32))
NINE.append(((0, 0, 800, 600), (0.5, 0, 1, 0.5), (0.6, 0.1, 0.9, 0.4), 0, 5, 5, 30, 20, 128, 128))  # middle 0
NINE.append(((200, 0, 800, 600), uv, cuv, 0) + rect + (64, 32))  # wholly outside

for clip, uv_, cuv_, o, x, y, w, h, iw, ih in NINE:
    built, verts = nine(clip, uv_, cuv_, o, x, y, w, h, iw, ih)
    flat = [c for v in verts for c in v]
    print("nine", fmt(clip), fmt(uv_), fmt(cuv_), o, fmt((x, y, w, h, iw, ih)), int(built), fmt(flat))

LINES = [
    ((0, 0, 100, 50), -20, -10, 160, 80, 0, 0.004, 1),   # diagonal, cut at both ends
    ((0, 0, 100, 50), -20, -10, 160, 80, 1, 2.0, 0.5),   # textured strip
    ((0, 0, 100, 50), 90, 40, -60, -30, 1, 1.5, 1),      # backwards, ends inside
    ((10, 10, 10, 60), 0, 0, 50, 50, 0, 0.004, 1),       # parent clip 0 wide
    ((0, 0, 100, 50), 10, 60, 50, 20, 0, 0.004, 1),      # wholly below
    ((0, 0, 100, 50), 5, 5, 0, 0, 0, 0.004, 1),          # no length
    ((0, 0, 100, 50), 0, 49, 99, 0, 0, 0.004, 1),        # along the last row
]
for clip, x, y, w, h, tex, hw, length in LINES:
    hidden, va, vb, pts = line(clip, x, y, w, h, tex, hw, length)
    print("line", fmt(clip), fmt((x, y, w, h)), tex, fmt((hw, length)), int(hidden), fmt((va, vb)),
          fmt([c for p in pts for c in p]))


def progress(value, alt, lo_v, hi_v, vertical, trinary, segmented, x, y, w, h, uv, cuv):
    """The parts' clip rectangles and geometry: primitive 0 upper, 1 lower, 2 middle."""
    scale = 1.0 / (hi_v - lo_v)
    f = min(1.0, max(0.0, (value - lo_v) * scale))
    a = min(1.0, max(0.0, (alt - lo_v) * scale))
    lo, hi = (min(f, a), max(f, a)) if trinary else (f, f)
    s = (w if vertical else h) if segmented else 0
    if not vertical:
        clips = [(x + hi * w, y, x + w, y + h), (x, y, x + lo * w, y + h), (x + lo * w, y, x + hi * w, y + h)]
    else:
        clips = [(x, y, x + w, y + h - hi * h), (x, y + h - lo * h, x + w, y + h),
                 (x, y + h - hi * h, x + w, y + h - lo * h)]
    out = []
    for p in range(3 if trinary else 2):
        if s == 0:
            # One quad: the corners of the clipped rectangle with UVs in proportion.
            c = clips[p]
            l, t, r, b = max(c[0], x), max(c[1], y), min(c[2], x + w), min(c[3], y + h)
            def uvat(px, py):
                return (uv[0] + (uv[2] - uv[0]) * (px - x) / w, uv[1] + (uv[3] - uv[1]) * (py - y) / h)
            verts = [(l, t) + uvat(l, t), (r, t) + uvat(r, t), (l, b) + uvat(l, b), (r, b) + uvat(r, b)]
        else:
            _, verts = nine(clips[p], uv, cuv, 0, x, y, w, h, s, s)
        out.append(verts)
    return out


PROGRESS = [
    (5, 0, 0, 10, 0, 0, 0),      # half: lower left half, upper right half
    (-3, 0, 0, 10, 0, 0, 0),     # below the minimum: no lower part
    (14, 0, 0, 10, 0, 0, 0),     # above the maximum: full
    (0.7, 0.3, 0, 1, 0, 1, 0),   # trinary
    (0.3, 0.7, 0, 1, 0, 1, 1),   # trinary, swapped, segmented
    (0.25, 0, 0, 1, 1, 0, 0),    # vertical: from the bottom
    (0.6, 0.2, 0, 1, 1, 1, 1),   # vertical trinary segmented
]
for value, alt, lo_v, hi_v, vertical, trinary, segmented in PROGRESS:
    rect = (40, 60, 200, 24) if not vertical else (40, 60, 24, 200)
    uv = (0, 0, 1, 1)
    cuv = (0.25, 0.25, 0.75, 0.75)
    parts = progress(value, alt, lo_v, hi_v, vertical, trinary, segmented, *rect, uv, cuv)
    print("prog", fmt((value, alt, lo_v, hi_v)), vertical, trinary, segmented, fmt(rect), len(parts),
          " ".join("%d %s" % (len(v), fmt([c for p in v for c in p])) for v in parts))
