// Captures as a viewer or an archivist makes them, checked with the real tools: a stretch
// of the show against a whole run, the video files (ffprobe, and ffmpeg decoding them
// against the PNG frames and the WAV of the same refreshes), an encoder that fails, a
// tune that ends before the show does, the progress line on a terminal, and the contact
// sheet. Each run stays within a few seconds of the show.
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "platform/platform.h"
#include "support/indexed_png.h"
#include "support/test_support.h"
#include "writers/xm.h"

namespace {

namespace fs = std::filesystem;

// Drives the mode13-tool program as a child process over a generated data set, then checks what it
// printed and wrote against values worked out separately in this process. The data folder and the
// list of tune places are built on first use and shared by the tests that follow, so a test
// asserts that the folder was made before relying on either. Places such as 12:8 become refresh
// numbers through that list, and those numbers name the PNG frames, size the WAV and count the
// video frames. The video is read back through ffprobe and ffmpeg, the sheet through libpng.
constexpr int bytesPerSample = 4;   // 16-bit stereo
constexpr int wavHeaderBytes = 44;

// A fresh stand-in data set, made once per test process.
const std::string& standInFolder() {
    // The lambda runs on the first call only. A failed run of the tool leaves an empty string for
    // the rest of the process, which the tests catch with their ASSERT_FALSE instead of going on
    // without data.
    static const std::string folder = [] {
        const std::string dir = makeTempDir("capture-data");
        const RunResult made = runProgram({MODE13_TOOL, "data", dir}, "");
        return made.status == 0 ? dir : std::string();
    }();
    return folder;
}

// The default folder is evaluated at each call that omits it, so the first such call may build the
// data set. Passing an explicit folder, even an empty one, avoids that.
RunResult tool(const std::vector<std::string>& arguments, const std::string& folder = standInFolder(),
               const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {MODE13_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, folder, env);
}

// Takes the first executable match in PATH order and skips empty entries. An unset PATH is read as
// an empty list, because building the stream from a null pointer would be undefined; no match
// gives an empty string.
std::string programOnPath(const std::string& name) {
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    return {};
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. The caller's semicolon ends the
// statement.
#define SKIP_WITHOUT_FFMPEG()                                                  \
    if (programOnPath("ffmpeg").empty() || programOnPath("ffprobe").empty()) \
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian package ffmpeg)"

// Both divisions are done in integers before the conversion to double, so the minutes are whole
// ones printed with decimals. At 70 refreshes a second, 5000 frames give secs 71 and mins
// 1.000000.
std::string reportOf(int frames) {
    char text[128];
    std::snprintf(text, sizeof text, "vrenko party 28.8k 98.8v 56k.sd\nframes: %d, secs: %d, mins: %f\n", frames,
                  frames / refreshesPerSecond, double(frames / refreshesPerSecond / 60));
    return text;
}

// The size is compared first because the subtraction is unsigned: with a tail longer than the text
// it would wrap to a huge offset and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Begins with the slash, so it is appended straight to a folder name. Tick 42 gives
// /frame-000042.png.
std::string frameName(int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
    return name;
}

// ---------------------------------------------------------------------------------------
// Where each refresh of the stand-in show begins in the tune

// The place heard at the start of every refresh, found by playing the tune offline in
// this process as the show does: timer first, then the tune, no refresh in between.
const std::vector<SongPlace>& placesByTick() {
    static const std::vector<SongPlace> places = [] {
        std::vector<SongPlace> byTick;
        // The environment belongs to the whole process, so the variable is set before the sound
        // starts and removed again once the tune has been played.
        setenv("MODE13_DATA", standInFolder().c_str(), 1);
        platformUseOffline(OfflineSettings{});
        SoundModule* module = soundInit() ? soundLoadModule("zig.xm") : nullptr;
        // If the module does not load or the timer is refused, the list stays empty and
        // firstTickAt answers -1 for every place.
        if (module && soundSetTimerCallbacks(nominalRefreshRate, true, nullptr, [] {}, nullptr)) {
            const PlayHandle handle = soundPlayModule(module, true);
            PlayStatus status;
            // Position 20 lies past every place the tests look up. The other limit, a minute of
            // refreshes, ends the loop for a tune that never gets that far.
            for (int tick = 0; tick < refreshesPerSecond * 60 && soundGetPlayStatus(handle, &status) && status.position < 20; ++tick) {
                // Recorded before waitRetrace moves time on, so entry i is the place at the start
                // of refresh i. The other way round, every index would be one refresh off.
                byTick.push_back(SongPlace{status.position, status.row});
                waitRetrace();
            }
            soundStopModule(handle);
            soundFreeModule(module);
        }
        unsetenv("MODE13_DATA");
        return byTick;
    }();
    return places;
}

// Gives the earliest refresh at or after the place, so a row that lasts several refreshes yields
// its first, and a row that no refresh starts on yields the next one heard. The result is -1 when
// the tune never got there.
int firstTickAt(SongPlace place) {
    const std::vector<SongPlace>& places = placesByTick();
    const auto at = std::find_if(places.begin(), places.end(), [&](SongPlace p) { return p >= place; });
    return at == places.end() ? -1 : int(at - places.begin());
}

// ---------------------------------------------------------------------------------------
// Files read back

std::vector<std::string> lines(const std::string& text) {
    // A final newline adds no empty entry: "a\nb\n" gives two lines, which lets a digest list be
    // indexed by refresh with nothing left over at the end.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The header length is clamped to the file's size, so a file cut short gives no samples instead of
// an erase past the end.
std::vector<uint8_t> wavSamples(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(wavHeaderBytes, bytes.size()));
    return bytes;
}

// Each pixel becomes the three palette bytes at 3 × index, so index 5 copies bytes 15 to 17. The
// result has the same layout as ffmpeg's rgb24 output and can be compared with it directly.
std::vector<uint8_t> pngAsRgb(const std::string& path) {
    const IndexedFrame frame = readIndexedPng(path);
    std::vector<uint8_t> rgb;
    for (uint8_t index : frame.pixels) rgb.insert(rgb.end(), frame.palette.begin() + 3 * index, frame.palette.begin() + 3 * index + 3);
    return rgb;
}

// ffprobe's "key=value" lines for one stream ("v:0", "a:0"), frames counted.
std::map<std::string, std::string> probe(const std::string& file, const std::string& stream) {
    // Counting frames makes ffprobe decode the stream, so nb_read_frames is what can really be
    // read and not a figure stated by the container.
    const RunResult run = runProgram({programOnPath("ffprobe"), "-v", "error", "-count_frames", "-select_streams", stream,
                                      "-show_entries",
                                      "stream=codec_name,pix_fmt,width,height,display_aspect_ratio,r_frame_rate,"
                                      "sample_rate,channels,nb_read_frames,duration:stream_tags=DURATION",
                                      "-of", "default=noprint_wrappers=1", file},
                                     "");
    std::map<std::string, std::string> values;
    // Splits at the first equals sign and drops lines that have none. A key ffprobe did not print
    // reads back as an empty string in the tests, which fails the comparison without ending the
    // run.
    for (const std::string& line : lines(run.output))
        if (const size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// A stream's length in seconds, from the container's own duration field.
double streamSeconds(std::map<std::string, std::string> values) {
    // The map is taken by value because operator[] inserts missing keys. The stream's own duration
    // is used when it is a number; otherwise the tag is parsed by fixed columns, so 00:01:02.500
    // gives 0 + 60 + 2.5 = 62.5.
    if (values.count("duration") && values["duration"] != "N/A") return std::stod(values["duration"]);
    const std::string& hms = values["TAG:DURATION"];   // Matroska: HH:MM:SS.fraction
    // Too short to hold HH:MM:SS, including the empty string of a missing tag. The -1 is far
    // outside the tolerance of the length checks.
    if (hms.size() < 8) return -1;
    return std::stod(hms.substr(0, 2)) * 3600 + std::stod(hms.substr(3, 2)) * 60 + std::stod(hms.substr(6));
}

// Decodes with ffmpeg into a file and reads it back: frame `n` of the video as RGB, or
// every sample as 16-bit stereo.
std::vector<uint8_t> decoded(const std::string& file, const std::vector<std::string>& what) {
    // A folder of its own for each call, so ffmpeg does not find an earlier out.raw and stop over
    // whether to overwrite it.
    const std::string out = makeTempDir("decoded") + "/out.raw";
    std::vector<std::string> argv = {programOnPath("ffmpeg"), "-v", "error", "-i", file};
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back(out);
    const RunResult run = runProgram(argv, "");
    // EXPECT and not ASSERT, since the fatal form returns without a value and does not compile in
    // a function that returns one. A missing output file then comes back as no bytes, and the
    // caller's comparison fails too.
    EXPECT_EQ(run.status, 0) << run.output;
    return fs::exists(out) ? readFileBytes(out) : std::vector<uint8_t>{};
}

std::vector<uint8_t> decodedFrame(const std::string& video, int n) {
    // The backslash keeps the comma inside the eq() expression; a bare one would end the filter
    // there. Here n counts from the start of the video, so callers add the first tick of the
    // stretch to find the matching PNG.
    return decoded(video, {"-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgb24"});
}

std::vector<uint8_t> decodedSamples(const std::string& video) {
    // s16le is raw samples without a header, hence directly comparable with wavSamples.
    return decoded(video, {"-map", "0:a", "-f", "s16le"});
}

// ---------------------------------------------------------------------------------------
// A stretch of the show

TEST(Stretch, HoldsTheVeryRefreshesAndSamplesOfAWholeRun) {
    ASSERT_FALSE(standInFolder().empty());
    const int first = firstTickAt({12, 8});
    const int end = firstTickAt({13, 4});   // the first refresh left out
    ASSERT_GT(first, 0);
    ASSERT_GT(end, first + 1);

    const std::string out = makeTempDir("stretch");
    // A run without a range lists the digest of every refresh from tick 0, so the shorter capture
    // has to equal the slice [first, end) of that list.
    const RunResult whole = tool({"capture", "--refresh-digests", out + "/whole.txt"});
    ASSERT_EQ(whole.status, 0) << whole.output;
    const RunResult part = tool({"capture", "--from", "12:8", "--to", "13:4", "--png", out + "/png", "--wav",
                                 out + "/part.wav", "--refresh-digests", out + "/part.txt"});
    ASSERT_EQ(part.status, 0) << part.output;
    // The show still ran from its start, and stopped after the stretch with its report.
    EXPECT_TRUE(endsWith(part.output, reportOf(end) + "vrenko party 98.8")) << part.output;

    const std::vector<std::string> wholeList = lines(readText(out + "/whole.txt"));
    const std::vector<std::string> partList = lines(readText(out + "/part.txt"));
    // Fatal, because the next statement forms iterators up to entry end of the list.
    ASSERT_GE(wholeList.size(), size_t(end));
    EXPECT_EQ(partList, std::vector<std::string>(wholeList.begin() + first, wholeList.begin() + end));

    // Every PNG is named by its refresh and holds that refresh (digest of pixels and palette).
    EXPECT_EQ(std::distance(fs::directory_iterator(out + "/png"), fs::directory_iterator()), end - first);
    for (int tick = first; tick < end; ++tick) {
        const IndexedFrame frame = readIndexedPng(out + "/png" + frameName(tick));
        ASSERT_EQ(frame.pixels.size(), size_t(screenBytes)) << tick;
        uint8_t colourTable[colourTableBytes];
        // The digest is taken over 6-bit colour components while the PNG palette holds 8-bit ones,
        // so the two low bits are dropped: 255 becomes 63.
        for (int i = 0; i < colourTableBytes; ++i) colourTable[i] = uint8_t(frame.palette[size_t(i)] >> 2);
        char hash[32];
        std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)frameDigest(frame.pixels.data(), colourTable));
        // The digest closes its line, so only the end of the line is compared. The part's list
        // starts at the stretch, which is why the show's tick is reduced by first.
        EXPECT_TRUE(endsWith(partList.at(size_t(tick - first)), hash)) << "refresh " << tick;
    }
    EXPECT_EQ(wavSamples(out + "/part.wav").size(), size_t(end - first) * samplesPerRefresh * bytesPerSample);
}

// ---------------------------------------------------------------------------------------
// Video

// One second of the second sequence: 12:0 up to 12:16.
struct VideoStretch {
    // Creating one may play the whole tune, through firstTickAt. These places have to match the
    // --from and --to that captureVideo passes, or frame n of the video is compared with the wrong
    // PNG.
    int first = firstTickAt({12, 0});
    int end = firstTickAt({12, 16});
    int refreshes() const { return end - first; }
};

RunResult captureVideo(const std::string& video, const std::vector<std::string>& more = {},
                       const std::vector<std::string>& env = {}) {
    // A position without a row means its row 0, so --from 12 is the place 12:0.
    std::vector<std::string> arguments = {"capture", "--video", video, "--from", "12", "--to", "12:16"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return tool(arguments, standInFolder(), env);
}

TEST(Video, LosslessHoldsEveryRefreshAsShownAndTheWavSamples) {
    SKIP_WITHOUT_FFMPEG();
    ASSERT_FALSE(standInFolder().empty());
    const VideoStretch stretch;
    // A stretch that was not found has both ends at -1 and no refreshes, so this stops the test
    // before it compares empty results.
    ASSERT_GT(stretch.refreshes(), 60);
    const std::string out = makeTempDir("mkv");
    const RunResult run = captureVideo(out + "/show.mkv", {"--png", out, "--wav", out + "/show.wav"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The video is written under the .partial name, which must be gone once the capture has
    // succeeded.
    EXPECT_FALSE(fs::exists(out + "/show.mkv.partial"));

    auto video = probe(out + "/show.mkv", "v:0");
    EXPECT_EQ(video["codec_name"], "ffv1");
    EXPECT_EQ(video["width"] + "x" + video["height"], "320x200");
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["r_frame_rate"], "70/1");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(stretch.refreshes()));
    auto audio = probe(out + "/show.mkv", "a:0");
    EXPECT_EQ(audio["codec_name"], "flac");
    EXPECT_EQ(audio["sample_rate"], "44100");
    // Sound and picture may differ by at most one refresh, as may the picture and the length
    // worked out from the ticks.
    EXPECT_NEAR(streamSeconds(audio), streamSeconds(video), 1.0 / 70);
    EXPECT_NEAR(streamSeconds(video), stretch.refreshes() / 70.0, 1.0 / 70);

    // FLAC and FFV1 are both lossless, so samples and pixels have to match byte for byte. The
    // first, middle and last frames are compared, which would show a shift at either end.
    EXPECT_EQ(decodedSamples(out + "/show.mkv"), wavSamples(out + "/show.wav"));
    for (int n : {0, stretch.refreshes() / 2, stretch.refreshes() - 1})
        EXPECT_EQ(decodedFrame(out + "/show.mkv", n), pngAsRgb(out + frameName(stretch.first + n))) << "frame " << n;
}

TEST(Video, AtSixtyFramesASecondEachIsTheRefreshOnScreenAtItsInstant) {
    SKIP_WITHOUT_FFMPEG();
    ASSERT_FALSE(standInFolder().empty());
    const VideoStretch stretch;
    const std::string out = makeTempDir("mkv60");
    const RunResult run = captureVideo(out + "/show.mkv", {"--fps", "60", "--png", out});
    ASSERT_EQ(run.status, 0) << run.output;
    auto video = probe(out + "/show.mkv", "v:0");
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    // The number of refreshes × 6 / 7, rounded up: a last frame is due as soon as its instant
    // falls inside the stretch. 84 refreshes give 72 frames and 85 give 73, the last of them,
    // frame 72, showing refresh 84.
    EXPECT_EQ(video["nb_read_frames"], std::to_string((stretch.refreshes() * 60 + 69) / 70));
    // Frame n shows refresh floor(n * 70 / 60): 5 shows 5, 6 shows 7 (6 is never shown), 7 shows 8.
    for (int n : {5, 6, 7})
        EXPECT_EQ(decodedFrame(out + "/show.mkv", n), pngAsRgb(out + frameName(stretch.first + n * 70 / 60)))
            << "frame " << n;
    // The sound is every sample of every refresh, as at 70.
    EXPECT_EQ(decodedSamples(out + "/show.mkv").size(), size_t(stretch.refreshes()) * samplesPerRefresh * bytesPerSample);
}

TEST(Video, ForSharingIsH264AndAacWithEachPixelFiveBySix) {
    SKIP_WITHOUT_FFMPEG();
    ASSERT_FALSE(standInFolder().empty());
    const VideoStretch stretch;
    const std::string out = makeTempDir("mp4");
    const RunResult run = captureVideo(out + "/show.mp4", {"--png", out});
    ASSERT_EQ(run.status, 0) << run.output;
    auto video = probe(out + "/show.mp4", "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    // 320 × 5 by 200 × 6. The taller pixels turn the 320x200 picture into 4:3 while each source
    // pixel stays a whole block.
    EXPECT_EQ(video["width"] + "x" + video["height"], "1600x1200");
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(stretch.refreshes()));
    auto audio = probe(out + "/show.mp4", "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_NEAR(streamSeconds(audio), streamSeconds(video), 1.0 / 70);

    // The middle of every 5x6 block is its pixel's colour, within what the codec loses.
    const int n = stretch.refreshes() / 2;
    const std::vector<uint8_t> big = decodedFrame(out + "/show.mp4", n);
    const std::vector<uint8_t> small = pngAsRgb(out + frameName(stretch.first + n));
    // Both sizes are checked fatally because the loops below index the two images without bounds
    // checks.
    ASSERT_EQ(big.size(), size_t(1600 * 1200 * 3));
    ASSERT_EQ(small.size(), size_t(screenBytes * 3));
    double error = 0;
    // Pixel (x, y) is sampled at column 5x + 2 and row 6y + 3, away from the block edges where the
    // halved colour resolution of yuv420p mixes neighbours. Pixel (10, 20) is read at (52, 123).
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            for (int c = 0; c < 3; ++c)
                error += std::abs(int(big[size_t(((y * 6 + 3) * 1600 + x * 5 + 2) * 3 + c)]) -
                                  int(small[size_t((y * screenWidth + x) * 3 + c)]));
    // A mean over all pixels and channels, in steps of 0 to 255, so single pixels may be further
    // off than 4.
    EXPECT_LT(error / (screenBytes * 3), 4.0);
}

TEST(Video, AFailingEncoderEndsTheCaptureWithOneLineAndLeavesNoFile) {
    ASSERT_FALSE(standInFolder().empty());
    const std::string noPrograms = makeTempDir("no-ffmpeg");
    const std::string failing = makeTempDir("failing-ffmpeg");
    {
        // The inner block closes the stream before the script is used: until then its text may
        // still be buffered, and a file open for writing cannot be executed.
        std::ofstream script(failing + "/ffmpeg");
        // The script needs nothing from PATH, which will hold only its own folder: the interpreter
        // has an absolute path, and echo and exit are built into the shell.
        script << "#!/bin/sh\necho 'No space left on device' >&2\nexit 3\n";
    }
    fs::permissions(failing + "/ffmpeg", fs::perms::owner_all);
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {noPrograms, "the ffmpeg program is not installed (Debian package ffmpeg"},
        {failing, "ffmpeg stopped with exit status 3: No space left on device\n"},
    };
    for (const Case& c : cases) {
        const std::string out = makeTempDir("video-fails");
        // PATH is replaced for the child alone, so the test gives the same result whether or not
        // ffmpeg is installed, and it is not skipped without it.
        const RunResult run = captureVideo(out + "/show.mkv", {}, {"PATH=" + c.path});
        EXPECT_EQ(run.status, 1) << run.output;
        const size_t line = run.output.find("mode13: cannot write " + out + "/show.mkv: " + c.line);
        EXPECT_NE(line, std::string::npos) << run.output;
        // Searches on from just after the first report, so a second message about the same failure
        // makes the test fail.
        EXPECT_EQ(run.output.find("mode13:", line + 1), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(out)) << c.line;   // neither the video nor its partial file
    }
}

// A sink that fails mid-run (a PNG frame whose name a folder holds) is named once, and
// the video after it, told the run failed, leaves nothing.
TEST(Video, APngSinkThatFailsIsNamedOnceAndLeavesNoVideo) {
    SKIP_WITHOUT_FFMPEG();
    ASSERT_FALSE(standInFolder().empty());
    const VideoStretch stretch;
    const std::string out = makeTempDir("png-fails");
    // The eleventh frame of the stretch, so ten frames are written and the video is under way
    // before the PNG sink fails.
    const std::string blocked = out + "/frames" + frameName(stretch.first + 10);
    fs::create_directories(blocked);
    const RunResult run = captureVideo(out + "/show.mkv", {"--png", out + "/frames"});
    EXPECT_EQ(run.status, 1) << run.output;
    const size_t line = run.output.find("mode13: cannot write " + blocked + ": a folder, not a regular file\n");
    EXPECT_NE(line, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("mode13:", line + 1), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out + "/show.mkv"));
    EXPECT_FALSE(fs::exists(out + "/show.mkv.partial"));
}

// ---------------------------------------------------------------------------------------
// A tune that ends before the show does

// The stand-in set with a tune of 11 one-row positions (2 ticks a row): it ends and
// starts over at tick 22, long before the first sequence's end at position 12.
std::string shortTuneFolder() {
    const std::string folder = makeTempDir("short-tune");
    // Everything except the tune is linked to the shared set, so the new zig.xm replaces the
    // original in this folder only.
    for (const auto& entry : fs::directory_iterator(standInFolder()))
        if (entry.path().filename() != "zig.xm") fs::create_symlink(entry.path(), folder / entry.path().filename());
    XmModule module;
    module.channels = 2;
    module.defaultSpeed = 2;
    // A tracker plays tempo × 2 / 5 ticks a second, and 175 × 2 / 5 = 70, the refresh rate. With
    // speed 2 each row lasts two refreshes.
    module.defaultBpm = 175;   // one player tick per refresh
    module.patterns = {emptyPattern(1, module.channels)};
    // All eleven positions play the same one-row pattern, so the last is position 10, the one
    // named in the message the test expects.
    module.orders.assign(11, 0);
    writeFileBytes(folder + "/zig.xm", writeXm(module));
    return folder;
}

TEST(ShortTune, StopsTheCaptureWithALineNamingWhereTheTuneEnded) {
    ASSERT_FALSE(standInFolder().empty());
    const std::string folder = shortTuneFolder();
    const RunResult run = tool({"capture", "--wav", folder + "/show.wav"}, folder);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(endsWith(run.output, "mode13: the tune ended at position 10 before the show's end at position 99, "
                                     "row 33; the capture stops here\n"))
        << run.output;
    // The closing report belongs to a show that ran to its end or its --to place, so it must be
    // absent here.
    EXPECT_EQ(run.output.find("frames:"), std::string::npos);
    // The WAV is complete, and no longer than the tune.
    EXPECT_EQ(wavSamples(folder + "/show.wav").size(), size_t(23) * samplesPerRefresh * bytesPerSample);
}

// ---------------------------------------------------------------------------------------
// Progress

// Runs the program with standard output and error on a terminal of its own. With a hold,
// the program is stopped for that long once its first output has come: a run held up so
// is a long run on any machine, however fast the show itself goes.
std::string outputOnATerminal(const std::vector<std::string>& argv, const std::string& folder,
                              std::chrono::milliseconds hold = {}) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string output;
    char chunk[4096];
    for (ssize_t n = 0; (n = read(terminal, chunk, sizeof chunk)) > 0;) {
        output.append(chunk, size_t(n));
        if (hold.count() > 0) {
            kill(child, SIGSTOP);
            std::this_thread::sleep_for(hold);
            kill(child, SIGCONT);
            hold = {};
        }
    }
    close(terminal);
    waitpid(child, nullptr, 0);
    return output;
}

