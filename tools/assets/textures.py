"""Pictures: the terrain's tiling textures and detail map, sky, grass, trees, angels, scroll, smoke and fire,
water normals, glows, the map marker, the splash pictures and the toolbar glyphs. Seeded; tileable ones wrap."""
import math
import os

import numpy as np

import family
import paint

OUT = family.out_folder(__doc__, optional=True)


def save(rel, img, **kw):
    paint.save(os.path.join(OUT, rel), img, **kw)


def shade(base, n, amount):
    return np.asarray(base, float)[None, None, :] + ((n - 0.5) * amount)[..., None]


def blocks(h, w, rows, cols, mortar, seed, stagger=True, jitter=0.0):
    """Mortar lines of a wall or paving of rows x cols stones, and a per-stone random shade; wraps at the edges."""
    x, y = paint.grid(h, w)
    x, y = x + 0.5, y + 0.5  # pixel centres, so the mortar at one edge matches the other
    row = np.floor(y * rows / h)
    off = (row % 2) * 0.5 if stagger else 0
    col = np.floor((x * cols / w + off) % cols)
    fy = (y * rows / h) % 1
    fx = (x * cols / w + off) % 1
    line = (np.minimum(fy, 1 - fy) * h / rows < mortar) | (np.minimum(fx, 1 - fx) * w / cols < mortar)
    r = np.random.default_rng(seed).uniform(-1, 1, (rows, cols + 1))
    tone = r[row.astype(int) % rows, col.astype(int) % cols]
    return line, tone


def terrain_textures():
    t = "assets/models/temple/"
    s = 256
    n1 = paint.tile_noise(s, s, 2.5, 1, octaves=3)
    n2 = paint.tile_noise(s, s, 10.0, 2, octaves=2)
    line, tone = blocks(s, s, 4, 4, 2.0, 3)
    img = shade((200, 188, 162), n1, 40) + (tone * 14)[..., None]
    img[line] = (150, 140, 120)
    save(t + "paving.png", img)
    line, tone = blocks(s, s, 8, 6, 1.5, 4)
    img = shade((170, 156, 130), n1, 50) + (tone * 16 + (n2 - 0.5) * 30)[..., None]
    img[line] = (120, 110, 92)
    save(t + "street.png", img)
    vein = np.abs(np.sin((paint.grid(s, s)[0] / s * 2 + paint.grid(s, s)[1] / s * 1) * 2 * math.pi * 2 + n2 * 8))
    img = shade((230, 225, 212), n1, 16) - ((vein < 0.08) * 30)[..., None]
    line, _ = blocks(s, s, 2, 2, 1.0, 5, stagger=False)
    img[line] = (196, 190, 176)
    save(t + "marble.png", img)
    line, tone = blocks(s, s, 5, 3, 2.5, 6)
    img = shade((182, 166, 136), n1, 50) + (tone * 20)[..., None]
    x, y = paint.grid(s, s)
    img -= ((((y * 5 / s) % 1) < 0.12) * 18)[..., None]  # the drafted margins of the stones
    img[line] = (128, 116, 94)
    save(t + "stone.png", img)
    save(t + "plaster.png", shade((216, 202, 172), n1 * 0.6 + n2 * 0.4, 36))
    rows = 8
    fy = (y * rows / s) % 1
    fx = (x * 8 / s + (np.floor(y * rows / s) % 2) * 0.5) % 1
    img = shade((156, 92, 62), n1, 30) * (0.7 + 0.3 * fy)[..., None]
    img -= ((np.abs(fx - 0.5) > 0.46) * 40)[..., None]
    save(t + "rooftiles.png", img)
    img = shade((214, 176, 72), n1, 50)
    img[line] = (170, 130, 50)
    save(t + "gold.png", img)
    save(t + "water.png", shade((64, 112, 140), n2, 40))
    grass = paint.tile_noise(s, s, 1.2, 7) * 0.6 + n2 * 0.4
    img = paint.mix((138, 138, 80), (96, 112, 58), grass)
    img = paint.mix(img, (150, 126, 90), (paint.tile_noise(s, s, 16.0, 8) > 0.7) * 0.6)
    save(t + "grass.png", img)
    leaves = paint.tile_noise(s, s, 1.5, 9, octaves=2)
    save(t + "leaves.png", paint.mix((40, 66, 36), (104, 124, 70), leaves))
    bark = (np.sin(x / s * 2 * math.pi * 10 + paint.tile_noise(s, s, 6.0, 10) * 6) + 1) / 2
    save(t + "bark.png", paint.mix((70, 52, 36), (120, 94, 66), bark))
    # The detail map: fine grain, drawn over the walkable surfaces as a transparent second pass.
    d = paint.tile_noise(s, s, 1.0, 11, octaves=3)
    rgba = np.zeros((s, s, 4))
    rgba[..., :3] = paint.mix((60, 50, 40), (240, 230, 210), d)
    rgba[..., 3] = 40 + 90 * np.abs(d - 0.5) * 2
    save(t + "detailmap.png", rgba)


