// The live window: the 320x200 screen through the colour table, scaled sharply (nearest
// to the largest whole multiple that fits, then linear to the letterboxed area, so pixels
// stay crisp at any window size), 4:3 by default with each pixel 1.2 times as tall as
// wide, or square when asked (HostSettings). Reads the keyboard and the window's close
// button; the host's own keys (pause, screenshot, fullscreen) are handled here and never
// reach the show.
//
// A GPU does the two scaling steps through a render target. Where the renderer is itself
// a software rasteriser (no GPU: virtual machines, remote desktops, Xvfb), those steps
// would cost a core; there the CPU draws the same picture in one pass straight into the
// window's own pixels (on X11 the shared-memory image the X server shows), with no
// renderer, no texture and no copy between them.
//
// A refresh that shows the frame and colours already on screen draws nothing: the window
// keeps its picture. Only what takes it away (an uncovered or resized window, fullscreen
// and back, the window shown again) makes the next refresh draw it anew.
//
// The CRT look darkens each output row by its scan-line level: on the CPU inside the same
// pass, on the GPU by a one-column texture of the levels multiplied over the picture.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_internal.h"

namespace machine {
namespace {

constexpr int tallAspectHeight = 240;     // 4:3: the shape of the screen the show was made for
constexpr int defaultScale = 3;
constexpr const char* screenshotPrefix = "mode13-";

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* frameTexture = nullptr;   // the screen as it is, drawn nearest
SDL_Texture* sharpTexture = nullptr;   // a whole multiple of it, drawn linear
int sharpScale = 0;
bool scaleOnCpu = false;               // GL is drawn in software: see above; no renderer
WindowScaler scaler;
// On the CPU: the window surface last drawn into (a new one, after a resize, is cleared
// to black first and sent whole), and a picture of our own for a surface whose pixels
// are not 32-bit words with a byte per channel.
SDL_Surface* knownSurface = nullptr;
int knownSurfaceWidth = 0;
int knownSurfaceHeight = 0;
std::vector<uint32_t> convertedPicture;
bool windowShown = false;
bool videoStarted = false;
int aspectHeight = tallAspectHeight;   // the displayed height of the screen's width
constexpr int exitBadSetting = 2;
int crtAsked = -1;                     // setWindowCrt's choice; -1: MODE13_CRT decides
bool crt = false;                      // the CRT look, fixed when the window opens
SDL_Texture* scanLineTexture = nullptr;   // on the GPU: each picture row's level, one column
int scanLineHeight = 0;
int windowedWidth = 0;                 // the window's size out of fullscreen
int windowedHeight = 0;

// The refresh on screen, as presented: what a pause shows and a screenshot writes.
uint8_t shownScreen[screenBytes] = {};
uint8_t shownColours[colourTableBytes] = {};
int32_t shownTick = 0;
bool redrawDue = true;   // the window lost its picture (or never had it): draw even the same frame

// PC keyboard scan codes (set 1) of the keys of the main block, by SDL scan code; 0: the
// key is not delivered.
struct ScanCodeTable {
    uint8_t code[SDL_NUM_SCANCODES] = {};
    constexpr ScanCodeTable() {
        constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        for (int i = 0; i < 26; ++i) code[SDL_SCANCODE_A + i] = letters[i];
        for (int i = 0; i < 10; ++i) code[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);   // 1..9, 0
        for (int i = 0; i < 10; ++i) code[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
        code[SDL_SCANCODE_ESCAPE] = escScanCode;
        code[SDL_SCANCODE_MINUS] = 0x0C;
        code[SDL_SCANCODE_EQUALS] = 0x0D;
        code[SDL_SCANCODE_BACKSPACE] = 0x0E;
        code[SDL_SCANCODE_TAB] = 0x0F;
        code[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
        code[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
        code[SDL_SCANCODE_RETURN] = 0x1C;
        code[SDL_SCANCODE_LCTRL] = 0x1D;
        code[SDL_SCANCODE_SEMICOLON] = 0x27;
        code[SDL_SCANCODE_APOSTROPHE] = 0x28;
        code[SDL_SCANCODE_GRAVE] = 0x29;
        code[SDL_SCANCODE_LSHIFT] = 0x2A;
        code[SDL_SCANCODE_BACKSLASH] = 0x2B;
        code[SDL_SCANCODE_COMMA] = 0x33;
        code[SDL_SCANCODE_PERIOD] = 0x34;
        code[SDL_SCANCODE_SLASH] = 0x35;
        code[SDL_SCANCODE_RSHIFT] = 0x36;
        code[SDL_SCANCODE_LALT] = 0x38;
        code[SDL_SCANCODE_SPACE] = 0x39;
        code[SDL_SCANCODE_CAPSLOCK] = 0x3A;
    }
};
constexpr ScanCodeTable scanCodes;

// The window's size in screens: the one asked for (0: three), at most the largest that
// fits the desktop; a size asked for that does not fit is said in one line.
int windowScale(int asked) {
    const int wanted = asked > 0 ? asked : defaultScale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return wanted;   // no desktop to measure
    const int largest = std::max(1, std::min(usable.w / screenWidth, usable.h / aspectHeight));
    if (wanted <= largest) return wanted;
    if (asked > 0)
        std::fprintf(stderr, "mode13: scale %d is larger than the %dx%d desktop; the window opens at scale %d\n",
                     asked, usable.w, usable.h, largest);
    return largest;
}

// The largest rectangle of the screen's shape that fits the output, centred.
SDL_Rect letterbox(int outputWidth, int outputHeight) {
    SDL_Rect area{0, 0, outputWidth, outputHeight};
    if (int64_t(outputWidth) * aspectHeight > int64_t(outputHeight) * screenWidth)
        area.w = int(int64_t(outputHeight) * screenWidth / aspectHeight);
    else
        area.h = int(int64_t(outputWidth) * aspectHeight / screenWidth);
    area.x = (outputWidth - area.w) / 2;
    area.y = (outputHeight - area.h) / 2;
    return area;
}

bool ensureSharpTexture(int scale) {
    if (sharpTexture && sharpScale == scale) return true;
    if (sharpTexture) SDL_DestroyTexture(sharpTexture);
    sharpTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     screenWidth * scale, screenHeight * scale);
    sharpScale = sharpTexture ? scale : 0;
    if (sharpTexture) SDL_SetTextureScaleMode(sharpTexture, SDL_ScaleModeLinear);
    return sharpTexture != nullptr;
}

void uploadFrame(const uint8_t* screen, const uint8_t* colourTable) {
    uint32_t colours[256];
    windowColours(colourTable, colours);
    for (uint32_t& c : colours) c |= 0xFF000000u;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frameTexture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < screenHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* source = screen + y * screenWidth;
        for (int x = 0; x < screenWidth; ++x) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(frameTexture);
}

// setWindowCrt's choice, else MODE13_CRT (unset or empty: off). A value that is neither
// on nor off ends the program before anything is shown.
bool crtSetting() {
    if (crtAsked >= 0) return crtAsked == 1;
    const char* text = std::getenv("MODE13_CRT");
    bool on = false;
    if (!text || !*text || parseSwitch(text, on)) return on;
    std::fprintf(stderr, "mode13: MODE13_CRT must be 1, 0, true, false, yes, no, on or off, not \"%s\"\n", text);
    platformExit(exitBadSetting);
}

// The scan-line levels of a picture `height` rows tall as a one-pixel-wide texture that
// multiplies what it is drawn over; made again when the height changes.
bool ensureScanLineTexture(int height) {
    if (scanLineTexture && scanLineHeight == height) return true;
    if (scanLineTexture) SDL_DestroyTexture(scanLineTexture);
    scanLineTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, height);
    scanLineHeight = scanLineTexture ? height : 0;
    if (!scanLineTexture) return false;
    std::vector<uint32_t> pixels;
    for (uint16_t level : scanLineLevels(height)) {
        const uint32_t grey = (uint32_t(level) * 255 + 128) / 256;   // 256ths to a texel's 255ths
        pixels.push_back(0xFF000000u | grey * 0x010101u);
    }
    SDL_UpdateTexture(scanLineTexture, nullptr, pixels.data(), int(sizeof(uint32_t)));
    SDL_SetTextureBlendMode(scanLineTexture, SDL_BLENDMODE_MOD);
    SDL_SetTextureScaleMode(scanLineTexture, SDL_ScaleModeNearest);
    return true;
}

// The CRT look over a picture the GPU has drawn into `area`.
void drawScanLinesOnGpu(const SDL_Rect& area) {
    if (crt && ensureScanLineTexture(area.h)) SDL_RenderCopy(renderer, scanLineTexture, nullptr, &area);
}

// Scaled by the GPU: nearest into the whole multiple, then linear to the letterbox.
void presentScaledOnGpu(const uint8_t* screen, const uint8_t* colourTable) {
    uploadFrame(screen, colourTable);
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const SDL_Rect area = letterbox(outputWidth, outputHeight);
    const int scale = std::max(1, std::min(area.w / screenWidth, area.h / screenHeight));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (ensureSharpTexture(scale) && SDL_SetRenderTarget(renderer, sharpTexture) == 0) {
        SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, sharpTexture, nullptr, &area);
    } else {
        SDL_RenderClear(renderer);   // no render targets: nearest all the way
        SDL_RenderCopy(renderer, frameTexture, nullptr, &area);
    }
    drawScanLinesOnGpu(area);
    SDL_RenderPresent(renderer);
}

// The colour table in the surface's own layout when its pixels are 32-bit words with red,
// green and blue each a whole byte of the low three (in any order) and no alpha (the
// scaler leaves the top byte 0, which alpha would read as clear); false for any other
// layout (16-bit pixels, say).
bool surfaceColours(const SDL_PixelFormat& format, const uint8_t* colourTable, uint32_t* colours) {
    auto byteLane = [](uint32_t mask) { return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u; };
    if (format.BytesPerPixel != 4 || format.Amask != 0 || !byteLane(format.Rmask) || !byteLane(format.Gmask) ||
        !byteLane(format.Bmask) || (format.Rmask | format.Gmask | format.Bmask) != 0xFFFFFFu)
        return false;
    windowColours(colourTable, colours, format.Rshift, format.Gshift, format.Bshift);
    return true;
}

// Scaled by the CPU in one pass into the letterbox of the window's surface, and only that
// part sent to the display; the whole window, its bars cleared to black, when the surface
// is new or the window lost its picture.
void presentScaledOnCpu(const uint8_t* screen, const uint8_t* colourTable) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);   // made anew after a resize
    if (!surface) return;
    const SDL_Rect area = letterbox(surface->w, surface->h);
    if (area.w <= 0 || area.h <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const bool wholeWindow = redrawDue || surface != knownSurface || surface->w != knownSurfaceWidth ||
                             surface->h != knownSurfaceHeight;
    if (wholeWindow) std::memset(surface->pixels, 0, size_t(surface->pitch) * size_t(surface->h));
    resizeWindowScaler(scaler, area.w, area.h, crt);
    uint32_t colours[colourTableEntries];
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) + size_t(area.y) * size_t(surface->pitch) +
                      size_t(area.x) * surface->format->BytesPerPixel;
    if (surfaceColours(*surface->format, colourTable, colours)) {
        drawScaledScreen(scaler, screen, colours, reinterpret_cast<uint32_t*>(corner),
                         surface->pitch / int(sizeof(uint32_t)));
    } else {
        windowColours(colourTable, colours);
        convertedPicture.resize(size_t(area.w) * size_t(area.h));
        drawScaledScreen(scaler, screen, colours, convertedPicture.data(), area.w);
        SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, convertedPicture.data(),
                          area.w * int(sizeof(uint32_t)), surface->format->format, corner, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (wholeWindow) {
        if (SDL_UpdateWindowSurface(window) != 0) return;
    } else if (SDL_UpdateWindowSurfaceRects(window, &area, 1) != 0) {
        return;
    }
    knownSurface = surface;
    knownSurfaceWidth = surface->w;
    knownSurfaceHeight = surface->h;
    redrawDue = false;
}

// Mesa's llvmpipe and softpipe and the like draw GL on the CPU.
bool rasterisesInSoftware(SDL_Renderer* candidate) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(candidate, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current: glGetString(GL_RENDERER) names the rasteriser.
    constexpr unsigned glRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(glRenderer) : nullptr;
    if (!text) return false;
    const std::string name = reinterpret_cast<const char*>(text);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

// The GPU's renderer where there is a GPU; else the window's own surface, with no
// renderer (scaleOnCpu); false when neither can be had.
bool chooseDrawing() {
    SDL_Renderer* gpu = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (gpu && !rasterisesInSoftware(gpu)) {
        renderer = gpu;
        return true;
    }
    if (gpu) SDL_DestroyRenderer(gpu);
    // The window surface is then the display's own (X11's shared memory image), not one
    // more texture of a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window)) {
        scaleOnCpu = true;
        return true;
    }
    // A display without a surface of its own to draw into: the GL renderer after all.
    renderer = SDL_CreateRenderer(window, -1, 0);
    return renderer != nullptr;
}

// Entering fullscreen the window is also given the whole display, so that it fills the
// screen even where no window manager grants the fullscreen state; leaving it, the window
// takes its size in screens again.
void toggleFullscreen() {
    redrawDue = true;
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, windowedWidth, windowedHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) == 0) {
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void presentShown() {
    if (scaleOnCpu) {
        presentScaledOnCpu(shownScreen, shownColours);
        return;
    }
    presentScaledOnGpu(shownScreen, shownColours);
    redrawDue = false;
}

// Window events after which the window may no longer show its picture.
bool takesThePictureAway(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) return true;
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

// A screenshot being written: its own copy of the frame, so that the show thread goes on
// at once (encoding and writing could cost it a refresh).
struct Screenshot {
    std::string path;
    std::vector<uint8_t> screen;
    std::vector<uint8_t> colours;
};
std::thread screenshotWriter;

void writeScreenshotFile(const Screenshot& shot) {
    if (writeIndexedPng(shot.path, shot.screen.data(), shot.colours.data()))
        std::fprintf(stderr, "mode13: screenshot %s\n", shot.path.c_str());
    else
        std::fprintf(stderr, "mode13: cannot write the screenshot %s\n", shot.path.c_str());
}

void finishScreenshot() {
    if (screenshotWriter.joinable()) screenshotWriter.join();
}

// The refresh on screen as a 320x200 indexed PNG named for its tick, the same bytes the
// PNG capture writes for that tick; one line says where it went, or that it could not.
void writeScreenshot() {
    const std::string& folder = platformHostSettings().screenshotFolder;
    const std::string name = screenshotPrefix + std::to_string(shownTick) + ".png";
    Screenshot shot{folder.empty() ? name : folder + "/" + name,
                    std::vector<uint8_t>(shownScreen, shownScreen + screenBytes),
                    std::vector<uint8_t>(shownColours, shownColours + colourTableBytes)};
    finishScreenshot();   // one at a time, in the order taken
    screenshotWriter = std::thread(writeScreenshotFile, std::move(shot));
}

// Esc (or the close button) while paused resumes, so that the show sees it.
void deliverEsc() {
    if (livePaused()) toggleLivePause();
    deliverKey(escScanCode);
}

// The host's keys; false for a key that is the show's.
bool handleHostKey(const SDL_Keysym& keysym) {
    const SDL_Scancode key = keysym.scancode;
    const bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
    if (key == SDL_SCANCODE_F11 || (enter && (keysym.mod & KMOD_ALT))) toggleFullscreen();
    else if (key == SDL_SCANCODE_P || key == SDL_SCANCODE_PAUSE) toggleLivePause();
    else if (key == SDL_SCANCODE_F12 || key == SDL_SCANCODE_PRINTSCREEN) writeScreenshot();
    else return false;
    return true;
}

// Without X or Wayland, SDL falls back to drivers that show nothing; the show would then
// play unseen. They count as a display only when asked for by name (as the tests do).
bool invisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !(asked && name == asked);
}

}  // namespace

