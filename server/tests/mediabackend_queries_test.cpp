/*
 * Drives the media backend and the scanning service behind it over folders of short WAV files, and
 * compares each call's answer, and often the logged lines, with exact values. A typical test
 * initialises the backend, scans a folder, adds the client, triggers a lookup and then polls by
 * receiver id until the flags are no longer 0. The fixture supplies the serializers, the media
 * registry and the helpers for scanning, polling and log reading. Reading the captured log also
 * empties it, so tests discard the lines of their preparations first. The log level, the defaults
 * and the service are shared across tests, and the service outlives each of them.
 */
#include "server/mediabackend.h"

#include "base/fstreamer.h"
#include "base/stringobject.h"
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/volumeroots.h"
#include "media/model/iattributes.h"
#include "media/model/imediumfactory.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/imediumwriteaccessor.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/io/rawfilter.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/ipathstate.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/stdmedium.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/varnholdstate.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/backendfilesyslisteneradapter.h"
#include "server/clientcontentsetup.h"
#include "server/tests/backendworld.h"
#include "server/tests/shortwav.h"
#include "server/uripath.h"
#include "server/zentromedefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::Zentrome::QueryOperationTests
{
namespace
{

using namespace std::chrono_literals;

class WavFileMedium final : public QmMedia::StdMedium
{
};

// The media registry a host hands the service, as far as these tests need one: it
// knows ".wav" and makes an audio medium for such a file.
class WavFileRegistry final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediumFactory>
{
public:
    // The suffix test is case-sensitive, so "kick.wav" gets a medium while "kick.WAV" or a path
    // that has no native form gets null. The new medium is returned without a release, which
    // leaves its first reference to the caller.
    QmMedia::IMedium* createMedium(IPath2* path, void*) override
    {
        const IPtr<FNPath> native = owned(FNPath::asNative(path));
        if (!native || !native->toUtf8String().ends_with(".wav")) return nullptr;
        auto* medium = new WavFileMedium;
        medium->getAttributes()->set("MediaType", FVariant("Audio"), 2);
        return medium;
    }
    int32 getFileTypeCount() override { return 1; }
    // Index 0 is the one valid index, in step with the count of 1 above; another index or a null
    // info leaves the output untouched. The struct is reset before the two names are copied, so
    // its other fields hold their defaults and not what the caller left there.
    tresult getFileTypeInfo(int32 index, FileTypeInfo* info) override
    {
        if (index != 0 || !info) return kResultFalse;
        *info = FileTypeInfo{};
        std::strcpy(info->extension, "wav");
        std::strcpy(info->name, "Audio");
        return kResultOk;
    }
};

// Serves both for starting a query and for polling it. A poll needs no more than the receiver id,
// so it passes 0 for the owner and the flags; a lookup adds its path list and filter to the result
// afterwards.
ScanArgs query(int64 receiverId, int64 ownerId, int64 flags)
{
    ScanArgs args;
    args.mediaReceiverID = receiverId;
    args.ownerID = ownerId;
    args.flags = flags;
    return args;
}

// The binary form of a filter that keeps the media whose name contains the text.
Structures::Int8List nameFilterBytes(const char* text)
{
    const auto filter =
        owned(QmMedia::Raw::Filter::newCondition("FileName", QmMedia::ICondition::kContains, text));
    Structures::Int8List bytes;
    // The stream writes through into the byte list it was created on, which is why the list can be
    // returned without being fetched from the stream. A failed write is recorded as a test failure
    // but does not stop the caller, because an ASSERT cannot return from a function with a value.
    const IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    IBStreamer streamer(stream.get());
    EXPECT_TRUE(QmMedia::Raw::Filter::writeTo(filter.get(), streamer));
    return bytes;
}

class QueryWorld : public Testing::BackendWorld
{
protected:
    // The order matters: the serializers go into the context before the base set-up runs, so
    // whatever that builds from the context finds them. TMPDIR already points at the "tmp" folder
    // since the fixture's construction, but the folder itself is made here.
    void SetUp() override
    {
        std::filesystem::create_directories(home / "tmp");
        context.pathStateListSerializer = pathStates.get();
        context.variantListSerializer = variants.get();
        BackendWorld::SetUp();
        // The service outlives the test's objects: the registry stays until the exit.
        static auto* registry = new WavFileRegistry;
        // Runs for every test with the same registry object, since both it and the service live on
        // between tests. Without a set-up interface the step is skipped and no registry is handed
        // over.
        if (QmMedia::IVarnholdSetup* setup = backendVarnholdSetup()) setup->setMediaRegistry(registry);
    }

    // A folder of WAV files with empty sub-folders, scanned by the service.
    std::string scannedFolder(const std::vector<std::string>& names,
                              const std::vector<std::string>& subs = {}, const std::string& name = "Music")
    {
        // The files and sub-folders must exist before the scan starts, as the scan is what brings
        // them into the database. A caller that needs a second tree in one test passes another
        // name, otherwise both would share "Music".
        const std::string folder = home / name;
        std::filesystem::create_directories(folder);
        for (const std::string& sub : subs)
            std::filesystem::create_directories(folder + "/" + sub);
        for (const std::string& file : names)
            Testing::writeShortWav(folder + "/" + file);
        scan(folder);
        // The files' rows may reach the database after the folder's state.
        for (const std::string& file : names)
            EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
                30s, [&]
                { return !backend->lookupMedium(1001, EncodedString(folder + "/" + file)).data.empty(); }))
                << file;
        return folder;
    }

    // Includes the folder for client 1001 and waits up to 30 seconds for state 2, completely
    // scanned. The mask keeps the low byte, where the state lies, and drops the flags above it:
    // 0x102, a scanned folder with an excluded part, gives 0x102 & 0xFF = 2 and counts as scanned
    // too.
    void scan(const std::string& folder)
    {
        backend->include(1001, EncodedString(folder), IncludeFlags::kSyncronous);
        EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
            30s, [&] { return (backend->getScanState(1001, EncodedString(folder)).flags & 0xFF) == 2; }))
            << folder;
    }

    // Gives the XML form that requests carry as their path list, with the folders in the order
    // given; answers that list states follow the same order. A list that cannot be formatted
    // becomes an empty text.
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
        // The bytes are taken by value because the stream needs a list it may write to, while
        // callers often hold a constant answer. Bytes that cannot be read give the text
        // "unreadable", so a test looking for a file name fails and prints that word as the
        // reason.
        const auto stream = owned(MediaIO::BinaryStorageStream::create(bytes));
        const auto media = owned(serializer->readBinary(stream.get()));
        if (!media) return "unreadable";
        const auto text = owned(new StringObject);
        serializer->toXml(media.get(), static_cast<IString*>(text.get()));
        return text->getText8();
    }

    // What one query handed out from its first poll to its end. If the query does not end within
    // the time limit, last stays 0.
    struct Drained
    {
        int64 last = 0;    // the flags that ended the query
        std::string media; // every block's media as text
        int32 blocks = 0;
    };

    // Polls the query until it ends; every answer carries the receiver id, and every
    // answer with data has flags 0.
    Drained drain(uint64 clientId, int64 receiverId)
    {
        Drained drained;
        // The condition has a side effect: each evaluation is one poll and takes at most one block
        // from the query. An answer with flags 0 and no data means that the database is still
        // working. For example the answers {data, 0}, {no data, 0}, {no data, 5} give blocks 1 and
        // last 5.
        EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(30s,
                                                          [&]
                                                          {
                                                              ResultArgs answer = backend->getResults(
                                                                  clientId, query(receiverId, 0, 0));
                                                              EXPECT_EQ(answer.mediaReceiverID, receiverId);
                                                              if (!answer.data.empty())
                                                              {
                                                                  EXPECT_EQ(answer.flags, 0);
                                                                  drained.media += mediaText(answer.data);
                                                                  ++drained.blocks;
                                                              }
                                                              drained.last = answer.flags;
                                                              // Any flags other than 0 end the loop, not just
                                                              // those of a normal end, so the tests compare the
                                                              // value in last afterwards to tell a finished query
                                                              // from a cancelled or unknown one.
                                                              return answer.flags != 0;
                                                          }));
        return drained;
    }

    // Empties the whole log, including the lines it does not return. A test that needs two kinds
    // of lines from the same calls has to take the texts once and search them itself, and a second
    // call sees only what was logged since.
    std::vector<std::string> linesStarting(const char* prefix)
    {
        std::vector<std::string> kept;
        for (const std::string& text : lines.takeTexts())
            if (text.starts_with(prefix)) kept.push_back(text);
        return kept;
    }

    // Writes the server's defaults file and reads it into the defaults.
    static void setDefaults(std::optional<int64> strategy, std::vector<const char16*> blocked)
    {
        // Works through the file because the defaults are a process-wide object that reads its
        // values from there: first save, then load. A strategy that is not given is left out of
        // the file altogether. A failed ASSERT here leaves this helper but not the test that
        // called it.
        auto list = owned(new FAttributes);
        if (strategy) list->setInt("FilterStrategy", *strategy);
        for (const char16* name : blocked)
            list->appendToStringList("ClientFilterBlockList", name);
        ASSERT_TRUE(FXmlArchive::saveAttributesFile(ZentromeDefaults::kFileName, ZentromeDefaults::kRootName,
                                                    *list, false));
        ASSERT_TRUE(ZentromeDefaults::instance().load());
    }

    // The service never shows what lies in the temporary folder, and the home is in /tmp.
    FS::Testing::ScopedEnvironment temporary{"TMPDIR", home / "tmp"};
    // The context receives the bare pointers of these two serializers, so the fixture's members
    // are what keeps them alive during a test. Tests also use them directly to read back what the
    // backend wrote.
    IPtr<MediaIO::IPathStateListSerializer> pathStates =
        owned<MediaIO::IPathStateListSerializer>(new MediaIO::PathStateListSerializer);
    IPtr<MediaIO::IVariantListSerializer> variants =
        owned<MediaIO::IVariantListSerializer>(new MediaIO::VariantListSerializer);
};

