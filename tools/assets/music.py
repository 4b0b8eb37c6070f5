"""The music: four short pieces of our own, written as MIDI by this script from seeded chord progressions and
melodies, played by fluidsynth with a General MIDI soundfont, the release tail folded onto the start so each piece
loops, and encoded as MP3."""
import os
import random
import subprocess
import tempfile

import numpy as np

import audio
import family

OUT = family.out_folder(__doc__, optional=True)
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
PPQ = 480


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def midi_file(events, bpm):
    """A format-0 file from (tick, kind, channel, a, b) events; kind "on", "off" or "program"."""
    track = bytearray()
    tempo = int(60_000_000 / bpm)
    track += vlq(0) + b"\xff\x51\x03" + tempo.to_bytes(3, "big")
    order = {"program": 0, "off": 1, "on": 2}
    last = 0
    for tick, kind, ch, a, b in sorted(events, key=lambda e: (e[0], order[e[1]], e[2], e[3])):
        track += vlq(tick - last)
        last = tick
        if kind == "program":
            track += bytes([0xC0 | ch, a])
        elif kind == "on":
            track += bytes([0x90 | ch, a, b])
        else:
            track += bytes([0x80 | ch, a, 0])
    track += vlq(0) + b"\xff\x2f\x00"
    return b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + \
        PPQ.to_bytes(2, "big") + b"MTrk" + len(track).to_bytes(4, "big") + bytes(track)


MINOR = [0, 2, 3, 5, 7, 8, 10]
MAJOR = [0, 2, 4, 5, 7, 9, 11]


def chord_notes(root, scale, degree):
    """The triad on a scale degree, as MIDI notes above `root`."""
    return [root + scale[(degree + k) % 7] + 12 * ((degree + k) // 7) for k in (0, 2, 4)]


def compose(seed, root, scale, progression, bpm, beats_per_bar, melody_program, accomp_program, style, repeats=2):
    r = random.Random(seed)
    events = [(0, "program", 0, melody_program, 0), (0, "program", 1, accomp_program, 0),
              (0, "program", 2, accomp_program, 0)]
    bar = PPQ * beats_per_bar
    rhythms = [[2, 1, 1], [1, 1, 2], [1.5, 0.5, 1, 1], [3, 1], [1, 1, 1, 1], [2, 2]] if beats_per_bar == 4 else \
        [[1, 1, 1], [2, 1], [1.5, 0.5, 1], [3]]
    # One phrase of melody over the progression, played `repeats` times with a varied ending.
    phrase = []
    pitch = root + 12 + scale[4]
    for i, degree in enumerate(progression):
        tones = chord_notes(root + 12, scale, degree)
        rhythm = r.choice(rhythms)
        notes = []
        for k, beats in enumerate(rhythm):
            if k == 0:
                target = min(tones + [t + 12 for t in tones], key=lambda n: abs(n - pitch))
            else:
                step = r.choice([-2, -1, -1, 1, 1, 2])
                idx = [root + 12 + s + 12 * o for o in (0, 1) for s in scale]
                cur = min(range(len(idx)), key=lambda j: abs(idx[j] - pitch))
                target = idx[max(0, min(len(idx) - 1, cur + step))]
            pitch = target
            notes.append((pitch, beats))
        phrase.append(notes)
    tick = 0
    total_bars = len(progression) * repeats
    for rep in range(repeats):
        for i, degree in enumerate(progression):
            start = tick
            tones = chord_notes(root, scale, degree)
            last_bar = rep == repeats - 1 and i == len(progression) - 1
            notes = [(chord_notes(root + 12, scale, 0)[0], beats_per_bar)] if last_bar else phrase[i]
            t = start
            for pitch, beats in notes:
                dur = int(beats * PPQ)
                vel = 84 if t == start else 72
                events += [(t, "on", 0, pitch, vel), (t + dur - 20, "off", 0, pitch, 0)]
                t += dur
            if style == "arpeggio":
                pattern = [tones[0] - 12, tones[0], tones[1], tones[2], tones[1] + 12, tones[2], tones[1], tones[0]]
                step = bar // len(pattern)
                for k, n in enumerate(pattern):
                    events += [(start + k * step, "on", 1, n, 60), (start + k * step + step * 3, "off", 1, n, 0)]
            else:
                for n in [tones[0] - 12] + tones:
                    events += [(start, "on", 2, n, 52), (start + bar - 10, "off", 2, n, 0)]
            tick += bar
    seconds = total_bars * beats_per_bar * 60.0 / bpm
    return midi_file(events, bpm), seconds


SONGS = [
    # file, seed, root, scale, progression (scale degrees, 0-based), bpm, beats, melody, accompaniment, style
    ("hatikvah", 1, 52, MINOR, [0, 3, 6, 2, 5, 3, 4, 0], 66, 4, 73, 48, "pad"),
    ("harp", 2, 50, MAJOR, [0, 4, 5, 3, 0, 3, 4, 0], 84, 3, 46, 46, "arpeggio"),
    ("harp2", 3, 55, MINOR, [0, 5, 2, 6, 3, 0, 4, 0], 76, 4, 46, 46, "arpeggio"),
    ("harp3", 4, 48, MAJOR, [0, 5, 3, 4, 0, 1, 4, 0], 92, 4, 73, 46, "arpeggio"),
]


def render(mid, seconds):
    with tempfile.TemporaryDirectory() as tmp:
        mid_path = os.path.join(tmp, "song.mid")
        raw = os.path.join(tmp, "song.raw")
        with open(mid_path, "wb") as f:
            f.write(mid)
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", "0.7", "-r", str(audio.RATE), "-T", "raw", "-O", "float",
                        "-o", "synth.reverb.active=1", "-o", "synth.chorus.active=0", "-F", raw, SOUNDFONT, mid_path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = np.fromfile(raw, dtype="<f4").astype(float).reshape(-1, 2)
    length = int(round(seconds * audio.RATE))
    return np.stack([audio.fold_tail(data[:, 0], length), audio.fold_tail(data[:, 1], length)], axis=1)


def main():
    folder = os.path.join(OUT, "assets", "sounds")
    for name, *args in SONGS:
        mid, seconds = compose(*args)
        stereo = audio.normalize(render(mid, seconds), 0.85)
        audio.write_mp3(os.path.join(folder, name + ".mp3"), stereo, bitrate=112, channels=2)


main()
