/*
 * Checks a logger that gathers time-stamped records from one ring buffer per stamper and passes
 * them on as lines to a next logger. A producer asks for a stamper by name and stamps into its
 * ring; once started, the logger's own thread empties the rings into a recorder. Delivery happens
 * on that other thread, so the tests poll with awaitLines instead of looking once. Lines written
 * directly to the logger skip the rings and are kept until a next logger is attached with replay.
 */
#include "framework/services/fhiperformancelogger.h"

#include "base/hosttime.h"
#include "cm/cmringbuffer.h"
#include "framework/services/ftimestamper.h"
#include "framework/services/ringbufferadapter.h"
#include "framework/services/testing/linerecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::LineRecorder;

// Waits, with a generous deadline, until the recorder has at least count lines;
// answers all it has.
std::vector<LineRecorder::Line> awaitLines(LineRecorder& recorder, std::size_t count)
{
    // takeLines empties the recorder, so what it gives is gathered here and a later call sees only
    // newer lines. The result may hold more than count, or fewer after the deadline, so callers
    // check its size.
    std::vector<LineRecorder::Line> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline)
    {
        for (auto& line : recorder.takeLines())
            lines.push_back(std::move(line));
        if (lines.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lines;
}

// A started logger whose lines go straight to a recorder.
struct RecordedLogger
{
    // Free space cannot fall below 0, so the default threshold of 0 keeps the underrun rule out of
    // the tests that do not ask for it.
    explicit RecordedLogger(int32 ringSize = 4096, int32 threshold = 0)
        : logger(new FHiPerformanceLogger(ringSize, threshold))
    {
        logger->setNextLogger(&recorder, true, false);
    }
    // The body runs before the members are destroyed, so the recorder is still there while the
    // logger lets go of it.
    ~RecordedLogger() { logger->release(); }

    LineRecorder recorder;
    FHiPerformanceLogger* logger;
};

TEST(FHiPerformanceLogger, OneLinePerStampInOrderWithTheProducersStamps)
{
    RecordedLogger log;
    ASSERT_TRUE(log.logger->start());
    ITimeStamper* stamper = log.logger->createTimeStamper("audio");
    ASSERT_NE(stamper, nullptr);
    EXPECT_STREQ(stamper->getName(), "audio");
    std::vector<int64> around;
    for (int i = 0; i < 3; ++i)
    {
        // Four clock readings enclose three stamps: stamp i must lie between readings i and i + 1.
        // That holds only if the time is taken when the producer stamps, not when the logger
        // thread delivers. The bounds are inclusive because two readings may be equal.
        around.push_back(int64(getHostTimeNanos()));
        ASSERT_TRUE(stamper->stamp());
    }
    around.push_back(int64(getHostTimeNanos()));

    const auto lines = awaitLines(log.recorder, 3);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lines[i].text, "audio\n");
        EXPECT_GE(lines[i].stamp, around[i]);
        EXPECT_LE(lines[i].stamp, around[i + 1]);
    }
}

TEST(FHiPerformanceLogger, IndentsTwoToThirtyOneMarkTheLine)
{
    // An indent n from 2 to 31 puts n - 1 marks and a tab before the name, so 3 gives ">>" and 31
    // gives thirty marks. 0, 1 and 32 fall outside and leave the line plain, though getIndent
    // still answers them.
    const struct
    {
        int32 indent;
        std::string line;
    } cases[] = {
        {3, ">>\tname\tabc\n"}, {2, ">\tname\tabc\n"}, {31, std::string(30, '>') + "\tname\tabc\n"},
        {1, "name\tabc\n"},     {32, "name\tabc\n"},   {0, "name\tabc\n"},
    };
    RecordedLogger log;
    ASSERT_TRUE(log.logger->start());
    for (const auto& c : cases)
    {
        ITimeStamper* stamper = log.logger->createTimeStamper("name");
        stamper->setIndent(c.indent);
        EXPECT_EQ(stamper->getIndent(), c.indent);
        ASSERT_TRUE(stamper->stampText("abc"));
        const auto lines = awaitLines(log.recorder, 1);
        ASSERT_EQ(lines.size(), 1u) << c.indent;
        EXPECT_EQ(lines[0].text, c.line) << c.indent;
        // Removing the stamper lets the next round use the name afresh; its line has been received
        // by then, so rounds cannot mix.
        log.logger->removeTimeStamper("name");
    }
}

