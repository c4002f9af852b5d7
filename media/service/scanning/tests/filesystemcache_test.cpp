/*
 * Checks how the cache spreads scan requests over its factory, urgent and ordinary scanners and
 * the lookup threads of its clients, and when it refuses or holds back work. A case builds a
 * request with requestFor, hands it to triggerScanning or triggerLookupAndScan, and then looks at
 * the log line of the queued work or waits for the scan itself to be recorded. Cases that wait for
 * scans call enterUserRuntime first; those that only count queued work do without it. Clients
 * matter twice: a lookup needs a known one, and the ordinary scanner can be suspended while there
 * is none.
 */
#include "media/service/scanning/filesystemcache.h"

#include "base/fthread.h"
#include "media/model/imediumfactory.h"
#include "media/service/scanning/mediaregistrybusy.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/scanning/tests/scanningfixture.h"

#include <gtest/gtest.h>

// Each case runs in a process of its own: the facade, its cache and the state machine
// start fresh.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::becomesTrueWithin;
using Quelmarsh::Testing::finishesWithin;
using Testing::CountingReceiver;
using Testing::folderPath;
using Testing::pathList;
using Testing::requestFor;

using FileSystemCacheTest = Testing::ScanningTest;

// A media registry whose busy value the test sets.
class BusyRegistry : public FUnknownImpl::ImplementsImpl<IMediumFactory, IMediaRegistry>
{
public:
    // Makes no medium and knows no file type, so the busy value is the one thing about this
    // registry that can change the outcome.
    IMedium* createMedium(IPath2*, void*) override { return nullptr; }
    int32 getFileTypeCount() override { return 0; }
    tresult getFileTypeInfo(int32, FileTypeInfo*) override { return kResultFalse; }
    int32 getBusyValue() override { return busy; }
    IMedium* createMediumForScan(IPath2*, bool& retry) override
    {
        retry = false;
        return nullptr;
    }
    int32 busy = 0;
};

TEST_F(FileSystemCacheTest, ScansGoToTheScannerOfTheirKind)
{
    struct Case
    {
        bool factory;
        bool urgent;
        SharedWorker<ScanWorkerThread>::Pin thread;
        const char* label;
    };
    // The factory flag wins over the urgent one: an urgent factory scan goes to the factory
    // scanner, and the urgent scanner gets urgent scans of the other kind.
    const Case cases[] = {{true, true, cache->factoryScannerThread(), "URGENT FactoryScan"},
                          {true, false, cache->factoryScannerThread(), "FactoryScan"},
                          {false, true, cache->urgentScannerThread(), "URGENT"},
                          {false, false, cache->scannerThread(), ""}};
    auto paths = pathList({"/srv/loops"});
    for (const Case& c : cases)
    {
        ScanRequest request = requestFor(paths.get(), nullptr);
        request.nonInterruptibleFactoryScan = c.factory;
        request.urgent = c.urgent;
        // Two rows share the factory scanner, so the check is for one more line than before, not
        // for a total of one.
        const size_t before = countLines(addWorkLine(c.thread.get(), "FileSysScanWork"));
        cache->triggerScanning(request);
        EXPECT_EQ(countLines(addWorkLine(c.thread.get(), "FileSysScanWork")), before + 1) << c.label;
        EXPECT_EQ(
            countLines(std::string("FileSystemCache::triggerScanning (") + c.label + ") 1/1: [/srv/loops]\n"),
            1u);
    }
    // The two factory scans were told to the facade, which counts each once.
    EXPECT_EQ(countLines("VarnholdPrivate::onFactoryScanTriggered ... /srv/loops\n"), 2u);
    // Nothing is waited for: the count has already risen when triggerScanning returns.
    EXPECT_EQ(FactorySetupCounters::instance().factoryScan.triggered, 2u);
}

TEST_F(FileSystemCacheTest, AFactoryLookupScansOnTheScannerWithoutAFactoryScanNotice)
{
    enterUserRuntime();
    auto receiver = owned(new CountingReceiver());
    auto paths = pathList({"/srv/factory"});
    ScanRequest request = requestFor(paths.get(), receiver.get());
    // With triggerScanning this flag would choose the factory scanner and notify the facade. A
    // lookup keeps to the ordinary scanner and passes the flag on as factoryLookup.
    request.nonInterruptibleFactoryScan = 1;
    cache->triggerLookupAndScan(request);

    ASSERT_TRUE(folderScansReach(1));
    const auto scan = folderScans()[0];
    EXPECT_EQ(scan.operation, "scanPaths");
    EXPECT_EQ(scan.thread, "VH Scanner");
    EXPECT_TRUE(scan.factoryLookup);
    EXPECT_TRUE(scan.notifyScanState);
    EXPECT_EQ(countLines(addWorkLine(cache->scannerThread().get(), "LookupAndScanWork")), 1u);
    EXPECT_EQ(countLines("onFactoryScanTriggered"), 0u);
    // The receiver's pending work must come back to zero, or whoever waits on it would never learn
    // that the lookup has ended.
    EXPECT_TRUE(becomesTrueWithin(20s, [&] { return receiver->pendingWork == 0; }));
}

