// The host's settings, as mode13's options and environment gave them, and what the
// command line needs to know of the machine: its version and whether a folder is there.
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace {

HostSettings host;

}  // namespace

void platformUseHostSettings(const HostSettings& settings) { host = settings; }

const HostSettings& platformHostSettings() { return host; }

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}
