/*
 * Checks that the list adapter finds and removes entries by value rather than by address, and that
 * text added to it is kept as a separate copy.
 */
#include "media/model/referencelistadapter.h"

#include "base/fvariant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace Quelmarsh::QmMedia
{
namespace
{

TEST(ReferenceListAdapter, RemovesTheFirstEqualValueOnly)
{
    auto* list = new ReferenceListAdapter<FVariant>;
    list->add(FVariant("pad"));
    list->add(FVariant(int64(7)));
    list->add(FVariant("pad"));
    EXPECT_EQ(list->indexOf(FVariant("lead")), -1);
    EXPECT_EQ(list->indexOf(FVariant(u"pad")), -1); // another text width is another value

    EXPECT_TRUE(list->remove(FVariant("pad")));
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0)->getInt(), 7);
    // The entries were pad, 7, pad. With index 0 gone, 7 moves to 0 and the second pad from 2 to
    // 1.
    EXPECT_EQ(list->indexOf(FVariant("pad")), 1);
    EXPECT_FALSE(list->remove(FVariant(int64(8))));
    list->release();
}

TEST(ReferenceListAdapter, OwnsCopiesOfItsValues)
{
    auto* list = new ReferenceListAdapter<FVariant>;
    char8 text[] = "kick";
    FVariant* stored = list->add(FVariant(static_cast<const char8*>(text)));
    // Changing the caller's buffer after add would show through if the entry merely pointed at it.
    text[0] = 'x';
    EXPECT_TRUE(stored->isOwner());
    EXPECT_STREQ(stored->getString8(), "kick");

    // An adopted block is freed by the list (the leak checker watches this).
    FVariant* filled = list->addEmpty();
    // Five bytes hold the four letters and their terminator.
    char8* block = static_cast<char8*>(std::malloc(5));
    std::memcpy(block, "snar", 5);
    filled->adoptString8(block);
    list->clear();
    EXPECT_EQ(list->size(), 0);
    list->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
