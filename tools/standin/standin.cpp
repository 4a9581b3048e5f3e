// The stand-in data set: builds every buffer, packs the blocks of "moekke.dat" into their
// budgets, and writes the PCX pictures, the meshes and the tune.
#include "standin/standin.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "data/data.h"
#include "platform/platform.h"
#include "standin/standin_parts.h"
#include "writers/mesh3ds.h"
#include "writers/pack.h"
#include "writers/pcx.h"

namespace standin {

namespace {

// Block number n (1..63) of the catalogue's table, as the set numbers its blocks.
const PackedBlock& blockNumbered(int n) { return packedBlocks[n - 1]; }

std::string blockName(int n) { return "block " + std::to_string(n) + " (" + bufferOf(blockNumbered(n)).name + ")"; }

}  // namespace

StandInSet buildStandInSet() {
    StandInSet set;
    buildTitles(set);
    buildRooms(set);
    buildGlows(set);
    buildTunnels(set);
    buildWarps(set);
    for (int bank = 1; bank <= 5; ++bank)
        set.blocks[size_t(bank)] = joinPalettes(set.bankFirst[size_t(bank)], set.bankSecond[size_t(bank)]);
    for (int n = 1; n <= packedBlockCount; ++n) {
        const Bytes& block = set.blocks[size_t(n)];
        if (int(block.size()) != blockNumbered(n).destinationBytes)
            throw std::logic_error(blockName(n) + " holds " + std::to_string(block.size()) + " bytes, not " +
                                   std::to_string(blockNumbered(n).destinationBytes));
    }
    if (set.dotSprite.size() != size_t(dotSpriteRawBytes)) throw std::logic_error("dotSprite is not 25 bytes");
    return set;
}

std::string packedSizeReport(const StandInSet& set) {
    std::string report = "block  buffer               packed  budget\n";
    for (int n = 1; n <= packedBlockCount; ++n) {
        const Bytes& block = set.blocks[size_t(n)];
        char line[96] = {};
        std::snprintf(line, sizeof line, "%5d  %-20s %6zu  %6d\n", n, bufferOf(blockNumbered(n)).name,
                      packBlock(block.data(), block.size()).size(), blockNumbered(n).packedSize);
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
    for (int n = 1; n <= packedBlockCount; ++n) {
        const Bytes& block = set.blocks[size_t(n)];
        const int budget = blockNumbered(n).packedSize;
        Bytes packed = packBlock(block.data(), block.size());
        if (int(packed.size()) > budget)
            over += "\n  " + blockName(n) + " packs to " + std::to_string(packed.size()) + " bytes, over its " +
                    std::to_string(budget);
        packed.resize(size_t(budget), 0);
        file.insert(file.end(), packed.begin(), packed.end());
        if (n == rawBytesAfterBlock) file.insert(file.end(), set.dotSprite.begin(), set.dotSprite.end());
    }
    if (!over.empty()) throw std::runtime_error("blocks over their packed size:" + over);
    return file;
}

// Whole or not at all: a full disk leaves the file that was there, or none.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::string why;
    if (!writeWholeFile(path.string(), bytes.data(), bytes.size(), why)) throw std::runtime_error("cannot write " + why);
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
