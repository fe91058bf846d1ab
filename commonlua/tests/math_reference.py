# Reference results for the bit and vector tests: reads "op args..." lines, prints one result
# line per input line (numbers separated by blanks).
import math
import sys


def u32(x):
    return math.trunc(x) % 2**32


def arsh_src(x):
    if -2147483649.0 < x < 2147483648.0:
        return math.trunc(x)
    return -2**31


def quat_matrix(x, y, z, w):
    return [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
            2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]


def hamilton(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by,
            aw * by + ay * bw + az * bx - ax * bz,
            aw * bz + az * bw + ax * by - ay * bx,
            aw * bw - ax * bx - ay * by - az * bz]


def normq(q):
    n = math.sqrt(sum(c * c for c in q))
    return [c / n for c in q]


def main():
    out = []
    for line in sys.stdin:
        p = line.split()
        if not p:
            continue
        op, v = p[0], [float(s) for s in p[1:]]
        if op == 'band':
            r = [u32(v[0]) & u32(v[1]) & u32(v[2])]
        elif op == 'bor':
            r = [u32(v[0]) | u32(v[1])]
        elif op == 'bxor':
            r = [u32(v[0]) ^ u32(v[1]) ^ u32(v[2])]
        elif op == 'bnot':
            r = [(~u32(v[0])) % 2**32]
        elif op == 'lshift':
            r = [(u32(v[0]) << (u32(v[1]) & 31)) % 2**32]
        elif op == 'rshift':
            r = [u32(v[0]) >> (u32(v[1]) & 31)]
        elif op == 'arshift':
            r = [arsh_src(v[0]) >> (u32(v[1]) & 31)]
        elif op == 'vec':
            a, b = v[0:3], v[3:6]
            dot = sum(x * y for x, y in zip(a, b))
            cross = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
            la = math.sqrt(sum(x * x for x in a))
            dist = math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))
            r = [dot] + cross + [la, dist] + [x / la for x in a]
        elif op == 'rot':
            vx, vy, vz = v[0:3]
            q = normq([v[4], v[5], v[6], v[3]])  # constructor order is w, x, y, z
            m = quat_matrix(*q)
            r = [vx * m[0] + vy * m[3] + vz * m[6], vx * m[1] + vy * m[4] + vz * m[7],
                 vx * m[2] + vy * m[5] + vz * m[8]] + m
        elif op == 'qmul':
            a = normq([v[1], v[2], v[3], v[0]])
            b = normq([v[5], v[6], v[7], v[4]])
            r = hamilton(a, b) + [sum(x * y for x, y in zip(a, b))]
        elif op == 'angvel':
            q = normq([v[1], v[2], v[3], v[0]])
            w = v[4:7]
            d = hamilton(q, [w[0], w[1], w[2], 0.0])
            r = normq([q[i] + 0.5 * d[i] for i in range(4)])
        elif op == 'segdist':
            pt, a, b = v[0:3], v[3:6], v[6:9]
            ab = [y - x for x, y in zip(a, b)]
            l2 = sum(x * x for x in ab)
            t = 0.0
            if l2 > 0:
                t = min(1.0, max(0.0, sum((pp - aa) * d for pp, aa, d in zip(pt, a, ab)) / l2))
            c = [aa + d * t for aa, d in zip(a, ab)]
            r = [sum((pp - cc) ** 2 for pp, cc in zip(pt, c)), t]
        else:
            raise SystemExit('unknown op ' + op)
        out.append(' '.join('%.17g' % x for x in r))
    sys.stdout.write('\n'.join(out) + '\n')


main()
