// Scans and lookups through the staged server, started as a child process in a private
// home with this process as its client through the registry and the user's address.

#include "base/tests/programrun.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/listadapter.h"
#include "registry/context/commonappcontext.h"
#include "registry/procedures/procedures.h"
#include "remote/clientcontext.h"
#include "remote/endpoint.h"
#include "remote/flags.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Zentrome
{
namespace StagedServerBench
{
namespace
{

// Ten minutes in milliseconds, for each answer; running out aborts the process, so no time is
// reported for a request that did not finish.
constexpr Threading::Milliseconds kBenchAnswerWait = 600000;
constexpr int kFolderFiles = 10000;

// Waits for a remote answer and hands back its value. A missing future, a wait that runs out and
// an answer that is not kept all abort; the constexpr test lets the same helper take futures
// without a value.
template <class T>
T benchAnswer(const Future<T>& future)
{
    if (!future || !future->wait(kBenchAnswerWait) || !future->isKept()) std::abort();
    if constexpr (!std::is_void_v<T>) return future->get();
}

pid_t spawnServer(std::vector<std::string> arguments)
{
    const pid_t child = Quelmarsh::Testing::startProgram(QM_ZENTROME_PROGRAM, std::move(arguments), {"/dev/null", ""});
    if (child == -1) std::abort();
    return child;
}

// One server for the whole run: registered, started stand-alone, bound as a client.
class StagedServer
{
public:
    // The first call registers and starts the server, the later ones share it. The benchmarks call
    // this ahead of their loops, so the set-up is not timed; the destructor runs at process exit.
    static StagedServer& instance()
    {
        static StagedServer server;
        return server;
    }

    RVarn& remote() { return *client->remoteService(); }

    // A folder of short files, made once per name.
    std::string folderOf(const std::string& name, int files)
    {
        // An existing folder is taken as it is, whatever count is asked for, which spares a
        // repeated run of a benchmark from writing it again.
        const std::string folder = home + "/" + name;
        if (std::filesystem::exists(folder)) return folder;
        std::filesystem::create_directories(folder);
        for (int index = 0; index < files; ++index)
            std::ofstream(folder + "/sound" + std::to_string(index) + ".wav") << "RIFF";
        return folder;
    }

    static std::string pathList(const std::string& folder)
    {
        auto list = owned(new QmMedia::ListAdapter<IPath>);
        list->addItem(owned(FNPath::newFolderFromUtf8(folder))->asInterface());
        return MediaIO::PathListSerializer::format(*list).value_or("");
    }

    ~StagedServer()
    {
        // The terminate request needs the client, so it goes out before the reset. The shutdown
        // file has to exist before waitpid, which blocks until the server process has ended.
        benchAnswer(remote().terminate(false));
        client.reset();
        std::ofstream(home + "/data/Quelmarsh/Zentrome.shutdown");
        ::waitpid(server, nullptr, 0);
        // The registry member dies after this body, so the global pointer to it is cleared first.
        ServiceRegistry::appContext = nullptr;
        // With an error code a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

private:
    StagedServer()
    {
        char pattern[] = "/tmp/qm-zentrome-bench-XXXXXX";
        home = ::mkdtemp(pattern);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::setenv("QUELMARSH_SYSTEM_DATA", (home + "/system").c_str(), 1);
        // Comes after the variables are set, so that folders are looked up in the private home
        // from here on.
        SystemFolders::forgetForTests();
        ServiceRegistry::appContext = &registry;

        ::waitpid(spawnServer({"--registerservice", "--usermode"}), nullptr, 0);
        server = spawnServer({"--usermode", "--standalone", "--keeprunning"});
        const std::string socket = makeServiceEndpointUrl().substr(6);
        while (!std::filesystem::exists(socket))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

        ServiceRegistry::ServiceQuery query;
        query.name = "zentrome";
        query.version = "1_0_0";
        query.clientProcessId = std::to_string(::getpid());
        query.clientName = "Bench";
        ServiceRegistry::Util::registerClientWithService(query);
        Client::Context::create(client, makeClientEndpointConfig(0));
        const auto bound = client->bindStub();
        if (!bound->wait(kBenchAnswerWait) || !bound->get()) std::abort();
        // The server is told of a content start and end, then of client 7, the number
        // BM_LookupRoundTrip sends as ownerID.
        benchAnswer(remote().onContentInitStart());
        benchAnswer(remote().onContentInitEnd());
        benchAnswer(remote().addClient(7));
    }

    std::string home;
    ServiceRegistry::CommonAppContext registry;
    pid_t server = -1;
    std::unique_ptr<Client::Context> client;
};

// Each iteration includes a folder of 10 000 files the server has not seen.
void BM_FirstScanOfTenThousandFiles(benchmark::State& state)
{
    StagedServer& server = StagedServer::instance();
    int round = 0;
    for (auto _ : state)
    {
        // Writing the files is kept off the clock. The rising number makes the three iterations
        // use first0, first1 and first2.
        state.PauseTiming();
        const std::string folder = server.folderOf("first" + std::to_string(round++), kFolderFiles);
        state.ResumeTiming();
        benchAnswer(server.remote().include(EncodedString(folder), IncludeFlags::kSyncronous));
    }
}
BENCHMARK(BM_FirstScanOfTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NoChangeRescanOfTenThousandFiles(benchmark::State& state)
{
    StagedServer& server = StagedServer::instance();
    const std::string folder = server.folderOf("rescanned", kFolderFiles);
    // This first include is not timed; the loop then asks for the same unchanged folder with
    // kForceRescan.
    benchAnswer(server.remote().include(EncodedString(folder), IncludeFlags::kSyncronous));
    for (auto _ : state)
        benchAnswer(server.remote().include(EncodedString(folder),
                                            IncludeFlags::kSyncronous | IncludeFlags::kForceRescan));
}
BENCHMARK(BM_NoChangeRescanOfTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// A deep lookup, from its start to the answer that ends it.
void BM_LookupRoundTrip(benchmark::State& state)
{
    StagedServer& server = StagedServer::instance();
    const std::string folder = server.folderOf("looked-up", 100);
    benchAnswer(server.remote().include(EncodedString(folder), IncludeFlags::kSyncronous));
    // The lookup starts at the parent of looked-up, which is the home itself, so folders left
    // there by earlier benchmarks lie below it too.
    const std::string paths = StagedServer::pathList(std::filesystem::path(folder).parent_path().string());
    // Incremented before use, so the first lookup has receiver 101 and no two iterations of a run
    // share a receiver.
    int64 receiver = 100;
    for (auto _ : state)
    {
        ScanArgs lookup;
        lookup.mediaReceiverID = ++receiver;
        lookup.ownerID = 7;
        lookup.flags = ScanArgsFlags::kDeep;
        lookup.pathList = EncodedString(paths);
        benchAnswer(server.remote().triggerLookupAndScan(lookup));
        ScanArgs fetch;
        fetch.mediaReceiverID = receiver;
        // Asks again without a pause until the flags are not 0; lookup and fetch carry the same
        // receiver, which ties the results to this iteration.
        while (benchAnswer(server.remote().getResults(fetch)).flags == 0)
        {
        }
    }
}
BENCHMARK(BM_LookupRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace StagedServerBench
} // namespace Quelmarsh::Zentrome
