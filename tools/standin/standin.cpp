// The stand-in data set: builds every buffer, packs the blocks of "moekke.dat" into their
// budgets, and writes the PCX pictures, the meshes and the tune.
#include "standin/standin.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "standin/standin_parts.h"
#include "writers/mesh3ds.h"
#include "writers/pack.h"
#include "writers/pcx.h"

namespace standin {

const std::array<BlockInfo, 63>& blockTable() {
    static const std::array<BlockInfo, 63> table = {{
        {1, "paletteBank1", 1252, 1536},       {2, "paletteBank2", 1322, 1536},
        {3, "paletteBank3", 958, 1536},        {4, "paletteBank4", 1307, 1536},
        {5, "paletteBank5", 1376, 1536},       {6, "titleLine1", 511, 2525},
        {7, "titleLine4", 393, 1554},          {8, "titleLine2", 489, 2331},
        {9, "titleLine3", 369, 1725},          {10, "titleLine5", 513, 2875},
        {11, "titleLine6", 532, 2472},         {12, "titleLine7", 354, 1701},
        {13, "titleLine8", 427, 1820},         {14, "lineMarkerA", 358, 884},
        {15, "lineMarkerB", 346, 891},         {16, "lineMarkerC", 252, 704},
        {17, "lineMarkerD", 430, 1260},        {18, "landColourMap", 48138, 65536},
        {19, "landHeightMap", 35665, 65536},   {20, "table4", 8312, 65536},
        {21, "picture4", 22126, 64000},        {22, "picture9", 31164, 64000},
        {23, "table9", 9976, 65536},           {24, "glowMap", 41708, 65536},
        {25, "table17", 9769, 65536},          {26, "picture17", 46101, 64000},
        {27, "introBackdrop", 1526, 64000},    {28, "sprite13", 10497, 32899},
        {29, "sprites17", 5102, 22096},        {30, "captions9", 6754, 32369},
        {31, "picture14", 44443, 64000},       {32, "table14", 13281, 65536},
        {33, "blobSprite", 1923, 3844},        {34, "tunnelTexture", 44963, 65536},
        {35, "tunnelShadeTable", 10545, 65536}, {36, "map13", 185, 65536},
        {37, "table13", 3460, 65536},          {38, "picture18", 6200, 64000},
        {39, "tunnelOverlays", 7749, 34210},   {40, "picture5", 23898, 64000},
        {41, "table5", 10272, 65536},          {42, "texture6", 26214, 65536},
        {43, "shadeTable6", 9724, 65536},      {44, "picture15", 37453, 64000},
        {45, "table15", 11798, 65536},         {46, "map5", 30074, 65536},
        {47, "frames10 picture 1", 23864, 64000}, {48, "frames10 picture 2", 29191, 64000},
        {49, "frames10 picture 3", 36583, 64000}, {50, "frames10 picture 4", 26267, 64000},
        {51, "frames10 picture 5", 27754, 64000}, {52, "frames10 picture 6", 28589, 64000},
        {53, "frames10 picture 7", 26215, 64000}, {54, "frames10 picture 8", 28026, 64000},
        {55, "map12", 32836, 65536},           {56, "picture16", 21091, 64000},
        {57, "table16", 9844, 65536},          {58, "texture18", 27940, 65536},
        {59, "shadeTable18", 10141, 65536},    {60, "overlay2a", 2415, 64000},
        {61, "overlay2b", 1192, 64000},        {62, "overlay2c", 1204, 64000},
        {63, "map8", 47477, 65536},
    }};
    return table;
}

StandInSet buildStandInSet() {
    StandInSet set;
    buildTitles(set);
    buildRooms(set);
    buildGlows(set);
    buildTunnels(set);
    buildWarps(set);
    for (int bank = 1; bank <= 5; ++bank)
        set.blocks[size_t(bank)] = joinPalettes(set.bankFirst[size_t(bank)], set.bankSecond[size_t(bank)]);
    for (const BlockInfo& info : blockTable()) {
        const Bytes& block = set.blocks[size_t(info.number)];
        if (int(block.size()) != info.bytes)
            throw std::logic_error("block " + std::to_string(info.number) + " (" + info.buffer +
                                   ") holds " + std::to_string(block.size()) + " bytes, not " +
                                   std::to_string(info.bytes));
    }
    if (set.dotSprite.size() != 25) throw std::logic_error("dotSprite is not 25 bytes");
    return set;
}

std::string packedSizeReport(const StandInSet& set) {
    std::string report = "block  buffer               packed  budget\n";
    for (const BlockInfo& info : blockTable()) {
        const Bytes& block = set.blocks[size_t(info.number)];
        char line[96] = {};
        std::snprintf(line, sizeof line, "%5d  %-20s %6zu  %6d\n", info.number, info.buffer,
                      packBlock(block.data(), block.size()).size(), info.packedSize);
        report += line;
    }
    return report;
}

namespace {

// "moekke.dat": every block packed and padded to exactly its budget, the raw dot sprite
// after block 26. Says which block is over its budget.
Bytes packDataFile(const StandInSet& set) {
    Bytes file;
    std::string over;
    for (const BlockInfo& info : blockTable()) {
        const Bytes& block = set.blocks[size_t(info.number)];
        Bytes packed = packBlock(block.data(), block.size());
        if (int(packed.size()) > info.packedSize)
            over += "\n  block " + std::to_string(info.number) + " (" + info.buffer + ") packs to " +
                    std::to_string(packed.size()) + " bytes, over its " + std::to_string(info.packedSize);
        packed.resize(size_t(info.packedSize), 0);
        file.insert(file.end(), packed.begin(), packed.end());
        if (info.number == 26) file.insert(file.end(), set.dotSprite.begin(), set.dotSprite.end());
    }
    if (!over.empty()) throw std::runtime_error("blocks over their packed size:" + over);
    return file;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    const bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace
}  // namespace standin

bool writeStandInData(const std::string& folder, std::string& error) {
    using namespace standin;
    try {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder))
            throw std::runtime_error("cannot create the folder " + folder);
        const std::filesystem::path dir(folder);
        const StandInSet set = buildStandInSet();
        const Bytes data = packDataFile(set);
        for (const PcxFile& pic : set.pictures)
            writeFile(dir / pic.name, writePcx(pic.width, pic.height, pic.pixels.data(), pic.palette.data()));
        for (const auto& [name, meshes] : set.meshes) writeFile(dir / name, write3ds(meshes));
        writeFile(dir / "moekke.dat", data);
        writeFile(dir / "zig.xm", standInTune());
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
