"""Physics setups (data/Configs/*.ini) and the default dist/Settings.ini.

Setup files use the decimal comma: the game's reader rejects a decimal point
and silently falls back to the default, so every float goes through fmt()."""

import os

from .common import DATA, DIST, write_text

# Field, default, in the order the game reads them. Rectangles are text.
DEFAULTS = [
    ("PointsToWin", 15),
    ("BatReflectionFactor", 0.8),
    ("BatMaxSpeed", 350.0),
    ("BatAccel", 90000.0),
    ("BatDamp", 18.0),
    ("BatHitFactor", 1.0),
    ("BatWidth", 20),
    ("BatHeight", 60),
    ("BatSpinFactor", 1.0),
    ("BatServeFactor", 0.7),
    ("BallMaxSpeed", 860.0),
    ("BallMinSpeed", 400.0),
    ("BallSpinFactor", 600.0),
    ("BallMaxSpin", 10.0),
    ("BallDamp", 0.2),
    ("BallSpinDamp", 0.3),
    ("BallPushFactor", 0.0),
    ("BallChangeColor", True),
    ("BallSize", 16),
    ("BallCrazySpin", False),
    ("BallElasticity", 0.8),
    ("SmashThreshold", 100.0),
    ("SpinThreshold", 40.0),
    ("PlayArea", "0 10 640 470"),
    ("LeftArea", "0 10 170 470"),
    ("RightArea", "470 10 640 470"),
]

# name -> (comment lines, overrides)
SETUPS = {
    "normal": (
        ["The standard game: every value is the game's own default.",
         "Balanced speed and spin; the demo and the computer players use it."],
        {}),
    "fast": (
        ["Express: quick bats and a ball that stays fast. For players who",
         "know their spin and want short, sharp rallies to 11."],
        {"PointsToWin": 11, "BatMaxSpeed": 470.0, "BatAccel": 140000.0, "BatDamp": 22.0,
         "BallMaxSpeed": 1150.0, "BallMinSpeed": 540.0, "BallDamp": 0.12,
         "BallElasticity": 0.9, "SmashThreshold": 130.0}),
    "topspin": (
        ["Topspin: heavy spin. A moving bat bends the ball far and long;",
         "slice it around your opponent. Spin shows early (low threshold)."],
        {"BatSpinFactor": 2.2, "BallSpinFactor": 950.0, "BallMaxSpin": 16.0,
         "BallSpinDamp": 0.12, "SpinThreshold": 25.0, "BallMaxSpeed": 820.0}),
    "crazy": (
        ["Crazy: spin turns the ball's flight instead of pushing it up or down.",
         "Curving, looping shots - a party setup, not for the faint-hearted."],
        {"BallCrazySpin": True, "BatSpinFactor": 1.4, "BallMaxSpin": 12.0,
         "BallSpinDamp": 0.45, "BallSpinFactor": 700.0, "PointsToWin": 11}),
    "beginner": (
        ["Beginner: long bats, a big slow ball and gentle spin.",
         "Forgiving - good for learning the controls and for young players."],
        {"PointsToWin": 11, "BatHeight": 90, "BatWidth": 22, "BatMaxSpeed": 380.0,
         "BatReflectionFactor": 0.6, "BallMaxSpeed": 600.0, "BallMinSpeed": 290.0,
         "BallSize": 20, "BallSpinFactor": 330.0, "BallMaxSpin": 7.0,
         "BallDamp": 0.3, "SmashThreshold": 140.0}),
    "marathon": (
        ["Marathon: the standard physics played to 21 points, with a slightly",
         "lighter ball that rewards long rallies."],
        {"PointsToWin": 21, "BallDamp": 0.25, "BallElasticity": 0.85, "BallMinSpeed": 380.0}),
}


def fmt(value):
    """One value as the setup reader wants it (decimal comma, 0/1 Booleans)."""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if value == int(value):
            return str(int(value))
        return repr(value).replace(".", ",")
    return str(value)


def setup_text(name):
    comments, overrides = SETUPS[name]
    unknown = set(overrides) - {k for k, _ in DEFAULTS}
    assert not unknown, unknown
    lines = ["; " + c for c in comments]
    lines.append("[GameConfig]")
    for key, default in DEFAULTS:
        lines.append("%s=%s" % (key, fmt(overrides.get(key, default))))
    return "\n".join(lines) + "\n"


def make_configs():
    for name in SETUPS:
        write_text(os.path.join(DATA, "Configs", name + ".ini"), setup_text(name))


SETTINGS_KEYS = [
    ("Userconfig", "normal"), ("court", ""), ("music", ""), ("SingleName1", "Player1"),
    ("SingleName2", "Player2"), ("DoubleName1", "Player1"), ("DoubleName2", "Player2"), ("AI", 0),
    ("AIConfig1", "normal"), ("AIConfig2", "normal"), ("AIConfig3", "normal"), ("AIConfig4", "normal"),
    ("AIConfig5", "normal"), ("NetProtocol", "TCP/IP"), ("NetPort", 4000), ("NetPacketsPerSecond", 20),
    ("Multi", 0), ("ColorDepth", 16), ("FullScreen", 0), ("AudioEnabled", 1), ("HardwareFlip", 1),
    ("VerticalSync", 1), ("AudioFrequency", 44100),
]

# Virtual-key codes. Right player: arrows, Right Ctrl serves. Left player:
# W/S/A/D, Left Ctrl serves. Enter, Escape, Pause, F6 and F7 belong to the
# menu and the matches, so no bat uses them.
KEYS1 = [("up", 38), ("down", 40), ("left", 37), ("right", 39), ("fire", 163)]
KEYS2 = [("up", 87), ("down", 83), ("left", 65), ("right", 68), ("fire", 162)]


def make_settings():
    lines = ["[Settings]"]
    lines += ["%s=%s" % (k, v) for k, v in SETTINGS_KEYS]
    lines.append("[Keys1]")
    lines += ["%s=%d" % (k, v) for k, v in KEYS1]
    lines.append("[Keys2]")
    lines += ["%s=%d" % (k, v) for k, v in KEYS2]
    write_text(os.path.join(DIST, "Settings.ini"), "\n".join(lines) + "\n")
