/*
 * Drives the server's media backend and checks its return values, log lines, events and per-client
 * records against exact expectations. The tests run on the BackendWorld fixture and reach the
 * backend in two ways: by direct calls that pass a client id, or through a bound client's remote
 * service, whose calls answer with futures. Defaults, message queue, user attribute table and
 * client records are process-wide, so a test seeds them before the step that reads them. Tests
 * that need the running service call initialize() first, and servePeer() comes before
 * bindClient(). Expected vectors are compared whole, so an extra, missing or reordered entry fails
 * the test.
 */
#include "server/mediabackend.h"

#include "base/stringobject.h"
#include "cm/cmarray.h"
#include "media/content/manager/contentmanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/manager/contentfilter.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdprivate.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/varnholdinstance.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/factoryincludes.h"
#include "server/messagequeue.h"
#include "server/tests/backendworld.h"
#include "server/userattributetable.h"
#include "server/zentromedefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::Zentrome
{
namespace
{

using Testing::BackendWorld;
using Testing::kWait;

// The lines of the texts that start with one of the prefixes, in order.
std::vector<std::string> starting(const std::vector<std::string>& texts,
                                  std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> kept;
    // The outer loop runs over the texts, so the result keeps log order whatever the order of the
    // prefixes, and a text that matches two prefixes is still kept once. No match gives an empty
    // vector.
    for (const std::string& text : texts)
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const char* prefix) { return text.starts_with(prefix); }))
            kept.push_back(text);
    return kept;
}

// Waits up to kWait for the answer and returns it. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void, so get() is reached even after a failed wait.
template <class Future>
auto valueOf(const Future& future)
{
    EXPECT_TRUE(future->wait(kWait) && future->isKept());
    return future->get();
}

// For calls where completion matters and the value does not. A failed ASSERT leaves this helper
// but not the calling test, which carries on with its next statement.
template <class Future>
void waitFor(const Future& future)
{
    ASSERT_TRUE(future->wait(kWait) && future->isKept());
}

// Loads a separate ZentromeDefaults object instead of asking instance(), so the answer comes from
// what was saved and not from values the shared object holds in memory. The String is converted to
// UTF-8 in place before text8() is read, and the text is copied into the returned std::string
// before the local String is destroyed.
std::string versionOfTheDefaultsFile()
{
    auto* defaults = new ZentromeDefaults;
    defaults->load();
    String version = defaults->version();
    defaults->release();
    version.toMultiByte(kCP_Utf8);
    return version.text8();
}

TEST_F(BackendWorld, SetUpHandsTheProxyToTheModuleAndTheStandardAttributesToTheService)
{
    // The fixture has already recorded these events by the time the test body runs; other events
    // may surround "setup", so the test searches for it.
    EXPECT_NE(std::find(setUpEvents.begin(), setUpEvents.end(), "setup"), setUpEvents.end());
    ASSERT_NE(backendVarnhold(), nullptr);
    for (const char8* id : {"FilePath", "MusicalTempo", "FileScanState"})
        EXPECT_NE(backend->provideAttributeRecord(id), nullptr) << id;
    // The negative case shows that the lookup does not make up a record for an id it does not
    // know.
    EXPECT_EQ(backend->provideAttributeRecord("NoSuchAttribute"), nullptr);

    // Archives the content manager registers reach the module's archive target.
    ASSERT_NE(QmMedia::gArchiveRegistryPropagate, nullptr);
    // True means the archive was taken. The observer must then hold exactly one event, which
    // carries the second argument, the id, and not the path.
    EXPECT_TRUE(QmMedia::gArchiveRegistryPropagate->registerArchive(
        u"/Packs/Drums.qyx", "0123456789ABCDEF0123456789ABCDEF", "qyx", false));
    EXPECT_EQ(observer.take(), std::vector<std::string>{"propagate 0123456789ABCDEF0123456789ABCDEF"});
}

