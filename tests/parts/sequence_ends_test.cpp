// Where each sequence hands over: the song position its loop ends at, in show order, and
// the one that also waits for a row.
#include "parts/sequence_fixture.h"

namespace {

TEST(SequenceEnds, EachSequenceEndsAtItsOwnPosition) {
    struct Case {
        const ShowSequence& sequence;
        uint32_t position;
        int32_t pastRow;
    };
    const Case cases[] = {
        {openingTitles, 12, -1}, {roomPictures, 16, -1},    {tunnelFlight, 24, -1},   {splineOfLight, 28, -1},
        {pictureWarp, 32, -1},   {planeFlight, 36, -1},     {blobLoop, 40, -1},       {tunnelWarp, 44, -1},
        {plasmaCaptions, 48, -1}, {turningRoom, 56, -1},    {tripleTunnel, 60, -1},   {swirlWarp, 65, -1},
        {cityWindow, 69, -1},    {splineLoop, 75, -1},      {wireOutline, 77, -1},    {landscapeWindow, 85, -1},
        {pulsingWords, 93, -1},  {finalTunnel, 99, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sequence.end.position, c.position) << c.sequence.name;
        EXPECT_EQ(c.sequence.end.pastRow, c.pastRow) << c.sequence.name;
    }
}

}  // namespace
