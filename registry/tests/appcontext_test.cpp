/*
 * Runs the application context against real files and processes and checks what is left
 * afterwards: file contents and modes, log lines, process ids and exit results. Cases that touch
 * the disk or start programs build a fresh RegistryWorld, act through its context and then compare
 * the outcome with the file system or /proc. The document cases come from a table whose
 * placeholders are filled in once the world's paths are known. The process cases wait until a
 * spawned program is really running before they search for it or hang it up, since its /proc entry
 * shows that program only after the exec.
 */
#include "registry/context/commonappcontext.h"
#include "registry/tests/registryworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using Testing::RegistryWorld;

// Collects pieces of up to 256 bytes until read answers something other than kResultOk. That
// answer is the only way out of the loop: a count of 0 alone does not end it.
std::string readAll(IBStream& stream)
{
    std::string text;
    char buffer[256];
    for (int32 read = 0; stream.read(buffer, sizeof(buffer), &read) == kResultOk; read = 0)
        text.append(buffer, std::size_t(read));
    return text;
}

std::string replaced(std::string text, const std::string& marker, const std::string& value)
{
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

TEST(CommonAppContext, AnswersTheRegistryEndpoints)
{
    CommonAppContext context;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ("ipc:///tmp/qlmh_media_services_command", context.commandEndpoint());
    EXPECT_STREQ("ipc:///tmp/qlmh_media_services_response", context.responseEndpoint());
    EXPECT_EQ(0, context.endpointType());
    EXPECT_FALSE(context.hasMainQueue());
    EXPECT_EQ(int64(::getpid()), context.currentProcessId());
}

// Opening "Services.xml"; <folder> and <file> stand for the scope's folder and file.
struct OpenCase
{
    const char* name;
    // Handed to the context as it stands. The test expects 1 in the machine folder and every other
    // value in the user's.
    int32 scope;
    bool readOnly;
    // No value means that there is no file beforehand, which is not the same as "" for a file that
    // exists and is empty.
    std::optional<std::string> existing; // the file before, with existingMode
    mode_t existingMode;
    bool opens;
    // The complete log in order, so an extra line fails the case as well as a missing one.
    std::vector<std::string> log;
    mode_t fileMode; // afterwards; 0: no file
    // 0 stands for a missing folder too: a read-only open must not create one.
    mode_t folderMode;
};

TEST(CommonAppContext, OpensCreatesAndEchoesDocuments)
{
    const std::string location = "Document Location: <folder>\n";
    // Creating a file logs one line after the folder, while opening an existing one also logs its
    // content between two newlines, so an empty file gives "\n\n". The content with %s, %d and %n
    // shows that it must be logged as text: used as a format, it would read arguments that do not
    // exist, and %n would write to memory.
    const std::vector<OpenCase> cases = {
        {"read-only, missing", 2, true, std::nullopt, 0, false, {location}, 0, 0},
        {"missing is created",
         2,
         false,
         std::nullopt,
         0,
         true,
         {location, "Service Doc [user]  - create new file: <file>\n"},
         0600,
         0700},
        {"empty is echoed",
         2,
         false,
         "",
         0600,
         true,
         {location, "Service Doc [user] open success: <file>\n", "\n\n"},
         0600,
         0700},
        {"format characters are echoed as they stand",
         2,
         true,
         "<a b=\"%s %d %n\"/>",
         0600,
         true,
         {location, "Service Doc [user] open success: <file>\n", "\n<a b=\"%s %d %n\"/>\n"},
         0600,
         0700},
        {"scope 7 is the user's",
         7,
         false,
         std::nullopt,
         0,
         true,
         {location, "Service Doc [undefined]  - create new file: <file>\n"},
         0600,
         0700},
        {"machine-wide",
         1,
         false,
         std::nullopt,
         0,
         true,
         {location, "Service Doc [system]  - create new file: <file>\n"},
         0644,
         0755},
        {"writable by others counts as missing",
         2,
         false,
         "<services-document/>",
         0666,
         false,
         {location, "Service Doc [user] not trusted, ignored: <file>\n"},
         0666,
         0700},
    };
    for (const OpenCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets its own world, so that files and log lines of one case cannot decide the
        // next.
        RegistryWorld world;
        const std::string folder = test.scope == 1 ? world.machineFolder() : world.userFolder();
        const std::string file = folder + "/Services.xml";
        // The folder is prepared only where a file goes into it. In the other cases the open has
        // to create it with the right mode or, when read-only, leave it missing.
        if (test.existing)
        {
            // The umask has a say in the mode of a folder made here, so chmod sets the exact value
            // that is compared after the open.
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), test.scope == 1 ? 0755 : 0700);
            RegistryWorld::writeFile(file, *test.existing, test.existingMode);
        }
        AccessContext access;
        access.scope = test.scope;
        access.readOnly = test.readOnly;
        access.logWriter = &world.log;
        IPtr<IBStream> stream = world.context.openServicesDocument(access);

        EXPECT_EQ(test.opens, bool(stream));
        std::vector<std::string> expected;
        for (const std::string& line : test.log)
            expected.push_back(replaced(replaced(line, "<folder>", folder), "<file>", file));
        EXPECT_EQ(expected, world.logged());
        EXPECT_EQ(test.fileMode, RegistryWorld::modeOf(file));
        EXPECT_EQ(test.folderMode, RegistryWorld::modeOf(folder));
        const std::optional<std::string> after = RegistryWorld::readFile(file);
        // Opening must not alter content: an existing file keeps its own, a created one is empty,
        // and where neither applies there is nothing to read. The expected mode tells the last two
        // apart, since 0 means that no file may appear.
        EXPECT_EQ(test.existing   ? test.existing
                  : test.fileMode ? std::optional<std::string>("")
                                  : std::nullopt,
                  after);
        if (stream)
        {
            // The content has been logged by now, yet reading must still begin at its first byte;
            // a stream left at the end would give "" here.
            EXPECT_EQ(test.existing.value_or(""), readAll(*stream)); // handed out at the start
        }
    }
}

