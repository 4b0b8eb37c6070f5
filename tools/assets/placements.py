"""Where the game page puts people, animals, information objects and scenery, read from the page's own tables and
calls (src/app/page), so the terrain keeps every one of them clear of walls without a second copy of the numbers.

Each placement is (what, x, y, radius): the radius is the room the thing needs around it; a random-walking
citizen needs the square its walk covers (the citizen row's radius), anything else a small body.
"""
import argparse
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "..", "src", "app", "page")

# Half the width of a person, a tree's trunk, a brand's pole (world units; 1 ~ 10 m).
BODY = 0.05

NUM = r"(-?\d+(?:\.\d+)?)"


def source(name):
    with open(os.path.join(PAGE, name), encoding="utf-8") as f:
        return f.read()


def table(text, name):
    """The text of `name = {{ ... }};` (the rows of a std::array table)."""
    m = re.search(r"\b" + name + r"\b[^=;]*=\s*\{\{(.*?)\}\};", text, re.S)
    if not m:
        raise SystemExit(f"placements: table {name} not found in the page sources")
    return m.group(1)


def rows(body):
    """The top-level `{...}` rows of a table's text."""
    out, depth, start = [], 0, None
    for i, c in enumerate(body):
        if c == "{":
            if depth == 0:
                start = i + 1
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                out.append(body[start:i])
    return out


def numbers(row):
    # Strings first out of the way, so digits in file names do not count.
    return [float(n) for n in re.findall(r"(?<![\w.])" + NUM + r"(?![\w.])", re.sub(r'"[^"]*"', '""', row))]


def placements():
    out = []
    cast = source("Cast.cpp")
    for row in rows(table(cast, "kCast")):
        who = re.search(r'\.who = "([^"]*)"', row).group(1)
        x = float(re.search(r"\.x = " + NUM, row).group(1))
        y = float(re.search(r"\.y = " + NUM, row).group(1))
        out.append((who, x, y, BODY))
    for row in rows(table(cast, "kCitizens")):
        where = re.search(r'"([^"]*)"', row).group(1)
        x, y, radius = numbers(row)[:3]
        out.append((f"citizens: {where}", x, y, radius))
    info = source("InfoObjects.cpp")
    for row in rows(table(info, "kInfoObjects")):
        model = re.search(r'"([^"]*)"', row).group(1)
        x, y = numbers(row)[:2]
        out.append((os.path.basename(model), x, y, BODY))
    hotload = source("Hotload.cpp")
    for name in ("kBrands", "kGrass", "kOlives", "kCypresses", "kRocks"):
        for i, row in enumerate(rows(table(hotload, name))):
            x, y = numbers(row)[:2]
            out.append((f"{name}[{i}]", x, y, BODY))
    m = re.search(r"kExtraBrand = \{" + NUM + r",\s*" + NUM, hotload)
    out.append(("kExtraBrand", float(m.group(1)), float(m.group(2)), BODY))
    # Single spots named in the sources.
    spot = re.compile(r'Spot (\w+) = \{"[^"]*",\s*' + NUM + r",\s*" + NUM)
    for name in ("Scenery.cpp",):
        for m in spot.finditer(source(name)):
            out.append((m.group(1), float(m.group(2)), float(m.group(3)), BODY))
    # Single placements written as calls: on the surface at (x, y), or a smoke column.
    call = re.compile(r"(?:worldToLocalSurfaceObj\w*\(\s*[\w.>-]+|addSmoke\(\s*scene)\s*,\s*" + NUM + r"\s*,\s*" + NUM)
    for name in ("Hotload.cpp", "Scenery.cpp", "WorldBuild.cpp", "Quest.cpp"):
        for m in call.finditer(source(name)):
            out.append((f"{name}:{m.group(0).split('(')[0]}", float(m.group(1)), float(m.group(2)), BODY))
    return out


def room(name):
    """A room's box (x0, x1, y0, y1) from the page's room table."""
    for row in rows(table(source("Rooms.cpp"), "kRooms")):
        if re.match(r'\s*"' + re.escape(name) + '"', row):
            n = numbers(row)
            return tuple(n[4:8])
    raise SystemExit(f"placements: room {name} not found")


if __name__ == "__main__":
    argparse.ArgumentParser(description=__doc__ + "\n\nPrints each place, one a line.",
                            formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    for p in placements():
        print(*p)
