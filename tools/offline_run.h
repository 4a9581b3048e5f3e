// tools/offline_run.h — what the verbs that play the show offline share: their numbers
// and song places on the command line, and the run itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "entry/entry.h"   // parseWholeNumber, parseSongPlace, showEndPlace

// Why the stretch from `from` to `to` can hold no refresh of the show, or empty.
std::string stretchProblem(const OfflineSettings& settings);

// Plays the show on the offline backend with `settings` (to which it adds where the show
// ends and the stop for a tune that ends too soon) into `sinks` (after a progress line of
// its own), as mode13 would with `showArguments`, then exits.
[[noreturn]] void playShowOffline(OfflineSettings settings, std::vector<CaptureSink> sinks,
                                  std::vector<std::string> showArguments);
