/*
 * Tests the three kinds of notices that reach clients through the message queue: scan-state
 * changes, new user attributes and file system changes from a watch. The first two are posted as
 * jobs, which the tests run by hand, so nothing can be fetched before a job has run. The watch
 * callback puts its message into the queue directly. What a client fetches is then compared with
 * the expected flags, text and encoded bytes, in order. Which clients receive a user attribute
 * depends on the content set-up kept for each client id, so that test prepares the set-ups first.
 */
#include "server/changenotifications.h"

#include "base/funknownimpl.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/filesystemchangeitemlistserializer.h"
#include "media/service/ivarnholdserverbackend.h"
#include "server/clientcontentsetup.h"
#include "server/messagequeue.h"
#include "system/threading/jobqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr uint64 kClientA = 1001;
constexpr uint64 kClientB = 1002;
constexpr uint64 kClientC = 1003;

// Answers a fixed scan-state list; every other operation is unused here.
class FixedScanStates final : public FUnknownImpl::ImplementsImpl<QmMedia::IVarnholdServerBackend>
{
public:
    // Holds a zero and a negative byte among the letters, so that treating the list as text would
    // show in the comparison.
    Structures::Int8List list{'S', 'T', 0, 1, 2, -1};
    // Lets the tests tell one fetch per burst from one fetch per change.
    int listRequests = 0;

    void clientContentInitStart() override {}
    void clientProceed() override {}
    void clientContentInitEnd() override {}
    bool addAttributeToDatabase(QmMedia::IAttributeRecord*) override { return false; }
    bool reachedSetUpTurn(QmMedia::SetUpTurn&) override { return true; }
    bool collectValuesRaw(const QmMedia::CollectRequest&, QmMedia::IAttributes*) override { return false; }
    void triggerCollectValues(const QmMedia::CollectRequest&) override {}
    bool scheduleClientContentTagging(const char8*, QmMedia::ITConstList<IPath>*) override { return false; }
    void scheduleContentUpdate(int32) override {}
    IBStream* getScanStateList() override
    {
        ++listRequests;
        // Handed out at its end, as a stream just written would be.
        IBStream* stream = MediaIO::BinaryStorageStream::create(list);
        // Whoever sends the list has to go back to the start first, as reading on from here would
        // give nothing.
        stream->seek(0, IBStream::kSeekEnd);
        return stream;
    }
};

// The queue of the messages, its jobs run by hand, a fake server.
struct Fixture
{
    Threading::JobQueue jobs;
    // The function passed in returns a constant, so nothing the queue takes from it varies between
    // runs.
    IPtr<MessageQueue> queue = owned(new MessageQueue([] { return uint64(1000); }));
    IPtr<FixedScanStates> server = owned(new FixedScanStates);

    // Everything queued for the client, oldest first.
    std::vector<ResultArgs> fetchAll(uint64 client)
    {
        std::vector<ResultArgs> messages;
        // An answer with flags 0 means that nothing is left for the client. Fetched messages are
        // gone from the queue, so a second call returns only what came in between.
        for (ResultArgs message = queue->getMessage(client); message.flags != 0;
             message = queue->getMessage(client))
            messages.push_back(message);
        return messages;
    }
};

// Builds an expected message. The text is stored as raw bytes, so characters beyond ASCII have to
// be given in UTF-8.
ResultArgs withFlags(int64 flags, std::string text = {}, Structures::Int8List data = {})
{
    ResultArgs message;
    message.flags = flags;
    message.results.raw = std::move(text);
    message.data = std::move(data);
    return message;
}

TEST(ChangeNotificationsTest, ABurstOfScanStateChangesSendsTheWholeListOnceAndEachChange)
{
    Fixture world;
    ScanStateNotifications notifications;
    notifications.notify(world.jobs, *world.queue, world.server, String("<a/>"));
    notifications.notify(world.jobs, *world.queue, world.server, String("<b/>"));
    // The accented letter checks the conversion: the single UTF-16 unit 00E9 must arrive as the
    // two bytes C3 A9.
    notifications.notify(world.jobs, *world.queue, world.server, String(u"<c n=\"\u00e9\"/>"));
    EXPECT_TRUE(world.fetchAll(kClientA).empty());
    world.jobs.processAll();

    // The whole list goes out once, ahead of the changes, and the changes follow in the order they
    // were made: three notifications give four messages.
    const Structures::Int8List list = world.server->list;
    EXPECT_EQ(world.fetchAll(kClientA), (std::vector<ResultArgs>{
                                            withFlags(0x81, "", list),
                                            withFlags(0x82, "<a/>"),
                                            withFlags(0x82, "<b/>"),
                                            withFlags(0x82, "<c n=\"\xc3\xa9\"/>"),
                                        }));
    EXPECT_EQ(world.server->listRequests, 1);

    // The first burst has been sent, so this change opens another, and the list is fetched and
    // sent a second time.
    notifications.notify(world.jobs, *world.queue, world.server, String("<d/>"));
    world.jobs.processAll();
    EXPECT_EQ(world.fetchAll(kClientA),
              (std::vector<ResultArgs>{withFlags(0x81, "", list), withFlags(0x82, "<d/>")}));
    EXPECT_EQ(world.server->listRequests, 2);
}

