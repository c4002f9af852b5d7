/*
 * Checks how one lookup or value collection is spread over three databases, a local one and one on
 * each of two mounted volumes, and how the answers come back together. The fixture builds the
 * files, opens a MediaBase on them and copies the service's log lines into a list, and the tests
 * then follow the work through the threads that deliver, the merged values and those lines. Tests
 * that collect on a second thread use the log as their signal: they wait for a line, change the
 * service state or cancel the receiver, join, and only then read the answer. Collections that
 * should succeed need the service moved on by allowUserContent, either beforehand or while they
 * wait.
 */
#include "base/stringobject.h"
#include "media/database/tests/mediabase_testsupport.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/variantlistserializer.h"
#include "media/service/varnholdaccess.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <condition_variable>
#include <set>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// Notes the thread (and its name) that hands over each block.
class ThreadNotingReceiver : public RecordingReceiver
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        // Linux limits a thread name to 15 characters and a terminating zero, so 16 bytes hold the
        // longest one. Zeroed, the buffer reads as an empty name if the call fails.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            // Deliveries can come from several threads at once. The block ends the lock before the
            // base class records the results, so this mutex is not held during that call.
            std::lock_guard guard(threadsMutex);
            // emplace keeps the first entry for a thread id, so a thread that hands over several
            // blocks still counts once.
            threads.emplace(std::this_thread::get_id(), name);
        }
        RecordingReceiver::onResult(results);
    }

    // The names of the threads other than the caller's that delivered.
    std::multiset<std::string> otherThreads()
    {
        // Call this on the thread that ran the lookup, since the calling thread's own id is what
        // gets left out. The result is a multiset because threads may share a name: two workers
        // called the same must count as two.
        std::lock_guard guard(threadsMutex);
        std::multiset<std::string> names;
        for (const auto& [id, name] : threads)
            if (id != std::this_thread::get_id()) names.insert(name);
        return names;
    }

private:
    std::mutex threadsMutex;
    std::map<std::thread::id, std::string> threads;
};

// Keeps the values in the order they arrive. It has no lock, so the tests read the list only after
// collectValues has returned or the collecting thread has been joined.
class RecordingValues : public IValueReceiver
{
public:
    void addValue(const FVariant& value) override { values.push_back(value); }
    std::vector<FVariant> values;
};

// Three databases: the local one with rows on the volume "Home", and the databases of
// the volumes "A" and "B".
class MediaBaseFanOut : public MediaBaseTest
{
protected:
    void SetUp() override
    {
        MediaBaseTest::SetUp();
        homeVolume = mountVolume("Home");
        volumeA = mountVolume("A");
        volumeB = mountVolume("B");
        createDatabaseFile(localFile(), homeVolume, false);
        // "Bass" occurs here and again on volume A, so a merged collection has a duplicate across
        // databases to remove: five rows, four distinct categories.
        addRows(localFile(), {{"one.wav", "Bass"}, {"two.wav", "Pad"}});
        createDatabaseFile(volumeFile(volumeA), volumeA, true);
        addRows(volumeFile(volumeA), {{"kick.wav", "Bass"}, {"snare.wav", "Drums"}});
        createDatabaseFile(volumeFile(volumeB), volumeB, true);
        addRows(volumeFile(volumeB), {{"hat.wav", "Hats"}});
        // Fractions differ per database so that a typed collection shows the conversion to whole
        // numbers: 3.5, 4.0 and 1.9 are expected as 3, 4 and 1.
        execOn(localFile(), "UPDATE media SET MediaRating = 3.5");
        execOn(volumeFile(volumeA), "UPDATE media SET MediaRating = 4.0");
        execOn(volumeFile(volumeB), "UPDATE media SET MediaRating = 1.9");
        configureFlags({"VH_EXTERNAL_DATABASES"});
        base = openBase();
        // Files, rows and the flag are in place before openBase. Three means local, A and B were
        // all taken in; with fewer, the expected results of the tests below could not be met, so
        // the set-up stops here.
        ASSERT_EQ(base->getLookupDatabases().size(), 3u);
        // Installed after openBase, so lines written while opening are not in the list. Any thread
        // may log, hence the lock, and the notification wakes a test blocked in waitForLine.
        log.onWrite = [this](const char8* text)
        {
            std::lock_guard guard(logMutex);
            logged.push_back(text);
            logChanged.notify_all();
        };
    }
    void TearDown() override
    {
        // The base goes first, while the log hook is still in place; the hook is then removed
        // because it captures this fixture and must not be called once the fixture is gone.
        base = nullptr;
        log.onWrite = nullptr;
        MediaBaseTest::TearDown();
    }

