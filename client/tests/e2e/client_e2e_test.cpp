// The whole system from a shell's point of view: tools/run.sh registers the staged
// server and browses a folder through the host program, whose client module starts the
// server through the registry; further hosts search, tag and search again against the
// same server, which stops by itself after the last host. The user's folders are a
// temporary folder; this process adopts the orphaned server, so it can wait for its
// exit status (and kills it when a step fails).

#include "client/connection/platform/addresscheck.h"
#include "client/tests/programrun.h"
#include "remote/endpoint.h"
#include "server/tests/shortwav.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Obrinet
{
namespace ClientEndToEndTest
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::fileText;
using Quelmarsh::Testing::ProgramRun;
using Quelmarsh::Testing::runProgram;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string userAddressFile()
{
    return Platform::addressFilePath(std::string(Zentrome::makeServiceEndpointUrl()));
}

class ClientEndToEnd : public ::testing::Test
{
protected:
    ClientEndToEnd()
    {
        // The server a host starts is orphaned when the host ends; it comes to us.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::filesystem::create_directories(music);
        for (const char* name : {"kick.wav", "snare.wav", "pad.wav"})
            Zentrome::Testing::writeShortWav(music + "/" + name);
    }
    ~ClientEndToEnd() override
    {
        // A step that failed before the server was named leaves it in the record.
        if (serverPid <= 0)
            if (const std::vector<pid_t> pids = recordedServers(); !pids.empty()) serverPid = pids[0];
        if (serverPid > 0 && !serverReaped)
        {
            ::kill(serverPid, SIGKILL);
            ::waitpid(serverPid, nullptr, 0);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0)
        {
        }
    }

    // Runs the program with the arguments to its end (killed after the limit).
    ProgramRun run(const std::string& program, std::vector<std::string> arguments)
    {
        const std::string outFile = home / ("out-" + std::to_string(runs) + ".txt");
        const std::string errFile = home / ("err-" + std::to_string(runs) + ".txt");
        ++runs;
        return runProgram(program, std::move(arguments), outFile, errFile);
    }

    ProgramRun host(std::vector<std::string> arguments) { return run(QM_OBRINET_HOST, std::move(arguments)); }

    // Registers the staged server for the user as tools/run.sh does: by its real path,
    // which the registry matches running servers by. Its exit code.
    int registerServer()
    {
        return run(std::filesystem::canonical(QM_ZENTROME_PROGRAM), {"--registerservice", "--usermode"})
            .exitCode;
    }

    std::string runningDocument() const
    {
        return fileText(home / "data/Quelmarsh/MediaServices/ServicesRunning.xml");
    }

    // The process ids of the document's process records.
    std::vector<pid_t> recordedServers() const
    {
        const std::string text = runningDocument();
        const std::regex record(R"re(<process-record[^>]*process-id="(\d+)")re");
        std::vector<pid_t> pids;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator();
             ++it)
            pids.push_back(pid_t(std::stol((*it)[1])));
        return pids;
    }

    // The one server of the record; every host must have found the same one.
    void expectTheSameServer(const char* step)
    {
        const std::vector<pid_t> pids = recordedServers();
        ASSERT_EQ(1u, pids.size()) << step << ":\n" << runningDocument();
        if (serverPid <= 0) serverPid = pids[0];
        EXPECT_EQ(serverPid, pids[0]) << step;
    }

    // Waits for the server's end; its exit status, or -1.
    int serverExitStatus(std::chrono::seconds limit)
    {
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(serverPid, &status, WNOHANG) == serverPid; }, limit)) return -1;
        serverReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment data{"XDG_DATA_HOME", home / "data"};
    FS::Testing::ScopedEnvironment config{"XDG_CONFIG_HOME", home / "config"};
    FS::Testing::ScopedEnvironment cache{"XDG_CACHE_HOME", home / "cache"};
    FS::Testing::ScopedEnvironment state{"XDG_STATE_HOME", home / "state"};
    FS::Testing::ScopedEnvironment systemData{"QUELMARSH_SYSTEM_DATA", home / "system"};
    // tools/run.sh runs this build's staged programs, not a run build of its own: the
    // folder is built, so its build step finds nothing to do.
    FS::Testing::ScopedEnvironment buildFolder{"QM_RUN_BUILD_DIR", QM_BUILD_FOLDER};
    const std::string music = std::filesystem::weakly_canonical(home / "Music").string();
    pid_t serverPid = -1;
    bool serverReaped = false;
    int runs = 0;
};

