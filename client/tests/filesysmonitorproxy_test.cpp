/*
 * Drives the monitor proxy between a scripted server and recording listeners. Watches and
 * registrations go out through the client to the server, whose recorded calls are compared with
 * the expected texts; changes come back through notifyListeners, wait in a job queue and reach the
 * listeners when the test drains it. The log shows what the proxy decided where the server hears
 * nothing. Calls to the server are sent without waiting, so a case reads them through
 * monitorCalls(), which first lets them arrive.
 */
#include "client/facade/filesysmonitorproxy.h"

#include "client/facade/clientreceivercancelhook.h"
#include "client/tests/scriptedserver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/listadapter.h"
#include "system/threading/jobqueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace FileSysMonitorProxyTest
{
namespace
{

using QmMedia::FileSysChange;

// A folder path, handed on as the interface for the length of one call.
struct Folder
{
    // Keeps the path alive until the end of the full expression when folder() is used as an
    // argument, so the raw pointer the conversion gives is good for that call and no longer.
    IPtr<FNPath> path;
    operator IPath*() const { return path->asInterface(); }
};

Folder folder(const std::string& text)
{
    return {owned(FNPath::newFolderFromUtf8(text))};
}

std::string textOf(IPath* path)
{
    // A missing path gets a text of its own, so an expected line tells it from an empty one.
    if (!path) return "(null)";
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(kCP_Utf8);
    return text.isEmpty() ? "" : text.text8();
}

// Keeps every change it hears of as "kind path old watched".
class RecordingListener final : public FUnknownImpl::ImplementsImpl<QmMedia::IFileSysListener>
{
public:
    // The paths become text during the call, so the record does not depend on the change living
    // on. An added file with no old path reads "1 /Vol/A/New.wav (null) /Vol/A".
    void onFileSysChange(const FileSysChange& change) override
    {
        heard.push_back(std::to_string(change.kind) + " " + textOf(change.path) + " " +
                        textOf(change.oldPath) + " " + textOf(change.watchedPath));
    }
    std::vector<std::string> heard;
};

// Each pair is the changed path and the watched folder it is reported under; the folder decides
// who hears of it. The items are additions and get no old path, which is why the listeners record
// "(null)" there.
IPtr<QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>>
changeList(const std::vector<std::pair<std::string, std::string>>& pathAndWatched)
{
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>);
    for (const auto& [path, watched] : pathAndWatched)
    {
        auto item = owned(new QmMedia::FileSystemChangeItem);
        item->setType(QmMedia::FileSysChange::kAdded);
        item->setPath(folder(path));
        item->setWatchedPath(folder(watched));
        list->addItem(item);
    }
    return list;
}

class FileSysMonitorProxyTest : public testing::Test
{
protected:
    // The calls to the server's monitor so far. An answered question after them makes
    // sure that the calls sent before it have arrived.
    std::vector<std::string> monitorCalls()
    {
        auto answer = client->connection()->remoteService()->getMessage();
        EXPECT_TRUE(client->awaitAnswer(*answer));
        std::vector<std::string> found;
        // The record is never emptied, so an expectation repeats the calls of earlier steps. The
        // prefix leaves out the question asked above and other traffic that is not the monitor's.
        for (const std::string& call : server.backend().calls.list())
            if (call.starts_with("fsMon")) found.push_back(call);
        return found;
    }
    // The call as the backend records it: for client 5, "/Vol/A" and flags 1 it is
    // "fsMonWatchPath(5,/Vol/A,1)". The id is read from the live connection, since the server
    // hands it out.
    std::string start(const std::string& path, int flags)
    {
        return "fsMonWatchPath(" + id() + "," + path + "," + std::to_string(flags) + ")";
    }
    std::string stop(const std::string& path) { return "fsMonUnWatchPath(" + id() + "," + path + ")"; }
    std::string id() { return std::to_string(client->connection()->objectId()); }
    // Takes the log, so a second call sees only later lines. Just the lines of the inner watch
    // steps are kept, those that tell STARTING, STOPPING, continue or IGNORED; the others taken
    // with them are lost to the case.
    std::vector<std::string> watchWords()
    {
        std::vector<std::string> words;
        for (const std::string& line : log.takeTexts())
            if (line.starts_with("FileSysMonitorProxy::_")) words.push_back(line);
        return words;
    }
    // The listener's address as the proxy logs it: upper-case hex digits without a prefix, so
    // 0x7f3a becomes "7F3A". The cast makes the argument fit %llX whatever type uintptr_t is.
    static std::string identity(const void* listener)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(listener)));
        return text;
    }

    // The order of these members matters: the client connects to the server, and the proxy is
    // built from the client, the log and the queue. Destruction runs backwards, so the fixture
    // lets the proxy go while they still exist.
    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    Quelmarsh::Testing::LineRecorder log;
    // Nothing drains this queue by itself, which lets a case look at the state between a
    // notification and its delivery.
    Threading::JobQueue queue;
    IPtr<FileSysMonitorProxy> proxy = owned(new FileSysMonitorProxy(client, &log, queue));
    IPtr<RecordingListener> listener = owned(new RecordingListener);
    IPtr<RecordingListener> other = owned(new RecordingListener);
};

