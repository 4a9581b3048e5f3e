// src/parts/parts.h — the eighteen sequences of the show, in show order. Each is one
// source file: its state, its set-up, its update per tick and its render per pass, and
// one Sequence record that names them and the song position it ends at. The show table
// (entry/) plays these; the tests step them.
#pragma once
#include <cstdint>

#include "show/show.h"

extern const ShowSequence openingTitles;
extern const ShowSequence roomPictures;
extern const ShowSequence tunnelFlight;
extern const ShowSequence splineOfLight;
extern const ShowSequence pictureWarp;
extern const ShowSequence planeFlight;
extern const ShowSequence blobLoop;
extern const ShowSequence tunnelWarp;
extern const ShowSequence plasmaCaptions;
extern const ShowSequence turningRoom;
extern const ShowSequence tripleTunnel;
extern const ShowSequence swirlWarp;
extern const ShowSequence cityWindow;
extern const ShowSequence splineLoop;
extern const ShowSequence wireOutline;
extern const ShowSequence landscapeWindow;
extern const ShowSequence pulsingWords;
extern const ShowSequence finalTunnel;

// 1 when the opening titles leave out their landscape; set by the entry from the command
// line before the first sequence.
extern int landscapeOff;
