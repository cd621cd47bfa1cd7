"""Small card badges for the "Ways to pay" row: a 44x28 card per payment method, lettered
with our own pixel capitals in the method's usual colours (plain lettering, no logos)."""

from PIL import Image, ImageChops, ImageDraw

import glyphs
import px
from px import hexc

W, H = 44, 28


def card(bg, rim=None):
    img = Image.new("RGBA", (W, H), px.CLEAR)
    d = ImageDraw.Draw(img)
    d.rectangle([1, 0, W - 2, H - 1], fill=rim or px.BLACK)
    d.rectangle([0, 1, W - 1, H - 2], fill=rim or px.BLACK)
    d.rectangle([1, 1, W - 2, H - 2], fill=bg)
    return img, d


def centred(img, text, colour, font=glyphs.BIG, y=None, dx=0):
    mask = glyphs.text_mask(text, font)
    x = (W - mask.width) // 2 + dx
    y = (H - mask.height) // 2 if y is None else y
    img.paste(Image.new("RGBA", mask.size, colour), (x, y), mask)
    return x, y, mask.size


def build(out):
    white, navy = hexc("ffffff"), hexc("1a1f71")

    img, d = card(hexc("cc0066"))
    centred(img, "iDEAL", white, y=5)
    centred(img, "WERO", hexc("ffd0e6"), glyphs.SMALL, y=16)
    out("ui/pay/ideal.png", img)

    img, d = card(navy)
    centred(img, "VISA", white, y=8)
    d.rectangle([3, 20, W - 4, 22], fill=hexc("f7b600"))
    out("ui/pay/visa.png", img)

    img, d = card(hexc("1e1e1e"))
    d.ellipse([9, 5, 25, 21], fill=hexc("eb001b"))
    d.ellipse([19, 5, 35, 21], fill=hexc("f79e1b"))
    left = Image.new("L", (W, H), 0)
    ImageDraw.Draw(left).ellipse([9, 5, 25, 21], fill=255)
    right = Image.new("L", (W, H), 0)
    ImageDraw.Draw(right).ellipse([19, 5, 35, 21], fill=255)
    img.paste(Image.new("RGBA", (W, H), hexc("ff5f00")), (0, 0), ImageChops.multiply(left, right))
    out("ui/pay/mastercard.png", img)

    img, d = card(px.BLACK, hexc("5a5a5a"))
    centred(img, "APPLE", hexc("b0b0b0"), glyphs.SMALL, y=5)
    centred(img, "PAY", white, y=13)
    out("ui/pay/applepay.png", img)

    img, d = card(white, hexc("5f6368"))
    x, y, _ = centred(img, "G PAY", hexc("5f6368"), y=10)
    glyphs.draw_text(img, (x, y), "G", hexc("4285f4"))
    out("ui/pay/googlepay.png", img)

    img, d = card(white, hexc("1e3764"))
    d.rectangle([3, 4, 20, 8], fill=hexc("1e3764"))
    d.rectangle([23, 4, W - 4, 8], fill=hexc("ffd800"))
    centred(img, "BANCONTACT", hexc("1e3764"), glyphs.SMALL, y=15)
    out("ui/pay/bancontact.png", img)

    img, d = card(hexc("2e77bc"))
    centred(img, "AMEX", white)
    out("ui/pay/amex.png", img)

    img, d = card(white, hexc("71706f"))
    centred(img, "EPS", hexc("c8036f"), y=6)
    centred(img, "PAY", hexc("71706f"), glyphs.SMALL, y=17)
    out("ui/pay/eps.png", img)

    img, d = card(px.BLACK, hexc("4a4a4a"))
    x, y, (w, h) = centred(img, "BLIK", white, dx=-2)
    d.ellipse([x + w + 2, y + 1, x + w + 5, y + 4], fill=hexc("e83e49"))
    out("ui/pay/blik.png", img)

    img, d = card(hexc("00d66f"), hexc("0a7a44"))
    centred(img, "LINK", hexc("011e0f"))
    out("ui/pay/link.png", img)
