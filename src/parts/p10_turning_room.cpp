// The turning room; for now an empty sequence: black frames until the song reaches
// position 56.
#include "parts/parts.h"

const ShowSequence turningRoom = emptySequence("turning room", {.position = 56});
