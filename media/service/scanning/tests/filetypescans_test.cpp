/*
 * Runs scans through a live cache and judges them by what the receiver collects, by the stored
 * rows and by the lines the cache logs. One case reads a removable volume directly, one repeats an
 * include over an unchanged and then a changed tree, and one retries a file that cannot be opened
 * under a clock moved by hand. Work can go on after a call returns, so the last two wait for the
 * writer or poll before they compare.
 */
#include "base/fvariant.h"
#include "base/tests/finisheswithin.h"
#include "media/model/scanfiletypesmediumfactorydummy.h"
#include "media/service/scanning/tests/folderscan_testsupport.h"
#include "media/service/varnholdinstance.h"

#include <gtest/gtest.h>

// Scans that meet the file types of a request and files that do not open yet, in a
// running service with a real database. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Quelmarsh::Testing::becomesTrueWithin;
using Testing::folderPath;
using Testing::FolderScanTest;

TEST_F(FolderScanTest, ADirectReadTypesTheListedExtensionsTheRegistryDoesNotKnow)
{
    const std::string stick = world.root.path + "/stick";
    makeFile(stick + "/Loop.wav");
    makeFile(stick + "/Pad.aif");
    makeFile(stick + "/notes.txt");
    makeFile(stick + "/Deep/Bass.aif");
    Testing::RemovableVolume volume(stick);

    auto factory = owned(new ScanFileTypesMediumFactoryDummy("wav|aif:Audio"));
    auto paths = Testing::pathList({stick});
    auto receiver = owned(new Testing::CollectingReceiver);
    ScanRequest request = Testing::requestFor(paths.get(), receiver.get());
    request.scanAccelerator = factory.get();
    request.lookupAndTemporaryScan = 1;
    // The scan is done when the call returns, so the receiver is read below without waiting.
    request.synchronousScan = 1;
    request.deep = 1;
    cache->triggerLookupAndScan(request);

    // notes.txt is missing because its extension is not in the factory's list, while the folder
    // Deep is reported along with the files.
    EXPECT_EQ(receiver->paths(), (std::vector<std::string>{stick + "/Deep", stick + "/Deep/Bass.aif",
                                                           stick + "/Loop.wav", stick + "/Pad.aif"}));
    EXPECT_EQ(receiver->attributeText(stick + "/Pad.aif", "MediaType"), "Audio");
    EXPECT_EQ(receiver->attributeText(stick + "/Deep/Bass.aif", "MediaType"), "Audio")
        << "the folders below type their files alike";
    EXPECT_TRUE(receiver->hasAttribute(stick + "/Pad.aif", "FileSize"));
    EXPECT_EQ(request.fileAcceptor, nullptr) << "the caller's request is left as it was";
}

TEST_F(FolderScanTest, AQuickFactoryRescanSkipsAFolderWhoseFilesKeptTheirTimes)
{
    const std::string kit = tree() + "/Kit";
    makeFile(kit + "/Kick.wav");
    makeFile(kit + "/notes.txt");
    makeFile(kit + "/Sub/Snare.wav");
    include(kit);
    const std::string gate = "                 globCheckSumHasChanged Path: " + kit + " ---> ";
    auto quickFactoryRescan = [&]
    {
        // Drops the lines of earlier work, so that the returned lines belong to this rescan alone.
        takeLines();
        states->include(folderPath(kit).get(), true, false, true, true, true, false);
        waitForWriter();
        return takeLines();
    };

    // The plain include above left no checksum for the folder, so the first quick rescan finds
    // none, scans and stores one.
    auto lines = quickFactoryRescan();
    EXPECT_EQ(
        matching(lines, "FileSystemCache::globCheckSumHasChanged Filter: .*\\.(wav) Path: " + kit + "\n")
            .size(),
        1u);
    EXPECT_EQ(matching(lines, gate + "not found - Will Scan!!!\n").size(), 1u);
    EXPECT_FALSE(matching(lines, "FileSystemCache::updateDb").empty());

    lines = quickFactoryRescan();
    EXPECT_EQ(matching(lines, gate + "unchanged - No Action.\n").size(), 1u);
    EXPECT_TRUE(matching(lines, "FileSystemCache::updateDb").empty()) << "the tree is skipped";

    // The text file lies outside the wav filter, so its new time does not enter the checksum.
    stamp(kit + "/notes.txt", 1700000100);
    EXPECT_EQ(matching(quickFactoryRescan(), gate + "unchanged - No Action.\n").size(), 1u);
    // This file is one folder further down, so the checksum of Kit has to cover the folders below
    // it too.
    stamp(kit + "/Sub/Snare.wav", 1700000100);
    lines = quickFactoryRescan();
    EXPECT_EQ(matching(lines, gate + "changed - Will Scan!!!\n").size(), 1u);
    EXPECT_FALSE(matching(lines, "FileSystemCache::updateDb").empty());
}

