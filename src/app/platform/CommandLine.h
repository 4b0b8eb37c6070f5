#pragma once
// The program's command line: one table of options (kOptions) that the parser, the --help text and
// the manual page all walk, beside the environment variables and files the game reads, described
// once for both texts. Options take the GNU forms: "--name", "--name=VALUE", "--name VALUE", "-x"
// and "--" to end the options. The game takes no operands.
#include "kit/Errors.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct Settings;

// The one line a malformed command line prints (on standard error, then status 2).
class CommandLineError : public kit::Error {
public:
    using kit::Error::Error;
};

struct Option {
    enum class Kind { help, version, setting };
    std::string_view name;     // the long form, without "--"
    char shortName;            // 0: none
    std::string_view argument; // empty: takes none; else its name in the texts ("S")
    std::string_view help;     // a sentence, for --help and the manual page
    Kind kind;
    // A setting option: what its argument sets, over the settings read from the environment and
    // the settings file. An argument it refuses is a kit::Error saying why ("must be a number
    // from 0.25 to 1"), which the command line turns into its one line naming the option.
    void (*apply)(Settings&, const std::string& argument);
};

extern const std::span<const Option> kOptions;

// A variable or file the game reads: its name (a variable with its value's form,
// "ZARVANE_ASSETS=DIR") and what it is for.
struct Described {
    std::string name;
    std::string help;
};
std::vector<Described> environmentVariables();
std::vector<Described> filesRead();

// The program's name in its texts, and what it is in one line.
inline constexpr std::string_view kProgramName = "zarvane";
extern const std::string_view kSummary;
// A few sentences on what the game is, for --help and the manual.
extern const std::string_view kAbout;

struct CommandLine {
    struct Given {
        const Option* option;
        std::string argument;
    };
    bool help = false;
    bool version = false;
    // The setting options in their order; the last of one name wins.
    std::vector<Given> settings;

    // Throws CommandLineError with the one line to print: the first unknown option, stray
    // argument, missing or unexpected argument, pointing to --help. `options` is kOptions but in
    // the parser's own tests.
    static CommandLine parse(int argc, const char* const* argv,
                             std::span<const Option> options = kOptions);
    // Applies the setting options over `settings`, in their order. Throws CommandLineError.
    void apply(Settings& settings) const;
};

// "zarvane 0.9.0"
std::string versionText();
// The --help text, ending with a newline.
std::string helpText();
// The manual page (section 6), in roff, from the same table and texts as helpText.
std::string manualPage();

} // namespace app
