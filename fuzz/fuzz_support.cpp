// The private data folder of the fuzz targets whose readers take a file name.
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fuzz {
namespace {

// Empty until makeDataFolder succeeds, so it doubles as the sign that the folder exists and later
// calls return the same one. The list beside it names each file once for removal at exit.
std::string folderMade;
std::vector<std::string> filesWritten;

// Leaves nothing behind in /tmp when the fuzzer ends normally.
void removeDataFolder() {
    // The files go first, because rmdir removes only an empty folder.
    for (const std::string& path : filesWritten) std::remove(path.c_str());
    if (!folderMade.empty()) rmdir(folderMade.c_str());
}

}  // namespace

std::string makeDataFolder() {
    if (!folderMade.empty()) return folderMade;
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp; mkdtemp then overwrites the six X characters in this
    // string's own buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mode13-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    folderMade = pattern;
    setenv("MODE13_DATA", folderMade.c_str(), 1);
    std::atexit(removeDataFolder);
    return folderMade;
}

void writeDataFile(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "the fuzz data folder can be written");
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write, and a
    // failed final flush counts as well.
    require(std::fclose(file) == 0 && written, "the fuzz data file is written whole");
    for (const std::string& known : filesWritten)
        if (known == path) return;
    filesWritten.push_back(path);
}

}  // namespace fuzz
