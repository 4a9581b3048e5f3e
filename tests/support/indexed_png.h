// tests/support/indexed_png.h — reading back the indexed PNG frames a capture writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One captured refresh: its indexed pixels and its palette (8-bit levels, 3 per entry).
struct IndexedFrame {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

// Empty when the file is missing or not a PNG.
IndexedFrame readIndexedPng(const std::string& path);
