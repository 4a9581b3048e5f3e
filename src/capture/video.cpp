// The video sink: the ffmpeg program, started with two pipes, raw
// RGB frames on its standard input and the refreshes' samples (signed 16-bit stereo at
// 44.1 kHz, the WAV sink's very bytes) on descriptor 3. Feeding the program keeps the
// build free of its libraries and gives every encoder it has.
//
// Frames are written from the show's thread, samples from a thread of their own: ffmpeg
// reads its two inputs as it needs them, and a writer blocked on one pipe must never keep
// the other from filling. While it opens its inputs ffmpeg reads one and not the other,
// so it is told to look at no more of either than it must. Both are counted from the same
// refreshes, so they cannot drift.
//
// The encoder is watched: both pipes are non-blocking and waited on with a timeout, so a
// write never blocks for ever. An encoder that has exited, or that has taken no byte and
// used no processor time for a few seconds (a full disk can leave ffmpeg deadlocked), ends
// the capture with one line. ffmpeg runs in a process group of its own, so that a Ctrl-C
// on the terminal reaches only this process, which ends the encoder itself (SIGTERM, then
// SIGKILL after a grace period) and reaps it.
//
// ffmpeg writes to "NAME.partial" (an output file's temporary name); only when it has
// finished well does the file take its name, so a capture that failed never leaves a file
// that looks complete. One video sink works at a time (its encoder and sample thread are
// the process's).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/capture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rgbBytes = screenBytes * 3;
constexpr int bytesPerSampleFrame = soundChannels * 2;
constexpr int sampleInput = 3;              // the descriptor ffmpeg reads the samples from
constexpr int firstPrivateDescriptor = 10;  // above every descriptor the child is given
constexpr int pipeCapacity = 1 << 20;       // a few frames in flight
constexpr long logTailBytes = 4096;
constexpr const char* encoderProgram = "ffmpeg";
constexpr const char* installHint = "the ffmpeg program is not installed (Debian package ffmpeg: apt-get install ffmpeg)";
// An encoder that takes no byte and uses no processor time for this long has stopped.
constexpr auto encoderStallLimit = std::chrono::seconds(5);
constexpr auto encoderGrace = std::chrono::seconds(1);     // from SIGTERM to SIGKILL
constexpr int waitSliceMilliseconds = 50;                  // how often a wait looks around
constexpr int childSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP};

// The samples on their way to the encoder.
struct SampleQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> blocks;
    bool closing = false;     // write what is queued, then stop
    bool broken = false;      // the encoder stopped reading
    bool done = false;        // the thread has closed its pipe
    std::atomic<bool> stop{false};   // give up at once
};

struct VideoSink {
    bool open = false;
    std::string path;
    OutputFile output;   // the temporary file ffmpeg writes, renamed when whole
    pid_t encoder = -1;
    bool reaped = false;
    int encoderStatus = 0;
    int frameFd = -1;
    int sampleFd = -1;   // the sample thread's
    int logFd = -1;      // ffmpeg's standard error, a file without a name
    int framesPerSecond = refreshesPerSecond;
    int64_t refreshes = 0;    // refreshes handed to the sink
    int64_t framesSent = 0;   // frames written to the encoder
    std::vector<uint8_t> rgb;
    std::thread sampleWriter;
    std::atomic<int64_t> lastProgress{0};   // steady-clock ticks of the last byte taken
    long lastCpu = -1;                      // the encoder's processor time when last seen
};

VideoSink video;
SampleQueue samples;

