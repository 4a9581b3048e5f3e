// The contact sheet sink: the show at a glance. A frame taken at a fixed interval, each
// shown 4:3 as on the screen it was made for and labelled with its time and song place,
// all on one PNG grid. The frames are kept indexed until the sheet is laid out; the labels
// are drawn by the writer the caller hands in (the tools use their own font renderer).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace {

// A cell: the frame 320x240 (each of the 200 rows shown 1.2 times as tall as a column is
// wide, as on a 4:3 screen), its label below, a gap around.
constexpr int cellWidth = screenWidth;
constexpr int cellFrameHeight = screenHeight * 6 / 5;
constexpr int labelHeight = 20;
constexpr int gap = 4;
constexpr uint8_t background = 24;
constexpr uint8_t ink = 235;
constexpr int channels = 3;
constexpr const char* framesKey = "Frames";   // the PNG text entry listing every cell

// A frame kept as shown (indexed, with its colour table), a quarter of its size in RGB.
struct Cell {
    std::string label;
    std::vector<uint8_t> screen;
    std::vector<uint8_t> colourTable;
};

struct Sheet {
    SheetSettings settings;
    int32_t nextTick = -1;  // the next refresh to take; -1 before the first
    std::vector<Cell> cells;
    std::string listing;    // "tick time position:row" per cell
};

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

void takeFrame(Sheet& sheet, const ShownRefresh& shown) {
    if (sheet.nextTick >= 0 && shown.tick < sheet.nextTick) return;
    sheet.nextTick = shown.tick + sheet.settings.interval;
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

Canvas composeSheet(const Sheet& sheet) {
    const int count = int(sheet.cells.size());
    const int columns = std::min(sheet.settings.columns, count);
    const int rows = (count + columns - 1) / columns;
    Canvas canvas;
    canvas.width = columns * cellWidth + (columns + 1) * gap;
    canvas.height = rows * (cellFrameHeight + labelHeight) + (rows + 1) * gap;
    canvas.rgb.assign(size_t(canvas.width) * size_t(canvas.height) * channels, background);
    for (int i = 0; i < count; ++i) {
        const Cell& cell = sheet.cells[size_t(i)];
        const int left = gap + (i % columns) * (cellWidth + gap);
        const int top = gap + (i / columns) * (cellFrameHeight + labelHeight + gap);
        // Each of the 200 rows is shown 1.2 times as tall: cell row y is frame row y * 5 / 6.
        for (int y = 0; y < cellFrameHeight; ++y) {
            const uint8_t* row = &cell.screen[size_t(y * screenHeight / cellFrameHeight) * screenWidth];
            for (int x = 0; x < cellWidth; ++x)
                for (int c = 0; c < channels; ++c)
                    canvas.at(left + x, top + y)[c] = widenLevel(cell.colourTable[size_t(3 * row[x] + c)] & 63);
        }
        const SheetLabel text = sheet.settings.label(cell.label, cellWidth, labelHeight);
        if (text.coverage.size() != size_t(cellWidth) * labelHeight) throw std::runtime_error("a label of the wrong size");
        for (int y = 0; y < labelHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                const int coverage = text.coverage[size_t(y) * cellWidth + size_t(x)];
                uint8_t* pixel = canvas.at(left + x, top + cellFrameHeight + y);
                for (int c = 0; c < channels; ++c)
                    pixel[c] = uint8_t((background * (255 - coverage) + ink * coverage + 127) / 255);
            }
    }
    return canvas;
}

bool finishSheet(const Sheet& sheet, std::string& why) {
    const std::string& path = sheet.settings.path;
    if (sheet.cells.empty()) {
        why = path + ": no refresh of the show was in the stretch";
        return false;
    }
    Canvas canvas;
    try {
        canvas = composeSheet(sheet);
    } catch (const std::runtime_error& error) {
        why = path + ": " + error.what();
        return false;
    }
    const PngPicture picture{.width = canvas.width, .height = canvas.height, .pixels = canvas.rgb.data(),
                             .textKey = framesKey, .text = &sheet.listing};
    std::vector<uint8_t> bytes;
    if (!encodePng(picture, bytes)) {
        why = path + ": the PNG encoder failed";
        return false;
    }
    return writeWholeFile(path, bytes.data(), bytes.size(), why);
}

}  // namespace

CaptureSink sheetSink(SheetSettings settings) {
    const auto sheet = std::make_shared<Sheet>();
    sheet->settings = std::move(settings);
    sheet->settings.interval = std::max(1, sheet->settings.interval);
    CaptureSink sink;
    // A path the sheet may not replace is named before the run, not after it.
    sink.open = [sheet](std::string& why) {
        why = outputTargetProblem(sheet->settings.path);
        return why.empty();
    };
    sink.refresh = [sheet](const ShownRefresh& shown, std::string&) {
        takeFrame(*sheet, shown);
        return true;
    };
    // A run that failed leaves no sheet.
    sink.finish = [sheet](bool ranWell, std::string& why) { return !ranWell || finishSheet(*sheet, why); };
    return sink;
}
