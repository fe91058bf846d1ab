#!/usr/bin/python3
"""Runs modelwriter for the sample's derelict (old model format) and hulk (the chunked format's
older chunks) and reads both back with a reader of our own.

The derelict: the header text, the directory whose offsets point at the object records of
their names, the colour materials, the tracks passed over, indexed triangle lists whose
indices stay below their vertex counts and whose triangles face away from the centre of the
box they belong to.

The hulk: the chunks each object must carry (MAT1, MAT2, GOBJ with INFO, PMSH, HIER and PRI2;
GOB2 with PMH2 and PRIM), the INFO radius against the vertices, the type-1 node naming the
second object, and the progressive description played on the body's index array: each
collapse removes the primitive's last vertex, its triangles are the last ones of the array,
no remaining triangle keeps the removed vertex, the errors do not fall, and splitting every
collapse again gives the array back as it was.

usage: check_oldmodels.py MODELWRITER OUT_FOLDER"""
import math
import os
import struct
import subprocess
import sys

writer, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


def fail(why):
    print("FAIL:", why)
    sys.exit(1)


def cstr(b):
    return b.split(b"\0", 1)[0].decode()


def outward(positions, tris, what):
    """Every triangle faces away from the centre of its group of triangles sharing positions
    (a closed box), or of all corners when the shape is one convex body."""
    for a, b, c in tris:
        pa, pb, pc = positions[a], positions[b], positions[c]
        e1 = [pb[i] - pa[i] for i in range(3)]
        e2 = [pc[i] - pa[i] for i in range(3)]
        n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        yield n, [(pa[i] + pb[i] + pc[i]) / 3 for i in range(3)]


# ---- the derelict ----
hxm = os.path.join(folder, "derelict.hxm")
if subprocess.run([writer, "derelict", hxm]).returncode != 0:
    fail("modelwriter derelict failed")
d = open(hxm, "rb").read()
if cstr(d[:32]) != "HXM Test4":
    fail("header %r" % d[:32])
(count,) = struct.unpack_from("<i", d, 32)
directory = [(cstr(d[36 + 36 * i:68 + 36 * i]), struct.unpack_from("<I", d, 68 + 36 * i)[0]) for i in range(count)]
if [n for n, _ in directory] != ["derelict", "derelict_plate"]:
    fail("directory %r" % directory)
pos = 36 + 36 * count
(mcount,) = struct.unpack_from("<i", d, pos)
pos += 4
materials = []
for i in range(mcount):
    r, g, b, t, ilum = struct.unpack_from("<5f", d, pos)
    materials.append(((r, g, b), t, ilum, cstr(d[pos + 20:pos + 52])))
    pos += 52
if len(materials) != 3 or any(m[1] != 0 or m[3] for m in materials) or materials[2][2] != 1.0:
    fail("materials %r" % materials)
for name, off in directory:
    (kind,) = struct.unpack_from("<i", d, off)
    if kind != 1 or cstr(d[off + 4:off + 36]) != name:
        fail("the directory's offset of %s does not point at its record" % name)
    p = off + 4 + 32 + 32 + 12 + 16 + 12
    while True:
        (ttype,) = struct.unpack_from("<i", d, p)
        p += 4
        if ttype == 0:
            break
        p += 8 + (16 if ttype == 2 else 12 if ttype == 1 else 0)
    prims = 0
    while True:
        f = struct.unpack_from("<8I", d, p)
        p += 32
        if f[1] == 0xFFFFFFFF:
            break
        mat, typeword, items, nidx = f[0], f[1], f[2], f[3]
        if mat >= mcount or typeword & 0xFF != 6 or f[4:] != (1, 1, 1, 1) or nidx % 3:
            fail("%s: primitive record %r" % (name, f))
        positions = [struct.unpack_from("<3f", d, p + 12 * i) for i in range(items)]
        p += 12 * items * 2 + 8 * items
        idx = struct.unpack_from("<%dI" % nidx, d, p)
        p += 4 * nidx
        if max(idx) >= items:
            fail("%s: an index past the vertices" % name)
        tris = [idx[i:i + 3] for i in range(0, nidx, 3)]
        # Each box of 24 corners (6 faces of 4) round its own centre.
        for box in range(0, len(tris), 12):
            corners = [positions[v] for t in tris[box:box + 12] for v in t]
            centre = [sum(c[i] for c in corners) / len(corners) for i in range(3)]
            for n, g in outward(positions, tris[box:box + 12], name):
                if sum(n[i] * (g[i] - centre[i]) for i in range(3)) <= 0:
                    fail("%s: a triangle faces inwards" % name)
        prims += 1
    if prims == 0:
        fail("%s has no primitives" % name)

# ---- the hulk ----
dfs = os.path.join(folder, "hulk.dfs")
if subprocess.run([writer, "hulk", dfs]).returncode != 0:
    fail("modelwriter hulk failed")
h = open(dfs, "rb").read()
if h[:4] != b"FORM" or h[8:12] != b"HXM1" or struct.unpack_from("<I", h, 4)[0] != len(h) - 8:
    fail("form header")


def chunks(data, start, end):
    out = []
    while start < end:
        cid = data[start:start + 4].decode()
        (size,) = struct.unpack_from("<I", data, start + 4)
        out.append((cid, start + 8, size))
        start += 8 + size
    if start != end:
        fail("chunks overrun their parent")
    return out


