// The turning wire outline; for now an empty sequence: black frames until the song reaches
// position 77.
#include "parts/parts.h"

const ShowSequence wireOutline = emptySequence("turning wire outline", {.position = 77});
