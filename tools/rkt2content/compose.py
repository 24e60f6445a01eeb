"""A small seeded composer: chord progressions, bass lines, drums, an
arpeggio, pads and a lead melody built from motifs, arranged in sections.

A song is a list of 64-row patterns (16 rows to a bar of 4/4, so a row is a
sixteenth note). Each channel of a pattern is a dict row -> Note. The XM
writer and the MP3 renderer both read this one representation."""

from dataclasses import dataclass, field

import numpy as np

ROWS = 64
CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_LEAD, CH_ARP, CH_PAD1, CH_PAD2 = range(8)
CHANNELS = 8

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
DORIAN = [0, 2, 3, 5, 7, 9, 10]


@dataclass
class Note:
    midi: int          # 60 = middle C; 0 for a drum hit at its natural pitch
    vel: int = 64      # 0..64
    length: int = 0    # rows until key-off; 0 = let it ring (one-shots)


@dataclass
class Style:
    title: str
    seed: str
    bpm: int
    root: int                 # MIDI note of the key's tonic (around 57..64)
    scale: list
    progressions: list        # each a list of 4 scale degrees (0-based), one per bar
    form: str                 # section letters: I intro, A, B, D breakdown, O outro
    swing: bool = False
    drive: float = 1.0        # drum busyness 0.5 .. 1.5
    lead_octave: int = 1      # lead register above the root
    pad: bool = True


@dataclass
class Song:
    style: Style
    patterns: list = field(default_factory=list)   # list of [dict per channel]
    order: list = field(default_factory=list)


