// The city with a rising window; for now an empty sequence: black frames until the song reaches
// position 69.
#include "parts/parts.h"

void cityWindow() { runEmptySequence(69); }
