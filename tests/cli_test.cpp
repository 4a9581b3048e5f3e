// mode13's command line: the host's options and their MODE13_* settings (each value
// checked, flags over the environment, the show's own arguments left in order), and what
// the programs print for --help, --version and a usage error.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "support/test_support.h"

namespace {

using Action = CommandLine::Action;
using Variables = std::map<std::string, std::string>;

// Runs the parser on the map instead of the process environment. The lookup answers the way getenv
// does: null for a name the map lacks, and a pointer to the stored text otherwise, so a variable
// set to nothing can be told from one that is not set. The pointers lead into the caller's map and
// last only as long as it does.
CommandLine parse(const std::vector<std::string>& arguments, const Variables& variables = {}) {
    return parseCommandLine(arguments, [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

// The folder is made on the first call and every later call returns the same path, so a test can
// pass it as an option and compare the result with another call. Tests that write into it share
// it.
std::string folder() {
    static const std::string made = makeTempDir("cli");
    return made;
}

// One row of the table below: arguments and variables go in, the other fields are what must come
// out. Rows are filled by position, so a new field belongs at the end or every row has to change.
struct Good {
    std::vector<std::string> arguments;
    Variables variables;
    bool fullscreen = false;
    // 0 means that no scale was given; it can't be mistaken for a request, since the parser
    // refuses anything below 1.
    int scale = 0;
    bool square = false;
    // Empty without --from. A position alone gets row 0, so "93" gives {93, 0} and "93:16" gives
    // {93, 16}.
    std::optional<SongPlace> from;
    std::vector<std::string> show;
};

TEST(CommandLine, OptionsAndSettingsAreTakenAndTheShowKeepsItsArguments) {
    const Good cases[] = {
        {{}, {}, false, 0, false, {}, {}},
        {{"-mjusica"}, {}, false, 0, false, {}, {"-mjusica"}},
        // Options anywhere; the show's arguments keep their order, -mjusica first.
        {{"--scale", "2", "-mjusica", "--aspect=square", "x"}, {}, false, 2, true, {}, {"-mjusica", "x"}},
        {{"--scale=5"}, {}, false, 5, false, {}, {}},
        {{"--fullscreen"}, {}, true, 0, false, {}, {}},
        {{"--fullscreen", "--window"}, {}, false, 0, false, {}, {}},
        {{}, {{"MODE13_FULLSCREEN", "true"}}, true, 0, false, {}, {}},
        {{}, {{"MODE13_FULLSCREEN", "On"}}, true, 0, false, {}, {}},
        {{}, {{"MODE13_FULLSCREEN", "no"}}, false, 0, false, {}, {}},
        {{}, {{"MODE13_FULLSCREEN", ""}}, false, 0, false, {}, {}},   // set to nothing: not set
        {{"--window"}, {{"MODE13_FULLSCREEN", "1"}}, false, 0, false, {}, {}},
        {{}, {{"MODE13_SCALE", "16"}, {"MODE13_ASPECT", "square"}}, false, 16, true, {}, {}},
        // A flag wins over its setting, which is then not read at all.
        {{"--scale", "2", "--aspect", "4:3"}, {{"MODE13_SCALE", "x"}, {"MODE13_ASPECT", "wide"}}, false, 2, false, {}, {}},
        {{"--from", "93"}, {}, false, 0, false, SongPlace{93, 0}, {}},
        {{"--from=93:16", "-mjusica"}, {}, false, 0, false, SongPlace{93, 16}, {"-mjusica"}},
        {{"--", "--scale", "-mjusica"}, {}, false, 0, false, {}, {"--scale", "-mjusica"}},
    };
    for (const Good& c : cases) {
        // All rows share the same checks, so the label is what tells which row failed.
        const std::string label = ::testing::PrintToString(c.arguments) + " " + ::testing::PrintToString(c.variables);
        const CommandLine line = parse(c.arguments, c.variables);
        // ASSERT, because the fields checked next mean little once parsing has failed; the
        // parser's own message says why it did.
        ASSERT_EQ(line.action, Action::show) << label << ": " << line.error;
        EXPECT_EQ(line.host.fullscreen, c.fullscreen) << label;
        EXPECT_EQ(line.host.scale, c.scale) << label;
        EXPECT_EQ(line.host.squareAspect, c.square) << label;
        EXPECT_EQ(line.from, c.from) << label;
        // What the options leave over, in order: "--scale 2 -mjusica --aspect=square x" leaves
        // "-mjusica" and "x". After a bare "--" even "--scale" goes to the show.
        EXPECT_EQ(line.showArguments, c.show) << label;
    }
}

TEST(CommandLine, TheCrtLookIsAFlagOrASetting) {
    const struct {
        std::vector<std::string> arguments;
        Variables variables;
        bool crt;
    } cases[] = {
        {{}, {}, false},
        {{"--crt"}, {}, true},
        {{}, {{"MODE13_CRT", "YES"}}, true},
        {{}, {{"MODE13_CRT", "0"}}, false},
        {{"--crt"}, {{"MODE13_CRT", "off"}}, true},   // the flag wins, the setting is not read
    };
    // The row type has no name, hence auto.
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments, c.variables);
        ASSERT_EQ(line.action, Action::show) << line.error;
        EXPECT_EQ(line.host.crt, c.crt) << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, FoldersMustBeThere) {
    const CommandLine given = parse({"--data", folder(), "--screenshots=" + folder()}, {{"MODE13_DATA", folder()}});
    ASSERT_EQ(given.action, Action::show) << given.error;
    // Only the flag fills this field; the variable alone leaves it as it was, as the second half
    // checks.
    EXPECT_EQ(given.host.dataFolder, folder());
    EXPECT_EQ(given.host.screenshotFolder, folder());
    // MODE13_DATA is checked but left to the platform to read, which names it in its messages.
    const CommandLine fromVariable = parse({}, {{"MODE13_DATA", folder()}});
    ASSERT_EQ(fromVariable.action, Action::show) << fromVariable.error;
    EXPECT_EQ(fromVariable.host.dataFolder, "");
}

TEST(CommandLine, EveryBadValueIsOneLineNamingItsSetting) {
    // Nothing may ever create this path in the shared folder, or the two rows that use it would
    // stop failing.
    const std::string missing = folder() + "/nothing-here";
    const std::string file = folder() + "/a-file";
    // The file has to exist before the parser runs: its row shows that a path which exists but is
    // no folder is refused too.
    writeFileBytes(file, {1});
    // The end itself is already too late: 99:33 is refused. A place passes two checks, first the
    // range and then the end, so 256 gets the range message while 120 is within 0 to 255 and gets
    // this one.
    const std::string end = "position 99, row 33";   // the show's end on the stand-in tune
    const struct {
        std::vector<std::string> arguments;
        Variables variables;
        // The bare message; the program puts "mode13: " before it when it prints.
        std::string error;
    } cases[] = {
        {{"--bogus"}, {}, "unknown option --bogus"},
        {{"--fullscreen=1"}, {}, "--fullscreen takes no value"},
        {{"--crt=1"}, {}, "--crt takes no value"},
        {{}, {{"MODE13_CRT", "maybe"}}, "MODE13_CRT needs 1, 0, true, false, yes, no, on or off, not 'maybe'"},
        {{"--scale"}, {}, "--scale needs a whole number from 1 up"},
        {{"--scale", "0"}, {}, "--scale needs a whole number from 1 up, not '0'"},
        {{"--scale=-2"}, {}, "--scale needs a whole number from 1 up, not '-2'"},
        {{"--scale", "3x"}, {}, "--scale needs a whole number from 1 up, not '3x'"},
        {{"--scale", "99999999999"}, {}, "--scale needs a whole number from 1 up, not '99999999999'"},
        {{"--aspect", "16:9"}, {}, "--aspect needs 4:3 or square, not '16:9'"},
        {{"--data", missing}, {}, "--data needs a folder, not '" + missing + "'"},
        {{"--screenshots", file}, {}, "--screenshots needs a folder, not '" + file + "'"},
        {{"--from", "256"}, {}, "--from needs POS or POS:ROW, each 0 to 255, not '256'"},
        {{"--from", "93:"}, {}, "--from needs POS or POS:ROW, each 0 to 255, not '93:'"},
        {{"--from", "120"}, {}, "--from position 120, row 0 lies past the show's end at " + end},
        {{"--from", "99:33"}, {}, "--from position 99, row 33 lies past the show's end at " + end},
        {{}, {{"MODE13_FULLSCREEN", "maybe"}}, "MODE13_FULLSCREEN needs 1, 0, true, false, yes, no, on or off, not 'maybe'"},
        {{}, {{"MODE13_SCALE", "big"}}, "MODE13_SCALE needs a whole number from 1 up, not 'big'"},
        {{}, {{"MODE13_ASPECT", "wide"}}, "MODE13_ASPECT needs 4:3 or square, not 'wide'"},
        {{}, {{"MODE13_DATA", missing}}, "MODE13_DATA needs a folder, not '" + missing + "'"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments, c.variables);
        EXPECT_EQ(line.action, Action::usageError) << ::testing::PrintToString(c.arguments);
        // Compared whole, so a reworded message must be changed here too. A value that is absent
        // leaves out the "not '...'" part, and 99999999999, too large for a 32-bit int, gets the
        // same message as text that is no number.
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(CommandLine, HelpAndVersionComeBeforeTheSettingsAreRead) {
    // Reading stops at --help, so the unknown option after it is never reached.
    EXPECT_EQ(parse({"--scale", "2", "--help", "--bogus"}, {{"MODE13_SCALE", "x"}}).action, Action::help);
    EXPECT_EQ(parse({"-h"}).action, Action::help);
    // No flag covers this setting, so "maybe" would be a usage error if the settings were read
    // before --version is acted on.
    EXPECT_EQ(parse({"--version"}, {{"MODE13_FULLSCREEN", "maybe"}}).action, Action::version);
    EXPECT_EQ(parse({"--bogus", "--help"}).action, Action::usageError) << "the first word that is wrong stops";
}

// ---------------------------------------------------------------------------------------
// The programs

TEST(Programs, HelpAndVersionOnStandardOutputWithStatusZero) {
    const std::string versionLine = "mode13 " + programVersion() + "\n";
    // rfind from position 0 can match only at the start, so this asks for a prefix: the program's
    // version may carry more text after the project's.
    EXPECT_TRUE(programVersion().rfind(MODE13_PROJECT_VERSION, 0) == 0) << programVersion();
    const RunResult help = runProgram({MODE13_BINARY, "--help"}, folder());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, mode13Usage);
    // The tool and its subcommands print the same line as the show, beginning with "mode13" and
    // not their own name. The list's type is spelled out because a loop can't deduce one from
    // nested braces.
    for (const std::vector<std::string>& run : std::vector<std::vector<std::string>>{
             {MODE13_BINARY, "--version"}, {MODE13_TOOL, "--version"}, {MODE13_TOOL, "capture", "--version"},
             {MODE13_TOOL, "data", "--version"}, {MODE13_TOOL, "sheet", "--version"},
             {MODE13_TOOL, "cues", "--version"}, {MODE13_TOOL, "facts", "--version"}}) {
        const RunResult result = runProgram(run, folder());
        EXPECT_EQ(result.status, 0) << run.back();
        EXPECT_EQ(result.output, versionLine) << run.back();
    }
}

TEST(Programs, AUsageErrorIsOneLineAndWhereTheHelpIs) {
    const RunResult unknown = runProgram({MODE13_BINARY, "--bogus"}, folder());
    EXPECT_EQ(unknown.status, usageErrorStatus);
    EXPECT_EQ(unknown.output, "mode13: unknown option --bogus\ntry 'mode13 --help'\n");
    // With no arguments the setting alone is at fault. "16x" must be refused as a whole, not read
    // as 16.
    const RunResult variable = runProgram({MODE13_BINARY}, folder(), {"MODE13_SCALE=16x"});
    EXPECT_EQ(variable.status, usageErrorStatus);
    EXPECT_EQ(variable.output, "mode13: MODE13_SCALE needs a whole number from 1 up, not '16x'\ntry 'mode13 --help'\n");
}

// The data folder given on the command line is where the show looks, and what its
// message after a missing file names.
TEST(Programs, TheDataFolderOptionIsWhereTheShowLooks) {
    // An empty folder passes the option's check, so the run gets as far as looking for its first
    // file.
    const std::string empty = makeTempDir("cli-empty");
    // The offscreen driver lets SDL start on a machine without a display.
    const RunResult run = runProgram({MODE13_BINARY, "--data", empty}, folder(), {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(run.status, 255);
    // Searched for, not compared whole, as other output may surround it; the two lines must still
    // follow each other directly.
    EXPECT_NE(run.output.find("retro1.pcx not found\nmode13: looked in " + empty + " (--data)"), std::string::npos)
        << run.output;
}

}  // namespace
