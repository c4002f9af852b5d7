/*
 * Replays client content records into a running backend and checks what arrives there. Calls on
 * the backend fill a record, readyRecord makes it ready, a work-done notice queues the replay and
 * the global job queue runs it. Results are read back from the client info, the attribute records,
 * the content manager and the logged lines. Other tests call registerContent and
 * processUnregisterArchiveFile directly to try single decisions. Reading the log also empties it,
 * so tests take its lines before the step they want to watch.
 */
#include "server/contentreplay.h"

#include "cm/cmtime.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/eventqueueworker.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/archiveinfo.h"
#include "media/content/manager/contentmanager.h"
#include "media/model/pattributes.h"
#include "remote/flags.h"
#include "server/factoryincludes.h"
#include "server/mediabackend.h"
#include "server/tests/observerworld.h"
#include "server/zentromedefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::Zentrome::ReplayTests
{
namespace
{

using namespace std::chrono_literals;

// Takes the string by value because the conversion changes it. An empty text may come back as a
// null pointer, from which no std::string can be built.
std::string utf8(String text)
{
    text.toMultiByte(kCP_Utf8);
    return text.text8() ? text.text8() : "";
}

// The buffer holds 32 hex digits and the closing zero. Each tag gives its own id, and no two tests
// here use the same tag, so their packs cannot be taken for one another.
std::string idText(uint8 tag)
{
    char8 text[33] = {};
    FUID(0x0123ABCD, 0x4567EF01, 0x89ABCDEF, 0x76543200u + tag).toString(text);
    return text;
}

class ReplayWorld : public Testing::ObserverWorld
{
protected:
    void SetUp() override
    {
        ObserverWorld::SetUp();
        QmMedia::registerArchiveFileTypes();
        backend->initialize();
    }

    // A content pack written as the content tools write one, carrying the id.
    std::string writePack(const std::string& name, const std::string& id)
    {
        const std::filesystem::path source = std::filesystem::path(home / "Packs") / (name + ".src");
        std::filesystem::create_directories(source / "Samples");
        std::filesystem::create_directories(source / ".quelmarsh");
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the folder is packed below. The bytes are filler, not audio.
        std::ofstream(source / "Samples" / "kick.wav") << std::string(2000, 'k');
        const auto info = owned(new QmMedia::ArchiveInfo);
        FUID uid;
        EXPECT_TRUE(uid.fromString(id.c_str()));
        info->setUID(uid);
        info->set(QmMedia::ArchiveInfo::kArchiveInfoVersion, String("6"));
        info->set(QmMedia::ArchiveInfo::kShortName, String(name.c_str()));
        info->set(QmMedia::ArchiveInfo::kLongName, String(name.c_str()));
        const auto description = owned(new FMemoryStream);
        EXPECT_TRUE(info->writeOwnXml(description.get()));
        // The text is built from pointer and size, so it does not depend on a closing zero in the
        // stream's memory.
        std::ofstream(source / ".quelmarsh" / "archive_info.xml")
            << std::string(reinterpret_cast<const char*>(description->getData()), size_t(description->getSize()));

        const std::string file = home / ("Packs/" + name + ".qyxsound");
        const auto from = owned(FNPath::newFolderFromUtf8(source.string()));
        const auto to = owned(FNPath::newFromUtf8(file));
        const auto archive = owned(new FResourceArchive(to.get()));
        EXPECT_TRUE(archive->buildFromFolder(from.get(), FResourceArchive::kRecurse, nullptr));
        return file;
    }

    // Describes a pack the way a client would announce it. The id passed here need not be the one
    // inside the file, which lets a test announce a valid pack under a bad id.
    static ContentArchive archiveOf(const std::string& name, const std::string& id, const std::string& file,
                                    uint64 flags = 0)
    {
        ContentArchive archive;
        archive.guid.raw = id;
        archive.libraryPath.raw = file;
        archive.libraryName.raw = name;
        archive.libraryBasePath.raw = "qyxsound://" + id;
        archive.protocol.raw = "qyxsound";
        archive.metaDataUpdateFlags = flags;
        return archive;
    }

    static void nameClient(uint64 clientId, const char* name)
    {
        auto* set = new QmMedia::PAttributes;
        set->set("VH_CLIENT_NAME", FVariant(name), 0);
        ClientContentSetup::forClient(clientId)->setClientAttributes(set);
        // The record keeps a copy of the attributes, so the reference from new is given back here.
        set->release();
    }

    // The replays the next check queues, run as the main loop's drain runs them.
    void replay()
    {
        // This only queues the replays; nothing reaches the service until processAll runs them on
        // this thread.
        notices->onWorkDone(nullptr);
        getGlobalJobQueue().processAll();
    }

    // A missing path list and an empty one both give an empty result. Tests that care about the
    // difference look at paths() themselves.
    static std::vector<std::string> pathTexts(const ClientContentSetup::ClientInfo& info)
    {
        std::vector<std::string> texts;
        const IPtr<ClientContentSetup::PathList> paths = info.paths();
        for (int32 index = 0; paths && index < paths->size(); ++index)
        {
            char16 buffer[IPath::kPathBufferUnits] = {};
            paths->at(index)->getFullText(buffer);
            String text(buffer);
            text.toMultiByte(kCP_Utf8);
            texts.emplace_back(text.text8());
        }
        return texts;
    }

    bool importLogged(const std::vector<std::string>& logged, const std::string& libraryName)
    {
        // The closing bracket is part of the match, so "Lib1" is not found in a line about
        // "Lib10".
        return std::any_of(logged.begin(), logged.end(), [&](const std::string& line)
                           { return line.starts_with("Content Import \t[" + libraryName + "]"); });
    }

    static QmMedia::ContentManager& manager() { return *QmMedia::ContentManager::instance(); }
};

TEST_F(ReplayWorld, TheReplayWaitsForTheDrainAndHandsTheRecordToTheService)
{
    const std::string factory = home / "Scans/Factory";
    const std::string byInclude = home / "Scans/ByInclude";
    const std::string plain = home / "Scans/Plain";
    const std::string covered = home / "Scans/Covered";
    for (const std::string& folder : {factory, byInclude, plain, covered + "/Sub"})
        std::filesystem::create_directories(folder);
    // Not just a question: the first call answers false and remembers the folder. That is why the
    // scan of its subfolder Sub is left out of the replay later.
    ASSERT_FALSE(factoryUriAlreadyIncluded(covered)) << "as if handed on before";
    const std::string id = idText(1);
    const std::string pack = writePack("Drums", id);

    nameClient(1001, "Host");
    RawAttributeRecord rating;
    rating.id.raw = "Host_Rating";
    rating.displayName.raw = "Rating";
    rating.type = 1;
    // The same attribute with another id and type 7, one above the highest type that is replayed.
    RawAttributeRecord blob = rating;
    blob.id.raw = "Host_Blob";
    blob.type = 7;
    backend->registerAttributeList(1001, {rating, blob});
    const int64 scan = IncludeFlags::kFactoryScan | IncludeFlags::kSyncronous;
    backend->includeList(1001, {IncludeArgs{EncodedString(factory), uint64(scan)},
                                IncludeArgs{EncodedString(plain), uint64(IncludeFlags::kSyncronous)},
                                IncludeArgs{EncodedString(covered + "/Sub"), uint64(scan)}});
    // The same kind of scan as in the list above, recorded through the single call, so both ways
    // into the record are covered.
    backend->include(1001, EncodedString(byInclude), scan);
    backend->importMetaData(1001, archiveOf("Drums", id, pack));
    readyRecord(1001);
    // Drops the lines logged during the preparation, so the count and the searches below see the
    // replay alone.
    lines.takeTexts();

    // Done in two steps instead of through replay(), so the test can look between the queueing and
    // the run.
    notices->onWorkDone(nullptr);
    EXPECT_EQ(backend->provideAttributeRecord("Host_Rating"), nullptr) << "queued, not run";
    getGlobalJobQueue().processAll();

    const std::vector<std::string> logged = lines.takeTexts();
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "MediaBackend::performAndCheckClientContentSetupDone - checkAndSetProcess - (clientId=1001)\n"),
              1);
    EXPECT_NE(backend->provideAttributeRecord("Host_Rating"), nullptr);
    EXPECT_EQ(backend->provideAttributeRecord("Host_Blob"), nullptr) << "types above 6 are skipped";
    const ClientContentSetup::ClientInfo info = ClientContentSetup::forClient(1001)->clientInfo();
    EXPECT_EQ(utf8(info.name), "Host");
    // The blob was skipped, so the client's attribute id is that of the rating.
    EXPECT_EQ(info.appAttributeId, "Host_Rating");
    ASSERT_EQ(pathTexts(info).size(), 1u);
    EXPECT_TRUE(pathTexts(info)[0].starts_with("qyxsound://" + id)) << pathTexts(info)[0];
    EXPECT_TRUE(importLogged(logged, "Drums")) << "a library new to the content manager is imported";

    const auto scanned = [&logged](const std::string& folder)
    {
        // The line has to end with the whole path, so a scan of a parent or a subfolder does not
        // count. The blank before the line break belongs to the logged text.
        return std::any_of(logged.begin(), logged.end(), [&](const std::string& line)
                           { return line.starts_with("FileSystemCache::checkScanPrecautions") &&
                                    line.ends_with("Path: " + folder + " \n"); });
    };
    EXPECT_TRUE(scanned(factory)) << "a factory scan of includeList";
    EXPECT_TRUE(scanned(byInclude)) << "a factory scan recorded by include reaches the service too";
    EXPECT_FALSE(scanned(plain)) << "no factory scan, not replayed";
    EXPECT_FALSE(scanned(covered + "/Sub")) << "below a folder handed on before";

    const std::vector<String> clients = ZentromeDefaults::instance().clientList();
    EXPECT_TRUE(std::any_of(clients.begin(), clients.end(),
                            [](const String& name) { return utf8(name) == "Host"; }));
    EXPECT_GT(ZentromeDefaults::fileTime(ZentromeDefaults::kFileName), 0) << "the defaults were saved";
}

