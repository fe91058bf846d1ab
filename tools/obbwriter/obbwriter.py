#!/usr/bin/python3
"""obbwriter: writes the collision meshes (.obb) of the sample content.

    obbwriter.py box OUT.obb          a 2 x 2 x 2 cube about the origin
    obbwriter.py tetra OUT.obb        a tetrahedron
    obbwriter.py model IN.dfs OUT.obb the triangles of a chunked model file ("FORM"/"HXM1"),
                                      without its open pieces when it has closed ones

A file is: version 1, the vertex, face and node counts (u32), the vertices (3 f32), the faces
(3 u16), the nodes (centre, three axes scaled by their half-extents, a_index and b_index as
u16; a_index 0xFFFF marks a leaf whose b_index is its face), then the radius, the volume (-1
for an open mesh), the centre of mass, the moments (x², y², z²) and the products (xy, yz, zx)
of the solid at unit density, all little-endian. The tree is built top down, one triangle per
leaf, each node's children after it; a box's axes come from the covariance of its triangles'
corners.
"""
import struct
import sys

import numpy as np

LEAF = 0xFFFF


def box_mesh(h=1.0):
    v = [(x, y, z) for z in (-h, h) for y in (-h, h) for x in (-h, h)]
    # Outward, counter-clockwise seen from outside.
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    tris = []
    for a, b, c, d in quads:
        tris += [(a, b, c), (a, c, d)]
    return v, tris


def tetra_mesh():
    v = [(0.0, 0.0, 0.0), (2.0, 0.0, 0.0), (0.0, 2.0, 0.0), (0.0, 0.0, 2.0)]
    tris = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]
    return v, tris


def read_model(path):
    """The positions and triangles of every indexed triangle list (PRI3) of a model file."""
    data = open(path, "rb").read()
    if data[:4] != b"FORM" or data[8:12] != b"HXM1":
        raise SystemExit("obbwriter: %s is not a FORM/HXM1 model file" % path)
    verts, tris = [], []

    def skip_name(buf, pos):
        end = buf.index(b"\0", pos) + 1
        return end + ((end - pos) & 1)

    def chunks(buf, pos, end):
        while pos + 8 <= end:
            cid, size = buf[pos:pos + 4], struct.unpack_from("<I", buf, pos + 4)[0]
            yield cid, pos + 8, pos + 8 + size
            pos += 8 + size

    def primitive(buf, pos):
        _mat, kind, nv, ni, has_pos, has_norm, tex, has_idx = struct.unpack_from("<8I", buf, pos)
        if kind != 6 or not has_pos or not has_idx:
            return
        pos += 32
        p = struct.unpack_from("<%df" % (3 * nv), buf, pos)
        pos += 12 * nv
        if has_norm:
            pos += 12 * nv
        if tex == 1:
            pos += 8 * nv
        idx = struct.unpack_from("<%dI" % ni, buf, pos)
        base = len(verts)
        verts.extend(tuple(p[3 * i:3 * i + 3]) for i in range(nv))
        tris.extend((base + idx[i], base + idx[i + 1], base + idx[i + 2]) for i in range(0, ni - 2, 3))

    for cid, start, end in chunks(data, 12, len(data)):
        if cid != b"GOB2":
            continue
        for sub, s, e in chunks(data, skip_name(data, start), end):
            if sub == b"PRI3":
                primitive(data, s)
    if not tris:
        raise SystemExit("obbwriter: no triangles in %s" % path)
    return verts, tris


def weld(verts, tris):
    """One vertex per position (the model's seams repeat positions); triangles without area
    of repeated corners dropped."""
    key = {}
    out_v, remap = [], []
    for p in verts:
        k = tuple(round(c, 5) for c in p)
        if k not in key:
            key[k] = len(out_v)
            out_v.append(p)
        remap.append(key[k])
    out_t = []
    for a, b, c in tris:
        t = (remap[a], remap[b], remap[c])
        if len(set(t)) == 3:
            out_t.append(t)
    return out_v, out_t


def pieces(verts, tris):
    """The mesh's pieces (triangles joined by shared corners), as lists of triangle indices."""
    parent = list(range(len(verts)))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for a, b, c in tris:
        parent[find(b)] = find(a)
        parent[find(c)] = find(a)
    out = {}
    for n, t in enumerate(tris):
        out.setdefault(find(t[0]), []).append(n)
    return list(out.values())


def orient_outwards(verts, tris):
    """Each closed piece of the mesh wound so that its normals point out of its solid: a piece
    that encloses a negative volume is turned round."""
    out = list(tris)
    for members in pieces(verts, tris):
        piece = [tris[n] for n in members]
        if not closed(piece):
            continue
        vol = sum(np.dot(np.array(verts[a], dtype=float), np.cross(verts[b], verts[c])) for a, b, c in piece)
        if vol < 0:
            for n in members:
                a, b, c = tris[n]
                out[n] = (a, c, b)
    return out


