/*
 * Takes a client through initialize while its address holds a wrong kind of file, nothing at all,
 * or a socket that never answers. The tests then read the log lines, the marker files and the
 * dialogs recorded by the test host. The alert of a client that gave up comes from the main loop,
 * so a test has to run that loop before it counts alerts. Waits for an answer run on a thread of
 * their own, which lets the test kill the server or disconnect meanwhile.
 */
#include "client/connection/client.h"
#include "client/connection/unreachablealert.h"
#include "client/facade/idletimers.h"
#include "client/tests/clientworld.h"
#include "server/common/logfiles.h"
#include "system/threading/futureimpl.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Obrinet::ClientTests
{
namespace
{

using Clock = std::chrono::steady_clock;
using Testing::ClearedPath;
using Testing::runMainLoopUntil;
using Testing::userAddressFile;

// The fixed part of the alert. A cause may follow it, so the fixture's helpers match it as a
// prefix.
const std::u16string kUnreachableText =
    u"Varnhold Server cannot be reached.\n"
    u"This may cause unexpected behavior when browsing or saving media files.\n"
    u"Please restart your computer and try again.\n"
    u"If the problem persists, reinstall the Quelmarsh Varnhold or contact support.\n";

// A socket bound and listening at the path that never accepts anything: a server that
// never answers. Closed and removed at the end.
class SilentSocket
{
public:
    // A failure shows only in bound, so a test has to assert that before it relies on the socket.
    // The steps stop at the first one that fails: the mode is set only on a file that bind
    // created, and listening starts last.
    explicit SilentSocket(const std::string& path) : path(path)
    {
        descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::chmod(path.c_str(), 0600) == 0 && ::listen(descriptor, 16) == 0;
    }
    ~SilentSocket()
    {
        ::close(descriptor);
        ::unlink(path.c_str());
    }
    // A copy would close the descriptor and remove the path a second time.
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    const std::string path;
    int descriptor = -1;
    bool bound = false;
};

// Adds readers for what a client leaves behind when it gives up: marker files, alerts and timeout
// lines. The aliases after the class let its tests run under separate suite names over this one
// fixture.
class ClientWorld : public Testing::ClientWorld
{
protected:
    bool markersPresent() const
    {
        const std::string folder = QmMedia::Logging::logFolder();
        return std::filesystem::exists(folder + "/autolog.log") &&
               std::filesystem::exists(folder + "/autolog.run");
    }
    // Called before a client starts, so that markers found afterwards are known to be its own.
    // Removing a file that does not exist is no error here.
    void removeMarkers() const
    {
        const std::string folder = QmMedia::Logging::logFolder();
        std::filesystem::remove(folder + "/autolog.log");
        std::filesystem::remove(folder + "/autolog.run");
    }
    size_t unreachableAlerts() const
    {
        size_t count = 0;
        for (const TestHost::DialogRequest& request : host.dialogRequests())
            if (request.text.starts_with(kUnreachableText)) ++count;
        return count;
    }
    // What the unreachable alerts added after the standard text.
    std::vector<std::u16string> unreachableCauses() const
    {
        std::vector<std::u16string> causes;
        for (const TestHost::DialogRequest& request : host.dialogRequests())
            if (request.text.starts_with(kUnreachableText))
                causes.push_back(request.text.substr(std::u16string_view(kUnreachableText).size()));
        // An alert with the standard text alone gives an empty string, so the list has one entry
        // for each unreachable alert.
        return causes;
    }
    // Collects from the whole log of the test, so two clients that each time out seven times give
    // 14 lines.
    std::vector<std::string> timeoutLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : logged())
            if (line.rfind("Client::initialize: timeout", 0) == 0) lines.push_back(line);
        return lines;
    }
    // The lines expected from one client that runs out of attempts, counted from "retries 1" to
    // "retries 7".
    static std::vector<std::string> sevenTimeouts()
    {
        std::vector<std::string> lines;
        for (int attempt = 1; attempt <= 7; ++attempt)
            lines.push_back("Client::initialize: timeout, retries " + std::to_string(attempt));
        return lines;
    }
};

using ClientOnUserAddress = ClientWorld;
using ClientSlow = ClientWorld;
using UnreachableAlert = ClientWorld;

