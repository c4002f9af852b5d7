// The whole system from a shell's point of view: tools/run.sh registers the staged
// server and browses a folder through the host program, whose client module finds the
// server through the registry (or starts it); further hosts search, tag and search again
// against the same server, which stops by itself after the last host. A host that holds
// its connection across the steps keeps the server from counting down between them,
// however slowly the next host starts. The user's folders are a
// temporary folder; this process adopts the orphaned server, so it can wait for its
// exit status (and kills it when a step fails).

#include "base/tests/programrun.h"
#include "client/connection/platform/addresscheck.h"
#include "client/tests/e2e/staleaddress.h"
#include "remote/endpoint.h"
#include "server/tests/shortwav.h"
#include "system/tests/fs_testsupport.h"
#include "system/tests/shownfolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <poll.h>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
using Quelmarsh::Testing::startProgram;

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

// The server counts down about 18 s after its last host; a loaded machine stretches that.
constexpr std::chrono::seconds kCountDownLimit{120};

std::string userAddressFile()
{
    return Platform::addressFilePath(std::string(Zentrome::makeServiceEndpointUrl()));
}

// How many hosts are connected to the server now: its sockets at the user's address other
// than the listening one. Another server of the same user in another mount namespace
// names the same path, so only the server's own sockets are counted.
int connectedHosts(pid_t server)
{
    std::set<std::string> own;
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(server) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error))
    {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (target.rfind("socket:[", 0) == 0) own.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the heading
    int atAddress = 0;
    const std::string address = userAddressFile();
    while (std::getline(table, line))
    {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string skipped, inode, path;
        for (int i = 0; i < 6; ++i)
            fields >> skipped;
        fields >> inode >> path;
        if (path == address && own.contains(inode)) ++atAddress;
    }
    return atAddress - 1;
}

// A folder where the library shows a tree below its top (not in /tmp), removed with
// everything in it at the end; empty, with the reason, when none can be made here.
struct FolderOutsideTmp
{
    FolderOutsideTmp() : path(FS::Testing::makeShownFolder(FS::Testing::placesForShownTrees(QM_BUILD_FOLDER), why)) {}
    ~FolderOutsideTmp()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string why;
    std::string path;
};

// A folder "Kit" in the tree holding short audio files of the names; its path.
std::string makeKit(const FolderOutsideTmp& tree, std::initializer_list<const char*> names)
{
    const std::string kit = tree.path + "/Kit";
    std::filesystem::create_directories(kit);
    for (const char* name : names)
        Zentrome::Testing::writeShortWav(kit + "/" + name);
    return kit;
}

