"""The command line of a family generator (config.py, fonts.py, maps.py, music.py, sounds.py, textures.py): build.py
runs each as `python3 FAMILY.py OUT` to write its files into the bundle folder OUT. --help prints the generator's own
description; an unknown option or a second argument is refused before any file is written."""
import argparse
import os
import sys


def out_folder(doc, optional=False):
    """The bundle folder named on the command line; the current folder when none is named and `optional` is set."""
    parser = argparse.ArgumentParser(prog=os.path.basename(sys.argv[0]), description=doc,
                                     epilog="Run by build.py for its family (see build.py --only).",
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    if optional:
        parser.add_argument("out", nargs="?", default=".", help="the bundle folder (the current folder by default)")
    else:
        parser.add_argument("out", help="the bundle folder")
    return parser.parse_args().out
