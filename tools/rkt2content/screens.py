"""Pictures of the credits, making-of and champion screens (data/Menu).

Portraits are stylised flat illustrations of two invented makers ("qr" and
"rook") and of the champion, Virtual Quasar - a menacing digital copy of
the first maker. Sizes fit the places the screens give them."""

import os
from dataclasses import dataclass

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from . import art
from .art import S
from .common import DATA, font, rng

MENU = os.path.join(DATA, "Menu")

SIZES = {
    "Menu_hdr.jpg": (640, 100),   # at (0, 18), under the screen's title
    "mallet4.jpg": (96, 34),      # at (345, 253), beside "- A Game By"
    "spy1.jpg": (240, 200),       # at (50, 168)
    "spy2.jpg": (270, 220),       # at (310, 160)
    "qr2.jpg": (200, 250),        # at (40, 150), text from x = 260
    "qr3.jpg": (200, 250),
    "rook4.jpg": (240, 250),      # at (350, 150), text on the left
    "rook5.jpg": (240, 250),
    "lille-rook.jpg": (130, 150), # at (60, 290)
    "lille-qr.jpg": (120, 150),   # at (500, 270)
    "vqr.jpg": (200, 270),        # at (220, 135), text below at y = 420
}


@dataclass
class Look:
    skin: tuple
    hair: tuple
    hair_style: str      # "short", "curly", "long", "cap"
    shirt: tuple
    glasses: bool = False
    beard: bool = False
    headphones: bool = False
    back: tuple = (220, 236, 222)
    smile: float = 0.6   # -1 frown .. 1 big smile
    prop: str = ""       # "bat", "keys", ""


QR = Look(skin=(238, 200, 170), hair=(60, 44, 34), hair_style="short", shirt=(40, 96, 170), glasses=True,
          back=(214, 232, 246), prop="bat")
ROOK = Look(skin=(214, 170, 132), hair=(120, 62, 30), hair_style="curly", shirt=(196, 72, 50), beard=True,
            headphones=True, back=(246, 228, 210), prop="")


