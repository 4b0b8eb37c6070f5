"""The sounds: seamless ambient loops and one-shots, synthesised (sox noise and filters, numpy tones and
envelopes), encoded as MP3. Loop lengths are the lengths the game relies on (see LOOPS)."""
import os

import numpy as np

import audio
import family
from audio import RATE, sox, synth, t

OUT = family.out_folder(__doc__, optional=True)
FADE = 1.0  # seconds of cross-fade at each loop's seam

# name: seconds (the wind's second player seeks 10 s in, the forest's starts at half length)
LOOPS = {"wind": 16.0, "rain": 8.0, "temple": 12.0, "fire": 8.0, "courtyard": 12.0, "forest": 16.0, "horseclop": 2.0}


def rng(name):
    return np.random.default_rng(sum(ord(c) * 131 ** i for i, c in enumerate(name)) % (2 ** 32))


def periodic(length, cycles, phase=0.0):
    """A slow sine that completes whole cycles over the loop, so it joins itself."""
    return np.sin(2 * np.pi * cycles * np.arange(int(length * RATE)) / (length * RATE) + phase)


def wind(L):
    n = L + FADE
    x = sox(synth(n, "brownnoise"), "bandpass 380 400h", "gain -3")
    gust = 0.55 + 0.3 * np.sin(2 * np.pi * t(n) / 5.3) + 0.15 * np.sin(2 * np.pi * t(n) / 2.1 + 1)
    whistle = sox(synth(n, "pinknoise"), "bandpass 900 60h") * (0.3 + 0.3 * np.sin(2 * np.pi * t(n) / 7.1))
    return x * gust + whistle * 0.4


def rain(L):
    n = L + FADE
    hiss = sox(synth(n, "whitenoise"), "highpass 1200", "lowpass 7000") * 0.35
    r = rng("rain")
    drops = np.zeros(len(hiss))
    for pos in r.integers(0, len(drops) - 2000, int(n * 60)):
        k = np.arange(600)
        drops[pos:pos + 600] += r.uniform(0.2, 0.8) * np.sin(2 * np.pi * r.uniform(1800, 4500) * k / RATE) * np.exp(-k / 90)
    return hiss + drops * 0.5


def temple(L):
    n = L + FADE
    tt = t(n)
    drone = sum(a * np.sin(2 * np.pi * f * tt + p) for f, a, p in ((110, 0.5, 0), (110.4, 0.3, 1), (165, 0.25, 2),
                                                                   (220.3, 0.15, 0.5), (277.2, 0.08, 1.5)))
    drone *= 0.8 + 0.2 * np.sin(2 * np.pi * tt / 6.0)
    air = sox(synth(n, "pinknoise"), "lowpass 600") * 0.15
    return sox(drone * 0.5 + air, "reverb 60 50 80")


def fire(L):
    n = L + FADE
    roar = sox(synth(n, "brownnoise"), "lowpass 500") * 0.8
    r = rng("fire")
    crackle = np.zeros(len(roar))
    for pos in r.integers(0, len(crackle) - 400, int(n * 25)):
        k = np.arange(300)
        crackle[pos:pos + 300] += r.uniform(-1, 1, 300) * np.exp(-k / r.uniform(15, 60)) * r.uniform(0.3, 1.0)
    return roar * (0.8 + 0.2 * np.sin(2 * np.pi * t(n) * 0.7)) + sox(crackle, "highpass 1500") * 0.7