// The server reads every file below a content folder as content, updates folders too.
TEST_F(BackendWorld, TheSetUpLetsTheContentManagerAcceptEveryContentFile)
{
    // HOME has to be set by now, because a std::string cannot be built from the null pointer that
    // getenv returns for an unset variable.
    const std::string updates = std::string(std::getenv("HOME")) + "/Qyx Sound Updates";
    std::filesystem::create_directories(updates);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the folder is read. One byte is not valid audio, so the file cannot be accepted for
    // its sound data.
    std::ofstream(updates + "/loop.wav") << "x";
    auto folder = owned(FNPath::newFolderFromUtf8(updates));
    CmArray files;
    // The array takes over the collected entries and lets go of them when it is destroyed.
    files.setOwnership(CmContainer::kOwned);
    QmMedia::ContentManager::collectContentFiles(folder.get(), files);
    EXPECT_EQ(files.getCount(), 1);
}

TEST_F(BackendWorld, AFirstRunSchedulesArchivesThenFilesAndTheShutdownStoresTheVersion)
{
    backend->initialize();
    // With no stored version both schedules must appear, the QyxSound one before the FileSystem
    // one, and both before the closing "done" line.
    EXPECT_EQ(starting(lines.takeTexts(), {"MediaBackend::", "VarnholdPrivate::do_scheduleContentUpdate"}),
              (std::vector<std::string>{"MediaBackend::initialize: ContentManager::instance ()\n",
                                        "MediaBackend::initialize: check for missing libraries ()\n",
                                        "VarnholdPrivate::do_scheduleContentUpdate - (flags: QyxSound)\n",
                                        "VarnholdPrivate::do_scheduleContentUpdate - (flags: FileSystem)\n",
                                        "MediaBackend::initialize: done.\n"}));
    // The version must not be stored at start-up. A run that ends before terminateBackend() thus
    // leaves the file as a first run finds it.
    EXPECT_EQ(versionOfTheDefaultsFile(), "");

    backend->terminateBackend();
    backend->release();
    // The test has released the backend itself, so the pointer is cleared to keep later code from
    // using the released object.
    backend = nullptr;
    EXPECT_EQ(versionOfTheDefaultsFile(), "1.3.100.79");
    EXPECT_EQ(backendVarnhold(), nullptr) << "the service is gone";
}

TEST_F(BackendWorld, ARunAfterACleanShutdownSchedulesNothing)
{
    // Stores the same version that a shutdown writes, which makes the coming start look like one
    // after a clean shutdown.
    auto* stored = new ZentromeDefaults;
    stored->setVersion(String("1.3.100.79"));
    ASSERT_TRUE(stored->save());
    stored->release();
    // The file was written through a separate object, so the shared instance has to load it again;
    // otherwise it would keep the values it already held when initialize() runs.
    ZentromeDefaults::instance().load();

    backend->initialize();
    // These are the lines of a first run without the two schedule lines.
    EXPECT_EQ(starting(lines.takeTexts(), {"MediaBackend::", "VarnholdPrivate::do_scheduleContentUpdate"}),
              (std::vector<std::string>{"MediaBackend::initialize: ContentManager::instance ()\n",
                                        "MediaBackend::initialize: check for missing libraries ()\n",
                                        "MediaBackend::initialize: done.\n"}));
}

TEST_F(BackendWorld, ABoundClientGetsAHolderAndARecordTheDefaultClientNeither)
{
    servePeer();
    // Id 0 is the default client. Serving the peer alone must leave it without holder, record or
    // connected call.
    EXPECT_FALSE(backend->hasClientState(0));
    EXPECT_FALSE(ClientContentSetup::hasClient(0));
    EXPECT_EQ(connectedCalls, 0);

    const auto client = bindClient();
    // The first bound client gets id 1001, on which the other tests with a bound client rely as
    // well.
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_TRUE(ClientContentSetup::hasClient(1001));
    EXPECT_STREQ(backend->clientState(1001)->name(), "StateInitialized");

    // clientState() creates a holder on demand: the unknown id 77 gets one in StateNull, and the
    // second call returns the same object. Asking for a state does not make a ClientContentSetup
    // record, which comes with binding.
    const std::shared_ptr<VarnholdState> fresh = backend->clientState(77);
    EXPECT_STREQ(fresh->name(), "StateNull");
    EXPECT_EQ(backend->clientState(77), fresh);
    EXPECT_FALSE(ClientContentSetup::hasClient(77));
}