bool holds(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Follows one query through its whole life: the trigger answers at once without data, the polls
// hand out the media, one poll reports the end and removes the receiver, and the poll after that
// no longer finds a query.
TEST_F(QueryWorld, ADeepLookupHandsOutTheScannedMediaBlockByBlockThenEndsOnce)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav", "snare.wav"});
    // The client has to be added before it triggers, as the service drops the lookup of a client
    // it was not told about and the query would then wait without end.
    backend->addClient(1001, 7);
    lines.takeTexts();

    ScanArgs lookup = query(5, 7, ScanArgsFlags::kDeep);
    lookup.pathList = EncodedString(pathListText({folder}));
    const ResultArgs started = backend->triggerLookupAndScan(1001, lookup);
    // The answer's fields are the receiver id, the flags, the binary data and the results text.
    // Starting a query returns its id with flags 0 and nothing else; media come through getResults
    // alone.
    EXPECT_EQ(started, (ResultArgs{5, 0, {}, {}}));
    EXPECT_EQ(
        linesStarting("VarnholdBackend::triggerLookupAndScan"),
        std::vector<std::string>{"VarnholdBackend::triggerLookupAndScan ... NEW QUERY (clientId={1001}, "
                                 "mediaReceiverID={5}, ownerId={7}, flags={[deep]}, "
                                 "scanFileTypes={})\n"});

    const Drained drained = drain(1001, 5);
    // The flags 5 mark a query that ran to its end. That they equal the receiver id here is
    // chance: the filter test polls ids 21 to 23 and expects 5 as well.
    EXPECT_EQ(drained.last, 5);
    EXPECT_GE(drained.blocks, 1);
    EXPECT_TRUE(holds(drained.media, "kick.wav")) << drained.media;
    EXPECT_TRUE(holds(drained.media, "snare.wav")) << drained.media;
    // How many lines the polls logged before the end depends on how fast the database answers, so
    // just the last two are compared. With six lines these are the entries 4 and 5. The size is
    // asserted first, because size() - 2 would wrap around for a shorter list.
    const std::vector<std::string> ending = linesStarting("MediaBackend::handleActiveQuery");
    ASSERT_GE(ending.size(), 2u);
    EXPECT_EQ(ending[ending.size() - 2],
              "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->done.\n");
    EXPECT_EQ(ending.back(), "MediaBackend::handleActiveQuery ... clientId={1001} ... removeReceiver.\n");

    // The query was removed by the poll that reported its end, so the same id now answers flags 1,
    // the answer for an id without a query. The receiver id is echoed even then.
    EXPECT_EQ(backend->getResults(1001, query(5, 0, 0)), (ResultArgs{5, 1, {}, {}}));
    // Compares the complete log, which works because linesStarting emptied it before this poll.
    // The text says "cancel" although the poll asked for no cancellation; it is what the backend
    // logs for a poll that meets no query.
    EXPECT_EQ(
        lines.takeTexts(),
        std::vector<std::string>{"VarnholdBackend::handleNonActiveQueryCanceled ... cancel (clientId={1001}, "
                                 "mediaReceiverID={5}, flags={}, )\n"});

    // A scanned file is looked up as one medium; an unknown path finds none.
    const ResultArgs medium = backend->lookupMedium(1001, EncodedString(folder + "/kick.wav"));
    EXPECT_EQ(medium.flags, 0);
    const std::string text = mediaText(medium.data);
    EXPECT_TRUE(holds(text, "kick.wav")) << text;
    EXPECT_FALSE(holds(text, "snare.wav")) << text;
    // A path without a medium is told by the empty data, not by the flags: they are 0 both here
    // and for the medium found above.
    EXPECT_EQ(backend->lookupMedium(1001, EncodedString(folder + "/missing.wav")), ResultArgs{});
}