// The catalogue's row of a path, each column's name with its SQLite type and bytes;
// empty when there is no such row (or no catalogue yet).
using StoredRow = std::map<std::string, std::string>;
StoredRow storedRow(const std::string& catalogue, const std::string& path)
{
    StoredRow row;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return row;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* select = nullptr;
    // A url is "file://" with the volume's number, then the path.
    const char* query = "SELECT * FROM media WHERE substr(url, instr(substr(url, 8), '/') + 7) = ?";
    if (sqlite3_prepare_v2(db, query, -1, &select, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(select, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW)
            for (int column = 0; column < sqlite3_column_count(select); ++column)
            {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, column));
                const std::string value(bytes ? bytes : "", size_t(sqlite3_column_bytes(select, column)));
                row[sqlite3_column_name(select, column)] = std::to_string(sqlite3_column_type(select, column)) + ":" + value;
            }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return row;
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
        if (serverPid > 0 && !serverReaped) started.push_back(serverPid);
        for (HoldingHost& holder : holders)
        {
            if (holder.input >= 0) ::close(holder.input);
            ::close(holder.output);
            if (holder.pid > 0) started.push_back(holder.pid);
        }
        for (const pid_t pid : started)
            if (::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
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

    // A host program that stays connected (its hold command) until release.
    struct HoldingHost
    {
        pid_t pid = -1;
        int input = -1;  // its standard input; closing it lets the host go
        int output = -1; // its standard output
    };
    // Starts a holding host and waits until it says it is connected; false when it ends
    // or says nothing else.
    bool startHoldingHost(HoldingHost& holder)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
        const std::string errFile = home / ("hold-err-" + std::to_string(runs++) + ".txt");
        holder.pid = startProgram(QM_OBRINET_HOST, {"hold"}, {"", errFile, out[1], in[0]});
        ::close(in[0]);
        ::close(out[1]);
        holder.input = in[1];
        holder.output = out[0];
        holders.push_back(holder);
        if (holder.pid <= 0) return false;
        // The line comes once the host is connected; the read ends with the host, or after
        // a generous limit.
        std::string said;
        char c = 0;
        pollfd readable{holder.output, POLLIN, 0};
        while (said.find('\n') == std::string::npos && ::poll(&readable, 1, 180000) == 1 &&
               ::read(holder.output, &c, 1) == 1)
            said += c;
        if (said != "connected\n")
            ADD_FAILURE() << "the holding host said \"" << said << "\"\n" << fileText(errFile);
        return said == "connected\n";
    }
    // Starts the server that the test's hosts will find, and waits until it serves. A
    // host that starts one gives up when it has not bound within its attempts (28 s),
    // which a loaded machine can take; this test's child, it is reaped here.
    void startServerForTheHosts()
    {
        const StartedServer server = startStandaloneServer(false);
        ASSERT_GT(server.pid, 0);
        serverPid = server.pid;
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::filesystem::exists(userAddressFile()) &&
                       recordedServers() == std::vector<pid_t>{serverPid};
            },
            180s))
            << "the server serves\n"
            << fileText(server.errFile) << runningDocument();
    }

    // Lets the holding host go; its exit status.
    static int releaseHoldingHost(HoldingHost& holder)
    {
        ::close(holder.input);
        holder.input = -1;
        return exitStatusWithin(holder.pid, 120s);
    }

    // Starts the staged server as the README does, standing alone; its errors go to a file.
    // Without keepRunning it stops by itself after its last host.
    struct StartedServer
    {
        pid_t pid = -1;
        std::string errFile;
    };
    // A launcher, when given, runs the server: its program and arguments before the
    // server's path.
    StartedServer startStandaloneServer(bool keepRunning = true, std::vector<std::string> launcher = {})
    {
        StartedServer server;
        server.errFile = home / ("server-err-" + std::to_string(runs++) + ".txt");
        std::vector<std::string> arguments = {"--usermode", "--standalone"};
        if (keepRunning) arguments.push_back("--keeprunning");
        std::string program = QM_ZENTROME_PROGRAM;
        if (!launcher.empty())
        {
            arguments.insert(arguments.begin(), program);
            arguments.insert(arguments.begin(), launcher.begin() + 1, launcher.end());
            program = launcher.front();
        }
        server.pid = startProgram(program, arguments, "/dev/null", server.errFile);
        if (server.pid > 0) started.push_back(server.pid);
        return server;
    }

    // Starts the server (through the launcher), waits until it serves and names it the
    // test's server.
    void startServingServer(std::vector<std::string> launcher = {})
    {
        const StartedServer server = startStandaloneServer(true, std::move(launcher));
        ASSERT_GT(server.pid, 0);
        serverPid = server.pid;
        serverReaped = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::filesystem::exists(userAddressFile()) &&
                       recordedServers() == std::vector<pid_t>{serverPid};
            },
            180s))
            << "the server serves\n"
            << fileText(server.errFile) << runningDocument();
    }

    // Stops the test's server through the marker; its exit status.
    int stopTheServer()
    {
        const int status = stopThroughMarker(serverPid);
        serverReaped = true;
        return status;
    }

    std::string catalogueFolder() const { return home / "config/Quelmarsh Varnhold Server"; }
    std::string catalogue() const { return catalogueFolder() + "/varnhold3.db"; }

    // The names beside the catalogue that a set-aside file of it carries.
    std::set<std::string> setAsideNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(catalogueFolder()))
            if (entry.path().filename().string().starts_with("varnhold3.db."))
                names.insert(entry.path().string());
        return names;
    }

    // The exit status of a child once it has ended within the limit; -1 while it runs on,
    // -2 when a signal ended it.
    static int exitStatusWithin(pid_t pid, std::chrono::seconds limit)
    {
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    std::string shutdownMarker() const { return home / "data/Quelmarsh/Zentrome.shutdown"; }

    // Browses the folder until it lists the paths (below the folder, sorted), within the
    // limit; false with the last listing in the browse otherwise.
    bool browsesAs(const std::string& folder, const std::vector<std::string>& below, ProgramRun& browse,
                   std::chrono::seconds limit)
    {
        std::vector<std::string> expected;
        for (const std::string& name : below)
            expected.push_back(folder + "/" + name);
        return waitUntil(
            [&]
            {
                browse = host({"browse", folder});
                return browse.exitCode == 0 && linesOf(browse.out) == expected;
            },
            limit);
    }

    // Stops the server through the shutdown marker and waits for it; its exit status.
    int stopThroughMarker(pid_t pid)
    {
        std::ofstream{shutdownMarker()};
        const int status = exitStatusWithin(pid, 120s);
        std::filesystem::remove(shutdownMarker());
        return status;
    }

    // Registers the staged server for the user as tools/run.sh does: by its real path,
    // which the registry matches running servers by.
    void registerServer()
    {
        const ProgramRun registered =
            run(std::filesystem::canonical(QM_ZENTROME_PROGRAM), {"--registerservice", "--usermode"});
        ASSERT_EQ(0, registered.exitCode) << registered.err;
    }

    bool browsesTheMusic(ProgramRun& browse)
    {
        browse = host({"browse", music});
        return browse.exitCode == 0 &&
               linesOf(browse.out) ==
                   std::vector<std::string>{music + "/kick.wav", music + "/pad.wav", music + "/snare.wav"};
    }

    void waitForTheAddressToBeFree()
    {
        // A server of another tree still stopping holds the user's one address; a killed
        // one's socket file is cleared.
        ASSERT_TRUE(waitUntil([] { return addressIsFree(userAddressFile()); }, 120s))
            << "another server serves " << userAddressFile();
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
    FS::Testing::ScopedUserFolders userFolders{home};
    // tools/run.sh runs this build's staged programs, not a run build of its own: the
    // folder is built, so its build step finds nothing to do.
    FS::Testing::ScopedEnvironment buildFolder{"QM_RUN_BUILD_DIR", QM_BUILD_FOLDER};
    const std::string music = std::filesystem::weakly_canonical(home / "Music").string();
    pid_t serverPid = -1;
    bool serverReaped = false;
    std::vector<pid_t> started; // servers this test started itself
    std::vector<HoldingHost> holders;
    int runs = 0;
};

TEST_F(ClientEndToEnd, BrowseSearchTagAndSearchAgainThroughOneServerThatStopsAfterTheLastHost)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    // Registered as tools/run.sh does it.
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());
    HoldingHost holder;
    ASSERT_TRUE(startHoldingHost(holder));
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("hold"));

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

    // The media the search found reach the catalogue through the server's writer, and
    // so does the edit: each step asks again until it is there.
    ProgramRun tag;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            tag = host({"tag", music + "/kick.wav", "MediaRating=4"});
            return tag.exitCode == 0;
        },
        60s))
        << "exit " << tag.exitCode << "\n"
        << tag.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("tag"));

    ProgramRun rated;
    const bool found = waitUntil(
        [&]
        {
            rated = host({"search", music, "MediaRating = 4"});
            return rated.exitCode == 0 && linesOf(rated.out) == std::vector<std::string>{music + "/kick.wav"};
        },
        60s);
    EXPECT_TRUE(found) << "exit " << rated.exitCode << ", printed " << rated.out << "\n" << rated.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("search by rating"));

    EXPECT_EQ(0, releaseHoldingHost(holder));
    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after the last host";
    EXPECT_TRUE(recordedServers().empty()) << runningDocument();
    EXPECT_FALSE(std::filesystem::exists(userAddressFile()));
}

