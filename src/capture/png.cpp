// The PNG frames sink: frames on worker threads. Encoding a PNG costs far more than
// playing a refresh, so a capture of every frame would wait on it; the frames are
// independent files, so each is copied as it is shown and encoded by whichever worker is
// free. A file's bytes do not depend on the thread that writes it: each is what
// writeIndexedPng writes. One PNG sink works at a time (its workers are the process's).
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/capture.h"

namespace {

constexpr size_t queuedPerWorker = 2;   // enough to keep each worker fed, little memory

struct PngJob {
    std::string path;
    std::array<uint8_t, screenBytes> screen{};
    std::array<uint8_t, colourTableBytes> colourTable{};
};

struct PngWorkers {
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<PngJob>> queue;
    bool closing = false;
    std::string failure;   // the first file that could not be written, and why
};
PngWorkers workers;

// The cores this process may run on (taskset and containers narrow them).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void encodeQueuedFrames() {
    for (;;) {
        std::unique_lock<std::mutex> held(workers.lock);
        workers.changed.wait(held, [] { return workers.closing || !workers.queue.empty(); });
        if (workers.queue.empty()) return;   // closing, and nothing left
        const std::unique_ptr<PngJob> job = std::move(workers.queue.front());
        workers.queue.pop_front();
        held.unlock();
        workers.changed.notify_all();   // room in the queue
        std::string why;
        const bool written = writeIndexedPng(job->path, job->screen.data(), job->colourTable.data(), why);
        held.lock();
        if (!written && workers.failure.empty()) workers.failure = why;
    }
}

bool finishPngFrames(bool discard, std::string& failure);

// The workers for a new run, those of the last one finished first.
void startPngFrames() {
    std::string ignored;
    finishPngFrames(true, ignored);
    const int cores = usableCores();
    if (cores == 1) return;   // one core: encoding on the calling thread is quickest
    for (int i = 0; i < cores; ++i) workers.threads.emplace_back(encodeQueuedFrames);
}

bool queuePngFrame(const std::string& path, const uint8_t* screen, const uint8_t* colourTable,
                   std::string& failure) {
    if (workers.threads.empty()) return writeIndexedPng(path, screen, colourTable, failure);
    auto job = std::make_unique<PngJob>();
    job->path = path;
    std::memcpy(job->screen.data(), screen, screenBytes);
    std::memcpy(job->colourTable.data(), colourTable, colourTableBytes);
    std::unique_lock<std::mutex> held(workers.lock);
    workers.changed.wait(held, [] {
        return !workers.failure.empty() || workers.queue.size() < queuedPerWorker * workers.threads.size();
    });
    if (!workers.failure.empty()) {
        failure = workers.failure;
        return false;
    }
    workers.queue.push_back(std::move(job));
    held.unlock();
    workers.changed.notify_all();
    return true;
}

// The frames queued are written, or dropped when `discard` (a run that failed keeps the
// frames already whole, and no more).
bool finishPngFrames(bool discard, std::string& failure) {
    if (!workers.threads.empty()) {
        {
            const std::lock_guard<std::mutex> held(workers.lock);
            workers.closing = true;
            if (discard) workers.queue.clear();
        }
        workers.changed.notify_all();
        for (std::thread& thread : workers.threads) thread.join();
        workers.threads.clear();
        workers.closing = false;
    }
    failure = workers.failure;
    workers.failure.clear();
    return failure.empty();
}

struct PngFrames {
    std::string folder;
    int every = 1;
    std::vector<int32_t> ticks;
    int64_t kept = 0;            // frames handed to the encoder
    int32_t firstTick = -1;      // the stretch's refreshes, for the line when none was kept
    int32_t lastTick = -1;

    bool keeps(int32_t tick) const {
        if (every > 1 && tick % every != 0) return false;
        return ticks.empty() || std::find(ticks.begin(), ticks.end(), tick) != ticks.end();
    }
    std::string fileName(int32_t tick) const {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", int(tick));
        return folder + "/" + name;
    }
};

std::string nothingKept(const PngFrames& frames) {
    if (frames.kept > 0) return {};
    const std::string every = "--every " + std::to_string(frames.every);
    const std::string chosen = frames.ticks.empty() ? "that is a multiple of " + every
                               : frames.every > 1   ? "of --ticks that " + every + " keeps"
                                                    : "of --ticks";
    return "no refresh " + chosen + " came in refreshes " + std::to_string(frames.firstTick) + " to " +
           std::to_string(frames.lastTick) + " (no frame in " + frames.folder + ")";
}

}  // namespace

CaptureSink pngFramesSink(const std::string& folder, int every, std::vector<int32_t> ticks) {
    const auto frames = std::make_shared<PngFrames>(PngFrames{folder, every, std::move(ticks)});
    CaptureSink sink;
    sink.open = [frames](std::string& why) {
        // May exist; anything else in its place is named now, not at the first frame.
        if (mkdir(frames->folder.c_str(), 0777) != 0 && errno != EEXIST) {
            why = frames->folder + ": " + std::strerror(errno);
            return false;
        }
        struct stat folder {};
        if (stat(frames->folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            why = frames->folder + ": not a folder";
            return false;
        }
        startPngFrames();
        return true;
    };
    sink.refresh = [frames](const ShownRefresh& shown, std::string& why) {
        if (frames->firstTick < 0) frames->firstTick = shown.tick;
        frames->lastTick = shown.tick;
        if (!frames->keeps(shown.tick)) return true;
        ++frames->kept;
        return queuePngFrame(frames->fileName(shown.tick), shown.screen, shown.colourTable, why);
    };
    sink.nothingWritten = [frames] { return nothingKept(*frames); };
    sink.finish = [](bool ranWell, std::string& why) { return finishPngFrames(!ranWell, why); };
    return sink;
}