TEST(Progress, OneLineOnATerminalThatIsGoneBeforeTheReport) {
    ASSERT_FALSE(standInFolder().empty());
    // The line appears after a quiet second: the run is held up past it at its start.
    const std::string output = outputOnATerminal({MODE13_TOOL, "capture", "--to", "60"}, standInFolder(),
                                                 std::chrono::milliseconds(1500));
    const size_t line = output.find("\rposition ");
    ASSERT_NE(line, std::string::npos) << output;
    EXPECT_NE(output.find("% ", line), std::string::npos);
    EXPECT_NE(output.find(" fps", line), std::string::npos);
    EXPECT_NE(output.find(" left", line), std::string::npos);
    const size_t cleared = output.rfind("\r\x1b[K");
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_EQ(output.substr(cleared + 4, 31), "vrenko party 28.8k 98.8v 56k.sd") << output.substr(cleared);
}

// ---------------------------------------------------------------------------------------
// Contact sheet

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::map<std::string, std::string> texts;
    // Rows from the top, three bytes a pixel, without a bounds check.
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

RgbImage readRgbPng(const std::string& path) {
    RgbImage image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The image returned is then empty, and the test's
    // width check fails on it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return RgbImage{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    // Takes the same error path as a damaged file, so a palette or alpha image also comes back
    // empty and the three-byte rows below are not overrun.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) png_error(png, "not RGB");
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (int y = 0; y < image.height; ++y) png_read_row(png, &image.rgb[size_t(y) * size_t(image.width) * 3], nullptr);
    // Reads the chunks behind the pixels as well, so texts stored after the image are found by
    // png_get_text. They are copied into strings before the structures that own them are
    // destroyed.
    png_read_end(png, info);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) image.texts[texts[i].key] = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

