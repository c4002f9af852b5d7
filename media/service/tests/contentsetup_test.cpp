/*
 * Drives the facade as a host would and judges it by its log lines, its scan states and the rows
 * of its database. A case usually sets configuration values, calls start(), imports libraries,
 * calls onContentInitEnd() and then checks whether the factory set-up is done. Completions come
 * either from the real writer, which the cases poll for, or from items a case hands in through
 * workDone(). Taking the recorded lines also removes them, so the cases take them before a step to
 * look at that step alone.
 */
#include "base/tests/finisheswithin.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/service/databasechangekind.h"
#include "media/service/factorysetupcounters.h"
#include "media/service/scanning/tests/folderscanworld.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/scanstates.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The content set-up of the facade: host start and end, library imports, patch
// libraries and the completion items of the writer. Each case runs in a process of its
// own, with the service's folders in a temporary folder.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::Testing::folderPath;

constexpr const char* kRule =
    "--------------------------------------------------------------------------------------------\n";

// Owns the world, the configuration and the saved log level of a case, and offers short calls for
// the host's steps. The facade is the process's instance and is held as a plain pointer.
class ContentSetup : public FacadeTest
{
protected:
    void SetUp() override
    {
        // The counters belong to the process, not to the facade, and the end of the set-up depends
        // on them, so they start from a known state.
        FactorySetupCounters::instance().resetForTesting();
        facade = VarnholdInstance::instance();
        ASSERT_NE(facade, nullptr);
        VarnholdInstance::setLogWriter(&recorder);
        setup()->initialize(&recorder);
        // The start writes these values into the host block that the first case compares as a
        // whole; a change here must be made there too.
        configuration->set("VH_CLIENT_NAME", FVariant("Host"), 0);
        configuration->set("VH_CLIENT_Verion", FVariant("1.2"), 0);
        configuration->set("VH_CLIENT_BUILD", FVariant(int64{77}), 0);
        configuration->set("VH_APP_ATTR_ID", FVariant("Quelmarsh Content Test"), 0);
    }

    void TearDown() override
    {
        // Ends the scanner threads before the process's singletons go.
        facade->terminate(false);
        // Put back after termination, so what terminate() logs is still filtered by the level the
        // case chose.
        gLogLevel = savedLevel;
        FacadeTest::TearDown();
    }

    IVarnhold* varnhold() { return facade; }
    IVarnholdSetup* setup() { return facade; }
    static IVarnholdState& machine() { return VarnholdState::instance(); }

    // The host's start: its configuration, then its content start.
    void start()
    {
        setup()->setConfiguration(configuration);
        varnhold()->onContentInitStart();
    }

    // Makes the folder below the case's temporary root, with a one-byte file for each entry, and
    // returns its full path. Entries are plain file names: a subfolder has to be created by the
    // caller, as the cases with hidden folders do.
    std::string folder(const std::string& name, const std::vector<std::string>& entries = {})
    {
        const std::filesystem::path path = world.root / name;
        std::filesystem::create_directories(path);
        for (const std::string& entry : entries)
            std::ofstream(path / entry) << "x";
        return path.string();
    }

    // Holds the texts of an import record as strings, so that a case can build the record and the
    // expected log line from the same values.
    struct Library
    {
        std::string name, base, path;
        uint64 flags = 0;

        // The record is filled from c_str() of this object's strings, so the Library has to
        // outlive the use of the record. import() meets this: its argument, even a temporary one,
        // lives until the call returns.
        LibraryImportRecord record() const
        {
            LibraryImportRecord library;
            library.metaDataUpdateFlags = flags;
            library.guid = "0123456789ABCDEF0123456789ABCDEF";
            library.libraryPath = path.c_str();
            library.libraryName = name.c_str();
            library.libraryBasePath = base.c_str();
            library.protocol = "qyxsound";
            return library;
        }
    };

    // Names base/library.xml as the import document but does not create it. The cases rely on
    // that: a folder without a media list ends as NoMetaDataFile.
    Library library(const std::string& name, const std::string& base, uint64 flags = 0)
    {
        return {name, base, base + "/library.xml", flags};
    }

