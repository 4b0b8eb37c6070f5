/*
 * Matches the words of argv against the rows of an option table, keeps what was found, and later
 * runs each chosen row's function over the settings. Parsing and applying are separate steps:
 * parse only records pointers to rows with their arguments, so apply can run once the settings to
 * be overridden have been filled. Errors found in either step end in fail, which gives them one
 * shape. The second half renders the same rows, with the variable and file descriptions, twice:
 * helpText wraps them into columns and manualPage escapes them for roff.
 */
#include "app/platform/CommandLine.h"

#include "app/platform/Installation.h"
#include "app/platform/Settings.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

// The options, one row each: adding an option is adding its row.
const std::array table{
        Option{"help", 'h', "", "Print this help and exit.", Option::Kind::help, nullptr},
        Option{"version", 0, "", "Print the version and exit.", Option::Kind::version, nullptr},
        Option{"render-scale", 0, "S", "Scale of the world's picture: auto, 1, 0.75 or 0.5.",
               Option::Kind::setting,
               [](Settings& s, const std::string& argument) {
                   // The check comes before the assignment, so a refused value leaves renderScale
                   // as it was. CommandLine::apply puts the option and its argument in front of
                   // this message: option "--render-scale" got "2": must be auto, 1, 0.75 or 0.5.
                   if (!Settings::knownRenderScale(argument)) {
                       throw kit::ArgumentError("must be auto, 1, 0.75 or 0.5");
                   }
                   s.renderScale = argument;
               }},
};

const std::string kSeeHelp = std::string("; see \"") + std::string(kProgramName) + " --help\"";

// Being noreturn, it lets parse use a looked-up row right after the check that calls this. A
// finished message reads: zarvane: unknown option "--foo"; see "zarvane --help".
[[noreturn]] void fail(const std::string& what) {
    throw CommandLineError(std::string(kProgramName) + ": " + what + kSeeHelp);
}

std::string longForm(const Option& o) {
    return "--" + std::string(o.name);
}

// "-h, --help" or "    --version", with "=S" after an option that takes an argument.
std::string optionForms(const Option& o) {
    // The four spaces are as wide as "-h, ", so the long names line up whether or not a row has a
    // short form.
    std::string text = o.shortName != 0 ? std::string("-") + o.shortName + ", " : "    ";
    text += longForm(o);
    if (!o.argument.empty()) {
        text += "=" + std::string(o.argument);
    }
    return text;
}

// `text` in lines of at most `width` columns (longer words stand alone), each after `indent`
// spaces except the first, which follows what the caller has written (`used` columns).
std::string wrap(std::string_view text, std::size_t indent, std::size_t used,
                 std::size_t width = 80) {
    std::string out;
    std::size_t column = used;
    bool lineEmpty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last space find gives npos, which min turns into the text's end; at then
        // passes the end and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row give an empty word; skipping it collapses them into one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the space before the word. At column 75 a word of 4 ends at exactly 80 and
        // stays, while one of 5 would reach 81 and moves down. Asking for a non-empty line keeps
        // an overlong word from leaving a blank line before it.
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

// Roff: a backslash printed as one, a hyphen as a minus (options and names are typed as written),
// and no line starting with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // Only the text's first character is looked at, so a text must be a single line and must be
    // placed at a line's start for this to matter. The inserted escape has no width in print.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

} // namespace

// A view of the table, not a copy. The table lives as long as the program, so the row pointers
// that parse stores from it stay valid.
const std::span<const Option> kOptions = table;

const std::string_view kSummary = "a 3D exploration game";
const std::string_view kAbout =
        "Zarvane is a 3D exploration game for the desktop. The player walks, rides or flies "
        "through an ancient city and its temple, meets people and animals who move and talk, "
        "follows a quest, and plays online with others: a chosen name, chat, and a list of who "
        "is on. Its settings come from the environment variables below and an optional settings "
        "file; an option given on the command line comes over them.";

