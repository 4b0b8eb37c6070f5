"""Helpers every Blender generator shares: an empty scene, meshes from plain lists, materials, the glTF export."""
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))


def out_dir():
    """The bundle folder given after "--" on Blender's command line."""
    argv = sys.argv[sys.argv.index("--") + 1:]
    return argv[0]


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, color, metallic=0.0, roughness=0.8, emissive=None, image=None):
    """A Principled material; `image` (a file name) becomes its base colour texture."""
    mat = bpy.data.materials.get(name)
    if mat:
        return mat
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*color, 1.0)
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    if emissive:
        bsdf.inputs["Emission"].default_value = (*emissive, 1.0)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    if image:
        img = image if isinstance(image, bpy.types.Image) else bpy.data.images.new(image, 4, 4)
        if not isinstance(image, bpy.types.Image):
            img.filepath = "//" + image
            img.source = "FILE"
        tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
        tex.image = img
        mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def mesh_object(name, verts, faces, mat=None, uvs=None, parent=None, smooth=False, collection=None):
    """An object over a new mesh; `uvs` holds one (u, v) per face corner, in face order."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    if uvs is not None:
        layer = mesh.uv_layers.new(name="UVMap")
        for i, uv in enumerate(uvs):
            layer.data[i].uv = uv
    if mat is not None:
        mesh.materials.append(mat)
    for p in mesh.polygons:
        p.use_smooth = smooth
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    (collection or bpy.context.scene.collection).objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


def export_glb(path, **options):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    settings = dict(filepath=path, export_format="GLB", export_yup=True, export_apply=False,
                    export_texcoords=True, export_normals=True, export_materials="EXPORT",
                    export_animations=False, export_skins=False, export_extras=False,
                    export_cameras=False, export_lights=False, use_selection=False)
    settings.update(options)
    bpy.ops.export_scene.gltf(**settings)
