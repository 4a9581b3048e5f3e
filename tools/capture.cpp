// mode13-tool capture: the show exactly as mode13 plays it, on the offline backend's
// virtual time, with the chosen frames and sound written to files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "entry/entry.h"
#include "verbs.h"

namespace {

constexpr int usageStatus = 2;
constexpr const char* captureUsage =
    "usage: mode13-tool capture [--png DIR] [--wav FILE] [--every N] [--ticks T1,T2,...]\n"
    "                           [--esc-at T] [--digest] [--refresh-digests FILE]\n"
    "                           [-- SHOW-ARGUMENTS]\n";

int usageError(const std::string& why) {
    std::fprintf(stderr, "mode13-tool capture: %s\n%s", why.c_str(), captureUsage);
    return usageStatus;
}

// A whole decimal number in [low, INT32_MAX]; nothing else, no sign games, no trailing text.
bool parseNumber(const std::string& text, long low, int32_t& value) {
    if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    if (parsed < low || parsed > INT32_MAX) return false;
    value = int32_t(parsed);
    return true;
}

bool parseTickList(const std::string& text, std::vector<int32_t>& ticks) {
    ticks.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int32_t tick = 0;
        if (!parseNumber(item, 0, tick)) return false;
        ticks.push_back(tick);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

int captureVerb(int argc, char** argv) {
    CaptureSettings settings;
    std::vector<std::string> showArguments;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            showArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (option == "--digest") {
            settings.digest = true;
            continue;
        }
        if (option != "--png" && option != "--wav" && option != "--every" && option != "--ticks" &&
            option != "--esc-at" && option != "--refresh-digests")
            return usageError("unknown argument '" + option + "'");
        if (i + 1 >= argc) return usageError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--png" || option == "--wav" || option == "--refresh-digests") {
            if (value.empty()) return usageError(option + " needs a non-empty value");
            (option == "--png" ? settings.pngFolder : option == "--wav" ? settings.wavPath : settings.refreshDigestPath) =
                value;
        } else if (option == "--every") {
            if (!parseNumber(value, 1, settings.every))
                return usageError("--every needs a whole number of 1 or more, not '" + value + "'");
        } else if (option == "--ticks") {
            if (!parseTickList(value, settings.ticks))
                return usageError("--ticks needs ticks of 0 or more separated by commas, not '" + value + "'");
        } else {
            if (!parseNumber(value, 0, settings.escAt))
                return usageError("--esc-at needs a tick of 0 or more, not '" + value + "'");
        }
    }

    platformUseOffline(settings);
    // The show sees the command line mode13 would have been given.
    std::string programName = "mode13";
    std::vector<char*> showArgv{programName.data()};
    for (std::string& argument : showArguments) showArgv.push_back(argument.data());
    showArgv.push_back(nullptr);
    runShow(int(showArgv.size() - 1), showArgv.data());
    platformExit(0);
}