// Runs the same lookup with three filters and checks each twice: by the media that come out and by
// the filter text the database logs. The strategy is written to the defaults file, so its log line
// shows that the lookup reads it from there.
TEST_F(QueryWorld, TheFilterComesFromItsBinaryFormAndTheStrategyFromTheDefaults)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav", "snare.wav"});
    backend->addClient(1001, 7);
    setDefaults(ZentromeDefaults::kMediaId, {});

    // One lookup: the filter bytes sent, which of the two files must come back, and whether the
    // database must have logged a filter text other than EMPTY.
    struct Case
    {
        const char* name;
        Structures::Int8List filter;
        bool kick;
        bool snare;
        bool sqlFilter;
    };
    // Bytes that do not form a filter must behave like no filter at all: both files come back and
    // the database logs EMPTY, so a broken filter neither hides media nor ends the query with an
    // error.
    const Case cases[] = {
        {"no filter", {}, true, true, false},
        {"a filter on the name", nameFilterBytes("kick"), true, false, true},
        {"bytes that are no filter", {0x7F, 0x01}, true, true, false},
    };
    int64 receiverId = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lines.takeTexts();
        // Each case takes a receiver id of its own, 21, 22 and 23, so that a poll cannot meet the
        // query of an earlier case.
        ScanArgs lookup = query(++receiverId, 7, ScanArgsFlags::kDeep);
        lookup.pathList = EncodedString(pathListText({folder}));
        lookup.filter = c.filter;
        backend->triggerLookupAndScan(1001, lookup);
        const Drained drained = drain(1001, receiverId);
        EXPECT_EQ(drained.last, 5);
        EXPECT_EQ(holds(drained.media, "kick.wav"), c.kick) << drained.media;
        EXPECT_EQ(holds(drained.media, "snare.wav"), c.snare) << drained.media;

        // Taken after the query has ended, when the lookup's lines are sure to be written, and
        // taken once, as two different prefixes are searched in it.
        const std::vector<std::string> logged = lines.takeTexts();
        const auto strategy =
            std::find_if(logged.begin(), logged.end(),
                         [](const std::string& line)
                         { return line.starts_with("PERFORMANCE: MediaDataBase::lookupChilds - "); });
        ASSERT_NE(strategy, logged.end());
        EXPECT_EQ(*strategy, "PERFORMANCE: MediaDataBase::lookupChilds - FilterStrategy::kMediaId ...\n");
        const auto filter =
            std::find_if(logged.begin(), logged.end(),
                         [](const std::string& line)
                         { return line.starts_with("MediaDataBase::lookupChilds - filterString = "); });
        ASSERT_NE(filter, logged.end());
        // The comparison yields whether there was a filter text. Without a filter the line equals
        // the EMPTY line, so the left side is false and matches sqlFilter = false; with the filter
        // on "kick" the line differs and gives true.
        EXPECT_EQ(*filter != "MediaDataBase::lookupChilds - filterString = EMPTY\n", c.sqlFilter) << *filter;
    }
}

// A root search names no paths itself; the backend adds the library paths from the client's
// record. Both clients carry the same path, so the name on the block list is the one difference
// between the two rounds.
TEST_F(QueryWorld, ARootSearchTakesTheClientsLibraryPathsUnlessItsNameIsBlocked)
{
    backend->initialize();
    const std::string library = home / "Library";
    std::filesystem::create_directories(library);
    backend->addClient(1001, 7);
    setDefaults(std::nullopt, {u"Blocked Host"});
    const int32 level = gLogLevel;
    // The level is a global shared by the tests, so the old value is kept and put back at the end.
    // The service's path lines are read at level 4.
    gLogLevel = 4;

    struct Case
    {
        const char16* client;
        bool withPaths;
    };
    int64 receiverId = 30;
    for (const Case& c : {Case{u"Blocked Host", false}, Case{u"Other Host", true}})
    {
        // Replaces the client information in the record of 1001 in each round, which lets one
        // client id play both hosts. It has to happen before the trigger, when the backend reads
        // the name and the paths.
        ClientContentSetup::ClientInfo info;
        info.name = String(c.client);
        auto paths = owned(new ClientContentSetup::PathList);
        paths->addItem(owned(FNPath::newFolderFromUtf8(library))->asInterface());
        info.setPaths(paths);
        ClientContentSetup::forClient(1001)->setClientInfo(info);
        lines.takeTexts();

        backend->triggerLookupAndScan(
            1001, query(++receiverId, 7, ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep));
        // The media service names the request's paths below its trigger line.
        const std::vector<std::string> logged = lines.takeTexts();
        const auto trigger =
            std::find_if(logged.begin(), logged.end(),
                         [](const std::string& line)
                         { return line.starts_with("FileSystemCache::triggerLookupAndScan:"); });
        ASSERT_NE(trigger, logged.end());
        // The path stands in the line directly after the trigger line, indented by a tab. The
        // trigger line may be the last one logged, so the end is tested before the next entry is
        // read.
        const bool named = trigger + 1 != logged.end() && trigger[1] == "\t" + library + "\n";
        EXPECT_EQ(named, c.withPaths) << (trigger + 1 != logged.end() ? trigger[1] : "");
        // The blocked client's query ends normally too: the block list keeps the paths out of the
        // request and does not refuse the search. Draining also leaves no running query behind for
        // the next round.
        EXPECT_EQ(drain(1001, receiverId).last, 5);
    }
    gLogLevel = level;
}

