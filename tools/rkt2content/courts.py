"""Court themes: data/Courts/<name>/ with Court.ini, background, music
reference, eleven sound bank lists and their samples.

The court is seen from above with its length across the screen: bats play
at the left and right ends, the ball bounces off the lines at y = 10 and
y = 470 (the default play area), the net runs down the middle at x = 320.
The scoreboards slide in at the top (y 10..50), so the top of every court is
kept calm and in contrast with the theme's scoreboard colour."""

import os
from dataclasses import dataclass, field

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from . import sfx
from .common import DATA, rng, write_bytes, write_text

W, H = 640, 480
TOP, BOTTOM = 10, 470          # play area lines (ball bounces here)
BASE_L, BASE_R = 24, 616       # baselines
SERVE_L, SERVE_R = 176, 464    # service lines
NET_X = 320


@dataclass
class Court:
    name: str
    background: str
    bat: int
    bat_alt: int
    bat_edge: int
    bat_alt_edge: int
    ball: int
    ball_spin: int
    transparent: bool
    music: str
    volume: int
    font_bgr: int            # 0x00BBGGRR
    default_config: str
    timbre: sfx.Timbre
    blurb: str
    extra: dict = field(default_factory=dict)


COURTS = [
    Court("Classic", "lawn.rct", 0xFFFFFF, 0xE8E8E8, 0x1E3A1E, 0x2E5A2E, 0xE6F04A, 0x4A1088, False,
          "Classic.xm", 55, 0x00FFFFFF, "normal",
          sfx.Timbre(hit_freq=720, hit_decay=38, chime_root=659.26),
          "Striped lawn, white lines: the court every match falls back to."),
    Court("Clay", "clay.jpg", 0xFBF3E4, 0xEADCC4, 0x4A2410, 0x6A3A20, 0xEFF56A, 0x7AF0FF, False,
          "Clay.xm", 50, 0x00E8F4FF, "topspin",
          sfx.Timbre(hit_freq=560, hit_decay=30, brightness=0.7, chime_root=587.33, crowd_size=34),
          "Slow red clay under an afternoon sun; made for spin."),
    Court("Neon", "neon.bmp", 0x0A0A14, 0x0B0B15, 0x3CF0FF, 0xFF48E0, 0xFFFFFF, 0xFF2EC8, True,
          "Neon.xm", 60, 0x00FFE860, "crazy",
          sfx.Timbre(hit_freq=880, hit_decay=26, brightness=1.3, synthetic=0.8, reverb=0.15,
                     chime_root=783.99, crowd_size=30),
          "A night arcade court of glowing lines and hollow bats. Expect the ball to curve."),
    Court("Arena", "arena.jpg", 0xFFD83C, 0xFFB43C, 0x101820, 0x202830, 0xFFFFFF, 0xFFA020, False,
          "Arena.mp3", 50, 0x00FFFFFF, "fast",
          sfx.Timbre(hit_freq=980, hit_decay=44, brightness=1.25, reverb=0.35, chime_root=698.46,
                     crowd_size=60),
          "Indoor hard court under floodlights; fast and loud."),
    Court("Beach", "beach.jpg", 0x2A6AD8, 0x3C88E8, 0xFFFFFF, 0xFFFFFF, 0xD02010, 0x6A10B0, False,
          "Beach.xm", 50, 0x00602810, "beginner",
          sfx.Timbre(hit_freq=620, hit_decay=34, brightness=0.85, chime_root=523.25, crowd_size=28),
          "Warm sand and rope lines; a forgiving setup for beginners."),
]

