#!/usr/bin/env python3
"""Draws the demo game's pictures (run once; the PNG files are committed)."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "image")


def write_grey_png(name, width, height, value):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.append(value(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def write_png(name, width, height, pixel, alpha):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    color_type = 6 if alpha else 2

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def sky(x, y):
    t = y / 719
    return (int(40 + 80 * t), int(60 + 100 * t), int(140 + 90 * (1 - t)))


def star(x, y):
    # A soft five-pointed star with straight alpha.
    cx, cy = x - 63.5, y - 63.5
    r = math.hypot(cx, cy)
    a = math.atan2(cy, cx)
    edge = 40 + 20 * math.cos(5 * a)
    alpha = max(0.0, min(1.0, (edge - r) / 4))
    return (255, int(200 + 55 * (1 - r / 64)) if r < 64 else 200, 60, int(alpha * 255))


def window(x, y):
    border = x < 3 or y < 3 or x > 1196 or y > 196
    return (255, 255, 255, 230) if border else (20, 30, 60, 160)


def button(x, y):
    # A rounded button, light at the top.
    cx, cy = abs(x - 119.5), abs(y - 29.5)
    inside = cx < 100 or cy < 10 or (cx - 100) ** 2 + (cy - 10) ** 2 < 400
    border = not (cx < 98 or cy < 8 or (cx - 100) ** 2 + (cy - 10) ** 2 < 324)
    if not inside:
        return (0, 0, 0, 0)
    if border:
        return (255, 255, 255, 255)
    t = y / 59
    return (int(240 - 80 * t), int(120 - 40 * t), int(60 + 20 * t), 255)


def glyph(x, y):
    # The click-wait mark: a small downward triangle, softened at its edges.
    # It is drawn after the last character, so it leaves a little room on top.
    cx = x - 9.5
    depth = (y - 4) / 12  # 0 at the top edge, 1 at the tip
    if depth < 0 or depth > 1:
        return (0, 0, 0, 0)
    half = 9 * (1 - depth)
    alpha = max(0.0, min(1.0, half - abs(cx) + 0.5))
    return (255, 230, 140, int(alpha * 255))


def vertical_glyph(x, y):
    # The same mark for vertical text. Vertical lines are turned a quarter to
    # the right, the mark with them, so it is drawn pointing right to point
    # down the column.
    return glyph(19 - y, x)


def tall_window(x, y):
    # The window of the vertical page, standing at the right of the screen.
    border = x < 3 or y < 3 or x > 316 or y > 516
    return (255, 255, 255, 230) if border else (40, 20, 50, 170)


def wipe(x, y):
    # A diagonal wipe with a soft spiral: dark corners open first.
    d = math.hypot(x - 640, y - 360) / math.hypot(640, 360)
    a = (math.atan2(y - 360, x - 640) + math.pi) / (2 * math.pi)
    return int(255 * min(1.0, 0.7 * d + 0.3 * a))


def sparkle(length):
    # A four-pointed twinkle whose arms reach length pixels from the middle:
    # the frames of the flip-book differ only in that.
    def pixel(x, y):
        dx, dy = abs(x - 31.5), abs(y - 31.5)
        arm = max(max(0.0, 1 - dx / length) * max(0.0, 1 - dy / 2.5),
                  max(0.0, 1 - dy / length) * max(0.0, 1 - dx / 2.5))
        core = max(0.0, 1 - math.hypot(dx, dy) / (length / 3 + 2))
        alpha = min(1.0, arm + core)
        return (255, 250, int(200 + 55 * core), int(alpha * 255))
    return pixel


def slider_track(x, y):
    # The track of a settings slider: a bar 12 pixels high in the middle of a
    # picture as tall as the knob, so that the knob lies over it.
    cx, cy = abs(x - 239.5), abs(y - 19.5)
    if cy > 6 or (cx > 234 and (cx - 234) ** 2 + cy ** 2 > 36):
        return (0, 0, 0, 0)
    edge = cy > 4.5 or cx > 232
    return (255, 255, 255, 230) if edge else (60, 90, 160, 220)


def slider_knob(x, y):
    # The knob: a rounded upright block with a groove down its middle.
    cx, cy = abs(x - 15.5), abs(y - 19.5)
    if cx > 15 or cy > 19 or (cx > 9 and cy > 13 and (cx - 9) ** 2 + (cy - 13) ** 2 > 36):
        return (0, 0, 0, 0)
    if cx < 1:
        return (120, 130, 150, 255)
    t = y / 39
    return (int(250 - 40 * t), int(240 - 40 * t), int(220 - 30 * t), 255)


os.makedirs(HERE, exist_ok=True)
write_png("sky.png", 1280, 720, sky, False)
write_png("star.png", 128, 128, star, True)
write_png("window.png", 1200, 200, window, True)
write_png("button.png", 240, 60, button, True)
write_png("glyph.png", 20, 20, glyph, True)
write_png("vglyph.png", 20, 20, vertical_glyph, True)
write_png("tallwindow.png", 320, 520, tall_window, True)
write_grey_png("rule.png", 1280, 720, wipe)
for frame, length in enumerate((8, 16, 28)):
    write_png("twinkle%d.png" % frame, 64, 64, sparkle(length), True)
write_png("track.png", 480, 40, slider_track, True)
write_png("knob.png", 32, 40, slider_knob, True)