def chord(style, degree, size=3):
    """MIDI notes of the triad (or seventh) on a scale degree, root position."""
    sc = style.scale
    out = []
    for i in range(size):
        d = degree + 2 * i
        out.append(style.root + sc[d % 7] + 12 * (d // 7))
    return out


def scale_note(style, step):
    sc = style.scale
    return style.root + sc[step % 7] + 12 * (step // 7)


def nearest_step(style, midi):
    best, bd = 0, 1e9
    for s in range(-14, 28):
        d = abs(scale_note(style, s) - midi)
        if d < bd:
            best, bd = s, d
    return best


RHYTHMS = [
    # onsets (rows within a 16-row bar) and lengths, for melody bars
    [(0, 4), (4, 2), (6, 2), (8, 6), (14, 2)],
    [(0, 3), (3, 3), (6, 2), (8, 4), (12, 4)],
    [(0, 6), (6, 2), (8, 2), (10, 2), (12, 4)],
    [(2, 2), (4, 4), (8, 2), (10, 6)],
    [(0, 2), (2, 2), (4, 2), (6, 2), (8, 8)],
    [(0, 8), (8, 4), (12, 4)],
]


def make_motif(r, style, bars=2):
    """A phrase as (row, length, step offset from the chord root, velocity)."""
    motif = []
    step = 0
    for b in range(bars):
        rhythm = RHYTHMS[int(r.integers(len(RHYTHMS)))]
        for i, (row, ln) in enumerate(rhythm):
            strong = row % 8 == 0
            if strong:
                step = int(r.choice([0, 2, 4, 7, 2, 4]))
            else:
                step += int(r.choice([-2, -1, 1, 1, 2, -1, 3]))
                step = max(-3, min(9, step))
            motif.append((b * 16 + row, ln, step, 60 if strong else 48))
    return motif


def place_motif(style, motif, bar_chords, variation, r):
    """Motif notes over two bars of chords; variation changes the tail."""
    notes = {}
    for row, ln, step, vel in motif:
        bar = row // 16
        root_step = bar_chords[bar]
        s = root_step + step + 7 * style.lead_octave
        if variation and row >= 24:
            s += int(r.choice([-2, -1, 1, 2]))
        midi = scale_note(style, s)
        # Keep the melody in a singable register.
        while midi > style.root + 31:
            midi -= 12
        while midi < style.root + 5:
            midi += 12
        notes[row] = Note(midi, vel, ln)
    return notes


def drums(style, kind, r):
    """kind: 'full', 'light', 'fill', 'none'."""
    kick, snare, hat = {}, {}, {}
    if kind == "none":
        return kick, snare, hat
    for bar in range(4):
        b = bar * 16
        if kind in ("full", "fill"):
            for row in (0, 8) if style.drive < 1.1 else (0, 6, 8):
                kick[b + row] = Note(0, 64)
            if style.drive >= 1.0 and bar % 2 == 1:
                kick[b + 10] = Note(0, 52)
            snare[b + 4] = Note(0, 58)
            snare[b + 12] = Note(0, 60)
            for row in range(0, 16, 2):
                hat[b + row] = Note(0, 40 if row % 4 else 30)
            if style.drive > 1.2:
                for row in range(1, 16, 4):
                    hat[b + row + 2] = Note(0, 22)
        elif kind == "light":
            kick[b] = Note(0, 54)
            for row in range(0, 16, 4):
                hat[b + row + 2] = Note(0, 34)
    if kind == "fill":
        for row in (52, 54, 56, 58, 60, 61, 62, 63):
            snare[row] = Note(0, 36 + (row - 52) * 3)
    return kick, snare, hat


def bass_line(style, chords4, kind, r):
    notes = {}
    for bar, deg in enumerate(chords4):
        root = chord(style, deg)[0] - 24
        fifth = root + 7
        b = bar * 16
        if kind == "walk":
            pat = [(0, 3, root), (4, 2, root), (6, 2, root + 12), (8, 3, fifth), (12, 2, root), (14, 2, fifth)]
        elif kind == "pulse":
            pat = [(row, 1, root if row % 8 else root) for row in range(0, 16, 2)]
        else:
            pat = [(0, 6, root), (8, 6, fifth)]
        for row, ln, m in pat:
            notes[b + row] = Note(m, 60, ln)
    return notes


def arp(style, chords4, r, density=2):
    notes = {}
    shapes = [[0, 1, 2, 1], [0, 1, 2, 3], [2, 1, 0, 1], [0, 2, 1, 3]]
    shape = shapes[int(r.integers(len(shapes)))]
    for bar, deg in enumerate(chords4):
        tones = chord(style, deg, 4)
        for i, row in enumerate(range(0, 16, density)):
            m = tones[shape[i % 4]]
            notes[bar * 16 + row] = Note(m + 12, 40 if i % 2 else 48, 0)
    return notes


def pads(style, chords4):
    p1, p2 = {}, {}
    for bar, deg in enumerate(chords4):
        c = chord(style, deg)
        p1[bar * 16] = Note(c[1], 44, 16)
        p2[bar * 16] = Note(c[2], 40, 16)
    return p1, p2


def compose(style):
    r = np.random.default_rng(abs(hash_str(style.seed)))
    song = Song(style)
    motifs = {"A": make_motif(r, style), "B": make_motif(r, style)}
    prog = {"I": style.progressions[0], "A": style.progressions[0],
            "B": style.progressions[1 % len(style.progressions)],
            "D": style.progressions[-1], "O": style.progressions[0]}
    for idx, sec in enumerate(style.form):
        chords4 = prog[sec]
        nxt = style.form[idx + 1] if idx + 1 < len(style.form) else style.form[0]
        ch = [dict() for _ in range(CHANNELS)]
        if sec == "I":
            ch[CH_KICK], ch[CH_SNARE], ch[CH_HAT] = drums(style, "light", r)
            ch[CH_ARP] = arp(style, chords4, r, 4)
            ch[CH_BASS] = bass_line(style, chords4, "long", r)
        elif sec in "AB":
            kind = "fill" if nxt not in "AB" or nxt != sec else "full"
            ch[CH_KICK], ch[CH_SNARE], ch[CH_HAT] = drums(style, kind, r)
            ch[CH_BASS] = bass_line(style, chords4, "walk" if sec == "A" else "pulse", r)
            ch[CH_ARP] = arp(style, chords4, r, 2 if sec == "B" else 4)
            lead = {}
            m = motifs[sec]
            for half in range(2):
                placed = place_motif(style, m, [chords4[2 * half], chords4[2 * half + 1]], half == 1, r)
                for row, n in placed.items():
                    lead[half * 32 + row] = n
            ch[CH_LEAD] = lead
        elif sec == "D":
            ch[CH_KICK], ch[CH_SNARE], ch[CH_HAT] = drums(style, "none", r)
            ch[CH_ARP] = arp(style, chords4, r, 2)
            ch[CH_BASS] = bass_line(style, chords4, "long", r)
        elif sec == "O":
            ch[CH_KICK], ch[CH_SNARE], ch[CH_HAT] = drums(style, "light", r)
            ch[CH_BASS] = bass_line(style, chords4, "long", r)
            ch[CH_ARP] = arp(style, chords4, r, 4)
        if style.pad:
            ch[CH_PAD1], ch[CH_PAD2] = pads(style, chords4)
        song.order.append(len(song.patterns))
        song.patterns.append(ch)
    return song


def hash_str(s):
    h = 2166136261
    for c in s.encode("utf-8"):
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h


def seconds_per_row(style):
    # Speed 6 ticks per row, a tick lasting 2.5 / BPM seconds: 4 rows a beat.
    return 6 * 2.5 / style.bpm
