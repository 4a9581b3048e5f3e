// The tunnel warp; for now an empty sequence: black frames until the song reaches
// position 44.
#include "parts/parts.h"

const ShowSequence tunnelWarp = emptySequence("tunnel warp", {.position = 44});
