#!/usr/bin/python3
"""Writes frequencies.txt: representative byte counts for the 31 EncodeBuffer code tables.

The counts come from synthetic field values of the kinds each table codes (event and object
types, ids, sizes, timers, chat text, float exponents and mantissas, quantised directions and
rotations), coded byte by byte the way the client's messages code them. The output has the
form of the client's frequency dump, which tools/enctables reads:

    /usr/bin/python3 tools/enctables/make_frequencies.py > tools/enctables/frequencies.txt

The script is deterministic (fixed seed), so the committed tables can be rebuilt exactly.
"""
import math
import random
import struct
import sys

NAMES = ["NONE", "EVENT", "GETYPE", "SNTYPE", "SRTYPE", "ASCII", "TEAM", "UID", "OID", "SECTOR",
         "OTYPE", "SCOPE", "STATESIZE", "GESIZE", "SRSIZE", "SNSIZE", "TIMER", "CHATSCOPE",
         "DIRECTION", "ORIENTATION", "FLOAT1_E", "FLOAT1_M", "POSITION_E", "POSITION_M",
         "VELOCITY_E", "VELOCITY_M", "ANGVELOCITY_E", "ANGVELOCITY_M", "SCORE", "BOUNTY",
         "SHIPFLAGS"]
T = {name: i for i, name in enumerate(NAMES)}

rng = random.Random(20261221)
counts = [[0] * 256 for _ in NAMES]


def sym(tbl, byte):
    counts[tbl][byte & 0xFF] += 1


def put_int(tbl, value, nbytes):
    for i in range(nbytes):
        sym(tbl, (value >> (8 * i)) & 0xFF)


def float_bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def put_float32(tbl, v):
    b = float_bits(v)
    sym(tbl, (b >> 23) & 0xFF)
    sym(tbl + 1, ((b >> 24) & 0x80) | ((b >> 16) & 0x7F))
    sym(tbl + 1, (b >> 8) & 0xFF)
    sym(tbl + 1, b & 0xFF)


def put_floatq(tbl, n, signed, v):
    """The quantised float: returns the transmitted value."""
    b = float_bits(v)
    s, e, m = b >> 31, (b >> 23) & 0xFF, b & 0x7FFFFF
    clear = min(max((24 if signed else 23) - n, 0), 23)
    if clear:
        m += 1 << (clear - 1)
        m &= ~((1 << clear) - 1)
    if m >= 1 << 23:
        e, m = (e + 1) & 0xFF, 0
    sym(tbl, e)
    if signed:
        sym(tbl + 1, (s << 7) | ((m >> 16) & 0x7F))
        if n >= 9:
            sym(tbl + 1, (m >> 8) & 0xFF)
        if n >= 17:
            sym(tbl + 1, m & 0xFF)
    else:
        s = 0
        sym(tbl + 1, (m >> 15) & 0xFF)
        if n >= 9:
            sym(tbl + 1, (m >> 7) & 0xFF)
        if n >= 17:
            sym(tbl + 1, m & 0x7F)
    return struct.unpack('<f', struct.pack('<I', (s << 31) | (e << 23) | m))[0]


def put_unit_vector(tbl, n, x, y, z):
    a, b, c = abs(x), abs(y), abs(z)
    k = (1 << n) / (a + b + c)
    if b > a:
        A, B = 2 * a * k, (a + b) * k
    else:
        A, B = (a + b) * k, 2 * b * k
    for q in (A, B):
        q = min(int(q), (1 << n) - 1)
        sym(tbl, q)


def put_vector(ltbl, dtbl, lbits, dbits, x, y, z):
    length = math.sqrt(x * x + y * y + z * z)
    lq = put_floatq(ltbl, lbits, False, length)
    if lq != 0:
        put_unit_vector(dtbl, dbits, x / length, y / length, z / length)


def put_rotation(tbl, n, x, y, z, w):
    k = ((1 << n) - 1) / (abs(x) + abs(y) + abs(z) + abs(w))
    for c in (x, y, z):
        sym(tbl, int(abs(c) * k))


def put_string(tbl, text):
    for ch in text.encode('latin-1'):
        sym(tbl, ch)
    sym(tbl, 0)


def geometric(p, limit):
    v = 0
    while v < limit and rng.random() > p:
        v += 1
    return v


