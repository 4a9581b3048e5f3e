// The picture warp; for now an empty sequence: black frames until the song reaches
// position 32.
#include "parts/parts.h"

void pictureWarp() { runEmptySequence(32); }