// Shows the answers of a query that cannot finish: 0 while it waits, 0 again for the call that
// cancels it, 3 for the next call, which also removes it, and 1 from then on.
TEST_F(QueryWorld, ACancelledQueryStaysUntilTheNextCallReportsIt)
{
    backend->initialize();
    // No addClient: the service drops the lookup, so the receiver never finishes.
    lines.takeTexts();
    const int32 level = gLogLevel;
    // Level 4 adds lines that the other level leaves out, such as the one with the filter and path
    // list and the "receiver exists" line of each poll. The cancelling calls below run at the old
    // level and so log three lines only.
    gLogLevel = 4;
    ScanArgs lookup = query(9, 3, 0x3);
    // The filter is logged as hexadecimal bytes, hence "01AB" below. The cast is needed because
    // 0xAB is 171, which does not fit a signed byte and may not be narrowed inside braces.
    lookup.filter = {0x01, static_cast<int8>(0xAB)};
    lookup.pathList = EncodedString("<paths/>");
    backend->triggerLookupAndScan(1001, lookup);
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)), (ResultArgs{9, 0, {}, {}}));
    gLogLevel = level;
    // The owner id carries the client's slot, 1.
    std::vector<std::string> logged;
    for (const std::string& line : lines.takeTexts())
        if (line.starts_with("VarnholdBackend::") || line.starts_with("MediaBackend::"))
            logged.push_back(line);
    // The trigger logs the owner id as the client sent it, 3, while the poll shows the one stored:
    // the slot is put in the top byte, so slot 1 gives 2^56 + 3 = 72057594037927939. Flags 0x3
    // print as both rootSearch and deep.
    EXPECT_EQ(logged,
              (std::vector<std::string>{
                  "VarnholdBackend::triggerLookupAndScan ... NEW QUERY (clientId={1001}, "
                  "mediaReceiverID={9}, ownerId={3}, flags={[rootSearch][deep]}, scanFileTypes={})\n",
                  "VarnholdBackend::triggerLookupAndScan ... filter={01AB}, pathList={<paths/>}\n",
                  "VarnholdBackend::handleActiveQuery ... receiver exists (clientId={1001}, "
                  "mediaReceiverID={9}, ownerId={72057594037927939}, flags={}, )\n",
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... still waiting for database.\n"}));

    // The cancelling call marks the receiver and still answers 0. The receiver stays in place so
    // that the next poll can tell the client with flags 3; a client that stops polling after its
    // cancel does not get that answer.
    EXPECT_EQ(backend->getResults(1001, query(9, 0, ScanArgsFlags::kCancel)), (ResultArgs{9, 0, {}, {}}));
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)), (ResultArgs{9, 3, {}, {}}));
    EXPECT_EQ(lines.takeTexts(),
              (std::vector<std::string>{
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->cancel ().\n",
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... receiver->isCanceled ().\n",
                  "MediaBackend::handleActiveQuery ... clientId={1001} ... removeReceiver.\n"}));
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)).flags, 1);
    // Another client's receiver ids are its own; an owner id 0 stays 0.
    backend->triggerLookupAndScan(1002, query(9, 0, 0x3));
    // Client 1002 has just opened a query under the same id 9, and 1001 still gets flags 1:
    // receivers are looked up by client and id together.
    EXPECT_EQ(backend->getResults(1001, query(9, 0, 0)).flags, 1);
    lines.takeTexts();
    gLogLevel = 4;
    EXPECT_EQ(backend->getResults(1002, query(9, 0, 0)).flags, 0);
    gLogLevel = level;
    // The owner id was 0 and is logged as 0, without slot bits in the top byte as for the owner 3
    // above, so 0 keeps its meaning of no owner.
    EXPECT_EQ(
        linesStarting("VarnholdBackend::handleActiveQuery"),
        std::vector<std::string>{"VarnholdBackend::handleActiveQuery ... receiver exists (clientId={1002}, "
                                 "mediaReceiverID={9}, ownerId={0}, flags={}, )\n"});
}

