// The final tunnel; for now an empty sequence: black frames until the song reaches
// position 99, past row 32.
#include "parts/parts.h"

const ShowSequence finalTunnel = emptySequence("final tunnel", {.position = 99, .pastRow = 32});
