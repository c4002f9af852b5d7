/*
 * Runs the real server as a child process and uses it as a client would, over the registry and the
 * media-service socket. A test starts the server, in two cases binds a client and replays an empty
 * content set-up, then ends the server by the shutdown marker or the count-down. After the exit it
 * checks what is left behind: console, log, registry document, socket or database. The socket
 * address belongs to the user and not to the temporary world, so a start first waits until nobody
 * serves it.
 */
#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/listadapter.h"
#include "registry/context/commonappcontext.h"
#include "registry/procedures/procedures.h"
#include "remote/clientcontext.h"
#include "remote/endpoint.h"
#include "remote/flags.h"
#include "server/app/tests/program/programworld.h"
#include "server/tests/shortwav.h"

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace Quelmarsh::Zentrome::ProgramTesting
{
namespace
{

using namespace std::chrono_literals;

// In milliseconds, for one answer. It bounds a server that hangs, and a failed call can use up all
// of it.
constexpr Threading::Milliseconds kAnswerWait = 60000;

// Waits for a remote call and records a test failure when it is not kept. The caller then gets a
// default value, since there is no result to get, and the test goes on; for void there is only the
// wait.
template <class T>
T answerOf(const Future<T>& future)
{
    EXPECT_TRUE(future && future->wait(kAnswerWait) && future->isKept());
    if constexpr (!std::is_void_v<T>) return future && future->isKept() ? future->get() : T{};
}

// Wraps one folder in a path list and gives the serialized form that remote calls take, or an
// empty string when formatting fails.
std::string pathListOf(const std::string& folder)
{
    auto list = owned(new QmMedia::ListAdapter<IPath>);
    list->addItem(owned(FNPath::newFolderFromUtf8(folder))->asInterface());
    return MediaIO::PathListSerializer::format(*list).value_or("");
}

// Turns the binary media list of a result into XML, so that a test can search it for names. Data
// that cannot be read gives a word that shows up in the failure text.
std::string mediaText(Structures::Int8List bytes)
{
    const auto serializer = owned(new MediaIO::MediaListSerializer);
    const auto stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    const auto media = owned(serializer->readBinary(stream.get()));
    if (!media) return "unreadable";
    const auto text = owned(new StringObject);
    serializer->toXml(media.get(), static_cast<IString*>(text.get()));
    return text->getText8();
}

std::string integrityOf(const std::string& database)
{
    sqlite3* handle = nullptr;
    std::string answer = "cannot open";
    // Opened without the create flag, so a missing database is an error here and not a new, empty
    // one that would pass the check.
    if (sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The text belongs to the statement, so it is copied into the answer before this, and the
        // statement must go before the handle is closed.
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(handle);
    return answer;
}

// The soft and hard values of one line of /proc/<pid>/limits.
std::pair<std::string, std::string> limitOf(pid_t process, const std::string& name)
{
    std::istringstream text(readText("/proc/" + std::to_string(process) + "/limits"));
    for (std::string line; std::getline(text, line);)
        if (line.starts_with(name))
        {
            // Limit names contain spaces, so the values are found by position: the name column is
            // 26 characters wide. "Max open files", padded to 26 and followed by 1024 and 4096,
            // gives {"1024", "4096"}.
            std::istringstream values(line.substr(26));
            std::string soft, hard;
            values >> soft >> hard;
            return {soft, hard};
        }
    // Without a matching line, as when the process is gone and the text is empty, both values are
    // empty.
    return {};
}

// The world of a server that a registered, stand-alone run serves, with this process as
// its client through the registry and the user's media-service address.
class EndToEnd : public ProgramWorld
{
protected:
    EndToEnd()
    {
        // The registry calls of this process go through this pointer. The destructor clears it
        // before the member it points to is destroyed.
        ServiceRegistry::appContext = &registry;
        query.name = "zentrome";
        query.version = "1_0_0";
        query.clientProcessId = std::to_string(::getpid());
        query.clientName = "EndToEnd";
        query.clientExecutablePath = "/opt/host/host";
    }
    ~EndToEnd() override { ServiceRegistry::appContext = nullptr; }

    // Registers the service, then starts the server; its child index once its process
    // record and its endpoint are there.
    std::size_t startServer(std::vector<std::string> arguments)
    {
        // Every server of this user serves the same address: one still stopping, or one
        // of another tree, is waited for.
        EXPECT_TRUE(waitUntil([] { return !addressIsServed(); }, 180s))
            << "another server serves " << socketFile();
        // This run is a child too and takes the first index, so tests must use the index returned
        // below for the server.
        EXPECT_EQ(exitStatus(start({"--registerservice", "--usermode"})), 0);
        // serverLog lists this folder, and listing a missing one throws.
        std::filesystem::create_directories(markerFolder() + "/Zentrome/Logs/Server");
        const std::size_t server = start(std::move(arguments));
        // The server's own process id is part of the text searched for, so another process's
        // record cannot end the wait.
        const std::string record = "process-id=\"" + std::to_string(pid(server)) + "\"";
        EXPECT_TRUE(waitUntil(
            [&] { return readText(userRegistry("ServicesRunning.xml")).find(record) != std::string::npos; }))
            << "the process record appears";
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(socketFile()); })) << socketFile();
        return server;
    }

    // Counts this process in through the registry and binds the media service.
    void connect()
    {
        EXPECT_EQ(ServiceRegistry::Util::registerClientWithService(query).url.bytes,
                  "ipc:///tmp/varn_server_1_0_0");
        Client::Context::create(client, makeClientEndpointConfig(0));
        const auto bound = client->bindStub();
        // An ASSERT in a helper leaves only the helper. Callers wrap connect in
        // ASSERT_NO_FATAL_FAILURE so that they do not go on with an unbound client.
        ASSERT_TRUE(bound->wait(kAnswerWait) && bound->isKept() && bound->get());
        EXPECT_EQ(client->objectId(), 1001u);
        ASSERT_NE(client->remoteService(), nullptr);
    }

    // Ends this client's use: terminate, drop the binding, count it out.
    void disconnect()
    {
        // The order matters: terminate is a remote call and needs the binding, which is dropped
        // before the client is destroyed. The registry counts the client out last.
        EXPECT_TRUE(answerOf(client->remoteService()->terminate(false)));
        const auto dropped = client->dropStub();
        EXPECT_TRUE(dropped->wait(kAnswerWait) && dropped->isKept() && dropped->get());
        client.reset();
        ServiceRegistry::Util::unregisterClient(query);
    }

    static std::string socketFile() { return makeServiceEndpointUrl().substr(std::strlen("ipc://")); }

    // Tries a connection instead of looking for the file, because a socket file can outlast its
    // server, and connecting to it is then refused.
    static bool addressIsServed()
    {
        const std::string path = socketFile();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must fit with its terminating null, which the copy below includes.
        if (path.size() >= sizeof(address.sun_path)) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool served =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        return served;
    }

    std::string serverLog() const
    {
        const std::string folder = markerFolder() + "/Zentrome/Logs/Server";
        // Returns the first file listed, so it counts on a single log in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            return readText(entry.path());
        return {};
    }

    ServiceRegistry::CommonAppContext registry;
    ServiceRegistry::ServiceQuery query;
    std::unique_ptr<Client::Context> client;
};