def sprite(h, w):
    return np.zeros((h, w, 4))


def smoothstep(a, b, v):
    t = np.clip((v - a) / (b - a), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def border_fade(h, w, width):
    """1 inside, falling smoothly to 0 at the picture's edges over `width` pixels."""
    x, y = paint.grid(h, w)
    inside = np.minimum(np.minimum(x + 0.5, w - 0.5 - x), np.minimum(y + 0.5, h - 0.5 - y))
    return smoothstep(0.0, width, inside)


def put(img, color, cover):
    """Paints `color` over an RGBA picture with coverage `cover` (0..1)."""
    cover = np.clip(cover, 0, 1)
    a = img[..., 3:4] / 255
    c = cover[..., None]
    out_a = c + a * (1 - c)
    img[..., :3] = np.where(out_a > 0, (np.asarray(color, float) * c + img[..., :3] * a * (1 - c)) / np.maximum(out_a, 1e-9), 0)
    img[..., 3] = out_a[..., 0] * 255


def sky_and_nature():
    s = 256
    c = paint.tile_noise(s, s, 10.0, 20, octaves=4)
    cloud = np.clip((c - 0.45) * 3.0, 0, 1)
    img = np.zeros((s, s, 4))
    img[..., :3] = paint.mix((200, 204, 214), (255, 255, 255), cloud)
    img[..., 3] = cloud * 255
    save("assets/textures/clouds.png", img)

    g = sprite(128, 128)
    rng = np.random.default_rng(21)
    x, y = paint.grid(128, 128)
    for k in range(40):
        bx = 64 + rng.normal(0, 14)
        tip_x = bx + rng.normal(0, 22)
        tip_y = rng.uniform(5, 60)
        t = np.clip((128 - y) / (128 - tip_y), 0, 1)
        cx = bx + (tip_x - bx) * t ** 1.5
        blade = (np.abs(x - cx) < 2.2 * (1 - t) + 0.4) & (y > tip_y)
        put(g, paint.mix((70, 100, 40), (150, 170, 80), np.full((128, 128), rng.uniform())), blade.astype(float))
    save("assets/textures/grass.png", g)

    # An olive tree: gnarled trunk, a broad grey-green crown of clumps. A cypress: a tall dark spindle.
    o = sprite(256, 256)
    x, y = paint.grid(256, 256)
    trunk = (np.abs(x - 128 - 10 * np.sin(y / 18)) < 9 + (y - 140) / 12) & (y > 120)
    put(o, (96, 80, 62), trunk.astype(float))
    rng = np.random.default_rng(22)
    leaf = paint.tile_noise(256, 256, 2.0, 23)
    for k in range(18):
        cx, cy = 128 + rng.normal(0, 48), 96 + rng.normal(0, 26)
        r = rng.uniform(24, 42)
        put(o, (110, 128, 88), paint.disc(256, 256, cx, cy, r, r * 0.8) * (0.6 + 0.4 * leaf))
    o[..., :3] *= (0.8 + 0.4 * leaf)[..., None]
    save("assets/models/temple/olive.png", o)
    cy_img = sprite(448, 128)
    x, y = paint.grid(448, 128)
    t = y / 448
    width = 56 * np.sin(np.clip(t, 0, 1) * math.pi) ** 0.8 * (1 - 0.35 * t)
    leaf = paint.tile_noise(448, 128, 2.0, 24)
    body = (np.abs(x - 64) < width * (0.85 + 0.3 * leaf)) & (y < 420)
    put(cy_img, (52, 80, 48), body.astype(float))
    cy_img[..., :3] *= (0.75 + 0.5 * leaf)[..., None]
    put(cy_img, (90, 70, 50), ((np.abs(x - 64) < 5) & (y >= 400)).astype(float))
    save("assets/models/temple/cyprus.png", cy_img)
    # A bush for the scenery pools: low rounded clumps, wider than high.
    b = sprite(128, 160)
    leaf = paint.tile_noise(128, 160, 2.0, 25)
    rng = np.random.default_rng(26)
    for k in range(12):
        cx, cy = 80 + rng.normal(0, 28), 80 + rng.normal(0, 12)
        r = rng.uniform(18, 30)
        put(b, (88, 108, 60), paint.disc(128, 160, cx, min(cy, 128 - r), r, r * 0.85) * (0.7 + 0.3 * leaf))
    b[..., :3] *= (0.75 + 0.5 * leaf)[..., None]
    save("assets/textures/bush.png", b)


def figure(img, cx, top, height, robe, wing, seed, alpha=1.0):
    """A winged figure in a long robe seen from the front, standing with its top at `top`."""
    h, w = img.shape[:2]
    x, y = paint.grid(h, w)
    rng = np.random.default_rng(seed)
    for s in (1, -1):
        for k in range(5):
            span = height * (0.7 - 0.1 * k)
            feather = ((x - cx) * s > height * 0.06) & ((x - cx) * s < span) & \
                      (y > top + height * (0.12 + 0.05 * k) + ((x - cx) * s) * (0.35 - 0.12 * k)) & \
                      (y < top + height * (0.3 + 0.05 * k) + ((x - cx) * s) * (0.15 - 0.05 * k))
            put(img, np.asarray(wing) * (1 - 0.05 * k), feather * alpha)
    robe_cover = (np.abs(x - cx) < height * (0.06 + 0.16 * np.clip((y - top) / height, 0, 1))) & \
                 (y > top + height * 0.12) & (y < top + height)
    put(img, robe, robe_cover * alpha)
    put(img, (230, 190, 150), paint.disc(h, w, cx, top + height * 0.07, height * 0.06, height * 0.07) * alpha)
    put(img, (255, 240, 170), np.clip(paint.disc(h, w, cx, top + height * 0.02, height * 0.1, height * 0.025) -
                                      paint.disc(h, w, cx, top + height * 0.02, height * 0.07, height * 0.012), 0, 1) * alpha)


def angels_and_things():
    g = sprite(256, 320)
    x, y = paint.grid(256, 320)
    put(g, (255, 250, 220), paint.disc(256, 320, 160, 128, 150, 125, soft=60) * 0.35)
    figure(g, 160, 16, 230, (250, 248, 240), (255, 255, 250), 30)
    save("assets/textures/gabriel.png", g)
    a = sprite(300, 500)
    rng = np.random.default_rng(31)
    for k in range(9):
        figure(a, rng.uniform(50, 450), rng.uniform(10, 150), rng.uniform(90, 140), (245, 242, 230), (255, 255, 250),
               40 + k, alpha=0.85)
    # The outermost wings reach past the picture's sides: the picture fades out over its outer 16 pixels, so the
    # host's square never shows a cut edge (it hangs over the ark in the glow).
    a[..., 3] *= border_fade(300, 500, 16)
    save("assets/textures/angels.png", a)
    # The scroll: two wooden rollers with the parchment between, lines of writing.
    t = sprite(128, 128)
    x, y = paint.grid(128, 128)
    put(t, (232, 214, 170), ((x > 30) & (x < 98) & (y > 22) & (y < 106)).astype(float))
    lines = (x > 38) & (x < 90) & (y > 30) & (y < 98) & ((y % 8) < 2) & ((np.floor(x / 5) * 7 + y) % 5 > 0)
    put(t, (40, 30, 24), lines.astype(float) * 0.8)
    for cx in (26, 102):
        put(t, (120, 74, 40), ((np.abs(x - cx) < 7) & (y > 14) & (y < 114)).astype(float))
        for cy in (10, 118):
            put(t, (150, 100, 50), paint.disc(128, 128, cx, cy, 6, 5))
    save("assets/textures/torah.png", t)
    puff = sprite(64, 64)
    n = paint.tile_noise(64, 64, 4.0, 32, octaves=2)
    puff[..., :3] = 235
    # Alpha falls smoothly to nothing 6 pixels inside the border, so the sprite's square never shows and twenty
    # layered puffs stay a thin haze (the smoke hangs in front of Gabriel and over the incense altar).
    x, y = paint.grid(64, 64)
    r = np.hypot(x + 0.5 - 32, y + 0.5 - 32) / 26.0
    falloff = np.clip(1.0 - r, 0.0, 1.0) ** 2
    puff[..., 3] = np.clip(falloff * (0.3 + 0.25 * n), 0, 1) * 255
    save("assets/textures/smoke/clouds64.png", puff)


def fire_textures():
    # Noise in R and G that repeats every 61 pixels (the shader divides by 61): 122 x 122 holds two periods.
    s = 122
    r = paint.tile_noise(61, 61, 3.0, 40, octaves=2)
    g = paint.tile_noise(61, 61, 3.0, 41, octaves=2)
    img = np.zeros((s, s, 3))
    img[..., 0] = np.tile(r, (2, 2)) * 255
    img[..., 1] = np.tile(g, (2, 2)) * 255
    save("assets/textures/fire/nzw.png", img)
    # Flame profile: x = distance from the axis, y = height; the top row is the flame's base.
    h = w = 128
    x, y = paint.grid(h, w)
    d = x / (w - 1)
    t = y / (h - 1)
    radius = 0.85 * (1 - t) ** 0.8 + 0.02
    core = np.clip(1 - d / radius, 0, 1) ** 0.7 * (1 - t) ** 0.35
    img = np.zeros((h, w, 4))
    img[..., 0] = np.clip(core * 1.6, 0, 1) * 255
    img[..., 1] = np.clip(core * 1.2 - 0.2, 0, 1) * 230
    img[..., 2] = np.clip(core * 1.4 - 0.9, 0, 1) * 200
    img[..., 3] = np.clip(core * 1.3, 0, 1) * 255
    img[:, -2:] = 0
    img[-2:, :] = 0
    save("assets/textures/fire/firetex.png", img)


def water_normals():
    for k, (scale, seed) in enumerate(((6.0, 50), (3.0, 51)), start=1):
        s = 256
        hgt = paint.tile_noise(s, s, scale, seed, octaves=3) * 6.0
        dx = (np.roll(hgt, -1, axis=1) - np.roll(hgt, 1, axis=1)) / 2
        dz = (np.roll(hgt, -1, axis=0) - np.roll(hgt, 1, axis=0)) / 2
        n = np.stack([-dx, -dz, np.ones_like(dx)], axis=-1)
        n /= np.linalg.norm(n, axis=-1, keepdims=True)
        img = np.zeros((s, s, 3))
        img[..., 0] = (n[..., 0] * 0.5 + 0.5) * 255  # x
        img[..., 1] = (n[..., 1] * 0.5 + 0.5) * 255  # the other horizontal axis
        img[..., 2] = (n[..., 2] * 0.5 + 0.5) * 255  # up
        save(f"assets/textures/water/Water_{k}_M_Normal.jpg", img, quality=95)


def glows():
    """The ark's and Gabriel's flare glows, drawn additively: twenty of them stand over one spot, six white halos
    and six white cores nearly on top of each other, so each is faint and the six add up to a soft glow that leaves
    the ark and the sky behind it in sight. Both fall smoothly to nothing inside their border (transparent for the
    halo, black for the core), so no sprite's square shows."""
    s = 128
    x, y = paint.grid(s, s)
    d = np.hypot(x + 0.5 - s / 2, y + 0.5 - s / 2) / (s / 2)
    fade = 1.0 - smoothstep(0.75, 0.95, d)
    halo = (0.04 * np.exp(-(d / 0.35) ** 2) + 0.04 * np.exp(-((d - 0.62) / 0.1) ** 2)) * fade
    img = np.zeros((s, s, 4))
    img[..., :3] = (255, 230, 180)
    img[..., 3] = np.clip(halo, 0, 1) * 255
    save("assets/models/ark/lensflare0.png", img)
    core = (0.25 * np.exp(-(d / 0.18) ** 2) + 0.02 * np.exp(-(d / 0.45) ** 2)) * fade
    save("assets/models/ark/lensflare2.jpg", np.stack([core * 255, core * 240, core * 200], axis=-1))


def marker():
    """The player's marker, drawn 80 high: an arrow pointing up with a dark outline."""
    h, w = 80, 48
    img = sprite(h, w)
    x, y = paint.grid(h, w)
    cx = w / 2
    head = (y > 4) & (y < 40) & (np.abs(x - cx) < (y - 4) * 0.6)
    stem = (y >= 38) & (y < 76) & (np.abs(x - cx) < 7)
    shape = (head | stem).astype(float)
    outline = np.zeros_like(shape)
    for dx in (-2, 0, 2):
        for dy in (-2, 0, 2):
            outline = np.maximum(outline, np.roll(np.roll(shape, dy, 0), dx, 1))
    put(img, (30, 20, 10), outline)
    put(img, (230, 40, 30), shape)
    save("assets/maps/marker.png", img)


def splash():
    """The splash and loading backgrounds: the ark in a golden glow, on a dark stone hall."""
    for name, seed, hue in (("icons/ark.jpg", 60, (40, 30, 20)), ("icons/ark2.jpg", 61, (24, 28, 40))):
        h, w = 720, 1280
        x, y = paint.grid(h, w)
        n = paint.tile_noise(h, w, 30.0, seed, octaves=3)
        img = shade(hue, n, 30) * 1.0
        glow = np.exp(-(((x - w / 2) / 400) ** 2 + ((y - h * 0.55) / 260) ** 2))
        img += (glow * 160)[..., None] * np.array([1.0, 0.8, 0.45])
        floor = y > h * 0.72
        img[floor] = img[floor] * 0.6 + np.array([60, 50, 40])
        chest = (np.abs(x - w / 2) < 180) & (y > h * 0.5) & (y < h * 0.72)
        img[chest] = (200, 158, 60)
        img[chest & ((y % 40) < 4)] = (150, 110, 40)
        lid = (np.abs(x - w / 2) < 196) & (y > h * 0.47) & (y < h * 0.5)
        img[lid] = (230, 190, 80)
        for s in (1, -1):
            wing = ((x - w / 2) * s > 20) & ((x - w / 2) * s < 170) & (y < h * 0.47) & \
                   (y > h * 0.47 - 80 + ((x - w / 2) * s - 20) * 0.35)
            img[wing] = (236, 196, 96)
        poles = (np.abs(y - h * 0.64) < 6) & (np.abs(x - w / 2) < 300)
        img[poles] = (110, 76, 40)
        save(name, img, quality=88)


def glyphs():
    """Toolbar and info pictures: white shapes on transparency, 128 x 128."""
    s = 128
    x, y = paint.grid(s, s)
    c = s / 2
    white = (255, 255, 255)
    shapes = {}
    # Blessing: two raised hands, fingers spread.
    hand = np.zeros((s, s))
    for side in (-1, 1):
        palm = paint.disc(s, s, c + side * 26, 78, 16, 20)
        fingers = sum(((np.abs(x - (c + side * (14 + 8 * k))) < 3) & (y > 30 + abs(k - 1.5) * 5) & (y < 70)).astype(float)
                      for k in range(4))
        hand = np.maximum(hand, np.maximum(palm, np.clip(fingers, 0, 1)))
    shapes["blessing"] = hand
    # Horse head in profile.
    horse = np.maximum(paint.disc(s, s, 70, 50, 22, 30), paint.disc(s, s, 46, 84, 30, 14))
    horse = np.maximum(horse, ((x > 66) & (x < 96) & (y > 50) & (y < 116)).astype(float))
    horse = np.maximum(horse, ((np.abs(x - 78) < 5) & (y > 12) & (y < 30)).astype(float))
    shapes["horse"] = horse
    # Guide: a person with a staff.
    guide = np.maximum(paint.disc(s, s, 56, 28, 11, 11), ((np.abs(x - 56) < 14 + (y - 44) * 0.2) & (y > 44) & (y < 116)).astype(float))
    guide = np.maximum(guide, ((np.abs(x - 92) < 3) & (y > 20) & (y < 118)).astype(float))
    shapes["guide"] = guide
    # Arrow pointing up (the page turns it upside down for flying down).
    shapes["arrow"] = (((y > s - 80) & (y < s - 20) & (np.abs(x - c) < 10)) |
                       ((y > s - 110) & (y <= s - 70) & (np.abs(x - c) < (y - (s - 110)) * 0.9))).astype(float)
    # Wings.
    wings = np.zeros((s, s))
    for side in (-1, 1):
        for k in range(4):
            wings = np.maximum(wings, (((x - c) * side > 6) & ((x - c) * side < 58 - 8 * k) &
                                       (y > 40 + 10 * k + ((x - c) * side) * 0.3) & (y < 52 + 10 * k + ((x - c) * side) * 0.45)).astype(float))
    shapes["wings"] = wings
    # Quill.
    u = (x - y) / math.sqrt(2)
    v = (x + y) / math.sqrt(2) - c * math.sqrt(2)
    quill = (np.abs(v) < 14 * np.clip(np.sin(np.clip((u + 50) / 90, 0, 1) * math.pi), 0, 1)) & (u > -50) & (u < 40)
    quill = quill | ((np.abs(v) < 2) & (u > -64) & (u <= -50))
    shapes["quillmark"] = quill.astype(float)
    for name, cover in shapes.items():
        img = sprite(s, s)
        put(img, white, cover)
        save(f"icons/{name}.png", img)


def main():
    terrain_textures()
    sky_and_nature()
    angels_and_things()
    fire_textures()
    water_normals()
    glows()
    marker()
    splash()
    glyphs()


main()