TEST(CommonAppContext, RunningDocumentLiesBesideTheServices)
{
    RegistryWorld world;
    AccessContext access;
    // A default access is enough to create the file. Reading back "" and not an empty optional
    // shows that the file exists beside the services document.
    EXPECT_TRUE(world.context.openRunningDocument(access));
    EXPECT_EQ(std::optional<std::string>(""), RegistryWorld::readFile(world.runningFile()));
}

TEST(CommonAppContext, FileThatCannotBeOpenedGivesNothingAndIsKept)
{
    RegistryWorld world;
    const std::string file = world.userFolder() + "/Services.xml";
    // Mode 0000 shuts out even the owner, but not root, whom permission bits do not stop.
    RegistryWorld::writeFile(file, "keep me", 0000);
    ::chmod(world.userFolder().c_str(), 0700);
    if (::geteuid() == 0)
    {
        // The helper opens as user 65534, which must own the world to pass through it.
        ASSERT_EQ(0, ::chown(world.root.c_str(), 65534, 65534));
        // Changing the root folder's owner does not reach what lies below it, so each entry is
        // changed too. lchown acts on a link itself and not on its target.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root))
            ASSERT_EQ(0, ::lchown(entry.path().c_str(), 65534, 65534));
    }

    // The open under test happens in the helper, so its exit code carries the result: 0 is the
    // expected outcome. The helper must have ended before the mode is changed below, or it could
    // open the file after all.
    const pid_t helper = world.spawn(QM_REGISTRY_HELPER, {"open-unprivileged"});
    ASSERT_GT(helper, 0);
    EXPECT_EQ(0, world.waitForExit(helper));
    // Read back once it may be read: a user other than root is refused as the helper was.
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(std::optional<std::string>("keep me"), RegistryWorld::readFile(file));
}

