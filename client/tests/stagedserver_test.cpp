#include "base/stringobject.h"
#include "client/connection/client.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/facade/resultspuller.h"
#include "client/tests/clientworld.h"
#include "client/tests/pulltestsupport.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/listadapter.h"
#include "remote/flags.h"
#include "server/tests/shortwav.h"
#include "system/threading/futureimpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet::StagedServerTests
{
namespace
{

using Clock = std::chrono::steady_clock;

// Whether every thread of the process has stopped: a stop signal takes effect a little
// after kill returns.
bool allThreadsStopped(int64 process)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error))
    {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T') return false;
    }
    return !error;
}

std::string readStat(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return std::string((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
}

// Kills every copy of the staged server started under this process's HOME, which
// includes one the registry launched for a lookup that raced another; a copy left
// running would bind the user's address under a later test. Waits until each is gone.
void killServersOfThisHome()
{
    const char* home = std::getenv("HOME");
    if (!home) return;
    const std::string wanted = std::string("HOME=") + home;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical(QM_ZENTROME_PROGRAM, error);
    if (error) return;
    std::vector<pid_t> killed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        std::error_code missing;
        if (pid <= 0 || std::filesystem::read_symlink(entry.path() / "exe", missing) != program) continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(file, variable, '\0'))
        {
            if (variable != wanted) continue;
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            killed.push_back(pid);
            break;
        }
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    // Gone once it no longer exists or is a zombie (reaped here if it is this
    // process's child).
    auto gone = [](pid_t pid)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0) return true;
        const std::string stat = readStat(pid);
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    };
    for (const pid_t pid : killed)
        while (!gone(pid) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The staged server registered as the service in a private world; the server the
// registry launches is killed at the end if it still runs.
class StagedServer : public Testing::ClientWorld
{
protected:
    StagedServer() : ClientWorld(Testing::namedHost())
    {
        ServiceRegistry::Testing::RegistryWorld::registerServer(QM_ZENTROME_PROGRAM);
    }
    ~StagedServer() override { killServersOfThisHome(); }

    std::string runningDocument() const { return readText(registry.runningFile()); }

    // How often the part occurs in the text.
    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }
    // The attributes of this process's client record, as the running document writes them.
    std::string clientFields() const
    {
        char path[1024];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
        return "name=\"Host 2.1 build 7\" process-id=\"" + std::to_string(::getpid()) + "\" path=\"" +
               std::string(path, size_t(length > 0 ? length : 0)) + "\"";
    }
    std::string numClients(int count) const { return "num-clients=\"" + std::to_string(count) + "\""; }

    const Testing::ClearedPath address{Testing::userAddressFile()};
    int64 server = 0;
};

using ClientOnUserAddressWithStagedServer = StagedServer;

