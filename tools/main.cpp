// mode13-tool: the stand-in data generator, the offline capture and the cue sheet.
#include <cstdio>
#include <cstring>

#include "verbs.h"

namespace {
constexpr const char* usage =
    "usage: mode13-tool data DIR [--preview PNGDIR]\n"
    "       mode13-tool capture [--png DIR] [--wav FILE] [--every N] [--ticks T1,T2,...]\n"
    "                           [--esc-at T] [--digest] [--refresh-digests FILE]\n"
    "                           [-- SHOW-ARGUMENTS]\n"
    "       mode13-tool cues FILE.xm\n";
}

int main(int argc, char** argv) {
    if (argc >= 2) {
        if (std::strcmp(argv[1], "data") == 0) return dataVerb(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "capture") == 0) return captureVerb(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "cues") == 0) return cuesVerb(argc - 2, argv + 2);
    }
    std::fputs(usage, stderr);
    return 2;
}
