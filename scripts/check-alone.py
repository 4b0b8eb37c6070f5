#!/usr/bin/env python3
"""Checks that every source and header under src/ compiles on its own.

The batched build compiles a folder's sources together, so a file that leans on what a neighbour
included still builds there. This check compiles each source alone and each header in a unit of
its own (syntax only), with the flags the build gives the sources of its library, read from a
compile database of an unbatched configuration:

    cmake -S . -B build-alone -G Ninja -DZARVANE_UNITY=OFF -DZARVANE_TESTS=OFF \\
          -DZARVANE_BENCH=OFF -DZARVANE_SANITIZE=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    python3 scripts/check-alone.py build-alone [-j N] [path-prefix...]

Prints each file that does not compile alone with the compiler's first lines; exits 1 if any.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the build folder holding compile_commands.json")
    parser.add_argument("-j", dest="jobs", type=int, default=3, help="compiles at a time (3 by default)")
    parser.add_argument("prefixes", nargs="*", metavar="path-prefix",
                        help="check only the files whose path from the checkout starts so")
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error(f"-j takes a number of compiles from 1: {args.jobs}")
    database_path = os.path.join(args.build, "compile_commands.json")
    if not os.path.isfile(database_path):
        parser.error(f"no compile database {database_path} (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)")
    jobs = args.jobs
    prefixes = args.prefixes
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    with open(database_path) as f:
        database = json.load(f)

    # The flags of each source, and of each folder (the first source's there), without the
    # output and the input.
    flags_of = {}
    folder_flags = {}
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(src + os.sep):
            continue
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        kept = []
        skip = False
        for word in words[1:]:
            if skip:
                skip = False
                continue
            if word in ("-o", "-c", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if word in ("-MD", "-MMD") or os.path.realpath(os.path.join(entry["directory"], word)) == path:
                continue
            kept.append(word)
        flags = (words[0], entry["directory"], kept)
        flags_of[path] = flags
        folder_flags.setdefault(os.path.dirname(path), flags)

    def flags_for(path):
        folder = os.path.dirname(path)
        while folder.startswith(src):
            if folder in folder_flags:
                return folder_flags[folder]
            folder = os.path.dirname(folder)
        return None

    units = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if prefixes and not any(rel.startswith(p) for p in prefixes):
                continue
            if name.endswith(".cpp") and path in flags_of:
                units.append((rel, flags_of[path], [path]))
            elif name.endswith(".h"):
                flags = flags_for(path)
                if flags is not None:
                    units.append((rel, flags, ["-x", "c++", "-include", path, "/dev/null"]))

    def check(unit):
        rel, (compiler, directory, flags), tail = unit
        run = subprocess.run([compiler, *flags, "-fsyntax-only", *tail], cwd=directory,
                             capture_output=True, text=True)
        return rel, run.returncode, run.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for rel, code, err in pool.map(check, units):
            if code != 0:
                failed += 1
                print(f"{rel}: does not compile alone")
                print("\n".join("    " + line for line in err.splitlines()[:6]))
    print(f"{len(units)} files checked, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
