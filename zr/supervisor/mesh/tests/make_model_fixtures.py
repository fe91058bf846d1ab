#!/usr/bin/python3
"""Writes model-file fixtures for the model reader's tests into the current folder.

An independent writer of both formats: the chunked form ("FORM"/"HXM1") and the old text-header
files. Besides the whole fixtures it writes damaged copies (damaged-*.dfs, damaged-*.hxm)."""
import math
import struct
import sys


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def i32(v):
    return struct.pack('<i', v)


def f32(*vs):
    return b''.join(struct.pack('<f', v) for v in vs)


def chunk(cid, data):
    assert len(cid) == 4
    return cid.encode('ascii') + u32(len(data)) + data


def fixed(name, n=32):
    b = name.encode('ascii')
    assert len(b) < n
    return b + b'\0' * (n - len(b))


def padded(name):
    b = name.encode('ascii') + b'\0'
    if len(b) % 2:
        b += b'\0'
    return b


def form(chunks):
    body = b'HXM1' + b''.join(chunks)
    return b'FORM' + u32(len(body)) + body


def prim(cid, typeword, numitems, material=None, positions=None, normals=None,
         texmode=0, texcoords=None, indices=None, pointsize=None):
    code = typeword & 0xFF
    out = u32(1 if material is not None else 0) + u32(typeword) + i32(numitems)
    if code in (0, 2, 3):
        out += u32(7) + u32(9)
    elif code == 1:
        out += f32(pointsize) + u32(1) + u32(2) + u32(3) + u32(4)
    elif code in (4, 5):
        out += u32(1) + u32(2) + u32(3)
    elif code in (6, 7):
        out += i32(len(indices) if indices is not None else 0)
        out += u32(positions is not None) + u32(normals is not None) + u32(texmode)
        out += u32(indices is not None)
        if positions is not None:
            out += f32(*positions)
        if normals is not None:
            out += f32(*normals)
        if texmode != 0:
            out += f32(*texcoords)
        if indices is not None:
            out += b''.join(u32(i) for i in indices)
    if material is not None:
        out += padded(material) if cid == 'PRI3' else fixed(material)
    if cid == 'PRIM':
        out += b''.join(u32(0xABCD0000 + i) for i in range(numitems))
    return chunk(cid, out)


def node(cid, name, pos, quat, ntype, extra=b''):
    nm = padded(name) if cid == 'HIE2' else fixed(name)
    return chunk(cid, nm + f32(*pos) + f32(*quat) + i32(ntype) + extra)


# ---- the chunked fixture ---------------------------------------------------------------

QUAD_POS = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
QUAD_NRM = [0, 0, 1] * 4
QUAD_UV = [0, 0, 1, 0, 1, 1, 0, 1]
QUAD_UV2 = QUAD_UV + [0.5, 0.5, 0.25, 0.25, 0.75, 0.75, 1, 0]
QUAD_IDX = [0, 1, 2, 0, 2, 3]


def all_chunks_form():
    mat_a = chunk('MAT2', padded('hull') +
                  chunk('COLR', f32(0.5, 0.25, 1.0, 0.5)) +
                  chunk('AMBI', f32(0.1, 0.2, 0.3, 0.4)) +
                  chunk('SPEC', f32(0.1, 0, 0, 500)) +
                  chunk('DIFF', b'hull.png') +
                  chunk('BUMP', b'hull_n.png') +
                  chunk('REFL', b'env_cubemap.png') +
                  chunk('ILUM', f32(0.75) + b'glow.png') +
                  chunk('SHAD', b'metal') +
                  chunk('XTRA', b'\1\2\3') +
                  chunk('FLAG', u32(0x101)))
    mat_b = chunk('MAT1', fixed('ab') +
                  chunk('SPEC', f32(0, 0, 0, 50)) +
                  chunk('ILUM', f32(0.5)))
    # unknown top-level chunk, skipped by its size (odd size: chunk data is not padded)
    junk = chunk('JUNK', b'xyz')
    obj = chunk('GOB2', padded('ship') +
                chunk('INFO', f32(2.0, 4.0)) +
                node('HIER', 'root', (1, 2, 3), (0, 0, 0, 2), 0) +
                node('HIE2', 'abc', (4, 5, 6), (0, 3, 0, 4), 1, b'\x09\x08\x07') +
                prim('PRI3', 6, 4, 'hull', QUAD_POS, QUAD_NRM, 1, QUAD_UV, QUAD_IDX) +
                prim('PRI2', 6, 4, 'ab', QUAD_POS, None, 2, QUAD_UV2, QUAD_IDX) +
                prim('PRIM', 0x0106, 4, None, QUAD_POS, QUAD_NRM, 0, None, QUAD_IDX) +
                prim('PRI2', 1, 3, None, pointsize=2.5) +
                prim('PRI2', 4, 3) + prim('PRI2', 3, 2) + prim('PRI2', 9, 0) +
                chunk('ZZZZ', b'\0' * 5))
    obj2 = chunk('GOBJ', fixed('ship') + chunk('INFO', f32(3.0, 9.0)))
    empty = chunk('GOB2', padded('nothing'))
    return form([mat_a, mat_b, junk, obj, obj2, empty])


