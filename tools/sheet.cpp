// mode13-tool sheet: the show at a glance. One offline run of the show, a frame taken at
// a fixed interval, each shown 4:3 as on the screen it was made for and labelled with its
// time and song place, all on one PNG grid.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "offline_run.h"
#include "standin/standin_parts.h"
#include "verbs.h"

namespace {

constexpr int usageStatus = 2;
constexpr const char* sheetUsage =
    "usage: mode13-tool sheet OUT.png [--every SECONDS] [--columns N] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                         [-- SHOW-ARGUMENTS]\n";

constexpr double defaultEverySeconds = 2;
constexpr int defaultColumns = 8;
constexpr int maxColumns = 64;

// A cell: the frame 320x240 (each of the 200 rows shown 1.2 times as tall as a column is
// wide, as on a 4:3 screen), its label below, a gap around.
constexpr int frameWidth = 320;
constexpr int frameHeight = 200;
constexpr int cellWidth = frameWidth;
constexpr int cellFrameHeight = frameHeight * 6 / 5;
constexpr int labelHeight = 20;
constexpr int gap = 4;
constexpr int labelMaxPixels = 14;
constexpr uint8_t background = 24;
constexpr uint8_t ink = 235;
constexpr int channels = 3;
constexpr int colourTableBytes = 256 * 3;
constexpr const char* labelFont = "DejaVuSansMono.ttf";
constexpr const char* framesKey = "Frames";   // the PNG text entry listing every cell

// A frame kept as shown (indexed, with its colour table), a quarter of its size in RGB.
struct Cell {
    std::string label;
    std::vector<uint8_t> screen;
    std::vector<uint8_t> colourTable;
};

struct Sheet {
    std::string path;
    int interval = 1;       // refreshes between two frames
    int columns = defaultColumns;
    int32_t nextTick = -1;  // the next refresh to take; -1 before the first
    std::vector<Cell> cells;
    std::string listing;    // "tick time position:row" per cell
};
Sheet sheet;

int usageError(const std::string& why) {
    std::fprintf(stderr, "mode13-tool sheet: %s\n%s", why.c_str(), sheetUsage);
    return usageStatus;
}

bool parseSeconds(const std::string& text, double& seconds) {
    if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(seconds) && seconds > 0 && seconds <= 3600;
}

// "m:ss.hh": the show's time at the refresh, from the start of its clock.
std::string showTime(int32_t tick) {
    const int64_t hundredths = int64_t(tick) * 100 / refreshesPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%02d", int(hundredths / 6000), int(hundredths / 100 % 60),
                  int(hundredths % 100));
    return text;
}

std::string placeText(SongPlace place) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(place.position), unsigned(place.row));
    return text;
}

void takeFrame(const ShownRefresh& shown) {
    if (sheet.nextTick >= 0 && shown.tick < sheet.nextTick) return;
    sheet.nextTick = shown.tick + sheet.interval;
    Cell cell;
    cell.label = showTime(shown.tick) + "   pos " + placeText(shown.place);
    cell.screen.assign(shown.screen, shown.screen + screenBytes);
    cell.colourTable.assign(shown.colourTable, shown.colourTable + colourTableBytes);
    sheet.listing += std::to_string(shown.tick) + " " + showTime(shown.tick) + " " + placeText(shown.place) + "\n";
    sheet.cells.push_back(std::move(cell));
}

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint8_t* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * channels]; }
};

Canvas composeSheet() {
    const int count = int(sheet.cells.size());
    const int columns = std::min(sheet.columns, count);
    const int rows = (count + columns - 1) / columns;
    Canvas canvas;
    canvas.width = columns * cellWidth + (columns + 1) * gap;
    canvas.height = rows * (cellFrameHeight + labelHeight) + (rows + 1) * gap;
    canvas.rgb.assign(size_t(canvas.width) * size_t(canvas.height) * channels, background);
    standin::TextStyle style;
    style.font = labelFont;
    style.margin = 2;
    style.maxPixels = labelMaxPixels;
    for (int i = 0; i < count; ++i) {
        const Cell& cell = sheet.cells[size_t(i)];
        const int left = gap + (i % columns) * (cellWidth + gap);
        const int top = gap + (i / columns) * (cellFrameHeight + labelHeight + gap);
        // Each of the 200 rows is shown 1.2 times as tall: cell row y is frame row y * 5 / 6.
        for (int y = 0; y < cellFrameHeight; ++y) {
            const uint8_t* row = &cell.screen[size_t(y * frameHeight / cellFrameHeight) * frameWidth];
            for (int x = 0; x < cellWidth; ++x)
                for (int c = 0; c < channels; ++c) {
                    const uint8_t level = cell.colourTable[size_t(3 * row[x] + c)] & 63;
                    canvas.at(left + x, top + y)[c] = uint8_t(level << 2 | level >> 4);
                }
        }
        const standin::Image text = standin::renderText(cell.label, cellWidth, labelHeight, style);
        for (int y = 0; y < labelHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                const int coverage = text.get(x, y);
                uint8_t* pixel = canvas.at(left + x, top + cellFrameHeight + y);
                for (int c = 0; c < channels; ++c)
                    pixel[c] = uint8_t((background * (255 - coverage) + ink * coverage + 127) / 255);
            }
    }
    return canvas;
}

bool writeRgbPng(const std::string& path, Canvas& canvas, const std::string& listing) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>(framesKey);
    text.text = const_cast<char*>(listing.c_str());
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height; ++y) png_write_row(png, canvas.at(0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool finishSheet(std::string& why) {
    why = sheet.path;
    if (sheet.cells.empty()) {
        why += ": no refresh of the show was in the stretch";
        return false;
    }
    Canvas canvas;
    try {
        canvas = composeSheet();
    } catch (const std::runtime_error& error) {
        why += std::string(": ") + error.what();
        return false;
    }
    const std::string partial = sheet.path + ".partial";
    if (!writeRgbPng(partial, canvas, sheet.listing) || std::rename(partial.c_str(), sheet.path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

int sheetVerb(int argc, char** argv) {
    CaptureSettings settings;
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
    settings.onRefresh = takeFrame;
    settings.finish = finishSheet;
    playShowOffline(settings, showArguments);
}
