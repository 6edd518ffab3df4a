#!/usr/bin/env python3
"""Draws the program's icons (the brand mark: two concentric rings with a wedge on a rounded
tile) as PNG files under data/icons, and the installed desktop icon in the hicolor sizes and as
SVG under data/icons/hicolor. Run again after changing a colour or a size; the build embeds the
app-*.png and tray.png files and installs the hicolor tree."""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons")

DARK = (0x1D, 0x23, 0x2B)
LIGHT = (0xEE, 0xF1, 0xF4)
VERMILION = (0xE3, 0x42, 0x34)

# tile colour, ring colour, wedge colour
VARIANTS = {
    "dark": (DARK, LIGHT, VERMILION),
    "light": (LIGHT, DARK, VERMILION),
    "vermilion": (VERMILION, LIGHT, DARK),
}


APP_ID = "dev.calderix.Calderix"
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def cover(d):
    """Coverage of a pixel whose centre lies d pixels inside an edge."""
    return max(0.0, min(1.0, d + 0.5))


def mark(size, tile, ring, wedge, with_tile=True):
    s = size / 1024.0
    c = size / 2.0
    radius = 180 * s
    rings = [(330 * s, 40 * s), (190 * s, 40 * s)]  # (radius, half width)
    wedge_r = 150 * s
    a0, a1 = math.radians(-60), math.radians(20)
    rows = []
    for y in range(size):
        row = bytearray()
        py = y + 0.5
        for x in range(size):
            px = x + 0.5
            # rounded square
            qx = max(abs(px - c) - (c - radius), 0.0)
            qy = max(abs(py - c) - (c - radius), 0.0)
            inside = radius - math.hypot(qx, qy) if (qx or qy) else min(c - abs(px - c), c - abs(py - c)) + radius
            a_tile = cover(inside) if with_tile else 0.0
            col = list(tile) if with_tile else [0, 0, 0]
            alpha = a_tile
            dx, dy = px - c, py - c
            dist = math.hypot(dx, dy)
            a_ring = 0.0
            for r, w in rings:
                a_ring = max(a_ring, cover(w - abs(dist - r)))
            ang = math.atan2(dy, dx)
            edge = min((ang - a0) * dist, (a1 - ang) * dist) if a0 <= ang <= a1 else -1.0
            a_wedge = min(cover(wedge_r - dist), cover(edge)) if dist > 0 else 1.0
            for paint, a in ((ring, a_ring), (wedge, a_wedge)):
                if a > 0:
                    col = [round(col[i] * (1 - a) + paint[i] * a) for i in range(3)]
                    alpha = alpha + a * (1 - alpha)
            if with_tile:
                alpha = a_tile
            row += bytes(col) + bytes([round(alpha * 255)])
        rows.append(row)
    return png(size, size, rows)


def svg(tile, ring, wedge):
    """The same mark as mark() draws, on the same 1024 grid."""
    hexc = lambda c: "#%02x%02x%02x" % c
    c, r = 512, 150
    a0, a1 = math.radians(-60), math.radians(20)
    x0, y0 = c + r * math.cos(a0), c + r * math.sin(a0)
    x1, y1 = c + r * math.cos(a1), c + r * math.sin(a1)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024">\n'
        f'  <rect width="1024" height="1024" rx="180" fill="{hexc(tile)}"/>\n'
        f'  <circle cx="{c}" cy="{c}" r="330" fill="none" stroke="{hexc(ring)}" stroke-width="80"/>\n'
        f'  <circle cx="{c}" cy="{c}" r="190" fill="none" stroke="{hexc(ring)}" stroke-width="80"/>\n'
        f'  <path d="M{c} {c}L{x0:.2f} {y0:.2f}A{r} {r} 0 0 1 {x1:.2f} {y1:.2f}Z" fill="{hexc(wedge)}"/>\n'
        "</svg>\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (tile, ring, wedge) in VARIANTS.items():
        with open(os.path.join(OUT, f"app-{name}.png"), "wb") as f:
            f.write(mark(int(sys.argv[1]) if len(sys.argv) > 1 else 1024, tile, ring, wedge))
    # The menu-bar template: black mark on transparent, the desktop tints it.
    with open(os.path.join(OUT, "tray.png"), "wb") as f:
        f.write(mark(44, (0, 0, 0), (0, 0, 0), (0, 0, 0), with_tile=False))
    # The desktop icon (menus, taskbar, software centre): the dark tile, named after the app ID.
    for size in HICOLOR_SIZES:
        folder = os.path.join(OUT, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, APP_ID + ".png"), "wb") as f:
            f.write(mark(size, *VARIANTS["dark"]))
    folder = os.path.join(OUT, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg(*VARIANTS["dark"]))


if __name__ == "__main__":
    main()
