/*
 * Checks the loggers that sit behind logPrintf and how they are chained. Some pass a line to a
 * next logger, some keep lines until one is attached, and others format the stamp and write to a
 * stream or the console. In setNextLogger the second argument asks for the kept lines to be
 * replayed, and the third for lines to be kept locally as well as forwarded. The formatting tests
 * compare whole outputs, including the exact byte at which an overlong line is cut.
 */
#include "framework/services/cmtimestampstring.h"
#include "framework/services/fbufferlogger.h"
#include "framework/services/fconsolelogger.h"
#include "framework/services/fstreamlogger.h"
#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::LineRecorder;

// A stream logger over a byte vector that the test can still read.
struct StreamLog
{
    // The stream is made by its member initializer with one reference, and the second is added
    // before the logger takes one over. The destructor can then release the logger first and the
    // stream after it, and the bytes stay readable until then.
    explicit StreamLog(bool withPrefix, bool wallClock = false)
    {
        stream->addRef(); // the logger takes over the first reference
        logger = new FStreamLogger(stream, withPrefix, wallClock);
    }
    ~StreamLog()
    {
        logger->release();
        stream->release();
    }
    std::string text() const { return std::string(stream->bytes.begin(), stream->bytes.end()); }

    ByteVectorStream* stream = new ByteVectorStream;
    FStreamLogger* logger;
};

// 12 s 345 ms 678 µs 901 ns
constexpr int64 kStamp = 12345678901;

TEST(FDelegatingLogger, ForwardsToTheNextLoggerAndHoldsAReferenceToIt)
{
    LineRecorder next;
    auto* logger = new FDebugLogger;
    logger->write(1, "dropped\n"); // a debug logger writes nothing itself
    logger->setNextLogger(&next, false, false);
    // One reference is the recorder's own and one is the logger's.
    EXPECT_EQ(next.references, 2u);
    logger->write(2, "one\n");
    EXPECT_EQ(next.takeLines(), (std::vector<LineRecorder::Line>{{2, "one\n"}}));

    logger->setNextLogger(nullptr, false, false);
    EXPECT_EQ(next.references, 1u);
    logger->write(3, "gone\n");
    EXPECT_TRUE(next.takeLines().empty());

    logger->setNextLogger(&next, false, false);
    logger->setNextLogger(&next, false, true); // same next: only keepLocal changes
    // Attaching the same logger again must not add another reference, or the single release below
    // would leave one behind.
    EXPECT_EQ(next.references, 2u);
    logger->release();
    EXPECT_EQ(next.references, 1u);
}

TEST(FDelegatingLogger, AnswersTheLogWriterInterface)
{
    auto* logger = new FDebugLogger;
    ILogWriter* writer = queryInterfaceOf<ILogWriter>(static_cast<FObject*>(logger));
    ASSERT_EQ(writer, static_cast<ILogWriter*>(logger));
    writer->release();
    // A final count of 0 shows that the queried reference was the only extra one.
    EXPECT_EQ(logger->release(), 0u);
}

TEST(FBufferLogger, KeepsWideLinesAsUtf8)
{
    auto* buffer = new FBufferLogger;
    buffer->writeWide(5, u"Gr\u00FC\u00DFe \u20AC\n");
    LineRecorder next;
    buffer->setNextLogger(&next, true, false);
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and "e" is one.
    EXPECT_EQ(next.takeLines(), (std::vector<LineRecorder::Line>{{5, "Gr\xC3\xBC\xC3\x9F"
                                                                     "e \xE2\x82\xAC\n"}}));
    // Attached: a wide line is passed on as it is.
    buffer->writeWide(6, u"x");
    EXPECT_EQ(next.wideLines.size(), 1u);
    buffer->release();
}

TEST(FStartBufferLogger, ReplaysItsStartLinesIntoTheLogBeforeAnyLaterLine)
{
    auto* start = new FStartBufferLogger;
    start->setBuffering(true);
    start->write(1000000001, "first\n");
    start->write(2000000002, "second\n");
    start->write(3000000003, "third\n");

    StreamLog log(true);
    // The three kept lines go out with the stamps they were written with, not the time of the
    // replay.
    start->setNextLogger(log.logger, true, false);
    start->write(4000000004, "later\n");
    EXPECT_EQ(log.text(), "         1.000.000.001\tfirst\n"
                          "         2.000.000.002\tsecond\n"
                          "         3.000.000.003\tthird\n"
                          "         4.000.000.004\tlater\n");
    EXPECT_EQ(start->keptLineCount(), 0);
    start->release();
}

