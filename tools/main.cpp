// mode13-tool: the stand-in data generator, the offline capture, the contact sheet, the
// cue sheet and the machine's numbers for scripts.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "verbs.h"

namespace {

// Finds the first argument in a table of verbs and hands the remaining arguments to that verb's
// function, whose result becomes the exit status. The same table supplies the general help, each
// verb's own help and the names listed in the error messages, so a new row shows up in them all.
// Requests for help or the version are answered on standard output without running a verb; a
// missing or unknown verb is reported on standard error.
struct Verb {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* const* usage;
};

const Verb verbs[] = {
    {"data", dataVerb, &dataUsage},
    {"capture", captureVerb, &captureUsage},
    {"sheet", sheetVerb, &sheetUsage},
    {"cues", cuesVerb, &cuesUsage},
    {"facts", factsVerb, &factsUsage},
};

bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char* argument) { return std::strcmp(argument, "--version") == 0; }

int printVersion() {
    std::printf("mode13 %s\n", programVersion().c_str());
    return 0;
}

// A usage's synopsis: its lines up to the description, whose lines are indented by two.
std::string synopsis(const std::string& usage) {
    // Deeper indented lines, such as the second line of sheet's usage, continue the synopsis and
    // are stepped over. The cut keeps the newline before the description, so synopses can be
    // joined as they are.
    for (size_t line = usage.find('\n'); line != std::string::npos; line = usage.find('\n', line + 1))
        if (usage.compare(line + 1, 2, "  ") == 0 && line + 3 < usage.size() && usage[line + 3] != ' ')
            return usage.substr(0, line + 1);
    return usage;
}

// The synopses of every verb, the first with "usage:", the others lined up under it.
std::string summary() {
    std::string text;
    for (const Verb& verb : verbs) {
        std::string usage = synopsis(*verb.usage);
        // Six spaces replace the six characters of "usage:", so columns stay put and continuation
        // lines still align. This relies on each usage text starting with that word.
        if (!text.empty()) usage.replace(0, std::strlen("usage:"), "      ");
        text += usage;
    }
    return text + "try 'mode13-tool VERB --help' for what a verb does\n";
}

}  // namespace

// Returns the status as well as printing, so a verb can report and leave in one return statement.
int verbUsageError(const char* verb, const std::string& why) {
    std::fprintf(stderr, "mode13-tool %s: %s\ntry 'mode13-tool %s --help'\n", verb, why.c_str(), verb);
    return usageStatus;
}

namespace {

int runVerb(int argc, char** argv) {
    if (argc == 2 && isVersion(argv[1])) return printVersion();
    if (argc >= 2 && isHelp(argv[1])) {
        std::fputs(summary().c_str(), stdout);
        return 0;
    }
    if (argc >= 2)
        for (const Verb& verb : verbs) {
            if (std::strcmp(argv[1], verb.name) != 0) continue;
            if (argc == 3 && isVersion(argv[2])) return printVersion();
            if (argc == 3 && isHelp(argv[2])) {
                std::fputs(*verb.usage, stdout);
                return 0;
            }
            return verb.run(argc - 2, argv + 2);
        }
    std::string names;
    for (const Verb& verb : verbs) names += std::string(names.empty() ? "" : ", ") + verb.name;
    if (argc >= 2) std::fprintf(stderr, "mode13-tool: unknown verb '%s' (one of %s)\n", argv[1], names.c_str());
    else std::fprintf(stderr, "mode13-tool: no verb given (one of %s)\n", names.c_str());
    std::fputs("try 'mode13-tool --help'\n", stderr);
    return usageStatus;
}

}  // namespace

// Whatever was printed ends with the test of standard output (a verb that ends through the
// platform has had it already).
int main(int argc, char** argv) { return platformOutputStatus(runVerb(argc, argv)); }
