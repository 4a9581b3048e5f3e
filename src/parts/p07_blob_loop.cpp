// The loop of light blobs; for now an empty sequence: black frames until the song reaches
// position 40.
#include "parts/parts.h"

const ShowSequence blobLoop = emptySequence("loop of light blobs", {.position = 40});
