/*
 * Checks ContentMap, which holds contents by identity and takes two flags: whether it takes a
 * reference on insert, and whether it drops one on removal. The tests follow getRefCount through
 * insert, remove, clear and copy, so a lost or doubled reference shows up as a wrong number. They
 * need no fixture, as the contents are bare records without a file.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

Ref<Content> contentWithId(const FUID& id)
{
    Ref<Content> content(new Content);
    content->setUID(id);
    return content;
}

std::vector<std::string> keysOf(const ContentMap& map)
{
    // The digits are read from the stored contents, in the order in which the map walks them.
    std::vector<std::string> keys;
    for (const auto& [id, content] : map)
        keys.push_back(idDigits(content->getUID()));
    return keys;
}

TEST(ContentMapTest, WalksKeysInByteOrder)
{
    // The map has to retain: the Ref made for each insert below dies at the end of its statement.
    ContentMap map(true, true);
    // Inserted as FF, 00, 80 and walked as 00, 80, FF. Comparing signed bytes would put 80 and FF
    // before 00.
    for (const FUID& id : {idOf(0xFF, 0xFF), idOf(0x00, 0x01), idOf(0x80, 0x00)})
        EXPECT_TRUE(map.insert(contentWithId(id).get()));
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"00000000000000000000000000000001",
                                                     "80808080808080808080808080808000",
                                                     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}));
}

TEST(ContentMapTest, RefusesAPresentOrZeroIdentityAndLeavesTheReferenceToTheCaller)
{
    ContentMap map(false, true);
    // This map does not retain on insert, so the caller gives up its own reference with release().
    Content* first = contentWithId(idOf(0x11, 0x22)).release();
    ASSERT_TRUE(map.insert(first));

    // The caller hands its reference over; on refusal it lets go of it itself.
    Content* second = contentWithId(idOf(0x11, 0x22)).release();
    EXPECT_FALSE(map.insert(second));
    EXPECT_EQ(second->getRefCount(), 1);
    second->release();
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.find(idOf(0x11, 0x22)), first);

    // A default identity is all zero and stands for none, so it cannot serve as a key.
    Ref<Content> zero = contentWithId(FUID());
    EXPECT_FALSE(map.insert(zero.get()));
    EXPECT_EQ(map.size(), 1);
    EXPECT_FALSE(map.contains(*zero));
}

TEST(ContentMapTest, TakesAndDropsReferencesAsItsFlagsSay)
{
    struct Case
    {
        bool retain, release;
        bool handsOver; // the caller gives its reference to the map
        int32 afterInsert;
    };
    // A map releases when either flag is on; one that only borrows keeps its hands off.
    const Case cases[] = {
        {true, true, false, 2},
        {true, false, false, 2},
        {false, true, true, 2},
        {false, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "retain " << c.retain << " release " << c.release);
        Ref<Content> removed = contentWithId(idOf(1, 1));
        Ref<Content> cleared = contentWithId(idOf(2, 2));
        ContentMap map(c.retain, c.release);
        for (Content* content : {removed.get(), cleared.get()})
        {
            // For {false, true} the count goes 1, 2 here, stays 2 on insert and falls to 1 on
            // removal. With both flags off it stays 1 throughout.
            if (c.handsOver) content->addRef();
            ASSERT_TRUE(map.insert(content));
            EXPECT_EQ(content->getRefCount(), c.afterInsert);
        }
        EXPECT_TRUE(map.remove(*removed));
        // The second removal finds nothing and must not drop another reference, which the count
        // below confirms.
        EXPECT_FALSE(map.remove(*removed));
        EXPECT_EQ(removed->getRefCount(), 1);
        map.clear();
        EXPECT_TRUE(map.isEmpty());
        EXPECT_EQ(cleared->getRefCount(), 1);
    }
}

TEST(ContentMapTest, CopiesTakeAReferenceOnEachContentAndKeepTheFlags)
{
    Ref<Content> content = contentWithId(idOf(3, 3));
    ContentMap map(true, true);
    map.insert(content.get());
    {
        ContentMap copy(map);
        EXPECT_TRUE(copy.retainsOnInsert());
        EXPECT_EQ(copy.find(*content), content.get());
        // The test, the map and the copy hold one each; the copy's goes at the end of this block.
        EXPECT_EQ(content->getRefCount(), 3);
    }
    EXPECT_EQ(content->getRefCount(), 2);

    ContentMap borrowed(false, false);
    // The second argument decides whether references are taken, not the flags of either map: false
    // leaves the count at 2.
    borrowed.copyFrom(map, false);
    EXPECT_EQ(content->getRefCount(), 2);
    ContentMap holding(false, true);
    // This map does not retain on insert, yet true takes a reference, 2 to 3. Its release flag
    // lets it drop that one later.
    holding.copyFrom(map, true);
    EXPECT_EQ(content->getRefCount(), 3);
}

} // namespace
} // namespace Quelmarsh::QmMedia
