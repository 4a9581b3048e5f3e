// The picture warp; for now an empty sequence: black frames until the song reaches
// position 32.
#include "parts/parts.h"

const ShowSequence pictureWarp = emptySequence("picture warp", {.position = 32});
