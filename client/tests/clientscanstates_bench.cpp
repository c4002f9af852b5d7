#include "base/stringobject.h"
#include "client/facade/cache_string_bool.h"
#include "client/facade/clientscanstates.h"
#include "client/tests/scriptedserver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/pathstateentry.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace ClientScanStatesBench
{
namespace
{

constexpr int kPaths = 100000;
constexpr int kPathsPerList = 10000;

// A scripted server, a client and a scan-state cache filled with kPaths folders through
// list answers. Built once and kept for the process: the benchmarks share it.
struct CachedWorld
{
    CachedWorld()
    {
        for (int i = 0; i < kPaths; ++i)
            paths.push_back(owned(FNPath::newFolderFromUtf8("/Vol/Lib/Folder" + std::to_string(i))));
        for (int first = 0; first < kPaths; first += kPathsPerList)
        {
            auto list = owned(new QmMedia::ListAdapter<IPath>);
            auto answerStates = owned(new QmMedia::ListAdapter<QmMedia::IPathState>);
            for (int i = first; i < first + kPathsPerList; ++i)
            {
                list->addItem(paths[i]->asInterface());
                auto entry =
                    owned<QmMedia::IPathState>(new MediaIO::PathStateEntry(i % 5, paths[i]->asInterface()));
                answerStates->addItem(entry);
            }
            auto serializer = owned(new MediaIO::PathStateListSerializer);
            auto text = owned(new StringObject);
            serializer->toXml(answerStates, text);
            Zentrome::ResultArgs answer;
            answer.results.raw = text->getText8();
            server.backend().script("getScanStateList", {answer});
            states->getCombinedScanState(list, nullptr);
        }
    }

    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    IPtr<ClientScanStates> states = owned(new ClientScanStates(client, nullptr));
    std::vector<IPtr<FNPath>> paths;
};

CachedWorld& cachedWorld()
{
    // Never destroyed: the message system's threads may still run at exit.
    static CachedWorld* world = new CachedWorld;
    return *world;
}

// Cached single-path answers: one hash lookup under the shared lock each.
void BM_CachedScanState(benchmark::State& state)
{
    CachedWorld& world = cachedWorld();
    int index = static_cast<int>(state.thread_index()) * (kPaths / 4);
    for (auto _ : state)
    {
        bool flag = false;
        benchmark::DoNotOptimize(world.states->getScanState(world.paths[index]->asInterface(), &flag));
        index = (index + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedScanState)->Threads(1)->Threads(4)->UseRealTime();

// Answered entries of the timed cache; Arg 1 asks them once they are older than the
// cache's age limit, which only renews their time.
void BM_TimedCacheHit(benchmark::State& state)
{
    static std::atomic<int64> now{0};
    static Cache_String_Bool* cache = []
    {
        auto* made =
            new Cache_String_Bool([](const Core::String&) { return true; }, [] { return now.load(); });
        for (int i = 0; i < 64; ++i)
        {
            const std::string key = "/Volumes/Disk" + std::to_string(i);
            made->get(key, false);
            made->get(key, false); // collects the answer
        }
        return made;
    }();
    if (state.thread_index() == 0) now = state.range(0) ? 60000 : 0;
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i)
        keys.push_back("/Volumes/Disk" + std::to_string(i));
    size_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache->get(keys[index], false));
        index = (index + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimedCacheHit)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
} // namespace ClientScanStatesBench
} // namespace Quelmarsh::Obrinet