// Asks for the same folders through the three state calls, first fully scanned and then with one
// sub-folder excluded. The single call and the list carry the partial exclusion in the state
// itself, the statistics call in a separate bit.
TEST_F(QueryWorld, ScanStatesAnswerTheServiceStatesAndTheStatisticsBitsInOrder)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav"}, {"Drums", "Loops"});
    const std::string loops = folder + "/Loops";
    const int32 level = gLogLevel;
    gLogLevel = 3;
    lines.takeTexts();

    EXPECT_EQ(backend->getScanState(1001, EncodedString(folder)), (ResultArgs{0, 2, {}, {}}));
    // This prefix also matches the lines of getScanStateStat and getScanStateList, so the lines
    // have to be taken before either of those is called.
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
    // The list call answers XML in the results text and leaves the binary data empty. Its states
    // come in the order of the requested paths, so entry 0 is the folder and entry 1 is Loops.
    const auto states = owned(pathStates->fromXml(list.results.raw.c_str()));
    ASSERT_TRUE(states);
    ASSERT_EQ(states->size(), 2);
    EXPECT_EQ(states->at(0)->getState(), QmMedia::kCompletelyScanned);
    EXPECT_EQ(states->at(1)->getState(), QmMedia::kCompletelyScanned);
    EXPECT_EQ(linesStarting("MediaBackend::getScanStateList"),
              std::vector<std::string>{"MediaBackend::getScanStateList  (clientId=1001) for 2 items ...\n"});

    // With one of its two sub-folders excluded the folder stays completely scanned and
    // says so.
    backend->remove(1001, EncodedString(loops), RemoveFlags::kExclude);
    // The exclusion may take effect after the call has returned, so the state is polled until it
    // is 4, excluded. Each poll logs a state line at this log level, which is why the log is
    // emptied right after.
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
        30s, [&] { return backend->getScanState(1001, EncodedString(loops)).flags == 4; }));
    lines.takeTexts();
    // 0x102 is state 2 with the flag 0x100 for a partial exclusion; the log line prints the same
    // two parts by name.
    EXPECT_EQ(backend->getScanState(1001, EncodedString(folder)).flags, 0x102);
    EXPECT_EQ(linesStarting("MediaBackend::getScanState"),
              std::vector<std::string>{"MediaBackend::getScanState (clientId=1001) [" + folder +
                                       "] -> kCompletelyScanned kPartiallyExcludedFlag\n"});
    // 0xB0004 is state 4 with three answers above it: 0x10000 and 0x20000 for valid and has-paths,
    // and 0x80000 for excluded. The bit between them, 0x40000, is the partial exclusion, which is
    // why the scanned parent below gives 0x70002.
    EXPECT_EQ(backend->getScanStateStat(1001, EncodedString(pathListText({loops}))).flags, 0xB0004);
    // The combined state carries no flag: the partial exclusion is the third answer.
    EXPECT_EQ(backend->getScanStateStat(1001, EncodedString(pathListText({folder}))).flags, 0x70002);
    const auto excluded = owned(pathStates->fromXml(
        backend->getScanStateList(1001, EncodedString(pathListText({folder, loops}))).results.raw.c_str()));
    ASSERT_TRUE(excluded);
    ASSERT_EQ(excluded->size(), 2);
    EXPECT_EQ(excluded->at(0)->getState(), 0x102);
    EXPECT_EQ(excluded->at(1)->getState(), QmMedia::kExcluded);
    gLogLevel = level;
}

// Each case checks the state the folder ends in, what the client's record noted and the logged
// call. Folder removals leave nothing in the record; the removal of a known archive is noted
// there.
TEST_F(QueryWorld, RemoveFollowsItsBitsAndHandsArchivePathsToTheClientsRecord)
{
    backend->initialize();
    const std::string key = "0123456789ABCDEF0123456789ABCDEF";
    // Makes the key known, which is what separates the two archive cases below. The opener returns
    // nothing, since removing needs the registration and does not read the archive.
    ASSERT_TRUE(FArchiveManager::instance()->registerArchiveOpener([] { return nullptr; },
                                                                   String(u"qyxsound"), String(key.c_str())));
    const std::string archive = "qyxsound://" + key + "/Sounds";
    // A folder path is the first of two sub-folders of a scanned folder of its own.
    struct Case
    {
        const char* name;
        std::string uri;
        int64 flags;
        int64 stateAfter; // of the folder; -1 for an archive
        std::vector<std::string> recorded;
    };
    // The expected states are 0 for a folder removed for a rescan, 4 for an excluded one and 2 for
    // one left as scanned. With remove and exclude both set the folder ends at 0, so remove
    // decides. kRemoveFromDatabase by itself changes no plain folder's state.
    const Case cases[] = {
        {"remove for a rescan", "Drums", RemoveFlags::kRemove | RemoveFlags::kForRescan, 0, {}},
        {"exclude", "Loops", RemoveFlags::kExclude | RemoveFlags::kRemoveFromDatabase, 4, {}},
        {"remove wins over exclude",
         "Keys",
         RemoveFlags::kRemove | RemoveFlags::kForRescan | RemoveFlags::kExclude,
         0,
         {}},
        {"neither, a plain folder", "Bass", RemoveFlags::kRemoveFromDatabase, 2, {}},
        {"neither, a known archive", archive, RemoveFlags::kRemoveFromDatabase, -1, {"removed " + archive}},
        {"neither, an unknown archive",
         "qyxsound://FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/Sounds",
         RemoveFlags::kRemoveFromDatabase,
         -1,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string uri = c.uri;
        // For "Drums" this scans "Top Drums" with the sub-folders Drums and Other and then removes
        // "Top Drums/Drums". A parent of its own keeps one case from changing the folder states of
        // the next; an archive's uri is used as it stands.
        if (c.stateAfter >= 0)
            uri = scannedFolder({"kick.wav"}, {c.uri, "Other"}, "Top " + c.uri) + "/" + c.uri;
        lines.takeTexts();
        backend->remove(1001, EncodedString(uri), c.flags);
        if (c.stateAfter >= 0)
        {
            EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
                30s, [&] { return backend->getScanState(1001, EncodedString(uri)).flags == c.stateAfter; }))
                << backend->getScanState(1001, EncodedString(uri)).flags;
        }
        EXPECT_EQ(recorded(1001), c.recorded);
        // Without this the removal noted for the known archive would still be in the record when
        // the next case compares it with an empty list.
        ClientContentSetup::dropClient(1001);
        const std::vector<std::string> logged = linesStarting("VarnholdBackend::remove");
        ASSERT_EQ(logged.size(), 1u);
        // Compares the line up to the uri, as the rest depends on the flags of the case. The full
        // text with the bits is checked once below.
        EXPECT_TRUE(logged[0].starts_with("VarnholdBackend::remove (clientId=1001, uri=" + uri + ", "))
            << logged[0];
    }
    lines.takeTexts();
    backend->remove(1001, EncodedString("/Lib"),
                    RemoveFlags::kStopScanning | RemoveFlags::kRemoveFromDatabase);
    backend->remove(1001, EncodedString("/Lib"),
                    RemoveFlags::kRemove | RemoveFlags::kForRescan | RemoveFlags::kExclude);
    // The log prints each bit as it was sent: the second call shows exclude=true although remove
    // takes precedence over it.
    EXPECT_EQ(
        linesStarting("VarnholdBackend::remove"),
        (std::vector<std::string>{
            "VarnholdBackend::remove (clientId=1001, uri=/Lib, remove=false, forRescan=false, exclude=false, "
            "stopScanning=true, removeFromDatabase=true, )\n",
            "VarnholdBackend::remove (clientId=1001, uri=/Lib, remove=true, forRescan=true, exclude=true, "
            "stopScanning=false, removeFromDatabase=false, )\n"}));
}