TEST_F(FileSystemCacheTest, TriggerScanningNeedsAPathListAndAnIdleRegistry)
{
    cache->triggerScanning(requestFor(nullptr, nullptr));
    EXPECT_EQ(countLines("addWork"), 0u);

    // Unlike a missing list, an empty one is logged and still queues its work.
    auto none = pathList({});
    cache->triggerScanning(requestFor(none.get(), nullptr));
    EXPECT_EQ(countLines("FileSystemCache::triggerScanning () EMPTY PATHLIST\n"), 1u);
    EXPECT_EQ(countLines(addWorkLine(cache->scannerThread().get(), "FileSysScanWork")), 1u);

    BusyRegistry registry;
    // A busy value other than zero makes triggerScanning log an error and queue nothing.
    registry.busy = 1;
    VarnholdInstance::getSetup()->setMediaRegistry(&registry);
    auto paths = pathList({"/srv/a"});
    cache->triggerScanning(requestFor(paths.get(), nullptr));
    EXPECT_EQ(countLines("FileSystemCache::triggerScanning - ERROR:\n"), 1u);
    // Still the one work of the empty list; the request refused for the busy registry added none.
    EXPECT_EQ(countLines("addWork"), 1u);
    // The registry leaves before the scanner threads end.
    cache->terminate();
    VarnholdInstance::getSetup()->setMediaRegistry(nullptr);
}

TEST_F(FileSystemCacheTest, AScanWithoutReceiverRunsWithOneThatKeepsNothing)
{
    enterUserRuntime();
    auto paths = pathList({"/srv/a"});
    cache->triggerScanning(requestFor(paths.get(), nullptr));
    ASSERT_TRUE(folderScansReach(1));
    // The request carried no receiver, so the one the scan sees was supplied by the cache.
    EXPECT_TRUE(folderScans()[0].fullReceiver);
    EXPECT_TRUE(folderScans()[0].notifyScanState);
}

TEST_F(FileSystemCacheTest, OnlyTheOrdinaryScannerIsSuspendedWhileNoClientIsThere)
{
    const char* suspendLine = "FileSystemCache::suspendScannerThread ... scannerThread->suspend ()\n";
    const char* resumeLine = "FileSystemCache::suspendScannerThread ... scannerThread->resume ()\n";
    EXPECT_TRUE(cache->addClient(7, "client"));
    // A key has one entry: adding it again is refused and does not count up, so a single
    // removeClient below is enough to leave no client.
    EXPECT_FALSE(cache->addClient(7, "client"));
    VarnholdInstance::getSetup()->setSuppressScanningWhenNoClient(true);
    // Client 7 is still there, so switching suppression on suspends nothing yet; its removal does.
    EXPECT_EQ(countLines(suspendLine), 0u);
    EXPECT_TRUE(cache->removeClient(7));
    EXPECT_FALSE(cache->removeClient(7)) << "one entry only";
    EXPECT_EQ(countLines(suspendLine), 1u);

    enterUserRuntime();
    auto paths = pathList({"/srv/a"});
    // This scan is queued first but has to wait on the suspended scanner, while the factory scan
    // after it runs.
    cache->triggerScanning(requestFor(paths.get(), nullptr));
    // Elsewhere: a scan of the same place would replace the waiting one.
    auto factoryPaths = pathList({"/srv/b"});
    ScanRequest factory = requestFor(factoryPaths.get(), nullptr);
    factory.nonInterruptibleFactoryScan = 1;
    cache->triggerScanning(factory);
    ASSERT_TRUE(folderScansReach(1));
    // Time in which the ordinary scan would show up if its scanner were running; the count staying
    // at 1 shows that it is held.
    Base::Thread::sleepMs(200);
    ASSERT_EQ(folderScans().size(), 1u);
    EXPECT_EQ(folderScans()[0].thread, "VH Factory Scanner");

    // The first client to arrive resumes the scanner, and the scan that waited runs without being
    // requested again.
    EXPECT_TRUE(cache->addClient(8, "client"));
    EXPECT_EQ(countLines(resumeLine), 1u);
    ASSERT_TRUE(folderScansReach(2));
    EXPECT_EQ(folderScans()[1].thread, "VH Scanner");

    cache->terminate();
    // The entry can still be removed after terminate, but the last client's leaving no longer
    // touches the scanner.
    EXPECT_TRUE(cache->removeClient(8));
    EXPECT_EQ(countLines(suspendLine), 1u) << "nothing changes after terminate";
}

TEST_F(FileSystemCacheTest, WithoutSuppressionTheScannerIsNeverSuspended)
{
    for (uint64 key : {7u, 8u})
    {
        EXPECT_TRUE(cache->addClient(key, "client"));
        EXPECT_TRUE(cache->removeClient(key));
    }
    // No client is left at this point, so switching suppression on suspends the scanner at once,
    // without waiting for a client to leave.
    VarnholdInstance::getSetup()->setSuppressScanningWhenNoClient(true);
    VarnholdInstance::getSetup()->setSuppressScanningWhenNoClient(false);
    EXPECT_EQ(countLines("scannerThread->suspend ()"), 1u) << "only while the count was 1";
    // With suppression off again, the last client's leaving adds no second suspend line.
    cache->addClient(9, "client");
    cache->removeClient(9);
    EXPECT_EQ(countLines("scannerThread->suspend ()"), 1u);
}

TEST_F(FileSystemCacheTest, RequestsOfUnknownClientsAreDroppedAndTheDefaultClientGetsAnEntry)
{
    // Key 42 was not registered with addClient, so the request is dropped before any work is
    // queued, and no entry is made for it.
    auto stranger = owned(new CountingReceiver(42));
    auto paths = pathList({"/srv/a"});
    cache->triggerLookupAndScan(requestFor(paths.get(), stranger.get()));
    EXPECT_EQ(countLines("addWork"), 0u);
    EXPECT_FALSE(cache->getClientEntry(42));

    // Key 0 stands for the default client, which needs no addClient: the request itself makes its
    // entry, with a lookup thread.
    auto own = owned(new CountingReceiver(0));
    cache->triggerLookupAndScan(requestFor(paths.get(), own.get()));
    EXPECT_EQ(countLines("addWork [LookupAndScanWork]"), 1u);
    IPtr<FileSystemCache::ClientEntry> entry = cache->getClientEntry(cache->defaultClientKey());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->lookupThread.get());
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
