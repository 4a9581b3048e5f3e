// The final tunnel; for now an empty sequence: black frames until the song reaches
// position 99, past row 32.
#include "parts/parts.h"

void finalTunnel() { runEmptySequence(99, 32); }