TEST(FStartBufferLogger, KeepsItsLinesUntilAnAttachAsksForReplay)
{
    auto* start = new FStartBufferLogger;
    start->setBuffering(true);
    start->write(1, "a\n");
    start->write(2, "b\n");

    LineRecorder quiet;
    // Attached without replay, so "a" and "b" stay in the buffer and the new logger never gets
    // them.
    start->setNextLogger(&quiet, false, true);
    start->write(3, "c\n"); // forwarded and, with keepLocal, kept: once each
    EXPECT_EQ(quiet.takeTexts(), std::vector<std::string>{"c\n"});
    EXPECT_EQ(start->keptLineCount(), 3);

    LineRecorder log;
    // All three lines are replayed, even "c", which the earlier logger already had.
    start->setNextLogger(&log, true, false);
    EXPECT_EQ(log.takeLines(), (std::vector<LineRecorder::Line>{{1, "a\n"}, {2, "b\n"}, {3, "c\n"}}));
    EXPECT_EQ(start->keptLineCount(), 0);
    start->release();
}

TEST(FStartBufferLogger, ADetachWithReplayDropsItsLinesAndLaterOnes)
{
    auto* start = new FStartBufferLogger;
    start->setBuffering(true);
    start->write(1, "kept\n");
    // With keepLocal false the detach also ends the keeping of new lines, while the one already
    // held stays.
    start->setNextLogger(nullptr, false, false); // a detach without replay keeps them
    EXPECT_EQ(start->keptLineCount(), 1);
    start->write(2, "not kept: buffering is off\n");
    EXPECT_EQ(start->keptLineCount(), 1);

    // A replay with nowhere to go empties the buffer for good: the attach further down finds
    // nothing to replay.
    start->setNextLogger(nullptr, true, false);
    EXPECT_EQ(start->keptLineCount(), 0);
    start->write(3, "dropped\n");
    EXPECT_EQ(start->keptLineCount(), 0);

    LineRecorder log;
    start->setNextLogger(&log, true, false);
    EXPECT_TRUE(log.takeLines().empty());
    start->release();
}

// Four threads write 500 numbered lines each while the main thread attaches the next logger. A
// line may be stored and replayed or be forwarded directly, but it mustn't be lost, doubled or
// overtake an earlier line of its own thread.
TEST(FBufferLogger, ALineWrittenDuringAnAttachReachesTheNextLoggerExactlyOnce)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    auto* buffer = new FBufferLogger;
    LineRecorder next;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back(
            [buffer, t]
            {
                for (int i = 0; i < kLines; ++i)
                    logPrintf(buffer, "%d %d\n", t, i);
            });
    // Attach while the writers run (or after, on a slow machine: the replay must
    // bring every line either way).
    buffer->setNextLogger(&next, true, false);
    for (auto& writer : writers)
        writer.join();

    // Holds the number expected next from each thread. If "2 17" arrives, entry 2 must be 17 and
    // then becomes 18; a repeated line would show a smaller number and a lost one a larger. The
    // order between threads is left open.
    std::vector<int> nextIndex(kThreads, 0);
    for (const auto& text : next.takeTexts())
    {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &t, &i), 2);
        ASSERT_EQ(i, nextIndex[t]) << "thread " << t; // once each, in order
        ++nextIndex[t];
    }
    EXPECT_EQ(nextIndex, std::vector<int>(kThreads, kLines));
    EXPECT_EQ(buffer->keptLineCount(), 0);
    buffer->release();
}

TEST(FStreamLogger, PrefixesAreExact)
{
    char8 prefix[FStreamLogger::kPrefixSize];
    // The result is the length without the terminator: 22 columns with the stamp set to the right,
    // and the tab.
    EXPECT_EQ(FStreamLogger::hostTimePrefix(kStamp, prefix), 23);
    EXPECT_STREQ(prefix, "        12.345.678.901\t");

    // 2023-11-14 13:05:09.042 UTC, with 517 further microseconds.
    const int64 micros = int64(1699967109) * 1000000 + 42517;
    // The 42517 microseconds come out as 042: the rest is cut, since rounding would give 043. The
    // tag 7 is padded to three digits.
    EXPECT_EQ(FStreamLogger::wallClockPrefix(micros, 7, prefix), 21);
    EXPECT_STREQ(prefix, "13:05:09.042 : [007] ");
}