// Each case puts something else on the address. The client has to give up with the matching reason
// in the log and without a timeout line, which shows that a refused file is not waited on like a
// silent server.
TEST_F(ClientOnUserAddress, RefusesAnythingButASocketOfItsOwnUserAtTheAddress)
{
    registerStandInServer();
    const ClearedPath address(userAddressFile());
    FS::Testing::TemporaryFolder elsewhere;
    // A good socket away from the address, so that the link case is refused for the link and not
    // for its target.
    const SilentSocket ownSocket(elsewhere / "own.ipc");
    ASSERT_TRUE(ownSocket.bound);

    struct Case
    {
        const char* name;
        std::function<bool()> make;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"regular file", [&] { return FS::Testing::writeFile(address.path, "x"), true; }, "not a socket"},
        {"link to an own socket",
         [&] { return ::symlink(ownSocket.path.c_str(), address.path.c_str()) == 0; }, "a symbolic link"},
    };
    // Kept outside the lambda that fills it, so that the socket is still open and on the address
    // when the client looks at it.
    std::unique_ptr<SilentSocket> foreign;
    if (::geteuid() == 0)
        cases.push_back({"another user's socket",
                         [&]
                         {
                             foreign = std::make_unique<SilentSocket>(address.path);
                             return foreign->bound && ::lchown(address.path.c_str(), 65534, 65534) == 0;
                         },
                         "owned by uid 65534"});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Frees the path of what the case before left there; symlink and bind both fail on a name
        // that exists.
        address.clear();
        ASSERT_TRUE(c.make());
        // Otherwise the markers of the case before would satisfy the check at the end of this one.
        removeMarkers();
        IPtr<Client> client = owned(new Client());
        client->initialize(host.context());
        EXPECT_FALSE(client->isConnected());
        EXPECT_TRUE(
            wasLogged("Client::initialize: address refused: " + address.path + " is " + c.reason + "."));
        EXPECT_TRUE(timeoutLines().empty());
        // Given up as for an unreachable server: the logs are on.
        EXPECT_TRUE(markersPresent());
    }
    // One alert for the process, however many clients gave up.
    EXPECT_TRUE(runMainLoopUntil([&] { return unreachableAlerts() >= 1; }));
    // Runs the loop until no timer is left, so that a second alert would have had its chance to
    // appear before the count.
    EXPECT_TRUE(runMainLoopUntil([] { return pendingPlatformTimers() == 0; }));
    EXPECT_EQ(unreachableAlerts(), 1u);
    // It names what stood on the address when the first client gave up, and whose it was.
    const passwd* user = ::getpwuid(::geteuid());
    // A user without a passwd entry is named by number, for example "1000 (uid 1000)".
    const std::string owner = (user ? std::string(user->pw_name) : std::to_string(::geteuid())) + " (uid " +
                              std::to_string(::geteuid()) + ")";
    // The first case decides the text: a regular file written by the test, and so owned by the
    // test's own user. The link and the foreign socket of the later cases leave no trace here.
    const std::string cause = "The media-service address cannot be used: " + address.path + " is a file of user " +
                              owner + ".\n";
    EXPECT_EQ(unreachableCauses(), std::vector<std::u16string>{std::u16string(cause.begin(), cause.end())});
}

// A pending wait of the facade that never gets its answer; its result once it ended.
struct PendingWait
{
    explicit PendingWait(Client& client)
        : promise(owned(Threading::Detail::FuturePromiseImpl<bool>::create())),
          future(owned(promise->getFuture())), waiter(
                                                   [this, &client]
                                                   {
                                                       result = client.awaitAnswer(*future);
                                                       // Set after the result, so a test that has seen
                                                       // ended reads the final answer.
                                                       ended = true;
                                                   })
    {
    }
    // Joins without a time limit. The test has to bring the wait to its end first, and the client
    // has to outlive this object, which is why the tests declare it before the wait.
    ~PendingWait() { waiter.join(); }