// The server watches a folder from its first watch to its last one; a surplus unwatch
// only logs.
TEST_F(FileSysMonitorProxyTest, TheFirstWatchStartsAndTheLastOneStops)
{
    // The folder's count goes 1, 2, 1, 0 and then stays at 0. Only the steps from 0 to 1 and from
    // 1 to 0 reach the server.
    proxy->watchPath(folder("/Vol/A"));
    proxy->watchPath(folder("/Vol/A"));
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());
    proxy->unWatchPath(folder("/Vol/A"));
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());
    proxy->unWatchPath(folder("/Vol/A"));
    proxy->unWatchPath(folder("/Vol/A"));
    EXPECT_EQ((std::vector<std::string>{start("/Vol/A", 1), stop("/Vol/A")}), monitorCalls());
    // Each public call logs itself first and its decision second. The surplus unwatch logs
    // "continue", the same word as an unwatch that leaves a holder behind, so the log alone does
    // not tell the two apart.
    EXPECT_EQ((std::vector<std::string>{"FileSysMonitorProxy::watchPath: /Vol/A\n",
                                        "FileSysMonitorProxy::_watchPath: /Vol/A [flags = 1] STARTING\n",
                                        "FileSysMonitorProxy::watchPath: /Vol/A\n",
                                        "FileSysMonitorProxy::_watchPath: /Vol/A [flags = 1] continue\n",
                                        "FileSysMonitorProxy::unWatchPath: /Vol/A\n",
                                        "FileSysMonitorProxy::_unWatchPath: /Vol/A continue\n",
                                        "FileSysMonitorProxy::unWatchPath: /Vol/A\n",
                                        "FileSysMonitorProxy::_unWatchPath: /Vol/A STOPPING\n",
                                        "FileSysMonitorProxy::unWatchPath: /Vol/A\n",
                                        "FileSysMonitorProxy::_unWatchPath: /Vol/A continue\n"}),
              log.takeTexts());
}

