"""Skinned figures: armatures from bone lists, bodies of tapered parts wrapped into a shared UV atlas and bound to
their bones, and clips from rotation keys given in the armature's own axes. Holds the humanoid rig (full Bip01_*
biped names; bones use underscores because the game's loader replaces spaces and drops dots) and its clip library.

Humanoid units: about 70 tall, origin at the pelvis, feet at z = -38, facing -Y in Blender (+Z in glTF).
Rotation keys: degrees about the armature's X, Y, Z axes, relative to the parent bone. For a bone hanging down a
negative X angle swings it forward, a positive one back."""
import math

import bpy
from mathutils import Euler, Matrix, Quaternion, Vector

import atlas
import common

FPS = 30

# name, parent, head, tail
HUMAN_BONES = [
    ("Bip01", None, (0, 0, -2), (0, 0, 2)),
    ("Bip01_Pelvis", "Bip01", (0, 0, 0), (0, 0, 3)),
    ("Bip01_Spine", "Bip01_Pelvis", (0, 0, 3), (0, 0, 12)),
    ("Bip01_Spine1", "Bip01_Spine", (0, 0, 12), (0, 0, 21)),
    ("Bip01_Neck", "Bip01_Spine1", (0, 0, 21), (0, 0, 24)),
    ("Bip01_Head", "Bip01_Neck", (0, 0, 24), (0, 0, 32)),
]
for side, s in (("L", 1), ("R", -1)):
    HUMAN_BONES += [
        (f"Bip01_{side}_Clavicle", "Bip01_Spine1", (1.5 * s, 0, 20), (9 * s, 0, 21.5)),
        (f"Bip01_{side}_UpperArm", f"Bip01_{side}_Clavicle", (9 * s, 0, 21.5), (9 * s, 0, 10)),
        (f"Bip01_{side}_Forearm", f"Bip01_{side}_UpperArm", (9 * s, 0, 10), (9 * s, 0, -1)),
        (f"Bip01_{side}_Hand", f"Bip01_{side}_Forearm", (9 * s, 0, -1), (9 * s, 0, -7)),
        (f"Bip01_{side}_Thigh", "Bip01_Pelvis", (3.4 * s, 0, -1), (3.4 * s, 0, -19)),
        (f"Bip01_{side}_Calf", f"Bip01_{side}_Thigh", (3.4 * s, 0, -19), (3.4 * s, 0, -35)),
        (f"Bip01_{side}_Foot", f"Bip01_{side}_Calf", (3.4 * s, 0, -35), (3.4 * s, -5, -37.5)),
    ]


class Part:
    """A tapered tube from p0 to p1 with elliptical rings (t, across, front-to-back), closed at both ends; `front`
    is the direction the middle of its atlas region faces; `weights(point)` gives {bone: weight}."""

    def __init__(self, region, p0, p1, rings, bone=None, front=(0, -1, 0), sides=8, weights=None, v_range=(0, 1)):
        self.region, self.p0, self.p1, self.rings = region, Vector(p0), Vector(p1), rings
        self.front, self.sides, self.v_range = Vector(front), sides, v_range
        self.weights = weights or (lambda p, bone=bone: {bone: 1.0})


