// src/platform/web.h — what the web page's entry (web/main.cpp) sees of the web backend.
// Only the Emscripten build has it.
#pragma once

// Chooses the backend before the show starts. The page asking for one refresh T
// (index.html#tick=T): the offline backend on virtual time, without sound, up to T; that
// frame is drawn on the canvas and the page's title becomes "mode13 tick T digest D", D
// its frameDigest, as the native refresh digests list it. Otherwise
// the live page: the canvas, the keyboard, and the clock of the audio the page plays.
void platformUseWebPage();
