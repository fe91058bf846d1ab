#!/usr/bin/python3
"""A model of the planet atmosphere's scattering, written from its description and not from
the C++ code: the optical-depth table, its bilinear lookup, the scattered colour of a vertex
and the wavelengths of a hue. It writes atmosphere_vectors.inc, the expected values the C++
test compares against:

    /usr/bin/python3 backgrounds/tests/atmosphere_model.py > backgrounds/tests/atmosphere_vectors.inc
"""
import colorsys
import math

import numpy as np

N = 128


def build_table(inner, outer, rd, md):
    t = np.zeros((N, N, 4))  # row (angle), column (height), channel
    scale = 1.0 / (outer - inner)
    for i in range(N):
        c = 1.0 - 2.0 * i / N
        s = math.sin(math.acos(c))
        ray = np.array([0.0, c, s])
        for k in range(N):
            h = 1e-6 + inner + k * (outer - inner) / N
            cam = np.array([0.0, h, 0.0])
            b = 2 * h * c
            det = b * b - 4 * (h * h - inner * inner)
            lit = det < 0 or ((-b - math.sqrt(det)) / 2 <= 0 and (-b + math.sqrt(det)) / 2 <= 0)
            if lit:
                t[i, k, 0] = math.exp(-(h - inner) * scale / rd)
                t[i, k, 2] = math.exp(-(h - inner) * scale / md)
            else:
                t[i, k, 0] = 0.75 * t[i - 1, k, 0]
                t[i, k, 2] = 0.75 * t[i - 1, k, 2]
            f = (-b + math.sqrt(b * b - 4 * (h * h - outer * outer))) / 2
            step = f / 10
            pts = cam[None, :] + ray[None, :] * (step * (np.arange(10) + 0.5))[:, None]
            hs = np.maximum((np.linalg.norm(pts, axis=1) - inner) * scale, 0.0)
            t[i, k, 1] = np.sum(np.exp(-hs / rd)) * step * scale
            t[i, k, 3] = np.sum(np.exp(-hs / md)) * step * scale
    return t


def lookup(t, x, y):
    def split(v):
        f = 127.0 * v
        i = min(max(int(f), 0), 126)
        return i, f - i
    ix, tx = split(x)
    iy, ty = split(y)
    return (t[iy, ix] * (1 - tx) * (1 - ty) + t[iy, ix + 1] * tx * (1 - ty) +
            t[iy + 1, ix] * (1 - tx) * ty + t[iy + 1, ix + 1] * tx * ty)


class Atmosphere:
    kr = km = 0.0025
    esun = 7.5
    g = -0.75
    samples = 4

    def __init__(self, colour, inner, outer):
        self.inner, self.outer = inner, outer
        self.scale = 1.0 / (outer - inner)
        hue = colorsys.rgb_to_hls(*colour)[0] * 360.0
        theta = (230.0 - hue) * math.pi / 180.0
        self.wavelength = np.array([0.57 + 0.09 * math.cos(theta + k * math.pi / 2) for k in range(3)])
        self.w4 = self.wavelength ** 4
        self.kr4pi = self.kr * 4 * math.pi
        self.km4pi = self.km * 4 * math.pi

    def scatter(self, t, position, light_dir, v):
        cam = -np.asarray(position, float)
        v = np.asarray(v, float)
        r = v - cam
        far = np.linalg.norm(r)
        if far <= 1e-6:
            return np.zeros(3)
        r = r / far
        ch = np.linalg.norm(cam)
        b = 2 * cam.dot(r)
        det = b * b - 4 * (ch * ch - self.outer ** 2)
        near = (-b - math.sqrt(max(det, 0.0))) / 2
        if near <= 0:
            above = np.linalg.norm(v) <= ch
            d = -r if above else r
            start = lookup(t, (ch - self.inner) * self.scale, 0.5 - d.dot(cam) / ch * 0.5)
            ray_start = cam
        else:
            above = True
            start = np.zeros(4)
            ray_start = cam + near * r
            far -= near
        if far <= 1e-6:
            return np.zeros(3)
        sl = far / self.samples
        scaled = sl * self.scale
        p = ray_start + r * sl / 2
        mie = np.zeros(3)
        ray = np.zeros(3)
        for _ in range(self.samples):
            h = np.linalg.norm(p)
            x = (h - self.inner) * self.scale
            l = lookup(t, x, 0.5 - light_dir.dot(p) / h * 0.5)
            if l[0] >= 1e-6:
                dr, dm = l[0] * scaled, l[2] * scaled
                if above:
                    c = lookup(t, x, 0.5 + r.dot(p) / h * 0.5)
                    depth_r, depth_m = l[1] + (c[1] - start[1]), l[3] + (c[3] - start[3])
                else:
                    c = lookup(t, x, 0.5 - r.dot(p) / h * 0.5)
                    depth_r, depth_m = l[1] + (start[1] - c[1]), l[3] + (start[3] - c[3])
                a = np.exp(-depth_r * self.kr4pi / self.w4 - depth_m * self.km4pi)
                mie += a * dm
                ray += a * dr
            p = p + r * sl
        cos = -r.dot(light_dir)
        rp = 0.75 * (1 + cos * cos)
        g2 = self.g ** 2
        mp = 1.5 * ((1 - g2) / (2 + g2)) * (1 + cos * cos) / (1 + g2 - 2 * self.g * cos) ** 1.5
        return mie * (self.esun * self.km * mp) + ray * (self.kr * self.esun * rp) / self.w4


