// mode13-tool sheet: the show at a glance. One offline run of the show into the contact
// sheet sink, its labels set in the stand-in set's FreeType text.
#include <string>
#include <vector>

#include "capture/capture.h"
#include "offline_run.h"
#include "standin/standin_parts.h"
#include "verbs.h"

// Turns the command line into two groups of settings, one for the offline run and one for the
// contact sheet, then starts the run with the sheet as its sink. Arguments are read in one pass,
// and the first bad one ends the verb with a usage error before anything is played. What depends
// on several arguments together, the output path and the stretch to play, is checked after the
// pass.
const char* const sheetUsage =
    "usage: mode13-tool sheet OUT.png [--every N|SECONDSs] [--columns N] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                         [-- SHOW-ARGUMENTS]\n"
    "  one offline run of the show, a frame every N refreshes or every SECONDS (with its s:\n"
    "  12s, 1.5s; 2s when not given) shown 4:3 and labelled with its time and song place, on a\n"
    "  PNG grid of N columns (8); places are song positions POS or POS:ROW as cues prints them\n";

namespace {

constexpr int32_t defaultEvery = 2 * refreshesPerSecond;   // 2 s
constexpr int maxColumns = 64;
constexpr int labelMaxPixels = 14;
constexpr const char* labelFont = "DejaVuSansMono.ttf";

int usageError(const std::string& why) { return verbUsageError("sheet", why); }

// Handed to the sheet as its label callback: it draws the text at the size asked for and passes on
// just the pixels.
SheetLabel labelText(const std::string& text, int width, int height) {
    standin::TextStyle style;
    style.font = labelFont;
    style.margin = 2;
    style.maxPixels = labelMaxPixels;
    return SheetLabel{standin::renderText(text, width, height, style).px};
}

}  // namespace

int sheetVerb(int argc, char** argv) {
    OfflineSettings settings;
    SheetSettings sheet;
    sheet.label = labelText;
    std::vector<std::string> showArguments;
    sheet.interval = defaultEvery;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        // Tested before the prefix check below, which "--" would also match. What follows it goes
        // to the show unread, even words that look like this verb's options.
        if (option == "--") {
            showArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the argument begins with "--".
        if (option.rfind("--", 0) != 0) {
            if (!sheet.path.empty()) return usageError("one OUT.png only, not also '" + option + "'");
            sheet.path = option;
            continue;
        }
        // The name is checked before the value, so an unknown option at the end of the line is
        // called unknown rather than short of a value.
        if (option != "--every" && option != "--columns" && option != "--from" && option != "--to")
            return usageError("unknown argument '" + option + "'");
        if (i + 1 >= argc) return usageError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--every") {
            if (!parseInterval(value, sheet.interval))
                return usageError(std::string("--every needs ") + intervalForms + ", not '" + value + "'");
        } else if (option == "--columns") {
            int32_t columns = 0;
            // Parsed into a local, so the sheet's own column count changes only once the number is
            // accepted: 64 passes, 65 parses but is refused.
            if (!parseWholeNumber(value, 1, columns) || columns > maxColumns)
                return usageError("--columns needs a whole number from 1 to 64, not '" + value + "'");
            sheet.columns = columns;
        } else if (!parseSongPlace(value, option == "--from" ? settings.from : settings.to)) {
            return usageError(option + " needs a song position POS or POS:ROW (0 to 255), not '" + value + "'");
        }
    }
    if (sheet.path.empty()) return usageError("the sheet needs its OUT.png");
    // Waits until the loop is done because --from and --to may come in either order; "--from 8
    // --to 8" is refused here, as the end must lie after the start.
    if (const std::string problem = stretchProblem(settings); !problem.empty()) return usageError(problem);
    // Does not return: the process exits when the run is over, so no status follows.
    playShowOffline(settings, {sheetSink(std::move(sheet))}, showArguments);
}