// Watches and registrations count together: the registration's removal leaves the watch,
// and an extra unwatch while the registration stands does not take it below nothing.
TEST_F(FileSysMonitorProxyTest, WatchesAndRegistrationsShareTheServersWatch)
{
    // The count goes 1, 2, 1, 0. The registration's flags 4 never reach the server, because the
    // watch already runs with the flags of its first holder, 1.
    proxy->watchPath(folder("/Vol/A"));
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 4));
    EXPECT_TRUE(proxy->removeRegistry(listener, folder("/Vol/A")));
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());
    proxy->unWatchPath(folder("/Vol/A"));
    EXPECT_EQ((std::vector<std::string>{start("/Vol/A", 1), stop("/Vol/A")}), monitorCalls());

    // Here the registration comes first, so the server's watch starts with flags 4. If the unwatch
    // that follows took away the registration's share, the server would see a stop and then a new
    // start with flags 1; the expected list has neither.
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/B"), 4));
    proxy->unWatchPath(folder("/Vol/B"));
    proxy->watchPath(folder("/Vol/B"));
    proxy->unWatchPath(folder("/Vol/B"));
    EXPECT_TRUE(proxy->removeRegistry(listener, folder("/Vol/B")));
    EXPECT_EQ(
        (std::vector<std::string>{start("/Vol/A", 1), stop("/Vol/A"), start("/Vol/B", 4), stop("/Vol/B")}),
        monitorCalls());
    const std::string registered =
        "FileSysMonitorProxy::registerPath: [listener (" + identity(listener.get()) + "h)], path: /Vol/B\n";
    const auto lines = log.takeTexts();
    // Looks for this one line among many, as the log also holds those of the other calls on both
    // folders.
    EXPECT_NE(std::find(lines.begin(), lines.end(), registered), lines.end());
}

// Archive URLs are registered but never watched; a null path or listener registers nothing.
TEST_F(FileSysMonitorProxyTest, ArchiveUrlsAreNeverWatched)
{
    EXPECT_TRUE(proxy->registerPath(listener, folder("vfs://Pack/Sounds"), 1));
    EXPECT_EQ(
        std::vector<std::string>{"FileSysMonitorProxy::_watchPath: vfs://Pack/Sounds [flags = 1] IGNORED\n"},
        watchWords());
    EXPECT_FALSE(proxy->registerPath(listener, nullptr, 1));
    EXPECT_FALSE(proxy->registerPath(nullptr, folder("/Vol/A"), 1));
    // Covers the archive's registration and both refused ones: none of them sent the server a
    // monitor call.
    EXPECT_TRUE(monitorCalls().empty());

    // The registration stands, but its changes have no watch to come through.
    proxy->notifyListeners(changeList({{"vfs://Pack/Sounds/Kick.wav", "vfs://Pack/Sounds"}}));
    // Drained before looking, so that an empty record means no delivery rather than one still
    // waiting.
    queue.processAll();
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_TRUE(proxy->removeRegistry(listener, folder("vfs://Pack/Sounds")));
    EXPECT_EQ(std::vector<std::string>{"FileSysMonitorProxy::_unWatchPath: vfs://Pack/Sounds IGNORED\n"},
              watchWords());
    EXPECT_FALSE(proxy->isPathExcluded(u"/Vol/A"));
}

// Removing what a listener never registered keeps another listener's watch.
TEST_F(FileSysMonitorProxyTest, RemovingAnUnheldRegistrationKeepsTheWatch)
{
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 1));
    // Removing a registration that was never made also answers true, so the result does not tell
    // whether anything was removed.
    EXPECT_TRUE(proxy->removeRegistry(other, folder("/Vol/A")));
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());

    // The unchanged server calls show that the watch survived; this shows that the first
    // listener's registration did too.
    proxy->notifyListeners(changeList({{"/Vol/A/New.wav", "/Vol/A"}}));
    queue.processAll();
    EXPECT_EQ(std::vector<std::string>{"1 /Vol/A/New.wav (null) /Vol/A"}, listener->heard);

    EXPECT_TRUE(proxy->removeRegistry(listener, folder("/Vol/A")));
    EXPECT_EQ((std::vector<std::string>{start("/Vol/A", 1), stop("/Vol/A")}), monitorCalls());
}

// A listener registered twice still hears of the folder after one removal; the second
// removal stops the watch.
TEST_F(FileSysMonitorProxyTest, ATwiceRegisteredListenerNeedsTwoRemovals)
{
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 1));
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 1));
    EXPECT_TRUE(proxy->removeRegistry(listener, folder("/Vol/A")));
    proxy->notifyListeners(changeList({{"/Vol/A/New.wav", "/Vol/A"}}));
    queue.processAll();
    // One registration is left of two, and the change is heard once.
    EXPECT_EQ(1u, listener->heard.size());
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());

    EXPECT_TRUE(proxy->removeRegistry(listener, folder("/Vol/A")));
    EXPECT_EQ((std::vector<std::string>{start("/Vol/A", 1), stop("/Vol/A")}), monitorCalls());
}