def part_geometry(part):
    d = (part.p1 - part.p0).normalized()
    f = (part.front - part.front.dot(d) * d).normalized()
    side = d.cross(f).normalized()
    verts, faces, uvs = [], [], []
    n = part.sides
    v0, v1 = part.v_range
    for t, rx, ry in part.rings:
        c = part.p0.lerp(part.p1, t)
        for k in range(n):
            a = -math.pi + 2 * math.pi * k / n
            verts.append(c + side * (rx * math.sin(a)) + f * (ry * math.cos(a)))
    ring_count = len(part.rings)
    for r in range(ring_count - 1):
        for k in range(n):
            a, b = r * n + k, r * n + (k + 1) % n
            faces.append([a, b, b + n, a + n])
            ta, tb = part.rings[r][0], part.rings[r + 1][0]
            va, vb = v0 + (v1 - v0) * ta, v0 + (v1 - v0) * tb
            uvs.append([atlas.uv(part.region, k / n, va), atlas.uv(part.region, (k + 1) / n, va),
                        atlas.uv(part.region, (k + 1) / n, vb), atlas.uv(part.region, k / n, vb)])
    # End caps: fans to a centre point.
    for r, t in ((0, part.rings[0][0]), (ring_count - 1, part.rings[-1][0])):
        centre = len(verts)
        verts.append(part.p0.lerp(part.p1, t))
        vv = v0 + (v1 - v0) * t
        for k in range(n):
            a, b = r * n + k, r * n + (k + 1) % n
            faces.append([a, b, centre])
            uvs.append([atlas.uv(part.region, k / n, vv), atlas.uv(part.region, (k + 1) / n, vv),
                        atlas.uv(part.region, (k + 0.5) / n, vv)])
    # Outward faces: each face turned away from the part's centre line.
    for i, face in enumerate(faces):
        pts = [verts[j] for j in face]
        normal = (pts[1] - pts[0]).cross(pts[2] - pts[0])
        centre = sum(pts, Vector()) / len(pts)
        axis_t = max(0.0, min(1.0, (centre - part.p0).dot(d) / max((part.p1 - part.p0).length, 1e-9)))
        out = centre - part.p0.lerp(part.p1, axis_t)
        if out.length < 1e-6:
            out = (centre - part.p0.lerp(part.p1, 0.5)) if i >= (ring_count - 1) * n else out
        if normal.dot(out) < 0:
            faces[i] = face[::-1]
            uvs[i] = uvs[i][::-1]
    return verts, faces, uvs


def build_armature(name, bones):
    arm_data = bpy.data.armatures.new(name)
    arm = bpy.data.objects.new(name, arm_data)
    bpy.context.scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    for bname, parent, head, tail in bones:
        b = arm_data.edit_bones.new(bname)
        b.head, b.tail = head, tail
        b.roll = 0.0
        if parent:
            b.parent = arm_data.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    return arm


def build_body(name, arm, parts, mat):
    """One mesh of all parts, one material, bound to the armature by vertex groups (first child of the armature)."""
    verts, faces, uvs, weights = [], [], [], []
    for part in parts:
        v, f, uv = part_geometry(part)
        base = len(verts)
        verts += [tuple(p) for p in v]
        faces += [[base + i for i in face] for face in f]
        uvs += [c for face_uv in uv for c in face_uv]
        weights += [part.weights(p) for p in v]
    obj = common.mesh_object(name, verts, faces, mat, uvs, parent=arm)
    groups = {}
    for i, w in enumerate(weights):
        for bone, value in w.items():
            if value <= 0:
                continue
            if bone not in groups:
                groups[bone] = obj.vertex_groups.new(name=bone)
            groups[bone].add([i], value, "REPLACE")
    mod = obj.modifiers.new("Armature", "ARMATURE")
    mod.object = arm
    return obj


def _to_local(bone, quat_arm):
    rest = bone.matrix_local.to_quaternion()
    return rest.inverted() @ quat_arm @ rest