// Two clients go through one replay. 2001 has a valid archive but no name; 2002 has a name, but
// neither of its archives has a usable id.
TEST_F(ReplayWorld, WithoutAClientNameThereIsNoPathListAndABadGuidAddsNothing)
{
    const std::string id = idText(2);
    RawAttributeRecord loose;
    loose.id.raw = "Loose_Blob";
    loose.type = 7;
    backend->registerAttribute(2001, loose);
    backend->importMetaData(2001, archiveOf("Nameless", id, writePack("Nameless", id)));
    readyRecord(2001);

    nameClient(2002, "Named");
    backend->importMetaData(2002, archiveOf("Bad", "not-an-id", writePack("Bad", idText(3))));
    // Without its first digit the id has 31 characters instead of 32. The pack itself is sound, so
    // only the announced id can be the reason for leaving it out.
    ContentArchive wrongLength = archiveOf("Short", id.substr(1), writePack("Short", idText(4)));
    backend->importMetaData(2002, wrongLength);
    readyRecord(2002);
    // Taken before the replay, because the content manager may already know other archives. Only
    // the growth is compared.
    const int32 externals = manager().getExternalQyxSoundArchives().getCount();
    lines.takeTexts();

    replay();
    const ClientContentSetup::ClientInfo nameless = ClientContentSetup::forClient(2001)->clientInfo();
    // The name is missing because no client attributes were set, and the attribute id is empty
    // because the only attribute has type 7. The archive is registered all the same, as the count
    // at the end shows.
    EXPECT_TRUE(nameless.name.isEmpty());
    EXPECT_TRUE(nameless.appAttributeId.empty());
    EXPECT_FALSE(nameless.paths()) << "so nothing goes to the content tagging";
    EXPECT_EQ(backend->provideAttributeRecord("Loose_Blob"), nullptr);

    const ClientContentSetup::ClientInfo named = ClientContentSetup::forClient(2002)->clientInfo();
    ASSERT_TRUE(named.paths());
    EXPECT_TRUE(pathTexts(named).empty()) << "archives without a valid id add no path";
    const std::vector<std::string> logged = lines.takeTexts();
    EXPECT_FALSE(importLogged(logged, "Bad"));
    EXPECT_FALSE(importLogged(logged, "Short"));
    EXPECT_EQ(manager().getExternalQyxSoundArchives().getCount(), externals + 1) << "only the nameless client's";
}

