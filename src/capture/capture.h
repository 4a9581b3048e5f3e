// src/capture/capture.h — the capture sinks: what an offline run of the show is written
// to. Each is a CaptureSink (platform.h) the offline backend hands every refresh of the
// stretch and its sound; a run takes any list of them. Above the machine and beside the
// show: the tools and the tests use it, nothing of the show does, and the web page's
// build has none of it.
//
// Order the list as the tools do: progress, digests, WAV, PNG frames, sheet, video. The
// sinks that cannot fail at the end come first; the sheet and the video keep their files
// only when the run, and every sink before them, ended well.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// PNG frames in `folder` (created when missing), "frame-TTTTTT.png" for each kept tick:
// every `every`th refresh by tick number, and only `ticks` when that is not empty. Each
// file is what writeIndexedPng writes, encoded on worker threads (one per core the
// process may use; the calling thread alone on one core).
CaptureSink pngFramesSink(const std::string& folder, int every = 1, std::vector<int32_t> ticks = {});

// The run's sound as a 16-bit stereo PCM WAV, its sizes written when it finishes.
CaptureSink wavSink(const std::string& path);

// The video a file's name asks for: ".mkv" lossless (FFV1 and FLAC, the screen shown 4:3),
// ".mp4" for sharing (H.264 and AAC, each pixel 5x6: 1600x1200); anything else none.
enum class VideoFormat { none, lossless, sharing };
VideoFormat videoFormatOf(const std::string& path);

// The video through the ffmpeg program, `framesPerSecond` 1..refreshesPerSecond: below
// that each frame is the refresh on screen at its instant. Written under a temporary name
// that becomes `path` only when the run and the encoder ended well.
CaptureSink videoSink(const std::string& path, int framesPerSecond = refreshesPerSecond);

// The digests of the run: each refresh's frameDigest, and those folded the same way
// into one digest per song position, the position being the one heard as the refresh
// began. `print`: at the end, on standard output, after everything the show printed:
//   digest frames N                              the refreshes counted
//   digest position P first T refreshes R HASH   one line per position, in order of T
// `refreshesPath` not empty: a line "T P HASH" per refresh is written there.
CaptureSink digestSink(bool print, const std::string& refreshesPath = {});

// One updating line on standard error while the run lasts, drawn only on a terminal: the
// place heard, the percentage of the way to `end`, refreshes a second and the time left.
// Gone before the show writes to the console and when the run ends.
CaptureSink progressSink(SongPlace end);

// A contact sheet: a frame every `interval` refreshes, each shown 4:3 (its rows 1.2 times
// as tall) above a label of its time and song place, on one RGB PNG grid of `columns`; a
// "Frames" text entry lists "tick time position:row" per cell.
struct SheetLabel {
    std::vector<uint8_t> coverage;   // width x height, 0 (background) to 255 (ink)
};
// Draws `text` into a label of width x height; throws std::runtime_error when it cannot.
using LabelWriter = std::function<SheetLabel(const std::string& text, int width, int height)>;
struct SheetSettings {
    std::string path;
    int interval = 1;
    int columns = 8;
    LabelWriter label;
};
CaptureSink sheetSink(SheetSettings settings);
