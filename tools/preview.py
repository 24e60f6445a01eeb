#!/usr/bin/env python3
"""Composes previews of the shipped content as a player would see it:
each court with bats, ball and scoreboards; the menu page with its pictures
at their places; the scripted screens' pictures. Writes PNGs to
build-content/previews/ (or the folder given), for looking at, not shipping.

    python3 tools/preview.py [out-folder]"""

import os
import sys

try:
    import numpy  # noqa: F401
    from PIL import Image  # noqa: F401
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw  # noqa: E402

from rkt2content import courts  # noqa: E402
from rkt2content.common import DATA, ROOT, font  # noqa: E402


def ini(path):
    vals = {}
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if "=" in line and not line.startswith(";"):
            k, v = line.split("=", 1)
            vals[k.strip().lower()] = v.strip()
    return vals


def num(v):
    return int(v[1:], 16) if v.startswith("$") else int(v, 0)


def court_preview(name):
    folder = os.path.join(DATA, "Courts", name)
    c = ini(os.path.join(folder, "Court.ini"))
    bg = c["background"]
    if bg.endswith(".rct"):
        img = courts.render_rct(open(os.path.join(folder, bg)).read())
    else:
        img = Image.open(os.path.join(folder, bg)).convert("RGB").resize((640, 480))
    d = ImageDraw.Draw(img)
    rgb = lambda v: courts.rgb(num(v))
    bgr = lambda v: (num(v) & 255, (num(v) >> 8) & 255, (num(v) >> 16) & 255)
    transparent = num(c["battransparent"]) != 0
    for x, y, alt in ((40, 150, False), (590, 300, False), (120, 330, True), (500, 90, True)):
        body = rgb(c["batcolor"] if not alt else c["bataltcolor"])
        edge = rgb(c["batedgecolor"] if not alt else c["bataltedgecolor"])
        d.rectangle([x, y, x + 19, y + 59], fill=None if transparent else body, outline=edge)
    d.rectangle([250, 200, 265, 215], fill=rgb(c["ballcolor"]))
    d.rectangle([400, 260, 415, 275], fill=rgb(c["ballspincolor"]))
    col = bgr(c["guifontcolor"])
    small, big = font("LiberationSans-Bold.ttf", 11), font("LiberationSans-Bold.ttf", 19)
    for x0, name_, score in ((0, "PLAYER2", "7"), (400, "PLAYER1", "11")):
        d.text((x0 + 120, 10), name_, font=small, fill=col, anchor="mt")
        d.text((x0 + 120, 22), score, font=big, fill=col, anchor="mt")
    return img


def main(out):
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(os.path.join(DATA, "Courts"))):
        court_preview(name).save(os.path.join(out, "court_%s.png" % name))
    try:
        from rkt2content import menu, screens
        menu.preview(out)
        screens.preview(out)
    except AttributeError:
        pass
    print("previews in", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-content", "previews"))