TEST_F(BackendWorld, CallsForAClientThatNeverConnectedStillRun)
{
    // 4242 was never bound. The call creates its holder and records the group there, but does not
    // count as a connection.
    backend->defineGroup(4242, "g", "Group");
    EXPECT_TRUE(backend->hasClientState(4242));
    EXPECT_EQ(recorded(4242), std::vector<std::string>{"group g Group"});
    EXPECT_EQ(connectedCalls, 0);
}

TEST_F(BackendWorld, RecordingCallsLogRecordAndReportTheirEvents)
{
    servePeer();
    const auto client = bindClient();
    RVarn& remote = *client->remoteService();
    const auto events = recordEvents(1001);
    // Discards what binding has logged, since the filter further down would also pick up earlier
    // lines that start with "VarnholdBackend::".
    lines.takeTexts();

    RawAttributeRecord mood;
    mood.id.raw = "Mood";
    mood.displayName.raw = "Mood Name";
    mood.precision = 2;
    mood.marks = 3; // the type stays -1
    ContentArchive archive;
    archive.versionMajor = 1;
    archive.versionMinor = 2;
    archive.metaDataUpdateFlags = 5;
    archive.guid.raw = "0123456789ABCDEF0123456789ABCDEF";
    archive.libraryPath.raw = "/Packs/a.qyx";
    archive.libraryName.raw = "A";
    archive.protocol.raw = "qyxsound";

    remote.defineGroup("g", EncodedString("Group"));
    remote.groupTag("g", "Mood");
    const auto registered = remote.registerAttribute(mood);
    remote.registerArchive(EncodedString("/Packs/a.qyx"));
    remote.performServiceTasks();
    remote.importMetaData(archive);
    remote.neverHide(EncodedString("/x%s%n")); // texts are arguments, never formats
    remote.include(EncodedString("/Lib/F"), IncludeFlags::kFactoryScan | IncludeFlags::kUrgent);
    remote.includeList({IncludeArgs{EncodedString("/Lib/G"), IncludeFlags::kFactoryScan}});
    remote.neverHideList({EncodedString("/y")});
    // Most of the futures above are dropped. This is the last call sent, so waiting for its answer
    // before reading the log, events and records covers the earlier ones as long as calls are
    // handled in the order they were sent.
    const auto finished = remote.finishCommit(true);
    EXPECT_TRUE(valueOf(registered)) << "a record of type -1 is taken too";
    EXPECT_TRUE(valueOf(finished));

    // One line is expected for each of the eleven calls, in sending order. The two list calls log
    // under their own names but with the same fields as the single calls.
    EXPECT_EQ(starting(lines.takeTexts(), {"VarnholdBackend::"}),
              (std::vector<std::string>{
                  "VarnholdBackend::defineGroup (clientId=1001, groupId=g, groupName=Group)\n",
                  "VarnholdBackend::groupTag (clientId=1001, groupId=g, attrId=Mood)\n",
                  "VarnholdBackend::registerAttribute (clientId=1001, attrId=Mood, attrName=Mood Name)\n",
                  "VarnholdBackend::registerArchive (clientId=1001, uri=/Packs/a.qyx)\n",
                  "VarnholdBackend::performServiceTasks (clientId=1001)\n",
                  "VarnholdBackend::importMetaData (clientId=1001, versionMajor=1, versionMinor=2, "
                  "metaDataUpdateFlags=5, guid=0123456789ABCDEF0123456789ABCDEF, libraryPath=/Packs/a.qyx, "
                  "libraryName=A, libraryFamilyName=, libraryManfacturer=, libraryBasePath=, "
                  "protocol=qyxsound, )\n",
                  "VarnholdBackend::neverHide (clientId=1001, uri=/x%s%n)\n",
                  "VarnholdBackend::include (clientId=1001, uri=/Lib/F, urgent=true, forceRescan=false, "
                  "syncronous=false, factoryScan=true, quickRescan=false, )\n",
                  "VarnholdBackend::includeList (clientId=1001, uri=/Lib/G, urgent=false, forceRescan=false, "
                  "syncronous=false, factoryScan=true, quickRescan=false, )\n",
                  "VarnholdBackend::neverHideList (clientId=1001, uri=/y)\n",
                  "VarnholdBackend::finishCommit (clientId=1001, forceShutdown=true)\n",
              }));
    // registerArchive, neverHide, neverHideList and finishCommit send no event.
    EXPECT_EQ(events->events(),
              (std::vector<std::string>{"defineGroup", "groupTag", "registerAttribute", "performServiceTasks",
                                        "importMetaData", "factoryInclude", "factoryInclude"}));
    // A scan entry ends with its flag word: /Lib/G was sent with kFactoryScan alone and shows 8,
    // /Lib/F had kUrgent added and shows 10. The attribute entry ends with type, precision and
    // marks, here -1 2 3. Records and events do not go hand in hand: registerArchive is recorded
    // without an event, while performServiceTasks sends an event and leaves no record.
    EXPECT_EQ(recorded(1001),
              (std::vector<std::string>{"group g Group", "tag g Mood", "attribute Mood Mood Name -1 2 3",
                                        "archive /Packs/a.qyx", "content 0123456789ABCDEF0123456789ABCDEF",
                                        "scan /Lib/F 10", "scan /Lib/G 8"}));
}

