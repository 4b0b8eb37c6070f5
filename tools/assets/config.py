"""assets/config.json: the placed scenery. Each feature of the format is used once, cheaply: a text board by the
barrier, lamps (model with emissive colour, night-only flickering light), campfires (fire and light), an image
banner, a pool of bushes (mirrored at random) over the hills, a pool of stones with a distance limit, and one
ignored template, part and placement. Fires and lights stay few: each costs every frame."""
import json
import os
import random

import family
import layout

OUT = family.out_folder(__doc__, optional=True)


def objects():
    return [
        {"name": "barriersign", "object": [
            {"type": "plane", "text": "No Gentile beyond this barrier", "color": "#2a1d10", "backgroundcolor": "#e8dcc0",
             "backgroundopacity": 0.9, "fontsize": 24, "w": 260, "z": 0.06, "s": 0.12, "t": 90},
        ]},
        {"name": "lamp", "object": [
            {"type": "model", "filename": "assets/models/lamp.glb", "emissive": "#ffcc66", "s": 0.2},
            {"type": "pointlight", "color": "#ffb060", "intensity": 0.8, "distance": 1.5, "flicker": True,
             "nightonly": True, "z": 0.2},
        ]},
        {"name": "campfire", "object": [
            {"type": "fire", "s": 0.08, "z": 0.02},
            {"type": "pointlight", "color": "#ff9040", "intensity": 1.2, "distance": 2.0, "flicker": True, "z": 0.1},
            {"type": "model", "filename": "assets/models/rock.glb", "s": 0.004, "ignore": True},
        ]},
        {"name": "banner", "object": [
            {"type": "plane", "texture": "assets/textures/torah.png", "width": 0.2, "height": 0.2, "ambient": False,
             "z": 0.25, "t": 180, "pitch": 0, "roll": 0},
        ]},
        {"name": "bush", "object": [
            {"type": "sprite", "texture": "assets/textures/bush.png", "width": 0.25, "height": 0.2, "ambient": True,
             "randommirroru": True, "z": 0.08},
        ]},
        {"name": "stone", "object": [
            {"type": "model", "filename": "assets/models/rock.glb", "texture": "assets/models/temple/stone.png",
             "s": 0.01, "sx": 0.012, "sz": 0.008},
        ]},
        {"name": "oldstatue", "ignore": True, "object": [
            {"type": "model", "filename": "assets/models/person.glb", "s": 0.004},
        ]},
    ]


def positions():
    r = random.Random(2024)
    static = [
        {"name": "barriersign", "p": [10.7, 3.05, 0.1], "d": 5},
        {"name": "lamp", "p": [9.3, 3.9]},
        {"name": "lamp", "p": [2.3, 0.35], "t": 45},
        {"name": "campfire", "p": [46.0, -12.0]},
        {"name": "campfire", "p": [30.5, 21.5]},
        {"name": "banner", "p": [7.4, 1.1, 0.05], "s": 1.2, "pitch": 5, "roll": -3},
        {"name": "stone", "p": [14.0, -6.0], "n": 6, "rx": 1.5, "ry": 1.5, "rz": 0.0, "rs": 0.5, "rt": 360,
         "sx": 1.1, "sz": 0.9},
        {"name": "oldstatue", "p": [5.0, 5.0]},
        {"name": "lamp", "p": [0.0, 0.0], "ignore": True},
    ]
    bushes = []
    while len(bushes) < 120:
        x, y = r.uniform(-24.0, 78.0), r.uniform(-35.0, 36.0)
        inside = layout.CITY[0] < x < layout.CITY[1] and layout.CITY[2] < y < layout.CITY[3]
        if inside and r.random() < 0.85:
            continue
        px0, px1, py0, py1 = layout.PLATFORM
        if px0 - 1 < x < px1 + 1 and py0 - 1 < y < py1 + 1:
            continue
        bushes.append({"name": "bush", "p": [round(x, 2), round(y, 2)], "rx": 0.3, "ry": 0.3, "rs": 0.4, "rt": 30})
    stones = [{"name": "stone", "p": [round(r.uniform(42, 76), 2), round(r.uniform(-30, 30), 2)], "rs": 0.6, "rt": 360,
               "n": 2, "rx": 0.5, "ry": 0.5} for _ in range(30)]
    pools = [
        {"poolsize": 15, "maxdistance": 0, "positions": bushes},
        {"poolsize": 8, "maxdistance": 12, "positions": stones},
    ]
    return {"staticpositions": static, "poolpositions": pools}


def main():
    path = os.path.join(OUT, "assets", "config.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump({"objects": objects(), "positions": positions()}, f, indent=1)
        f.write("\n")


main()
