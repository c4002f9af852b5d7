#include "server/mediabackend.h"

#include "base/stringobject.h"
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/ipathstate.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdprivate.h"
#include "media/service/varnholdinstance.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/backendfilesyslisteneradapter.h"
#include "server/tests/backendworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace std::chrono_literals;

// A short mono 16-bit WAV file.
void writeWav(const std::string& file)
{
    const uint32 samples = 64;
    const uint32 dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32 v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16 v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
}

class QueryWorld : public Testing::BackendWorld
{
protected:
    void SetUp() override
    {
        context.pathStateListSerializer = pathStates.get();
        context.variantListSerializer = variants.get();
        BackendWorld::SetUp();
    }

    // A folder of WAV files, scanned by the service.
    std::string scannedFolder(const std::vector<std::string>& names,
                              const std::vector<std::string>& subs = {})
    {
        const std::string folder = home / "Music";
        std::filesystem::create_directories(folder);
        for (const std::string& sub : subs)
            std::filesystem::create_directories(folder + "/" + sub);
        for (const std::string& name : names)
            writeWav(folder + "/" + name);
        backend->include(1001, EncodedString(folder), IncludeFlags::kSyncronous);
        EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
            30s, [&] { return (backend->getScanState(1001, EncodedString(folder)).flags & 0xFF) == 2; }));
        return folder;
    }

    // Media of the files, written to the database through updateMedium.
    void storeMedia(const std::string& folder, std::initializer_list<std::string> names)
    {
        auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
        for (const std::string& name : names)
        {
            const auto path = owned(FNPath::newFromUtf8(folder + "/" + name));
            list->addItem(
                owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr))
                    .get());
        }
        QmMedia::MediaService::MediaBase* base = QmMedia::VarnholdInstance::getPrivate()->getMediaBase();
        ASSERT_NE(base, nullptr);
        for (int32 index = 0; index < list->size(); ++index)
            EXPECT_EQ(base->insertMedia(list->at(index), false), 0);
        for (const std::string& name : names)
            EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
                30s, [&]
                { return !backend->lookupMedium(1001, EncodedString(folder + "/" + name)).data.empty(); }))
                << name;
    }

    static std::string pathListText(std::initializer_list<std::string> folders)
    {
        auto list = owned(new QmMedia::ListAdapter<IPath>);
        for (const std::string& folder : folders)
            list->addItem(owned(FNPath::newFolderFromUtf8(folder))->asInterface());
        return MediaIO::PathListSerializer::format(*list).value_or("");
    }

    // The media of a binary list as one text.
    std::string mediaText(Structures::Int8List bytes)
    {
        const auto stream = owned(MediaIO::BinaryStorageStream::create(bytes));
        const auto media = owned(serializer->readBinary(stream.get()));
        if (!media) return "unreadable";
        const auto text = owned(new StringObject);
        serializer->toXml(media.get(), static_cast<IString*>(text.get()));
        return text->getText8();
    }

    std::vector<std::string> linesStarting(const char* prefix)
    {
        std::vector<std::string> kept;
        for (const std::string& text : lines.takeTexts())
            if (text.starts_with(prefix)) kept.push_back(text);
        return kept;
    }

    IPtr<MediaIO::IPathStateListSerializer> pathStates =
        owned<MediaIO::IPathStateListSerializer>(new MediaIO::PathStateListSerializer);
    IPtr<MediaIO::IVariantListSerializer> variants =
        owned<MediaIO::IVariantListSerializer>(new MediaIO::VariantListSerializer);
};

ScanArgs query(int64 receiverId, int64 ownerId, int64 flags)
{
    ScanArgs args;
    args.mediaReceiverID = receiverId;
    args.ownerID = ownerId;
    args.flags = flags;
    return args;
}