bool openWindow(std::string& why) {
    if (window) return true;
    crt = crtSetting();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");   // Ctrl+C stays the terminal's
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    videoStarted = true;
    if (invisibleDriver()) {
        why = std::string("no X or Wayland display; SDL would draw to its ") + SDL_GetCurrentVideoDriver() +
              " driver, which shows nothing";
        closeWindow();
        return false;
    }
    const HostSettings& host = platformHostSettings();
    aspectHeight = host.squareAspect ? screenHeight : tallAspectHeight;
    const int scale = windowScale(host.scale);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int width = screenWidth * scale;
    int height = aspectHeight * scale;
    windowedWidth = width;
    windowedHeight = height;
    SDL_DisplayMode desktop{};
    if (host.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made at the desktop's size too, so it fills the screen even where no window
        // manager grants the fullscreen state.
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            width = desktop.w;
            height = desktop.h;
        }
    }
    window = SDL_CreateWindow("mode13", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
    const bool drawing = window && chooseDrawing();
    if (drawing && !scaleOnCpu)
        frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
    if (!drawing || (!scaleOnCpu && !frameTexture)) {
        why = SDL_GetError();
        closeWindow();
        return false;
    }
    if (frameTexture) SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window, screenWidth, aspectHeight);
    return true;
}

