// The triple tunnel; for now an empty sequence: black frames until the song reaches
// position 60.
#include "parts/parts.h"

const ShowSequence tripleTunnel = emptySequence("triple tunnel", {.position = 60});