# The eleven lists the match loads, with the samples each names.
BANKS = {
    "lefthit.sb": ["hit_left1.wav", "hit_left2.wav", "hit_left3.wav"],
    "Righthit.sb": ["hit_right1.wav", "hit_right2.wav", "hit_right3.wav"],
    "score.sb": ["point1.wav", "point2.wav"],
    "border.sb": ["border1.wav", "border2.wav"],
    "Smash.sb": ["smash1.wav", "smash2.wav"],
    "spin.sb": ["spin1.wav", "spin2.wav", "spin3.wav"],
    "Fumble.sb": ["fumble1.wav", "fumble2.wav"],
    "Ace.sb": ["ace1.wav", "ace2.wav"],
    "longball1.sb": ["cheer1.wav"],
    "longball2.sb": ["cheer2.wav"],
    "longball3.sb": ["cheer3.wav"],
}


def sample_makers(tb):
    return {
        "hit_left1.wav": lambda r: sfx.hit(r, tb, 0),
        "hit_left2.wav": lambda r: sfx.hit(r, tb, 1),
        "hit_left3.wav": lambda r: sfx.hit(r, tb, 2),
        # The right bat sounds a shade lower, so players hear whose hit it was.
        "hit_right1.wav": lambda r: sfx.hit(r, sfx.Timbre(**{**tb.__dict__, "hit_freq": tb.hit_freq * 0.89}), 0),
        "hit_right2.wav": lambda r: sfx.hit(r, sfx.Timbre(**{**tb.__dict__, "hit_freq": tb.hit_freq * 0.89}), 1),
        "hit_right3.wav": lambda r: sfx.hit(r, sfx.Timbre(**{**tb.__dict__, "hit_freq": tb.hit_freq * 0.89}), 2),
        "point1.wav": lambda r: sfx.chime(r, tb, 0),
        "point2.wav": lambda r: sfx.chime(r, tb, 1),
        "border1.wav": lambda r: sfx.border(r, tb, 0),
        "border2.wav": lambda r: sfx.border(r, tb, 1),
        "smash1.wav": lambda r: sfx.hit(r, tb, 0, hard=True),
        "smash2.wav": lambda r: sfx.hit(r, tb, 2, hard=True),
        "spin1.wav": lambda r: sfx.swish(r, tb, 0),
        "spin2.wav": lambda r: sfx.swish(r, tb, 1),
        "spin3.wav": lambda r: sfx.swish(r, tb, 2),
        "fumble1.wav": lambda r: sfx.fumble(r, tb, 0),
        "fumble2.wav": lambda r: sfx.fumble(r, tb, 1),
        "ace1.wav": lambda r: sfx.ace(r, tb, 0),
        "ace2.wav": lambda r: sfx.ace(r, tb, 1),
        "cheer1.wav": lambda r: sfx.crowd(r, tb, 1),
        "cheer2.wav": lambda r: sfx.crowd(r, tb, 2),
        "cheer3.wav": lambda r: sfx.crowd(r, tb, 3),
    }


def court_ini(c):
    lines = [
        "; " + c.blurb,
        "; Bat and ball colours are 0x00RRGGBB; GUIFontColor (scoreboards) is 0x00BBGGRR.",
        "[Graphics]",
        "Background=%s" % c.background,
        "BatColor=$%06X" % c.bat,
        "BatAltColor=$%06X" % c.bat_alt,
        "BatEdgeColor=$%06X" % c.bat_edge,
        "BatAltEdgeColor=$%06X" % c.bat_alt_edge,
        "BatTransparent=%d" % (1 if c.transparent else 0),
        "BallColor=$%06X" % c.ball,
        "BallSpincolor=$%06X" % c.ball_spin,
        "GUIFontColor=$%06X" % c.font_bgr,
        "DefaultConfig=%s" % c.default_config,
        "[Sound]",
        "GameMusic=%s" % c.music,
        "MusicVolume=%d" % c.volume,
    ]
    return "\n".join(lines) + "\n"


# --- backgrounds ------------------------------------------------------------

def rgb(c):
    return ((c >> 16) & 255, (c >> 8) & 255, c & 255)


