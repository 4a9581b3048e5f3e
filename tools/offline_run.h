// tools/offline_run.h — what the verbs that play the show offline share: their numbers
// and song places on the command line, and the run itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "entry/entry.h"   // parseWholeNumber, parseSongPlace, showEndPlace

// How often something is taken, in the one language of the command line: a whole number
// of refreshes ("35"), or a time in seconds with its "s" ("1.5s", at most an hour), which
// is rounded to the nearest refresh (one at least).
bool parseInterval(const std::string& text, int32_t& refreshes);
inline constexpr const char* intervalForms = "N (refreshes, 1 or more) or SECONDSs (1.5s)";

// Why the stretch from `from` to `to` can hold no refresh of the show, or empty.
std::string stretchProblem(const OfflineSettings& settings);

// Plays the show on the offline backend with `settings` (to which it adds where the show
// ends and the stop for a tune that ends too soon) into `sinks` (after a progress line of
// its own), as mode13 would with `showArguments`, then exits.
[[noreturn]] void playShowOffline(OfflineSettings settings, std::vector<CaptureSink> sinks,
                                  std::vector<std::string> showArguments);
