#!/usr/bin/env python3
"""Draws the Windows module's icon (veksfx.ico) and side picture
(veksfx_side.bmp): an open carton with an arrow going into it.

The output is deterministic (no clock, no randomness, no outside libraries),
so the committed files can be checked against this script:

    draw_resources.py            writes both files next to veksfx.rc
    draw_resources.py --check    exits 1 when a committed file differs
    draw_resources.py --output DIR

Drawing: every shape is a polygon or an ellipse in a unit square, filled with
a vertical two-colour gradient and optionally outlined. Each pixel is
supersampled on a regular grid; a sample takes the colour of the topmost shape
that covers it, by signed distance to the shape's edge, so outlines need no
path offsetting.

- The icon has 16, 32 and 48 pixel images, 32 bits with straight alpha,
  each stored as PNG, as icons may since Windows Vista (the module needs
  Windows 7): a quarter of the bytes of the uncompressed bitmaps with their
  AND masks, which keeps about 12 KB out of the module.
- The side picture is 132 by 312 pixels (88 by 192 dialog units of
  "MS Sans Serif" 8 at 96 dpi), 8 bits with a 64-colour palette and
  RLE8-compressed: its background changes only from row to row, so it packs
  into a few kilobytes.
"""

import argparse
import math
import os
import struct
import sys
import zlib

# ---- Geometry


def polygon_distance(points, x, y):
    """Signed distance from (x, y) to a closed polygon: negative inside."""
    inside = False
    best = float("inf")
    count = len(points)
    for i in range(count):
        ax, ay = points[i]
        bx, by = points[(i + 1) % count]
        # Crossing test for the even-odd rule.
        if (ay > y) != (by > y):
            cross_x = ax + (y - ay) * (bx - ax) / (by - ay)
            if x < cross_x:
                inside = not inside
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        best = min(best, px * px + py * py)
    distance = math.sqrt(best)
    return -distance if inside else distance


def ellipse_distance(centre, radii, x, y):
    """Signed distance to an ellipse, exact for a circle and never more
    than the true distance otherwise."""
    cx, cy = centre
    rx, ry = radii
    nx, ny = (x - cx) / rx, (y - cy) / ry
    return (math.sqrt(nx * nx + ny * ny) - 1.0) * min(rx, ry)


class Shape:
    """A filled shape: fill colours at its top and bottom (RGBA, 0..255) and
    an optional outline, its width in the same units as the geometry."""

    def __init__(self, kind, geometry, top, bottom=None, outline=None, outline_width=0.0, min_size=0):
        self.kind = kind
        self.geometry = geometry
        self.top = top
        self.bottom = bottom if bottom is not None else top
        self.outline = outline
        self.outline_width = outline_width if outline is not None else 0.0
        self.min_size = min_size  # details too small to read below this size are left out
        if kind == "polygon":
            ys = [p[1] for p in geometry]
            xs = [p[0] for p in geometry]
        else:
            (cx, cy), (rx, ry) = geometry
            xs, ys = [cx - rx, cx + rx], [cy - ry, cy + ry]
        self.y0, self.y1 = min(ys), max(ys)
        self.bounds = (min(xs), min(ys), max(xs), max(ys))

    def distance(self, x, y):
        if self.kind == "polygon":
            return polygon_distance(self.geometry, x, y)
        return ellipse_distance(self.geometry[0], self.geometry[1], x, y)

    def fill_at(self, y):
        span = self.y1 - self.y0
        t = 0.0 if span <= 0 else max(0.0, min(1.0, (y - self.y0) / span))
        return tuple(a + (b - a) * t for a, b in zip(self.top, self.bottom))


def emblem(w):
    """The carton and the arrow, back to front, in a unit square; w is the
    outline width in unit lengths."""
    edge = (110, 70, 20, 255)
    arrow_edge = (22, 58, 130, 255)
    return [
        # Flaps folded out on both sides of the opening.
        Shape("polygon", [(0.12, 0.56), (0.20, 0.46), (0.07, 0.39), (0.01, 0.49)],
              (247, 208, 122, 255), (232, 181, 84, 255), edge, w),
        Shape("polygon", [(0.88, 0.56), (0.80, 0.46), (0.93, 0.39), (0.99, 0.49)],
              (247, 208, 122, 255), (232, 181, 84, 255), edge, w),
        # The dark inside of the carton, seen through its opening.
        Shape("polygon", [(0.20, 0.46), (0.80, 0.46), (0.88, 0.56), (0.12, 0.56)],
              (92, 56, 16, 255), (128, 82, 30, 255), edge, w),
        # The arrow: its head dips into the carton, behind the front face.
        Shape("polygon", [(0.40, 0.02), (0.60, 0.02), (0.60, 0.32), (0.81, 0.32),
                          (0.50, 0.70), (0.19, 0.32), (0.40, 0.32)],
              (92, 156, 246, 255), (38, 98, 206, 255), arrow_edge, w),
        # Front face, then a label that only the larger sizes show.
        Shape("polygon", [(0.12, 0.56), (0.88, 0.56), (0.88, 0.94), (0.12, 0.94)],
              (236, 180, 80, 255), (196, 134, 44, 255), edge, w),
        Shape("polygon", [(0.30, 0.68), (0.70, 0.68), (0.70, 0.80), (0.30, 0.80)],
              (250, 232, 190, 255), (240, 214, 160, 255), min_size=32),
    ]


