"""The one UV layout every humanoid skin shares: regions of a 256 x 256 picture (pixels, top-left origin). Each body
part is wrapped around its bone: across the region goes once around the part with the front in the middle; down
the region goes from the part's top to its bottom."""
SIZE = 256
REGIONS = {
    "head": (0, 0, 128, 128),
    "torso": (128, 0, 256, 128),
    "arm_upper": (0, 128, 64, 192),
    "arm_lower": (0, 192, 64, 256),
    "leg_upper": (64, 128, 128, 192),
    "leg_lower": (64, 192, 128, 256),
    "skirt": (128, 128, 192, 256),
    "hand": (192, 128, 256, 192),
    "foot": (192, 192, 256, 256),
}


def uv(region, u, v):
    """Blender UV (bottom-left origin) of the fraction (u across, v down) of a region."""
    x0, y0, x1, y1 = REGIONS[region]
    return ((x0 + (x1 - x0) * u) / SIZE, 1.0 - (y0 + (y1 - y0) * v) / SIZE)
