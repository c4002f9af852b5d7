#include "client/facade/resultspuller.h"
#include "client/tests/pulltestsupport.h"
#include "client/tests/scriptedserver.h"
#include "framework/services/testing/linerecorder.h"
#include "remote/dataobjects.h"
#include "remote/flags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace ResultsPullerTest
{
namespace
{

using Testing::ReceiverJournal;
using Testing::RecordingReceiver;

Zentrome::ResultArgs answer(int64 flags, Structures::Int8List data = {}, const char* results = "")
{
    Zentrome::ResultArgs result;
    result.flags = flags;
    result.data = std::move(data);
    result.results.raw = results;
    return result;
}

Structures::Int8List media(int64 first, int32 count)
{
    return Testing::numberedMediaBytes(first, count);
}

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A gate that server-side answers wait at until the test opens it.
class AnswerGate
{
public:
    void hold()
    {
        std::unique_lock guard(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    void release()
    {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }
    bool waitForWaiters(int count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return waiting >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
};

class ResultsPullerWithScriptedServer : public ::testing::Test
{
protected:
    ResultsPullerWithScriptedServer()
    {
        puller->setLogWriter(&log);
        EXPECT_TRUE(puller->initialize(serializer));
    }
    ~ResultsPullerWithScriptedServer() override
    {
        gate.release();
        puller->stop();
    }

    IPtr<RecordingReceiver> receiver(const std::string& name)
    {
        return owned(new RecordingReceiver(name, journal));
    }
    void pull(uint64 id, RecordingReceiver* target, Client* through = nullptr)
    {
        QmMedia::ScanRequest request;
        request.receiver = static_cast<QmMedia::IMediaReceiver*>(target);
        puller->addPull(id, request, through ? through : client.get());
    }
    // Opens the gate and waits until the connection took in every answer held so far (a
    // call leaves only after the answers before it came): an answer still under way when
    // the test ends would stay with the socket library.
    void drainHeldAnswers(Client& through)
    {
        gate.release();
        Zentrome::Future<Zentrome::ResultArgs> last = through.connection()->remoteService()->getMessage();
        EXPECT_TRUE(last->wait(20000));
    }
    std::vector<int64> polledIds()
    {
        std::vector<int64> ids;
        for (const Zentrome::ScanArgs& query : server.backend().resultQueriesSoFar())
            ids.push_back(query.mediaReceiverID);
        return ids;
    }

    Quelmarsh::Testing::LineRecorder log;
    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    IPtr<MediaIO::IMediaListSerializer> serializer =
        owned<MediaIO::IMediaListSerializer>(new MediaIO::MediaListSerializer);
    IPtr<ResultsPuller> puller = owned(new ResultsPuller);
    ReceiverJournal journal;
    AnswerGate gate;
};

// A first answer that is final closes the receiver after its batch: one onResult at most
// (none for empty data), then onLookupDone and endLookup on the puller's thread. Each
// poll names only the receiver.
TEST_F(ResultsPullerWithScriptedServer, AFinalFirstAnswerClosesTheReceiverAfterItsBatch)
{
    struct Case
    {
        Structures::Int8List data;
        std::vector<std::string> calls;
        int64 flags = Zentrome::ResultFlags::kDone;
        const char* results = "";
    };
    const char* why = "the catalogue /c/varnhold3.db could not be written: disk I/O error (SQLITE_IOERR)";
    const std::vector<Case> cases = {
        {media(1, 3), {"r:result 1,2,3", "r:done", "r:end"}},
        {{}, {"r:done", "r:end"}},
        {{7, 7}, {"r:result null", "r:done", "r:end"}}, // not a media list: handed on as null
        // An incomplete answer's reason comes after its batch, before the end.
        {media(4, 1),
         {"r:result 4", std::string("r:incomplete ") + why, "r:done", "r:end"},
         Zentrome::ResultFlags::kDone | Zentrome::ResultFlags::kIncomplete,
         why},
    };
    ASSERT_TRUE(client->isConnected());
    uint64 id = 40;
    for (const Case& test : cases)
    {
        ReceiverJournal own;
        IPtr<RecordingReceiver> target = owned(new RecordingReceiver("r", own));
        target->addPendingWork();
        server.backend().script("getResults", {answer(test.flags, test.data, test.results)});
        pull(++id, target);
        ASSERT_TRUE(own.waitFor("r:end"));
        EXPECT_EQ(test.calls, own.list());
        EXPECT_EQ(0, target->pendingWork.load());
        EXPECT_EQ("MediaResultsPul", target->doneThread) << "the kernel keeps 15 bytes of the name";
        if (!test.data.empty())
        {
            EXPECT_EQ("resultQueueThre", target->resultThread);
        }
    }
    EXPECT_EQ((std::vector<int64>{41, 42, 43, 44}), polledIds());
    for (const Zentrome::ScanArgs& query : server.backend().resultQueriesSoFar())
    {
        Zentrome::ScanArgs only;
        only.mediaReceiverID = query.mediaReceiverID;
        EXPECT_EQ(only, query) << "nothing but the receiver's id";
        EXPECT_TRUE(query.scanFileTypes.raw.empty());
    }
    ASSERT_FALSE(log.takeTexts().empty());
    EXPECT_TRUE(waitUntil([&] { return puller->pendingCount() == 0; }));
}

TEST_F(ResultsPullerWithScriptedServer, LogsItsStartWithTheKernelThreadId)
{
    ReceiverJournal own;
    IPtr<RecordingReceiver> target = owned(new RecordingReceiver("r", own));
    server.backend().script("getResults", {answer(1)});
    pull(1, target);
    ASSERT_TRUE(own.waitFor("r:end"));
    const std::vector<std::string> lines = log.takeTexts();
    ASSERT_EQ(1u, lines.size());
    unsigned threadId = 0;
    char tail[8] = {};
    ASSERT_EQ(2, std::sscanf(lines[0].c_str(), "ResultsPuller::threadFunc - STARTED ThreadId=%X%7s",
                             &threadId, tail))
        << lines[0];
    EXPECT_EQ(std::string("h"), tail);
    EXPECT_NE(0u, threadId);
    EXPECT_NE(unsigned(::getpid()), threadId) << "the puller's own thread";
}

// Batches reach the receiver in the order they were fetched; answers without a batch
// (flags 2, 4 or 6 without the final bit) are polled again and hand on nothing.
TEST_F(ResultsPullerWithScriptedServer, BatchesArriveInOrderAndNoBatchAnswersHandOnNothing)
{
    server.backend().script("getResults",
                            {answer(0, media(1, 2)), answer(2), answer(0, media(3, 1)), answer(4), answer(6),
                             answer(0), answer(0, media(4, 2)), answer(3, media(6, 1))});
    IPtr<RecordingReceiver> target = receiver("a");
    pull(5, target);
    ASSERT_TRUE(journal.waitFor("a:end"));
    EXPECT_EQ((std::vector<std::string>{"a:result 1,2", "a:result 3", "a:result 4,5", "a:result 6", "a:done",
                                        "a:end"}),
              journal.list());
    EXPECT_EQ(8u, polledIds().size()) << "one poll per answer, none after the final one";
}

// Receivers registered together are polled in turn, one poll each per cycle in
// registration order, and their batches reach them in that order.
TEST_F(ResultsPullerWithScriptedServer, ReceiversRegisteredTogetherArePolledInTurn)
{
    std::atomic<bool> first{true};
    server.backend().beforeAnswer = [&](const std::string&)
    {
        if (first.exchange(false)) gate.hold();
    };
    server.backend().script("getResults",
                            {answer(0, media(1, 1)), answer(0, media(101, 1)), answer(1, media(2, 1)),
                             answer(0, media(102, 1)), answer(1, media(103, 1))});
    IPtr<RecordingReceiver> a = receiver("a");
    IPtr<RecordingReceiver> b = receiver("b");
    pull(1, a);
    ASSERT_TRUE(gate.waitForWaiters(1));
    pull(2, b);
    gate.release();
    ASSERT_TRUE(journal.waitFor("a:end"));
    ASSERT_TRUE(journal.waitFor("b:end"));

    std::vector<std::string> results;
    for (const std::string& line : journal.list())
        if (line.find(":result") != std::string::npos) results.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"a:result 1", "b:result 101", "a:result 2", "b:result 102",
                                        "b:result 103"}),
              results);
    EXPECT_EQ((std::vector<int64>{1, 2, 1, 2, 2}), polledIds());
}

// After the list ran empty the thread sleeps; a new registration wakes it and a new
// delivery thread serves it.
TEST_F(ResultsPullerWithScriptedServer, ARegistrationAfterTheListRanEmptyIsServed)
{
    server.backend().script("getResults", {answer(1, media(1, 1))});
    IPtr<RecordingReceiver> a = receiver("a");
    pull(1, a);
    ASSERT_TRUE(journal.waitFor("a:end"));
    ASSERT_TRUE(waitUntil([&] { return puller->pendingCount() == 0; }));

    server.backend().script("getResults", {answer(0, media(2, 1)), answer(1, media(3, 1))});
    IPtr<RecordingReceiver> b = receiver("b");
    pull(2, b);
    ASSERT_TRUE(journal.waitFor("b:end"));
    EXPECT_EQ((std::vector<std::string>{"a:result 1", "a:done", "a:end", "b:result 2", "b:result 3", "b:done",
                                        "b:end"}),
              journal.list());
    EXPECT_EQ("resultQueueThre", b->resultThread);
}

// stop abandons the poll the server holds, joins both threads and drops the receivers
// without calling them; batches still queued are not handed on.
TEST_F(ResultsPullerWithScriptedServer, StopDropsTheReceiversAndTheQueuedBatches)
{
    Client::setTimeUnitsForTests(1000, 50);
    std::atomic<int> polls{0};
    server.backend().beforeAnswer = [&](const std::string&)
    {
        if (++polls == 4) gate.hold();
    };
    server.backend().script("getResults",
                            {answer(0, media(1, 1)), answer(0, media(2, 1)), answer(0, media(3, 1))});
    std::atomic<bool> inFirstResult{false};
    std::atomic<bool> letResultGo{false};
    IPtr<RecordingReceiver> a = receiver("a");
    a->whenResult = [&](QmMedia::ITList<QmMedia::IMedium>*)
    {
        if (inFirstResult.exchange(true)) return;
        while (!letResultGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    IPtr<RecordingReceiver> b = receiver("b");
    // The first batch may end once the stop has reached the delivery thread.
    puller->setDeliveryStopHookForTests([&] { letResultGo = true; });
    pull(1, a);
    pull(2, b);
    // The first batch is being handed on, the next two are queued and the fourth poll
    // waits at the server.
    ASSERT_TRUE(gate.waitForWaiters(1));
    ASSERT_TRUE(inFirstResult);

    puller->stop();

    EXPECT_EQ(std::vector<std::string>{"a:result 1"}, journal.list());
    EXPECT_EQ(0u, puller->pendingCount()) << "dropped by stop";
    EXPECT_EQ(4, polls.load());
    drainHeldAnswers(*client);
}

// The server's process ends while a poll waits: the receivers still registered count as
// finished with nothing more and are closed.
TEST_F(ResultsPullerWithScriptedServer, AServerThatEndsClosesTheOpenReceivers)
{
    Client::setTimeUnitsForTests(1000, 50);
    const pid_t standIn = ::fork();
    ASSERT_GE(standIn, 0);
    if (standIn == 0)
    {
        ::pause();
        ::_exit(0);
    }
    IPtr<Client> watched = owned(new Client());
    watched->initializeForTests(nullptr, server.address, standIn);
    ASSERT_TRUE(watched->isConnected());

    server.backend().beforeAnswer = [&](const std::string&) { gate.hold(); };
    // Each with a journal of its own: which of the two is closed first is open.
    ReceiverJournal ofA, ofB;
    IPtr<RecordingReceiver> a = owned(new RecordingReceiver("a", ofA));
    IPtr<RecordingReceiver> b = owned(new RecordingReceiver("b", ofB));
    pull(1, a, watched);
    pull(2, b, watched);
    ASSERT_TRUE(gate.waitForWaiters(1));
    ASSERT_EQ(0, ::kill(standIn, SIGKILL));

    EXPECT_TRUE(ofA.waitFor("a:end"));
    EXPECT_TRUE(ofB.waitFor("b:end"));
    EXPECT_EQ((std::vector<std::string>{"a:done", "a:end"}), ofA.list());
    EXPECT_EQ((std::vector<std::string>{"b:done", "b:end"}), ofB.list());
    EXPECT_TRUE(waitUntil([&] { return puller->pendingCount() == 0; }));
    ::waitpid(standIn, nullptr, 0);
    drainHeldAnswers(*watched);
}

TEST(ResultsPuller, BacksOffHalfTheLastIntervalAtMostAHundredMilliseconds)
{
    struct Case
    {
        int64 intervalUs;
        int64 sleepMs;
    };
    for (const Case& test : std::vector<Case>{
             {0, 0}, {1999, 0}, {2000, 1}, {150000, 75}, {200000, 100}, {199999, 99}, {10000000, 100}})
        EXPECT_EQ(test.sleepMs, ResultsPuller::backOffMs(test.intervalUs)) << test.intervalUs;
}

} // namespace
} // namespace ResultsPullerTest
} // namespace Quelmarsh::Obrinet