def portrait(w, h, look, pose=0, seed="p"):
    """Head and shoulders on a rounded card. pose shifts and tilts a little."""
    r = rng("portrait-" + seed)
    img = art.vgradient(w * art.SS, h * art.SS, tuple(min(255, c + 20) for c in look.back), look.back)
    d = ImageDraw.Draw(img)
    # Court lines in the background, faint.
    lc = tuple(max(0, c - 22) for c in look.back)
    for k in range(3):
        y = (0.25 + 0.2 * k) * h
        d.line(S(0, y, w, y + 0.1 * h * (k - 1)), fill=lc, width=2 * art.SS)
    d.line(S(0.7 * w, 0, 0.62 * w, h), fill=lc, width=2 * art.SS)
    cx = w * (0.5 + 0.04 * (pose - 0.5))
    hy = h * 0.38
    hr = min(w, h) * 0.23
    # Shoulders and shirt.
    d.rounded_rectangle(S(cx - hr * 1.9, hy + hr * 1.25, cx + hr * 1.9, h + 20), radius=int(hr * 0.8) * art.SS, fill=look.shirt)
    collar = tuple(min(255, c + 40) for c in look.shirt)
    d.polygon(S(cx - hr * 0.45, hy + hr * 1.22, cx, hy + hr * 1.75, cx + hr * 0.45, hy + hr * 1.22), fill=collar)
    d.rectangle(S(cx - hr * 0.32, hy + hr * 0.7, cx + hr * 0.32, hy + hr * 1.3), fill=look.skin)
    d.polygon(S(cx - hr * 0.32, hy + hr * 1.25, cx, hy + hr * 1.55, cx + hr * 0.32, hy + hr * 1.25), fill=look.skin)
    # Hair behind the head.
    if look.hair_style == "curly":
        for k in range(16):
            a = np.pi * (1.05 + k / 15 * 0.9)
            px, py = cx + np.cos(a) * hr * 0.98, hy + np.sin(a) * hr * 1.02
            rr = hr * 0.32
            d.ellipse(S(px - rr, py - rr, px + rr, py + rr), fill=look.hair)
    # Ears and head.
    for side in (-1, 1):
        ex = cx + side * hr * 0.93
        d.ellipse(S(ex - hr * 0.16, hy - hr * 0.1, ex + hr * 0.16, hy + hr * 0.28), fill=look.skin)
    d.ellipse(S(cx - hr * 0.92, hy - hr * 1.05, cx + hr * 0.92, hy + hr * 1.0), fill=look.skin)
    shade = tuple(max(0, c - 25) for c in look.skin)
    # Hair on top.
    if look.hair_style == "short":
        d.chord(S(cx - hr * 0.98, hy - hr * 1.14, cx + hr * 0.98, hy + hr * 0.5), 180, 360, fill=look.hair)
        d.polygon(S(cx - hr * 0.95, hy - hr * 0.3, cx - hr * 0.4, hy - hr * 0.72, cx + hr * 0.2, hy - hr * 0.55,
                    cx + hr * 0.95, hy - hr * 0.32, cx + hr * 0.95, hy - hr * 0.5, cx - hr * 0.95, hy - hr * 0.5), fill=look.hair)
    elif look.hair_style == "curly":
        for k in range(9):
            px = cx - hr * 0.75 + k * hr * 0.19
            py = hy - hr * (0.92 - 0.1 * np.sin(k))
            rr = hr * 0.25
            d.ellipse(S(px - rr, py - rr, px + rr, py + rr), fill=look.hair)
    # Eyes, brows, nose, mouth.
    ey = hy - hr * 0.08
    for side in (-1, 1):
        ex = cx + side * hr * 0.36
        d.ellipse(S(ex - hr * 0.15, ey - hr * 0.1, ex + hr * 0.15, ey + hr * 0.1), fill=(255, 255, 255))
        px = ex + hr * 0.03 * (1 if pose else -1)
        d.ellipse(S(px - hr * 0.07, ey - hr * 0.07, px + hr * 0.07, ey + hr * 0.07), fill=(40, 30, 30))
        d.line(S(ex - hr * 0.18, ey - hr * 0.24 - side * hr * 0.02 * pose, ex + hr * 0.18, ey - hr * 0.24 + side * hr * 0.02 * pose),
               fill=tuple(max(0, c - 20) for c in look.hair), width=int(hr * 0.07) * art.SS)
    if look.glasses:
        for side in (-1, 1):
            ex = cx + side * hr * 0.36
            d.rounded_rectangle(S(ex - hr * 0.24, ey - hr * 0.17, ex + hr * 0.24, ey + hr * 0.17), radius=int(hr * 0.08) * art.SS,
                                outline=(30, 30, 40), width=int(hr * 0.05) * art.SS)
        d.line(S(cx - hr * 0.12, ey - hr * 0.05, cx + hr * 0.12, ey - hr * 0.05), fill=(30, 30, 40), width=int(hr * 0.05) * art.SS)
    d.line(S(cx, ey + hr * 0.05, cx - hr * 0.08, ey + hr * 0.35, cx + hr * 0.04, ey + hr * 0.38), fill=shade, width=int(hr * 0.05) * art.SS)
    if look.beard:
        d.chord(S(cx - hr * 0.9, hy - hr * 0.4, cx + hr * 0.9, hy + hr * 1.08), 10, 170, fill=look.hair)
        d.ellipse(S(cx - hr * 0.35, ey + hr * 0.42, cx + hr * 0.35, ey + hr * 0.62), fill=look.hair)
    my = ey + hr * 0.58
    mw = hr * 0.32
    if look.smile >= 0:
        d.arc(S(cx - mw, my - hr * 0.22 * look.smile, cx + mw, my + hr * 0.22 * look.smile + 1), 10, 170,
              fill=(150, 60, 60) if not look.beard else (240, 220, 210), width=int(hr * 0.07) * art.SS)
    # Props.
    if look.headphones:
        band = (40, 40, 48)
        d.arc(S(cx - hr * 1.08, hy - hr * 1.2, cx + hr * 1.08, hy + hr * 0.9), 190, 350, fill=band, width=int(hr * 0.14) * art.SS)
        for side in (-1, 1):
            ex = cx + side * hr * 1.0
            d.rounded_rectangle(S(ex - hr * 0.18, hy - hr * 0.25, ex + hr * 0.18, hy + hr * 0.35), radius=int(hr * 0.1) * art.SS, fill=band)
    if look.prop == "bat":
        bx = cx + hr * 1.45
        d.rounded_rectangle(S(bx - hr * 0.18, hy - hr * 0.6, bx + hr * 0.18, hy + hr * 1.1), radius=int(hr * 0.06) * art.SS,
                            fill=(235, 240, 245), outline=(40, 50, 60), width=int(hr * 0.05) * art.SS)
        d.rectangle(S(bx - hr * 0.07, hy + hr * 1.1, bx + hr * 0.07, hy + hr * 1.7), fill=(70, 50, 40))
        d.ellipse(S(bx - hr * 0.2, hy + hr * 1.3, bx + hr * 0.2, hy + hr * 1.75), fill=look.skin)
    img = art.done(img)
    # A white rounded border so the card sits on the white page.
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).rounded_rectangle([1, 1, w - 2, h - 2], radius=14, fill=255)
    white = Image.new("RGB", (w, h), (255, 255, 255))
    white.paste(img, (0, 0), m.filter(ImageFilter.GaussianBlur(0.7)))
    return white


