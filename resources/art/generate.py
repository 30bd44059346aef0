#!/usr/bin/env python3
"""Draws BrambleUpd's pictures, icon and cursor and writes them into OUTPUT_FOLDER.

    generate.py [OUTPUT_FOLDER]      (default: the folder of this script, where they are committed)

Run it only when the art changes (python3, nothing else); its outputs are committed, so the
build needs neither this script nor any image tool. The output is deterministic: running it
again on unchanged sources gives byte-identical files. The test ArtGenerator.matches_committed_art
runs it into a folder of its own and compares every output with the committed file.

What the art shares with the C++ it reads from the C++ rather than keeping a copy: the client
width, the two pictures' boxes and the backdrop's formula from ../WindowArt.h, the icon image ids
from ../ResourceIds.h. A constant it cannot find stops it, naming the line it looked for.

Outputs:
  logo.gif            Image1, the maker's logo: 100 x 82, 128-colour palette, transparent index 0
  banner.gif          Image2, "Tessaly" in dark lettering: 199 x 20, 256-colour palette, index 0
  app_icon_32.dib     RT_ICON image IDI_APP_32: 32 x 32, 16 colours (4 bits per pixel)
  app_icon_16.dib     RT_ICON image IDI_APP_16: 16 x 16, 16 colours
  app_icon_group.bin  RT_GROUP_ICON directory IDI_APP, listing images IDI_APP_32 and IDI_APP_16
  hand.cur            the pointing-hand cursor: 32 x 32, 16 colours, hot spot (12, 1)

The icon is written as raw RT_ICON / RT_GROUP_ICON data because the resource compiler's ICON
statement numbers the images itself; the window and the shell only see the group (id 1), but
the image ids 30001 and 30002 (IDI_APP_32, IDI_APP_16) are part of the executable's fixed
resource layout.
"""

import argparse
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)


# ---------------------------------------------------------------- what the art shares with the C++

