// src/entry/entry.h — the top of the show: the command line, the start-up order and the
// show table. Every other folder stands below this one and includes nothing of it.
#pragma once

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