def padded(data, p):
    n = data.index(b"\0", p) - p + 1
    return data[p:p + n - 1].decode(), p + n + (n & 1)


top = chunks(h, 12, len(h))
if [c[0] for c in top] != ["MAT1", "MAT2", "GOBJ", "GOB2"]:
    fail("top chunks %r" % [c[0] for c in top])
objects = {}
for cid, p, size in top[2:]:
    if cid == "GOBJ":
        name, q = cstr(h[p:p + 32]), p + 32
    else:
        name, q = padded(h, p)
    objects[name] = (cid, chunks(h, q, p + size))
if set(objects) != {"hulk", "hulk_mast"}:
    fail("objects %r" % list(objects))
body = objects["hulk"][1]
if [c[0] for c in body] != ["INFO", "PMSH", "HIER", "PRI2"]:
    fail("hulk's sub-chunks %r" % [c[0] for c in body])
if [c[0] for c in objects["hulk_mast"][1]] != ["INFO", "PMH2", "PRIM"]:
    fail("hulk_mast's sub-chunks %r" % [c[0] for c in objects["hulk_mast"][1]])
_, p, _ = body[2]
if cstr(h[p:p + 32]) != "hulk_mast" or struct.unpack_from("<I", h, p + 32 + 28)[0] != 1:
    fail("the hulk's node does not attach hulk_mast")
# The body's primitive: shared corners, no texture coordinates, 32-byte material name.
_, p, size = body[3]
hasmat, typeword, items, nidx, hp, hn, tm, hi = struct.unpack_from("<8I", h, p)
if (hasmat, typeword & 0xFF, hp, hn, tm, hi) != (1, 6, 1, 1, 0, 1):
    fail("the hulk's primitive fields")
q = p + 32
positions = [struct.unpack_from("<3f", h, q + 12 * i) for i in range(items)]
q += 24 * items
indices = list(struct.unpack_from("<%dI" % nidx, h, q))
q += 4 * nidx
if cstr(h[q:q + 32]) != "hulk" or q + 32 != p + size:
    fail("the hulk's primitive's material name or size")
radius, sq = struct.unpack_from("<2f", h, body[0][1])
far = max(math.sqrt(sum(c * c for c in v)) for v in positions)
if not (far <= radius + 1e-4 and abs(sq - radius * radius) < 1e-2):
    fail("INFO radius %.3f against the body's %.3f" % (radius, far))
for n, g in outward(positions, [indices[i:i + 3] for i in range(0, nidx, 3)], "hulk"):
    if sum(n[i] * g[i] for i in range(3)) <= 0:
        fail("a triangle of the hulk faces inwards")
# The description.
_, p, size = body[1]
(nmat,) = struct.unpack_from("<I", h, p)
if nmat != 1 or cstr(h[p + 4:p + 36]) != "hulk":
    fail("the description's materials")
records = []
for cid, q, s in chunks(h, p + 36, p + size):
    if cid != "ECOL":
        fail("a sub-chunk %s in the description" % cid)
    k, err = struct.unpack_from("<If", h, q)
    subs = chunks(h, q + 8, q + s)
    if len(subs) != k or any(c[0] != "TRIC" for c in subs):
        fail("the collapse's changes")
    changes = []
    for _, t, ts in subs:
        prim, vertex, ntri = struct.unpack_from("<Iii", h, t)
        tris = [struct.unpack_from("<4i", h, t + 12 + 16 * i) for i in range(ntri)]
        (nmove,) = struct.unpack_from("<i", h, t + 12 + 16 * ntri)
        moves = [struct.unpack_from("<2i", h, t + 16 + 16 * ntri + 8 * i) for i in range(nmove)]
        if 16 + 16 * ntri + 8 * nmove != ts or prim != 0:
            fail("a change's size or primitive")
        changes.append((vertex, tris, moves))
    records.append((err, changes))
if len(records) != 2 or records[0][0] > records[1][0]:
    fail("the collapses' errors %r" % [r[0] for r in records])
full = list(indices)
numitems, numindices = items, nidx
for err, changes in records:
    for vertex, tris, moves in changes:
        if vertex != numitems - 1:
            fail("a collapse removes %d, not the last vertex %d" % (vertex, numitems - 1))
        numitems -= 1
        for at, v in moves:
            if not 0 <= at < numindices or indices[at] != vertex:
                fail("a moved index %d does not hold the removed vertex" % at)
            indices[at] = v
        ends = sorted(t[0] for t in tris)
        if ends != list(range(numindices - 3 * len(tris), numindices, 3)):
            fail("the removed triangles are not the last ones: %r" % ends)
        for at, a, b, c in tris:
            if indices[at:at + 3] != [a, b, c] or vertex not in (a, b, c):
                fail("a removed triangle at %d is not the array's" % at)
        numindices -= 3 * len(tris)
        if vertex in indices[:numindices]:
            fail("the removed vertex %d stays in a triangle" % vertex)
        if max(indices[:numindices]) >= numitems:
            fail("an index past the vertices left")
for err, changes in reversed(records):
    for vertex, tris, moves in changes:
        numitems += 1
        for at, a, b, c in tris:
            numindices += 3
            indices[at:at + 3] = [a, b, c]
        for at, v in moves:
            indices[at] = vertex
if (numitems, numindices, indices) != (items, nidx, full):
    fail("splitting the collapses does not give the array back")
print("PASS")