def read_constants(file_name, line_form, names):
    """The value of each name in resources/<file_name>, read from the one line of the form
    line_form, in which {name} stands for the name and <number> for its decimal value. Stops the
    script, naming the line it looked for, when there is no such line or more than one."""
    path = os.path.join(RESOURCES, file_name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    before, after = line_form.split("<number>")
    values = {}
    for name in names:
        pattern = (re.escape(before.replace("{name}", name)) + "(-?[0-9]+)"
                   + re.escape(after.replace("{name}", name)))
        found = re.findall("^" + pattern + r"\r?$", text, re.MULTILINE)
        if len(found) != 1:
            wanted = line_form.replace("{name}", name)
            sys.exit(f"generate.py: {path}: expected one line '{wanted}', found {len(found)}")
        values[name] = int(found[0])
    return values


DESIGN = read_constants("WindowArt.h", "inline constexpr int {name} = <number>;", [
    "kClientWidth", "kLogoLeft", "kLogoWidth", "kLogoHeight", "kBannerLeft", "kBannerWidth",
    "kBannerHeight", "kStripes", "kScaleUnits", "kUnitsPerStripe", "kStripeTopLevel",
    "kStripesPerLevel", "kStripeBlue", "kBackgroundRed", "kBackgroundGreen", "kBackgroundBlue"])
RESOURCE_IDS = read_constants("ResourceIds.h", "#define {name} <number>",
                              ["IDI_APP_32", "IDI_APP_16"])


# The window's backdrop, which WindowArt.h defines and MainWindowLook::PaintBackdrop paints: the
# background colour, then stripe i (1..kStripes) over the client columns of its units, in
# (level, level, kStripeBlue). It runs from white at the left to (128, 128, 255) at the right.
# Anti-aliased edges of the GIFs are blended into the backdrop colour under them, because a GIF
# has only on/off transparency.

def stripe_first_unit(i):
    return DESIGN["kUnitsPerStripe"] * (i - 1)


def stripe_end_unit(i):
    return DESIGN["kUnitsPerStripe"] * i


def stripe_level(i):
    return DESIGN["kStripeTopLevel"] - i // DESIGN["kStripesPerLevel"]


def unit_column(unit, client_width):
    """MulDiv(unit, client_width, kScaleUnits) for units >= 0: rounded to the nearest, halves up."""
    units = DESIGN["kScaleUnits"]
    return (unit * client_width + units // 2) // units


# The window's background colour, also the GIFs' transparent colour.
BACKGROUND = (DESIGN["kBackgroundRed"], DESIGN["kBackgroundGreen"], DESIGN["kBackgroundBlue"])


def backdrop_row(client_width):
    """The backdrop's colour in each client column."""
    row = [BACKGROUND] * client_width
    for i in range(1, DESIGN["kStripes"] + 1):
        level = stripe_level(i)
        for x in range(unit_column(stripe_first_unit(i), client_width),
                       unit_column(stripe_end_unit(i), client_width)):
            row[x] = (level, level, DESIGN["kStripeBlue"])
    return row


def check_pictures_fit():
    for picture in ("kLogo", "kBanner"):
        left, width = DESIGN[picture + "Left"], DESIGN[picture + "Width"]
        if not 0 <= left <= left + width <= DESIGN["kClientWidth"]:
            sys.exit(f"generate.py: {picture}Left and {picture}Width put it outside the window")


check_pictures_fit()
BACKDROP = backdrop_row(DESIGN["kClientWidth"])


def backdrop_at(column):
    return BACKDROP[column]


# ---------------------------------------------------------------- geometry

def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def seg_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp01(((px - ax) * dx + (py - ay) * dy) / length2)
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return math.hypot(qx, qy)


def arc(cx, cy, rx, ry, deg_from, deg_to, steps=24):
    """Points of an elliptic arc; angles counter-clockwise on screen (y grows downward)."""
    pts = []
    for k in range(steps + 1):
        a = math.radians(deg_from + (deg_to - deg_from) * k / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


def polyline_segments(points):
    return [(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1])
            for i in range(len(points) - 1)]


def stroke_coverage(px, py, segments, width):
    """Approximate pixel coverage of strokes of the given width (pixel centre at px, py)."""
    d = min(seg_distance(px, py, *s) for s in segments)
    return clamp01(width / 2.0 + 0.5 - d)


def rounded_box_sdf(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


# ---------------------------------------------------------------- the medallion (logo and icon)

NAVY = (22, 34, 86)
SKY_TOP = (150, 205, 245)
SKY_LOW = (80, 150, 225)
SEA_TOP = (40, 110, 185)
SEA_LOW = (14, 48, 112)
FOAM = (235, 248, 255)
SUN = (252, 206, 84)


def medallion(x, y, cx, cy, radius, ring, waves, backdrop):
    """Colour and coverage of one pixel of the round logo: a sun over three waves in a ring.

    Returns (rgb, coverage of the whole medallion)."""
    d = math.hypot(x - cx, y - cy)
    outer = clamp01(radius + 0.5 - d)
    if outer <= 0.0:
        return backdrop, 0.0
    # Sky above the horizon, sea below, each a vertical gradient.
    rel = (y - (cy - radius)) / (2.0 * radius)
    horizon = 0.52
    if rel < horizon:
        colour = mix(SKY_TOP, SKY_LOW, rel / horizon)
    else:
        colour = mix(SEA_TOP, SEA_LOW, (rel - horizon) / (1.0 - horizon))
    # The sun, half sunk into the sea.
    sun_r = radius * 0.34
    sun_y = cy - radius * 2.0 * (horizon - 0.5) - radius * 0.02
    sun = clamp01(sun_r + 0.5 - math.hypot(x - cx, y - sun_y))
    if y > cy + radius * 2.0 * (horizon - 0.5):
        sun = 0.0
    colour = mix(colour, SUN, sun)
    # Foam lines: sine waves across the sea, thinner toward the bottom.
    for k in range(waves):
        base = cy + radius * (0.18 + 0.27 * k)
        amp = radius * 0.07
        freq = 2.0 * math.pi / (radius * 0.9)
        phase = k * 1.7
        f = base + amp * math.sin(freq * (x - cx) + phase)
        slope = amp * freq * math.cos(freq * (x - cx) + phase)
        dist = abs(y - f) / math.sqrt(1.0 + slope * slope)
        width = max(1.0, radius * (0.11 - 0.025 * k))
        colour = mix(colour, FOAM, clamp01(width / 2.0 + 0.5 - dist))
    # The dark ring, blended into the backdrop on its outer edge.
    ring_cov = clamp01(d - (radius - ring) + 0.5)
    colour = mix(colour, NAVY, ring_cov)
    return colour, outer


# ---------------------------------------------------------------- "Tessaly" in stroke lettering

def glyph_strokes():
    """Centre lines of each letter, in pixels from the letter's origin; baseline at y = 15."""
    g = {}
    g["T"] = ([[(1.0, 3.0), (10.0, 3.0)], [(5.5, 3.0), (5.5, 14.5)]], 11.0)
    e = arc(4.5, 10.6, 3.6, 3.6, 0.0, 318.0, 30)
    g["e"] = ([[(1.0, 10.6), (8.1, 10.6)] + e[1:]], 10.0)
    top = arc(4.6, 8.85, 2.9, 1.85, 25.0, 270.0, 20)
    low = arc(4.6, 12.55, 2.9, 1.85, 90.0, -155.0, 20)
    g["s"] = ([top + low[1:]], 9.4)
    g["a"] = ([arc(4.4, 10.6, 3.3, 3.6, 0.0, 360.0, 32), [(7.9, 7.0), (7.9, 14.5)]], 10.6)
    g["l"] = ([[(1.6, 2.0), (1.6, 14.5)]], 4.4)
    g["y"] = ([[(1.0, 7.0), (4.9, 14.2)], [(8.6, 7.0), (4.3, 16.4), (3.3, 18.2), (1.6, 18.6)]], 9.8)
    return g


def text_segments(text, x0, y0, spacing):
    glyphs = glyph_strokes()
    segs, x = [], x0
    for ch in text:
        lines, advance = glyphs[ch]
        for line in lines:
            segs += polyline_segments([(x + px, y0 + py) for px, py in line])
        x += advance + spacing
    return segs, x - spacing - x0


# ---------------------------------------------------------------- colour quantisation

def median_cut(colours, count):
    """At most `count` palette colours for a list of (r, g, b) tuples (weights = repeats)."""
    boxes = [list(colours)]
    while len(boxes) < count:
        best, best_range, best_axis = None, -1, 0
        for i, box in enumerate(boxes):
            if len(set(box)) < 2:
                continue
            for axis in range(3):
                values = [c[axis] for c in box]
                r = max(values) - min(values)
                if r > best_range:
                    best, best_range, best_axis = i, r, axis
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda c: c[best_axis])
        mid = len(box) // 2
        # Never split between equal colours: the halves must not share one.
        while 0 < mid < len(box) and box[mid][best_axis] == box[mid - 1][best_axis]:
            mid += 1
        if mid >= len(box):
            mid = len(box) // 2
            while mid > 0 and box[mid][best_axis] == box[mid - 1][best_axis]:
                mid -= 1
        boxes += [box[:mid], box[mid:]]
    palette = []
    for box in boxes:
        n = len(box)
        palette.append(tuple(int(round(sum(c[i] for c in box) / n)) for i in range(3)))
    return palette


def nearest(palette, colour, first=0):
    best, best_d = first, None
    for i in range(first, len(palette)):
        p = palette[i]
        d = (p[0] - colour[0]) ** 2 + (p[1] - colour[1]) ** 2 + (p[2] - colour[2]) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def quantise(pixels, palette_size, transparent_colour):
    """pixels: rows of (r, g, b) or None for transparent. Returns (palette, rows of indices).

    Index 0 is the transparent colour; the palette is padded to exactly palette_size entries."""
    opaque = [tuple(int(round(v)) for v in p) for row in pixels for p in row if p is not None]
    palette = [transparent_colour] + median_cut(opaque, palette_size - 1)
    while len(palette) < palette_size:
        palette.append((0, 0, 0))
    cache = {}
    indices = []
    for row in pixels:
        out = []
        for p in row:
            if p is None:
                out.append(0)
                continue
            key = tuple(int(round(v)) for v in p)
            if key not in cache:
                cache[key] = nearest(palette, key, first=1)
            out.append(cache[key])
        indices.append(out)
    return palette, indices


# ---------------------------------------------------------------- GIF89a

def lzw_encode(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bitbuf, bitcount = bytearray(), 0, 0

    def emit(code, width):
        nonlocal bitbuf, bitcount
        bitbuf |= code << bitcount
        bitcount += width
        while bitcount >= 8:
            out.append(bitbuf & 0xFF)
            bitbuf >>= 8
            bitcount -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    current = ()
    for k in indices:
        candidate = current + (k,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            # The decoder widens its codes one code later than the table grows.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        current = (k,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if bitcount:
        out.append(bitbuf & 0xFF)
    return bytes(out)


def lzw_decode(data, min_code_size, pixel_count):
    """The decoder's side, used to check every written GIF before it is kept."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    pos_bits, out = 0, []
    table, width, prev = None, min_code_size + 1, None

    def read(w):
        nonlocal pos_bits
        v = 0
        for i in range(w):
            byte = data[(pos_bits + i) // 8]
            v |= ((byte >> ((pos_bits + i) % 8)) & 1) << i
        pos_bits += w
        return v

    while True:
        code = read(width)
        if code == clear:
            table = [(i,) for i in range(clear)] + [None, None]
            width, prev = min_code_size + 1, None
            continue
        if code == end:
            break
        if code < len(table):
            entry = table[code]
            if prev is not None:
                table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out.extend(entry)
        prev = entry
        if len(table) == (1 << width) and width < 12:
            width += 1
    assert len(out) == pixel_count, (len(out), pixel_count)
    return out


def write_gif(path, width, height, palette, indices):
    size_field = int(math.log2(len(palette))) - 1
    assert 1 << (size_field + 1) == len(palette)
    flat = [i for row in indices for i in row]
    min_code_size = max(2, size_field + 1)
    data = lzw_encode(flat, min_code_size)
    assert lzw_decode(data, min_code_size, len(flat)) == flat
    gif = bytearray(b"GIF89a")
    # Logical screen: global colour table present, 8-bit colour resolution, its size field.
    gif += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | size_field, 0, 0)
    for r, g, b in palette:
        gif += bytes((r, g, b))
    # Graphic control extension: transparent colour index 0, no delay, leave in place.
    gif += bytes((0x21, 0xF9, 4, 0x04 | 0x01, 0, 0, 0, 0))
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    gif.append(min_code_size)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        gif.append(len(chunk))
        gif += chunk
    gif += b"\x00\x3B"
    with open(path, "wb") as f:
        f.write(gif)


# ---------------------------------------------------------------- icons and cursors (DIB form)

def dib_4bpp(size, palette, indices, mask):
    """BITMAPINFOHEADER, 16-entry palette, colour bits and AND mask, both bottom-up."""
    assert len(palette) == 16
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor, andm = bytearray(), bytearray()
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x in range(size):
            i = indices[y][x]
            row[x // 2] |= i << 4 if x % 2 == 0 else i
            if mask[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += row
        andm += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(andm),
                         0, 0, 16, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + pal + bytes(xor) + bytes(andm)


def icon_image(size, waves):
    """A 16-colour medallion: palette[0] is black so that masked pixels leave the screen as is."""
    c = size / 2.0
    radius = size / 2.0 - 0.5
    ring = max(1.2, size / 16.0)
    pixels, mask = [], []
    for y in range(size):
        row, mrow = [], []
        for x in range(size):
            colour, cov = medallion(x + 0.5, y + 0.5, c, c, radius, ring, waves, NAVY)
            if cov >= 0.5:
                row.append(colour)
                mrow.append(False)
            else:
                row.append(None)
                mrow.append(True)
        pixels.append(row)
        mask.append(mrow)
    palette, indices = quantise(pixels, 16, (0, 0, 0))
    return dib_4bpp(size, palette, indices, mask)


def hand_cursor():
    """Black-outlined white hand, index finger up; its tip is the hot spot (12, 1)."""
    size = 32

    def inside(px, py):
        parts = [
            rounded_box_sdf(px, py, 10.0, 1.0, 15.0, 19.0, 2.5),     # index finger
            rounded_box_sdf(px, py, 14.0, 10.0, 19.0, 19.0, 2.4),    # middle finger
            rounded_box_sdf(px, py, 18.0, 11.0, 23.0, 20.0, 2.4),    # ring finger
            rounded_box_sdf(px, py, 22.0, 13.0, 27.0, 21.0, 2.4),    # little finger
            rounded_box_sdf(px, py, 10.0, 16.0, 27.0, 27.0, 3.0),    # palm
            seg_distance(px, py, 5.0, 15.5, 10.5, 22.0) - 2.4,       # thumb
            rounded_box_sdf(px, py, 12.0, 25.0, 26.0, 31.0, 1.0),    # cuff
        ]
        return min(parts) <= 0.0

    fill = [[inside(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    BLACK, WHITE, BLUE = 0, 15, 9
    indices = [[BLACK] * size for _ in range(size)]
    mask = [[True] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if not fill[y][x]:
                continue
            mask[y][x] = False
            edge = any(not (0 <= x + dx < size and 0 <= y + dy < size and fill[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            indices[y][x] = BLACK if edge else WHITE
    # Creases between the fingers, and the cuff's seam and colour.
    for x, y0, y1 in ((15, 12, 17), (19, 13, 18), (23, 15, 19)):
        for y in range(y0, y1):
            if fill[y][x]:
                indices[y][x] = BLACK
    for y in range(26, 31):
        for x in range(13, 26):
            if fill[y][x] and indices[y][x] == WHITE:
                indices[y][x] = BLUE if y > 26 else BLACK
    assert not mask[1][12] and indices[1][12] == BLACK, "the hot spot must be on the fingertip"
    # The first sixteen colours of the Windows palette, so that the cursor looks the same on
    # any display depth.
    palette = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
               (0, 128, 128), (192, 192, 192), (128, 128, 128), (40, 70, 200), (0, 255, 0),
               (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    dib = dib_4bpp(size, palette, indices, mask)
    hot_x, hot_y = 12, 1
    # A .cur file: the directory entry carries the hot spot where an icon has planes and bits.
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, hot_x, hot_y, len(dib), 6 + 16)
    return header + entry + dib


def group_icon(entries):
    """RT_GROUP_ICON data: GRPICONDIR then one 14-byte GRPICONDIRENTRY per image."""
    data = struct.pack("<HHH", 0, 1, len(entries))
    for size, dib, res_id in entries:
        data += struct.pack("<BBBBHHIH", size, size, 16, 0, 1, 4, len(dib), res_id)
    return data


# ---------------------------------------------------------------- the two GIFs

def logo():
    width, height = DESIGN["kLogoWidth"], DESIGN["kLogoHeight"]
    left = DESIGN["kLogoLeft"]  # Image1's left edge in the window
    radius = min(width, height) / 2.0 - 1.5
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            back = backdrop_at(left + x)
            colour, cov = medallion(x + 0.5, y + 0.5, width / 2.0, height / 2.0, radius, 3.0, 3,
                                    back)
            row.append(None if cov < 0.25 else mix(back, colour, cov))
        pixels.append(row)
    return quantise(pixels, 128, BACKGROUND)


def banner():
    width, height = DESIGN["kBannerWidth"], DESIGN["kBannerHeight"]
    left = DESIGN["kBannerLeft"]  # Image2's left edge in the window
    ink = (24, 28, 64)
    wave_ink = (70, 100, 190)
    text, text_width = text_segments("Tessaly", 0.0, 0.0, 1.6)
    x0 = (width - text_width) / 2.0
    text = [(ax + x0, ay, bx + x0, by) for ax, ay, bx, by in text]
    # A thin wave on either side of the name.
    waves = []
    for a, b in ((6.0, x0 - 9.0), (x0 + text_width + 9.0, width - 6.0)):
        pts = []
        steps = int((b - a) / 2.0)
        for k in range(steps + 1):
            x = a + (b - a) * k / steps
            pts.append((x, height / 2.0 + 1.6 * math.sin((x - a) * 2.0 * math.pi / 14.0)))
        waves += polyline_segments(pts)
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            ink_cov = stroke_coverage(px, py, text, 2.1)
            wave_cov = stroke_coverage(px, py, waves, 1.2)
            if ink_cov <= 0.0 and wave_cov <= 0.0:
                row.append(None)
                continue
            back = backdrop_at(left + x)
            colour = mix(mix(back, wave_ink, wave_cov), ink, ink_cov)
            row.append(colour)
        pixels.append(row)
    return quantise(pixels, 256, BACKGROUND)


def main():
    parser = argparse.ArgumentParser(description="Draws BrambleUpd's pictures, icon and cursor.")
    parser.add_argument("output", nargs="?", default=HERE,
                        help="the folder to write them to (default: the folder of this script)")
    output = parser.parse_args().output
    os.makedirs(output, exist_ok=True)

    def write(name, data):
        with open(os.path.join(output, name), "wb") as f:
            f.write(data)

    palette, indices = logo()
    write_gif(os.path.join(output, "logo.gif"), DESIGN["kLogoWidth"], DESIGN["kLogoHeight"],
              palette, indices)
    palette, indices = banner()
    write_gif(os.path.join(output, "banner.gif"), DESIGN["kBannerWidth"], DESIGN["kBannerHeight"],
              palette, indices)
    icon32 = icon_image(32, 2)
    icon16 = icon_image(16, 1)
    write("app_icon_32.dib", icon32)
    write("app_icon_16.dib", icon16)
    write("app_icon_group.bin", group_icon([(32, icon32, RESOURCE_IDS["IDI_APP_32"]),
                                            (16, icon16, RESOURCE_IDS["IDI_APP_16"])]))
    write("hand.cur", hand_cursor())
    return 0


if __name__ == "__main__":
    sys.exit(main())