// Without a path every registration of the listener goes; a folder another listener
// still holds stays watched.
TEST_F(FileSysMonitorProxyTest, RemovingEveryRegistrationStopsTheListenersLastWatches)
{
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 1));
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/B"), 1));
    EXPECT_TRUE(proxy->registerPath(other, folder("/Vol/B"), 1));
    // Before this call "/Vol/A" has one holder and "/Vol/B" two. Taking this listener out leaves 0
    // and 1, so only "/Vol/A" is stopped.
    EXPECT_TRUE(proxy->removeRegistry(listener, nullptr));
    EXPECT_EQ((std::vector<std::string>{start("/Vol/A", 1), start("/Vol/B", 1), stop("/Vol/A")}),
              monitorCalls());
}

// Changes reach the listeners of the watched folder when the queue is drained, and
// only those that still listen then; the delivery keeps the proxy.
TEST_F(FileSysMonitorProxyTest, ChangesArriveWhenTheQueueIsDrained)
{
    EXPECT_TRUE(proxy->registerPath(listener, folder("/Vol/A"), 1));
    EXPECT_TRUE(proxy->registerPath(other, folder("/Vol/A"), 1));
    // The second change belongs to a folder nobody registered, so it must not turn up in either
    // record.
    proxy->notifyListeners(changeList({{"/Vol/A/One.wav", "/Vol/A"}, {"/Vol/C/Two.wav", "/Vol/C"}}));
    // A null list is accepted and must add nothing to what is heard.
    proxy->notifyListeners(nullptr);
    EXPECT_TRUE(listener->heard.empty());
    // Removed after the notification but before the drain: the listeners have to be looked up at
    // delivery, or this one would still be called.
    EXPECT_TRUE(proxy->removeRegistry(other, folder("/Vol/A")));

    // Drops the fixture's reference while a delivery waits. The queued job has to hold its own, or
    // the drain would run on a destroyed proxy.
    proxy = nullptr;
    queue.processAll();
    EXPECT_EQ(std::vector<std::string>{"1 /Vol/A/One.wav (null) /Vol/A"}, listener->heard);
    EXPECT_TRUE(other->heard.empty());
    // A result of 0 means that no job was waiting: the drain left nothing behind.
    EXPECT_EQ(0u, queue.processOne());
    // The proxy was let go with a registration still standing, and no stop was sent for it.
    EXPECT_EQ(std::vector<std::string>{start("/Vol/A", 1)}, monitorCalls());
}

// Each cancel asks the server to cancel the request's query and does not wait.
TEST_F(FileSysMonitorProxyTest, TheCancelHookAsksTheServerToCancelTheQuery)
{
    // The request names the query by the receiver's id alone and sets a single flag bit; owner,
    // filter, paths and file types stay empty.
    const Zentrome::ScanArgs request = ClientReceiverCancelHook::cancelRequest(77);
    EXPECT_EQ(77, request.mediaReceiverID);
    EXPECT_EQ(0, request.ownerID);
    EXPECT_EQ(0x20000000, request.flags);
    EXPECT_TRUE(request.filter.empty());
    EXPECT_TRUE(request.pathList.raw.empty());
    EXPECT_TRUE(request.scanFileTypes.raw.empty());

    auto hook = owned(new ClientReceiverCancelHook(client, 77));
    // Called twice on purpose: the hook does not remember that it has already asked, so two
    // requests are expected below.
    hook->onCancel();
    hook->onCancel();
    // Called for its waiting, not its result: the cancels may still be on their way, and the count
    // below would miss them.
    monitorCalls();
    size_t cancels = 0;
    for (const std::string& call : server.backend().calls.list())
        if (call == "getResults(" + id() + ",*)") ++cancels;
    EXPECT_EQ(2u, cancels);
}

} // namespace
} // namespace FileSysMonitorProxyTest
} // namespace Quelmarsh::Obrinet