// Each name must have the form NAME=VALUE, because manualPage splits it at the first equals sign
// to set the two halves in different fonts.
std::vector<Described> environmentVariables() {
    return {
            {"ZARVANE_SETTINGS=FILE",
             "A JSON object of settings (a regular file of at most 1 MiB) with the keys assets, "
             "serverUrl, caBundle, preferences, seed, makerWebAddress and renderScale. Each "
             "variable below "
             "overrides its key. A malformed file or value stops the game with one line naming "
             "it and status 2."},
            {"ZARVANE_ASSETS=DIR",
             "The asset bundle's folder. Default: the folder bundle beside the program when it "
             "is there (a build), else " +
                     std::string(kBundleInstallDir) +
                     " from the program's folder (the installed game)."},
            {"ZARVANE_SERVER_URL=URL",
             "The game server for online play, an http:// or https:// address. Default: "
             "https://localhost:8443/zarvane."},
            {"ZARVANE_CA_BUNDLE=FILE",
             "The certificate authorities (PEM) that the server's certificate is checked "
             "against. Default: the system's."},
            {"ZARVANE_PREFERENCES=FILE",
             "The preferences file. Default: the one under the files below."},
            {"ZARVANE_SEED=N",
             "The world's random seed, a whole number from 0 to 2^64-1 (in the settings file up "
             "to 2^63-1). Default: a new one at each start."},
            {"ZARVANE_MAKER_URL=URL", "The maker's web address, which the help dialog opens."},
            {"ZARVANE_RENDER_SCALE=S",
             "The scale of the window's size the world is drawn at: auto (smaller while frames "
             "are slower than the game's rhythm, down to 0.5), 1, 0.75 or 0.5; the toolbar and "
             "the dialogs stay sharp. Default: the player's preference renderscale, else auto."},
            {"XDG_CONFIG_HOME=DIR", "The folder of the default preferences file."},
    };
}

std::vector<Described> filesRead() {
    return {
            {"$XDG_CONFIG_HOME/zarvane/preferences.json",
             "The preferences: what the game keeps between runs, such as the player's place and "
             "the quest's progress. Read at start and written whole each time one changes. "
             "Without XDG_CONFIG_HOME it is ~/.config/zarvane/preferences.json; "
             "ZARVANE_PREFERENCES names another file. The game holds a lock on the same name "
             "with .lock added while it runs: a second game on the same file plays without "
             "saving."},
            {std::string(kBundleInstallDir),
             "From the program's folder: the installed game's asset bundle (models, pictures, "
             "sounds, music, fonts), read only."},
    };
}

// The result points into `options`, so the array behind that span must outlive it. Nothing is
// applied or printed here: help and version are only flags, and the values of setting options are
// not judged until apply.
CommandLine CommandLine::parse(int argc, const char* const* argv, std::span<const Option> options) {
    CommandLine line;
    auto take = [&line](const Option& o, std::string argument) {
        switch (o.kind) {
            case Option::Kind::help:
                line.help = true;
                break;
            case Option::Kind::version:
                line.version = true;
                break;
            case Option::Kind::setting:
                // `o` refers to the row itself, in the caller's table, so its address remains good
                // after this call.
                line.settings.push_back({&o, std::move(argument)});
                break;
        }
    };
    bool optionsEnd = false;
    // argv[0] is the program's own name; with argc 0 or 1 the result keeps its defaults.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The size test catches the empty argument and a lone "-", and guards the reads of arg[0]
        // and arg[1]. After "--" whatever follows is refused, even "-h", since there are no
        // operands to pass it to.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            fail("unexpected argument \"" + std::string(arg) + "\"");
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            // For "--render-scale=1" equals is 14, so 12 characters are taken from position 2.
            // Without an equals sign the count is huge and substr cuts it at the end. The name
            // must match in full; abbreviations are unknown options.
            const std::string_view name = arg.substr(2, equals - std::min(equals, std::size_t(2)));
            const auto o = std::find_if(options.begin(), options.end(),
                                        [name](const Option& o) { return o.name == name; });
            if (o == options.end()) {
                fail("unknown option \"" + std::string(arg.substr(0, equals)) + "\"");
            }
            if (o->argument.empty()) {
                // The sign alone is enough to be refused, so "--help=" fails like "--help=x".
                if (equals != std::string_view::npos) {
                    fail("option \"" + longForm(*o) + "\" takes no argument");
                }
                take(*o, "");
            } else if (equals != std::string_view::npos) {
                // The split is at the first equals sign, so the value may contain more of them. It
                // may also be empty, which is left to the row's function to judge.
                take(*o, std::string(arg.substr(equals + 1)));
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, even with a leading hyphen, and
                // advancing i keeps the loop from reading it again as an option.
                take(*o, argv[++i]);
            } else {
                fail("option \"" + longForm(*o) + "\" needs an argument (" + optionForms(*o) + ")");
            }
            continue;
        }
        // A cluster of short options ("-h"); one that takes an argument takes the rest or the
        // next argument.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const auto o = std::find_if(options.begin(), options.end(), [&](const Option& o) {
                return o.shortName != 0 && o.shortName == arg[at];
            });
            if (o == options.end()) {
                fail("unknown option \"-" + std::string(1, arg[at]) + "\"");
            }
            if (o->argument.empty()) {
                take(*o, "");
            } else if (at + 1 < arg.size()) {
                // Takes everything after the letter as it stands: for an option x with an
                // argument, "-hx5" means -h and then x with "5", and "-x=5" gives "=5". The break
                // keeps the value's characters from being read as options.
                take(*o, std::string(arg.substr(at + 1)));
                break;
            } else if (i + 1 < argc) {
                take(*o, argv[++i]);
            } else {
                fail("option \"-" + std::string(1, o->shortName) + "\" needs an argument");
            }
        }
    }
    return line;
}

