"""The larger pictures: application icon, logo, sign-in picture, event banner, the basic
character, the two looks of the visuals chooser and the token packs.

Scenes are painted at low resolution with hard-edged shapes and ordered dithering, then
enlarged by a whole factor, which is what gives them the pixel look."""

import math
import random

from PIL import Image, ImageDraw

import glyphs
import icons
import px
from px import hexc


def H(*codes):
    return [hexc(c) for c in codes]


# ---- application icon --------------------------------------------------------------------

def app_icon():
    size = 32
    img = Image.new("RGBA", (size, size), px.CLEAR)
    pix = img.load()
    noise = px.fractal(3, 32, 3)
    stone = H("241d14", "2e261b", "3a3022", "463a2a")
    for y in range(size):
        for x in range(size):
            # Rounded square: cut the corners on a radius of 5.
            cx = min(x, size - 1 - x)
            cy = min(y, size - 1 - y)
            if cx < 5 and cy < 5 and math.hypot(5 - cx, 5 - cy) > 5.3:
                continue
            pix[x, y] = px.ramp(stone, noise(x, y), x, y)
    mask = img.getchannel("A")
    # Bevelled border: black rim, then orange lit on top-left and dark orange bottom-right.
    for y in range(size):
        for x in range(size):
            if not mask.getpixel((x, y)):
                continue
            inside = all(
                0 <= x + dx < size and 0 <= y + dy < size and mask.getpixel((x + dx, y + dy))
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if not inside:
                pix[x, y] = px.BLACK
                continue
            inner = all(
                0 <= x + dx < size and 0 <= y + dy < size and mask.getpixel((x + dx, y + dy))
                for dx in (-2, 0, 2) for dy in (-2, 0, 2))
            if not inner:
                pix[x, y] = px.ORANGE if x + y < size - 1 else hexc("a04a08")
    # The tarn: a band of water with a lit ripple under the flame.
    water = H("16243d", "24406a", "4a80b4")
    for y in range(22, 28):
        for x in range(4, 28):
            if pix[x, y] == px.BLACK or pix[x, y] in (px.ORANGE, hexc("a04a08")):
                continue
            pix[x, y] = px.ramp(water, 1 - (y - 22) / 6, x, y)
    for x in range(10, 22):
        if (x + 1) % 3:
            pix[x, 23] = hexc("ffd84a")
    for x in range(12, 20):
        if x % 3:
            pix[x, 25] = hexc("e8a020")
    flame = px.outline(px.sprite(icons.FLAME).crop((2, 1, 22, 23)))
    img.alpha_composite(flame, (6, 2))
    return px.scale(img, 8)


# ---- logo --------------------------------------------------------------------------------

def logo():
    k = 8
    title = glyphs.text_mask("TARN WICK")
    w, h = title.size
    ramp = H("fff6b0", "ffe14a", "ffc02e", "ff981f", "ff981f", "e8760f", "c8620a")
    letters = Image.new("RGBA", (w * k, h * k), px.CLEAR)
    lp = letters.load()
    for gy in range(h):
        for gx in range(w):
            if not title.getpixel((gx, gy)):
                continue
            base = ramp[gy]
            for y in range(k):
                for x in range(k):
                    c = base
                    # Each letter pixel is a little bevelled block: lit top, shaded bottom.
                    open_above = gy == 0 or not title.getpixel((gx, gy - 1))
                    if y == 0 and open_above:
                        c = hexc("fffbe0")
                    elif y == k - 1 and (gy == h - 1 or not title.getpixel((gx, gy + 1))):
                        c = hexc("8a3c06")
                    lp[gx * k + x, gy * k + y] = c
    letters = px.outline(px.outline(letters, hexc("2a1204")), px.BLACK)

    sub = glyphs.text_mask("ADVENTURE")
    sub_img = Image.new("RGBA", sub.size, px.CLEAR)
    sub_img.paste(Image.new("RGBA", sub.size, hexc("f6e6bc")), (0, 0), sub)
    sub_img = px.outline(px.scale(sub_img, 4), px.BLACK)

    flame = px.outline(px.sprite(icons.FLAME).crop((2, 1, 22, 23)))
    flame = px.scale(flame, 3)

    width = letters.width + 12
    height = flame.height - 14 + letters.height + 8 + sub_img.height + 8
    img = Image.new("RGBA", (width, height), px.CLEAR)
    top = flame.height - 14
    # A hard dark extrusion behind the title, two pixels down and right.
    shadow = Image.new("RGBA", letters.size, hexc("000000", 150))
    img.paste(shadow, (8, top + 3), letters.getchannel("A"))
    img.alpha_composite(letters, (6, top))
    # The "I" of WICK is the candle: its flame sits right on top of it.
    i_left = 6 + (6 * 6 + 1) * k - k
    img.alpha_composite(flame, (i_left + (5 * k + 2) // 2 - flame.width // 2 + 1, 0))

    sy = top + letters.height + 6
    sx = (width - sub_img.width) // 2
    img.alpha_composite(sub_img, (sx, sy))
    d = ImageDraw.Draw(img)
    mid = sy + sub_img.height // 2
    for x0, x1 in ((12, sx - 10), (sx + sub_img.width + 9, width - 13)):
        d.rectangle([x0, mid - 2, x1, mid + 1], fill=px.BLACK)
        d.rectangle([x0 + 1, mid - 1, x1 - 1, mid], fill=px.ORANGE)
    for cx in (sx - 6, sx + sub_img.width + 5):
        d.polygon([(cx, mid - 4), (cx + 3, mid - 1), (cx + 3, mid), (cx, mid + 3), (cx - 3, mid), (cx - 3, mid - 1)],
                  fill=px.BLACK)
        d.rectangle([cx - 1, mid - 2, cx + 1, mid + 1], fill=hexc("ffd84a"))
    return img


# ---- sign-in picture: a warrior faces a frost dragon in the snow -------------------------

def sidebar_art():
    W, Hh = 160, 276
    rnd = random.Random(2026)
    img = Image.new("RGBA", (W, Hh), px.BLACK)
    px.vertical_gradient(img, (0, 0, W, 190), H("0a1020", "0f1a2e", "16243d", "1f3352", "2c466c", "40618a", "5a7ea6"))
    pix = img.load()
    d = ImageDraw.Draw(img)

    for _ in range(90):
        x, y = rnd.randrange(W), rnd.randrange(110)
        pix[x, y] = hexc("c8dcf0") if rnd.random() < 0.7 else hexc("ffffff")

    # Aurora: a wavering green-teal ribbon, dithered into the sky.
    for x in range(W):
        centre = 30 + 9 * math.sin(x / 15.0) + 4 * math.sin(x / 5.3)
        for y in range(int(centre) - 10, int(centre) + 12):
            t = 1 - abs(y - centre) / 11
            if t > 0 and (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < t * 0.55:
                pix[x, y] = hexc("3fb08a") if t > 0.6 else hexc("2a7a6e")

    # Moon behind the dragon's raised wing.
    d.ellipse([96, 26, 136, 66], fill=hexc("d8e6f4"))
    d.ellipse([100, 30, 132, 62], fill=hexc("e8f2fc"))
    for cx, cy, r in ((110, 40, 3), (122, 52, 4), (116, 58, 2), (126, 38, 2)):
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=hexc("c4d6ea"))

    # Far mountains: jagged peaks (folded saw waves) with snow on their upper slopes.
    def saw(v):
        return abs((v % 2.0) - 1.0)

    ridge = []
    for x in range(W + 1):
        y = 168 - 30 * (1 - saw(x / 26.0 + 0.3)) - 12 * (1 - saw(x / 11.0 + 0.5)) + 5 * math.sin(x / 37.0)
        ridge.append(y)
    for x in range(W):
        top = int(ridge[x])
        lit = ridge[x + 1] < ridge[x]
        for y in range(top, 190):
            depth = y - top
            if depth < 5 + 2 * math.sin(x * 0.9) + (150 - top) / 5 and top < 150:
                pix[x, y] = hexc("c8dcf0") if lit else hexc("8aa4c4")
            else:
                pix[x, y] = hexc("2e4262") if lit else hexc("24344e")

    # Snow field with drifts.
    snow = H("5a7ea6", "7fa2c8", "a8c4e0", "cfe2f4", "eef6ff")
    for x in range(W):
        ground = 186 + 5 * math.sin(x / 13.0) + 3 * math.sin(x / 5.0)
        for y in range(int(ground), Hh):
            t = 0.55 + 0.35 * math.sin(x / 19.0 + y / 11.0) + (y - ground) / 260
            pix[x, y] = px.ramp(snow, t, x, y)

    # The dragon's crag, right of centre, with snow on its ledges.
    crag = [(84, Hh), (92, 200), (100, 168), (108, 148), (124, 142), (140, 150), (152, 146), (160, 160), (160, Hh)]
    d.polygon(crag, fill=hexc("2a3244"))
    rock = H("1c2230", "2a3244", "3a4458", "4e5a72")
    noise = px.fractal(17, 64, 3)
    for y in range(140, Hh):
        for x in range(84, W):
            if pix[x, y] == hexc("2a3244"):
                pix[x, y] = px.ramp(rock, noise(x, y) * 0.8 + (x - 84) / 400, x, y)
    for x in range(100, 160):
        for y in range(140, Hh):
            if pix[x, y] in rock:
                for yy in range(y, y + 3 + (x % 3)):
                    if pix[x, yy] in rock:
                        pix[x, yy] = hexc("dce9f6") if yy == y else hexc("b8d0e8")
                break

    # Ledges with snow and icicles, and cracks, so the crag reads as rock rather than a wall.
    ledges = ((96, 186, 14, 0.3), (122, 170, 18, -0.25), (104, 214, 20, 0.35), (136, 198, 16, -0.3),
              (98, 246, 16, -0.2), (130, 234, 22, 0.3), (112, 262, 14, 0.25))
    for lx, ly0, length, slope in ledges:
        for x in range(lx, min(W, lx + length)):
            ly = ly0 + int((x - lx) * slope)
            if ly + 1 >= Hh or pix[x, ly] not in rock:
                continue
            pix[x, ly - 1] = hexc("eef6ff")
            pix[x, ly] = hexc("b8d0e8")
            pix[x, ly + 1] = hexc("141a26")
            if (x * 7 + ly) % 5 == 0:
                for k in range(2, 2 + (x + ly) % 4):
                    if ly + k < Hh:
                        pix[x, ly + k] = hexc("c8e4fa")
    for cx0, cy0 in ((110, 160), (138, 182), (118, 226), (146, 250)):
        x, y = cx0, cy0
        for _ in range(rnd.randint(10, 18)):
            if 0 <= x < W and y < Hh and pix[x, y] in rock:
                pix[x, y] = hexc("141a26")
            x += rnd.choice((-1, 0, 1))
            y += 1

    dragon = Image.new("RGBA", (W, Hh), px.CLEAR)
    dd = ImageDraw.Draw(dragon)
    hide, belly, wing, wing_dark, bone = H("8cbce6", "d8ecfc", "4a80b4", "305c8c", "b8dcf4")
    # Far wing, behind the body.
    dd.polygon([(126, 116), (140, 70), (158, 44), (160, 96), (152, 100), (146, 108), (138, 112)], fill=wing_dark)
    # Tail curling down along the crag.
    px.thick_curve(dd, [(132, 132), (156, 134), (158, 152), (146, 160)], 6, 1.5, hide)
    # Body and haunch.
    dd.ellipse([106, 116, 142, 142], fill=hide)
    dd.ellipse([108, 128, 136, 142], fill=belly)
    dd.ellipse([126, 122, 146, 144], fill=hide)
    # Legs and claws on the ledge.
    dd.polygon([(110, 132), (118, 132), (114, 146), (106, 147), (106, 144), (110, 143)], fill=hide)
    dd.polygon([(132, 134), (142, 136), (142, 148), (134, 148), (135, 145), (138, 144)], fill=hide)
    for cx in (105, 108, 133, 136):
        dd.point((cx, 148), fill=hexc("ffffff"))
    # Neck reaching down towards the warrior, then the head.
    px.thick_curve(dd, [(116, 122), (104, 108), (96, 96), (86, 90)], 7, 5, hide)
    for x, y in px.bezier([(114, 126), (102, 112), (94, 100), (86, 95)], 14):
        dd.point((x, y + 3), fill=belly)
    # Head: a long skull with an open jaw, brow ridge, swept-back horns.
    dd.polygon([(90, 84), (82, 80), (72, 82), (62, 86), (53, 90), (49, 94), (52, 96), (62, 95), (74, 96), (86, 96), (92, 92)], fill=hide)
    dd.polygon([(53, 101), (62, 99), (74, 99), (86, 97), (82, 104), (70, 106), (58, 105)], fill=hide)
    dd.polygon([(60, 103), (72, 103), (80, 102), (70, 105), (60, 105)], fill=belly)
    dd.polygon([(51, 96), (62, 96), (76, 97), (86, 97), (74, 99), (62, 99), (53, 101)], fill=hexc("16243d"))
    for tx in (55, 59, 63, 67):
        dd.point((tx, 97), fill=hexc("ffffff"))
        dd.point((tx + 1, 100), fill=hexc("ffffff"))
    dd.line([(66, 86), (79, 82)], fill=hexc("4a80b4"), width=1)
    dd.line([(88, 83), (98, 74), (104, 71)], fill=bone, width=2)
    dd.line([(84, 82), (90, 74), (93, 72)], fill=bone, width=1)
    for i, (x, y) in enumerate(px.bezier([(118, 114), (106, 104), (98, 94), (90, 88)], 7)):
        dd.polygon([(x, y), (x + 3, y - 4), (x + 4, y)], fill=bone)
    dd.point((53, 92), fill=hexc("16243d"))
    dd.rectangle([74, 86, 75, 87], fill=hexc("ffff00"))
    dd.point((76, 86), fill=hexc("ffd84a"))
    # Near wing, raised high against the moon: leading edge, then a scalloped trailing edge.
    tip, wrist = (80, 22), (106, 62)
    fingers = [(90, 74), (104, 86), (118, 96), (128, 110)]
    membrane = [(118, 118), (112, 100), wrist, tip]
    prev = tip
    for f in fingers:
        mid = ((prev[0] + f[0]) / 2 + 4, (prev[1] + f[1]) / 2 - 4)
        membrane += [mid, f]
        prev = f
    dd.polygon(membrane, fill=wing)
    dd.line([(118, 118), (112, 100), wrist, tip], fill=bone, width=2)
    for f in fingers:
        dd.line([wrist, f], fill=bone, width=1)
    dragon = px.outline(dragon, hexc("0f1a2e"))
    img.alpha_composite(dragon)

    # Frost breath: a widening cone of ice mist towards the warrior, thinning with distance.
    pix = img.load()
    for y in range(100, 176):
        t = (y - 100) / 76
        cx = 52 - 26 * t
        half = 2 + 16 * t
        for x in range(int(cx - half), int(cx + half) + 1):
            if 0 <= x < W:
                edge = abs(x - cx) / half
                keep = (1 - t) * 0.9 * (1 - edge * edge)
                if (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < keep:
                    pix[x, y] = hexc("ffffff") if keep > 0.55 else hexc("c8e4fa")

    # The warrior, from behind, sword raised towards the dragon, cape in the wind.
    hero = Image.new("RGBA", (W, Hh), px.CLEAR)
    hd = ImageDraw.Draw(hero)
    fx, fy = 42, 252
    hd.polygon([(fx - 6, fy - 36), (fx + 6, fy - 36), (fx + 9, fy - 12), (fx - 2, fy - 8), (fx - 14, fy - 10), (fx - 18, fy - 16)],
               fill=hexc("a01818"))
    hd.polygon([(fx - 4, fy - 30), (fx - 12, fy - 12), (fx - 16, fy - 15)], fill=hexc("701212"))
    hd.rectangle([fx - 4, fy - 10, fx - 1, fy - 1], fill=hexc("3a2a1e"))
    hd.rectangle([fx + 2, fy - 10, fx + 5, fy - 1], fill=hexc("3a2a1e"))
    hd.rectangle([fx - 5, fy - 2, fx - 1, fy], fill=hexc("1e140c"))
    hd.rectangle([fx + 2, fy - 2, fx + 6, fy], fill=hexc("1e140c"))
    hd.ellipse([fx - 8, fy - 40, fx - 1, fy - 33], fill=hexc("8a8a98"))
    hd.ellipse([fx + 2, fy - 40, fx + 9, fy - 33], fill=hexc("b0b0bc"))
    hd.ellipse([fx - 4, fy - 48, fx + 5, fy - 38], fill=hexc("b0b0bc"))
    hd.rectangle([fx - 4, fy - 44, fx + 5, fy - 42], fill=hexc("70707e"))
    hd.line([(fx, fy - 48), (fx - 3, fy - 53), (fx - 7, fy - 52)], fill=hexc("c42424"), width=2)
    # Sword arm up and out to the right.
    hd.line([(fx + 7, fy - 36), (fx + 12, fy - 44)], fill=hexc("b0b0bc"), width=3)
    hd.line([(fx + 12, fy - 46), (fx + 26, fy - 72)], fill=hexc("eeeef4"), width=2)
    hd.line([(fx + 13, fy - 45), (fx + 27, fy - 71)], fill=hexc("9aa0b0"), width=1)
    hd.line([(fx + 8, fy - 46), (fx + 16, fy - 42)], fill=hexc("ffd84a"), width=2)
    # Round shield on the left arm.
    hd.ellipse([fx - 17, fy - 34, fx - 5, fy - 22], fill=hexc("b0b0bc"))
    hd.ellipse([fx - 15, fy - 32, fx - 7, fy - 24], fill=hexc("8a5a2a"))
    hd.ellipse([fx - 12, fy - 29, fx - 10, fy - 27], fill=hexc("eeeef4"))
    hero = px.outline(hero, px.BLACK)
    img.alpha_composite(hero)
    d = ImageDraw.Draw(img)
    # Glint on the blade tip, snow kicked up around the boots.
    d.point((fx + 27, fy - 73), fill=hexc("ffffff"))
    d.line([(fx + 25, fy - 75), (fx + 29, fy - 71)], fill=hexc("ffffff"))
    for dx in range(-10, 14):
        if rnd.random() < 0.5:
            d.point((fx + dx, fy + 1 + rnd.randint(0, 1)), fill=hexc("eef6ff"))

    # Snow-laden pines at the left edge frame the scene.
    for (tx, ty, s) in ((6, 214, 1.0), (18, 200, 0.8), (-2, 240, 1.2)):
        for row in range(int(44 * s)):
            half = int(row * 0.35 + 1)
            y = ty - int(44 * s) + row
            for x in range(tx - half, tx + half + 1):
                if 0 <= x < W and 0 <= y < Hh:
                    snowy = (row % 7 in (0, 1)) and abs(x - tx) < half
                    pix[x, y] = hexc("d8e8f6") if snowy else hexc("0f2a24") if (x + row) % 5 else hexc("173a30")
        for y in range(ty, ty + 6):
            if 0 <= tx < W and y < Hh:
                pix[tx, y] = hexc("2a1a10")

    # Falling snow over everything, bigger flakes nearer the bottom.
    for _ in range(260):
        x, y = rnd.randrange(W), rnd.randrange(Hh)
        c = hexc("ffffff") if rnd.random() < 0.6 else hexc("c8dcf0")
        pix[x, y] = c
        if y > 180 and rnd.random() < 0.4 and x + 1 < W and y + 1 < Hh:
            for dx, dy in ((1, 0), (0, 1), (1, 1)):
                pix[x + dx, y + dy] = c
    return px.scale(img, 3)


# ---- home event banner: raids of the undying on the cursed shore -------------------------

ZOMBIE_FAR = [
    "....kkk.....",
    "...kgggk....",
    "...kgRgk....",
    "....kggk....",
    "..kkkppkkkkk",
    ".kgppppggggk",
    ".kgkpppkkkk.",
    ".kk.pppk....",
    "....pppk....",
    "...kuuuk....",
    "...kukuk....",
    "...kuk.kk...",
    "..kuk...uk..",
    "..kgk...gk..",
    "..kk....kk..",
]

ZOMBIE_NEAR = [
    "................",
    ".....kkkk.......",
    "....khggGk......",
    "...khgggGGk.....",
    "...kgggRgGk.....",
    "...kgggggGk.....",
    "....kgkkgGk.....",
    ".....kggGk......",
    "....kppppkkkkkk.",
    "...kpppPpggggGGk",
    "...kppPppkkkkgGk",
    "...kpppppkhhhkgk",
    "...kpppPpkkhhgk.",
    "...kpppppk.kkk..",
    "...kpkppkpk.....",
    "....kuuuuk......",
    "....kuuuuk......",
    "...kuuk.kuk.....",
    "...kuuk.kuuk....",
    "..kuuk...kuk....",
    "..kuk....kuuk...",
    "..kgk.....kgk...",
    ".kggk.....kggk..",
    ".kkkk.....kkkk..",
]


def featured_zombies():
    W, Hh = 240, 100
    rnd = random.Random(13)
    img = Image.new("RGBA", (W, Hh), px.BLACK)
    px.vertical_gradient(img, (0, 0, W, 64), H("0c0814", "160d22", "22123a", "2e1a46", "3e2a4a", "4e3c42"))
    pix = img.load()
    d = ImageDraw.Draw(img)
    for _ in range(60):
        x, y = rnd.randrange(W), rnd.randrange(40)
        pix[x, y] = hexc("b8c8a0")
    # A sickly moon with a dithered halo.
    for y in range(0, 64):
        for x in range(30, 130):
            r = math.hypot(x - 80, y - 28)
            if 17 < r < 30 and (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < (30 - r) / 26:
                pix[x, y] = hexc("4a5a3a")
    d.ellipse([64, 12, 96, 44], fill=hexc("c8e0a0"))
    d.ellipse([67, 14, 95, 42], fill=hexc("dcf0b4"))
    for cx, cy, r in ((74, 22, 3), (86, 32, 4), (79, 36, 2)):
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=hexc("b4cc8c"))
    # Sea, with the moon's path shimmering on it.
    px.vertical_gradient(img, (0, 58, W, 74), H("1a2a34", "142228", "0e181c"))
    pix = img.load()
    for y in range(58, 74):
        for x in range(62, 100):
            if rnd.random() < 0.35 - abs(x - 80) / 60:
                pix[x, y] = hexc("a8c880")
    # Shipwreck on the right.
    d.polygon([(170, 66), (178, 54), (214, 52), (226, 58), (220, 66)], fill=hexc("1a1214"))
    d.line([(196, 54), (188, 18)], fill=hexc("1a1214"), width=2)
    d.line([(182, 30), (200, 26)], fill=hexc("1a1214"), width=1)
    d.polygon([(189, 28), (200, 27), (198, 44), (194, 40)], fill=hexc("3a3236"))
    d.line([(214, 52), (222, 34)], fill=hexc("1a1214"), width=1)
    # Muddy shore, darker towards the viewer.
    for x in range(W):
        top = 70 + int(3 * math.sin(x / 17.0) + 2 * math.sin(x / 6.0))
        for y in range(top, Hh):
            t = (y - top) / (Hh - top + 1)
            pix[x, y] = px.ramp(H("4a3e34", "3a3028", "2a221c", "1c1612"), t, x, y)
        pix[x, top] = hexc("8a9a7a")
    # Crooked grave markers.
    for gx, gy in ((140, 78), (156, 74), (228, 82)):
        d.line([(gx, gy), (gx + 1, gy - 12)], fill=hexc("5a4632"), width=2)
        d.line([(gx - 4, gy - 8), (gx + 5, gy - 9)], fill=hexc("5a4632"), width=2)
    # The undying, shambling towards the viewer, larger as they come closer.
    colours = {"g": hexc("7a9a4a"), "G": hexc("9aba5a"), "h": hexc("4a6a2a"), "p": hexc("4a3a5a"),
               "P": hexc("6a5a7a"), "u": hexc("2e2638"), "R": hexc("ff3030")}
    far = px.sprite(ZOMBIE_FAR, colours)
    near = px.sprite(ZOMBIE_NEAR, colours)
    # Three depths: far ones small, a middle rank, and the leaders close up (doubled).
    for zx, zy in ((168, 60), (146, 62), (190, 64)):
        img.alpha_composite(far, (zx, zy))
    for zx, zy in ((104, 56), (126, 60)):
        img.alpha_composite(near, (zx, zy))
    big = px.scale(near, 2)
    for zx, zy in ((52, 44), (10, 52), (78, 54)):
        img.alpha_composite(big, (zx, zy))
    pix = img.load()
    # Ground fog, thickest low down.
    for y in range(62, Hh):
        for x in range(W):
            wave = 0.5 + 0.5 * math.sin(x / 11.0 + y / 3.0)
            keep = 0.35 * wave * (1 - abs(y - 84) / 22)
            if (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < keep:
                pix[x, y] = hexc("7aa86a") if keep > 0.22 else hexc("4a6a4a")
    # Dark vignette at the edges.
    for y in range(Hh):
        for x in range(W):
            edge = min(x, W - 1 - x, y, Hh - 1 - y)
            if edge < 6 and (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < (6 - edge) / 7:
                pix[x, y] = hexc("0a0608")
    return px.scale(img, 3)


# ---- the basic character ------------------------------------------------------------------

CHAR = [
    "..............................",
    "...........bbbbbbb............",
    "..........bBBBBBBBb...........",
    ".........bBBBBBBBBBb..........",
    ".........bBSSSSSSSBb..........",
    ".........bSSSSSSSSSb..........",
    ".........SSkSSSSkSSs..........",
    ".........SSwSSSSwSSs..........",
    ".........SSSSSSSSSSs..........",
    ".........sSSSSsSSSss..........",
    "..........sSSqqqSSs...........",
    "...........sSSSSSs............",
    ".............sss..............",
    ".........ttTTTTTTtt...........",
    ".......ttTTTTTTTTTTtt.........",
    "......tTTTTTTTTTTTTTTe........",
    "......tTTtTTTTTTTTtTTe........",
    "......tTTttTTTTTTttTTe........",
    "......tTTetTTTTTTteTTe........",
    "......SSTetTTTTTTteTss........",
    "......SSTetTTTTTTteTss........",
    "......SSsetTTTTTTtessS........",
    "......SSs.tTTTTTTt.sSS........",
    "......SSs.tTTTTTTt.sSS........",
    "......sSs.bbbbbbbb.sSs........",
    ".......s..BBByyBBB..s.........",
    "..........xxxxxxxx............",
    "..........xxxxixxx............",
    "..........xxxxixxx............",
    "..........xxx..xxx............",
    "..........xxx..xxx............",
    "..........xxx..ixx............",
    "..........xxi..ixx............",
    "..........xxi..ixx............",
    "..........xxi..ixx............",
    "..........rrr..rrr............",
    ".........rrrr..rrrr...........",
    "..............................",
]


def char_base():
    rows = [r[6:24] for r in CHAR]
    body = px.sprite(rows, {"x": hexc("5a4a3a"), "i": hexc("3e3226"), "T": hexc("b8a888"),
                            "t": hexc("948468"), "e": hexc("6e624c"), "q": hexc("9a4a3a"),
                            "r": hexc("2e1e12")})
    body = px.drop_shadow(px.outline(body), 1, 1, hexc("000000", 90))
    canvas = Image.new("RGBA", (body.width + 6, body.height + 4), px.CLEAR)
    # A soft ground shadow under the feet.
    d = ImageDraw.Draw(canvas)
    d.ellipse([2, body.height - 2, canvas.width - 3, body.height + 2], fill=hexc("000000", 80))
    canvas.alpha_composite(body, (3, 1))
    return px.scale(canvas, 4)


# ---- visuals chooser: the same lakeside village in both looks ----------------------------

LOOKS = {
    "vale": {
        "sky": ("5aa0e8", "7ab8f0", "a4d0f6", "cfe6fa"),
        "sun": "fff4c0", "hills_far": "7aa6b8", "hills": "5c9a48", "hills_dark": "3f7a34",
        "grass": ("8acc5a", "6cb448", "4f963a"), "water": ("4a90c8", "3a78b0", "2a5e90"),
        "wall": "e8dcc0", "roof": "c4503a", "trunk": "6a4428", "leaf": ("4a9a3a", "2e7a2a"),
        "castle": ("c8c0b0", "a09888"), "fog": None,
    },
    "2011": {
        "sky": ("2a3a5a", "4a5a7a", "b0785a", "f0b070"),
        "sun": "ffd890", "hills_far": "5a6a80", "hills": "3e6a4a", "hills_dark": "2a4a38",
        "grass": ("5a8a4a", "46763c", "34602e"), "water": ("3a5a78", "2e4a66", "223a52"),
        "wall": "c8b89a", "roof": "7a3a2e", "trunk": "4a3020", "leaf": ("35703a", "22502a"),
        "castle": ("9a9488", "726c62"), "fog": "c8a888",
    },
}


def visuals(look, hd):
    W, Hh = (320, 180) if hd else (160, 90)
    s = W / 320.0
    L = LOOKS[look]
    img = Image.new("RGBA", (W, Hh), px.BLACK)
    sky = H(*L["sky"])
    # The sky runs down to the lake so no gap is left where the hills dip.
    if hd:
        px.vertical_gradient(img, (0, 0, W, int(130 * s)), sky)
    else:
        for i, c in enumerate(sky):
            ImageDraw.Draw(img).rectangle([0, int(i * 130 * s / 4), W, int((i + 1) * 130 * s / 4)], fill=c)
    d = ImageDraw.Draw(img)
    pix = img.load()

    def S(v):
        return int(round(v * s))

    sun = (S(246), S(52)) if look == "vale" else (S(236), S(88))
    d.ellipse([sun[0] - S(16), sun[1] - S(16), sun[0] + S(16), sun[1] + S(16)], fill=hexc(L["sun"]))
    if hd:
        rnd = random.Random(4)
        for cx, cy in ((60, 30), (150, 20), (200, 44)):
            for _ in range(6):
                ox, oy = rnd.randint(-22, 22), rnd.randint(-5, 5)
                r = rnd.randint(6, 10)
                d.ellipse([S(cx + ox - r), S(cy + oy - r // 2), S(cx + ox + r), S(cy + oy + r // 2)],
                          fill=hexc("ffffff" if look == "vale" else "e8c0a0"))
    # Far hills, near hills.
    for x in range(W):
        xf = x / s
        far = 100 - 18 * math.sin(xf / 40.0 + 1) - 8 * math.sin(xf / 13.0)
        near = 116 - 14 * math.sin(xf / 55.0 + 2.2) - 4 * math.sin(xf / 17.0)
        for y in range(S(far), Hh):
            pix[x, y] = hexc(L["hills_far"])
        for y in range(S(near), Hh):
            dark = hd and (px.BAYER4[y % 4][x % 4] < 6 if y > S(near) + 3 else False)
            pix[x, y] = hexc(L["hills_dark"] if dark else L["hills"])
    # Castle on a knoll of the far hills.
    cx = S(70)
    c1, c2 = H(*L["castle"])
    d.ellipse([cx - S(40), S(88), cx + S(40), S(130)], fill=hexc(L["hills_far"]))
    d.rectangle([cx - S(14), S(72), cx + S(14), S(96)], fill=c1)
    d.rectangle([cx - S(20), S(62), cx - S(10), S(96)], fill=c2)
    d.rectangle([cx + S(10), S(66), cx + S(20), S(96)], fill=c2)
    d.polygon([(cx - S(22), S(62)), (cx - S(15), S(50)), (cx - S(8), S(62))], fill=hexc(L["roof"]))
    d.polygon([(cx + S(8), S(66)), (cx + S(15), S(54)), (cx + S(22), S(66))], fill=hexc(L["roof"]))
    if hd:
        for bx in range(cx - S(14), cx + S(14), 4):
            d.rectangle([bx, S(69), bx + 1, S(71)], fill=c1)
        d.rectangle([cx - 2, S(84), cx + 2, S(96)], fill=hexc("3a2a20"))
        d.point((cx - S(15), S(70)), fill=hexc("ffd84a"))
    # The tarn.
    water = H(*L["water"])
    lake = [(S(120), S(124)), (S(300), S(120)), (S(320), S(140)), (S(300), S(160)), (S(150), S(158)), (S(110), S(140))]
    d.polygon(lake, fill=water[1])
    if hd:
        for y in range(S(118), S(162)):
            for x in range(S(108), W):
                if pix[x, y] == water[1]:
                    pix[x, y] = px.ramp(water, (y - S(118)) / S(44), x, y)
                    if (x * 7 + y * 3) % 23 == 0:
                        pix[x, y] = hexc("d8ecff")
        # Sun's glitter on the water.
        for y in range(S(126), S(156), 3):
            for x in range(sun[0] - S(10), sun[0] + S(10), 4):
                if pix[x, y] in water:
                    pix[x, y] = hexc(L["sun"])
    # Grass foreground.
    grass = H(*L["grass"])
    for x in range(W):
        top = S(150) + int(S(6) * math.sin(x / s / 20.0))
        for y in range(top, Hh):
            if hd:
                pix[x, y] = px.ramp(grass, (y - top) / max(1, Hh - top), x, y)
            else:
                pix[x, y] = grass[1]
    # Village houses by the lake.
    houses = [(150, 116), (178, 112), (206, 118), (96, 118)] if hd else [(150, 116), (196, 116)]
    for hx, hy in houses:
        x0, y0 = S(hx), S(hy)
        d.rectangle([x0, y0, x0 + S(18), y0 + S(12)], fill=hexc(L["wall"]))
        d.polygon([(x0 - S(3), y0), (x0 + S(9), y0 - S(9)), (x0 + S(21), y0)], fill=hexc(L["roof"]))
        d.rectangle([x0 + S(11), y0 + S(5), x0 + S(14), y0 + S(12)], fill=hexc("4a3020"))
        if hd:
            d.rectangle([x0 + S(3), y0 + S(4), x0 + S(6), y0 + S(7)], fill=hexc("ffd84a" if look == "2011" else "6a8ab0"))
            d.line([(x0 - S(3), y0), (x0 + S(9), y0 - S(9)), (x0 + S(21), y0)], fill=hexc("3a1a10"))
    # Trees.
    trees = [(20, 150), (40, 156), (280, 150), (300, 158), (12, 170), (262, 168), (110, 152)] if hd else [(24, 152), (286, 152), (110, 152)]
    leaf = H(*L["leaf"])
    for tx, ty in trees:
        x0, y0 = S(tx), S(ty)
        d.rectangle([x0 - S(2), y0 - S(10), x0 + S(2), y0], fill=hexc(L["trunk"]))
        d.ellipse([x0 - S(11), y0 - S(32), x0 + S(11), y0 - S(8)], fill=leaf[1])
        d.ellipse([x0 - S(9), y0 - S(31), x0 + S(6), y0 - S(14)], fill=leaf[0])
        if hd:
            for i in range(5):
                d.point((x0 - S(6) + i * 3, y0 - S(24) + (i % 2) * 4), fill=leaf[1])
    if L["fog"] and hd:
        fog = hexc(L["fog"])
        for y in range(S(96), S(130)):
            keep = 0.45 * (1 - abs(y - S(113)) / S(17))
            for x in range(W):
                if (px.BAYER4[y % 4][x % 4] + 0.5) / 16 < keep:
                    pix[x, y] = fog
    return img if hd else px.scale(img, 2)


# ---- token packs -------------------------------------------------------------------------

COIN_FLAT = [
    ".oyyyyyo.",
    "oyYYyyyyo",
    "oOyyyyyOo",
    ".dOOOOOd.",
]
COIN_EDGE = [
    "oyyyyyyyo",
    ".dOOOOOd.",
]


def _stack(img, x, y, n):
    """A stack of n coins standing at (x, y), the top coin showing its face."""
    edge = px.sprite(COIN_EDGE)
    top = px.sprite(COIN_FLAT)
    for i in range(n):
        img.alpha_composite(edge, (x, y - 2 * i))
    img.alpha_composite(top, (x, y - 2 * n - 2))


def _glow(img, radius):
    """Two soft rings of warm light behind the coins, bigger for bigger packs."""
    d = ImageDraw.Draw(img)
    w, h = img.size
    cx, cy = w // 2, h // 2 + 3
    for r, colour in ((radius, hexc("ff981f", 28)), (radius * 0.65, hexc("ffc040", 44))):
        r = int(r)
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=colour)


CHEST = [
    "..................................",
    "..................................",
    "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..",
    ".bBBBBBBBBBBBmBBBBBBmBBBBBBBBBBBb.",
    ".bBBBBBBBBBBBmBBBBBBmBBBBBBBBBBBb.",
    ".rbbbbbbbbbbbmbbbbbbmbbbbbbbbbbbr.",
    ".rmmmmmmmmmmmmmyyyymmmmmmmmmmmmmr.",
    ".rBBBBBBBBBBBBByOOyBBBBBBBBBBBBBr.",
    ".rBBBBBBBBBBBBByddyBBBBBBBBBBBBBr.",
    ".rBBBBBBBBBBBBByyyyBBBBBBBBBBBBBr.",
    ".rbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbr.",
    ".rbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbr.",
    ".rmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmr.",
    "..rrrrrrrrrrrrrrrrrrrrrrrrrrrrrr..",
]


def token_pack(n):
    img = Image.new("RGBA", (48, 48), px.CLEAR)
    _glow(img, 12 + n * 3)
    token = px.outline(px.sprite(icons.TOKEN))
    layer = Image.new("RGBA", (48, 48), px.CLEAR)
    if n == 1:
        _stack(layer, 20, 34, 3)
        layer.alpha_composite(token, (11, 24))
    elif n == 2:
        _stack(layer, 24, 34, 6)
        _stack(layer, 15, 36, 3)
        layer.alpha_composite(token, (26, 25))
    elif n == 3:
        _stack(layer, 12, 34, 4)
        _stack(layer, 21, 32, 8)
        _stack(layer, 30, 35, 5)
        layer.alpha_composite(token, (14, 27))
        layer.alpha_composite(token, (26, 28))
    elif n == 4:
        pouch = px.outline(px.sprite(icons.POUCH))
        layer.alpha_composite(px.scale(pouch, 2).crop((0, 2, 32, 32)), (10, 8))
        _stack(layer, 6, 38, 4)
        _stack(layer, 33, 38, 5)
        layer.alpha_composite(token, (26, 29))
    elif n == 5:
        d = ImageDraw.Draw(layer)
        d.pieslice([6, 14, 42, 56], 180, 360, fill=hexc("e8a020"))
        rnd = random.Random(5)
        flat = px.sprite(COIN_FLAT)
        for _ in range(34):
            x, y = rnd.randint(6, 34), rnd.randint(18, 34)
            if layer.getpixel((x + 4, y + 2))[3]:
                layer.alpha_composite(flat, (x, y))
        _stack(layer, 4, 40, 5)
        _stack(layer, 35, 40, 6)
        layer.alpha_composite(token, (16, 14))
        layer.alpha_composite(token, (26, 20))
    else:
        chest = px.sprite(CHEST)
        d = ImageDraw.Draw(layer)
        d.pieslice([7, 8, 41, 40], 180, 360, fill=hexc("e8a020"))
        rnd = random.Random(6)
        flat = px.sprite(COIN_FLAT)
        for _ in range(30):
            x, y = rnd.randint(7, 32), rnd.randint(11, 22)
            if layer.getpixel((x + 4, y + 2))[3]:
                layer.alpha_composite(flat, (x, y))
        layer.alpha_composite(chest, (7, 22))
        layer.alpha_composite(token, (9, 12))
        layer.alpha_composite(token, (23, 8))
        _stack(layer, 36, 44, 3)
        _stack(layer, 2, 44, 2)
    layer = px.outline(layer)
    img.alpha_composite(px.drop_shadow(layer, 1, 1, hexc("000000", 120)))
    if n >= 3:
        sparkle = px.sprite([".w.", "wYw", ".w."])
        spots = [(8, 10), (38, 12), (40, 30), (6, 26), (22, 4)][: n - 1]
        for x, y in spots:
            img.alpha_composite(sparkle, (x, y))
    return px.scale(img, 2)


def build(out):
    out("art/icon.png", app_icon())
    out("art/logo.png", logo())
    out("art/sidebar-art.jpg", sidebar_art())
    out("art/featured-zombies.png", featured_zombies())
    out("art/char_base.png", char_base())
    for look in ("vale", "2011"):
        out(f"art/visuals-{look}-hd.webp", visuals(look, True))
        out(f"art/visuals-{look}-ld.webp", visuals(look, False))
    for n in range(1, 7):
        out(f"tokens/pack-{n}.png", token_pack(n))
