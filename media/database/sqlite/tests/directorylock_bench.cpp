#include "media/database/sqlite/directorylock.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Sqlite::Testing
{
namespace DirectorylockBench
{
namespace
{

// One reader's and one writer's round on a local folder: each attempt lists the folders
// and flushes their file system, so this measures the lock's own cost per transaction.
void DirectoryLockReadRound(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    DirectoryLock lock(folder / "varnhold3.db", "<UserInfo/>");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lock.tryReadLock());
        lock.releaseRead();
    }
}
BENCHMARK(DirectoryLockReadRound);

void DirectoryLockWriteRound(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    DirectoryLock lock(folder / "varnhold3.db", "<UserInfo/>");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lock.tryPendingLock() && lock.tryExclusiveLock());
        lock.releasePending();
        lock.releaseExclusive();
    }
}
BENCHMARK(DirectoryLockWriteRound);

} // namespace
} // namespace DirectorylockBench
} // namespace Quelmarsh::Sqlite::Testing
