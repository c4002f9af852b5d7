/*
 * Measures what a due check costs when no archive has changed. The files are written and watched
 * once, outside the timed loop; each iteration then moves a hand-driven clock by one interval and
 * runs the check on the same monitor.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/manager/monitorenvironment.h"
#include "media/content/manager/qyxsoundmonitorimp.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace QyxsoundmonitorBench
{
namespace
{

// Always set up, never terminating; the test moves the clock.
class SteppedClock final : public IMonitorEnvironment
{
public:
    bool isTerminating() override { return false; }
    bool isFactorySetupDone() override { return true; }
    FS::TimePoint now() override { return FS::TimePoint(std::chrono::microseconds(micros)); }
    int64 micros = 1'700'000'000'000'000;
};

// One due check over 10 000 unchanged archives: one file examination each.
void BM_DueCheckOverTenThousandArchives(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    SteppedClock clock;
    QyxSoundMonitorImp monitor(clock);
    for (int i = 0; i < 10'000; ++i)
    {
        const std::string path = folder / ("a" + std::to_string(i) + ".qyxsound");
        FS::Testing::writeFile(path, "archive");
        // The new path comes with a reference that belongs to this loop, hence the release after
        // watch.
        FNPath* native = FNPath::newFromUtf8(path);
        monitor.watch(native->asInterface(), [] {});
        native->release();
    }
    for (auto _ : state)
    {
        // The interval is in milliseconds and the clock in microseconds. With a smaller step the
        // check would not be due, and the loop would time an early return.
        clock.micros += int64(QyxSoundMonitorImp::kNormalInterval) * 1000;
        monitor.checkQyxsounds(nullptr);
    }
}
BENCHMARK(BM_DueCheckOverTenThousandArchives)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QyxsoundmonitorBench
} // namespace Quelmarsh::QmMedia