TEST_F(BackendWorld, AFactoryScanBelowOneHandedOnIsNotRecordedAndRecordingHandsNothingOn)
{
    servePeer();
    const auto client = bindClient();
    RVarn& remote = *client->remoteService();
    const auto events = recordEvents(1001);
    // This check also changes state. The first question about a URI answers false and enters it,
    // so a second one would answer true, as the two /Lib/C lines at the end show. Without this
    // line /Lib/A would not count as included and the scan of /Lib/A/B would be recorded.
    ASSERT_FALSE(factoryUriAlreadyIncluded("/Lib/A")); // the replay hands /Lib/A on

    remote.include(EncodedString("/Lib/A/B"), IncludeFlags::kFactoryScan);
    // /Lib/AB shares its leading characters with /Lib/A but does not lie below it, so it must be
    // recorded. A plain text prefix comparison would wrongly drop it.
    remote.include(EncodedString("/Lib/AB"), IncludeFlags::kFactoryScan);
    waitFor(remote.include(EncodedString("/Lib/C"), IncludeFlags::kFactoryScan));

    EXPECT_EQ(recorded(1001), (std::vector<std::string>{"scan /Lib/AB 8", "scan /Lib/C 8"}));
    EXPECT_EQ(events->events(), (std::vector<std::string>{"factoryInclude", "factoryInclude"}));
    // The order of these two checks matters, because the first one enters /Lib/C. Its false answer
    // proves that recording the scan had not entered it already.
    EXPECT_FALSE(factoryUriAlreadyIncluded("/Lib/C")) << "recorded, not yet handed on";
    EXPECT_TRUE(factoryUriAlreadyIncluded("/Lib/C"));
}

TEST_F(BackendWorld, AnIncludeWithoutTheFactoryBitGoesToTheServiceAsAFolder)
{
    backend->initialize();
    servePeer();
    const auto client = bindClient();
    const auto events = recordEvents(1001);
    const std::string folder = home / "Music";
    std::filesystem::create_directories(folder);
    const IPtr<FNPath> path = owned(FNPath::newFolderFromUtf8(folder));
    // The state before the include is the baseline. The test asks for a change and does not depend
    // on which state the service reports.
    const QmMedia::ScanState before = backendVarnhold()->getScanState(path->asInterface(), nullptr);

    // The include is synchronous, so the new scan state can be read as soon as the call is
    // answered.
    waitFor(client->remoteService()->include(EncodedString(folder), IncludeFlags::kSyncronous));
    EXPECT_NE(backendVarnhold()->getScanState(path->asInterface(), nullptr), before);
    // Without kFactoryScan nothing is recorded for a later replay, and the event is "include"
    // instead of "factoryInclude".
    EXPECT_EQ(recorded(1001), std::vector<std::string>{});
    EXPECT_EQ(events->events(), std::vector<std::string>{"include"});
}

