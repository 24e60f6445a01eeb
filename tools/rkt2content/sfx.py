"""Synthesized sound effects for the courts' sound banks.

Every effect is built from sines, filtered noise and envelopes, then faded in
and out (no clicks), peak-normalised and written as 16-bit mono WAV.
A court passes a Timbre, so the same event sounds related but not identical
from court to court (wooden, soft clay, synthetic, indoor arena)."""

import io
import wave
from dataclasses import dataclass

import numpy as np

RATE = 22050


@dataclass
class Timbre:
    hit_freq: float = 720.0     # body resonance of a bat hit, Hz
    hit_decay: float = 38.0     # 1/s; larger = shorter, drier hit
    brightness: float = 1.0     # scales the noise band of hits (0.5 soft .. 1.5 bright)
    synthetic: float = 0.0      # 0 acoustic .. 1 square-wave blips
    reverb: float = 0.0         # 0 dry .. 0.5 big hall
    chime_root: float = 659.26  # first note of the point chime, Hz
    crowd_size: int = 40        # voices in the cheers


def t_axis(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def band_noise(rng, n, lo, hi, tilt=0.0):
    """White noise limited to lo..hi Hz (soft edges), via the FFT."""
    spec = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    edge = lambda x, c, w: 1.0 / (1.0 + np.exp(-(x - c) / w))
    gain = edge(f, lo, max(lo * 0.15, 5.0)) * (1.0 - edge(f, hi, hi * 0.15))
    if tilt:
        gain *= (np.maximum(f, 20.0) / 1000.0) ** tilt
    out = np.fft.irfft(spec * gain, n)
    return out / (np.max(np.abs(out)) + 1e-12)


def lowpass(x, cutoff):
    spec = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    spec *= 1.0 / np.sqrt(1.0 + (f / cutoff) ** 4)
    return np.fft.irfft(spec, len(x))


def reverb(rng, x, amount, length=1.2):
    if amount <= 0:
        return x
    n = int(length * RATE)
    ir = rng.standard_normal(n) * np.exp(-t_axis(length) * 5.5)
    ir = lowpass(ir, 4000.0)
    ir[0] = 0
    tail = np.fft.irfft(np.fft.rfft(x, len(x) + n) * np.fft.rfft(ir, len(x) + n), len(x) + n)
    tail *= np.max(np.abs(x)) / (np.max(np.abs(tail)) + 1e-12)
    y = np.concatenate([x, np.zeros(n)]) + amount * tail
    return trim(y)


def trim(x, floor=0.002):
    """Cuts the silent tail (below floor of the peak)."""
    peak = np.max(np.abs(x)) + 1e-12
    idx = np.nonzero(np.abs(x) > floor * peak)[0]
    end = min(len(x), (idx[-1] + 1 if len(idx) else len(x)) + int(0.01 * RATE))
    return x[:end]


def finish(x, peak=0.89, fade_in=0.002, fade_out=0.012):
    """Fades both ends (no clicks), removes DC and normalises to `peak`."""
    x = np.asarray(x, dtype=np.float64)
    x = x - np.mean(x)
    n_in = max(1, int(fade_in * RATE))
    n_out = max(1, int(fade_out * RATE))
    x[:n_in] *= np.linspace(0.0, 1.0, n_in)
    x[-n_out:] *= np.linspace(1.0, 0.0, n_out) ** 2
    x *= peak / (np.max(np.abs(x)) + 1e-12)
    return x


def wav_bytes(x, rate=RATE):
    """16-bit mono WAV at `rate` Hz (x is synthesized at RATE)."""
    if rate != RATE:
        n = int(round(len(x) * rate / RATE))
        x = np.interp(np.arange(n) * (RATE / rate), np.arange(len(x)), x)
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
    return buf.getvalue()


def tone(freq, t, shape=0.0):
    """A sine that turns towards a soft square as shape goes 0 -> 1.
    freq may be an array (a pitch sweep); the phase is integrated."""
    phase = 2 * np.pi * np.cumsum(np.broadcast_to(freq, t.shape)) / RATE
    s = np.sin(phase)
    if shape > 0:
        s = (1 - shape) * s + shape * np.tanh(4.0 * s)
    return s


# --- events ---------------------------------------------------------------

def hit(rng, tb, variant, hard=False):
    """A bat striking the ball: a short click, a resonant body and a little air."""
    dur = 0.32 if hard else 0.2
    t = t_axis(dur)
    f0 = tb.hit_freq * (1.0 + 0.06 * (variant - 1)) * (0.8 if hard else 1.0)
    sweep = f0 * (1.0 + 0.35 * np.exp(-t * 60))
    body = tone(sweep, t, tb.synthetic) * np.exp(-t * tb.hit_decay * (0.75 if hard else 1.0))
    body2 = 0.4 * tone(sweep * 2.71, t) * np.exp(-t * tb.hit_decay * 2.2)
    click = band_noise(rng, len(t), 1500 * tb.brightness, 7000 * tb.brightness) * np.exp(-t * 260)
    x = body + body2 + 0.6 * click
    if hard:
        thump = tone(95.0 * (1 + np.exp(-t * 30)), t) * np.exp(-t * 18)
        crack = band_noise(rng, len(t), 2500, 9000) * np.exp(-t * 120)
        x = x + 1.1 * thump + 0.8 * crack
    return finish(reverb(rng, x, tb.reverb))


def swish(rng, tb, variant):
    """A spin hit: the hit itself with an air sweep brushing across the ball."""
    dur = 0.42
    t = t_axis(dur)
    x = np.zeros(len(t))
    bands = [(500, 1400), (900, 2600), (1600, 4200), (2600, 6500), (3800, 9000)]
    if variant % 2:
        bands = bands[::-1]  # the other direction of spin sweeps down
    centres = np.linspace(0.06, 0.3, len(bands))
    for (lo, hi), c in zip(bands, centres):
        env = np.exp(-((t - c) / 0.055) ** 2)
        x += band_noise(rng, len(t), lo * tb.brightness, hi * tb.brightness) * env
    h = hit(rng, tb, variant)
    x[: len(h)] += 0.7 * h[: len(x)]
    return finish(reverb(rng, x, tb.reverb * 0.7))


def fumble(rng, tb, variant):
    """The ball glancing off a bat edge: a dull, muffled knock and rattle."""
    t = t_axis(0.3)
    f0 = 150.0 + 25.0 * variant
    knock = tone(f0 * (1 + 0.4 * np.exp(-t * 40)), t) * np.exp(-t * 22)
    rattle = lowpass(band_noise(rng, len(t), 120, 900), 700) * np.exp(-t * 30)
    second = np.zeros(len(t))
    d = int((0.07 + 0.02 * variant) * RATE)
    second[d:] = 0.45 * knock[: len(t) - d]
    x = knock + 0.5 * rattle + second
    return finish(lowpass(x, 1100.0))


def border(rng, tb, variant):
    """The ball ticking off the top or bottom line: short and unobtrusive.
    The match retunes this bank by position, so keep it pitch-neutral."""
    t = t_axis(0.09)
    f = 1900.0 + 250.0 * variant
    x = tone(f, t, tb.synthetic * 0.5) * np.exp(-t * 70) + 0.35 * band_noise(rng, len(t), 2500, 8000) * np.exp(-t * 300)
    return finish(x, peak=0.6, fade_out=0.02)


def bell(freq, t, decay=3.2):
    """A soft bell: a few inharmonic partials with their own decays."""
    partials = [(1.0, 1.0, 1.0), (2.0, 0.45, 1.6), (3.01, 0.22, 2.3), (4.17, 0.12, 3.1)]
    x = np.zeros(len(t))
    for ratio, amp, dmul in partials:
        x += amp * np.sin(2 * np.pi * freq * ratio * t) * np.exp(-t * decay * dmul)
    return x * (1 - np.exp(-t * 900))


def chime(rng, tb, variant):
    """A point: two bell notes a fourth or fifth apart."""
    t = t_axis(0.9)
    r = tb.chime_root
    second = r * (1.5 if variant % 2 else 4.0 / 3.0)
    x = bell(r, t)
    d = int(0.13 * RATE)
    x[d:] += bell(second, t[: len(t) - d])
    return finish(reverb(rng, x, 0.2 + tb.reverb, 0.8), fade_out=0.08)


def ace(rng, tb, variant):
    """An ace: a rising arpeggio landing on a bright chord, with a shimmer."""
    t = t_axis(1.6)
    r = tb.chime_root
    notes = [1.0, 1.25, 1.5, 2.0, 2.5] if variant == 0 else [1.0, 1.189, 1.5, 1.782, 2.0]
    x = np.zeros(len(t))
    for i, ratio in enumerate(notes):
        d = int(i * 0.075 * RATE)
        x[d:] += (0.8 + 0.1 * i) * bell(r * ratio, t[: len(t) - d], decay=2.4)
    shimmer = band_noise(rng, len(t), 6000, 10000) * np.exp(-((t - 0.45) / 0.25) ** 2) * 0.12
    sparkle = np.sin(2 * np.pi * r * 4 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 14 * t)) * np.exp(-((t - 0.5) / 0.3) ** 2) * 0.15
    return finish(reverb(rng, x + shimmer + sparkle, 0.25 + tb.reverb, 1.0), fade_out=0.2)


