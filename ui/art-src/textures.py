"""The stone-look textures of the interface: seamless background tiles (stone, stone-on,
title box, page background) and 9-slices (buttons, frame, slot).

Tiles repeat in both directions without a seam because every source of variation (noise,
speckles, cracks, the dither matrix) repeats with the tile's own period."""

import random

from PIL import Image

import px
from px import hexc


def _tile(size, seed, ramp, octaves=4, speckle=0.0, cracks=0, light=None, dark=None, grain=0.22):
    noise = px.fractal(seed, size, octaves)
    values = px.stretch([noise(x, y) for y in range(size) for x in range(size)])
    # Per-pixel grain on top of the broad mottling gives the rough, granite-like surface.
    rgrain = random.Random(seed * 13 + 3)
    values = [v + (rgrain.random() - 0.5) * grain for v in values]
    img = Image.new("RGBA", (size, size))
    pix = img.load()
    for y in range(size):
        for x in range(size):
            pix[x, y] = px.ramp(ramp, values[y * size + x], x, y)
    rnd = random.Random(seed * 7 + 1)
    # Speckles: single grains a shade lighter with a dark pixel under them, like chipped stone.
    for _ in range(int(size * size * speckle)):
        x, y = rnd.randrange(size), rnd.randrange(size)
        pix[x, y] = light or ramp[-1]
        if rnd.random() < 0.5:
            pix[(x + 1) % size, (y + 1) % size] = dark or ramp[0]
    # Cracks: short random walks that wrap around the edges like everything else.
    for _ in range(cracks):
        x, y = rnd.randrange(size), rnd.randrange(size)
        for _ in range(rnd.randint(4, 9)):
            pix[x % size, y % size] = dark or ramp[0]
            x += rnd.choice((-1, 1, 1))
            y += rnd.choice((0, 1))
    return img


STONE = [hexc(c) for c in ("2a2319", "332a1e", "3c3224", "463a2a", "514432")]
STONE_ON = [hexc(c) for c in ("2e1710", "3c1f15", "4a281a", "593120", "693b26")]
GREEN = [hexc(c) for c in ("1f4c17", "23541a", "275c1d", "2b6420", "306c23")]
SMALL = [hexc(c) for c in ("3b3126", "463a2c", "514433", "5d4e3b", "6a5943")]
TITLE = [hexc(c) for c in ("15110b", "1b160f", "221c13", "2a2218")]
PAGE = [hexc(c) for c in ("16120d", "1a150f", "1e1812")]


def stone():
    return _tile(64, 11, STONE, speckle=0.006, cracks=4, light=hexc("5c4d39"), dark=hexc("1f1912"))


def stone_on():
    # Same grain as stone.png so that a button pressing in only changes colour, not texture.
    return _tile(64, 11, STONE_ON, speckle=0.006, cracks=4, light=hexc("7a4630"), dark=hexc("22110b"))


def title_box():
    return _tile(64, 41, TITLE, octaves=3, speckle=0.004, cracks=3, light=hexc("30271b"), dark=hexc("0e0b07"))


def page_bg():
    return _tile(64, 53, PAGE, octaves=3, speckle=0.003, light=hexc("241d15"), dark=hexc("120e0a"))


def _field(seed, period, size, ramp, octaves=3, grain=0.22, cells=4):
    """A size x size texture whose noise repeats every `period` pixels; any window of one
    period, and so every edge and the middle of a 9-slice, tiles without a seam. Fine blobs
    (`cells` across a period) keep a stretched button from showing its repeat."""
    noise = px.fractal(seed, period, octaves, cells)
    values = px.stretch([noise(x, y) for y in range(size) for x in range(size)])
    rnd = random.Random(seed * 13 + 3)
    return [[px.ramp(ramp, values[y * size + x] + (rnd.random() - 0.5) * grain, x, y)
             for x in range(size)] for y in range(size)]