TEST_F(QueryWorld, ADeepLookupHandsOutTheScannedMediaBlockByBlockThenEndsOnce)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav", "snare.wav"});
    storeMedia(folder, {"kick.wav", "snare.wav"});
    backend->addClient(1001, 7);
    lines.takeTexts();

    ScanArgs lookup = query(5, 7, ScanArgsFlags::kDeep);
    lookup.pathList = EncodedString(pathListText({folder}));
    const ResultArgs started = backend->triggerLookupAndScan(1001, lookup);
    EXPECT_EQ(started, (ResultArgs{5, 0, {}, {}}));
    EXPECT_EQ(
        linesStarting("VarnholdBackend::triggerLookupAndScan"),
        std::vector<std::string>{"VarnholdBackend::triggerLookupAndScan ... NEW QUERY (clientId={1001}, "
                                 "mediaReceiverID={5}, ownerId={7}, flags={[deep]}, "
                                 "scanFileTypes={})\n"});

    std::string found;
    int64 last = 0;
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(30s,
                                                      [&]
                                                      {
                                                          ResultArgs answer =
                                                              backend->getResults(1001, query(5, 0, 0));
                                                          EXPECT_EQ(answer.mediaReceiverID, 5);
                                                          if (!answer.data.empty())
                                                          {
                                                              EXPECT_EQ(answer.flags, 0);
                                                              found += mediaText(answer.data);
                                                          }
                                                          last = answer.flags;
                                                          return last != 0;
                                                      }));
    EXPECT_EQ(last, 5);
    EXPECT_TRUE(found.find("kick.wav") != std::string::npos || found.find("snare.wav") != std::string::npos)
        << found;
    const std::vector<std::string> ending = linesStarting("MediaBackend::handleActiveQuery");
    ASSERT_GE(ending.size(), 2u);
    EXPECT_EQ(ending[ending.size() - 2],
              "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->done.\n");
    EXPECT_EQ(ending.back(), "MediaBackend::handleActiveQuery ... clientId={1001} ... removeReceiver.\n");

    EXPECT_EQ(backend->getResults(1001, query(5, 0, 0)), (ResultArgs{5, 1, {}, {}}));
    EXPECT_EQ(
        lines.takeTexts(),
        std::vector<std::string>{"VarnholdBackend::handleNonActiveQueryCanceled ... cancel (clientId={1001}, "
                                 "mediaReceiverID={5}, flags={}, )\n"});

    // A scanned file is looked up as one medium; an unknown path finds none.
    const ResultArgs medium = backend->lookupMedium(1001, EncodedString(folder + "/kick.wav"));
    EXPECT_EQ(medium.flags, 0);
    const std::string text = mediaText(medium.data);
    EXPECT_NE(text.find("kick.wav"), std::string::npos) << text;
    EXPECT_EQ(text.find("snare.wav"), std::string::npos) << text;
    EXPECT_EQ(backend->lookupMedium(1001, EncodedString(folder + "/missing.wav")), ResultArgs{});
}

TEST_F(QueryWorld, ACancelledQueryStaysUntilTheNextCallReportsIt)
{
    backend->initialize();
    // No addClient: the service drops the lookup, so the receiver never finishes.
    lines.takeTexts();
    backend->triggerLookupAndScan(1001, query(9, 3, 0x3));
    EXPECT_EQ(
        linesStarting("VarnholdBackend::triggerLookupAndScan"),
        std::vector<std::string>{"VarnholdBackend::triggerLookupAndScan ... NEW QUERY (clientId={1001}, "
                                 "mediaReceiverID={9}, ownerId={3}, flags={[rootSearch][deep]}, "
                                 "scanFileTypes={})\n"});
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)), (ResultArgs{9, 0, {}, {}}));
    lines.takeTexts();

    EXPECT_EQ(backend->getResults(1001, query(9, 0, ScanArgsFlags::kCancel)), (ResultArgs{9, 0, {}, {}}));
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)), (ResultArgs{9, 3, {}, {}}));
    EXPECT_EQ(lines.takeTexts(),
              (std::vector<std::string>{
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->cancel ().\n",
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->isCanceled ().\n",
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... removeReceiver.\n"}));
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)).flags, 1);
    // Another client's receiver ids are its own.
    backend->triggerLookupAndScan(1002, query(9, 0, 0x3));
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)).flags, 1);
    EXPECT_EQ(backend->getResults(1002, query(9, 0, 0)).flags, 0);
}

