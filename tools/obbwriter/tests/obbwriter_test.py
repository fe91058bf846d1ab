#!/usr/bin/python3
"""The collision-mesh writer's files read back field by field."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import obbwriter  # noqa: E402


def read(path):
    d = open(path, "rb").read()
    version, nv, nf, nn = struct.unpack_from("<4I", d, 0)
    pos = 16
    verts = [struct.unpack_from("<3f", d, pos + 12 * i) for i in range(nv)]
    pos += 12 * nv
    faces = [struct.unpack_from("<3H", d, pos + 6 * i) for i in range(nf)]
    pos += 6 * nf
    nodes = []
    for i in range(nn):
        f = struct.unpack_from("<12f2H", d, pos + 52 * i)
        nodes.append((f[0:3], (f[3:6], f[6:9], f[9:12]), f[12], f[13]))
    pos += 52 * nn
    tail = struct.unpack_from("<11f", d, pos)
    return dict(size=len(d), version=version, verts=verts, faces=faces, nodes=nodes, radius=tail[0],
                volume=tail[1], com=tail[2:5], moments=tail[5:8], products=tail[8:11])


class ObbWriterTest(unittest.TestCase):
    def write(self, *args):
        fd, path = tempfile.mkstemp(suffix=".obb")
        os.close(fd)
        self.addCleanup(os.unlink, path)
        self.assertEqual(0, obbwriter.main(["obbwriter.py"] + list(args) + [path]))
        return read(path)

    def check_tree(self, m):
        nv, nf, nn = len(m["verts"]), len(m["faces"]), len(m["nodes"])
        self.assertEqual(60 + 12 * nv + 6 * nf + 52 * nn, m["size"])
        self.assertEqual(1, m["version"])
        for f in m["faces"]:
            self.assertTrue(all(i < nv for i in f))
        seen, leaves, stack = set(), [], [0]
        while stack:
            i = stack.pop()
            self.assertNotIn(i, seen)
            seen.add(i)
            a, b = m["nodes"][i][2], m["nodes"][i][3]
            if a == 0xFFFF:
                leaves.append(b)
            else:
                self.assertGreater(a, i)  # children come after their parent
                self.assertGreater(b, i)
                stack += [a, b]
        self.assertEqual(nn, len(seen))
        self.assertEqual(sorted(leaves), list(range(nf)))  # one triangle per leaf

    def test_cube(self):
        m = self.write("box")
        self.check_tree(m)
        self.assertEqual(12, len(m["faces"]))
        self.assertAlmostEqual(8.0, m["volume"], places=5)
        for k in range(3):
            self.assertAlmostEqual(8.0 / 3.0, m["moments"][k], places=5)
            self.assertAlmostEqual(0.0, m["products"][k], places=5)
            self.assertAlmostEqual(0.0, m["com"][k], places=5)
        self.assertAlmostEqual(3 ** 0.5, m["radius"], places=5)
        # Every leaf box holds its triangle: the corners project within the half-extents.
        for centre, axes, a, b in m["nodes"]:
            if a != 0xFFFF:
                continue
            for i in m["faces"][b]:
                p = m["verts"][i]
                for ax in axes:
                    l2 = sum(x * x for x in ax)
                    if l2 < 1e-12:
                        continue
                    proj = sum((p[k] - centre[k]) * ax[k] for k in range(3))
                    self.assertLessEqual(abs(proj), l2 + 1e-5)

    def test_tetra(self):
        m = self.write("tetra")
        self.check_tree(m)
        self.assertAlmostEqual(8.0 / 6.0, m["volume"], places=5)
        for k in range(3):
            self.assertAlmostEqual(0.5, m["com"][k], places=5)

    def test_open_mesh_has_no_mass_properties(self):
        v, t = obbwriter.box_mesh()
        self.assertIsNone(obbwriter.mass_properties(v, t[:-1]))

    def test_inward_piece_is_turned_round(self):
        v, t = obbwriter.box_mesh()
        inward = [(a, c, b) for a, b, c in t]
        turned = obbwriter.orient_outwards(v, inward)
        self.assertAlmostEqual(8.0, obbwriter.mass_properties(v, turned)[0], places=5)

    def test_open_pieces_beside_a_solid_are_left_out(self):
        v, t = obbwriter.box_mesh()
        n = len(v)
        # A flat square apart from the cube: open, so it bounds no solid.
        v = list(v) + [(3, 0, 0), (4, 0, 0), (4, 1, 0), (3, 1, 0)]
        t = list(t) + [(n, n + 1, n + 2), (n, n + 2, n + 3)]
        kept = obbwriter.solid_pieces(v, t)
        self.assertEqual(sorted(kept), sorted(obbwriter.box_mesh()[1]))
        self.assertAlmostEqual(8.0, obbwriter.mass_properties(v, kept)[0], places=5)
        # With no closed piece the mesh is kept whole.
        self.assertEqual(t[-2:], obbwriter.solid_pieces(v, t[-2:]))


if __name__ == "__main__":
    unittest.main()