def main():
    inner, outer = 1000.0, 1200.0
    t = build_table(inner, outer, 0.25, 0.1)
    colour = (0.0, 1.0 / 6.0, 1.0)  # hue 230
    atm = Atmosphere(colour, inner, outer)
    position = np.array([0.0, 0.0, 5000.0])
    light_pos = np.array([10000.0, 5000.0, 0.0])
    light_col = np.array([1.0, 0.95, 0.9])
    to_light = light_pos - position
    light_dir = to_light / np.linalg.norm(to_light)
    print("// Written by atmosphere_model.py; do not edit.")
    print("// Table: inner 1000, outer 1200, depths 0.25 and 0.1; {row, column, c0, c1, c2, c3}.")
    print("struct TableVector { int row, column; double c[4]; };")
    print("const TableVector kTableVectors[] = {")
    for row, col in [(0, 0), (0, 64), (5, 100), (40, 127), (63, 10), (64, 0), (64, 64), (70, 3),
                     (90, 20), (100, 120), (127, 0), (127, 127)]:
        e = t[row, col]
        print("    {%d, %d, {%.17g, %.17g, %.17g, %.17g}}," % (row, col, e[0], e[1], e[2], e[3]))
    print("};")
    print("// Vertex colours: colour (0, 1/6, 1), planet at (0, 0, 5000) from the viewer, light 1 at")
    print("// (10000, 5000, 0) of colour (1, 0.95, 0.9), identity orientation; {vertex, colour}.")
    print("struct ColourVector { double v[3]; double rgb[3]; };")
    print("const ColourVector kColourVectors[] = {")
    for theta, phi in [(0.3, 0.2), (1.2, 2.0), (1.6, 3.5), (2.5, 5.0), (0.9, 4.2), (1.9, 0.7), (3.0, 1.0)]:
        v = inner * np.array([math.sin(phi) * math.sin(theta), math.cos(theta), math.sin(theta) * math.cos(phi)])
        s = atm.scatter(t, position, light_dir, v)
        rgb = np.minimum(1.0, s * light_col)
        rgb = np.where(np.isnan(rgb), 1.0, rgb)
        print("    {{%.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}}," % (v[0], v[1], v[2], rgb[0], rgb[1], rgb[2]))
    print("};")
    print("const double kHue230Wavelength[3] = {%.17g, %.17g, %.17g};" % tuple(atm.wavelength))
    hue50 = Atmosphere(colorsys.hls_to_rgb(50.0 / 360.0, 0.5, 1.0), inner, outer)
    print("const double kHue50Wavelength[3] = {%.17g, %.17g, %.17g};" % tuple(hue50.wavelength))
    print("const double kHue50Colour[3] = {%.17g, %.17g, %.17g};" % colorsys.hls_to_rgb(50.0 / 360.0, 0.5, 1.0))


if __name__ == "__main__":
    main()