TEST_F(QueryWorld, ScanStatesAnswerTheServiceStatesAndTheStatisticsBitsInOrder)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav"}, {"Loops"});
    const std::string loops = folder + "/Loops";
    const int32 level = gLogLevel;
    gLogLevel = 3;
    lines.takeTexts();

    EXPECT_EQ(backend->getScanState(1001, EncodedString(folder)), (ResultArgs{0, 2, {}, {}}));
    EXPECT_EQ(linesStarting("MediaBackend::getScanState"),
              std::vector<std::string>{"MediaBackend::getScanState (clientId=1001) [" + folder +
                                       "] -> kCompletelyScanned\n"});
    // Valid and has-paths; the excluded bit comes last.
    EXPECT_EQ(backend->getScanStateStat(1001, EncodedString(pathListText({folder}))).flags, 0x30002);
    EXPECT_EQ(linesStarting("MediaBackend::getScanStateStat"),
              std::vector<std::string>{"MediaBackend::getScanStateStat  (clientId=1001) 1/1 ... [" + folder +
                                       "]\n"});

    const ResultArgs list = backend->getScanStateList(1001, EncodedString(pathListText({folder, loops})));
    EXPECT_EQ(list.flags, 0);
    EXPECT_TRUE(list.data.empty());
    const auto states = owned(pathStates->fromXml(list.results.raw.c_str()));
    ASSERT_TRUE(states);
    ASSERT_EQ(states->size(), 2);
    EXPECT_EQ(states->at(0)->getState(), QmMedia::kCompletelyScanned);
    EXPECT_EQ(states->at(1)->getState(), QmMedia::kCompletelyScanned);
    EXPECT_EQ(linesStarting("MediaBackend::getScanStateList"),
              std::vector<std::string>{"MediaBackend::getScanStateList  (clientId=1001) for 2 items ...\n"});
    gLogLevel = level;

    backend->remove(1001, EncodedString(loops), RemoveFlags::kExclude);
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
        30s, [&] { return backend->getScanState(1001, EncodedString(loops)).flags == 4; }));
    EXPECT_EQ(backend->getScanStateStat(1001, EncodedString(pathListText({loops}))).flags, 0xB0004);
    const auto excluded = owned(pathStates->fromXml(
        backend->getScanStateList(1001, EncodedString(pathListText({loops}))).results.raw.c_str()));
    ASSERT_TRUE(excluded);
    ASSERT_EQ(excluded->size(), 1);
    EXPECT_EQ(excluded->at(0)->getState(), QmMedia::kExcluded);

    // Removing the folder for a rescan takes its state away.
    backend->remove(1001, EncodedString(folder), RemoveFlags::kRemove | RemoveFlags::kForRescan);
    EXPECT_NE(backend->getScanState(1001, EncodedString(folder)).flags & 0xFF, 2);
}

TEST_F(QueryWorld, ARemoveWithNeitherBitOfAPlainFolderChangesNothing)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav"});
    lines.takeTexts();
    backend->remove(1001, EncodedString(folder), RemoveFlags::kRemoveFromDatabase);
    EXPECT_EQ(backend->getScanState(1001, EncodedString(folder)).flags, 2);
    EXPECT_EQ(recorded(1001), std::vector<std::string>{});
    EXPECT_EQ(linesStarting("VarnholdBackend::remove"),
              std::vector<std::string>{"VarnholdBackend::remove (clientId=1001, uri=" + folder +
                                       ", remove=false, forRescan=false, exclude=false, stopScanning=false, "
                                       "removeFromDatabase=true, )\n"});
}

TEST_F(QueryWorld, UpdatedMediaAreRememberedWithTheirClientAndId)
{
    backend->initialize();
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    for (const char* name : {"/Lib/a.wav", "/Lib/b.wav"})
    {
        const auto path = owned(FNPath::newFromUtf8(name));
        list->addItem(
            owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr))
                .get());
    }
    Structures::Int8List bytes;
    serializer->writeBinary(list.get(), owned(MediaIO::BinaryStorageStream::create(bytes)).get());
    lines.takeTexts();

    backend->updateMedium(1001, 42, bytes);
    backend->updateMedium(1001, 43, {});
    EXPECT_EQ(linesStarting("VarnholdBackend::updateMedium"),
              (std::vector<std::string>{"VarnholdBackend::updateMedium (clientId=1001, mediaId=42)\n",
                                        "VarnholdBackend::updateMedium (clientId=1001, mediaId=43)\n"}));
    const auto updated = backend->updatedMediaList();
    ASSERT_EQ(updated.size(), 2u);
    for (const auto& entry : updated)
    {
        EXPECT_EQ(entry.clientId, 1001u);
        EXPECT_EQ(entry.mediaId, 42);
        EXPECT_TRUE(entry.medium);
    }
}

