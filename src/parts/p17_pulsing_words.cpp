// The pulsing words over plasma; for now an empty sequence: black frames until the song reaches
// position 93.
#include "parts/parts.h"

const ShowSequence pulsingWords = emptySequence("pulsing words over plasma", {.position = 93});