    void import(const Library& entry) { varnhold()->importMetaData(entry.record()); }

    // The result goes between the last brackets as it is. A result of two parts therefore brings
    // its own inner brackets: "A] --> [B" comes out as "[A] --> [B]".
    static std::string importLine(const Library& entry, const std::string& result)
    {
        return "Content Import \t[" + entry.name + "]\t[" + entry.base + "]\t[" + entry.path +
               "]\t ----> \t[" + result + "]\n";
    }

    // The facade's lines since the last call: import lines and its own steps.
    std::vector<std::string> facadeLines()
    {
        // The prefix test at position 0 keeps two kinds of line. Lines of other parts, such as
        // state traces, are taken from the recorder and lost here, so a case that needs them calls
        // takeTexts() itself.
        std::vector<std::string> found;
        for (const std::string& line : recorder.takeTexts())
            if (line.rfind("Content Import", 0) == 0 || line.rfind("VarnholdPrivate::", 0) == 0)
                found.push_back(line);
        return found;
    }

    // The facade's lines that name the text: the factory scan an earlier import started
    // may still log its own.
    std::vector<std::string> facadeLinesNaming(const std::string& text)
    {
        // Lines without the text are used up as well; a later call cannot find them again.
        std::vector<std::string> found = facadeLines();
        std::erase_if(found, [&](const std::string& line) { return line.find(text) == std::string::npos; });
        return found;
    }

    // Hands the facade one change item of the writer.
    void workDone(int32 kind, const std::string& path)
    {
        // Plays the writer: builds a list with one item and calls the observer's entry on the
        // caller's thread, so its effects can be checked right after the call. An empty path
        // leaves the item without one.
        auto item = owned(new DataBaseChangeItem);
        item->setType(kind);
        if (!path.empty()) item->setPath(folderPath(path));
        auto changes = owned(new ListAdapter<IDataBaseChangeItem>);
        changes->addItem(item);
        static_cast<MediaService::IDataBaseObserver*>(facade)->onWorkDone(changes);
    }

    ScanState stateOf(const std::string& path) { return varnhold()->getScanState(folderPath(path), nullptr); }

    MediaService::Testing::IsolatedWorld world;
    MediaService::Testing::FedMounts noVolumes;
    VarnholdPrivate* facade = nullptr;
    IPtr<IAttributes> configuration = owned<IAttributes>(new PAttributes());
    // Read while the fixture is constructed, before a case raises the level to 4, so TearDown has
    // the original to restore.
    const int32 savedLevel = gLogLevel.load();
};

TEST_F(ContentSetup, TheHostsStartBuildsThePartsAndItsEndReachesTheRuntime)
{
    // Events that are not marked as traced at every level need a level above 3.
    gLogLevel = 4; // the state machine's traces of the parts
    start();
    const std::vector<std::string> startLines = recorder.takeTexts();
    // The block is compared as one text, both rules included, so the start has to write it in a
    // single log call with the values from SetUp.
    const std::string hostBlock = std::string("\n") + kRule +
                                  "Host Information\nAppName: Host\nAppVersion: 1.2\nAppBuild: 77\n"
                                  "UserAppSettings: Quelmarsh Content Test\n" +
                                  kRule;
    EXPECT_EQ(std::ranges::count(startLines, hostBlock), 1);
    // Each trace has to appear exactly once; a count of 2 would mean that a part was announced to
    // the state machine twice.
    for (const char* trace : {"VarnholdState::StateInitialized::onSetupDone\n",
                              "VarnholdState::BackendSetup::onMediaBaseInitialized\n",
                              "VarnholdState::BackendSetup::onScanStatesInitialized\n",
                              "VarnholdState::BackendSetup::onFileSystemCacheInitialized\n",
                              "VarnholdState::BackendSetup::onBackendSetupDone\n"})
        EXPECT_EQ(std::ranges::count(startLines, std::string(trace)), 1) << trace;
    // The start has to create the database file itself, as the world begins with a fresh folder.
    IPtr<FNPath> localDatabase = owned(MediaService::MediaBase::localDatabasePath(nullptr));
    EXPECT_TRUE(std::filesystem::exists(localDatabase->toUtf8String()));

    // No library was imported, so nothing is pending and the set-up is done by the time the call
    // returns.
    varnhold()->onContentInitEnd();
    EXPECT_TRUE(varnhold()->isFactorySetupDone());
    const std::vector<std::string> endLines = recorder.takeTexts();
    EXPECT_TRUE(
        std::ranges::any_of(endLines, [](const std::string& line)
                            { return line.starts_with("FileSystemObserver::addIncludeRegExFilter: ("); }))
        << "the end of the set-up makes the file-system observer";
    EXPECT_EQ(
        std::ranges::count(endLines, std::string("VarnholdState::nextState [FactorySetup -> UserRuntime]\n")),
        1);

    // A second start meets the UserRuntime state. It must come out as a runtime set-up, without
    // writing the host block or running the factory set-up again.
    varnhold()->onContentInitStart();
    const std::vector<std::string> againLines = recorder.takeTexts();
    EXPECT_EQ(std::ranges::count(againLines, std::string("VarnholdState::UserRuntime::onRuntimeSetup\n")), 1);
    EXPECT_EQ(std::ranges::count(againLines, hostBlock), 0);
    EXPECT_EQ(std::ranges::count(againLines, std::string("VarnholdState::FactorySetup::onSetupDone\n")), 0);
}