bool endsWith(const std::string& text, const char* tail) {
    const std::string end = tail;
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(uint8_t(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

std::string programOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string folder = colon > start ? folders.substr(start, colon - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return {};
}

// A descriptor moved above those the child is given, closed on exec.
int privateDescriptor(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, firstPrivateDescriptor);
    close(fd);
    return moved;
}

std::vector<std::string> encoderArguments(VideoFormat format, int framesPerSecond, const std::string& output) {
    std::vector<std::string> args = {
        encoderProgram, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0",
        "-f", "rawvideo", "-pixel_format", "rgb24",
        "-video_size", std::to_string(screenWidth) + "x" + std::to_string(screenHeight),
        "-framerate", std::to_string(framesPerSecond), "-i", "pipe:0",
        "-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0",
        "-f", "s16le", "-ar", std::to_string(sampleRate), "-ac", std::to_string(soundChannels),
        "-i", "pipe:" + std::to_string(sampleInput),
        "-map", "0:v:0", "-map", "1:a:0", "-fflags", "+bitexact", "-aspect", "4:3",
    };
    const std::vector<std::string> codecs =
        format == VideoFormat::lossless
            ? std::vector<std::string>{"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0",
                                       "-flags:v", "+bitexact", "-c:a", "flac", "-flags:a", "+bitexact",
                                       "-f", "matroska"}
            // Each pixel 5 wide and 6 tall, copied: 1600x1200 is 4:3 with no blur. x264 is
            // set for speed: the medium preset at crf 16 ran a quarter of real time on four
            // cores. veryfast with the cheapest motion search (me=dia) and one sub-pixel
            // pass (subme=1) takes about a quarter of its time; tuned for PSNR (no adaptive
            // quantisation or psychovisual weighting, which would only shift bits around the
            // hard pixel edges), crf 22 spends about half its bits a second and keeps luma
            // PSNR above 40 dB on the busiest full-screen effects. The 4x4 intra blocks the
            // preset keeps carry the pixel edges: without them the bits rise by a third.
            : std::vector<std::string>{"-vf", "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,"
                                              "format=yuv420p",
                                       "-c:v", "libx264", "-preset", "veryfast", "-tune", "psnr", "-crf", "22",
                                       "-x264-params", "me=dia:subme=1", "-colorspace", "bt709",
                                       "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                                       "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    // Always a plain file: a name that starts with '-' or looks like "pipe:" or a URL must
    // not become an option or another protocol.
    args.push_back("file:" + output);
    return args;
}

int64_t nowTicks() { return Clock::now().time_since_epoch().count(); }

void noteProgress() { video.lastProgress.store(nowTicks()); }

// The processor time the encoder has used, in clock ticks; -1 when it cannot be read.
long encoderCpu() {
    std::ifstream stat("/proc/" + std::to_string(video.encoder) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');   // the program's name may hold spaces
    if (name == std::string::npos) return -1;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atol(field.c_str());
        if (i == 15) system = std::atol(field.c_str());
    }
    return user + system;
}

// Whether the encoder has taken nothing and used no processor time for the stall limit.
bool encoderStalled() {
    const long cpu = encoderCpu();
    if (cpu != video.lastCpu) {
        video.lastCpu = cpu;
        noteProgress();
    }
    return Clock::now().time_since_epoch().count() - video.lastProgress.load() >
           std::chrono::duration_cast<Clock::duration>(encoderStallLimit).count();
}

// Reaps the encoder without waiting; true once it has exited.
bool encoderExited() {
    if (video.encoder < 0 || video.reaped) return true;
    int status = 0;
    pid_t waited = 0;
    do waited = waitpid(video.encoder, &status, WNOHANG);
    while (waited < 0 && errno == EINTR);
    if (waited == 0) return false;
    video.reaped = true;
    video.encoderStatus = waited > 0 ? status : 0;
    platformWatchHelperGroup(0);
    return true;
}

// The encoder's whole process group ended: SIGTERM, SIGKILL after the grace period, the
// leader reaped.
void endEncoder() {
    if (video.encoder < 0) return;
    if (!encoderExited()) {
        kill(-video.encoder, SIGTERM);
        const Clock::time_point deadline = Clock::now() + encoderGrace;
        while (!encoderExited() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(-video.encoder, SIGKILL);   // the leader's children too, if any stayed
        while (!encoderExited()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
        kill(-video.encoder, SIGKILL);
    }
    platformWatchHelperGroup(0);
}

// The last line ffmpeg wrote to its standard error.
std::string lastEncoderMessage() {
    if (video.logFd < 0) return {};
    const off_t size = lseek(video.logFd, 0, SEEK_END);
    if (size <= 0) return {};
    const off_t from = size > logTailBytes ? size - logTailBytes : 0;
    std::string text(size_t(size - from), '\0');
    if (pread(video.logFd, text.data(), text.size(), from) != ssize_t(text.size())) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t lineStart = text.find_last_of("\r\n");
    return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

// Why the encoder ended, once it has been reaped; empty when it finished well.
std::string encoderFailure() {
    const int status = video.encoderStatus;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string why = WIFSIGNALED(status) ? "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status))
                                          : "ffmpeg stopped with exit status " + std::to_string(WEXITSTATUS(status));
    const std::string message = lastEncoderMessage();
    return message.empty() ? why : why + ": " + message;
}

// "ffmpeg stopped WHAT (nothing for 5 s)" and the last thing it said.
std::string stalledReason(const char* what) {
    const std::string message = lastEncoderMessage();
    return std::string("ffmpeg stopped ") + what + " (nothing for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(encoderStallLimit).count()) + " s)" +
           (message.empty() ? "" : ": " + message);
}

enum class Fed { whole, broken, stalled, interrupted, stopped };

// Writes all of `bytes` to a non-blocking pipe of the encoder. The show's thread (`watch`)
// also looks for a signal, the encoder's end and a stall; the sample thread only for the
// word to stop.
Fed feedEncoder(int fd, const uint8_t* bytes, size_t count, bool watch) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= size_t(written);
            noteProgress();
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return Fed::broken;
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, waitSliceMilliseconds);
        if (!watch) {
            if (samples.stop.load()) return Fed::stopped;
            continue;
        }
        if (platformEndingSignal() != 0) return Fed::interrupted;
        if (encoderExited()) return Fed::broken;
        if (encoderStalled()) return Fed::stalled;
    }
    return Fed::whole;
}

void writeQueuedSamples() {
    for (;;) {
        std::unique_lock<std::mutex> held(samples.lock);
        samples.changed.wait(held, [] { return samples.closing || samples.stop.load() || !samples.blocks.empty(); });
        if (samples.blocks.empty() || samples.stop.load()) break;
        const std::vector<uint8_t> block = std::move(samples.blocks.front());
        samples.blocks.pop_front();
        held.unlock();
        if (feedEncoder(video.sampleFd, block.data(), block.size(), false) != Fed::whole) {
            held.lock();
            samples.broken = true;
            samples.blocks.clear();
            break;
        }
    }
    close(video.sampleFd);
    video.sampleFd = -1;
    const std::lock_guard<std::mutex> held(samples.lock);
    samples.done = true;
}

// Ends the sample thread at once.
void stopSampleWriter() {
    if (!video.sampleWriter.joinable()) return;
    {
        const std::lock_guard<std::mutex> held(samples.lock);
        samples.stop = true;
        samples.blocks.clear();
    }
    samples.changed.notify_all();
    video.sampleWriter.join();
}

// Lets the sample thread write what is queued and close its pipe, watching the encoder
// as the frames' writes do. Whole, or why not.
Fed drainSampleWriter() {
    if (!video.sampleWriter.joinable()) return Fed::whole;
    {
        const std::lock_guard<std::mutex> held(samples.lock);
        samples.closing = true;
    }
    samples.changed.notify_all();
    for (;;) {
        {
            const std::lock_guard<std::mutex> held(samples.lock);
            if (samples.done) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(waitSliceMilliseconds));
        Fed problem = Fed::whole;
        // An encoder that has exited makes the thread's writes fail: it ends by itself.
        if (platformEndingSignal() != 0) problem = Fed::interrupted;
        else if (!encoderExited() && encoderStalled()) problem = Fed::stalled;
        if (problem != Fed::whole) {
            stopSampleWriter();
            return problem;
        }
    }
    video.sampleWriter.join();
    return samples.broken ? Fed::broken : Fed::whole;
}

// Waits for the encoder to finish its file, as long as it works at it.
Fed awaitEncoder() {
    while (!encoderExited()) {
        if (platformEndingSignal() != 0) return Fed::interrupted;
        if (encoderStalled()) return Fed::stalled;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitSliceMilliseconds));
    }
    return Fed::whole;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Everything of the sink but the files ffmpeg wrote.
void releaseSink() {
    closeDescriptor(video.frameFd);
    closeDescriptor(video.logFd);
    video.open = false;
    video.encoder = -1;
    samples.blocks.clear();
    samples.closing = false;
    samples.broken = false;
    samples.done = false;
    samples.stop = false;
}

// The encoder ended, its file removed, the sink released.
void abandonVideo() {
    if (!video.open) return;
    closeDescriptor(video.frameFd);
    stopSampleWriter();
    endEncoder();
    abandonOutputFile(video.output);
    releaseSink();
}

// The reason the encoder could not be fed, with the sink abandoned.
std::string encoderTrouble(Fed trouble) {
    std::string why;
    if (trouble == Fed::broken) {
        closeDescriptor(video.frameFd);
        stopSampleWriter();
        // An encoder that stopped reading one input is on its way out: give it the grace
        // period to say why.
        const Clock::time_point deadline = Clock::now() + encoderGrace;
        while (!encoderExited() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!encoderExited()) why = stalledReason("reading");
        else if ((why = encoderFailure()).empty()) why = "ffmpeg stopped reading: it exited before the last frame";
    } else if (trouble == Fed::stalled) {
        why = stalledReason("reading");
    } else {
        why = "interrupted";
    }
    abandonVideo();
    return why;
}

bool openVideo(const std::string& path, int framesPerSecond, std::string& why) {
    abandonVideo();
    const VideoFormat format = videoFormatOf(path);
    if (format == VideoFormat::none) {
        why = "a video is a .mkv or a .mp4 file";
        return false;
    }
    const std::string program = programOnPath(encoderProgram);
    if (program.empty()) {
        why = installHint;
        return false;
    }
    if (!openOutputFile(video.output, path, why)) {
        why = why.substr(std::min(why.size(), path.size() + 2));   // the sink names the path
        return false;
    }
    // A write to an encoder that has gone must fail, not end the process.
    signal(SIGPIPE, SIG_IGN);

    int framePipe[2] = {-1, -1};
    int samplePipe[2] = {-1, -1};
    const char* temporary = std::getenv("TMPDIR");
    std::string logName = std::string(temporary && *temporary ? temporary : "/tmp") + "/mode13-ffmpeg-XXXXXX";
    const int logFd = mkostemp(logName.data(), O_CLOEXEC);
    if (logFd >= 0) unlink(logName.c_str());   // read through its descriptor only
    if (logFd < 0 || pipe2(framePipe, O_CLOEXEC) != 0 || pipe2(samplePipe, O_CLOEXEC) != 0) {
        why = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        for (int fd : {logFd, framePipe[0], framePipe[1], samplePipe[0], samplePipe[1]})
            if (fd >= 0) close(fd);
        abandonOutputFile(video.output);
        return false;
    }
    const int frameRead = privateDescriptor(framePipe[0]);
    const int sampleRead = privateDescriptor(samplePipe[0]);
    video.logFd = privateDescriptor(logFd);
    video.frameFd = framePipe[1];
    video.sampleFd = samplePipe[1];
    fcntl(video.frameFd, F_SETPIPE_SZ, pipeCapacity);   // a hint: a smaller pipe still works
    for (int fd : {video.frameFd, video.sampleFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    video.path = path;
    const std::vector<std::string> arguments = encoderArguments(format, framesPerSecond, video.output.temporaryPath);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, frameRead, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, video.logFd, 2);
    posix_spawn_file_actions_adddup2(&actions, sampleRead, sampleInput);
    // A group of its own, the signals this process ignores or catches as the system has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : childSignals) sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(frameRead);
    close(sampleRead);
    if (spawned != 0) {
        why = "cannot start " + program + ": " + std::strerror(spawned);
        close(video.sampleFd);
        video.sampleFd = -1;
        abandonOutputFile(video.output);
        releaseSink();
        return false;
    }
    video.encoder = child;
    video.reaped = false;
    video.encoderStatus = 0;
    video.lastCpu = -1;
    noteProgress();
    platformWatchHelperGroup(child);
    video.open = true;
    video.framesPerSecond = framesPerSecond;
    video.refreshes = 0;
    video.framesSent = 0;
    video.rgb.assign(rgbBytes, 0);
    samples.closing = false;
    samples.broken = false;
    samples.done = false;
    samples.stop = false;
    video.sampleWriter = std::thread(writeQueuedSamples);
    return true;
}

bool appendVideoFrame(const uint8_t* screen, const uint8_t* colourTable, std::string& why) {
    if (!video.open) return true;
    // Below 70 frames a second, frame k is the refresh on screen at its instant k / rate:
    // refresh floor(k * 70 / rate). The others are dropped, never blended.
    const bool onScreen = video.refreshes == video.framesSent * refreshesPerSecond / video.framesPerSecond;
    ++video.refreshes;
    if (!onScreen) return true;
    uint8_t colours[colourTableEntries][3];
    for (int i = 0; i < colourTableEntries; ++i)
        for (int c = 0; c < 3; ++c) colours[i][c] = widenLevel(colourTable[3 * i + c] & 63);
    for (int i = 0; i < screenBytes; ++i) {
        const uint8_t* colour = colours[screen[i]];
        video.rgb[size_t(3 * i)] = colour[0];
        video.rgb[size_t(3 * i + 1)] = colour[1];
        video.rgb[size_t(3 * i + 2)] = colour[2];
    }
    if (const Fed fed = feedEncoder(video.frameFd, video.rgb.data(), video.rgb.size(), true); fed != Fed::whole) {
        why = encoderTrouble(fed);
        return false;
    }
    ++video.framesSent;
    return true;
}

bool appendVideoSamples(const int16_t* refreshSamples, std::string& why) {
    if (!video.open) return true;
    std::vector<uint8_t> block(size_t(samplesPerRefresh) * bytesPerSampleFrame);
    for (size_t i = 0; i < size_t(samplesPerRefresh) * soundChannels; ++i) {   // little-endian, as the WAV
        block[2 * i] = uint8_t(uint16_t(refreshSamples[i]));
        block[2 * i + 1] = uint8_t(uint16_t(refreshSamples[i]) >> 8);
    }
    bool broken = false;
    {
        const std::lock_guard<std::mutex> held(samples.lock);
        broken = samples.broken;
        if (!broken) samples.blocks.push_back(std::move(block));
    }
    if (broken) {
        why = encoderTrouble(Fed::broken);
        return false;
    }
    samples.changed.notify_all();
    return true;
}

bool closeVideo(std::string& why) {
    if (!video.open) return true;
    closeDescriptor(video.frameFd);   // the end of the frames ...
    Fed fed = drainSampleWriter();    // ... and of the samples: ffmpeg finishes the file
    if (fed == Fed::whole) fed = awaitEncoder();
    if (fed != Fed::whole) {
        why = fed == Fed::stalled ? stalledReason("finishing the file") : encoderTrouble(fed);
        abandonVideo();
        return false;
    }
    why = encoderFailure();
    if (!why.empty()) {
        abandonVideo();
        return false;
    }
    if (!completeOutputFile(video.output, why)) {
        why = why.substr(std::min(why.size(), video.path.size() + 2));
        abandonVideo();
        return false;
    }
    releaseSink();
    return true;
}

}  // namespace

CaptureSink videoSink(const std::string& path, int framesPerSecond) {
    CaptureSink sink;
    auto named = [path](std::string& why) {
        why = path + ": " + why;
        return false;
    };
    sink.open = [path, framesPerSecond, named](std::string& why) {
        return openVideo(path, framesPerSecond, why) || named(why);
    };
    sink.refresh = [named](const ShownRefresh& shown, std::string& why) {
        return appendVideoFrame(shown.screen, shown.colourTable, why) || named(why);
    };
    sink.samples = [named](const int16_t* samples, std::string& why) {
        return appendVideoSamples(samples, why) || named(why);
    };
    sink.finish = [named](bool ranWell, std::string& why) {
        if (!ranWell) {
            abandonVideo();
            return true;
        }
        return closeVideo(why) || named(why);
    };
    return sink;
}

VideoFormat videoFormatOf(const std::string& path) {
    if (endsWith(path, ".mkv")) return VideoFormat::lossless;
    if (endsWith(path, ".mp4")) return VideoFormat::sharing;
    return VideoFormat::none;
}
