// The spline loop with travelling light; for now an empty sequence: black frames until the song reaches
// position 75.
#include "parts/parts.h"

const ShowSequence splineLoop = emptySequence("spline loop with travelling light", {.position = 75});
