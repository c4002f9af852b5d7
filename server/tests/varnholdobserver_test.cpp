/*
 * Feeds database, queue and attribute notices into the observer and checks which messages each
 * client then fetches from the backend, and in what order. ObserverWorld supplies the backend, the
 * observer and the helpers that build changes and read messages. Fetching empties a client's
 * queue, so the tests fetch once before the part they check and later fetches show only new
 * messages. What is sent also depends on the backend's state: a record ready to replay undoes the
 * factory set-up, and ordinary changes are then held back.
 */
#include "server/varnholdobserver.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/eventqueueworker.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"
#include "media/model/userattribute.h"
#include "base/stringobject.h"
#include "server/clientcontentsetup.h"
#include "server/mediabackend.h"
#include "server/tests/observerworld.h"
#include "server/userattributetable.h"
#include "server/uripath.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Quelmarsh::Zentrome::ObserverTests
{
namespace
{

using Testing::ObserverWorld;

constexpr uint64 kA = 1001;
constexpr uint64 kB = 1002;

// Keeps order and repeats, so one comparison checks the kind, number and order of the messages.
std::vector<int64> flagsOf(const std::vector<ResultArgs>& messages)
{
    std::vector<int64> flags;
    for (const ResultArgs& message : messages)
        flags.push_back(message.flags);
    return flags;
}

// The medium the client sent with updateMedium, as the backend keeps it.
IPtr<QmMedia::IMedium> updatedMedium(MediaBackend& backend, uint64 clientId, int64 mediaId)
{
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    const auto path = owned(FNPath::newFromUtf8("/Music/kick.wav"));
    list->addItem(owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr)).get());
    Structures::Int8List bytes;
    const auto stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    // The medium travels as serialised bytes, so what the backend keeps is an object of its own
    // and not the proxy built above. Tests that need the updater to be recognised must use the
    // returned one.
    owned(new MediaIO::MediaListSerializer)->writeBinary(list.get(), stream.get());
    backend.updateMedium(clientId, mediaId, bytes);
    const std::vector<MediaBackend::UpdatedMedium> kept = backend.updatedMediaList();
    EXPECT_EQ(kept.size(), 1u);
    // An empty list has already failed the expectation above; returning null avoids calling
    // front() on it.
    return kept.empty() ? IPtr<QmMedia::IMedium>() : kept.front().medium;
}

// The id is 8-bit text and the name UTF-16. The attribute takes the name before the id, the
// reverse of this function's parameters.
IPtr<QmMedia::IUserAttribute> userAttribute(const char* id, const char16* name)
{
    const auto nameText = owned(new StringObject);
    nameText->setText16(name);
    const auto idText = owned(new StringObject);
    idText->setText8(id);
    return owned<QmMedia::IUserAttribute>(
        new QmMedia::UserAttribute({nameText.get(), idText.get(), QmMedia::kUserText, 0}));
}

// Reads the table behind instance(), the same one the observer's attribute notices change, in the
// order forEach visits it.
std::vector<std::string> tableIds()
{
    std::vector<std::string> ids;
    UserAttributeTable::instance().forEach([&](const RawAttributeRecord& entry) { ids.push_back(entry.id.raw); });
    return ids;
}

TEST_F(ObserverWorld, WorkDoneSendsRunsInOrderAndAMediumChangeToItsUpdaterUnderItsOwnId)
{
    reachFactorySetUp();
    // Records client kA as the updater of this medium under its own id 77, which the expected
    // texts below show again.
    const IPtr<QmMedia::IMedium> medium = updatedMedium(*backend, kA, 77);
    // Empties both queues of anything the set-up and the update left there.
    fetchAll(kA);
    fetchAll(kB);

    const auto first = change(1);
    const auto second = change(1);
    const auto updated = change(3, nullptr, medium.get());
    const auto moved = change(4);
    notices->onWorkDone(changeList({first.get(), second.get(), updated.get(), moved.get()}).get());

    // Each text is the flag 33 (0x21), then type/media id/medium for every change in that message.
    // The two changes of type 1 share a message, the medium change cuts the run and type 4 starts
    // a new one. The updater gets its id 77 in place of the medium.
    EXPECT_EQ(workDoneTexts(kA), (std::vector<std::string>{"33: 1/0/- 1/0/-", "33: 3/77/-", "33: 4/0/-"}));
    // The other client gets the same three messages, but with id 0 and the medium itself.
    EXPECT_EQ(workDoneTexts(kB), (std::vector<std::string>{"33: 1/0/- 1/0/-", "33: 3/0/medium", "33: 4/0/-"}));

    // The updater's entry stays: the next change of the medium is addressed again.
    notices->onWorkDone(changeList({updated.get()}).get());
    EXPECT_EQ(workDoneTexts(kA), std::vector<std::string>{"33: 3/77/-"});
    EXPECT_EQ(workDoneTexts(kB), std::vector<std::string>{"33: 3/0/medium"});
}

