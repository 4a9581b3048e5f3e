// Fuzz target of the sound layer's XM structure check and sync scan.
//
// Input: the file. Checked besides the sanitizers: a refused file is left as it was and
// yields no syncs; an accepted one changes only the effect and parameter bytes of its
// syncs, every sync names a pattern and channel the file has, and the stripped file is
// accepted again with the same layout and no syncs left.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> original(data, data + size);
    std::vector<uint8_t> bytes = original;
    XmLayout layout;
    std::vector<SyncCommand> syncs;
    const std::string problem = stripXmSyncs(bytes, layout, syncs);
    if (!problem.empty()) {
        fuzz::require(bytes == original, "a refused file is left as it was");
        fuzz::require(syncs.empty(), "a refused file yields no syncs");
        return 0;
    }

    fuzz::require(layout.channels >= 1 && layout.channels <= 32, "an accepted file has 1 to 32 channels");
    size_t changed = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != original[i]) {
            fuzz::require(bytes[i] == 0, "stripping only zeroes bytes");
            ++changed;
        }
    // Each sync clears its effect byte (32, so always a change) and maybe its parameter.
    fuzz::require(changed >= syncs.size() && changed <= 2 * syncs.size(), "stripping touches only the syncs");
    for (const SyncCommand& s : syncs)
        fuzz::require(s.pattern < layout.patterns && s.channel < layout.channels,
                      "a sync names a pattern and a channel of the file");

    std::vector<uint8_t> again = bytes;
    XmLayout layout2;
    std::vector<SyncCommand> syncs2;
    fuzz::require(stripXmSyncs(again, layout2, syncs2).empty(), "a stripped file is accepted again");
    fuzz::require(syncs2.empty() && again == bytes, "a stripped file has no syncs left");
    fuzz::require(layout2.channels == layout.channels && layout2.patterns == layout.patterns,
                  "a stripped file keeps its layout");
    return 0;
}
