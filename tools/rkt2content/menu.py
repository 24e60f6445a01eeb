"""The main menu's pictures (data/Menu): title banner, bats, soft court, the
eight frame pieces, the focus ball and the messages of the day.

Sizes follow from where the menu draws them on its 640 x 480 page:
banner at (25, 15), bats at (455, 140), court at (38, 109) up to the bats,
frame corners and straight pieces meeting edge to edge."""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from . import art
from .art import S
from .common import DATA, font, rng, write_text

MENU = os.path.join(DATA, "Menu")

# Frame pieces: file, position, size. Together they cover the page's border
# exactly: top band 12 px, sides 13 px, bottom band 24 px.
FRAME = [
    ("frame_UpperLeft.bmp", (0, 0), (64, 63)),
    ("frame_Top.jpg", (64, 0), (511, 12)),
    ("frame_UpperRight.bmp", (575, 0), (65, 65)),
    ("frame_Right.jpg", (627, 65), (13, 336)),
    ("frame_LowerRight.bmp", (568, 401), (72, 79)),
    ("frame_Bottom.jpg", (62, 456), (506, 24)),
    ("frame_LowerLeft.bmp", (0, 406), (62, 74)),
    ("frame_Left.jpg", (0, 63), (13, 343)),
]
BAND_TOP, BAND_SIDE, BAND_BOTTOM = 12, 13, 24

GREEN_DARK = (22, 74, 46)
GREEN = (38, 112, 66)
GOLD = (226, 188, 74)

PICTURES = {
    "menu_hdr2.jpg": ((25, 15), (590, 72)),
    "menu_bats.jpg": ((455, 140), (160, 250)),
    "menu_Court.jpg": ((38, 109), (400, 320)),
}

MOTD = [
    "Spin wins: move your bat up or down as you hit.",
    "Drive the bat forward into the ball for a smash!",
    "Aim with the edges of your bat for sharp angles.",
    "Leave the menu alone for a while - something may happen.",
    "Granny Bot says: practice makes perfect, dear.",
    "Virtual Quasar has never lost a match. Yet.",
    "Try the Crazy setup: spin turns the ball in mid-air.",
    "Beginners: the Beach court brings long bats and a big ball.",
    "Long rallies bring the crowd to its feet.",
    "Press Pause in a match when the kettle boils.",
    "A serve takes the speed of your bat - serve on the move.",
    "Change keys and screen mode in RKT2_Tweak.",
    "Clay is slow and loves topspin. Neon loves chaos.",
]


