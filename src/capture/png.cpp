// The PNG frames sink: frames on worker threads. Encoding a PNG costs far more than
// playing a refresh, so a capture of every frame would wait on it; the frames are
// independent files, so each is copied as it is shown and encoded by whichever worker is
// free. A file's bytes do not depend on the thread that writes it: each is what
// writeIndexedPng writes. One PNG sink works at a time (its workers are the process's).
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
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
    std::string failedPath;   // the first file that could not be written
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
        const bool written = writeIndexedPng(job->path, job->screen.data(), job->colourTable.data());
        held.lock();
        if (!written && workers.failedPath.empty()) workers.failedPath = job->path;
    }
}

bool finishPngFrames(std::string& failedPath);

// The workers for a new run, those of the last one finished first.
void startPngFrames() {
    std::string ignored;
    finishPngFrames(ignored);
    const int cores = usableCores();
    if (cores == 1) return;   // one core: encoding on the calling thread is quickest
    for (int i = 0; i < cores; ++i) workers.threads.emplace_back(encodeQueuedFrames);
}

bool queuePngFrame(const std::string& path, const uint8_t* screen, const uint8_t* colourTable,
                   std::string& failedPath) {
    if (workers.threads.empty()) {
        if (writeIndexedPng(path, screen, colourTable)) return true;
        failedPath = path;
        return false;
    }
    auto job = std::make_unique<PngJob>();
    job->path = path;
    std::memcpy(job->screen.data(), screen, screenBytes);
    std::memcpy(job->colourTable.data(), colourTable, colourTableBytes);
    std::unique_lock<std::mutex> held(workers.lock);
    workers.changed.wait(held, [] {
        return !workers.failedPath.empty() || workers.queue.size() < queuedPerWorker * workers.threads.size();
    });
    if (!workers.failedPath.empty()) {
        failedPath = workers.failedPath;
        return false;
    }
    workers.queue.push_back(std::move(job));
    held.unlock();
    workers.changed.notify_all();
    return true;
}

bool finishPngFrames(std::string& failedPath) {
    if (!workers.threads.empty()) {
        {
            const std::lock_guard<std::mutex> held(workers.lock);
            workers.closing = true;
        }
        workers.changed.notify_all();
        for (std::thread& thread : workers.threads) thread.join();
        workers.threads.clear();
        workers.closing = false;
    }
    failedPath = workers.failedPath;
    workers.failedPath.clear();
    return failedPath.empty();
}

struct PngFrames {
    std::string folder;
    int every = 1;
    std::vector<int32_t> ticks;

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

}  // namespace

CaptureSink pngFramesSink(const std::string& folder, int every, std::vector<int32_t> ticks) {
    const auto frames = std::make_shared<PngFrames>(PngFrames{folder, every, std::move(ticks)});
    CaptureSink sink;
    sink.open = [frames](std::string&) {
        mkdir(frames->folder.c_str(), 0777);   // may exist; a folder that cannot be made fails at its first file
        startPngFrames();
        return true;
    };
    sink.refresh = [frames](const ShownRefresh& shown, std::string& why) {
        return !frames->keeps(shown.tick) ||
               queuePngFrame(frames->fileName(shown.tick), shown.screen, shown.colourTable, why);
    };
    sink.finish = [](bool, std::string& why) { return finishPngFrames(why); };
    return sink;
}