TEST_F(ClientOnUserAddressWithStagedServer, ConnectsRegistersAndLeaves)
{
    // The lookup starts the server, which is not running yet.
    IPtr<Client> probe = owned(new Client());
    EXPECT_EQ(std::string(ServiceRegistryAppContext::lookupHelloUrl(*probe)), "ipc:///tmp/varn_server_1_0_0");
    server = ServiceRegistryAppContext::serverProcessId(*probe);
    ASSERT_GT(server, 0);
    // Once it has bound, a client connects in its first attempt.
    ASSERT_TRUE(ServiceRegistry::Testing::RegistryWorld::waitUntil(
        [&] { return Platform::checkAddressFile(address.path).state == Platform::AddressFile::kOwnSocket; },
        60000));

    IPtr<Client> first = owned(new Client());
    first->initialize(host.context());
    ASSERT_TRUE(first->isConnected());
    EXPECT_EQ(first->serverProcessId(), server);
    EXPECT_TRUE(host.dialogRequests().empty());
    EXPECT_TRUE(wasLogged("Client::initialize: epg_client: 2102."));
    EXPECT_TRUE(wasLogged("Client::initialize: connected."));
    EXPECT_EQ(countLogged("Client::initialize: timeout"), 0u);
    // The lookup's own registration goes only now: a server without clients ends.
    ServiceRegistryAppContext::unregister(*probe);

    ASSERT_GT(server, 0);
    EXPECT_EQ(::kill(pid_t(server), 0), 0);
    std::string running = runningDocument();
    EXPECT_EQ(count(running, "process-id=\"" + std::to_string(server) + "\" " + numClients(1)), 1) << running;
    EXPECT_EQ(count(running, clientFields()), 1) << running;

    // A second client of the process takes the next id and is a client of its own.
    IPtr<Client> second = owned(new Client());
    second->initialize(host.context());
    ASSERT_TRUE(second->isConnected());
    EXPECT_TRUE(wasLogged("Client::initialize: epg_client: 2202."));
    running = runningDocument();
    EXPECT_EQ(count(running, numClients(2)), 1) << running;
    EXPECT_EQ(count(running, clientFields()), 2) << running;

    // While the server is held, the drop waits for its answer (2 seconds at most):
    // meanwhile the record is already marked as leaving.
    ASSERT_EQ(::kill(pid_t(server), SIGSTOP), 0);
    ASSERT_TRUE(
        ServiceRegistry::Testing::RegistryWorld::waitUntil([&] { return allThreadsStopped(server); }));
    std::atomic<bool> sawMarked{false};
    std::atomic<bool> watching{true};
    std::thread watcher(
        [&]
        {
            while (watching)
            {
                const std::string now = runningDocument();
                if (count(now, clientFields() + " shutdown-triggered=\"1\"") == 1 &&
                    count(now, numClients(2)) == 1)
                    sawMarked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    const Clock::time_point leaving = Clock::now();
    second->disconnect();
    const Clock::duration took = Clock::now() - leaving;
    watching = false;
    watcher.join();
    ::kill(pid_t(server), SIGCONT);
    EXPECT_FALSE(second->isConnected());
    EXPECT_TRUE(sawMarked);
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(15));
    running = runningDocument();
    EXPECT_EQ(count(running, numClients(1)), 1) << running;
    EXPECT_EQ(count(running, clientFields()), 1) << running;
    EXPECT_EQ(count(running, "shutdown-triggered=\"1\""), 0) << running;

    // A server that answers lets the first one go at once.
    first->disconnect();
    EXPECT_FALSE(first->isConnected());
    running = runningDocument();
    EXPECT_EQ(count(running, clientFields()), 0) << running;
}

TEST_F(ClientOnUserAddressWithStagedServer, AKilledServerEndsAPendingWaitAndTheDisconnect)
{
    IPtr<Client> client = owned(new Client());
    client->initialize(host.context());
    server = client->serverProcessId();
    ASSERT_TRUE(client->isConnected());
    ASSERT_GT(server, 0);

    IPtr<Threading::Detail::FuturePromiseImpl<bool>> promise =
        owned(Threading::Detail::FuturePromiseImpl<bool>::create());
    IPtr<Threading::IFuture<bool>> never = owned(promise->getFuture());
    std::atomic<bool> ended{false};
    std::atomic<bool> answered{true};
    std::thread waiter(
        [&]
        {
            answered = client->awaitAnswer(*never);
            ended = true;
        });
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    const Clock::time_point killed = Clock::now();
    while (!ended && Clock::now() - killed < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waiter.join();
    EXPECT_FALSE(answered);
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(15));

    const Clock::time_point leaving = Clock::now();
    client->disconnect();
    EXPECT_LT(Clock::now() - leaving, std::chrono::seconds(15));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(count(runningDocument(), clientFields()), 0);
}

// The results puller fetches a real lookup from the staged server: the folder it scanned,
// found below the folder that holds it, reaches the receiver, which is then closed. The
// media service serves lookups of the clients it knows only, so the owner comes first.
TEST_F(ClientOnUserAddressWithStagedServer, ThePullerFetchesALookupOfAKnownOwner)
{
    IPtr<Client> client = owned(new Client());
    client->initialize(host.context());
    server = client->serverProcessId();
    ASSERT_TRUE(client->isConnected());
    Zentrome::RVarn& remote = *client->connection()->remoteService();
    auto answered = [&](auto future) { return future && client->awaitAnswer(*future); };
    ASSERT_TRUE(answered(remote.onContentInitStart()));
    ASSERT_TRUE(answered(remote.onContentInitEnd()));

    const std::string home = std::getenv("HOME");
    const std::string folder = home + "/Music";
    std::filesystem::create_directories(folder);
    for (const char* file : {"kick.wav", "snare.wav"})
        Zentrome::Testing::writeShortWav(folder + "/" + file);
    ASSERT_TRUE(
        answered(remote.include(Zentrome::EncodedString(folder), Zentrome::IncludeFlags::kSyncronous)));
    ASSERT_TRUE(ServiceRegistry::Testing::RegistryWorld::waitUntil(
        [&]
        {
            auto state = remote.getScanState(Zentrome::EncodedString(folder));
            return answered(state) && (state->get().flags & 0xFF) == 2;
        },
        60000))
        << "the folder is scanned completely";

    ASSERT_TRUE(answered(remote.addClient(7)));
    auto paths = owned(new QmMedia::ListAdapter<IPath>);
    paths->addItem(owned(FNPath::newFolderFromUtf8(home))->asInterface());
    Zentrome::ScanArgs lookup;
    lookup.mediaReceiverID = 5;
    lookup.ownerID = 7;
    lookup.flags = Zentrome::ScanArgsFlags::kDeep;
    lookup.pathList = Zentrome::EncodedString(MediaIO::PathListSerializer::format(*paths).value_or(""));
    auto started = remote.triggerLookupAndScan(lookup);
    ASSERT_TRUE(answered(started));
    ASSERT_EQ(0, started->get().flags & 0x1) << "the results are still to be fetched";

    Testing::ReceiverJournal journal;
    IPtr<Testing::RecordingReceiver> receiver = owned(new Testing::RecordingReceiver("r", journal));
    auto serializer = owned<MediaIO::IMediaListSerializer>(new MediaIO::MediaListSerializer);
    std::mutex foundMutex;
    std::string found;
    receiver->whenResult = [&](QmMedia::ITList<QmMedia::IMedium>* media)
    {
        if (!media) return;
        auto text = owned(new StringObject);
        serializer->toXml(media, static_cast<IString*>(text.get()));
        std::lock_guard guard(foundMutex);
        found += text->getText8();
    };
    receiver->addPendingWork();
    IPtr<ResultsPuller> puller = owned(new ResultsPuller);
    ASSERT_TRUE(puller->initialize(serializer));
    QmMedia::ScanRequest request;
    request.receiver = static_cast<QmMedia::IMediaReceiver*>(receiver.get());
    puller->addPull(5, request, client);

    ASSERT_TRUE(journal.waitFor("r:end", std::chrono::seconds(60)));
    puller->stop();
    const std::vector<std::string> calls = journal.list();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ("r:done", calls[calls.size() - 2]);
    EXPECT_EQ(0, receiver->pendingWork.load());
    std::lock_guard guard(foundMutex);
    EXPECT_NE(found.find("\"Music\""), std::string::npos) << found;
    client->disconnect();
}

} // namespace
} // namespace Quelmarsh::Obrinet::StagedServerTests
