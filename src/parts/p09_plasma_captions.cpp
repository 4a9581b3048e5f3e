// The captions over glowing plasma; for now an empty sequence: black frames until the song reaches
// position 48.
#include "parts/parts.h"

const ShowSequence plasmaCaptions = emptySequence("captions over glowing plasma", {.position = 48});
