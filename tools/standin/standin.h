// tools/standin/standin.h — the stand-in data set: original pictures, palettes, tables,
// sprites, maps, meshes and the tune, made from code, the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes every file of the set into `folder` (created if missing). On failure returns
// false and says why in `error`.
bool writeStandInData(const std::string& folder, std::string& error);

// The bytes of "zig.xm".
std::vector<uint8_t> standInTune();
