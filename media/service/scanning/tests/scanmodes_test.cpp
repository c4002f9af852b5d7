/*
 * Puts the cache's decisions through tables of cases and compares the answers, log lines and
 * attributes. The letter codec and the missing-path list are tested alone; the other cases share a
 * fixture that supplies the cache, its stored folder states, a file layer whose dates can be made
 * to fail and a registry whose answers can be set. Those settings and states last from one row of
 * a table to the next, so rows either reset them or build on what earlier rows left.
 */
#include "media/database/mediabaseinfos.h"
#include "media/model/scanfiletypesmediumfactorydummy.h"
#include "media/service/scanning/missingpaths.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/scanning/tests/folderscan_testsupport.h"
#include "media/service/scanstateletters.h"

#include <gtest/gtest.h>

#include <functional>

// How a folder is graded, the change tests when dates cannot be read, the media the
// scans build and the folder read that bypasses the databases. Each case runs in a
// process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Testing::folderPath;
using Testing::FolderScanTest;

TEST(ScanStateLetters, GoBothWays)
{
    struct Case
    {
        int32 state;
        bool flag;
        const char* letters;
        int32 readBack;
    };
    // kScanning and kPartiallyScanned share the letter P, so a folder written while it is being
    // scanned reads back as partially scanned. The values 7 and -1 are no known states and become
    // a plain N.
    const Case cases[] = {{kNotScanned, false, "N", kNotScanned},
                          {kNotScanned, true, "Nx", kNotScanned},
                          {kScanning, false, "P", kPartiallyScanned},
                          {kPartiallyScanned, true, "Px", kPartiallyScanned},
                          {kCompletelyScanned, false, "", kCompletelyScanned},
                          {kCompletelyScanned, true, "x", kCompletelyScanned},
                          {kExcluded, true, "X", kExcluded},
                          {7, false, "N", kNotScanned},
                          {-1, true, "N", kNotScanned}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(scanStateLetters(c.state, c.flag), c.letters) << c.state;
        // Starts as the opposite of the row's flag, so that a reader that leaves it untouched is
        // noticed: a row with false begins with true and must end with false.
        bool flag = !c.flag;
        EXPECT_EQ(scanStateOfLetters(c.letters, &flag), c.readBack) << c.letters;
        // The flag survives only for a known state other than kExcluded. {kExcluded, true} is
        // written as X and reads back false, and -1 loses its flag because its N carries no x.
        EXPECT_EQ(flag, c.flag && c.state != kExcluded && c.state >= 0 && c.state <= kExcluded) << c.letters;
    }
    // An unknown letter and a null text both fall back to not scanned, and the flag pointer may be
    // left out.
    EXPECT_EQ(scanStateOfLetters("Q"), kNotScanned);
    EXPECT_EQ(scanStateOfLetters(nullptr), kNotScanned);
}

TEST(MissingPathList, KeepsTheLastHundredOnce)
{
    MissingPaths missing;
    EXPECT_TRUE(missing.remember(folderPath("/gone/0").get()));
    EXPECT_FALSE(missing.remember(folderPath("/gone/0").get()));
    // Together with /gone/0 this makes 101 different paths, one more than the list holds, so
    // /gone/0 drops out and /gone/1 to /gone/100 stay.
    for (int i = 1; i <= 100; ++i)
        missing.remember(folderPath("/gone/" + std::to_string(i)).get());
    EXPECT_EQ(missing.count(), 100u);
    EXPECT_FALSE(missing.forget(folderPath("/gone/0").get(), false)) << "the oldest went";
    EXPECT_TRUE(missing.forget(folderPath("/gone/1").get(), true));
    EXPECT_FALSE(missing.forget(folderPath("/gone/1").get(), false));
}

using ScanModeTest = FolderScanTest;

