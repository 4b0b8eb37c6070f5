"""Static models: the woman, the sword, the horn, the temple furniture, the brand, the ark, the rock and the lamp.
Each is a node tree of meshes under one root node; sizes in the units the game scales them by. Blender -Y is the
models' front (+Z in glTF)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402
from mathutils import Vector  # noqa: E402

import common  # noqa: E402
import rig  # noqa: E402
import shapes  # noqa: E402
import skins  # noqa: E402

# The metals are only partly metallic: the game's scenes have no environment map, and a fully metallic surface
# reflects nothing but the direct lights' highlights, so it draws black under ambient light.
GOLD = dict(color=(0.83, 0.62, 0.2), metallic=0.4, roughness=0.4)
BRONZE = dict(color=(0.55, 0.36, 0.18), metallic=0.4, roughness=0.5)
STEEL = dict(color=(0.75, 0.76, 0.78), metallic=0.4, roughness=0.3)
BRASS = dict(color=(0.7, 0.55, 0.25), metallic=0.4, roughness=0.4)
STONE = dict(color=(0.62, 0.57, 0.48), roughness=0.95)
WOOD = dict(color=(0.42, 0.28, 0.16), roughness=0.8)


def mat(name, color, metallic=0.0, roughness=0.8, emissive=None):
    return common.material(name, color, metallic, roughness, emissive)


def node(name, shape, material, parent=None):
    v, f, uv = shape
    return common.mesh_object(name, v, f, material, [c for face in uv for c in face], parent=parent)


def root(name):
    obj = bpy.data.objects.new(name, None)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def person(out):
    """The woman standing: the humanoid body at 42 / 70 of its size, feet on the origin, in a long dress."""
    path = skins.write(os.path.join(out, "logs"), "bodycf2", "person-skin.png")
    image = bpy.data.images.load(path)
    m = common.material("dress", (1, 1, 1), roughness=0.9, image=image)
    s = 42.0 / 70.0
    verts, faces, uvs = [], [], []
    for part in rig.human_parts(hem=-35.0):
        v, f, uv = rig.part_geometry(part)
        base = len(verts)
        verts += [(p.x * s, p.y * s, (p.z + 38.2) * s) for p in v]
        faces += [[base + i for i in face] for face in f]
        uvs += [c for face in uv for c in face]
    r = root("Person")
    common.mesh_object("Woman", verts, faces, m, uvs, parent=r)


def sword(out):
    """Blade along +Z (glTF +Y), grip centred on the origin; about 200 long."""
    r = root("Sword")
    steel = mat("steel", **STEEL)
    blade = shapes.merge(
        shapes.tube([(0, 0, 14), (0, 0, 120), (0, 0, 185), (0, 0, 200)], [5.0, 4.6, 3.2, 0.0], sides=4),
    )
    b = node("Blade", blade, steel, r)
    node("Guard", shapes.box(-18, 18, -3, 3, 10, 15), mat("brass", **BRASS), b)
    node("Grip", shapes.merge(shapes.tube([(0, 0, -16), (0, 0, 10)], [2.6, 2.6], sides=8),
                              shapes.lathe([(0, -22), (4.5, -20), (4.5, -17), (0, -15)], sides=8)),
         mat("leather", (0.3, 0.18, 0.1)), b)


def horn(out):
    """A ram's horn about 20 long in hand space: the mouthpiece at the origin, curving up to the bell."""
    r = root("Horn")
    path, radii = [], []
    for i in range(13):
        t = i / 12
        a = t * 2.2
        path.append((0, 1.3 * (-math.sin(a) * 8 - t * 6), 1.3 * ((1 - math.cos(a)) * 5 + t * 2)))
        radii.append(0.6 + 2.6 * t ** 1.6)
    node("HornMesh", shapes.tube(path, radii, sides=8), mat("horn", (0.78, 0.66, 0.46), 0.0, 0.6), r)


def menorah(out):
    g = mat("gold", **GOLD)
    r = root("Menorah")
    node("Base", shapes.lathe([(0.5, 0), (0.5, 0.12), (0.3, 0.2), (0.1, 0.3)], sides=6), g, r)
    node("Stem", shapes.tube([(0, 0, 0.25), (0, 0, 2.2)], [0.07, 0.06]), g, r)
    # Three pairs of arms, each a quarter circle from the stem up to its lamp.
    for i, radius in enumerate((0.35, 0.65, 0.95)):
        for s in (1, -1):
            pts = [(s * radius * math.sin(a), 0, 2.2 - radius * math.cos(a))
                   for a in (k * math.pi / 2 / 8 for k in range(9))]
            node(f"Arm{i}{'L' if s > 0 else 'R'}", shapes.tube(pts, [0.045] * len(pts), sides=6), g, r)
    for k, x in enumerate((-0.95, -0.65, -0.35, 0, 0.35, 0.65, 0.95)):
        node(f"Lamp{k}", shapes.lathe([(0.02, 2.2), (0.11, 2.28), (0.1, 2.36), (0.03, 2.4)], sides=6, centre=(x, 0, 0)), g, r)


