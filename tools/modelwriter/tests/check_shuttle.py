#!/usr/bin/python3
"""Runs modelwriter and reads a sample model back with a reader of our own: the chunks, the
materials, the object's radius against its vertices, the indices, the normals, that every
triangle is wound as its vertex normals point and faces away from the centre of the closed
part it belongs to (the parts found as groups of triangles that share corner positions), and
the hierarchy nodes with their tags.

usage: check_shuttle.py MODELWRITER OUT [shuttle|beacon|Cockpit01|kestrel|drone|station|mine|freighter]"""
import math
import struct
import subprocess
import sys


# The hierarchy nodes each model must carry: name, position, orientation (x, y, z, w), flags
# word and tag.
IDENTITY = (0.0, 0.0, 0.0, 1.0)
NODES = {
    # The sample exhaust started by the node's tag on every object of the model, turned half a
    # circle about y so that its thrust points backwards.
    'shuttle': [('EngineNode', (0.0, 0.0, -6.1), (0.0, 1.0, 0.0, 0.0), 0, 'Type = 4; Effect = SampleExhaust')],
    'beacon': [('FountainNode', (0.0, 6.0, 0.0), (0.70711, 0.0, 0.0, 0.70711), 0, 'Type = 4; Effect = SampleFountain'),
               ('MarkerNode', (0.0, 0.6, 1.2), IDENTITY, 0, 'Type = 9; Effect = SampleFountain')],
    'Cockpit01': [],
    # The sample game's ship: the gun port's node before the nose, the engine's exhaust point
    # behind the nozzle (the engine add-on turns its exhaust itself).
    # The launchers' ports; the beam gun's, the lightning's and the locking beam's ports at the
    # nose, the turret's seat on the back, the scanner's port on top of the nose.
    'kestrel': [('GunNode', (0.0, -0.2, 6.5), IDENTITY, 0, '0'),
                ('EngineNode', (0.0, 0.0, -6.1), IDENTITY, 0, 'Type = 3; Name = SampleExhaust'),
                ('MissileNode', (-2.4, -0.9, 2.0), IDENTITY, 0, '1'),
                ('TorpedoNode', (2.4, -0.9, 2.0), IDENTITY, 0, '1'),
                ('MineNode', (0.0, -1.0, -5.5), IDENTITY, 0, '1'),
                ('NoseBeamNode', (0.0, -0.4, 6.6), IDENTITY, 0, '0'),
                ('NoseArcNode', (0.6, -0.5, 5.0), IDENTITY, 0, '0'),
                ('NoseLockNode', (-0.6, -0.5, 5.0), IDENTITY, 0, '0'),
                ('TurretNode', (0.0, 1.2, -1.0), IDENTITY, 0, '0'),
                ('NoseScanNode', (0.0, 0.5, 5.5), IDENTITY, 0, '0')],
    'drone': [],
    # The mine's light on its top spike.
    'mine': [('LightNode', (0.0, 1.8, 0.0), IDENTITY, 0, 'Type = 4; Effect = SampleMineLight')],
    # The freighter's turret seat on its roof.
    'freighter': [('TurretNode', (0.0, 16.0, 0.0), IDENTITY, 0, '0')],
    'station': [],
}
# Per model, per triangle list: its material's name, its sub-chunks with the diffuse map or
# the illumination level, and the range of its triangle count.
LISTS = {
    'shuttle': [('shuttle', {'COLR', 'SPEC', 'DIFF'}, b'shuttle.png', None, (200, 800)),
                ('shuttle_glow', {'COLR', 'SPEC', 'ILUM'}, None, 1.0, (20, 40))],
    'beacon': [('beacon', {'COLR', 'SPEC', 'DIFF'}, b'beacon.png', None, (24, 24))],
    # Twelve struts of twelve triangles.
    'Cockpit01': [('cockpit_frame', {'COLR', 'SPEC'}, None, None, (144, 144))],
    'kestrel': [('shuttle', {'COLR', 'SPEC', 'DIFF'}, b'shuttle.png', None, (200, 800)),
                ('shuttle_glow', {'COLR', 'SPEC', 'ILUM'}, None, 1.0, (20, 40))],
    # Six boxes of the body, three lights.
    'drone': [('drone', {'COLR', 'SPEC'}, None, None, (72, 72)),
              ('drone_glow', {'COLR', 'SPEC', 'ILUM'}, None, 1.0, (36, 36))],
    # The hub and six spikes.
    'mine': [('mine', {'COLR', 'SPEC'}, None, None, (84, 84))],
    # Thirteen boxes of the hull, four lights.
    'station': [('station', {'COLR', 'SPEC'}, None, None, (156, 156)),
                ('station_lights', {'COLR', 'SPEC', 'ILUM'}, None, 1.0, (48, 48))],
    # Two octagonal prisms (the hull and the bow, sides and caps) and the bridge box; the turret's
    # two boxes; four lights.
    'freighter': [('freighter', {'COLR', 'SPEC'}, None, None, (76, 76)),
                  ('freighter_turret', {'COLR', 'SPEC'}, None, None, (24, 24)),
                  ('freighter_glow', {'COLR', 'SPEC', 'ILUM'}, None, 1.0, (48, 48))],
}
# The command line's model name, when it differs from the object's name.
COMMANDS = {'Cockpit01': 'cockpit'}


