// The host's settings, as mode13's options and environment gave them, and what the
// command line needs to know of the machine: its version and whether a folder is there.
#include <strings.h>

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace {

HostSettings host;

}  // namespace

void platformUseHostSettings(const HostSettings& settings) { host = settings; }

const HostSettings& platformHostSettings() { return host; }

bool parseSwitch(const std::string& text, bool& on) {
    constexpr const char* onWords[] = {"1", "true", "yes", "on"};
    constexpr const char* offWords[] = {"0", "false", "no", "off"};
    for (const bool value : {true, false})
        for (const char* word : value ? onWords : offWords)
            if (strcasecmp(text.c_str(), word) == 0) {
                on = value;
                return true;
            }
    return false;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}
