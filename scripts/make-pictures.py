#!/usr/bin/env python3
"""Draws the pictures of Quorvella with simple geometry.

Every picture is made of a few shapes (circles, rounded rectangles,
strokes, polygons) described by signed distance functions, filled with
anti-aliasing by supersampling and written as RGBA PNG files:

    assets/pictures/icon-48.png        program icon (and icon.svg, the same
                                       picture as a scalable drawing)
    assets/pictures/pointer-48.png     mouse pointer, tip (hot spot) at (0,0)
    assets/pictures/next*.png          "next question" button, 32 and 16 px,
                                       normal, disabled and pressed
    assets/pictures/exit.png, exit-16.png     exit button
    assets/pictures/clock.png, clock-16.png   stopwatch beside the time left
    assets/pictures/*@2x.png           the three above at twice the pixels,
                                       for high-density screens

Only the Python standard library is used (zlib and struct for the PNG
files); the output is deterministic. Run it from anywhere:

    scripts/make-pictures.py
"""

import itertools
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.normpath(os.path.join(HERE, os.pardir, "assets", "pictures"))

SUPERSAMPLE = 4  # samples per pixel along each axis on shape edges


# --------------------------------------------------------------------------
# Shapes: a signed distance function (negative inside) plus a bounding box,
# both in design units.

class Shape:
    def __init__(self, sdf, box):
        self.sdf = sdf
        self.box = box  # (x0, y0, x1, y1)


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r,
                 (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r, w):
    """A circle stroked along radius r with width w."""
    o = r + w / 2.0
    return Shape(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2.0,
                 (cx - o, cy - o, cx + o, cy + o))


def rrect(x0, y0, x1, y1, rad):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hw, hh = (x1 - x0) / 2.0 - rad, (y1 - y0) / 2.0 - rad

    def sdf(x, y):
        qx = abs(x - cx) - hw
        qy = abs(y - cy) - hh
        return (math.hypot(max(qx, 0.0), max(qy, 0.0))
                + min(max(qx, qy), 0.0) - rad)
    return Shape(sdf, (x0, y0, x1, y1))


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / l2))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def line(ax, ay, bx, by, w):
    """A straight stroke of width w with round caps."""
    h = w / 2.0
    return Shape(lambda x, y: _segment_distance(x, y, ax, ay, bx, by) - h,
                 (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))


def arc(cx, cy, r, w, a0, a1):
    """A circular stroke with round caps, from angle a0 to a1 (degrees,
    increasing clockwise on screen since y grows downwards)."""
    h = w / 2.0
    p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    p1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    span = a1 - a0

    def sdf(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx))
        if (a - a0) % 360.0 <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - h
        return min(math.hypot(x - p0[0], y - p0[1]),
                   math.hypot(x - p1[0], y - p1[1])) - h
    o = r + h
    return Shape(sdf, (cx - o, cy - o, cx + o, cy + o))