    // The service from FactorySetup on to UserRuntime, where user content may be scanned.
    static void allowUserContent()
    {
        VarnholdState::instance().onContentSetupDone();
        VarnholdState::instance().tryNext();
    }

    // The request holds only a bare pointer to the attribute text, so attributeTexts keeps the
    // text alive until the fixture ends. That list is not locked: only one thread at a time may
    // build requests. With rootSearch set to 1 the request needs no path list.
    CollectRequest collectRequest(const char* attribute, IMediaReceiver* receiver = nullptr)
    {
        auto text = owned(new StringObject);
        text->setText8(attribute);
        attributeTexts.push_back(text);
        CollectRequest request;
        request.attribute = text.get();
        request.receiver = receiver;
        request.rootSearch = 1;
        return request;
    }

    // The whole line must match, including its closing newline. The list is checked before
    // waiting, so a line logged earlier counts too; after 30 seconds without it the result is
    // false.
    bool waitForLine(const std::string& line)
    {
        std::unique_lock guard(logMutex);
        return logChanged.wait_for(guard, std::chrono::seconds(30),
                                   [&] { return std::ranges::find(logged, line) != logged.end(); });
    }
    // Returns a copy, so a test can search it without the lock while other threads go on logging.
    std::vector<std::string> loggedLines()
    {
        std::lock_guard guard(logMutex);
        return logged;
    }

    // A value that carries no UTF-16 text becomes a visible placeholder, so a wrong kind shows up
    // as a mismatch in the comparison.
    static std::vector<std::string> texts(const std::vector<FVariant>& values)
    {
        std::vector<std::string> out;
        for (const FVariant& value : values)
            out.push_back(value.getString16() ? ScriptedMessageDialog::utf8Of(value.getString16())
                                              : "<not UTF-16>");
        return out;
    }

    static std::string bytesOf(FMemoryStream& stream)
    {
        return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getSize());
    }

    // The database of the file can no longer be read: its pool is dropped and its
    // folder is gone, so no new connection opens.
    void makeUnreadable(const std::string& file)
    {
        for (const auto& database : base->getLookupDatabases())
            if (database->getPath()->toUtf8String() == file)
            {
                // Must come before the folder is removed: on POSIX systems a connection that is
                // already open can go on reading a deleted file.
                database->getDatabase()->lock();
                database->getDatabase()->unlock();
            }
        std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    }

    std::string homeVolume, volumeA, volumeB;
    IPtr<MediaBase> base;
    std::vector<IPtr<StringObject>> attributeTexts;
    std::mutex logMutex;
    std::condition_variable logChanged;
    std::vector<std::string> logged;
};

