// The loop of light blobs; for now an empty sequence: black frames until the song reaches
// position 40.
#include "parts/parts.h"

void blobLoop() { runEmptySequence(40); }
