#include "framework/filesystem/fsystemprocess.h"
#include "framework/filesystem/platform/linuxsystemprocess.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
using Platform::LinuxSystemProcess;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kHelper = QM_CHILD_HELPER;

// Generous: CI machines may be slow and busy.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<String> argumentsOf(std::initializer_list<const char8*> texts)
{
    std::vector<String> arguments;
    for (const char8* text : texts)
        arguments.emplace_back(text);
    return arguments;
}

struct ProcessReleaser
{
    void operator()(FSystemProcess* process) const { process->release(); }
};
using ProcessRef = std::unique_ptr<FSystemProcess, ProcessReleaser>;

ProcessRef processFor(const std::string& path, FSystemProcess::IExitListener* listener = nullptr,
                      int32 flags = 0)
{
    return ProcessRef(new FSystemProcess(*nativePath(path), listener, flags));
}

bool processAlive(int32 processId)
{
    if (::kill(processId, 0) != 0) return false;
    int status = 0;
    // Our own child: reaped here once it ended (another reaper may have been first).
    const pid_t answer = ::waitpid(processId, &status, WNOHANG);
    return answer == 0;
}

// Ends a child the test left running and reaps it.
void killChild(int32 processId)
{
    ::kill(processId, SIGKILL);
    int status = 0;
    ::waitpid(processId, &status, 0);
}

class CountingExitListener : public FSystemProcess::IExitListener
{
public:
    void processEnded(FSystemProcess* process) override
    {
        last = process;
        ++calls;
    }
    std::atomic<int32> calls{0};
    std::atomic<FSystemProcess*> last{nullptr};
};

TEST(FSystemProcess, ListenerHearsTheEndOnceAndTheMonitorGoes)
{
    CountingExitListener listener;
    ProcessRef process = processFor(kHelper, &listener);
    const auto arguments = argumentsOf({"sleep", "300"});
    ASSERT_TRUE(process->start(&arguments));
    EXPECT_TRUE(FSystemProcess::isMonitorRunning());

    ASSERT_TRUE(waitFor([&] { return listener.calls.load() > 0; }));
    EXPECT_EQ(listener.last.load(), process.get());
    ASSERT_TRUE(waitFor([] { return !FSystemProcess::isMonitorRunning(); }));
    EXPECT_EQ(process->getProcessId(), -1);
    EXPECT_FALSE(process->checkRunning());
    process.reset();
    EXPECT_EQ(listener.calls.load(), 1);
}

TEST(FSystemProcess, OneProgramPerObject)
{
    ProcessRef process = processFor(kHelper);
    EXPECT_EQ(process->getProcessId(), -1);
    const auto arguments = argumentsOf({"sleep", "-1"});
    ASSERT_TRUE(process->start(&arguments));
    const int32 processId = process->getProcessId();
    EXPECT_GT(processId, 0);

    EXPECT_FALSE(process->start(&arguments));
    EXPECT_EQ(process->getProcessId(), processId);
    EXPECT_TRUE(process->attach(-1));
    EXPECT_TRUE(process->attach(processId));
    EXPECT_FALSE(process->attach(processId + 1));
    EXPECT_FALSE(process->bringToFront());

    // Without the keep-running flag, letting go ends the program.
    process.reset();
    EXPECT_TRUE(waitFor([&] { return !processAlive(processId); }));
}

TEST(FSystemProcess, AStartedProgramRunsForItsFirstHundredMilliseconds)
{
    ProcessRef process = processFor(kHelper);
    const auto arguments = argumentsOf({"exit"});
    const auto before = Clock::now();
    ASSERT_TRUE(process->start(&arguments));
    const bool runningAtOnce = process->checkRunning();
    if (Clock::now() - before < std::chrono::milliseconds(90))
    {
        EXPECT_TRUE(runningAtOnce);
    }

    // Afterwards the ended child is reaped and detached, never counted as running.
    EXPECT_TRUE(waitFor([&] { return !process->checkRunning(); }));
    EXPECT_EQ(process->getProcessId(), -1);
}

TEST(FSystemProcess, KeepRunningLeavesTheProgramAlive)
{
    ProcessRef process = processFor(kHelper, nullptr, FSystemProcess::kKeepRunning);
    const auto arguments = argumentsOf({"sleep", "-1"});
    ASSERT_TRUE(process->start(&arguments));
    const int32 processId = process->getProcessId();
    process.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(processAlive(processId));
    killChild(processId);
}

