/*
 * Measures adding to and canceling in a scanner queue that is already long, and the path
 * comparison on its own. The queue benchmarks build a held scanner outside the timed loop, so
 * filling the queue is not measured.
 */
#include "media/service/scanning/pathoverlap.h"
#include "media/service/scanning/scanworkerthread.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace ScanningBench
{
namespace
{

using Testing::Gate;
using Testing::GateItem;

constexpr int kQueued = 10'000;

// A scanner thread held by a gate item with kQueued scan items of their own folders
// waiting behind it.
class HeldScanner
{
public:
    HeldScanner()
    {
        thread->addWork(new GateItem(ScanRequest{}, gate));
        // Once the gate item runs, the items queued below can only wait, so the queue stays full
        // while it is measured.
        while (!gate->started)
            Base::Thread::sleepMs(1);
        for (int i = 0; i < kQueued; ++i)
            queueOne("/Volumes/Lib/Folder " + std::to_string(i));
    }
    ~HeldScanner()
    {
        // The gate item loops until open is set, so this has to come before the thread is told to
        // end.
        gate->open = true;
        thread->terminate();
    }

    void queueOne(const std::string& path)
    {
        auto paths = Testing::pathList({path});
        thread->addWork(new ScanWork(Testing::requestFor(paths.get(), receiver.get())));
    }

    ScanWorkerThread* thread = new ScanWorkerThread("VH Scanner");
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    IPtr<Testing::CountingReceiver> receiver = owned(new Testing::CountingReceiver());
};

void addWorkBehindAFullQueue(benchmark::State& state)
{
    HeldScanner scanner;
    for (auto _ : state)
        scanner.queueOne("/Volumes/Lib/New");
}
// The worker is held, so nothing added is worked off; the fixed count limits the growth to at most
// 1000 items on top of the 10,000.
BENCHMARK(addWorkBehindAFullQueue)->Iterations(1000);

void cancelWorkOnAFullQueue(benchmark::State& state)
{
    HeldScanner scanner;
    // Names the item made for i = 5000, in the middle of the queue.
    auto path = Testing::folderPath("/Volumes/Lib/Folder 5000");
    for (auto _ : state)
        scanner.thread->cancelWorkOn(path.get());
}
BENCHMARK(cancelWorkOnAFullQueue)->Iterations(20);

void pathsOverlapPairs(benchmark::State& state)
{
    std::vector<IPtr<IPath>> paths;
    // i % 10 spreads the loops over ten kits, so 100 of the 1000 paths, such as Loop 3 and Loop
    // 13, lie in Kit 3.
    for (int i = 0; i < 1000; ++i)
        paths.push_back(
            Testing::folderPath("/Volumes/Lib/Kit " + std::to_string(i % 10) + "/Loop " + std::to_string(i)));
    auto folder = Testing::folderPath("/Volumes/Lib/Kit 3");
    for (auto _ : state)
        for (int pair = 0; pair < 100'000; ++pair)
            benchmark::DoNotOptimize(
                pathsOverlap(paths[static_cast<size_t>(pair % 1000)].get(), folder.get()));
}
BENCHMARK(pathsOverlapPairs)->Iterations(3);

} // namespace
} // namespace ScanningBench
} // namespace Quelmarsh::QmMedia::MediaService
