#!/usr/bin/env python3
"""Makes every file of RKT2's shipped content from code:

    python3 tools/make_content.py            # everything
    python3 tools/make_content.py courts     # only some parts (configs, settings,
                                             # courts, music, menu, screens)

Seeded throughout, so a second run writes the same bytes. Needs Debian's
python3-pil and python3-numpy, and lame for the MP3 tracks."""

import os
import sys
import time


def _ensure_debian_python():
    # A python3 from elsewhere on PATH (pyenv, venv) may lack PIL and numpy;
    # the Debian interpreter has them from scripts/install-deps.sh.
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
    except ImportError:
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise


_ensure_debian_python()
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rkt2content import configs, courts, menu, music, screens  # noqa: E402

PARTS = {
    "configs": configs.make_configs,
    "settings": configs.make_settings,
    "courts": courts.make_courts,
    "music": music.make_music,
    "menu": menu.make_menu,
    "screens": screens.make_screens,
}


def main(argv):
    wanted = argv or list(PARTS)
    for name in wanted:
        if name not in PARTS:
            sys.exit("unknown part %r; parts: %s" % (name, ", ".join(PARTS)))
    for name in wanted:
        t0 = time.time()
        PARTS[name]()
        print("%-9s %.1f s" % (name, time.time() - t0))


if __name__ == "__main__":
    main(sys.argv[1:])
