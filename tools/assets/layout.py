"""The city and temple in world units (1 unit ~ 10 m; x east, y north, z up), shared by the terrain model and the
maps drawn from it. Every piece is a box or a height field; names carry the role the game queries: "surface"
(walkable), "wall" (blocks the camera), "roof" (indoors below); anything else is only drawn.
"""
import math
import random

import numpy as np

import placements

# x0, x1, y0, y1; a little beyond -36..37 so the page's outermost trees stand on ground.
EXTENT = (-25.0, 80.0, -36.4, 37.5)
# The platform reaches a little past the rooms' boxes (x 10.1, y 12.46) so the brands along its edges stand clear of
# its parapet.
PLATFORM = (-3.47, 10.35, -12.4, 12.75)
PLATFORM_Z = 0.8
COURT = (-1.3, 7.3, -0.67, 2.8)  # the inner courts on the platform
COURT_Z = 0.9
PRIESTS = (1.88, 5.0, -0.67, 2.8)
PRIESTS_Z = 1.0
# The interior: the page's room box (x 0.21..1.88) and, west of it, the holy place where the page puts the priest,
# the menorah, the showbread table, the altar of incense and its smoke (x -0.12..-0.42).
SANCTUARY = (-0.65, 1.88, 0.74, 1.84)
SANCTUARY_Z = 1.1
# Inside of the city wall; its walls and towers stand clear of the page's trees and brands, and the east wall of the
# Mount of Olives' walkers (10 around x 37).
CITY = (-23.2, 27.35, -34.5, 35.2)
SUMMIT = (59.0, 64.0, -4.0, 11.0)
SUMMIT_Z = 7.0
POOL = (7.3, 8.9, 14.2, 15.4)
POOL_Z = -0.15
BATHS = (3.9, 5.1, -15.29, -14.49)
BATHS_Z = -0.1
# Its north wall stays south of the South Wall's walkers (0.4 around y -13.5).
BATHS_HALL = (2.5, 6.5, -16.4, -14.05)
# The great altar in the Court of the Priests: centre x, y, half its hearth's width and the hearth's height.
GREAT_ALTAR = (3.25, 0.3, 0.54, 0.27)
# The stair walk from the street up to the platform's east gate: corner points and heights.
STAIRS = [(11.8, 1.4, 0.0), (10.87, 1.47, 0.4), (10.49, 3.6, 0.8), (9.95, 3.83, PLATFORM_Z)]

# Roofed areas where the game switches to indoors (boxes in x and y).
ROYAL_STOA = (-3.2, 9.8, -7.0, -3.8)


