#!/usr/bin/env python3
"""Counts the pixels of one colour in an xwd dump of a window: widgets_xwd.py FILE RRGGBB."""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    want = int(sys.argv[2], 16)
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        sys.exit("unsupported depth %d" % bits_per_pixel)
    offset = header_size + 12 * ncolors
    fmt = "<I" if byte_order == 0 else ">I"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    count = 0
    for y in range(height):
        row = offset + y * bytes_per_line
        for x in range(width):
            (pixel,) = struct.unpack_from(fmt, data, row + 4 * x)
            rgb = (channel(pixel, red_mask) << 16) | (channel(pixel, green_mask) << 8) | channel(pixel, blue_mask)
            count += rgb == want
    print(count)


main()
