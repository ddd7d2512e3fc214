#!/usr/bin/env python3
"""Draws the program's icon, a map sheet with a grid and a position marker,
and writes it as wgs84rd.ico with the seven images the resource script names.

Run it after changing the picture:  python3 res/icon/make_icon.py
Needs Pillow (Debian: python3-pil). The output is byte-for-byte reproducible.

Each size is drawn on its own pixel grid rather than scaled from one big
picture: scaled grid lines blur into mush at 16 x 16.
"""
import os
import struct
import sys

from PIL import Image, ImageDraw

# (size, bits per pixel), in the order the icon group holds them.
IMAGES = [(32, 8), (48, 24), (48, 8), (32, 24), (16, 24), (16, 8), (32, 4)]

PAPER = (214, 236, 200)   # the map sheet
WATER = (150, 200, 235)   # a strip of sea along one edge
EDGE = (20, 40, 110)      # sheet border
GRID = (0, 120, 130)      # grid lines
MARK = (220, 30, 30)      # the position marker
HALO = (255, 255, 255)    # keeps the marker readable on the grid

# The 16 colours of the classic 4-bit palette.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def draw(size):
    """The picture at one size, as RGBA; alpha is 0 or 255 only."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)
    unit = size // 16                       # 1, 2 or 3 pixels
    low, high = unit, size - 1 - unit       # the sheet's outer pixels
    line = max(1, unit * 2 // 3)            # 1 px up to 32, 2 px at 48

    pen.rectangle([low, low, high, high], fill=PAPER)
    # Sea in the lower left corner, cut along a diagonal.
    cut = low + (high - low) * 2 // 5
    pen.polygon([(low, high - cut + low), (low, high), (low + cut, high)], fill=WATER)

    # Two grid lines each way split the sheet into thirds.
    for k in (1, 2):
        at = low + round((high - low) * k / 3)
        pen.rectangle([at, low, at + line - 1, high], fill=GRID)
        pen.rectangle([low, at, high, at + line - 1], fill=GRID)

    # Border drawn last so the grid lines end under it.
    for i in range(line):
        pen.rectangle([low + i, low + i, high - i, high - i], outline=EDGE)

    # The marker sits on the upper right crossing of the grid.
    cx = low + round((high - low) * 2 / 3) + (line - 1) / 2
    cy = low + round((high - low) * 1 / 3) + (line - 1) / 2
    radius = size * 0.13
    halo = radius + max(1, unit * 2 // 3)
    pen.ellipse([cx - halo, cy - halo, cx + halo, cy + halo], fill=HALO)
    pen.ellipse([cx - radius, cy - radius, cx + radius, cy + radius], fill=MARK)
    if size >= 32:
        dot = unit * 0.75
        pen.ellipse([cx - dot, cy - dot, cx + dot, cy + dot], fill=HALO)
    return image


def nearest(colour, palette):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i])))


def row_bytes(bits, width):
    return ((bits * width + 31) // 32) * 4


def dib(image, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows,
    all rows bottom-up and padded to four bytes."""
    size = image.width
    pixels = [[image.getpixel((x, y)) for x in range(size)] for y in range(size)]

    if bits == 24:
        palette = []
    elif bits == 8:
        used = sorted({p[:3] for row in pixels for p in row if p[3]})
        palette = used + [(0, 0, 0)] * (256 - len(used))
    else:
        palette = VGA16

    colour = bytearray()
    for y in reversed(range(size)):
        row = bytearray()
        if bits == 24:
            for r, g, b, a in pixels[y]:
                row += bytes((b, g, r) if a else (0, 0, 0))
        else:
            indices = [nearest(p[:3], palette) if p[3] else 0 for p in pixels[y]]
            if bits == 8:
                row += bytes(indices)
            else:
                for i in range(0, size, 2):
                    row.append(indices[i] << 4 | indices[i + 1])
        row += bytes(row_bytes(bits, size) - len(row))
        colour += row

    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(row_bytes(1, size))
        for x, p in enumerate(pixels[y]):
            if not p[3]:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, len(palette) if bits < 24 else 0, 0)
    quads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + quads + bytes(colour) + bytes(mask)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "wgs84rd.ico")
    pictures = {size: draw(size) for size in {s for s, _ in IMAGES}}
    bodies = [dib(pictures[size], bits) for size, bits in IMAGES]

    data = struct.pack("<HHH", 0, 1, len(IMAGES))
    offset = 6 + 16 * len(IMAGES)
    for (size, bits), body in zip(IMAGES, bodies):
        colours = 16 if bits == 4 else 0
        data += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(body), offset)
        offset += len(body)
    data += b"".join(bodies)
    with open(out, "wb") as f:
        f.write(data)

    # A large view of each size, to look at while drawing.
    if os.environ.get("ICON_PREVIEW"):
        sheet = Image.new("RGBA", (8 * (16 + 32 + 48) + 40, 8 * 48 + 20), (255, 255, 255, 255))
        x = 10
        for size in (16, 32, 48):
            big = pictures[size].resize((size * 8, size * 8), Image.NEAREST)
            sheet.alpha_composite(big, (x, 10))
            x += size * 8 + 10
        sheet.save(os.environ["ICON_PREVIEW"])


if __name__ == "__main__":
    main()
