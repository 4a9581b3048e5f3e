// The plane flight; for now an empty sequence: black frames until the song reaches
// position 36.
#include "parts/parts.h"

const ShowSequence planeFlight = emptySequence("plane flight", {.position = 36});