TEST_F(EndToEnd, AClientScansLooksUpAndCollectsThenTheShutdownMarkerStopsTheServerCleanly)
{
    const std::size_t server = startServer({"--usermode", "--standalone", "--keeprunning"});
    const auto [openFiles, openFilesHard] = limitOf(pid(server), "Max open files");
    // The server raises its soft limit to 10240 or, if that is lower, to the hard limit: a hard
    // limit of 524288 gives 10240, one of 4096 gives 4096. "unlimited" is tested first because
    // stoull throws on it.
    EXPECT_EQ(openFiles,
              openFilesHard == "unlimited" || std::stoull(openFilesHard) >= 10240 ? "10240" : openFilesHard);
    const auto [stack, stackHard] = limitOf(pid(server), "Max stack size");
    EXPECT_EQ(stack, stackHard);

    ASSERT_NO_FATAL_FAILURE(connect());
    RVarn& remote = *client->remoteService();
    answerOf(remote.onContentInitStart());
    answerOf(remote.onContentInitEnd());

    const std::string folder = home / "Music";
    std::filesystem::create_directories(folder);
    for (const char* file : {"kick.wav", "snare.wav", "hat.wav"})
        Testing::writeShortWav(folder + "/" + file);
    // The files are written before the folder is included, so the scan finds all three.
    answerOf(remote.include(EncodedString(folder), IncludeFlags::kSyncronous));
    EXPECT_TRUE(
        waitUntil([&] { return (answerOf(remote.getScanState(EncodedString(folder))).flags & 0xFF) == 2; }))
        << "the folder is scanned completely";

    answerOf(remote.addClient(7));
    // Scanned files become media only through the media registry that a media-library
    // module supplies, and the stand-in supplies none: what a lookup finds is the
    // scanned folder, below the folder that holds it. The scan state is complete before
    // the writer has stored the folder, so the lookup is asked again until it finds it.
    int64 receiverId = 4;
    std::string found;
    int64 last = 0;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            ScanArgs lookup;
            // Each try uses a new receiver id, 5 first, so results left from an earlier lookup are
            // not taken for this one's.
            lookup.mediaReceiverID = ++receiverId;
            lookup.ownerID = 7;
            lookup.flags = ScanArgsFlags::kDeep;
            lookup.pathList = EncodedString(pathListOf(home.path));
            EXPECT_EQ(answerOf(remote.triggerLookupAndScan(lookup)).mediaReceiverID, receiverId);
            ScanArgs fetch;
            fetch.mediaReceiverID = receiverId;
            // Only the text of the latest lookup is kept, which is also what a failure prints.
            found.clear();
            // Results come in portions: data is added up until an answer carries non-zero flags. A
            // failure ends the polling too, as each further call could wait a full minute.
            EXPECT_TRUE(waitUntil(
                [&]
                {
                    const ResultArgs answer = answerOf(remote.getResults(fetch));
                    if (!answer.data.empty()) found += mediaText(answer.data);
                    last = answer.flags;
                    return last != 0 || HasFailure();
                }));
            EXPECT_EQ(last, 5);
            // A server that stopped answering is not asked again.
            return HasFailure() || found.find("\"Music\"") != std::string::npos;
        }));
    EXPECT_NE(found.find("\"Music\""), std::string::npos) << found;

    // Only this bit is tested, since the message may carry other flags as well.
    EXPECT_TRUE(waitUntil([&] { return (answerOf(remote.getMessage()).flags & 0x40) != 0; }))
        << "the factory set-up is reported done";

    CollectArgs collect;
    collect.flags = CollectArgsFlags::kOwnContent;
    collect.attrId = EncodedString("FileType");
    collect.pathList = EncodedString(pathListOf(folder));
    const ResultArgs values = answerOf(remote.collectValues(collect));
    EXPECT_EQ(values.flags, 1);
    EXPECT_FALSE(values.data.empty());

    disconnect();
    // With --keeprunning the last client's leaving starts no count-down, so it is this marker that
    // ends the server.
    touch(marker("Zentrome.shutdown"));
    ASSERT_EQ(exitStatus(server, 30s), 0);
    EXPECT_EQ(consoleLines(server).back(), "Server stopped");
    EXPECT_EQ(readText(userRegistry("ServicesRunning.xml")).find("<process-record"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(socketFile()));
    // Read only after the process has exited, when the server can no longer be writing to the
    // database.
    EXPECT_EQ(integrityOf(home / "config/Quelmarsh Varnhold Server/varnhold3.db"), "ok");

    // The log begins with the header kept from the start-up, then the replayed lines;
    // the process record goes before the backend ends.
    const std::string log = serverLog();
    EXPECT_NE(log.find("Zentrome Log File (Release)\nVersion: 1.3.100.79\n"), std::string::npos);
    EXPECT_LT(log.find("Zentrome Log File"),
              log.find("VarnholdState::nextState [StateNull -> StateInitialized]"));
    EXPECT_LT(log.find("ZentromeContext.onEnterShutDown"),
              log.find("VarnholdState::nextState [UserRuntime -> "
                       "Terminating]"));
    EXPECT_EQ(log.find("] SYNC_WAIT\n"), std::string::npos) << "no self-test without --testperformance";
}

