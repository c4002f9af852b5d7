/*
 * Runs finishContentStartup against a recording media service and checks, with and without the
 * self-test switch, which calls reach the service and in what order. StartupRun joins the service
 * and a line recorder, so service calls and log lines land in one journal whose sequence can be
 * compared as a whole. Requests are also kept as Received entries, which the test-mode case reads
 * by position. The other tests exercise the archive list, SelfTestReceiver and SyncObject by
 * themselves, the last with a second thread that blocks in wait.
 */
#include "server/performanceselftest.h"

#include "base/iptr.h"
#include "framework/services/testing/linerecorder.h"
#include "media/content/manager/tests/recordingvarnhold.h"
#include "media/model/medialist.h"
#include "media/model/scanrequest.h"
#include "media/service/ivarnholdserverbackend.h"
#include "server/selftestarchives.h"
#include "server/selftestreceiver.h"
#include "server/syncobject.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace Quelmarsh::Zentrome::PerformanceSelfTestTest
{
namespace
{

using QmMedia::Testing::pathText;

// One request as the media service received it.
struct Received
{
    std::string kind; // "lookup", "collect", "lookup marker", "collect marker"
    int32 strategy = -1;
    std::string switches; // the lookup's root search, deep and client bits; the collect's raw, root, deep
    std::string attribute;
    std::vector<std::string> paths;
    // Holding a reference keeps the receiver alive after its request is gone. Without it a freed
    // receiver's address could be used again, and counting distinct receivers by pointer would
    // give too few.
    IPtr<FUnknown> receiver;
};

std::vector<std::string> textsOf(FUnknown* list)
{
    std::vector<std::string> texts;
    // A list that does not answer the path-list interface leaves this pointer null; the loop tests
    // it first, so the result is then an empty vector.
    IPtr<QmMedia::ITList<IPath>> paths = owned(queryInterfaceOf<QmMedia::ITList<IPath>>(list));
    for (int32 i = 0; paths && i < paths->size(); ++i)
        texts.push_back(pathText(paths->at(i)));
    return texts;
}

// A media service that notes, in one journal, the end of the content initialisation,
// the post-patcher hand-over and every request, and keeps each request's receiver.
class SelfTestService final : public QmMedia::Testing::RecordingVarnhold, public QmMedia::IVarnholdServerBackend
{
public:
    // The service is a plain member of StartupRun, so the reference calls return a fixed 1 and
    // never delete it.
    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void onContentInitEnd() override { journal.push_back("onContentInitEnd"); }
    void triggerLookupAndScan(const QmMedia::ScanRequest& request, int64, int64) override
    {
        Received item;
        item.kind = request.isSyncMarker() ? "lookup marker" : "lookup";
        item.strategy = request.filterStrategy();
        // Three switches become three digits in a fixed order, so a request with root search, deep
        // and the client mark set to 1 reads "111".
        item.switches = std::to_string(request.rootSearch) + std::to_string(request.deep) +
                        std::to_string(request.isClientRequest());
        // The paths are copied out as text here, so the checks do not depend on the request's list
        // outliving this call.
        item.paths = textsOf(request.pathList);
        item.receiver = request.receiver;
        received.push_back(item);
        journal.push_back(item.kind);
    }

    void clientContentInitStart() override {}
    void clientProceed() override {}
    void clientContentInitEnd() override {}
    bool addAttributeToDatabase(QmMedia::IAttributeRecord*) override { return false; }
    bool reachedSetUpTurn(QmMedia::SetUpTurn&) override { return true; }
    bool collectValuesRaw(const QmMedia::CollectRequest&, QmMedia::IAttributes*) override { return false; }
    void triggerCollectValues(const QmMedia::CollectRequest& request) override
    {
        Received item;
        item.kind = request.isSyncMarker() ? "collect marker" : "collect";
        item.strategy = request.filterStrategy();
        item.switches = std::to_string(request.firstOption) + std::to_string(request.rootSearch) +
                        std::to_string(request.thirdOption);
        item.attribute = QmMedia::attributeNameOrError(request.attribute);
        item.paths = textsOf(request.pathList);
        item.receiver = request.receiver;
        received.push_back(item);
        journal.push_back(item.kind);
    }
    bool scheduleClientContentTagging(const char8* name, QmMedia::ITConstList<IPath>* paths) override
    {
        taggingPaths = textsOf(paths);
        // The entry carries the number of paths, so the hand-over of 191 archives without a name
        // reads "tagging (no name) 191".
        journal.push_back(std::string("tagging ") + (name ? name : "(no name)") + " " +
                          std::to_string(taggingPaths.size()));
        return true;
    }
    void scheduleContentUpdate(int32) override {}
    IBStream* getScanStateList() override { return nullptr; }

    std::vector<std::string> journal;
    std::vector<Received> received;
    std::vector<std::string> taggingPaths;
};

// The journal with runs of equal entries folded into "entry ×n".
std::vector<std::string> folded(const std::vector<std::string>& journal)
{
    std::vector<std::string> runs;
    for (size_t i = 0; i < journal.size();)
    {
        size_t end = i;
        // Moves end past the run that starts at i. For a, a, b the first run ends at 2 and gives
        // "a x2"; the next starts at 2, ends at 3 and is written as plain "b".
        while (end < journal.size() && journal[end] == journal[i])
            ++end;
        runs.push_back(end - i == 1 ? journal[i] : journal[i] + " x" + std::to_string(end - i));
        i = end;
    }
    return runs;
}

// One start-up, performed by the constructor, so a test only reads the results. The log callback
// captures this, so a copied run would still write into the journal of the first.
struct StartupRun
{
    SelfTestService service;
    Quelmarsh::Testing::LineRecorder log;

    explicit StartupRun(bool selfTest)
    {
        // Must be set before the start-up call, or the "done" line would be missing from the
        // journal and its place among the requests could not be checked.
        log.onWrite = [this](const char8* text) { service.journal.push_back(std::string("log ") + text); };
        finishContentStartup(&service, &service, selfTest, &log);
    }
};

TEST(PerformanceSelfTest, ArchiveListHoldsThirteenVexmereThenOneHundredSeventyEightQyxsoundIdsAscending)
{
    const std::vector<std::string>& archives = selfTestArchives();
    ASSERT_EQ(archives.size(), 191u);
    const std::regex vexmere("vexmere://[0-9A-F]{32}");
    const std::regex qyxsound("qyxsound://[0-9A-F]{32}");
    // The first 13 entries, indices 0 to 12, must be vexmere ids and the remaining 178 qyxsound
    // ids, each with exactly 32 upper-case hex digits.
    for (size_t i = 0; i < archives.size(); ++i)
        EXPECT_TRUE(std::regex_match(archives[i], i < 13 ? vexmere : qyxsound)) << i << " " << archives[i];
    // The two groups are checked apart because the list as a whole is not ascending: "qyxsound"
    // sorts before "vexmere" but comes second.
    EXPECT_TRUE(std::is_sorted(archives.begin(), archives.begin() + 13));
    EXPECT_TRUE(std::is_sorted(archives.begin() + 13, archives.end()));
    EXPECT_EQ(std::set<std::string>(archives.begin(), archives.end()).size(), 191u) << "no id twice";
    // Equal addresses show that a second call returns the same list and does not build another
    // one.
    EXPECT_EQ(&selfTestArchives(), &archives) << "built once";
}

TEST(PerformanceSelfTest, TestModeHandsTheArchivesOverThenQueuesLookupsMarkersAndCollectsAfterTheDoneLine)
{
    StartupRun run(true);
    EXPECT_EQ(folded(run.service.journal),
              (std::vector<std::string>{"tagging (no name) 191", "onContentInitEnd",
                                        "log MediaBackend::initialize: done.\n", "lookup x40", "collect marker",
                                        "lookup marker", "collect x40"}));
    // 40 lookups, 2 markers and 40 collects. This has to be an ASSERT, because the code below
    // indexes up to 81.
    ASSERT_EQ(run.service.received.size(), 82u);
    EXPECT_EQ(run.service.taggingPaths, selfTestArchives()) << "each archive URL as a path, in list order";

    // The strategies in the order they are queued, ten requests each: i / 10 gives 2 for requests
    // 0 to 9, 3 for 10 to 19, 1 for 20 to 29 and 0 for 30 to 39.
    const int32 strategies[] = {2, 3, 1, 0};
    for (size_t i = 0; i < 40; ++i)
    {
        const Received& lookup = run.service.received[i];
        // The collects start after 40 lookups and the two markers at 40 and 41, hence the offset
        // 42.
        const Received& collect = run.service.received[42 + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(lookup.strategy, strategies[i / 10]);
        EXPECT_EQ(collect.strategy, strategies[i / 10]);
        EXPECT_EQ(lookup.switches, "111") << "root search, deep, a client's request";
        EXPECT_EQ(collect.switches, "111") << "raw, own content, deep";
        EXPECT_EQ(collect.attribute, "MusicalProperties");
        EXPECT_EQ(lookup.paths, run.service.taggingPaths);
        EXPECT_EQ(collect.paths, run.service.taggingPaths);
        for (const Received* request : {&lookup, &collect})
        {
            const IPtr<QmMedia::IMediaReceiver> receiver =
                owned(queryInterfaceOf<QmMedia::IMediaReceiver>(request->receiver.get()));
            EXPECT_NE(dynamic_cast<SelfTestReceiver*>(receiver.get()), nullptr);
        }
    }
    std::set<FUnknown*> receivers;
    for (const Received& request : run.service.received)
        receivers.insert(request.receiver.get());
    // 40 lookup receivers, 40 collect receivers and the single one of the markers make 81 for 82
    // requests.
    EXPECT_EQ(receivers.size(), 81u) << "a receiver of its own per request, one shared by the two markers";

    const Received& collectMarker = run.service.received[40];
    const Received& lookupMarker = run.service.received[41];
    EXPECT_EQ(collectMarker.attribute, "DummyAttr waitForLookupsDone");
    EXPECT_TRUE(collectMarker.paths.empty());
    EXPECT_TRUE(lookupMarker.paths.empty());
    // Only the first digit, the root search, is compared; the other two switches of the marker are
    // left open.
    EXPECT_EQ(lookupMarker.switches.substr(0, 1), "0") << "no root search";
    // The shared receiver is a SyncObject reached through IJobSync, so both markers refer to the
    // same signal.
    EXPECT_EQ(collectMarker.receiver.get(), lookupMarker.receiver.get());
    EXPECT_NE(dynamic_cast<SyncObject*>(owned(queryInterfaceOf<QmMedia::IJobSync>(collectMarker.receiver.get())).get()),
              nullptr);
}

TEST(PerformanceSelfTest, WithoutTestModeOnlyTheContentInitialisationEnds)
{
    StartupRun run(false);
    EXPECT_EQ(run.service.journal,
              (std::vector<std::string>{"onContentInitEnd", "log MediaBackend::initialize: done.\n"}));
}

TEST(PerformanceSelfTest, SelfTestReceiverKeepsNothingAndTheMarksOfAResultReceiver)
{
    auto receiver = owned(new SelfTestReceiver);
    EXPECT_EQ(receiver->getMaxBlockSize(), 1500);
    EXPECT_FALSE(receiver->isFull());
    EXPECT_EQ(receiver->getOwnerId(), 0u);

    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    // onResult takes over one reference. The extra one raises the count to 2, so the list survives
    // the call and its count can still be read as 1 afterwards.
    list->addRef();
    receiver->onResult(list.get());
    EXPECT_EQ(list->referenceCount(), 1) << "the block's reference is given back at once";

    // Pending work is a count, not a switch: two additions and one removal leave 1 and still
    // report work; the second removal brings it to 0.
    receiver->addPendingWork();
    receiver->addPendingWork();
    receiver->removePendingWork();
    EXPECT_TRUE(receiver->hasPendingWork());
    receiver->removePendingWork();
    EXPECT_FALSE(receiver->hasPendingWork());
    EXPECT_FALSE(receiver->isCanceled());
    receiver->cancel();
    EXPECT_TRUE(receiver->isCanceled());
    // Cancelling does not finish the receiver; setDone alone does that.
    EXPECT_FALSE(receiver->isFinished());
    receiver->setDone();
    EXPECT_TRUE(receiver->isFinished());
}

TEST(PerformanceSelfTest, SyncObjectAnswersItsThreeInterfacesAndWaitsUntilSignalled)
{
    auto sync = owned(new SyncObject);
    // The cast names the base through which the FUnknown pointer is taken.
    FUnknown* unknown = static_cast<QmMedia::IMediaReceiver*>(sync.get());
    for (const FUID& id : {FUnknown::iid, QmMedia::IMediaReceiver::iid, QmMedia::IJobSync::iid})
    {
        void* face = nullptr;
        EXPECT_EQ(unknown->queryInterface(id, &face), kResultOk);
        // A successful query hands out a reference of its own, which is given back at once so that
        // the object is still freed at the end of the test.
        static_cast<FUnknown*>(face)->release();
    }
    void* other = nullptr;
    EXPECT_EQ(unknown->queryInterface(QmMedia::IMediaReceiverCancelHook::iid, &other), kNoInterface);
    EXPECT_TRUE(sync->hasPendingWork());
    EXPECT_FALSE(sync->isCanceled());
    EXPECT_FALSE(sync->isFull());
    EXPECT_EQ(sync->getMaxBlockSize(), 0);
    EXPECT_EQ(sync->getOwnerId(), 0u);

    // Atomic because the waiter writes it while this thread reads it.
    std::atomic<bool> returned{false};
    std::thread waiter(
        [&]
        {
            sync->wait();
            returned = true;
        });
    // Gives a wait that returns too early time to show itself. A waiter that starts late cannot
    // make the check fail, since the flag is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "no signal yet";
    sync->signal();
    waiter.join();
    EXPECT_TRUE(returned);

    // A signal that comes first is kept for the wait.
    sync->signal();
    // If the earlier signal were lost, this call would block and the test would hang instead of
    // failing.
    sync->wait();
}

} // namespace
} // namespace Quelmarsh::Zentrome::PerformanceSelfTestTest
