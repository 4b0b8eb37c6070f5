// Where the tests' optional corpus is: the run's choice over the build's default.
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>

namespace zarvane::test {

std::string corpusDir() {
    const char* named = std::getenv("ZARVANE_CORPUS_DIR");
    return named != nullptr && *named != '\0' ? named : defaultCorpusDir;
}

bool corpusPresent() {
    std::error_code error;
    return std::filesystem::is_directory(corpusDir(), error);
}

} // namespace zarvane::test