void closeWindow() {
    if (scanLineTexture) SDL_DestroyTexture(scanLineTexture);
    scanLineTexture = nullptr;
    scanLineHeight = 0;
    finishScreenshot();
    if (sharpTexture) SDL_DestroyTexture(sharpTexture);
    if (frameTexture) SDL_DestroyTexture(frameTexture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    sharpTexture = frameTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
    sharpScale = 0;
    knownSurface = nullptr;
    knownSurfaceWidth = knownSurfaceHeight = 0;
    scaleOnCpu = false;
    redrawDue = true;
    windowShown = false;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
}

void presentWindow(bool graphics, const uint8_t* screen, const uint8_t* colourTable, int32_t tick) {
    if (!window) return;
    if (graphics != windowShown) {
        if (graphics) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
        } else {
            SDL_HideWindow(window);
        }
        windowShown = graphics;
        redrawDue = true;
    }
    if (!windowShown) return;
    shownTick = tick;   // the same picture is this refresh's now
    const bool same = std::memcmp(shownScreen, screen, screenBytes) == 0 &&
                      std::memcmp(shownColours, colourTable, colourTableBytes) == 0;
    if (same && !redrawDue) return;
    std::memcpy(shownScreen, screen, screenBytes);
    std::memcpy(shownColours, colourTable, colourTableBytes);
    presentShown();
}

void presentShownAgain() {
    if (window && windowShown && redrawDue) presentShown();
}

void pumpWindowEvents() {
    if (!window) return;
    bool closing = false;   // the close button and the quit it implies are one Esc
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (takesThePictureAway(event)) redrawDue = true;
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            if (!closing) deliverEsc();
            closing = true;
        } else if (event.type == SDL_KEYDOWN && !event.key.repeat) {
            if (handleHostKey(event.key.keysym)) continue;
            const SDL_Scancode key = event.key.keysym.scancode;
            if (key == SDL_SCANCODE_ESCAPE) deliverEsc();
            else if (key >= 0 && key < SDL_NUM_SCANCODES && scanCodes.code[key] != 0)
                deliverKey(scanCodes.code[key]);
        }
    }
}

}  // namespace machine

void setWindowCrt(bool on) { machine::crtAsked = on ? 1 : 0; }
