// The file sinks of the offline backend, as the web page has them: none. The page uses
// virtual time only to draw one refresh (web.cpp), through a sink of its own; a PNG
// folder, a WAV or a video cannot be written there, and asking for one says so.
#include "platform/platform_internal.h"

namespace machine {
namespace {

constexpr const char* noFiles = "no files can be written from the web page";

}  // namespace

bool writeIndexedPng(const std::string&, const uint8_t*, const uint8_t*) { return false; }

void startPngFrames() {}

bool queuePngFrame(const std::string& path, const uint8_t*, const uint8_t*, std::string& failedPath) {
    failedPath = path + ": " + noFiles;
    return false;
}

bool finishPngFrames(std::string&) { return true; }

bool openWav(const std::string&) { return false; }
void appendWav(const int16_t*, int) {}
void closeWav() {}

bool openVideo(const std::string&, int, std::string& why) {
    why = noFiles;
    return false;
}
// No video is ever open: every frame and sample goes nowhere, as native without a video.
bool appendVideoFrame(const uint8_t*, const uint8_t*, std::string&) { return true; }
bool appendVideoSamples(const int16_t*, int, std::string&) { return true; }
bool closeVideo(std::string&) { return true; }
void abandonVideo() {}

}  // namespace machine
