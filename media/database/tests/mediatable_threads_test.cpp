/*
 * Runs one writing thread against one reading thread on the same table object, to check that a
 * select list and the MediaType index taken together fit each other. The writer moves a window
 * over the prepared records by adding one and retiring the one before. The file gets all columns
 * beforehand, so only the column list changes during the run.
 */
#include "media/database/tests/mediatable_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using MediaTableThreads = MediaFileFixture;

// The writer adds and retires columns while a lookup thread builds select lists and
// reads the MediaType index: inside one ColumnsReader everything it sees belongs to
// one column list.
TEST_F(MediaTableThreads, AReaderSeesOneColumnListForAWholeSelectAndRead)
{
    constexpr int kColumns = 40;
    std::vector<IPtr<IAttributeRecord>> records;
    std::vector<IAttributeRecord*> plain;
    for (int index = 0; index < kColumns; ++index)
    {
        records.push_back(attributeOf("C" + std::to_string(index), kAttributeText));
        plain.push_back(records.back().get());
    }
    auto mediaType = attributeOf("MediaType", kAttributeText);
    plain.push_back(mediaType.get());
    createMediaTable(plain);
    ASSERT_TRUE(table->addColumnRecord(records[0]));
    // The list starts as C0, MediaType, so the index begins at 5 and falls to 3 once C0 is
    // retired.
    ASSERT_TRUE(table->addColumnRecord(mediaType));

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::thread lookup(
        [&]
        {
            // The second condition guarantees one full read even if the writer finishes first.
            while (writing.load() || reads.load() == 0)
            {
                {
                    // The reader must live until the last check in this block; afterwards the list
                    // may be a different one.
                    MediaTable::ColumnsReader reader(*table);
                    const std::string before = selectList();
                    const auto columns = table->getColumns();
                    const int32 index = table->getMediaTypeColumn();
                    // Gives the writer a chance to run between the two select lists.
                    std::this_thread::yield();
                    EXPECT_EQ(selectList(), before);
                    ASSERT_GE(index, 3);
                    // Turns the index back into a list position: 5 gives (5 - 3) / 2 = 1.
                    EXPECT_STREQ(columns[(index - 3) / 2]->getName(), "MediaType");
                }
                ++reads;
                std::this_thread::yield();
            }
        });

    for (int index = 1; index < kColumns; ++index)
    {
        ASSERT_TRUE(table->addColumnRecord(records[index]));
        ASSERT_TRUE(table->removeAttribute(connection, records[index - 1]->getName()));
    }
    // Has to be cleared before join, or the lookup loop would not end.
    writing = false;
    lookup.join();

    EXPECT_EQ(selectList(), R"(id, depth, url, "MediaType", "f_MediaType", "C39", "f_C39")");
    EXPECT_EQ(table->getMediaTypeColumn(), 3);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
