"""Music: tracker modules (.xm, written byte by byte) and MP3 tracks (rendered
here, encoded with lame), for the menu's music folder and the courts.

XM layout used (FastTracker 2 format, version 0x0104): header of 60 + 276
bytes, packed patterns, then instruments with one 16-bit delta-coded sample
each. Pitch: note C-4 (49) of a sample with relative note 0 and finetune 0
plays at 8363 Hz; every sample's relative note and finetune are set so that
C-4 sounds middle C (or, for drums, plays at the rate it was made at)."""

import math
import os
import struct
import subprocess
import tempfile
import wave
from dataclasses import dataclass, field

import numpy as np

from . import compose as C
from .common import DATA, rng, write_bytes

SR = 22050          # sample rate of instrument samples
PERIOD = 84         # samples per cycle of looped tones: 22050/84 = 262.5 Hz (about C4)


# --- instruments -------------------------------------------------------------

@dataclass
class Instrument:
    name: str
    data: np.ndarray                 # float -1..1
    loop: tuple = None               # (start, length) in samples, or None
    pitched: bool = True             # False: drum, played at its own rate at C-4
    base_hz: float = SR / PERIOD     # pitch of the sample when played at SR
    volume: int = 64
    env: list = None                 # [(tick, 0..64)] volume envelope
    sustain: int = None              # index of the sustain point
    fadeout: int = 0
    vibrato: tuple = (0, 0, 0, 0)    # type, sweep, depth, rate
    panning: int = 128


def harmonic_cycle(amps, periods=1, detune=None):
    """periods cycles of a waveform given by harmonic amplitudes; with detune,
    extra voices at (periods +/- d) cycles per loop for a seamless chorus."""
    n = PERIOD * periods
    t = np.arange(n) / n
    x = np.zeros(n)
    voices = [(periods, 1.0, 0.0)]
    for k, (d, g) in enumerate(detune or []):
        voices.append((periods + d, g, 1.3 * (k + 1)))
    for cycles, g, ph in voices:
        for h, a in enumerate(amps, start=1):
            x += g * a * np.sin(2 * np.pi * h * cycles * t + ph * h)
    return x / np.max(np.abs(x))


def drum_kick(r):
    t = np.arange(int(0.38 * SR)) / SR
    f = 48 + 110 * np.exp(-t * 28)
    x = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t * 7.5)
    click = r.standard_normal(len(t)) * np.exp(-t * 400) * 0.25
    return soft(x + click)


def drum_snare(r):
    t = np.arange(int(0.26 * SR)) / SR
    noise = r.standard_normal(len(t))
    noise = np.convolve(noise, [0.5, -0.5], "same")  # a little brighter
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t * 30)
    return soft(0.8 * noise * np.exp(-t * 17) + 0.7 * body)


def drum_hat(r):
    t = np.arange(int(0.07 * SR)) / SR
    noise = r.standard_normal(len(t))
    hp = noise - np.convolve(noise, np.ones(4) / 4, "same")
    return soft(hp * np.exp(-t * 70))


def pluck(r, seconds=0.9, bright=0.5):
    """A plucked string (Karplus-Strong) at about C4."""
    n = int(seconds * SR)
    buf = r.uniform(-1, 1, PERIOD)
    out = np.zeros(n)
    for i in range(n):
        j = i % PERIOD
        out[i] = buf[j]
        buf[j] = 0.996 * ((1 - bright) * buf[j] + bright * 0.5 * (buf[j] + buf[(j + 1) % PERIOD]))
    return soft(out)