TEST_F(ContentSetup, WithoutAConfigurationTheEndOfTheSetUpMakesNoFileSystemObserver)
{
    // Takes away the configuration after initialize(), and leaves out start(), which would set
    // one.
    setup()->setConfiguration(nullptr);
    varnhold()->onContentInitEnd();
    EXPECT_TRUE(std::ranges::none_of(recorder.takeTexts(), [](const std::string& line)
                                     { return line.starts_with("FileSystemObserver::"); }));
}

TEST_F(ContentSetup, ImportLinesTellWhatBecameOfEachLibrary)
{
    // The three libraries lead to three outcomes: one already scanned, one with a visible file to
    // scan, and one with nothing but dot files.
    start();
    const Library done = library("Done", folder("done", {"a.wav"}));
    const Library fresh = library("Fresh", folder("fresh", {".hidden", "kit.wav"}));
    const Library dotsOnly = library("Dots", folder("dots", {".hidden", ".more"}));
    // The stored scan state is what makes this library up to date; its folder has no import
    // document, just like that of the second library.
    facade->getScanStates()->setScanState(folderPath(done.base), kCompletelyScanned, false, false);
    recorder.takeTexts();

    import(done);
    EXPECT_EQ(facadeLines(), std::vector<std::string>{importLine(done, "Available, AllUpToDate")});
    // An available library must not start a bulk import, or the set-up would have one more
    // completion to wait for.
    EXPECT_EQ(FactorySetupCounters::instance().bulkImport.triggered.load(), 0u);

    // No import document: the import is refused and the scanning check decides.
    import(fresh);
    // The order matters: the refused import is logged first, then the update is scheduled and the
    // factory scan triggered, and the line with the decision closes the sequence. kit.wav is what
    // makes the folder need scanning, as .hidden alone would not.
    const std::vector<std::string> expected = {
        importLine(fresh, "NoMetaDataFile] --> [ImportFalse"),
        "VarnholdPrivate::do_scheduleContentUpdate - (flags: QyxSound)\n",
        "VarnholdPrivate::onFactoryScanTriggered ... " + fresh.base + "\n",
        importLine(fresh, "NoMetaDataFile] --> [Needs Scanning")};
    EXPECT_EQ(facadeLines(), expected);

    import(dotsOnly);
    // Dot files do not count as content, so the import is refused as before but the scan is
    // ignored, and no update or scan trigger names this folder.
    EXPECT_EQ(facadeLinesNaming(dotsOnly.base),
              (std::vector<std::string>{importLine(dotsOnly, "NoMetaDataFile] --> [ImportFalse"),
                                        importLine(dotsOnly, "NoMetaDataFile] --> [Ignored Scan")}));

    import(dotsOnly);
    // A repeat without flags is passed over without even an import line.
    EXPECT_EQ(facadeLinesNaming(dotsOnly.base), std::vector<std::string>{}) << "the same library in the same run";
    // The copy keeps name, base and document path, so kImportAgain is the one difference that
    // makes the facade look at the library again.
    Library forced = dotsOnly;
    forced.flags = LibraryImportRecord::kImportAgain;
    import(forced);
    EXPECT_EQ(facadeLinesNaming(dotsOnly.base),
              (std::vector<std::string>{importLine(forced, "NoMetaDataFile] --> [ImportFalse"),
                                        importLine(forced, "NoMetaDataFile] --> [Ignored Scan")}));
}

