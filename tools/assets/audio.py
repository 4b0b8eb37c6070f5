"""Sound helpers shared by the sound and music generators: sox as the filter bank (raw float samples in and out,
no dither), loop folding, and MP3 encoding with lame."""
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100


def sox(signal, *effects):
    """Runs a mono float signal through sox effects ("lowpass 800", "reverb 50" ...)."""
    fmt = ["-t", "f32", "-r", str(RATE), "-c", "1"]
    cmd = ["sox", "-R", "-V1", *fmt, "-", *fmt, "-"]
    for e in effects:
        cmd += e.split()
    data = np.asarray(signal, dtype="<f4").tobytes()
    out = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout
    return np.frombuffer(out, dtype="<f4").astype(float)


def synth(seconds, kind):
    """sox's own noise and tone generators ("whitenoise", "pinknoise", "brownnoise", "sine 440" ...), repeatable."""
    fmt = ["-t", "f32", "-r", str(RATE), "-c", "1"]
    cmd = ["sox", "-R", "-V1", "-n", *fmt, "-", "synth", f"{seconds:.6f}", *kind.split()]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout
    return np.frombuffer(out, dtype="<f4").astype(float)


def t(seconds):
    return np.arange(int(round(seconds * RATE))) / RATE


def fold_loop(x, length, fade):
    """A seamless loop of `length` samples from a longer signal: the stretch just past the end is cross-faded into
    the loop's last `fade` samples, so the last sample runs on into the first."""
    assert len(x) >= length + fade
    out = x[fade:fade + length].copy()
    j = np.arange(fade) / fade
    out[length - fade:] = x[length:length + fade] * np.sqrt(1 - j) + x[:fade] * np.sqrt(j)
    return out


def fold_tail(x, length):
    """A loop of `length` samples from a rendering whose tail rings past the end: the tail is added onto the start."""
    out = np.zeros(length)
    out[:min(length, len(x))] += x[:length]
    tail = x[length:]
    while len(tail):
        n = min(length, len(tail))
        out[:n] += tail[:n]
        tail = tail[n:]
    return out


def normalize(x, peak=0.85):
    m = np.max(np.abs(x))
    return x * (peak / m) if m > 0 else x


def envelope(n, attack, release):
    """A linear attack and release over n samples (seconds)."""
    e = np.ones(n)
    a = min(n, int(attack * RATE))
    r = min(n, int(release * RATE))
    if a:
        e[:a] = np.linspace(0, 1, a)
    if r:
        e[n - r:] *= np.linspace(1, 0, r)
    return e


def write_mp3(path, x, bitrate=96, channels=1):
    """Encodes 16-bit PCM of x (mono, or stereo as an n x 2 array) as MP3."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pcm = np.clip(np.round(np.asarray(x) * 32767), -32768, 32767).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        mode = "m" if channels == 1 else "j"
        subprocess.run(["lame", "--quiet", "-m", mode, "-b", str(bitrate), "--noreplaygain", wav, path], check=True)