def vqr(w, h):
    """Virtual Quasar: the first maker rebuilt from light - wireframe face,
    red eyes, a cold smirk, on a dark grid. Menacing, not gory."""
    SS = art.SS
    img = art.vgradient(w * SS, h * SS, (10, 6, 22), (30, 6, 30))
    d = ImageDraw.Draw(img)
    for y in range(0, h, 12):
        d.line(S(0, y, w, y), fill=(40, 20, 60), width=SS)
    for x in range(-h, w, 16):
        d.line(S(x, h, x + h * 0.5, h * 0.45), fill=(50, 18, 70), width=SS)
    cx, hy, hr = w * 0.5, h * 0.38, w * 0.3
    cyan = (80, 230, 255)
    glow = Image.new("L", img.size, 0)
    g = ImageDraw.Draw(glow)
    # Wireframe head: ellipse, latitude and longitude curves.
    box = S(cx - hr, hy - hr * 1.15, cx + hr, hy + hr * 1.1)
    g.ellipse(box, outline=255, width=2 * SS)
    for k in range(1, 6):
        f = k / 6
        g.arc(S(cx - hr * f, hy - hr * 1.15, cx + hr * f, hy + hr * 1.1), 0, 360, fill=140, width=SS)
    for k in range(1, 7):
        yy = hy - hr * 1.15 + k * hr * 2.25 / 7
        half = hr * np.sqrt(max(0.0, 1 - ((yy - hy + hr * 0.025) / (hr * 1.125)) ** 2))
        g.line(S(cx - half, yy, cx + half, yy), fill=140, width=SS)
    # Glasses of the maker, now visor-like.
    ey = hy - hr * 0.05
    for side in (-1, 1):
        ex = cx + side * hr * 0.38
        g.rounded_rectangle(S(ex - hr * 0.27, ey - hr * 0.16, ex + hr * 0.27, ey + hr * 0.16), radius=6 * SS, outline=255, width=2 * SS)
    # Brows drawn down hard over the visor: this one is not here to rally.
    for side in (-1, 1):
        ex = cx + side * hr * 0.38
        g.line(S(ex - side * hr * 0.3, ey - hr * 0.36, ex + side * hr * 0.22, ey - hr * 0.2), fill=255, width=3 * SS)
    # Smirk.
    g.arc(S(cx - hr * 0.4, ey + hr * 0.4, cx + hr * 0.45, ey + hr * 0.75), 15, 120, fill=255, width=2 * SS)
    # Shoulders as a wire mesh.
    for k in range(6):
        off = k * hr * 0.16
        g.arc(S(cx - hr * 2.0 + off * 0.3, hy + hr * 1.3 + off, cx + hr * 2.0 - off * 0.3, hy + hr * 4 + off), 195, 345, fill=180, width=SS)
    blurred = np.asarray(glow.filter(ImageFilter.GaussianBlur(4 * SS)), float) / 255
    core = np.asarray(glow, float) / 255
    arr = np.asarray(img, float)
    arr += blurred[..., None] * np.array(cyan) * 1.2
    arr = arr * (1 - core[..., None]) + core[..., None] * np.array((200, 250, 255))
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")
    d = ImageDraw.Draw(img)
    # Red eyes burning behind the visor.
    eyes = Image.new("L", img.size, 0)
    e = ImageDraw.Draw(eyes)
    for side in (-1, 1):
        ex = cx + side * hr * 0.38
        e.polygon(S(ex - side * hr * 0.16, ey - hr * 0.1, ex + side * hr * 0.14, ey - hr * 0.01, ex - side * hr * 0.12, ey + hr * 0.06), fill=255)
    eb = np.asarray(eyes.filter(ImageFilter.GaussianBlur(5 * SS)), float) / 255
    ec = np.asarray(eyes, float) / 255
    arr = np.asarray(img, float)
    arr += eb[..., None] * np.array((255, 30, 20)) * 3.0
    arr = arr * (1 - ec[..., None]) + ec[..., None] * np.array((255, 90, 60))
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")
    d = ImageDraw.Draw(img)
    f = font("DejaVuSansMono-Bold.ttf", 13 * SS)
    d.text(((w / 2) * SS, (h - 16) * SS), "V Q R  //  v2.0", font=f, fill=(255, 70, 90), anchor="mm")
    img = art.done(img)
    arr = np.asarray(img, float)
    arr[1::3] *= 0.82  # scanlines
    return Image.fromarray(arr.astype(np.uint8), "RGB")


