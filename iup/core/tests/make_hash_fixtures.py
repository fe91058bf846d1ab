#!/usr/bin/python3
"""Writes the toolkit hash table's fixtures, computed independently of the C++ code:

hash_vectors.txt      one key per line as hex bytes, then its 32-bit hash and its bucket in
                      tables of 31, 101 and 401 buckets
hash_collisions.txt   groups of distinct upper-case names with one hash, one group per line

The hash: h = h * 31 + c over the key's bytes taken as signed chars, modulo 2**32.
Run: /usr/bin/python3 make_hash_fixtures.py (in this folder)."""
import itertools
import random


def h(key: bytes) -> int:
    v = 0
    for b in key:
        c = b - 256 if b >= 128 else b
        v = (v * 31 + c) & 0xFFFFFFFF
    return v


def vectors():
    rng = random.Random(21)
    keys = [b"", b"A", b"Aa", b"BB", b"FONT", b"TITLE", b"\xe9", b"caf\xc3\xa9", b"\x80\xff\x7f",
            b"RASTERSIZE", b"a" * 40]
    for _ in range(60):
        n = rng.randrange(1, 24)
        keys.append(bytes(rng.randrange(1, 256) for _ in range(n)))
    with open("hash_vectors.txt", "w") as f:
        for k in keys:
            v = h(k)
            f.write("%s %d %d %d %d\n" % (k.hex() or "-", v, v % 31, v % 101, v % 401))


# Two-byte blocks with one hash: raising the first byte by one and lowering the second by 31
# keeps c1 * 31 + c2.
BLOCKS = [("Aa", "BB"), ("Ab", "BC"), ("Ba", "CB"), ("Ka", "LB"), ("Ma", "NB"), ("Sa", "TB")]


def collisions():
    groups = []
    for i, (a, b) in enumerate(BLOCKS):
        prefix = ["", "X_", "ATTR", "K"][i % 4]
        suffix = ["", "_CB", "SIZE", ""][i % 4]
        names = sorted({prefix + "".join(p) + suffix for p in itertools.product((a, b), repeat=3)})
        hashes = {h(n.encode()) for n in names}
        assert len(hashes) == 1 and len(names) == 8
        groups.append(names)
    with open("hash_collisions.txt", "w") as f:
        for g in groups:
            f.write(" ".join(g) + "\n")


if __name__ == "__main__":
    assert h(b"Aa") == h(b"BB") == 2112
    assert h(b"FONT") == 2163791 and h(b"FONT") % 101 == 68
    assert h(b"\xe9") == 4294967273
    vectors()
    collisions()
