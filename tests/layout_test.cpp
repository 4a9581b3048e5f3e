// The folders of src/ stand in layers: each includes only the folders below it, so that
// data never reaches up into show control, and the sequences never into the show table.
// The capture sinks stand beside the show on the machine: capture/ includes only what is
// below its base (and itself), and nothing else in src/ includes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top, as CMakeLists.txt lists them; numbers/ is a header under all of them.
std::vector<std::string> layers() {
    std::vector<std::string> names{"numbers"};
    std::istringstream words(MODE13_LAYERS);
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

int layerOf(const std::vector<std::string>& names, const std::string& folder) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == folder) return int(i);
    return -1;
}

constexpr const char* captureFolder = "capture";

// The highest layer `folder` may include: its own, or for capture/ that of its base.
int reachOf(const std::vector<std::string>& names, const std::string& folder) {
    return layerOf(names, folder == captureFolder ? std::string(MODE13_CAPTURE_BASE) : folder);
}

TEST(Layout, NoFolderIncludesAFolderAboveIt) {
    const std::vector<std::string> names = layers();
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    int checked = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(fs::path(MODE13_SOURCE_DIR) / "src")) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        const int layer = reachOf(names, name);
        ASSERT_GE(layer, 0) << "src/" << name << " is in no layer of CMakeLists.txt";
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
            std::ifstream in(file.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                ++checked;
                if (name == captureFolder && m[1] == captureFolder) continue;
                const int used = layerOf(names, m[1]);
                EXPECT_TRUE(used >= 0 && used <= layer)
                    << file.path().lexically_relative(MODE13_SOURCE_DIR).string() << ":" << number << " includes "
                    << m[1] << "/, which is not below " << name << "/";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