def voices(n, count, seed_name, low=180, high=320):
    """A murmur of distant voices: band-passed noise shaped into syllables."""
    r = rng(seed_name)
    total = np.zeros(int(n * RATE))
    for v in range(count):
        centre = r.uniform(low, high) * 3
        x = sox(synth(n, "pinknoise"), f"bandpass {centre:.0f} {centre * 0.6:.0f}")
        syll = np.repeat(r.uniform(0, 1, int(n * 5) + 2), RATE // 5)[:len(x)]
        syll = np.convolve(syll, np.ones(2000) / 2000, mode="same")
        phrase = (np.sin(2 * np.pi * t(n) / r.uniform(2.5, 5.0) + r.uniform(0, 6)) > -0.3).astype(float)
        phrase = np.convolve(phrase, np.ones(4000) / 4000, mode="same")
        total += x * syll * phrase * r.uniform(0.5, 1.0)
    return total


def courtyard(L):
    n = L + FADE
    return voices(n, 8, "courtyard") + sox(synth(n, "brownnoise"), "lowpass 300") * 0.1


def forest(L):
    n = L + FADE
    breeze = sox(synth(n, "pinknoise"), "bandpass 700 600h") * (0.2 + 0.1 * np.sin(2 * np.pi * t(n) / 6.0))
    r = rng("forest")
    birds = np.zeros(len(breeze))
    for k in range(int(n * 1.5)):
        pos = int(r.uniform(0, n - 1.0) * RATE)
        f0 = r.uniform(2500, 4500)
        for c in range(r.integers(2, 6)):
            d = r.uniform(0.05, 0.12)
            tt = t(d)
            f = f0 * (1 + r.uniform(-0.3, 0.3) * tt / d)
            chirp = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.sin(np.pi * tt / d) ** 2
            start = pos + int(c * (d + 0.04) * RATE)
            birds[start:start + len(chirp)] += chirp[: max(0, len(birds) - start)] * r.uniform(0.1, 0.35)
    return breeze + birds


def clop(r):
    k = t(0.12)
    thump = np.sin(2 * np.pi * 180 * k) * np.exp(-k / 0.02)
    click = sox(r.uniform(-1, 1, len(k)), "bandpass 2500 1500") * np.exp(-k / 0.008)
    return thump * 0.7 + click * 0.8


def horseclop(L):
    """A trot on stone: four hoof beats per second, placed by phase so the pattern repeats exactly."""
    n = int(L * RATE)
    x = np.zeros(n)
    r = rng("horseclop")
    for beat in range(int(L * 4)):
        pos = int((beat * 0.25 + (0.02 if beat % 2 else 0)) * RATE)
        c = clop(r) * (0.8 if beat % 2 else 1.0)
        idx = (pos + np.arange(len(c))) % n  # ringing past the end wraps onto the start
        np.add.at(x, idx, c)
    return np.concatenate([x[n - int(FADE * RATE):], x, x[:int(FADE * RATE)]])[int(FADE * RATE):]


def saw(freq, seconds):
    """A band-limited sawtooth following a frequency curve (array per sample or a number)."""
    n = int(seconds * RATE)
    f = np.broadcast_to(np.asarray(freq, float), (n,))
    phase = np.cumsum(f) / RATE
    out = np.zeros(n)
    for h in range(1, 30):
        mask = h * f < RATE / 2.2
        out += np.where(mask, np.sin(2 * np.pi * h * phase) / h, 0)
    return out


def moo(i):
    d = [1.6, 2.0, 1.3][i]
    tt = t(d)
    f = [120, 100, 140][i] * (1 + 0.35 * np.sin(np.pi * np.minimum(tt / d * 1.3, 1))) * (1 - 0.15 * tt / d)
    x = saw(f, d) * audio.envelope(len(tt), 0.15, 0.4)
    return sox(x, "lowpass 900", "bandpass 500 400h", "reverb 20")


def bark():
    out = np.zeros(int(0.8 * RATE))
    for start in (0.0, 0.35):
        d = 0.22
        tt = t(d)
        f = 520 * (1 - 0.35 * tt / d)
        x = saw(f, d) * np.exp(-tt / 0.08) + np.random.default_rng(3).uniform(-0.3, 0.3, len(tt)) * np.exp(-tt / 0.03)
        s = int(start * RATE)
        out[s:s + len(x)] += x
    return sox(out, "bandpass 1000 900h")


def meow():
    d = 0.9
    tt = t(d)
    f = 520 + 300 * np.sin(np.pi * np.minimum(tt / 0.5, 1)) - 120 * tt
    x = saw(f, d) * audio.envelope(len(tt), 0.05, 0.3)
    return sox(x, "bandpass 1400 900h", "lowpass 3000")


def die():
    d = 1.2
    tt = t(d)
    x = saw(420 * np.exp(-tt * 1.6), d) * audio.envelope(len(tt), 0.02, 0.6)
    return sox(x + synth(d, "pinknoise") * 0.2 * np.exp(-tt * 3), "lowpass 1800", "reverb 40")


def bag():
    d = 0.6
    r = np.random.default_rng(5)
    x = r.uniform(-1, 1, int(d * RATE))
    env = np.zeros(len(x))
    for s in (0.0, 0.12, 0.3):
        k = np.arange(int(0.15 * RATE))
        i = int(s * RATE)
        env[i:i + len(k)] += np.exp(-k / 2500) * np.minimum(1, k / 200)
    return sox(x * env[:len(x)], "bandpass 3000 2500h")


def neigh():
    d = 1.6
    tt = t(d)
    f = (850 - 300 * tt / d) * (1 + 0.06 * np.sin(2 * np.pi * 18 * tt))
    x = saw(f, d) * audio.envelope(len(tt), 0.05, 0.5) * (0.7 + 0.3 * np.sin(2 * np.pi * 9 * tt))
    snort = synth(0.3, "pinknoise") * np.exp(-t(0.3) / 0.08)
    return sox(np.concatenate([x, snort * 0.6]), "bandpass 1200 1000h", "reverb 20")


def flap(i):
    r = np.random.default_rng(40 + i)
    d = 0.45
    x = r.uniform(-1, 1, int(d * RATE))
    env = np.zeros(len(x))
    for k in range(2 + i % 2):
        s = int((0.04 + k * 0.14) * RATE)
        w = np.sin(np.linspace(0, np.pi, int(0.1 * RATE))) ** 2
        env[s:s + len(w)] += w[: len(env) - s]
    return sox(x * env, f"lowpass {1200 + 300 * i}")


def choir(d, chord, vowel=(800, 1200), seed=7):
    """Voices on a chord, each a detuned, slightly vibrato sawtooth through two vowel formants."""
    tt = t(d)
    r = np.random.default_rng(seed)
    x = np.zeros(len(tt))
    for f in chord:
        for v in range(3):
            vib = 1 + 0.006 * np.sin(2 * np.pi * r.uniform(4.5, 6) * tt + r.uniform(0, 6))
            x += saw(f * (1 + r.uniform(-0.004, 0.004)) * vib, d)
    a = sox(x, f"bandpass {vowel[0]} 300h")
    b = sox(x, f"bandpass {vowel[1]} 400h")
    return (a + 0.6 * b) * audio.envelope(len(tt), d * 0.3, d * 0.35)


def angels():
    return sox(choir(5.0, [261.6, 329.6, 392.0, 523.2]), "reverb 80 50 100")


def chant(d, notes, base=130.8, seed=9):
    """A single voice singing a line of (semitones, seconds) on a vowel, with a soft drone under it."""
    tt = t(d)
    f = np.zeros(len(tt))
    pos = 0
    for semis, dur in notes:
        n = int(dur * RATE)
        f[pos:pos + n] = base * 2 ** (semis / 12)
        pos += n
    f[pos:] = f[pos - 1] if pos else base
    f = np.convolve(f, np.ones(1500) / 1500, mode="same")
    f[:1500] = f[1500]
    f[-1500:] = f[-1500]
    vib = 1 + 0.01 * np.sin(2 * np.pi * 5.2 * tt)
    voice = saw(f * vib, d)
    v = sox(voice, "bandpass 650 300h") + 0.5 * sox(voice, "bandpass 1100 400h")
    drone = 0.3 * np.sin(2 * np.pi * base / 2 * tt)
    return sox((v + drone) * audio.envelope(len(tt), 0.3, 0.8), "reverb 60 50 90")


def pray():
    return chant(4.0, [(0, 0.6), (2, 0.4), (3, 0.8), (2, 0.4), (0, 0.6), (-2, 0.5), (0, 0.7)])


def blessing():
    return chant(6.0, [(0, 0.8), (3, 0.6), (5, 0.9), (7, 1.0), (5, 0.6), (3, 0.7), (0, 1.4)], base=146.8, seed=10)


def shofar():
    """The horn: a short rising attack, a long call, a break, and a higher final blast; about 4 s."""
    parts = []
    for dur, f0, f1 in ((1.6, 300, 330), (0.3, 0, 0), (1.9, 330, 440)):
        tt = t(dur)
        if f0 == 0:
            parts.append(np.zeros(len(tt)))
            continue
        f = f0 + (f1 - f0) * np.minimum(1, tt / 0.25) + 6 * np.sin(2 * np.pi * 5 * tt)
        tone = saw(f, dur) * audio.envelope(len(tt), 0.06, 0.25)
        breath = synth(dur, "pinknoise") * 0.08 * audio.envelope(len(tt), 0.02, 0.25)
        parts.append(tone + breath)
    x = np.concatenate(parts)
    return sox(x, "lowpass 2500", "bandpass 900 800h", "reverb 50")


def main():
    folder = os.path.join(OUT, "assets", "sounds")
    for name, seconds in LOOPS.items():
        x = globals()[name](seconds)
        loop = audio.fold_loop(x, int(seconds * RATE), int(FADE * RATE))
        audio.write_mp3(os.path.join(folder, name + ".mp3"), audio.normalize(loop, 0.7))
    one_shots = {"moo1": lambda: moo(0), "moo2": lambda: moo(1), "moo3": lambda: moo(2), "bark": bark, "meow": meow,
                 "die": die, "bag": bag, "horse": neigh, "flap1": lambda: flap(0), "flap2": lambda: flap(1),
                 "flap3": lambda: flap(2), "angels": angels, "pray5": pray, "shofar": shofar, "blessing": blessing}
    for name, make in one_shots.items():
        audio.write_mp3(os.path.join(folder, name + ".mp3"), audio.normalize(make(), 0.85))


main()