def solid_pieces(verts, tris):
    """The triangles of the mesh's closed pieces: a model's open pieces (a flat decal such as
    the sample ship's engine disc) bound no solid and are left out of its collision mesh. A
    mesh with no closed piece is kept whole (and has no mass properties)."""
    kept = [n for members in pieces(verts, tris) if closed([tris[m] for m in members]) for n in members]
    return [tris[n] for n in sorted(kept)] if kept else list(tris)


def closed(tris):
    edges = {}
    for t in tris:
        for i in range(3):
            e = (t[i], t[(i + 1) % 3])
            edges[e] = edges.get(e, 0) + 1
    return all(edges.get((b, a), 0) == n for (a, b), n in edges.items())


def mass_properties(verts, tris):
    """Volume, centre of mass, moments and products of the solid bounded by the triangles
    (tetrahedra from the origin, divergence theorem); None for an open mesh."""
    if not closed(tris):
        return None
    vol = 0.0
    first = np.zeros(3)
    mom = np.zeros(3)
    prod = np.zeros(3)
    pairs = [(0, 1), (1, 2), (2, 0)]
    for t in tris:
        a, b, c = (np.array(verts[i], dtype=float) for i in t)
        v = np.dot(a, np.cross(b, c)) / 6.0
        vol += v
        first += v * (a + b + c) / 4.0
        for k in range(3):
            mom[k] += v / 10.0 * (a[k] ** 2 + b[k] ** 2 + c[k] ** 2 + a[k] * b[k] + a[k] * c[k] + b[k] * c[k])
        for n, (i, j) in enumerate(pairs):
            prod[n] += v / 20.0 * (2 * a[i] * a[j] + 2 * b[i] * b[j] + 2 * c[i] * c[j] + a[i] * b[j] + a[j] * b[i]
                                   + a[i] * c[j] + a[j] * c[i] + b[i] * c[j] + b[j] * c[i])
    if vol <= 0:
        return None
    return vol, first / vol, mom, prod


def box_of(verts, tris, faces):
    pts = np.array([verts[i] for f in faces for i in tris[f]], dtype=float)
    mean = pts.mean(axis=0)
    cov = np.cov((pts - mean).T, bias=True)
    w, vecs = np.linalg.eigh(cov)
    axes = [vecs[:, k] for k in np.argsort(-w)]  # the flattest direction last
    # A right-handed frame, so that a flat third axis is rebuilt as axis 0 × axis 1.
    axes[2] = np.cross(axes[0], axes[1])
    proj = [pts @ a for a in axes]
    lo = np.array([p.min() for p in proj])
    hi = np.array([p.max() for p in proj])
    centre = sum(((lo[k] + hi[k]) / 2) * axes[k] for k in range(3))
    half = (hi - lo) / 2
    return centre, [axes[k] * half[k] for k in range(3)], axes


def build_tree(verts, tris):
    nodes = []  # (centre, scaled axes, a_index, b_index)

    def build(faces):
        index = len(nodes)
        nodes.append(None)
        centre, scaled, axes = box_of(verts, tris, faces)
        if len(faces) == 1:
            nodes[index] = (centre, scaled, LEAF, faces[0])
            return index
        # Split at the median of the triangle centres along the longest box axis.
        longest = max(range(3), key=lambda k: np.linalg.norm(scaled[k]))
        key = lambda f: float(np.dot(np.mean([verts[i] for i in tris[f]], axis=0), axes[longest]))
        order = sorted(faces, key=key)
        half = len(order) // 2
        a = build(order[:half])
        b = build(order[half:])
        nodes[index] = (centre, scaled, a, b)
        return index

    build(list(range(len(tris))))
    return nodes


def write_obb(path, verts, tris):
    if len(verts) >= LEAF or len(tris) >= LEAF or 2 * len(tris) >= LEAF:
        raise SystemExit("obbwriter: too many vertices or triangles for 16-bit indices")
    nodes = build_tree(verts, tris)
    out = bytearray(struct.pack("<4I", 1, len(verts), len(tris), len(nodes)))
    for p in verts:
        out += struct.pack("<3f", *p)
    for t in tris:
        out += struct.pack("<3H", *t)
    for centre, scaled, a, b in nodes:
        out += struct.pack("<3f", *centre)
        for ax in scaled:
            out += struct.pack("<3f", *ax)
        out += struct.pack("<2H", a, b)
    radius = max(float(np.linalg.norm(p)) for p in verts)
    mp = mass_properties(verts, tris)
    if mp is None:
        out += struct.pack("<2f9f", radius, -1.0, *([0.0] * 9))
    else:
        vol, com, mom, prod = mp
        out += struct.pack("<2f", radius, vol)
        out += struct.pack("<3f", *com) + struct.pack("<3f", *mom) + struct.pack("<3f", *prod)
    with open(path, "wb") as f:
        f.write(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "box":
        v, t = box_mesh()
    elif len(argv) == 3 and argv[1] == "tetra":
        v, t = tetra_mesh()
    elif len(argv) == 4 and argv[1] == "model":
        v, t = weld(*read_model(argv[2]))
        t = solid_pieces(v, orient_outwards(v, t))
    else:
        sys.stderr.write("usage: obbwriter.py box|tetra OUT.obb | obbwriter.py model IN.dfs OUT.obb\n")
        return 2
    write_obb(argv[-1], v, t)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