TEST(FHiPerformanceLogger, ARingBelowTheThresholdIsEmptiedWithOneUnderrunLine)
{
    // 64 bytes of ring, 8-byte records: four records leave 32 bytes, below 40.
    RecordedLogger log(64, 40);
    ITimeStamper* stamper = log.logger->createTimeStamper("ring");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(stamper->stamp());
    EXPECT_EQ(stamper->getRingBuffer()->getFreeSpace(), 32);

    // The start comes after the ring is filled. A running thread could empty records as they
    // arrive, and free space might never fall below 40.
    ASSERT_TRUE(log.logger->start());
    auto lines = awaitLines(log.recorder, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ring\tUNDERRUN\n");

    // The four records went; the ring then takes and delivers new ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The underrun line can arrive before the ring has been emptied, so the test waits for all 64
    // bytes to be free; a record stamped too early could be dropped with the old ones.
    while (stamper->getRingBuffer()->getFreeSpace() != 64 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // One record leaves 56 bytes free, not below 40, so it is delivered as an ordinary line.
    ASSERT_TRUE(stamper->stamp());
    lines = awaitLines(log.recorder, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ring\n");
}

TEST(FHiPerformanceLogger, RemovingByNameComparesNumbersByValue)
{
    auto* logger = new FHiPerformanceLogger(256, 0);
    ITimeStamper* padded = logger->createTimeStamper("ring07");
    ITimeStamper* other = logger->createTimeStamper("ring70");
    ITimeStamper* upper = logger->createTimeStamper("Ring7");
    // The extra reference keeps each stamper alive and makes its last count telling: release
    // answers 0 if the logger has let go and 1 if it still holds on.
    for (ITimeStamper* stamper : {padded, other, upper})
        stamper->addRef();
    logger->removeTimeStamper("ring9");
    // "ring7" matches "ring07" because 7 and 07 are the same number; "ring70" has another number
    // and "Ring7" another case.
    logger->removeTimeStamper("ring7");
    EXPECT_EQ(padded->release(), 0u); // the logger let go of it
    EXPECT_EQ(other->release(), 1u);
    EXPECT_EQ(upper->release(), 1u); // case counts
    logger->release();
}

TEST(FHiPerformanceLogger, WithoutARingFactoryNoStamperIsMade)
{
    auto* logger = new FHiPerformanceLogger(256, 0);
    logger->setRingBufferFactory(nullptr);
    // Callers have to expect null here, since a stamper cannot work without a ring.
    EXPECT_EQ(logger->createTimeStamper("x"), nullptr);
    logger->release();
}

TEST(FHiPerformanceLogger, DirectLinesWaitForAnAttachWithReplay)
{
    auto* logger = new FHiPerformanceLogger(256, 0);
    logger->write(5, "direct\n");
    LineRecorder recorder;
    // Attaching without replay neither delivers the waiting line nor discards it; the next attach,
    // with replay, still finds it.
    logger->setNextLogger(&recorder, false, false);
    EXPECT_TRUE(recorder.takeLines().empty());
    logger->setNextLogger(&recorder, true, false);
    // The logger was never started, so the replay happens inside setNextLogger and can be checked
    // without waiting.
    EXPECT_EQ(recorder.takeLines(), (std::vector<LineRecorder::Line>{{5, "direct\n"}}));
    logger->release();
}

TEST(RingBufferAdapter, RefusesALongerRecordThanTheFirstAndWritesOnlyWholeRecords)
{
    // 30 bytes hold two 12-byte records and leave 6, so a record written in part would show.
    auto* adapter = new RingBufferAdapter(new CmRingBuffer(30));
    FTimeStamper stamper("t", adapter); // releases the adapter as it ends

    // 8 bytes of stamp, three letters and the NUL make 12.
    ASSERT_TRUE(stamper.stampText("abc")); // fixes 12-byte records
    // This record needs 8 + 9 = 17 bytes and 18 are free, so it is refused for its length and not
    // for lack of room.
    EXPECT_FALSE(stamper.stampText("abcdefgh"));
    ASSERT_TRUE(stamper.stamp());         // a shorter record leaves no old text behind
    EXPECT_FALSE(stamper.stampText("x")); // 6 bytes free: no part of a record goes in
    EXPECT_EQ(adapter->getFreeSpace(), 6);

    uint32 size = 0;
    const auto* first = static_cast<const char8*>(adapter->readRecord(size));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_STREQ(first + 8, "abc");
    // readRecord has moved past the first record; checkRead tells that 12 more bytes wait, and
    // answers false once both are read.
    EXPECT_TRUE(adapter->checkRead(12));
    const auto* second = static_cast<const char8*>(adapter->readRecord(size));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second + 8, 4), std::string(4, '\0'));
    EXPECT_EQ(adapter->readRecord(size), nullptr);
    EXPECT_FALSE(adapter->checkRead(12));

    ASSERT_TRUE(stamper.stampText("de"));
    adapter->reset(); // drops the unread record, keeps the record size
    EXPECT_EQ(adapter->readRecord(size), nullptr);
    // The ring is empty after the reset, so only the kept record size of 12 can be the reason for
    // this refusal.
    EXPECT_FALSE(stamper.stampText("abcdefgh"));
}

TEST(FHiPerformanceLogger, ProducersAndTheLoggerThreadShareNothingUnguarded)
{
    constexpr int kProducers = 4;
    constexpr int kEach = 400;
    static const char8* names[kProducers] = {"p0", "p1", "p2", "p3"};
    RecordedLogger log(64 * 1024, 0);
    ASSERT_TRUE(log.logger->start());
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        ITimeStamper* stamper = log.logger->createTimeStamper(names[p]);
        // The stamper is captured by value because the loop variable ends with each round. Each
        // thread has a stamper of its own, so each ring has a single writer.
        producers.emplace_back(
            [stamper]
            {
                char8 text[16];
                for (int i = 0; i < kEach;)
                {
                    // The fixed width matters: the first record sets the size, here 8 + 6 + 1 = 15
                    // bytes. With a plain number, "0" would fix 10 bytes, "10" would need 11 and
                    // be refused each time, and the loop would never end.
                    std::snprintf(text, sizeof text, "%06d", i);
                    // The number moves on only after a successful stamp, so a full ring delays a
                    // record but does not skip one.
                    if (stamper->stampText(text))
                        ++i;
                    else
                        std::this_thread::yield(); // ring full: the logger thread catches up
                }
            });
    }
    // Meanwhile stampers come and go under the write lock.
    for (int i = 0; i < 50; ++i)
    {
        log.logger->createTimeStamper("transient");
        log.logger->removeTimeStamper("transient");
    }
    for (auto& producer : producers)
        producer.join();

    const auto lines = awaitLines(log.recorder, kProducers * kEach);
    ASSERT_EQ(lines.size(), std::size_t(kProducers * kEach));
    std::vector<int> next(kProducers, 0);
    for (const auto& line : lines)
    {
        int p = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.text.c_str(), "p%d\t%d", &p, &i), 2) << line.text;
        // Order is kept within one producer, while lines of different producers may interleave
        // freely; hence a counter for each.
        ASSERT_EQ(i, next[p]) << line.text;
        ++next[p];
    }
}

} // namespace
} // namespace Quelmarsh
