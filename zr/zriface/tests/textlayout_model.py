#!/usr/bin/python3
"""Where each byte of a text lies and which byte lies under a point, worked out from a bitmap
font file's glyph table alone (left aligned, scale 1, no hanging indent).

usage: textlayout_model.py FONT.txt SIZE WRAP TEXTFILE
  WRAP 0: one run without word wrap; otherwise the wrap width in pixels.
Prints "pos INDEX X Y" for every index 0..len, then "at X Y INDEX" for a grid of points.
"""
import math
import sys


def glyph_table(path, want):
    """The trackings of codes 32..127 of the set of the wanted size."""
    lines = open(path, encoding="latin-1").read().split("\n")
    i = 0
    size = 0
    while i < len(lines):
        head = lines[i]
        i += 1
        if head.startswith("#"):
            continue
        nums = head.split()
        if len(nums) < 2:
            break
        if len(nums) >= 3:
            size = int(nums[2])
        tracks = []
        for _ in range(96):
            if i >= len(lines):
                break
            vals = lines[i].split()
            i += 1
            tracks.append(int(vals[3]))
        if size == want:
            return tracks
    raise SystemExit("no set of size %d" % want)


class Model:
    def __init__(self, tracks, size, text):
        self.t = tracks
        self.lh = size
        self.text = text
        self.tab = self.track(ord("A")) * 4

    def track(self, c):
        if c < 32 or c > 127:
            c = 127
        return self.t[c - 32]

    def run(self, start, count, x0, y0, limit=None):
        """A measured run: the pen after it and, with a limit, the index under it."""
        text = self.text
        end = min(start + count, len(text))
        x, y = x0, y0
        passed = 0
        before = after = x
        i = start
        while i < end:
            if limit is not None and x >= limit:
                break
            c = text[i]
            if c == 0:
                break
            before = x
            used = 1
            if c == 9:
                x = math.floor((x - x0) / self.tab + 1.0001) * self.tab + x0
            elif c in (10, 13):
                x = x0
                y += self.lh
            elif c == 127 and i + 1 < end and text[i + 1] == ord("o"):
                used = 2
            elif c == 127 and i + 5 < end:
                used = 7
            else:
                x += self.track(c)
            after = x
            passed += used
            i += used
        index = passed
        if limit is not None and passed > 0 and (before + after) / 2 > limit:
            index -= 1
        return x, y, index

    def lines(self, wrap):
        """Word-wrapped lines: (start, end, width)."""
        text = self.text
        n = len(text)
        out = []
        pos = 0
        while pos < n:
            i = pos
            if pos != 0:
                while i < n and text[i] == 32:
                    i += 1
            if i >= n:
                break
            start = i
            w = 0.0
            inspace = True
            brk = None
            end = None
            while i < n:
                c = text[i]
                if c == 13:
                    i += 1
                elif c == 10:
                    end, width = i + 1, w
                    break
                elif c in (32, 9, 11, 12):
                    if not inspace:
                        brk = (i, w)
                    if c == 9:
                        w = math.floor(w / self.tab + 1.0001) * self.tab
                        if not inspace:
                            brk = (i, w)
                    else:
                        w += self.track(32)
                    inspace = True
                    i += 1
                elif c == 127:
                    if i + 1 < n and text[i + 1] == ord("o"):
                        i += 2
                    elif i + 5 < n:
                        i += 7
                    else:
                        i += 1
                else:
                    w2 = w + self.track(c)
                    if w2 > wrap:
                        if brk:
                            end, width = brk
                        else:
                            end, width = i, w
                        break
                    w = w2
                    if c == ord("-") and not inspace:
                        brk = (i + 1, w2)
                    inspace = False
                    i += 1
            if end is None:
                end, width = min(i, n), w
            if end <= start:
                end = start + 1
            out.append((start, end, width))
            pos = end
        return out


def main():
    font, size, wrap, textfile = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    text = open(textfile, "rb").read()
    m = Model(glyph_table(font, size), size, text)
    n = len(text)
    if wrap == 0:
        for k in range(n + 1):
            x, y, _ = m.run(0, k, 0, 0)
            print("pos %d %.3f %.3f" % (k, x, y))
        width = m.run(0, n, 0, 0)[0]
        for px in range(-4, int(width) + 12, 3):
            print("at %d %d %d" % (px, 5, m.run(0, n, 0, 0, limit=px)[2]))
        return
    lines = m.lines(wrap)
    for k in range(n + 1):
        answer = None
        for li, (start, end, width) in enumerate(lines):
            nxt = lines[li + 1][0] if li + 1 < len(lines) else n
            if start <= k <= nxt:
                x, _, _ = m.run(start, k - start, 0, li * size)
                answer = (0.0, (li + 1) * size) if x > wrap else (x, li * size)
                break
        if answer is None:
            answer = (0.0, len(lines) * size)
        print("pos %d %.3f %.3f" % (k, answer[0], answer[1]))
    for li, (start, end, width) in enumerate(lines):
        py = li * size + size // 2
        for px in range(-4, int(wrap) + 12, 3):
            _, _, found = m.run(start, end - start, 0, li * size, limit=px)
            r = start + found
            if px > width and r > 0 and text[r - 1] == 10:
                r -= 1
            print("at %d %d %d" % (px, py, r))


main()
