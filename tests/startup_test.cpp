// The start-up's file checks: only regular files of a sane size are read, each refusal
// ends the show with the reader's own message before the display changes, the tune
// included, and a file that cannot be read is followed by where the show looked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Long enough for a whole start-up; a run that blocks on a file is killed here instead
// of holding the suite until its own time-out.
const std::vector<std::string> underTimeLimit = {"/usr/bin/timeout", "-s", "KILL", "60"};

// Ways a data file's name can stand for something that is not a file of the show.
enum class Kind { fifo, linkToZero, folder, linkToDevice, overSize, missing };

void makeEntry(const fs::path& at, Kind kind) {
    fs::remove_all(at);
    switch (kind) {
    case Kind::fifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    case Kind::linkToZero: fs::create_symlink("/dev/zero", at); break;
    case Kind::folder: fs::create_directory(at); break;
    case Kind::linkToDevice: fs::create_symlink("/dev/null", at); break;
    case Kind::overSize:   // sparse: the size is stated, nothing is written
        writeFileBytes(at.string(), {});
        fs::resize_file(at, dataFileByteLimit + 1);
        break;
    case Kind::missing: break;
    }
}

// ---------------------------------------------------------------------------------------
// The reader itself

struct ReadCase {
    Kind kind;
    DataFileRead expected;
    const char* why;
};

TEST(DataFiles, OnlyRegularFilesWithinTheLimitAreRead) {
    const std::string folder = makeTempDir("read");
    setenv("MODE13_DATA", folder.c_str(), 1);
    const ReadCase cases[] = {
        {Kind::fifo, DataFileRead::missing, "a FIFO would block until a writer came"},
        {Kind::linkToZero, DataFileRead::missing, "a link to an endless device"},
        {Kind::folder, DataFileRead::missing, "a folder"},
        {Kind::linkToDevice, DataFileRead::missing, "a device, even one that reads empty"},
        {Kind::overSize, DataFileRead::tooLarge, "one byte over the limit"},
        {Kind::missing, DataFileRead::missing, "nothing there"},
    };
    for (const ReadCase& c : cases) {
        makeEntry(fs::path(folder) / "case.bin", c.kind);
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(readDataFile("case.bin", bytes), c.expected) << c.why;
        EXPECT_TRUE(bytes.empty()) << c.why << ": nothing of a refused file is kept";
    }

    writeFileBytes(folder + "/plain.bin", {7, 0, 9});
    fs::create_symlink(folder + "/plain.bin", folder + "/link.bin");
    for (const char* name : {"plain.bin", "link.bin"}) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(readDataFile(name, bytes), DataFileRead::ok) << name;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0, 9})) << name;
    }
    writeFileBytes(folder + "/full.bin", {});
    fs::resize_file(folder + "/full.bin", dataFileByteLimit);
    std::vector<uint8_t> full;
    EXPECT_EQ(readDataFile("full.bin", full), DataFileRead::ok) << "a file of exactly the limit is taken";
    EXPECT_EQ(full.size(), dataFileByteLimit);

    setenv("MODE13_DATA", "/dev", 1);   // devices by their own names, not through a link
    for (const char* device : {"zero", "null"}) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(readDataFile(device, bytes), DataFileRead::missing) << device;
    }
    unsetenv("MODE13_DATA");
}

// ---------------------------------------------------------------------------------------
// Whole start-ups on the stand-in data

const std::string& standInFolder() {
    static const std::string folder = [] {
        const std::string dir = makeTempDir("startup-data");
        const RunResult made = runProgram({MODE13_TOOL, "data", dir}, "");
        if (made.status != 0) ADD_FAILURE() << "mode13-tool data failed:\n" << made.output;
        return made.status == 0 ? dir : std::string();
    }();
    return folder;
}

// The stand-in set with `name` made into `kind`, in a folder of its own.
std::string folderWith(const std::string& name, Kind kind) {
    const std::string folder = makeTempDir("startup");
    for (const fs::directory_entry& entry : fs::directory_iterator(standInFolder()))
        fs::copy(entry.path(), folder / entry.path().filename());
    makeEntry(fs::path(folder) / name, kind);
    return folder;
}

