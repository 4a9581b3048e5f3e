// mode13's command line: the host's options (the window, the data and screenshot folders,
// where to start) and their MODE13_* settings in the environment, each value checked,
// taken out before the show sees its arguments; --help, --version and usage errors.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entry/entry.h"

// Printed with fputs, not as a format string, so the text carries its own final newline. It is
// kept by hand apart from the option tables below: a change to a default, a name or a range there
// has to be made here too.
const char* const mode13Usage =
    "usage: mode13 [--fullscreen|--window] [--scale N] [--aspect 4:3|square] [--crt]\n"
    "              [--data DIR] [--screenshots DIR] [--from POS[:ROW]] [--] [-mjusica]\n"
    "  plays the show in a window, with its tune. Keys: Esc ends it; P or Pause pauses and\n"
    "  resumes; F12 or Print Screen saves the refresh on screen as mode13-TICK.png; F11 or\n"
    "  Alt+Enter toggles fullscreen.\n"
    "  --fullscreen, --window  fullscreen or in a window (MODE13_FULLSCREEN=1|0; a window)\n"
    "  --scale N               the window N times the screen's size, at most what fits the\n"
    "                          desktop (MODE13_SCALE; 3, or less to fit)\n"
    "  --aspect 4:3|square     the screen's shape: a 4:3 CRT's, or square pixels\n"
    "                          (MODE13_ASPECT; 4:3)\n"
    "  --crt                   the CRT look: 400 double-scanned lines with faint dark gaps\n"
    "                          (MODE13_CRT=1|0; off)\n"
    "  --data DIR              the folder of the show's files (MODE13_DATA; the current one)\n"
    "  --screenshots DIR       where F12 writes its PNG files (the current folder)\n"
    "  --from POS[:ROW]        starts the show at that place of its tune: the show runs there\n"
    "                          unseen first, so every frame from there is a whole run's\n"
    "  -mjusica                the show's own switch, as the first of its arguments\n"
    "  --help, --version       this text, or the version\n";

namespace {

constexpr int32_t maxPlaceField = 255;   // positions and rows are bytes in an XM

// Exact, case-sensitive match; on failure `square` keeps its old value.
bool parseAspect(const std::string& text, bool& square) {
    if (text != "4:3" && text != "square") return false;
    square = text == "square";
    return true;
}

// The options that take a value, and how each value is checked and kept.
struct ValueOption {
    // In the variables table this is the option that outranks the variable, compared with the
    // names collected in `given`.
    const char* name;            // the option, "--scale"
    // Entries of the variables table need a name here: it goes to the environment lookup and into
    // the error text.
    const char* variable;        // its MODE13_* setting, or nullptr
    // Worded to follow "needs" in the sentence badValue builds.
    const char* wanted;          // what a good value is, for the error line
    // Returns false to refuse the value, which the parser turns into a usage error.
    bool (*take)(const std::string& value, CommandLine& line);
};

// Sets no upper limit beyond int32_t; fitting the window to the desktop is not done here.
bool takeScale(const std::string& value, CommandLine& line) {
    int32_t scale = 0;
    if (!parseWholeNumber(value, 1, scale)) return false;
    line.host.scale = scale;
    return true;
}

bool takeAspect(const std::string& value, CommandLine& line) { return parseAspect(value, line.host.squareAspect); }

bool takeDataFolder(const std::string& value, CommandLine& line) {
    if (!isFolder(value)) return false;
    line.host.dataFolder = value;
    return true;
}

// MODE13_DATA stays the platform's own to read (its messages name it); it is only checked.
bool checkDataVariable(const std::string& value, CommandLine&) { return isFolder(value); }

bool takeScreenshotFolder(const std::string& value, CommandLine& line) {
    if (!isFolder(value)) return false;
    line.host.screenshotFolder = value;
    return true;
}

// Checks only the form and the 0 to 255 ranges. Whether the place lies before the show's end is
// tested once, after all arguments and variables are read.
bool takeFrom(const std::string& value, CommandLine& line) {
    SongPlace place;
    if (!parseSongPlace(value, place)) return false;
    line.from = place;
    return true;
}

bool takeFullscreenVariable(const std::string& value, CommandLine& line) {
    return parseSwitch(value, line.host.fullscreen);
}

bool takeCrtVariable(const std::string& value, CommandLine& line) { return parseSwitch(value, line.host.crt); }

constexpr ValueOption valueOptions[] = {
    {"--scale", "MODE13_SCALE", "a whole number from 1 up", takeScale},
    {"--aspect", "MODE13_ASPECT", "4:3 or square", takeAspect},
    {"--data", nullptr, "a folder", takeDataFolder},
    {"--screenshots", nullptr, "a folder", takeScreenshotFolder},
    {"--from", nullptr, "POS or POS:ROW, each 0 to 255", takeFrom},
};

// The environment's settings, each taken only where its option was not given.
constexpr ValueOption variables[] = {
    {"--fullscreen", "MODE13_FULLSCREEN", "1, 0, true, false, yes, no, on or off", takeFullscreenVariable},
    {"--crt", "MODE13_CRT", "1, 0, true, false, yes, no, on or off", takeCrtVariable},
    {"--scale", "MODE13_SCALE", "a whole number from 1 up", takeScale},
    {"--aspect", "MODE13_ASPECT", "4:3 or square", takeAspect},
    {"--data", "MODE13_DATA", "a folder", checkDataVariable},
};

// Starts from a fresh CommandLine, so options accepted before the error are dropped with it.
CommandLine usageError(std::string why) {
    CommandLine line;
    line.action = CommandLine::Action::usageError;
    line.error = std::move(why);
    return line;
}

// For MODE13_SCALE=0 this gives "MODE13_SCALE needs a whole number from 1 up, not '0'".
std::string badValue(const char* setting, const std::string& value, const char* wanted) {
    return std::string(setting) + " needs " + wanted + ", not '" + value + "'";
}

std::string placeText(SongPlace place) {
    return "position " + std::to_string(place.position) + ", row " + std::to_string(place.row);
}

}  // namespace