# ---- Rendering


def render(width, height, shapes, background, samples, place):
    """Renders shapes over background(x, y) -> RGBA (straight alpha).

    place maps a pixel coordinate to the shapes' unit square; shapes outside
    a pixel's sampling area are skipped by their bounds.
    """
    pixels = []
    step = 1.0 / samples
    offsets = [(i + 0.5) * step for i in range(samples)]
    margin = max((s.outline_width for s in shapes), default=0.0)
    for py in range(height):
        row = []
        for px in range(width):
            ux0, uy0 = place(px, py)
            ux1, uy1 = place(px + 1, py + 1)
            near = [s for s in shapes
                    if s.bounds[0] - margin <= ux1 and s.bounds[2] + margin >= ux0
                    and s.bounds[1] - margin <= uy1 and s.bounds[3] + margin >= uy0]
            if not near:
                row.append(background(px + 0.5, py + 0.5))
                continue
            # A pixel that no edge crosses is sampled once, at its centre
            # (the gradients are linear, so the centre is their mean).
            cx, cy = place(px + 0.5, py + 0.5)
            reach = math.hypot(ux1 - ux0, uy1 - uy0) / 2.0
            uniform = all(abs(s.distance(cx, cy) - edge) > reach
                          for s in near for edge in ((-s.outline_width / 2.0, s.outline_width / 2.0)
                                                     if s.outline is not None else (0.0,)))
            grid = [(0.5, 0.5)] if uniform else [(ox, oy) for oy in offsets for ox in offsets]
            acc = [0.0, 0.0, 0.0, 0.0]
            for ox, oy in grid:
                sx, sy = px + ox, py + oy
                ux, uy = place(sx, sy)
                colour = background(sx, sy)
                for shape in near:
                    d = shape.distance(ux, uy)
                    half = shape.outline_width / 2.0
                    if shape.outline is not None and -half < d <= half:
                        colour = over(shape.outline, colour)
                    elif d <= -half:
                        colour = over(shape.fill_at(uy), colour)
                a = colour[3] / 255.0
                acc[0] += colour[0] * a
                acc[1] += colour[1] * a
                acc[2] += colour[2] * a
                acc[3] += a
            alpha = acc[3] / len(grid)
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(clamp(acc[i] / acc[3]) for i in range(3)) + (clamp(alpha * 255.0),))
        pixels.append(row)
    return pixels


def over(top, bottom):
    """Straight-alpha 'over' of two RGBA colours."""
    ta, ba = top[3] / 255.0, bottom[3] / 255.0
    a = ta + ba * (1.0 - ta)
    if a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((top[i] * ta + bottom[i] * ba * (1.0 - ta)) / a for i in range(3)) + (a * 255.0,)


def clamp(value):
    return max(0, min(255, int(round(value))))


# ---- Icon


def icon_image(size):
    # Outline widths in pixels: one pixel at 16, a little more above.
    outline_pixels = {16: 1.0, 32: 1.25, 48: 1.5}[size]
    shapes = [s for s in emblem(outline_pixels / size) if s.min_size <= size]
    return render(size, size, shapes, lambda x, y: (0, 0, 0, 0), 8, lambda x, y: (x / size, y / size))


