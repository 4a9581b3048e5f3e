// The captions over glowing plasma; for now an empty sequence: black frames until the song reaches
// position 48.
#include "parts/parts.h"

void plasmaCaptions() { runEmptySequence(48); }