// Everything the server makes below the user's folders during a first scan and its
// stop is the user's alone, whatever the umask lets through.
TEST_F(ClientEndToEnd, AFirstScanLeavesOnlyOwnerOnlyFilesAndFolders)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    const FS::Testing::ScopedUmask permissive(022);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());

    const ProgramRun browse = run(QM_RUN_SCRIPT, {music});
    ASSERT_EQ(0, browse.exitCode) << browse.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("browse"));
    // The scan states and settings are written when the server stops.
    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after the last host";

    // What may stay open to others, and why.
    const std::map<std::string, std::string> exceptions = {
        {home / "system", "stands for the machine-wide data folder (/var/lib), which every user reads"},
    };
    std::vector<std::string> opened;
    std::set<std::string> walked;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(home.path); it != fs::recursive_directory_iterator();
         ++it)
    {
        const fs::path& path = it->path();
        // The test's own media and the programs' output.
        if (path == music ||
            (path.parent_path() == home.path &&
             std::regex_match(path.filename().string(), std::regex(R"((out|err)-\d+\.txt)"))))
        {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        walked.insert(path.string());
        const fs::perms perms = it->symlink_status().permissions();
        if ((perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none ||
            exceptions.count(path.string()))
            continue;
        std::ostringstream entry;
        entry << path.string() << " " << std::oct << static_cast<unsigned>(perms);
        opened.push_back(entry.str());
    }
    const std::string preferences = home / "config/Quelmarsh Varnhold Server/";
    for (const std::string& made :
         {preferences + "varnhold3.db", preferences + "scannedFolders3.bin", preferences + "Defaults.xml",
          home / "data/Quelmarsh/MediaServices/Services.xml"})
        EXPECT_EQ(1u, walked.count(made)) << made << " was made and looked at";
    EXPECT_EQ(std::vector<std::string>{}, opened);
}

TEST_F(ClientEndToEnd, AnUnregisteredServiceGivesTheFallbackAndExitsWithTwo)
{
    const ProgramRun browse = host({"browse", music});
    EXPECT_EQ(2, browse.exitCode) << browse.err;
    EXPECT_TRUE(browse.out.empty());
    EXPECT_NE(std::string::npos, browse.err.find("Service \"zentrome 0_9_3\" not registered.")) << browse.err;
}

// A shutdown file left behind stops every server right after its start: the host whose
// server ended so names the file, which its own messages cannot tell.
TEST_F(ClientEndToEnd, TheHostNamesALeftoverShutdownFileThatStoppedItsServer)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    std::ofstream{shutdownMarker()};
    const ProgramRun browse = host({"browse", music});
    EXPECT_EQ(2, browse.exitCode) << browse.err;
    EXPECT_EQ("", browse.out);
    EXPECT_NE(std::string::npos, browse.err.find("obrinet-host: the server stops at once while the shutdown file " +
                                                 shutdownMarker() + " is there; remove it\n"))
        << browse.err;
    // The file stays until the server it stopped has gone.
    EXPECT_TRUE(waitUntil([] { return !std::filesystem::exists(userAddressFile()); }, 60s));
    EXPECT_TRUE(waitUntil([&] { return recordedServers().empty(); }, 60s)) << runningDocument();
    std::filesystem::remove(shutdownMarker());
}

// The README's stand-alone server, started while the server a host started counts down
// after that host: it must not serve without its socket, nor take the serving one's record.
TEST_F(ClientEndToEnd, ASecondServerStartedDuringTheCountDownEndsAndALaterHostStillBrowses)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ProgramRun browse;
    ASSERT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("first host"));
    const pid_t first = serverPid;

    const StartedServer second = startStandaloneServer();
    ASSERT_GT(second.pid, 0);
    const int secondStatus = exitStatusWithin(second.pid, 90s);
    if (secondStatus != -1)
    {
        EXPECT_EQ(1, secondStatus);
        const std::string said = fileText(second.errFile);
        EXPECT_NE(std::string::npos, said.find("is served by process " + std::to_string(first))) << said;
        // Unless the first had ended meanwhile, its record is still there and its own.
        if (::kill(first, 0) == 0 && ::waitpid(first, nullptr, WNOHANG) == 0)
        {
            EXPECT_EQ(std::vector<pid_t>{first}, recordedServers()) << runningDocument();
        }
    }
    // The first stops by itself after its count-down; a host afterwards reaches a server.
    EXPECT_EQ(0, serverExitStatus(90s)) << "the first server ends after its count-down";
    std::this_thread::sleep_for(5s); // a host 25 s after the second server's start
    ASSERT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;

    const std::vector<pid_t> serving = recordedServers();
    ASSERT_EQ(1u, serving.size()) << runningDocument();
    EXPECT_EQ(0, stopThroughMarker(serving[0]));
}

// Two servers started at once: one serves, the other ends with 1 and leaves the record to
// it. A serving server killed outright leaves its socket file behind; the next one replaces it.
TEST_F(ClientEndToEnd, OfTwoServersStartedAtOnceOneServesAndAKilledOnesFileIsReplaced)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    const StartedServer one = startStandaloneServer();
    const StartedServer two = startStandaloneServer();
    ASSERT_GT(one.pid, 0);
    ASSERT_GT(two.pid, 0);

    pid_t ended = -1;
    int status = 0;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            for (const pid_t pid : {one.pid, two.pid})
                if (::waitpid(pid, &status, WNOHANG) == pid) ended = pid;
            return ended != -1;
        },
        90s))
        << "one of the two ends";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    const pid_t serving = ended == one.pid ? two.pid : one.pid;
    EXPECT_EQ(-1, exitStatusWithin(serving, 2s)) << "the other serves on";
    EXPECT_NE(std::string::npos, fileText(ended == one.pid ? one.errFile : two.errFile)
                                     .find("is served by process " + std::to_string(serving)));
    ProgramRun browse;
    ASSERT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
    EXPECT_EQ(std::vector<pid_t>{serving}, recordedServers()) << runningDocument();

    ::kill(serving, SIGKILL);
    EXPECT_EQ(-2, exitStatusWithin(serving, 30s));
    EXPECT_TRUE(std::filesystem::exists(userAddressFile())) << "a killed server leaves its socket file";

    // The host's registry finds the recorded server gone and starts the next one.
    ASSERT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
    serverPid = -1;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("after the kill"));
    EXPECT_NE(serving, serverPid);
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;
    EXPECT_FALSE(std::filesystem::exists(userAddressFile()));
}

// The socket file of a killed server is cleared before the next case waits on it: a
// case that failed leaves nothing that holds up the next ones. A served one stays.
TEST_F(ClientEndToEnd, TheWaitForTheAddressClearsAKilledServersFileAndLeavesAServedOne)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServingServer());
    EXPECT_FALSE(addressIsFree(userAddressFile()));
    EXPECT_TRUE(std::filesystem::exists(userAddressFile())) << "the served file stays";
    ProgramRun browse;
    EXPECT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;

    ::kill(serverPid, SIGKILL);
    EXPECT_EQ(-2, exitStatusWithin(serverPid, 30s));
    serverReaped = true;
    ASSERT_TRUE(std::filesystem::exists(userAddressFile())) << "a killed server leaves its socket file";
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
    EXPECT_FALSE(std::filesystem::exists(userAddressFile()));
}

// The refusals that need the server's attribute records, and values that are values
// however much they look like SQL.
TEST_F(ClientEndToEnd, SearchAndTagRefuseUnknownAttributesAndValuesThatDoNotFitAndNeverRunAValueAsSql)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    const std::string odd = music + "/it's 50%_off; x.wav";
    Zentrome::Testing::writeShortWav(odd);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());
    HoldingHost holder;
    ASSERT_TRUE(startHoldingHost(holder));
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("hold"));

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
    EXPECT_EQ(0, releaseHoldingHost(holder));
    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after the last host";
}

