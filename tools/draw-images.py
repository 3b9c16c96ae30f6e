#!/usr/bin/env python3
"""Draws the toolbox's two pictures and writes them as GIF89a files.

    tools/draw-images.py scripts/

icon.gif: 48 x 48, a 256-colour palette whose colour 0 is transparent; the
Orlith mark, an "O" ring drawn in blue outlines on a transparent ground.
logo.gif: 200 x 55, an 8-colour palette, white ground, no transparency; the
mark and the word "Orlith". The word is rasterised by ImageMagick (a grey
map read back here); everything else, the palettes and the LZW coding are
done here so that the files have exactly the stated kinds.
"""

import math
import subprocess
import sys


def lzw_encode(indices, min_code_size):
    """GIF's variable-length LZW over a sequence of palette indices."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    size = min_code_size + 1
    emit(clear, size)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], size)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_code_size + 1
        prefix = (index,)
    if prefix:
        emit(table[prefix], size)
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def write_gif(path, width, height, palette, pixels, transparent=None):
    """Writes one image with a global colour table of len(palette) entries
    (a power of two from 2 to 256)."""
    table_bits = len(palette).bit_length() - 1
    assert 1 << table_bits == len(palette) and 1 <= table_bits <= 8
    data = bytearray(b"GIF89a")
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0x80 | 0x70 | (table_bits - 1), 0, 0])
    for r, g, b in palette:
        data += bytes([r, g, b])
    if transparent is not None:
        data += bytes([0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0])
    data += bytes([0x2C, 0, 0, 0, 0]) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0])
    min_code_size = max(2, table_bits)
    data.append(min_code_size)
    coded = lzw_encode(pixels, min_code_size)
    for i in range(0, len(coded), 255):
        block = coded[i:i + 255]
        data.append(len(block))
        data += block
    data += bytes([0, 0x3B])
    with open(path, "wb") as f:
        f.write(data)


def ring_coverage(x, y, cx, cy, radius, thickness):
    """How much of the pixel (x, y) a circle line of that radius covers,
    from 4 x 4 samples."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            d = math.hypot(x + (sx + 0.5) / 4 - cx, y + (sy + 0.5) / 4 - cy)
            hits += abs(d - radius) <= thickness / 2
    return hits / 16


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


BLUE = (0x1F, 0x4E, 0xA8)
PALE_BLUE = (0xC9, 0xDA, 0xF5)
WHITE = (0xFF, 0xFF, 0xFF)


def mark_pixel(x, y, cx, cy, outer, inner):
    """The mark: two blue outlines with a pale blue band between them.
    Answers (line, band): how much of the pixel the outlines cover (0 to
    1), and whether it lies in the band."""
    line = max(ring_coverage(x, y, cx, cy, outer, 2.0), ring_coverage(x, y, cx, cy, inner, 2.0))
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return line, inner < d < outer


def draw_icon(path):
    # Colour 0 is the transparent ground; 1-16 blend blue into white for
    # the anti-aliased outline edges; 17 is the pale band; the rest unused.
    palette = [WHITE] + [mix(WHITE, BLUE, (i + 1) / 16) for i in range(16)] + [PALE_BLUE]
    palette += [(0, 0, 0)] * (256 - len(palette))
    pixels = []
    for y in range(48):
        for x in range(48):
            line, band = mark_pixel(x, y, 24, 24, 21, 12)
            if line > 0:
                pixels.append(max(1, round(line * 16)))
            else:
                pixels.append(17 if band else 0)
    write_gif(path, 48, 48, palette, pixels, transparent=0)


def word_map(text, width, height):
    """Rasterises a word with ImageMagick; answers grey levels 0 (ink) to 255."""
    pgm = subprocess.run(
        ["convert", "-size", f"{width}x{height}", "xc:white", "-font", "DejaVu-Sans-Bold",
         "-pointsize", "34", "-fill", "black", "-gravity", "west", "-annotate", "+0+0", text,
         "-depth", "8", "pgm:-"],
        check=True, capture_output=True).stdout
    fields = pgm.split(maxsplit=4)
    assert fields[0] == b"P5"
    return fields[4][:width * height]


def draw_logo(path):
    # Eight colours: white, pale blue, blue, and five blends of blue into
    # white for the edges of the word and the mark.
    palette = [WHITE, PALE_BLUE, BLUE] + [mix(WHITE, BLUE, (i + 1) / 6) for i in range(5)]
    blends = [0] + [3, 4, 5, 6, 7] + [2]
    word = word_map("Orlith", 140, 55)
    pixels = []
    for y in range(55):
        for x in range(200):
            line, band = mark_pixel(x, y, 28, 27.5, 23, 13)
            if line > 0:
                pixels.append(blends[max(1, min(6, round(line * 6)))])
            elif band:
                pixels.append(1)
            elif 58 <= x < 198:
                ink = 1 - word[y * 140 + (x - 58)] / 255
                pixels.append(blends[min(6, round(ink * 6))])
            else:
                pixels.append(0)
    write_gif(path, 200, 55, palette, pixels)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "scripts"
    draw_icon(f"{folder}/icon.gif")
    draw_logo(f"{folder}/logo.gif")