TEST_F(ScanModeTest, EachFolderGetsTheModeOfItsStateAndRequest)
{
    const std::string folder = tree() + "/Modes";
    for (const char* name : {"A", "B"})
        std::filesystem::create_directories(folder + "/" + name);
    auto receiver = owned(new Testing::CountingReceiver);
    auto exclusive = owned(new ScanFileTypesMediumFactoryDummy("exclusive:ScanFlags;wav:Audio"));
    auto additional = owned(new ScanFileTypesMediumFactoryDummy("wav:Audio;exclusive:ScanFlags"));

    using Setup = std::function<void(ScanRequest&)>;
    const auto set = [&](int32 state)
    { states->setScanState(folderPath(folder).get(), state, false, false); };
    struct Case
    {
        const char* name;
        Setup setup;
        int32 mode;
        const char* line;
    };
    // The rows run in order over one folder, and its stored state carries over: the last two rows
    // set no state and run on the kNotScanned of the row above them. A null line means that the
    // row does not check the log.
    const Case cases[] = {
        {"both temporary flags", [&](ScanRequest& r) { r.temporaryScan = r.lookupAndTemporaryScan = 1; },
         kNoScan,
         "FileSystemCache::checkScanPrecautions: Error temporaryScan AND lookupAndTemporaryScan set\n"},
        {"no receiver", [&](ScanRequest& r) { r.receiver = nullptr; }, kNoScan,
         "FileSystemCache::checkScanPrecautions: Error no receiver\n"},
        {"complete", [&](ScanRequest&) { set(kCompletelyScanned); }, kNoScan, nullptr},
        {"forced", [&](ScanRequest& r) { set(kCompletelyScanned), r.forceRescan = 1; }, kForcedDatabaseScan,
         nullptr},
        {"temporary", [&](ScanRequest& r) { set(kCompletelyScanned), r.temporaryScan = 1; }, kTemporaryScan,
         nullptr},
        {"excluded, lookup and temporary",
         [&](ScanRequest& r)
         {
             states->exclude(folderPath(folder).get(), false, false);
             r.lookupAndTemporaryScan = 1;
         },
         kTemporaryScan, nullptr},
        {"excluded", [&](ScanRequest&) { states->exclude(folderPath(folder).get(), false, false); }, kNoScan,
         nullptr},
        {"complete, flagged, lookup and temporary, deep",
         [&](ScanRequest& r)
         {
             set(kCompletelyScanned);
             // The child is excluded after the parent was marked complete. With that, a deep
             // request gets kRecurseOnly, where the plain request on a complete folder further up
             // gets kNoScan.
             states->exclude(folderPath(folder + "/A").get(), false, false);
             r.lookupAndTemporaryScan = r.deep = 1;
         },
         kRecurseOnly, nullptr},
        {"not scanned", [&](ScanRequest&) { set(kNotScanned); }, kDatabaseScan, nullptr},
        {"exclusive file types",
         [&](ScanRequest& r) { r.temporaryScan = 1, r.scanAccelerator = exclusive.get(); }, kTemporaryScan,
         "FileSystemCache::checkScanPrecautions: Args: [ temporaryScan scanAccelerator ] Acc: "
         "[exclusive:ScanFlags;wav:Audio]"},
        {"additional file types",
         [&](ScanRequest& r) { r.lookupAndTemporaryScan = 1, r.scanAccelerator = additional.get(); },
         kTemporaryScanWithRegistry, nullptr},
    };
    auto paths = Testing::pathList({folder});
    for (const Case& c : cases)
    {
        ScanRequest request = Testing::requestFor(paths.get(), receiver.get());
        c.setup(request);
        // The setup may log too; dropping those lines leaves only what checkScanPrecautions writes
        // to be counted.
        takeLines();
        int32 state = -1;
        bool flag = false;
        EXPECT_EQ(cache->checkScanPrecautions(folderPath(folder).get(), request, state, flag), c.mode)
            << c.name;
        if (c.line)
        {
            EXPECT_EQ(matching(takeLines(), c.line).size(), 1u) << c.name;
        }
    }
}

TEST_F(ScanModeTest, UnreadableDatesCountADayOldFolderUnchangedAndThreeDaysOldChanged)
{
    const std::string folder = tree() + "/Dated";
    std::filesystem::create_directories(folder);
    makeFile(folder + "/Loop.wav");
    // From here on dates cannot be read from the disk, so the change tests have only the stored
    // time to judge by.
    files->datesFail = true;
    const int64 now = currentTimeSeconds();
    struct Case
    {
        bool isFolder;
        int64 stored;
        bool changed;
    };
    // One day is 86400 seconds. A folder stored a day ago passes as unchanged and one stored three
    // days ago, 259200 seconds, as changed. A file gets no such grace and counts as changed after
    // one day already.
    const Case cases[] = {
        {true, now - 86400, false}, {true, now - 3 * 86400, true}, {false, now - 86400, true}};
    for (const Case& c : cases)
    {
        auto path =
            owned(c.isFolder ? FNPath::newFolderFromUtf8(folder) : FNPath::newFromUtf8(folder + "/Loop.wav"));
        auto row = owned(new MediaBaseFileInfo(path->clone(), static_cast<uint64>(c.stored), 1, c.isFolder,
                                               false, String(), nullptr));
        // Starts as true so that the check after the call proves hasFileChanged resets it.
        bool protection = true;
        EXPECT_EQ(cache->hasFileChanged(path.get(), row.get(), protection), c.changed) << c.stored;
        EXPECT_FALSE(protection);

        // A medium that carries the same time in FileDModified must get the same answer as the
        // database row.
        auto medium = owned<IMedium>(Testing::makeStdMedium());
        medium->getAttributes()->set("FileDModified", FVariant(c.stored), 10);
        EXPECT_EQ(cache->hasMediumChanged(path.get(), medium.get(), protection), c.changed) << c.stored;
    }
}

