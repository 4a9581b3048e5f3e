// The swirl warp; for now an empty sequence: black frames until the song reaches
// position 65.
#include "parts/parts.h"

const ShowSequence swirlWarp = emptySequence("swirl warp", {.position = 65});