def classic_rct():
    """Rectangles only: mown stripes, surround, lines, the net and its shadow."""
    rects = []
    surround = 0x2F6B2A
    rects.append((0, 0, W, H, surround))
    stripe_a, stripe_b = (0x3F8F37, 0x4A9E3F)
    x = 0
    i = 0
    while x < W:
        w = 40
        rects.append((x, TOP, min(W, x + w), BOTTOM, stripe_a if i % 2 == 0 else stripe_b))
        x += w
        i += 1
    # Worn grass behind the baselines, where the players stand.
    rects.append((0, 120, BASE_L + 10, 360, 0x6A9A45))
    rects.append((BASE_R - 10, 120, W, 360, 0x6A9A45))
    rects.append((0, 170, BASE_L + 4, 310, 0x8AA656))
    rects.append((BASE_R - 4, 170, W, 310, 0x8AA656))
    line = 0xF2F5EE
    # Side lines (the bouncing lines) and singles lines.
    rects += [(0, TOP, W, TOP + 3, line), (0, BOTTOM - 3, W, BOTTOM, line)]
    rects += [(BASE_L, 66, BASE_R, 68, line), (BASE_L, 412, BASE_R, 414, line)]
    # Baselines and service lines.
    rects += [(BASE_L, TOP, BASE_L + 3, BOTTOM, line), (BASE_R - 3, TOP, BASE_R, BOTTOM, line)]
    rects += [(SERVE_L, 66, SERVE_L + 2, 414, line), (SERVE_R - 2, 66, SERVE_R, 414, line)]
    rects += [(SERVE_L, 239, SERVE_R, 241, line)]
    rects += [(BASE_L, 238, BASE_L + 8, 242, line), (BASE_R - 8, 238, BASE_R, 242, line)]
    # Net: shadow, mesh band, white tape, posts.
    rects.append((NET_X + 3, TOP + 2, NET_X + 9, BOTTOM - 2, 0x2A5E27))
    rects.append((NET_X - 2, TOP - 4, NET_X + 3, BOTTOM + 4, 0x1C1C1C))
    rects.append((NET_X - 1, TOP - 4, NET_X + 1, BOTTOM + 4, 0xE8E8E8))
    rects.append((NET_X - 4, TOP - 8, NET_X + 5, TOP - 1, 0x505860))
    rects.append((NET_X - 4, BOTTOM + 1, NET_X + 5, BOTTOM + 8, 0x505860))
    return "".join("%d %d %d %d $%06X\n" % r for r in rects)