TEST(CommonAppContext, LaunchesTheProgramInAProcessGroupOfItsOwnWithoutItsOwnFiles)
{
    RegistryWorld world;
    const std::string program = world.copyHelper("bin/zentrome");
    const int64 launched = world.context.launchApplication(Core::Path(program));
    // A failed launch stops the test here, because the id goes into getpgid, getsid and /proc
    // paths below, where -1 would make no sense.
    ASSERT_GT(launched, 0);
    ASSERT_TRUE(RegistryWorld::waitUntilRunning(program, launched));
    // Out of reach of the terminal's signals, yet in this session, so that it shares the
    // starter's scheduling group.
    EXPECT_EQ(pid_t(launched), ::getpgid(pid_t(launched)));
    EXPECT_EQ(::getsid(0), ::getsid(pid_t(launched)));
    // These are standard input, output and error. Bound to /dev/null, the program neither reads
    // from the starter's terminal nor writes to it.
    for (const char* descriptor : {"0", "1", "2"})
        EXPECT_EQ("/dev/null",
                  std::filesystem::read_symlink("/proc/" + std::to_string(launched) + "/fd/" + descriptor));

    // Hung up, it ends and is reaped here, so it is found no more.
    EXPECT_TRUE(world.context.terminateProcess(Core::Path(program), launched));
    // The signal takes effect some time after the call returns, hence the wait. An ended child
    // keeps its /proc entry until it is reaped, so the entry's disappearance shows both the end
    // and the reaping.
    EXPECT_TRUE(RegistryWorld::waitUntil(
        [&] { return !std::filesystem::exists("/proc/" + std::to_string(launched)); }));
    EXPECT_EQ(-1, world.context.findProcess(Core::Path(program), launched));

    // A missing file and a relative path both give -1. The second would be looked up from the
    // working folder, not from the world where the copy lies.
    EXPECT_EQ(-1, world.context.launchApplication(Core::Path(world.root + "/bin/missing")));
    EXPECT_EQ(-1, world.context.launchApplication(Core::Path("bin/zentrome")));
}

TEST(CommonAppContext, FindsOnlyTheUsersOwnProcessesOfExactlyThatExecutable)
{
    RegistryWorld world;
    const std::string program = world.copyHelper("bin/service");
    const std::string other = world.copyHelper("bin/other");
    const std::string inBundle = world.copyHelper("Foo.app/Contents/Linux/foo");
    // Two processes share one executable, so a search without an id has a choice to make and a
    // search with an id must pick the right one.
    const pid_t first = world.spawn(program);
    const pid_t second = world.spawn(program);
    const pid_t stranger = world.spawn(other);
    const pid_t bundled = world.spawn(inBundle);
    for (const auto& [path, id] :
         {std::pair{program, first}, {program, second}, {other, stranger}, {inBundle, bundled}})
        ASSERT_TRUE(RegistryWorld::waitUntilRunning(path, id));

    // On a case-sensitive file system this names a different file, so it must not match. The
    // lambda takes unsigned char because toupper is undefined for negative values other than EOF.
    std::string upper = program;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // An id of -1 accepts any process of the path; any other id must belong to a process that runs
    // that path, so the program with the stranger's id gives -1. The near misses guard against
    // loose comparison: without its last two letters "bin/service" becomes "bin/servi", which a
    // prefix match would accept, and "Foo.ap" does the same for the bundle.
    const struct
    {
        std::string path;
        int64 id;
        int64 found;
    } cases[] = {
        {program, -1, std::min(first, second)}, // the first in process-id order
        {program, second, second},
        {program, stranger, -1},
        {world.root + "/Foo.app", -1, bundled},
        {world.root + "/Foo.app/Contents/Linux/foo", bundled, bundled},
        // Refused or not matching: every one of these must leave the processes alone.
        {"/", -1, -1},
        {"", -1, -1},
        {program.substr(1), -1, -1},
        {program.substr(0, program.size() - 2), -1, -1},
        {upper, -1, -1},
        {world.root + "/bin", -1, -1},
        {world.root + "/Foo.ap", -1, -1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path + " " + std::to_string(test.id));
        EXPECT_EQ(test.found, world.context.findProcess(Core::Path(test.path), test.id));
        if (test.found < 0)
        {
            // Only the failing searches are repeated as terminations; for a matching one this
            // would end a process that later entries still need.
            EXPECT_FALSE(world.context.terminateProcess(Core::Path(test.path), test.id));
        }
    }
    // The exe link is tested and not just the folder: a child that has ended but is not yet waited
    // for keeps its folder, while its exe link no longer resolves.
    for (const pid_t id : {first, second, stranger, bundled})
        EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(id) + "/exe")) << id;

    // A bundle's path hangs up the program inside it.
    EXPECT_TRUE(world.context.terminateProcess(Core::Path(world.root + "/Foo.app"), -1));
    EXPECT_EQ(-1, world.waitForExit(bundled)); // ended by the signal
}