TEST_F(ClientEndToEnd, BrowseSearchTagAndSearchAgainThroughOneServerThatStopsAfterTheLastHost)
{
    // A server of another tree still stopping holds the user's one address.
    ASSERT_TRUE(waitUntil([] { return !std::filesystem::exists(userAddressFile()); }, 120s))
        << "another server serves " << userAddressFile();

    const ProgramRun browse = run(QM_RUN_SCRIPT, {music});
    ASSERT_EQ(0, browse.exitCode) << browse.err;
    EXPECT_EQ((std::vector<std::string>{music + "/kick.wav", music + "/pad.wav", music + "/snare.wav"}),
              linesOf(browse.out))
        << browse.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("browse"));

    const ProgramRun search = host({"search", music, "FileName contains kick"});
    EXPECT_EQ(0, search.exitCode) << search.err;
    EXPECT_EQ(std::vector<std::string>{music + "/kick.wav"}, linesOf(search.out)) << search.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("search"));

    const ProgramRun tag = host({"tag", music + "/kick.wav", "MediaRating=4"});
    EXPECT_EQ(0, tag.exitCode) << tag.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("tag"));

    // The edit reaches the catalogue through the server's writer: ask again for a while.
    ProgramRun rated;
    const bool found = waitUntil(
        [&]
        {
            rated = host({"search", music, "MediaRating = 4"});
            return rated.exitCode == 0 && linesOf(rated.out) == std::vector<std::string>{music + "/kick.wav"};
        },
        10s);
    EXPECT_TRUE(found) << "exit " << rated.exitCode << ", printed " << rated.out << "\n" << rated.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("search by rating"));

    EXPECT_EQ(0, serverExitStatus(40s)) << "the server stops by itself after the last host";
    EXPECT_TRUE(recordedServers().empty()) << runningDocument();
    EXPECT_FALSE(std::filesystem::exists(userAddressFile()));
}

TEST_F(ClientEndToEnd, AnUnregisteredServiceGivesTheFallbackAndExitsWithTwo)
{
    const ProgramRun browse = host({"browse", music});
    EXPECT_EQ(2, browse.exitCode) << browse.err;
    EXPECT_TRUE(browse.out.empty());
    EXPECT_NE(std::string::npos, browse.err.find("Service \"zentrome 0_9_3\" not registered.")) << browse.err;
}

