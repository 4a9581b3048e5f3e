// Every output written whole or not at all, and every way out clean: targets that are not
// regular files, a full disk, an encoder that stops reading, signals during a capture and
// at the terminal, captures that write nothing. Each program is run as a user would run
// it; the output-file service is also checked in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/indexed_png.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A correctness bound for a capture to end after its encoder stopped or a signal came,
// generous for a loaded two-core machine; the program itself aims at a few seconds.
constexpr auto endBound = std::chrono::seconds(20);

// Builds the data folder once per process by running the tool's own data command, and hands the
// same folder to each later caller. An empty string means that command failed, which is why the
// tests assert on it before they run anything.
const std::string& standInFolder() {
    static const std::string folder = [] {
        const std::string dir = makeTempDir("writes-data");
        return runProgram({MODE13_TOOL, "data", dir}, "").status == 0 ? dir : std::string();
    }();
    return folder;
}

// Runs the tool to its end with the shared data folder. A capture that has to be signalled, or cut
// off after a bound, goes through start and finish instead.
RunResult tool(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {MODE13_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, standInFolder(), env);
}

// The shell looks along this process's PATH, so 0 comes back only when an ffmpeg is found there.
// The tests use this to pass over their video cases, not to fail them.
bool haveFfmpeg() { return system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Counts occurrences rather than lines: two on one line count as 2. The search resumes one
// character after each hit, so overlapping hits count too, as "aa" in "aaa" gives 2. The tests use
// it to prove that a message came exactly once.
int lineCount(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every name under `folder`, whatever it is.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, and the tests compare this list with literal ones,
    // so it has to be sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Searches subfolders as well, but does not follow links to folders, which is the iterator's
// default. That matters where a test puts a link in a folder that leads back to the same folder.
bool anyPartial(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".partial") != std::string::npos) return true;
    return false;
}

// Orphans of the programs the tests start come back to this process, so that a helper
// left running (an encoder) can be found and is never anyone else's.
void adoptOrphans() {
    // The static makes the call happen once, however many tests ask for it. The setting lasts for
    // the life of the process, and it must be in place before a program is started whose orphans
    // are to be found.
    static const bool adopted = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)adopted;
}

// The processes whose parent is this one, reaped first when they have ended.
std::vector<pid_t> childrenLeft() {
    // Ended children stay in /proc with this process as parent until they are waited for, so
    // without this loop they would be taken for running ones. It stops at 0 (children left, none
    // ended) or -1 (no children). It takes the status of any child, so call it only after finish
    // has collected the one it waits for.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this open. The stream then yields no lines and
        // the process is simply not counted.
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0 && std::atoi(line.c_str() + 5) == getpid()) left.push_back(std::atoi(name.c_str()));
    }
    return left;
}

// A program started in a process group of its own, its output gathered in a file.
struct Started {
    pid_t pid = -1;
    std::string log;
};

