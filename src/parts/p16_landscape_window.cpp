// The landscape window; for now an empty sequence: black frames until the song reaches
// position 85.
#include "parts/parts.h"

const ShowSequence landscapeWindow = emptySequence("landscape window", {.position = 85});
