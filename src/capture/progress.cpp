// The progress sink: one line on standard error, redrawn in place, for a person at a
// terminal watching a long capture. Nothing of it is written anywhere else, so what
// scripts and tests read is the same with or without it. It follows the whole run, the
// refreshes before the stretch too, and is cleared whenever the console is written to.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "capture/capture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto quietStart = std::chrono::seconds(1);           // a short run shows nothing
constexpr auto redrawEvery = std::chrono::milliseconds(250);
constexpr auto rateWindow = std::chrono::seconds(5);           // the speed is taken over this
constexpr double rowsPerPosition = 64;   // the usual pattern: how far into its position a row is

struct Sample {
    Clock::time_point at;
    double place = 0;
    int32_t tick = 0;
};

struct Progress {
    bool on = false;            // started, on a terminal
    bool shown = false;         // a line stands on the terminal
    bool belowConsole = false;  // the line has been moved below the show's console text
    Clock::time_point started;
    Clock::time_point drawn;
    double end = 0;       // 0: unknown
    std::deque<Sample> recent;
};

// A place as a number of positions, rows counted in fractions of a position.
double placeValue(SongPlace place) {
    return double(place.position) + std::min(double(place.row), rowsPerPosition - 1) / rowsPerPosition;
}

std::string minutesAndSeconds(double seconds) {
    const long whole = long(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void startProgress(Progress& progress, SongPlace end) {
    if (!isatty(STDERR_FILENO)) return;
    progress.on = true;
    progress.started = Clock::now();
    progress.end = end == placeBeyondEveryTune ? 0 : placeValue(end);
}

void updateProgress(Progress& progress, int32_t tick, SongPlace place) {
    if (!progress.on) return;
    const Clock::time_point now = Clock::now();
    if (now - progress.started < quietStart || (progress.shown && now - progress.drawn < redrawEvery)) return;
    progress.drawn = now;
    const double value = placeValue(place);
    progress.recent.push_back({now, value, tick});
    while (progress.recent.size() > 2 && now - progress.recent.front().at > rateWindow) progress.recent.pop_front();
    const Sample& oldest = progress.recent.front();
    const double seconds = std::chrono::duration<double>(now - oldest.at).count();

    char line[160];
    int length = std::snprintf(line, sizeof line, "position %u:%02u", unsigned(place.position), unsigned(place.row));
    auto add = [&](const char* format, auto... values) {
        length += std::snprintf(line + length, sizeof line - size_t(length), format, values...);
    };
    if (progress.end > 0) add("  %3d%%", int(std::min(100.0, 100 * value / progress.end)));
    if (seconds > 0) {
        add("  %d fps", int((tick - oldest.tick) / seconds + 0.5));
        const double speed = (value - oldest.place) / seconds;   // positions a second
        if (progress.end > 0 && speed > 0)
            add("  %s left", minutesAndSeconds((progress.end - value) / speed).c_str());
    }
    // The show's last console text has no line break: the line goes below it.
    if (!progress.belowConsole && isatty(STDOUT_FILENO)) std::fputc('\n', stderr);
    progress.belowConsole = true;
    std::fprintf(stderr, "\r%s\x1b[K", line);
    std::fflush(stderr);
    progress.shown = true;
}

void clearProgressLine(Progress& progress) {
    if (!progress.shown) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    progress.shown = false;
}

}  // namespace

CaptureSink progressSink(SongPlace end) {
    const auto progress = std::make_shared<Progress>();
    CaptureSink sink;
    sink.wholeRun = true;
    sink.open = [progress, end](std::string&) {
        startProgress(*progress, end);
        return true;
    };
    sink.refresh = [progress](const ShownRefresh& shown, std::string&) {
        updateProgress(*progress, shown.tick, shown.place);
        return true;
    };
    sink.beforeConsole = [progress] { clearProgressLine(*progress); };
    sink.finish = [progress](bool, std::string&) {
        clearProgressLine(*progress);
        progress->on = false;
        return true;
    };
    return sink;
}