TEST_F(ContentSetup, PatchLibrariesAreRegisteredOnceAndTheirDoneItemsFinishTheSetUp)
{
    // Set before start(), which hands the configuration to the facade; the three cases with patch
    // libraries all do so.
    configuration->set("VH_PERFORM_CONTENT_UPDATE", FVariant(int64{1}), 0);
    start();
    const std::string base = folder("patches", {"fix.mediapatch"});
    Library first = library("Content Set Patches", base);
    // Shares name and base with the first and differs in the document path alone. The facade still
    // reports a duplicate, so the patch registry goes by the base folder.
    Library second = first;
    second.path = base + "/other.xml";
    recorder.takeTexts();

    import(first);
    std::vector<std::string> lines = recorder.takeTexts();
    // Registering and triggering go together: the import line and one onPatcherTriggered event,
    // which makes the state machine expect a completion.
    EXPECT_EQ(std::ranges::count(lines, importLine(first, "Patch File Registered, Processing Triggered")), 1);
    EXPECT_EQ(std::ranges::count(lines, std::string("VarnholdState::FactorySetup::onPatcherTriggered\n")), 1);

    import(second);
    lines = recorder.takeTexts();
    EXPECT_EQ(std::ranges::count(lines, importLine(second, "Patch File Duplicate in Registry")), 1);
    // A second trigger for the same folder would leave the set-up waiting for a completion that
    // does not come, so the duplicate must not raise the event.
    EXPECT_EQ(std::ranges::count(lines, std::string("VarnholdState::FactorySetup::onPatcherTriggered\n")), 0);

    // The end of the content start runs the patchers but cannot finish the set-up while a
    // triggered patch library is open. The flags read None because no content update was scheduled
    // in this case.
    varnhold()->onContentInitEnd();
    EXPECT_FALSE(varnhold()->isFactorySetupDone()) << "the patcher has not finished";
    EXPECT_EQ(std::ranges::count(recorder.takeTexts(),
                                 std::string("VarnholdPrivate::_runPatchers - (flags: None)\n")),
              1);

    // The done item supplies the missing completion: the folder becomes completely scanned and the
    // set-up may finish, here within the call.
    workDone(kChangePatch, base);
    EXPECT_EQ(stateOf(base), kCompletelyScanned);
    EXPECT_TRUE(varnhold()->isFactorySetupDone());
}

