// Writes the install's generated files into one folder: the manual page (zarvane.6), from the
// program's own option table and texts, and the icon at the sizes the desktop looks for
// (icons/<N>x<N>/apps/zarvane.png), drawn by the code the window's icon comes from.
//   zarvane_install_files OUTPUT_DIR
#include "app/platform/CommandLine.h"
#include "app/platform/Icon.h"
#include "kit/SanitizerDefaults.h"
#include "platform/ImageEncoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* usage = "usage: zarvane_install_files OUTPUT_DIR\n"
                        "Writes the manual page and the icons of the install into OUTPUT_DIR.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A folder is named plainly: an option is no folder to write into.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::ofstream manual(out / "zarvane.6", std::ios::binary);
    manual << app::manualPage();
    if (!manual.flush()) {
        std::fprintf(stderr, "cannot write %s\n", (out / "zarvane.6").c_str());
        return 1;
    }
    for (int size : {48, 128, 256}) {
        const std::string dims = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = out / "icons" / dims / "apps";
        std::filesystem::create_directories(folder);
        if (!platform::writePng((folder / "zarvane.png").string(), app::drawIcon(size), size, size,
                                4)) {
            std::fprintf(stderr, "cannot write %s\n", (folder / "zarvane.png").c_str());
            return 1;
        }
    }
    return 0;
}