TEST_F(ReplayWorld, TheImportDecisionFollowsNewnessMetadataOnlyAndTheArchivesBits)
{
    // A record whose run is over and that an import re-armed: a metadata-only client.
    const auto metaDataOnly = ClientContentSetup::forClient(4001);
    metaDataOnly->onContentInitStart();
    metaDataOnly->onContentInitEnd();
    ASSERT_TRUE(metaDataOnly->checkAndSetProcess());
    ClientContentSetup::Handlers none;
    none.onGroupDefine = [](const GroupDefine&) { return true; };
    none.onTagGrouping = [](const TagGrouping&) { return true; };
    none.onAttributeRegistration = [](const AttributeRegistration&) { return true; };
    none.onArchiveFile = [](const ArchiveFiles&) { return true; };
    none.onRemovedArchiveFile = [](const ArchiveFiles&) { return true; };
    none.onContentArchive = [](const ContentArchiveImp&) { return true; };
    none.onFactoryScan = [](const FactoryScan&) { return true; };
    metaDataOnly->process(none);
    // An empty archive is enough to arm the record. It has to come after the finished run, since
    // an import before any run only records.
    metaDataOnly->importMetaData(ContentArchive());
    ASSERT_TRUE(metaDataOnly->isMetaDataOnly());
    // Never started and never run, so it is not metadata-only and serves as the ordinary client of
    // the table.
    const auto plain = ClientContentSetup::forClient(4002);

    enum Known
    {
        kNew,      // the content manager learns the library now
        kKnown,    // registered before, its file untouched since
        kTouched,  // registered before, its file changed since
        kNoLibrary // no file to register, nothing stored for the id
    };
    const struct
    {
        Known known;
        bool metaDataOnly;
        uint64 flags;
        bool imported;
        // A new library is imported in both of its rows. For the others bit 0x1 forces the import;
        // without it only a metadata-only client imports, and only if the file changed or nothing
        // is stored. So a touched file is imported for the metadata-only client and ignored for
        // the ordinary one.
        bool remembered; // joins the external archives
    } cases[] = {
        {kNew, false, 0x0, true, true},        {kNew, true, 0x4, true, false},
        {kKnown, false, 0x0, false, false},    {kKnown, false, 0x1, true, false},
        {kKnown, true, 0x0, false, false},     {kTouched, true, 0x0, true, false},
        {kTouched, false, 0x0, false, false},  {kNoLibrary, true, 0x0, true, false},
        {kNoLibrary, false, 0x0, false, false}, {kNoLibrary, false, 0x1, true, false},
    };
    uint8 tag = 10;
    for (const auto& row : cases)
    {
        const std::string name = "Lib" + std::to_string(tag);
        // The id uses the tag before it is raised, so the first row has "Lib10" and tag 10. After
        // that the tag is 11, and the row number in the messages, tag minus 10, starts at 1.
        const std::string id = idText(tag++);
        std::string file = home / "missing.qyxsound";
        if (row.known != kNoLibrary) file = writePack(name, id);
        if (row.known == kKnown || row.known == kTouched)
        {
            const auto path = owned(FNPath::newFromUtf8(file));
            FUID uid;
            uid.fromString(id.c_str());
            ASSERT_TRUE(manager().registerClientArchive(path.get(), uid));
        }
        // Has to follow the registration, or the content manager would learn the new time and see
        // no change. The 100 seconds are far more than a file system rounds away.
        if (row.known == kTouched)
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + 100s);
        // Read after the registration above, so the difference is what registerContent alone adds.
        const int32 externals = manager().getExternalQyxSoundArchives().getCount();
        lines.takeTexts();

        ClientContentSetup::ClientInfo info;
        info.setPaths(owned(new ClientContentSetup::PathList));
        const ContentArchiveImp archive(archiveOf(name, id, file, row.flags));
        EXPECT_TRUE(registerContent(info, archive, row.metaDataOnly ? *metaDataOnly : *plain));

        const std::string where = name + " (row " + std::to_string(tag - 10) + ")";
        EXPECT_EQ(importLogged(lines.takeTexts(), name), row.imported) << where;
        EXPECT_EQ(manager().getExternalQyxSoundArchives().getCount(), externals + (row.remembered ? 1 : 0)) << where;
        // The path is added in every row, whether or not the library is imported and even if its
        // file is missing.
        EXPECT_EQ(pathTexts(info).size(), 1u) << where;
    }
}

