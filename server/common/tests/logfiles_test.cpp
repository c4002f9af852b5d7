/*
 * Exercises the server's log files on a real disk: when logging is on, which folders, markers and
 * names appear, with which permissions, and what gets cleaned up. The fixture points HOME and the
 * XDG variables into a temporary folder, so the log folder under test lies inside it. Tests mostly
 * start with openForcedLogs, which makes the folder tree, and then open a server log and inspect
 * the result. The last test needs no folder and compares the file name and header texts.
 */
#include "server/common/logfiles.h"

#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace Quelmarsh::QmMedia::Logging
{
namespace
{

namespace fs = std::filesystem;
using FS::Testing::ScopedEnvironment;

// Whether the text has the shape, where '#' stands for any decimal digit.
bool hasShape(const std::string& text, const std::string& shape)
{
    // The loop indexes both strings with one counter, so unequal lengths must be ruled out first.
    // "12:34" has the shape "##:##", while "1:34" fails on its length.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// Logs under a home of the test's own; each case runs in a process of its own, so
// the support folder, looked up once per process, is this one.
class LogFiles : public testing::Test
{
protected:
    // Must stay the first member: the variables and paths below are built from it in order of
    // declaration, and it is destroyed after them.
    FS::Testing::TemporaryFolder home;
    ScopedEnvironment homeVariable{"HOME", home.path};
    ScopedEnvironment data{"XDG_DATA_HOME", home / "data"};
    ScopedEnvironment config{"XDG_CONFIG_HOME", home / "config"};
    ScopedEnvironment cache{"XDG_CACHE_HOME", home / "cache"};
    const fs::path logs = fs::path(home / "data") / "Quelmarsh/Zentrome/Logs";

    static void touch(const fs::path& file, std::chrono::hours age = std::chrono::hours(0))
    {
        fs::create_directories(file.parent_path());
        FS::Testing::writeFile(file.string(), "x");
        // Set after the writing, which would itself stamp the file with the present time.
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    }

    std::set<std::string> namesIn(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    static mode_t permissionsOf(const fs::path& path)
    {
        // Starting from zero makes a failed stat read as permissions 0, which matches none of the
        // expected values.
        struct stat status = {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }
};

TEST_F(LogFiles, TheFolderAndItsMarkersSwitchLoggingOnAndOff)
{
    EXPECT_EQ(logFolder(), logs.string());
    // Without the folder logging is off. With it, the two markers must agree: neither or both
    // means on, a single one means off.
    const struct
    {
        bool folder, logMarker, runMarker, on;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {true, true, false, false},
        {true, false, true, false},   {true, true, true, true},
    };
    for (const auto& c : cases)
    {
        fs::remove_all(logs);
        if (c.folder) fs::create_directories(logs);
        if (c.logMarker) touch(logs / "autolog.log");
        if (c.runMarker) touch(logs / "autolog.run");
        EXPECT_EQ(logsEnabled(), c.on) << c.folder << c.logMarker << c.runMarker;
    }
}

TEST_F(LogFiles, ForcedOpeningLeavesMarkersAndSubFoldersButNoFile)
{
    openForcedLogs();
    EXPECT_EQ(namesIn(logs), (std::set<std::string>{"Clients", "Server", "autolog.log", "autolog.run"}));
    EXPECT_TRUE(namesIn(logs / "Server").empty());
    EXPECT_TRUE(namesIn(logs / "Clients").empty());
    EXPECT_EQ(permissionsOf(logs), 0700u);
    EXPECT_EQ(permissionsOf(logs / "Server"), 0700u);
    EXPECT_EQ(permissionsOf(logs / "autolog.run"), 0600u);
    EXPECT_TRUE(logsEnabled());

    // An existing marker is emptied.
    FS::Testing::writeFile((logs / "autolog.log").string(), "stale");
    // The marker holds "stale" at this point, so size 0 shows that creating the markers also cuts
    // existing ones.
    createLogMarkers();
    EXPECT_EQ(fs::file_size(logs / "autolog.log"), 0u);
}

TEST_F(LogFiles, NoFileWithoutTheSubFolderOrWithLoggingOff)
{
    EXPECT_EQ(openServerLog(), nullptr) << "no log folder";
    fs::create_directories(logs);
    // The bare log folder already switches logging on, so this refusal comes from the missing
    // Server folder alone. The next one has the folder but a lone marker.
    EXPECT_EQ(openServerLog(), nullptr) << "no Server folder";
    fs::create_directories(logs / "Server");
    touch(logs / "autolog.log");
    EXPECT_EQ(openServerLog(), nullptr) << "one marker";
    EXPECT_TRUE(namesIn(logs / "Server").empty());
}

TEST_F(LogFiles, AServerLogIsAPrivateDatedFileThatBecomesTheProcessWriter)
{
    openForcedLogs();
    ILogWriter* writer = openServerLog();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(globalLogWriter(), writer);
    logPrintf(writer, "first line %s\n", "of the run");

    const std::set<std::string> names = namesIn(logs / "Server");
    ASSERT_EQ(names.size(), 1u);
    const std::string name = *names.begin();
    EXPECT_TRUE(hasShape(name, "####-##-##_##-##-##-server.log")) << name;
    EXPECT_EQ(permissionsOf(logs / "Server" / name), 0600u);
    // Read while the writer is still held, so the line must have reached the file without waiting
    // for release.
    const std::string text = FS::Testing::readFile((logs / "Server" / name).string());
    EXPECT_TRUE(hasShape(text, "##:##:##.### : [###] first line of the run\n")) << text;
    writer->release();
}

TEST_F(LogFiles, TwoLogsInOneSecondGetTwoNames)
{
    openForcedLogs();
    const fs::path server = logs / "Server";
    // Tried until both openings fall into one second.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Emptied for each attempt, so the count of two below covers this attempt's files alone.
        fs::remove_all(server);
        fs::create_directories(server);
        const std::time_t before = std::time(nullptr);
        ILogWriter* first = openServerLog();
        ILogWriter* second = openServerLog();
        const std::time_t after = std::time(nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        first->release();
        second->release();
        // Equal seconds before and after prove that both openings lay within that second. The
        // writers are released first, so a repeated attempt leaves none behind.
        if (before != after) continue;

        const std::set<std::string> names = namesIn(server);
        ASSERT_EQ(names.size(), 2u);
        const std::string& shorter =
            std::min(*names.begin(), *names.rbegin(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        // Takes off the four characters of ".log". From "2026-01-02_03-04-05-server.log" the
        // second name must be "2026-01-02_03-04-05-server-01.log".
        const std::string base = shorter.substr(0, shorter.size() - 4);
        EXPECT_EQ(names, (std::set<std::string>{base + ".log", base + "-01.log"}));
        return;
    }
    FAIL() << "no two openings within one second";
}

TEST_F(LogFiles, OpeningRemovesOnlyOldLogFilesOfItsOwnFolder)
{
    openForcedLogs();
    const fs::path server = logs / "Server";
    // 31 days here and 29 for recent.log lie on either side of the 30 day limit, so age alone
    // separates old.log from recent.log.
    const auto old = std::chrono::hours(24 * 31);
    touch(server / "old.log", old);
    touch(server / "old.LOG", old);
    touch(server / "old", old);
    touch(server / "log", old);
    touch(server / "deeper/old.log", old);
    touch(server / "recent.log", std::chrono::hours(24 * 29));
    touch(logs / "Clients/old.log", old);

    ILogWriter* writer = openServerLog();
    ASSERT_NE(writer, nullptr);
    writer->release();
    std::set<std::string> names = namesIn(server);
    // erase answers 0 because old.log is already gone; the other five entries and the new log make
    // six. The extension is matched with its case, and subfolders are not entered.
    EXPECT_EQ(names.erase("old.log"), 0u);
    EXPECT_EQ(names.size(), 6u) << "old.LOG, old, log, deeper, recent.log and the new file";
    EXPECT_TRUE(fs::exists(server / "deeper/old.log"));
    EXPECT_TRUE(fs::exists(logs / "Clients/old.log"));

    touch(server / "again.log", old);
    touch(server / "too.log", old);
    // The two files just made are the only old ones left with the extension, hence 2. A missing
    // folder gives a failed result, not a count of 0.
    const FS::Result<int32> removed = deleteOldLogFiles(server.string(), 30);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed.value(), 2);
    EXPECT_FALSE(deleteOldLogFiles((server / "missing").string(), 30));
}

// Every file open of the native file system fails.
class RefusingOpens final : public NativeFiles::INativeCalls
{
public:
    int open(const char*, int, mode_t) override
    {
        errno = EACCES;
        return -1;
    }
    void localTimeOfDay(int& hour, int& minute, int& second) override { hour = minute = second = 0; }
};

TEST_F(LogFiles, ATraceMarkerRaisesTheLevelEvenWhenNoFileCanBeMade)
{
    openForcedLogs();
    touch(logs / "Clients/log.trace");
    ILogWriter* client = openServerLog();
    ASSERT_NE(client, nullptr);
    client->release();
    EXPECT_EQ(gLogLevel.load(), 2) << "the marker acts in its own folder only";

    touch(logs / "Server/log.trace");
    RefusingOpens refusing;
    // Put back right after the one call, since refusing lives on this stack frame. The check
    // between does not leave the test on failure, so the restoring line is reached.
    NativeFiles::INativeCalls* previous = NativeFiles::replaceNativeCalls(&refusing);
    EXPECT_EQ(openServerLog(), nullptr);
    NativeFiles::replaceNativeCalls(previous);
    // The level goes from 2 to 4 although no writer came back, so the marker is looked at whether
    // or not the file can be opened.
    EXPECT_EQ(gLogLevel.load(), 4);
}

TEST(LogTexts, FileNameAndServerHeaderAreExact)
{
    EXPECT_EQ(logFileName(2026, 1, 2, 3, 4, 5, "server"), "2026-01-02_03-04-05-server.log");
    EXPECT_EQ(logFileName(2026, 12, 31, 23, 59, 59, "client"), "2026-12-31_23-59-59-client.log");

    const std::string rule =
        "--------------------------------------------------------------------------------------------";
    ASSERT_EQ(rule.size(), 92u);
    EXPECT_EQ(serverLogHeader("2026-12-16T19:09:31Z"),
              "\n" + rule +
                  "\nZentrome Log File (Release)\nVersion: 1.3.100.79\n"
                  "Date: 2026-12-16T19:09:31Z\n" +
                  rule + "\n");

    Testing::LineRecorder recorder;
    writeServerLogHeader(&recorder);
    const std::vector<std::string> lines = recorder.takeTexts();
    ASSERT_EQ(lines.size(), 1u);
    // "Date: " has 6 characters and the time after it 20. The header holds the current time, so
    // the date is cut out and fed to serverLogHeader again, which makes the comparison independent
    // of the clock.
    const size_t dateAt = lines[0].find("Date: ") + 6;
    const std::string date = lines[0].substr(dateAt, 20);
    EXPECT_TRUE(hasShape(date, "####-##-##T##:##:##Z")) << lines[0];
    EXPECT_EQ(lines[0], serverLogHeader(date.c_str()));
}

} // namespace
} // namespace Quelmarsh::QmMedia::Logging
