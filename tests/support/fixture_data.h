// tests/support/fixture_data.h — a minimal but complete data set for the loaders, made
// with the project's own writers: the thirteen PCX files and "moekke.dat" with every
// block packed to exactly its packed size. The meshes and the tune are left to the caller.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes the set into `folder`, which must exist.
void writeFixtureDataSet(const std::string& folder);

// The bytes of the fixture's "moekke.dat": block i unpacks to fixtureBlockContents(i).
std::vector<uint8_t> fixtureDataFile();
std::vector<uint8_t> fixtureBlockContents(int blockIndex);
// The 25 raw bytes between blocks 26 and 27.
std::vector<uint8_t> fixtureDotSprite();