TEST_F(ReplayWorld, AChangedLibraryFileIsImportedAgainThroughTheJobQueue)
{
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(30s, [] { return backendVarnhold()->isFactorySetupDone(); }))
        << "the archive monitor looks at nothing before";
    const std::string id = idText(40);
    const std::string file = writePack("Watched", id);
    ClientContentSetup::ClientInfo info;
    registerContent(info, ContentArchiveImp(archiveOf("Watched", id, file)), *ClientContentSetup::forClient(5001));
    ASSERT_TRUE(importLogged(lines.takeTexts(), "Watched")) << "new to the content manager";

    // Only the time changes, not the content, so the time alone must be enough for the monitor to
    // notice.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + 100s);
    // The health monitor's passes notice the change and, once the file stayed quiet,
    // queue the import for the main loop's drain.
    bool noticed = false;
    const bool imported = Quelmarsh::Testing::becomesTrueWithin(
        90s,
        [&]
        {
            backend->performMonitoringTasks();
            getGlobalJobQueue().processAll();
            const std::vector<std::string> logged = lines.takeTexts();
            // Taking the lines empties the log, and the notice may come in an earlier pass than
            // the import. The flag therefore carries it from pass to pass.
            noticed = noticed || std::any_of(logged.begin(), logged.end(), [](const std::string& line)
                                             { return line.starts_with("QyxSoundMonitorImp::checkQyxsounds noticed"); });
            return importLogged(logged, "Watched");
        });
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(imported);
}