def pick(weighted):
    total = sum(w for _, w in weighted)
    r = rng.random() * total
    for value, w in weighted:
        r -= w
        if r < 0:
            return value
    return weighted[-1][0]


def random_direction():
    while True:
        x, y, z = (rng.uniform(-1, 1) for _ in range(3))
        d = x * x + y * y + z * z
        if 1e-6 < d <= 1:
            d = math.sqrt(d)
            return x / d, y / d, z / d


def random_rotation(spread):
    """A unit quaternion whose angle is mostly below spread radians."""
    angle = abs(rng.gauss(0, spread)) if rng.random() < 0.7 else rng.uniform(0, math.pi)
    ax, ay, az = random_direction()
    s = math.sin(angle / 2)
    w = math.cos(angle / 2)
    if rng.random() < 0.5:
        return -ax * s, -ay * s, -az * s, -w
    return ax * s, ay * s, az * s, w


WORDS = ("the a to and you i is it of in on for that this ok yes no lol gg hi hello "
         "anyone dock station jump gate sector trade ore fuel credits ship fighter freighter "
         "turret missile mine laser shield hull armour repair wing squad fleet attack defend "
         "help need buy sell price where is going warp nav point pirate bounty kill team "
         "thanks please sorry wait here there now coming left right behind target locked").split()
NAMES_TEXT = ("Valkyrie Nomad Tessa_R Orion-7 Kestrel Darkstar pilot42 Zed Morrow Halcyon "
              "IronWing Ghost Falcon Rook Vega Lyra_M Cobalt Ember Quill").split()


def chat_line():
    n = 1 + geometric(0.18, 25)
    words = [rng.choice(WORDS) for _ in range(n)]
    if rng.random() < 0.3:
        words[0] = words[0].capitalize()
    if rng.random() < 0.15:
        words.insert(rng.randrange(len(words) + 1), rng.choice(NAMES_TEXT))
    if rng.random() < 0.1:
        words.append(str(rng.randrange(10000)))
    line = " ".join(words)
    return line + pick([("", 6), ("!", 1), ("?", 2), (".", 2), ("...", 1), (" :)", 1)])


