// The offline run shared by `capture` and `sheet`.
#include "offline_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "capture/capture.h"
#include "entry/entry.h"

bool parseInterval(const std::string& text, int32_t& refreshes) {
    constexpr double longestSeconds = 3600;
    if (text.size() < 2 || text.back() != 's') return parseWholeNumber(text, 1, refreshes);
    const std::string number = text.substr(0, text.size() - 1);
    if (number[0] == '+' || number[0] == '-' || number[0] == ' ') return false;
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > longestSeconds)
        return false;
    refreshes = std::max(int32_t(1), int32_t(std::lround(seconds * refreshesPerSecond)));
    return true;
}

std::string stretchProblem(const OfflineSettings& settings) {
    if (settings.to <= settings.from) return "--to needs a place after --from";
    const SongPlace end = showEndPlace();
    if (settings.from >= end)
        return "--from lies past the show's end at position " + std::to_string(end.position) + ", row " +
               std::to_string(end.row);
    return {};
}

void playShowOffline(OfflineSettings settings, std::vector<CaptureSink> sinks, std::vector<std::string> showArguments) {
    settings.showEnd = showEndPlace();
    settings.stopWhenTuneEnds = true;
    // Drawn only when standard error is a terminal; first, so that it is gone before any
    // other sink's last words.
    sinks.insert(sinks.begin(), progressSink(std::min(settings.to, settings.showEnd)));
    platformUseOffline(settings, std::move(sinks));
    // The show sees the command line mode13 would have been given.
    std::string programName = "mode13";
    std::vector<char*> showArgv{programName.data()};
    for (std::string& argument : showArguments) showArgv.push_back(argument.data());
    showArgv.push_back(nullptr);
    runShow(int(showArgv.size() - 1), showArgv.data());
    platformExit(0);
}