// The first row beyond the last sequence's `pastRow`: an end of position 50 and pastRow 31 would
// give 50:32, the earliest place --from refuses.
SongPlace showEndPlace() {
    const SequenceEnd& end = showTable[showSequenceCount - 1]->end;
    return SongPlace{uint32_t(end.position), uint32_t(end.pastRow + 1)};
}

// `value` is written only on success. strtol by itself would skip a leading space and accept a
// plus sign, so both are turned away first.
bool parseWholeNumber(const std::string& text, long low, int32_t& value) {
    if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
    // strtol sets errno on overflow but does not clear it on success, so a leftover error would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // `end` still at the start means no digits were found; a character left at `end` means
    // trailing text, as in "3x".
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    // Where long has 64 bits, a number above INT32_MAX parses without error and would be cut by
    // the cast below.
    if (parsed < low || parsed > INT32_MAX) return false;
    value = int32_t(parsed);
    return true;
}

bool parseSongPlace(const std::string& text, SongPlace& place) {
    const size_t colon = text.find(':');
    int32_t position = 0;
    int32_t row = 0;
    // Without a colon, `colon` is npos and substr takes the whole text: "12" gives position 12,
    // row 0.
    if (!parseWholeNumber(text.substr(0, colon), 0, position) || position > maxPlaceField) return false;
    // The npos test has to come first, since npos + 1 wraps to 0 and the position would be read
    // again as the row. "12:" fails, because its row text is empty.
    if (colon != std::string::npos && (!parseWholeNumber(text.substr(colon + 1), 0, row) || row > maxPlaceField))
        return false;
    place = SongPlace{uint32_t(position), uint32_t(row)};
    return true;
}