TEST_F(ObserverWorld, IgnoredTypesBreakNoRunAndUnknownTypesEndARunUnsent)
{
    reachFactorySetUp();
    fetchAll(kA);
    const auto otherMedium = owned<QmMedia::IMedium>(
        QmMedia::ProxyMedium::createWithPath(owned(FNPath::newFromUtf8("/x.wav"))->asInterface(), nullptr));
    // In the second row the ignored 0 and 6 vanish and 1, 2 and 5 still share one message. In the
    // third, 42 is not sent either, but it splits the run, so 1 and 2 arrive separately.
    const struct
    {
        std::vector<int32> types;
        std::vector<std::string> messages;
    } cases[] = {
        {{0, 6, 7, 8, 9}, {}},
        {{1, 0, 2, 6, 5}, {"33: 1/0/- 2/0/- 5/0/-"}},
        {{1, 42, 2}, {"33: 1/0/-", "33: 2/0/-"}},
        {{42}, {}},
        {{3}, {"33: 3/0/medium"}}, // a medium nobody updated goes to everyone as it is
    };
    for (const auto& row : cases)
    {
        auto list = owned(new Testing::ObserverWorld::ChangeList);
        for (const int32 type : row.types)
            list->addItem(change(type, nullptr, type == 3 ? otherMedium.get() : nullptr).get());
        notices->onWorkDone(list.get());
        // Reading the texts also empties the queue, so no row sees the messages of the one before.
        EXPECT_EQ(workDoneTexts(kA), row.messages) << row.types.size() << " changes from " << row.types[0];
    }
}

TEST_F(ObserverWorld, BeforeTheFactorySetUpOnlyARequestedArchiveImportReachesItsClientOnce)
{
    reachFactorySetUp();
    ContentArchive archive;
    archive.guid.raw = "0123ABCD4567EF0189ABCDEF76543210";
    archive.libraryBasePath.raw = "qyxsound://0123ABCD4567EF0189ABCDEF76543210";
    // Leaves a request by kA for this library path, which the import change below has to match.
    backend->importMetaData(kA, archive);
    fetchAll(kA);
    fetchAll(kB);

    // A record ready to replay makes the check answer "not done" from here on.
    readyRecord(2001);
    // Built from the same text as the request, so that the change of type 5 can be traced back to
    // kA.
    const auto root = owned(pathFromUri(archive.libraryBasePath.raw, kPathFolder));
    const auto imported = change(5, root->asInterface());
    const auto removed = change(1);
    notices->onWorkDone(changeList({imported.get(), removed.get()}).get());
    ASSERT_FALSE(backend->isFactorySetupDone());

    const std::vector<ResultArgs> toA = fetchAll(kA);
    // The notice 0x20 that the set-up is undone goes to both clients and comes first. Only the
    // requester then gets 0x21, and it holds the import alone: the change of type 1 from the same
    // list is dropped.
    ASSERT_EQ(flagsOf(toA), (std::vector<int64>{0x20, 0x21}));
    EXPECT_EQ(workDoneText(toA[1]), "33: 5/0/-");
    EXPECT_EQ(flagsOf(fetchAll(kB)), std::vector<int64>{0x20});

    // With another record ready the set-up is found undone again. The import change now has no
    // request left, and 0x20 is not repeated, so neither client gets anything.
    readyRecord(2002);
    notices->onWorkDone(changeList({imported.get()}).get());
    EXPECT_TRUE(fetchAll(kA).empty()) << "the request was used up";
    EXPECT_TRUE(fetchAll(kB).empty());
}

TEST_F(ObserverWorld, QueueNoticesPostTheirValueAsDecimalTextToEveryClient)
{
    fetchAll(kA);
    notices->onScanQueueChanged(true);
    notices->onScanQueueChanged(false);
    notices->onWriterQueueChanged(12);
    notices->onCommitQueueChanged(-3);
    std::vector<std::pair<int64, std::string>> seen;
    for (const ResultArgs& message : fetchAll(kA))
    {
        // These notices belong to no medium and carry no data; the value is in the result text
        // alone.
        EXPECT_EQ(message.mediaReceiverID, 0);
        EXPECT_TRUE(message.data.empty());
        seen.emplace_back(message.flags, message.results.raw);
    }
    // The flag tells the queues apart: 0x26 for scan, 0x23 for writer, 0x24 for commit. True and
    // false become "1" and "0", and a negative count keeps its sign.
    EXPECT_EQ(seen, (std::vector<std::pair<int64, std::string>>{{0x26, "1"}, {0x26, "0"}, {0x23, "12"}, {0x24, "-3"}}));
}