    // Returns as soon as the wait ends, or false at the limit. The tests use it both ways: a short
    // limit to show that the wait still holds, a long one to let it end.
    bool endsWithin(std::chrono::seconds limit) const
    {
        const auto deadline = Clock::now() + limit;
        while (!ended && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ended;
    }

    IPtr<Threading::Detail::FuturePromiseImpl<bool>> promise;
    IPtr<Threading::IFuture<bool>> future;
    std::atomic<bool> ended{false};
    // Starts as true, so a false at the end can only come from awaitAnswer.
    std::atomic<bool> result{true};
    // Declared last because members are built in this order: the thread uses the future and both
    // flags as soon as it starts.
    std::thread waiter;
};

TEST_F(ClientOnUserAddress, ALostServerEndsAPendingWaitWithTheFailureAnswer)
{
    registerStandInServer();
    const ClearedPath address(userAddressFile());
    // Nothing binds the address: the attempts, kept short here, run out.
    Client::setTimeUnitsForTests(10, 1000);
    IPtr<Client> client = owned(new Client());
    client->initialize(host.context());
    EXPECT_EQ(timeoutLines(), sevenTimeouts());
    // The client knows the server's process although it never connected; the end of that process
    // is what has to end the wait.
    const int64 server = client->serverProcessId();
    ASSERT_GT(server, 0);

    // A complete answer is answered at once.
    IPtr<Threading::Detail::FuturePromiseImpl<bool>> answered =
        owned(Threading::Detail::FuturePromiseImpl<bool>::create());
    const bool yes = true;
    answered->setValue(&yes);
    IPtr<Threading::IFuture<bool>> done = owned(answered->getFuture());
    EXPECT_TRUE(client->awaitAnswer(*done));

    PendingWait wait(*client);
    // Shows first that the wait holds while the server lives; without this, its end after the kill
    // would prove nothing.
    EXPECT_FALSE(wait.endsWithin(std::chrono::seconds(2)));
    // SIGKILL cannot be caught, so the server gets no chance to say goodbye and the client has to
    // notice the loss itself.
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
    EXPECT_TRUE(wait.endsWithin(std::chrono::seconds(30)));
    EXPECT_FALSE(wait.result);
}

TEST_F(ClientOnUserAddress, LeavingEndsAPendingWait)
{
    registerStandInServer();
    const ClearedPath address(userAddressFile());
    Client::setTimeUnitsForTests(10, 200);
    IPtr<Client> client = owned(new Client());
    client->initialize(host.context());
    ASSERT_GT(client->serverProcessId(), 0);

    PendingWait wait(*client);
    EXPECT_FALSE(wait.endsWithin(std::chrono::seconds(1)));
    // The server is not killed here, so the end of the wait has to come from leaving.
    client->disconnect();
    EXPECT_TRUE(wait.endsWithin(std::chrono::seconds(30)));
    EXPECT_FALSE(wait.result);
}

TEST_F(ClientSlow, ASilentServerIsGivenUpAfterSevenAttemptsAndTheUserToldOnce)
{
    registerStandInServer();
    const ClearedPath address(userAddressFile());
    const SilentSocket silent(address.path);
    ASSERT_TRUE(silent.bound);

    IPtr<Client> client = owned(new Client());
    const Clock::time_point started = Clock::now();
    client->initialize(host.context());
    const Clock::time_point gaveUp = Clock::now();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(wasLogged("Client::initialize: epg_client: 2102."));
    EXPECT_FALSE(wasLogged("Client::initialize: connected."));
    EXPECT_EQ(timeoutLines(), sevenTimeouts());
    // 1 + 2 + ... + 7 seconds.
    EXPECT_GE(gaveUp - started, std::chrono::seconds(27));
    // The sum is 28 seconds. The lower limit allows one second less, the upper one leaves room for
    // a slow machine.
    EXPECT_LT(gaveUp - started, std::chrono::seconds(90));
    EXPECT_TRUE(markersPresent());
    // A client that could not connect keeps its registration.
    EXPECT_NE(FS::Testing::readFile(registry.runningFile()).find("name=\"obrinet-host 1.0 build 1\""),
              std::string::npos);

    // The alert comes a second later, from the host's idle loop.
    EXPECT_TRUE(host.dialogRequests().empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return !host.dialogRequests().empty(); }));
    // gaveUp is taken after initialize has returned, when the alert's second may already be
    // running, hence 900 ms and not 1000.
    EXPECT_GE(Clock::now() - gaveUp, std::chrono::milliseconds(900));
    const std::vector<TestHost::DialogRequest> requests = host.dialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, "alert");
    // Compared as a whole, not as a prefix: a silent socket of the own user adds no cause to the
    // text.
    EXPECT_EQ(requests[0].text, kUnreachableText);
    EXPECT_EQ(requests[0].buttons, (std::vector<std::u16string>{u"OK", u"Open Log", u"(none)"}));

    // A second client that fails (with short attempts) forces the logs on again, but the
    // user is not told twice.
    Client::setTimeUnitsForTests(20, 1000);
    removeMarkers();
    IPtr<Client> second = owned(new Client());
    second->initialize(host.context());
    EXPECT_FALSE(second->isConnected());
    EXPECT_TRUE(wasLogged("Client::initialize: epg_client: 2202."));
    // Seven lines from each client, as the log still holds those of the first.
    EXPECT_EQ(timeoutLines().size(), 14u);
    EXPECT_TRUE(markersPresent());
    // The condition never holds, so this simply runs the loop for two seconds, longer than the one
    // second after which an alert would come.
    runMainLoopUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(host.dialogRequests().size(), 1u);
}

TEST_F(UnreachableAlert, OpensTheLogFolderOnlyWhenAskedTo)
{
    // A recording xdg-open first on PATH.
    FS::Testing::TemporaryFolder tools;
    const std::string record = tools / "opened.txt";
    // The script appends each argument as a line of its own, so a second start would lengthen the
    // record and fail the comparison at the end.
    FS::Testing::writeFile(tools / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n");
    ::chmod((tools / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    FS::Testing::ScopedEnvironment searched("PATH", tools.path + ":" + (path ? path : "/usr/bin:/bin"));

    // Answers count the buttons from 1: here "OK", then 2 for "Open Log". The call returns false
    // for both, so only the script's record tells them apart.
    host.setDialogAnswer(1);
    EXPECT_FALSE(showUnreachableAlert());
    host.setDialogAnswer(2);
    EXPECT_FALSE(showUnreachableAlert());
    // Called directly, the alert shows both times; the limit of one for the process does not apply
    // to this function.
    EXPECT_EQ(unreachableAlerts(), 2u);

    // The script's record may appear only after the call has returned, so the test polls for it.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Time for a wrong second start to show up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(FS::Testing::readFile(record), QmMedia::Logging::logFolder() + "\n");
}

} // namespace
} // namespace Quelmarsh::Obrinet::ClientTests
