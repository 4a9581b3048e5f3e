// mode13-tool sheet: the show at a glance. One offline run of the show into the contact
// sheet sink, its labels set in the stand-in set's FreeType text.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "offline_run.h"
#include "standin/standin_parts.h"
#include "verbs.h"

const char* const sheetUsage =
    "usage: mode13-tool sheet OUT.png [--every SECONDS] [--columns N] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                         [-- SHOW-ARGUMENTS]\n"
    "  one offline run of the show, a frame every SECONDS (2) shown 4:3 and labelled with its\n"
    "  time and song place, on a PNG grid of N columns (8)\n";

namespace {

constexpr double defaultEverySeconds = 2;
constexpr int maxColumns = 64;
constexpr int labelMaxPixels = 14;
constexpr const char* labelFont = "DejaVuSansMono.ttf";

int usageError(const std::string& why) { return verbUsageError("sheet", why); }

bool parseSeconds(const std::string& text, double& seconds) {
    if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(seconds) && seconds > 0 && seconds <= 3600;
}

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
    double everySeconds = defaultEverySeconds;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            showArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (option.rfind("--", 0) != 0) {
            if (!sheet.path.empty()) return usageError("one OUT.png only, not also '" + option + "'");
            sheet.path = option;
            continue;
        }
        if (option != "--every" && option != "--columns" && option != "--from" && option != "--to")
            return usageError("unknown argument '" + option + "'");
        if (i + 1 >= argc) return usageError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--every") {
            if (!parseSeconds(value, everySeconds))
                return usageError("--every needs seconds above 0 (up to 3600), not '" + value + "'");
        } else if (option == "--columns") {
            int32_t columns = 0;
            if (!parseWholeNumber(value, 1, columns) || columns > maxColumns)
                return usageError("--columns needs a whole number from 1 to 64, not '" + value + "'");
            sheet.columns = columns;
        } else if (!parseSongPlace(value, option == "--from" ? settings.from : settings.to)) {
            return usageError(option + " needs a song position POS or POS:ROW (0 to 255), not '" + value + "'");
        }
    }
    if (sheet.path.empty()) return usageError("the sheet needs its OUT.png");
    if (const std::string problem = stretchProblem(settings); !problem.empty()) return usageError(problem);
    sheet.interval = std::max(1, int(std::lround(everySeconds * refreshesPerSecond)));
    playShowOffline(settings, {sheetSink(std::move(sheet))}, showArguments);
}