def long_names_form():
    long_mat = 'm' * 300
    long_obj = 'o' * 200
    mat = chunk('MAT2', padded(long_mat) + chunk('COLR', f32(1, 1, 1, 1)))
    obj = chunk('GOB2', padded(long_obj) +
                node('HIE2', 'n' * 150, (0, 0, 0), (0, 0, 0, 1), 0) +
                prim('PRI3', 6, 3, 'p' * 260, [0] * 9, None, 0, None, [0, 1, 2]))
    return form([mat, obj])


def tric(prim_index, vertex, tris, moves):
    d = u32(prim_index) + i32(vertex) + i32(len(tris))
    d += b''.join(i32(v) for t in tris for v in t)
    d += i32(len(moves)) + b''.join(i32(v) for m in moves for v in m)
    return chunk('TRIC', d)


def ecol(error, trics, count=None):
    return chunk('ECOL', i32(len(trics) if count is None else count) + f32(error) + b''.join(trics))


def pmsh(names, records, padded_names=False, count=None):
    d = i32(len(names) if count is None else count)
    d += b''.join(padded(n) if padded_names else fixed(n) for n in names)
    d += b''.join(records) + chunk('SKIP', b'\0\0')
    return chunk('PMH2' if padded_names else 'PMSH', d)


PM_RECORDS = [
    ecol(0.5, [tric(0, 3, [(3, 0, 2, 3)], [(4, 2)]), chunk('NOPE', b'')], count=1),
    ecol(0.2, [tric(1, 2, [], [(1, 0), (2, 1)])]),
    ecol(0.9, []),
]


def progressive_form(padded_names=False, description=None):
    desc = description if description is not None else pmsh(['hull', 'ab'], PM_RECORDS, padded_names)
    obj = chunk('GOB2', padded('pm') + chunk('INFO', f32(5, 25)) + desc +
                prim('PRI2', 6, 4, 'hull', QUAD_POS, None, 1, QUAD_UV, QUAD_IDX) +
                prim('PRI2', 3, 2) +
                prim('PRI2', 6, 3, 'ab', [0] * 9, None, 1, [0] * 6, [0, 1, 2]))
    return form([obj])


# ---- old files -------------------------------------------------------------------------

def old_header(text):
    return fixed(text)


def test4_file(bversion=True):
    """Two objects, a directory, three materials (Test4b records of 180 bytes or Test4 of 52)."""
    mats = []
    for rgb, t, ilum, tex, ilm in [((1, 0.5, 0.25), 0.0, 0.0, 'a.png', ''),
                                   ((0.2, 0.4, 0.6), 0.5, 1.0, '', ''),
                                   ((1, 1, 1), 0.25, 0.5, 'b.png', 'b_glow.png')]:
        rec = f32(*rgb) + f32(t) + f32(ilum)
        if bversion:
            rec += tex.encode().ljust(64, b'\0') + ilm.encode().ljust(64, b'\0') + b'\0' * 32
        else:
            rec += tex.encode().ljust(32, b'\0')
        mats.append(rec)
    header_len = 32 + 4 + 2 * 36

    def record(name, prims):
        r = u32(1) + fixed(name) + fixed('parent') + f32(0, 0, 0) + f32(0, 0, 0, 1) + f32(1, 1, 1)
        r += u32(2) + u32(0) + u32(0) + b'\0' * 16 + u32(1) + u32(0) + u32(0) + b'\0' * 12
        r += u32(3) + u32(0) + u32(0) + u32(0)
        for (mi, tw, n, pos, nrm, uv, idx) in prims:
            r += b''.join(i32(v) for v in (mi, tw, n, len(idx) if idx else 0, pos is not None,
                                           nrm is not None, uv is not None, idx is not None))
            if (tw & 0xFF) == 6:
                if pos is not None:
                    r += f32(*pos)
                if nrm is not None:
                    r += f32(*nrm)
                if uv is not None:
                    r += f32(*uv)
                if idx is not None:
                    r += b''.join(u32(i) for i in idx)
        r += u32(0) + u32(0xFFFFFFFF) + u32(0) * 6  # type word 0xFFFFFFFF ends the list
        return r

    mtable = i32(len(mats)) + b''.join(mats)
    rec_a = record('first', [(0, 6, 4, QUAD_POS, QUAD_NRM, QUAD_UV, QUAD_IDX)])
    rec_b = record('second', [(2, 6, 3, [3, 4, 0, 0, 0, 0, 0, 0, 0], None, None, [0, 1, 2]),
                              (1, 0, 5, None, None, None, None)])
    start = header_len + len(mtable)
    filler = u32(7)  # a single word passed over between records
    off_a = start
    off_b = start + len(rec_a) + len(filler)
    directory = i32(2) + fixed('first') + u32(off_a) + fixed('second') + u32(off_b)
    text = 'HXM Test4b' if bversion else 'HXM Test4'
    return old_header(text) + directory + mtable + rec_a + filler + rec_b


