"""Small pixel-art toolkit shared by the generators: a fixed palette, sprites written as text
grids, outlines, periodic noise for seamless tiles, ordered dithering and whole-number scaling.

Everything here is deterministic: randomness comes from random.Random(seed), so running the
generators twice gives byte-identical files (check-assets relies on that)."""

import random

from PIL import Image, ImageDraw


def hexc(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


# The page's own colours, plus the ramps the art is painted with. One palette for every
# asset keeps them looking like one set.
PAGE_BG = hexc("1a150f")
SLOT_BG = hexc("2b2419")
ORANGE = hexc("ff981f")
YELLOW = hexc("ffff00")
MUTED = hexc("c8b89a")
DISCORD = hexc("5865f2")
BLACK = hexc("000000")
WHITE = hexc("ffffff")
CLEAR = (0, 0, 0, 0)

# Letters used in sprite grids. "." is transparent.
GRID = {
    ".": CLEAR,
    "k": BLACK,
    "w": WHITE,
    # gold
    "Y": hexc("fff6b0"), "y": hexc("ffd84a"), "o": hexc("e8a020"), "O": hexc("a86a10"), "d": hexc("5a3608"),
    # orange accents
    "A": ORANGE, "a": hexc("c8620a"), "z": YELLOW,
    # metal
    "M": hexc("eeeef4"), "m": hexc("b0b0bc"), "n": hexc("70707e"), "N": hexc("3c3c48"),
    # wood and leather
    "B": hexc("c89058"), "b": hexc("8a5a2a"), "r": hexc("5a3414"),
    # red
    "R": hexc("ff5a44"), "q": hexc("c42424"), "Q": hexc("701212"),
    # green
    "G": hexc("86d850"), "g": hexc("3e9024"), "h": hexc("1f5012"),
    # frost blue
    "C": hexc("e0f0ff"), "c": hexc("90c4ee"), "v": hexc("4a80b4"), "V": hexc("24406a"),
    # purple
    "P": hexc("d8a8ff"), "p": hexc("9454d8"), "u": hexc("50288a"),
    # skin
    "S": hexc("f0c8a0"), "s": hexc("c8966c"),
    # parchment
    "T": hexc("f6e6bc"), "t": hexc("d8bf88"), "e": hexc("a88a58"),
    # stone
    "X": hexc("8f7a5c"), "x": hexc("5e4e38"), "i": hexc("3a3022"),
    # discord blue
    "D": DISCORD, "L": hexc("8891f7"),
}


def sprite(rows, palette=None):
    """A sprite from a list of equal-length strings, one letter per pixel."""
    pal = dict(GRID)
    if palette:
        pal.update(palette)
    width = len(rows[0])
    img = Image.new("RGBA", (width, len(rows)), CLEAR)
    px = img.load()
    for y, row in enumerate(rows):
        if len(row) != width:
            raise ValueError(f"sprite row {y} is {len(row)} wide, expected {width}: {row!r}")
        for x, ch in enumerate(row):
            px[x, y] = pal[ch]
    return img


def outline(img, colour=BLACK, diagonal=False):
    """Adds a one-pixel outline on the transparent pixels that touch the shape."""
    src = img.load()
    out = img.copy()
    dst = out.load()
    w, h = img.size
    steps = [(1, 0), (-1, 0), (0, 1), (0, -1)]
    if diagonal:
        steps += [(1, 1), (-1, -1), (1, -1), (-1, 1)]
    for y in range(h):
        for x in range(w):
            if src[x, y][3]:
                continue
            for dx, dy in steps:
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h and src[nx, ny][3] >= 128:
                    dst[x, y] = colour
                    break
    return out


def drop_shadow(img, dx=1, dy=1, colour=(0, 0, 0, 110)):
    """The shape's silhouette offset behind it, the soft one-pixel shadow of the interface."""
    w, h = img.size
    base = Image.new("RGBA", (w, h), CLEAR)
    mask = img.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    shadow = Image.new("RGBA", (w, h), colour)
    base.paste(shadow, (dx, dy), mask)
    base.alpha_composite(img)
    return base


def scale(img, factor):
    return img.resize((img.width * factor, img.height * factor), Image.NEAREST)


# Ordered dithering gives gradients the stepped look of the game's own pictures.
BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither_level(value, x, y, levels):
    """Maps value in [0, 1] to one of `levels` steps with a 4x4 Bayer threshold."""
    v = max(0.0, min(1.0, value)) * (levels - 1)
    base = int(v)
    frac = v - base
    if frac > (BAYER4[y % 4][x % 4] + 0.5) / 16:
        base += 1
    return min(base, levels - 1)


def ramp(colours, value, x, y):
    return colours[dither_level(value, x, y, len(colours))]


class PeriodicNoise:
    """Value noise that repeats every `period` pixels in both directions, so a tile of that
    size (or a multiple of it) joins its own edges without a seam."""

    def __init__(self, seed, period, cells):
        rnd = random.Random(seed)
        self.period = period
        self.cells = cells
        self.grid = [[rnd.random() for _ in range(cells)] for _ in range(cells)]

    def at(self, x, y):
        fx = (x % self.period) / self.period * self.cells
        fy = (y % self.period) / self.period * self.cells
        x0, y0 = int(fx), int(fy)
        tx, ty = fx - x0, fy - y0
        tx = tx * tx * (3 - 2 * tx)
        ty = ty * ty * (3 - 2 * ty)
        c = self.cells
        g = self.grid
        a = g[y0 % c][x0 % c]
        b = g[y0 % c][(x0 + 1) % c]
        d = g[(y0 + 1) % c][x0 % c]
        e = g[(y0 + 1) % c][(x0 + 1) % c]
        return (a * (1 - tx) + b * tx) * (1 - ty) + (d * (1 - tx) + e * tx) * ty


def fractal(seed, period, octaves, cells=2):
    """Sum of periodic noise octaves, the coarsest with `cells` blobs across a period;
    returns a function (x, y) -> [0, 1]."""
    layers = []
    weight = 1.0
    total = 0.0
    for i in range(octaves):
        layers.append((PeriodicNoise(seed * 31 + i, period, cells), weight))
        total += weight
        cells *= 2
        weight *= 0.55
    return lambda x, y: sum(n.at(x, y) * w for n, w in layers) / total


def stretch(values):
    """Spreads a list of samples over [0, 1] so every tile uses its whole ramp."""
    lo, hi = min(values), max(values)
    span = (hi - lo) or 1.0
    return [(v - lo) / span for v in values]


def canvas(w, h, fill=CLEAR):
    img = Image.new("RGBA", (w, h), fill)
    return img, ImageDraw.Draw(img)


def bezier(points, steps):
    """Points along a quadratic or cubic Bézier curve."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        if len(points) == 3:
            (x0, y0), (x1, y1), (x2, y2) = points
            x = (1 - t) ** 2 * x0 + 2 * (1 - t) * t * x1 + t * t * x2
            y = (1 - t) ** 2 * y0 + 2 * (1 - t) * t * y1 + t * t * y2
        else:
            (x0, y0), (x1, y1), (x2, y2), (x3, y3) = points
            x = (1 - t) ** 3 * x0 + 3 * (1 - t) ** 2 * t * x1 + 3 * (1 - t) * t * t * x2 + t ** 3 * x3
            y = (1 - t) ** 3 * y0 + 3 * (1 - t) ** 2 * t * y1 + 3 * (1 - t) * t * t * y2 + t ** 3 * y3
        out.append((x, y))
    return out


def thick_curve(draw, points, r0, r1, fill, steps=40):
    """A tapering stroke: discs stamped along a curve from radius r0 to r1."""
    pts = bezier(points, steps)
    for i, (x, y) in enumerate(pts):
        r = r0 + (r1 - r0) * i / steps
        draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)


def vertical_gradient(img, box, stops):
    """Fills box with a dithered vertical gradient through the colour stops (top to bottom)."""
    x0, y0, x1, y1 = box
    px = img.load()
    n = len(stops)
    for y in range(y0, y1):
        t = (y - y0) / max(1, (y1 - y0 - 1))
        for x in range(x0, x1):
            px[x, y] = stops[dither_level(t, x, y, n)]