def frame_page():
    """The whole frame drawn on one page; pieces are cut from it."""
    w, h = 640, 480
    img = art.canvas(w, h)
    d = ImageDraw.Draw(img)
    # Band: dark green with a lighter inner bevel and a gold pin line.
    outer = S(0, 0, w, h)
    d.rounded_rectangle(outer, radius=18 * art.SS, fill=GREEN_DARK)
    inner = S(BAND_SIDE, BAND_TOP, w - BAND_SIDE, h - BAND_BOTTOM)
    d.rounded_rectangle([inner[0] - 3 * art.SS, inner[1] - 3 * art.SS, inner[2] + 3 * art.SS, inner[3] + 3 * art.SS],
                        radius=14 * art.SS, fill=GREEN)
    d.rounded_rectangle([inner[0] - 1 * art.SS, inner[1] - 1 * art.SS, inner[2] + 1 * art.SS, inner[3] + 1 * art.SS],
                        radius=12 * art.SS, fill=GOLD)
    d.rounded_rectangle(inner, radius=11 * art.SS, fill=(255, 255, 255))
    # Stitching along the bands.
    for x in range(30, w - 30, 14):
        d.line(S(x, 4, x + 7, 4), fill=(70, 130, 90), width=art.SS)
        d.line(S(x, h - 8, x + 7, h - 8), fill=(70, 130, 90), width=art.SS)
    for y in range(30, h - 30, 14):
        d.line(S(4, y, 4, y + 7), fill=(70, 130, 90), width=art.SS)
        d.line(S(w - 5, y, w - 5, y + 7), fill=(70, 130, 90), width=art.SS)
    # Corner ornaments: a ball at each corner of the band.
    for cx, cy, r in ((20, 18, 11), (w - 20, 18, 11), (w - 24, h - 22, 14), (22, h - 22, 14)):
        d.ellipse(S(cx - r - 3, cy - r - 3, cx + r + 3, cy + r + 3), fill=GREEN_DARK)
        art.tennis_ball(d, cx * art.SS, cy * art.SS, r * art.SS)
    # Footer: the game's name, small, in the thick bottom band.
    f = font("DejaVuSans-Bold.ttf", 11 * art.SS)
    d.text(((w // 2) * art.SS, (h - 12) * art.SS), "R K T 2", font=f, fill=GOLD, anchor="mm")
    page = art.done(img)
    # Whatever is not band must be exactly white (the corners' transparent colour).
    arr = np.asarray(page).copy()
    near_white = (arr.min(axis=2) > 242)
    arr[near_white] = 255
    return Image.fromarray(arr, "RGB")


def banner():
    w, h = PICTURES["menu_hdr2.jpg"][1]
    img = art.canvas(w, h)
    d = ImageDraw.Draw(img)
    # A swoosh of the ball's flight behind the letters.
    for i in range(24):
        t = i / 23
        x0 = (205 + t * 243) * art.SS
        y0 = (16 + 10 * t - 10 * np.sin(np.pi * t)) * art.SS
        rr = (1 + 3 * t) * art.SS
        c = int(235 - 60 * t)
        d.ellipse([x0 - rr, y0 - rr, x0 + rr, y0 + rr], fill=(c, 240, c - 10))
    big = font("DejaVuSans-Bold.ttf", 54 * art.SS)
    art.logo_text(d, (36 * art.SS, 6 * art.SS), "RKT", big, GREEN_DARK, (190, 210, 196), 3 * art.SS)
    art.logo_text(d, (168 * art.SS, 6 * art.SS), "2", big, (196, 60, 40), (230, 200, 190), 3 * art.SS)
    # The ball ends the swoosh above the tagline, clear of its letters.
    art.tennis_ball(d, 472 * art.SS, 21 * art.SS, 18 * art.SS)
    small = font("DejaVuSans-Bold.ttf", 14 * art.SS)
    d.text((232 * art.SS, 20 * art.SS), "BAT  \u00b7  BALL  \u00b7  SPIN", font=small, fill=(60, 110, 80))
    it = font("DejaVuSerif-Italic.ttf", 13 * art.SS)
    d.text((232 * art.SS, 42 * art.SS), "tennis for two, at one keyboard or across the net", font=it, fill=(120, 130, 120))
    img = art.done(img)
    return img


def bats():
    w, h = PICTURES["menu_bats.jpg"][1]
    img = art.canvas(w, h)
    mask = Image.new("L", img.size, 0)
    layer = Image.new("RGB", img.size, (255, 255, 255))

    def bat(cx, cy, angle, body, edge):
        bw, bh = 34 * art.SS, 150 * art.SS
        b = Image.new("RGBA", (bw + 8 * art.SS, bh + 70 * art.SS), (0, 0, 0, 0))
        bd = ImageDraw.Draw(b)
        bd.rounded_rectangle([4 * art.SS, 4 * art.SS, bw + 4 * art.SS, bh], radius=8 * art.SS, fill=body,
                             outline=edge, width=3 * art.SS)
        # A shine along the face.
        bd.rounded_rectangle([9 * art.SS, 10 * art.SS, 15 * art.SS, bh - 12 * art.SS], radius=3 * art.SS,
                             fill=tuple(min(255, c + 45) for c in body))
        # Grip with tape.
        gx0, gx1 = bw // 2 - 6 * art.SS, bw // 2 + 14 * art.SS
        bd.rectangle([gx0, bh, gx1, bh + 62 * art.SS], fill=(60, 40, 30))
        for k in range(0, 62, 8):
            bd.line([gx0, bh + k * art.SS, gx1, bh + (k + 5) * art.SS], fill=(120, 90, 70), width=2 * art.SS)
        b = b.rotate(angle, resample=Image.BICUBIC, expand=True)
        pos = (int(cx - b.size[0] / 2), int(cy - b.size[1] / 2))
        layer.paste(b, pos, b)
        mask.paste(b.split()[3], pos, b.split()[3])

    bat(62 * art.SS, 128 * art.SS, 18, (232, 236, 240), (40, 50, 60))
    bat(100 * art.SS, 122 * art.SS, -18, (210, 60, 46), (90, 20, 16))
    img = art.shadow(img, mask, (5 * art.SS, 7 * art.SS), 6 * art.SS, 0.3)
    img.paste(layer, (0, 0), mask)
    d = ImageDraw.Draw(img)
    art.tennis_ball(d, 80 * art.SS, 222 * art.SS, 15 * art.SS)
    return art.done(img)


def soft_court():
    w, h = PICTURES["menu_Court.jpg"][1]
    img = art.vgradient(w * art.SS, h * art.SS, (226, 240, 226), (238, 246, 236))
    d = ImageDraw.Draw(img)
    # A court seen at a slant, drawn in pale lines: the menu's items sit on it.
    def P(x, y):
        # Court coordinates 0..1 across, 0..1 down -> a gentle perspective.
        top_w, bot_w = 0.62, 0.98
        yy = 0.12 + 0.8 * y
        ww = top_w + (bot_w - top_w) * y
        xx = 0.5 + (x - 0.5) * ww
        return (xx * w * art.SS, yy * h * art.SS)

    line = (176, 206, 178)
    lw = 3 * art.SS
    d.polygon([P(0, 0), P(1, 0), P(1, 1), P(0, 1)], fill=(214, 234, 212))
    for (x0, y0), (x1, y1) in [((0, 0), (1, 0)), ((1, 0), (1, 1)), ((1, 1), (0, 1)), ((0, 1), (0, 0)),
                               ((0.12, 0), (0.12, 1)), ((0.88, 0), (0.88, 1)), ((0.12, 0.27), (0.88, 0.27)),
                               ((0.12, 0.73), (0.88, 0.73)), ((0.5, 0.27), (0.5, 0.73))]:
        d.line([P(x0, y0), P(x1, y1)], fill=line, width=lw)
    # The net across the middle.
    d.line([P(-0.04, 0.5), P(1.04, 0.5)], fill=(160, 180, 166), width=5 * art.SS)
    d.line([P(-0.04, 0.5 - 0.012), P(1.04, 0.5 - 0.012)], fill=(250, 252, 250), width=2 * art.SS)
    img = art.done(img)
    img = img.filter(ImageFilter.GaussianBlur(0.6))
    return art.radial_fade_to_white(img, 0.55, 0.98)


def menu_ball():
    """32 x 32, magenta background; hard edge so no pink halo shows."""
    n = 32 * 8
    img = Image.new("RGB", (n, n), (255, 0, 255))
    d = ImageDraw.Draw(img)
    art.tennis_ball(d, n // 2, n // 2, int(n * 0.44))
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).ellipse([n // 2 - n * 0.44, n // 2 - n * 0.44, n // 2 + n * 0.44, n // 2 + n * 0.44], fill=255)
    arr = np.asarray(img, float)
    m = np.asarray(mask, float) / 255
    # Average only ball pixels into each output pixel, then key by coverage.
    col = (arr * m[..., None]).reshape(32, 8, 32, 8, 3).sum(axis=(1, 3))
    cov = m.reshape(32, 8, 32, 8).sum(axis=(1, 3))
    out = np.zeros((32, 32, 3), np.uint8)
    out[...] = (255, 0, 255)
    inside = cov > 32
    out[inside] = (col[inside] / cov[inside][:, None]).astype(np.uint8)
    return Image.fromarray(out, "RGB")


def make_menu():
    os.makedirs(MENU, exist_ok=True)
    page = frame_page()
    for name, (x, y), (w, h) in FRAME:
        piece = page.crop((x, y, x + w, y + h))
        path = os.path.join(MENU, name)
        if name.endswith(".bmp"):
            art.save_bmp(piece, path)
        else:
            art.save_jpg(piece, path, 90)
    art.save_jpg(banner(), os.path.join(MENU, "menu_hdr2.jpg"))
    art.save_jpg(bats(), os.path.join(MENU, "menu_bats.jpg"))
    art.save_jpg(soft_court(), os.path.join(MENU, "menu_Court.jpg"))
    art.save_bmp(menu_ball(), os.path.join(MENU, "menu_ball.bmp"))
    write_text(os.path.join(MENU, "menu_motd.txt"), "\n".join(MOTD) + "\n")


def preview(out):
    """The menu page as the menu composes it, with its items drawn over it."""
    page = Image.new("RGB", (640, 480), (255, 255, 255))
    order = [("menu_hdr2.jpg", (25, 15))]
    order += [("menu_bats.jpg", (455, 140))]
    order += [(n, p) for n, p, _ in FRAME]
    order += [("menu_Court.jpg", (38, 109))]
    for name, pos in order:
        pic = Image.open(os.path.join(MENU, name)).convert("RGB")
        if name in ("frame_UpperLeft.bmp", "frame_UpperRight.bmp", "frame_LowerRight.bmp"):
            m = Image.fromarray(((np.asarray(pic) != 255).any(axis=2) * 255).astype(np.uint8), "L")
            page.paste(pic, pos, m)
        else:
            page.paste(pic, pos)
    d = ImageDraw.Draw(page)
    f = font("LiberationSans-Bold.ttf", 19)
    f2 = font("LiberationSans-Bold.ttf", 16)
    d.text((50, 90), MOTD[0], font=font("LiberationSans-Bold.ttf", 13), fill=(0, 0x66, 0))
    items = [("SinglePlayer", 120, "Granny Bot  (Beginner)"), ("MultiPlayer", 175, "Two Players on this machine"),
             ("Court Theme", 225, "Classic"), ("Options", 285, None), ("Credits", 335, None), ("Exit", 390, None)]
    for cap, y, choice in items:
        d.text((100, y), cap, font=f, fill=(0, 0, 0) if cap != "SinglePlayer" else (0, 0x88, 0))
        if choice:
            d.text((100, y + 25), choice, font=f2, fill=(40, 40, 40))
    ball = Image.open(os.path.join(MENU, "menu_ball.bmp")).convert("RGB")
    m = Image.fromarray(((np.asarray(ball) != (255, 0, 255)).any(axis=2) * 255).astype(np.uint8), "L")
    page.paste(ball, (62, 118), m)
    page.save(os.path.join(out, "menu.png"))
