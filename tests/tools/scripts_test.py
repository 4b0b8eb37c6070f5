"""The project's own commands (scripts/ and tools/): each answers --help and -h with its usage and does nothing else,
and refuses a bad argument (usage on standard error, status 2) before any work; the bundle generator never empties
or writes into a folder it did not make.

Each command runs from a copy of scripts/ and tools/ in a scratch folder, with a scratch home and temporary folder,
and with every program it would start for real work (compilers, CMake, Blender, the package tools...) replaced by a
stub that notes its call and fails. "Nothing done" is then: no stub called, and no file in the scratch folder
made, changed or removed.

    python3 tests/tools/scripts_test.py
"""
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Debian's own interpreter, which the generators' numpy and Pillow serve (as build.py and the build use it).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# Only stops a hang: a command refusing or helping returns at once.
HANG = 120

# Programs a command starts to do its work.
STUBBED = ["apt-get", "sudo", "dpkg-query", "ccache", "cmake", "ninja", "ctest", "git", "clang++-14", "clang-14",
           "clang-format-14", "clang-format", "blender", "sox", "lame", "fluidsynth", "xvfb-run", "taskset",
           "mktemp", "sdl2-config", "nproc", "import"]

# Each command with the bad arguments it is given besides an unknown option.
COMMANDS = {
    "scripts/run.sh": [["extra"]],
    "scripts/test.sh": [["extra"]],
    "scripts/setup.sh": [["extra"]],
    "scripts/format.sh": [["extra"], ["--check", "extra"]],
    "scripts/ci-time.sh": [["not-cores"], ["--busy", "0,1", "extra"]],
    "scripts/drive.py": [["no-such-game", "shot.png"], ["no-such-game"]],
    "scripts/check-alone.py": [["no-such-build"], ["-j", "0", "no-such-build"]],
    "tools/fuzz/run.sh": [["ten"], ["5", "no-such-target"], ["5", "json", "extra"]],
    "tools/assets/build.py": [["out", "--only", "no-such-family"], ["out", "--jobs", "0"],
                              ["out", "--update-manifest"], ["out", "--manifest", "no-such-manifest"], []],
    "tools/assets/config.py": [["out", "extra"]],
    "tools/assets/fonts.py": [["out", "extra"], []],
    "tools/assets/maps.py": [["out", "extra"], []],
    "tools/assets/music.py": [["out", "extra"]],
    "tools/assets/sounds.py": [["out", "extra"]],
    "tools/assets/textures.py": [["out", "extra"]],
    "tools/assets/placements.py": [["extra"]],
}
# Modules the commands import, and Blender's scripts (run only inside Blender, by build.py).
NOT_COMMANDS = {"tools/assets/atlas.py", "tools/assets/audio.py", "tools/assets/family.py", "tools/assets/layout.py",
                "tools/assets/paint.py", "tools/assets/skins.py"}


def snapshot(folder):
    """Every path below `folder` with its kind, size and modification time."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            seen[os.path.relpath(path, folder)] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    return seen


class Scratch:
    """A copy of the commands, a home, a temporary folder and the stubs, in a folder of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zarvane-scripts-")
        self.tree = os.path.join(self.dir, "tree")
        for part in ("scripts", "tools"):
            shutil.copytree(os.path.join(ROOT, part), os.path.join(self.tree, part),
                            ignore=shutil.ignore_patterns("__pycache__"))
        self.work = os.path.join(self.dir, "work")
        stubs = os.path.join(self.dir, "stubs")
        for folder in (self.work, stubs, os.path.join(self.dir, "home"), os.path.join(self.dir, "tmp")):
            os.makedirs(folder)
        self.calls = os.path.join(self.dir, "calls.log")
        for name in STUBBED:
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write(f'#!/bin/sh\necho "{name} $*" >> "{self.calls}"\nexit 1\n')
            os.chmod(path, 0o755)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("ZARVANE_", "CCACHE_", "DISPLAY"))}
        self.env.update(PATH=stubs + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                        HOME=os.path.join(self.dir, "home"), XDG_CACHE_HOME=os.path.join(self.dir, "home", "cache"),
                        TMPDIR=os.path.join(self.dir, "tmp"), PYTHONDONTWRITEBYTECODE="1")

    def run(self, command, args, cwd=None):
        path = os.path.join(self.tree, command)
        interpreter = ["bash"] if command.endswith(".sh") else [PYTHON]
        return subprocess.run(interpreter + [path] + args, cwd=cwd or self.work, env=self.env, capture_output=True,
                              text=True, timeout=HANG)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class ScratchTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.remove)

    def assertNothingDone(self, before, what):
        after = snapshot(self.scratch.dir)
        changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
        self.assertEqual(changed, [], f"{what} touched files")