def smoothstep(a, b, t):
    t = np.clip((np.asarray(t, dtype=float) - a) / (b - a), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def ground_height(x, y):
    """The terrain outside the built pieces: flat city streets, the Kidron valley east of the city and the Mount of
    Olives rising beyond it to a broad summit. Takes numbers or numpy arrays."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    dx = np.maximum(np.maximum(SUMMIT[0] - x, 0.0), x - SUMMIT[1])
    dy = np.maximum(np.maximum(SUMMIT[2] - y, 0.0), y - SUMMIT[3])
    d = np.hypot(dx, dy)
    mount = SUMMIT_Z * (1.0 - smoothstep(0.0, 24.0, d))
    valley = -0.6 * np.exp(-((x - 38.0) / 4.0) ** 2) * (1.0 - smoothstep(30.0, 40.0, np.abs(y)))
    west = 0.4 * smoothstep(-14.0, -25.0, x)
    ripple = 0.15 * np.sin(x * 0.37 + 1.3) * np.sin(y * 0.29 + 0.4) * smoothstep(34.0, 44.0, x)
    h = mount + valley + west + ripple
    return float(h) if h.ndim == 0 else h


class Box:
    __slots__ = ("name", "x0", "x1", "y0", "y1", "z0", "z1", "material", "faces")

    def __init__(self, name, x0, x1, y0, y1, z0, z1, material, faces="all"):
        self.name, self.material, self.faces = name, material, faces
        self.x0, self.x1, self.y0, self.y1, self.z0, self.z1 = x0, x1, y0, y1, z0, z1


def tiles(a0, a1, size):
    """Splits [a0, a1] into pieces of about `size`."""
    n = max(1, int(math.ceil((a1 - a0) / size - 1e-9)))
    step = (a1 - a0) / n
    return [(a0 + i * step, a0 + (i + 1) * step) for i in range(n)]


def tiled_top(prefix, rect, z, material, size=3.5, thickness=0.05):
    """A walkable floor cut into pieces a few units across, so bounding spheres cull the down-rays."""
    x0, x1, y0, y1 = rect
    out = []
    for i, (a, b) in enumerate(tiles(x0, x1, size)):
        for j, (c, d) in enumerate(tiles(y0, y1, size)):
            out.append(Box(f"surface_{prefix}_{i}_{j}", a, b, c, d, z - thickness, z, material, faces="top"))
    return out


def tiled_wall(prefix, x0, y0, x1, y1, z0, z1, thickness, material, size=4.0, gaps=()):
    """A straight wall from (x0, y0) to (x1, y1), cut into segments; `gaps` are (from, to) spans along it left
    open for gates."""
    out = []
    horizontal = abs(y1 - y0) < 1e-9
    a0, a1 = (x0, x1) if horizontal else (y0, y1)
    spans = [(a0, a1)]
    for g0, g1 in gaps:
        spans = [piece for s0, s1 in spans for piece in ((s0, min(s1, g0)), (max(s0, g1), s1)) if piece[1] - piece[0] > 1e-6]
    k = 0
    for s0, s1 in spans:
        for a, b in tiles(s0, s1, size):
            if horizontal:
                box = Box(f"wall_{prefix}_{k}", a, b, y0 - thickness / 2, y0 + thickness / 2, z0, z1, material)
            else:
                box = Box(f"wall_{prefix}_{k}", x0 - thickness / 2, x0 + thickness / 2, a, b, z0, z1, material)
            out.append(box)
            k += 1
    return out


def rect_walls(prefix, rect, z0, z1, thickness, material, size=4.0, gaps=None):
    x0, x1, y0, y1 = rect
    gaps = gaps or {}
    return (tiled_wall(prefix + "_s", x0, y0, x1, y0, z0, z1, thickness, material, size, gaps.get("s", ()))
            + tiled_wall(prefix + "_n", x0, y1, x1, y1, z0, z1, thickness, material, size, gaps.get("n", ()))
            + tiled_wall(prefix + "_w", x0, y0, x0, y1, z0, z1, thickness, material, size, gaps.get("w", ()))
            + tiled_wall(prefix + "_e", x1, y0, x1, y1, z0, z1, thickness, material, size, gaps.get("e", ())))


def ring(prefix, outer, inner, z, material, thickness=0.04):
    """A walkable floor over `outer` with the rectangle `inner` left open (for a basin below it): four strips."""
    ox0, ox1, oy0, oy1 = outer
    ix0, ix1, iy0, iy1 = inner
    strips = [(ox0, ox1, oy0, iy0), (ox0, ox1, iy1, oy1), (ox0, ix0, iy0, iy1), (ix1, ox1, iy0, iy1)]
    out = []
    for k, (a, b, c, d) in enumerate(strips):
        if b - a > 1e-6 and d - c > 1e-6:
            out += tiled_top(f"{prefix}{k}", (a, b, c, d), z, material, thickness=thickness)
    return out


def colonnade(prefix, x0, x1, y0, y1, z, height, spacing, material="marble"):
    """Two rows of columns along the longer side of the box and a flat roof over them."""
    out = []
    along_x = (x1 - x0) >= (y1 - y0)
    r = 0.06
    rows = (y0 + 0.2, y1 - 0.2) if along_x else (x0 + 0.2, x1 - 0.2)
    a0, a1 = (x0, x1) if along_x else (y0, y1)
    n = max(2, int((a1 - a0) / spacing))
    k = 0
    for row in rows:
        for i in range(n + 1):
            a = a0 + 0.2 + (a1 - a0 - 0.4) * i / n
            cx, cy = (a, row) if along_x else (row, a)
            out.append(Box(f"column_{prefix}_{k}", cx - r, cx + r, cy - r, cy + r, z, z + height, material))
            k += 1
    for i, (a, b) in enumerate(tiles(x0, x1, 3.5)):
        for j, (c, d) in enumerate(tiles(y0, y1, 3.5)):
            out.append(Box(f"roof_{prefix}_{i}_{j}", a, b, c, d, z + height, z + height + 0.06, "rooftiles"))
    return out


def steps(prefix, p0, p1, width, n, material="marble"):
    """A straight flight from p0 = (x, y, z) to p1 in n steps, each a box with a walkable top."""
    out = []
    (x0, y0, z0), (x1, y1, z1) = p0, p1
    along_x = abs(x1 - x0) >= abs(y1 - y0)
    for i in range(n):
        t0, t1 = i / n, (i + 1) / n
        z = z0 + (z1 - z0) * (i + 1) / n
        if along_x:
            a, b = sorted((x0 + (x1 - x0) * t0, x0 + (x1 - x0) * t1))
            cy = (y0 + y1) / 2
            out.append(Box(f"surface_{prefix}_{i}", a, b, cy - width / 2, cy + width / 2, min(z0, z1) - 0.05, z, material))
        else:
            c, d = sorted((y0 + (y1 - y0) * t0, y0 + (y1 - y0) * t1))
            cx = (x0 + x1) / 2
            out.append(Box(f"surface_{prefix}_{i}", cx - width / 2, cx + width / 2, c, d, min(z0, z1) - 0.05, z, material))
    return out


def houses(rng, clear=()):
    """Blocks of houses in the city's streets, kept off the temple platform, its approaches, the pools and every
    place in `clear` ((x, y, radius) circles: where the page puts people, animals and scenery)."""
    out = []
    keep_clear = [(-6.0, 14.0, -18.0, 17.0), (-11.0, 12.0, -30.0, -12.0)]
    k = 0
    for bx in range(int(CITY[0]) + 1, int(CITY[1]) - 3, 4):
        for by in range(int(CITY[2]) + 1, int(CITY[3]) - 3, 4):
            if rng.random() < 0.25:
                continue
            w = rng.uniform(1.4, 2.6)
            d = rng.uniform(1.4, 2.6)
            x0 = bx + rng.uniform(0.3, 3.7 - w)
            y0 = by + rng.uniform(0.3, 3.7 - d)
            if any(x0 < c[1] and x0 + w > c[0] and y0 < c[3] and y0 + d > c[2] for c in keep_clear):
                continue
            if any(box_circle_distance((x0, x0 + w, y0, y0 + d), x, y) < r + HOUSE_MARGIN for x, y, r in clear):
                continue
            h = rng.choice((0.35, 0.45, 0.6))
            out.append(Box(f"wall_house_{k}", x0, x0 + w, y0, y0 + d, -0.05, h, "plaster", faces="sides"))
            out.append(Box(f"top_house_{k}", x0, x0 + w, y0, y0 + d, h - 0.04, h, "rooftop", faces="top"))
            k += 1
    return out


# The street left between a house and anything the page places beside it.
HOUSE_MARGIN = 0.15


def box_circle_distance(rect, x, y):
    """How far (x, y) is from the rectangle (x0, x1, y0, y1); 0 inside."""
    x0, x1, y0, y1 = rect
    return math.hypot(max(x0 - x, 0.0, x - x1), max(y0 - y, 0.0, y - y1))


def trees(rng):
    """(kind, x, y, size): olive trees on the mount and in the valley, cypresses along the roads."""
    out = []
    while len(out) < 160:
        x, y = rng.uniform(38.0, 79.0), rng.uniform(-35.0, 36.0)
        out.append(("olive", x, y, rng.uniform(0.9, 1.4)))
    for i in range(40):
        out.append(("cypress", rng.uniform(-24.9, -23.7) if i % 2 else rng.uniform(35.0, 37.0),
                    rng.uniform(-34.0, 35.0), rng.uniform(0.9, 1.3)))
    # A few in the city's gardens, north and south of the temple.
    for x, y in ((-8.0, 18.0), (-6.5, 19.5), (14.0, 18.5), (15.5, 20.0), (-9.0, -20.0), (14.5, -21.0)):
        out.append(("olive", x, y, 1.0))
    return out


def pieces():
    """Every box of the terrain, in a fixed order."""
    rng = random.Random(1996)
    out = []
    # The temple platform: its top, its retaining walls (a gate in the east wall for the stairs).
    out += tiled_top("platform", PLATFORM, PLATFORM_Z, "paving")
    out += rect_walls("platform", PLATFORM, -0.05, PLATFORM_Z + 0.15, 0.3, "stone",
                      gaps={"e": [(3.2, 4.3)], "s": [(-0.5, 1.0), (5.0, 6.5)]})
    # The inner courts, a step above the platform, and the Court of the Priests above them.
    out += tiled_top("court", (COURT[0], PRIESTS[0], COURT[2], COURT[3]), COURT_Z, "marble")
    out += tiled_top("court_women", (PRIESTS[1], COURT[1], COURT[2], COURT[3]), COURT_Z, "marble")
    out += tiled_top("court_priests", PRIESTS, PRIESTS_Z, "marble")
    out += rect_walls("court", (COURT[0] - 0.2, COURT[1] + 0.2, COURT[2] - 0.2, COURT[3] + 0.2), PLATFORM_Z,
                      COURT_Z + 0.35, 0.12, "stone", size=2.5, gaps={"e": [(0.7, 1.5)], "n": [(5.6, 6.6)], "s": [(5.6, 6.6)]})
    out += steps("steps_court_e", (COURT[1] + 0.8, 1.1, PLATFORM_Z), (COURT[1] + 0.2, 1.1, COURT_Z), 0.8, 2)
    out += steps("steps_priests", (PRIESTS[1] + 0.5, 1.1, COURT_Z), (PRIESTS[1], 1.1, PRIESTS_Z), 0.8, 2)
    # The Sanctuary: floor, walls with the door facing east, the porch and a roof over all.
    out += tiled_top("sanctuary", SANCTUARY, SANCTUARY_Z, "marble", size=2.0)
    sx0, sx1, sy0, sy1 = SANCTUARY
    out += steps("steps_sanctuary", (sx1 + 0.4, 1.29, PRIESTS_Z), (sx1, 1.29, SANCTUARY_Z), 0.5, 2)
    # The house stands some 25 m above its court; its porch, wider and higher, faces east.
    top, porch = 3.4, 4.0
    out += tiled_wall("sanctuary_w", sx0 - 0.08, sy0 - 0.08, sx0 - 0.08, sy1 + 0.08, PRIESTS_Z, top, 0.16, "marble", 2.0)
    out += tiled_wall("sanctuary_s", sx0 - 0.16, sy0 - 0.08, sx1 + 0.16, sy0 - 0.08, PRIESTS_Z, top, 0.16, "marble", 2.0)
    out += tiled_wall("sanctuary_n", sx0 - 0.16, sy1 + 0.08, sx1 + 0.16, sy1 + 0.08, PRIESTS_Z, top, 0.16, "marble", 2.0)
    out += tiled_wall("sanctuary_e", sx1 + 0.08, sy0 - 0.6, sx1 + 0.08, sy1 + 0.6, PRIESTS_Z, porch, 0.2, "gold", 2.0,
                      gaps=[(1.1, 1.48)])
    out.append(Box("top_sanctuary", sx0 - 0.2, sx1 + 0.2, sy0 - 0.2, sy1 + 0.2, top, top + 0.08, "gold"))
    out.append(Box("top_sanctuary_porch", sx1, sx1 + 0.2, sy0 - 0.6, sy1 + 0.6, porch, porch + 0.1, "gold"))
    out.append(Box("top_sanctuary_lintel", sx1 - 0.02, sx1 + 0.18, 1.08, 1.5, 1.75, porch, "gold"))
    # The great altar's hearth (the page's model: 0.6 x 0.9 = 0.54 around (3.25, 0.3), its top 0.3 x 0.9 high) is
    # walkable where the returned ark comes down on it, north of the perpetual fire (3.29, 0.25), which burns at its
    # height above the court's floor. The piece sits just inside the model's top, out of sight.
    ax, ay, half, top = GREAT_ALTAR
    out.append(Box("surface_great_altar", ax - half + 0.02, ax + half - 0.02, ay + 0.12, ay + half - 0.02,
                   PRIESTS_Z, PRIESTS_Z + top - 0.005, "stone", faces="top"))
    # Colonnades with roofs: the Royal Stoa across the south of the platform, the porticoes of the Court of the
    # Gentiles along its north and west edges.
    out += colonnade("royal_stoa", *ROYAL_STOA, PLATFORM_Z, 0.7, 0.9)
    out += colonnade("gentiles_n", -3.2, 9.8, 11.2, 12.3, PLATFORM_Z, 0.4, 1.0)
    out += colonnade("gentiles_w", -3.3, -2.2, 4.61, 11.2, PLATFORM_Z, 0.4, 1.0)
    # The stairs from the street to the east gate: three flights with a landing at each turn.
    for i in range(3):
        p0, p1 = STAIRS[i], STAIRS[i + 1]
        out += steps(f"stairs_roomc_{i}", p0, p1, 0.5, 4 if i < 2 else 1)
    for i, (x, y, z) in enumerate(STAIRS[1:3]):
        out.append(Box(f"surface_stairs_roomc_landing_{i}", x - 0.3, x + 0.3, y - 0.3, y + 0.3, z - 0.05, z, "marble"))
    # South of the platform, under a roof: the ritual baths and their basins.
    out += ring("baths_floor", BATHS_HALL, BATHS, 0.0, "paving")
    out += rect_walls("baths", BATHS_HALL, -0.05, 0.4, 0.1, "stone", size=2.0, gaps={"n": [(3.0, 3.8)]})
    out.append(Box("surface_baths_basin", BATHS[0], BATHS[1], BATHS[2], BATHS[3], BATHS_Z - 0.05, BATHS_Z, "marble"))
    out.append(Box("water_baths", BATHS[0], BATHS[1], BATHS[2], BATHS[3], BATHS_Z + 0.04, BATHS_Z + 0.05, "water",
                   faces="top"))
    hx0, hx1, hy0, hy1 = BATHS_HALL
    for i, (a, b) in enumerate(tiles(hx0 - 0.05, hx1 + 0.05, 2.0)):
        out.append(Box(f"roof_baths_{i}", a, b, hy0 - 0.05, hy1 + 0.05, 0.4, 0.46, "rooftiles"))
    # The pool north of the platform.
    out.append(Box("surface_pool_basin", *POOL, POOL_Z - 0.05, POOL_Z, "marble"))
    out.append(Box("water_pool", *POOL, -0.06, -0.05, "water", faces="top"))
    out += rect_walls("pool", POOL, POOL_Z, 0.08, 0.08, "stone", size=2.0)
    # The city wall with towers and gates.
    # The east wall opens wide where the Mount of Olives' walkers come near and again for the road to the mount; it
    # goes down into the ground, which falls towards the valley beyond it.
    out += rect_walls("city", CITY, -1.0, 1.0, 0.4, "stone",
                      gaps={"e": [(-2.5, 5.0), (9.0, 12.5)], "w": [(4.0, 6.0)], "s": [(0.0, 2.0)], "n": [(6.0, 8.0)]})
    for i, (tx, ty) in enumerate([(CITY[0], CITY[2]), (CITY[1], CITY[2]), (CITY[0], CITY[3]), (CITY[1], CITY[3]),
                                  (CITY[0], 0.0), (CITY[1], 8.0), (6.0, CITY[2]), (6.0, CITY[3])]):
        out.append(Box(f"wall_tower_{i}", tx - 0.7, tx + 0.7, ty - 0.7, ty + 0.7, -0.2, 1.4, "stone"))
    out += houses(rng, [(x, y, r) for _, x, y, r in placements.placements()])
    return out


# Where the ground mesh leaves a hole for a basin or a floor of its own (the terrain fills the rest of each hole).
GROUND_CUTS = [("pool", POOL), ("baths", BATHS_HALL)]


def ground_cells(size=5.0):
    """The ground's height-field pieces: (name, x0, x1, y0, y1)."""
    x0, x1, y0, y1 = EXTENT
    out = []
    for i, (a, b) in enumerate(tiles(x0, x1, size)):
        for j, (c, d) in enumerate(tiles(y0, y1, size)):
            out.append((f"surface_ground_{i}_{j}", a, b, c, d))
    return out


def ground_material(x, y):
    outside = x > CITY[1] + 0.5 or x < CITY[0] - 0.5 or y < CITY[2] - 0.5 or y > CITY[3] + 0.5
    return "grass" if outside else "paving_street"


# Material colours (for the maps) and the texture each material names.
MATERIALS = {
    "paving": ((196, 184, 160), "paving.png"),
    "paving_street": ((170, 156, 130), "street.png"),
    "marble": ((226, 220, 206), "marble.png"),
    "stone": ((178, 164, 136), "stone.png"),
    "plaster": ((214, 200, 170), "plaster.png"),
    "rooftop": ((186, 170, 140), "plaster.png"),
    "rooftiles": ((150, 92, 64), "rooftiles.png"),
    "gold": ((214, 176, 72), "gold.png"),
    "water": ((70, 120, 150), "water.png"),
    "grass": ((126, 132, 76), "grass.png"),
    "olive": ((92, 110, 64), "leaves.png"),
    "cypress": ((54, 84, 50), "leaves.png"),
    "bark": ((96, 74, 52), "bark.png"),
}