TEST_F(ReplayWorld, ARemovedArchiveTakesOnlyTheContentItIsOrLiesIn)
{
    const std::string id = idText(30);
    const auto path = owned(FNPath::newFromUtf8(writePack("Gone", id)));
    FUID uid;
    uid.fromString(id.c_str());
    ASSERT_TRUE(manager().registerClientArchive(path.get(), uid));
    // getArchiveTime serves as a test for whether the content is still registered. The time it
    // writes here is not looked at.
    CmTime time;
    const std::string url = "qyxsound://" + id;

    // The first two begin with the content's url but go on with an X before any slash, so a plain
    // prefix comparison would wrongly take them. The third is the pack's own file path, the last
    // another id. Each call still answers true, although nothing is removed.
    for (const std::string& other : {url + "X/a", url + "X", home / "Packs/Gone.qyxsound", std::string("qyxsound://00")})
    {
        EXPECT_TRUE(processUnregisterArchiveFile(other));
        EXPECT_TRUE(manager().getArchiveTime(uid, time)) << other << " is not the content's";
    }
    EXPECT_TRUE(processUnregisterArchiveFile(url + "/Samples/kick.wav"));
    EXPECT_FALSE(manager().getArchiveTime(uid, time)) << "a path inside it takes it";
}

} // namespace
} // namespace Quelmarsh::Zentrome::ReplayTests