// One call may carry several media, and each becomes an entry of its own under the client and
// media id of that call.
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
    // The temporary stream ends with this statement, and the bytes it wrote stay in the list,
    // ready to be sent as a client would send them.
    serializer->writeBinary(list.get(), owned(MediaIO::BinaryStorageStream::create(bytes)).get());
    lines.takeTexts();

    backend->updateMedium(1001, 42, bytes);
    backend->updateMedium(1001, 43, {});
    EXPECT_EQ(linesStarting("VarnholdBackend::updateMedium"),
              (std::vector<std::string>{"VarnholdBackend::updateMedium (clientId=1001, mediaId=42)\n",
                                        "VarnholdBackend::updateMedium (clientId=1001, mediaId=43)\n"}));
    // The two entries both stem from call 42 with its two media. Call 43 had no bytes: it was
    // logged but added nothing, as the ids checked in the loop confirm.
    const auto updated = backend->updatedMediaList();
    ASSERT_EQ(updated.size(), 2u);
    for (const auto& entry : updated)
    {
        EXPECT_EQ(entry.clientId, 1001u);
        EXPECT_EQ(entry.mediaId, 42);
        EXPECT_TRUE(entry.medium);
    }
}

// One integer value in column 0, as a client packs an edited attribute.
class OneIntegerRow final : public MediaIO::MediumSerializer::IMediumWriteAccessor
{
public:
    explicit OneIntegerRow(int64 value) : value(value) {}
    bool atEnd() override { return done; }
    // Advancing sets the end mark and returns true in one expression, so atEnd is false before the
    // first call and true after it. The packer thus sees a single column.
    bool next() override { return done = true; }
    int64 columnIndex() override { return 0; }
    const char8* attributeId() override { return ""; }
    int32 attributeType() override { return 1; }
    int64 flags() override { return 0; }
    // The comma expression first sets the byte count to 0 and then returns the empty text, so the
    // caller does not read an unset length.
    const char8* textValue(int32& byteCount) override { return byteCount = 0, ""; }
    int64 integerValue() override { return value; }
    bool boolValue() override { return value != 0; }
    double realValue() override { return double(value); }

private:
    int64 value;
    bool done = false;
};

// Clients send their edits packed; the columns resolve through the service's records.
TEST_F(QueryWorld, APackedEditOfAClientIsUnpackedWithTheServicesRecords)
{
    backend->initialize();
    OneIntegerRow row(4);
    auto set = owned(new QmMedia::PAttributes);
    // The packed form has three parts: the file's path, the names of the columns, and the row
    // data, which refers to a column by its index. Index 0 is therefore the first name,
    // MediaRating.
    set->set("RawFilePath", FVariant("/Lib/a.wav"), 0);
    set->set("RawColumns", FVariant("MediaRating"), 0);
    set->set("RawData", FVariant(static_cast<QmMedia::IStreamable*>(MediaIO::packRawRow(row)), true), 0);
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    // The medium made from the set takes over a reference, while the owner held in set gives its
    // own back at the end of the test. Without the extra one the same reference would be released
    // twice.
    set->addRef();
    list->addItem(owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createFromAttributes(set.get())).get());
    Structures::Int8List bytes;
    serializer->writeBinary(list.get(), owned(MediaIO::BinaryStorageStream::create(bytes)).get());

    backend->updateMedium(1001, 7, bytes);
    const auto updated = backend->updatedMediaList();
    ASSERT_EQ(updated.size(), 1u);
    // The value 4 under its real name shows that column 0 was resolved through the service's
    // records. FilePath present and RawData gone show that the packed attributes were replaced and
    // not just added to.
    QmMedia::IAttributes* attributes = updated[0].medium->getAttributes();
    FVariant rating;
    ASSERT_EQ(attributes->get("MediaRating", rating), kResultOk);
    EXPECT_EQ(rating.getInt(), 4);
    EXPECT_TRUE(attributes->contains("FilePath"));
    EXPECT_FALSE(attributes->contains("RawData"));
}

// The media service collects only after its factory set-up, which every client's set-up
// starts anew: meanwhile a collection is answered at once, asking the client to come back,
// and the thread that serves every client goes on to the calls behind it.
TEST_F(QueryWorld, CollectValuesDuringTheFactorySetUpAnswersAtOnceThatTheSetUpIsUnderWay)
{
    ASSERT_TRUE(backendVarnhold());
    // This test leaves out backend->initialize(), which the others call first, as the factory
    // set-up has to be still undone when the request arrives.
    ASSERT_FALSE(backendVarnhold()->isFactorySetupDone()) << "the set-up must stay undone for this test";
    servePeer();
    const auto collecting = bindClient();
    const auto waiting = bindClient();
    lines.takeTexts();

    CollectArgs request;
    request.attrId = EncodedString("FileType");
    request.flags = CollectArgsFlags::kOwnContent;
    // Both requests are sent before either is waited for. If the collection held up the serving
    // thread, the second answer would not arrive within the wait time and the assertion on it
    // would fail.
    const auto collected = collecting->remoteService()->collectValues(request);
    const auto behind = waiting->remoteService()->getResults(query(1, 0, 0));
    ASSERT_TRUE(collected->wait(Testing::kWait) && collected->isKept());
    ASSERT_TRUE(behind->wait(Testing::kWait) && behind->isKept());
    EXPECT_EQ(collected->get(), (ResultArgs{0, CollectResultFlags::kSetUpUnderWay, {}, {}}));
    // The first 1 is the receiver id echoed, the second the flags for an id without a query. Any
    // quick answer would do here; it proves that the call behind the collection was served.
    EXPECT_EQ(behind->get(), (ResultArgs{1, 1, {}, {}}));
    EXPECT_EQ(linesStarting("MediaBackend::collectValues"),
              std::vector<std::string>{"MediaBackend::collectValues - BUSY WAIT ... (clientId=1001)\n"});
}