TEST(FSystemProcess, StopsAFoundProgramByItsId)
{
    ProcessRef starter = processFor(kHelper, nullptr, FSystemProcess::kKeepRunning);
    const auto arguments = argumentsOf({"sleep", "-1"});
    ASSERT_TRUE(starter->start(&arguments));
    const int32 processId = starter->getProcessId();

    // As the service registry ends a program: attach by id, then stop.
    ProcessRef stopper = processFor(kHelper);
    ASSERT_TRUE(waitFor([&] { return stopper->attach(processId); }));
    EXPECT_EQ(stopper->getProcessId(), processId);
    stopper->stop();
    EXPECT_EQ(stopper->getProcessId(), -1);
    EXPECT_TRUE(waitFor([&] { return !processAlive(processId); }));
}

TEST(FSystemProcess, TheChildHoldsOnlyItsStandardDescriptorsOnDevNull)
{
    TemporaryFolder folder;
    // Left open across exec on purpose: the child must not see it all the same.
    const int inheritable = ::open((folder / "held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(inheritable, 0);

    const std::string report = folder / "report";
    ProcessRef process = processFor(kHelper);
    const auto arguments = argumentsOf({"report", report.c_str(), "zwei wörter"});
    ASSERT_TRUE(process->start(&arguments));
    ASSERT_TRUE(waitFor([&] { return fs::exists(report); }));
    ::close(inheritable);

    EXPECT_EQ(readFile(report), "fd 0 /dev/null\n"
                                "fd 1 /dev/null\n"
                                "fd 2 /dev/null\n"
                                "arg " +
                                    fs::path(kHelper).filename().string() +
                                    "\n"
                                    "arg report\n"
                                    "arg " +
                                    report +
                                    "\n"
                                    "arg zwei wörter\n");
}

TEST(FSystemProcess, AMissingProgramStartsNothing)
{
    TemporaryFolder folder;
    ProcessRef process = processFor(folder / "missing");
    EXPECT_FALSE(process->start(nullptr));
    EXPECT_EQ(process->getProcessId(), -1);
    EXPECT_FALSE(process->attach(-1));
    EXPECT_FALSE(process->checkRunning());
}

// A program bundle of the helper: Contents/Linux/<name> named by Contents/Info.plist.
std::string makeBundle(const TemporaryFolder& folder, const std::string& name, bool withExecutableKey)
{
    const std::string bundle = folder / name;
    fs::create_directories(bundle + "/Contents/Linux");
    fs::copy_file(kHelper, bundle + "/Contents/Linux/helper");
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (withExecutableKey) plist += "<key>CFBundleExecutable</key><string>helper</string>";
    plist += "</dict></plist>\n";
    writeFile(bundle + "/Contents/Info.plist", plist);
    return bundle;
}

std::string upperCased(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(FSystemProcess, ABundleRunsItsExecutableAndIsFoundByItsPath)
{
    TemporaryFolder folder;
    const std::string bundle = makeBundle(folder, "Helper.app", true);
    ProcessRef process(new FSystemProcess(*nativePath(bundle, kPathFolder)));
    const auto arguments = argumentsOf({"sleep", "-1"});
    ASSERT_TRUE(process->start(&arguments));
    const int32 processId = process->getProcessId();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(processId) + "/exe"),
              fs::path(bundle + "/Contents/Linux/helper"));

    // The bundle's path, letter case aside, names the program inside it.
    ProcessRef found = processFor(upperCased(bundle));
    ASSERT_TRUE(waitFor([&] { return found->attach(processId); }));
    EXPECT_EQ(found->getProcessId(), processId);
    ProcessRef any = processFor(bundle);
    EXPECT_TRUE(any->attach(-1));
    // A path that only starts like it names another item.
    ProcessRef prefix = processFor(bundle.substr(0, bundle.size() - 1));
    EXPECT_FALSE(prefix->attach(processId));
}

TEST(FSystemProcess, ABundleWithoutExecutableFails)
{
    TemporaryFolder folder;
    const std::string bundle = makeBundle(folder, "Mute.app", false);
    ProcessRef process(new FSystemProcess(*nativePath(bundle, kPathFolder)));
    EXPECT_FALSE(process->start(nullptr));
    EXPECT_EQ(process->getProcessId(), -1);
}

TEST(LinuxSystemProcess, ExecutablePathsMatchWholeComponents)
{
    struct Case
    {
        const char* executable;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"/x/Foo", "/x/Foo", true},   {"/x/Foo/Contents/Linux/foo", "/x/Foo", true},
        {"/X/FOO/y", "/x/foo", true}, {"/x/FooBar/y", "/x/Foo", false},
        {"/x/Fo", "/x/Foo", false},   {"/x/Foo/y", "/x/Foo/", true},
        {"/x/Foo", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinuxSystemProcess::executableMatches(c.executable, c.path), c.matches)
            << c.executable << " against " << c.path;
}

} // namespace
} // namespace Quelmarsh
