/*
 * Times two stages of folder monitoring in memory: translating raw inotify events into a batch,
 * and classifying a batch of records. Each benchmark builds its input before the timed loop, so
 * making the strings is not measured, and reports its speed in items per second.
 */
#include "system/fs/monitorclassifier.h"
#include "system/fs/monitorflags.h"
#include "system/fs/monitortranslator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/inotify.h>
#include <vector>

namespace Quelmarsh::FS::Detail
{
namespace MonitorBench
{
namespace
{

constexpr int64_t kRecords = 100000;

// A busy folder: new files written and closed, some renamed, a few attribute changes.
std::vector<WatchEvent> busyFolderEvents(int64_t count)
{
    std::vector<WatchEvent> events;
    events.reserve(static_cast<size_t>(count));
    // Each file adds two to five events and the size is checked once per file, so the list can
    // pass count by up to four; the resize below cuts it back.
    for (int64_t i = 0; static_cast<int64_t>(events.size()) < count; ++i)
    {
        const std::string name = "file" + std::to_string(i);
        events.push_back({"/library/music", true, name, IN_CREATE, 0});
        events.push_back({"/library/music", true, name, IN_CLOSE_WRITE, 0});
        if (i % 4 == 0)
        {
            // Both halves of a rename carry the same cookie. It is i + 1 so that the first pair
            // does not get 0, which the events that are no renames use.
            events.push_back({"/library/music", true, name, IN_MOVED_FROM, static_cast<uint32>(i + 1)});
            events.push_back({"/library/music/done", false, name, IN_MOVED_TO, static_cast<uint32>(i + 1)});
        }
        if (i % 8 == 0) events.push_back({"/library/music", true, name, IN_ATTRIB, 0});
    }
    events.resize(static_cast<size_t>(count));
    return events;
}

void translateEvents(benchmark::State& state)
{
    const auto events = busyFolderEvents(state.range(0));
    MonitorTranslator translator;
    for (auto _ : state)
    {
        for (const WatchEvent& event : events)
            translator.add(event);
        benchmark::DoNotOptimize(translator.takeBatch());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(translateEvents)->Arg(kRecords)->Unit(benchmark::kMillisecond);

void classifyRecords(benchmark::State& state)
{
    std::vector<MonitorRecord> records;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        const std::string path = "/library/music/file" + std::to_string(i);
        // Ids are even except for the second half of a rename. Record 1 gets id 2 and record 2
        // gets 2 * 2 - 1 = 3, so the two are neighbours, while record 3 gets 6 and stands apart.
        switch (i % 4)
        {
        case 0:
            records.push_back({path, kItemCreated | kItemModified | kItemIsFile, uint64(i) * 2});
            break;
        case 1:
            records.push_back({path, kItemRenamed | kItemIsFile, uint64(i) * 2});
            break;
        case 2:
            records.push_back(
                {path, kItemRenamed | kItemIsFile, uint64(i) * 2 - 1}); // pairs with the one before
            break;
        default:
            records.push_back({path, kItemCreated | kItemRemoved | kItemIsFile, uint64(i) * 2});
        }
    }
    // Stands in for the disk, so no file access is timed. Paths ending in 7 count as missing;
    // their index is odd, so only first rename halves and created-and-removed files are affected.
    const PathExists exists = [](const Core::String& path) { return path.back() != '7'; };
    for (auto _ : state)
        benchmark::DoNotOptimize(classifyBatch(records, exists, {}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(classifyRecords)->Arg(kRecords)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MonitorBench
} // namespace Quelmarsh::FS::Detail
