/*
 * Measures the library map and the import of libraries into the media service, both with records
 * made in memory, so no pack is read. makeLibraries creates the records and releaseAll gives them
 * back after the timed loop. The import benchmark puts a recording service in place of the real
 * one for its duration, so the time covers the manager's work and not that of a database.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/manager/backendvarnhold.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmap.h"
#include "media/content/manager/tests/recordingvarnhold.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh::QmMedia
{
namespace ContentmanagerBench
{
namespace
{

// Identities spread over the key space, none zero.
FUID benchId(uint32 index)
{
    // The last word has fixed high bits, so even index 0 gives an identity that is not zero.
    return FUID(index * 2654435761u + 1, index, ~index, 0x5EED0000 | index);
}

// Records that never opened a pack, each its own library.
std::vector<Content*> makeLibraries(int32 count)
{
    // The caller owns one reference to each record and gives it back through releaseAll.
    std::vector<Content*> libraries;
    for (int32 i = 0; i < count; ++i)
    {
        auto* content = new Content;
        content->getPath()->setText(u"/Content/Bench.qyxsound", kPathFile);
        content->setUID(benchId(uint32(i)));
        content->set(ArchiveInfo::kVersion, String("2.1.0"));
        content->set(ArchiveInfo::kLongName, String("Bench Library"));
        content->set(ArchiveInfo::kLongFamilyName, String("Bench"));
        libraries.push_back(content);
    }
    return libraries;
}

void releaseAll(std::vector<Content*>& libraries)
{
    for (Content* content : libraries)
        content->release();
}

void BM_ContentMapInsertAndFind(benchmark::State& state)
{
    std::vector<Content*> libraries = makeLibraries(10000);
    for (auto _ : state)
    {
        // The map is built and destroyed inside the loop, so both are part of the measured time,
        // as is every insert and find.
        ContentMap map(true, true);
        for (Content* content : libraries)
            map.insert(content);
        for (Content* content : libraries)
            benchmark::DoNotOptimize(map.find(content->getUID()));
    }
    releaseAll(libraries);
}
BENCHMARK(BM_ContentMapInsertAndFind);

void BM_LoadLibraries(benchmark::State& state)
{
    Testing::RecordingVarnhold service;
    setBackendVarnhold(&service);
    std::vector<Content*> libraries = makeLibraries(1000);
    ContentMap map(true, true);
    for (Content* content : libraries)
        map.insert(content);
    auto* manager = new ContentManager;
    for (auto _ : state)
    {
        // The service keeps each import, so without this the list would grow by another round in
        // every pass.
        service.imported.clear();
        manager->loadLibraries(map, nullptr, false);
    }
    manager->release();
    releaseAll(libraries);
    // The service lives on this function's stack, so the global pointer has to be reset before it
    // goes out of scope.
    setBackendVarnhold(nullptr);
}
BENCHMARK(BM_LoadLibraries);

} // namespace
} // namespace ContentmanagerBench
} // namespace Quelmarsh::QmMedia
