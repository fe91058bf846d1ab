#!/usr/bin/python3
"""Reads an object engine scene dump with struct alone and prints what it holds.

usage: scenedump_reader.py DUMP

Output: "node N", then per block "remote COUNT" / "local COUNT" and one line per object
record "NODE:OBJECT type TYPE bits BITS HEX" (the state bytes as stored), then "end REST"
with the number of bytes left after the last record.
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(fmt):
        nonlocal at
        size = struct.calcsize(fmt)
        if at + size > len(data):
            raise SystemExit("cut short at byte %d" % at)
        values = struct.unpack_from(fmt, data, at)
        at += size
        return values

    (node,) = take("<H")
    print("node %d" % node)
    for block in ("remote", "local"):
        (count,) = take("<i")
        print("%s %d" % (block, count))
        for _ in range(count):
            rnode, robject, rtype, bits = take("<HHIi")
            nbytes = (bits + 7) // 8
            if at + nbytes > len(data):
                raise SystemExit("state cut short at byte %d" % at)
            state = data[at:at + nbytes]
            at += nbytes
            print("%d:%d type %d bits %d %s" % (rnode, robject, rtype, bits, state.hex()))
    print("end %d" % (len(data) - at))


if __name__ == "__main__":
    main(sys.argv[1])
