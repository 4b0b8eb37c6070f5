"""The terrain: the walled city, the temple platform and its courts, colonnades, stairs, pools, trees and the Mount
of Olives, one OBJ object per piece (assets/models/temple/temple.obj + temple.mtl). Built in world coordinates with
Blender's default axes; the exporter maps them to the game's scene axes."""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import layout  # noqa: E402

UV_SCALE = {"paving": 3.0, "paving_street": 2.0, "marble": 3.0, "stone": 4.0, "plaster": 4.0, "rooftop": 3.0,
            "rooftiles": 6.0, "gold": 4.0, "water": 1.0, "grass": 1.0, "olive": 2.0, "cypress": 2.0, "bark": 4.0}


def materials():
    out = {}
    for name, (rgb, image) in layout.MATERIALS.items():
        out[name] = common.material(name, (1.0, 1.0, 1.0), image=image)
    return out


def box_mesh(b, scale):
    """Vertices, faces and per-corner UVs of a box; only the faces its kind asks for."""
    x0, x1, y0, y1, z0, z1 = b.x0, b.x1, b.y0, b.y1, b.z0, b.z1
    v = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0), (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    top = [4, 5, 6, 7]
    sides = [[0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]
    bottom = [3, 2, 1, 0]
    faces = {"top": [top], "sides": sides, "all": [top] + sides + [bottom]}[b.faces]
    uvs = []
    for f in faces:
        xs = [v[i] for i in f]
        horizontal = all(abs(p[2] - xs[0][2]) < 1e-9 for p in xs)
        for p in xs:
            if horizontal:
                uvs.append((p[0] * scale, p[1] * scale))
            elif abs(xs[0][1] - xs[1][1]) < 1e-9:
                uvs.append((p[0] * scale, p[2] * scale))
            else:
                uvs.append((p[1] * scale, p[2] * scale))
    return v, faces, uvs


def ground_mesh(x0, x1, y0, y1, holes, step=1.0):
    """The height field of one cell; quads under the platform are left out, and so are quads touching a cut, whose
    extent is gathered in `holes` (name -> [x0, x1, y0, y1])."""
    nx = max(1, round((x1 - x0) / step))
    ny = max(1, round((y1 - y0) / step))
    verts = []
    for j in range(ny + 1):
        for i in range(nx + 1):
            x = x0 + (x1 - x0) * i / nx
            y = y0 + (y1 - y0) * j / ny
            verts.append((x, y, layout.ground_height(x, y)))
    faces, uvs = [], []
    px0, px1, py0, py1 = layout.PLATFORM
    for j in range(ny):
        for i in range(nx):
            corners = [j * (nx + 1) + i, j * (nx + 1) + i + 1, (j + 1) * (nx + 1) + i + 1, (j + 1) * (nx + 1) + i]
            xs = [verts[c][0] for c in corners]
            ys = [verts[c][1] for c in corners]
            # Under the platform the ground is never seen: leave it out rather than stack two walkable layers.
            if min(xs) >= px0 and max(xs) <= px1 and min(ys) >= py0 and max(ys) <= py1:
                continue
            cut = next((n for n, (a, b, c, d) in layout.GROUND_CUTS
                        if min(xs) < b and max(xs) > a and min(ys) < d and max(ys) > c), None)
            if cut:
                h = holes.setdefault(cut, [1e9, -1e9, 1e9, -1e9])
                holes[cut] = [min(h[0], min(xs)), max(h[1], max(xs)), min(h[2], min(ys)), max(h[3], max(ys))]
                continue
            faces.append(corners)
            uvs += [(verts[c][0], verts[c][1]) for c in corners]
    return verts, faces, uvs


def tree_mesh(kind, x, y, size):
    """A low-poly tree: a trunk and, for an olive, two lumpy crowns; for a cypress, one tall spindle."""
    z = layout.ground_height(x, y)
    parts = []

    def spindle(cx, cy, z0, z1, radius, sides, bulge):
        verts = [(cx, cy, z0)]
        rings = [(0.25, radius * bulge[0]), (0.6, radius * bulge[1]), (0.85, radius * bulge[2])]
        for t, r in rings:
            for k in range(sides):
                a = 2 * math.pi * k / sides
                verts.append((cx + r * math.cos(a), cy + r * math.sin(a), z0 + (z1 - z0) * t))
        verts.append((cx, cy, z1))
        faces = []
        for k in range(sides):
            k1 = (k + 1) % sides
            faces.append([0, 1 + k1, 1 + k])
            for ring in range(len(rings) - 1):
                a, b = 1 + ring * sides, 1 + (ring + 1) * sides
                faces.append([a + k, a + k1, b + k1, b + k])
            last = 1 + (len(rings) - 1) * sides
            faces.append([last + k, last + k1, len(verts) - 1])
        return verts, faces

    trunk_h = 0.25 * size if kind == "olive" else 0.12 * size
    parts.append(("bark", spindle(x, y, z - 0.02, z + trunk_h + 0.05, 0.04 * size, 5, (1.0, 0.8, 0.7))))
    if kind == "olive":
        parts.append(("olive", spindle(x, y, z + trunk_h * 0.8, z + trunk_h + 0.35 * size, 0.32 * size, 7, (1.0, 1.1, 0.7))))
        parts.append(("olive", spindle(x + 0.12 * size, y - 0.08 * size, z + trunk_h, z + trunk_h + 0.28 * size,
                                       0.22 * size, 6, (1.0, 1.0, 0.6))))
    else:
        parts.append(("cypress", spindle(x, y, z + trunk_h, z + trunk_h + 1.3 * size, 0.16 * size, 6, (1.0, 0.8, 0.45))))
    verts, faces, uvs, mats = [], [], [], []
    for mat, (v, f) in parts:
        base = len(verts)
        verts += v
        for face in f:
            faces.append([base + i for i in face])
            uvs += [(v[i][0] * 2 + v[i][2], v[i][1] * 2 + v[i][2]) for i in face]
            mats.append(mat)
    return verts, faces, uvs, mats


def main():
    out = common.out_dir()
    common.reset()
    mats = materials()
    for b in layout.pieces():
        v, f, uv = box_mesh(b, UV_SCALE[b.material])
        common.mesh_object(b.name, v, f, mats[b.material], uv)
    holes = {}
    for name, x0, x1, y0, y1 in layout.ground_cells():
        v, f, uv = ground_mesh(x0, x1, y0, y1, holes)
        if not f:
            continue
        mat = layout.ground_material((x0 + x1) / 2, (y0 + y1) / 2)
        common.mesh_object(name, v, f, mats[mat], [(u * UV_SCALE[mat], w * UV_SCALE[mat]) for u, w in uv], smooth=True)
    # The street around each cut, flat at the ground's height there (the city is level).
    for name, rect in layout.GROUND_CUTS:
        for b in layout.ring(f"street_{name}_", holes[name], rect, 0.0, "paving_street"):
            v, f, uv = box_mesh(b, UV_SCALE[b.material])
            common.mesh_object(b.name, v, f, mats[b.material], uv)
    for i, (kind, x, y, size) in enumerate(layout.trees(random.Random(7))):
        v, f, uv, face_mats = tree_mesh(kind, x, y, size)
        obj = common.mesh_object(f"tree_{kind}_{i}", v, f, None, uv)
        order = []
        for m in face_mats:
            if m not in order:
                order.append(m)
        for m in order:
            obj.data.materials.append(mats[m])
        for p, m in zip(obj.data.polygons, face_mats):
            p.material_index = order.index(m)
    folder = os.path.join(out, "assets", "models", "temple")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "temple.obj")
    import bpy
    bpy.ops.wm.obj_export(filepath=path, export_selected_objects=False, export_uv=True, export_normals=True,
                          export_materials=True, export_triangulated_mesh=True, forward_axis="NEGATIVE_Z",
                          up_axis="Y", path_mode="STRIP", export_object_groups=False, export_material_groups=False)
    fix_mtl(os.path.join(folder, "temple.mtl"))


def fix_mtl(path):
    """The exporter leaves Kd out of textured materials; the texture is the colour, so Kd is white."""
    with open(path) as f:
        blocks = f.read().split("\nnewmtl ")
    out = [blocks[0]]
    for block in blocks[1:]:
        lines = block.split("\n")
        if not any(line.startswith("Kd ") for line in lines):
            lines.insert(1, "Kd 1.000000 1.000000 1.000000")
        out.append("\n".join(lines))
    with open(path, "w") as f:
        f.write("\nnewmtl ".join(out))


main()