TEST_F(EndToEnd, ThePerformanceSelfTestRunsItsMarkersAfterTheStartAndTheShutdownMarkerStillStopsTheServer)
{
    const std::size_t server = startServer({"--testperformance", "--usermode", "--standalone"});
    // Counts how often a text occurs. The searched texts end in a line break, so a longer line
    // that merely begins the same way is not counted.
    auto count = [](const std::string& text, const std::string& line)
    {
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++found;
        return found;
    };
    EXPECT_TRUE(waitUntil(
        [&]
        {
            const std::string log = serverLog();
            return count(log, "] SYNC_START\n") > 0 && count(log, "] SYNC_WAIT\n") > 0;
        }))
        << "the collect thread waits on the marker and the lookup thread signals it";
    touch(marker("Zentrome.shutdown"));
    ASSERT_EQ(exitStatus(server, 60s), 0);
    EXPECT_EQ(consoleLines(server).back(), "Server stopped");

    // The log is read again after the exit, so the counts of one cover the whole run and not just
    // the moment the wait ended.
    const std::string log = serverLog();
    EXPECT_EQ(count(log, "] SYNC_WAIT\n"), 1u);
    EXPECT_EQ(count(log, "] SYNC_START\n"), 1u);
    const size_t done = log.find("MediaBackend::initialize: done.\n");
    // A missing line gives npos, which is greater than any position, so its presence is checked
    // before positions are compared.
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(done, log.find("] SYNC_WAIT\n"));
    EXPECT_LT(done, log.find("] SYNC_START\n"));
}

