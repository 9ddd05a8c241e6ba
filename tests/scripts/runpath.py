#!/usr/bin/env python3
"""Fails when a program names a run path (DT_RPATH or DT_RUNPATH) in its ELF dynamic section.

The programs load only the system's libraries; a run path, even one of empty entries, sends the
loader to look for them in other folders first, the current one among them.

Usage: runpath.py PROGRAM...
"""
import struct
import sys

DT_NULL, DT_RPATH, DT_RUNPATH = 0, 15, 29
SHT_DYNAMIC = 6


def run_paths(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SystemExit(f"{path}: not a 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    found = []
    for i in range(shnum):
        base = shoff + i * shentsize
        sh_type, = struct.unpack_from("<I", data, base + 4)
        if sh_type != SHT_DYNAMIC:
            continue
        offset, size = struct.unpack_from("<QQ", data, base + 0x18)
        for at in range(offset, offset + size, 16):
            tag, _ = struct.unpack_from("<qQ", data, at)
            if tag == DT_NULL:
                break
            if tag in (DT_RPATH, DT_RUNPATH):
                found.append("RPATH" if tag == DT_RPATH else "RUNPATH")
    return found


def main():
    failed = False
    for program in sys.argv[1:]:
        found = run_paths(program)
        if found:
            print(f"FAIL: {program} names a run path ({', '.join(found)})")
            failed = True
    return 1 if failed or len(sys.argv) < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
