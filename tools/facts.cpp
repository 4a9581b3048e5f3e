// mode13-tool facts: the machine's fixed numbers, one "name value" a line, for scripts
// that turn seconds of show into refreshes and back.
#include <cstdio>

#include "platform/platform.h"
#include "verbs.h"

const char* const factsUsage =
    "usage: mode13-tool facts\n"
    "  prints the machine's fixed numbers, one \"name value\" a line: refresh-rate (a second's\n"
    "  refreshes)\n";

int factsVerb(int argc, char** /*argv*/) {
    if (argc != 0) return verbUsageError("facts", "takes no arguments");
    std::printf("refresh-rate %d\n", refreshesPerSecond);
    return 0;
}