TEST_F(ObserverWorld, RemovalsAndRenamesReachOnlyClientsToldOfTheAttributeThatDidNotRegisterIt)
{
    // kA registered the attribute itself, kB ended its content initialisation, 1003
    // has not ended it yet.
    RawAttributeRecord own;
    own.id.raw = "UserText_Mood";
    own.displayName.raw = "Mood";
    backend->registerAttribute(kA, own);
    readyRecord(kA);
    readyRecord(kB);
    backend->onContentInitStart(1003);
    for (const uint64 client : {kA, kB, uint64(1003)})
        fetchAll(client);

    const auto mood = userAttribute("UserText_Mood", u"Mood");
    notices->onUserAttributeRegistered(mood.get());
    EXPECT_EQ(tableIds(), std::vector<std::string>{"UserText_Mood"});
    // Runs the queued jobs before kB's message is fetched, a step the rename and the removal below
    // do without.
    getGlobalJobQueue().processAll();
    EXPECT_EQ(flagsOf(fetchAll(kB)), std::vector<int64>{0x29});

    // Same id with a new name: the id identifies the attribute, so the existing table entry is
    // renamed and no second one appears.
    const auto feeling = userAttribute("UserText_Mood", u"Feeling");
    notices->onUserAttributeRenamed(feeling.get());
    const RawAttributeRecord renamed = RawAttributeRecord::fromUserAttribute(*feeling);
    const std::vector<ResultArgs> toB = fetchAll(kB);
    ASSERT_EQ(flagsOf(toB), std::vector<int64>{0x2b});
    EXPECT_EQ(toB[0].data, MediaIO::encodeUserAttributeInfo(renamed));
    std::string tableName;
    // Keeps the name of the last entry visited, which is enough because the table holds one entry
    // here.
    UserAttributeTable::instance().forEach([&](const RawAttributeRecord& entry) { tableName = entry.displayName.raw; });
    EXPECT_EQ(tableName, "Feeling");

    notices->onUserAttributeRemoved(feeling.get());
    EXPECT_EQ(flagsOf(fetchAll(kB)), std::vector<int64>{0x2a});
    EXPECT_TRUE(tableIds().empty());
    // The queues of kA and 1003 were not fetched since the start, so being empty here covers the
    // registration, the rename and the removal together.
    EXPECT_TRUE(fetchAll(kA).empty()) << "registered it itself";
    EXPECT_TRUE(fetchAll(1003).empty()) << "never told of it";
}

TEST_F(ObserverWorld, TheFactorySetUpIsAnnouncedOnceAndItsLossOnce)
{
    // A client came and went: the first announcement also reports the last client gone.
    backend->connectClient(kA);
    backend->terminate(kA, false);
    fetchAll(kB);
    backend->initialize();
    // The set-up finishes some time after initialize returns, so the test polls for up to 30
    // seconds before going on.
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      [] { return backendVarnhold()->isFactorySetupDone(); }));
    // Throws away the log so far, so that the counts below start from zero.
    lines.takeTexts();

    // A null list brings no changes but still runs the set-up check. The second call must announce
    // nothing more.
    notices->onWorkDone(nullptr);
    notices->onWorkDone(nullptr);
    EXPECT_EQ(flagsOf(fetchAll(kB)), std::vector<int64>{0x40});
    // One entry comes from terminate and one from the first announcement; the second check adds
    // none.
    EXPECT_EQ(lastClientCalls, (std::vector<bool>{false, false}));
    std::vector<std::string> logged = lines.takeTexts();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "MediaBackend::notifyFactorySetupDone (true)\n"), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "MediaBackend::checkAndNotifyFactorySetupDone: shutdown\n"),
              1);

    // Records to replay undo it: announced once, however many checks find it so.
    readyRecord(1003);
    notices->onWorkDone(nullptr);
    EXPECT_FALSE(backend->isFactorySetupDone());
    readyRecord(1004);
    notices->onWorkDone(nullptr);
    EXPECT_EQ(flagsOf(fetchAll(kB)), std::vector<int64>{0x20});
    logged = lines.takeTexts();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "MediaBackend::notifyFactorySetupDone (false)\n"), 1);
    // The log line appears once for each of the records 1003 and 1004, although the clients were
    // told of the loss only once.
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "MediaBackend::performAndCheckClientContentSetupDone ... schedule processing setups in "
                         "doLater ... \n"),
              2);
    EXPECT_EQ(notices->clientContentImport(), kResultTrue) << "both replays are queued, none is ready";
    // Losing the set-up does not report the last client gone again.
    EXPECT_EQ(lastClientCalls.size(), 2u);
}

} // namespace
} // namespace Quelmarsh::Zentrome::ObserverTests