def main():
    N = 60000
    for _ in range(N):
        # NONE: the general integers of events and item state.
        kind = rng.random()
        if kind < 0.35:
            put_int(T["NONE"], geometric(0.3, 255), pick([(1, 3), (2, 1), (4, 2)]))
        elif kind < 0.55:
            put_int(T["NONE"], rng.randrange(1000), pick([(2, 1), (4, 1)]))
        elif kind < 0.7:
            put_int(T["NONE"], rng.randrange(2), 1)
        elif kind < 0.85:
            put_int(T["NONE"], rng.randrange(1 << 32), 4)
        else:
            put_int(T["NONE"], rng.randrange(1 << 16), 4)

        sym(T["EVENT"], pick([(3, 40), (1, 10), (2, 10), (4, 8), (5, 6), (0, 5), (6, 4), (7, 3),
                              (8, 2), (9, 2), (10, 1), (11, 1), (12, 1)]))
        sym(T["GETYPE"], pick([(0x11, 30), (4, 12), (20, 8), (1, 6), (2, 6), (3, 5), (5, 5),
                               (6, 4), (7, 4), (8, 3), (9, 3), (10, 3), (12, 2), (16, 2), (18, 2),
                               (21, 2), (24, 1), (30, 1), (33, 1), (40, 1)]))
        sym(T["SNTYPE"], pick([(8, 45), (1, 8), (2, 8), (3, 6), (4, 6), (5, 5), (6, 4), (7, 4),
                               (9, 3), (10, 3), (12, 2), (14, 2), (16, 1), (20, 1), (24, 1)]))
        sym(T["SRTYPE"], pick([(3, 45), (48, 12), (1, 8), (2, 6), (4, 5), (5, 4), (6, 4),
                               (8, 3), (10, 3), (12, 2), (16, 2), (20, 1), (32, 1), (40, 1)]))
        sym(T["TEAM"], pick([(0, 60), (1, 12), (2, 12), (3, 4), (4, 4), (5, 2), (6, 2), (7, 1),
                             (8, 1), (0xFF, 2)]))
        put_int(T["UID"], rng.randrange(1, 120000) if rng.random() < 0.9 else 0, 4)
        put_int(T["OID"], rng.randrange(1 << 16), 2)
        if rng.random() < 0.1:
            put_int(T["OID"], rng.randrange(2), 2)
        sym(T["SECTOR"], 0xFF if rng.random() < 0.6 else geometric(0.08, 254))
        otype = pick([(1, 20), (2, 10), (3, 8), (5, 8), (8, 6), (13, 6), (17, 5), (21, 4),
                      (30, 3), (42, 3), (64, 2), (100, 2), (130, 1), (200, 1), (300, 1), (1000, 1)])
        put_int(T["OTYPE"], otype + (0x8000 if rng.random() < 0.02 else 0), 2)
        sym(T["SCOPE"], pick([(0, 60), (1, 15), (2, 10), (3, 6), (4, 4), (5, 2), (8, 1), (16, 1)]))
        put_int(T["STATESIZE"], int(rng.triangular(40, 900, 200)), 2)
        put_int(T["GESIZE"], int(rng.triangular(8, 1500, 80)), 2)
        put_int(T["SRSIZE"], int(rng.triangular(8, 2000, 60)), 2)
        put_int(T["SNSIZE"], int(rng.triangular(8, 1200, 100)), 2)
        if rng.random() < 0.5:
            put_int(T["TIMER"], rng.randrange(1 << 32), 4)
        else:
            put_int(T["TIMER"], geometric(0.02, 5000), 2)
        sym(T["CHATSCOPE"], pick([(3, 50), (0, 10), (1, 10), (2, 10), (4, 8), (5, 4), (6, 2), (7, 1)]))

        # Directions of velocities, damage vectors and aim, 8 bits per component.
        x, y, z = random_direction()
        put_unit_vector(T["DIRECTION"], 8, x, y, z)
        # Orientations: rotations mostly near the identity, coded with 6 to 8 bits.
        put_rotation(T["ORIENTATION"], pick([(8, 3), (7, 1), (6, 1)]), *random_rotation(0.6))

        # Generic floats: masses, damage, ranges, fractions.
        v = pick([(1.0, 6), (0.5, 3), (100.0, 2), (0.0, 4), (None, 30)])
        if v is None:
            v = rng.choice([rng.uniform(0, 1), rng.uniform(1, 16), rng.uniform(10, 5000),
                            -rng.uniform(0, 50)])
        put_float32(T["FLOAT1_E"], v)
        # Positions: full floats within a sector of about +-1.5 million units.
        for _axis in range(3):
            put_float32(T["POSITION_E"], rng.gauss(0, 60000) if rng.random() < 0.8 else rng.uniform(-1.5e6, 1.5e6))
        # Velocities: 8 length bits, speeds mostly 30-300 units per second, many at rest.
        speed = 0.0 if rng.random() < 0.25 else abs(rng.gauss(90, 60))
        dx, dy, dz = random_direction()
        put_vector(T["VELOCITY_E"], T["DIRECTION"], 8, 8, dx * speed, dy * speed, dz * speed)
        # Angular velocities: 5 length bits, mostly below two radians per second.
        rate = 0.0 if rng.random() < 0.3 else abs(rng.gauss(0.6, 0.5))
        dx, dy, dz = random_direction()
        put_vector(T["ANGVELOCITY_E"], T["DIRECTION"], 5, 8, dx * rate, dy * rate, dz * rate)

        put_int(T["SCORE"], geometric(0.002, 100000) if rng.random() < 0.7 else 0, 4)
        put_int(T["BOUNTY"], rng.randrange(0, 50000, 50) if rng.random() < 0.3 else 0, 4)
        sym(T["SHIPFLAGS"], pick([(0x01, 55), (0x00, 10), (0x03, 8), (0x05, 6), (0x09, 5),
                                  (0x11, 4), (0x21, 3), (0x41, 2), (0x81, 2), (0x02, 2), (0x07, 1)]))
    for _ in range(N // 2):
        put_string(T["ASCII"], chat_line())
        if rng.random() < 0.3:
            put_string(T["ASCII"], rng.choice(NAMES_TEXT))

    out = sys.stdout
    for t, name in enumerate(NAMES):
        out.write("frequency table %d (%s):\n" % (t, name))
        c = counts[t]
        for group in range(0, 256, 8):
            if not any(c[group:group + 8]):
                continue
            out.write("".join("%02x:%4d%s" % (group + i, c[group + i], "\n" if i == 7 else "|")
                              for i in range(8)))
        out.write("\n\n")


if __name__ == "__main__":
    main()
