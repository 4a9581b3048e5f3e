// src/data/data.h — data loading: the packed-block decoder, the PCX readers, and the
// start-up catalogue of the show's buffers with its precalculated tables.
#pragma once
#include <cstdint>

// Loads every asset, builds the tables, starts the sound system, the keyboard handler
// and the tune; on return the display is in graphics mode and showStartTicks is taken.
void loadAssets();