TEST_F(EndToEnd, SlowWithoutKeepRunningTheCountDownStopsTheServerAfterTheLastClient)
{
    const std::size_t server = startServer({"--usermode", "--standalone"});
    ASSERT_NO_FATAL_FAILURE(connect());
    // The replay lets the media service finish its factory set-up, one of the conditions under
    // which step 0 stops the server.
    answerOf(client->remoteService()->onContentInitStart());
    answerOf(client->remoteService()->onContentInitEnd());
    // Taken before the client leaves, so the span includes the whole count-down. A full one is 150
    // * 120 ms = 18 s, which leaves 3 s below it for the check; the 120 s limit has room for
    // several restarts.
    const auto disconnected = std::chrono::steady_clock::now();
    disconnect();
    ASSERT_EQ(exitStatus(server, 120s), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - disconnected, 15s) << "150 ticks of 120 ms";
    EXPECT_EQ(consoleLines(server).back(), "Server stopped");
    EXPECT_EQ(readText(userRegistry("ServicesRunning.xml")).find("<process-record"), std::string::npos);
    const std::string log = serverLog();
    // Shows that the count-down made the stop, as no marker was set.
    EXPECT_NE(log.find("countDownStop - ServiceApplication::instance ().stop ()"), std::string::npos);
}

} // namespace
} // namespace Quelmarsh::Zentrome::ProgramTesting
