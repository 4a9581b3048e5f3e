// tools/verbs.h — the verbs of mode13-tool. Each takes the arguments after its name and
// returns the process exit status; each has its usage text in its own file, which
// `mode13-tool VERB --help` prints and the tool's summary is built from.
#pragma once
#include <string>

int dataVerb(int argc, char** argv);      // data DIR
int captureVerb(int argc, char** argv);   // capture [options] [-- SHOW-ARGUMENTS]
int cuesVerb(int argc, char** argv);      // cues FILE.xm
int sheetVerb(int argc, char** argv);     // sheet OUT.png [options] [-- SHOW-ARGUMENTS]
int factsVerb(int argc, char** argv);     // facts

// "usage: mode13-tool VERB ..." lines, then lines of what the verb does.
extern const char* const dataUsage;
extern const char* const captureUsage;
extern const char* const cuesUsage;
extern const char* const sheetUsage;
extern const char* const factsUsage;

inline constexpr int usageStatus = 2;

// "mode13-tool VERB: WHY" and where the usage is, on standard error; returns usageStatus.
int verbUsageError(const char* verb, const std::string& why);