def soft(x):
    x = x - np.mean(x)
    x = x / (np.max(np.abs(x)) + 1e-12)
    n = min(len(x) // 4, int(0.01 * SR))
    x[-n:] *= np.linspace(1, 0, n)
    return x


def instruments(style):
    r = rng("instr-" + style.seed)
    bright = {"warm": [1, .45, .25, .12, .08, .04], "bright": [1, .6, .45, .3, .22, .15, .1, .07]}
    bass = harmonic_cycle([1, .55, .3, .18, .1, .06], periods=8)
    lead_amps = [1, 0, .33, 0, .2, 0, .14, 0, .1] if style.scale is not C.MAJOR else bright["bright"]
    lead = harmonic_cycle(lead_amps, periods=8)
    pad = harmonic_cycle(bright["warm"], periods=128, detune=[(1, 0.7), (-1, 0.7)])
    return [
        Instrument("Kick", drum_kick(r), pitched=False),
        Instrument("Snare", drum_snare(r), pitched=False, volume=52),
        Instrument("Hat", drum_hat(r), pitched=False, volume=40),
        Instrument("Bass", bass, loop=(0, len(bass)), env=[(0, 64), (4, 54), (30, 40)], sustain=2, fadeout=5000),
        Instrument("Lead", lead, loop=(0, len(lead)), volume=44,
                   env=[(0, 0), (2, 64), (12, 50), (60, 40)], sustain=3, fadeout=2500, vibrato=(0, 30, 6, 10)),
        Instrument("Pluck", pluck(r), volume=40),
        Instrument("Pad", pad, loop=(0, len(pad)), volume=30,
                   env=[(0, 0), (24, 52), (60, 44)], sustain=2, fadeout=900, panning=96),
        Instrument("Pad2", pad, loop=(0, len(pad)), volume=30,
                   env=[(0, 0), (24, 52), (60, 44)], sustain=2, fadeout=900, panning=160),
    ]


# Which instrument (1-based) each channel of the composer plays.
CHANNEL_INSTR = {C.CH_KICK: 1, C.CH_SNARE: 2, C.CH_HAT: 3, C.CH_BASS: 4, C.CH_LEAD: 5,
                 C.CH_ARP: 6, C.CH_PAD1: 7, C.CH_PAD2: 8}


def xm_note(midi):
    """MIDI 60 (middle C) is XM C-4, note 49."""
    n = midi - 11
    if not 1 <= n <= 96:
        raise ValueError("note out of range: %d" % midi)
    return n


def relative_pitch(ins):
    """(relative note, finetune) that make C-4 sound as intended."""
    if ins.pitched:
        semis = 12 * math.log2(261.6256 * SR / (ins.base_hz * 8363))
    else:
        semis = 12 * math.log2(SR / 8363)
    rel = int(round(semis))
    fine = int(round((semis - rel) * 128))
    return rel, max(-128, min(127, fine))


def pack_pattern(pattern):
    """One pattern as XM packed rows; key-offs follow notes with a length."""
    cells = [[None] * C.CHANNELS for _ in range(C.ROWS)]
    for ch in range(C.CHANNELS):
        for row, note in sorted(pattern[ch].items()):
            midi = note.midi if note.midi else 60
            cells[row][ch] = (xm_note(midi), CHANNEL_INSTR[ch], 0x10 + min(64, note.vel))
        for row, note in sorted(pattern[ch].items()):
            off = row + note.length
            if note.length and off < C.ROWS and cells[off][ch] is None:
                cells[off][ch] = (97, 0, 0)
    out = bytearray()
    for row in cells:
        for cell in row:
            if cell is None:
                out.append(0x80)
                continue
            note, ins, vol = cell
            flags = 0x80 | 0x01 | (0x02 if ins else 0) | (0x04 if vol else 0)
            out.append(flags)
            out.append(note)
            if ins:
                out.append(ins)
            if vol:
                out.append(vol)
    return bytes(out)


def fixed(text, n):
    b = text.encode("ascii")[:n]
    return b + b"\0" * (n - len(b))


def envelope_bytes(points):
    pts = list(points or [])[:12]
    data = b"".join(struct.pack("<HH", x, y) for x, y in pts)
    return data + b"\0" * (48 - len(data)), len(pts)


def sample_pcm16(x):
    return np.clip(np.round(x * 32000), -32768, 32767).astype(np.int16)


def instrument_bytes(ins):
    pcm = sample_pcm16(ins.data)
    # 16-bit samples are stored as differences from the previous value.
    delta = np.diff(pcm.astype(np.int32), prepend=0).astype(np.int16)
    rel, fine = relative_pitch(ins)
    vol_env, nvol = envelope_bytes(ins.env)
    pan_env, npan = envelope_bytes(None)
    vol_type = (1 if ins.env else 0) | (2 if ins.env and ins.sustain is not None else 0)
    head = bytearray()
    head += struct.pack("<I", 263)
    head += fixed(ins.name, 22)
    head += struct.pack("<BH", 0, 1)
    head += struct.pack("<I", 40)
    head += bytes(96)                       # every note plays sample 0
    head += vol_env + pan_env
    head += struct.pack("<BB", nvol, npan)
    head += struct.pack("<BBB", ins.sustain or 0, 0, 0)
    head += struct.pack("<BBB", 0, 0, 0)
    head += struct.pack("<BB", vol_type, 0)
    head += struct.pack("<BBBB", *ins.vibrato)
    head += struct.pack("<H", ins.fadeout)
    head += bytes(22)
    assert len(head) == 263, len(head)
    if ins.loop:
        loop_start, loop_len, loop_type = ins.loop[0] * 2, ins.loop[1] * 2, 1
    else:
        loop_start, loop_len, loop_type = 0, 0, 0
    sh = struct.pack("<III", len(pcm) * 2, loop_start, loop_len)
    sh += struct.pack("<BbBBbB", ins.volume, fine, loop_type | 0x10, ins.panning, rel, 0)
    sh += fixed(ins.name, 22)
    assert len(sh) == 40
    return bytes(head) + sh + delta.astype("<i2").tobytes()


def xm_bytes(song):
    style = song.style
    ins = instruments(style)
    out = bytearray()
    out += b"Extended Module: "
    out += fixed(style.title, 20)
    out += b"\x1a"
    out += fixed("RKT2 content tool", 20)
    out += struct.pack("<H", 0x0104)
    order = bytes(song.order) + bytes(256 - len(song.order))
    out += struct.pack("<IHHHHHHHH", 276, len(song.order), 0, C.CHANNELS, len(song.patterns),
                       len(ins), 1, 6, style.bpm)
    out += order
    for p in song.patterns:
        data = pack_pattern(p)
        out += struct.pack("<IBHH", 9, 0, C.ROWS, len(data))
        out += data
    for i in ins:
        out += instrument_bytes(i)
    return bytes(out)


# --- MP3 rendering -------------------------------------------------------------

OUT_SR = 44100


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def render(song):
    """Synthesizes the song directly (no tracker): richer voices, a stereo-free
    mono mix with a light reverb, ready for the encoder."""
    style = song.style
    spr = C.seconds_per_row(style)
    total = len(song.order) * C.ROWS * spr
    n = int((total + 2.0) * OUT_SR)
    mix = np.zeros(n)
    r = rng("render-" + style.seed)
    kick = resample(drum_kick(r), SR, OUT_SR)
    snare = resample(drum_snare(r), SR, OUT_SR)
    hat = resample(drum_hat(r), SR, OUT_SR)
    gains = {C.CH_KICK: 0.9, C.CH_SNARE: 0.55, C.CH_HAT: 0.22, C.CH_BASS: 0.5, C.CH_LEAD: 0.34,
             C.CH_ARP: 0.2, C.CH_PAD1: 0.13, C.CH_PAD2: 0.13}
    for pi, pat_index in enumerate(song.order):
        pat = song.patterns[pat_index]
        for ch in range(C.CHANNELS):
            for row, note in pat[ch].items():
                start = int(((pi * C.ROWS + row) * spr) * OUT_SR)
                vel = note.vel / 64.0 * gains[ch]
                if ch == C.CH_KICK:
                    seg = kick
                elif ch == C.CH_SNARE:
                    seg = snare
                elif ch == C.CH_HAT:
                    seg = hat
                else:
                    seg = voice(ch, note, spr, r)
                end = min(n, start + len(seg))
                mix[start:end] += vel * seg[: end - start]
    mix = add_reverb(mix, r)
    mix /= np.max(np.abs(mix)) + 1e-12
    mix *= 0.9
    # Trim to a whole number of patterns (the tail of the last note fades out
    # over the two extra seconds) so the track loops near its beat.
    return mix


def voice(ch, note, spr, r):
    f = midi_hz(note.midi)
    hold = max(1, note.length) * spr
    if ch == C.CH_ARP:
        dur = 0.5
        t = np.arange(int(dur * OUT_SR)) / OUT_SR
        x = sum((0.6 ** k) * np.sin(2 * np.pi * f * (k + 1) * t) for k in range(5))
        return x * np.exp(-t * 7) * (1 - np.exp(-t * 600))
    release = 0.25 if ch != C.CH_PAD1 and ch != C.CH_PAD2 else 0.8
    dur = hold + release
    t = np.arange(int(dur * OUT_SR)) / OUT_SR
    env = np.minimum(1.0, t / (0.01 if ch == C.CH_BASS else 0.03 if ch == C.CH_LEAD else 0.5))
    env *= np.where(t < hold, 1.0, np.exp(-(t - hold) / (release / 4)))
    if ch == C.CH_BASS:
        x = sum(a * np.sin(2 * np.pi * f * (k + 1) * t) for k, a in enumerate([1, .5, .3, .15]))
        env *= 0.75 + 0.25 * np.exp(-t * 6)
    elif ch == C.CH_LEAD:
        vib = 1 + 0.004 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1, t / 0.3)
        ph = 2 * np.pi * f * np.cumsum(vib) / OUT_SR
        x = sum(a * np.sin((k + 1) * ph) for k, a in enumerate([1, .5, .35, .2, .12, .08]))
    else:
        x = sum(np.sin(2 * np.pi * f * d * t + p) * 0.5 + 0.25 * np.sin(4 * np.pi * f * d * t + p)
                for d, p in ((1.0, 0), (1.004, 1.1), (0.996, 2.3)))
    return x * env