TEST_F(FolderScanTest, AFileThatStaysUnopenableIsRescannedFiveTimesFromTheIdleStep)
{
    std::atomic<uint64> now{1000};
    // The trigger times follow this value instead of real time. It is atomic because a scan may
    // read it in another thread while the test moves it.
    cache->getRescanTriggers().setClock([&] { return now.load(); });
    const std::string locked = tree() + "/Closed/Locked.wav";
    makeFile(locked);
    files->closedName = u"Locked.wav";
    takeLines();
    include(tree() + "/Closed");

    // Both arrays hold the same delays, in seconds for the log and in milliseconds for the clock,
    // so they must be changed together. The clock goes from 1000 to 1100, 2100, 7100, 37100 and
    // 337100.
    const char* delays[] = {"0.1", "1.0", "5.0", "30.0", "300.0"};
    const uint64 steps[] = {100, 1000, 5000, 30000, 300000};
    size_t rescans = 0;
    std::vector<std::string> seen;
    for (int round = 0; round < 5; ++round)
    {
        const std::string line =
            std::string("FileSystemCache::triggerRescan in ") + delays[round] + "s for: " + locked + "\n";
        // Taking the lines empties the log, so each poll adds them to what was seen before. Every
        // round waits for a different delay, so a line from an earlier round cannot satisfy it.
        ASSERT_TRUE(becomesTrueWithin(std::chrono::seconds(30),
                                      [&]
                                      {
                                          for (const std::string& text : takeLines())
                                              seen.push_back(text);
                                          // The line comes just before the trigger is kept.
                                          return !matching(seen, line).empty() &&
                                                 cache->getRescanTriggers().count() == 1;
                                      }))
            << line;
        VarnholdInstance::instance()->onIdle();
        EXPECT_EQ(cache->getRescanTriggers().count(), 1) << "not due yet";
        now += steps[round];
        VarnholdInstance::instance()->onIdle();
        // The idle step took the due trigger: nothing due is left. The rescan it started
        // may already have kept the next trigger, which is due later.
        EXPECT_FALSE(cache->getRescanTriggers().takeDue());
        ++rescans;
    }
    // The last rescan runs and queues no other.
    ASSERT_TRUE(becomesTrueWithin(
        std::chrono::seconds(30),
        [&]
        {
            for (const std::string& text : takeLines())
                seen.push_back(text);
            // The first attempt made by include does not write this line, so five rescans make
            // five lines. The line alone does not show that the scan has ended, hence the check
            // for work in progress.
            return matching(seen, "FileSystemCache::scanFile: " + locked + "\n").size() == rescans &&
                   cache->workInProgress(nullptr) == 0;
        }));
    // Catches lines written between the last poll's read and its check for work, where a sixth
    // trigger would otherwise go unseen.
    for (const std::string& text : takeLines())
        seen.push_back(text);
    EXPECT_EQ(matching(seen, "FileSystemCache::triggerRescan").size(), 5u);
    EXPECT_EQ(cache->getRescanTriggers().count(), 0);
    EXPECT_FALSE(rows().contains(locked));
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