TEST_F(ScanModeTest, MediaAreBuiltThroughTheRegistryWithinFourAttempts)
{
    makeFile(tree() + "/Loop.wav");
    makeFile(tree() + "/Notes.txt");
    auto wav = owned(FNPath::newFromUtf8(tree() + "/Loop.wav"));
    auto text = owned(FNPath::newFromUtf8(tree() + "/Notes.txt"));
    auto receiver = owned(new Testing::CountingReceiver);

    IPtr<IMedium> medium = owned(cache->createMedium(wav.get(), receiver.get(), nullptr));
    ASSERT_TRUE(medium);
    EXPECT_EQ(pathTextUtf8(getMediumPath(medium.get())), tree() + "/Loop.wav");
    EXPECT_TRUE(medium->getAttributes()->contains("FileDModified"));
    EXPECT_EQ(cache->createMedium(wav.get(), nullptr, nullptr), nullptr) << "no receiver, no factory";

    struct Case
    {
        bool clearsRetry;
        int32 busy;
        int32 attempts;
        bool canceled;
    };
    // With busy at 0 and the retry left standing, the cache asks four times and then cancels the
    // receiver. A busy of 1 cancels after a single attempt, and -1 gives up after a single attempt
    // without canceling. A cleared retry with busy at 0 ends after the first attempt, also without
    // a cancel.
    const Case cases[] = {
        {true, 0, 1, false}, {true, 1, 1, true}, {false, 0, 4, true}, {false, -1, 1, false}};
    for (const Case& c : cases)
    {
        registry.clearsRetry = c.clearsRetry;
        registry.busy = c.busy;
        // The rows share the registry and the receiver, so the count and the canceled flag of the
        // row before have to be cleared.
        registry.attempts = 0;
        receiver->canceled = false;
        EXPECT_EQ(cache->createMedium(text.get(), receiver.get(), nullptr), nullptr);
        EXPECT_EQ(registry.attempts.load(), c.attempts) << c.clearsRetry << c.busy;
        EXPECT_EQ(receiver->canceled.load(), c.canceled) << c.clearsRetry << c.busy;
    }

    // A typed medium is a standard medium with the file's basic attributes, no proxy.
    const ExtensionTypeMap types{{"wav", "Audio"}};
    makeFile(tree() + "/f.wav");
    auto typedWav = owned(FNPath::newFromUtf8(tree() + "/f.wav"));
    // The map knows only wav, so Notes.txt falls back to the type File.
    const std::pair<FNPath*, const char*> typed[] = {{typedWav.get(), "Audio"}, {text.get(), "File"}};
    for (const auto& [path, type] : typed)
    {
        IPtr<IMedium> made = owned(FileSystemCache::createTypedMedium(types, path));
        ASSERT_TRUE(made);
        EXPECT_FALSE(owned(queryInterfaceOf<IProxyMedium>(made.get()))) << type;
        IAttributes* attributes = made->getAttributes();
        FVariant value;
        ASSERT_EQ(attributes->get("MediaType", value), kResultOk);
        EXPECT_STREQ(value.getString8(), type);
        EXPECT_EQ(pathTextUtf8(getMediumPath(made.get())), pathTextUtf8(path->asInterface()));
        for (const char8* basic : {"FileName", "FileType", "FileDModified", "FileSize"})
            EXPECT_TRUE(attributes->contains(basic)) << type << " " << basic;
    }
}

TEST_F(ScanModeTest, ALookupOnARemovableVolumeReadsTheDiskAndWritesNothing)
{
    const std::string stick = world.root.path + "/stick";
    makeFile(stick + "/Loop.wav");
    makeFile(stick + "/.Hidden.wav");
    std::filesystem::create_directories(stick + "/Folder");
    Testing::RemovableVolume volume(stick);

    auto paths = Testing::pathList({stick});
    auto receiver = owned(new Testing::CollectingReceiver);
    ScanRequest request = Testing::requestFor(paths.get(), receiver.get());
    request.lookupAndTemporaryScan = 1;
    request.synchronousScan = 1;
    takeLines();
    cache->triggerLookupAndScan(request);
    // Pending database writes have to be through first; otherwise the empty rows checked below
    // could merely mean that a write was still waiting.
    waitForWriter();

    EXPECT_EQ(matching(takeLines(), "FileSystemCache::readFileSysFolder: " + stick + "\n").size(), 1u);
    // The subfolder is reported beside the file, while .Hidden.wav is left out.
    EXPECT_EQ(receiver->paths(), (std::vector<std::string>{stick + "/Folder", stick + "/Loop.wav"}));
    EXPECT_TRUE(receiver->hasAttribute(stick + "/Loop.wav", "FileDModified"));
    EXPECT_TRUE(rows().empty()) << "nothing reaches the database";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