TEST_F(QueryWorld, CollectValuesAfterTheFactorySetUpAnswersTheValues)
{
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav"});
    // The folder's scan can be complete before the factory set-up is, and a collection during the
    // set-up would be sent back, so the test waits for both.
    ASSERT_TRUE(
        Quelmarsh::Testing::becomesTrueWithin(30s, [&] { return backendVarnhold()->isFactorySetupDone(); }));
    // The serializer needs the attribute records to read the values. It is the same object that
    // the backend got through the context.
    variants->setAttributeRecords(backend->attributeRecords());
    lines.takeTexts();
    CollectArgs request;
    request.attrId = EncodedString("FileType");
    request.pathList = EncodedString(pathListText({folder}));
    const ResultArgs answer = backend->collectValues(1001, request);
    EXPECT_EQ(answer.flags, 1);
    EXPECT_EQ(linesStarting("MediaBackend::collectValues"),
              std::vector<std::string>{"MediaBackend::collectValues - ... (clientId=1001)\n"});
    // A copy, because the answer is constant and the stream needs a list it may write to.
    Structures::Int8List bytes = answer.data;
    const auto values = owned(variants->readBinary(owned(MediaIO::BinaryStorageStream::create(bytes)).get()));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1);
    const FVariant* value = values->at(0);
    ASSERT_NE(value, nullptr);
    // The file type by the name the media library gives it.
    EXPECT_EQ(std::string(value->getString8() ? value->getString8() : ""), "Wave File");
}

// Every connecting host opens a set-up again: a client asked to come back keeps its place,
// so once the set-up it met has ended a newer host's set-up does not send it back again,
// while a client asking first during that newer set-up waits for its end.
TEST_F(QueryWorld, ACollectionAskedToComeBackIsServedOnceTheSetUpItMetHasEnded)
{
    // Runs two set-ups in a row. Client 1001 is sent back in the first and served in the second,
    // as the one it met has ended; 1002 first asks in the second and is sent back.
    backend->initialize();
    const std::string folder = scannedFolder({"kick.wav"});
    ASSERT_TRUE(
        Quelmarsh::Testing::becomesTrueWithin(30s, [&] { return backendVarnhold()->isFactorySetupDone(); }));
    variants->setAttributeRecords(backend->attributeRecords());
    QmMedia::VarnholdState& machine = QmMedia::VarnholdState::instance();
    // Stands for a newly connected host: it starts the clients' content initialisation, which
    // undoes the finished factory set-up. The ASSERT leaves just the lambda, not the test.
    const auto openSetUp = [&]
    {
        backendVarnholdServer()->clientContentInitStart();
        ASSERT_FALSE(machine.isFactorySetupDone());
    };
    CollectArgs request;
    request.attrId = EncodedString("FileType");
    request.pathList = EncodedString(pathListText({folder}));

    openSetUp();
    EXPECT_EQ(backend->collectValues(1001, request).flags, CollectResultFlags::kSetUpUnderWay);
    // Ending the content initialisation does not by itself finish the set-up here; the state
    // machine is then stepped on with tryNext, and the assertion below confirms that it arrived.
    machine.onClientContentInitEnd();
    machine.tryNext();
    ASSERT_TRUE(machine.isFactorySetupDone());
    openSetUp();

    const ResultArgs served = backend->collectValues(1001, request);
    EXPECT_EQ(served.flags, CollectResultFlags::kCollected);
    EXPECT_FALSE(served.data.empty());
    EXPECT_EQ(backend->collectValues(1002, request).flags, CollectResultFlags::kSetUpUnderWay);
    // Being served used up the place that 1001 had kept. This request counts as a first one made
    // during the second set-up, so it has to wait for the end of that one.
    EXPECT_EQ(backend->collectValues(1001, request).flags, CollectResultFlags::kSetUpUnderWay)
        << "served, it asks anew from the set-up now under way";
}

// Watches are counted per client and folder, and an unwatch is matched against that count. The
// effect is read from the observer's native watch count for the folder.
TEST_F(QueryWorld, AnUnwatchGivesBackOnlyTheWatchesItsClientTook)
{
    backend->initialize();
    const std::string folder = home / "Watched";
    std::filesystem::create_directories(folder + "/Other");
    // The native count is offered by the concrete observer class, not by the interface the service
    // returns, hence the cast; it requires that the service runs with this very class.
    auto* monitor =
        static_cast<QmMedia::MediaService::FileSystemObserver2022*>(backendVarnhold()->getFileSysObserver());
    ASSERT_NE(monitor, nullptr);
    const std::string text = owned(pathFromUri(folder, kPathFolder))->toUtf8String();
    const auto watches = [&] { return monitor->nativeWatchCount(text); };
    // Later counts are compared with this starting value and not with 0, so native watches that
    // already exist on the folder do not disturb the test.
    const int32 before = watches();

    // An unwatch by a client without a listener must not create one as a side effect.
    backend->fsMonUnWatchPath(1001, EncodedString(folder));
    EXPECT_EQ(backend->fileSysListener(1001), nullptr);

    backend->fsMonWatchPath(1001, EncodedString(folder), 1);
    BackendFileSysListenerAdapter* first = backend->fileSysListener(1001);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getClientId(), 1001u);
    const int32 oneWatch = watches();
    EXPECT_GT(oneWatch, before);
    backend->fsMonWatchPath(1001, EncodedString(folder), 1);
    // The second watch reuses the client's listener. One adapter per client is enough, since it
    // carries the client id.
    EXPECT_EQ(backend->fileSysListener(1001), first);
    backend->fsMonWatchPath(1002, EncodedString(folder), 1);
    const int32 threeWatches = watches();

    // A client or a folder that never watched gives nothing back.
    backend->fsMonUnWatchPath(1003, EncodedString(folder));
    backend->fsMonUnWatchPath(1001, EncodedString(folder + "/Other"));
    EXPECT_EQ(watches(), threeWatches);
    EXPECT_EQ(backend->fileSysListener(1003), nullptr);

    // Once more than it watched: the other client's watch stays.
    for (int i = 0; i < 3; ++i)
        backend->fsMonUnWatchPath(1001, EncodedString(folder));
    EXPECT_EQ(backend->fileSysListener(1001), first);
    // Client 1001 watched twice and unwatched three times, so two watches are given back and the
    // third call does nothing. What remains is the one watch of 1002, the same count as after the
    // very first watch.
    EXPECT_EQ(watches(), oneWatch);
    backend->fsMonUnWatchPath(1002, EncodedString(folder));
    EXPECT_EQ(watches(), before);
}

