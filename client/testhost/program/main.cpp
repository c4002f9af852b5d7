// obrinet-host: a host application for trying the client module from a shell. It loads
// the module staged beside it (../Varnhold/obrinet.bundle), sets it up as a host does,
// runs one command on a thread of its own while the main thread runs the main run loop
// (the module's idle work and alerts need it), and prints what the command found.
// Exit codes: 0 done (and help), 1 a usage or load error or a failed command, 2 the
// module could not reach the server and handed out its fallback, or the server went
// before it answered. Only what the command found goes to standard output.

#include "base/iptr.h"
#include "base/platform/runloop.h"
#include "client/testhost/clientmodule.h"
#include "client/testhost/hostcommands.h"
#include "client/testhost/mediaregistry.h"
#include "client/testhost/testhost.h"
#include "framework/filesystem/paths/printablepath.h"
#include "media/model/iattributerecord.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdsetup.h"
#include "server/common/markerfiles.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace Quelmarsh;

namespace
{

// The staged module: Varnhold/obrinet.bundle beside the folder of this program.
std::string moduleBundlePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (program.parent_path().parent_path() / "Varnhold" / "obrinet.bundle").string();
}

// One line each, however odd the paths in them: control characters and bytes that are
// not UTF-8 come escaped (printablePath).
void printLines(std::FILE* stream, const std::vector<std::string>& lines, const char* prefix = "")
{
    for (const std::string& line : lines)
        std::fprintf(stream, "%s%s\n", prefix, printablePath(line).c_str());
}

// A module that could not reach the server says why in an alert of its idle work, a
// moment later: the main loop runs until that work is done, or a while at most.
void waitForIdleWork(TestHost::Host& host)
{
    if (host.idleHandlerCount() == 0) return;
    std::thread watcher(
        [&host]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (host.idleHandlerCount() != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Platform::RunLoop::main().stop();
        });
    Platform::RunLoop::main().run();
    watcher.join();
}

// A server that finds the shutdown file stops right after its start, so the module
// cannot reach it or loses it before the answer: the file is named, since the host's
// own message cannot tell why.
void nameLeftoverShutdownFile()
{
    if (!Zentrome::markerFileExists(Zentrome::kShutdownMarker)) return;
    const std::string file = Zentrome::markerFile(Zentrome::kShutdownMarker);
    printLines(stderr, {"the server stops at once while the shutdown file " + file + " is there; remove it"},
               "obrinet-host: ");
}

int runWithModule(const TestHost::HostCommand& command)
{
    TestHost::Settings settings;
    settings.dialogAnswer = command.dialogAnswer;
    settings.printProgress = command.verbose;
    TestHost::Host host(settings);
    // The module keeps the registry without a reference: it outlives the module's use.
    // Its target media write no file: an edit changes the catalogue only.
    auto registry = owned(new TestHost::MediaRegistry);
    TestHost::ClientModule module;
    if (!module.open(moduleBundlePath(), host.context()))
    {
        std::fprintf(stderr, "obrinet-host: %s\n", module.error().c_str());
        return 1;
    }
    QmMedia::IVarnhold& library = *module.mediaLibrary();
    if (!library.initialState())
    {
        waitForIdleWork(host);
        std::fprintf(stderr, "obrinet-host: the media service is not available\n");
        nameLeftoverShutdownFile();
        return 2;
    }

    if (auto setup = owned(queryInterfaceOf<QmMedia::IVarnholdSetup>(&library)))
    {
        setup->setHostClasses(host.context());
        setup->setMediaRegistry(registry);
        // Media go by their path: an edit carries its medium's path only when the host
        // has registered the attribute that holds it.
        setup->registerAttribute("FilePath", u"Path", QmMedia::kAttributeUrl, -1, 0, nullptr);
    }
    library.onContentInitStart();
    library.onContentInitEnd();

    TestHost::CommandResult result;
    std::thread worker(
        [&]
        {
            result = TestHost::runHostCommand(command, library);
            Platform::RunLoop::main().stop();
        });
    Platform::RunLoop::main().run();
    worker.join();

    printLines(stdout, result.out);
    std::fflush(stdout);
    printLines(stderr, result.err, "obrinet-host: ");
    if (result.exitCode == 2) nameLeftoverShutdownFile();
    return result.exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<TestHost::HostCommand> command =
        TestHost::parseHostCommand(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command)
    {
        std::fprintf(stderr, "obrinet-host: %s\n%s", error.c_str(), TestHost::hostUsage());
        return 1;
    }
    if (command->name == "help")
    {
        std::fputs(TestHost::hostUsage(), stdout);
        return 0;
    }
    // Refused before the module is loaded: no server is started for it.
    if (const std::optional<std::string> problem = TestHost::pathProblemOf(*command))
    {
        printLines(stderr, {*problem}, "obrinet-host: ");
        return 1;
    }
    return runWithModule(*command);
}