TEST_F(QueryWorld, CollectValuesWaitsABoundedTimeForTheFactorySetUp)
{
    backend->setFactoryWaitStep(1);
    CollectArgs request;
    request.attrId = EncodedString("FileType");
    request.flags = CollectArgsFlags::kOwnContent;
    if (!backendVarnhold() || backendVarnhold()->isFactorySetupDone())
        GTEST_SKIP() << "the service has no undone factory set-up to wait for";
    lines.takeTexts();

    EXPECT_EQ(backend->collectValues(1001, request), ResultArgs{});
    const std::vector<std::string> logged = linesStarting("MediaBackend::collectValues");
    ASSERT_EQ(logged.size(), 21u);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "MediaBackend::collectValues - BUSY WAIT ... (clientId=1001)\n"),
              20);
    EXPECT_EQ(logged.back(),
              "MediaBackend::collectValues - factory set-up not done, nothing collected (clientId=1001)\n");
    // The calls behind it are served.
    EXPECT_EQ(backend->getResults(1001, query(1, 0, 0)).flags, 1);
}

TEST_F(QueryWorld, CollectValuesAfterTheFactorySetUpAnswersTheValues)
{
    backend->initialize();
    scannedFolder({"kick.wav"});
    ASSERT_TRUE(
        Quelmarsh::Testing::becomesTrueWithin(30s, [&] { return backendVarnhold()->isFactorySetupDone(); }));
    CollectArgs request;
    request.attrId = EncodedString("FileType");
    request.flags = CollectArgsFlags::kOwnContent;
    const ResultArgs answer = backend->collectValues(1001, request);
    EXPECT_EQ(answer.flags, 1);
    EXPECT_FALSE(answer.data.empty());
}

TEST_F(QueryWorld, WatchListenersAreMadeOncePerClientAndNeverForUnwatching)
{
    backend->initialize();
    const std::string folder = home / "Watched";
    std::filesystem::create_directories(folder);
    backend->fsMonUnWatchPath(1001, EncodedString(folder));
    EXPECT_EQ(backend->fileSysListener(1001), nullptr);

    backend->fsMonWatchPath(1001, EncodedString(folder), 1);
    auto* first = backend->fileSysListener(1001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getClientId(), 1001u);
    backend->fsMonWatchPath(1001, EncodedString(folder + "/x"), 1);
    EXPECT_EQ(backend->fileSysListener(1001), first);
    backend->fsMonUnWatchPath(1001, EncodedString(folder));
    EXPECT_EQ(backend->fileSysListener(1001), first);
}

TEST_F(QueryWorld, AnUnknownExternalDatabaseAnswersNoAndLogsFalse)
{
    backend->initialize();
    const std::string folder = home / "Elsewhere";
    lines.takeTexts();
    EXPECT_EQ(backend->externalDatabaseMounted(1001, EncodedString(folder)), ResultArgs{});
    EXPECT_EQ(backend->externalDatabaseExist(1001, EncodedString(folder)), ResultArgs{});
    const std::vector<std::string> logged = linesStarting("MediaBackend::externalDatabase");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("MediaBackend::externalDatabaseMounted - ... (clientId=1001) [path="));
    EXPECT_TRUE(logged[0].ends_with("] [res=False]\n")) << logged[0];
    EXPECT_TRUE(logged[1].ends_with("] [res=False]\n")) << logged[1];
}

TEST_F(QueryWorld, RawAttributeRecordsComeFromTheServiceOrAreEmpty)
{
    backend->initialize();
    const RawAttributeRecord fileType = backend->getRawAttributeRecord(1001, "FileType");
    EXPECT_EQ(fileType.id.raw, "FileType");
    EXPECT_NE(fileType.type, -1);
    EXPECT_EQ(fileType.marks, 0);
    EXPECT_EQ(backend->getRawAttributeRecord(1001, "NoSuchAttribute"), RawAttributeRecord{});
}

} // namespace
} // namespace Quelmarsh::Zentrome