TEST_F(BackendWorld, ServiceClientIdsCarryTheClientsSlotNotItsLowByte)
{
    backend->initialize();
    QmMedia::MediaService::FileSystemCache* cache =
        QmMedia::VarnholdInstance::getPrivate()->getFileSystemCache();
    ASSERT_NE(cache, nullptr);
    // A service client id is 64 bits wide, with the slot in the top byte and the client's own id
    // in the low bits. Own id 5 in slot 1 becomes (1 << 56) | 5.
    constexpr uint64 kSlot1 = uint64(1) << 56;
    constexpr uint64 kSlot2 = uint64(2) << 56;

    // 1001 and 1257 have the same low byte.
    backend->connectClient(1001);
    // Slots follow the order of connecting: 1001 takes slot 1 and 1257 takes slot 2.
    backend->connectClient(1257);
    backend->addClient(1001, 5);
    backend->addClient(1257, 5);
    EXPECT_TRUE(cache->getClientEntry(kSlot1 | 5));
    EXPECT_TRUE(cache->getClientEntry(kSlot2 | 5));
    // 1001 is 0x3E9 and 1257 is 0x4E9. An id built from the low byte would be (0xE9 << 56) | 5 for
    // both clients, and their entries would collide.
    EXPECT_FALSE(cache->getClientEntry((uint64(0xE9) << 56) | 5));

    // Both clients use own id 5, so this also checks that removing the entry of one client leaves
    // the other's in place.
    backend->removeClient(1257, 5);
    EXPECT_FALSE(cache->getClientEntry(kSlot2 | 5));
    EXPECT_TRUE(cache->getClientEntry(kSlot1 | 5));

    // A terminated client's slot goes to the next client.
    backend->removeClient(1001, 5);
    backend->terminate(1001, false);
    // Slot 1 is free again while 1257 still holds slot 2, so 1300 gets slot 1 and its own id 7
    // becomes (1 << 56) | 7.
    backend->connectClient(1300);
    backend->addClient(1300, 7);
    EXPECT_TRUE(cache->getClientEntry(kSlot1 | 7));
    EXPECT_EQ(starting(lines.takeTexts(), {"VarnholdBackend::addClient", "VarnholdBackend::removeClient"}),
              (std::vector<std::string>{"VarnholdBackend::addClient (clientId=1001, varnholdClientId=5)\n",
                                        "VarnholdBackend::addClient (clientId=1257, varnholdClientId=5)\n",
                                        "VarnholdBackend::removeClient (clientId=1257, varnholdClientId=5)\n",
                                        "VarnholdBackend::removeClient (clientId=1001, varnholdClientId=5)\n",
                                        "VarnholdBackend::addClient (clientId=1300, varnholdClientId=7)\n"}));
}