def resample(x, a, b):
    n = int(len(x) * b / a)
    return np.interp(np.arange(n) * a / b, np.arange(len(x)), x)


def add_reverb(x, r, seconds=1.6, wet=0.18):
    n = int(seconds * OUT_SR)
    t = np.arange(n) / OUT_SR
    ir = r.standard_normal(n) * np.exp(-t * 4.0)
    ir[: int(0.02 * OUT_SR)] = 0
    size = 1 << int(math.ceil(math.log2(len(x) + n)))
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[: len(x)]
    y *= np.max(np.abs(x)) / (np.max(np.abs(y)) + 1e-12)
    return x + wet * y


def mp3_bytes(song, kbps=96):
    x = render(song)
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2").tobytes()
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        mp3 = os.path.join(tmp, "out.mp3")
        with wave.open(src, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(OUT_SR)
            w.writeframes(pcm)
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", str(kbps), "--cbr", "--tt", song.style.title,
                        "--ta", "RKT2", src, mp3], check=True)
        with open(mp3, "rb") as f:
            return f.read()


# --- the tracks ------------------------------------------------------------

STYLES = {
    # Menu tracks (data/Music): the names are what the menu shows.
    "Music/Centre Court.xm": C.Style("Centre Court", "centre-court", 124, 60, C.MAJOR,
                                     [[0, 5, 3, 4], [3, 4, 2, 5], [5, 3, 0, 4]], "IAABADABO"),
    "Music/Night Rally.xm": C.Style("Night Rally", "night-rally", 132, 57, C.MINOR,
                                    [[0, 5, 2, 6], [3, 0, 6, 4], [0, 3, 5, 4]], "IAABBDAABO", drive=1.3),
    "Music/Sunset Deuce.mp3": C.Style("Sunset Deuce", "sunset-deuce", 100, 62, C.MAJOR,
                                      [[0, 3, 5, 4], [5, 3, 0, 4], [3, 4, 0, 0]], "IAABDAB", drive=0.8),
    # Court music, in the court folders.
    "Courts/Classic/Classic.xm": C.Style("Classic Court", "classic-court", 118, 62, C.MAJOR,
                                         [[0, 4, 5, 3], [1, 4, 0, 5], [3, 4, 0, 4]], "IAABADAB"),
    "Courts/Clay/Clay.xm": C.Style("Red Clay Siesta", "red-clay", 108, 59, C.DORIAN,
                                   [[0, 3, 0, 6], [3, 6, 0, 4], [0, 3, 6, 3]], "IAABDABO", drive=0.9),
    "Courts/Neon/Neon.xm": C.Style("Neon Overdrive", "neon-overdrive", 138, 57, C.MINOR,
                                   [[0, 6, 5, 6], [5, 3, 4, 4], [0, 5, 3, 4]], "IAABBDABO", drive=1.4),
    "Courts/Beach/Beach.xm": C.Style("Sandy Serve", "sandy-serve", 112, 64, C.MAJOR,
                                     [[0, 3, 4, 3], [5, 4, 3, 4], [0, 4, 3, 4]], "IAABDAB", drive=0.9),
    "Courts/Arena/Arena.mp3": C.Style("Floodlights", "floodlights", 128, 58, C.MINOR,
                                      [[0, 5, 6, 4], [3, 4, 0, 0], [5, 6, 0, 4]], "IAABBDAB", drive=1.2),
}


def check_mp3(path, expected_seconds):
    """Decodes the file again with lame and checks its length and level."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "back.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
        with wave.open(out, "rb") as w:
            seconds = w.getnframes() / w.getframerate()
            pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    if abs(seconds - expected_seconds) > 0.5:
        raise RuntimeError("%s decodes to %.2f s, expected %.2f s" % (path, seconds, expected_seconds))
    if np.sqrt(np.mean((pcm / 32768.0) ** 2)) < 0.03:
        raise RuntimeError("%s decodes to near silence" % path)


def make_music():
    for rel, style in STYLES.items():
        song = C.compose(style)
        path = os.path.join(DATA, *rel.split("/"))
        if rel.endswith(".xm"):
            write_bytes(path, xm_bytes(song))
        else:
            write_bytes(path, mp3_bytes(song))
            expected = len(song.order) * C.ROWS * C.seconds_per_row(style) + 2.0
            check_mp3(path, expected)
