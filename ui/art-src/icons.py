"""Navigation tab icons, skill icons and the small interface marks (token, coins, streak flame,
Discord mark, padlock). Each is drawn on a 16x16 grid (a few on 24x24), outlined in black and
doubled, so every file is an exact 2x of its pixel art: 16 px or 32 px boxes both stay crisp."""

import math

import px
from px import GRID


def finish(img, factor=2, shadow=True):
    img = px.outline(img)
    if shadow:
        img = px.drop_shadow(img)
    return px.scale(img, factor)


def g16():
    return px.canvas(16, 16)


# ---- navigation tabs ---------------------------------------------------------------------

HOME = [
    "................",
    ".......qR.......",
    "......qRRR......",
    ".....qRRRRR.....",
    "....qRRRRRRR....",
    "...qRRRRRRRRR...",
    "..QqqqqqqqqqqQ..",
    "...TTTTTTTTTt...",
    "...TzyTTTTTTt...",
    "...TyoTTTbbTt...",
    "...TTTTTTbBTt...",
    "...tTTTTTbbTt...",
    "...tttttttbbt...",
    "..GGGGGGGGGGGG..",
    "..gggggggggggg..",
    "................",
]

POUCH = [
    "................",
    "................",
    "....bB....Bb....",
    ".....bBBBBb.....",
    "......bbbb......",
    "......yyyy......",
    ".....BBBBBb.....",
    "....BBBBBBBb....",
    "...BBBBBBBBbb...",
    "..BBBBByyBBBbb..",
    "..BBBByYyoBBbb..",
    "..BBBBBooBBBbb..",
    "..bBBBBBBBBbbb..",
    "...bbBBBBBbbb...",
    "....rrrrrrrr....",
    "................",
]

TROPHY = [
    "................",
    "...yyyyyyyyyy...",
    ".ooyYYyyyyyyoOO.",
    ".o.yYyyyyyyyo.O.",
    ".o.yYyyyyyyyo.O.",
    "..oyyyyyyyyyoO..",
    "....yyyyyyyoO...",
    ".....oyyyyoO....",
    "......oyyoO.....",
    ".......yO.......",
    ".......yO.......",
    "......oyyO......",
    ".....dOOOOd.....",
    "....bBBBBBBb....",
    "....bbbbbbbb....",
    "................",
]

SCROLL = [
    "................",
    "..btttttttttb...",
    ".bTTTTTTTTTTtb..",
    "..bTTTTTTTTTb...",
    "...TTTTTTTTTt...",
    "...TeeeeeeTGt...",
    "...TTTTTTTGgt...",
    "...TeeeeTGgTt...",
    "...TGgTTGGgTt...",
    "...TTGgGGgTTt...",
    "...TTTGGgTTTt...",
    "...TeeTgTTTTt...",
    "..bTTTTTTTTTb...",
    ".bTTTTTTTTTTtb..",
    "..btttttttttb...",
    "................",
]

SCALES = [
    "................",
    ".......YY.......",
    "..yyyyyyyyyyyy..",
    "...m...oO...m...",
    "..m.m..oO..m.m..",
    "..m.m..oO..m.m..",
    ".m...m.oO.m...m.",
    ".yyyyy.oO.yyyyy.",
    "..ooo..oO..ooo..",
    ".......oO.......",
    ".......oO.......",
    ".......oO.......",
    ".....yyyyyy.....",
    "....oooooooo....",
    "................",
    "................",
]

NEWS = [
    "................",
    "...TTTTTTTTt....",
    "...TqqqqqqTtt...",
    "...TTTTTTTTttt..",
    "...TeeeeeeeTTt..",
    "...TTTTTTTTTTt..",
    "...TeeeeeTeeTt..",
    "...TTTTTTTTTTt..",
    "...TeeeTeeeeTt..",
    "...TTTTTTTTTTt..",
    "...TeeeeeeeeTt..",
    "...TTTTTTTTTTt..",
    "...TeeeeeTTTTt..",
    "...TTTTTTTTTTt..",
    "...ttttttttttt..",
    "................",
]

STATS = [
    "................",
    "................",
    "...........GGg..",
    "...........Ggh..",
    "...........Ggh..",
    ".......yyo.Ggh..",
    ".......yoO.Ggh..",
    ".......yoO.Ggh..",
    "...RRq.yoO.Ggh..",
    "...RqQ.yoO.Ggh..",
    "...RqQ.yoO.Ggh..",
    "...RqQ.yoO.Ggh..",
    "..XXXXXXXXXXXXX.",
    "..xxxxxxxxxxxxx.",
    "................",
    "................",
]

BUST = [
    "................",
    "......bbbb......",
    ".....bBBBBb.....",
    "....bBBBBBBb....",
    "....bBSSSSBb....",
    "....bSSSSSSb....",
    ".....SkSSkS.....",
    ".....SSSSSS.....",
    ".....sSSSSs.....",
    "......ssss......",
    "....vccccccv....",
    "..vvcccCCcccvv..",
    ".vvvccccccccvvv.",
    ".vvvvccccccvvvv.",
    ".VVVVVVVVVVVVVV.",
    "................",
]