def _nine_slice(border, middle, seed, ramp, rings, band_ramp=None, round_corners=True):
    """A 9-slice of `border` px edges around a `middle` px square, all of it textured.
    `rings` paints the outermost rings, outside in: a colour, a (lit, shaded) pair that
    follows the light from the top left, or "band" for the band texture."""
    size = 2 * border + middle
    base = _field(seed, middle, size, ramp)
    band = _field(seed + 1, middle, size, band_ramp or ramp)
    img = Image.new("RGBA", (size, size), px.CLEAR)
    pix = img.load()
    for y in range(size):
        for x in range(size):
            near_lit = min(x, y)
            near_shade = min(size - 1 - x, size - 1 - y)
            d = min(near_lit, near_shade)
            paint = rings[d] if d < len(rings) else None
            if paint is None:
                c = base[y][x]
            elif paint == "band":
                c = band[y][x]
            elif isinstance(paint, list):
                c = paint[0] if near_lit <= near_shade else paint[1]
            else:
                c = paint
            pix[x, y] = c
    if round_corners:
        for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
            pix[x, y] = px.CLEAR
    return img


def button_small():
    """48x48 9-slice, border 8: stone with a black rim and a one-pixel bevel."""
    return _nine_slice(8, 32, 37, SMALL, [px.BLACK, [hexc("8f7a5c"), hexc("2a2218")], [hexc("6e5d45"), hexc("3b3126")]])


def button_green():
    """48x48 9-slice, border 8: green stone, same rim and bevel as the small button."""
    return _nine_slice(8, 32, 23, GREEN, [px.BLACK, [hexc("5aa040"), hexc("0e260b")], [hexc("3c822c"), hexc("17391a")]])


def button_on():
    """48x48 9-slice, border 8: the pressed button, red-brown stone-on grain, bevel inverted."""
    return _nine_slice(8, 32, 11, STONE_ON, [px.BLACK, [hexc("1a0c07"), hexc("8a5034")], [hexc("2e1710"), hexc("693b26")]])


BAND = [hexc(c) for c in ("4a3d2b", "574834", "64543d", "706048")]


def frame():
    """48x48 9-slice, border 12: a bevelled band of lighter stone with iron studs in the
    corners, around a stone middle (use with `fill`; without it the middle is left out)."""
    lit, shade = hexc("a08a68"), hexc("241d14")
    rings = [px.BLACK, [lit, shade]] + ["band"] * 7 + [[shade, lit], px.BLACK]
    img = _nine_slice(12, 24, 11, STONE, rings, BAND)
    stud = px.sprite([
        ".kkkk.",
        "kMmmnk",
        "kmmnNk",
        "kmnnNk",
        "knNNNk",
        ".kkkk.",
    ])
    size = img.width
    for (sx, sy) in ((3, 3), (size - 9, 3), (3, size - 9), (size - 9, size - 9)):
        img.alpha_composite(stud, (sx, sy))
    return img


def slot():
    """A 12x12 9-slice for an inset slot: 4-pixel border, shadow top-left, light bottom-right,
    the slot colour in the middle (use with `fill`)."""
    size = 12
    img = Image.new("RGBA", (size, size), px.SLOT_BG)
    pix = img.load()
    rnd = random.Random(9)
    fleck = hexc("30281c")
    for y in range(size):
        for x in range(size):
            if rnd.random() < 0.12:
                pix[x, y] = fleck
    for i in range(size):
        pix[i, 0] = px.BLACK
        pix[0, i] = px.BLACK
        pix[i, size - 1] = hexc("4a3d2b")
        pix[size - 1, i] = hexc("4a3d2b")
    for i in range(1, size - 1):
        pix[i, 1] = hexc("14100b")
        pix[1, i] = hexc("14100b")
        pix[i, size - 2] = hexc("3a3022")
        pix[size - 2, i] = hexc("3a3022")
    pix[size - 1, 0] = hexc("2b2419")
    pix[0, size - 1] = hexc("2b2419")
    return img


def build(out):
    out("ui/stone.png", stone())
    out("ui/stone-on.png", stone_on())
    out("ui/button-green.png", button_green())
    out("ui/button-small.png", button_small())
    out("ui/button-on.png", button_on())
    out("ui/title-box.png", title_box())
    out("ui/bg.png", page_bg())
    out("ui/frame.png", frame())
    out("ui/slot.png", slot())
