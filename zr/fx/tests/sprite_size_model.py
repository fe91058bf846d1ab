#!/usr/bin/python3
"""An independent model of the sprite size curve, written from its description with numpy:
prints the table of sizes that fxpgroups_test.cpp compares with (kModelSizes there), then
the sizes of the envelope case (kEnvelopeSizes: linear keys 1 at 0 s, 4 at 1 s, 2 at 3 s,
particle scale 2).

usage: sprite_size_model.py
"""
import numpy as np

SIZES = (2.0, 6.0, 1.0)  # initial, peak, final
SCALE = 1.5  # the particle's scale (emitter scale x group scale)
AGES = np.array([0.0, 0.2, 0.5, 1.0, 2.0, 2.4], dtype=np.float64)
CASES = [  # (scale type, peak time, final time)
    (0, 0.5, 2.5), (1, 0.5, 2.5), (2, 0.5, 2.5), (3, 0.5, 2.5), (4, 0.5, 2.5), (5, 0.5, 2.5),
    (7, 0.5, 2.5), (2, 0.0, 2.5), (3, 0.0, 2.5), (0, 1.0, 1.0),
]


def sizes(kind, peak, final):
    si, sp, sf = SIZES
    k = np.log(0.1) / (0.3 * final)
    before = AGES < peak
    f = np.where(peak > 0, AGES / (peak if peak > 0 else 1.0), 1.0)
    f = {2: np.sqrt(f), 1: f * f}.get(kind, f)
    early = ((1 - f) * si + f * sp) * SCALE
    if kind in (3, 4, 5):
        g = 1 - np.exp({3: k, 4: 2 * k, 5: 0.2 * k}[kind] * AGES)
    else:
        g = (AGES - peak) / (final - peak) if final != peak else np.ones_like(AGES)
        g = {2: np.sqrt(np.clip(g, 0, None)), 1: g * g}.get(kind, g)
    late = np.maximum(0.0, ((1 - g) * sp + g * sf) * SCALE)
    return np.where(before, early, late)


for case in CASES:
    row = ", ".join("%.6ff" % v for v in sizes(*case))
    print("    {%d, %.1ff, %.1ff, {%s}}," % (case + (row,)))

# An envelope replaces the curve: channel 0 at the age, times the particle's scale.
envelope = np.interp(AGES, [0.0, 1.0, 3.0], [1.0, 4.0, 2.0]) * 2.0
print("    {%s}" % ", ".join("%.6ff" % v for v in envelope))