TEST_F(BackendWorld, TerminateWithoutARecordOnlyForgetsTheFetchTime)
{
    MessageQueue& queue = MessageQueue::instance();
    // Even an empty fetch makes the queue remember the client. Without it 1001 would not hold the
    // broadcast back, and terminate() would have no fetch time to forget.
    EXPECT_EQ(backend->getMessage(1001).flags, 0); // 1001 has fetched
    ResultArgs broadcast;
    broadcast.flags = 0x23;
    queue.post(broadcast, MessageQueue::kEveryClient, 0);
    EXPECT_EQ(backend->getMessage(1002).flags, 0x23); // held for 1001, which has not seen it
    lines.takeTexts();

    backend->terminate(1001, false);
    EXPECT_EQ(starting(lines.takeTexts(), {"MediaBackend::"}),
              (std::vector<std::string>{"MediaBackend::terminate (clientId=1001, startupInterrupted=false)\n",
                                        "MediaBackend::terminate (clientId=1001) not in setupMap\n"}));
    EXPECT_FALSE(backend->hasClientState(1001));
    EXPECT_FALSE(ClientContentSetup::hasClient(1001));
    // No record was dropped, so the last disconnect must not be reported, even though no record
    // exists afterwards.
    EXPECT_TRUE(lastClientCalls.empty());

    // With 1001 forgotten nobody holds the broadcast back: it goes at 1002's next fetch,
    // and a newcomer never sees it.
    EXPECT_EQ(backend->getMessage(1002).flags, 0);
    EXPECT_EQ(backend->getMessage(1003).flags, 0);
}

TEST_F(BackendWorld, TheLastRecordedClientsTerminateReportsTheLastDisconnect)
{
    servePeer();
    const auto first = bindClient();
    const auto second = bindClient();

    // The second client's record is still there, so dropping the first one reports nothing.
    EXPECT_TRUE(valueOf(first->remoteService()->terminate(true)));
    EXPECT_TRUE(lastClientCalls.empty());
    EXPECT_FALSE(ClientContentSetup::hasClient(1001));
    EXPECT_TRUE(valueOf(second->remoteService()->terminate(false)));
    // The reported value agrees with the argument of the call that dropped the last record, false,
    // and not with the true passed by the first client.
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false});
    // Terminating again is still answered with true but must not add a second report.
    EXPECT_TRUE(valueOf(second->remoteService()->terminate(false)));
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false}) << "no record left to drop";
}

TEST_F(BackendWorld, TheContentInitEndTellsTheClientAloneOfEveryKnownUserAttributeOnce)
{
    RawAttributeRecord colour;
    colour.id.raw = "UserText_Colour";
    colour.displayName.raw = "Colour";
    colour.type = 1;
    // Starts as a copy of the first record, so the fields not set below are equal in both.
    RawAttributeRecord weight = colour;
    weight.id.raw = "UserNumber_Weight";
    weight.displayName.raw = "Weight";
    weight.type = 2;
    UserAttributeTable::instance().put(weight);
    UserAttributeTable::instance().put(colour);
    servePeer();
    const auto first = bindClient();
    const auto second = bindClient();
    RVarn& remote = *first->remoteService();
    // This fetch makes the second client known to the queue before the announcement. A newcomer
    // does not see earlier broadcasts, so without it the empty answer further down would not prove
    // that the messages went to the first client alone.
    EXPECT_EQ(valueOf(second->remoteService()->getMessage()).flags, 0);

    remote.onContentInitStart();
    remote.onContentInitEnd();
    // A message carries one attribute, so two fetches are needed. Braced initialisers are
    // evaluated from left to right, which makes announced[0] the earlier message.
    const ResultArgs announced[] = {valueOf(remote.getMessage()), valueOf(remote.getMessage())};
    for (const ResultArgs& message : announced)
        EXPECT_EQ(message.flags, 0x29);
    EXPECT_EQ(announced[0].data, MediaIO::encodeUserAttributeInfo(weight)) << "in id order";
    EXPECT_EQ(announced[1].data, MediaIO::encodeUserAttributeInfo(colour));
    // A third fetch comes back empty, so there were exactly two announcements.
    EXPECT_EQ(valueOf(remote.getMessage()).flags, 0);
    EXPECT_EQ(valueOf(second->remoteService()->getMessage()).flags, 0);

    remote.onContentInitEnd();
    EXPECT_EQ(valueOf(remote.getMessage()).flags, 0) << "told already";
}