TEST_F(ContentSetup, APatchLibraryRunForTheFileSystemChangesTheRowsItsDocumentsSelect)
{
    // The query below reads Mood as a column and the patch writes it, so the attribute must be
    // registered before the start. The first entry spells out std::pair and the other two take its
    // type.
    for (auto [id, type] :
         {std::pair{"FilePath", kAttributeUrl}, {"FileName", kAttributeText}, {"Mood", kAttributeText}})
    {
        // Widens the id one char at a time into UTF-16, which is right for plain ASCII ids like
        // these.
        const std::u16string name(id, id + std::strlen(id));
        ASSERT_EQ(facade->getAttributes()->_registerAttribute(id, name.c_str(), type, 0, 0, nullptr, nullptr),
                  0);
    }
    configuration->set("VH_PERFORM_CONTENT_UPDATE", FVariant(int64{1}), 0);
    start();
    const std::string media = folder("media", {"a.wav", "b.wav"});
    for (const char* name : {"a.wav", "b.wav"})
    {
        const auto path = owned(FNPath::newFromUtf8(media + "/" + name));
        const auto medium = owned<IMedium>(ProxyMedium::createWithPath(path->asInterface(), nullptr));
        // The rows go through the media base's writer, so a result of 0 does not yet mean they are
        // in the file; the wait below covers the gap.
        EXPECT_EQ(facade->getMediaBase()->insertMedia(medium.get(), false), 0);
    }
    const std::string database = owned(MediaService::MediaBase::localDatabasePath(nullptr))->toUtf8String();
    // Reads the file directly instead of asking the facade. A row comes back as "url|Mood", with
    // <null> for an unset value, and the sort by url puts a.wav before b.wav.
    const auto urlsAndMoods = [&]
    { return MediaService::Testing::rowsOf(database, "SELECT url, Mood FROM media ORDER BY url"); };
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      [&] { return urlsAndMoods().size() == 2; }));
    // Taken before the patch library is imported, so it holds the state the patch starts from.
    const std::vector<std::string> before = urlsAndMoods();

    const std::string patches = folder("patches");
    // The patch document lies in a hidden subfolder. Its filter selects by the end of the url, so
    // it matches /a.wav and leaves /b.wav as the control row.
    std::filesystem::create_directories(patches + "/.mediapatches");
    std::ofstream(patches + "/.mediapatches/fix.txt")
        << "[DocType] 'Quelmarsh MediaPatch'\n[Version] '1.0'\n[Encoding] 'utf-8'\n"
           "[Filter] Key = 'url', Condition = 'EndsWith', Value = '/a.wav'\n"
           "[Update] Type = 'TEXT', Key = 'Mood', Value = 'patched'\n";
    import(library("Content Set Patches", patches));
    // Has to come before the end of the content start, which runs the patchers with the flags
    // gathered so far; without it they would read None, as in the case above.
    facade->scheduleContentUpdate(kContentUpdateFileSystem);
    varnhold()->onContentInitEnd();
    // The real run reports back from another thread, so the case polls for the end of the set-up
    // for up to 30 seconds.
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      [&] { return varnhold()->isFactorySetupDone(); }))
        << "the patch run's done item ends the set-up";

    // Guards the two index accesses that follow; an ASSERT stops the case where an EXPECT would go
    // on.
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(before[0].ends_with("/a.wav|<null>") && before[1].ends_with("/b.wav|<null>"))
        << before[0] << " " << before[1];
    // Cuts the row at the first separator: "x/a.wav|<null>" gives "x/a.wav", which the expected
    // rows reuse in the spelling the database has for it.
    const std::string aUrl = before[0].substr(0, before[0].find('|'));
    const std::string bUrl = before[1].substr(0, before[1].find('|'));
    // Both rows are compared, so a patch that ignored its filter and also changed b.wav would fail
    // here.
    EXPECT_EQ(urlsAndMoods(), (std::vector<std::string>{aUrl + "|patched", bUrl + "|<null>"}));
    EXPECT_EQ(stateOf(patches), kCompletelyScanned);
}

