"""Shared helpers: output folders, seeded random sources, fonts, file writing."""

import hashlib
import os
import zlib

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "data")
DIST = os.path.join(ROOT, "dist")

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]


def rng(name):
    """A random source seeded from a name, so each asset is stable on its own
    (changing one generator does not reshuffle every other file)."""
    seed = zlib.crc32(name.encode("utf-8"))
    return np.random.default_rng(seed)


def out(*parts):
    path = os.path.join(DATA, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def write_text(path, text):
    """Text files are written with CRLF-free '\n' endings and a final newline."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def font(name, size):
    """name: file name of a Debian free font, e.g. 'DejaVuSans-Bold.ttf'."""
    from PIL import ImageFont
    for d in FONT_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return ImageFont.truetype(p, size)
    raise FileNotFoundError(name + " (install fonts-dejavu-core and fonts-liberation2)")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()