def showbread(out):
    g = mat("gold", **GOLD)
    bread = mat("bread", (0.72, 0.5, 0.26), 0.0, 0.9)
    r = root("Showbread")
    node("Top", shapes.box(-0.5, 0.5, -0.25, 0.25, 0.4, 0.45), g, r)
    for i, (x, y) in enumerate(((-0.45, -0.2), (0.45, -0.2), (-0.45, 0.2), (0.45, 0.2))):
        node(f"Leg{i}", shapes.box(x - 0.025, x + 0.025, y - 0.025, y + 0.025, 0, 0.4), g, r)
    for stack, x in enumerate((-0.22, 0.22)):
        for k in range(6):
            node(f"Bread{stack}_{k}", shapes.box(x - 0.17, x + 0.17, -0.09, 0.09, 0.45 + k * 0.045, 0.49 + k * 0.045),
                 bread, r)


def altar(out):
    """The incense altar: a small gold box with horns at its corners."""
    g = mat("gold", **GOLD)
    r = root("Altar")
    node("Body", shapes.box(-0.05, 0.05, -0.05, 0.05, 0, 0.17), g, r)
    node("Crown", shapes.box(-0.058, 0.058, -0.058, 0.058, 0.16, 0.18), g, r)
    for i, (x, y) in enumerate(((-0.045, -0.045), (0.045, -0.045), (-0.045, 0.045), (0.045, 0.045))):
        node(f"Horn{i}", shapes.lathe([(0.01, 0.18), (0.004, 0.2)], sides=4, centre=(x, y, 0)), g, r)


def altargreat(out):
    """The great altar of unhewn stones, its top under a third of a unit, with horns and a ramp to the south."""
    s = mat("altarstone", **STONE)
    r = root("AltarGreat")
    node("Base", shapes.box(-0.8, 0.8, -0.8, 0.8, 0, 0.12), s, r)
    node("Middle", shapes.box(-0.7, 0.7, -0.7, 0.7, 0.12, 0.24), s, r)
    node("Hearth", shapes.box(-0.6, 0.6, -0.6, 0.6, 0.24, 0.3), s, r)
    for i, (x, y) in enumerate(((-0.55, -0.55), (0.55, -0.55), (-0.55, 0.55), (0.55, 0.55))):
        node(f"Horn{i}", shapes.box(x - 0.05, x + 0.05, y - 0.05, y + 0.05, 0.3, 0.33), s, r)
    ramp = ([(-0.25, 0.8, 0), (0.25, 0.8, 0), (0.25, 2.2, 0), (-0.25, 2.2, 0), (-0.25, 0.8, 0.3), (0.25, 0.8, 0.3)],
            [[0, 1, 2, 3], [0, 4, 5, 1], [3, 2, 5, 4], [0, 3, 4], [1, 5, 2]],
            [[(0, 0), (1, 0), (1, 1), (0, 1)], [(0, 0), (0, 1), (1, 1), (1, 0)], [(0, 0), (1, 0), (1, 1), (0, 1)],
             [(0, 0), (1, 0), (0, 1)], [(0, 0), (0, 1), (1, 0)]])
    node("Ramp", shapes.outward(*ramp, [Vector((0, 1.5, 0.1))]), s, r)


def laver(out):
    b = mat("bronze", **BRONZE)
    r = root("Laver")
    node("Stand", shapes.lathe([(1.2, 0), (1.2, 0.3), (0.5, 0.5), (0.4, 2.6), (0.7, 3.0)], sides=10), b, r)
    node("Basin", shapes.lathe([(0.7, 3.0), (1.8, 3.4), (2.2, 4.2), (2.3, 4.7), (0.2, 4.8)], sides=14), b, r)
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        node(f"Spout{k}", shapes.tube([(1.9 * math.cos(a), 1.9 * math.sin(a), 3.8),
                                       (2.7 * math.cos(a), 2.7 * math.sin(a), 3.5)], [0.15, 0.1], sides=6), b, r)