TEST_F(ContentSetup, ALibraryWithAMediaListIsImportedInBulkAndItsImportFinishesTheSetUp)
{
    // Covers the columns that the media list fills and the media rows need; they must exist before
    // the bulk import writes.
    for (auto [id, type] :
         {std::pair{"FilePath", kAttributeUrl}, {"FileName", kAttributeText}, {"MediaType", kAttributeText}})
    {
        const std::u16string name(id, id + std::strlen(id));
        ASSERT_EQ(facade->getAttributes()->_registerAttribute(id, name.c_str(), type, 2, 0, nullptr, nullptr),
                  0);
    }
    gLogLevel = 4; // the state machine's traces
    start();
    const std::string base = folder("listed", {"kick.wav"});
    std::filesystem::create_directories(base + "/.quelmarsh");
    // The list declares its columns first, url and then MediaType, and the values of the medium
    // line follow in the same order. The url is the full path of the file that folder() made.
    std::ofstream(base + "/.quelmarsh/varnhold_insert.medialist")
        << "[DocType] 'Quelmarsh MediaList'\n[Attribute] Key = 'url'\n[Attribute] Key = 'MediaType', Type = "
           "'TEXT'\n[Medium] '"
        << base << "/kick.wav', 'Audio', 0\n";
    const Library listed = library("Listed", base);
    recorder.takeTexts();

    import(listed);
    // The media list is enough for a successful import even though library.xml does not exist. The
    // single line also shows that no scan was scheduled, since that would add lines of its own.
    EXPECT_EQ(facadeLines(), std::vector<std::string>{importLine(
                                 listed, "SuccessImportMediaListInsert] --> [Bulk Import Triggered")});
    varnhold()->onContentInitEnd();
    // The done item comes from the real writer this time, so the end of the set-up has to be
    // waited for.
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      [&] { return varnhold()->isFactorySetupDone(); }))
        << "the import's done item ends the set-up";
    EXPECT_EQ(stateOf(base), kCompletelyScanned);
    EXPECT_EQ(std::ranges::count(recorder.takeTexts(),
                                 std::string("VarnholdState::nextState [FactorySetup -> UserRuntime]\n")),
              1);
    // The scan state was checked above, but it does not tell whether the folder is still marked
    // busy; an include that queues work does.
    varnhold()->include(folderPath(base), true, false, false, false, false, false);
    EXPECT_TRUE(std::ranges::any_of(recorder.takeTexts(), [](const std::string& line)
                                    { return line.find("addWork [FileSysScanWork]") != std::string::npos; }))
        << "the library left the busy list: its include queues a scan";

    Library forced = listed;
    forced.flags = LibraryImportRecord::kImportAgain;
    import(forced);
    // With the flag the same library is not passed over, and it triggers a bulk update in addition
    // to the bulk import, as its media may already have rows.
    EXPECT_EQ(
        facadeLines(),
        std::vector<std::string>{importLine(
            forced, "SuccessImportMediaListInsert] --> [Bulk Import Triggered, Bulk Update Triggered")});
}

TEST_F(ContentSetup, ABulkImportDoneAfterTheSetUpFreesItsLibraryForIncludes)
{
    start();
    // Nothing was imported, so the set-up ends at once and the done item below arrives in the
    // runtime phase.
    varnhold()->onContentInitEnd();
    ASSERT_TRUE(varnhold()->isFactorySetupDone());
    const std::string base = folder("late", {"kit.wav"});
    // As an import started after the set-up leaves it.
    facade->getScanStates()->setPathBusy(folderPath(base), false);
    varnhold()->include(folderPath(base), false, false, false, false, false, false);
    // The include must leave no trace in the scan states while the folder is busy; its state stays
    // what it is for a folder that was not included.
    EXPECT_EQ(stateOf(base), kExcluded) << "a busy library is not included";

    // The done item does two things, each checked in turn: it marks the folder completely scanned
    // and takes it off the busy list.
    workDone(kChangeBulkInsert, base);
    EXPECT_EQ(stateOf(base), kCompletelyScanned);
    recorder.takeTexts();
    // The state is already kCompletelyScanned, so it could not show whether this include took
    // effect; the queued work can.
    varnhold()->include(folderPath(base), true, false, false, false, false, false);
    const std::vector<std::string> lines = recorder.takeTexts();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line)
                                    { return line.find("addWork [FileSysScanWork]") != std::string::npos; }))
        << "the include queues a scan";
}

