/*
 * Checks the translations between numbers and what the client sees: scan flags to text, service
 * states and partition results to answer codes with names, and flag bits to the switches of a
 * ScanRequest. Most cases are tables of input and expected output, and they include values without
 * a name, for which the functions still have to give a defined answer.
 */
#include "server/scanstatecodes.h"

#include "media/model/scanrequest.h"
#include "server/scanrequestswitches.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(ScanFlagsText, NamesTheSetBitsInBitOrderAndSkipsTheUnnamedOne)
{
    EXPECT_EQ(scanFlagsToString(0x3), "[rootSearch][deep]");
    // A bit without a name adds nothing, so alone it gives an empty text.
    EXPECT_EQ(scanFlagsToString(0x80), "");
    EXPECT_EQ(scanFlagsToString(0x20001FFF),
              "[rootSearch][deep][urgent][forceRescan][lookupOnly][mustNotifyDataBaseObservers][factoryScan]"
              "[singleFileScan][temporaryScan][lookupAndTemporaryScan][compareFoldersOnly][cancel]");
}

TEST(ScanStateCodes, TheServiceStateBecomesTheClientsCode)
{
    struct Case
    {
        int32 state;
        bool partiallyExcluded;
        int64 answer;
        std::string text;
    };
    // Two rules beyond the named states: -1 answers 15, while 7 answers 0, and both have their low
    // byte as text. Partial exclusion adds 0x100 and a second word, so 2 becomes 0x102 and 15
    // becomes 0x10F.
    const Case cases[] = {
        {-1, false, 15, "\xFF"},
        {0, false, 0, "kNotScanned"},
        {1, false, 1, "kScanning"},
        {2, false, 2, "kCompletelyScanned"},
        {3, false, 3, "kPartiallyScanned"},
        {4, false, 4, "kExcluded"},
        {7, false, 0, "\x07"},
        {2, true, 0x102, "kCompletelyScanned kPartiallyExcludedFlag"},
        {-1, true, 0x10F, "\xFF kPartiallyExcludedFlag"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(scanStateAnswer(c.state, c.partiallyExcluded), c.answer) << c.state;
        EXPECT_EQ(scanStateText(c.state, c.partiallyExcluded), c.text) << c.state;
    }
}

TEST(PartitionCodes, NamedCodesAnswerTheirFlagsOthersNothing)
{
    struct Case
    {
        tresult code;
        int64 flags;
        std::string name;
    };
    // Unnamed codes such as 5 answer flags 0 just as success does; only the empty name tells them
    // apart.
    const Case cases[] = {{0, 0, "kNoError"},
                          {1, 1, "kUnknownError"},
                          {100, 2, "kTransferError"},
                          {101, 3, "kWriteProtected"},
                          {5, 0, ""},
                          {-1, 0, ""}};
    for (const Case& c : cases)
    {
        const PartitionAnswer answer = partitionAnswer(c.code);
        EXPECT_EQ(answer.flags, c.flags) << c.code;
        EXPECT_EQ(std::string(answer.name), c.name) << c.code;
    }
}

TEST(ScanSwitches, EachSwitchFollowsItsBitAndTheLookupSwitchOnlyPlainQueries)
{
    QmMedia::ScanRequest none;
    setScanSwitches(none, 0);
    EXPECT_EQ(none.rootSearch, 0);
    EXPECT_EQ(none.cancelDelayedRemoval, 0);
    // With no bits at all the request counts as a plain query, so this switch is 1 although its
    // flag is not set.
    EXPECT_EQ(none.lookupOnly, 1);

    QmMedia::ScanRequest all;
    setScanSwitches(all, 0x1FFF);
    for (uint8 value :
         {all.rootSearch, all.deep, all.urgent, all.forceRescan, all.mustNotifyDataBaseObservers,
          all.nonInterruptibleFactoryScan, all.cancelDelayedRemoval, all.singleFileScan, all.temporaryScan,
          all.lookupAndTemporaryScan, all.compareFoldersOnly})
        EXPECT_EQ(value, 1);
    // Stays 0 even with the low thirteen bits set, so none of them reaches this switch.
    EXPECT_EQ(all.synchronousScan, 0);

    struct Case
    {
        int64 flags;
        uint8 lookup;
    };
    // lookupOnly (0x10) and cancel are not handed on: they neither set nor clear it.
    for (const Case& c : {Case{0x3, 1}, Case{0x10, 1}, Case{0x20000000, 1}, Case{0x8, 0}, Case{0x200, 0},
                          Case{0x400, 0}, Case{0x13, 1}})
    {
        // 0x13 is 0x10 with the two bits of 0x3 and stays a lookup, whereas 0x8, 0x200 and 0x400
        // each turn the lookup switch off.
        QmMedia::ScanRequest request;
        setScanSwitches(request, c.flags);
        EXPECT_EQ(request.lookupOnly, c.lookup) << c.flags;
        EXPECT_EQ(request.forceRescan, (c.flags & 0x8) ? 1 : 0) << c.flags;
    }
}

} // namespace
} // namespace Quelmarsh::Zentrome