TEST_F(BackendWorld, ConfigureKeepsTheFirstMediumsAttributesAndIgnoresEmptyLists)
{
    // Turns a list into the XML text that configure() takes. The text is copied into a std::string
    // because the StringObject is released when the lambda returns.
    const auto xmlOf = [this](QmMedia::ListAdapter<QmMedia::IMedium>& media)
    {
        const auto text = owned(new StringObject);
        serializer->toXml(&media, static_cast<IString*>(text.get()));
        return std::string(text->getText8());
    };
    auto empty = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    auto configured = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    auto* set = new QmMedia::PAttributes;
    set->set("VH_CLIENT_NAME", FVariant("Host"), 0);
    const auto medium = owned(QmMedia::ProxyMedium::createFromAttributes(set));
    configured->addItem(medium.get());

    // An empty list and a text that is no list are both answered with 0, and neither may leave
    // attributes behind.
    EXPECT_EQ(backend->configure(1001, EncodedString(xmlOf(*empty))).flags, 0);
    EXPECT_EQ(backend->configure(1001, EncodedString("not a list")).flags, 0);
    EXPECT_FALSE(ClientContentSetup::forClient(1001)->clientAttributes());

    EXPECT_EQ(backend->configure(1001, EncodedString(xmlOf(*configured))).flags, 128);
    // The empty list arrives after a valid one here: it is answered with 0 and must not clear what
    // the client has already configured.
    EXPECT_EQ(backend->configure(1001, EncodedString(xmlOf(*empty))).flags, 0);
    const IPtr<QmMedia::PAttributes> kept = ClientContentSetup::forClient(1001)->clientAttributes();
    ASSERT_TRUE(kept);
    FVariant name;
    ASSERT_EQ(kept->get("VH_CLIENT_NAME", name), kResultOk);
    // The attribute may come back as an 8-bit or a 16-bit string, so both forms are accepted and
    // brought to UTF-8 before the comparison.
    String text = name.getString8() ? String(name.getString8()) : String(name.getString16());
    text.toMultiByte(kCP_Utf8);
    EXPECT_STREQ(text.text8(), "Host");
}

TEST_F(BackendWorld, GetMessageLogsTheFlagsTextAtLevelFourAndAShortLineAtThree)
{
    // The log level is global. It is put back before the log is compared, and the checks in
    // between do not leave the test early, so later tests get the old level.
    const int32 level = gLogLevel;
    ResultArgs message;
    message.flags = 0x21;
    // Both messages are meant for 1001 alone and come out in the order they were posted, so 0x21
    // is fetched at level 4 and 0x40 at level 3.
    MessageQueue::instance().post(message, MessageQueue::kOnlyTarget, 1001);
    message.flags = 0x40;
    MessageQueue::instance().post(message, MessageQueue::kOnlyTarget, 1001);
    lines.takeTexts();

    gLogLevel = 4;
    EXPECT_EQ(backend->getMessage(1001).flags, 0x21);
    gLogLevel = 3;
    EXPECT_EQ(backend->getMessage(1001).flags, 0x40);
    // Three fetches but two expected lines: a fetch that finds no message logs nothing at level 3.
    EXPECT_EQ(backend->getMessage(1001).flags, 0);
    gLogLevel = level;
    EXPECT_EQ(
        starting(lines.takeTexts(), {"VarnholdBackend::getMessage"}),
        (std::vector<std::string>{
            "VarnholdBackend::getMessage (clientId=1001)[mediaReceiverID=0 flags=notifyVarnholdObserver - "
            "kOnWorkDone]\n",
            "VarnholdBackend::getMessage (clientId=1001)\n"}));
}

