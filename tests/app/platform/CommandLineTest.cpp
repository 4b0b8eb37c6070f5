// The command line: GNU forms of the table's options, one line for anything else, and the help
// text and the manual page walking the same table.
#include "app/platform/CommandLine.h"

#include "app/platform/Installation.h"
#include "app/platform/Settings.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace app {
namespace {

// Puts the program name in front as argv[0], so a test lists only what follows it. The vector is a
// copy, so the row it came from stays as written. No table is passed, so the default one applies.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zarvane");
    return CommandLine::parse(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, FormsOfTheOptionsAndTheLineForAnythingElse) {
    struct Row {
        std::vector<const char*> args;
        bool help;
        bool version;
        std::string error; // empty: parsed
    };
    const std::string see = "; see \"zarvane --help\"";
    // Short options may share one dash: "-hh" is h twice, and "-hx" takes h, then fails on x and
    // names it as "-x". A long name must be whole, so "--hel" is unknown, and for "--bogus=1" only
    // the part before the = is named. A lone "-" is a plain word, and after "--" even "--help" is
    // one.
    const Row rows[] = {
            {{}, false, false, ""},
            {{"--help"}, true, false, ""},
            {{"-h"}, true, false, ""},
            {{"-hh"}, true, false, ""},
            {{"--version"}, false, true, ""},
            {{"--version", "--help"}, true, true, ""},
            {{"--"}, false, false, ""},
            {{"--bogus"}, false, false, "zarvane: unknown option \"--bogus\"" + see},
            {{"--bogus=1"}, false, false, "zarvane: unknown option \"--bogus\"" + see},
            {{"--hel"}, false, false, "zarvane: unknown option \"--hel\"" + see},
            {{"-x"}, false, false, "zarvane: unknown option \"-x\"" + see},
            {{"-hx"}, false, false, "zarvane: unknown option \"-x\"" + see},
            {{"--help=yes"}, false, false, "zarvane: option \"--help\" takes no argument" + see},
            {{"save"}, false, false, "zarvane: unexpected argument \"save\"" + see},
            {{"-"}, false, false, "zarvane: unexpected argument \"-\"" + see},
            {{"--", "--help"}, false, false, "zarvane: unexpected argument \"--help\"" + see},
            // The first fault is the one told, even after a good option.
            {{"--help", "a", "--b"}, false, false, "zarvane: unexpected argument \"a\"" + see},
    };
    for (const Row& row : rows) {
        std::string joined;
        for (const char* a : row.args) {
            joined += std::string(a) + " ";
        }
        SCOPED_TRACE(joined);
        try {
            const CommandLine line = parse(row.args);
            // Reached only when parsing did not throw, so a row that expects an error fails here.
            EXPECT_EQ(row.error, "");
            EXPECT_EQ(line.help, row.help);
            EXPECT_EQ(line.version, row.version);
            EXPECT_TRUE(line.settings.empty());
        } catch (const CommandLineError& e) {
            // A row expected to parse has an empty error, so an unwanted throw fails here with its
            // message shown.
            EXPECT_EQ(e.what(), row.error);
        }
    }
}

// A table with an option that sets something, as the game's own rows do: its argument in every
// GNU form, applied over the settings in order, a refused value named.
const Option kSettingTable[] = {
        {"help", 'h', "", "Print this help and exit.", Option::Kind::help, nullptr},
        {"maker", 'm', "URL", "The maker's address.", Option::Kind::setting,
         [](Settings& s, const std::string& argument) {
             // The row with "--maker=" gets here. The setter gives only the reason; the expected
             // message shows the option and its argument put in front of it.
             if (argument.empty()) {
                 throw kit::ArgumentError("must not be empty");
             }
             s.makerWebAddress = argument;
         }},
};

TEST(CommandLine, AnOptionWithAnArgumentInEachFormSetsItsSetting) {
    const std::string see = "; see \"zarvane --help\"";
    struct Row {
        std::vector<const char*> args;
        std::string error; // empty: parsed
        std::string maker; // after apply
    };
    // The argument is the rest of the word or, failing that, the whole next word, even one that
    // looks like an option: "--maker --help" sets "--help". In "-hma" h takes none, so m follows
    // and takes "a". Only the first = splits, so "--maker=a=b" gives "a=b".
    const Row rows[] = {
            {{"--maker=a"}, "", "a"},
            {{"--maker", "a"}, "", "a"},
            {{"--maker", "--help"}, "", "--help"},
            {{"-ma"}, "", "a"},
            {{"-m", "a"}, "", "a"},
            {{"-hma"}, "", "a"},
            {{"--maker=a=b"}, "", "a=b"},
            {{"--maker=a", "-m", "b"}, "", "b"},
            {{"--maker"},
             "zarvane: option \"--maker\" needs an argument (-m, --maker=URL)" + see,
             ""},
            {{"-m"}, "zarvane: option \"-m\" needs an argument" + see, ""},
            {{"--maker="}, "zarvane: option \"--maker\" got \"\": must not be empty" + see, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        std::vector<const char*> args = row.args;
        args.insert(args.begin(), "zarvane");
        try {
            const CommandLine line =
                    CommandLine::parse(static_cast<int>(args.size()), args.data(), kSettingTable);
            Settings settings;
            // A value no row expects, so a line that parsed but did not reach the settings shows
            // up as a failure.
            settings.makerWebAddress = "from the environment";
            // Settings are applied in the order given, so with "--maker=a -m b" the later "b"
            // wins. The call stands inside the try, so a refusal is caught whether parse or apply
            // throws it.
            line.apply(settings);
            EXPECT_EQ(row.error, "");
            EXPECT_EQ(settings.makerWebAddress, row.maker);
        } catch (const CommandLineError& e) {
            EXPECT_EQ(e.what(), row.error);
        }
    }
}

TEST(CommandLine, TheRenderScaleTakesItsWrittenFormsOnly) {
    const std::string see = "; see \"zarvane --help\"";
    for (const char* scale : {"auto", "1", "0.75", "0.5"}) {
        const std::string arg = std::string("--render-scale=") + scale;
        const char* args[] = {"zarvane", arg.c_str()};
        Settings settings;
        CommandLine::parse(2, args).apply(settings);
        EXPECT_EQ(settings.renderScale, scale);
    }
    const char* args[] = {"zarvane", "--render-scale", "0.25"};
    Settings settings;
    try {
        CommandLine::parse(3, args).apply(settings);
        // Without this line a value that was wrongly accepted would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const CommandLineError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "zarvane: option \"--render-scale\" got \"0.25\": must be auto, 1, 0.75 or 0.5" +
                          see);
    }
}

// Every option, variable and file is in both texts, in the table's order.
TEST(CommandLine, HelpAndManualPageWalkTheSameTable) {
    const std::string help = helpText();
    const std::string manual = manualPage();
    EXPECT_EQ(help.rfind("Usage: zarvane [OPTION]...\n", 0), 0u);
    EXPECT_EQ(manual.rfind(".TH ZARVANE 6 ", 0), 0u) << "section 6, games";
    EXPECT_EQ(help.back(), '\n');
    std::size_t inHelp = 0;
    std::size_t inManual = 0;
    for (const Option& o : kOptions) {
        SCOPED_TRACE(std::string(o.name));
        const std::string form = "--" + std::string(o.name);
        // The search goes on from the last hit, so an option printed before its predecessor in the
        // table is not found. Once one has failed, inHelp is npos and the options after it fail
        // too.
        inHelp = help.find(form, inHelp);
        EXPECT_NE(inHelp, std::string::npos);
        // The manual writes each hyphen as \-, so render-scale is looked for as \-\-render\-scale,
        // between the marks for bold and back.
        std::string roffForm = "\\-\\-";
        for (char c : o.name) {
            roffForm += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        inManual = manual.find("\\fB" + roffForm + "\\fR", inManual);
        EXPECT_NE(inManual, std::string::npos);
        EXPECT_NE(help.find(std::string(o.help)), std::string::npos);
    }
    for (const auto& list : {environmentVariables(), filesRead()}) {
        for (const Described& d : list) {
            SCOPED_TRACE(d.name);
            EXPECT_NE(help.find("  " + d.name + "\n"), std::string::npos);
            // The help shows the name whole on a line of its own, while the manual is searched
            // only for the part before an =. With no = in it, substr gets npos and keeps the whole
            // name.
            const std::string name = d.name.substr(0, d.name.find('='));
            EXPECT_NE(manual.find(name), std::string::npos);
        }
    }
    EXPECT_EQ(versionText(), std::string("zarvane ") + kVersion);
    EXPECT_TRUE(std::regex_match(kVersion, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << kVersion;
    // No help line runs past 80 columns, except where one word alone is longer.
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        if (line.size() > 80) {
            // The search for a space starts at the first character that is not one, so the indent
            // does not count; finding none means the line is a single word that could not be
            // broken.
            EXPECT_EQ(line.find(' ', line.find_first_not_of(' ')), std::string::npos) << line;
        }
        start = end + 1;
    }
    // No manual line starts with a control character it did not mean.
    EXPECT_EQ(manual.find("\n'"), std::string::npos);
}

} // namespace
} // namespace app
