// mode13-tool data DIR [--preview PNGDIR]: writes the stand-in data set into DIR and,
// when asked, every buffer of it as a PNG seen through its sequence's palette.
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/standin.h"
#include "standin/standin_parts.h"
#include "verbs.h"

// Reads a target folder and an optional preview folder, writes the data set into the first and
// then, if asked, the pictures into the second. Wrong arguments give the usage status, while a
// failure in writing prints its reason and gives 1.
const char* const dataUsage =
    "usage: mode13-tool data DIR [--preview PNGDIR]\n"
    "  writes the stand-in data set (13 PCX files, moekke.dat, 3 meshes, zig.xm) into DIR;\n"
    "  --preview also writes each buffer as a PNG through the palette it is shown with,\n"
    "  and sizes.txt (each block's packed size against its budget)\n";

int dataVerb(int argc, char** argv) {
    std::string folder;
    std::string previewFolder;
    for (int i = 0; i < argc; ++i) {
        // As the last argument, "--preview" has no folder to take; it then fails the next test
        // too, for its leading dash, and is reported as unexpected.
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            previewFolder = argv[++i];
        } else if (folder.empty() && argv[i][0] != '-') {
            folder = argv[i];
        } else {
            return verbUsageError("data", std::string("unexpected argument '") + argv[i] + "'");
        }
    }
    if (folder.empty()) return verbUsageError("data", "the data set needs its DIR");
    std::string error;
    // Runs before the preview, so a preview that fails still leaves the data set in its folder.
    if (!writeStandInData(folder, error)) {
        std::fprintf(stderr, "mode13-tool data: %s\n", error.c_str());
        return 1;
    }
    if (!previewFolder.empty()) {
        try {
            // The set is built here for the preview, because the call above hands back only
            // success or an error text.
            if (!standin::writePreview(standin::buildStandInSet(), previewFolder, error)) {
                std::fprintf(stderr, "mode13-tool data: %s\n", error.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mode13-tool data: %s\n", e.what());
            return 1;
        }
    }
    return 0;
}
