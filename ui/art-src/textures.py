"""The stone-look textures of the interface: seamless background tiles and 9-slice frames.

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
GREEN = [hexc(c) for c in ("1a4214", "1f4c17", "24561b", "2a611f", "316d24")]
SMALL = [hexc(c) for c in ("3b3126", "463a2c", "514433", "5d4e3b", "6a5943")]
TITLE = [hexc(c) for c in ("15110b", "1b160f", "221c13", "2a2218")]
PAGE = [hexc(c) for c in ("16120d", "1a150f", "1e1812")]


def stone():
    return _tile(64, 11, STONE, speckle=0.006, cracks=4, light=hexc("5c4d39"), dark=hexc("1f1912"))


def stone_on():
    # Same grain as stone.png so that a button pressing in only changes colour, not texture.
    return _tile(64, 11, STONE_ON, speckle=0.006, cracks=4, light=hexc("7a4630"), dark=hexc("22110b"))


def button_green():
    return _tile(32, 23, GREEN, octaves=3, speckle=0.01, light=hexc("3c822c"), dark=hexc("133310"))


def button_small():
    return _tile(32, 37, SMALL, octaves=3, speckle=0.01, light=hexc("77654c"), dark=hexc("2e261c"))


def title_box():
    return _tile(64, 41, TITLE, octaves=3, speckle=0.004, cracks=3, light=hexc("30271b"), dark=hexc("0e0b07"))


def page_bg():
    return _tile(64, 53, PAGE, octaves=3, speckle=0.003, light=hexc("241d15"), dark=hexc("120e0a"))


def frame():
    """A 24x24 9-slice: 8-pixel border of bevelled stone with iron studs in the corners and a
    transparent middle. Edge pieces repeat every 8 pixels, so `round` or `repeat` both join."""
    size, b = 24, 8
    img = Image.new("RGBA", (size, size), px.CLEAR)
    pix = img.load()
    band = [hexc(c) for c in ("4a3d2b", "574834", "64543d")]
    lit, shade = hexc("8f7a5c"), hexc("241d14")
    rnd = random.Random(5)
    grain = [[rnd.random() for _ in range(b)] for _ in range(b)]

    def depth(x, y):
        # Distance into the border, and whether that spot is on the lit (top, left) or the
        # shaded (bottom, right) side; the corners split along their diagonal.
        near_lit = min(y, x)
        near_shade = min(size - 1 - y, size - 1 - x)
        return min(near_lit, near_shade), ("lit" if near_lit <= near_shade else "shade")

    for y in range(size):
        for x in range(size):
            d, side = depth(x, y)
            if d >= b:
                continue
            if d == 0 or d == b - 1:
                c = px.BLACK
            elif d == 1:
                c = lit if side == "lit" else shade
            elif d == b - 2:
                c = shade if side == "lit" else lit
            else:
                c = band[min(2, int(grain[y % b][x % b] * 3))]
            pix[x, y] = c
    stud = px.sprite([
        ".kkkk.",
        "kMmmnk",
        "kmmnNk",
        "kmnnNk",
        "knNNNk",
        ".kkkk.",
    ])
    for (sx, sy) in ((1, 1), (size - 7, 1), (1, size - 7), (size - 7, size - 7)):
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
    out("ui/title-box.png", title_box())
    out("ui/bg.png", page_bg())
    out("ui/frame.png", frame())
    out("ui/slot.png", slot())
