#!/usr/bin/env python3
"""Writes the three alert sounds (sms.wav, ring.wav, cmd.wav) as 16-bit PCM mono.

Usage: make_sounds.py [output folder]   (default: src/resources/sounds beside this script's repository)

The sounds are built from sine tones with short fades so that they do not click, and are
deterministic: running the script again gives the same bytes.
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
VOLUME = 0.45


def tone(freq, seconds, volume=VOLUME, fade=0.012, harmonic=0.0):
    """A sine tone with a linear fade in and out; harmonic adds a soft octave above."""
    count = int(RATE * seconds)
    fade_count = max(1, int(RATE * fade))
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / fade_count, (count - 1 - i) / fade_count)
        value = math.sin(2 * math.pi * freq * t) + harmonic * math.sin(4 * math.pi * freq * t)
        samples.append(volume * envelope * value / (1.0 + harmonic))
    return samples


def decaying(freq, seconds, volume=VOLUME, decay=6.0):
    """A struck tone: quick attack, exponential decay (a chime)."""
    count = int(RATE * seconds)
    attack = int(RATE * 0.005)
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / max(1, attack)) * math.exp(-decay * t)
        tail = min(1.0, (count - 1 - i) / (RATE * 0.01))
        samples.append(volume * envelope * tail * math.sin(2 * math.pi * freq * t))
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(*tracks):
    length = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(length)]


def sms_sound():
    # Two-tone chime: a fifth upward, the second note overlapping the first's decay.
    first = decaying(880.0, 0.45)
    second = silence(0.14) + decaying(1318.5, 0.42)
    return mix(first, second)


def ring_sound():
    # A telephone-like burst: two short rings of a warbled 440/480 Hz pair.
    burst = []
    for _ in range(2):
        burst += mix(tone(440.0, 0.22, volume=0.25), tone(480.0, 0.22, volume=0.25))
        burst += silence(0.06)
    return burst


def cmd_sound():
    # A click followed by a rising blip.
    click = tone(2000.0, 0.012, volume=0.35, fade=0.002)
    blip = []
    count = int(RATE * 0.14)
    phase = 0.0
    for i in range(count):
        freq = 600.0 + 900.0 * i / count
        phase += 2 * math.pi * freq / RATE
        envelope = min(1.0, i / (RATE * 0.005), (count - 1 - i) / (RATE * 0.02))
        blip.append(VOLUME * envelope * math.sin(phase))
    return click + silence(0.04) + blip


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
        out.writeframes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, build in (("sms.wav", sms_sound), ("ring.wav", ring_sound), ("cmd.wav", cmd_sound)):
        samples = build()
        write(os.path.join(folder, name), samples)
        print(f"{name}: {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main()
