// The spline loop with travelling light; for now an empty sequence: black frames until the song reaches
// position 75.
#include "parts/parts.h"

void splineLoop() { runEmptySequence(75); }