TEST_F(BackendWorld, UserAttributesArePreparedAddedReadAndRemovedByTheService)
{
    backend->initialize();
    RawAttributeRecord request;
    request.displayName.raw = "Mood";
    request.type = QmMedia::kUserText;
    const RawAttributeRecord prepared = backend->prepareNewUserAttribute(1001, request);
    // The request had no id, so the service must have chosen one. The test stops here without it,
    // because the calls below use this id.
    ASSERT_FALSE(prepared.id.raw.empty());
    EXPECT_EQ(prepared.displayName.raw, "Mood");
    EXPECT_EQ(prepared.type, QmMedia::kUserText);

    EXPECT_EQ(backend->addUserAttribute(1001, prepared).flags, 128);
    const RawAttributeRecord read = backend->getUserAttribute(1001, prepared.id.raw);
    EXPECT_EQ(read.id.raw, prepared.id.raw);
    EXPECT_EQ(read.displayName.raw, "Mood");
    EXPECT_EQ(read.type, QmMedia::kUserText);
    EXPECT_EQ(read.marks, 0);

    EXPECT_EQ(backend->removeUserAttribute(1001, prepared.id.raw).flags, 128);
    // An unknown id is answered with a default record, so a caller has to look at the contents to
    // tell that nothing was found.
    EXPECT_EQ(backend->getUserAttribute(1001, "UserText_NoSuch"), RawAttributeRecord());
    RawAttributeRecord unnamed;
    EXPECT_EQ(backend->prepareNewUserAttribute(1001, unnamed), RawAttributeRecord())
        << "no name, no attribute";
}

TEST_F(BackendWorld, TerminateDropsTheClientsPendingQueriesAndLeavesOtherClientsAlone)
{
    backend->initialize();
    backend->connectClient(1001);
    backend->connectClient(1002);
    ScanArgs lookup;
    // Both clients use receiver id 9 on purpose. Pending queries must be kept per client, or
    // terminating 1001 would also cancel the query of 1002.
    lookup.mediaReceiverID = 9;
    lookup.ownerID = 3;
    lookup.flags = ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep;
    // No addClient for the owner: the service drops both lookups, so both receivers
    // stay pending. (Without an owner the service's default client would run them.)
    backend->triggerLookupAndScan(1001, lookup);
    backend->triggerLookupAndScan(1002, lookup);
    ScanArgs poll;
    poll.mediaReceiverID = 9;
    // While a query is pending, a poll gets its receiver id back with 0 as the second value and no
    // data.
    EXPECT_EQ(backend->getResults(1001, poll), (ResultArgs{9, 0, {}, {}}));
    EXPECT_EQ(backend->getResults(1002, poll), (ResultArgs{9, 0, {}, {}}));

    backend->terminate(1001, false);
    lines.takeTexts();
    // Once the query is gone, the same poll gets 1 as the second value, and one cancel line naming
    // client and receiver is logged.
    EXPECT_EQ(backend->getResults(1001, poll), (ResultArgs{9, 1, {}, {}})) << "no such query any more";
    EXPECT_EQ(
        starting(lines.takeTexts(), {"VarnholdBackend::handleNonActiveQueryCanceled"}),
        std::vector<std::string>{"VarnholdBackend::handleNonActiveQueryCanceled ... cancel (clientId={1001}, "
                                 "mediaReceiverID={9}, flags={}, )\n"});
    EXPECT_EQ(backend->getResults(1002, poll), (ResultArgs{9, 0, {}, {}})) << "still pending";
}

TEST_F(BackendWorld, AClientGetsThePreparedUserAttributeWithItsMarksAsFlags)
{
    backend->initialize();
    servePeer();
    const auto client = bindClient();
    RawAttributeRecord request;
    request.displayName.raw = "Gain";
    request.type = QmMedia::kUserNumber;
    request.precision = 3;
    request.marks = 3; // a request's marks are not the attribute's

    // The request and its answer both cross the remote service here, so name, type and precision
    // have to survive the transport in both directions.
    const RawAttributeRecord prepared = valueOf(client->remoteService()->prepareNewUserAttribute(request));
    EXPECT_FALSE(prepared.id.raw.empty());
    EXPECT_EQ(prepared.displayName.raw, "Gain");
    EXPECT_EQ(prepared.type, QmMedia::kUserNumber);
    EXPECT_EQ(prepared.precision, 3);
    EXPECT_EQ(prepared.marks, 0) << "a new attribute is neither removed nor marked";
}

} // namespace
} // namespace Quelmarsh::Zentrome
