#!/usr/bin/env python3
"""Synthesizes the two sounds of Quorvella.

    assets/suoni/Esatto.wav  a bright rising chime for a right answer
    assets/suoni/no.wav      a soft, low "uh-oh" for a wrong answer

Both are 16-bit mono PCM at 44100 Hz, peak about -3 dBFS, with smooth
fades (no clicks) and about 150 ms of pure silence at the end, because
some sound servers cut the tail of a short clip. The output is fully
deterministic: running the script again gives the same bytes.

Only the Python standard library is used. Run it from anywhere:

    scripts/make-sounds.py
"""

import math
import os
import struct
import wave

RATE = 44100
PEAK_DBFS = -3.0
TAIL_SILENCE = 0.150  # seconds of digital silence at the end of each file

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, os.pardir, "assets", "suoni")


def envelope(t, length, attack, release):
    """Smooth raised-cosine attack, exponential-like decay, raised-cosine release.

    Zero at t=0 and at t=length, so a note never starts or ends with a click.
    """
    if t <= 0.0 or t >= length:
        return 0.0
    a = 1.0
    if t < attack:
        a = 0.5 - 0.5 * math.cos(math.pi * t / attack)
    # gentle decay after the attack, like a struck bell or a soft mallet
    decay = math.exp(-3.0 * max(0.0, t - attack) / length)
    r = 1.0
    if t > length - release:
        r = 0.5 + 0.5 * math.cos(math.pi * (t - (length - release)) / release)
    return a * decay * r


def note(buf, start, length, freq, partials, attack, release, gain=1.0, glide=0.0):
    """Adds one note to buf (a list of floats).

    partials: list of (multiple of freq, relative amplitude)
    glide: relative change of pitch over the note (e.g. -0.04 slides 4% down)
    """
    first = int(round(start * RATE))
    count = int(round(length * RATE))
    need = first + count + 1
    if len(buf) < need:
        buf.extend([0.0] * (need - len(buf)))
    phase = 0.0
    for i in range(count + 1):
        t = i / RATE
        f = freq * (1.0 + glide * (t / length))
        env = envelope(t, length, attack, release)
        if env:
            s = 0.0
            for mult, amp in partials:
                s += amp * math.sin(mult * phase)
            buf[first + i] += gain * env * s
        phase += 2.0 * math.pi * f / RATE


def write_wav(name, buf):
    peak = max(abs(x) for x in buf) or 1.0
    scale = (10.0 ** (PEAK_DBFS / 20.0)) * 32767.0 / peak
    samples = [int(round(x * scale)) for x in buf]
    samples.extend([0] * int(round(TAIL_SILENCE * RATE)))
    os.makedirs(OUT_DIR, exist_ok=True)
    path = os.path.normpath(os.path.join(OUT_DIR, name))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    print("wrote %s (%.3f s)" % (os.path.relpath(path), len(samples) / RATE))


def esatto():
    """Three quick ascending notes of a major chord: C6, E6, G6.

    Each note keeps ringing softly under the next; the last one rings longest.
    """
    bright = [(1, 1.0), (2, 0.28), (3, 0.10), (4, 0.04)]
    buf = []
    note(buf, 0.000, 0.180, 1046.50, bright, attack=0.006, release=0.060, gain=0.80)
    note(buf, 0.085, 0.190, 1318.51, bright, attack=0.006, release=0.070, gain=0.85)
    note(buf, 0.170, 0.260, 1567.98, bright, attack=0.006, release=0.120, gain=1.00)
    return buf


def no():
    """A friendly "uh-oh": two soft low notes falling a minor third, A3 then F#3.

    Mostly pure sine with a touch of second harmonic, slow attack, and the
    second note sliding a little further down, like a sympathetic sigh.
    """
    soft = [(1, 1.0), (2, 0.18), (3, 0.03)]
    buf = []
    note(buf, 0.000, 0.170, 220.00, soft, attack=0.025, release=0.060, gain=0.9)
    note(buf, 0.190, 0.250, 185.00, soft, attack=0.030, release=0.110, gain=1.0,
         glide=-0.035)
    return buf


def main():
    write_wav("Esatto.wav", esatto())
    write_wav("no.wav", no())


if __name__ == "__main__":
    main()