def crowd(rng, tb, level):
    """Cheers after a long rally; level 1 polite applause .. 3 a roaring crowd."""
    dur = [1.7, 2.4, 3.2][level - 1]
    t = t_axis(dur)
    n = len(t)
    swell = np.minimum(1.0, t / [0.25, 0.35, 0.45][level - 1]) * np.exp(-np.maximum(0.0, t - dur * 0.45) * [2.2, 1.8, 1.5][level - 1])
    # Applause: many short claps at random times.
    claps = np.zeros(n)
    clap = band_noise(rng, int(0.03 * RATE), 800, 5000) * np.exp(-t_axis(0.03) * 140)
    count = int([60, 110, 170][level - 1] * dur)
    for when in rng.uniform(0, dur * 0.9, count):
        i = int(when * RATE)
        seg = clap[: n - i] * rng.uniform(0.3, 1.0)
        claps[i: i + len(seg)] += seg
    x = 0.5 * claps / (np.max(np.abs(claps)) + 1e-12)
    # Voices: band-limited noise with a vowel-ish formant and a wobbling pitch.
    if level >= 2:
        voices = np.zeros(n)
        for _ in range(tb.crowd_size * (level - 1)):
            f = rng.uniform(180, 420)
            start = rng.uniform(0.0, 0.4)
            env = np.clip((t - start) / 0.15, 0, 1) * np.exp(-np.maximum(0, t - start - rng.uniform(0.5, dur * 0.6)) * 3)
            wob = f * (1 + 0.04 * np.sin(2 * np.pi * rng.uniform(3, 6) * t + rng.uniform(0, 6)))
            v = np.tanh(2.0 * tone(wob, t)) * env
            voices += v * rng.uniform(0.3, 1.0)
        voices = lowpass(voices, 1400.0) + 0.3 * band_noise(rng, n, 400, 2500) * swell
        x += 0.7 * voices / (np.max(np.abs(voices)) + 1e-12)
    if level == 3:
        # Two whistles from the stands.
        for start in (0.35, 1.05):
            w = t_axis(0.5)
            f = 2200 + 500 * np.sin(np.pi * w / 0.5)
            seg = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.sin(np.pi * w / 0.5) ** 2 * 0.25
            i = int(start * RATE)
            x[i: i + len(seg)] += seg[: n - i]
    x *= swell
    return finish(reverb(rng, x, 0.15 + tb.reverb, 0.9), peak=0.85, fade_in=0.02, fade_out=0.3)