TEST_F(QueryWorld, AnUnknownExternalDatabaseAnswersNoAndLogsFalse)
{
    backend->initialize();
    const std::string folder = home / "Elsewhere";
    lines.takeTexts();
    // A default answer with flags 0 stands for no; the partition test below shows 128 as the yes.
    // The folder was not even created on disk, and that too is answered with no and not with an
    // error.
    EXPECT_EQ(backend->externalDatabaseMounted(1001, EncodedString(folder)), ResultArgs{});
    EXPECT_EQ(backend->externalDatabaseExist(1001, EncodedString(folder)), ResultArgs{});
    const std::vector<std::string> logged = linesStarting("MediaBackend::externalDatabase");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("MediaBackend::externalDatabaseMounted - ... (clientId=1001) [path="));
    EXPECT_TRUE(logged[0].ends_with("] [res=False]\n")) << logged[0];
    EXPECT_TRUE(logged[1].ends_with("] [res=False]\n")) << logged[1];
}

TEST_F(QueryWorld, PartitionsOfAVolumeAnswerTheirCodeAndFollowTheValueBits)
{
    // The volumes lie outside the temporary folder of the service, which it never shows.
    const auto mounts = []
    {
        // Replaces the fixture's TMPDIR just while the mounts choose their place. The destructor
        // puts it back when the lambda returns, so the service itself still runs with the
        // temporary folder in the home.
        FS::Testing::ScopedEnvironment systemTemporary{"TMPDIR", "/tmp"};
        return std::make_unique<QmMedia::MediaService::Testing::FedMounts>();
    }();
    const std::string kept = mounts->newFolder("Kept");
    const std::string dropped = mounts->newFolder("Dropped");
    mounts->mount({kept, dropped});
    // The roots of the volumes are cached, so the cache has to be dropped after mounting and
    // before the service starts and scans, or it could still answer without the two new volumes.
    QmMedia::MediaService::VolumeRoots::instance().invalidate();
    backend->initialize();
    for (const std::string& root : {kept, dropped})
        scan(root);
    lines.takeTexts();

    EXPECT_EQ(backend->createDatabasePartition(1001, EncodedString(kept), 0), ResultArgs{});
    // Both questions answer 128 for yes. They part later: removing a partition with its files kept
    // leaves it existing but no longer mounted.
    EXPECT_EQ(backend->externalDatabaseMounted(1001, EncodedString(kept)), (ResultArgs{0, 128, {}, {}}));
    EXPECT_EQ(backend->externalDatabaseExist(1001, EncodedString(kept)), (ResultArgs{0, 128, {}, {}}));
    // Creating logs two lines, one before the work and one with the result code, while each
    // question logs a single line with its result.
    EXPECT_EQ(
        linesStarting("MediaBackend::"),
        (std::vector<std::string>{
            "MediaBackend::createDatabasePartition - ... (clientId=1001) [path=" + kept + "] ...\n",
            "MediaBackend::createDatabasePartition - ... (clientId=1001) [path=" + kept +
                "] [res=kNoError]\n",
            "MediaBackend::externalDatabaseMounted - ... (clientId=1001) [path=" + kept + "] [res=True]\n",
            "MediaBackend::externalDatabaseExist - ... (clientId=1001) [path=" + kept + "] [res=True]\n"}));
    EXPECT_EQ(backend->createDatabasePartition(1001, EncodedString(dropped), 0), ResultArgs{});
    EXPECT_EQ(backend->getScanState(1001, EncodedString(kept)).flags, 2);
    EXPECT_EQ(backend->getScanState(1001, EncodedString(dropped)).flags, 2);

    // 0x2 transfers the media, so the volume stays scanned; 0x4 deletes the files.
    lines.takeTexts();
    // The two volumes take different bits so that the effects can be compared: "Kept" stays
    // scanned with state 2 and its database still exists, "Dropped" loses its database and ends in
    // state 4.
    EXPECT_EQ(backend->removeDatabasePartition(1001, EncodedString(kept), 0x2), ResultArgs{});
    EXPECT_EQ(backend->removeDatabasePartition(1001, EncodedString(dropped), 0x4), ResultArgs{});
    EXPECT_EQ(backend->externalDatabaseMounted(1001, EncodedString(kept)).flags, 0);
    EXPECT_EQ(backend->externalDatabaseExist(1001, EncodedString(kept)).flags, 128);
    EXPECT_EQ(backend->getScanState(1001, EncodedString(kept)).flags, 2);
    EXPECT_EQ(backend->externalDatabaseExist(1001, EncodedString(dropped)).flags, 0);
    EXPECT_EQ(backend->getScanState(1001, EncodedString(dropped)).flags, 4);
    const std::vector<std::string> removals = linesStarting("MediaBackend::removeDatabasePartition");
    // Two calls with two lines each, as for creating. Entry 1 is therefore the result line of the
    // first call, the one for "Kept".
    ASSERT_EQ(removals.size(), 4u);
    EXPECT_EQ(removals[1], "MediaBackend::removeDatabasePartition - ... (clientId=1001) [path=" + kept +
                               "] [res=kNoError]\n");
}

TEST_F(QueryWorld, RawAttributeRecordsComeFromTheServiceOrAreEmpty)
{
    backend->initialize();
    const RawAttributeRecord fileType = backend->getRawAttributeRecord(1001, "FileType");
    EXPECT_EQ(fileType.id.raw, "FileType");
    EXPECT_NE(fileType.type, -1);
    EXPECT_EQ(fileType.marks, 0);
    // An unknown attribute is no error: the answer is a default record, which a caller can
    // recognise by comparing it with an empty one.
    EXPECT_EQ(backend->getRawAttributeRecord(1001, "NoSuchAttribute"), RawAttributeRecord{});
}

} // namespace
} // namespace Quelmarsh::Zentrome::QueryOperationTests