// Names the catalogue cannot hold are left out with a line in the server's log; names
// it holds come one a line, with control characters and backslashes escaped.
TEST_F(ClientEndToEnd, ABrowsePrintsOddNamesEscapedAndTheServerLogsWhatItLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    for (const char* name : {"two\nlines.wav", "back\\slash.wav", "bad\xFF.wav"})
        Zentrome::Testing::writeShortWav(music + "/" + name);
    const std::string serverLogs = home / "data/Quelmarsh/Zentrome/Logs/Server";
    std::filesystem::create_directories(serverLogs);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ProgramRun browse = host({"browse", music});
    ASSERT_EQ(0, browse.exitCode) << browse.err;
    EXPECT_EQ((std::vector<std::string>{music + "/back\\\\slash.wav", music + "/kick.wav", music + "/pad.wav",
                                        music + "/snare.wav", music + "/two\\nlines.wav"}),
              linesOf(browse.out));
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("browse"));
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;

    std::string logged;
    for (const auto& file : std::filesystem::directory_iterator(serverLogs))
        logged += fileText(file.path());
    EXPECT_NE(std::string::npos,
              logged.find("FileSystemCache::scanFolder: left out [" + music + "/bad\\xFF.wav]: its name is not valid UTF-8\n"))
        << logged.substr(0, 4000);
}

// Another user's file on the user's address (the lock file or the socket file, of any
// kind) keeps the user's server from serving: the server ends at once and names the file
// and its owner, and the host, whose registry started that server, says the same
// without waiting out its attempts (28 s). Only root can give a file to another user.
TEST_F(ClientEndToEnd, AnotherUsersFileOnTheAddressIsNamedByTheServerAndTheHostAtOnce)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    const std::string socketFile = userAddressFile();
    const struct
    {
        std::string path;
        bool folder; // else a symbolic link
        std::string kind;
    } cases[] = {
        {socketFile + ".lock", true, "a folder"},
        {socketFile, false, "a symbolic link"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // An ended server of the user's own leaves its lock file behind.
        std::filesystem::remove(c.path);
        if (c.folder)
            std::filesystem::create_directory(c.path);
        else
            std::filesystem::create_symlink(home / "target", c.path);
        // Left there, it would keep every later server of the user from serving.
        struct RemovedAtEnd
        {
            const std::string& path;
            ~RemovedAtEnd()
            {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        };
        const RemovedAtEnd removed{c.path};
        ASSERT_EQ(0, ::lchown(c.path.c_str(), 54321, 54321));
        const std::string named = "The media-service address cannot be used: " + c.path + " is " + c.kind +
                                  " of user 54321 (uid 54321).\n";

        const StartedServer server = startStandaloneServer();
        ASSERT_GT(server.pid, 0);
        EXPECT_EQ(1, exitStatusWithin(server.pid, 120s));
        EXPECT_EQ("zentrome: the media-service address cannot be used: " + c.path + " is " + c.kind +
                      " of user 54321 (uid 54321)\n",
                  fileText(server.errFile));

        const auto begun = std::chrono::steady_clock::now();
        const ProgramRun browse = host({"browse", music});
        const auto took = std::chrono::steady_clock::now() - begun;
        EXPECT_EQ(2, browse.exitCode) << browse.err;
        EXPECT_NE(std::string::npos, browse.err.find(named)) << browse.err;
        EXPECT_LT(took, 25s) << "the host waited out its attempts";
        EXPECT_FALSE(std::filesystem::exists(home / "target")) << "the link's target is untouched";
    }
}

// A host whose server is killed during the scan of its browse reports the lost server,
// never an empty answer. The server is killed at an open of the folder while the
// browse's host is connected: its include watches the folder and its scan lists it.
TEST_F(ClientEndToEnd, ABrowseWhoseServerIsKilledDuringTheScanExitsWithTwo)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    const std::string tree = music + "/many";
    std::filesystem::create_directories(tree);
    for (int i = 0; i < 2000; ++i)
        std::ofstream(tree + "/take " + std::to_string(i) + ".wav");
    ASSERT_NO_FATAL_FAILURE(registerServer());
    // Serving before the first host looks for it, which would otherwise start its own.
    ASSERT_NO_FATAL_FAILURE(startServingServer());
    const ProgramRun first = host({"state", tree});
    ASSERT_EQ(0, first.exitCode) << first.err;
    ASSERT_EQ(std::vector<pid_t>{serverPid}, recordedServers()) << runningDocument();
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_LE(0, watch);
    ASSERT_LE(0, ::inotify_add_watch(watch, tree.c_str(), IN_OPEN));

    // The first host's connection is gone before the browse's is looked for.
    ASSERT_TRUE(waitUntil([&] { return connectedHosts(serverPid) == 0; }, 120s));

    ProgramRun browse;
    std::thread hostThread([&] { browse = host({"browse", tree}); });
    // An open while no host is connected is the server's own (its watch of a volume
    // mounted at /tmp lists the folder when it starts, and a loaded machine may delay
    // that until after the first host): only one while the browse's host is connected
    // belongs to the browse.
    bool scanning = false;
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (!scanning && std::chrono::steady_clock::now() < giveUp)
    {
        pollfd opened{watch, POLLIN, 0};
        if (::poll(&opened, 1, 1000) != 1) continue;
        alignas(inotify_event) char events[4096];
        while (::read(watch, events, sizeof events) > 0)
        {
        }
        scanning = connectedHosts(serverPid) > 0;
    }
    if (scanning) ::kill(serverPid, SIGKILL);
    hostThread.join();
    ::close(watch);
    ASSERT_TRUE(scanning) << "the server never opened " << tree << "; the host printed " << browse.out.size()
                          << " bytes, exit " << browse.exitCode << "\n"
                          << browse.err;
    EXPECT_EQ(2, browse.exitCode) << browse.err;
    EXPECT_EQ("", browse.out);
    EXPECT_NE(std::string::npos,
              browse.err.find("obrinet-host: the media service stopped before answering\n"))
        << browse.err;
    EXPECT_EQ(-2, exitStatusWithin(serverPid, 10s)) << "the kill ended the server";
    serverReaped = true;
    // A killed server leaves its address behind.
    std::filesystem::remove(userAddressFile());
}

// A host killed right after it connected, in its set-up, never terminates its client.
// The server finds its host gone and counts down after it as after a host that left.
TEST_F(ClientEndToEnd, AHostKilledInItsSetUpDoesNotKeepTheServerRunning)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());
    const std::string errFile = home / "killed-err.txt";
    int input[2];
    ASSERT_EQ(0, ::pipe2(input, O_CLOEXEC));
    const pid_t killed = startProgram(QM_OBRINET_HOST, {"hold"}, {"/dev/null", errFile, -1, input[0]});
    ::close(input[0]);
    ASSERT_GT(killed, 0);
    started.push_back(killed);
    ASSERT_TRUE(waitUntil([&] { return connectedHosts(serverPid) > 0; }, 180s)) << fileText(errFile);
    ::kill(killed, SIGKILL);
    EXPECT_EQ(-2, exitStatusWithin(killed, 30s));
    ::close(input[1]);

    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after its killed host\n"
                                                    << runningDocument();
    EXPECT_TRUE(recordedServers().empty()) << runningDocument();
}