def noise_field(r, shape, scale):
    """Smooth value noise: random grid upscaled with bicubic interpolation."""
    h, w = shape
    small = r.random((max(2, h // scale), max(2, w // scale)))
    img = Image.fromarray((small * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC)
    return np.asarray(img, dtype=np.float64) / 255.0


def lighting(shape, cx, cy, radius, strength):
    h, w = shape
    y, x = np.mgrid[0:h, 0:w]
    d = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / radius
    return 1.0 + strength * (np.exp(-d * d) - 0.5)


def surface(r, base, grain, blotch, light):
    """base colour + fine grain + large blotches, times lighting, as RGB array."""
    shape = (H, W)
    fine = r.standard_normal(shape) * grain
    big = (noise_field(r, shape, 48) - 0.5) * blotch
    mid = (noise_field(r, shape, 12) - 0.5) * blotch * 0.5
    v = (1.0 + fine + big + mid) * light
    arr = np.stack([np.full(shape, c, dtype=np.float64) for c in base], axis=-1) * v[..., None]
    return arr


def to_image(arr):
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")


def draw_lines(img, r, color, width=3, wear=0.0, glow=None):
    """Court lines on an image; wear lets the surface show through in places."""
    layer = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(layer)
    lw = width
    d.rectangle([0, TOP, W - 1, TOP + lw - 1], fill=255)
    d.rectangle([0, BOTTOM - lw, W - 1, BOTTOM - 1], fill=255)
    d.rectangle([BASE_L, 66, BASE_R, 66 + lw - 2], fill=255)
    d.rectangle([BASE_L, 412, BASE_R, 412 + lw - 2], fill=255)
    d.rectangle([BASE_L, TOP, BASE_L + lw - 1, BOTTOM - 1], fill=255)
    d.rectangle([BASE_R - lw, TOP, BASE_R - 1, BOTTOM - 1], fill=255)
    d.rectangle([SERVE_L, 66, SERVE_L + lw - 2, 414], fill=255)
    d.rectangle([SERVE_R - lw + 1, 66, SERVE_R, 414], fill=255)
    d.rectangle([SERVE_L, 239, SERVE_R, 239 + lw - 2], fill=255)
    d.rectangle([BASE_L, 238, BASE_L + 8, 242], fill=255)
    d.rectangle([BASE_R - 8, 238, BASE_R, 242], fill=255)
    mask = np.asarray(layer, dtype=np.float64) / 255.0
    if wear:
        mask *= 1.0 - wear * noise_field(r, (H, W), 6)
    arr = np.asarray(img, dtype=np.float64)
    if glow is not None:
        blur = np.asarray(layer.filter(ImageFilter.GaussianBlur(6)), dtype=np.float64) / 255.0
        arr = arr + blur[..., None] * np.array(glow, dtype=np.float64) * 1.6
    arr = arr * (1 - mask[..., None]) + mask[..., None] * np.array(color, dtype=np.float64)
    return to_image(arr)


def draw_net(img, shadow=(0, 0, 0), shadow_alpha=0.35, tape=(240, 240, 240), mesh=(30, 30, 30), post=(80, 88, 96)):
    arr = np.asarray(img, dtype=np.float64).copy()
    # A soft shadow falling to the right (the light comes from the left).
    sh = Image.new("L", (W, H), 0)
    ImageDraw.Draw(sh).rectangle([NET_X + 2, TOP, NET_X + 10, BOTTOM], fill=255)
    sh = np.asarray(sh.filter(ImageFilter.GaussianBlur(3)), dtype=np.float64) / 255.0 * shadow_alpha
    arr = arr * (1 - sh[..., None]) + sh[..., None] * np.array(shadow, dtype=np.float64)
    img = to_image(arr)
    d = ImageDraw.Draw(img)
    for y in range(TOP - 4, BOTTOM + 4, 3):
        d.line([NET_X - 2, y, NET_X + 2, y + 2], fill=mesh)
    d.rectangle([NET_X - 1, TOP - 4, NET_X, BOTTOM + 4], fill=tape)
    d.rectangle([NET_X - 4, TOP - 9, NET_X + 4, TOP - 2], fill=post)
    d.rectangle([NET_X - 4, BOTTOM + 2, NET_X + 4, BOTTOM + 9], fill=post)
    return img


def clay_bg():
    r = rng("court-clay")
    light = lighting((H, W), 180, 60, 520, 0.35)
    arr = surface(r, (188, 86, 52), 0.05, 0.16, light)
    # Sweep marks: faint arcs left by the drag mat.
    marks = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(marks)
    for i in range(28):
        cx = r.uniform(0, W)
        cy = r.uniform(-200, H + 200)
        rad = r.uniform(150, 320)
        d.arc([cx - rad, cy - rad, cx + rad, cy + rad], 0, 360, fill=int(r.uniform(30, 70)), width=2)
    m = np.asarray(marks.filter(ImageFilter.GaussianBlur(1.2)), dtype=np.float64) / 255.0
    arr *= (1 - 0.18 * m)[..., None]
    # Darker surround beyond the lines (scoreboards sit there).
    sur = np.ones((H, W))
    sur[:TOP, :] = 0.72
    sur[BOTTOM:, :] = 0.72
    arr *= sur[..., None]
    img = to_image(arr)
    img = draw_lines(img, r, (246, 238, 226), width=3, wear=0.35)
    img = draw_net(img, shadow=(60, 20, 10), shadow_alpha=0.45)
    # Footprint scuffs behind the baselines.
    scuff = noise_field(r, (H, W), 4)
    yy, xx = np.mgrid[0:H, 0:W]
    zone = np.exp(-(((xx - 12) / 30.0) ** 2 + ((yy - 240) / 120.0) ** 2)) + np.exp(-(((xx - 628) / 30.0) ** 2 + ((yy - 240) / 120.0) ** 2))
    a = np.asarray(img, dtype=np.float64) * (1 - 0.22 * zone * scuff)[..., None]
    return to_image(a)


def neon_bg():
    r = rng("court-neon")
    yy, xx = np.mgrid[0:H, 0:W]
    base = np.zeros((H, W, 3))
    # Deep blue-violet floor with a faint perspective-free grid.
    v = 0.55 + 0.45 * lighting((H, W), 320, 240, 420, 0.6)
    base[...] = np.array([12, 10, 34], dtype=np.float64) * v[..., None]
    grid = ((xx % 32) == 0) | ((yy % 32) == 10)
    base[grid] += np.array([18, 20, 60])
    base += r.standard_normal((H, W, 1)) * 2.0
    img = to_image(base)
    # Glowing lines: cyan court, magenta net.
    img = draw_lines(img, r, (120, 250, 255), width=2, glow=(20, 140, 170))
    layer = Image.new("L", (W, H), 0)
    ImageDraw.Draw(layer).rectangle([NET_X - 1, TOP - 4, NET_X + 1, BOTTOM + 4], fill=255)
    glow = np.asarray(layer.filter(ImageFilter.GaussianBlur(7)), dtype=np.float64) / 255.0
    core = np.asarray(layer, dtype=np.float64) / 255.0
    a = np.asarray(img, dtype=np.float64)
    a += glow[..., None] * np.array([255, 60, 220]) * 2.0
    a = a * (1 - core[..., None]) + core[..., None] * np.array([255, 170, 245])
    # Soft halo around the centre circle.
    d = np.sqrt((xx - NET_X) ** 2 + (yy - 240) ** 2)
    ring = np.exp(-((d - 58) / 2.0) ** 2)
    a += ring[..., None] * np.array([60, 200, 255]) * 0.6
    # Dim the scoreboard zone so cyan text stands out.
    a[:TOP] *= 0.6
    # Scanlines, as on an arcade screen.
    a[1::2] *= 0.9
    return to_image(a)


def arena_bg():
    r = rng("court-arena")
    light = np.maximum(lighting((H, W), 150, 120, 360, 0.25), lighting((H, W), 490, 360, 360, 0.25))
    inner = surface(r, (38, 96, 170), 0.025, 0.06, light)
    outer = surface(r, (44, 122, 82), 0.025, 0.06, light)
    yy, xx = np.mgrid[0:H, 0:W]
    inside = (xx >= BASE_L) & (xx < BASE_R) & (yy >= TOP) & (yy < BOTTOM)
    arr = np.where(inside[..., None], inner, outer)
    # Dark boards around the court, under the scoreboards.
    arr[:TOP] = np.array([22, 30, 40])
    arr[BOTTOM:] = np.array([22, 30, 40])
    img = to_image(arr)
    img = draw_lines(img, r, (250, 252, 255), width=3)
    img = draw_net(img, shadow=(0, 10, 30), shadow_alpha=0.5)
    # Sponsor-free court logo: a pale ring in the middle of each half.
    ov = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(ov)
    for cx in (98, 542):
        d.ellipse([cx - 34, 240 - 34, cx + 34, 240 + 34], outline=255, width=4)
        d.ellipse([cx - 8, 232, cx + 8, 248], fill=255)
    m = np.asarray(ov.filter(ImageFilter.GaussianBlur(0.8)), dtype=np.float64) / 255.0 * 0.16
    a = np.asarray(img, dtype=np.float64)
    a = a * (1 - m[..., None]) + m[..., None] * 255
    # Floodlight sheen.
    sheen = np.exp(-(((xx - 150) / 90.0) ** 2 + ((yy - 120) / 70.0) ** 2)) + np.exp(-(((xx - 490) / 90.0) ** 2 + ((yy - 360) / 70.0) ** 2))
    a += sheen[..., None] * 24
    return to_image(a)


def beach_bg():
    r = rng("court-beach")
    light = lighting((H, W), 500, 80, 600, 0.3)
    arr = surface(r, (226, 200, 150), 0.07, 0.14, light)
    # Ripples in the sand.
    yy, xx = np.mgrid[0:H, 0:W]
    warp = noise_field(r, (H, W), 40) * 30
    rip = np.sin((xx * 0.5 + yy * 0.9 + warp) * 0.22) * 0.5 + 0.5
    arr *= (1 - 0.05 * rip)[..., None]
    # Footprints scattered around.
    fp = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(fp)
    for _ in range(70):
        x, y = r.uniform(0, W), r.uniform(20, H - 20)
        d.ellipse([x, y, x + 7, y + 12], fill=int(r.uniform(60, 130)))
    m = np.asarray(fp.filter(ImageFilter.GaussianBlur(1.5)), dtype=np.float64) / 255.0
    arr *= (1 - 0.16 * m)[..., None]
    arr[:TOP] *= 0.78
    arr[BOTTOM:] *= 0.78
    img = to_image(arr)
    # Rope lines in blue, pegged at the corners; no service box on sand.
    d = ImageDraw.Draw(img)
    rope = (36, 86, 190)
    for y in (TOP, BOTTOM - 3):
        d.rectangle([0, y, W - 1, y + 2], fill=rope)
    d.rectangle([BASE_L, TOP, BASE_L + 2, BOTTOM - 1], fill=rope)
    d.rectangle([BASE_R - 3, TOP, BASE_R - 1, BOTTOM - 1], fill=rope)
    for x, y in ((BASE_L, TOP), (BASE_R, TOP), (BASE_L, BOTTOM), (BASE_R, BOTTOM)):
        d.ellipse([x - 5, y - 5, x + 5, y + 5], fill=(200, 60, 40))
    img = draw_net(img, shadow=(90, 60, 20), shadow_alpha=0.35, tape=(36, 86, 190))
    return img


def write_background(c, folder):
    path = os.path.join(folder, c.background)
    if c.background.endswith(".rct"):
        write_text(path, classic_rct())
        return
    img = {"clay.jpg": clay_bg, "neon.bmp": neon_bg, "arena.jpg": arena_bg, "beach.jpg": beach_bg}[c.background]()
    if path.endswith(".jpg"):
        img.save(path, quality=85, optimize=True)
    else:
        img.save(path, format="BMP")


def render_rct(text):
    """The background as the game paints a .rct file (for previews)."""
    img = Image.new("RGB", (W, H), (0, 0, 0))
    d = ImageDraw.Draw(img)
    for line in text.splitlines():
        parts = line.split()
        if len(parts) < 5:
            continue
        left, top, right, bottom = (int(p) for p in parts[:4])
        col = int(parts[4].lstrip("$"), 16)
        if right > left and bottom > top:
            d.rectangle([left, top, right - 1, bottom - 1], fill=rgb(col))
    return img


def make_courts():
    for c in COURTS:
        folder = os.path.join(DATA, "Courts", c.name)
        os.makedirs(folder, exist_ok=True)
        write_text(os.path.join(folder, "Court.ini"), court_ini(c))
        write_background(c, folder)
        makers = sample_makers(c.timbre)
        for bank, samples in BANKS.items():
            write_text(os.path.join(folder, bank), "".join(s + "\n" for s in samples))
            for s in samples:
                x = makers[s](rng("sfx-%s-%s" % (c.name, s)))
                # The match plays the border bank at the player's output rate
                # (AudioFrequency, 44100 Hz by default) at the slowest ball
                # speed, so it is stored at that rate to sound as designed.
                rate = 44100 if bank == "border.sb" else sfx.RATE
                write_bytes(os.path.join(folder, s), sfx.wav_bytes(x, rate))
