/*
 * Times two scan-state questions put to a facade: the state of one path, asked over and over, and
 * the statistics of a list of 100 paths. The fixture starts a scripted server that reports
 * everything as completely scanned, then asks for each path once before timing begins. Both
 * benchmarks run without and with the clients' log folder.
 */
#include "client/facade/varn.h"
#include "client/tests/clientworld.h"
#include "client/tests/scriptedserver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"
#include "remote/endpoint.h"
#include "server/common/logfiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ScanStatesBench
{
namespace
{

using namespace Quelmarsh;

constexpr int kCalls = 100000;
constexpr int kPaths = 100;

// A facade bound to the scripted backend at the user's address through a private
// registry that names this process as the server; with file logging on, it has a log.
struct Facade
{
    explicit Facade(bool withLog)
    {
        Obrinet::Testing::registerThisProcessAsTheRunningServer();
        // Creating this folder is all that withLog changes, and it happens before the facade is
        // created.
        if (withLog)
            std::filesystem::create_directories(std::filesystem::path(QmMedia::Logging::logFolder()) /
                                                QmMedia::Logging::kClientsFolder);
        Zentrome::ResultArgs scanned;
        scanned.flags = QmMedia::kCompletelyScanned;
        // Set as the default answer, not as a script, so it does not run out over the 100
        // questions below.
        server.backend().answer = scanned;
        facade = owned(Obrinet::Varn::create(host.context()));
        for (int index = 0; index < kPaths; ++index)
        {
            // Gives 100 distinct folders: index 27 becomes "folder B/b", and index 99 ends in
            // "V/d".
            const std::u16string text = u"/media/library/folder " +
                                        std::u16string(1, char16(u'A' + index % 26)) + u"/" +
                                        std::u16string(1, char16(u'a' + index / 26));
            IPtr<IPath> path =
                owned(static_cast<IPath*>(FNPath::fromNativePath(text.c_str(), kPathFolder)->asInterface()));
            paths->addItem(path.get());
            facade->getScanState(path.get(), nullptr); // fills the cache
        }
    }
    // Runs before any member is destroyed, so the server and the registry are still there while
    // the facade shuts down.
    ~Facade() { facade->terminate(false); }

    ServiceRegistry::Testing::RegistryWorld registry;
    TestHost::Host host;
    // Declared ahead of the server, so it is set up before the server binds and goes after it.
    const Obrinet::Testing::ClearedPath address{Obrinet::Testing::userAddressFile()};
    Obrinet::Testing::ScriptedServer server{std::string(Zentrome::makeServiceEndpointUrl())};
    IPtr<Obrinet::Varn> facade;
    IPtr<QmMedia::ListAdapter<IPath>> paths = owned(new QmMedia::ListAdapter<IPath>);
};

void CachedScanStates(benchmark::State& state)
{
    Facade world(state.range(0) != 0);
    IPath* path = world.paths->at(0);
    // One iteration makes 100000 calls; the item count below turns the result into a rate per
    // call.
    for (auto _ : state)
        for (int call = 0; call < kCalls; ++call)
            benchmark::DoNotOptimize(world.facade->getScanState(path, nullptr));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(CachedScanStates)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ScanStateStatOfAList(benchmark::State& state)
{
    Facade world(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.facade->getScanStateStat(world.paths.get()));
    // One call covers the whole list, so it counts as 100 items and the rate is per path.
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(ScanStateStatOfAList)->ArgName("log")->Arg(0)->Arg(1);

} // namespace
} // namespace ScanStatesBench
