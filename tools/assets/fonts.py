"""The text fonts: NanumMyeongjo regular and bold from Debian's fonts-nanum package (SIL Open Font License 1.1),
with the package's copyright and licence file beside them."""
import os
import shutil

import family

OUT = family.out_folder(__doc__)
SOURCE = "/usr/share/fonts/truetype/nanum"
FILES = {"NanumMyeongjo.ttf": "NanumMyeongjo.ttf", "NanumMyeongjoBold.ttf": "NanumMyeongjoBold.ttf"}
LICENCE = "/usr/share/doc/fonts-nanum/copyright"


def main():
    folder = os.path.join(OUT, "assets", "fonts")
    os.makedirs(folder, exist_ok=True)
    for src, dst in FILES.items():
        shutil.copyfile(os.path.join(SOURCE, src), os.path.join(folder, dst))
    shutil.copyfile(LICENCE, os.path.join(folder, "LICENSE-NanumFonts.txt"))


main()
