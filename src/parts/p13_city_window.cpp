// The city with a rising window; for now an empty sequence: black frames until the song reaches
// position 69.
#include "parts/parts.h"

const ShowSequence cityWindow = emptySequence("city with a rising window", {.position = 69});