def gear():
    img, d = g16()
    pix = img.load()
    cx = cy = 7.5
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - cx, y - cy)
            a = math.atan2(y - cy, x - cx)
            tooth = math.cos(a * 8) > 0.45
            outer = 7.2 if tooth else 5.4
            if 2.4 < r <= outer:
                lit = (x - cx) + (y - cy) < -1
                dark = (x - cx) + (y - cy) > 2
                pix[x, y] = GRID["M"] if lit else GRID["n"] if dark else GRID["m"]
            elif r <= 2.4:
                pix[x, y] = px.CLEAR
    return img


# ---- skills ------------------------------------------------------------------------------

def sword():
    img, d = g16()
    d.line([(13, 2), (6, 9)], fill=GRID["M"])
    d.line([(14, 2), (7, 9)], fill=GRID["m"])
    d.line([(14, 3), (8, 9)], fill=GRID["n"])
    d.point((14, 1), fill=GRID["M"])
    d.line([(3, 8), (7, 12)], fill=GRID["y"])
    d.line([(4, 8), (8, 12)], fill=GRID["o"])
    d.line([(5, 11), (2, 14)], fill=GRID["b"])
    d.point((5, 10), fill=GRID["b"])
    d.point((1, 14), fill=GRID["y"])
    return img


FIST_ARM = [
    "................",
    "................",
    "..........sss...",
    ".........sSSSs..",
    ".........SSSSs..",
    ".........sSSs...",
    "..........SSs...",
    ".....sss..SSs...",
    "....sSSSs.SSs...",
    ".qq.SSSSSsSSs...",
    ".qqSSSSSSSSSs...",
    ".qqSSSSSSSSs....",
    ".qqsssssssss....",
    ".QQ.............",
    "................",
    "................",
]

SHIELD = [
    "................",
    "..mmmmmmmmmmmm..",
    "..mccccvvvvvvn..",
    "..mcCcccvvvvvn..",
    "..mccccvvvvvvn..",
    "..myyyyyyyyyyn..",
    "..mccccvvvvvvn..",
    "..mccccvvvvvvn..",
    "...mcccvvvvvn...",
    "...mcccvvvvvn...",
    "....mccvvvvn....",
    ".....mcvvvn.....",
    "......mvvn......",
    ".......mn.......",
    "................",
    "................",
]

def bow():
    img, d = g16()
    # Limb bulging to the top-left, string straight across, arrow nocked at the middle.
    d.line([(13, 2), (2, 13)], fill=GRID["m"])
    for x, y in px.bezier([(13, 1), (0, 0), (1, 14)], 40):
        d.point((round(x), round(y)), fill=GRID["B"])
    for x, y in px.bezier([(14, 2), (1, 1), (2, 14)], 40):
        d.point((round(x), round(y)), fill=GRID["b"])
    d.line([(12, 12), (4, 4)], fill=GRID["B"])
    d.point((3, 3), fill=GRID["M"])
    d.point((4, 3), fill=GRID["m"])
    d.point((3, 4), fill=GRID["m"])
    d.point((2, 2), fill=GRID["M"])
    for x, y in ((12, 13), (13, 12), (13, 13), (14, 13), (13, 14)):
        d.point((x, y), fill=GRID["R"])
    return img


HEART = [
    "................",
    "................",
    "...qqq....qqq...",
    "..qRRRq..qRRRq..",
    ".qRwRRRqqRRRRRq.",
    ".qRRRRRRRRRRRRq.",
    ".qRRRRRRRRRRRqQ.",
    ".qRRRRRRRRRRRqQ.",
    "..qRRRRRRRRRqQ..",
    "...qRRRRRRRqQ...",
    "....qRRRRRqQ....",
    ".....qRRRqQ.....",
    "......qRqQ......",
    ".......qQ.......",
    "................",
    "................",
]

HAT = [
    "................",
    "...........pP...",
    "..........pPp...",
    ".........pPPu...",
    "........pPPpu...",
    ".......pPPPpu...",
    ".......pPzPpu...",
    "......pPPPPpu...",
    "......pPPPPPpu..",
    ".....pPPzPPPpu..",
    ".....yyyyyyyyy..",
    "...pppppppppppu.",
    "..pPPPPPPPPPPPpu",
    "...uuuuuuuuuuuu.",
    "................",
    "................",
]


def star():
    img, d = g16()
    pix = img.load()
    cx = cy = 7.5
    for y in range(16):
        for x in range(16):
            dx, dy = abs(x - cx), abs(y - cy)
            # Four long rays and four short ones make the prayer star.
            long_ray = min(dx, dy) < 1.0 and max(dx, dy) < 7.2
            short_ray = abs(dx - dy) < 1.0 and dx + dy < 7.5
            core = dx * dx + dy * dy < 8
            if core:
                pix[x, y] = GRID["w"] if dx * dx + dy * dy < 2.5 else GRID["Y"]
            elif long_ray:
                pix[x, y] = GRID["Y"] if max(dx, dy) < 5 else GRID["y"]
            elif short_ray:
                pix[x, y] = GRID["y"]
    return img


