/*
 * Checks how clients get a slot number and how that number becomes the top byte of a 64-bit id.
 * ClientSlots keeps a client's number until it is released, and numbers 1 to 255 are shared out
 * lowest first. When all are taken, the low byte of the client id stands in, and that number may
 * already belong to another client.
 */
#include "server/clientslots.h"

#include "framework/services/testing/linerecorder.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(ClientSlots, IdsCombineTheClientsSlotIntoTheTopByte)
{
    struct Case
    {
        uint64 chosen;
        uint8 slot;
        uint64 ownerId;
        uint64 combined;
    };
    // The slot replaces the top byte and is not or-ed into it: 0xFF00000000000007 with slot 1
    // gives 0x0100000000000007. The two functions differ only for a chosen id of 0, which stays 0
    // as an owner id but becomes the bare slot byte when combined.
    const Case cases[] = {
        {0, 5, 0, 0x0500000000000000},
        {0x0123456789ABCDEF, 5, 0x0523456789ABCDEF, 0x0523456789ABCDEF},
        {0xFF00000000000007, 1, 0x0100000000000007, 0x0100000000000007},
        {5, 255, 0xFF00000000000005, 0xFF00000000000005},
        {5, 0, 5, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(ownerIdWithSlot(c.chosen, c.slot), c.ownerId);
        EXPECT_EQ(combineWithSlot(c.chosen, c.slot), c.combined);
    }
}

TEST(ClientSlots, EachLiveClientGetsTheLowestFreeSlot)
{
    ClientSlots slots;
    EXPECT_EQ(slots.slotOf(0), 0); // the default client's
    EXPECT_EQ(slots.slotOf(1001), 1);
    EXPECT_EQ(slots.slotOf(1257), 2); // same low byte as 1001, different slot
    EXPECT_EQ(slots.slotOf(1001), 1);
    EXPECT_EQ(slots.slotOf(1002), 3);

    slots.release(1001);
    slots.release(4242); // unknown: nothing changes
    EXPECT_EQ(slots.slotOf(1300), 1);
    EXPECT_EQ(slots.slotOf(1001), 4); // back again: a new slot
    EXPECT_EQ(slots.slotOf(1257), 2);
}

TEST(ClientSlots, WithEverySlotTakenAClientFallsBackToItsIdsLowByte)
{
    Quelmarsh::Testing::LineRecorder log;
    // The recorder is declared first, so it outlives the slots that hold a pointer to it.
    ClientSlots slots(&log);
    for (uint64 client = 1001; client < 1001 + 255; ++client)
        ASSERT_EQ(slots.slotOf(client), client - 1000);
    EXPECT_TRUE(log.takeTexts().empty());

    const uint64 overflow = 1001 + 255;
    EXPECT_EQ(slots.slotOf(overflow), overflow & 0xFF);
    EXPECT_EQ(log.takeTexts(),
              std::vector<std::string>{
                  "MediaBackend::clientSlot (clientId=1256) all 255 slots taken, using the id's "
                  "low byte 232\n"});
    EXPECT_EQ(slots.slotOf(overflow), overflow & 0xFF); // the same number, logged once
    EXPECT_TRUE(log.takeTexts().empty());

    // Releasing the fallback frees no slot; releasing a real one does.
    slots.release(overflow);
    // 1257 falls back to 233, a number client 1233 already holds.
    EXPECT_EQ(slots.slotOf(overflow + 1), (overflow + 1) & 0xFF);
    slots.release(1010);
    // Client 1010 held slot 10, so 1258 gets that instead of its low byte 234.
    EXPECT_EQ(slots.slotOf(overflow + 2), 10);
}

} // namespace
} // namespace Quelmarsh::Zentrome