// Arguments are read left to right and the first error ends the parse. A repeated option
// overwrites the earlier one, so the last wins. The environment then fills in what was not given.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const Environment& environment) {
    CommandLine line;
    std::vector<std::string> given;   // the options seen, so that they win over the environment
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // What follows "--" goes to the show untouched, even "--help". The break leaves only
            // this loop, so the environment and the --from check still apply.
            line.showArguments.insert(line.showArguments.end(), arguments.begin() + long(i) + 1, arguments.end());
            break;
        }
        // Returns before the environment is read, so a bad MODE13_* value cannot keep the help
        // from showing.
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        }
        // rfind from position 0 can match only at the start, making this a prefix test.
        // "-mjusica", with its single dash, passes through here to the show.
        if (argument.rfind("--", 0) != 0) {
            line.showArguments.push_back(argument);   // the show's own
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (name == "--fullscreen" || name == "--window") {
            if (equals != std::string::npos) return usageError(name + " takes no value");
            line.host.fullscreen = name == "--fullscreen";
            // --window is recorded under this name as well, because the variables table knows the
            // setting as --fullscreen; otherwise MODE13_FULLSCREEN=1 would override --window.
            given.push_back("--fullscreen");
            continue;
        }
        if (name == "--crt") {
            if (equals != std::string::npos) return usageError(name + " takes no value");
            line.host.crt = true;
            given.push_back(name);
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions)
            if (name == candidate.name) option = &candidate;
        if (!option) return usageError("unknown option " + name);
        std::string value;
        // Takes both "--scale=3" and "--scale 3". Only the first '=' splits, so a folder name may
        // contain one. In the second form the next argument is consumed whatever it looks like,
        // even if it starts with "--".
        if (equals != std::string::npos) value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size()) value = arguments[++i];
        else return usageError(name + " needs " + option->wanted);
        if (!option->take(value, line)) return usageError(badValue(name.c_str(), value, option->wanted));
        given.push_back(name);
    }
    for (const ValueOption& variable : variables) {
        // A variable whose option was given is not even checked, so a bad MODE13_SCALE does no
        // harm beside --scale 2.
        if (std::find(given.begin(), given.end(), variable.name) != given.end()) continue;
        // Calling an empty std::function would throw, so an empty `environment` counts as nothing
        // set.
        const char* value = environment ? environment(variable.variable) : nullptr;
        if (!value || !*value) continue;   // set to nothing counts as not set
        if (!variable.take(value, line)) return usageError(badValue(variable.variable, value, variable.wanted));
    }
    if (line.from && *line.from >= showEndPlace())
        return usageError("--from " + placeText(*line.from) + " lies past the show's end at " +
                          placeText(showEndPlace()));
    return line;
}

int mode13Main(int argc, char** argv) {
    std::vector<std::string> arguments;
    // Skips the program's name and stops at a null entry even if argc promises more.
    for (int i = 1; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
    CommandLine line = parseCommandLine(arguments, [](const char* name) { return std::getenv(name); });
    switch (line.action) {
    case CommandLine::Action::help: std::fputs(mode13Usage, stdout); return platformOutputStatus(0);
    case CommandLine::Action::version:
        std::printf("mode13 %s\n", programVersion().c_str());
        return platformOutputStatus(0);
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "mode13: %s\ntry 'mode13 --help'\n", line.error.c_str());
        return usageErrorStatus;
    case CommandLine::Action::show: break;
    }
    // The settings and the starting place must be handed over before runShow, which loads the data
    // and sets the graphics mode in its start-up.
    platformUseHostSettings(line.host);
    setWindowCrt(line.host.crt);
    if (line.from) platformGoLiveAt(*line.from);
    // The show sees its own arguments after the program's name, as it was given them.
    std::string programName = argc > 0 && argv[0] ? argv[0] : "mode13";
    // These pointers refer into programName and line.showArguments, so neither may change or go
    // away until runShow returns.
    std::vector<char*> showArgv{programName.data()};
    for (std::string& argument : line.showArguments) showArgv.push_back(argument.data());
    // Ends the array with a null as a C argv does; the count passed on leaves it out. "mode13
    // --crt -mjusica" reaches the show with argc 2 and "-mjusica" in argv[1], where
    // landscapeFlagFrom looks for it.
    showArgv.push_back(nullptr);
    runShow(int(showArgv.size() - 1), showArgv.data());
    platformExit(0);
}
