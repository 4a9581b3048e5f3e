// mode13-tool capture: the show exactly as mode13 plays it, on the offline backend's
// virtual time, with the chosen frames and sound written to files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "offline_run.h"
#include "verbs.h"

// Turns the arguments of the capture verb into one offline run and the list of sinks that take its
// output. captureVerb reads the options into two places: an OfflineSettings for the stretch to
// play and the Esc tick, and a Wanted for what to write. Rules that join several options are
// checked once the loop is done, so options may come in any order. sinksFor then builds the sinks
// from Wanted, and playShowOffline gets settings, sinks and show arguments together; a rejected
// command line returns before a sink is made.
const char* const captureUsage =
    "usage: mode13-tool capture [--video FILE.mkv|FILE.mp4] [--fps N] [--png DIR] [--wav FILE]\n"
    "                           [--every N|SECONDSs] [--ticks T1,T2,...] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                           [--esc-at T] [--digest] [--refresh-digests FILE]\n"
    "                           [-- SHOW-ARGUMENTS]\n"
    "  plays the show as mode13 does, on virtual time, and writes the stretch from --from to\n"
    "  --to: a video (.mkv lossless, .mp4 for sharing) at --fps (70), PNG frames (every N\n"
    "  refreshes or every SECONDS with its s: 12s, 1.5s; every refresh when not given; or the\n"
    "  ticks listed), a WAV, the per-position digests on standard output, a digest per\n"
    "  refresh; --esc-at presses Esc after T refreshes. Places are song positions POS or\n"
    "  POS:ROW as cues prints them; ticks are refresh numbers. Each file is written whole or\n"
    "  not at all; a capture that writes nothing, or is interrupted, says so and fails\n";

namespace {

// What the command line asks to be written.
struct Wanted {
    std::string pngFolder;
    std::string wavPath;
    std::string videoPath;
    int32_t videoRate = refreshesPerSecond;
    int32_t every = 1;
    // Empty means that no list was given; a successful parse leaves at least one tick here.
    std::vector<int32_t> ticks;
    bool digest = false;
    std::string refreshDigestPath;
};

int usageError(const std::string& why) { return verbUsageError("capture", why); }

// Replaces the list, so the last --ticks wins; order and duplicates are kept. On failure it holds
// the items before the bad one, and the caller must give up.
bool parseTickList(const std::string& text, std::vector<int32_t>& ticks) {
    ticks.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // For "5,12" the first comma is at 1, so the item is one character, "5"; then start is 2,
        // no comma is left and the rest, "12", is taken.
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int32_t tick = 0;
        if (!parseWholeNumber(item, 0, tick)) return false;
        ticks.push_back(tick);
        if (comma == std::string::npos) return true;
        // After a trailing comma start equals the text's length, which substr still accepts: the
        // next item is empty and goes to parseWholeNumber like the others.
        start = comma + 1;
    }
}

// Why the PNG frames asked for can hold no frame whatever the run shows, or empty.
std::string nothingKept(const Wanted& wanted) {
    if (wanted.pngFolder.empty() || wanted.ticks.empty() || wanted.every == 1) return {};
    // With --every 12, ticks 10 and 25 leave remainders 10 and 1, so nothing would be kept; adding
    // 24, or 0, makes the request valid.
    for (int32_t tick : wanted.ticks)
        if (tick % wanted.every == 0) return {};
    return "no tick of --ticks is a multiple of --every " + std::to_string(wanted.every) + " refreshes";
}

}  // namespace

// In the order the sinks are finished: those that cannot fail first, the video last.
std::vector<CaptureSink> sinksFor(const Wanted& wanted) {
    std::vector<CaptureSink> sinks;
    // One sink serves both kinds of digest, so either option alone creates it.
    if (wanted.digest || !wanted.refreshDigestPath.empty())
        sinks.push_back(digestSink(wanted.digest, wanted.refreshDigestPath));
    if (!wanted.wavPath.empty()) sinks.push_back(wavSink(wanted.wavPath));
    if (!wanted.pngFolder.empty()) sinks.push_back(pngFramesSink(wanted.pngFolder, wanted.every, wanted.ticks));
    if (!wanted.videoPath.empty()) sinks.push_back(videoSink(wanted.videoPath, wanted.videoRate));
    return sinks;
}

