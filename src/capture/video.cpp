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
// ffmpeg writes to "NAME.partial"; only when it has finished well does the file take its
// name, so a capture that failed never leaves a file that looks complete. One video sink
// works at a time (its encoder and sample thread are the process's).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "capture/capture.h"

extern char** environ;

namespace {

constexpr int rgbBytes = screenBytes * 3;
constexpr int bytesPerSampleFrame = soundChannels * 2;
constexpr int sampleInput = 3;              // the descriptor ffmpeg reads the samples from
constexpr int firstPrivateDescriptor = 10;  // above every descriptor the child is given
constexpr int pipeCapacity = 1 << 20;       // a few frames in flight
constexpr long logTailBytes = 4096;
constexpr const char* encoderProgram = "ffmpeg";
constexpr const char* installHint = "the ffmpeg program is not installed (Debian package ffmpeg: apt-get install ffmpeg)";

// The samples on their way to the encoder.
struct SampleQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> blocks;
    bool closing = false;
    bool broken = false;   // the encoder stopped reading
};

struct VideoSink {
    bool open = false;
    std::string path;
    std::string partialPath;
    pid_t encoder = -1;
    int frameFd = -1;
    int sampleFd = -1;   // the sample thread's
    int logFd = -1;      // ffmpeg's standard error, a file without a name
    int framesPerSecond = refreshesPerSecond;
    int64_t refreshes = 0;    // refreshes handed to the sink
    int64_t framesSent = 0;   // frames written to the encoder
    std::vector<uint8_t> rgb;
    std::thread sampleWriter;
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

bool writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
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

// Waits for ffmpeg; the reason it failed, or empty when it finished well.
std::string waitForEncoder() {
    if (video.encoder < 0) return {};
    int status = 0;
    pid_t waited = 0;
    do waited = waitpid(video.encoder, &status, 0);
    while (waited < 0 && errno == EINTR);
    video.encoder = -1;
    if (waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string why = waited > 0 && WIFSIGNALED(status)
                          ? "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status))
                          : "ffmpeg stopped with exit status " + std::to_string(waited > 0 ? WEXITSTATUS(status) : -1);
    const std::string message = lastEncoderMessage();
    return message.empty() ? why : why + ": " + message;
}

void writeQueuedSamples() {
    for (;;) {
        std::unique_lock<std::mutex> held(samples.lock);
        samples.changed.wait(held, [] { return samples.closing || !samples.blocks.empty(); });
        if (samples.blocks.empty()) break;
        const std::vector<uint8_t> block = std::move(samples.blocks.front());
        samples.blocks.pop_front();
        held.unlock();
        if (!writeAll(video.sampleFd, block.data(), block.size())) {
            held.lock();
            samples.broken = true;
            samples.blocks.clear();
            break;
        }
    }
    close(video.sampleFd);
    video.sampleFd = -1;
}

// Ends the sample thread once it has written what is queued (or at once, `discard`).
void stopSampleWriter(bool discard) {
    if (!video.sampleWriter.joinable()) return;
    {
        const std::lock_guard<std::mutex> held(samples.lock);
        samples.closing = true;
        if (discard) samples.blocks.clear();
    }
    samples.changed.notify_all();
    video.sampleWriter.join();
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
    samples.blocks.clear();
    samples.closing = false;
    samples.broken = false;
}

void abandonVideo();

// The encoder stopped reading: its reason, with the sink abandoned. An encoder that stops
// reading one input is on its way out; its end unblocks the sample thread.
std::string encoderStopped() {
    closeDescriptor(video.frameFd);
    std::string why = waitForEncoder();
    stopSampleWriter(true);
    if (why.empty()) why = "ffmpeg stopped reading";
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
        return false;
    }
    const int frameRead = privateDescriptor(framePipe[0]);
    const int sampleRead = privateDescriptor(samplePipe[0]);
    video.logFd = privateDescriptor(logFd);
    video.frameFd = framePipe[1];
    video.sampleFd = samplePipe[1];
    fcntl(video.frameFd, F_SETPIPE_SZ, pipeCapacity);   // a hint: a smaller pipe still works

    video.path = path;
    video.partialPath = path + ".partial";
    const std::vector<std::string> arguments = encoderArguments(format, framesPerSecond, video.partialPath);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, frameRead, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, video.logFd, 2);
    posix_spawn_file_actions_adddup2(&actions, sampleRead, sampleInput);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(frameRead);
    close(sampleRead);
    if (spawned != 0) {
        why = "cannot start " + program + ": " + std::strerror(spawned);
        close(video.sampleFd);
        video.sampleFd = -1;
        releaseSink();
        return false;
    }
    video.encoder = child;
    video.open = true;
    video.framesPerSecond = framesPerSecond;
    video.refreshes = 0;
    video.framesSent = 0;
    video.rgb.assign(rgbBytes, 0);
    samples.closing = false;
    samples.broken = false;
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
    if (!writeAll(video.frameFd, video.rgb.data(), video.rgb.size())) {
        why = encoderStopped();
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
        why = encoderStopped();
        return false;
    }
    samples.changed.notify_all();
    return true;
}

bool closeVideo(std::string& why) {
    if (!video.open) return true;
    const bool anyFrame = video.framesSent > 0;
    closeDescriptor(video.frameFd);   // the end of the frames ...
    stopSampleWriter(false);          // ... and of the samples: ffmpeg finishes the file
    why = waitForEncoder();
    if (why.empty() && !anyFrame) why = "no refresh of the show was in the stretch to write";
    if (!why.empty()) {
        abandonVideo();
        return false;
    }
    if (std::rename(video.partialPath.c_str(), video.path.c_str()) != 0) {
        why = std::string("cannot rename ") + video.partialPath + ": " + std::strerror(errno);
        abandonVideo();
        return false;
    }
    releaseSink();
    return true;
}

void abandonVideo() {
    if (!video.open) return;
    if (video.encoder > 0) kill(video.encoder, SIGKILL);   // a blocked sample write then fails
    closeDescriptor(video.frameFd);
    stopSampleWriter(true);
    waitForEncoder();
    std::remove(video.partialPath.c_str());
    releaseSink();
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
