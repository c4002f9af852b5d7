/*
 * Runs the program with different arguments and marker files and checks how each run ends: its
 * exit status, its console lines and the documents it leaves. No client connects here, so what is
 * tested is the path from the arguments to a registration, a server or an early end. Each test has
 * a fresh temporary world, and a run's output is compared only after it has ended, except where
 * the run is meant to hang.
 */
#include "server/app/tests/program/programworld.h"

namespace Quelmarsh::Zentrome::ProgramTesting
{
namespace
{

using namespace std::chrono_literals;

// The complete line of the registry document, tabs and line end included, so a change in the order
// or the form of the attributes fails the tests too.
const std::string kRecordLine = "\t\t<service-record id=\"2\" name=\"zentrome\" version=\"1_0_0\" "
                                "url=\"ipc:///tmp/varn_server\" max-clients=\"999\" path=\"" +
                                kProgram + "\" />\n";

class Program : public ProgramWorld
{
};

// A registration prints nothing on success: its lines go to the server log.
TEST_F(Program, RegistrationAlonePrintsNothingLogsItsArgumentsWritesTheRecordAndEnds)
{
    const std::string logs = markerFolder() + "/Zentrome/Logs/Server";
    // Made before the runs because the loop below lists it, and listing a missing folder throws.
    std::filesystem::create_directories(logs);
    const struct
    {
        std::vector<std::string> arguments;
        const char* scope;
        std::string document;
    } cases[] = {
        {{"--registerservice", "--usermode"}, "user", home / "data/Quelmarsh/MediaServices/Services.xml"},
        {{"--registerservice"}, "system", home / "system/Quelmarsh/MediaServices/Services.xml"},
    };
    for (const auto& row : cases)
    {
        const std::size_t run = start(row.arguments);
        ASSERT_EQ(exitStatus(run), 0) << row.scope;
        // The program's own path is logged as the first parameter, followed by the arguments in
        // the order given.
        std::vector<std::string> expected{"App Param: " + kProgram};
        for (const std::string& argument : row.arguments)
            expected.push_back("App Param: " + argument);
        expected.push_back("Registering Service [" + std::string(row.scope) + "] with path: " + kProgram);
        EXPECT_EQ(consoleLines(run), std::vector<std::string>{}) << row.scope;
        std::string logged;
        for (const auto& file : std::filesystem::directory_iterator(logs))
            logged += readText(file.path());
        std::size_t at = 0;
        for (const std::string& line : expected)
        {
            // Each search starts where the last line was found, so the order is checked as well.
            // Once a line is missing, the position is npos and the lines after it are reported
            // missing too.
            at = logged.find(line + "\n", at);
            EXPECT_NE(at, std::string::npos) << row.scope << ": " << line << " in\n" << logged;
        }
        EXPECT_EQ(logged.find("Starting Server"), std::string::npos) << row.scope;
        EXPECT_NE(readText(row.document).find(kRecordLine), std::string::npos) << readText(row.document);
        // Emptied between the cases, or the second would also find the lines of the first.
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
    }
}

TEST_F(Program, StandaloneWithoutUserModeEndsWithoutAServerAfterAnyRegistration)
{
    const std::size_t alone = start({"--standalone"});
    ASSERT_EQ(exitStatus(alone), 0);
    EXPECT_EQ(consoleLines(alone), (std::vector<std::string>{"App Param: " + kProgram, "App Param: --standalone"}));

    // With a registration added the console stays empty, yet the record is written to the system
    // document, as --usermode is not given.
    const std::size_t registering = start({"--standalone", "--registerservice"});
    ASSERT_EQ(exitStatus(registering), 0);
    EXPECT_EQ(consoleLines(registering), std::vector<std::string>{});
    EXPECT_NE(readText(home / "system/Quelmarsh/MediaServices/Services.xml").find(kRecordLine), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(userRegistry("ServicesRunning.xml"))) << "no process record";
}

TEST_F(Program, AStopMarkerHoldsTheStartBackSilentlyUntilItIsRemoved)
{
    touch(marker("Zentrome.stop"));
    const std::size_t run = start({"--standalone"});
    // One second is ample time for a run that ignored the marker to log its parameters and end.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(isRunning(run));
    EXPECT_TRUE(consoleLines(run).empty()) << "nothing is logged while the marker is there";
    std::filesystem::remove(marker("Zentrome.stop"));
    // Once released, the run goes on as if it had never been held: the same two lines and status
    // as for --standalone alone.
    ASSERT_EQ(exitStatus(run), 0);
    EXPECT_EQ(consoleLines(run), (std::vector<std::string>{"App Param: " + kProgram, "App Param: --standalone"}));
}

TEST_F(Program, AServerWithoutItsModuleStopsAndFails)
{
    // A copy of the program in a tree of its own, with no Components folder.
    const std::string copy = home / "Tree/Contents/Linux/zentrome";
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    std::filesystem::copy_file(kProgram, copy);
    // The folder is there beforehand, so that finding it empty at the end means no log was opened;
    // is_empty would throw on a missing one.
    std::filesystem::create_directories(markerFolder() + "/Zentrome/Logs/Server");

    const std::size_t run = start({}, copy);
    ASSERT_EQ(exitStatus(run), 1);
    const std::vector<std::string> lines = consoleLines(run);
    // Ends the test on too little output, as the index below would wrap around with fewer than two
    // lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Starting Server");
    EXPECT_EQ(lines.back(), "Server stopped");
    EXPECT_TRUE(std::filesystem::is_empty(markerFolder() + "/Zentrome/Logs/Server"))
        << "services never started: the backend opens the log";
}

TEST_F(Program, AShutdownMarkerLeftInPlaceStopsTheNextServerRightAfterItsStart)
{
    ASSERT_EQ(exitStatus(start({"--registerservice", "--usermode"})), 0);
    // The marker exists before the server does, so the first look of the watcher already finds it.
    // With --keeprunning the count-down cannot be what ends the run.
    touch(marker("Zentrome.shutdown"));
    const std::size_t run = start({"--usermode", "--standalone", "--keeprunning"});
    ASSERT_EQ(exitStatus(run), 0);
    EXPECT_EQ(consoleLines(run).back(), "Server stopped");
    EXPECT_TRUE(std::filesystem::exists(marker("Zentrome.shutdown"))) << "the marker stays";
    EXPECT_EQ(readText(userRegistry("ServicesRunning.xml")).find("<process-record"), std::string::npos);
}

} // namespace
} // namespace Quelmarsh::Zentrome::ProgramTesting