// Returns at once with the program still running; finish must follow to collect its status. Output
// goes to a file, not a pipe, so nobody has to read along and a helper that keeps it open cannot
// hold up the test.
Started start(const std::vector<std::string>& argv, const std::string& folder, const std::vector<std::string>& env = {}) {
    Started started;
    started.log = makeTempDir("log") + "/out";
    started.pid = fork();
    if (started.pid == 0) {
        // Done here and again in the parent, because either may run first. Whichever call comes
        // second changes nothing, and the group exists both before the program runs and before the
        // parent may signal it.
        setpgid(0, 0);
        const int out = open(started.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams share one open file and so one write position, which keeps their lines in
        // the order written instead of over each other.
        dup2(out, 1);
        dup2(out, 2);
        execInChild(argv, folder, env);
    }
    setpgid(started.pid, started.pid);
    return started;
}

// The exit status, or -1 when the program did not end within the bound (it is then killed).
int finish(const Started& started, std::chrono::seconds bound = endBound) {
    const Clock::time_point deadline = Clock::now() + bound;
    int status = 0;
    while (Clock::now() < deadline) {
        // A program killed by a signal also gives -1, so a test that expects 128 plus the signal
        // number passes only if the program caught the signal and exited by itself.
        if (waitpid(started.pid, &status, WNOHANG) == started.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The negative number addresses the whole group, so helpers that stayed in it end with the
    // program. The wait after it collects the killed program, so that it does not show up among
    // the children of a later case.
    kill(-started.pid, SIGKILL);
    waitpid(started.pid, &status, 0);
    return -1;
}

// Complete only after finish. Called earlier, as in a failure message, it gives what has been
// written so far.
std::string readLog(const Started& started) {
    std::ifstream in(started.log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A script standing in for ffmpeg, first on PATH; it notes its process ids in `pids`.
std::string fakeEncoder(const std::string& body) {
    const std::string folder = makeTempDir("fake-ffmpeg");
    {
        // The inner block closes the script before anyone runs it: its text must be flushed, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(folder + "/ffmpeg");
        // The shell writes its own id first. A body that begins with exec keeps that id, so the
        // noted number is then that of the command itself.
        script << "#!/bin/sh\necho $$ >> " << folder << "/pids\n" << body;
    }
    fs::permissions(folder + "/ffmpeg", fs::perms::owner_all);
    return folder;
}

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that has not
// been waited for still exists in this sense, so childrenLeft has to run first. With no id file
// the answer is false.
bool anyAlive(const std::string& pidFile) {
    std::ifstream in(pidFile);
    for (pid_t pid = 0; in >> pid;)
        if (kill(pid, 0) == 0) return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// The output-file service

struct OutputFileTest : testing::Test {
    // A new fixture is made for each test, so each starts with an empty folder and can compare the
    // full list of names in it.
    std::string dir = makeTempDir("output-file");
    std::string text(const std::string& path) {
        const std::vector<uint8_t> bytes = readFileBytes(path);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(OutputFileTest, ReplacesARegularFileOrWhatALinkNamesAndLeavesNoTemporary) {
    std::string why;
    writeFileBytes(dir + "/old", {'o', 'l', 'd'});
    ASSERT_TRUE(writeWholeFile(dir + "/old", "new", 3, why)) << why;
    EXPECT_EQ(text(dir + "/old"), "new");

    fs::create_directory(dir + "/elsewhere");
    writeFileBytes(dir + "/elsewhere/real", {'x'});
    fs::create_symlink(dir + "/elsewhere/real", dir + "/link");
    // Writing through a link must replace the file it names and keep the link. Replacing the link
    // itself would leave "x" in the real file, and the two checks below would fail.
    ASSERT_TRUE(writeWholeFile(dir + "/link", "through", 7, why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir + "/link"));
    EXPECT_EQ(text(dir + "/elsewhere/real"), "through");

    // A temporary file a killed run left behind is a regular file and is replaced.
    writeFileBytes(dir + "/left.partial", {'!'});
    ASSERT_TRUE(writeWholeFile(dir + "/left", "whole", 5, why)) << why;
    // Comparing the complete list also proves that no temporary file is left, in this folder or,
    // on the next line, beside the link's target.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"elsewhere", "left", "link", "old"}));
    EXPECT_EQ(namesIn(dir + "/elsewhere"), std::vector<std::string>{"real"});
}

TEST_F(OutputFileTest, AnAbandonedFileLeavesWhatWasThere) {
    writeFileBytes(dir + "/kept", {'k'});
    OutputFile file;
    std::string why;
    ASSERT_TRUE(openOutputFile(file, dir + "/kept", why)) << why;
    ASSERT_TRUE(writeOutputFile(file, "half", 4, why)) << why;
    // Four bytes were accepted before this call, yet the old "k" must still be there and no second
    // name may remain.
    abandonOutputFile(file);
    EXPECT_EQ(text(dir + "/kept"), "k");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"kept"});
}

TEST_F(OutputFileTest, RefusesWhatIsNotARegularFileWithoutTouchingIt) {
    // Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so
    // a refusal that came too late would hang the test.
    mkfifo((dir + "/fifo").c_str(), 0600);
    fs::create_directory(dir + "/folder");
    fs::create_symlink("/dev/null", dir + "/to-device");
    fs::create_symlink(dir + "/folder", dir + "/to-folder");
    fs::create_symlink(dir + "/nothing", dir + "/dangling");
    // For a link, the reason names what it leads to, so the same folder reads "a folder" directly
    // and "a link to a folder" through the link.
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "a FIFO, not a regular file"},         {"folder", "a folder, not a regular file"},
        {"to-device", "a link to a device, not a regular file"}, {"to-folder", "a link to a folder, not a regular file"},
        {"dangling", "a link to nothing"},
    };
    for (const auto& [name, reason] : cases) {
        std::string why;
        EXPECT_FALSE(writeWholeFile(dir + "/" + name, "x", 1, why)) << name;
        // A search backwards from position 0 can match only there, so this tests a prefix: the
        // message must begin with path and reason but may go on after them.
        EXPECT_EQ(why.rfind(dir + "/" + name + ": " + reason, 0), 0u) << why;
    }
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
    EXPECT_TRUE(fs::is_symlink(dir + "/to-device"));
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
    EXPECT_FALSE(anyPartial(dir));
}

// ---------------------------------------------------------------------------------------
// Targets that are not regular files, for every kind of output

struct Output {
    // Names the case in failure messages; it is not passed to the tool.
    const char* what;
    std::vector<std::string> arguments;   // TARGET stands for the target's path, DIR for its folder
    const char* target;                   // the name the bad target takes in DIR
    bool needsFfmpeg = false;
};

// TARGET has to be the whole argument, while DIR is replaced as a prefix: with /tmp/a as the
// folder, "DIR/show.wav" becomes "/tmp/a/show.wav" and "DIR" alone becomes "/tmp/a". Other
// arguments pass unchanged. Callers whose arguments hold no TARGET give an empty one.
std::vector<std::string> filledIn(const std::vector<std::string>& arguments, const std::string& dir,
                                  const std::string& target) {
    std::vector<std::string> out;
    for (std::string argument : arguments) {
        if (argument == "TARGET") argument = target;
        if (argument.rfind("DIR", 0) == 0) argument = dir + argument.substr(3);
        out.push_back(argument);
    }
    return out;
}

TEST(Targets, ADeviceAFifoAFolderOrALinkToOneIsRefusedInOneLineAndLeftAsItWas) {
    ASSERT_FALSE(standInFolder().empty());
    // Where the option takes a folder (png frame, data), the bad target bears the name of a file
    // the tool will want to create inside it, so the refusal must come from that file and not from
    // the folder.
    const Output outputs[] = {
        {"wav", {"capture", "--esc-at", "3", "--wav", "TARGET"}, "show.wav"},
        {"refresh digests", {"capture", "--esc-at", "3", "--refresh-digests", "TARGET"}, "list.txt"},
        {"png frame", {"capture", "--esc-at", "3", "--png", "DIR"}, "frame-000000.png"},
        {"sheet", {"sheet", "TARGET", "--to", "1"}, "sheet.png"},
        {"data", {"data", "DIR"}, "moekke.dat"},
        {"video", {"capture", "--esc-at", "3", "--video", "TARGET"}, "show.mkv", true},
    };
    enum Kind { device, fifo, folder, linkToDevice, linkToFolder };
    const std::pair<Kind, const char*> kinds[] = {{device, "a device"},          {fifo, "a FIFO"},
                                                  {folder, "a folder"},          {linkToDevice, "a link to a device"},
                                                  {linkToFolder, "a link to a folder"}};
    for (const Output& output : outputs) {
        if (output.needsFfmpeg && !haveFfmpeg()) continue;
        for (const auto& [kind, reason] : kinds) {
            const std::string dir = makeTempDir("target");
            const std::string target = dir + "/" + output.target;
            // Where a device cannot be made, only this kind is passed over; the link to a device
            // still covers devices for an ordinary user.
            if (kind == device && mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) continue;   // not root
            if (kind == fifo) mkfifo(target.c_str(), 0600);
            if (kind == folder) fs::create_directory(target);
            // Every write to this device fails for lack of space, so a tool that followed the link
            // would report a different reason and the check on the message would catch it.
            if (kind == linkToDevice) fs::create_symlink("/dev/full", target);
            // The link leads to the very folder it lies in, so nothing else has to be made or
            // cleaned up.
            if (kind == linkToFolder) fs::create_symlink(dir, target);
            const std::string context = std::string(output.what) + " onto " + reason;

            const RunResult run = tool(filledIn(output.arguments, dir, target));
            EXPECT_EQ(run.status, 1) << context << "\n" << run.output;
            EXPECT_NE(run.output.find("cannot write " + target + ": " + reason + ", not a regular file\n"),
                      std::string::npos)
                << context << "\n" << run.output;
            EXPECT_EQ(lineCount(run.output, "cannot write"), 1) << context << "\n" << run.output;
            // Uses lstat because stat would follow the links and report their targets. The four
            // comparisons below check each type both ways, so a target swapped for a regular file
            // or for another kind fails.
            struct stat after {};
            ASSERT_EQ(lstat(target.c_str(), &after), 0) << context;
            EXPECT_EQ(S_ISCHR(after.st_mode), kind == device) << context;
            EXPECT_EQ(S_ISFIFO(after.st_mode), kind == fifo) << context;
            EXPECT_EQ(S_ISDIR(after.st_mode), kind == folder) << context;
            EXPECT_EQ(S_ISLNK(after.st_mode), kind == linkToDevice || kind == linkToFolder) << context;
            EXPECT_FALSE(anyPartial(dir)) << context;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Standard output and a full disk

TEST(FullDisk, StandardOutputThatCannotBeWrittenFailsInOneLine) {
    ASSERT_FALSE(standInFolder().empty());
    const std::string tool = MODE13_TOOL, show = MODE13_BINARY;
    for (const std::string& command :
         {tool + " cues zig.xm", tool + " capture --esc-at 3", tool + " capture --esc-at 3 --digest", tool + " facts",
          tool + " --help", tool + " --version", tool + " capture --help", show + " --help", show + " --version"}) {
        // The order of the redirections matters: error output first goes to the captured stream,
        // then standard output alone goes to the full device. The other way round both would be
        // lost. With exec the program replaces the shell, so the status is its own.
        const RunResult run = runProgram({"/bin/sh", "-c", "exec " + command + " 2>&1 >/dev/full"}, standInFolder());
        EXPECT_EQ(run.status, 1) << command << "\n" << run.output;
        // Compares the entire output, so a second message or a line without its end fails as well.
        EXPECT_EQ(run.output, "mode13: cannot write standard output: No space left on device\n") << command;
    }
}

// A small tmpfs of its own, where the test may mount one (as root, which CI is).
struct SmallDisk {
    std::string path = makeTempDir("small-disk");
    bool mounted = false;
    explicit SmallDisk(const char* size) {
        // A refused mount only leaves the flag false; the test decides what to do, and the
        // destructor then has nothing to unmount.
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        // Detaching works even while some process still has a file open there, where a plain
        // unmount would fail as busy.
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

TEST(FullDisk, EachOutputFailsInOneLineAndLeavesOnlyWholeFiles) {
    ASSERT_FALSE(standInFolder().empty());
    adoptOrphans();
    struct Case {
        const char* what;
        const char* size;
        std::vector<std::string> arguments;
        const char* named;   // the file the line names, in DIR
        bool needsFfmpeg = false;
    };
    // The disks are small so that space runs out during the work, not before it. For the frames
    // only "frame-" is expected, since which frame meets the full disk is not fixed.
    const Case cases[] = {
        {"wav", "1m", {"capture", "--to", "20", "--wav", "DIR/show.wav"}, "show.wav"},
        {"refresh digests", "16k", {"capture", "--to", "20", "--refresh-digests", "DIR/list.txt"}, "list.txt"},
        {"png frames", "256k", {"capture", "--to", "20", "--png", "DIR"}, "frame-"},
        {"sheet", "64k", {"sheet", "DIR/sheet.png", "--every", "1s", "--to", "12:16"}, "sheet.png"},
        {"data", "1m", {"data", "DIR"}, "moekke.dat"},
        {"lossless video", "2m", {"capture", "--to", "20", "--video", "DIR/show.mkv"}, "show.mkv", true},
        {"video for sharing", "1m", {"capture", "--to", "20", "--video", "DIR/show.mp4"}, "show.mp4", true},
    };
    for (const Case& c : cases) {
        if (c.needsFfmpeg && !haveFfmpeg()) continue;
        // Lives for one pass of the loop, so each case gets an empty disk and the last one is
        // unmounted before the next is mounted.
        SmallDisk disk(c.size);
        // This leaves the whole test, not just the case.
        if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
        std::vector<std::string> argv = {MODE13_TOOL};
        const std::vector<std::string> arguments = filledIn(c.arguments, disk.path, "");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const Started run = start(argv, standInFolder());
        const int status = finish(run);
        const std::string output = readLog(run);
        EXPECT_EQ(status, 1) << c.what << "\n" << output;
        EXPECT_NE(output.find("cannot write " + disk.path + "/" + c.named), std::string::npos) << c.what << "\n" << output;
        EXPECT_EQ(lineCount(output, "cannot write"), 1) << c.what << "\n" << output;
        EXPECT_FALSE(anyPartial(disk.path)) << c.what;
        // The program itself was collected by finish, so whatever is found here is a helper it
        // left behind, handed to this process by adoptOrphans.
        EXPECT_TRUE(childrenLeft().empty()) << c.what << ": a helper is still running";
        // Only whole files stay: the frames written before, the data set's files before the one named.
        for (const std::string& name : namesIn(disk.path)) {
            // The data command writes several files, and those finished before the disk was full
            // may stay. The one named in the message must not exist, not even in part.
            if (c.what == std::string("data")) {
                EXPECT_NE(name, c.named);
                continue;
            }
            // The sheet, sound, digest and video cases write no such names, so for them this
            // demands an empty disk.
            EXPECT_EQ(name.rfind("frame-", 0), 0u) << c.what << " left " << name;
            // Decoding the file and counting its pixels shows that a frame is complete; its name
            // alone would not.
            EXPECT_EQ(readIndexedPng(disk.path + "/" + name).pixels.size(), size_t(screenBytes)) << name;
        }
    }
}

// ---------------------------------------------------------------------------------------
// An encoder that stops reading

TEST(Encoder, ThatStopsReadingOrExitsEndsTheCaptureSoonWithNothingLeft) {
    ASSERT_FALSE(standInFolder().empty());
    adoptOrphans();
    struct Case {
        const char* what;
        const char* script;
        const char* line;
    };
    // The four ways are: alive but never reading, reading for a while and then stalling with a
    // child of its own, leaving early with success, and failing with a message. An exit status of
    // 0 before the last frame must still count as a failure.
    const Case cases[] = {
        {"never reads", "exec sleep 1000\n", "ffmpeg stopped reading (nothing for 5 s)"},
        {"reads a little, then waits on a child", "head -c 100000 >/dev/null\nsleep 1000 &\necho $! >> $(dirname $0)/pids\nwait\n",
         "ffmpeg stopped reading (nothing for 5 s)"},
        {"exits well without reading", "exit 0\n", "ffmpeg stopped reading: it exited before the last frame"},
        {"fails while reading", "head -c 100000 >/dev/null\necho 'Conversion failed!' >&2\nexit 1\n",
         "ffmpeg stopped with exit status 1: Conversion failed!"},
    };
    for (const Case& c : cases) {
        const std::string encoder = fakeEncoder(c.script);
        const std::string out = makeTempDir("encoder");
        // The fake's folder comes first on PATH so that it is found before a real ffmpeg. The
        // system folders stay because the script needs sleep, head and dirname.
        const Started run = start({MODE13_TOOL, "capture", "--video", out + "/show.mkv", "--to", "40"}, standInFolder(),
                                  {"PATH=" + encoder + ":/usr/bin:/bin"});
        const int status = finish(run);
        const std::string output = readLog(run);
        EXPECT_EQ(status, 1) << c.what << "\n" << output;
        EXPECT_NE(output.find("mode13: cannot write " + out + "/show.mkv: " + c.line), std::string::npos)
            << c.what << "\n" << output;
        // Counts the program's own prefix, so a second complaint of any wording fails, such as one
        // about the broken pipe after the one about the encoder.
        EXPECT_EQ(lineCount(output, "mode13:"), 1) << c.what << "\n" << output;
        EXPECT_TRUE(fs::is_empty(out)) << c.what;
        EXPECT_TRUE(childrenLeft().empty()) << c.what;   // reaps what came back to this process
        EXPECT_FALSE(anyAlive(encoder + "/pids")) << c.what << ": the encoder or its child is still running";
    }
}

// ---------------------------------------------------------------------------------------
// Signals during a capture

bool waitForFile(const std::string& folder, std::chrono::seconds bound) {
    // True as soon as the folder holds any entry, finished or temporary. The error codes keep a
    // folder that does not exist yet from throwing; it is just looked at again 20 ms later.
    const Clock::time_point deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        std::error_code error;
        if (fs::exists(folder, error) && !fs::is_empty(folder, error)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Signals, EachEndsACaptureCleanlyWithItsStatus) {
    ASSERT_FALSE(standInFolder().empty());
    adoptOrphans();
    struct Case {
        int signal;
        bool toGroup;   // as Ctrl-C on a terminal sends it
        bool twice;     // a second one while the capture closes
    };
    const Case cases[] = {
        {SIGINT, false, false}, {SIGTERM, false, false}, {SIGHUP, false, false},
        {SIGINT, true, false},  {SIGTERM, true, true},
    };
    for (const Case& c : cases) {
        const std::string context = signalName(c.signal) + (c.toGroup ? " to the group" : "") + (c.twice ? " twice" : "");
        const std::string out = makeTempDir("signal");
        // Frames, sound, digests and, where possible, video are all written in one run, so a
        // single signal has to clean up after every kind of output at once.
        std::vector<std::string> argv = {MODE13_TOOL, "capture", "--png", out + "/frames", "--every", "7", "--wav",
                                         out + "/show.wav", "--refresh-digests", out + "/list.txt"};
        if (haveFfmpeg()) argv.insert(argv.end(), {"--video", out + "/show.mp4"});
        const Started run = start(argv, standInFolder());
        // The signal must arrive in the middle of the work. Sent right after the start, it could
        // hit the program before it was ready and end it by default.
        ASSERT_TRUE(waitForFile(out + "/frames", endBound)) << context << "\n" << readLog(run);
        // A negative number sends to the whole group, so an encoder in that group gets the signal
        // as well as the capture.
        const pid_t to = c.toGroup ? -run.pid : run.pid;
        kill(to, c.signal);
        if (c.twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(to, c.signal);
        }
        const int status = finish(run);
        const std::string output = readLog(run);
        // The shell's convention for a program ended by a signal: SIGINT is 2 and gives 130,
        // SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
        EXPECT_EQ(status, 128 + c.signal) << context << "\n" << output;
        EXPECT_NE(output.find("mode13: interrupted by " + signalName(c.signal) + "\n"), std::string::npos)
            << context << "\n" << output;
        EXPECT_EQ(lineCount(output, "mode13:"), 1) << context << "\n" << output;
        // Sound, digests and video are whole only at the end of a capture, so none of them may
        // exist. Frames are whole one by one, so those already written stay.
        EXPECT_EQ(namesIn(out), std::vector<std::string>{"frames"}) << context;
        EXPECT_FALSE(anyPartial(out)) << context;
        for (const std::string& name : namesIn(out + "/frames"))
            EXPECT_EQ(readIndexedPng(out + "/frames/" + name).pixels.size(), size_t(screenBytes)) << name;
        EXPECT_TRUE(childrenLeft().empty()) << context << ": the encoder is still running";
    }
}

// ---------------------------------------------------------------------------------------
// The terminal: the set-up menu and the live show

struct OnATerminal {
    pid_t pid = -1;
    // The test's end of the terminal: what is written here arrives as typed keys, and what the
    // program prints is read from here.
    int master = -1;
    int slave = -1;   // kept open, so that what was typed can be looked at after the end
    std::string output;
    // Gathers everything read in `output` and searches all of it, so text that arrives in pieces
    // or came before the call is found. False means that the bound passed, or that reading ended
    // without the text.
    bool readUntil(const std::string& text, std::chrono::seconds bound) {
        const Clock::time_point deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            if (output.find(text) != std::string::npos) return true;
            pollfd ready{master, POLLIN, 0};
            // The short wait of 50 ms lets the loop look at its deadline even when the program
            // prints nothing.
            if (poll(&ready, 1, 50) > 0) {
                char chunk[4096];
                const ssize_t got = read(master, chunk, sizeof chunk);
                if (got <= 0) return output.find(text) != std::string::npos;
                output.append(chunk, size_t(got));
            }
        }
        return false;
    }
    int exitStatus() {
        int status = 0;
        waitpid(pid, &status, 0);
        // As in finish, -1 stands for a program that a signal killed instead of one that exited.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~OnATerminal() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// The terminal is filled in through a reference because the ASSERT macros return without a value
// and so need a void function.
void startOnATerminal(OnATerminal& terminal, const std::vector<std::string>& env) {
    char name[256] = {};
    ASSERT_EQ(openpty(&terminal.master, &terminal.slave, name, nullptr, nullptr), 0);
    terminal.pid = fork();
    if (terminal.pid == 0) {
        // Only the leader of a session without a terminal can take one, so this must come before
        // the ioctl that makes the new terminal the controlling one.
        setsid();
        const int tty = open(name, O_RDWR);
        ioctl(tty, TIOCSCTTY, 0);
        for (int fd : {0, 1, 2}) dup2(tty, fd);
        // The child is a copy of the test process, so on failure it leaves by _exit, which skips
        // the exit handlers and buffered output it shares with the parent.
        if (chdir(standInFolder().c_str()) != 0) _exit(127);
        // putenv keeps the pointer instead of copying the text. That holds here because the
        // strings outlive the call to execl, which passes them on.
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        execl(MODE13_BINARY, MODE13_BINARY, nullptr);
        _exit(127);
    }
}

// Starts from -1 so that a failed query cannot pass for an empty queue.
int pendingInput(int fd) {
    int count = -1;
    ioctl(fd, FIONREAD, &count);
    return count;
}

TEST(Terminal, ASignalAtTheSetUpMenuOrDuringTheShowRestoresItAndDropsTypedKeys) {
    ASSERT_FALSE(standInFolder().empty());
    struct Case {
        const char* where;
        std::vector<std::string> env;
        const char* waitFor;
        int signal;
    };
    // The two sets differ only in the setting that brings up the menu. The dummy drivers let SDL
    // run without a screen or a sound card.
    const std::vector<std::string> menu = {"MODE13_SETUP=1", "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"};
    const std::vector<std::string> show = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"};
    const Case cases[] = {
        {"the menu", menu, "Choice: ", SIGINT},
        {"the menu", menu, "Choice: ", SIGTERM},
        {"the menu", menu, "Choice: ", SIGHUP},
        {"the show", show, "module loading...", SIGTERM},
        {"the show", show, "module loading...", SIGINT},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.where) + ", " + signalName(c.signal);
        OnATerminal terminal;
        startOnATerminal(terminal, c.env);
        ASSERT_TRUE(terminal.readUntil(c.waitFor, endBound)) << context << "\n" << terminal.output;
        // The awaited text shows only that it was printed; the pause gives the program time to go
        // on to where it waits for keys or plays.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string typed = "echo typed\n";
        // Typed but not meant for the program: left in the queue, this line would be run by the
        // user's shell as a command. It ends in a newline, so it counts as pending input in line
        // mode too.
        ASSERT_EQ(write(terminal.master, typed.data(), typed.size()), ssize_t(typed.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(terminal.pid, c.signal);
        EXPECT_EQ(terminal.exitStatus(), 128 + c.signal) << context << "\n" << terminal.output;
        // The program has ended, but its last words may still be waiting in the terminal. The
        // result is ignored because the next check looks for the full text and gives a better
        // message.
        terminal.readUntil("interrupted by", endBound);
        EXPECT_NE(terminal.output.find("mode13: interrupted by " + signalName(c.signal)), std::string::npos)
            << context << "\n" << terminal.output;
        // The settings belong to the terminal and not to the program, so they can be read after
        // its end through the slave side that was kept open. Echo and line mode are what a shell's
        // user would miss first.
        termios after {};
        ASSERT_EQ(tcgetattr(terminal.slave, &after), 0);
        EXPECT_TRUE(after.c_lflag & ECHO) << context;
        EXPECT_TRUE(after.c_lflag & ICANON) << context;
        EXPECT_EQ(pendingInput(terminal.slave), 0) << context << ": typed keys are left for the shell";
    }
}

// ---------------------------------------------------------------------------------------
// Captures that write nothing, and the digests' own line

TEST(Nothing, ACaptureThatWritesNothingSaysSoAndFails) {
    ASSERT_FALSE(standInFolder().empty());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* line;
    };
    // Status 2 marks the one case that the arguments alone decide: neither 1 nor 2 is a multiple
    // of 7. The others come out only by running the show. The first expected line stops before its
    // last number, which is not fixed here.
    const Case cases[] = {
        {{"--png", "DIR", "--ticks", "99999999"}, 1,
         "mode13: the capture wrote nothing: no refresh of --ticks came in refreshes 0 to "},
        {{"--png", "DIR", "--from", "5:99", "--to", "6"}, 1,
         "mode13: the capture wrote nothing: no refresh of the show was heard from 5:99 up to 6"},
        {{"--wav", "DIR/show.wav", "--from", "5:99", "--to", "6"}, 1,
         "mode13: the capture wrote nothing: no refresh of the show was heard from 5:99 up to 6"},
        {{"--png", "DIR", "--ticks", "1,2", "--every", "7"}, 2,
         "mode13-tool capture: the capture would write nothing: no tick of --ticks is a multiple of --every 7"},
        {{"--png", "DIR", "--from", "20", "--esc-at", "100"}, 1,
         "mode13: the capture wrote nothing: no refresh of the show was heard from 20 (the run ended at refresh 100)"},
    };
    for (const Case& c : cases) {
        const std::string dir = makeTempDir("empty");
        std::vector<std::string> arguments = {"capture"};
        const std::vector<std::string> more = filledIn(c.arguments, dir, "");
        arguments.insert(arguments.end(), more.begin(), more.end());
        const RunResult run = tool(arguments);
        EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.output;
        // The newline put in front lets one search find the message at the start of any line, the
        // first included.
        EXPECT_NE(("\n" + run.output).find(std::string("\n") + c.line), std::string::npos) << run.output;
        EXPECT_EQ(lineCount(run.output, "nothing"), 1) << run.output;
        // Asking for a file must not create it: a capture without content leaves neither an empty
        // file nor a temporary one.
        EXPECT_TRUE(namesIn(dir).empty()) << c.line;
    }
}

TEST(Nothing, TheDigestsStartOnALineOfTheirOwn) {
    ASSERT_FALSE(standInFolder().empty());
    // One run is ended by --esc-at and the other by --to, since the digests must follow the show's
    // last text on a new line in both.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"capture", "--digest", "--esc-at", "30"},
          std::vector<std::string>{"capture", "--digest", "--to", "1"}}) {
        const RunResult run = tool(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("vrenko party 98.8\ndigest frames "), std::string::npos) << run.output;
    }
}

// ---------------------------------------------------------------------------------------
// One language of units

TEST(Units, EveryTakesRefreshesOrSeconds) {
    ASSERT_FALSE(standInFolder().empty());
    // One second is 70 refreshes, so "1s" and "70" must select the same frames, and "0.5s" every
    // 35th.
    for (const auto& [every, step] : {std::pair{"1s", 70}, std::pair{"70", 70}, std::pair{"0.5s", 35}}) {
        const std::string dir = makeTempDir("every");
        const RunResult run = tool({"capture", "--png", dir, "--every", every, "--esc-at", "200"});
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> expected;
        // The run has refreshes 0 to 199. A step of 70 gives frames 0, 70 and 140; a step of 35
        // gives 0, 35, 70, 105, 140 and 175.
        for (int tick = 0; tick < 200; tick += step) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06d.png", tick);
            expected.push_back(name);
        }
        EXPECT_EQ(namesIn(dir), expected) << every;
    }
    // In turn: a fraction without a unit, zero, a negative number, a unit without a number, an
    // unknown unit and a value too large. Both commands that take the option must refuse them with
    // the status for wrong usage.
    for (const char* bad : {"1.5", "0s", "-1s", "s", "2m", "1e9s"}) {
        EXPECT_EQ(tool({"capture", "--png", "x", "--every", bad}).status, 2) << bad;
        EXPECT_EQ(tool({"sheet", "x.png", "--every", bad}).status, 2) << bad;
    }
    EXPECT_EQ(tool({"capture", "--every", "7"}).status, 2) << "--every without --png writes nothing";
}

}  // namespace