TEST_F(ContentSetup, APartitionJoinsTheDatabasesAndItsRemovalWithoutTransferExcludesTheVolume)
{
    // The columns the folder rows keep their scan state in.
    for (const char8* id : {"MediaType", "FileScanState"})
        ASSERT_EQ(
            facade->getAttributes()->_registerAttribute(id, u"x", kAttributeText, 0, 0, nullptr, nullptr), 0);
    start();
    const std::string root = noVolumes.newFolder("Samples");
    std::filesystem::create_directories(root + "/Kit");
    std::ofstream(root + "/Kit/a.wav") << "x";
    // Makes the new folder appear as a mounted volume, which the partition is then created on; the
    // fixture otherwise shows the service no volumes.
    noVolumes.mount({root});
    IPtr<IPath> path = folderPath(root);
    varnhold()->include(path, false, false, true, false, false, false);
    // Checked straight after the include, without a wait, so this form of include has to finish
    // its scan before it returns.
    ASSERT_EQ(stateOf(root + "/Kit"), kCompletelyScanned);
    // The folder rows must have reached the database before the partition is made, or their scan
    // states could be missing from the new file.
    ASSERT_TRUE(MediaService::Testing::writerBecomesIdle(facade->getMediaBase(), std::chrono::seconds(30)));

    // Mounted and existing are asked separately: the first concerns the set of open databases, the
    // second the file.
    EXPECT_EQ(varnhold()->createDatabasePartition(path, true), kResultOk);
    EXPECT_TRUE(varnhold()->externalDatabaseMounted(path));
    EXPECT_TRUE(varnhold()->externalDatabaseExist(path));
    // The scan states come back from the new file, the root's own with them.
    EXPECT_EQ(stateOf(root), kCompletelyScanned);
    EXPECT_EQ(stateOf(root + "/Kit"), kCompletelyScanned);

    // The volume itself stays mounted; the database leaves the set, its file goes, and with it the
    // scan states of the root and of its subfolder.
    EXPECT_EQ(varnhold()->removeDatabasePartition(path, false, true), kResultOk);
    EXPECT_FALSE(varnhold()->externalDatabaseMounted(path));
    EXPECT_FALSE(varnhold()->externalDatabaseExist(path));
    EXPECT_EQ(stateOf(root), kExcluded);
    EXPECT_EQ(stateOf(root + "/Kit"), kExcluded);
}

TEST_F(ContentSetup, MovingAWatchedFolderOfflineExcludesIt)
{
    start();
    const std::string watched = folder("watched", {"kit.wav"});
    varnhold()->include(folderPath(watched), false, false, false, false, false, false);
    // Needed for the last check to mean something: a folder that was not included is kExcluded
    // too, so the case would pass without any move.
    ASSERT_NE(stateOf(watched), kExcluded);
    varnhold()->moveToOfflineDatabase(folderPath(watched));
    EXPECT_EQ(stateOf(watched), kExcluded);
}

TEST_F(ContentSetup, ContentUpdatesFromManyThreadsMeetTheWritersItems)
{
    configuration->set("VH_PERFORM_CONTENT_UPDATE", FVariant(int64{1}), 0);
    start();
    constexpr int kLibraries = 40;
    // Filled before the threads start and only read by them, so the vector needs no lock.
    std::vector<std::string> bases;
    for (int i = 0; i < kLibraries; ++i)
        bases.push_back(folder("patches" + std::to_string(i)));

    std::vector<std::thread> threads;
    // Threads 0 and 2 schedule file-system updates, 1 and 3 archive updates, 100 each, while two
    // more threads import the libraries and report them done.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [this, t]
            {
                for (int i = 0; i < 100; ++i)
                    facade->scheduleContentUpdate(t % 2 ? kContentUpdateArchives : kContentUpdateFileSystem);
            });
    threads.emplace_back(
        [&]
        {
            for (const std::string& base : bases)
                import(library("Content Set Patches", base));
        });
    threads.emplace_back(
        [&]
        {
            // Two done items for each of 40 libraries make 80, and some arrive before the import
            // they belong to, so the counters have to bear completions in any order.
            for (const std::string& base : bases)
            {
                workDone(kChangePatch, base);
                workDone(kChangeBulkInsert, base);
            }
        });
    // The lambdas hold references to locals of this case, and the checks below need the threads'
    // work to be complete.
    for (std::thread& thread : threads)
        thread.join();

    // The done items above outnumber what this case triggered: the patchers run only
    // once the counts agree.
    FactorySetupCounters::instance().resetForTesting();
    recorder.takeTexts();
    varnhold()->onContentInitEnd();
    // The 400 scheduled updates must come together in a single run whose flags join both kinds; a
    // lost update would drop a flag.
    EXPECT_EQ(
        std::ranges::count(recorder.takeTexts(),
                           std::string("VarnholdPrivate::_runPatchers - (flags: QyxSound|FileSystem)\n")),
        1);
}

} // namespace
} // namespace Quelmarsh::QmMedia
