#!/usr/bin/env python3
"""Fails when the unwinder would find the wrong unwind entry for a function of a program.

An exception is unwound through each frame by the entry (FDE) that .eh_frame_hdr's table gives for
its address: the last row starting at or below it. Two entries that start at one address get one
row, so when one of them is empty (GCC 12's empty `.cold` parts, see tests/toolchain/cold_throw.cpp)
and the linker keeps its row, the other function has no entry the unwinder can find, and a throw
through it ends in std::terminate. This reads the table as the unwinder does and checks that each
function's start finds the function's own entry (or one that covers it).

Usage: unwind_entries.py PROGRAM...
"""
import re
import struct
import subprocess
import sys


def section(headers, name):
    m = re.search(r"\s" + re.escape(name) + r"\s+PROGBITS\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", headers)
    return tuple(int(x, 16) for x in m.groups()) if m else None


def problems(path):
    headers = subprocess.run(["readelf", "-SW", path], capture_output=True, text=True, check=True).stdout
    hdr, frame = section(headers, ".eh_frame_hdr"), section(headers, ".eh_frame")
    if not hdr or not frame:
        return [f"{path}: no .eh_frame_hdr or .eh_frame"]
    addr, offset, size = hdr
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read(size)
    _version, ptr_enc, count_enc, table_enc = data[:4]
    # eh_frame_ptr pcrel sdata4, fde_count udata4, table datarel sdata4: what GNU ld and lld write.
    if (ptr_enc, count_enc, table_enc) != (0x1B, 0x03, 0x3B):
        return [f"{path}: .eh_frame_hdr encodings {ptr_enc:#x} {count_enc:#x} {table_enc:#x} not read here"]
    count = struct.unpack_from("<I", data, 8)[0]
    rows = [struct.unpack_from("<ii", data, 12 + 8 * i) for i in range(count)]
    rows = [(addr + start, addr + fde - frame[0]) for start, fde in rows]  # (pc, FDE offset in .eh_frame)
    frames = subprocess.run(["readelf", "--debug-dump=frames", path], capture_output=True, text=True, check=True).stdout
    ranges = {}
    for m in re.finditer(r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+)", frames, re.M):
        ranges[int(m.group(1), 16)] = (int(m.group(2), 16), int(m.group(3), 16))
    starts = [pc for pc, _ in rows]
    found = []
    for fde, (lo, hi) in ranges.items():
        if lo == hi:
            continue
        # The unwinder's search: the last row whose start is at or below the address.
        i, j = 0, len(starts)
        while i < j:
            mid = (i + j) // 2
            if starts[mid] <= lo:
                i = mid + 1
            else:
                j = mid
        chosen = rows[i - 1][1] if i else None
        got = ranges.get(chosen)
        if not got or not got[0] <= lo < got[1]:
            shown = f"{got[0]:#x}..{got[1]:#x}" if got else "none"
            found.append(f"{path}: the code at {lo:#x}..{hi:#x} unwinds by the entry for {shown}")
    return found


def main(paths):
    found = [p for path in paths for p in problems(path)]
    for line in found:
        print(line)
    print(f"{len(found)} function(s) whose unwind entry cannot be found" if found else
          f"every function's unwind entry is found in {len(paths)} program(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