def fountain(out):
    s = mat("fountainstone", (0.8, 0.77, 0.7), roughness=0.9)
    w = mat("fountainwater", (0.3, 0.5, 0.62), 0.0, 0.1)
    r = root("Fountain")
    node("Basin", shapes.lathe([(2.2, 0), (2.3, 0.5), (2.0, 0.55)], sides=16), s, r)
    node("Water", shapes.lathe([(2.0, 0.4), (2.0, 0.45)], sides=16), w, r)
    node("Column", shapes.lathe([(0.35, 0.4), (0.25, 1.4), (0.3, 1.5)], sides=8), s, r)
    node("Bowl", shapes.lathe([(0.2, 1.5), (0.9, 1.7), (1.0, 1.9), (0.2, 1.95)], sides=12), s, r)
    node("Jet", shapes.lathe([(0.12, 1.9), (0.08, 2.1), (0.02, 2.2)], sides=6), w, r)


def brand(out):
    """A torch about 20 tall: a wooden stick wrapped with pitch-soaked cloth at the top (one mesh). The mesh is the
    scene's root node, so it is the loaded model's first child, whose material the game replaces."""
    node("Brand", shapes.merge(shapes.tube([(0, 0, 0), (0, 0, 16)], [0.7, 0.9], sides=8),
                               shapes.lathe([(0.9, 14), (1.6, 15.5), (1.7, 18.5), (1.1, 20)], sides=8)),
         mat("brandwood", (0.35, 0.24, 0.14), 0.0, 0.9))


def ark(out):
    """The ark: a gold chest with its cover and two cherubim, carrying poles; about 1.2 long. The chest is the scene's
    root node (the loaded model's first child, whose material the game sets), the rest hangs under it."""
    g = mat("arkgold", (0.9, 0.7, 0.25), 1.0, 0.25, emissive=(0.25, 0.18, 0.05))
    chest = node("Ark", shapes.box(-0.6, 0.6, -0.36, 0.36, 0.1, 0.82), g)
    node("Cover", shapes.box(-0.63, 0.63, -0.39, 0.39, 0.82, 0.88), g, chest)
    for s in (1, -1):
        node(f"Pole{'L' if s > 0 else 'R'}", shapes.tube([(-0.95, s * 0.42, 0.32), (0.95, s * 0.42, 0.32)],
                                                         [0.035, 0.035], sides=6), mat("polewood", **WOOD), chest)
        body = shapes.lathe([(0.1, 0.88), (0.12, 1.05), (0.07, 1.2), (0.09, 1.26), (0.0, 1.34)], sides=6,
                            centre=(s * 0.42, 0, 0))
        wing = shapes.merge(shapes.box(s * 0.42 - 0.02 * s - 0.01, s * 0.42 + 0.01, -0.3, 0.3, 1.14, 1.18))
        wing = ([(x if s > 0 else x, y, z + 0.12 * (abs(y) / 0.3) ** 1.5) for x, y, z in wing[0]], wing[1], wing[2])
        node(f"Cherub{'L' if s > 0 else 'R'}", shapes.merge(body, wing), g, chest)


def rock(out):
    r = root("RockRoot")
    node("Rock", shapes.stone(5.0, 31), mat("rock", (0.55, 0.52, 0.47), roughness=1.0), r)


def lamp(out):
    """An oil lamp on a wooden post, 1 tall; the config gives its light."""
    r = root("LampRoot")
    node("Post", shapes.tube([(0, 0, 0), (0, 0, 0.85)], [0.05, 0.035], sides=6), mat("postwood", **WOOD), r)
    node("Lamp", shapes.lathe([(0.02, 0.85), (0.12, 0.9), (0.1, 0.95), (0.03, 0.97)], sides=8),
         mat("clay", (0.62, 0.38, 0.24), roughness=0.9), r)


MODELS = [
    ("assets/models/person.glb", person),
    ("assets/models/sword.glb", sword),
    ("assets/actors/shofar/horn.glb", horn),
    ("assets/models/minorah.glb", menorah),
    ("assets/models/showbread.glb", showbread),
    ("assets/models/altar.glb", altar),
    ("assets/models/altargreat.glb", altargreat),
    ("assets/models/laver.glb", laver),
    ("assets/models/fountain.glb", fountain),
    ("assets/models/brand/brand.glb", brand),
    ("assets/models/ark/ark.glb", ark),
    ("assets/models/rock.glb", rock),
    ("assets/models/lamp.glb", lamp),
]


def main():
    out = common.out_dir()
    os.makedirs(os.path.join(out, "logs"), exist_ok=True)
    for rel, build in MODELS:
        common.reset()
        build(out)
        common.export_glb(os.path.join(out, rel))


main()