// argv must start at the first option, not at a program or verb name, because the loop reads from
// index 0.
int captureVerb(int argc, char** argv) {
    OfflineSettings settings;
    Wanted wanted;
    std::vector<std::string> showArguments;
    // The defaults are legal values too, so the value alone can't show whether an option was
    // given.
    bool rateGiven = false;
    bool everyGiven = false;
    // Each name here needs its own branch below: the final else takes whatever is left as
    // --esc-at.
    const std::vector<std::string> valued = {"--png", "--wav", "--video", "--every", "--ticks", "--esc-at",
                                             "--refresh-digests", "--fps", "--from", "--to"};
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            // The rest goes to the show unread, even words that look like capture options.
            showArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (option == "--digest") {
            wanted.digest = true;
            continue;
        }
        if (std::find(valued.begin(), valued.end(), option) == valued.end())
            return usageError("unknown argument '" + option + "'");
        if (i + 1 >= argc) return usageError(option + " needs a value");
        // The next argument is taken whatever it looks like: "--png --wav" names a folder "--wav".
        const std::string value = argv[++i];
        if (option == "--png" || option == "--wav" || option == "--refresh-digests" || option == "--video") {
            // An empty path in Wanted means "not asked for", so accepting one would silently drop
            // that output.
            if (value.empty()) return usageError(option + " needs a non-empty value");
            (option == "--png"     ? wanted.pngFolder
             : option == "--wav"   ? wanted.wavPath
             : option == "--video" ? wanted.videoPath
                                   : wanted.refreshDigestPath) = value;
            if (option == "--video" && videoFormatOf(value) == VideoFormat::none)
                return usageError("--video needs a file ending in .mkv (lossless) or .mp4 (for sharing), not '" +
                                  value + "'");
        } else if (option == "--every") {
            everyGiven = true;
            if (!parseInterval(value, wanted.every))
                return usageError(std::string("--every needs ") + intervalForms + ", not '" + value + "'");
        } else if (option == "--ticks") {
            if (!parseTickList(value, wanted.ticks))
                return usageError("--ticks needs ticks of 0 or more separated by commas, not '" + value + "'");
        } else if (option == "--fps") {
            int32_t rate = 0;
            // parseWholeNumber is given only the lower bound, so the upper one is tested here.
            if (!parseWholeNumber(value, 1, rate) || rate > refreshesPerSecond)
                return usageError("--fps needs a whole number from 1 to " + std::to_string(refreshesPerSecond) +
                                  ", not '" + value + "'");
            wanted.videoRate = rate;
            rateGiven = true;
        } else if (option == "--from" || option == "--to") {
            if (!parseSongPlace(value, option == "--from" ? settings.from : settings.to))
                return usageError(option + " needs a song position POS or POS:ROW (0 to 255), not '" + value + "'");
        } else {
            if (!parseWholeNumber(value, 0, settings.escAt))
                return usageError("--esc-at needs a tick of 0 or more, not '" + value + "'");
        }
    }
    if (rateGiven && wanted.videoPath.empty()) return usageError("--fps is the rate of a --video");
    if ((everyGiven || !wanted.ticks.empty()) && wanted.pngFolder.empty())
        return usageError("--every and --ticks choose PNG frames: they need --png DIR");
    // This prints its own message rather than going through usageError, but ends with usageStatus
    // before anything is played.
    if (const std::string nothing = nothingKept(wanted); !nothing.empty()) {
        std::fprintf(stderr, "mode13-tool capture: the capture would write nothing: %s\n", nothing.c_str());
        return usageStatus;
    }
    if (const std::string problem = stretchProblem(settings); !problem.empty()) return usageError(problem);
    playShowOffline(settings, sinksFor(wanted), showArguments);
}