# ---- interface marks ---------------------------------------------------------------------

TOKEN = [
    "................",
    ".....oooooo.....",
    "....oyyyyyyo....",
    "...oyYYyyyyyo...",
    "..oyYyAAAAAyOo..",
    "..oyYyyyAyyyOo..",
    "..oyyyyyAyyyOo..",
    "..oyyyyyAyyyOo..",
    "..oyyyyyAyyyOo..",
    "..oyyyyyAyyyOo..",
    "..oyyyyyyyyyOo..",
    "...oyyyyyyyOo...",
    "....oOOOOOOo....",
    ".....oooooo.....",
    "................",
    "................",
]

COINS = [
    "................",
    "................",
    "........oyyyyo..",
    ".......oYyyyyOo.",
    ".......oyyyyyOo.",
    ".......doOOOOd..",
    "..oyyyyooyyyyo..",
    ".oYyyyyOdOOOOd..",
    ".oyyyyyOoyyyyo..",
    "..dOOOOdOOOOOd..",
    "..oyyyyooyyyyo..",
    ".oYyyyyOdOOOOd..",
    ".oyyyyyOoyyyyyo.",
    "..dOOOOdOyyyyOo.",
    "........dOOOOd..",
    "................",
]

FLAME = [
    "........................",
    "...........a............",
    "..........aA............",
    "..........aAa...........",
    ".........aAAa...........",
    ".........aAAAa....a.....",
    "........aAAzAa...aa.....",
    "....a...aAAzAAa..aAa....",
    "....aa..aAzzzAa.aAAa....",
    "....aAa.aAzzzAAaaAAa....",
    "...aAAa.aAzzYzAAaAza....",
    "...aAAAaAAzYYzAAAAza....",
    "...aAzAAAzzYYzzAAzza....",
    "..aAAzzAzzYYYYzzAzzAa...",
    "..aAzzzzzYYwwYYzzzzAa...",
    "..aAzzzzYYwwwwYYzzzAa...",
    "..aAAzzYYwwwwwwYYzzAa...",
    "..aAAzzYwwwwwwwwYzAAa...",
    "...aAAzYYwwwwwwYYzAa....",
    "...qaAAzYYYYYYYYzAaq....",
    "....qaAAzzzzzzzzAAaq....",
    ".....qqaAAAAAAAAaqq.....",
    ".......qqqqqqqqqq.......",
    "........................",
]

DISCORD_MARK = [
    "................",
    "................",
    "....ww....ww....",
    "...wwwwwwwwww...",
    "..wwwwwwwwwwww..",
    "..wwwwwwwwwwww..",
    ".wwwwwwwwwwwwww.",
    ".www..wwww..www.",
    ".www..wwww..www.",
    ".wwwwwwwwwwwwww.",
    ".wwwwwwwwwwwwww.",
    "..wwww....wwww..",
    "...ww......ww...",
    "................",
    "................",
    "................",
]

PADLOCK = [
    "................",
    "................",
    ".....nnnnnn.....",
    "....nm....mn....",
    "....n......n....",
    "....n......n....",
    "...yyyyyyyyyy...",
    "...yYyyyyyyyo...",
    "...yyyyddyyyo...",
    "...yyyyddyyyo...",
    "...yyyyydyyyo...",
    "...yyyyyyyyyo...",
    "...oooooooooo...",
    "................",
    "................",
    "................",
]


def build(out):
    nav = {
        "icon_676": px.sprite(HOME),
        "icon_5201": px.sprite(POUCH),
        "icon_4805": px.sprite(TROPHY),
        "tab_776": px.sprite(SCROLL),
        "icon_5259": px.sprite(SCALES),
        "tab_780": px.sprite(NEWS),
        "tab_785": gear(),
        "tab_775": px.sprite(STATS),
        "tab_778": px.sprite(BUST),
    }
    for name, img in nav.items():
        out(f"icons/{name}.png", finish(img))

    skills = [sword(), px.sprite(FIST_ARM), px.sprite(SHIELD), bow(), star(),
              px.sprite(HAT), px.sprite(HEART)]
    for i, img in enumerate(skills):
        out(f"skills/skill_{197 + i}.png", finish(img))

    # The token sits beside 16 px text, so it ships at its natural size as well.
    out("tokens/token.png", px.drop_shadow(px.outline(px.sprite(TOKEN))))
    out("tokens/token-2x.png", finish(px.sprite(TOKEN)))
    out("ui/coins.png", finish(px.sprite(COINS)))
    out("ui/streak.png", finish(px.sprite(FLAME)))
    out("ui/discord.png", px.scale(px.sprite(DISCORD_MARK), 2))
    out("ui/padlock.png", px.drop_shadow(px.outline(px.sprite(PADLOCK))))
