#include "framework/services/logentry.h"

#include "base/hosttime.h"
#include "framework/services/ilogwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Keeps every line it is given. Static in the tests, so the count never deletes it.
class LineRecorder final : public ILogWriter
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == ILogWriter::iid || interfaceId == FUnknown::iid)
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    void write(int64 timestamp, const char8* line) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
        stamps.push_back(timestamp);
        if (onWrite) onWrite(line);
    }
    void writeWide(int64, const char16*) override {}
    void setNextLogger(ILogWriter*, bool, bool) override {}

    std::vector<std::string> takeLines()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }

    std::atomic<uint32> references{1};
    std::vector<int64> stamps;
    std::function<void(const char8*)> onWrite;

private:
    std::recursive_mutex mutex;
    std::vector<std::string> lines;
};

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
    const int64 before = int64(getHostTimeNanos());
    logPrintf(&recorder, "nanomsg - openSocket (type: %d) nn_socket [ret: %d]\n", 16, 0);
    const int64 after = int64(getHostTimeNanos());

    EXPECT_EQ(recorder.takeLines(),
              std::vector<std::string>{"nanomsg - openSocket (type: 16) nn_socket [ret: 0]\n"});
    ASSERT_EQ(recorder.stamps.size(), 1u);
    EXPECT_GE(recorder.stamps[0], before);
    EXPECT_LE(recorder.stamps[0], after);
}

TEST(LogEntry, CutsLongLinesToTheirFirst131071Bytes)
{
    std::string message(200000, 'x');
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = char('a' + i % 26);
    LineRecorder recorder;
    logPrintf(&recorder, "%s", message.c_str());

    const auto lines = recorder.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kLogLineLimit);
    EXPECT_EQ(lines[0], message.substr(0, 131071));
}

TEST(LogEntry, LogsFromAThreadWithA64KiBStack)
{
    struct Run
    {
        LineRecorder recorder;
        std::string message = std::string(100000, 'q');
    } run;

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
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

    EXPECT_EQ(run.recorder.takeLines(), std::vector<std::string>{run.message + "\n"});
}

TEST(LogEntry, AWriterThatLogsKeepsTheLineItWasGiven)
{
    LineRecorder outer;
    LineRecorder inner;
    std::string seenAfterNestedCall;
    outer.onWrite = [&](const char8* line)
    {
        logPrintf(&inner, "inner %d\n", 2);
        seenAfterNestedCall = line;
    };
    logPrintf(&outer, "outer %d\n", 1);

    EXPECT_EQ(seenAfterNestedCall, "outer 1\n");
    EXPECT_EQ(inner.takeLines(), std::vector<std::string>{"inner 2\n"});
}

// The process-wide writer can be installed once per process: these run in a fresh one.
TEST(LogEntryDeathTest, TheFirstGlobalWriterStaysForTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        static LineRecorder first;
        static LineRecorder second;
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
        check(first.references == 2 && second.references == 1, 5);
        logGlobalPrintf("line %d\n", 7);
        check(first.takeLines() == std::vector<std::string>{"line 7\n"}, 6);
        check(second.takeLines().empty(), 7);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(LogEntry, LevelStartsAtTwo)
{
    EXPECT_EQ(gLogLevel.load(), 2);
}

} // namespace
} // namespace Quelmarsh