class CommandLines(ScratchTest):
    def test_every_command_has_its_cases(self):
        found = set()
        for part in ("scripts", "tools"):
            for root, _, files in os.walk(os.path.join(ROOT, part)):
                for name in files:
                    rel = os.path.relpath(os.path.join(root, name), ROOT)
                    if name.endswith((".sh", ".py")) and not rel.startswith("tools/assets/blender/"):
                        found.add(rel)
        self.assertEqual(sorted(found - NOT_COMMANDS - set(COMMANDS)), [], "commands with no case here")

    def test_help_prints_the_usage_and_does_nothing_else(self):
        for command in COMMANDS:
            for flag in ("--help", "-h"):
                with self.subTest(command=command, flag=flag):
                    before = snapshot(self.scratch.dir)
                    run = self.scratch.run(command, [flag])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertIn("usage", run.stdout.lower())
                    self.assertEqual(run.stderr, "")
                    self.assertNothingDone(before, f"{command} {flag}")

    def test_a_bad_argument_is_refused_before_any_work(self):
        for command, cases in COMMANDS.items():
            for args in [["--no-such-option"]] + cases:
                with self.subTest(command=command, args=args):
                    before = snapshot(self.scratch.dir)
                    run = self.scratch.run(command, args)
                    self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                    self.assertIn("usage", run.stderr.lower())
                    self.assertEqual(run.stdout, "")
                    self.assertNothingDone(before, f"{command} {' '.join(args)}")


def load_build():
    spec = importlib.util.spec_from_file_location("bundle_build", os.path.join(ROOT, "tools", "assets", "build.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class BundleFolder(ScratchTest):
    """build.py's folder: refused untouched unless it is new, empty or made by build.py."""

    def setUp(self):
        super().setUp()
        self.build = load_build()

    def test_a_folder_it_did_not_make_is_refused_and_kept(self):
        mine = os.path.join(self.scratch.work, "mine")
        os.makedirs(os.path.join(mine, "notes"))
        with open(os.path.join(mine, "notes", "letter.txt"), "w") as f:
            f.write("keep me\n")
        a_file = os.path.join(self.scratch.work, "a-file")
        with open(a_file, "w") as f:
            f.write("not a folder\n")
        # Named by path, as the current folder (`build.py .`), for one family only, and a file.
        for args, cwd, named in [([mine], None, mine), (["."], mine, mine), ([mine, "--only", "config"], None, mine),
                                 ([a_file], None, a_file)]:
            with self.subTest(args=args, cwd=cwd):
                before = snapshot(self.scratch.dir)
                run = self.scratch.run("tools/assets/build.py", args, cwd=cwd)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertIn(named, run.stderr)
                self.assertIn("nothing was changed" if named == mine else "not a folder", run.stderr)
                self.assertNothingDone(before, "build.py " + " ".join(args))
        with open(os.path.join(mine, "notes", "letter.txt")) as f:
            self.assertEqual(f.read(), "keep me\n")

    def test_its_own_folder_is_emptied_and_a_new_or_empty_one_claimed(self):
        build = self.build
        own = os.path.join(self.scratch.work, "own")
        build.claim(own, empty=True)
        self.assertEqual(os.listdir(own), [build.MARKER])
        os.makedirs(os.path.join(own, "assets", "old"))
        open(os.path.join(own, "assets", "old", "stale.png"), "w").close()
        os.symlink(self.scratch.tree, os.path.join(own, "link"))
        # Refused neither for a family (kept) nor for a full build (emptied, the link removed, not followed).
        self.assertIsNone(build.refusal(own))
        build.claim(own, empty=False)
        self.assertTrue(os.path.exists(os.path.join(own, "assets", "old", "stale.png")))
        tree = snapshot(self.scratch.tree)
        build.claim(own, empty=True)
        self.assertEqual(os.listdir(own), [build.MARKER])
        self.assertEqual(snapshot(self.scratch.tree), tree)

        empty = os.path.join(self.scratch.work, "empty")
        os.makedirs(empty)
        self.assertIsNone(build.refusal(empty))
        self.assertIsNone(build.refusal(os.path.join(self.scratch.work, "new")))

    def test_the_marker_is_left_out_of_the_manifest(self):
        build = self.build
        out = os.path.join(self.scratch.work, "bundle")
        build.claim(out, empty=True)
        os.makedirs(os.path.join(out, "assets"))
        with open(os.path.join(out, "assets", "a.txt"), "w") as f:
            f.write("a")
        self.assertEqual([line[66:] for line in build.manifest_lines(out)], [os.path.join("assets", "a.txt")])


if __name__ == "__main__":
    unittest.main()