TEST(Sheet, AGridOfFramesShownFourByThreeEachLabelledWithItsTimeAndPlace) {
    ASSERT_FALSE(standInFolder().empty());
    const VideoStretch stretch;   // 12:0 to 12:16, just over a second
    const std::string out = makeTempDir("sheet");
    // This separate capture supplies the reference frames the sheet's cells are compared with.
    const RunResult frames = tool({"capture", "--png", out, "--from", "12", "--to", "12:16"});
    ASSERT_EQ(frames.status, 0) << frames.output;
    const RunResult run =
        tool({"sheet", out + "/sheet.png", "--every", "0.5s", "--columns", "3", "--from", "12", "--to", "12:16"});
    ASSERT_EQ(run.status, 0) << run.output;

    // A frame every 35 refreshes from the first of the stretch, three to a row.
    std::vector<int> ticks;
    for (int tick = stretch.first; tick < stretch.end; tick += 35) ticks.push_back(tick);
    ASSERT_GE(ticks.size(), 3u);
    constexpr int columns = 3, gap = 4, cellWidth = 320, frameHeight = 240, labelHeight = 20;
    // Rounded up, so a last row that is only partly filled still counts: 3 frames make one row and
    // 4 make two.
    const int rows = int(ticks.size() + columns - 1) / columns;
    const RgbImage sheet = readRgbPng(out + "/sheet.png");
    // There is a gap on both sides of each cell, one more than there are columns: 3 × 320 + 4 × 4
    // = 976.
    ASSERT_EQ(sheet.width, columns * cellWidth + (columns + 1) * gap);
    ASSERT_EQ(sheet.height, rows * (frameHeight + labelHeight) + (rows + 1) * gap);

    std::string listing;
    for (int tick : ticks) {
        const SongPlace place = placesByTick().at(size_t(tick));
        // The time counts from the start of the show, not of the stretch, and is cut off, not
        // rounded. Tick 1000 gives 1428 hundredths, written 0:14.28.
        const int hundredths = tick * 100 / 70;
        char line[64];
        std::snprintf(line, sizeof line, "%d %d:%02d.%02d %u:%02u\n", tick, hundredths / 6000, hundredths / 100 % 60,
                      hundredths % 100, unsigned(place.position), unsigned(place.row));
        listing += line;
    }
    EXPECT_EQ(sheet.texts.at("Frames"), listing);

    // Covers every place of the grid, including those left over in the last row, which must carry
    // no label.
    for (size_t i = 0; i < size_t(rows * columns); ++i) {
        // Cells are 324 pixels apart across and 264 down. Cell 3, the first of the second row,
        // starts at (4, 268).
        const int left = gap + int(i % columns) * (cellWidth + gap);
        const int top = gap + int(i / columns) * (frameHeight + labelHeight + gap);
        int inked = 0;   // bright label pixels
        for (int y = top + frameHeight; y < top + frameHeight + labelHeight; ++y)
            for (int x = left; x < left + cellWidth; ++x) inked += sheet.at(x, y)[0] > 128;
        if (i >= ticks.size()) {
            EXPECT_EQ(inked, 0) << "the empty place " << i << " of the grid";
            continue;
        }
        EXPECT_GT(inked, 100) << "label " << i;
        // Each of the 200 rows spans 1.2 rows of the cell: cell row y is frame row y * 5 / 6.
        const std::vector<uint8_t> frame = pngAsRgb(out + frameName(ticks[i]));
        // No pixel may differ, as rows are repeated and not blended: cell rows 0 to 5 show frame
        // rows 0, 0, 1, 2, 3 and 4.
        int differing = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                differing += !std::equal(sheet.at(left + x, top + y), sheet.at(left + x, top + y) + 3,
                                         &frame[size_t((y * 5 / 6) * screenWidth + x) * 3]);
        EXPECT_EQ(differing, 0) << "frame " << i;
    }
}

