"""Plain solids for the props: lathed profiles, tubes along paths, boxes and lumpy stones, each as vertices,
faces and per-corner UVs (around, along), with faces turned outward."""
import math
import random

from mathutils import Vector


def bands(rings, sides, faces, uvs):
    """Quads joining each ring of `sides` vertices to the next, with UVs around and along."""
    m, n = rings, sides
    for i in range(m - 1):
        for k in range(n):
            a, b = i * n + k, i * n + (k + 1) % n
            faces.append([a, b, b + n, a + n])
            uvs.append([(k / n, i / (m - 1)), ((k + 1) / n, i / (m - 1)), ((k + 1) / n, (i + 1) / (m - 1)),
                        (k / n, (i + 1) / (m - 1))])


def lathe(profile, sides=12, centre=(0, 0, 0)):
    """A solid of revolution about Z from (radius, z) pairs, bottom to top; closed with centre points where the
    radius is not zero at the ends."""
    cx, cy, cz = centre
    verts, faces, uvs = [], [], []
    n = sides
    for r, z in profile:
        for k in range(n):
            a = 2 * math.pi * k / n
            verts.append((cx + r * math.cos(a), cy + r * math.sin(a), cz + z))
    m = len(profile)
    bands(m, n, faces, uvs)
    for i, flip in ((0, True), (m - 1, False)):
        if profile[i][0] > 1e-9:
            c = len(verts)
            verts.append((cx, cy, cz + profile[i][1]))
            for k in range(n):
                a, b = i * n + k, i * n + (k + 1) % n
                faces.append([b, a, c] if flip else [a, b, c])
                uvs.append([(0.5, 0.5)] * 3)
    return outward(verts, faces, uvs, [Vector((cx, cy, cz + z)) for _, z in profile])


def tube(path, radii, sides=8):
    """A tube along a polyline with a radius per point, capped at both ends."""
    path = [Vector(p) for p in path]
    verts, faces, uvs = [], [], []
    n = sides
    up = Vector((0, 0, 1))
    for i, (p, r) in enumerate(zip(path, radii)):
        d = (path[min(i + 1, len(path) - 1)] - path[max(i - 1, 0)]).normalized()
        ref = up if abs(d.dot(up)) < 0.9 else Vector((1, 0, 0))
        e1 = d.cross(ref).normalized()
        e2 = d.cross(e1).normalized()
        for k in range(n):
            a = 2 * math.pi * k / n
            verts.append(tuple(p + e1 * (r * math.cos(a)) + e2 * (r * math.sin(a))))
    m = len(path)
    bands(m, n, faces, uvs)
    for i in (0, m - 1):
        if radii[i] > 1e-9:
            c = len(verts)
            verts.append(tuple(path[i]))
            for k in range(n):
                faces.append([i * n + k, i * n + (k + 1) % n, c])
                uvs.append([(0.5, 0.5)] * 3)
    return outward(verts, faces, uvs, path)


def box(x0, x1, y0, y1, z0, z1):
    v = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0), (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    faces = [[4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7], [3, 2, 1, 0]]
    uvs = [[(0, 0), (1, 0), (1, 1), (0, 1)] for _ in faces]
    return v, faces, uvs


def stone(radius, seed, rings=6, sides=9, flatten=0.7):
    """A lumpy stone: a sphere with seeded bumps, its base flattened onto z = 0."""
    rng = random.Random(seed)
    verts, faces, uvs = [], [], []
    bumps = [rng.uniform(0.75, 1.2) for _ in range((rings - 1) * sides)]
    verts.append((0, 0, 0))
    for i in range(1, rings):
        phi = math.pi * i / rings
        for k in range(sides):
            a = 2 * math.pi * k / sides + (i % 2) * 0.3
            r = radius * bumps[(i - 1) * sides + k]
            verts.append((r * math.sin(phi) * math.cos(a), r * math.sin(phi) * math.sin(a) * 0.85,
                          max(0.0, radius * flatten * (1 - math.cos(phi)) * bumps[(i - 1) * sides + k])))
    verts.append((0, 0, 2 * radius * flatten * 1.05))
    top = len(verts) - 1
    for k in range(sides):
        faces.append([0, 1 + (k + 1) % sides, 1 + k])
        uvs.append([(0.5, 0.5)] * 3)
    for i in range(rings - 2):
        for k in range(sides):
            a, b = 1 + i * sides + k, 1 + i * sides + (k + 1) % sides
            faces.append([a, b, b + sides, a + sides])
            uvs.append([(k / sides, i / rings), ((k + 1) / sides, i / rings), ((k + 1) / sides, (i + 1) / rings),
                        (k / sides, (i + 1) / rings)])
    last = 1 + (rings - 2) * sides
    for k in range(sides):
        faces.append([last + k, last + (k + 1) % sides, top])
        uvs.append([(0.5, 0.5)] * 3)
    return outward(verts, faces, uvs, [Vector((0, 0, radius * flatten))])


def outward(verts, faces, uvs, axis_points):
    """Turns each face away from the nearest of the given centre points."""
    vs = [Vector(v) for v in verts]
    for i, f in enumerate(faces):
        pts = [vs[j] for j in f]
        c = sum(pts, Vector()) / len(pts)
        nearest = min(axis_points, key=lambda p: (p - c).length)
        normal = (pts[1] - pts[0]).cross(pts[2] - pts[0])
        if normal.dot(c - nearest) < 0:
            faces[i] = f[::-1]
            uvs[i] = uvs[i][::-1]
    return verts, faces, uvs


def merge(*shapes):
    verts, faces, uvs = [], [], []
    for v, f, uv in shapes:
        base = len(verts)
        verts += list(v)
        faces += [[base + i for i in face] for face in f]
        uvs += uv
    return verts, faces, uvs


def moved(shape, dx=0, dy=0, dz=0, s=1.0):
    v, f, uv = shape
    return [(x * s + dx, y * s + dy, z * s + dz) for x, y, z in v], f, uv
