#!/usr/bin/python3
"""Runs modelwriter and reads a sample model back with a reader of our own: the chunks, the
material, the object's radius against its vertices, the indices, the normals, that every
triangle faces outward (its normal agrees with the vertex normals) and the hierarchy nodes
with their tags.

usage: check_shuttle.py MODELWRITER OUT [shuttle|beacon]"""
import math
import struct
import subprocess
import sys


# The hierarchy nodes each model must carry: name, position, flags word and tag.
NODES = {
    'shuttle': [],
    'beacon': [('FountainNode', (0.0, 6.0, 0.0), 0, 'Type = 4; Effect = SampleFountain'),
               ('MarkerNode', (0.0, 0.6, 1.2), 0, 'Type = 9; Effect = SampleFountain')],
}
TRIANGLES = {'shuttle': (200, 800), 'beacon': (24, 24)}


def main(tool, out, model='shuttle'):
    subprocess.run([tool, model, out], check=True)
    data = open(out, 'rb').read()
    assert data[:4] == b'FORM' and data[8:12] == b'HXM1', 'not a FORM/HXM1 file'
    assert struct.unpack_from('<I', data, 4)[0] == len(data) - 8, 'form length'
    pos, chunks = 12, {}
    while pos < len(data):
        cid, size = data[pos:pos + 4].decode(), struct.unpack_from('<I', data, pos + 4)[0]
        chunks[cid] = data[pos + 8:pos + 8 + size]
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

    name, at = padded(chunks['MAT2'], 0)
    assert name == model
    mat = subs(chunks['MAT2'], at)
    assert set(mat) == {'COLR', 'SPEC', 'DIFF'}, mat.keys()
    assert mat['DIFF'] == (model + '.png').encode()
    name, at = padded(chunks['GOB2'], 0)
    assert name == model
    obj = subs(chunks['GOB2'], at, repeated=('HIE2',))
    nodes = []
    for h in obj.get('HIE2', []):
        nname, hat = padded(h, 0)
        pos = struct.unpack_from('<3f', h, hat)
        quat = struct.unpack_from('<4f', h, hat + 12)
        flags = struct.unpack_from('<i', h, hat + 28)[0]
        tag = h[hat + 32:]
        assert tag.endswith(b'\0') and b'\0' not in tag[:-1], tag
        assert abs(math.sqrt(sum(q * q for q in quat)) - 1) < 1e-5, quat
        nodes.append((nname, tuple(round(v, 5) for v in pos), flags, tag[:-1].decode()))
    assert nodes == NODES[model], nodes
    radius, sq = struct.unpack('<2f', obj['INFO'])
    p = obj['PRI3']
    hasmat, typeword, n, ni, hp, hn, mode, hi = struct.unpack_from('<8i', p, 0)
    assert (hasmat, typeword, hp, hn, mode, hi) == (1, 6, 1, 1, 1, 1)
    at = 32
    P = struct.unpack_from('<%df' % (3 * n), p, at); at += 12 * n
    N = struct.unpack_from('<%df' % (3 * n), p, at); at += 12 * n
    T = struct.unpack_from('<%df' % (2 * n), p, at); at += 8 * n
    I = struct.unpack_from('<%dI' % ni, p, at); at += 4 * ni
    mname, at = padded(p, at)
    assert mname == model and at == len(p)
    low, high = TRIANGLES[model]
    assert ni % 3 == 0 and low <= ni // 3 <= high, ni // 3
    assert max(I) < n <= 65535
    far = max(P[3 * i] ** 2 + P[3 * i + 1] ** 2 + P[3 * i + 2] ** 2 for i in range(n))
    assert abs(far - sq) < 1e-3 and abs(math.sqrt(far) - radius) < 1e-3
    for i in range(n):
        assert abs(math.sqrt(sum(N[3 * i + k] ** 2 for k in range(3))) - 1) < 1e-4
        assert all(0 <= t <= 1 for t in T[2 * i:2 * i + 2])
    for t in range(0, ni, 3):
        a, b, c = (P[3 * I[t + k]:3 * I[t + k] + 3] for k in range(3))
        e1 = [b[k] - a[k] for k in range(3)]
        e2 = [c[k] - a[k] for k in range(3)]
        fn = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        vn = [sum(N[3 * I[t + j] + k] for j in range(3)) for k in range(3)]
        assert sum(fn[k] * vn[k] for k in range(3)) > 0, 'triangle %d faces inward' % (t // 3)
    print('%s: %d vertices, %d triangles, radius %.2f, %d nodes' % (model, n, ni // 3, radius, len(nodes)))
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
