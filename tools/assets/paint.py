"""Picture helpers shared by the texture, skin and map generators: seeded noise that tiles, shapes, saving."""
import os

import numpy as np
from PIL import Image


def rng(seed):
    return np.random.default_rng(seed)


def tile_noise(h, w, scale, seed, octaves=1):
    """Smooth noise in [0, 1] that wraps at the edges: white noise low-passed in the frequency domain, which is
    periodic by construction. `scale` is the feature size in pixels."""
    r = rng(seed)
    total = np.zeros((h, w))
    amp = 1.0
    for o in range(octaves):
        white = r.standard_normal((h, w))
        fy = np.fft.fftfreq(h)[:, None]
        fx = np.fft.fftfreq(w)[None, :]
        s = scale / (2 ** o)
        filt = np.exp(-(fx * fx + fy * fy) * (s * s) * 2.0)
        field = np.real(np.fft.ifft2(np.fft.fft2(white) * filt))
        field /= (np.abs(field).max() + 1e-12)
        total += amp * field
        amp *= 0.5
    total -= total.min()
    return total / (total.max() + 1e-12)


def mix(a, b, t):
    """Blends colours a and b (RGB triples or arrays) by t (array)."""
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    t = np.asarray(t, dtype=float)[..., None]
    return a * (1 - t) + b * t


def grid(h, w):
    y, x = np.mgrid[0:h, 0:w].astype(float)
    return x, y


def disc(h, w, cx, cy, rx, ry, soft=1.5):
    """Coverage in [0, 1] of an ellipse with a soft edge `soft` pixels wide."""
    x, y = grid(h, w)
    d = np.sqrt(((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2)
    return np.clip((1.0 - d) * min(rx, ry) / soft + 0.5, 0, 1)


def save(path, array, mode=None, quality=90):
    """Writes an array of 0..255 values (H x W x C) as PNG or JPEG, chosen by the extension."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    a = np.clip(np.round(array), 0, 255).astype(np.uint8)
    if a.ndim == 2:
        a = a[:, :, None]
    mode = mode or {1: "L", 3: "RGB", 4: "RGBA"}[a.shape[2]]
    img = Image.fromarray(a if a.shape[2] > 1 else a[:, :, 0], mode)
    if path.endswith(".jpg"):
        img.convert("RGB").save(path, "JPEG", quality=quality, optimize=False, progressive=False, subsampling=0)
    else:
        img.save(path, "PNG", optimize=False, compress_level=9)