def test3_file(version='HXM Test3'):
    """One object with faces: two materials (textured first, then a colour)."""
    if version == 'HXM Test2':
        mats = [b'tex2.png'.ljust(32, b'\0'), b'color 255 0 51'.ljust(32, b'\0')]
    else:
        mats = [f32(1, 1, 1) + f32(0) + f32(0) + b'tex3.png'.ljust(32, b'\0'),
                f32(0, 1, 0) + f32(0) + f32(0) + b'\0' * 32]
    mtable = i32(2) + b''.join(mats)
    r = u32(5) + u32(1) + fixed('other') + fixed('x') + b'\0' * 40 + u32(0)
    r += i32(0) + i32(0) + i32(0)
    r += u32(1) + fixed('box') + fixed('x') + b'\0' * 40 + u32(0)
    positions = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
    r += i32(4) + f32(*positions)
    uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.25, 0.75)]
    r += i32(len(uvs)) + b''.join(f32(u, v) + u32(0) for u, v in uvs)
    faces = [  # material 1 first in the file: the reader sorts by material
        ((0, 1, 2), (0, 1, 2), 1),
        ((0, 1, 2), (0, 1, 2), 0),
        ((0, 2, 3), (0, 3, 3), 0),  # corner (0, 0) repeats; (2, 3) is a new key when textured
        ((0, 2, 3), (1, 1, 1), 1),
    ]
    r += i32(len(faces))
    for pi, ti, m in faces:
        r += b''.join(i32(v) for v in pi) + b''.join(i32(v) for v in ti) + i32(m)
        for c in range(3):
            r += struct.pack('<3d', 0.0, float(c), 1.0)
        r += u32(0)
    return old_header(version) + mtable + r


