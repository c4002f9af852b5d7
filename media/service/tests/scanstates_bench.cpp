#include "framework/filesystem/paths/fnpath.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace Quelmarsh::QmMedia::MediaService
{
namespace ScanstatesBench
{
namespace
{

IPtr<FNPath> folder(const std::string& text)
{
    return owned(FNPath::newFolderFromUtf8(text));
}

std::string entryText(int index)
{
    return "/Library/Loops/f" + std::to_string(index);
}

// 10 000 entries, queried by 8 threads: a third of the paths have their own entry,
// the others lie below one or below nothing.
void getScanStateAmongTenThousandEntries(benchmark::State& state)
{
    static ScanStates* states = []
    {
        auto* made = new ScanStates(nullptr);
        for (int i = 0; i < 10000; ++i)
            made->setScanState(folder(entryText(i))->asInterface(), i % 5, false, false);
        return made;
    }();
    const IPtr<FNPath> queries[] = {folder(entryText(4711)), folder(entryText(815) + "/Kit/Snare"),
                                    folder("/Elsewhere/Loops")};
    int next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(states->getScanState(queries[next++ % 3]->asInterface()));
}
BENCHMARK(getScanStateAmongTenThousandEntries)->Threads(8);

// A folder with 999 siblings on disk, included into fresh scan states: the siblings
// are listed and given their entries. The world lives in a temporary folder that the
// library does not take for the temporary folder.
void includeBesideAThousandSiblings(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qmbench-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root / "tmp");
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    for (int i = 0; i < 1000; ++i)
        std::filesystem::create_directories(root / "tree" / ("sibling" + std::to_string(i)));
    VarnholdInstance::instance();
    VarnholdState::instance().onSetupDone();
    VarnholdState::instance().onBackendSetupDone();

    const IPtr<FNPath> included = folder((root / "tree" / "sibling500").string());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto states = owned(new ScanStates(nullptr));
        state.ResumeTiming();
        states->include(included->asInterface(), false, false, false, false, false, false);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(includeBesideAThousandSiblings)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ScanstatesBench
} // namespace Quelmarsh::QmMedia::MediaService
