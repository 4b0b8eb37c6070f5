"""The people: citizen, horn blower, priest and soldier on the shared humanoid rig, with their skins and clips."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import common  # noqa: E402
import rig  # noqa: E402
import skins  # noqa: E402

ALL_CLIPS = ["idle", "walk", "sitidle", "layidle", "armsup", "armsidle", "armsdown", "hornidle", "horndown", "wave",
             "idle2"]
CHARACTERS = [
    # file, skin embedded in the model, garment hem, headwear, clips
    ("assets/actors/citizen/citizen.glb", "bodyc", -24.0, None, ALL_CLIPS),
    ("assets/actors/shofar/shofar.glb", "shofar", -33.0, "turban",
     ["idle", "walk", "armsup", "hornidle", "horndown", "wave", "idle2"]),
    ("assets/actors/priest/priest.glb", "priest", -35.0, "turban", ["idle", "walk", "armsup", "armsidle", "armsdown"]),
    ("assets/actors/soldier/solider.glb", "bodys", -13.0, "helmet", ["idle", "walk"]),
]


def main():
    out = common.out_dir()
    paths = {name: skins.write(out, name, rel) for name, rel in skins.FILES.items()}
    clips = rig.human_clips()
    for rel, skin, hem, hat, clip_names in CHARACTERS:
        common.reset()
        arm = rig.build_armature("Armature", rig.HUMAN_BONES)
        image = bpy.data.images.load(paths[skin])
        mat = common.material(skin, (1.0, 1.0, 1.0), roughness=0.9, image=image)
        rig.build_body("Body", arm, rig.human_parts(hem, hat), mat)
        rig.add_clips(arm, clips, clip_names)
        rig.export_skinned(os.path.join(out, rel))


main()
