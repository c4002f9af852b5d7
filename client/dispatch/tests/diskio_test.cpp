/*
 * Checks reads and writes on file channels, which a run loop passes to disk threads, one for each
 * mount path. A test opens a descriptor, wraps it in a channel, queues requests and waits on a
 * Responses object, which also records the thread of each callback. Comparing those threads and
 * the loop's thread names shows how the work is divided. The last test asks the table behind this
 * for threads directly, without a loop.
 */
#include "base/tests/finisheswithin.h"
#include "client/dispatch/diskiotable.h"
#include "client/dispatch/kqueuerunloop.h"

#include "client/dispatch/tests/asyncio_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Dispatcher::Testing::DescriptorPair;
using Quelmarsh::Dispatcher::Testing::Responses;
using Quelmarsh::Dispatcher::Testing::ScratchFolder;

const std::string kNamePrefix = "com.quelmarsh.dispatcher.diskIO: ";

std::string patternOf(size_t size)
{
    std::string bytes(size, '\0');
    // Each byte moves on by 31, which is 5 letters modulo 26, and each block of 4096 adds one
    // more: byte 0 is 'a', byte 1 'f', byte 4096 't'. The two halves of the sample thus differ,
    // and a read from the wrong place shows.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 31 + i / 4096) % 26);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a test opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A descriptor closed at the end of the scope.
struct OpenFile
{
    // The mode matters only to flags that create a file. A failed open leaves a negative
    // descriptor, which the destructor skips.
    OpenFile(const std::filesystem::path& path, int flags)
        : descriptor(::open(path.c_str(), flags | O_CLOEXEC, 0600))
    {
    }
    ~OpenFile()
    {
        if (descriptor >= 0) ::close(descriptor);
    }
    int descriptor;
};

AsyncIO::ReadCallback collectRead(Responses& responses)
{
    // Holds only a reference, so the Responses object must still exist when the callback runs.
    return [&responses](const AsyncIO::ReadResponse& response) { responses.add(response); };
}

AsyncIO::WriteCallback collectWrite(Responses& responses)
{
    return [&responses](const AsyncIO::WriteResponse& response) { responses.add(response); };
}

TEST(DiskIO, ReadsAddedBackToBackRunInOrderOnOneThreadUntilTheEnd)
{
    ScratchFolder folder(std::filesystem::temp_directory_path());
    const std::string content = patternOf(8192);
    writeFile(folder.path / "sample", content);
    OpenFile file(folder.path / "sample", O_RDONLY);
    ASSERT_GE(file.descriptor, 0);

    auto loop = KQueueRunLoop::create();
    auto* channel = loop->openIOChannel(file.descriptor, AsyncIO::Channel::kKindFile, 1);
    ASSERT_TRUE(channel);
    std::vector<char> first(4096), second(4096), beyond(16);
    Responses responses;
    // The requests name no offset. Each read goes on where the one before it stopped, so the
    // contents come out right only if they run in the order they were added.
    ASSERT_TRUE(loop->asyncRead({channel, first.data(), 4096}, collectRead(responses)));
    ASSERT_TRUE(loop->asyncRead({channel, second.data(), 4096}, collectRead(responses)));
    ASSERT_TRUE(loop->asyncRead({channel, beyond.data(), 16}, collectRead(responses)));
    ASSERT_TRUE(responses.waitFor(3));

    const auto all = responses.all();
    // The buffer address tells which request a response belongs to.
    EXPECT_EQ(first.data(), all[0].buffer);
    EXPECT_EQ(second.data(), all[1].buffer);
    EXPECT_EQ(beyond.data(), all[2].buffer);
    for (int i : {0, 1})
    {
        EXPECT_EQ(4096u, all[i].transferred);
        EXPECT_EQ(AsyncIO::kStatusDone, all[i].status);
    }
    EXPECT_EQ(content.substr(0, 4096), std::string(first.begin(), first.end()));
    EXPECT_EQ(content.substr(4096), std::string(second.begin(), second.end()));
    // The two reads before it used up all 8192 bytes, so the third finds none and reports the end
    // instead of a failure.
    EXPECT_EQ(0u, all[2].transferred);
    EXPECT_EQ(AsyncIO::kStatusEndOfStream, all[2].status);

    const auto callers = responses.callers();
    EXPECT_EQ(callers[0], callers[1]);
    EXPECT_EQ(callers[0], callers[2]);
    // Callbacks run on the disk thread, not on the thread that asked.
    EXPECT_NE(std::this_thread::get_id(), callers[0]);
    EXPECT_EQ(1u, loop->diskIOThreadNames().size());
}

TEST(DiskIO, WriteSucceedsOnlyWhereTheDescriptorAllowsIt)
{
    ScratchFolder folder(std::filesystem::temp_directory_path());
    writeFile(folder.path / "target", "");
    auto pipe = DescriptorPair::pipe();
    pipe.closeFirst(); // no reader: a write would raise SIGPIPE unless prevented

    struct Case
    {
        const char* what;
        int descriptor;
        uint8 expectedStatus;
        uint64 expectedTransferred;
    };
    OpenFile readOnly(folder.path / "target", O_RDONLY);
    OpenFile writable(folder.path / "target", O_WRONLY);
    const Case cases[] = {
        {"read-only file", readOnly.descriptor, AsyncIO::kStatusFailed, 0},
        {"pipe without a reader", pipe.second, AsyncIO::kStatusFailed, 0},
        {"writable file", writable.descriptor, AsyncIO::kStatusDone, 5},
    };

    auto loop = KQueueRunLoop::create();
    char bytes[] = "hello";
    for (const auto& test : cases)
    {
        auto* channel = loop->openIOChannel(test.descriptor, AsyncIO::Channel::kKindFile, 0);
        ASSERT_TRUE(channel) << test.what;
        Responses responses;
        ASSERT_TRUE(loop->asyncWrite({channel, bytes, 5}, collectWrite(responses)));
        ASSERT_TRUE(responses.waitFor(1)) << test.what;
        EXPECT_EQ(test.expectedStatus, responses.all()[0].status) << test.what;
        EXPECT_EQ(test.expectedTransferred, responses.all()[0].transferred) << test.what;
        EXPECT_TRUE(loop->closeIOChannel(channel));
    }
    // Checks the file itself, since a response could claim five bytes that never arrived.
    std::ifstream written(folder.path / "target", std::ios::binary);
    EXPECT_EQ("hello", std::string(std::istreambuf_iterator<char>(written), {}));
}

TEST(DiskIO, FilesOnTwoDevicesRunOnTwoThreadsNamedAfterTheirMountPaths)
{
    // The folder of the running test program, used as a place that is likely to be on another
    // device than the memory folder.
    const std::filesystem::path buildFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
    struct stat memoryFolder = {};
    struct stat build = {};
    // On a shared device there would be only one thread, and the test could tell nothing.
    if (::stat("/dev/shm", &memoryFolder) != 0 || ::stat(buildFolder.c_str(), &build) != 0 ||
        memoryFolder.st_dev == build.st_dev)
        GTEST_SKIP() << "/dev/shm and the build folder share a device";

    ScratchFolder inMemory("/dev/shm");
    ScratchFolder onDisk(buildFolder);
    writeFile(inMemory.path / "a", "memory");
    writeFile(onDisk.path / "b", "disk");
    OpenFile memoryFile(inMemory.path / "a", O_RDONLY);
    OpenFile diskFile(onDisk.path / "b", O_RDONLY);

    auto loop = KQueueRunLoop::create();
    auto* memoryChannel = loop->openIOChannel(memoryFile.descriptor, AsyncIO::Channel::kKindFile, 1);
    auto* diskChannel = loop->openIOChannel(diskFile.descriptor, AsyncIO::Channel::kKindFile, 1);
    ASSERT_TRUE(memoryChannel && diskChannel);
    const std::string memoryMount = memoryChannel->volume.mountPath;
    const std::string diskMount = diskChannel->volume.mountPath;
    // rfind with position 0 answers 0 only when the path begins with the mount path: "/dev/shm/x"
    // with "/dev/shm" does.
    EXPECT_EQ(0, std::string(inMemory.path).rfind(memoryMount, 0)) << memoryMount;
    EXPECT_EQ(0, std::string(onDisk.path).rfind(diskMount, 0)) << diskMount;
    EXPECT_NE(memoryMount, diskMount);
    EXPECT_NE(0, memoryChannel->volume.info.f_type);

    // Larger than either file, so one read gets the whole content: 6 bytes and 4. The strings
    // below are cut at the transferred count because the rest of each buffer is never set.
    char first[8], second[8];
    Responses memoryResponses, diskResponses;
    ASSERT_TRUE(loop->asyncRead({memoryChannel, first, sizeof first}, collectRead(memoryResponses)));
    ASSERT_TRUE(loop->asyncRead({diskChannel, second, sizeof second}, collectRead(diskResponses)));
    ASSERT_TRUE(memoryResponses.waitFor(1) && diskResponses.waitFor(1));
    EXPECT_EQ("memory", std::string(first, memoryResponses.all()[0].transferred));
    EXPECT_EQ("disk", std::string(second, diskResponses.all()[0].transferred));
    EXPECT_NE(memoryResponses.callers()[0], diskResponses.callers()[0]);
    // The names come in the order the threads were made, and the memory channel was opened and
    // read first.
    EXPECT_EQ((std::vector<std::string>{kNamePrefix + memoryMount, kNamePrefix + diskMount}),
              loop->diskIOThreadNames());
}

TEST(DiskIO, DestroyingTheLoopEndsItsThreadAfterAtMostOneMoreRequest)
{
    auto pipe = DescriptorPair::pipe();
    auto loop = KQueueRunLoop::create();
    auto* channel = loop->openIOChannel(pipe.first, AsyncIO::Channel::kKindFile, 1);
    ASSERT_TRUE(channel);
    char bytes[10];
    std::atomic<int> calls{0};
    // Ten requests of one byte, each with its own place in the buffer. Only the first can be under
    // way; the others wait behind it.
    for (char& byte : bytes)
        ASSERT_TRUE(loop->asyncRead({channel, &byte, 1}, [&](const AsyncIO::ReadResponse&) { ++calls; }));

    // The first read blocks until a byte arrives; destruction waits for it.
    std::this_thread::sleep_for(Quelmarsh::Testing::kSettle);
    std::atomic<bool> destroyed{false};
    // Destruction blocks until the pending read returns, so it needs its own thread while this one
    // stays free to write the byte that ends the read.
    std::thread destroyer(
        [&]
        {
            loop.reset();
            destroyed = true;
        });
    // Gives the destroyer time to ask the disk thread to stop before the bytes arrive; otherwise
    // the thread could rightly serve more requests.
    std::this_thread::sleep_for(Quelmarsh::Testing::kSettle);
    // Enough bytes for every request, had the thread gone on.
    ASSERT_EQ(10, write(pipe.second, "0123456789", 10));
    destroyer.join();
    EXPECT_TRUE(destroyed);
    // The blocked read may still report; the nine behind it must be dropped.
    EXPECT_LE(calls, 1);
}

TEST(DiskIOTable, KeepsOneThreadPerMountPathInCreationOrder)
{
    auto table = DiskIOTable::create();
    ASSERT_TRUE(table);
    DiskIO* home = table->threadForVolume("/home");
    DiskIO* unknown = table->threadForVolume("");
    ASSERT_TRUE(home && unknown);
    EXPECT_NE(home, unknown);
    // A second request for a known path finds the existing thread and adds no name to the list
    // below.
    EXPECT_EQ(home, table->threadForVolume("/home"));
    // Paths are compared as plain text, so a trailing slash makes a different key and a third
    // thread.
    EXPECT_NE(home, table->threadForVolume("/home/"));
    EXPECT_EQ((std::vector<std::string>{kNamePrefix + "/home", kNamePrefix, kNamePrefix + "/home/"}),
              table->names());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
