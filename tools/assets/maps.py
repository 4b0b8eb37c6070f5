"""The two maps, drawn top-down from the terrain layout with the game's own pixel mappings:
map.jpg (detail)      pixel = (81.14 (x + 2.36) + 13, -64.19 (y - 4.94) + 122), 1024 x 768
maplarge.jpg (whole)  pixel = (3.751 (x + 7.61) + 301, -3.646 (y - 17.73) + 338), 640 x 560"""
import os
import random

import numpy as np
from PIL import Image, ImageDraw

import family
import layout
import paint

MAPS = [
    ("assets/maps/map.jpg", (1024, 768), (81.14, 2.36, 13.0, -64.19, 4.94, 122.0)),
    ("assets/maps/maplarge.jpg", (640, 560), (3.751, 7.61, 301.0, -3.646, 17.73, 338.0)),
]
SUPER = 2


def draw_map(size, affine):
    ax, bx, cx, ay, by, cy = affine
    w, h = size[0] * SUPER, size[1] * SUPER
    px, py = np.meshgrid((np.arange(w) + 0.5) / SUPER, (np.arange(h) + 0.5) / SUPER)
    x = (px - cx) / ax - bx
    y = (py - cy) / ay + by
    z = layout.ground_height(x, y)
    # Ground: its material's colour, lit from the north-west by the slope, darker in the valley.
    gx = np.gradient(z, axis=1) * SUPER * ax
    gy = np.gradient(z, axis=0) * SUPER * ay
    light = np.clip(1.0 + (-gx * 0.6 + gy * 0.6) * 0.35, 0.6, 1.3)
    city = (x > layout.CITY[0]) & (x < layout.CITY[1]) & (y > layout.CITY[2]) & (y < layout.CITY[3])
    street = np.asarray(layout.MATERIALS["paving_street"][0], float)
    grass = np.asarray(layout.MATERIALS["grass"][0], float)
    base = np.where(city[..., None], street, grass)
    base = base * (1 + (z[..., None] - 0) * 0.02)
    n = paint.tile_noise(h, w, 6.0, 70)
    img = base * light[..., None] + ((n - 0.5) * 16)[..., None]
    canvas = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(canvas)

    def to_px(wx, wy):
        return ((ax * (wx + bx) + cx) * SUPER, (ay * (wy - by) + cy) * SUPER)

    for b in sorted(layout.pieces(), key=lambda p: (p.z1, p.name)):
        colour = np.asarray(layout.MATERIALS[b.material][0], float)
        if b.name.startswith("wall_"):
            colour = colour * 0.72
        elif b.name.startswith("roof_") or b.name.startswith("top_"):
            colour = colour * 0.9
        colour = colour * (1 + 0.05 * b.z1)
        x0, y0 = to_px(b.x0, b.y1)
        x1, y1 = to_px(b.x1, b.y0)
        draw.rectangle([x0, y0, max(x0, x1 - 1), max(y0, y1 - 1)], fill=tuple(int(c) for c in np.clip(colour, 0, 255)))
    for kind, tx, ty, size_ in layout.trees(random.Random(7)):
        r = (0.32 if kind == "olive" else 0.16) * size_ * abs(ax) * SUPER
        px0, py0 = to_px(tx, ty)
        colour = layout.MATERIALS[kind][0]
        draw.ellipse([px0 - r, py0 - r, px0 + r, py0 + r], fill=colour, outline=tuple(int(c * 0.7) for c in colour))
    return canvas.resize(size, Image.LANCZOS)


def main():
    out = family.out_folder(__doc__)
    for rel, size, affine in MAPS:
        img = draw_map(size, affine)
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        img.save(path, "JPEG", quality=88, optimize=False, progressive=False)


main()