// How this user makes a mount namespace of its own: root directly, another user as the
// root of a user namespace of its own, whose programs then run as the user again in a
// nested one. unshare's options, and what runs a program as the user inside.
struct PrivateMounts
{
    std::vector<std::string> unshare;
    std::string asUser;
};
PrivateMounts privateMounts()
{
    if (::geteuid() == 0) return {{"--mount", "--propagation", "private"}, ""};
    return {{"--map-root-user", "--mount", "--propagation", "private"},
            "unshare --user --map-user=" + std::to_string(::geteuid()) + " --map-group=" + std::to_string(::getegid()) +
                " "};
}

// A host of the same user in another mount namespace with a /tmp and a home of its own
// (a sandboxed service, a container) finds no server recorded there and starts its own:
// the serving one here, a process of the same program, is never ended by that.
TEST_F(ClientEndToEnd, AHostInAPrivateTmpStartsItsOwnServerAndLeavesTheServingOneRunning)
{
    const PrivateMounts mounts = privateMounts();
    std::vector<std::string> probe = mounts.unshare;
    probe.insert(probe.end(), {"sh", "-c", "mount -t tmpfs tmpfs /tmp && " + mounts.asUser + "true"});
    if (const ProgramRun tried = run("/usr/bin/unshare", probe); tried.exitCode != 0)
        GTEST_SKIP() << (::geteuid() == 0 ? "root can make no mount namespace here: "
                                          : "this user can make no user namespace with a /tmp of its own here "
                                            "(unprivileged user namespaces are off): ")
                     << tried.err;
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());
    HoldingHost holder;
    ASSERT_TRUE(startHoldingHost(holder));

    const std::string other = home / "other";
    std::filesystem::create_directories(other);
    const std::string server = std::filesystem::canonical(QM_ZENTROME_PROGRAM).string();
    // The test's home and the programs may lie in /tmp: the fresh /tmp gets binds of
    // them before it takes /tmp's place.
    const std::string script = R"(set -e
