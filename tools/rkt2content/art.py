"""Drawing helpers shared by the menu and screen pictures."""

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

SS = 3  # supersampling factor for smooth edges


def canvas(w, h, color=(255, 255, 255)):
    return Image.new("RGB", (w * SS, h * SS), color)


def done(img):
    w, h = img.size
    return img.resize((w // SS, h // SS), Image.LANCZOS)


def S(*v):
    """Scales coordinates to the supersampled canvas."""
    return [x * SS for x in v]


def vgradient(w, h, top, bottom):
    t = np.linspace(0, 1, h)[:, None, None]
    arr = np.array(top, float) * (1 - t) + np.array(bottom, float) * t
    return Image.fromarray(np.repeat(arr, w, axis=1).astype(np.uint8), "RGB")


def radial_fade_to_white(img, inner=0.55, outer=1.0):
    """Fades the picture to white towards its edges (soft vignette)."""
    w, h = img.size
    y, x = np.mgrid[0:h, 0:w]
    dx = (x - w / 2) / (w / 2)
    dy = (y - h / 2) / (h / 2)
    d = np.maximum(np.abs(dx), np.abs(dy)) * 0.6 + np.sqrt(dx * dx + dy * dy) * 0.4
    a = np.clip((d - inner) / (outer - inner), 0, 1)[..., None]
    arr = np.asarray(img, float) * (1 - a) + 255 * a
    return Image.fromarray(arr.astype(np.uint8), "RGB")


def shadow(img, shape_mask, offset=(6, 6), blur=8, alpha=0.35):
    """Darkens img under a blurred, offset copy of a mask (L image)."""
    m = Image.new("L", img.size, 0)
    m.paste(shape_mask, offset)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    a = np.asarray(m, float)[..., None] / 255 * alpha
    arr = np.asarray(img, float) * (1 - a)
    return Image.fromarray(arr.astype(np.uint8), "RGB")


def tennis_ball(d, cx, cy, r, fill=(214, 232, 62), seam=(250, 250, 240), outline=(110, 130, 20)):
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=fill, outline=outline, width=max(1, r // 10))
    w = max(2, r // 6)
    # Two seams curving in from the sides, as on a real ball.
    R = r * 0.95
    for ox, a0, a1 in ((-1.3 * r, -42, 42), (1.3 * r, 138, 222)):
        d.arc([cx + ox - R, cy - R, cx + ox + R, cy + R], a0, a1, fill=seam, width=w)
    # Highlight.
    d.ellipse([cx - r * 0.55, cy - r * 0.65, cx - r * 0.15, cy - r * 0.3], fill=tuple(min(255, c + 35) for c in fill))


def logo_text(d, xy, text, font, fill, shadow_fill=None, offset=3, anchor="la"):
    if shadow_fill is not None:
        d.text((xy[0] + offset, xy[1] + offset), text, font=font, fill=shadow_fill, anchor=anchor)
    d.text(xy, text, font=font, fill=fill, anchor=anchor)


def save_jpg(img, path, quality=88):
    img.convert("RGB").save(path, quality=quality, optimize=True)


def save_bmp(img, path):
    img.convert("RGB").save(path, format="BMP")
