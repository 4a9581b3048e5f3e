// Output files written whole or not at all: the bytes go to "PATH.partial" beside PATH,
// every write is checked, and only a file closed without error takes PATH's name. A
// target that exists and is not a regular file (a device, a FIFO, a folder, a link to
// one) is refused before anything is written: renaming over it would replace a device
// node, and writing through it would feed a device. The temporary names are kept in a
// table a signal handler may read, so that a process told to leave at once still removes
// them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_internal.h"

namespace {

constexpr const char* partialSuffix = ".partial";
constexpr size_t flushAt = size_t(1) << 16;   // bytes gathered before a write
constexpr int temporarySlots = 128;           // files open at once: the PNG workers' and a few more
constexpr size_t slotPathBytes = 4096;

// A slot is free (0), being filled (1) or names a temporary file (2).
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[slotPathBytes] = {};
};
TemporarySlot temporaries[temporarySlots];

int rememberTemporary(const std::string& path) {
    if (path.size() >= slotPathBytes) return -1;
    for (int i = 0; i < temporarySlots; ++i) {
        int expected = 0;
        if (!temporaries[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].state.store(2);
        return i;
    }
    return -1;   // the table is full: the file is still removed on every orderly way out
}

void forgetTemporary(int slot) {
    if (slot >= 0) temporaries[slot].state.store(0);
}

std::string reasonOf(int error) { return std::strerror(error); }

// What an existing name is, for the line that refuses it.
const char* kindOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "not a regular file";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool flushPending(OutputFile& file, std::string& why) {
    const uint8_t* bytes = file.pending.data();
    size_t left = file.pending.size();
    while (left > 0) {
        const ssize_t written = write(file.descriptor, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            why = file.path + ": " + reasonOf(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        left -= size_t(written);
    }
    file.pending.clear();
    return true;
}

// The temporary file, made anew: one left by a run that was killed is a regular file of
// the same name and goes first; anything else in its place is left alone. -1 and errno
// when it cannot be made.
int createTemporary(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int error = errno;
        struct stat existing {};
        if (error != EEXIST || lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
            unlink(path.c_str()) != 0) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Where the bytes go: the file a link to a regular file names, else the name itself.
std::string replacedFile(const std::string& path) {
    struct stat link {};
    char resolved[slotPathBytes] = {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && realpath(path.c_str(), resolved)) return resolved;
    return path;
}

}  // namespace

std::string outputTargetProblem(const std::string& path) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) return errno == ENOENT ? std::string() : path + ": " + reasonOf(errno);
    if (S_ISREG(named.st_mode)) return {};
    if (!S_ISLNK(named.st_mode)) return path + ": " + kindOf(named) + ", not a regular file";
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) return path + ": a link to nothing (" + reasonOf(errno) + ")";
    if (S_ISREG(target.st_mode)) return {};
    return path + ": a link to " + kindOf(target) + ", not a regular file";
}

bool openOutputFile(OutputFile& file, const std::string& path, std::string& why) {
    abandonOutputFile(file);
    if (std::string problem = outputTargetProblem(path); !problem.empty()) {
        why = problem;
        return false;
    }
    machine::catchEndingSignals();   // a signal removes the temporary file
    file.path = path;
    file.target = replacedFile(path);
    file.temporaryPath = file.target + partialSuffix;
    file.descriptor = createTemporary(file.temporaryPath);
    if (file.descriptor < 0) {
        why = file.path + ": " + reasonOf(errno);
        return false;
    }
    file.slot = rememberTemporary(file.temporaryPath);
    file.pending.clear();
    file.pending.reserve(flushAt);
    return true;
}

bool writeOutputFile(OutputFile& file, const void* bytes, size_t count, std::string& why) {
    if (file.descriptor < 0) {
        why = file.path + ": " + reasonOf(EBADF);
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    file.pending.insert(file.pending.end(), from, from + count);
    return file.pending.size() < flushAt || flushPending(file, why);
}

bool rewriteOutputFileStart(OutputFile& file, const void* bytes, size_t count, std::string& why) {
    if (!flushPending(file, why)) return false;
    const ssize_t written = pwrite(file.descriptor, bytes, count, 0);
    if (written == ssize_t(count)) return true;
    why = file.path + ": " + reasonOf(written < 0 ? errno : ENOSPC);
    return false;
}

bool completeOutputFile(OutputFile& file, std::string& why) {
    if (file.descriptor < 0) {
        why = file.path + ": " + reasonOf(EBADF);
        return false;
    }
    bool whole = flushPending(file, why);
    // The file written must still be the one under the temporary name, and the target
    // still something a regular file may replace.
    struct stat opened {};
    struct stat named {};
    if (whole && (fstat(file.descriptor, &opened) != 0 || lstat(file.temporaryPath.c_str(), &named) != 0 ||
                  !sameFile(opened, named))) {
        why = file.path + ": " + file.temporaryPath + " was replaced while it was written";
        whole = false;
    }
    if (whole) {
        if (std::string problem = outputTargetProblem(file.path); !problem.empty()) {
            why = problem;
            whole = false;
        }
    }
    const int descriptor = file.descriptor;
    file.descriptor = -1;
    if (close(descriptor) != 0 && whole) {
        why = file.path + ": " + reasonOf(errno);
        whole = false;
    }
    if (whole && std::rename(file.temporaryPath.c_str(), file.target.c_str()) != 0) {
        why = file.path + ": " + reasonOf(errno);
        whole = false;
    }
    if (!whole) unlink(file.temporaryPath.c_str());
    forgetTemporary(file.slot);
    file.slot = -1;
    file.pending.clear();
    return whole;
}

void abandonOutputFile(OutputFile& file) {
    if (file.descriptor >= 0) {
        close(file.descriptor);
        unlink(file.temporaryPath.c_str());
    }
    file.descriptor = -1;
    forgetTemporary(file.slot);
    file.slot = -1;
    file.pending.clear();
}

bool writeWholeFile(const std::string& path, const void* bytes, size_t count, std::string& why) {
    OutputFile file;
    if (!openOutputFile(file, path, why)) return false;
    if (!writeOutputFile(file, bytes, count, why)) {
        abandonOutputFile(file);
        return false;
    }
    return completeOutputFile(file, why);
}

namespace machine {

// Async-signal-safe: unlink and atomics only.
void removeTemporaryFilesNow() {
    for (TemporarySlot& slot : temporaries)
        if (slot.state.load() == 2) unlink(slot.path);
}

}  // namespace machine
