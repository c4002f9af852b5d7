#include "client/facade/cache_string_bool.h"

#include "client/facade/externaldatabasequestions.h"
#include "client/tests/lostserver.h"
#include "client/tests/scriptedserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace CacheStringBoolTest
{
namespace
{

// A computation that blocks until released, counting its calls and answering true (or
// throwing, when asked to).
struct HeldComputation
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool throws = false;
    int started = 0;
    int finished = 0;

    bool compute(const Core::String&)
    {
        std::unique_lock guard(mutex);
        ++started;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(30), [this] { return released; });
        ++finished;
        changed.notify_all();
        if (throws) throw std::runtime_error("no answer");
        return true;
    }
    void release()
    {
        std::lock_guard guard(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitUntil(const std::function<bool()>& condition)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(30), condition);
    }
    int startedCount()
    {
        std::lock_guard guard(mutex);
        return started;
    }
};

class CacheStringBoolTest : public testing::Test
{
protected:
    // Before the cache, which may wait for the computation when it goes.
    HeldComputation held;
    std::atomic<int64> now{100000};
    IPtr<Cache_String_Bool> cache = owned(new Cache_String_Bool(
        [this](const Core::String& key) { return held.compute(key); }, [this] { return now.load(); }));
};

// The first question answers the default at once; one within maxAge waits for the
// computation and answers it; later ones answer it without computing again.
TEST_F(CacheStringBoolTest, TheFirstAnswerIsTheDefaultAndTheNextOneWaitsForTheComputation)
{
    EXPECT_FALSE(cache->get("/Vol/A", false));
    ASSERT_TRUE(held.waitUntil([&] { return held.started == 1; }));

    now += 4999;
    std::atomic<bool> answered{false};
    bool answer = false;
    std::thread asking(
        [&]
        {
            answer = cache->get("/Vol/A", false);
            answered = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(answered) << "waits for the running computation";
    held.release();
    asking.join();
    EXPECT_TRUE(answer);

    now += 60000;
    EXPECT_TRUE(cache->get("/Vol/A", false));
    EXPECT_TRUE(cache->get("/Vol/A", false));
    EXPECT_EQ(1, held.startedCount());
    EXPECT_EQ(5000u, cache->maxAge);
}

// An entry older than maxAge whose computation still runs answers the default without
// waiting; once the computation has finished, its answer is collected.
TEST_F(CacheStringBoolTest, AStaleEntryAnswersTheDefaultUntilItsComputationFinished)
{
    EXPECT_FALSE(cache->get("/Vol/B", false));
    ASSERT_TRUE(held.waitUntil([&] { return held.started == 1; }));
    now += 5000;
    EXPECT_FALSE(cache->get("/Vol/B", false));
    EXPECT_FALSE(cache->get("/Vol/B", false));

    held.release();
    ASSERT_TRUE(held.waitUntil([&] { return held.finished == 1; }));
    bool collected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!collected && std::chrono::steady_clock::now() < deadline)
    {
        collected = cache->get("/Vol/B", false);
        if (!collected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(collected);
    EXPECT_EQ(1, held.startedCount());
}

// The collecting question throws the computation's exception, once; the entry keeps
// the default and is not computed again.
TEST_F(CacheStringBoolTest, AThrowingComputationThrowsFromTheCollectingQuestion)
{
    held.throws = true;
    held.release();
    EXPECT_FALSE(cache->get("/Vol/C", false));
    EXPECT_THROW(cache->get("/Vol/C", false), std::runtime_error);
    EXPECT_FALSE(cache->get("/Vol/C", false));
    EXPECT_EQ(1, held.startedCount());
}

TEST_F(CacheStringBoolTest, ReleasingTheCacheWaitsForARunningComputation)
{
    EXPECT_FALSE(cache->get("/Vol/D", false));
    ASSERT_TRUE(held.waitUntil([&] { return held.started == 1; }));
    std::atomic<bool> gone{false};
    std::thread releasing(
        [&]
        {
            cache = nullptr;
            gone = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(gone);
    held.release();
    releasing.join();
    EXPECT_TRUE(gone);
    EXPECT_EQ(1, held.finished);
}

// The facade's questions ask the server and answer its yes (bit 7); a server lost during
// the wait, or no connection, answers no.
TEST(ExternalDatabaseQuestions, AnswerTheServersYes)
{
    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    Zentrome::ResultArgs yes, no;
    yes.flags = 0x80;
    no.flags = 0x7F;
    server.backend().script("externalDatabaseMounted", {yes, no});
    server.backend().script("externalDatabaseExist", {yes});

    const auto mounted = externalDatabaseMountedQuestion(client);
    EXPECT_TRUE(mounted("/Volumes/Lib"));
    EXPECT_FALSE(mounted("/Volumes/Lib"));
    EXPECT_TRUE(externalDatabaseExistQuestion(client)("/Volumes/Other"));
    const std::string id = std::to_string(client->connection()->objectId());
    const auto calls = server.backend().calls.list();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"externalDatabaseMounted(" + id + ",/Volumes/Lib)",
                                        "externalDatabaseMounted(" + id + ",/Volumes/Lib)",
                                        "externalDatabaseExist(" + id + ",/Volumes/Other)"}),
              std::vector<std::string>(calls.end() - 3, calls.end()));

    EXPECT_FALSE(externalDatabaseExistQuestion(owned(new Client()))("/Volumes/Lib"));
}

TEST(ExternalDatabaseQuestionsLostServer, AnswerNo)
{
    Testing::LostServer lost;
    ASSERT_TRUE(lost.client->isConnected());
    lost.server.backend().answer.flags = 0x80;
    EXPECT_FALSE(externalDatabaseMountedQuestion(lost.client)("/Volumes/Lib"));
}

} // namespace
} // namespace CacheStringBoolTest
} // namespace Quelmarsh::Obrinet
