/*
 * Feeds hand-built server messages to the message handler and checks what arrives at its targets
 * and at an observer. A message carries a flag word, a text and bytes; World joins the handler to
 * recording targets, the model's list serializers and the table of pending updates. A notice
 * passes from the handler through the targets to the observer, and each side keeps its own list of
 * calls. User-attribute notices wait in the targets' observer component until onIdle is called.
 * Tests that need a commit scheduler create it, set it in World and release it at the end.
 */
#include "base/stringobject.h"
#include "base/tests/finisheswithin.h"
#include "client/facade/clientcommitscheduler.h"
#include "client/facade/pendingmediumupdates.h"
#include "client/facade/servermessagehandler.h"
#include "client/tests/commitschedulertestsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/io/filesystemchangeitemlistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/iuserattribute.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/pathstateentry.h"
#include "media/service/ivarnholdobserver.h"
#include "remote/dataobjects.h"
#include "system/info/utf8text.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace Quelmarsh::Obrinet
{
namespace ServerMessageHandlerTest
{
namespace
{

using QmMedia::IMedium;

Zentrome::ResultArgs message(int64 flags, std::string text = {}, Structures::Int8List data = {})
{
    Zentrome::ResultArgs args;
    args.flags = flags;
    args.results.raw = std::move(text);
    args.data = std::move(data);
    return args;
}

// Writes every call it gets as one line.
class RecordingObserver final : public QmMedia::IVarnholdObserver
{
public:
    // Offers no other interface and clears the out pointer, so a caller is not left with a stale
    // one.
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Nothing is counted, because the observer is a plain member of RecordingTargets and lives
    // exactly as long as that does.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void onWorkDone(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* changes) override
    {
        calls.push_back("onWorkDone " + std::to_string(changes->size()));
        if (workDone) workDone->release();
        workDone = changes;
        // The reference keeps the list alive after the handler has returned, so that a test can
        // still look into its items.
        if (workDone) workDone->addRef();
    }
    void onWriterQueueChanged(int32 count) override
    {
        calls.push_back("onWriterQueueChanged " + std::to_string(count));
    }
    void onCommitQueueChanged(int32 count) override
    {
        calls.push_back("onCommitQueueChanged " + std::to_string(count));
    }
    void onScanQueueChanged(bool busy) override
    {
        calls.push_back(std::string("onScanQueueChanged ") + (busy ? "1" : "0"));
    }
    // Records the list's size and the state of its first entry, so the list must hold at least
    // one; a single entry with state 2 gives "onSetScanState 1 2".
    void onSetScanState(QmMedia::ITConstList<QmMedia::IPathState>* states) override
    {
        calls.push_back("onSetScanState " + std::to_string(states->size()) + " " +
                        std::to_string(states->at(0)->getState()));
    }
    void onUserAttributeRegistered(QmMedia::IUserAttribute* attribute) override
    {
        attributeCall("registered", attribute);
    }
    void onUserAttributeRemoved(QmMedia::IUserAttribute* attribute) override
    {
        attributeCall("removed", attribute);
    }
    void onUserAttributeRenamed(QmMedia::IUserAttribute* attribute) override
    {
        attributeCall("renamed", attribute);
    }

    // Gives back the reference to the last list that onWorkDone kept.
    ~RecordingObserver()
    {
        if (workDone) workDone->release();
    }

    std::vector<std::string> calls;
    QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* workDone = nullptr;

private:
    // Puts all the fields on one line, with the name turned from UTF-16 into UTF-8. The marks are
    // two digits, first isRemoved and then getMark1, so an attribute with both set ends in "marks
    // 11".
    void attributeCall(const char* kind, QmMedia::IUserAttribute* attribute)
    {
        calls.push_back(std::string(kind) + " " + attribute->getId() + " " +
                        std::string(System::utf8OfUtf16(attribute->getDisplayName())) + " type " +
                        std::to_string(attribute->getType()) + " precision " +
                        std::to_string(attribute->getPrecision()) + " marks " +
                        (attribute->isRemoved() ? "1" : "0") + (attribute->getMark1() ? "1" : "0"));
    }
};

// The facade's side as the handler reaches it: every call recorded; the facade's
// observer component tells the observer and queues the user-attribute notices until
// its onIdle; the commit-queue notice reports the scheduler's queue plus the server's
// count, as the facade does.
class RecordingTargets final : public IServerMessageTargets
{
public:
    // The observer is declared before the component that notifies it, so it already exists here
    // and outlives the component; the destructor still takes it off the list first.
    RecordingTargets() { observers.addObserver(&observer, "recording"); }
    ~RecordingTargets() { observers.removeObserver(&observer); }

    Base::Thread::FLock& setupLock() override { return lock; }
    // Arms a check that the next round of notices carries out.
    void setFactorySetupDone() override
    {
        calls.push_back("setFactorySetupDone");
        checkSetupLock = true;
    }
    // The exchange clears the armed check, so only the first round after setFactorySetupDone is
    // examined. If the lock turns out to be free, an extra line goes into the calls and the test's
    // comparison fails.
    void forEachObserver(const std::function<void(QmMedia::IVarnholdObserver*)>& call) override
    {
        // The set-up flag's notice comes with the set-up lock held.
        if (std::exchange(checkSetupLock, false) && !setupLockHeldHere())
            calls.push_back("observers told without the set-up lock");
        observers.notify(call);
    }
    void postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute) override
    {
        calls.push_back("post");
        observers.postUserAttributeNotice(notice, attribute);
    }
    // Only stores the count and tells nobody. The handler has to set it before it calls
    // onLocalCommitQueueChanged, or the total reported there would use the old count.
    void setServerCommitCount(int32 count) override { serverCount = count; }
    void onLocalCommitQueueChanged() override
    {
        // Without a scheduler the local part counts as 0, so the total is the server's count
        // alone.
        const int32 total = (scheduler ? scheduler->pendingCount() : 0) + serverCount;
        forEachObserver([total](QmMedia::IVarnholdObserver* o) { o->onCommitQueueChanged(total); });
    }
    bool loadScanStateSnapshot(const Structures::Int8List& table) override
    {
        calls.push_back("loadScanStateSnapshot " + std::to_string(table.size()));
        // The test chooses the outcome, which lets it show that the scan-state cache is cleared
        // only after a table has loaded.
        return snapshotLoads;
    }
    void clearScanStateCache() override { calls.push_back("clearScanStateCache"); }
    void clearUserAttributeCache() override { calls.push_back("clearUserAttributeCache"); }
    void notifyFileSysListeners(QmMedia::ITList<QmMedia::IFileSystemChangeItem>* changes) override
    {
        calls.push_back("notifyFileSysListeners " + std::to_string(changes->size()));
    }

    // Tries the lock from a short-lived second thread and takes a failed try as proof that it is
    // held, though not by whom. The join makes the result ready before it is read, and a
    // successful try is undone at once, so the lock is left as it was.
    bool setupLockHeldHere()
    {
        bool otherGotIt = false;
        std::thread(
            [&]
            {
                otherGotIt = lock.trylock();
                if (otherGotIt) lock.unlock();
            })
            .join();
        return !otherGotIt;
    }

    Base::Thread::FLock lock;
    bool checkSetupLock = false;
    bool snapshotLoads = true;
    int32 serverCount = 0;
    // Borrowed: the test that sets it also releases it.
    QmMedia::ClientCommitScheduler* scheduler = nullptr;
    RecordingObserver observer;
    VarnObservers observers;
    std::vector<std::string> calls;
};

// A handler over recording targets and the model's serializers.
struct World
{
    // The parts point at this object's own members, so a World has to stay where it was made. The
    // scheduler is not set here; a test that needs one assigns it afterwards.
    World()
    {
        parts.targets = &targets;
        parts.changeItems = changeItems;
        parts.pathStates = pathStates;
        parts.fileSystemChanges = fileSystemChanges;
        parts.pendingUpdates = &pending;
    }
    // Every message gets a new handler, so whatever must last from one message to the next, such
    // as the scan-queue state, cannot live in the handler object.
    void handle(const Zentrome::ResultArgs& args) { ServerMessageHandler{parts}(args); }
    // Everything the targets and the observer were told, in two lists, taken.
    std::pair<std::vector<std::string>, std::vector<std::string>> take()
    {
        // Both lists are left empty, so the next message is judged by its own calls alone.
        return {std::exchange(targets.calls, {}), std::exchange(targets.observer.calls, {})};
    }

    RecordingTargets targets;
    IPtr<MediaIO::ChangeItemListSerializer> changeItems = owned(new MediaIO::ChangeItemListSerializer);
    IPtr<MediaIO::PathStateListSerializer> pathStates = owned(new MediaIO::PathStateListSerializer);
    IPtr<MediaIO::FileSystemChangeItemListSerializer> fileSystemChanges =
        owned(new MediaIO::FileSystemChangeItemListSerializer);
    PendingMediumUpdates pending;
    ServerMessageParts parts;
};

using Calls = std::vector<std::string>;

// Makes the XML text of a list with one folder in state 2, the source of the "1 2" that the
// path-state case expects.
std::string pathStateXml()
{
    IPtr<FNPath> path = owned(FNPath::fromNativePath(u"/Vol/Drums", kPathFolder));
    IPtr<QmMedia::ListAdapter<QmMedia::IPathState>> list =
        owned(new QmMedia::ListAdapter<QmMedia::IPathState>);
    list->addItem(owned(new MediaIO::PathStateEntry(2, path->asInterface())));
    IPtr<StringObject> text = owned(new StringObject);
    owned(new MediaIO::PathStateListSerializer)->toXml(list, text);
    return text->getText8();
}

// Makes the binary form of a list of two changed files, which is why the file-system case expects
// a count of 2.
Structures::Int8List fileSystemChangeBytes()
{
    IPtr<QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>> list =
        owned(new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>);
    for (const char16* text : {u"/Vol/a.wav", u"/Vol/b.wav"})
    {
        IPtr<QmMedia::FileSystemChangeItem> item = owned(new QmMedia::FileSystemChangeItem);
        item->setType(1);
        IPtr<FNPath> path = owned(FNPath::fromNativePath(text, kPathFile));
        item->setPath(path->asInterface());
        list->addItem(item);
    }
    Structures::Int8List bytes;
    // The stream writes into bytes, which therefore has to exist before it and is what the
    // function returns.
    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    IPtr<MediaIO::FileSystemChangeItemListSerializer> serializer =
        owned(new MediaIO::FileSystemChangeItemListSerializer);
    serializer->writeBinary(list, stream);
    return bytes;
}

// Each kind of message against what it reaches, the first matching flag deciding.
TEST(ServerMessageHandler, HandsEachKindOfMessageToWhatItConcerns)
{
    struct Case
    {
        const char* name;
        Zentrome::ResultArgs args;
        // An input, not an expectation: what the targets answer when asked to load the scan-state
        // table.
        bool snapshotLoads;
        Calls targetCalls;
        Calls observerCalls;
    };
    // The checks run in the order 0x40, 0x80, 0x20, 0x100, and the low digit picks the kind. So
    // 0x66 counts as set-up done although it also holds 0x20 with kind 6, and 0xA3 is an unknown
    // scan-state kind rather than a writer-queue notice of 5. In 0x120 the 0x20 bit decides, and
    // its kind 0 does nothing, so the file-system list is left unread.
    const std::vector<Case> cases = {
        {"set-up done", message(0x40), true, {"setFactorySetupDone"}, {"onScanQueueChanged 0"}},
        {"set-up done wins over an observer kind",
         message(0x66, "3"),
         true,
         {"setFactorySetupDone"},
         {"onScanQueueChanged 0"}},
        {"path-state list", message(0x82, pathStateXml()), true, {}, {"onSetScanState 1 2"}},
        {"scan states win over an observer kind", message(0xA3, "5"), true, {}, {}},
        {"path-state text that is no list", message(0x82, "<no list"), true, {}, {}},
        {"scan-state table",
         message(0x81, "", {1, 2, 3}),
         true,
         {"loadScanStateSnapshot 3", "clearScanStateCache"},
         {}},
        {"scan-state table that does not load",
         message(0x81, "", {9}),
         false,
         {"loadScanStateSnapshot 1"},
         {}},
        {"other scan-state kind", message(0x83, "", {1}), true, {}, {}},
        {"writer queue", message(0x23, " 12 items"), true, {}, {"onWriterQueueChanged 12"}},
        {"observer kind without action", message(0x25, "1"), true, {}, {}},
        {"observer kind 0 before the file-system bit",
         message(0x120, "", fileSystemChangeBytes()),
         true,
         {},
         {}},
        {"file-system changes",
         message(0x100, "", fileSystemChangeBytes()),
         true,
         {"notifyFileSysListeners 2"},
         {}},
        {"file-system bytes that are no list", message(0x100, "", {7}), true, {}, {}},
        {"no known bit", message(0x10, "1", {1}), true, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new World per case, so no call or stored state carries over from the case before.
        World world;
        world.targets.snapshotLoads = c.snapshotLoads;
        world.handle(c.args);
        const auto [targetCalls, observerCalls] = world.take();
        EXPECT_EQ(c.targetCalls, targetCalls);
        EXPECT_EQ(c.observerCalls, observerCalls);
    }
}

// The set-up message reports the scan queue as the last scan-queue notice left it.
TEST(ServerMessageHandler, TheSetUpMessageReportsTheLastScanQueueState)
{
    World world;
    // The order matters, since all steps share one World. The notice "3" switches the state to
    // busy, and the next set-up message repeats that 1. Only a number above zero means busy: "-2"
    // and an empty text both give 0, while " +7x" reads as 7 and gives 1.
    const std::vector<std::pair<Zentrome::ResultArgs, std::string>> steps = {
        {message(0x40), "onScanQueueChanged 0"},       {message(0x26, "3"), "onScanQueueChanged 1"},
        {message(0x40), "onScanQueueChanged 1"},       {message(0x26, "0"), "onScanQueueChanged 0"},
        {message(0x26, "-2"), "onScanQueueChanged 0"}, {message(0x26, " +7x"), "onScanQueueChanged 1"},
        {message(0x26, ""), "onScanQueueChanged 0"},   {message(0x40), "onScanQueueChanged 0"},
    };
    for (const auto& [args, expected] : steps)
    {
        world.handle(args);
        EXPECT_EQ(Calls{expected}, world.take().second) << args.flags << " " << args.results.raw;
    }
}

TEST(ServerMessageHandler, ReadsNumbersAsAStreamReadsAnInt32)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so "  -12abc" gives -12. Text without a number gives 0, and a number out of range
    // becomes the nearest limit. The lowest limit is written as a subtraction because 2147483648
    // does not fit an int as a literal.
    const std::vector<std::pair<std::string, int32>> cases = {
        {"", 0},   {"5", 5},       {"  -12abc", -12},           {"+3", 3},
        {"x1", 0}, {"\n\t42", 42}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(number, readMessageNumber(text)) << "'" << text << "'";
}

// The server's commit count adds to the media queued locally.
TEST(ServerMessageHandler, TheServerCommitCountAddsToTheLocalQueue)
{
    FS::Testing::TemporaryFolder folder;
    Testing::RecordingCommitContext context;
    context.done = true; // the worker ends at once and leaves the queue as it is
    auto* scheduler = new QmMedia::ClientCommitScheduler(&context);
    IPtr<QmMedia::ListAdapter<IMedium>> list = owned(new QmMedia::ListAdapter<IMedium>);
    list->addItem(Testing::proxyOfFile(folder / "a.wav"));
    list->addItem(Testing::proxyOfFile(folder / "b.wav"));
    scheduler->scheduleCommit(list);
    // The totals below rest on these two media still being queued.
    ASSERT_EQ(2, scheduler->pendingCount());

    World world;
    world.targets.scheduler = scheduler;
    // Set in both places: the targets use it to work out the total, and the handler gets it
    // through its parts.
    world.parts.scheduler = scheduler;
    world.handle(message(0x24, "5"));
    // 5 from the server and 2 queued locally.
    EXPECT_EQ(Calls{"onCommitQueueChanged 7"}, world.take().second);
    // The empty text reads as 0 and replaces the earlier 5 instead of adding to it, which leaves
    // the 2 local media.
    world.handle(message(0x24, ""));
    EXPECT_EQ(Calls{"onCommitQueueChanged 2"}, world.take().second);
    scheduler->release();
}

// The user-attribute notices reach the observers only when the job queue is drained;
// removals and renames clear the user-attribute cache first, registrations do not.
TEST(ServerMessageHandler, UserAttributeNoticesWaitForTheJobQueue)
{
    UserAttributeData data;
    data.id.raw = "UserText_Mood";
    // The last two bytes are one accented letter in UTF-8; finding the same bytes in the
    // observer's line shows that the name survives the way through UTF-16.
    data.displayName.raw = "Mood \xC3\xA9";
    data.metaInfo.raw = "ignored";
    data.type = 1;
    data.precision = 3;
    // Both marks are set, which the expected line shows as "marks 11".
    data.marks = UserAttributeData::kRemovedMark | UserAttributeData::kSecondMark;
    const Structures::Int8List record = MediaIO::encodeUserAttributeInfo(data);

    struct Case
    {
        int64 flags;
        Calls targetCalls;
        std::string notice;
    };
    for (const Case& c :
         {Case{0x29, {"post"}, "registered"}, Case{0x2A, {"clearUserAttributeCache", "post"}, "removed"},
          Case{0x2B, {"clearUserAttributeCache", "post"}, "renamed"}})
    {
        World world;
        world.handle(message(c.flags, "", record));
        // Read in place rather than taken, and before onIdle: the notice has been posted, but the
        // observer has heard nothing yet.
        EXPECT_EQ(c.targetCalls, world.targets.calls);
        EXPECT_TRUE(world.targets.observer.calls.empty());
        world.targets.observers.onIdle();
        EXPECT_EQ(Calls{c.notice + " UserText_Mood Mood \xC3\xA9 type 1 precision 3 marks 11"},
                  world.targets.observer.calls);
    }
}

// Work done: an item whose update token is pending gets the facade's medium and the
// token leaves the table; another token passes unchanged; the scheduler forgets the
// media the list names; the observers get the list.
TEST(ServerMessageHandler, WorkDoneResolvesPendingUpdatesAndReleasesTakenMedia)
{
    FS::Testing::TemporaryFolder folder;
    TestHost::Host host;
    IPtr<TestHost::MediaRegistry> registry = owned(new TestHost::MediaRegistry);
    Testing::RecordingCommitContext context(&host, registry.get());
    auto* scheduler = new QmMedia::ClientCommitScheduler(&context);
    const std::string file = folder / "a.wav";
    FS::Testing::writeFile(file, "sound");
    IPtr<IMedium> edited = Testing::proxyOfFile(file);
    scheduler->scheduleCommit(edited);
    // The worker must have picked up the batch before the message comes, so that the scheduler has
    // a medium in hand to forget.
    ASSERT_TRUE(context.waitForBatches(1));

    World world;
    world.parts.scheduler = scheduler;
    const int64 token = world.pending.record(edited);
    // Tokens count upwards from 1000001, far from the plain id 5 used below.
    EXPECT_EQ(1000001, token);
    EXPECT_EQ(1000002, world.pending.record(nullptr)); // a token the server never names

    IPtr<QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>> changes =
        owned(new QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>);
    // The token travels as the item's id. The first item can be matched with the recorded medium;
    // 5 was not recorded, so the second item should arrive without one.
    for (int64 id : {token, int64(5)})
    {
        IPtr<QmMedia::DataBaseChangeItem> item = owned(new QmMedia::DataBaseChangeItem);
        item->setId(id);
        item->setType(2);
        changes->addItem(item);
    }
    Structures::Int8List bytes;
    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    ASSERT_EQ(kResultOk, world.changeItems->writeBinary(changes, stream));

    world.handle(message(0x21, "", bytes));
    EXPECT_EQ(Calls{"onWorkDone 2"}, world.targets.observer.calls);
    auto* told = world.targets.observer.workDone;
    ASSERT_NE(nullptr, told);
    // Compares pointers: the observer gets the very object that was recorded, not a copy rebuilt
    // from the bytes.
    EXPECT_EQ(edited.get(), told->at(0)->getMedium());
    EXPECT_EQ(nullptr, told->at(1)->getMedium());
    // What remains is the entry recorded with the null medium, so only the token named in the
    // message was removed.
    EXPECT_EQ(1u, world.pending.size());
    EXPECT_EQ(nullptr, scheduler->getMediumFromQueue(edited));

    // The same token again finds nothing pending.
    world.handle(message(0x21, "", bytes));
    // The list still reaches the observer, but its first item now has no medium, because the first
    // message used the token up.
    EXPECT_EQ(nullptr, world.targets.observer.workDone->at(0)->getMedium());
    EXPECT_EQ(1u, world.pending.size());

    // Bytes that are no change list end the handling.
    world.take();
    // With the lists emptied just before, an empty result shows that this message caused no notice
    // at all.
    world.handle(message(0x21, "", {1}));
    EXPECT_TRUE(world.take().second.empty());
    scheduler->release();
}

} // namespace
} // namespace ServerMessageHandlerTest
} // namespace Quelmarsh::Obrinet