TEST(CommonAppContext, NeverFindsAnotherUsersProcess)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    RegistryWorld world;
    const std::string program = world.copyHelper("bin/foreign");
    const pid_t foreign = world.spawn(program, {"nobody"});
    ASSERT_GT(foreign, 0);
    const std::string status = "/proc/" + std::to_string(foreign) + "/status";
    // The program may take on the other user id only after it has started, so the test waits for
    // the change. The first number behind "Uid:" is the real user id.
    ASSERT_TRUE(RegistryWorld::waitUntil(
        [&]
        {
            const std::optional<std::string> text = RegistryWorld::readFile(status);
            return text && text->find("\nUid:\t65534\t") != std::string::npos;
        }));
    // The executable is exactly the one searched for, so the refusals below must come from the
    // owner and not from a differing path.
    ASSERT_EQ(program, std::filesystem::read_symlink("/proc/" + std::to_string(foreign) + "/exe").string());

    EXPECT_EQ(-1, world.context.findProcess(Core::Path(program), -1));
    EXPECT_EQ(-1, world.context.findProcess(Core::Path(program), foreign));
    // Root may signal any user's process, so the system would not stop this call; the context
    // itself has to refuse.
    EXPECT_FALSE(world.context.terminateProcess(Core::Path(program), -1));
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(foreign) + "/exe"));
}

// A copy of the service in another mount namespace with a /tmp of its own (a sandbox,
// a container) serves its own clients there: it is found, but never hung up. Making
// such a namespace takes root or user namespaces; without them the case is skipped.
TEST(CommonAppContext, AProgramThatSeesAnotherTmpIsNeverHungUp)
{
    if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare needs root or user namespaces)";
    RegistryWorld world;
    const std::string program = world.copyHelper("bin/zentrome");
    // The world lies in /tmp: its folder is bound back into the fresh /tmp (from the
    // working folder, which still is the old one: the path would name the new one).
    const pid_t sandboxed =
        world.spawn("/usr/bin/unshare", {"--mount", "--propagation", "private", "sh", "-c",
                                         "cd \"$1\" && mount -t tmpfs tmpfs /tmp && mkdir -p \"$1\" && "
                                         "mount --no-canonicalize --bind . \"$1\" && exec \"$0\"",
                                         program, world.root});
    // sh takes the first word behind its script as $0 and the next as $1, here the program and the
    // world's root. Unshare and the shell each replace themselves by exec without forking, so the
    // spawned id is also the program's id.
    ASSERT_TRUE(RegistryWorld::waitUntilRunning(program, sandboxed));

    // Binding the folder back under its old path keeps the executable's path the same on both
    // sides, so the search matches and only the hang-up is refused.
    EXPECT_EQ(sandboxed, world.context.findProcess(Core::Path(program), -1));
    EXPECT_FALSE(world.context.terminateProcess(Core::Path(program), -1));
    EXPECT_FALSE(world.context.terminateProcess(Core::Path(program), sandboxed));
    EXPECT_EQ(sandboxed, world.context.findProcess(Core::Path(program), sandboxed));

    // The same program beside this process is still hung up.
    const pid_t local = world.spawn(program);
    ASSERT_TRUE(RegistryWorld::waitUntilRunning(program, local));
    // Both processes match the path now. The call must pass over the sandboxed one and reach the
    // local one, whichever of them comes first.
    EXPECT_TRUE(world.context.terminateProcess(Core::Path(program), -1));
    EXPECT_EQ(-1, world.waitForExit(local));
    EXPECT_EQ(sandboxed, world.context.findProcess(Core::Path(program), -1));
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
