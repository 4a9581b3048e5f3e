// The live clock: the audio device plays the mixer's output, and a clock thread counts
// refreshes (630 frames each) on the frames the device has played, fires each row's syncs
// when the device has played that far, and wakes the show at each refresh. Without a
// device the clock thread mixes silently on the steady clock instead, so the tune still
// advances and the show keeps time.
//
// The audio thread and the clock thread share whole words through atomics (a sequence
// lock for the played-position anchor, a single-producer ring for row starts); the show
// thread only reads the refresh count and waits on it.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/platform_internal.h"

namespace machine {
namespace {

constexpr int deviceBufferFrames = 1024;
constexpr int silentMixFrames = 1024;
constexpr int64_t nanosPerSecond = 1'000'000'000;
constexpr int64_t heldPollNanos = 10'000'000;      // while paused: how soon a resume is seen
constexpr uint32_t ringSize = 1024;                 // row starts mixed but not yet heard

SDL_AudioDeviceID device = 0;
bool sdlAudioStarted = false;
std::thread* clockThread = nullptr;   // never destroyed by exit(): joined first
std::atomic<bool> clockRunning{false};
std::atomic<uint32_t> refreshes{0};

// Where the device was at the latest audio callback: the frames delivered before it and
// the steady time it ran at. Written by the audio thread, read by the clock thread.
std::atomic<uint32_t> anchorVersion{0};
std::atomic<int64_t> anchorFrame{0};
std::atomic<int64_t> anchorNanos{0};
int64_t deliveredFrames = 0;            // audio thread only
int latencyFrames = deviceBufferFrames; // one buffer waits in the device while one is mixed

RowStart rowRing[ringSize];
std::atomic<uint32_t> ringHead{0};
std::atomic<uint32_t> ringTail{0};
std::atomic<uint32_t> generationHeard{0};

// The refresh count at which the show's tick 0 ended: refreshes are counted from the
// clock's start, ticks from the first timer callback (or, going live part way, from the
// refreshes played before on virtual time).
std::atomic<int64_t> tickOrigin{0};
std::atomic<bool> tickOriginKnown{false};

// While paused the clock holds: the steady time spent paused is taken out of it, so the
// played position, the refreshes and the rows carry on from where they stopped.
std::atomic<bool> clockHeld{false};
std::atomic<int64_t> heldNanos{0};
int64_t heldSince = 0;   // show thread only

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The steady clock less the time spent paused.
int64_t clockNanos() { return steadyNanos() - heldNanos.load(std::memory_order_acquire); }

void audioCallback(void*, Uint8* stream, int bytes) {
    const int frames = bytes / int(soundChannels * sizeof(int16_t));
    const int64_t now = clockNanos();
    mixLive(reinterpret_cast<int16_t*>(stream), frames, deliveredFrames);
    const uint32_t version = anchorVersion.load(std::memory_order_relaxed);
    anchorVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    anchorFrame.store(deliveredFrames, std::memory_order_relaxed);
    anchorNanos.store(now, std::memory_order_relaxed);
    anchorVersion.store(version + 2, std::memory_order_release);
    deliveredFrames += frames;
}

// The frame the device is playing now: the anchor, less the buffer still waiting in the
// device, plus the time since. Between callbacks it runs on at the nominal rate, so the
// clock never stalls even if the device does.
int64_t devicePlayed(int64_t now) {
    for (;;) {
        const uint32_t before = anchorVersion.load(std::memory_order_acquire);
        if (before == 0) return 0;   // no callback yet
        if (before & 1) continue;
        const int64_t frame = anchorFrame.load(std::memory_order_relaxed);
        const int64_t at = anchorNanos.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (anchorVersion.load(std::memory_order_relaxed) != before) continue;
        return frame - latencyFrames + (now - at) * sampleRate / nanosPerSecond;
    }
}

// Every refresh the device has played to its end by `played`, in order: first the rows
// that start in it are heard, then its timer callback runs, as offline. A row is heard at
// the end of its refresh, not at its own frame: the show, woken by a refresh, then reads
// the tune's place and flags as they stood when that refresh ended, wherever its pass is
// in the next one.
void fireDue(int64_t played, int64_t& nextBoundary) {
    for (;;) {
        const uint32_t tail = ringTail.load(std::memory_order_relaxed);
        if (tail != ringHead.load(std::memory_order_acquire)) {
            const RowStart& row = rowRing[tail % ringSize];
            const bool stale = row.generation != generationHeard.load(std::memory_order_acquire);
            if (stale || (row.frame < nextBoundary && nextBoundary <= played)) {
                if (!stale) rowHeard(row);
                ringTail.store(tail + 1, std::memory_order_release);
                continue;
            }
        }
        if (nextBoundary > played) return;
        if (const TimerCallback callback = timerCallback()) {
            if (!tickOriginKnown.load(std::memory_order_acquire)) {
                tickOrigin.store(refreshes.load(std::memory_order_relaxed), std::memory_order_relaxed);
                tickOriginKnown.store(true, std::memory_order_release);
            }
            callback();
        }
        nextBoundary += samplesPerRefresh;
        refreshes.fetch_add(1, std::memory_order_release);
        refreshes.notify_all();
    }
}

// The clock sleeps until the next refresh ends, not a moment longer (waking every
// millisecond cost the process more than all the clock's mixing and firing). Without a
// device it mixes the tune unheard, a refresh at a time once the refresh has ended, just
// before its rows are heard: a tune asked for during a refresh starts with that refresh,
// as offline. With a device, rows are queued by its callback ahead of being played; the
// sleep is no longer than its buffer, so the estimate of the played frame stays fresh.
void runClock(bool withDevice) {
    const int64_t origin = clockNanos();
    int64_t played = 0;
    int64_t silentMixed = 0;
    int64_t nextBoundary = samplesPerRefresh;
    std::vector<int16_t> scratch(size_t(silentMixFrames) * soundChannels);
    auto mixSilentlyTo = [&](int64_t frame) {
        while (silentMixed < frame) {
            const int frames = int(std::min<int64_t>(silentMixFrames, frame - silentMixed));
            mixLive(scratch.data(), frames, silentMixed);
            silentMixed += frames;
        }
    };
    const int64_t longestSleep = withDevice ? int64_t(latencyFrames) * nanosPerSecond / sampleRate
                                            : std::numeric_limits<int64_t>::max();
    while (clockRunning.load(std::memory_order_acquire)) {
        if (clockHeld.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(heldPollNanos));
            continue;
        }
        const int64_t now = clockNanos();
        const int64_t estimate =
            withDevice ? devicePlayed(now) : (now - origin) * sampleRate / nanosPerSecond;
        played = std::max(played, estimate);
        if (!withDevice && played >= nextBoundary)
            mixSilentlyTo(nextBoundary + (played - nextBoundary) / samplesPerRefresh * samplesPerRefresh);
        fireDue(played, nextBoundary);
        const int64_t frames = std::max<int64_t>(nextBoundary - played, 0);
        const int64_t untilDue = (frames * nanosPerSecond + sampleRate - 1) / sampleRate;   // rounded up
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(untilDue, longestSleep)));
    }
}

