// mode13-tool: the stand-in data generator, the offline capture, the contact sheet and
// the cue sheet.
#include <cstdio>
#include <cstring>

#include "verbs.h"

namespace {
constexpr const char* usage =
    "usage: mode13-tool data DIR [--preview PNGDIR]\n"
    "       mode13-tool capture [--video FILE.mkv|FILE.mp4] [--fps N] [--png DIR] [--wav FILE]\n"
    "                           [--every N] [--ticks T1,T2,...] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                           [--esc-at T] [--digest] [--refresh-digests FILE]\n"
    "                           [-- SHOW-ARGUMENTS]\n"
    "       mode13-tool sheet OUT.png [--every SECONDS] [--columns N] [--from POS[:ROW]] [--to POS[:ROW]]\n"
    "                         [-- SHOW-ARGUMENTS]\n"
    "       mode13-tool cues FILE.xm\n";
}

int main(int argc, char** argv) {
    if (argc >= 2) {
        if (std::strcmp(argv[1], "data") == 0) return dataVerb(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "capture") == 0) return captureVerb(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "cues") == 0) return cuesVerb(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "sheet") == 0) return sheetVerb(argc - 2, argv + 2);
    }
    std::fputs(usage, stderr);
    return 2;
}