void CommandLine::apply(Settings& settings) const {
    // The parameter hides the member of the same name, hence this->. Later entries overwrite
    // earlier ones, and when one fails, those before it have already changed the settings.
    for (const Given& given : this->settings) {
        try {
            // Only setting rows get into the list, so each of them must have a function; the null
            // of the help and version rows is never called.
            given.option->apply(settings, given.argument);
        } catch (const kit::Error& e) {
            fail("option \"" + longForm(*given.option) + "\" got \"" + given.argument +
                 "\": " + e.what());
        }
    }
}

std::string versionText() {
    return std::string(kProgramName) + " " + kVersion;
}

std::string helpText() {
    std::string text = "Usage: " + std::string(kProgramName) + " [OPTION]...\n";
    text += "Zarvane " + std::string(kVersion) + ", " + std::string(kSummary) + ".\n\n";
    text += wrap(kAbout, 0, 0);
    text += "\nOptions:\n";
    std::size_t column = 0;
    for (const Option& o : kOptions) {
        // The 4 is two spaces before the forms and at least two after. "    --render-scale=S" has
        // 20 characters, so with this as the longest row the help starts at column 24.
        column = std::max(column, optionForms(o).size() + 4);
    }
    for (const Option& o : kOptions) {
        std::string forms = "  " + optionForms(o);
        forms.resize(column, ' ');
        // The padded forms already fill `column` characters, so wrap is told that many are used
        // and indents the following lines to match.
        text += forms + wrap(o.help, column, column);
    }
    text += "\nEnvironment:\n";
    for (const Described& d : environmentVariables()) {
        text += "  " + d.name + "\n      " + wrap(d.help, 6, 6);
    }
    text += "\nFiles:\n";
    for (const Described& d : filesRead()) {
        text += "  " + d.name + "\n      " + wrap(d.help, 6, 6);
    }
    return text;
}

std::string manualPage() {
    std::string page = ".TH ZARVANE 6 \"\" \"Zarvane " + std::string(kVersion) + "\" \"Games\"\n";
    // The escaped hyphen between name and summary is the separator that manual page indexers look
    // for in the NAME section.
    page += ".SH NAME\n" + roff(kProgramName) + " \\- " + roff(kSummary) + "\n";
    page += ".SH SYNOPSIS\n.B " + roff(kProgramName) + "\n[\\fIOPTION\\fR]...\n";
    page += ".SH DESCRIPTION\n" + roff(kAbout) + "\n";
    page += ".SH OPTIONS\n";
    for (const Option& o : kOptions) {
        // .TP takes the next input line as the tag and what follows as the indented body, so the
        // forms must stay on one line until the newline before the help.
        page += ".TP\n";
        if (o.shortName != 0) {
            page += "\\fB\\-" + std::string(1, o.shortName) + "\\fR, ";
        }
        page += "\\fB" + roff(longForm(o)) + "\\fR";
        if (!o.argument.empty()) {
            page += "=\\fI" + roff(o.argument) + "\\fR";
        }
        page += "\n" + roff(o.help) + "\n";
    }
    page += ".SH ENVIRONMENT\n";
    for (const Described& d : environmentVariables()) {
        const std::size_t equals = d.name.find('=');
        // "ZARVANE_SEED=N" splits at 12 into a bold ZARVANE_SEED and an italic N; the equals sign
        // between them is written by hand in roman.
        page += ".TP\n\\fB" + roff(d.name.substr(0, equals)) + "\\fR=\\fI" +
                roff(d.name.substr(equals + 1)) + "\\fR\n" + roff(d.help) + "\n";
    }
    page += ".SH FILES\n";
    for (const Described& d : filesRead()) {
        page += ".TP\n.I " + roff(d.name) + "\n" + roff(d.help) + "\n";
    }
    return page;
}

} // namespace app
