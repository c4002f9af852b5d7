/*
 * Checks the path of a log line from its printf-style arguments through formatting to a writer,
 * which gets the text together with a host time stamp. LineRecorder stands at the end of the path
 * and keeps what arrives. The harder cases concern the buffer a line is formatted in: its size
 * limit, small thread stacks, logging from inside a writer and logging while a thread ends. The
 * process-wide writer is tested in a child process, because it can't be replaced once set.
 */
#include "framework/services/logentry.h"

#include "base/hosttime.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/testing/linerecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::LineRecorder;

TEST(LogEntry, NullWriterFormatsNothing)
{
    // Formatting this argument would read from address 1.
    const char* unreadable = reinterpret_cast<const char*>(1);
    logPrintf(nullptr, "%s", unreadable);
    SUCCEED();
}

TEST(LogEntry, HandsTheFormattedLineWithTheHostTimeOfTheCall)
{
    LineRecorder recorder;
    // The two readings bracket the call, so the stamp must have been taken during it.
    const int64 before = int64(getHostTimeNanos());
    logPrintf(&recorder, "nanomsg - openSocket (type: %d) nn_socket [ret: %d]\n", 16, 0);
    const int64 after = int64(getHostTimeNanos());

    const auto lines = recorder.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "nanomsg - openSocket (type: 16) nn_socket [ret: 0]\n");
    EXPECT_GE(lines[0].stamp, before);
    EXPECT_LE(lines[0].stamp, after);
}

TEST(LogEntry, CutsLongLinesToTheirFirst131071Bytes)
{
    // Running letters instead of one repeated character make a shifted or misplaced piece visible,
    // not just a wrong length.
    std::string message(200000, 'x');
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = char('a' + i % 26);
    LineRecorder recorder;
    logPrintf(&recorder, "%s", message.c_str());

    const auto lines = recorder.takeTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kLogLineLimit);
    EXPECT_EQ(lines[0], message.substr(0, 131071));
}

TEST(LogEntry, LogsFromAThreadWithA64KiBStack)
{
    // The recorder and the message are shared with the thread, which is joined before this object
    // goes out of scope.
    struct Run
    {
        LineRecorder recorder;
        std::string message = std::string(100000, 'q');
    } run;

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The line of 100001 bytes is larger than this whole stack of 65536, so it can't be formatted
    // in a local array.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void*
    {
        auto* run = static_cast<Run*>(argument);
        logPrintf(&run->recorder, "%s\n", run->message.c_str());
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    EXPECT_EQ(run.recorder.takeTexts(), std::vector<std::string>{run.message + "\n"});
}

TEST(LogEntry, AWriterThatLogsKeepsTheLineItWasGiven)
{
    LineRecorder outer;
    LineRecorder inner;
    std::string seenAfterNestedCall;
    // The line is read only after the nested call has formatted its own. If both calls used the
    // same buffer, "inner 2" would be seen here.
    outer.onWrite = [&](const char8* line)
    {
        logPrintf(&inner, "inner %d\n", 2);
        seenAfterNestedCall = line;
    };
    logPrintf(&outer, "outer %d\n", 1);

    EXPECT_EQ(seenAfterNestedCall, "outer 1\n");
    EXPECT_EQ(inner.takeTexts(), std::vector<std::string>{"inner 2\n"});
}

// The process-wide writer can be installed once per process: these run in a fresh one.
TEST(LogEntryDeathTest, TheFirstGlobalWriterStaysForTheProcess)
{
    // This style runs the test binary again for the child, so no earlier test can have installed a
    // writer there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        static LineRecorder first;
        static LineRecorder second;
        // Every check has its own exit code, so a failed run tells which step went wrong.
        auto check = [](bool condition, int code)
        {
            if (!condition) std::_Exit(code);
        };
        logGlobalPrintf("%s", reinterpret_cast<const char*>(1)); // no writer: nothing formatted
        check(globalLogWriter() == nullptr, 2);
        setGlobalLogWriter(nullptr);
        check(globalLogWriter() == nullptr, 3);
        setGlobalLogWriter(&first);
        setGlobalLogWriter(&second);
        check(globalLogWriter() == &first, 4);
        // Installing adds one reference to the first writer's initial one; the refused second
        // writer gains none.
        check(first.references == 2 && second.references == 1, 5);
        logGlobalPrintf("line %d\n", 7);
        check(first.takeTexts() == std::vector<std::string>{"line 7\n"}, 6);
        check(second.takeTexts().empty(), 7);
        // Leaves without running static destructors, so the recorders are still intact while one
        // is installed.
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

// An object of the thread made before its first line goes after the thread's line
// buffer when the thread ends, and may still log from its destructor.
TEST(LogEntry, LogsFromADestructorThatRunsAfterTheThreadsBuffer)
{
    struct LogsWhenDestroyed
    {
        ~LogsWhenDestroyed() { logPrintf(writer, "last %d\n", 2); }
        ILogWriter* writer = nullptr;
    };
    Testing::LineRecorder recorder;
    std::thread(
        [&recorder]
        {
            // Constructed when control reaches this line, so it must stand before the logPrintf
            // call: thread-local objects are destroyed in reverse order of construction.
            thread_local LogsWhenDestroyed last;
            last.writer = &recorder;
            logPrintf(&recorder, "first %d\n", 1);
        })
        .join();
    // The join has already waited for the thread's destructors, so the last line has arrived.
    EXPECT_EQ(recorder.takeTexts(), (std::vector<std::string>{"first 1\n", "last 2\n"}));
}

TEST(LogEntry, LevelStartsAtTwo)
{
    EXPECT_EQ(gLogLevel.load(), 2);
}

} // namespace
} // namespace Quelmarsh
