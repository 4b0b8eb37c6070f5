"""Skins of the humanoid atlas (see atlas.py): one painter, many outfits. Each outfit names its colours; the
painter draws face, hair, garment with trim and belt, sleeves, legs and sandals into the shared regions."""
import os

import numpy as np

import atlas
import paint

OUTFITS = {
    # name: skin, hair, garment, trim, legs (None = bare), beard, veil, helmet, seed
    "bodyc": dict(skin=(196, 150, 112), hair=(52, 36, 24), cloth=(176, 150, 110), trim=(120, 70, 40), beard=True),
    "bodyc2": dict(skin=(176, 128, 92), hair=(30, 24, 20), cloth=(120, 132, 150), trim=(60, 60, 90), beard=True),
    "bodyc3": dict(skin=(206, 164, 124), hair=(96, 64, 36), cloth=(150, 84, 60), trim=(220, 190, 120), beard=True),
    "bodyc4": dict(skin=(186, 140, 100), hair=(130, 128, 124), cloth=(206, 196, 170), trim=(80, 110, 150), beard=True),
    "bodyc5": dict(skin=(160, 116, 82), hair=(24, 20, 18), cloth=(110, 120, 80), trim=(180, 150, 90), beard=False),
    "bodycf": dict(skin=(210, 168, 130), hair=(60, 40, 26), cloth=(150, 60, 70), trim=(230, 200, 140), veil=(200, 180, 150)),
    "bodycf2": dict(skin=(190, 146, 108), hair=(40, 30, 22), cloth=(70, 100, 140), trim=(220, 220, 210), veil=(90, 110, 150)),
    "bodycf3": dict(skin=(200, 156, 118), hair=(80, 52, 30), cloth=(120, 90, 140), trim=(240, 210, 150), veil=(230, 222, 200)),
    "guide": dict(skin=(196, 150, 112), hair=(220, 220, 216), cloth=(236, 232, 220), trim=(60, 90, 170), beard=True),
    "shofar": dict(skin=(190, 146, 104), hair=(70, 50, 30), cloth=(230, 226, 214), trim=(40, 70, 150), beard=True,
                   veil=(236, 234, 226)),
    "shofar2": dict(skin=(170, 126, 90), hair=(30, 24, 20), cloth=(214, 206, 186), trim=(150, 40, 50), beard=True,
                    veil=(220, 214, 196)),
    "shofar3": dict(skin=(200, 160, 120), hair=(140, 136, 130), cloth=(236, 236, 230), trim=(200, 160, 60), beard=True,
                    veil=(240, 240, 236)),
    "priest": dict(skin=(190, 146, 106), hair=(50, 36, 24), cloth=(244, 242, 236), trim=(60, 80, 170), beard=True,
                   veil=(248, 248, 244)),
    "bodys": dict(skin=(188, 140, 100), hair=(40, 30, 20), cloth=(160, 40, 36), trim=(190, 160, 80), beard=False,
                  helmet=(170, 160, 140), legs=(120, 90, 60)),
    "bodys2": dict(skin=(170, 124, 88), hair=(30, 22, 18), cloth=(140, 36, 40), trim=(150, 150, 150), beard=True,
                   helmet=(150, 150, 156), legs=(110, 84, 56)),
    "bodys3": dict(skin=(204, 160, 120), hair=(90, 60, 30), cloth=(176, 60, 40), trim=(200, 170, 90), beard=False,
                   helmet=(190, 150, 80), legs=(130, 96, 64)),
}


def region(img, name):
    x0, y0, x1, y1 = atlas.REGIONS[name]
    return img[y0:y1, x0:x1]


def cloth_texture(h, w, color, seed, strength=18.0):
    n = paint.tile_noise(h, w, 3.0, seed)
    stripes = 0.5 + 0.5 * np.sin(np.arange(w)[None, :] * 0.9)
    return np.asarray(color, float)[None, None, :] + ((n - 0.5) * strength + (stripes - 0.5) * 6.0)[..., None]


