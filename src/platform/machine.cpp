// The machine itself: the screen and the colour table (and the digest of a frame), the
// keyboard handler, the video mode, and the one way out. How time passes (the refresh) and what a refresh does with
// the screen belong to the backend in force: live.cpp or offline.cpp.
#include <SDL.h>

#include <cstdlib>

#include "platform/platform_internal.h"

uint8_t displayMemory[screenBytes] = {};

namespace {

uint8_t colourTable[colourTableBytes] = {};
KeyboardHandler keyboardHandler = nullptr;
int videoMode = textMode;
#ifdef __EMSCRIPTEN__
const machine::Backend* backend = &machine::webBackend;
#else
const machine::Backend* backend = &machine::liveBackend;
#endif
int exitingWith = 0;

}  // namespace

namespace machine {

void deliverKey(uint8_t scanCode) {
    if (keyboardHandler) keyboardHandler(scanCode);
}

bool inGraphicsMode() { return videoMode == graphicsMode; }

int exitStatus() { return exitingWith; }

void useBackend(const Backend& chosen) { backend = &chosen; }

const Backend& currentBackend() { return *backend; }

}  // namespace machine

void setVideoMode(int mode) {
    videoMode = mode == graphicsMode ? graphicsMode : textMode;
    if (videoMode == graphicsMode) backend->enterGraphicsMode();
    else backend->beforeConsole();   // the console is the show's again
}

void setDacEntry(int index, int red, int green, int blue) {
    uint8_t* entry = colourTable + 3 * (index & 0xFF);
    entry[0] = uint8_t(red & 0x3F);
    entry[1] = uint8_t(green & 0x3F);
    entry[2] = uint8_t(blue & 0x3F);
}

const uint8_t* platformColourTable() { return colourTable; }

uint64_t frameDigest(const uint8_t* screen, const uint8_t* table) {
    uint64_t hash = digestBasis;
    auto fold = [&hash](const uint8_t* bytes, size_t count) {
        for (size_t at = 0; at < count; at += 8) {
            uint64_t word = 0;
            for (size_t i = 0; i < 8 && at + i < count; ++i) word |= uint64_t(bytes[at + i]) << (8 * i);
            hash = foldDigest(hash, word);
        }
    };
    fold(screen, screenBytes);
    fold(table, colourTableBytes);
    return hash;
}

void waitRetrace() { backend->refresh(); }

void platformGoLiveAt(SongPlace place) {
#ifdef __EMSCRIPTEN__
    (void)place;
    fatalExit("mode13: the page has no start anywhere of its own\n");
#else
    machine::goLiveAt(place);
#endif
}

void platformPollInput() { backend->pollInput(); }

KeyboardHandler platformSetKeyboardHandler(KeyboardHandler handler) {
    const KeyboardHandler previous = keyboardHandler;
    keyboardHandler = handler;
    return previous;
}

void platformExit(int status) {
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        exitingWith = status;
        machine::closeSound();
        backend->close();
#ifndef __EMSCRIPTEN__
        SDL_Quit();
#endif
        machine::restoreConsole();
#ifdef __EMSCRIPTEN__
        machine::webShowEnded(status);
#endif
    }
    std::exit(status);
}

void fatalExit(const std::string& message) {
    backend->beforeConsole();
    consoleWrite(message);
    platformExit(255);
}
