// mode13-tool facts: the machine's fixed numbers, one "name value" a line, for scripts
// that turn seconds of show into refreshes and back.
#include <cstdio>

#include "platform/platform.h"
#include "verbs.h"

int factsVerb(int argc, char** /*argv*/) {
    if (argc != 0) {
        std::fputs("usage: mode13-tool facts\n", stderr);
        return 2;
    }
    std::printf("refresh-rate %d\n", refreshesPerSecond);
    return 0;
}
