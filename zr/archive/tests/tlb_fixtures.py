#!/usr/bin/python3
"""Independent fixture writer for resource archives (TLB files).

Written from the archive format table alone, sharing no code with the C++ writer:
  * stored entries as they are;
  * LZSS entries with a small greedy encoder of its own (flag bytes, literals and 12-bit
    ring references, ring writes starting at 4078);
  * LZHUF entries and every directory with a literal-only LZHUF encoder: the adaptive
    Huffman model (start model, update with node exchange, rebuild at 0x8000) coded here
    from the model's description; coding only literals needs no match finder and no
    position code, and the decoder must still follow the same model step by step;
  * LZ4 entries with python3-lz4's raw block encoder behind the u32 length framing;
  * enciphered entries with a cipher implemented here (tables from the pi generator).

Usage: tlb_fixtures.py OUTDIR
Writes:
  OUTDIR/good/*.tlb                 archives that mount and read back
  OUTDIR/expected/<archive>/<name>  the decoded bytes of every entry of good archives
  OUTDIR/damaged/*.tlb              archives that must be refused (mount result 2)
  OUTDIR/bad_entries/*.tlb          archives that mount but whose listed entry cannot be read
  OUTDIR/bad_entries.txt            "<archive file> <entry name>" per line
"""
import importlib.util
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

# ---------------------------------------------------------------- cipher (engine order)