def header(w, h):
    """The band under the screens' titles: pale, with the game's name on the right."""
    SS = art.SS
    img = art.vgradient(w * SS, h * SS, (236, 246, 238), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for k in range(5):
        x = 380 + k * 55
        d.line(S(x, 0, x - 40, h), fill=(222, 236, 224), width=3 * SS)
    d.line(S(0, 8, w, 8), fill=(210, 230, 214), width=2 * SS)
    big = font("DejaVuSans-Bold.ttf", 44 * SS)
    art.logo_text(d, ((w - 40) * SS, 18 * SS), "RKT2", big, (38, 112, 66), (200, 222, 206), 3 * SS, anchor="ra")
    art.tennis_ball(d, (w - 210) * SS, 44 * SS, 14 * SS)
    small = font("DejaVuSans-Bold.ttf", 10 * SS)
    d.text(((w - 40) * SS, 74 * SS), "BAT  \u00b7  BALL  \u00b7  SPIN", font=small, fill=(110, 150, 120), anchor="ra")
    return art.done(img)


def mallet(w, h):
    """The makers' logo: a mallet striking a ball, and the game's name, on white."""
    SS = art.SS
    img = art.canvas(w, h)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(S(4, 6, 34, 20), radius=4 * SS, fill=(150, 90, 40), outline=(70, 40, 20), width=SS)
    d.line(S(19, 20, 26, 32), fill=(110, 70, 40), width=4 * SS)
    art.tennis_ball(d, 44 * SS, 17 * SS, 8 * SS)
    f = font("DejaVuSans-Bold.ttf", 12 * SS)
    d.text((55 * SS, 17 * SS), "RKT", font=f, fill=(38, 112, 66), anchor="lm")
    d.text((83 * SS, 17 * SS), "2", font=f, fill=(196, 60, 40), anchor="lm")
    return art.done(img)


def spy(w, h, binoculars, seed):
    """A cartoon spy in hat and trench coat, peeking over a hedge."""
    SS = art.SS
    img = art.canvas(w, h)
    d = ImageDraw.Draw(img)
    coat, hat, skin = (150, 128, 90), (50, 50, 58), (236, 196, 164)
    cx = w * 0.5
    d.rounded_rectangle(S(cx - 62, h * 0.5, cx + 62, h + 30), radius=30 * SS, fill=coat, outline=(100, 84, 58), width=2 * SS)
    d.polygon(S(cx - 20, h * 0.5, cx, h * 0.72, cx + 20, h * 0.5), fill=(120, 100, 70))
    d.ellipse(S(cx - 34, h * 0.22, cx + 34, h * 0.56), fill=skin)
    d.ellipse(S(cx - 70, h * 0.24, cx + 70, h * 0.33), fill=hat)
    d.chord(S(cx - 40, h * 0.05, cx + 40, h * 0.5), 180, 360, fill=hat)
    d.rectangle(S(cx - 40, h * 0.2, cx + 40, h * 0.26), fill=(150, 40, 40))
    if binoculars:
        for side in (-1, 1):
            d.ellipse(S(cx + side * 16 - 14, h * 0.33, cx + side * 16 + 14, h * 0.33 + 28), fill=(30, 30, 36))
            d.ellipse(S(cx + side * 16 - 8, h * 0.33 + 6, cx + side * 16 + 8, h * 0.33 + 22), fill=(90, 140, 200))
        d.ellipse(S(cx - 66, h * 0.55, cx - 36, h * 0.68), fill=skin)
        d.ellipse(S(cx + 36, h * 0.55, cx + 66, h * 0.68), fill=skin)
    else:
        d.rounded_rectangle(S(cx - 30, h * 0.34, cx + 30, h * 0.41), radius=5 * SS, fill=(20, 20, 26))
        d.line(S(cx - 10, h * 0.47, cx + 12, h * 0.46), fill=(150, 80, 70), width=2 * SS)
    # The hedge along the bottom.
    r = rng("hedge-" + seed)
    for k in range(40):
        x = r.uniform(0, w)
        y = h * r.uniform(0.72, 0.95)
        rr = r.uniform(14, 26)
        g = int(r.uniform(90, 140))
        d.ellipse(S(x - rr, y - rr, x + rr, y + rr), fill=(40, g, 50))
    d.rectangle(S(0, h * 0.9, w, h), fill=(40, 110, 50))
    return art.done(img)


def make_screens():
    os.makedirs(MENU, exist_ok=True)
    pics = {
        "Menu_hdr.jpg": header(*SIZES["Menu_hdr.jpg"]),
        "mallet4.jpg": mallet(*SIZES["mallet4.jpg"]),
        "spy1.jpg": spy(*SIZES["spy1.jpg"], False, "1"),
        "spy2.jpg": spy(*SIZES["spy2.jpg"], True, "2"),
        "qr2.jpg": portrait(*SIZES["qr2.jpg"], QR, 0, "qr2"),
        "qr3.jpg": portrait(*SIZES["qr3.jpg"], Look(**{**QR.__dict__, "back": (250, 238, 200), "smile": 0.9,
                                                         "shirt": (30, 120, 90), "prop": ""}), 1, "qr3"),
        "rook4.jpg": portrait(*SIZES["rook4.jpg"], ROOK, 1, "rook4"),
        "rook5.jpg": portrait(*SIZES["rook5.jpg"], Look(**{**ROOK.__dict__, "back": (214, 226, 246),
                                                           "shirt": (70, 70, 80), "smile": 0.9}), 0, "rook5"),
        "lille-rook.jpg": portrait(*SIZES["lille-rook.jpg"], ROOK, 0, "lille-rook"),
        "lille-qr.jpg": portrait(*SIZES["lille-qr.jpg"], QR, 1, "lille-qr"),
        "vqr.jpg": vqr(*SIZES["vqr.jpg"]),
    }
    for name, img in pics.items():
        assert img.size == SIZES[name], (name, img.size)
        art.save_jpg(img, os.path.join(MENU, name))


def preview(out):
    """The screens' pictures side by side on a white page, roughly as shown."""
    page = Image.new("RGB", (640, 480), (255, 255, 255))
    layout = {"Menu_hdr.jpg": (0, 18), "qr2.jpg": (40, 150), "rook4.jpg": (350, 150)}
    for n, p in layout.items():
        page.paste(Image.open(os.path.join(MENU, n)), p)
    d = ImageDraw.Draw(page)
    d.text((40, 50), "Backstage", font=font("DejaVuSansMono-Bold.ttf", 40), fill=(0, 0, 0))
    d.rectangle([40, 120, 600, 123], fill=(0, 0, 0))
    page.save(os.path.join(out, "screen_backstage.png"))
    sheet = Image.new("RGB", (900, 560), (255, 255, 255))
    x = 10
    for n in ("qr2.jpg", "qr3.jpg", "rook4.jpg", "rook5.jpg"):
        im = Image.open(os.path.join(MENU, n))
        sheet.paste(im, (x, 10))
        x += im.size[0] + 10
    x = 10
    for n in ("spy1.jpg", "spy2.jpg", "lille-rook.jpg", "lille-qr.jpg", "vqr.jpg", "mallet4.jpg"):
        im = Image.open(os.path.join(MENU, n))
        sheet.paste(im, (x, 280))
        x += im.size[0] + 8
    sheet.save(os.path.join(out, "screen_pictures.png"))
    champ = Image.new("RGB", (640, 480), (255, 255, 255))
    champ.paste(Image.open(os.path.join(MENU, "Menu_hdr.jpg")), (0, 18))
    champ.paste(Image.open(os.path.join(MENU, "vqr.jpg")), (220, 135))
    d = ImageDraw.Draw(champ)
    d.text((40, 80), "Virtual Quasar", font=font("DejaVuSansMono-Bold.ttf", 20), fill=(0, 0, 0))
    d.rectangle([40, 120, 600, 123], fill=(0, 0, 0))
    champ.save(os.path.join(out, "screen_champion.png"))