def tangent_mesh():
    """A bent 4 x 3 grid with a skewed texture mapping and its tangents, computed here."""
    P, T, I = [], [], []
    for j in range(3):
        for i in range(4):
            x, y = i * 1.0, j * 0.7
            P += [x, y, 0.3 * math.sin(x) + 0.2 * y * y]
            T += [0.25 * i + 0.05 * j, 0.4 * j - 0.03 * i * i]
    for j in range(2):
        for i in range(3):
            a = j * 4 + i
            I += [a, a + 1, a + 5, a, a + 5, a + 4]
    I += [0, 0, 0]  # a degenerate triangle adds nothing
    n = len(P) // 3
    tan = [[0.0] * 3 for _ in range(n)]
    bit = [[0.0] * 3 for _ in range(n)]
    for k in range(0, len(I) - 2, 3):
        a, b, c = I[k:k + 3]
        du1, dv1 = T[2 * b] - T[2 * a], T[2 * b + 1] - T[2 * a + 1]
        du2, dv2 = T[2 * c] - T[2 * a], T[2 * c + 1] - T[2 * a + 1]
        det = du1 * dv2 - dv1 * du2
        if abs(det) <= 1e-12:
            continue
        for ax in range(3):
            d1 = P[3 * b + ax] - P[3 * a + ax]
            d2 = P[3 * c + ax] - P[3 * a + ax]
            for v in (a, b, c):
                tan[v][ax] += (d1 * dv2 - dv1 * d2) / det
                bit[v][ax] += (du1 * d2 - du2 * d1) / det

    def norm(v):
        l2 = sum(x * x for x in v)
        return [0.0, 0.0, 0.0] if l2 < 1e-6 else [x / math.sqrt(l2) for x in v]
    expect = '\n'.join(' '.join('%.9g' % x for x in norm(tan[v]) + norm(bit[v])) for v in range(n))
    obj = chunk('GOB2', padded('bent') + prim('PRI2', 6, n, None, P, [0, 0, 1] * n, 1, T, I))
    return form([obj]), expect + '\n'


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def damaged(whole):
    """Copies of a form damaged at each field: cut at many points, one size made huge."""
    out = {}
    for cut in range(1, len(whole), max(1, len(whole) // 97)):
        out['cut%05d' % cut] = whole[:cut]
    return out


def main():
    write('all.dfs', all_chunks_form())
    write('longnames.dfs', long_names_form())
    write('progressive.dfs', progressive_form())
    mesh, expect = tangent_mesh()
    write('tangents.dfs', mesh)
    with open('tangents.txt', 'w') as f:
        f.write(expect)
    write('progressive2.dfs', progressive_form(True))
    # texture-coordinate modes above 2 read two floats a vertex, like mode 1
    # (the second claims a second texture set in its type word that mode 7 does not hold)
    write('mode3.dfs', form([chunk('GOB2', padded('m3') +
                                   prim('PRI2', 6, 4, None, QUAD_POS, None, 3, QUAD_UV, QUAD_IDX) +
                                   prim('PRI2', 0x2007, 4, None, QUAD_POS, None, 7, QUAD_UV, QUAD_IDX))]))
    # a node and a primitive before the description: the progressive mesh drops them
    write('progressive-late.dfs', form([chunk('GOB2', padded('late') +
                                              node('HIER', 'early', (0, 0, 0), (0, 0, 0, 1), 1) +
                                              prim('PRI2', 6, 3, None, [0] * 9, None, 0, None, [0, 1, 2]) +
                                              chunk('INFO', f32(7, 49)) +
                                              pmsh(['hull'], []) +
                                              node('HIER', 'kept', (0, 0, 0), (0, 0, 0, 1), 0) +
                                              prim('PRI2', 6, 4, 'hull', QUAD_POS, None, 1, QUAD_UV,
                                                   QUAD_IDX))]))
    # damaged descriptions: dropped, the object kept whole
    for label, desc in [
            ('negcount', pmsh(['hull'], PM_RECORDS, count=-1)),
            ('hugecount', pmsh(['hull'], PM_RECORDS, count=0x10000000)),
            ('primindex', pmsh(['hull', 'ab'], [ecol(0.1, [tric(2, 0, [], [])])])),
            ('negtris', pmsh(['hull'], [ecol(0.1, [chunk('TRIC', u32(0) + i32(0) + i32(-1) + i32(0))])])),
            ('tripast', pmsh(['hull'], [ecol(0.1, [chunk('TRIC', u32(0) + i32(0) + i32(9) + i32(0))])])),
            ('movespast', pmsh(['hull'], [ecol(0.1, [chunk('TRIC', u32(0) + i32(0) + i32(0) + i32(5))])])),
            ('fewchanges', pmsh(['hull'], [ecol(0.1, [tric(0, 0, [], [])], count=2)])),
            ('negchanges', pmsh(['hull'], [ecol(0.1, [], count=-3)])),
    ]:
        write('pmdamaged-%s.dfs' % label, progressive_form(False, desc))
    # descriptions that read whole but do not fit the primitives after them ('hull': 4
    # vertices, 6 indices; 'ab': 3 vertices, 3 indices): dropped, the object kept whole
    for label, desc in [
            ('movepast', pmsh(['hull', 'ab'], [ecol(0.1, [tric(0, 3, [], [(6, 0)])])])),
            ('moveonto', pmsh(['hull', 'ab'], [ecol(0.1, [tric(0, 3, [], [(0, 4)])])])),
            ('vertexpast', pmsh(['hull', 'ab'], [ecol(0.1, [tric(1, 3, [], [])])])),
            ('tripast', pmsh(['hull', 'ab'], [ecol(0.1, [tric(0, 3, [(5, 0, 1, 2)], [])])])),
            ('trivertex', pmsh(['hull', 'ab'], [ecol(0.1, [tric(0, 3, [(3, 0, 9, 2)], [])])])),
            ('toomany', pmsh(['hull', 'ab'], [ecol(0.1, [tric(1, v, [], [])]) for v in (2, 1, 0, 0)])),
            ('noprimitive', pmsh(['hull', 'none'], [ecol(0.1, [tric(1, 0, [], [])])])),
    ]:
        write('pmunfit-%s.dfs' % label, progressive_form(False, desc))
    write('test4b.hxm', test4_file(True))
    write('test4.hxm', test4_file(False))
    write('test3.hxm', test3_file('HXM Test3'))
    write('test2.hxm', test3_file('HXM Test2'))
    write('badheader.hxm', old_header('HXM Test9') + u32(0))

    # Damaged chunked files: each must load without a crash; the object named 'bad' must
    # fail while the good one beside it survives.
    good = chunk('GOB2', padded('good') + chunk('INFO', f32(1, 1)))

    def bad(sub):
        return form([chunk('GOB2', padded('bad') + sub), good])

    tri = [0] * 9
    cases = {
        'numitems65536': bad(prim('PRI2', 6, 65536, None, None, None, 0, None, None)),
        'negitems': bad(prim('PRI2', 6, -1, None, None, None, 0, None, None)),
        'index_eq_numitems': bad(prim('PRI2', 6, 3, None, tri, None, 0, None, [0, 1, 3])),
        'index_low16_eq': bad(prim('PRI2', 6, 3, None, tri, None, 0, None, [0, 1, 0x10003])),
        'neg_indices': bad(chunk('PRI2', u32(0) + u32(6) + i32(3) + i32(-5) + u32(0) * 4)),
        'huge_indices': bad(chunk('PRI2', u32(0) + u32(6) + i32(3) + i32(0x7fffffff) +
                                  u32(0) * 3 + u32(1))),
        'positions_past': bad(chunk('PRI2', u32(0) + u32(6) + i32(1000) + i32(0) + u32(1) +
                                    u32(0) * 3 + f32(1, 2, 3))),
        'subchunk_past': bad(b'INFO' + u32(1000) + f32(1, 1)),
        'unterminated_name': form([chunk('GOB2', b'abcd')]),
        'unterminated_matname': bad(prim('PRI3', 6, 3, None, tri, None, 0, None, [0, 1, 2])[:-1]
                                    + b''),
        'misaligned': bad(chunk('INFO', f32(1, 1))[:-2] + chunk('INFO', f32(1, 1))),
        'info_short': bad(chunk('INFO', f32(1))),
        'hier_short': bad(chunk('HIER', fixed('n') + f32(1, 2))),
    }
    # a PRI3 whose padded material name lacks its terminator
    body = u32(1) + u32(0) + i32(0) + u32(0) + u32(0) + b'abc'
    cases['unterminated_matname'] = bad(chunk('PRI3', body))
    for k, v in cases.items():
        write('damaged-%s.dfs' % k, v)
    # sizes past the end and cuts of the whole fixture
    whole = all_chunks_form()
    huge = bytearray(whole)
    huge[16:20] = u32(0x7ffffff0)  # first chunk's size
    write('damaged-hugechunk.dfs', bytes(huge))
    for k, v in damaged(whole).items():
        write('damaged-%s.dfs' % k, v)
    for name, data in [('t4b', test4_file(True)), ('t3', test3_file())]:
        for k, v in damaged(data).items():
            write('damaged-%s-%s.hxm' % (name, k), v)
    # old files with indices and offsets out of range
    t4 = bytearray(test4_file(False))
    t4[32 + 4 + 32:32 + 4 + 36] = u32(len(t4) + 100)  # directory offset of 'first'
    write('damaged-offset.hxm', bytes(t4))
    t3 = test3_file()
    base = t3.index(fixed('box')) + 32 + 32 + 40 + 4  # the vertex count V
    # face 0's first position index (after V, positions, T, records, F)
    face0 = base + 4 + 48 + 4 + 4 * 12 + 4
    for label, off, val in [('pos', face0, 4), ('tex', face0 + 12, 4), ('mat', face0 + 24, 2),
                            ('negpos', face0, -1)]:
        b = bytearray(t3)
        b[off:off + 4] = i32(val)
        write('damaged-face%s.hxm' % label, bytes(b))
    return 0


if __name__ == '__main__':
    sys.exit(main())