TEST_F(MediaBaseFanOut, ARootSearchRunsTheExtraDatabasesOnThreadsOfTheirOwn)
{
    auto receiver = owned(new ThreadNotingReceiver);
    ScanRequest request;
    request.receiver = receiver.get();
    request.setFilterStrategy(kUrlsGlob);
    EXPECT_EQ(base->lookupChilds(request), 0);

    std::vector<std::string> found = receiver->delivered();
    // The order in which the databases deliver is not fixed, so the paths are sorted, and the
    // expected list is written in sorted order: A, B, Home.
    std::ranges::sort(found);
    EXPECT_EQ(found,
              (std::vector<std::string>{volumeA + "/kick.wav", volumeA + "/snare.wav", volumeB + "/hat.wav",
                                        homeVolume + "/one.wav", homeVolume + "/two.wav"}));
    // Three databases give two extra threads, the third lookup running on the caller's thread. The
    // name is cut off at the 15 characters the system keeps.
    EXPECT_EQ(receiver->otherThreads(), (std::multiset<std::string>{"VH Database Loo", "VH Database Loo"}));
    const std::vector<std::string> lines = loggedLines();
    EXPECT_TRUE(std::ranges::any_of(lines,
                                    [](const std::string& line)
                                    {
                                        return line.starts_with("PERFORMANCE: MediaBase::lookupChilds - "
                                                                "FilterStrategy::kUrlsGlob ");
                                    }));
}

TEST_F(MediaBaseFanOut, OnlyTheDatabasesThatCoverAPathAreAsked)
{
    struct Case
    {
        std::vector<std::string> paths;
        std::vector<std::string> found;
        size_t threads;
        int32 done;
    };
    // The threads column is one less than the number of databases asked: A alone needs none, B
    // with Home needs one. A path that no database covers still succeeds, with nothing found.
    const Case cases[] = {
        {{volumeA}, {volumeA + "/kick.wav", volumeA + "/snare.wav"}, 0, 1},
        {{volumeB, homeVolume},
         {volumeB + "/hat.wav", homeVolume + "/one.wav", homeVolume + "/two.wav"},
         1,
         2},
        {{"/nowhere/at/all"}, {}, 0, 1},
    };
    for (const Case& c : cases)
    {
        auto receiver = owned(new ThreadNotingReceiver);
        IPtr<ITList<IPath>> list = paths(c.paths);
        ScanRequest request;
        request.receiver = receiver.get();
        request.pathList = list.get();
        request.rootSearch = 0;
        request.setFilterStrategy(kUrlsGlob);
        EXPECT_EQ(base->lookupChilds(request), 0);
        std::vector<std::string> found = receiver->delivered();
        std::ranges::sort(found);
        EXPECT_EQ(found, c.found) << c.paths[0];
        EXPECT_EQ(receiver->otherThreads().size(), c.threads) << c.paths[0];
        // Each database's lookup ends its query with setDone; with none, the media
        // base does, so the caller still sees a finished result.
        EXPECT_EQ(receiver->doneCalls, c.done) << c.paths[0];
    }

    // Neither a root search nor a path list leaves nothing to search, which is answered with 1
    // instead of 0.
    ScanRequest nothing;
    nothing.rootSearch = 0;
    EXPECT_EQ(base->lookupChilds(nothing), 1);
}

TEST_F(MediaBaseFanOut, RawCollectionsMergeWhatEachDatabaseFound)
{
    allowUserContent();
    struct Case
    {
        std::vector<std::string> failing;
        int64 type;
        std::set<std::string> texts;
    };
    // The cases build on each other, because a database made unreadable stays so. The second loses
    // only "Hats", which B alone holds; by the third, B, A and local are all gone, leaving type -1
    // and no texts. The call itself still returns 0 each time.
    const Case cases[] = {
        {{}, 0, {"Bass", "Drums", "Hats", "Pad"}},
        {{"B"}, 0, {"Bass", "Drums", "Pad"}},
        {{"A", "local"}, -1, {}},
    };
    for (const Case& c : cases)
    {
        for (const std::string& name : c.failing)
            makeUnreadable(name == "local" ? localFile() : volumeFile(name == "A" ? volumeA : volumeB));
        CollectRequest request = collectRequest("Category");
        request.setRaw(true);
        auto result = owned<IAttributes>(new PAttributes());
        EXPECT_EQ(base->collectValuesRaw(request, result), 0);

        FVariant type, id, packed;
        ASSERT_EQ(result->get("RawAttrType", type), kResultOk);
        EXPECT_EQ(type.getInt(), c.type);
        ASSERT_EQ(result->get("RawAttrId", id), kResultOk);
        EXPECT_STREQ(id.getString8(), "Category");
        ASSERT_EQ(result->get("RawVariants", packed), kResultOk);
        auto* stream = castToObject<FMemoryStream>(packed.getObject());
        ASSERT_NE(stream, nullptr);
        // The expected values go through the same packing function, so comparing the bytes checks
        // type and texts together without this test knowing the format.
        MediaIO::CollectedValues expected;
        expected.type = static_cast<int32>(c.type);
        expected.texts = std::make_unique<std::set<std::string>>(c.texts);
        auto expectedStream = owned(MediaIO::packCollectedValues(expected));
        EXPECT_EQ(bytesOf(*stream), bytesOf(*expectedStream));
    }

    CollectRequest withoutPaths = collectRequest("Category");
    withoutPaths.rootSearch = 0;
    EXPECT_EQ(base->collectValuesRaw(withoutPaths, nullptr), 1);
}

