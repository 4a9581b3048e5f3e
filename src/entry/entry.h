// src/entry/entry.h — the top of the show: the command line, the start-up order and the
// show table. Every other folder stands below this one and includes nothing of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "show/show.h"

// Reads the one optional argument, starts everything up, plays the eighteen sequences and
// ends the show. Returns after the report.
void runShow(int argc, char** argv);

// 1 when the first argument starts with the eight characters "-mjusica".
int landscapeFlagFrom(int argc, char** argv);

// The start-up's data steps, in their order, with their progress marks: the buffers and
// the data files, the scenes, the tables, the check of the files read later (those the
// sequences read at their start, and the tune). Fatal on a missing or damaged file. The
// benchmarks and the sequence tests stand on it too.
void loadShowData();

// The whole start-up: loadShowData, then the sound system, the keyboard handler, the
// graphics mode and the tune; on return the display is in graphics mode and
// showStartTicks is taken.
void startUp();

// The eighteen sequences in show order; the entry waits for position 44 before the ninth.
inline constexpr int showSequenceCount = 18;
inline constexpr int secondHalfFirstSequence = 8;   // index of the ninth
extern const ShowSequence* const showTable[showSequenceCount];

// The place at which the show's last sequence returns: its end position, past its row.
SongPlace showEndPlace();

// ---------------------------------------------------------------------------------------
// mode13's command line

// A whole decimal number in [low, INT32_MAX]; nothing else, no sign games, no trailing text.
bool parseWholeNumber(const std::string& text, long low, int32_t& value);

// "POS" or "POS:ROW", as `mode13-tool cues` prints them: position and row 0..255.
bool parseSongPlace(const std::string& text, SongPlace& place);

inline constexpr int usageErrorStatus = 2;

// What the command line asks for. The host's options (and, where an option is not given,
// the environment's MODE13_* settings) are taken out; the show's own arguments are left
// in their order.
struct CommandLine {
    enum class Action { show, help, version, usageError };
    Action action = Action::show;
    std::string error;                 // usageError: the one line of what is wrong
    HostSettings host;
    std::optional<SongPlace> from;     // --from: where the show goes live
    std::vector<std::string> showArguments;
};

// Reads the environment through `environment` (nullptr: not set), so that the rules can
// be checked without touching the process's own.
using Environment = std::function<const char*(const char* name)>;
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const Environment& environment);

// mode13's usage, as --help prints it.
extern const char* const mode13Usage;

// The whole program: the command line, then the show. Returns the status of what ends
// before the show (help, version, a usage error); the show itself leaves through
// platformExit.
int mode13Main(int argc, char** argv);