fresh="$1/fresh-tmp"
mkdir -p "$fresh"
mount -t tmpfs tmpfs "$fresh"
for kept in "$5" "$6"; do
  case "$kept" in /tmp/*) mkdir -p "$fresh/${kept#/tmp/}"; mount --bind "$kept" "$fresh/${kept#/tmp/}";; esac
done
mount --rbind "$fresh" /tmp
export HOME="$1" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" XDG_CACHE_HOME="$1/cache" \
  XDG_STATE_HOME="$1/state" QUELMARSH_SYSTEM_DATA="$1/system"
)" + mounts.asUser + R"("$2" --registerservice --usermode >/dev/null
exec )" + mounts.asUser + R"("$3" browse "$4"
)";
    std::vector<std::string> sandbox = mounts.unshare;
    sandbox.insert(sandbox.end(), {"sh", "-c", script, "sh", other, server, QM_OBRINET_HOST, music,
                                   std::filesystem::canonical(home.path).string(),
                                   std::filesystem::canonical(QM_BUILD_FOLDER).string()});
    const ProgramRun sandboxed = run("/usr/bin/unshare", sandbox);
    EXPECT_EQ(0, sandboxed.exitCode) << sandboxed.err;
    EXPECT_EQ((std::vector<std::string>{music + "/kick.wav", music + "/pad.wav", music + "/snare.wav"}),
              linesOf(sandboxed.out));
    const std::string otherRecord = fileText(other + "/data/Quelmarsh/MediaServices/ServicesRunning.xml");
    std::smatch found;
    const bool recorded = std::regex_search(otherRecord, found, std::regex(R"re(process-id="(\d+)")re"));
    EXPECT_TRUE(recorded) << otherRecord;
    if (recorded)
    {
        const pid_t own = pid_t(std::stol(found[1]));
        EXPECT_NE(serverPid, own) << "the sandboxed host has a server of its own";
        started.push_back(own);
        std::ofstream{other + "/data/Quelmarsh/Zentrome.shutdown"};
        EXPECT_EQ(0, exitStatusWithin(own, 120s));
    }

    EXPECT_EQ(-1, exitStatusWithin(serverPid, 2s)) << "the serving server runs on";
    ProgramRun browse;
    EXPECT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("after the sandboxed host"));
    EXPECT_EQ(0, releaseHoldingHost(holder));
    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after the last host";
}

// A tag changes the tagged attribute of a file's and of a folder's row and nothing else
// of it: the catalogue's bytes of every other column stay, and a name search finds both.
TEST_F(ClientEndToEnd, ATagChangesOnlyTheTaggedAttributeOfAFileAndOfAFolder)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    FolderOutsideTmp tree;
    if (tree.path.empty()) GTEST_SKIP() << "no folder where the library shows a tree: " << tree.why;
    const std::string kit = makeKit(tree, {"kick.wav", "snare.wav"});
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServerForTheHosts());
    HoldingHost holder;
    ASSERT_TRUE(startHoldingHost(holder));

    ProgramRun browse;
    ASSERT_TRUE(browsesAs(tree.path, {"Kit", "Kit/kick.wav", "Kit/snare.wav"}, browse, 60s))
        << browse.exitCode << "\n" << browse.out << browse.err;
    const std::string file = kit + "/kick.wav";
    // The scan's rows are written by the server's writer after the browse's answer.
    StoredRow fileBefore, folderBefore;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            fileBefore = storedRow(catalogue(), file);
            folderBefore = storedRow(catalogue(), kit);
            return fileBefore["FileName"] == "3:kick.wav" && folderBefore["FileName"] == "3:Kit";
        },
        60s));

    for (const auto& [path, value] : {std::pair{file, "4"}, std::pair{kit, "3"}})
    {
        const ProgramRun tag = host({"tag", path, std::string("MediaRating=") + value});
        EXPECT_EQ(0, tag.exitCode) << path << "\n" << tag.err;
        // A tag that succeeds prints nothing: the progress dialog's steps only with --verbose.
        EXPECT_EQ("", tag.out + tag.err) << path;
    }
    StoredRow fileAfter, folderAfter;
    ASSERT_TRUE(waitUntil(
        [&]
        {
            fileAfter = storedRow(catalogue(), file);
            folderAfter = storedRow(catalogue(), kit);
            return fileAfter["MediaRating"] == "1:4" && folderAfter["MediaRating"] == "1:3";
        },
        60s))
        << fileAfter["MediaRating"] << " " << folderAfter["MediaRating"];
    for (StoredRow* row : {&fileBefore, &folderBefore, &fileAfter, &folderAfter})
    {
        row->erase("MediaRating");
        row->erase("f_MediaRating");
    }
    EXPECT_EQ(fileBefore, fileAfter);
    EXPECT_EQ(folderBefore, folderAfter);

    const ProgramRun named = host({"search", tree.path, "FileName contains ki"});
    EXPECT_EQ(0, named.exitCode) << named.err;
    EXPECT_EQ((std::vector<std::string>{kit, file}), linesOf(named.out)) << named.err;

    EXPECT_EQ(0, releaseHoldingHost(holder));
    EXPECT_EQ(0, serverExitStatus(kCountDownLimit)) << "the server stops by itself after the last host";
}

// Files and folders added, renamed and removed in a browsed tree reach the next browses,
// whether the server follows them as they happen or they happened while none ran.
TEST_F(ClientEndToEnd, ChangesWhileTheServerRunsAndWhileNoneRunsReachTheNextBrowse)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    FolderOutsideTmp tree;
    if (tree.path.empty()) GTEST_SKIP() << "no folder where the library shows a tree: " << tree.why;
    const std::string kit = makeKit(tree, {"a.wav", "b.wav"});
    // Dates are compared in whole seconds: the changes below fall into later ones.
    const auto earlier = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const std::string& folder : {tree.path, kit})
        std::filesystem::last_write_time(folder, earlier);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServingServer());

    ProgramRun browse;
    ASSERT_TRUE(browsesAs(tree.path, {"Kit", "Kit/a.wav", "Kit/b.wav"}, browse, 120s))
        << browse.exitCode << "\n" << browse.out << browse.err;

    // While the server runs and no host is connected.
    ASSERT_TRUE(waitUntil([&] { return connectedHosts(serverPid) == 0; }, 120s));
    std::filesystem::copy_file(kit + "/a.wav", kit + "/added.wav");
    std::filesystem::rename(kit + "/a.wav", kit + "/renamed.wav");
    std::filesystem::remove(kit + "/b.wav");
    std::filesystem::create_directories(kit + "/New");
    Zentrome::Testing::writeShortWav(kit + "/New/inside.wav");
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(browsesAs(tree.path, {"Kit", "Kit/New", "Kit/New/inside.wav", "Kit/added.wav", "Kit/renamed.wav"},
                          browse, 120s))
        << browse.exitCode << "\n" << browse.out << browse.err;
    std::cout << "the changes were browsed after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - changed)
                     .count()
              << " ms\n";
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;

    // While no server runs; the next host starts one, whose first browse is right.
    std::filesystem::rename(kit + "/New", kit + "/Newer");
    std::filesystem::remove(kit + "/renamed.wav");
    Zentrome::Testing::writeShortWav(kit + "/offline.wav");
    browse = host({"browse", tree.path});
    EXPECT_EQ(0, browse.exitCode) << browse.err;
    EXPECT_EQ((std::vector<std::string>{kit, kit + "/Newer", kit + "/Newer/inside.wav", kit + "/added.wav",
                                        kit + "/offline.wav"}),
              linesOf(browse.out))
        << browse.err;
    serverPid = -1;
    serverReaped = false;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("after the restart"));
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;
}

// Each damaged form of the catalogue, found by the server at its start: the file is set
// aside beside it, untouched and owner-only, a new catalogue is made, and the very next
// browse scans the music again and lists it.
TEST_F(ClientEndToEnd, EachDamagedCatalogueIsSetAsideAndTheNextBrowseListsTheMusicAgain)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    namespace fs = std::filesystem;
    struct Case
    {
        const char* form;
        const char* why;
        std::function<void(const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"half file", "corrupt",
         [](const std::string& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"random bytes", "notadb",
         [](const std::string& file)
         {
             std::string noise(fs::file_size(file), '\0');
             unsigned state = 127;
             for (char& c : noise)
                 c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << noise;
         }},
        {"folder in its place", "notadb",
         [](const std::string& file)
         {
             fs::remove(file);
             fs::create_directory(file);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.form);
        ASSERT_NO_FATAL_FAILURE(startServingServer());
        ProgramRun browse;
        ASSERT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
        ASSERT_EQ(0, stopTheServer());

        c.damage(catalogue());
        const bool folder = fs::is_directory(catalogue());
        const std::string damaged = folder ? std::string() : fileText(catalogue());
        const std::set<std::string> before = setAsideNames();

        ASSERT_NO_FATAL_FAILURE(startServingServer());
        EXPECT_TRUE(browsesTheMusic(browse)) << browse.exitCode << "\n" << browse.out << browse.err;
        EXPECT_EQ(0, stopTheServer());

        std::vector<std::string> added;
        for (const std::string& name : setAsideNames())
            if (!before.contains(name)) added.push_back(name);
        ASSERT_EQ(1u, added.size());
        EXPECT_TRUE(std::regex_match(
            added[0],
            std::regex(std::regex_replace(catalogue(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                       "\\." + c.why + R"(-\d{8}T\d{6}Z)")))
            << added[0];
        EXPECT_EQ(folder ? 0700u : 0600u, FS::Testing::modeOf(added[0]));
        if (!folder)
        {
            EXPECT_EQ(damaged, fileText(added[0])) << "set aside byte for byte";
        }
        EXPECT_TRUE(fs::is_regular_file(catalogue()));
    }
}

// A server that can make no catalogue (its folder may not be written) answers every call
// empty: a browse and a search end with 2 and name the catalogue file, a state is
// answered. Root runs the server without the capabilities that pass over mode bits.
TEST_F(ClientEndToEnd, WithoutACatalogueEveryCallIsAnsweredAndTheHostNamesTheFile)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    std::filesystem::create_directories(catalogueFolder());
    ::chmod(catalogueFolder().c_str(), 0500);
    std::vector<std::string> asAnyUser;
    if (::geteuid() == 0)
        asAnyUser = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search,-fowner",
                     "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
    ASSERT_NO_FATAL_FAILURE(startServingServer(asAnyUser));

    const std::string expected = "obrinet-host: the catalogue " + catalogue() +
                                 " could not be opened: unable to open database file (SQLITE_CANTOPEN)\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"browse", music},
          std::vector<std::string>{"search", music, "FileName contains kick"}})
    {
        const ProgramRun answer = host(arguments);
        EXPECT_EQ(2, answer.exitCode) << arguments[0] << "\n" << answer.err;
        EXPECT_EQ("", answer.out) << arguments[0];
        EXPECT_NE(std::string::npos, answer.err.find(expected)) << arguments[0] << "\n" << answer.err;
    }
    const ProgramRun state = host({"state", music});
    EXPECT_EQ(0, state.exitCode) << state.err;
    EXPECT_FALSE(std::filesystem::exists(catalogue()));
    EXPECT_EQ(0, stopTheServer());
    ::chmod(catalogueFolder().c_str(), 0700);
}

// A catalogue that cannot grow (the server's file-size limit stands in for a full disk):
// the browse that waited on the scan ends with 2 and says that the catalogue could not
// be written and why; once it may grow again the next browse lists the whole folder.
TEST_F(ClientEndToEnd, ABrowseWhoseRowsCannotBeWrittenExitsWithTwoAndTheNextOneListsEverything)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    ASSERT_NO_FATAL_FAILURE(registerServer());
    // The catalogue as the server makes it, before any scan.
    ASSERT_NO_FATAL_FAILURE(startServingServer());
    const ProgramRun state = host({"state", music});
    ASSERT_EQ(0, state.exitCode) << state.err;
    ASSERT_EQ(0, stopTheServer());

    std::vector<std::string> every = {music + "/kick.wav", music + "/pad.wav", music + "/snare.wav"};
    for (int i = 0; i < 400; ++i)
    {
        const std::string file = music + "/take " + std::to_string(i) + ".wav";
        Zentrome::Testing::writeShortWav(file);
        every.push_back(file);
    }
    std::ranges::sort(every);
    const std::string limit = std::to_string(std::filesystem::file_size(catalogue()) + 4096);
    ASSERT_NO_FATAL_FAILURE(startServingServer({"/usr/bin/prlimit", "--fsize=" + limit + ":unlimited", "--"}));

    const ProgramRun full = host({"browse", music});
    EXPECT_EQ(2, full.exitCode) << full.err;
    EXPECT_EQ("", full.out);
    EXPECT_NE(std::string::npos, full.err.find("obrinet-host: the catalogue " + catalogue() + " could not be written: "))
        << full.err;

    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(0, ::prlimit(serverPid, RLIMIT_FSIZE, &unlimited, nullptr));
    ProgramRun whole;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            whole = host({"browse", music});
            return whole.exitCode == 0 && linesOf(whole.out) == every;
        },
        120s))
        << "exit " << whole.exitCode << ", " << linesOf(whole.out).size() << " of " << every.size() << " lines\n"
        << whole.err;
    EXPECT_EQ(0, stopTheServer());
}

// The user's ratings live only in the catalogue: they outlive what the server does on its
// own while it runs (a file added to a rated folder, a rated folder moved to another
// parent, a rated file touched and rewritten in place) and the compare of the next start
// after more changes made while no server ran, a file renamed meanwhile included.
TEST_F(ClientEndToEnd, RatingsOutliveChangesWhileTheServerRunsAndTheCompareOfTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    FolderOutsideTmp tree;
    ASSERT_FALSE(tree.path.empty());
    const std::string& t = tree.path;
    for (const char* folder : {"d1", "d2", "p"})
        std::filesystem::create_directories(t + "/" + folder);
    for (const char* file : {"d1/a.wav", "d2/b.wav", "f.wav"})
        Zentrome::Testing::writeShortWav(t + "/" + file);
    // Dates are compared in whole seconds: the changes below fall into later ones.
    const auto earlier = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* path : {"", "/d1", "/d2", "/p", "/d1/a.wav", "/d2/b.wav", "/f.wav"})
        std::filesystem::last_write_time(t + path, earlier);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    ASSERT_NO_FATAL_FAILURE(startServingServer());

    ProgramRun browse;
    ASSERT_TRUE(browsesAs(t, {"d1", "d1/a.wav", "d2", "d2/b.wav", "f.wav", "p"}, browse, 120s))
        << browse.exitCode << "\n" << browse.out << browse.err;
    const std::vector<std::pair<std::string, std::string>> ratings = {
        {"d1", "4"}, {"d2", "5"}, {"f.wav", "3"}, {"d1/a.wav", "2"}};
    for (const auto& [path, value] : ratings)
    {
        ProgramRun tag;
        EXPECT_TRUE(waitUntil(
            [&]
            {
                tag = host({"tag", t + "/" + path, "MediaRating=" + value});
                return tag.exitCode == 0;
            },
            60s))
            << path << "\n" << tag.err;
    }
    // Each rating found by a search within the limit, at the path it has now.
    auto ratedAs = [&](const std::map<std::string, std::string>& expected, std::chrono::seconds limit)
    {
        std::string missing;
        const bool found = waitUntil(
            [&]
            {
                missing.clear();
                for (const auto& [value, path] : expected)
                {
                    const ProgramRun search = host({"search", t, "MediaRating = " + value});
                    if (search.exitCode != 0 || linesOf(search.out) != std::vector<std::string>{t + "/" + path})
                        missing += path + " rated " + value + ": exit " + std::to_string(search.exitCode) + ", found [" +
                                   search.out + "] " + search.err + "\n";
                }
                return missing.empty();
            },
            limit);
        return found ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << missing;
    };
    ASSERT_TRUE(ratedAs({{"4", "d1"}, {"5", "d2"}, {"3", "f.wav"}, {"2", "d1/a.wav"}}, 60s));

    // The stored modification date, a whole number of seconds.
    auto storedDate = [&](const std::string& path)
    {
        const std::string stored = storedRow(catalogue(), t + "/" + path)["FileDModified"];
        return stored.starts_with("1:") ? std::stoll(stored.substr(2)) : -1;
    };
    const long long fileDate = storedDate("f.wav");
    ASSERT_GT(fileDate, 0);

    // While the server runs and no host is connected.
    ASSERT_TRUE(waitUntil([&] { return connectedHosts(serverPid) == 0; }, 120s));
    std::filesystem::copy_file(t + "/d1/a.wav", t + "/d1/c.wav");
    std::filesystem::rename(t + "/d2", t + "/p/d2");
    std::ofstream(t + "/f.wav", std::ios::app) << "rewritten in place";
    std::filesystem::last_write_time(t + "/f.wav", earlier + std::chrono::hours(1));
    const std::string touchedSeconds = std::to_string(fileDate + 3600);
    const std::string size = std::to_string(std::filesystem::file_size(t + "/f.wav"));
    EXPECT_TRUE(browsesAs(t, {"d1", "d1/a.wav", "d1/c.wav", "f.wav", "p", "p/d2", "p/d2/b.wav"}, browse, 120s))
        << browse.exitCode << "\n" << browse.out << browse.err;
    EXPECT_TRUE(ratedAs({{"4", "d1"}, {"5", "p/d2"}, {"3", "f.wav"}, {"2", "d1/a.wav"}}, 60s));
    StoredRow touchedRow;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            touchedRow = storedRow(catalogue(), t + "/f.wav");
            return touchedRow["FileDModified"] == "1:" + touchedSeconds && touchedRow["FileSize"] == "1:" + size;
        },
        60s))
        << "the touched file's stored date " << touchedRow["FileDModified"] << " (" << touchedSeconds
        << ") and size " << touchedRow["FileSize"] << " (" << size << ")";
    EXPECT_EQ(touchedRow["MediaRating"], "1:3");
    const long long d1Date = storedDate("d1"), d2Date = storedDate("p/d2");
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;

    // While no server runs; the next host starts one, whose compare finds the changes. The
    // renamed file is the one new file of its folder with the date and size of a vanished one.
    Zentrome::Testing::writeShortWav(t + "/d1/offline.wav");
    std::filesystem::rename(t + "/d1/a.wav", t + "/d1/renamed.wav");
    Zentrome::Testing::writeShortWav(t + "/p/d2/offline.wav");
    browse = host({"browse", t});
    EXPECT_EQ(0, browse.exitCode) << browse.err;
    EXPECT_EQ((std::vector<std::string>{t + "/d1", t + "/d1/c.wav", t + "/d1/offline.wav", t + "/d1/renamed.wav",
                                        t + "/f.wav", t + "/p", t + "/p/d2", t + "/p/d2/b.wav",
                                        t + "/p/d2/offline.wav"}),
              linesOf(browse.out))
        << browse.err;
    serverPid = -1;
    serverReaped = false;
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("after the restart"));
    // The compare rewrote the two folders' rows (their dates changed) before the ratings
    // are asked for.
    EXPECT_TRUE(waitUntil([&] { return storedDate("d1") != d1Date && storedDate("p/d2") != d2Date; }, 60s));
    EXPECT_TRUE(ratedAs({{"4", "d1"}, {"5", "p/d2"}, {"3", "f.wav"}, {"2", "d1/renamed.wav"}}, 60s));
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;
}

// Hosts in steady streams on a machine busy with other work, where a thread of the server
// loses its core at the worst moment: each host's set-up start is held for a while right
// after its trace line, before the service counts it, while the server's other threads
// go on and may end the set-up meanwhile. Host loops send browse, search, state and tag
// one host after the other, each host opening a set-up again, while a folder of the tree
// changes. Every command is answered, and answered right, by the one server.
TEST_F(ClientEndToEnd, HostsInStreamsAreAllAnsweredWhileEachSetUpStartIsHeldAfterItsTraceLine)
{
    ASSERT_NO_FATAL_FAILURE(waitForTheAddressToBeFree());
    FolderOutsideTmp tree;
    ASSERT_FALSE(tree.path.empty()) << tree.why;
    const std::string kit = makeKit(tree, {"Kick 1.wav", "Kick 2.wav", "snare.wav"});
    const std::string changing = tree.path + "/Changing";
    std::filesystem::create_directories(changing);
    ASSERT_NO_FATAL_FAILURE(registerServer());
    // The server writes its log, trace lines and all, only where this folder exists.
    std::filesystem::create_directories(home / "data/Quelmarsh/Zentrome/Logs/Server");
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    // The sanitizer's runtime would refuse a library loaded before it.
    ASSERT_NO_FATAL_FAILURE(
        startServingServer({"/usr/bin/env", std::string("LD_PRELOAD=") + QM_LINE_HOLD,
                            std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                                ":verify_asan_link_order=0",
                            "QM_HOLD_TEXT=::onClientContentInitStart\n", "QM_HOLD_MS=300"}));
    ProgramRun first;
    ASSERT_TRUE(browsesAs(kit, {"Kick 1.wav", "Kick 2.wav", "snare.wav"}, first, 120s))
        << first.exitCode << "\n"
        << first.out << first.err;

    std::atomic<bool> streaming{true};
    std::thread changer(
        [&]
        {
            for (int step = 0; streaming; ++step)
            {
                const std::string name = changing + "/take " + std::to_string(step);
                Zentrome::Testing::writeShortWav(name + ".wav");
                std::error_code ignored;
                if (step >= 1)
                    std::filesystem::rename(changing + "/take " + std::to_string(step - 1) + ".wav",
                                            changing + "/kept " + std::to_string(step - 1) + ".wav", ignored);
                if (step >= 3)
                    std::filesystem::remove(changing + "/kept " + std::to_string(step - 3) + ".wav", ignored);
                std::this_thread::sleep_for(300ms);
            }
        });

    struct Answer
    {
        std::vector<std::string> command;
        ProgramRun run;
        std::chrono::steady_clock::duration took{};
    };
    constexpr int kLoops = 4;
    constexpr int kCommandsEach = 6;
    std::vector<std::vector<Answer>> answers(kLoops);
    std::atomic<bool> wedged{false};
    std::vector<std::thread> loops;
    for (int loop = 0; loop < kLoops; ++loop)
        loops.emplace_back(
            [&, loop]
            {
                // A wedged server would hold every later host as well: a loop stops at its
                // first command cut at the limit.
                for (int step = 0; step < kCommandsEach && !wedged; ++step)
                {
                    const int pick = (loop + step) % 5;
                    std::vector<std::string> command =
                        pick == 0   ? std::vector<std::string>{"browse", kit}
                        : pick == 1 ? std::vector<std::string>{"search", kit, "FileName contains Kick"}
                        : pick == 2 ? std::vector<std::string>{"state", kit}
                        : pick == 3 ? std::vector<std::string>{"tag", kit + "/snare.wav",
                                                               "MediaRating=" + std::to_string(step % 5 + 1)}
                                    : std::vector<std::string>{"browse", changing};
                    const std::string files =
                        home / ("stream-" + std::to_string(loop) + "-" + std::to_string(step));
                    const auto start = std::chrono::steady_clock::now();
                    ProgramRun run =
                        runProgram(QM_OBRINET_HOST, command, files + ".out", files + ".err", 150s);
                    if (run.exitCode == -1) wedged = true;
                    answers[size_t(loop)].push_back(
                        {std::move(command), std::move(run), std::chrono::steady_clock::now() - start});
                }
            });
    for (std::thread& loop : loops)
        loop.join();
    streaming = false;
    changer.join();

    const std::string kicks = kit + "/Kick 1.wav\n" + kit + "/Kick 2.wav\n";
    const std::map<std::string, std::string> printed = {{"browse", kicks + kit + "/snare.wav\n"},
                                                        {"search", kicks},
                                                        {"state", "kCompletelyScanned\n"},
                                                        {"tag", ""}};
    std::chrono::steady_clock::duration longest{};
    for (const std::vector<Answer>& loop : answers)
        for (const Answer& answer : loop)
        {
            longest = std::max(longest, answer.took);
            std::string command;
            for (const std::string& word : answer.command)
                command += word + " ";
            EXPECT_EQ(0, answer.run.exitCode) << command << "\n" << answer.run.err;
            // The changing folder's listing depends on the moment; a tag prints nothing.
            if (answer.run.exitCode != 0 || answer.command[1] == changing) continue;
            EXPECT_EQ(printed.at(answer.command[0]), answer.run.out) << command;
        }
    std::cout << "longest wait of a streamed command: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms\n";
    EXPECT_FALSE(wedged) << "a command was cut after 150 s";
    ASSERT_NO_FATAL_FAILURE(expectTheSameServer("after the streams"));
    EXPECT_EQ(0, stopThroughMarker(serverPid));
    serverReaped = true;
}

} // namespace
} // namespace ClientEndToEndTest
} // namespace Quelmarsh::Obrinet
