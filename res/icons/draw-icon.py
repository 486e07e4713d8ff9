#!/usr/bin/env python3
"""Draws the application icon IDR_MAINFRAME: a memory chip with a Q.

Writes quendal.ico (the resource: a 32x32 and a 16x16 image, 16 colours, 4 bits per pixel,
one plane, with AND masks) and quendal-32.png / quendal-16.png for the desktop's icon theme.
The pixels below are the picture; run this again after editing them:  python3 draw-icon.py
"""
import os
import struct
import zlib

# The 16 colours of the classic 4-bit palette; "." is transparent.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

IMAGE_32 = [
    "................................",
    "................................",
    "................................",
    "................................",
    "......00000000000000000000......",
    "......04444444444444444440......",
    "......04B44444444444444440......",
    "..7777044444444444444444407777..",
    "..8888044444444444444444408888..",
    "......0444444FFFFFF4444440......",
    "......04444FFFFFFFFFF44440......",
    "..77770444FFFFFFFFFFFF44407777..",
    "..88880444FFF444444FFF44408888..",
    "......044FFF44444444FFF440......",
    "......044FFF44444444FFF440......",
    "..7777044FFF44444444FFF4407777..",
    "..8888044FFF44444444FFF4408888..",
    "......044FFF44444FF4FFF440......",
    "......044FFF444444FFFFF440......",
    "..77770444FFF444444FFF44407777..",
    "..88880444FFFFFFFFFFFF44408888..",
    "......04444FFFFFFFFFFFF440......",
    "......0444444FFFFFF444FF40......",
    "..7777044444444444444444407777..",
    "..8888044444444444444444408888..",
    "......04444444444444444440......",
    "......04444444444444444440......",
    "......00000000000000000000......",
    "................................",
    "................................",
    "................................",
    "................................",
]

IMAGE_16 = [
    "................",
    "................",
    "...0000000000...",
    "...0B44444440...",
    ".770444FF444077.",
    "...04FFFFFF40...",
    "...04F4444F40...",
    ".770FF4444FF077.",
    "...0FF44F4FF0...",
    "...04F444FF40...",
    ".7704FFFFFF4077.",
    "...0444FF4440...",
    "...0444444440...",
    "...0000000000...",
    "................",
    "................",
]


def indices(image):
    """Rows of (palette index, transparent) from the top."""
    return [[(0, True) if c == "." else (int(c, 16), False) for c in row] for row in image]


def dib(image):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap and AND mask, rows bottom up."""
    n = len(image)
    pixels = indices(image)
    xor_stride = (n * 4 + 31) // 32 * 4
    and_stride = (n + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, (index, transparent) in enumerate(row):
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def ico(images):
    blobs = [dib(image) for image in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for image, blob in zip(images, blobs):
        n = len(image)
        out += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png(image):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    n = len(image)
    raw = bytearray()
    for row in indices(image):
        raw.append(0)  # no filter
        for index, transparent in row:
            raw += bytes(PALETTE[index]) + (b"\x00" if transparent else b"\xff")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    for image, n in ((IMAGE_32, 32), (IMAGE_16, 16)):
        assert len(image) == n and all(len(row) == n for row in image), f"{n}x{n} image is not square"
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "quendal.ico"), "wb") as f:
        f.write(ico([IMAGE_32, IMAGE_16]))
    for image, n in ((IMAGE_32, 32), (IMAGE_16, 16)):
        with open(os.path.join(here, f"quendal-{n}.png"), "wb") as f:
            f.write(png(image))


if __name__ == "__main__":
    main()