TEST_F(MediaBaseFanOut, TypedCollectionsDeliverEachValueOnceByTheAttributesType)
{
    allowUserContent();
    RecordingValues categories;
    CollectRequest request = collectRequest("Category");
    EXPECT_EQ(base->collectValues(request, &categories), 0);
    EXPECT_EQ(texts(categories.values), (std::vector<std::string>{"Bass", "Drums", "Hats", "Pad"}));

    RecordingValues ratings;
    request = collectRequest("MediaRating");
    EXPECT_EQ(base->collectValues(request, &ratings), 0);
    std::vector<int64> numbers;
    for (const FVariant& value : ratings.values)
    {
        EXPECT_EQ(value.getKind(), FVariant::kInteger);
        numbers.push_back(value.getInt());
    }
    // Five rows hold three different ratings, and the values arrive truncated, once each and in
    // ascending order: 1.9 gives 1, 3.5 gives 3, 4.0 gives 4.
    EXPECT_EQ(numbers, (std::vector<int64>{1, 3, 4}));

    RecordingValues none;
    request = collectRequest("NotRegistered");
    // An attribute name that is not registered is refused with 1, and the receiver hears nothing.
    EXPECT_EQ(base->collectValues(request, &none), 1);
    EXPECT_TRUE(none.values.empty());
}

TEST_F(MediaBaseFanOut, BeforeUserContentMayBeScannedTheCollectionWaits)
{
    SetUpTurn turn;
    // Makes sure the service is not yet ready; otherwise the collection would not wait and the
    // test would prove nothing.
    ASSERT_FALSE(VarnholdAccess().readyToScanUser(turn));
    RecordingValues values;
    int32 answer = -1;
    std::thread collecting(
        [&]
        {
            CollectRequest request = collectRequest("Category");
            answer = base->collectValues(request, &values);
        });
    // The service may move on only after this line, or the collection could find it ready at once
    // and never sleep.
    ASSERT_TRUE(waitForLine("MediaBase::collectValues ... Sleep start ...\n"));
    allowUserContent();
    collecting.join();

    EXPECT_EQ(answer, 0);
    EXPECT_EQ(values.values.size(), 4u);
    const std::vector<std::string> lines = loggedLines();
    EXPECT_NE(std::ranges::find(lines, "MediaBase::collectValues ... Continue: mb.readyToScanUser ()\n"),
              lines.end());
    const std::string prefix = "MediaBase::collectValues ... Sleep end, duration: ";
    const auto end =
        std::ranges::find_if(lines, [&](const std::string& line) { return line.starts_with(prefix); });
    // Cuts off the prefix and the five closing characters, a space, three dots and the newline,
    // leaving the number alone, such as "0.512".
    ASSERT_NE(end, lines.end());
    // Seconds with three decimals.
    const std::string seconds = end->substr(prefix.size(), end->size() - prefix.size() - 5);
    EXPECT_TRUE(end->ends_with(" ...\n")) << *end;
    // Five characters are the shortest form, one digit, the point and three decimals. The check
    // also keeps the index below in range: for "0.512" it is 5 - 4 = 1, the point.
    ASSERT_GE(seconds.size(), 5u) << *end;
    EXPECT_EQ(seconds[seconds.size() - 4], '.') << *end;
    EXPECT_GE(std::stod(seconds), 0.5) << *end;
}