TEST(ChangeNotificationsTest, ANotificationMadeWhileABurstIsSentStartsANewBurst)
{
    Fixture world;
    ScanStateNotifications notifications;
    notifications.notify(world.jobs, *world.queue, world.server, String("<a/>"));
    // Running a single job is enough to close the burst to newcomers, so the next change brings a
    // whole list of its own. The flags then read list, change, list, change, rather than one list
    // followed by two changes.
    world.jobs.processOne();
    notifications.notify(world.jobs, *world.queue, world.server, String("<b/>"));
    world.jobs.processAll();
    std::vector<int64> flags;
    for (const ResultArgs& message : world.fetchAll(kClientA))
        flags.push_back(message.flags);
    EXPECT_EQ(flags, (std::vector<int64>{0x81, 0x82, 0x81, 0x82}));
}

TEST(ChangeNotificationsTest, AUserAttributeGoesToEachClientThatTakesItAsNew)
{
    Fixture world;
    ClientContentSetup::forClient(kClientA)->onContentInitEnd();
    ClientContentSetup::forClient(kClientB); // not yet initialised
    auto own = ClientContentSetup::forClient(kClientC);
    own->onContentInitEnd();
    // This client already has an attribute with the same id, so the one posted below is not new to
    // it, although the flags differ.
    own->registerAttribute("UserMood", "Mood", 3, 2, 0);

    // All queues are empty before the job is posted, so what is fetched later can only come from
    // it.
    for (uint64 client : {kClientA, kClientB, kClientC})
        EXPECT_TRUE(world.fetchAll(client).empty()) << client;

    const RawAttributeRecord mood{EncodedString("UserMood"), EncodedString("Mood"), {}, 3, 2, 2};
    postUserAttributeJob(world.jobs, *world.queue, mood);
    world.jobs.processAll();

    // Numbers are little-endian, and each string follows its length in four bytes, so the empty
    // meta information is just four zeros. The whole record takes 12 + 8 + 4 + 4 + 2 + 8 = 38
    // bytes.
    const Structures::Int8List encoded = {
        8, 0, 0, 0, 'U', 's', 'e', 'r', 'M', 'o', 'o', 'd', // id
        4, 0, 0, 0, 'M', 'o', 'o', 'd',                     // display name
        0, 0, 0, 0,                                         // meta information
        3, 0, 0, 0,                                         // type
        2, 0,                                               // precision
        2, 0, 0, 0, 0,   0,   0,   0,                       // flags
    };
    // The second client has not finished its content initialisation and the third knows the id
    // already; only the first takes the attribute.
    EXPECT_TRUE(world.fetchAll(kClientB).empty());
    EXPECT_TRUE(world.fetchAll(kClientC).empty());
    EXPECT_EQ(world.fetchAll(kClientA), std::vector<ResultArgs>{withFlags(0x29, "", encoded)});

    // Nobody takes it a second time: nothing is posted.
    postUserAttributeJob(world.jobs, *world.queue, mood);
    world.jobs.processAll();
    for (uint64 client : {kClientA, kClientB, kClientC})
        EXPECT_TRUE(world.fetchAll(client).empty()) << client;
}

// The buffer starts zeroed, so a null path gives an empty text instead of a crash.
std::u16string changedPathText(IPath* path)
{
    char16 text[IPath::kPathBufferUnits] = {};
    if (path) path->getFullText(text);
    return text;
}

TEST(ChangeNotificationsTest, AWatchCallbackPostsAOneChangeListToItsClientEvenAfterItWent)
{
    Fixture world;
    auto serializer = owned(new MediaIO::FileSystemChangeItemListSerializer);
    const auto callback = makeWatchCallback(*world.queue, serializer, kClientA);
    // Forgetting the client before the change arrives must not stop the callback: the message is
    // still queued under the client's id.
    world.queue->forgetClient(kClientA);

    // The three paths differ, so a mix-up of new, old and watched path would show when the list is
    // read back.
    auto path = owned(FNPath::newFromUtf8("/Vol/Drums/kick.wav"));
    auto oldPath = owned(FNPath::newFromUtf8("/Vol/kick.wav"));
    auto watched = owned(FNPath::newFromUtf8("/Vol/Drums"));
    callback({path->asInterface(), oldPath->asInterface(), watched->asInterface(),
              QmMedia::FileSysChange::kMoved});

    const std::vector<ResultArgs> messages = world.fetchAll(kClientA);
    EXPECT_TRUE(world.fetchAll(kClientB).empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 0x100);
    // The message names no receiver and carries no text; the change is entirely in its data.
    EXPECT_EQ(messages[0].mediaReceiverID, 0);
    EXPECT_TRUE(messages[0].results.raw.empty());

    Structures::Int8List data = messages[0].data;
    // The stream is a temporary that goes at the end of this statement, so the list read from it
    // has to stand on its own.
    auto list = owned(serializer->readBinary(owned(MediaIO::BinaryStorageStream::create(data)).get()));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    QmMedia::IFileSystemChangeItem* item = list->at(0);
    EXPECT_EQ(item->getType(), QmMedia::FileSysChange::kMoved);
    EXPECT_EQ(changedPathText(item->getPath()), u"/Vol/Drums/kick.wav");
    EXPECT_EQ(changedPathText(item->getOldPath()), u"/Vol/kick.wav");
    EXPECT_EQ(changedPathText(item->getWatchedPath()), u"/Vol/Drums");
}

} // namespace
} // namespace Quelmarsh::Zentrome