def polygon(points, rad=0.0):
    """A polygon, its corners rounded by rad (which also grows it by rad)."""
    pts = list(points)
    n = len(pts)

    def sdf(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[i - 1]
            d = min(d, _segment_distance(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return (-d if inside else d) - rad
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(sdf, (min(xs) - rad, min(ys) - rad, max(xs) + rad, max(ys) + rad))


def union(*shapes):
    box = (min(s.box[0] for s in shapes), min(s.box[1] for s in shapes),
           max(s.box[2] for s in shapes), max(s.box[3] for s in shapes))
    return Shape(lambda x, y: min(s.sdf(x, y) for s in shapes), box)


def intersect(a, b):
    box = (max(a.box[0], b.box[0]), max(a.box[1], b.box[1]),
           min(a.box[2], b.box[2]), min(a.box[3], b.box[3]))
    return Shape(lambda x, y: max(a.sdf(x, y), b.sdf(x, y)), box)


def subtract(a, b):
    return Shape(lambda x, y: max(a.sdf(x, y), -b.sdf(x, y)), a.box)


def grow(s, by):
    """The shape made larger (or smaller, with a negative amount) all round."""
    b = s.box
    return Shape(lambda x, y: s.sdf(x, y) - by,
                 (b[0] - by, b[1] - by, b[2] + by, b[3] + by))


def moved(s, dx, dy):
    b = s.box
    return Shape(lambda x, y: s.sdf(x - dx, y - dy),
                 (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy))


# --------------------------------------------------------------------------
# Colours and paints

def rgb(hexcode, alpha=255):
    h = hexcode.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))


def vertical(y0, c0, y1, c1):
    """A vertical gradient from colour c0 at y0 to c1 at y1."""
    return lambda x, y: mix(c0, c1, (y - y0) / (y1 - y0))


def radial(cx, cy, r, c0, c1):
    return lambda x, y: mix(c0, c1, math.hypot(x - cx, y - cy) / r)


def grey(c, fade):
    """The colour turned grey and faded (used for disabled buttons)."""
    lum = 0.30 * c[0] + 0.59 * c[1] + 0.11 * c[2]
    return (lum, lum, lum, c[3] * fade)


def darker(c, k):
    return (c[0] * k, c[1] * k, c[2] * k, c[3])


# --------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats; shapes in design units scaled by `scale`
# and shifted by (dx, dy) pixels.

class Canvas:
    def __init__(self, size, design, dx=0.0, dy=0.0, tint=None):
        self.w = self.h = size
        self.k = size / float(design)
        self.dx, self.dy = dx, dy
        self.tint = tint  # optional function applied to every colour
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def _colour(self, paint, x, y):
        c = paint(x, y) if callable(paint) else paint
        return self.tint(c) if self.tint else c

    def _blend(self, i, c, cover):
        a = c[3] / 255.0 * cover
        if a <= 0.0:
            return
        p = self.px[i]
        inv = 1.0 - a
        p[0] = c[0] * a + p[0] * inv
        p[1] = c[1] * a + p[1] * inv
        p[2] = c[2] * a + p[2] * inv
        p[3] = 255.0 * a + p[3] * inv

    def _pixels(self, shape, margin):
        k = self.k
        b = shape.box
        x0 = max(0, int(math.floor(b[0] * k + self.dx - margin)))
        y0 = max(0, int(math.floor(b[1] * k + self.dy - margin)))
        x1 = min(self.w, int(math.ceil(b[2] * k + self.dx + margin)))
        y1 = min(self.h, int(math.ceil(b[3] * k + self.dy + margin)))
        for py in range(y0, y1):
            for px in range(x0, x1):
                yield px, py

    def fill(self, shape, paint):
        k, n = self.k, SUPERSAMPLE
        for px, py in self._pixels(shape, 1):
            # centre of the pixel in design units
            x = (px + 0.5 - self.dx) / k
            y = (py + 0.5 - self.dy) / k
            d = shape.sdf(x, y) * k
            if d > 0.75:
                continue
            if d < -0.75:
                cover = 1.0
            else:
                hits = 0
                for j in range(n):
                    sy = (py + (j + 0.5) / n - self.dy) / k
                    for i in range(n):
                        sx = (px + (i + 0.5) / n - self.dx) / k
                        if shape.sdf(sx, sy) <= 0.0:
                            hits += 1
                cover = hits / float(n * n)
            self._blend(py * self.w + px, self._colour(paint, x, y), cover)

    def soft(self, shape, paint, blur):
        """A blurred fill, for shadows and glows; blur in design units."""
        k = self.k
        for px, py in self._pixels(shape, blur * k + 1):
            x = (px + 0.5 - self.dx) / k
            y = (py + 0.5 - self.dy) / k
            t = 0.5 - shape.sdf(x, y) / (2.0 * blur)
            if t <= 0.0:
                continue
            t = min(1.0, t)
            cover = t * t * (3.0 - 2.0 * t)
            self._blend(py * self.w + px, self._colour(paint, x, y), cover)

    def png(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)  # filter: none
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a < 0.5:
                    raw.extend(b"\0\0\0\0")
                    continue
                f = 255.0 / a
                raw.extend(bytes((min(255, int(round(r * f))), min(255, int(round(g * f))),
                                  min(255, int(round(b * f))), int(round(a)))))

        def chunk(tag, data):
            body = tag + data
            return (struct.pack(">I", len(data)) + body
                    + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def save(name, canvas):
    os.makedirs(OUT_DIR, exist_ok=True)
    path = os.path.join(OUT_DIR, name)
    with open(path, "wb") as f:
        f.write(canvas.png())
    print("wrote %s" % os.path.relpath(path))


# --------------------------------------------------------------------------
# The program icon: a big white "6" and a "×" on a warm rounded square.
# Design grid 48 x 48. The same numbers make icon.svg.

ICON = {
    "tile": (2.0, 2.0, 46.0, 46.0, 10.0),
    "tile_top": "#FFC83D", "tile_bottom": "#FF6F3C", "tile_edge": "#D9481C",
    "six_loop": (28.0, 32.0, 8.0),      # centre x, y, radius of the loop
    "six_stem": (34.0, 15.0, 260.0),    # stem: radius, end angle (start 180°)
    "six_width": 6.5,
    "six": "#FFFFFF", "shadow": "#A8350F",
    "times": (12.5, 13.5, 4.0, 3.6),    # centre x, y, half arm, stroke width
    "times_colour": "#7A2608",
}


def six_shapes():
    cx, cy, r = ICON["six_loop"]
    w = ICON["six_width"]
    big, _, end = ICON["six_stem"]
    # the stem is an arc of a larger circle touching the loop on its left
    sx = cx - r + big / 2.0
    stem = arc(sx, cy, big / 2.0, w, 180.0, end)
    return union(ring(cx, cy, r, w), stem), (sx, big / 2.0)


def times_shape():
    tx, ty, h, w = ICON["times"]
    return union(line(tx - h, ty - h, tx + h, ty + h, w),
                 line(tx - h, ty + h, tx + h, ty - h, w))


def draw_icon(size):
    c = Canvas(size, 48)
    x0, y0, x1, y1, rad = ICON["tile"]
    tile = rrect(x0, y0, x1, y1, rad)
    c.soft(moved(tile, 0, 1.0), (90, 40, 10, 90), 1.2)
    c.fill(tile, rgb(ICON["tile_edge"]))
    c.fill(grow(tile, -1.2), vertical(y0, rgb(ICON["tile_top"]), y1, rgb(ICON["tile_bottom"])))
    # a soft shine on the upper half
    shine = intersect(grow(tile, -2.5), circle(24, -30, 52))
    c.fill(shine, (255, 255, 255, 60))
    six, _ = six_shapes()
    c.soft(moved(six, 0.8, 1.4), rgb(ICON["shadow"], 150), 1.0)
    c.fill(six, rgb(ICON["six"]))
    times = times_shape()
    c.fill(times, rgb(ICON["times_colour"]))
    return c


def icon_svg():
    x0, y0, x1, y1, rad = ICON["tile"]
    cx, cy, r = ICON["six_loop"]
    w = ICON["six_width"]
    big, _, end = ICON["six_stem"]
    sx, sr = cx - r + big / 2.0, big / 2.0
    ax = sx + sr * math.cos(math.radians(end))
    ay = cy + sr * math.sin(math.radians(end))
    tx, ty, h, tw = ICON["times"]

    def n(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")
    stem = "M %s %s A %s %s 0 0 1 %s %s" % (n(cx - r), n(cy), n(sr), n(sr), n(ax), n(ay))
    six = ('<circle cx="{cx}" cy="{cy}" r="{r}"/>\n'
           '    <path d="{stem}"/>').format(cx=n(cx), cy=n(cy), r=n(r), stem=stem)
    return """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <title>Quorvella: the table of 6</title>
  <defs>
    <linearGradient id="warm" x1="0" y1="{y0}" x2="0" y2="{y1}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{top}"/>
      <stop offset="1" stop-color="{bottom}"/>
    </linearGradient>
    <clipPath id="inside">
      <rect x="{ix0}" y="{iy0}" width="{iw}" height="{iw}" rx="{irad}"/>
    </clipPath>
    <filter id="blur" x="-20%" y="-20%" width="140%" height="140%">
      <feGaussianBlur stdDeviation="0.6"/>
    </filter>
  </defs>
  <rect x="{x0}" y="{sy0}" width="{tw_}" height="{tw_}" rx="{rad}" fill="#5A280A" opacity="0.35" filter="url(#blur)"/>
  <rect x="{x0}" y="{y0}" width="{tw_}" height="{tw_}" rx="{rad}" fill="{edge}"/>
  <rect x="{ex0}" y="{ey0}" width="{ew}" height="{ew}" rx="{erad}" fill="url(#warm)"/>
  <circle cx="24" cy="-30" r="52" fill="#FFFFFF" opacity="0.24" clip-path="url(#inside)"/>
  <g fill="none" stroke="{shadow}" stroke-width="{w}" stroke-linecap="round" opacity="0.6"
     transform="translate(0.8 1.4)" filter="url(#blur)">
    {six}
  </g>
  <g fill="none" stroke="{white}" stroke-width="{w}" stroke-linecap="round">
    {six}
  </g>
  <g stroke="{tcol}" stroke-width="{tsw}" stroke-linecap="round">
    <line x1="{tax}" y1="{tay}" x2="{tbx}" y2="{tby}"/>
    <line x1="{tax}" y1="{tby}" x2="{tbx}" y2="{tay}"/>
  </g>
</svg>
""".format(x0=n(x0), y0=n(y0), y1=n(y1), sy0=n(y0 + 1.0), tw_=n(x1 - x0), rad=n(rad),
           ex0=n(x0 + 1.2), ey0=n(y0 + 1.2), ew=n(x1 - x0 - 2.4), erad=n(rad - 1.2),
           ix0=n(x0 + 2.5), iy0=n(y0 + 2.5), iw=n(x1 - x0 - 5.0), irad=n(rad - 2.5),
           top=ICON["tile_top"], bottom=ICON["tile_bottom"], edge=ICON["tile_edge"],
           shadow=ICON["shadow"], white=ICON["six"], w=n(w), six=six,
           tcol=ICON["times_colour"], tsw=n(tw), tax=n(tx - h), tay=n(ty - h),
           tbx=n(tx + h), tby=n(ty + h))


# --------------------------------------------------------------------------
# The mouse pointer: a friendly yellow pencil, its point at pixel (0, 0).
# Drawn along the diagonal in pencil coordinates: u from the point towards
# the eraser, v across.

def along_diagonal(shape_uv):
    """Turns a shape drawn in pencil coordinates (u, v) into picture
    coordinates; u runs from (0, 0) towards the bottom right."""
    s = 1.0 / math.sqrt(2.0)

    def sdf(x, y):
        return shape_uv.sdf((x + y) * s, (y - x) * s)
    b = shape_uv.box
    corners = [((u - v) * s, (u + v) * s) for u in (b[0], b[2]) for v in (b[1], b[3])]
    return Shape(sdf, (min(p[0] for p in corners), min(p[1] for p in corners),
                       max(p[0] for p in corners), max(p[1] for p in corners)))


def draw_pointer():
    c = Canvas(48, 48)
    hw = 6.0          # half width of the pencil
    tip = 0.9         # the point sits a little inside so pixel (0,0) is covered
    cone_end = 14.0
    body_end = 41.0
    ferrule_end = 46.0
    end = 52.0
    point = along_diagonal(polygon([(tip, 0.0), (cone_end, -hw), (cone_end, hw)]))
    lead = along_diagonal(polygon([(tip, 0.0), (tip + 5.2, -2.25), (tip + 5.2, 2.25)]))
    body = along_diagonal(rrect(cone_end - 0.5, -hw, body_end, hw, 0.6))
    ferrule = along_diagonal(rrect(body_end - 0.5, -hw - 0.4, ferrule_end, hw + 0.4, 1.0))
    eraser = along_diagonal(rrect(ferrule_end - 0.5, -hw, end, hw, 3.0))
    whole = union(point, body, ferrule, eraser)
    # a dark outline all round, so the pointer shows on light and dark backgrounds
    c.soft(moved(grow(whole, 1.3), 1.2, 1.2), (0, 0, 0, 70), 1.5)
    c.fill(grow(whole, 1.3), rgb("#3B2A1A"))
    c.fill(point, rgb("#F6D7A7"))
    c.fill(lead, rgb("#3A3A46"))
    # three facets of the body: light, middle, shade
    c.fill(body, rgb("#FFC21A"))
    c.fill(intersect(body, along_diagonal(rrect(0, -hw - 1, 60, -2.0, 0))), rgb("#FFDD66"))
    c.fill(intersect(body, along_diagonal(rrect(0, 2.0, 60, hw + 1, 0))), rgb("#F29A0E"))
    c.fill(ferrule, rgb("#C9CED6"))
    for u in (body_end + 1.3, body_end + 3.1):
        c.fill(along_diagonal(line(u, -hw, u, hw, 0.7)), rgb("#8E96A3"))
    c.fill(eraser, rgb("#FF8FAB"))
    # a little smile on the body, because why not
    face = rgb("#7A3E00")
    c.fill(intersect(along_diagonal(ring(26.0, 0.0, 3.0, 1.2)),
                     along_diagonal(rrect(26.3, -8, 40, 8, 0))), face)
    c.fill(along_diagonal(circle(22.6, -2.7, 1.0)), face)
    c.fill(along_diagonal(circle(22.6, 2.7, 1.0)), face)
    return c


# --------------------------------------------------------------------------
# Buttons. Design grid 32 x 32; the 16-pixel versions are the same drawing
# with slightly bolder strokes.

NEXT_GREEN_TOP = rgb("#7BD84A")
NEXT_GREEN_BOTTOM = rgb("#2E9E3A")
NEXT_EDGE = rgb("#1E6E28")


def draw_next(size, state, scale=1):
    pressed = state == "pressed"
    tint = None
    if state == "disabled":
        tint = lambda col: grey(col, 0.5)
    # pressed: pushed in by one pixel down and right, darker, without shadow
    shift = 1.0 if pressed else 0.0
    k = 0.8 if pressed else 1.0
    c = Canvas(size * scale, 32, dx=shift * scale, dy=shift * scale, tint=tint)
    disc = circle(15.5, 15.5, 14.3)
    if not pressed:
        c.soft(moved(disc, 0.3, 1.0), (0, 40, 0, 80), 0.9)
    c.fill(disc, darker(NEXT_EDGE, k))
    c.fill(grow(disc, -1.4), vertical(2, darker(NEXT_GREEN_TOP, k), 29,
                                      darker(NEXT_GREEN_BOTTOM, k)))
    c.fill(intersect(grow(disc, -2.6), circle(15.5, -9, 21)),
           (255, 255, 255, 35 if pressed else 55))
    bold = 0.6 if size <= 16 else 0.0
    arrow = polygon([(8.0, 13.0 - bold), (15.0, 13.0 - bold), (15.0, 8.0 - bold),
                     (23.5, 15.5), (15.0, 23.0 + bold), (15.0, 18.0 + bold),
                     (8.0, 18.0 + bold)], rad=1.2)
    c.soft(moved(arrow, 0.3, 0.9), (0, 60, 0, 110), 0.8)
    c.fill(arrow, darker(rgb("#FFFFFF"), 0.94 if pressed else 1.0))
    return c


def draw_exit(size, scale=1):
    c = Canvas(size * scale, 32)
    bold = 0.5 if size <= 16 else 0.0
    frame = rrect(3.0, 2.5, 21.0, 30.0, 2.0)
    c.soft(moved(frame, 0.3, 1.0), (0, 0, 0, 70), 0.9)
    c.fill(frame, rgb("#6D4C41"))
    # the sunny outside seen through the open doorway
    c.fill(rrect(5.5, 5.0, 18.5, 30.0, 1.0), vertical(5, rgb("#FFF6B8"), 30, rgb("#FFD54A")))
    if size > 16:
        c.fill(rrect(5.5, 25.5, 18.5, 30.0, 0.5), rgb("#8BD45A"))
    # the door, swung open towards us, hinged on the left side of the doorway
    door = polygon([(5.5, 5.0), (12.5, 2.5), (12.5, 31.0), (5.5, 30.0)], rad=0.4)
    c.fill(door, rgb("#3E2A22"))
    c.fill(polygon([(6.4, 5.9), (11.7, 3.9), (11.7, 29.6), (6.4, 29.1)]),
           vertical(3, rgb("#E07B39"), 30, rgb("#B4531F")))
    c.fill(circle(10.3, 17.0, 1.2 + bold * 0.5), rgb("#FFE082"))
    # the way out: a big red arrow
    arrow = polygon([(14.0, 14.0 - bold), (22.0, 14.0 - bold), (22.0, 9.5 - bold),
                     (29.5, 16.5), (22.0, 23.5 + bold), (22.0, 19.0 + bold),
                     (14.0, 19.0 + bold)], rad=1.0)
    c.fill(grow(arrow, 1.1), rgb("#FFFFFF"))
    c.fill(arrow, vertical(9, rgb("#FF5A4E"), 24, rgb("#D7261E")))
    return c


def draw_clock(size, scale=1):
    c = Canvas(size * scale, 32)
    small = size <= 16
    cx, cy, r = 16.0, 18.0, 12.0
    rim = rgb("#E5482F")
    # the knob on top and its little stem, and the side button
    bold = 0.6 if small else 0.0
    c.fill(rrect(14.6 - bold, 3.5, 17.4 + bold, 7.5, 0.4), rgb("#B8321E"))
    c.fill(rrect(13.0 - bold, 1.0, 19.0 + bold, 4.6 + bold, 1.4), rim)
    side = polygon([(24.0, 6.0), (27.6, 9.6), (25.6, 11.6), (22.0, 8.0)], rad=0.7)
    c.fill(side, rgb("#B8321E"))
    body = circle(cx, cy, r)
    c.soft(moved(body, 0.3, 1.0), (0, 0, 0, 70), 0.9)
    c.fill(body, vertical(6, rgb("#FF7A52"), 30, rim))
    face = circle(cx, cy, r - 2.6)
    c.fill(face, radial(cx - 2, cy - 3, 12, rgb("#FFFFFF"), rgb("#E9EEF5")))
    # marks at 12, 3, 6 and 9 (too fine to show at 16 pixels)
    tick = 1.3
    for a in (() if small else (0, 90, 180, 270)):
        ux, uy = math.sin(math.radians(a)), -math.cos(math.radians(a))
        c.fill(line(cx + ux * 6.6, cy + uy * 6.6, cx + ux * 8.2, cy + uy * 8.2, tick),
               rgb("#5B6472"))
    # the hands: a long one up, a shorter one towards two o'clock
    hand = 2.6 if small else 1.7
    c.fill(line(cx, cy, cx, cy - 7.0, hand), rgb("#2F3A4A"))
    c.fill(line(cx, cy, cx + 4.6, cy - 2.7, hand), rgb("#2F3A4A"))
    c.fill(circle(cx, cy, 1.6 if small else 1.4), rgb("#E5482F"))
    return c


def main():
    save("icon-48.png", draw_icon(48))
    svg = os.path.join(OUT_DIR, "icon.svg")
    with open(svg, "w", encoding="utf-8", newline="\n") as f:
        f.write(icon_svg())
    print("wrote %s" % os.path.relpath(svg))
    save("pointer-48.png", draw_pointer())
    # Each at its size and, for screens of two or more device pixels to a
    # pixel, at twice the pixels with the same details ("@2x", as Qt names them).
    for (size, suffix), (scale, density) in itertools.product(((32, ""), (16, "-16")),
                                                              ((1, ""), (2, "@2x"))):
        name = lambda base: "%s%s%s.png" % (base, suffix, density)
        save(name("next"), draw_next(size, "normal", scale))
        save(name("next-disabled"), draw_next(size, "disabled", scale))
        save(name("next-pressed"), draw_next(size, "pressed", scale))
        save(name("exit"), draw_exit(size, scale))
        save(name("clock"), draw_clock(size, scale))


if __name__ == "__main__":
    main()