// ---------------------------------------------------------------------------------------
// Options

TEST(Options, BadValuesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"capture", "--video", "show.avi"},
        {"capture", "--fps", "60"},   // only a video has a rate
        {"capture", "--video", "a.mkv", "--fps", "0"},
        {"capture", "--video", "a.mkv", "--fps", "71"},
        {"capture", "--from", "256"},
        {"capture", "--from", "3:x"},
        {"capture", "--from", "3:"},
        {"capture", "--from", "5", "--to", "5"},
        {"capture", "--from", "4:10", "--to", "4:9"},
        {"capture", "--from", "99:33"},   // the show has ended there
        {"sheet"},
        {"sheet", "a.png", "b.png"},
        {"sheet", "a.png", "--every", "0"},
        {"sheet", "a.png", "--every", "0.5"},   // refreshes are whole; seconds take their s
        {"sheet", "a.png", "--columns", "0"},
        {"sheet", "a.png", "--from", "9", "--to", "8"},
    };
    for (const auto& arguments : cases) {
        // The explicit empty folder means no data set is built for these runs; the arguments alone
        // have to be refused.
        const RunResult run = tool(arguments, "");
        // Status 2 marks a usage error, apart from the 1 of a capture that started and failed.
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_NE(run.output.find("try 'mode13-tool " + arguments[0] + " --help'"), std::string::npos) << run.output;
    }
}

}  // namespace