// A requester that met a set-up keeps its place once that set-up has ended: the set-up a
// newer host opened meanwhile does not send it to sleep again.
TEST_F(MediaBaseFanOut, ACollectionWhoseTurnCameIsNotHeldBackByASetUpBegunSince)
{
    CollectRequest request = collectRequest("Category");
    // The refused call notes the current set-up in request.setUpTurn. The same request is used for
    // the collection below, so it carries that turn with it.
    ASSERT_FALSE(VarnholdAccess().readyToScanUser(request.setUpTurn));
    allowUserContent();
    VarnholdState::instance().onClientContentInitStart();
    ASSERT_FALSE(VarnholdState::instance().isFactorySetupDone()) << "a newer host's set-up is under way";

    RecordingValues values;
    int32 answer = -1;
    std::thread collecting([&] { answer = base->collectValues(request, &values); });
    const std::string served = "MediaBase::collectValues ... Continue: mb.readyToScanUser ()\n";
    const std::string slept = "MediaBase::collectValues ... Sleep start ...\n";
    {
        std::unique_lock guard(logMutex);
        // Waits for either outcome, so that a collection that wrongly sleeps is noticed at once
        // and not after the full 30 seconds. The result is not checked here; the log lines
        // examined after the join decide.
        logChanged.wait_for(
            guard, std::chrono::seconds(30),
            [&] {
                return std::ranges::find_first_of(logged, std::array{served, slept}) != logged.end();
            });
    }
    // Ended, so that a collection that went to sleep wakes and the thread can be joined.
    VarnholdState::instance().onClientContentInitEnd();
    VarnholdState::instance().tryNext();
    collecting.join();

    const std::vector<std::string> lines = loggedLines();
    EXPECT_EQ(std::ranges::find(lines, slept), lines.end());
    EXPECT_NE(std::ranges::find(lines, served), lines.end());
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(values.values.size(), 4u);
}

TEST_F(MediaBaseFanOut, AReceiverCancelledDuringTheWaitGetsNoValue)
{
    // Created outside the thread because the request holds a bare pointer to it and this thread
    // cancels it; it has to outlive the join.
    auto receiver = owned(new RecordingReceiver);
    RecordingValues values;
    int32 answer = -1;
    std::thread collecting(
        [&]
        {
            CollectRequest request = collectRequest("Category", receiver.get());
            answer = base->collectValues(request, &values);
        });
    ASSERT_TRUE(waitForLine("MediaBase::collectValues ... Sleep start ...\n"));
    // allowUserContent is not called in this test, so the cancellation is what ends the wait.
    receiver->cancel();
    collecting.join();

    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(values.values.empty());
    const std::vector<std::string> lines = loggedLines();
    EXPECT_NE(std::ranges::find(lines, "MediaBase::collectValues ... Done: receiver canceled\n"),
              lines.end());
    // The fan-out ran all the same.
    EXPECT_TRUE(std::ranges::any_of(
        lines, [](const std::string& line)
        { return line.starts_with("PERFORMANCE: MediaBase::collectValuesRaw results merged "); }));
}

TEST_F(MediaBaseFanOut, AnInactiveServiceCollectsNothing)
{
    // Once termination has begun, typed and raw collections are both turned away with 1. The raw
    // call gets no result object, as none is filled.
    VarnholdState::instance().onTerminationStarted();
    RecordingValues values;
    CollectRequest request = collectRequest("Category");
    EXPECT_EQ(base->collectValues(request, &values), 1);
    request.setRaw(true);
    EXPECT_EQ(base->collectValuesRaw(request, nullptr), 1);
    const std::vector<std::string> lines = loggedLines();
    EXPECT_NE(std::ranges::find(lines, "MediaBase::collectValues ... ERROR: !mb.isActive ()\n"), lines.end());
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
