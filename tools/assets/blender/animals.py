"""The animals: cow, dog, cat and horse, each a quadruped rig with a body of tapered parts and its clips. Feet at
the origin. The cow and the dog face -Y in Blender (+Z in glTF); the cat and the horse face +Y (-Z in glTF), because
the game turns their first child half round."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import common  # noqa: E402
import paint  # noqa: E402
import rig  # noqa: E402
import skins  # noqa: E402
from rig import Part  # noqa: E402

# leg length, body half width / half height / length, neck (length, rise in degrees), head (length, radius),
# tail (length, rise), ears ("cow" horns, "pointed", "floppy"), clips
ANIMALS = {
    "cow": dict(file="assets/actors/cow/cow.glb", leg=12.8, rx=6.5, rz=5.8, length=28.0, neck=(6.0, 25), head=(8.5, 3.2),
                tail=(13.0, -75), ears="horns", facing=-1, clips=["idle"]),
    "dog": dict(file="assets/actors/dog.glb", leg=13.0, rx=3.7, rz=4.4, length=20.0, neck=(5.0, 50), head=(6.8, 2.9),
                tail=(8.0, 40), ears="floppy", facing=-1, clips=["idle", "urinate"]),
    "cat": dict(file="assets/actors/cat.glb", leg=2.2, rx=0.75, rz=0.85, length=4.6, neck=(1.0, 50), head=(1.3, 0.75),
                tail=(3.6, 30), ears="pointed", facing=1, clips=["idle", "walk"]),
    "horse": dict(file="assets/actors/horse.glb", leg=10.5, rx=4.0, rz=4.4, length=21.0, neck=(8.5, 50),
                  head=(7.5, 2.2), tail=(10.0, -55), ears="pointed", facing=1, clips=["idle"]),
}


def design(a):
    """Bones and parts, built facing -Y."""
    L, rx, rz, B = a["leg"], a["rx"], a["rz"], a["length"]
    zc = L + rz * 0.55
    hip, shoulder = (0, B * 0.42, zc), (0, -B * 0.42, zc)
    nl, nrise = a["neck"]
    hl, hr = a["head"]
    neck_end = (0, shoulder[1] - nl * math.cos(math.radians(nrise)), zc + rz * 0.3 + nl * math.sin(math.radians(nrise)))
    neck_start = (0, shoulder[1] + rz * 0.2, zc + rz * 0.3)
    head_end = (0, neck_end[1] - hl * 0.85, neck_end[2] - hl * 0.45)
    tl, trise = a["tail"]
    tail_start = (0, hip[1] + rz * 0.6, zc + rz * 0.5)
    tail_mid = (0, tail_start[1] + tl * 0.5 * math.cos(math.radians(trise * 0.6)),
                tail_start[2] + tl * 0.5 * math.sin(math.radians(trise * 0.6)))
    tail_end = (0, tail_mid[1] + tl * 0.5 * math.cos(math.radians(trise)), tail_mid[2] + tl * 0.5 * math.sin(math.radians(trise)))
    bones = [("Root", None, (0, hip[1], zc), (0, hip[1] - B * 0.2, zc)),
             ("Spine", "Root", hip, shoulder),
             ("Neck", "Spine", neck_start, neck_end),
             ("Head", "Neck", neck_end, head_end),
             ("Tail", "Root", tail_start, tail_mid),
             ("Tail1", "Tail", tail_mid, tail_end)]
    legs = {"FL": (rx * 0.6, shoulder[1]), "FR": (-rx * 0.6, shoulder[1]), "BL": (rx * 0.6, hip[1]),
            "BR": (-rx * 0.6, hip[1])}
    for name, (x, y) in legs.items():
        parent = "Spine" if name[0] == "F" else "Root"
        bones += [(f"Leg_{name}_Upper", parent, (x, y, L), (x, y, L * 0.5)),
                  (f"Leg_{name}_Lower", f"Leg_{name}_Upper", (x, y, L * 0.5), (x, y, 0))]
    parts = [
        Part("torso", (0, hip[1] + rz * 0.9, zc), (0, shoulder[1] - rz * 0.7, zc),
             [(0, rx * 0.3, rz * 0.3), (0.1, rx * 0.85, rz * 0.85), (0.4, rx, rz), (0.75, rx * 0.95, rz * 0.95),
              (0.92, rx * 0.8, rz * 0.85), (1, rx * 0.3, rz * 0.4)], front=(0, 0, 1), sides=10,
             weights=lambda p, s=shoulder, h=hip: {"Spine": min(1.0, max(0.0, (h[1] - p.y) / (h[1] - s[1]))) ,
                                                   "Root": 1.0 - min(1.0, max(0.0, (h[1] - p.y) / (h[1] - s[1])))}),
        Part("skirt", neck_start, neck_end, [(0, rz * 0.65, rz * 0.7), (1, hr * 0.8, hr * 0.9)], "Neck",
             front=(0, -1, 0.3), sides=8),
        Part("head", (0, neck_end[1] + hr * 0.6, neck_end[2] + hr * 0.3), head_end,
             [(0, hr * 0.5, hr * 0.5), (0.15, hr, hr * 1.05), (0.5, hr * 0.85, hr * 0.85), (1, hr * 0.55, hr * 0.5)],
             "Head", front=(0, 0, 1), sides=8),
        Part("hand", tail_start, tail_mid, [(0, rz * 0.12 + 0.1, rz * 0.12 + 0.1), (1, rz * 0.08 + 0.08, rz * 0.08 + 0.08)],
             "Tail", front=(0, 0, 1), sides=5),
        Part("hand", tail_mid, tail_end, [(0, rz * 0.08 + 0.08, rz * 0.08 + 0.08), (0.8, rz * 0.12 + 0.08, rz * 0.12 + 0.08),
                                          (1, 0.05, 0.05)], "Tail1", front=(0, 0, 1), sides=5),
    ]
    for name, (x, y) in legs.items():
        thick = rx * (0.42 if name[0] == "B" else 0.36)
        parts += [Part("leg_upper", (x, y, L + rz * 0.3), (x, y, L * 0.5),
                       [(0, thick, thick * 1.3), (0.6, thick * 0.75, thick), (1, thick * 0.55, thick * 0.6)],
                       f"Leg_{name}_Upper", sides=6),
                  Part("leg_lower", (x, y, L * 0.5), (x, y, 0),
                       [(0, thick * 0.55, thick * 0.6), (0.85, thick * 0.42, thick * 0.45), (1, thick * 0.55, thick * 0.6)],
                       f"Leg_{name}_Lower", sides=6)]
    # Ears or horns on the head.
    hx = hr * 0.6
    base_y, base_z = neck_end[1] - hl * 0.05, neck_end[2] + hr * 0.9
    for s in (1, -1):
        if a["ears"] == "horns":
            parts.append(Part("foot", (s * hx * 0.6, base_y, base_z - hr * 0.2), (s * hx * 2.4, base_y + hr * 0.2, base_z + hr * 0.9),
                              [(0, hr * 0.22, hr * 0.22), (1, hr * 0.04, hr * 0.04)], "Head", front=(0, -1, 0), sides=5))
        elif a["ears"] == "pointed":
            parts.append(Part("hand", (s * hx * 0.7, base_y, base_z - hr * 0.2), (s * hx * 0.9, base_y + hr * 0.1, base_z + hr * 1.0),
                              [(0, hr * 0.35, hr * 0.18), (1, hr * 0.03, hr * 0.03)], "Head", front=(0, -1, 0), sides=4))
        else:
            parts.append(Part("hand", (s * hx * 0.9, base_y, base_z), (s * hx * 1.5, base_y + hr * 0.1, base_z - hr * 1.2),
                              [(0, hr * 0.2, hr * 0.35), (1, hr * 0.12, hr * 0.3)], "Head", front=(0, -1, 0), sides=4))
    if a["ears"] == "pointed" and a["leg"] > 5:
        # The horse's mane along the top of the neck.
        parts.append(Part("hand", (0, neck_start[1], neck_start[2] + rz * 0.7), (0, neck_end[1], neck_end[2] + hr * 0.9),
                          [(0, 0.4, 1.4), (1, 0.3, 0.9)], "Neck", front=(0, 0, 1), sides=4))
    return bones, parts


def clips(name, facing):
    c = {}
    idle = {
        "Spine": rig._cycle(60, [(0, 0, 0), (1.5, 0, 0)]),
        "Neck": rig._cycle(60, [(0, 0, 0), (-6, 0, 4)]),
        "Head": rig._cycle(60, [(0, 0, 0), (4, 0, -6)]),
        "Tail": rig._cycle(60, [(0, 0, -15), (0, 0, 15)]),
        "Tail1": rig._cycle(60, [(0, 0, -10), (0, 0, 10)]),
    }
    c["idle"] = (60, idle)
    c["walk"] = (24, {
        "Leg_FL_Upper": rig._cycle(24, [(-25, 0, 0), (25, 0, 0)]),
        "Leg_BR_Upper": rig._cycle(24, [(-25, 0, 0), (25, 0, 0)]),
        "Leg_FR_Upper": rig._cycle(24, [(25, 0, 0), (-25, 0, 0)]),
        "Leg_BL_Upper": rig._cycle(24, [(25, 0, 0), (-25, 0, 0)]),
        "Leg_FL_Lower": rig._cycle(24, [(0, 0, 0), (20, 0, 0), (0, 0, 0), (0, 0, 0)]),
        "Leg_FR_Lower": rig._cycle(24, [(0, 0, 0), (0, 0, 0), (0, 0, 0), (20, 0, 0)]),
        "Leg_BL_Lower": rig._cycle(24, [(0, 0, 0), (0, 0, 0), (0, 0, 0), (-20, 0, 0)]),
        "Leg_BR_Lower": rig._cycle(24, [(0, 0, 0), (-20, 0, 0), (0, 0, 0), (0, 0, 0)]),
        "Tail": rig._cycle(24, [(0, 0, -12), (0, 0, 12)]),
        "Head": rig._cycle(24, [(2, 0, 0), (-2, 0, 0)]),
    })
    c["urinate"] = (75, {
        "Leg_BL_Upper": [(0, (0, 0, 0)), (15, (0, -70, 0)), (60, (0, -70, 0)), (75, (0, 0, 0))],
        "Leg_BL_Lower": [(0, (0, 0, 0)), (15, (-30, 0, 0)), (60, (-30, 0, 0)), (75, (0, 0, 0))],
        "Root": [(0, (0, 0, 0)), (15, (0, 8, 0)), (60, (0, 8, 0)), (75, (0, 0, 0))],
        "Tail": [(0, (0, 0, 0)), (15, (20, 0, 0)), (60, (20, 0, 0)), (75, (0, 0, 0))],
    })
    if facing > 0:
        # The figure is turned half round about Z: rotations about X and Y change sign.
        for length, keys in c.values():
            for frames in keys.values():
                for i, (f, v) in enumerate(frames):
                    frames[i] = (f, (-v[0], -v[1], v[2]) + tuple((-v[3], -v[4], v[5]) if len(v) > 3 else ()))
    return c


def turned(bones, parts, facing):
    if facing < 0:
        return bones, parts
    flip = lambda p: (-p[0], -p[1], p[2])  # noqa: E731
    bones = [(n, par, flip(h), flip(t)) for n, par, h, t in bones]
    for part in parts:
        part.p0, part.p1 = type(part.p0)(flip(part.p0)), type(part.p1)(flip(part.p1))
        part.front = type(part.front)(flip(part.front))
        original = part.weights
        part.weights = lambda p, original=original: original(type(p)(flip(p)))
    return bones, parts


def main():
    out = common.out_dir()
    for name, a in ANIMALS.items():
        common.reset()
        bones, parts = turned(*design(a), a["facing"])
        arm = rig.build_armature("Armature", bones)
        tex = os.path.join(out, "logs", f"{name}-coat.png")
        paint.save(tex, skins.paint_coat(name))
        image = bpy.data.images.load(tex)
        image.name = name
        mat = common.material(name, (1.0, 1.0, 1.0), roughness=0.95, image=image)
        rig.build_body("Body", arm, parts, mat)
        rig.add_clips(arm, clips(name, a["facing"]), a["clips"])
        rig.export_skinned(os.path.join(out, a["file"]))


main()
