#!/usr/bin/env python3
"""Writes the small TrueType seeds of fuzz_truetype_font: a handful of glyphs
(a triangle, a box with a descender, a space, a kana-sized box and a scaled
composite), enough tables for FreeType and nothing more.

    fuzz/tiny_font.py fuzz/corpus/fuzz_truetype_font
"""
import struct
import sys
from pathlib import Path


def simple_glyph(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    out += struct.pack(">H", len(points) - 1) + struct.pack(">H", 0)
    out += bytes([0x01]) * len(points)  # on-curve, 16-bit deltas
    last = 0
    for x, _ in points:
        out += struct.pack(">h", x - last)
        last = x
    last = 0
    for _, y in points:
        out += struct.pack(">h", y - last)
        last = y
    return out


def composite_glyph(component, dx, dy, scale, box):
    out = struct.pack(">hhhhh", -1, *box)
    # ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES | WE_HAVE_A_SCALE
    out += struct.pack(">HHhhh", 0x0001 | 0x0002 | 0x0008, component, dx, dy, int(scale * 16384))
    return out


def cmap_table(mapping):
    codes = sorted(mapping)
    segments = [(c, c, (mapping[c] - c) & 0xFFFF) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    sub = struct.pack(">HHH", 4, 0, 0)
    search = 2 ** (n.bit_length() - 1)
    sub += struct.pack(">HHHH", n * 2, search * 2, search.bit_length() - 1, n * 2 - search * 2)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">H", s[2]) for s in segments)
    sub += b"\0\0" * n
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def font(units, short_loca, glyphs, advances, mapping, ascender, descender):
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + b"\0" * ((-len(g)) % 4)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">H", o // 2) if short_loca else struct.pack(">I", o) for o in offsets)
    n = len(glyphs)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, units, 0, 0,
                       -units // 10, descender, units, ascender, 0, 8, 2, 1 if not short_loca else 0, 0)
    hhea = struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, ascender, descender, 0, max(advances), 0, 0, units, 1, 0,
                       0, 0, 0, 0, 0, 0, n)
    hmtx = b"".join(struct.pack(">Hh", a, 0) for a in advances)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, 16, 2, 16, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1)
    post = struct.pack(">IihhIIIII", 0x00030000, 0, -units // 10, units // 20, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHH", 1, advances[1], 400, 5, 0) + struct.pack(">11h", *([0] * 8), units // 20,
                                                                           units // 4, 0)
    os2 += b"\0" * 10 + struct.pack(">IIII", 1, 0, 0, 0) + b"TINY" + struct.pack(">HHH", 0x40, 0x20, 0x3042)
    os2 += struct.pack(">hhhHH", ascender, descender, 0, ascender, -descender) + struct.pack(">II", 1, 0)
    label = "Tiny".encode("utf-16-be")
    name = struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(label), 0) + label
    tables = {b"OS/2": os2, b"cmap": cmap_table(mapping), b"glyf": glyf, b"head": head, b"hhea": hhea,
              b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    count = len(tables)
    search = 2 ** (count.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, count, search * 16, search.bit_length() - 1, count * 16 - search * 16)
    offset = len(out) + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * ((-len(data)) % 4)
    return out + body


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    triangle = simple_glyph([(50, 0), (300, 700), (550, 0)])
    box = simple_glyph([(100, -200), (100, 500), (450, 500), (450, -200)])
    kana = simple_glyph([(50, -100), (50, 800), (950, 800), (950, -100)])
    glyphs = [b"", triangle, box, b"", kana]
    mapping = {0x41: 1, 0x67: 2, 0x20: 3, 0x3000: 3, 0x3042: 4, 0x4E9C: 4}
    (folder / "tiny_long_loca.ttf").write_bytes(font(1000, False, glyphs, [500, 600, 550, 300, 1000], mapping,
                                                     800, -200))
    # Another em, short offsets, and a composite: the triangle scaled down
    # and moved below the baseline.
    glyphs2 = glyphs + [composite_glyph(1, 100, -300, 0.5, (75, -300, 375, 50))]
    mapping2 = {**mapping, 0x57: 5}
    (folder / "tiny_composite.ttf").write_bytes(font(2048, True, glyphs2, [1024, 1200, 1100, 600, 2048, 900],
                                                     mapping2, 1900, -500))


if __name__ == "__main__":
    main()