def png_image(pixels):
    """A PNG of straight-alpha RGBA rows, top row first."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def icon_file(sizes, png_sizes=()):
    images = []
    for size in sizes:
        pixels = icon_image(size)
        if size in png_sizes:
            images.append((size, png_image(pixels)))
            continue
        xor = bytearray()
        for row in reversed(pixels):  # bottom-up
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(pixels):
            line = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, header + bytes(xor) + bytes(mask)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


# ---- Side picture

SIDE_WIDTH, SIDE_HEIGHT = 132, 312
GRADIENT_TOP = (24, 52, 98)
GRADIENT_BOTTOM = (54, 132, 168)
GRADIENT_SHADES = 32
# The palette holds the gradient and the emblem's colours: 64 entries keep
# it at a quarter of a full 256-colour table, with no banding to see.
PALETTE_SIZE = 64


def gradient_shade(y):
    """The background shade index of pixel row y (top row 0)."""
    return min(GRADIENT_SHADES - 1, int(y * GRADIENT_SHADES / SIDE_HEIGHT))


def gradient_colour(shade):
    t = shade / (GRADIENT_SHADES - 1)
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(GRADIENT_TOP, GRADIENT_BOTTOM))


def side_picture():
    """Returns (palette, rows of palette indices), top row first."""
    # The emblem fills a 104-pixel square centred horizontally, a third of the
    # way down, over a soft shadow.
    size = 104.0
    left, top = (SIDE_WIDTH - size) / 2.0, 52.0
    outline_pixels = 1.75
    shapes = [Shape("ellipse", ((0.5, 0.97), (0.46, 0.05)), (8, 20, 40, 90))] + emblem(outline_pixels / size)

    def background(x, y):
        return gradient_colour(gradient_shade(int(y))) + (255,)

    pixels = render(SIDE_WIDTH, SIDE_HEIGHT, shapes, background, 4,
                    lambda x, y: ((x - left) / size, (y - top) / size))

    palette = [gradient_colour(s) for s in range(GRADIENT_SHADES)]
    emblem_colours = {}
    for y, row in enumerate(pixels):
        for colour in row:
            if colour[:3] != gradient_colour(gradient_shade(y)):
                emblem_colours[colour[:3]] = emblem_colours.get(colour[:3], 0) + 1
    palette += median_cut(emblem_colours, PALETTE_SIZE - GRADIENT_SHADES)

    nearest_cache = {}

    def nearest(colour):
        if colour not in nearest_cache:
            nearest_cache[colour] = min(range(len(palette)), key=lambda i: (distance2(palette[i], colour), i))
        return nearest_cache[colour]

    indices = []
    for y, row in enumerate(pixels):
        shade = gradient_shade(y)
        line = []
        for colour in row:
            line.append(shade if colour[:3] == gradient_colour(shade) else nearest(colour[:3]))
        indices.append(line)
    return palette, indices


def distance2(a, b):
    return sum((p - q) * (p - q) for p, q in zip(a, b))


def median_cut(counts, limit):
    """Reduces weighted colours to at most limit representatives."""
    boxes = [sorted(counts.items())]
    while len(boxes) < limit:
        # Split the box with the widest channel range (ties: the first).
        best, best_range, best_channel = None, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for channel in range(3):
                values = [c[channel] for c, _ in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_channel = i, spread, channel
        if best is None:
            break
        box = sorted(boxes[best], key=lambda item: (item[0][best_channel], item[0]))
        total = sum(n for _, n in box)
        running, cut = 0, 1
        for j, (_, n) in enumerate(box):
            running += n
            if running * 2 >= total:
                cut = max(1, min(len(box) - 1, j + 1))
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
    result = []
    for box in boxes:
        total = sum(n for _, n in box)
        result.append(tuple(int(round(sum(c[i] * n for c, n in box) / total)) for i in range(3)))
    return result


def rle8_rows(indices):
    """BI_RLE8 data, bottom row first: runs of two or more as encoded
    pairs, other stretches of three or more in absolute mode."""
    out = bytearray()
    rows = list(reversed(indices))
    for number, row in enumerate(rows):
        i, n = 0, len(row)
        while i < n:
            run = 1
            while i + run < n and run < 255 and row[i + run] == row[i]:
                run += 1
            if run >= 2:
                out += bytes((run, row[i]))
                i += run
                continue
            # A literal stretch up to the next run of two or more.
            j = i
            while j < n and j - i < 255 and not (j + 1 < n and row[j + 1] == row[j]):
                j += 1
            literal = row[i:j]
            if len(literal) >= 3:
                out += bytes((0, len(literal))) + bytes(literal)
                if len(literal) % 2:
                    out += b"\0"
            else:
                for value in literal:
                    out += bytes((1, value))
            i = j
        out += b"\0\1" if number == len(rows) - 1 else b"\0\0"
    return bytes(out)


def bitmap_file(palette, indices):
    height, width = len(indices), len(indices[0])
    data = rle8_rows(indices)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 3780, 3780, len(palette), 0)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + colours + data


# ---- Main


def outputs():
    return {
        "veksfx.ico": icon_file([16, 32, 48], png_sizes=(16, 32, 48)),
        "veksfx_side.bmp": bitmap_file(*side_picture()),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="folder of veksfx.rc (default: the parent of this script's folder)")
    parser.add_argument("--check", action="store_true", help="compare with the files instead of writing them")
    args = parser.parse_args()
    differing = 0
    for name, data in outputs().items():
        path = os.path.join(args.output, name)
        if args.check:
            try:
                with open(path, "rb") as existing:
                    same = existing.read() == data
            except OSError:
                same = False
            if not same:
                print(f"{path} differs from what {os.path.basename(__file__)} draws", file=sys.stderr)
                differing += 1
        else:
            with open(path, "wb") as target:
                target.write(data)
            print(f"{path}: {len(data)} bytes")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