def paint_skin(name):
    o = OUTFITS[name]
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(name))
    img = np.zeros((atlas.SIZE, atlas.SIZE, 3))
    skin = np.asarray(o["skin"], float)
    cloth, trim, hair = o["cloth"], o["trim"], o["hair"]

    # Head: skin, hair over the crown and back, a face in the middle (front), beard or veil.
    head = region(img, "head")
    h, w = head.shape[:2]
    x, y = paint.grid(h, w)
    head[:] = skin + (paint.tile_noise(h, w, 4.0, seed) - 0.5)[..., None] * 12
    back = np.abs(x / w - 0.5) > 0.3
    crown = y < h * (0.22 + 0.18 * back)
    head[crown] = hair
    for ex in (0.43, 0.57):
        white = paint.disc(h, w, ex * w, 0.44 * h, 5, 3)
        head[:] = paint.mix(head, (240, 236, 226), white)
        head[:] = paint.mix(head, (40, 30, 24), paint.disc(h, w, ex * w, 0.44 * h, 2.5, 2.5))
        head[:] = paint.mix(head, hair, paint.disc(h, w, ex * w, 0.385 * h, 6, 1.6))
    head[:] = paint.mix(head, skin * 0.8, paint.disc(h, w, 0.5 * w, 0.53 * h, 3, 6))
    head[:] = paint.mix(head, (150, 70, 60), paint.disc(h, w, 0.5 * w, 0.66 * h, 7, 2))
    if o.get("beard"):
        beard = (y > h * 0.6) & (np.abs(x / w - 0.5) < 0.16) | (y > h * 0.5) & (np.abs(np.abs(x / w - 0.5) - 0.14) < 0.03)
        head[beard & ~(paint.disc(h, w, 0.5 * w, 0.66 * h, 7, 2) > 0.5)] = np.asarray(hair) * 1.05
    if o.get("veil"):
        veil = (y < h * 0.3) | (np.abs(x / w - 0.5) > 0.22)
        head[veil] = np.asarray(o["veil"], float)
        head[veil] += ((paint.tile_noise(h, w, 3.0, seed + 1) - 0.5) * 14)[veil][..., None]
    if o.get("helmet"):
        helm = y < h * 0.34
        head[helm] = np.asarray(o["helmet"], float) + ((x[helm] % 16) < 2)[..., None] * -30
        head[(y > h * 0.3) & (y < h * 0.36)] = trim

    # Torso: garment, a neckline, a belt at the bottom, trim stripes down the front.
    torso = region(img, "torso")
    h, w = torso.shape[:2]
    x, y = paint.grid(h, w)
    torso[:] = cloth_texture(h, w, cloth, seed + 2)
    neck = (y < h * 0.12) & (np.abs(x / w - 0.5) < 0.08)
    torso[neck] = skin
    for sx in (0.4, 0.6):
        torso[np.abs(x / w - sx) < 0.02] = trim
    torso[(y > h * 0.82) & (y < h * 0.92)] = np.asarray(trim) * 0.8
    if o.get("helmet"):
        torso[(y > h * 0.15) & (y < h * 0.6)] = np.asarray(o["helmet"], float) * 0.9 + ((y[(y > h * 0.15) & (y < h * 0.6)] % 10) < 2)[..., None] * -25

    # Arms: sleeves to the elbow, skin below; hands skin.
    upper = region(img, "arm_upper")
    upper[:] = cloth_texture(*upper.shape[:2], cloth, seed + 3)
    upper[-4:] = trim
    lower = region(img, "arm_lower")
    lower[:] = skin
    if o.get("veil") and not o.get("beard"):
        lower[: lower.shape[0] // 2] = cloth
    region(img, "hand")[:] = skin * 0.97

    # Legs: bare skin or leggings; the skirt is the garment with a hem.
    legs = o.get("legs")
    for part in ("leg_upper", "leg_lower"):
        r = region(img, part)
        r[:] = (np.asarray(legs, float) if legs else skin) + (paint.tile_noise(*r.shape[:2], 3.0, seed + 4) - 0.5)[..., None] * 10
    skirt = region(img, "skirt")
    h, w = skirt.shape[:2]
    x, y = paint.grid(h, w)
    skirt[:] = cloth_texture(h, w, cloth, seed + 5)
    skirt[y > h * 0.9] = trim
    skirt[np.abs(x / w - 0.5) < 0.015] = np.asarray(cloth) * 0.8

    # Feet: sandals with straps.
    foot = region(img, "foot")
    h, w = foot.shape[:2]
    x, y = paint.grid(h, w)
    foot[:] = skin
    foot[(y % 12) < 3] = (110, 76, 46)
    foot[y > h * 0.8] = (90, 60, 36)
    return img


def write(out, name, rel):
    img = paint_skin(name)
    path = os.path.join(out, rel)
    paint.save(path, img)
    return path


# Every skin file of the bundle: outfit -> path.
FILES = {
    **{n: f"assets/actors/citizen/{n}.png" for n in ("bodyc", "bodyc2", "bodyc3", "bodyc4", "bodyc5", "bodycf",
                                                      "bodycf2", "bodycf3", "guide")},
    "shofar": "assets/actors/shofar/shofar.png",
    "shofar2": "assets/actors/shofar/shofar2.jpg",
    "shofar3": "assets/actors/shofar/shofar3.jpg",
    "priest": "assets/actors/priest/priest.png",
    "bodys": "assets/actors/soldier/bodys.png",
    "bodys2": "assets/actors/soldier/bodys2.png",
    "bodys3": "assets/actors/soldier/bodys3.png",
}


# Animal coats on the same atlas: a base colour, an optional patch colour and pattern, a face in the head region.
COATS = {
    "cow": dict(base=(236, 232, 224), patch=(40, 34, 30), pattern="patches", nose=(214, 150, 140), seed=11),
    "dog": dict(base=(176, 128, 76), patch=(236, 220, 190), pattern="belly", nose=(30, 24, 22), seed=12),
    "cat": dict(base=(140, 136, 130), patch=(70, 66, 62), pattern="stripes", nose=(200, 140, 140), seed=13),
    "horse": dict(base=(120, 78, 46), patch=(40, 28, 20), pattern="mane", nose=(60, 46, 40), seed=14),
}


def paint_coat(name):
    o = COATS[name]
    size = atlas.SIZE
    img = np.zeros((size, size, 3))
    n = paint.tile_noise(size, size, 6.0, o["seed"], octaves=2)
    img[:] = np.asarray(o["base"], float) + ((n - 0.5) * 26)[..., None]
    x, y = paint.grid(size, size)
    if o["pattern"] == "patches":
        blobs = paint.tile_noise(size, size, 14.0, o["seed"] + 1) > 0.6
        img[blobs] = o["patch"]
    elif o["pattern"] == "stripes":
        stripes = (np.sin(x * 0.45 + 3 * n) > 0.55)
        img[stripes] = o["patch"]
    elif o["pattern"] == "belly":
        belly = (np.abs((x % 64) / 64 - 0.5) > 0.38)
        img[belly] = o["patch"]
    elif o["pattern"] == "mane":
        # A saddle cloth on the back, where the rider (the camera) sits.
        r = region(img, "torso")
        h, w = r.shape[:2]
        mx, my = paint.grid(h, w)
        cloth = (np.abs(mx / w - 0.5) < 0.2) & (my / h > 0.38) & (my / h < 0.66)
        r[cloth] = (140, 30, 36)
        r[cloth & ((np.abs(np.abs(mx / w - 0.5) - 0.19) < 0.012) | (np.abs(my / h - 0.39) < 0.01) | (np.abs(my / h - 0.65) < 0.01))] = (210, 170, 70)
        r = region(img, "leg_lower")
        r[r.shape[0] * 2 // 3:] = o["patch"]
    head = region(img, "head")
    h, w = head.shape[:2]
    for ex in (0.4, 0.6):
        head[:] = paint.mix(head, (20, 16, 14), paint.disc(h, w, ex * w, 0.35 * h, 3.5, 3.5))
        head[:] = paint.mix(head, (240, 240, 230), paint.disc(h, w, ex * w - 1, 0.34 * h, 1.0, 1.0))
    head[:] = paint.mix(head, o["nose"], paint.disc(h, w, 0.5 * w, 0.85 * h, 10, 5))
    tail = region(img, "hand")
    tail[:] = np.asarray(o["patch"] if o["pattern"] in ("mane", "stripes") else o["base"], float) * 0.9
    return img
