#!/usr/bin/env python3
"""Builds the whole asset bundle into a folder: every file the game loads, from the scripts beside this one.

    build.py OUT [--jobs N] [--manifest FILE [--update-manifest]] [--only FAMILY]...

Each family is one job: a Blender run for models, rigs, clips and the terrain, or a Python step for pictures, maps,
sounds, music, the configuration asset and the fonts. Jobs run N at a time (2 by default). Every generator uses fixed
seeds, so two runs give byte-identical files; OUT/MANIFEST lists each file's SHA-256, and --manifest compares it with
the committed list (--update-manifest rewrites that list instead).

OUT is a new or empty folder, or one this tool made (it holds the file .zarvane-bundle): a full build empties it
first, --only writes its families over what is there. Any other folder is refused untouched.
"""
import argparse
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Written into every folder the tool fills: only a folder holding it (or an empty one) is ever emptied or written.
MARKER = ".zarvane-bundle"
# Debian's own Python, which the numpy and Pillow packages serve (a user-installed python3 may come first on PATH).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def blender_job(script):
    def run(out, log):
        cmd = ["blender", "-b", "--factory-startup", "-noaudio", "--python-exit-code", "1",
               "--python", os.path.join(HERE, "blender", script), "--", out]
        env = dict(os.environ, PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
        return subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT, env=env).returncode
    return run


def python_job(module):
    def run(out, log):
        cmd = [PYTHON, "-B", os.path.join(HERE, module), out]
        env = dict(os.environ, PYTHONHASHSEED="0")
        return subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT, env=env).returncode
    return run


# The slowest first, so two workers finish together.
JOBS = [
    ("characters", blender_job("characters.py")),
    ("music", python_job("music.py")),
    ("terrain", blender_job("terrain.py")),
    ("sounds", python_job("sounds.py")),
    ("animals", blender_job("animals.py")),
    ("props", blender_job("props.py")),
    ("textures", python_job("textures.py")),
    ("maps", python_job("maps.py")),
    ("config", python_job("config.py")),
    ("fonts", python_job("fonts.py")),
]


def manifest_lines(out):
    lines = []
    for root, _, files in os.walk(out):
        for name in files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, out)
            if rel in ("MANIFEST", MARKER) or rel.startswith("logs" + os.sep):
                continue
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            lines.append(f"{digest}  {rel}")
    return sorted(lines, key=lambda line: line[66:])


def refusal(out):
    """Why `out` may not be filled, or None: a folder the tool did not make (no marker) that holds anything, or
    something that is not a folder. A folder named by mistake (`.`, `~`) must keep its files."""
    if os.path.lexists(out) and not os.path.isdir(out):
        return f"{out} is not a folder"
    if os.path.isdir(out) and os.listdir(out) and not os.path.isfile(os.path.join(out, MARKER)):
        return (f"{out} is not empty and was not made by build.py (it holds no {MARKER}); nothing was changed. "
                "Name a new or empty folder, or one build.py made.")
    return None


def claim(out, empty):
    """Makes `out` the tool's folder (see refusal()), emptied first when `empty` is set; its marker stays throughout,
    so a run stopped half-way leaves a folder the next run may still empty."""
    if os.path.isdir(out) and empty:
        for name in os.listdir(out):
            path = os.path.join(out, name)
            if name == MARKER:
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, MARKER), "w") as f:
        f.write("Made by tools/assets/build.py, which empties this folder before each full build.\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", help="the bundle folder")
    parser.add_argument("--jobs", type=int, default=2, help="jobs at a time (2 by default)")
    parser.add_argument("--manifest", help="the committed manifest to compare with (or rewrite)")
    parser.add_argument("--update-manifest", action="store_true", help="rewrite the --manifest file")
    parser.add_argument("--only", action="append", choices=[name for name, _ in JOBS], metavar="FAMILY",
                        help="build only this family (for working on one; may be given again): "
                             + ", ".join(name for name, _ in JOBS))
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error(f"--jobs takes a number from 1: {args.jobs}")
    if args.update_manifest and not args.manifest:
        parser.error("--update-manifest needs --manifest FILE")
    if args.manifest and not args.update_manifest and not args.only and not os.path.isfile(args.manifest):
        parser.error(f"no manifest {args.manifest} to compare with")

    out = os.path.abspath(args.out)
    why = refusal(out)
    if why:
        parser.error(why)
    claim(out, empty=not args.only)
    jobs = [j for j in JOBS if not args.only or j[0] in args.only]
    logs = os.path.join(out, "logs")
    os.makedirs(logs, exist_ok=True)

    start = time.monotonic()

    def run(job):
        name, fn = job
        t = time.monotonic()
        with open(os.path.join(logs, name + ".log"), "w") as log:
            code = fn(out, log)
        return name, code, time.monotonic() - t

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, code, secs in pool.map(run, jobs):
            print(f"  {name:<12} {secs:6.1f} s{'' if code == 0 else '  FAILED, see ' + os.path.join(logs, name + '.log')}")
            if code != 0:
                failed.append(name)
    if failed:
        for name in failed:
            with open(os.path.join(logs, name + ".log")) as log:
                sys.stderr.write(f"--- {name} ---\n" + "".join(log.readlines()[-40:]))
        sys.exit(1)

    lines = manifest_lines(out)
    with open(os.path.join(out, "MANIFEST"), "w") as f:
        f.write("\n".join(lines) + "\n")
    size = sum(os.path.getsize(os.path.join(out, line[66:])) for line in lines)
    print(f"asset bundle: {len(lines)} files, {size / 1e6:.1f} MB, {time.monotonic() - start:.1f} s")

    if args.manifest and args.update_manifest:
        with open(args.manifest, "w") as f:
            f.write("\n".join(lines) + "\n")
    elif args.manifest and not args.only:
        with open(args.manifest) as f:
            committed = f.read().split("\n")
        changed = sorted(set(lines) ^ set(x for x in committed if x), key=lambda line: line[66:])
        if changed:
            print("asset bundle differs from the committed manifest (rerun with --update-manifest if intended):")
            for line in changed:
                print(("  now  " if line in lines else "  was  ") + line)


if __name__ == "__main__":
    main()