RunResult runUnderTimeLimit(const std::vector<std::string>& program, const std::string& folder,
                            const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = underTimeLimit;
    argv.insert(argv.end(), program.begin(), program.end());
    return runProgram(argv, folder, env);
}

std::string tail(const std::string& text) { return text.substr(text.size() > 300 ? text.size() - 300 : 0); }

struct RefusedFile {
    const char* name;
    Kind kind;
    std::string message;   // the reader's own, as the show prints it
    bool saysWhere;        // followed by the line naming the folder
};

TEST(StartUp, RefusesEveryFileThatIsNotOneOfTheShowsBeforeTheSoundStartUp) {
    ASSERT_FALSE(standInFolder().empty());
    const RefusedFile cases[] = {
        {"retro1.pcx", Kind::fifo, "\nretro1.pcx not found\n", true},
        {"huone2.pcx", Kind::linkToZero, "\nhuone2.pcx not found\n", true},
        {"laati.3ds", Kind::folder, "\ncan't open laati.3ds\n", true},
        {"croom.3ds", Kind::linkToDevice, "\ncan't open croom.3ds\n", true},
        {"moekke.dat", Kind::overSize, "moekke.dat is damaged\n", false},
        {"page04.pcx", Kind::overSize, "page04.pcx is damaged\n", false},
        {"zig.xm", Kind::fifo, "\nMIDAS error: zig.xm: not found\n", true},
        {"zig.xm", Kind::linkToZero, "\nMIDAS error: zig.xm: not found\n", true},
        {"zig.xm", Kind::overSize, "MIDAS error: zig.xm: larger than any tune\n", false},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folderWith(c.name, c.kind);
        const RunResult run = runUnderTimeLimit({MODE13_TOOL, "capture"}, folder);
        EXPECT_EQ(run.status, 255) << tail(run.output);
        const size_t at = run.output.find(c.message);
        ASSERT_NE(at, std::string::npos) << tail(run.output);
        const std::string after = run.output.substr(at + c.message.size());
        if (c.saysWhere) {
            const std::string where = "mode13: looked in " + fs::canonical(folder).string() +
                                      " (the current folder), where " + c.name + " is not a file it can read; ";
            EXPECT_EQ(after.rfind(where, 0), 0u) << after;
            EXPECT_EQ(after.find('\n'), after.size() - 1) << "one line after the message, and nothing more";
        } else {
            EXPECT_EQ(after, "") << "the message is the last output";
        }
        EXPECT_EQ(run.output.find("Initializing MIDAS"), std::string::npos);
        fs::remove_all(folder);
    }
}

// Live, the first switch to graphics mode opens the window; without a display to open it
// on, the show says so and ends. A bad tune must be refused before that.
TEST(StartUp, ABadTuneIsRefusedBeforeTheWindowOpens) {
    ASSERT_FALSE(standInFolder().empty());
    const std::vector<std::string> noDisplay = {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"};
    const std::string windowLine = "no display to open a window on";

    const RunResult good = runUnderTimeLimit({MODE13_BINARY}, standInFolder(), noDisplay);
    EXPECT_EQ(good.status, 255) << tail(good.output);
    EXPECT_NE(good.output.find(windowLine), std::string::npos) << "the good tune reaches the window: " << tail(good.output);

    const std::string cut = folderWith("zig.xm", Kind::missing);
    std::vector<uint8_t> tune = readFileBytes(standInFolder() + "/zig.xm");
    tune.resize(tune.size() / 2);
    writeFileBytes(cut + "/zig.xm", tune);
    const std::string missing = folderWith("zig.xm", Kind::missing);
    for (const std::string& folder : {cut, missing}) {
        const RunResult run = runUnderTimeLimit({MODE13_BINARY}, folder, noDisplay);
        EXPECT_EQ(run.status, 255) << tail(run.output);
        EXPECT_NE(run.output.find("MIDAS error: zig.xm: "), std::string::npos) << tail(run.output);
        EXPECT_EQ(run.output.find(windowLine), std::string::npos) << tail(run.output);
    }
}

}  // namespace