def parts(P, I):
    """The triangles grouped into parts: two triangles are in one part when they share a corner
    position (a box's faces have corners of their own, placed at the same positions)."""
    key = lambda i: tuple(round(v, 5) for v in P[3 * i:3 * i + 3])
    owner = {}
    parent = list(range(len(I) // 3))

    def root(t):
        while parent[t] != t:
            parent[t] = parent[parent[t]]
            t = parent[t]
        return t
    for t in range(len(I) // 3):
        for k in range(3):
            other = owner.setdefault(key(I[3 * t + k]), t)
            parent[root(other)] = root(t)
    groups = {}
    for t in range(len(I) // 3):
        groups.setdefault(root(t), []).append(t)
    return list(groups.values())


def main(tool, out, model='shuttle'):
    subprocess.run([tool, COMMANDS.get(model, model), out], check=True)
    data = open(out, 'rb').read()
    assert data[:4] == b'FORM' and data[8:12] == b'HXM1', 'not a FORM/HXM1 file'
    assert struct.unpack_from('<I', data, 4)[0] == len(data) - 8, 'form length'
    pos, chunks = 12, {}
    while pos < len(data):
        cid, size = data[pos:pos + 4].decode(), struct.unpack_from('<I', data, pos + 4)[0]
        chunks.setdefault(cid, []).append(data[pos + 8:pos + 8 + size])
        pos += 8 + size
    assert pos == len(data)

    def padded(b, at):
        end = b.index(b'\0', at)
        n = end - at + 1
        return b[at:end].decode(), at + n + (n & 1)

    def subs(b, at, repeated=()):
        out = {}
        while at < len(b):
            cid, size = b[at:at + 4].decode(), struct.unpack_from('<I', b, at + 4)[0]
            body = b[at + 8:at + 8 + size]
            if cid in repeated:
                out.setdefault(cid, []).append(body)
            else:
                out[cid] = body
            at += 8 + size
        assert at == len(b), 'sub-chunks overrun'
        return out

    materials = []
    for body in chunks['MAT2']:
        name, at = padded(body, 0)
        materials.append((name, subs(body, at)))
    expected = LISTS[model]
    assert [m[0] for m in materials] == [e[0] for e in expected], materials
    for (name, mat), (_, ids, diff, illum, _) in zip(materials, expected):
        assert set(mat) == ids, (name, mat.keys())
        assert mat.get('DIFF') == diff, (name, mat.get('DIFF'))
        if illum is not None:
            assert struct.unpack('<f', mat['ILUM'])[0] == illum, name
    name, at = padded(chunks['GOB2'][0], 0)
    assert name == model
    obj = subs(chunks['GOB2'][0], at, repeated=('HIE2', 'PRI3'))
    nodes = []
    for h in obj.get('HIE2', []):
        nname, hat = padded(h, 0)
        pos = struct.unpack_from('<3f', h, hat)
        quat = struct.unpack_from('<4f', h, hat + 12)
        flags = struct.unpack_from('<i', h, hat + 28)[0]
        tag = h[hat + 32:]
        assert tag.endswith(b'\0') and b'\0' not in tag[:-1], tag
        assert abs(math.sqrt(sum(q * q for q in quat)) - 1) < 1e-5, quat
        nodes.append((nname, tuple(round(v, 5) for v in pos), tuple(round(q, 5) + 0.0 for q in quat), flags,
                      tag[:-1].decode()))
    assert nodes == NODES[model], nodes
    radius, sq = struct.unpack('<2f', obj['INFO'])
    assert len(obj['PRI3']) == len(expected)
    far, n_all, tris = 0, 0, 0
    for p, (mname_expected, _, _, _, (low, high)) in zip(obj['PRI3'], expected):
        hasmat, typeword, n, ni, hp, hn, mode, hi = struct.unpack_from('<8i', p, 0)
        assert (hasmat, typeword, hp, hn, mode, hi) == (1, 6, 1, 1, 1, 1)
        at = 32
        P = struct.unpack_from('<%df' % (3 * n), p, at); at += 12 * n
        N = struct.unpack_from('<%df' % (3 * n), p, at); at += 12 * n
        T = struct.unpack_from('<%df' % (2 * n), p, at); at += 8 * n
        I = struct.unpack_from('<%dI' % ni, p, at); at += 4 * ni
        mname, at = padded(p, at)
        assert mname == mname_expected and at == len(p), mname
        assert ni % 3 == 0 and low <= ni // 3 <= high, (mname, ni // 3)
        assert max(I) < n <= 65535
        far = max([far] + [P[3 * i] ** 2 + P[3 * i + 1] ** 2 + P[3 * i + 2] ** 2 for i in range(n)])
        for i in range(n):
            assert abs(math.sqrt(sum(N[3 * i + k] ** 2 for k in range(3))) - 1) < 1e-4
            assert all(0 <= t <= 1 for t in T[2 * i:2 * i + 2])
        for group in parts(P, I):
            corners = [I[3 * t + k] for t in group for k in range(3)]
            centre = [sum(P[3 * i + k] for i in corners) / len(corners) for k in range(3)]
            flat = all(abs(P[3 * i + 2] - P[3 * corners[0] + 2]) < 1e-6 for i in corners)
            for t in group:
                a, b, c = (P[3 * I[3 * t + k]:3 * I[3 * t + k] + 3] for k in range(3))
                e1 = [b[k] - a[k] for k in range(3)]
                e2 = [c[k] - a[k] for k in range(3)]
                fn = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
                vn = [sum(N[3 * I[3 * t + j] + k] for j in range(3)) for k in range(3)]
                assert sum(fn[k] * vn[k] for k in range(3)) > 0, '%s: triangle %d wound against its normals' % (mname, t)
                if flat:
                    continue  # a flat part (a disc) has no inside
                mid = [(a[k] + b[k] + c[k]) / 3 - centre[k] for k in range(3)]
                assert sum(fn[k] * mid[k] for k in range(3)) > 0, '%s: triangle %d faces inward' % (mname, t)
        n_all += n
        tris += ni // 3
    assert abs(far - sq) < 1e-3 and abs(math.sqrt(far) - radius) < 1e-3
    print('%s: %d vertices, %d triangles, radius %.2f, %d nodes' % (model, n_all, tris, radius, len(nodes)))
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
