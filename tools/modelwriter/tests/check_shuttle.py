#!/usr/bin/python3
"""Runs modelwriter and reads the sample ship back with a reader of our own: the chunks, the
material, the object's radius against its vertices, the indices, the normals and that every
triangle faces outward (its normal agrees with the vertex normals)."""
import math
import struct
import subprocess
import sys


def main(tool, out):
    subprocess.run([tool, 'shuttle', out], check=True)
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

    def subs(b, at):
        out = {}
        while at < len(b):
            cid, size = b[at:at + 4].decode(), struct.unpack_from('<I', b, at + 4)[0]
            out[cid] = b[at + 8:at + 8 + size]
            at += 8 + size
        assert at == len(b), 'sub-chunks overrun'
        return out

    name, at = padded(chunks['MAT2'], 0)
    assert name == 'shuttle'
    mat = subs(chunks['MAT2'], at)
    assert set(mat) == {'COLR', 'SPEC', 'DIFF'}, mat.keys()
    assert mat['DIFF'] == b'shuttle.png'
    name, at = padded(chunks['GOB2'], 0)
    assert name == 'shuttle'
    obj = subs(chunks['GOB2'], at)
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
    assert mname == 'shuttle' and at == len(p)
    assert ni % 3 == 0 and 200 <= ni // 3 <= 800, ni // 3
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
    print('shuttle: %d vertices, %d triangles, radius %.2f' % (n, ni // 3, radius))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