// With no sound card, libasound prints its own "ALSA lib ..." lines on standard error
// while SDL tries its driver, before SDL reports the failure that the show then names in
// its one line. Its error handler is made a silent one in the very library SDL uses (the
// same shared object, opened here first and kept loaded); a working device prints
// nothing there either way.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaErrors() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;   // no ALSA on this system: nothing to silence
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(silentAlsaError);
}

bool startSdlAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");   // Ctrl+C stays the terminal's
    silenceAlsaErrors();
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sdlAudioStarted = true;
    return true;
}

}  // namespace

std::vector<std::string> listAudioDevices() {
    std::vector<std::string> names;
    if (!startSdlAudio()) return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

void startLiveAudio(const std::string& deviceName, bool silent) {
    if (clockThread) return;
    bool withDevice = false;
    if (!silent) {
        if (startSdlAudio()) {
            SDL_AudioSpec want{};
            want.freq = sampleRate;
            want.format = AUDIO_S16SYS;
            want.channels = soundChannels;
            want.samples = deviceBufferFrames;
            want.callback = audioCallback;
            SDL_AudioSpec have{};
            device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0,
                                         &want, &have, 0);
            if (device != 0) {
                latencyFrames = have.samples;
                withDevice = true;
            }
        }
        if (!withDevice) {
            std::fprintf(stderr, "mode13: no audio device (%s); playing silently\n", SDL_GetError());
            // SDL's audio would go on looking for devices (a thread of its own) for nothing.
            if (sdlAudioStarted) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                sdlAudioStarted = false;
            }
        }
    }
    deliveredFrames = 0;
    anchorVersion.store(0);
    ringTail.store(ringHead.load());
    clockRunning.store(true, std::memory_order_release);
    clockThread = new std::thread(runClock, withDevice);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void stopLiveAudio() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);   // waits for a running callback
        device = 0;
    }
    if (clockThread) {
        clockRunning.store(false, std::memory_order_release);
        if (clockThread->get_id() == std::this_thread::get_id()) clockThread->detach();
        else clockThread->join();
        delete clockThread;
        clockThread = nullptr;
    }
    if (sdlAudioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioStarted = false;
    }
}

bool liveClockRunning() { return clockThread != nullptr; }

void setLiveTicksBefore(int32_t ticks) {
    tickOrigin.store(-int64_t(ticks), std::memory_order_relaxed);
    tickOriginKnown.store(true, std::memory_order_release);
}

int32_t liveTickAt(uint32_t count) {
    if (!tickOriginKnown.load(std::memory_order_acquire)) return 0;
    return int32_t(int64_t(count) - tickOrigin.load(std::memory_order_relaxed));
}

void holdLiveClock(bool hold) {
    if (hold == clockHeld.load(std::memory_order_relaxed)) return;
    if (hold) {
        heldSince = steadyNanos();
        clockHeld.store(true, std::memory_order_release);
        if (device != 0) SDL_PauseAudioDevice(device, 1);   // returns with no callback running
    } else {
        heldNanos.fetch_add(steadyNanos() - heldSince, std::memory_order_release);
        clockHeld.store(false, std::memory_order_release);
        if (device != 0) SDL_PauseAudioDevice(device, 0);
    }
}

uint32_t liveRefreshCount() { return refreshes.load(std::memory_order_acquire); }

int64_t liveRefreshStartFrame() {
    return clockThread ? int64_t(refreshes.load(std::memory_order_acquire)) * samplesPerRefresh : -1;
}

void waitLiveRefreshAfter(uint32_t count) {
    if (!clockThread) return;
    while (refreshes.load(std::memory_order_acquire) == count)
        refreshes.wait(count, std::memory_order_acquire);
}

void queueRowStart(const RowStart& row) {
    const uint32_t head = ringHead.load(std::memory_order_relaxed);
    if (head - ringTail.load(std::memory_order_acquire) >= ringSize) return;   // clock stalled
    rowRing[head % ringSize] = row;
    ringHead.store(head + 1, std::memory_order_release);
}

void setLiveGeneration(uint32_t generation) {
    generationHeard.store(generation, std::memory_order_release);
}

}  // namespace machine