def add_clips(arm, clips, names):
    """One action per clip, each on its own NLA track named after the clip (one strip each)."""
    bpy.context.scene.render.fps = FPS
    arm.animation_data_create()
    for name in names:
        length, keys = clips[name]
        action = bpy.data.actions.new(name)
        arm.animation_data.action = action
        for pb in arm.pose.bones:
            pb.rotation_mode = "QUATERNION"
        for bone_name, frames in keys.items():
            pb = arm.pose.bones[bone_name]
            bone = arm.data.bones[bone_name]
            previous = None
            for frame, value in frames:
                rot = value[:3]
                q = _to_local(bone, Euler([math.radians(a) for a in rot], "XYZ").to_quaternion())
                # Keys are blended component by component: keep each in the previous one's hemisphere, or the
                # bone swings the long way round.
                if previous is not None and q.dot(previous) < 0:
                    q.negate()
                previous = q
                pb.rotation_quaternion = q
                pb.keyframe_insert("rotation_quaternion", frame=frame)
                if len(value) > 3:
                    offset = Vector(value[3:6])
                    pb.location = bone.matrix_local.to_3x3().inverted() @ offset
                    pb.keyframe_insert("location", frame=frame)
        for fc in action.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = "BEZIER"
        track = arm.animation_data.nla_tracks.new()
        track.name = name
        strip = track.strips.new(name, 0, action)
        strip.name = name
        arm.animation_data.action = None
        for pb in arm.pose.bones:
            pb.rotation_quaternion = Quaternion()
            pb.location = Vector()
    return arm


def export_skinned(path, extra_options=None):
    options = dict(export_skins=True, export_animations=True, export_nla_strips=True, export_def_bones=False,
                   export_force_sampling=True, export_frame_range=False, export_all_influences=False,
                   export_morph=False)
    options.update(extra_options or {})
    common.export_glb(path, **options)


# ---- the humanoid body ---------------------------------------------------------------------------------------------

def _skirt_weights(top, hem):
    def weights(p):
        t = max(0.0, min(1.0, (top - p.z) / (top - hem)))
        follow = 0.85 * t ** 0.8
        side = max(-1.0, min(1.0, p.x / 3.0))
        left = follow * (0.5 + 0.5 * side)
        right = follow * (0.5 - 0.5 * side)
        return {"Bip01_Pelvis": 1.0 - left - right, "Bip01_L_Thigh": left, "Bip01_R_Thigh": right}
    return weights


def human_parts(hem=-24.0, hat=None):
    """The humanoid's parts; `hem` is the garment's lower edge (z), `hat` None, "turban" or "helmet"."""
    parts = [
        Part("head", (0, 0, 32.3), (0, 0, 23.4),
             [(0, 0.8, 0.8), (0.12, 3.0, 3.2), (0.35, 3.9, 4.2), (0.6, 3.8, 4.1), (0.85, 2.9, 3.3), (1, 1.6, 2.0)],
             "Bip01_Head", sides=10),
        Part("torso", (0, 0, 25), (0, 0, 20.5), [(0, 1.8, 1.8), (1, 2.2, 2.2)], "Bip01_Neck", v_range=(0, 0.05)),
        Part("torso", (0, 0, 22), (0, 0, 3), [(0, 3, 2.6), (0.1, 7.6, 3.9), (0.35, 7.2, 4.4), (0.7, 6.0, 3.8),
                                              (1, 6.3, 3.8)],
             weights=lambda p: {"Bip01_Spine1": 1.0} if p.z > 12 else {"Bip01_Spine": 1.0}, sides=10),
        Part("skirt", (0, 0, 4), (0, 0, hem), [(0, 6.4, 3.9), (0.25, 7.2, 4.6), (1, 7.6 + (4 - hem) * 0.06,
                                                                                  5.0 + (4 - hem) * 0.05)],
             weights=_skirt_weights(4, hem), sides=12),
    ]
    for side, s in (("L", 1), ("R", -1)):
        x = 9 * s
        parts += [
            Part("arm_upper", (x, 0, 22.3), (x, 0, 10), [(0, 2.3, 2.3), (0.5, 2.0, 2.0), (1, 1.7, 1.7)],
                 f"Bip01_{side}_UpperArm"),
            Part("arm_lower", (x, 0, 10), (x, 0, -1), [(0, 1.7, 1.7), (0.4, 1.6, 1.7), (1, 1.2, 1.3)],
                 f"Bip01_{side}_Forearm"),
            Part("hand", (x, 0, -1), (x, 0, -7), [(0, 0.9, 1.4), (0.5, 0.8, 1.8), (1, 0.5, 1.0)],
                 f"Bip01_{side}_Hand", sides=6),
            Part("leg_upper", (3.4 * s, 0, -0.5), (3.4 * s, 0, -19), [(0, 3.0, 3.2), (0.5, 2.6, 2.8), (1, 2.0, 2.2)],
                 f"Bip01_{side}_Thigh"),
            Part("leg_lower", (3.4 * s, 0, -19), (3.4 * s, 0, -35.5), [(0, 2.0, 2.1), (0.35, 2.2, 2.4), (1, 1.3, 1.4)],
                 f"Bip01_{side}_Calf"),
            Part("foot", (3.4 * s, 1.6, -36.6), (3.4 * s, -6.2, -37.2), [(0, 1.2, 1.3), (0.3, 1.5, 1.4), (1, 1.1, 0.7)],
                 f"Bip01_{side}_Foot", front=(0, 0, 1), sides=6),
        ]
    if hat == "turban":
        parts.append(Part("skirt", (0, 0, 35.5), (0, 0, 29), [(0, 1.5, 1.5), (0.25, 4.0, 4.3), (1, 4.3, 4.6)],
                          "Bip01_Head", v_range=(0.02, 0.2), sides=10))
    elif hat == "helmet":
        parts.append(Part("torso", (0, 0, 34), (0, 0, 28), [(0, 0.5, 0.5), (0.35, 4.0, 4.4), (1, 4.4, 4.8)],
                          "Bip01_Head", v_range=(0.2, 0.55), sides=10))
    return parts