namespace {

// Standard output alone: standard error goes nowhere.
RunResult toolStdout(const std::string& arguments) {
    // The arguments are pasted into a shell command unquoted, so they are split at spaces, and
    // neither they nor the tool's path may contain characters special to the shell.
    return runProgram({"/bin/sh", "-c", std::string(MODE13_TOOL) + " " + arguments + " 2>/dev/null"}, "");
}

TEST(Options, EachVerbsHelpIsItsUsageOnStandardOutputAndTheSummaryNamesThemAll) {
    const RunResult summary = toolStdout("--help");
    EXPECT_EQ(summary.status, 0);
    for (const std::string verb : {"data", "capture", "sheet", "cues", "facts"}) {
        const RunResult help = toolStdout(verb + " --help");
        EXPECT_EQ(help.status, 0) << verb;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(help.output.rfind("usage: mode13-tool " + verb, 0), 0u) << help.output;
        // The summary holds the verb's synopsis line as it is, not a copy of its own.
        const size_t start = std::strlen("usage: ");
        // The first line of the help without its "usage: " prefix, which is what the summary has
        // to contain word for word.
        const std::string synopsis = help.output.substr(start, help.output.find('\n') - start);
        EXPECT_NE(summary.output.find(synopsis), std::string::npos) << verb << "\n" << summary.output;
    }
    // No verb, or one it does not know: one line naming the verbs, and where the help is.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"bogus"}}) {
        const RunResult none = tool(arguments, "");
        EXPECT_EQ(none.status, 2);
        // Two newlines mean exactly two lines, the error and the hint, so a full help text printed
        // here would fail.
        EXPECT_EQ(std::count(none.output.begin(), none.output.end(), '\n'), 2) << none.output;
        EXPECT_NE(none.output.find("data, capture, sheet, cues, facts"), std::string::npos) << none.output;
        EXPECT_TRUE(endsWith(none.output, "try 'mode13-tool --help'\n")) << none.output;
    }
    EXPECT_TRUE(toolStdout("").output.empty());   // a usage error writes to standard error only

    // A known verb with its arguments missing points to its own help, unlike the unknown verb
    // above, which points to the general one.
    const RunResult wrong = tool({"cues"}, "");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(std::count(wrong.output.begin(), wrong.output.end(), '\n'), 2) << wrong.output;
    EXPECT_TRUE(endsWith(wrong.output, "try 'mode13-tool cues --help'\n")) << wrong.output;
}

}  // namespace