def _load_pi_words():
    spec = importlib.util.spec_from_file_location(
        "tables", os.path.join(ROOT, "tools", "ciphertables", "make_cipher_tables.py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.pi_fraction_words()


class Cipher:
    """64-bit blocks, 16 rounds; little-endian words, S0 indexed by the low byte."""
    M = 0xFFFFFFFF

    def __init__(self, key):
        w = _load_pi_words()
        self.P = list(w[:18])
        self.S = [list(w[18 + 256 * i:18 + 256 * (i + 1)]) for i in range(4)]
        k0, k1 = struct.unpack("<II", key)
        for i in range(18):
            self.P[i] ^= k1 if i & 1 else k0
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self._enc(l, r)
            self.P[i], self.P[i + 1] = l, r
        for s in range(4):
            for i in range(0, 256, 2):
                l, r = self._enc(l, r)
                self.S[s][i], self.S[s][i + 1] = l, r

    def _f(self, x):
        S = self.S
        return (((S[0][x & 255] + S[1][(x >> 8) & 255]) & self.M) ^ S[2][(x >> 16) & 255]) \
            + S[3][x >> 24] & self.M

    def _enc(self, l, r):
        for i in range(16):
            l ^= self.P[i]
            r ^= self._f(l)
            l, r = r, l
        l, r = r, l
        return l ^ self.P[17], r ^ self.P[16]

    def encrypt(self, data):
        assert len(data) % 8 == 0
        out = bytearray()
        for i in range(0, len(data), 8):
            l, r = struct.unpack("<II", data[i:i + 8])
            out += struct.pack("<II", *self._enc(l, r))
        return bytes(out)


DEFAULT_KEY = b"Tq4vNb9X"

# ---------------------------------------------------------------- LZSS

def lzss_encode(data):
    N, F, R0 = 4096, 18, 4078
    out = bytearray()
    items, flags, i = bytearray(), 0, 0
    count = 0
    while i < len(data):
        best_len, best_src = 0, 0
        for s in range(max(0, i - 4000), i):
            n = 0
            while n < F and i + n < len(data) and data[s + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_src = n, s
        if best_len >= 3:
            pos = (R0 + best_src) % N
            items += bytes([pos & 0xFF, ((pos >> 4) & 0xF0) | (best_len - 3)])
            i += best_len
        else:
            flags |= 1 << count
            items.append(data[i])
            i += 1
        count += 1
        if count == 8:
            out.append(flags)
            out += items
            items, flags, count = bytearray(), 0, 0
    if count:
        out.append(flags)
        out += items
    return bytes(out)

# ---------------------------------------------------------------- LZHUF (literals only)

class LzhufLiteralEncoder:
    N_CHAR, T, MAX_FREQ = 314, 627, 0x8000
    R = 626

    def __init__(self):
        T, N_CHAR = self.T, self.N_CHAR
        self.freq = [0] * (T + 1)
        self.son = [0] * T
        self.prnt = [0] * (T + N_CHAR)
        for c in range(N_CHAR):
            self.freq[c] = 1
            self.son[c] = c + T
            self.prnt[c + T] = c
        i = 0
        for j in range(N_CHAR, T):
            self.freq[j] = self.freq[i] + self.freq[i + 1]
            self.son[j] = i
            self.prnt[i] = self.prnt[i + 1] = j
            i += 2
        self.freq[T] = 0xFFFF
        self.prnt[self.R] = 0
        self.bits = []

    def _rebuild(self):
        T, N_CHAR = self.T, self.N_CHAR
        freq, son, prnt = self.freq, self.son, self.prnt
        j = 0
        for i in range(T):
            if son[i] >= T:
                freq[j] = (freq[i] + 1) // 2
                son[j] = son[i]
                j += 1
        i = 0
        for j in range(N_CHAR, T):
            f = freq[i] + freq[i + 1]
            freq[j] = f
            k = j - 1
            while f < freq[k]:
                k -= 1
            k += 1
            freq[k + 1:j + 1] = freq[k:j]
            freq[k] = f
            son[k + 1:j + 1] = son[k:j]
            son[k] = i
            i += 2
        for i in range(T):
            k = son[i]
            if k >= T:
                prnt[k] = i
            else:
                prnt[k] = prnt[k + 1] = i

    def _update(self, c):
        T = self.T
        freq, son, prnt = self.freq, self.son, self.prnt
        if freq[self.R] == self.MAX_FREQ:
            self._rebuild()
        c = prnt[c + T]
        while True:
            freq[c] += 1
            k = freq[c]
            l = c + 1
            if k > freq[l]:
                while k > freq[l + 1]:
                    l += 1
                freq[c] = freq[l]
                freq[l] = k
                i = son[c]
                prnt[i] = l
                if i < T:
                    prnt[i + 1] = l
                j = son[l]
                son[l] = i
                prnt[j] = c
                if j < T:
                    prnt[j + 1] = c
                son[c] = j
                c = l
            c = prnt[c]
            if c == 0:
                break

    def literal(self, byte):
        path = []
        k = self.prnt[byte + self.T]
        while True:
            path.append(k & 1)
            k = self.prnt[k]
            if k == self.R:
                break
        self.bits.extend(reversed(path))
        self._update(byte)

    def finish(self):
        out = bytearray()
        bits = self.bits + [0] * (-len(self.bits) % 8)
        for i in range(0, len(bits), 8):
            v = 0
            for b in bits[i:i + 8]:
                v = v << 1 | b
            out.append(v)
        return bytes(out)


def lzhuf_encode(data):
    enc = LzhufLiteralEncoder()
    for b in data:
        enc.literal(b)
    return enc.finish()

# ---------------------------------------------------------------- LZ4 framing

def lz4_encode(data):
    import lz4.block
    block = lz4.block.compress(bytes(data), store_size=False)
    return struct.pack("<I", len(block)) + block

# ---------------------------------------------------------------- archive layout

STORED, LZSS, LZHUF, LZ4, LZ4B = 0, 1, 2, 3, 4
ENC = 8


def entry(name, data, method=STORED, encipher=False, key=DEFAULT_KEY, flags_extra=0):
    """An entry: (name bytes, decoded data, stored bytes, flags)."""
    m = method & 7
    if m == LZSS:
        stored = lzss_encode(data)
    elif m == LZHUF:
        stored = lzhuf_encode(data)
    elif m in (LZ4, LZ4B):
        stored = lz4_encode(data)
    else:
        stored = bytes(data)
    flags = method | flags_extra
    if encipher:
        stored = stored + b"\0" * (-len(stored) % 8)
        stored = Cipher(key).encrypt(stored)
        flags |= ENC
    return {"name": name.encode(), "data": bytes(data), "stored": stored, "flags": flags,
            "size": len(data), "name_len": None}


def record(e):
    name_field = e["name"] + b"\0"
    name_len = e["name_len"] if e["name_len"] is not None else len(name_field)
    return struct.pack("<IIII", name_len, e["size"], len(e["stored"]), e["flags"]) + name_field


def archive(entries, directory=None, tail_fix=None):
    body = b"TLB " + b"".join(e["stored"] for e in entries)
    raw_dir = directory if directory is not None else b"".join(record(e) for e in entries)
    packed = lzhuf_encode(raw_dir) if raw_dir else b""
    trailer = [len(body), len(packed), len(raw_dir), 0xDEADBEEF]
    if tail_fix:
        tail_fix(trailer)
    return body + packed + struct.pack("<IIII", *trailer)


def text(n, seed):
    words = [b"ship", b"palette", b"radar", b"=", b"{", b"}", b"12", b"0.5", b"\n", b"  "]
    out, x = bytearray(), seed
    while len(out) < n:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[x % len(words)] + b" "
    return bytes(out[:n])


def binary(n, seed):
    out, x = bytearray(), seed
    while len(out) < n:
        x = (x * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out.append((x >> 33) & 0xFF if (x >> 20) & 3 else 0)
    return bytes(out)


def main():
    out = sys.argv[1]
    for sub in ("good", "expected", "damaged", "bad_entries"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    def write(sub, fname, data):
        with open(os.path.join(out, sub, fname), "wb") as f:
            f.write(data)

    def good(fname, entries):
        write("good", fname, archive(entries))
        for e in entries:
            path = os.path.join(out, "expected", fname, e["name"].decode())
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(e["data"])

    palette1 = b"-- ship palette, first archive\nPalette = { 1, 2, 3 }\n"
    palette2 = b"-- ship palette, second archive\nPalette = { 4, 5, 6, 7 }\n"
    every = [
        entry("lua/dat/shippalette.lua", palette1),
        entry("dat/table.dat", text(3000, 1), LZSS),
        entry("cfg/snippet.cfg", b"set r_gamma 1.2\nset s_volume 0.8\n" * 4, LZHUF),
        entry("tex/blob.bin", binary(5000, 2), LZ4),
        entry("tex/blob4.bin", text(700, 3), LZ4B),
        entry("lua/secret.lua", b"print(\"hi!\")\n", encipher=True),          # 13 bytes in 16
        entry("dat/secret.dat", text(1000, 4), LZSS, encipher=True),
        entry("dat/secret4.dat", binary(900, 5), LZ4, encipher=True),
        entry("dat/method5.bin", b"stored under method five", 5),
        entry("dat/empty.txt", b""),
        entry("big/rebuild.txt", text(40000, 6), LZHUF),   # > 32454 symbols: model rebuild
        entry("dat/zeros.bin", b"\0" * 300, LZSS),
    ]
    good("every.tlb", every)
    good("media.tlb", [entry("lua/dat/shippalette.lua", palette1),
                       entry("lua/only1.lua", b"one\n", LZSS)])
    good("media2.tlb", [entry("lua/dat/shippalette.lua", palette2, LZHUF),
                        entry("lua/only2.lua", b"two\n")])
    write("good", "empty.tlb", b"TLB " + struct.pack("<IIII", 4, 0, 0, 0xDEADBEEF))
    # An entry whose last word runs to the entry's very end, stored and in a block.
    good("tokens.tlb", [entry("t/stored.txt", b"size = 12;"),
                        entry("t/block.txt", b"size = 12;", LZSS),
                        entry("t/word.txt", b"alpha beta")])

    full = archive(every)
    write("damaged", "truncated.tlb", full[:len(full) // 2])
    write("damaged", "short.tlb", b"TLB \0\0\0\0\0\0")
    write("damaged", "magic.tlb", b"TLX" + full[3:])
    write("damaged", "marker.tlb", full[:-4] + struct.pack("<I", 0xDEADBEEE))
    write("damaged", "dir_offset.tlb",
          archive(every, tail_fix=lambda t: t.__setitem__(0, t[0] + 1)))
    write("damaged", "dir_size_huge.tlb",
          archive(every, tail_fix=lambda t: t.__setitem__(2, 0xFFFFFFF0)))
    # Huge decoded size of a stored entry, and of a compressed one.
    e = entry("a.txt", b"abc")
    e["size"] = 0xFFFFFFF0
    write("damaged", "huge_stored.tlb", archive([e]))
    e = entry("a.txt", text(100, 7), LZ4)
    e["size"] = 0x7FFFFFFF
    write("damaged", "huge_lz4.tlb", archive([e]))
    # A name without its zero byte inside the directory.
    e = entry("abc", b"x")
    write("damaged", "unterminated.tlb",
          archive([e], directory=struct.pack("<IIII", 3, 1, 1, 0) + b"abcd"))
    e = entry("abc", b"x")
    e["name_len"] = 0x7FFFFFFF
    write("damaged", "name_past_dir.tlb", archive([e]))
    write("damaged", "name_len_zero.tlb",
          archive([entry("q", b"x")], directory=struct.pack("<IIII", 0, 1, 1, 0) + b"q\0"))
    # Entries whose stored bytes run past the entry area into the directory.
    e1, e2 = entry("one", b"1111"), entry("two", b"2222")
    body = b"TLB " + e1["stored"] + e2["stored"]
    raw = record(e1) + struct.pack("<IIII", 4, 4, 40, 0) + b"two\0"
    packed = lzhuf_encode(raw)
    write("damaged", "entry_past_dir.tlb",
          body + packed + struct.pack("<IIII", len(body), len(packed), len(raw), 0xDEADBEEF))
    # A directory of garbage bytes.
    garbage = bytes((i * 37 + 11) & 0xFF for i in range(64))
    write("damaged", "garbage_dir.tlb",
          b"TLB " + garbage + struct.pack("<IIII", 4, len(garbage), 900, 0xDEADBEEF))

    bad = []
    # Garbage in an LZ4 block, truncated LZSS and LZHUF streams, an LZ4 framing longer than its bytes.
    e = entry("bad/lz4.bin", text(400, 8), LZ4)
    e["stored"] = e["stored"][:4] + bytes((i * 91 + 7) & 0xFF for i in range(len(e["stored"]) - 4))
    write("bad_entries", "garbage_lz4.tlb", archive([entry("ok.txt", b"fine\n"), e]))
    bad.append(("garbage_lz4.tlb", "bad/lz4.bin"))
    e = entry("bad/lzss.txt", text(600, 9), LZSS)
    e["stored"] = e["stored"][:-10]   # ends early: a short decompression
    write("bad_entries", "short_lzss.tlb", archive([entry("ok.txt", b"fine\n"), e]))
    bad.append(("short_lzss.tlb", "bad/lzss.txt"))
    # LZHUF has no end marker: a cut stream would decode its missing bits as zeros.
    e = entry("bad/lzhuf.txt", text(600, 11), LZHUF)
    e["stored"] = e["stored"][:len(e["stored"]) // 2]
    write("bad_entries", "short_lzhuf.tlb", archive([entry("ok.txt", b"fine\n"), e]))
    bad.append(("short_lzhuf.tlb", "bad/lzhuf.txt"))
    e = entry("bad/frame.bin", text(300, 10), LZ4)
    e["stored"] = struct.pack("<I", 5000) + e["stored"][4:]
    write("bad_entries", "lz4_frame.tlb", archive([entry("ok.txt", b"fine\n"), e]))
    bad.append(("lz4_frame.tlb", "bad/frame.bin"))
    with open(os.path.join(out, "bad_entries.txt"), "w") as f:
        for a, n in bad:
            f.write("%s %s\n" % (a, n))


if __name__ == "__main__":
    main()