# ---- the humanoid clip library -------------------------------------------------------------------------------------

def _cycle(length, values):
    """Keys evenly spaced over a loop; the last repeats the first so the clip loops cleanly."""
    n = len(values)
    return [(round(i * length / n), v) for i, v in enumerate(values)] + [(length, values[0])]


def _arms(left, right, fore=(-10, 0, 0)):
    return {"Bip01_L_UpperArm": left, "Bip01_R_UpperArm": right}


# Raised forward and up, spread outward: once the arm points up, a positive Y turn moves the left hand out.
ARMS_UP_L = (-150, 25, 0)
ARMS_UP_R = (-150, -25, 0)
HORN_R = (-75, 35, 0)
HORN_FORE_R = (-95, 10, 0)


def human_clips():
    c = {}
    c["idle"] = (60, {
        "Bip01_Spine": _cycle(60, [(0, 0, 0), (-2, 0, 0)]),
        "Bip01_Head": _cycle(60, [(0, 0, 4), (3, 0, -4)]),
        "Bip01_L_UpperArm": _cycle(60, [(2, -3, 0), (-2, -4, 0)]),
        "Bip01_R_UpperArm": _cycle(60, [(-2, 3, 0), (2, 4, 0)]),
        "Bip01_L_Forearm": _cycle(60, [(-8, 0, 0), (-12, 0, 0)]),
        "Bip01_R_Forearm": _cycle(60, [(-12, 0, 0), (-8, 0, 0)]),
    })
    c["idle2"] = (90, {
        "Bip01_Head": _cycle(90, [(0, 0, 0), (0, 0, 40), (5, 0, 0), (0, 0, -40)]),
        "Bip01_Spine1": _cycle(90, [(0, 0, 0), (0, 0, 10), (0, 0, 0), (0, 0, -10)]),
        "Bip01_L_UpperArm": _cycle(90, [(0, -4, 0), (5, -6, 0), (0, -4, 0), (-5, -4, 0)]),
        "Bip01_R_UpperArm": _cycle(90, [(0, 4, 0), (-5, 6, 0), (0, 4, 0), (5, 4, 0)]),
    })
    # Walk: one stride each way per second; knees bend as each leg swings through; arms swing against the legs.
    c["walk"] = (30, {
        "Bip01_L_Thigh": _cycle(30, [(-28, 0, 0), (-5, 0, 0), (22, 0, 0), (0, 0, 0)]),
        "Bip01_R_Thigh": _cycle(30, [(22, 0, 0), (0, 0, 0), (-28, 0, 0), (-5, 0, 0)]),
        "Bip01_L_Calf": _cycle(30, [(8, 0, 0), (5, 0, 0), (20, 0, 0), (55, 0, 0)]),
        "Bip01_R_Calf": _cycle(30, [(20, 0, 0), (55, 0, 0), (8, 0, 0), (5, 0, 0)]),
        "Bip01_L_Foot": _cycle(30, [(-10, 0, 0), (0, 0, 0), (15, 0, 0), (0, 0, 0)]),
        "Bip01_R_Foot": _cycle(30, [(15, 0, 0), (0, 0, 0), (-10, 0, 0), (0, 0, 0)]),
        "Bip01_L_UpperArm": _cycle(30, [(22, -4, 0), (0, -4, 0), (-22, -4, 0), (0, -4, 0)]),
        "Bip01_R_UpperArm": _cycle(30, [(-22, 4, 0), (0, 4, 0), (22, 4, 0), (0, 4, 0)]),
        "Bip01_L_Forearm": _cycle(30, [(-10, 0, 0), (-15, 0, 0), (-30, 0, 0), (-15, 0, 0)]),
        "Bip01_R_Forearm": _cycle(30, [(-30, 0, 0), (-15, 0, 0), (-10, 0, 0), (-15, 0, 0)]),
        "Bip01": _cycle(30, [(0, 0, 0, 0, 0, -0.8), (0, 0, 2, 0, 0, 0.4), (0, 0, 0, 0, 0, -0.8), (0, 0, -2, 0, 0, 0.4)]),
        "Bip01_Spine1": _cycle(30, [(0, 0, -5), (0, 0, 0), (0, 0, 5), (0, 0, 0)]),
    })
    sit = {
        "Bip01": [(0, (0, 0, 0, 0, 0, -18)), (60, (0, 0, 0, 0, 0, -18))],
        "Bip01_L_Thigh": [(0, (-90, -6, 0)), (60, (-90, -6, 0))],
        "Bip01_R_Thigh": [(0, (-90, 6, 0)), (60, (-90, 6, 0))],
        "Bip01_L_Calf": [(0, (90, 0, 0)), (60, (90, 0, 0))],
        "Bip01_R_Calf": [(0, (90, 0, 0)), (60, (90, 0, 0))],
        "Bip01_L_UpperArm": [(0, (-25, 0, 0)), (60, (-25, 0, 0))],
        "Bip01_R_UpperArm": [(0, (-25, 0, 0)), (60, (-25, 0, 0))],
        "Bip01_L_Forearm": [(0, (-50, 0, 0)), (60, (-50, 0, 0))],
        "Bip01_R_Forearm": [(0, (-50, 0, 0)), (60, (-50, 0, 0))],
        "Bip01_Spine": _cycle(60, [(0, 0, 0), (-2, 0, 0)]),
        "Bip01_Head": _cycle(60, [(5, 0, 5), (5, 0, -5)]),
    }
    c["sitidle"] = (60, sit)
    c["layidle"] = (60, {
        "Bip01": [(0, (-90, 0, 0, 0, 0, -34)), (60, (-90, 0, 0, 0, 0, -34))],
        "Bip01_Spine": _cycle(60, [(0, 0, 0), (-3, 0, 0)]),
        "Bip01_L_UpperArm": [(0, (0, -15, 0)), (60, (0, -15, 0))],
        "Bip01_R_UpperArm": [(0, (0, 15, 0)), (60, (0, 15, 0))],
        "Bip01_L_Calf": [(0, (10, 0, 0)), (60, (10, 0, 0))],
        "Bip01_Head": [(0, (-10, 0, 0)), (60, (-10, 0, 0))],
    })
    down_l, down_r = (0, -4, 0), (0, 4, 0)
    c["armsup"] = (45, {
        "Bip01_L_UpperArm": [(0, down_l), (45, ARMS_UP_L)],
        "Bip01_R_UpperArm": [(0, down_r), (45, ARMS_UP_R)],
        "Bip01_L_Forearm": [(0, (-10, 0, 0)), (45, (-15, 0, 0))],
        "Bip01_R_Forearm": [(0, (-10, 0, 0)), (45, (-15, 0, 0))],
        "Bip01_Head": [(0, (0, 0, 0)), (45, (-20, 0, 0))],
    })
    c["armsidle"] = (60, {
        "Bip01_L_UpperArm": _cycle(60, [ARMS_UP_L, (-145, 30, 0)]),
        "Bip01_R_UpperArm": _cycle(60, [ARMS_UP_R, (-145, -30, 0)]),
        "Bip01_L_Forearm": _cycle(60, [(-15, 0, 0), (-20, 0, 0)]),
        "Bip01_R_Forearm": _cycle(60, [(-15, 0, 0), (-20, 0, 0)]),
        "Bip01_Head": _cycle(60, [(-20, 0, 0), (-22, 0, 3)]),
    })
    c["armsdown"] = (45, {
        "Bip01_L_UpperArm": [(0, ARMS_UP_L), (45, down_l)],
        "Bip01_R_UpperArm": [(0, ARMS_UP_R), (45, down_r)],
        "Bip01_L_Forearm": [(0, (-15, 0, 0)), (45, (-10, 0, 0))],
        "Bip01_R_Forearm": [(0, (-15, 0, 0)), (45, (-10, 0, 0))],
        "Bip01_Head": [(0, (-20, 0, 0)), (45, (0, 0, 0))],
    })
    c["hornidle"] = (60, {
        "Bip01_R_UpperArm": _cycle(60, [HORN_R, (-78, 33, 0)]),
        "Bip01_R_Forearm": _cycle(60, [HORN_FORE_R, (-92, 10, 0)]),
        "Bip01_L_UpperArm": _cycle(60, [(-40, -10, 0), (-42, -10, 0)]),
        "Bip01_L_Forearm": _cycle(60, [(-60, 0, 0), (-58, 0, 0)]),
        "Bip01_Head": _cycle(60, [(-25, 0, 0), (-28, 0, 0)]),
        "Bip01_Spine1": _cycle(60, [(-5, 0, 0), (-7, 0, 0)]),
    })
    c["horndown"] = (30, {
        "Bip01_R_UpperArm": [(0, HORN_R), (30, down_r)],
        "Bip01_R_Forearm": [(0, HORN_FORE_R), (30, (-10, 0, 0))],
        "Bip01_L_UpperArm": [(0, (-40, -10, 0)), (30, down_l)],
        "Bip01_L_Forearm": [(0, (-60, 0, 0)), (30, (-10, 0, 0))],
        "Bip01_Head": [(0, (-25, 0, 0)), (30, (0, 0, 0))],
        "Bip01_Spine1": [(0, (-5, 0, 0)), (30, (0, 0, 0))],
    })
    c["wave"] = (60, {
        "Bip01_R_UpperArm": [(0, down_r), (12, (0, 150, 0)), (48, (0, 150, 0)), (60, down_r)],
        "Bip01_R_Forearm": [(0, (-10, 0, 0)), (12, (0, 25, 0)), (20, (0, -25, 0)), (28, (0, 25, 0)),
                            (36, (0, -25, 0)), (44, (0, 25, 0)), (60, (-10, 0, 0))],
        "Bip01_Head": [(0, (0, 0, 0)), (12, (0, 0, -15)), (48, (0, 0, -15)), (60, (0, 0, 0))],
    })
    return c
