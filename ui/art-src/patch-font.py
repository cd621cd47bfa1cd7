"""Redraws the digit 5 of the display font. The font's own 5 has a rounded top with a deep
hook and reads as an S at 16 px ("12,500" looked like "12,S00"), which matters on a page full
of prices. Our 5 is the flat-topped pixel 5, built on the font's own pixel grid and stroke
widths for each weight. Everything else in the font is left as it is.

Usage: python3 patch-font.py FILE.woff2 WEIGHT   (rewrites the file in place)"""

import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Rectangles (x0, y0, x1, y1) in font units, read off the font's S and E of the same weight:
# top bar, left stem, middle bar, right bowl, bottom-left serif, bottom bar.
FIVE = {
    400: [(60, 540, 525, 631), (60, 359, 161, 540), (60, 260, 433, 359),
          (423, 78, 525, 260), (60, 78, 161, 179), (151, -12, 433, 88)],
    700: [(61, 501, 542, 638), (61, 381, 188, 501), (61, 246, 453, 381),
          (414, 74, 542, 246), (61, 74, 188, 211), (149, -11, 453, 125)],
}


def main(path, weight):
    font = TTFont(path, recalcTimestamp=False)
    glyf = font["glyf"]
    name = font.getBestCmap()[ord("5")]
    pen = TTGlyphPen(font.getGlyphSet())
    for x0, y0, x1, y1 in FIVE[weight]:
        # Clockwise, as TrueType outer contours are; the pieces overlap and fill by nonzero.
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    glyph = pen.glyph()
    glyph.flags[0] |= 0x40  # OVERLAP_SIMPLE: tells rasterisers the contours overlap
    glyph.recalcBounds(glyf)
    glyf[name] = glyph
    font.flavor = "woff2"
    font.save(path, reorderTables=False)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