TEST(FStreamLogger, WritesEachFormByteForByte)
{
    {
        StreamLog log(true);
        log.logger->write(kStamp, "abc\n");
        EXPECT_EQ(log.text(), "        12.345.678.901\tabc\n");
    }
    {
        StreamLog log(false);
        log.logger->write(kStamp, "abc\n");
        // Without the prefix the stamp is written in microseconds: 12345678901 ns is 12345678.901,
        // shown with six decimals.
        EXPECT_EQ(log.text(), "12345678.901000\tabc\n");
    }
    {
        // This form shows the time of day and not kStamp, so the line can't be known in advance
        // and is parsed instead.
        StreamLog log(true, true);
        log.logger->write(kStamp, "one\n");
        StreamLog other(true, true);
        other.logger->write(kStamp, "two\n");
        // "HH:MM:SS.mmm : [ttt] " and the text, nothing else.
        auto tagOf = [](const std::string& line, const char* text)
        {
            int hours = -1, minutes = -1, seconds = -1, millis = -1, tag = -1, consumed = 0;
            // The %n stores the number of characters read but isn't counted as a field, hence 5
            // fields for six outputs.
            const int fields = std::sscanf(line.c_str(), "%2d:%2d:%2d.%3d : [%3d] %n", &hours, &minutes,
                                           &seconds, &millis, &tag, &consumed);
            EXPECT_EQ(fields, 5) << line;
            EXPECT_EQ(consumed, 21) << line;
            EXPECT_TRUE(hours < 24 && minutes < 60 && seconds < 60 && millis < 1000) << line;
            EXPECT_EQ(line.substr(std::size_t(consumed)), text);
            char8 rebuilt[FStreamLogger::kPrefixSize];
            // Parsing would also accept "9:5:3" without zeros, so the fields are printed again
            // with padding and compared with the original.
            std::snprintf(rebuilt, sizeof rebuilt, "%02d:%02d:%02d.%03d : [%03d] ", hours, minutes, seconds,
                          millis, tag);
            EXPECT_EQ(line.substr(0, 21), rebuilt); // zero-padded fields
            return tag;
        };
        const int tag = tagOf(log.text(), "one\n");
        EXPECT_EQ(tagOf(other.text(), "two\n"), tag); // one run tag for the process
        // The tag is already fixed by now, so passing another time must not change it.
        const int64 someTime = int64(std::time(nullptr)) * 1000000 + 999;
        EXPECT_EQ(FStreamLogger::runTag(someTime), tag);
    }
}

TEST(FStreamLogger, CutsOverlongTextsInEachForm)
{
    const std::string text(200000, 'z');
    {
        StreamLog log(true);
        log.logger->write(kStamp, text.c_str());
        // The prefix isn't part of this limit: 131072 bytes of the text follow it.
        EXPECT_EQ(log.text(), "        12.345.678.901\t" + std::string(131072, 'z'));
    }
    {
        StreamLog log(false);
        log.logger->write(kStamp, text.c_str());
        const std::string head = "12345678.901000\t";
        // Here the stamp and the text share 4094 bytes: the head takes 16, which leaves 4078 for
        // the text.
        EXPECT_EQ(log.text(), head + std::string(4094 - head.size(), 'z'));
    }
}

TEST(FStreamLogger, WithoutAStreamDropsTheLine)
{
    auto* logger = new FStreamLogger(nullptr, true, false);
    // The line is dropped, and the null stream must not be used on release either.
    logger->write(1, "nowhere\n");
    logger->release();
}

TEST(FConsoleLogger, WritesTheStampATabTheTextAndANewline)
{
    auto* console = new FConsoleLogger;
    testing::internal::CaptureStdout();
    // The text has no newline of its own; the logger adds it. A negative stamp is printed with its
    // sign.
    console->write(-42, "App Param: --verbose");
    console->write(7, std::string(200000, 'y').c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    console->release();

    const std::string first = "-42\tApp Param: --verbose\n";
    // Must stop the test on failure, because substr throws when its start lies past the end.
    ASSERT_GE(out.size(), first.size());
    EXPECT_EQ(out.substr(0, first.size()), first);
    // The stamp, the tab and the text are cut together at 131071 bytes.
    EXPECT_EQ(out.substr(first.size()), "7\t" + std::string(131071 - 2, 'y') + "\n");
}

TEST(CmTimeStampString, NamesItselfButNotTheStringClassAndClonesItsStamp)
{
    CmTimeStampString line("text\n", 99);
    EXPECT_STREQ(line.isA(), "CmTimeStampString");
    // The second argument asks whether base classes count too: "CmObject" is accepted with true
    // and refused with false.
    EXPECT_TRUE(line.isTypeOf("CmTimeStampString", false));
    EXPECT_TRUE(line.isTypeOf("CmObject", true));
    EXPECT_TRUE(line.isTypeOf("FObject", true));
    EXPECT_FALSE(line.isTypeOf("CmString", true));
    EXPECT_FALSE(line.isTypeOf("CmObject", false));

    CmTimeStampString* copy = line.clone();
    EXPECT_STREQ(copy->text8(), "text\n");
    EXPECT_EQ(copy->getTimeStamp(), 99);
    // The clone is a separate heap object with a reference of its own to give back.
    copy->release();
}

} // namespace
} // namespace Quelmarsh