// The refusals that need the server's attribute records, and values that are values
// however much they look like SQL.
TEST_F(ClientEndToEnd, SearchAndTagRefuseUnknownAttributesAndValuesThatDoNotFitAndNeverRunAValueAsSql)
{
    ASSERT_TRUE(waitUntil([] { return !std::filesystem::exists(userAddressFile()); }, 120s))
        << "another server serves " << userAddressFile();
    const std::string odd = music + "/it's 50%_off; x.wav";
    Zentrome::Testing::writeShortWav(odd);
    ASSERT_EQ(0, registerServer());

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> out;
        std::string err; // all of it, for a failure
    };
    const std::vector<std::string> every{odd, music + "/kick.wav", music + "/pad.wav", music + "/snare.wav"};
    const std::vector<Case> cases = {
        {{"browse", music}, 0, every, {}},
        {{"search", music, "NoSuchAttr = 3"}, 1, {}, "obrinet-host: unknown attribute NoSuchAttr\n"},
        {{"search", music, "MediaRating = 99999999999999999999"},
         1,
         {},
         "obrinet-host: not a number in range for MediaRating: 99999999999999999999\n"},
        {{"search", music, "MediaRating = 4x"}, 1, {}, "obrinet-host: \"4x\" is no value of MediaRating\n"},
        {{"tag", music + "/kick.wav", "NoSuchAttr=3"}, 1, {}, "obrinet-host: unknown attribute NoSuchAttr\n"},
        {{"tag", music + "/kick.wav", "MediaRating=-99999999999999999999"},
         1,
         {},
         "obrinet-host: not a number in range for MediaRating: -99999999999999999999\n"},
        // Quotes and semicolons stay in the value ("%" and "_" match any text and any one
        // character there, as in every filter of the catalogue).
        {{"search", music, "FileName = it's 50%_off; x.wav"}, 0, {odd}, {}},
        {{"search", music, "FileName contains 's 50"}, 0, {odd}, {}},
        {{"search", music, "FileName contains '"}, 0, {odd}, {}},
        {{"search", music, "FileName contains off; x"}, 0, {odd}, {}},
        {{"search", music, "FileName = x' OR '1'='1"}, 0, {}, {}},
        {{"search", music, "FileName = x'; DELETE FROM media; --"}, 0, {}, {}},
        // Nothing was deleted.
        {{"browse", music}, 0, every, {}},
        // A folder is tagged as a file is.
        {{"tag", music, "MediaRating=3"}, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        const ProgramRun answer = host(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(c.exitCode, answer.exitCode) << shown << "\n" << answer.err;
        EXPECT_EQ(c.out, linesOf(answer.out)) << shown;
        // A done command names no failure; its dialogs may still show progress there.
        if (c.exitCode != 0)
            EXPECT_EQ(c.err, answer.err) << shown;
        else
            EXPECT_EQ(std::string::npos, answer.err.find("obrinet-host:")) << shown << "\n" << answer.err;
    }
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("the refusals"));
    EXPECT_EQ(0, serverExitStatus(40s)) << "the server stops by itself after the last host";
}

// A host whose server is killed during the scan of its browse reports the lost server,
// never an empty answer. The scan is seen by the server opening the folder, which only
// its scanner does.
TEST_F(ClientEndToEnd, ABrowseWhoseServerIsKilledDuringTheScanExitsWithTwo)
{
    ASSERT_TRUE(waitUntil([] { return !std::filesystem::exists(userAddressFile()); }, 120s))
        << "another server serves " << userAddressFile();
    const std::string tree = music + "/many";
    std::filesystem::create_directories(tree);
    for (int i = 0; i < 2000; ++i)
        std::ofstream(tree + "/take " + std::to_string(i) + ".wav");
    ASSERT_EQ(0, registerServer());
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_LE(0, watch);
    ASSERT_LE(0, ::inotify_add_watch(watch, tree.c_str(), IN_OPEN));

    ProgramRun browse;
    std::thread hostThread([&] { browse = host({"browse", tree}); });
    pollfd opened{watch, POLLIN, 0};
    const bool scanning = ::poll(&opened, 1, 120000) == 1;
    const std::vector<pid_t> servers = recordedServers();
    if (scanning && servers.size() == 1)
    {
        serverPid = servers[0];
        ::kill(serverPid, SIGKILL);
    }
    hostThread.join();
    ::close(watch);
    ASSERT_TRUE(scanning) << "the server never opened " << tree << "; the host printed " << browse.out.size()
                          << " bytes, exit " << browse.exitCode << "\n"
                          << browse.err;
    ASSERT_EQ(1u, servers.size()) << runningDocument();
    EXPECT_EQ(2, browse.exitCode) << browse.err;
    EXPECT_EQ("", browse.out);
    EXPECT_NE(std::string::npos,
              browse.err.find("obrinet-host: the media service stopped before answering\n"))
        << browse.err;
    // Reaped here once the host is gone, unless the host, whose child it was, did.
    serverExitStatus(10s);
    EXPECT_TRUE(waitUntil([this] { return ::kill(serverPid, 0) != 0; }, 10s));
    serverReaped = true;
    // A killed server leaves its address behind.
    std::filesystem::remove(userAddressFile());
}

} // namespace
} // namespace ClientEndToEndTest
} // namespace Quelmarsh::Obrinet
